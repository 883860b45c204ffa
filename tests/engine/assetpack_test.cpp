// The embedded asset pack: every picture and sound of the manifest is in the pack and is
// what the manifest says (PNG of the stated size, MP3 of a fitting length), every name the
// screens load resolves, the hand-written data has the structure the screens read, and the
// generator refuses broken manifests, leaves nothing half-written, does nothing on a
// second run and makes the same bytes from the same input.
//
// The pack is made before the tests run (scripts/test runs the generator); the generator
// tests run the built tools/assetgen/assetgen on small manifests in temporary folders.
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

// POSIX leaves it to the program to declare this; run() hands it to the child, so that sox and the
// generator see the same environment as the test.
extern char** environ;

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// These macros are set by the build. kPack holds what the generator made, and kSrc holds its
// inputs: the manifest, the property lists, the skeleton and its atlas.
const std::string kPack = SALON_ASSET_PACK_DIR;
const std::string kSrc = SALON_ASSET_SRC_DIR;
const std::string kGenerator = std::string(SALON_BINARY_DIR) + "/tools/assetgen/assetgen";

// A file that can't be opened gives an empty string, not an error. The callers notice it later,
// for example when json::parse throws on empty text or when expected output isn't found.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The status stays -1 when the program could not be started at all, which no exit code can equal,
// so a check for 0, 1 or 2 fails then too.
struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs a program from an argument vector (no shell), collecting its output.
RunResult run(const std::vector<std::string>& argv) {
    // The process id separates test processes running side by side, and the counter separates
    // calls within one process, so no two calls share an output file.
    static int counter = 0;
    const std::string base = (fs::temp_directory_path() / ("assetpack_test_" + std::to_string(::getpid()) + "_" +
                                                           std::to_string(counter++)))
                                 .string();
    // Output goes to files instead of pipes, so a child that prints a lot can't block on a full
    // pipe while the parent sits in waitpid.
    const std::string outPath = base + ".out", errPath = base + ".err";
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which the caller keeps alive until run()
    // returns. The cast is there because posix_spawnp takes char* elements, and the closing null
    // pointer marks the end of the list.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // A child that tries to read input gets end of file at once and doesn't wait for a terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    RunResult r;
    // The p variant searches PATH for a bare name such as sox, while a name with a slash, like
    // kGenerator, is used as a path.
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        // Follows the shell's convention: exit code 2 gives 2, and a child killed by signal 11
        // gives 128 + 11 = 139.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = readAll(outPath);
    r.err = readAll(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
}

// Parses afresh and returns by value, so a caller must keep the result in a variable while it
// loops over a part of it.
json manifest() { return json::parse(readAll(kSrc + "/manifest.json")); }

// Pictures and sounds are found in the pack and hand-written data in the source folder, so a name
// counts as present when either has it as a regular file.
bool resolves(const std::string& name) { return fs::is_regular_file(kPack + "/" + name) || fs::is_regular_file(kSrc + "/" + name); }

// Full PNG decode with libpng; returns false (with the reason) unless every row decodes.
bool decodePng(const std::string& path, int& w, int& h, std::string& why) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = "cannot open";
        return false;
    }
    unsigned char sig[8];
    // The signature is checked by hand, so a file that is no PNG gets its own reason, apart from
    // damaged PNG data.
    if (std::fread(sig, 1, 8, f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        std::fclose(f);
        why = "not a PNG";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    // libpng reports an error by jumping back to this point, where setjmp then returns non-zero.
    // This covers each libpng call below, so the branch has to release the read structures and the
    // file itself.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        why = "corrupt PNG data";
        return false;
    }
    png_init_io(png, f);
    // The eight signature bytes are already consumed, so libpng must be told, or it would look for
    // them again at the wrong position.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    w = static_cast<int>(png_get_image_width(png, info));
    h = static_cast<int>(png_get_image_height(png, info));
    // Palettes, low bit depths and transparency chunks are expanded, and 16-bit samples are cut to
    // 8. png_read_update_info has to follow before the row size is asked for, because the size
    // must be that of the converted rows.
    png_set_expand(png);
    png_set_strip_16(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * static_cast<size_t>(h));
    // The row pointers lead into pixels, so they are taken only after the resize; a later resize
    // could move the buffer and leave them dangling.
    for (int y = 0; y < h; ++y) rows.push_back(pixels.data() + rowBytes * static_cast<size_t>(y));
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its last pixel row is still reported as
    // corrupt.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

// Decodes the whole MP3 with sox and returns its length in seconds (-1 when it fails).
double mp3Seconds(const std::string& path) {
    // rfind with position 0 is a starts-with test, which lets the newline after the type pass. It
    // stops a file of another format under an .mp3 name from being accepted.
    const RunResult type = run({"soxi", "-t", path});
    if (type.status != 0 || type.out.rfind("mp3", 0) != 0) return -1;
    // The -n output discards the audio, so sox decodes the file from start to end only to feed the
    // stat effect. That effect prints to standard error, which is why the length is looked for in
    // stat.err.
    const RunResult stat = run({"sox", path, "-n", "stat"});
    if (stat.status != 0) return -1;
    const size_t at = stat.err.find("Length (seconds):");
    if (at == std::string::npos) return -1;
    // 17 is the length of "Length (seconds):". atof skips the blanks that follow and stops after
    // the number.
    return std::atof(stat.err.c_str() + at + 17);
}

// --- configuration files (read with pugixml: the files are plain XML property lists) --------

pugi::xml_node dictValue(pugi::xml_node dict, const std::string& key) {
    // A property list dictionary stores keys and values as alternating siblings, so the value is
    // the element right after its key. Only direct children are searched, so keys of nested
    // dictionaries don't match, and the first of two equal keys wins. A missing key gives a null
    // node, on which further lookups give null again, so calls can be chained without checks.
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key"))
        if (key == k.text().get()) return k.next_sibling();
    return {};
}

struct Plist {
    pugi::xml_document doc;
    // A handle into doc, valid only while this object lives. It points at the element directly
    // inside plist and is null when loading failed, so later lookups come out empty.
    pugi::xml_node root;
    explicit Plist(const std::string& name) {
        const auto res = doc.load_file((kSrc + "/" + name).c_str());
        // EXPECT is used because the fatal ASSERT macros return from the function, which a
        // constructor doesn't allow. The failure is recorded and the test goes on.
        EXPECT_TRUE(res) << name << ": " << res.description();
        root = doc.child("plist").first_child();
    }
};

// atoi stops at the first character that isn't part of the number, so "7 items" gives 7. Text
// without a leading number, or a null node, gives 0.
int leadingInt(pugi::xml_node n) { return std::atoi(n.text().get()); }

struct Category {
    int total = 0;
    int perPage = 0;
    bool hasPosition = false;
    // Whether the category's isNullAvailabel flag is set. The name follows the misspelt key in the
    // data, which the lookup must match letter for letter.
    bool null = false;
};

// Reads Label0 up to Label(count - 1). A missing label doesn't shorten the list: it becomes an
// entry with zero totals and no position, which the range checks of the configuration tests then
// reject.
std::vector<Category> categories(pugi::xml_node panel, int count) {
    std::vector<Category> out;
    pugi::xml_node labels = dictValue(panel, "Labels");
    for (int i = 0; i < count; ++i) {
        pugi::xml_node l = dictValue(labels, "Label" + std::to_string(i));
        Category c;
        c.total = leadingInt(dictValue(l, "TotalObject"));
        c.perPage = leadingInt(dictValue(l, "AtATimeVisible"));
        pugi::xml_node pos = dictValue(l, "Position");
        c.hasPosition = dictValue(pos, "PositionX") && dictValue(pos, "PositionY");
        const pugi::xml_node flag = dictValue(l, "isNullAvailabel");
        // Booleans in a property list are empty elements called true or false, so the answer is in
        // the element's name and not in its text. A missing flag counts as false.
        c.null = std::string(flag.name()) == "true";
        out.push_back(c);
    }
    return out;
}

// MainLabel says how many categories there are and SubLabel describes each one. Only plain values
// are copied out, so nothing refers to the document once it is gone.
std::vector<Category> makeupCategories() {
    Plist p("MakeUpConfig.plist");
    const int n = leadingInt(dictValue(dictValue(p.root, "MainLabel"), "TotalObject"));
    return categories(dictValue(p.root, "SubLabel"), n);
}

std::vector<Category> dressCategories() {
    Plist p("DressUpConfig.plist");
    const int n = leadingInt(dictValue(dictValue(p.root, "MainPanel"), "TotalObject"));
    return categories(dictValue(p.root, "SubPanel"), n);
}

// A pattern with a single %d ignores b, since printf skips surplus arguments; this lets one helper
// serve names with one number and with two. Results are cut at 255 characters.
std::string format(const char* pattern, int a, int b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// Every name the screens load: the fixed names of the fixture plus the numbered families,
// expanded by the counts the configuration files and the screens give.
std::vector<std::string> gameAssetNames() {
    std::vector<std::string> names;
    std::ifstream in(std::string(SALON_FIXTURES_DIR) + "/assetpack/names.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') names.push_back(line);
    const auto mk = makeupCategories();
    const auto dv = dressCategories();
    // Categories count from 0 here but from 1 in file names. Item 0 has a big picture and no
    // thumbnail: a first category with total 6 needs MV_BigImage_1_Iteam_0 to _6, seven files, but
    // MV_ThumbImage_1_Iteam_1 to _6, only six.
    for (size_t c = 0; c < mk.size(); ++c) {
        for (int k = 0; k <= mk[c].total; ++k) names.push_back(format("MV_BigImage_%d_Iteam_%d.png", static_cast<int>(c) + 1, k));
        for (int k = 1; k <= mk[c].total; ++k) names.push_back(format("MV_ThumbImage_%d_Iteam_%d.png", static_cast<int>(c) + 1, k));
        names.push_back(format("MV_MainPanel_Obj_%d.png", static_cast<int>(c) + 1));
        names.push_back(format("MV_Vocal_%d.mp3", static_cast<int>(c) + 1));
    }
    // The dress-up scene draws makeup categories 0-5 with its own pictures.
    const char* dvMakeup[] = {"DV_Hair_%d.png", "DV_EyeBall_%d.png", "DV_Lip_%d.png", "DV_EyeBlush_%d.png",
                              "DV_EyeShadow_%d.png", "DV_EyeLash_%d.png"};
    // The bound of 6 keeps c inside dvMakeup, and the second bound protects against a
    // configuration with fewer categories. A pattern's place in the array is its category, so the
    // order of the array matters.
    for (size_t c = 0; c < 6 && c < mk.size(); ++c)
        for (int k = 0; k <= mk[c].total; ++k) names.push_back(format(dvMakeup[c], k));
    for (size_t c = 0; c < dv.size(); ++c) {
        const int n = static_cast<int>(c) + 1;
        for (int k = 0; k <= dv[c].total; ++k) names.push_back(format("DV_BigImage_%d_Iteam_%d.png", n, k));
        for (int k = 1; k <= dv[c].total; ++k) names.push_back(format("DV_ThumbImage_%d_Iteam_%d.png", n, k));
        // Each category has two button pictures, numbered n and ten times n: category 3 needs
        // Dressup_Button3.png and Dressup_Button30.png.
        names.push_back(format("Dressup_Button%d.png", n));
        names.push_back(format("Dressup_Button%d.png", n * 10));
        names.push_back(format("DV_Vocal_%d.mp3", n));
    }
    for (int i = 0; i <= 7; ++i) names.push_back(format("MV_MainPanel_Sound%d.mp3", i));
    for (int i = 1; i <= 55; ++i) names.push_back(format("FlagNo_%d.png", i));
    // Frame counts of hair styles 1 to 3, so 13 + 12 + 6 = 31 animation pictures are expected. A
    // style with more frames needs its number changed here, or the extra pictures are reported as
    // never used.
    const int frames[] = {13, 12, 6};
    for (int s = 1; s <= 3; ++s) {
        names.push_back(format("HL_Level%d.png", s));
        for (int f = 1; f <= frames[s - 1]; ++f) names.push_back(format("HS_HairStyle_%d_Anim_%d.png", s, f));
    }
    for (int i = 1; i <= 5; ++i) names.push_back(format("HS_StartVocal%d.mp3", i));
    for (int i = 1; i <= 7; ++i) names.push_back(format("HS_Appr%d.mp3", i));
    for (int i = 1; i <= 2; ++i) {
        names.push_back(format("HS_EndVocal%d.mp3", i));
        names.push_back(format("L_Eye_Brow_Hair%d.png", i));
        names.push_back(format("R_Eye_Brow_Hair%d.png", i));
    }
    for (int i = 1; i <= 6; ++i) names.push_back(format("Mask%d.png", i));
    return names;
}

// A fatal failure in SetUp keeps the test body from running, so an absent pack gives one clear
// message and not a failure for each file.
class AssetPack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_directory(kPack)) << "the asset pack " << kPack
                                             << " is not made: run scripts/test, or build and run assetgen";
    }
};

