// The host's seams: one host object driving an application, its shutdown order, and the
// services a host can replace (the file store, the settings storage, the log sink).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/assets.h"
#include "engine/director.h"
#include "engine/file_store.h"
#include "engine/host.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/plist.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/sprite.h"
#include "engine/texture.h"

using namespace eng;

namespace {

// This process's writable folder, removed when the test ends.
std::string scratchDir() { return ::testing::TempDir() + "salon-host-test-" + std::to_string(::getpid()); }
void removeScratchDir() {
    // The error_code overload keeps remove_all from throwing when the folder cannot be removed;
    // the result is ignored because this is only cleanup.
    std::error_code ec;
    std::filesystem::remove_all(scratchDir(), ec);
}

// An application that counts what the host sends it and shows one sprite of a made
// texture, so the shutdown has a texture to give back.
struct Counts {
    int launched = 0, background = 0, foreground = 0, destroyed = 0;
};
// Global because the host makes and destroys the application itself: the destructor's count has to
// land somewhere that outlives the application.
Counts g_counts;

class TestApp final : public Application {
public:
    ~TestApp() override { ++g_counts.destroyed; }
    bool applicationDidFinishLaunching() override {
        ++g_counts.launched;
        Image img;
        img.width = img.height = 4;
        // 4 x 4 pixels of 4 bytes each is 64 bytes, all 255: opaque white. The length has to match
        // width and height.
        img.rgba.assign(64, 255);
        Scene* s = Scene::create();
        s->addChild(Sprite::createWithTexture(Texture::fromImage(img, "made")));
        Director::instance().runWithScene(s);
        return true;
    }
    void applicationDidEnterBackground() override { ++g_counts.background; }
    void applicationWillEnterForeground() override { ++g_counts.foreground; }
};

// The description of a test host: the test application, settings in memory.
HostDesc testDesc() {
    HostDesc d;
    // A factory, not an instance: a host made from this description gets its own TestApp, which
    // lets a second host in the same test launch again.
    d.application = [] { return std::make_unique<TestApp>(); };
    d.writableDir = scratchDir();
    return d;
}

struct HostTest : ::testing::Test {
    // Zeroed before each test, so the expectations can use absolute counts. Within one test the
    // counts add up across hosts.
    void SetUp() override { g_counts = {}; }
    // Runs after the test body has returned, so a Host local to the body is already destroyed when
    // its folder goes.
    void TearDown() override { removeScratchDir(); }
};

TEST_F(HostTest, LaunchesOnTheFirstSurfaceAndShutsDownToNothing) {
    // A baseline rather than zero, since the singletons may already hold counted objects. The
    // shutdown has to bring the count back to exactly this value.
    const size_t before = Ref::liveCount();
    {
        Host host(testDesc());
        host.frame(1.0f / 60);  // nothing before the launch
        EXPECT_EQ(g_counts.launched, 0);
        host.surfaceCreated(768, 1024);
        EXPECT_TRUE(host.isLaunched());
        EXPECT_EQ(g_counts.launched, 1);
        EXPECT_EQ(Director::instance().renderer(), host.renderer());
        host.frame(1.0f / 60);
        // The one texture is the sprite's 4 x 4 picture, counted once a frame has run after the
        // launch.
        EXPECT_EQ(host.renderer()->textureCount(), 1u);

        // Pause and resume reach the game once each, however often the host repeats them.
        host.pause();
        host.pause();
        host.resume();
        host.resume();
        EXPECT_EQ(g_counts.background, 1);
        EXPECT_EQ(g_counts.foreground, 1);

        // Kept because the host is about to let go of its renderer. Afterwards the pointer is only
        // compared, never dereferenced.
        Renderer* renderer = host.renderer();
        host.shutdown();
        EXPECT_EQ(g_counts.destroyed, 1);
        EXPECT_FALSE(host.isLaunched());
        EXPECT_EQ(Application::instance(), nullptr);
        EXPECT_NE(Director::instance().renderer(), renderer);  // detached
        EXPECT_EQ(Director::instance().renderer(), nullptr);
        EXPECT_EQ(TextureCache::instance().size(), 0u);
        // The scene, the sprite and its texture made during the launch must all have been
        // released; one leaked reference would leave the count above the baseline.
        EXPECT_EQ(Ref::liveCount(), before);
        host.shutdown();  // a second time: nothing
    }
    // The next host launches again, as after a fresh start.
    Host again(testDesc());
    again.surfaceCreated(768, 1024);
    // One launch from the first host and one from this one, as the counts are not reset between
    // them.
    EXPECT_EQ(g_counts.launched, 2);
}

TEST_F(HostTest, PauseAndResumeBeforeTheLaunchReachNothingAndInputIsDropped) {
    Host host(testDesc());
    host.pause();
    host.resume();
    host.input(InputEvent::back());
    host.surfaceCreated(768, 1024);
    host.resume();  // not paused: nothing
    host.pause();
    // Only the pause after the launch counts. Had the early pause and resume been passed on or
    // remembered, background would be 2 or foreground would be 1.
    EXPECT_EQ(g_counts.background, 1);
    EXPECT_EQ(g_counts.foreground, 0);
    EXPECT_TRUE(host.isPaused());
}

TEST_F(HostTest, ServicesGivenAfterTheFirstSurfaceAreRefusedInOneLineThatSaysSo) {
    Host host(testDesc());
    HostDesc early;
    early.audio = std::make_unique<RecordingAudio>();
    // Taken before the move, which leaves early.audio empty. The raw pointer then identifies the
    // engine the host should keep.
    AudioEngine* taken = early.audio.get();
    host.give(std::move(early));  // before the first surface: taken
    EXPECT_EQ(host.audio(), taken);
    host.surfaceCreated(768, 1024);

    // Capturing starts only now, so lines logged by the launch cannot disturb the count of one
    // below.
    LogCapture log;
    HostDesc late;
    late.audio = std::make_unique<RecordingAudio>();
    late.renderer = createNullRenderer();
    // Two services arrive late, audio and renderer, yet the refusal is expected as a single
    // warning, not one for each.
    host.give(std::move(late));
    EXPECT_EQ(host.audio(), taken);
    EXPECT_EQ(&Director::instance().audio(), taken);
    // ASSERT rather than EXPECT, because the next lines index the first entry.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.lines()[0].text.find("given after the first surface are refused"), std::string::npos)
        << log.lines()[0].text;
}

// A settings storage that notes when it is handed the store, and what the engine looked
// like at that moment.
class NotingStorage final : public SettingsStorage {
public:
    // Holds a reference to the test's vector, and the destructor still writes to it, so the vector
    // must be declared before the host that owns this storage.
    explicit NotingStorage(std::vector<std::string>& order) : order_(order) {}
    Loaded load() override { return {}; }
    void setAside(const std::string&) override {}
    // Records the engine's state at the very moment of the commit; the text handed over does not
    // matter here. Returning true reports the commit as accepted.
    bool commit(const std::string&, std::string&) override {
        order_.push_back(std::string("settings flushed, textures ") +
                         (TextureCache::instance().size() == 0 ? "cleared" : "still there") + ", renderer " +
                         (Director::instance().renderer() ? "attached" : "gone"));
        return true;
    }
    std::string name() const override { return "noting"; }
    ~NotingStorage() override { order_.push_back("settings gone"); }

private:
    std::vector<std::string>& order_;
};

TEST_F(HostTest, TheTeardownRunsInTheStatedOrder) {
    std::vector<std::string> order;
    // A class local to a function cannot use that function's local variables, so the vector is
    // passed in by reference through the constructor.
    class NotingApp final : public Application {
    public:
        explicit NotingApp(std::vector<std::string>& o) : o_(o) {}
        ~NotingApp() override {
            o_.push_back(std::string("application gone, textures ") +
                         (TextureCache::instance().size() == 0 ? "cleared" : "still there"));
        }
        bool applicationDidFinishLaunching() override {
            Scene* s = Scene::create();
            // Made through the texture cache, so the cache is not empty while the application
            // lives. That is what tells "still there" from "cleared" in the notes.
            s->addChild(Sprite::createWithTexture(TextureCache::instance().getOrMake("made", [] {
                Image img;
                img.width = img.height = 4;
                img.rgba.assign(64, 255);
                return img;
            })));
            Director::instance().runWithScene(s);
            // Leaves an unsaved change for the shutdown to flush. With nothing changed there would
            // be nothing to commit, and the middle entry of the expected order would be missing.
            Director::instance().settings().setInt("k", 1);
            return true;
        }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}

    private:
        std::vector<std::string>& o_;
    };
    // Declared outside the block, as the sink writes to it by reference for as long as the host is
    // attached.
    std::vector<std::string> sunk;
    {
        HostDesc d = testDesc();
        d.application = [&order] { return std::make_unique<NotingApp>(order); };
        d.settings = std::make_unique<NotingStorage>(order);
        d.logSink = [&sunk](const LogLine& l) { sunk.push_back(l.text); };
        Host host(std::move(d));
        host.surfaceCreated(768, 1024);
        host.frame(1.0f / 60);
        // Called explicitly, so that the warning after it is logged while the host object still
        // exists: the sink must go with the shutdown, not with the destructor.
        host.shutdown();
        ENG_LOGW("after the host");  // the host's sink is detached: stderr again
    }
    // The application goes first, while its textures are still cached; then the cache is emptied,
    // the settings are committed with the renderer still attached, and the storage is destroyed
    // last. Comparing the whole vector also proves that there was exactly one commit.
    EXPECT_EQ(order, (std::vector<std::string>{"application gone, textures still there",
                                               "settings flushed, textures cleared, renderer attached",
                                               "settings gone"}));
    for (const std::string& line : sunk) EXPECT_EQ(line.find("after the host"), std::string::npos);
}

