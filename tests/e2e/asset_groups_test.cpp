// The pack's per-screen groups (groups.json, written by the asset generator) against what
// each screen really opens: the whole visit (assets/scripts/visit.txt) is played through
// the host's entry points with a file store that records every asset file looked at or
// read, and each one must be in the group of the screen on show (or, in a frame where the
// screen changes, of the screen before it) or in a group every screen has.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "DressupView.h"
#include "HairLevelScreen.h"
#include "HairSpaView.h"
#include "Level_Screen.h"
#include "MakeUpView.h"
#include "Main_Screen.h"
#include "SplashScreen.h"
#include "Spaview.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/file_store.h"
#include "engine/font_source.h"
#include "engine/host.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "engine/texture.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "apps/web/script_input.h"
#include "harness.h"
#include "recording_store.h"
#include "script.h"

namespace {

// Script lines into the host as the page's test mode feeds them; shots are not taken.
class Taps final : public salon::web::HostScriptInput {
public:
    using HostScriptInput::HostScriptInput;
    void shot(const std::string&) override {}
};

// The screen a scene shows, by the layer it holds; "" for none known.
std::string screenOf(eng::Scene* s) {
    if (!s) return "";
    if (auto* f = dynamic_cast<eng::TransitionFade*>(s)) s = f->incoming();
    if (!s) return "";
    for (eng::Node* c : s->children()) {
        if (dynamic_cast<SplashScreen*>(c)) return "splash";
        if (dynamic_cast<Main_Screen*>(c)) return "title";
        if (dynamic_cast<Level_Screen*>(c)) return "selection";
        if (dynamic_cast<HairLevelScreen*>(c)) return "hair-styles";
        if (dynamic_cast<HairSpaView*>(c)) return "hair-styling";
        if (dynamic_cast<Spaview*>(c)) return "face-spa";
        if (dynamic_cast<MakeUpView*>(c)) return "makeup";
        if (dynamic_cast<DressupView*>(c)) return "dress-up";
    }
    return "";
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// (A sound read on a screen may also be in one of the screen's late groups: the audio plays
// it once it is in.)
// One asset file read, with the screens on show in that frame: the current one and, while
// a fade runs or in the frame the screen changed, the one it leaves.
struct Read {
    std::string file;
    std::vector<std::string> screens;
};

// Plays the visit in `lang` and returns every asset file read. With `fontsRoot` (a folder
// holding the browser's fonts/), text is drawn with the pack's faces from there, as the
// page draws it, instead of the installed fonts.
std::vector<Read> playVisit(const std::string& lang, const std::string& fontsRoot = "") {
    std::vector<std::string> roots = {salon::testing::assetPackDir(), salon::testing::assetSourceDir()};
    if (!fontsRoot.empty()) {
        roots.push_back(fontsRoot);
        eng::text::setFontSource(eng::text::packFontSource());
    }
    std::vector<std::string> seen;
    char dir[] = "/tmp/asset-groups-test-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    eng::random::seed(1);

    auto script = salon::player::parseScript(readText(salon::testing::assetSourceDir() + "/scripts/visit.txt"));
    EXPECT_TRUE(script.ok()) << script.error;
    std::vector<Read> reads;
    {
        eng::HostDesc desc;
        AppDelegate::describe(desc);
        desc.files = std::make_unique<salon::testing::RecordingStore>(
            roots, [&seen](const std::string& name) { seen.push_back(name); });
        desc.assetRoots = roots;
        desc.writableDir = dir;
        desc.language = [lang] { return lang; };
        desc.renderer = eng::createNullRenderer();
        desc.audio = std::make_unique<eng::RecordingAudio>();
        eng::Host host(std::move(desc));
        Taps taps(host);
        salon::player::ScriptRunner runner(std::move(script.commands), taps);
        std::string screen = "splash", leaving;
        auto take = [&] {
            const std::string now = screenOf(eng::Director::instance().currentScene());
            if (!now.empty() && now != screen) {
                leaving = screen;
                screen = now;
            }
            std::vector<std::string> shown = {screen};
            if (!leaving.empty()) shown.push_back(leaving);
            for (const std::string& f : seen) reads.push_back({f, shown});
            seen.clear();
            // The screen left stays on show until the new one runs alone (a change asked
            // for takes effect in the next frame, then the fade runs).
            eng::Director& d = eng::Director::instance();
            if (!d.inTransition() && screenOf(d.runningScene()) == screen && d.currentScene() == d.runningScene())
                leaving.clear();
        };
        host.surfaceCreated(768, 1024);
        take();
        for (int tail = 60; runner.frame() || --tail > 0;) {
            host.frame(1.0f / 60);
            take();
            // Once a screen stands alone, what earlier screens read is forgotten (pictures
            // nothing shows, parsed particle files), so the next screen reads every file it
            // needs instead of finding it kept.
            if (!eng::Director::instance().inTransition()) {
                eng::TextureCache::instance().removeUnused();
                eng::image::trimCache();
                eng::ParticleSystem::clearCache();
            }
        }
        host.shutdown();
    }
    eng::setFileStore(nullptr);
    if (!fontsRoot.empty()) eng::text::setFontSource(nullptr);
    std::filesystem::remove_all(dir);
    return reads;
}

struct Groups {
    nlohmann::json json;
    std::map<std::string, std::set<std::string>> files;  // group -> names
    std::map<std::string, std::string> groupOf;           // name -> group
};

Groups loadGroups() {
    Groups g;
    const std::string text = readText(salon::testing::assetPackDir() + "/groups.json");
    g.json = nlohmann::json::parse(text, nullptr, false);
    if (g.json.is_discarded()) return g;
    for (const auto& group : g.json["groups"])
        for (const auto& f : group["files"]) {
            g.files[group["name"]].insert(f["name"].get<std::string>());
            g.groupOf[f["name"]] = group["name"];
        }
    return g;
}

// The visit in languages whose titles differ: English word pictures, a title picture,
// labels.
class AssetGroups : public ::testing::TestWithParam<const char*> {};

TEST_P(AssetGroups, EveryFileAScreenReadsIsInTheGroupsItNeeds) {
    const std::string lang = GetParam();
    const Groups groups = loadGroups();
    ASSERT_FALSE(groups.json.is_discarded()) << "no readable groups.json in the pack (the asset generator writes it)";
    ASSERT_TRUE(groups.json["languages"].contains(lang));
    std::set<std::string> words;
    for (const auto& f : groups.json["languages"][lang]["files"]) words.insert(f["name"].get<std::string>());

    const std::vector<Read> reads = playVisit(lang);
    std::set<std::string> screens, faults;
    for (const Read& r : reads) {
        bool found = words.count(r.file) != 0;
        for (const std::string& screen : r.screens) {
            screens.insert(screen);
            ASSERT_TRUE(groups.json["screens"].contains(screen)) << "no groups for the screen " << screen;
            for (const auto& g : groups.json["screens"][screen])
                found = found || groups.files.at(g.get<std::string>()).count(r.file) != 0;
            // A screen's late groups (fetched once it runs) may hold the sounds it plays.
            const bool sound = r.file.size() > 4 && r.file.compare(r.file.size() - 4, 4, ".mp3") == 0;
            if (sound && groups.json["late"].contains(screen))
                for (const auto& g : groups.json["late"][screen])
                    found = found || groups.files.at(g.get<std::string>()).count(r.file) != 0;
        }
        if (!found) {
            const auto it = groups.groupOf.find(r.file);
            faults.insert(r.file + " (read on " + r.screens[0] + ", in " +
                          (it == groups.groupOf.end() ? std::string("no group") : "group " + it->second) + ")");
        }
    }
    // The visit reached every screen it plays, so the check covered them.
    for (const char* s : {"splash", "title", "selection", "hair-styles", "hair-styling", "face-spa", "makeup", "dress-up"})
        EXPECT_TRUE(screens.count(s)) << "the visit never showed " << s;
    std::string list;
    for (const auto& f : faults) list += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " file(s) read outside the groups of their screen:" << list;
}

INSTANTIATE_TEST_SUITE_P(Languages, AssetGroups, ::testing::Values("en", "fr", "pt"));

// What groups.json says of each file is what the pack holds: the same size (a pack made
// again without its groups, or a file in two groups, shows here), and the title's words
// of a language are the title group's companions only.
TEST(AssetGroupsFile, SizesMatchThePackAndEachFileIsInOneGroup) {
    const Groups groups = loadGroups();
    ASSERT_FALSE(groups.json.is_discarded());
    std::set<std::string> seen;
    size_t files = 0;
    for (const auto& group : groups.json["groups"]) {
        uint64_t total = 0;
        for (const auto& f : group["files"]) {
            const std::string name = f["name"];
            EXPECT_TRUE(seen.insert(name).second) << name << " is in two groups";
            total += f["bytes"].get<uint64_t>();
            std::error_code ec;
            std::filesystem::path p = std::filesystem::path(salon::testing::assetPackDir()) / name;
            if (!std::filesystem::exists(p)) p = std::filesystem::path(salon::testing::assetSourceDir()) / name;
            if (name.rfind("fonts/", 0) == 0 && !std::filesystem::exists(p)) continue;  // the browser's fonts folder
            ASSERT_TRUE(std::filesystem::exists(p)) << name << " is not in the pack";
            EXPECT_EQ(std::filesystem::file_size(p, ec), f["bytes"].get<uint64_t>()) << name;
            EXPECT_EQ(f["sha256"].get<std::string>().size(), 64u) << name;
            ++files;
        }
        EXPECT_EQ(total, group["bytes"].get<uint64_t>()) << group["name"];
    }
    EXPECT_GT(files, 600u);
    // The title needs only its own group and one language's words; those words are in the
    // group of the title's words, so a device in English never fetches a face.
    EXPECT_EQ(groups.json["screens"]["title"], nlohmann::json::array({"title"}));
    for (const auto& [code, l] : groups.json["languages"].items())
        for (const auto& f : l["files"]) EXPECT_EQ(groups.groupOf.at(f["name"]), "title-words") << code;
}

// The title drawn as labels reads the font index and the faces the font tool listed for its
// language, no other face (the browser's fonts folder, which scripts/web makes with the
// font tool, in build-web/fonts beside the checkout's build): also where a script of its
// own is drawn with a fallback face, which the engine ranks from the coverage the index
// records without opening the others.
TEST(AssetGroupsFonts, TheTitleInLabelsReadsOnlyItsLanguagesFaces) {
    // The browser's fonts folder, made here by the font tool as scripts/web makes it.
    char tmpl[] = "/tmp/asset-groups-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    struct RemoveDir {
        std::string path;
        ~RemoveDir() { std::filesystem::remove_all(path); }
    } removeRoot{root};
    const std::string source = salon::testing::assetSourceDir();
    const std::string cmd = std::string("'") + SALON_BINARY_DIR + "/tools/fonts/fontpack' --plan '" + source +
                            "/../tools/fonts/strings.txt' --assets '" + source + "' --out '" + root +
                            "' --title-words MultiLanguage.plist >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string list = readText(root + "/title-faces.txt");
    ASSERT_FALSE(list.empty()) << "the font tool wrote no title-faces.txt";
    ASSERT_TRUE(std::filesystem::exists(root + "/fonts/index.txt"));
    std::map<int, std::set<std::string>> faces;  // language number -> fonts/...
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line.substr(line.find('\t') + 1));
        for (std::string f; std::getline(fields, f, ',');) faces[std::stoi(line)].insert("fonts/" + f);
    }
    // Latin and Greek titles (one face) and Bengali, Thai and Hebrew ones (the default face
    // and the script's), each with the language number the game gives it.
    const std::vector<std::pair<std::string, int>> languages = {{"pt", 38}, {"el", 11}, {"sv", 46},
                                                                {"bn", 5},  {"th", 49}, {"he", 20}};
    for (const auto& [lang, id] : languages) {
        SCOPED_TRACE(lang);
        std::set<std::string> read;
        for (const Read& r : playVisit(lang, root))
            if (r.file.rfind("fonts/", 0) == 0 && r.screens[0] == "title") read.insert(r.file);
        std::set<std::string> allowed = faces[id];
        allowed.insert("fonts/index.txt");
        EXPECT_TRUE(read.count("fonts/index.txt")) << "the title drew no label";
        for (const std::string& f : read) EXPECT_TRUE(allowed.count(f)) << f << " is read but not listed for " << lang;
        EXPECT_GE(read.size(), 2u) << "no face was read";
        if (lang == "bn" || lang == "th" || lang == "he") {
            EXPECT_EQ(read, allowed) << "the script's face is drawn";
        }
    }
}