// --- the pack -------------------------------------------------------------------------------

TEST_F(AssetPack, EveryPictureIsAPngOfItsManifestSize) {
    const json m = manifest();
    // Guards against a nearly empty manifest, for which the loop below would pass without checking
    // much. The other lower bounds on counts serve the same end.
    ASSERT_GT(m["pictures"].size(), 500u);
    for (const auto& p : m["pictures"]) {
        const std::string name = p["name"];
        int w = 0, h = 0;
        std::string why;
        // Fatal, because after a failed decode w and h say nothing useful to compare.
        ASSERT_TRUE(decodePng(kPack + "/" + name, w, h, why)) << name << ": " << why;
        EXPECT_EQ(w, p["size"][0].get<int>()) << name;
        EXPECT_EQ(h, p["size"][1].get<int>()) << name;
    }
}

TEST_F(AssetPack, EverySoundIsAnMp3ThatLastsWhatItsKindNeeds) {
    const json m = manifest();
    ASSERT_GT(m["sounds"].size(), 60u);
    for (const auto& s : m["sounds"]) {
        const std::string name = s["name"], kind = s["kind"];
        const double secs = mp3Seconds(kPack + "/" + name);
        ASSERT_GT(secs, 0) << name << " does not decode as MP3";
        if (kind == "phrase") {
            // Spoken in full: a young voice says about three words a second.
            const std::string text = s["sound"]["text"];
            // Words are counted as blanks plus one. "Hello there!" has 2 words, so it must last
            // more than 0.4 s (the per-word minimum of 0.36 s is lower here) and at most 0.9 * 2 +
            // 1.0 = 2.8 s.
            const int words = 1 + static_cast<int>(std::count(text.begin(), text.end(), ' '));
            EXPECT_GT(secs, 0.4) << name;
            EXPECT_GE(secs, 0.18 * words) << name << " is too short for \"" << text << "\"";
            EXPECT_LE(secs, 0.9 * words + 1.0) << name << " is too long for \"" << text << "\"";
        } else if (kind == "effect") {
            EXPECT_LT(secs, 2.0) << name;
            EXPECT_GT(secs, 0.05) << name;
        } else {
            // Takes every kind that is neither phrase nor effect, so a misspelt or new kind fails
            // here by name.
            EXPECT_EQ(kind, "music") << name;
            EXPECT_GE(secs, 15.0) << name;
            EXPECT_LE(secs, 40.0) << name;
        }
    }
}