TEST_F(HostTest, ALaterSurfaceRestoresTheGraphicsAndLaunchesNothing) {
    Host host(testDesc());
    host.surfaceCreated(768, 1024);
    host.frame(1.0f / 60);
    int told = 0;
    // Registered after the first surface, so only what the second one causes is counted. `this` is
    // the key by which the observer is removed again.
    Director::instance().addObserver("event_come_to_foreground", this, [&] { ++told; });
    host.surfaceCreated(768, 1024);
    host.frame(1.0f / 60);
    EXPECT_EQ(g_counts.launched, 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(host.renderer()->textureCount(), 1u);  // uploaded again, not doubled
    // The Director outlives this test, and the observer refers to the local `told`, so it has to
    // be removed before returning.
    Director::instance().removeObservers(this);
}

// A file store in memory: what the engine reads and writes goes through it, or fails.
class MemoryStore final : public FileStore {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> dirs{"/mem", "/mem/pack", "/mem/data"};
    std::vector<std::string> calls;

    // Files are looked up before folders. A path found in neither returns Info with its default
    // values.
    Info stat(const std::string& p) override {
        calls.push_back("stat " + p);
        Info i;
        if (auto it = files.find(p); it != files.end()) {
            i.kind = Info::Kind::File;
            i.size = it->second.size();
        } else if (dirs.count(p)) {
            i.kind = Info::Kind::Directory;
        }
        return i;
    }
    // There are no links in memory, so a known path is its own real path, returned exactly as
    // given; an unknown one gives nullopt.
    std::optional<std::string> realPath(const std::string& p) override {
        if (!files.count(p) && !dirs.count(p)) return std::nullopt;
        return p;
    }
    // A file longer than max is cut, not refused: "abcdef" read with max 4 gives "abcd". The error
    // pointer may be null.
    std::optional<std::string> read(const std::string& p, size_t max, std::string* error) override {
        calls.push_back("read " + p);
        auto it = files.find(p);
        if (it == files.end()) {
            if (error) *error = "not found";
            return std::nullopt;
        }
        return it->second.substr(0, max);
    }
    bool writeAtomic(const std::string& p, const void* bytes, size_t size, std::string*) override {
        calls.push_back("write " + p);
        // Assigned with an explicit size, so zero bytes in a PNG survive, and earlier contents are
        // replaced as a whole.
        files[p].assign(static_cast<const char*>(bytes), size);
        return true;
    }
    bool makeDirs(const std::string& d) override {
        dirs.insert(d);
        return true;
    }
    bool remove(const std::string& p) override { return files.erase(p) > 0; }
    bool rename(const std::string& a, const std::string& b) override {
        auto it = files.find(a);
        if (it == files.end()) return false;
        // Adding a map entry does not invalidate `it`, so the old entry can still be read here and
        // erased afterwards. An existing target is overwritten.
        files[b] = it->second;
        files.erase(it);
        return true;
    }
    std::vector<std::string> list(const std::string&) override { return {}; }
    std::string userDataDir() override { return "/mem/data"; }
    std::string userCacheDir() override { return ""; }
};

TEST(FileStoreSeam, AssetsSettingsAndPicturesGoThroughTheHostsStore) {
    auto owned = std::make_unique<MemoryStore>();
    // Ownership moves into the host below; this reference lets the test look inside the store
    // while the host is alive.
    MemoryStore& store = *owned;
    store.files["/mem/pack/Config.plist"] =
        "<plist><dict><key>Count</key><integer>3</integer></dict></plist>";
    assets::setWritableDir("");  // the store's own data folder
    HostDesc desc;
    desc.files = std::move(owned);
    desc.assetRoots = {"/mem/pack"};
    desc.name = "tester";
    auto host = std::make_unique<Host>(std::move(desc));
    // The store is in force as soon as the host is constructed: no surface is created and no
    // application is given in this test.
    EXPECT_EQ(&fileStore(), &store);

    const auto dict = plist::loadDict("Config.plist");
    ASSERT_TRUE(dict);
    ASSERT_TRUE(dict->find("Count"));
    EXPECT_EQ(dict->find("Count")->asInteger(), 3);
    EXPECT_FALSE(assets::read("../outside.plist"));

    {
        // The block ends this Settings object before a new one reads the key, so the 7 found below
        // comes from the store and not from memory.
        Settings s(assets::writablePath("settings.txt"));
        s.setInt("MyMultiLanguageID", 7);
        EXPECT_TRUE(s.flush());
    }
    EXPECT_EQ(assets::writablePath("settings.txt"), "/mem/data/settings.txt");
    ASSERT_TRUE(store.files.count("/mem/data/settings.txt"));
    EXPECT_EQ(Settings(assets::writablePath("settings.txt")).getInt("MyMultiLanguageID"), 7);

    Image img;
    img.width = img.height = 2;
    img.rgba.assign(16, 200);
    EXPECT_TRUE(image::savePng(img, assets::writablePath("Image_Save.png")));
    ASSERT_TRUE(store.files.count("/mem/data/Image_Save.png"));
    const std::string& png = store.files["/mem/data/Image_Save.png"];
    EXPECT_EQ(image::pngSize(png.data(), png.size()), std::make_pair(2, 2));
    // The settings file is named by the application: its first word is the name given.
    EXPECT_EQ(store.files["/mem/data/settings.txt"].rfind("tester-settings 1 ", 0), 0u);

    // The store's contents are all checked before this point, since the store belongs to the host.
    host.reset();  // back to the local file system
    EXPECT_NE(&fileStore(), &store);
    // The asset roots and the writable folder are global and this test has no fixture, so it puts
    // them back itself for the tests that follow.
    assets::setRoots({});
    assets::setWritableDir(scratchDir());
    removeScratchDir();
}

// A storage that commits later, as a browser's store does.
class LaterStorage final : public SettingsStorage {
public:
    // `stored` is what load() sees; `pending` is what was handed over but has not arrived yet.
    // Only finish() moves one to the other.
    std::string stored, pending;
    bool queued = false;
    // With nothing stored, the default Loaded is returned and its state is not set to Ok.
    Loaded load() override {
        Loaded l;
        if (!stored.empty()) {
            l.state = Loaded::State::Ok;
            l.text = stored;
        }
        return l;
    }
    void setAside(const std::string&) override { stored.clear(); }
    // True means accepted, not yet stored: until finish() runs, load() still returns the earlier
    // text.
    bool commit(const std::string& text, std::string&) override {
        pending = text;
        queued = true;
        return true;
    }
    std::string name() const override { return "later"; }
    void finish() {
        stored = pending;
        queued = false;
    }
};

TEST(SettingsStorageSeam, AStoreThatCommitsLaterKeepsWhatWasHandedOver) {
    auto owned = std::make_unique<LaterStorage>();
    LaterStorage& storage = *owned;
    Settings s(std::move(owned));
    s.setBool("IsLocalAppLanguage", true);
    s.setInt("MyMultiLanguageID", 20);
    EXPECT_TRUE(s.flush());
    EXPECT_TRUE(storage.queued);
    EXPECT_TRUE(s.flush());  // nothing changed: nothing handed over again
    // Must come before reload(), which reads `stored`; without it the reload would find an empty
    // store instead of the two values.
    storage.finish();
    s.reload();
    EXPECT_TRUE(s.getBool("IsLocalAppLanguage"));
    EXPECT_EQ(s.getInt("MyMultiLanguageID"), 20);

    storage.stored = "not a settings text";
    // The text cannot be read as settings, so the storage is told to set it aside, and the values
    // held from before are dropped rather than kept.
    s.reload();
    EXPECT_FALSE(s.contains("MyMultiLanguageID"));
    EXPECT_TRUE(storage.stored.empty());  // set aside
}

TEST(LogSink, TheHostsSinkGetsLinesFromTheConsoleLevelAndCapturesGetAll) {
    std::vector<std::string> seen;
    logSetSink([&](const LogLine& l) { seen.push_back(std::string(logLevelLetter(l.level)) + "/" + l.tag + ": " + l.text); });
    // The console level is global, so it is saved here and put back once the three lines are
    // logged.
    const LogLevel old = logConsoleLevel();
    logSetConsoleLevel(LogLevel::Warning);
    LogCapture capture;
    ENG_LOGI("quiet %d", 1);
    ENG_LOGW("loud %d", 2);
    gameLog("game line");
    logSetConsoleLevel(old);
    // The sink refers to the local `seen`, so it must be detached before the test returns.
    logSetSink({});
    // Of the three lines, only the warning reaches the sink; the info line and the game line do
    // not, while the capture holds all three whatever the console level.
    EXPECT_EQ(seen, (std::vector<std::string>{"W/engine: loud 2"}));
    EXPECT_EQ(capture.lines().size(), 3u);
}

}  // namespace