// --- the generator's placing -------------------------------------------------------------------

// The asset generator on a small manifest (two pictures, one hand-written file) in a folder
// of its own: what it writes, or why it refuses.
class GroupsWriter : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/asset-groups-writer-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir / "src");
        std::ofstream(dir / "src" / "notes.plist") << "<plist version=\"1.0\"><dict/></plist>\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static nlohmann::json manifest(const nlohmann::json& groups) {
        nlohmann::json m = nlohmann::json::parse(R"({"pictures": [
          {"name": "a_one.png", "size": [24, 24], "label": "a",
           "look": {"recipe": "button", "shape": "circle", "fill": "#3fc95a", "icon": "play"}},
          {"name": "b_two.png", "size": [20, 16], "label": "b",
           "look": {"recipe": "button", "shape": "circle", "fill": "#ff6fae", "icon": "back"}}]})");
        m["groups"] = groups;
        return m;
    }
    // Runs the generator; its exit status, its messages in `out`.
    int generate(const nlohmann::json& m, std::string& out) {
        std::ofstream(dir / "src" / "manifest.json") << m.dump(1);
        const std::string cmd = std::string("'") + SALON_BINARY_DIR + "/tools/assetgen/assetgen' --manifest '" +
                                (dir / "src" / "manifest.json").string() + "' --assets '" + (dir / "src").string() +
                                "' --out '" + (dir / "pack").string() + "' > '" + (dir / "log").string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        out = readText((dir / "log").string());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(GroupsWriter, PlacesEachFileByItsFirstMatchingPatternWithItsSizeAndHash) {
    const nlohmann::json groups = nlohmann::json::parse(R"([
      {"name": "first", "needs": [], "files": ["a_*", "notes.plist"]},
      {"name": "second", "needs": ["first"], "files": ["*.png"]}])");
    std::string log;
    ASSERT_EQ(generate(manifest(groups), log), 0) << log;
    const nlohmann::json g = nlohmann::json::parse(readText((dir / "pack" / "groups.json").string()));
    ASSERT_EQ(g["groups"].size(), 2u);
    std::map<std::string, std::string> groupOf;
    for (const auto& group : g["groups"])
        for (const auto& f : group["files"]) {
            groupOf[f["name"]] = group["name"];
            const std::string name = f["name"];
            const auto path = name == "notes.plist" ? dir / "src" / name : dir / "pack" / name;
            EXPECT_EQ(f["bytes"].get<uint64_t>(), std::filesystem::file_size(path)) << name;
        }
    EXPECT_EQ(groupOf, (std::map<std::string, std::string>{
                           {"a_one.png", "first"}, {"notes.plist", "first"}, {"b_two.png", "second"}}));
    EXPECT_EQ(g["screens"]["second"], nlohmann::json::array({"first", "second"}));
    // The hash is the content's: another picture under the same name changes it and its
    // group's, the rest stay.
    // (Groups are keyed "group:NAME" with their own hash.)
    auto hashes = [&] {
        std::map<std::string, std::string> h;
        const nlohmann::json parsed = nlohmann::json::parse(readText((dir / "pack" / "groups.json").string()));
        for (const auto& group : parsed["groups"]) {
            h["group:" + group["name"].get<std::string>()] = group["sha256"];
            for (const auto& f : group["files"]) h[f["name"]] = f["sha256"];
        }
        return h;
    };
    const auto before = hashes();
    nlohmann::json changed = manifest(groups);
    changed["pictures"][1]["look"]["fill"] = "#2a6fe0";
    ASSERT_EQ(generate(changed, log), 0) << log;
    const auto after = hashes();
    EXPECT_NE(before.at("b_two.png"), after.at("b_two.png"));
    EXPECT_EQ(before.at("a_one.png"), after.at("a_one.png"));
    EXPECT_EQ(before.at("notes.plist"), after.at("notes.plist"));
    EXPECT_EQ(after.at("a_one.png").size(), 64u);
    // A new build changes the hash of the group that holds the changed file only.
    EXPECT_NE(before.at("group:second"), after.at("group:second"));
    EXPECT_EQ(before.at("group:first"), after.at("group:first"));
}

TEST_F(GroupsWriter, RefusesAFileInNoGroupAndAPatternThatMatchesNothing) {
    struct Case {
        const char* groups;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {R"([{"name": "g", "files": ["a_*", "notes.plist"]}])", 1, "file \"b_two.png\" is in no group"},
        {R"([{"name": "g", "files": ["*.png", "notes.plist", "c_*"]}])", 1, "\"c_*\" matches no file"},
        {R"([{"name": "g", "needs": ["later"], "files": ["*"]}, {"name": "later", "files": ["x"]}])", 2,
         "needs \"later\", which is not listed before it"},
        {R"([{"name": "g", "files": ["*"]}, {"name": "s", "late": true, "files": ["b_*"]}])", 2,
         "is late but \"b_*\" is not a sound"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "pack");
        std::string log;
        EXPECT_EQ(generate(manifest(nlohmann::json::parse(c.groups)), log), c.status) << c.groups << "\n" << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(dir / "pack" / "groups.json")) << c.groups;
    }
}

}  // namespace