TEST_F(AssetPack, EveryNameTheScreensLoadResolves) {
    const auto names = gameAssetNames();
    ASSERT_GT(names.size(), 600u);
    std::vector<std::string> missing;
    for (const auto& n : names)
        if (!resolves(n)) missing.push_back(n);
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first: " << missing.front();
    // And the manifest makes nothing beyond what the screens or the data files use.
    std::set<std::string> used(names.begin(), names.end());
    // The reverse check starts from the screens' names and adds the textures that the particle
    // files name. A picture loaded in some other way must be inserted by hand, or it is reported
    // as unused.
    for (const auto& e : fs::directory_iterator(kSrc))
        if (e.path().extension() == ".plist") {
            const std::string text = readAll(e.path().string());
            const size_t at = text.find("<key>textureFileName</key>");
            if (at == std::string::npos) continue;
            // Takes the first string element after the key; 8 is the length of "<string>", so s
            // points at the first character of the file name.
            const size_t s = text.find("<string>", at) + 8;
            used.insert(text.substr(s, text.find("</string>", s) - s));
        }
    // This page is named by the skeleton's atlas and not by a property list, so the scan above
    // doesn't find it.
    used.insert("Rosette.png");
    // The game's icon: the player's window, the desktop's launcher, the web page's home screen.
    for (int size : {16, 24, 32, 48, 64, 128, 192, 256, 512}) used.insert("icon_" + std::to_string(size) + ".png");
    const json m = manifest();  // the loop walks into it: it must outlive the loop
    for (const auto& p : m["pictures"]) EXPECT_TRUE(used.count(p["name"])) << p["name"] << " is never used";
}

TEST_F(AssetPack, ParticleDefinitionsNameTexturesOfThePack) {
    int count = 0;
    for (const auto& e : fs::directory_iterator(kSrc)) {
        if (e.path().extension() != ".plist") continue;
        Plist p(e.path().filename().string());
        // The emitterType key tells particle definitions from the other property lists in the
        // folder, which are skipped.
        if (!dictValue(p.root, "emitterType")) continue;
        ++count;
        const std::string name = e.path().filename().string();
        const std::string tex = dictValue(p.root, "textureFileName").text().get();
        // Looks in the pack alone, unlike resolves(), since a texture has to be a generated
        // picture.
        EXPECT_TRUE(fs::is_regular_file(kPack + "/" + tex)) << name << " names " << tex;
        EXPECT_GT(std::atof(dictValue(p.root, "maxParticles").text().get()), 0) << name;
        EXPECT_GT(std::atof(dictValue(p.root, "particleLifespan").text().get()), 0) << name;
        const double duration = std::atof(dictValue(p.root, "duration").text().get());
        // Either the special value -1 or a positive time is accepted; zero and other negative
        // values fail. The exact comparison is sound because -1 has an exact double value.
        EXPECT_TRUE(duration == -1 || duration > 0) << name;
    }
    // An exact count, so adding or removing a particle definition means changing this number. It
    // also catches a scan that recognised nothing.
    EXPECT_EQ(count, 13);
}

TEST_F(AssetPack, SkeletonAttachmentsAreRegionsOfItsAtlasPage) {
    const json skel = json::parse(readAll(kSrc + "/Rosette.json"));
    // Fatal, because the loop at the end indexes this animation, and operator[] on a const json
    // requires the key to exist.
    ASSERT_TRUE(skel["animations"].contains("Idle_EB"));
    // Regions of the atlas and the page picture.
    std::istringstream atlas(readAll(kSrc + "/Rosette.atlas"));
    std::string line, page;
    std::set<std::string> regions;
    // Starts as true so that the first line counts as the page name. From then on, a line without
    // a colon is a page name when it follows a blank line and a region name otherwise.
    bool afterBlank = true;
    int pageW = 0, pageH = 0;
    while (std::getline(atlas, line)) {
        if (line.empty()) {
            afterBlank = true;
            continue;
        }
        if (line.find(':') == std::string::npos) {
            if (afterBlank)
                page = line;
            else
                regions.insert(line);
        } else if (line.rfind("size:", 0) == 0 && regions.empty()) {
            std::sscanf(line.c_str(), "size: %d,%d", &pageW, &pageH);
        }
        afterBlank = false;
    }
    ASSERT_EQ(page, "Rosette.png");
    int w = 0, h = 0;
    std::string why;
    ASSERT_TRUE(decodePng(kPack + "/" + page, w, h, why)) << why;
    EXPECT_EQ(w, pageW);
    EXPECT_EQ(h, pageH);
    std::set<std::string> slots;
    for (const auto& s : skel["slots"]) slots.insert(s["name"].get<std::string>());
    int attachments = 0;
    for (const auto& [slot, atts] : skel["skins"][0]["attachments"].items()) {
        EXPECT_TRUE(slots.count(slot)) << slot;
        for (const auto& [key, att] : atts.items()) {
            // The region name is looked up as path, then as name, then as the attachment's own
            // key, so an attachment that gives neither field must be called like its region.
            EXPECT_TRUE(regions.count(att.value("path", att.value("name", key)))) << key;
            ++attachments;
        }
    }
    // The loop proves that attachments have regions; the equal count then shows up a region that
    // no attachment draws. It relies on each region being used by one attachment, so sharing a
    // region would break it.
    EXPECT_EQ(attachments, static_cast<int>(regions.size()));
    // The blink swaps an attachment that exists.
    for (const auto& k : skel["animations"]["Idle_EB"]["slots"]["blink"]["attachment"]) {
        // A null name in a Spine attachment timeline clears the slot, which is how a blink can
        // end, so only real names are looked up.
        if (!k["name"].is_null()) {
            EXPECT_TRUE(regions.count(k["name"].get<std::string>()));
        }
    }
}

// --- the hand-written data ----------------------------------------------------------------------

TEST(AssetData, LanguageListsHaveFiftyFiveEntriesInTheirOwnScripts) {
    Plist names("LanguageName.plist");
    for (const char* key : {"Name", "LanguageCode"}) {
        int n = 0;
        // The value of each key is an array whose string elements are walked in order. An entry is
        // found by its place, so both lists must have the same 55 places.
        for (pugi::xml_node s = dictValue(names.root, key).child("string"); s; s = s.next_sibling("string")) {
            EXPECT_STRNE(s.text().get(), "") << key << " " << n;
            ++n;
        }
        EXPECT_EQ(n, 55) << key;
    }
    Plist titles("MultiLanguage.plist");
    for (const char* key : {"Tovi", "Marebel", "Frond Nook"}) {
        std::vector<std::string> v;
        for (pugi::xml_node s = dictValue(titles.root, key).child("string"); s; s = s.next_sibling("string"))
            v.push_back(s.text().get());
        ASSERT_EQ(v.size(), 55u) << key;
        // Russian (41), Arabic (2), Japanese (26) and Chinese (54) are not in Latin letters.
        for (int id : {2, 26, 41, 54}) EXPECT_GT(static_cast<unsigned char>(v[id][0]), 0x7f) << key << " " << id;
        EXPECT_LT(static_cast<unsigned char>(v[13][0]), 0x80) << key;
    }
}

TEST(AssetData, MakeupConfigurationHasSevenCategoriesAndTheStripKeyWithItsControlByte) {
    Plist p("MakeUpConfig.plist");
    pugi::xml_node main = dictValue(p.root, "MainLabel");
    EXPECT_EQ(leadingInt(dictValue(main, "TotalObject")), 7);
    EXPECT_GE(leadingInt(dictValue(main, "AtATimeVisible")), 1);
    // The key really contains the byte 0x10 between "Main" and "PanelPosition". The escape ends
    // there because P is no hexadecimal digit. The next check makes sure that nobody has tidied
    // the key in the data, since a lookup with the byte would then find nothing.
    EXPECT_TRUE(dictValue(main, std::string("Main\x10PanelPosition")));
    EXPECT_FALSE(dictValue(main, "MainPanelPosition"));
    for (const char* k : {"NextButtonPosition", "PrevButtonPosition"}) EXPECT_TRUE(dictValue(main, k)) << k;
    for (const char* k : {"LeftEyeBallPosition", "RightEyeBallPosition", "CharacterPosition"})
        EXPECT_TRUE(dictValue(dictValue(p.root, "CharacterSetup"), k)) << k;
    for (const char* k : {"SubPanelPosition", "SubNextButtonPosition", "SubPrevButtonPosition", "SubCloseButtonPosition"})
        EXPECT_TRUE(dictValue(dictValue(p.root, "SubLabel"), k)) << k;
    const auto cats = makeupCategories();
    ASSERT_EQ(cats.size(), 7u);
    for (const auto& c : cats) {
        // The totals decide how many names gameAssetNames() expands, so raising one here also
        // calls for the matching pictures in the manifest.
        EXPECT_GE(c.total, 6);
        EXPECT_LE(c.total, 12);
        EXPECT_GE(c.perPage, 1);
        EXPECT_TRUE(c.hasPosition);
    }
}

TEST(AssetData, DressUpConfigurationHasSevenCategoriesSharingTheFirstWithMakeup) {
    Plist p("DressUpConfig.plist");
    EXPECT_EQ(leadingInt(dictValue(dictValue(p.root, "MainPanel"), "TotalObject")), 7);
    for (const char* k : {"LeftEyeBallPosition", "RightEyeBallPosition", "LeftEyeBackPosition", "RightEyeBackPosition",
                          "CharacterPosition", "EyeShadowPosition", "EyeLashesPosition", "LipsPosition", "BlushPosition"})
        EXPECT_TRUE(dictValue(dictValue(p.root, "CharacterSetup"), k)) << k;
    const auto cats = dressCategories();
    ASSERT_EQ(cats.size(), 7u);
    pugi::xml_node labels = dictValue(dictValue(p.root, "SubPanel"), "Labels");
    for (size_t i = 0; i < cats.size(); ++i) {
        EXPECT_GE(cats[i].total, 6);
        EXPECT_LE(cats[i].total, 12);
        EXPECT_TRUE(cats[i].hasPosition);
        // ButtonPosition isn't part of Category, so it is read straight from the label with the
        // same zero-based index.
        EXPECT_TRUE(dictValue(dictValue(labels, "Label" + std::to_string(i)), "ButtonPosition")) << i;
    }
    // Dress-up category 0 and makeup category 6 are one choice: same items, same "none" item.
    const auto mk = makeupCategories();
    EXPECT_EQ(cats[0].total, mk[6].total);
    EXPECT_EQ(cats[0].null, mk[6].null);
    // Items 3, 4 and 6 of the tops are dresses (they hide the skirts): they must exist.
    EXPECT_GE(cats[2].total, 6);
}

// --- the generator ------------------------------------------------------------------------------

class Generator : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kGenerator)) << kGenerator << " is not built";
        // The process id and the test's name make the folder unique, so tests can run in parallel.
        // It is emptied first, in case an earlier process with the same id left files behind.
        dir = fs::temp_directory_path() / ("assetgen_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "src");
        // The skeleton atlas is an input of the atlas page recipe.
        fs::copy_file(kSrc + "/Rosette.atlas", dir / "src" / "Rosette.atlas");
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // the generator starts. A second call with the same file name replaces the first manifest,
    // which the rerun test uses.
    std::string writeManifest(const json& m, const std::string& file = "manifest.json") {
        const fs::path p = dir / "src" / file;
        std::ofstream(p) << m.dump(1);
        return p.string();
    }
    RunResult generate(const std::string& manifestPath, const fs::path& out) {
        return run({kGenerator, "--manifest", manifestPath, "--assets", (dir / "src").string(), "--out", out.string()});
    }
    // A folder that doesn't exist gives an empty list, so "nothing was written" holds whether or
    // not the generator made the folder. The names are sorted because directory order is
    // unspecified and the lists get compared; dot files are included.
    static std::vector<std::string> filesIn(const fs::path& d) {
        std::vector<std::string> out;
        if (fs::exists(d))
            for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A small manifest with one entry of every kind of content: text, random, girl, atlas
// page, a spoken phrase, a synthesised effect, noise and a short music loop.
json smallManifest() {
    // Other tests depend on this content: four pictures and four sounds give the "of 8" counts,
    // the flag must stay at index 3, and tap.mp3 and hi.mp3 are looked up by name.
    return json::parse(R"({
      "pictures": [
        {"name": "title.png", "size": [300, 160], "label": "t",
         "look": {"recipe": "title", "lines": ["Тови", "توفي"], "plaque": true}},
        {"name": "foam.png", "size": [200, 250], "label": "f",
         "look": {"recipe": "girl", "at": [375, 604], "part": "mask", "kind": 1}},
        {"name": "page.png", "size": [1024, 1024], "label": "p",
         "look": {"recipe": "atlas_page", "atlas": "Rosette.atlas"}},
        {"name": "flag.png", "size": [100, 66], "label": "k", "look": {"recipe": "flag", "id": 29}}
      ],
      "sounds": [
        {"name": "hi.mp3", "kind": "phrase", "label": "h", "sound": {"recipe": "speak", "text": "Hello there!"}},
        {"name": "tap.mp3", "kind": "effect", "label": "e",
         "sound": {"recipe": "sequence", "segments": [{"wave": "pluck", "freq": "C5", "len": 0.1}], "reverb": 30}},
        {"name": "rub.mp3", "kind": "effect", "label": "n",
         "sound": {"recipe": "noise", "seconds": 0.4, "colour": "pinknoise", "band": [300, 3000]}},
        {"name": "loop.mp3", "kind": "music", "label": "m", "sound": {"recipe": "music", "bpm": 200, "bars": 4}}
      ]})");
}

TEST_F(Generator, RefusesABrokenManifestNamingTheEntryAndWritesNothing) {
    struct Case {
        const char* what;
        json entry;
        const char* expected;
    };
    // The list the entry goes into follows its name: pictures end in .png, sounds in .mp3.
    const std::vector<Case> cases{
        {"missing size", json::parse(R"({"name": "a.png", "label": "x", "look": {"recipe": "fill", "colour": "#ff0000"}})"),
         "entry \"a.png\": missing field \"size\""},
        {"unknown recipe", json::parse(R"({"name": "b.png", "size": [4, 4], "label": "x", "look": {"recipe": "nope"}})"),
         "entry \"b.png\": unknown recipe \"nope\""},
        {"missing label", json::parse(R"({"name": "c.png", "size": [4, 4], "look": {"recipe": "fill", "colour": "#ff0000"}})"),
         "entry \"c.png\": missing field \"label\""},
        {"missing parameter", json::parse(R"({"name": "d.png", "size": [4, 4], "label": "x", "look": {"recipe": "flag"}})"),
         "entry \"d.png\": missing parameter \"id\""},
        {"unsafe name", json::parse(R"({"name": "../e.png", "size": [4, 4], "label": "x", "look": {"recipe": "hidden"}})"),
         "entry \"../e.png\": name is not a plain file name"},
        {"missing recipe", json::parse(R"({"name": "f.mp3", "kind": "effect", "label": "x", "sound": {"text": "hi"}})"),
         "entry \"f.mp3\": missing field \"sound.recipe\""},
    };
    for (const auto& c : cases) {
        // Starts from a fresh good manifest for each case, so the one added entry is the only
        // possible cause of the refusal.
        json m = smallManifest();
        const std::string name = c.entry["name"];
        // The length test comes first because size() - 4 would wrap around for a shorter name and
        // make compare throw. "f.mp3" has 5 characters, so the comparison starts at position 1.
        m[name.size() > 4 && name.compare(name.size() - 4, 4, ".mp3") == 0 ? "sounds" : "pictures"].push_back(c.entry);
        const fs::path out = dir / "out";
        const RunResult r = generate(writeManifest(m), out);
        // Status 2 stands for a refused manifest, while the next test expects 1 for a failure
        // during the making. The eight good entries must be absent as well, so the check has to
        // cover the whole manifest before the first file is made.
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
        EXPECT_TRUE(filesIn(out).empty()) << c.what << ": something was written";
    }
}

TEST_F(Generator, AFailureWhileMakingLeavesNoHalfWrittenFile) {
    json m = smallManifest();
    // Accepted by the manifest check, fails while drawing.
    m["pictures"].push_back(json::parse(R"({"name": "bad.png", "size": [8, 8], "label": "x",
                                           "look": {"recipe": "fill", "colour": "#zz0000"}})"));
    const fs::path out = dir / "out";
    const RunResult r = generate(writeManifest(m), out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("entry \"bad.png\": colour \"#zz0000\""), std::string::npos) << r.err;
    // Good entries may already be finished, so their files are allowed. What must not remain is
    // the failed picture or a name starting with one of the two temporary prefixes.
    for (const auto& f : filesIn(out)) {
        EXPECT_NE(f, "bad.png");
        EXPECT_NE(f.rfind(".tmp-", 0), 0u) << f;
        EXPECT_NE(f.rfind(".work-", 0), 0u) << f;
    }
}

TEST_F(Generator, ASecondRunMakesNothingAndAMissingFileIsMadeAgain) {
    const std::string m = writeManifest(smallManifest());
    const fs::path out = dir / "out";
    const RunResult first = generate(m, out);
    ASSERT_EQ(first.status, 0) << first.err;
    // The write times of the first run are the reference: an unchanged time is the proof that a
    // file was left alone.
    std::map<std::string, fs::file_time_type> times;
    for (const auto& f : filesIn(out)) times[f] = fs::last_write_time(out / f);
    EXPECT_EQ(times.size(), 9u);  // eight files and the stamp

    const RunResult second = generate(m, out);
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.err.find("up to date"), std::string::npos) << second.err;
    for (const auto& [f, t] : times) EXPECT_EQ(fs::last_write_time(out / f), t) << f << " was rewritten";

    fs::remove(out / "tap.mp3");
    const RunResult third = generate(m, out);
    EXPECT_EQ(third.status, 0);
    // Only the deleted file is due, and the unchanged time of hi.mp3 below confirms that its
    // neighbours weren't touched.
    EXPECT_NE(third.err.find("making 1 of 8"), std::string::npos) << third.err;
    EXPECT_TRUE(fs::exists(out / "tap.mp3"));
    EXPECT_EQ(fs::last_write_time(out / "hi.mp3"), times["hi.mp3"]);

    // A changed entry is remade, the others are not; so is an entry whose input changed.
    json changed = smallManifest();
    changed["pictures"][3]["look"]["id"] = 30;
    // The added newline changes the bytes of the atlas, an input of page.png whose manifest entry
    // stays as it was. Together with the new flag id this makes two files due, page.png and
    // flag.png.
    std::ofstream(dir / "src" / "Rosette.atlas", std::ios::app) << "\n";
    const RunResult fourth = generate(writeManifest(changed), out);
    EXPECT_EQ(fourth.status, 0);
    EXPECT_NE(fourth.err.find("making 2 of 8"), std::string::npos) << fourth.err;
}

TEST_F(Generator, TheSameInputMakesTheSameBytes) {
    const std::string m = writeManifest(smallManifest());
    ASSERT_EQ(generate(m, dir / "a").status, 0);
    // The second run is limited to one job while the first uses the default, so equal bytes also
    // show that the result doesn't depend on how the work is divided.
    ASSERT_EQ(run({kGenerator, "--manifest", m, "--assets", (dir / "src").string(), "--out", (dir / "b").string(),
                   "--jobs", "1"})
                  .status,
              0);
    const auto files = filesIn(dir / "a");
    // Comparing the lists first makes sure that both folders hold the same names, so the loop
    // can't miss a file that exists only in b.
    ASSERT_EQ(files, filesIn(dir / "b"));
    for (const auto& f : files) {
        if (f[0] == '.') continue;  // the stamp
        EXPECT_EQ(readAll((dir / "a" / f).string()), readAll((dir / "b" / f).string())) << f << " differs";
    }
}

TEST_F(Generator, ContactSheetShowsEveryPicture) {
    const std::string m = writeManifest(smallManifest());
    const fs::path sheet = dir / "sheet.png";
    const RunResult r = run({kGenerator, "--manifest", m, "--assets", (dir / "src").string(), "--out", (dir / "out").string(),
                       "--contact-sheet", sheet.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    std::string why;
    ASSERT_TRUE(decodePng(sheet.string(), w, h, why)) << why;
    EXPECT_NE(r.err.find("contact sheet of 4 pictures"), std::string::npos) << r.err;
    // Four pictures at more than 150 pixels each require a sheet wider than 600.
    EXPECT_GT(w, 4 * 150);
}

}  // namespace
