// The desktop window on SDL's offscreen video driver (a real window and GLES 2 context on
// EGL, no display needed), with events pushed as SDL delivers them: pointers and their ids,
// the background while minimised or unfocused, fullscreen keys; and, through the player's
// wiring, the game's own background path (its music pauses) and touches reaching a game.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/desktop_window.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/host.h"
#include "engine/layer.h"
#include "engine/layer.h"
#include "engine/settings.h"
#include "harness.h"
#include "input.h"
#include "window_input.h"

namespace {

namespace fs = std::filesystem;
using eng::DesktopWindow;

// SDL's video and its GL library stay loaded for the whole run, so the GL driver is not
// unloaded before the leak check at exit (whose report could not name it then).
class SdlVideo : public ::testing::Environment {
public:
    // SDL reads the driver names when a subsystem starts, so both variables are set before
    // SDL_InitSubSystem. up_ stays false if either SDL call fails, and WindowTest then skips its
    // tests.
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // A window's destruction unloads the GL library unless it was loaded before.
        up_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    }
    bool up_ = false;
};
// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, so this pointer is for reading up_ and must not be deleted.
SdlVideo* const g_video = static_cast<SdlVideo*>(::testing::AddGlobalTestEnvironment(new SdlVideo));

// Gives a test a fresh window, a temporary writable folder and an emptied event queue. The helpers
// put SDL events in the queue, and the test then calls poll to have them delivered.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_video->up_) GTEST_SKIP() << "SDL's offscreen video driver does not start here: " << SDL_GetError();
        window_ = DesktopWindow::create("test", 300, 400);
        if (!window_) GTEST_SKIP() << "SDL's offscreen video driver gives no GLES 2 window here";
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/salon-window-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        eng::assets::setWritableDir(dir_);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}  // the window's own events of its creation
    }
    // GoogleTest calls this after a skipped SetUp too, so window_ may be null and dir_ empty. The
    // error code overload keeps a failed removal from throwing.
    void TearDown() override {
        window_.reset();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on error. The assertion leaves only this helper, so the test goes on after a failure,
    // marked as failed.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void windowEvent(uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window_->id();
        e.window.event = what;
        push(e);
    }
    // x and y are fractions of the window, as SDL reports touches. A finger is told apart by its
    // device and its id together, so a test can pass another device to reuse an id.
    void finger(uint32_t type, SDL_FingerID f, float x, float y, SDL_TouchID device = 7) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = f;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = window_->id();
        push(e);
    }
    // Fills the button member of the event union, so it fits presses and releases but not
    // SDL_MOUSEMOTION, whose data lies in another member.
    void mouse(uint32_t type, int x, int y, uint32_t which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = window_->id();
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void key(SDL_Keycode k, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window_->id();
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        push(e);
    }

    std::unique_ptr<DesktopWindow> window_;
    std::string dir_;
};

// What the window reports, one line per event.
struct Log {
    std::vector<std::string> lines;
    // The callbacks hold a pointer to this Log, so it must outlive the Events returned. The label
    // given to pointer is kept as a bare pointer too, which is fine for string literals.
    DesktopWindow::Events events() {
        DesktopWindow::Events ev;
        auto pointer = [this](const char* what) {
            return [this, what](int id, float x, float y) {
                // Adding 0.5 before the cut to int rounds to the nearest whole pixel: 149.6 gives
                // 150. This holds for the non-negative points used here.
                lines.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(int(x + 0.5f)) +
                                " " + std::to_string(int(y + 0.5f)));
            };
        };
        ev.down = pointer("down");
        ev.move = pointer("move");
        ev.up = pointer("up");
        ev.cancel = pointer("cancel");
        ev.back = [this] { lines.push_back("back"); };
        ev.key = [this](int k) { lines.push_back("key " + std::to_string(k)); };
        ev.background = [this] { lines.push_back("background"); };
        ev.foreground = [this] { lines.push_back("foreground"); };
        return ev;
    }
    // Returns the lines since the last call and leaves the list empty, so a check does not see
    // lines of an earlier poll.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

// The mouse is pointer 1 and fingers get the lowest free id from 2: fingers 1000 and 77 on device
// 7 become 2 and 3, finger 1000 on device 8 becomes 4. Lifting the first frees 2, which finger 5
// then takes.
TEST_F(WindowTest, TheMouseAndEachFingerArePointersOfTheirOwn) {
    Log log;
    const DesktopWindow::Events ev = log.events();
    const int w = window_->pixelWidth(), h = window_->pixelHeight();
    auto at = [](int id, float x, float y) {
        return std::to_string(id) + " " + std::to_string(int(x + 0.5f)) + " " + std::to_string(int(y + 0.5f));
    };
    mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    finger(SDL_FINGERDOWN, 1000, 0.5f, 0.5f);
    finger(SDL_FINGERDOWN, 77, 0.25f, 0.75f);
    finger(SDL_FINGERDOWN, 1000, 0.25f, 0.25f, 8);             // the same finger id on another device
    mouse(SDL_MOUSEBUTTONDOWN, 30, 30, SDL_TOUCH_MOUSEID);   // SDL's mouse copy of a touch: dropped
    finger(SDL_FINGERMOTION, 1000, 0.5f, 0.25f);
    finger(SDL_FINGERUP, 1000, 0.5f, 0.25f);
    finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f);  // takes the freed id
    mouse(SDL_MOUSEBUTTONUP, 12, 22);
    ASSERT_TRUE(window_->poll(ev));
    // Mouse points are the window's pixels here; fingers are fractions of the window.
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "down " + at(1, 10, 20),
                              "down " + at(2, w * 0.5f, h * 0.5f),
                              "down " + at(3, w * 0.25f, h * 0.75f),
                              "down " + at(4, w * 0.25f, h * 0.25f),
                              "move " + at(2, w * 0.5f, h * 0.25f),
                              "up " + at(2, w * 0.5f, h * 0.25f),
                              "down " + at(2, w * 0.1f, h * 0.1f),
                              "up " + at(1, 12, 22),
                          }));
}

// The steps run in order on one window, each starting from the state the last one left. The window
// is in the background while it is unfocused, minimised or hidden, and the callbacks fire when
// that combined state changes, not on single events.
TEST_F(WindowTest, LeavingTheWindowSendsTheGameToTheBackgroundOnceAndBack) {
    Log log;
    const DesktopWindow::Events ev = log.events();
    struct Step {
        const char* what;
        std::vector<uint8_t> events;
        std::vector<std::string> expected;
        bool background;
    } steps[] = {
        {"focus lost with a finger down", {SDL_WINDOWEVENT_FOCUS_LOST}, {"cancel 2", "background"}, true},
        {"focus lost again", {SDL_WINDOWEVENT_FOCUS_LOST}, {}, true},
        {"minimised too", {SDL_WINDOWEVENT_MINIMIZED}, {}, true},
        {"focus back, still minimised", {SDL_WINDOWEVENT_FOCUS_GAINED}, {}, true},
        {"restored", {SDL_WINDOWEVENT_RESTORED}, {"foreground"}, false},
        {"minimised", {SDL_WINDOWEVENT_MINIMIZED}, {"background"}, true},
        {"restored with the focus", {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}, {"foreground"}, false},
        {"hidden and shown", {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}, {"background", "foreground"}, false},
    };
    // Becomes pointer 2. Its down is discarded here, so the first step starts with a finger held
    // and expects its cancel before the background.
    finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f);
    ASSERT_TRUE(window_->poll(ev));
    log.take();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        for (uint8_t e : s.events) windowEvent(e);
        ASSERT_TRUE(window_->poll(ev));
        std::vector<std::string> got = log.take();
        // Keeps the text up to the second space: "cancel 2 150 200" becomes "cancel 2". For
        // "background" the inner find gives npos, npos + 1 wraps to 0, the outer find gives npos
        // again and the line stays whole.
        for (std::string& line : got) line = line.substr(0, line.find(' ', line.find(' ') + 1));  // drop positions
        EXPECT_EQ(got, s.expected);
        EXPECT_EQ(window_->inBackground(), s.background);
    }
    // In the background touches do not start.
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f);
    mouse(SDL_MOUSEBUTTONDOWN, 5, 5);
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_EQ(log.take(), std::vector<std::string>{"background"});
}

// The toggles are polled one by one, since the fullscreen state is checked after each. Both Enter
// keys and both Alt keys are covered; without Alt, Return is an ordinary key for the game. Escape
// and Backspace arrive as back and not as key.
TEST_F(WindowTest, F11AndAltEnterSwitchFullscreenOtherKeysGoToTheGame) {
    Log log;
    const DesktopWindow::Events ev = log.events();
    EXPECT_FALSE(window_->isFullscreen());
    key(SDLK_F11);
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_TRUE(window_->isFullscreen());
    key(SDLK_RETURN, KMOD_LALT);
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_FALSE(window_->isFullscreen());
    key(SDLK_KP_ENTER, KMOD_RALT);
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_TRUE(window_->isFullscreen());
    log.take();
    key(SDLK_RETURN);
    key(SDLK_ESCAPE);
    key(SDLK_BACKSPACE);
    key('b');
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_TRUE(window_->isFullscreen());
    EXPECT_EQ(log.take(), (std::vector<std::string>{"key " + std::to_string(SDLK_RETURN), "back", "back", "key 98"}));
}

// The player's wiring: the game itself pauses its music when the window goes away, and
// resumes it when the window is back.
TEST_F(WindowTest, TheGamesBackgroundPathPausesItsMusicThroughThePlayersWiring) {
    if (!fs::exists(salon::testing::assetPackDir() + "/Play.png"))
        GTEST_SKIP() << "needs the asset pack in " << salon::testing::assetPackDir();
    eng::HostDesc desc;
    AppDelegate::describe(desc);
    desc.assetRoots = {salon::testing::assetPackDir(), salon::testing::assetSourceDir()};
    auto audio = std::make_unique<eng::RecordingAudio>(false);
    // Taken before the move, which leaves audio empty. The recorder then belongs to the host, so
    // sound may be used only while the host lives.
    eng::RecordingAudio* sound = audio.get();
    desc.audio = std::move(audio);
    desc.renderer = eng::createGles2Renderer();
    eng::Host host(std::move(desc));
    eng::Director::instance().setDrawableSize(window_->pixelWidth(), window_->pixelHeight());
    host.surfaceCreated(768, 1024);
    ASSERT_TRUE(host.isLaunched());
    // 240 frames of 1/60 s are four seconds of game time. Music must be playing by then, or the
    // pause checks below would prove nothing.
    for (int i = 0; i < 4 * 60; ++i) host.frame(1.0f / 60);  // the splash, then the title screen's music
    ASSERT_FALSE(sound->currentMusic().empty());
    ASSERT_FALSE(sound->musicPaused());

    salon::player::Input input("", host, {});
    bool quit = false;
    const DesktopWindow::Events ev = salon::player::windowEvents(*window_, host, input, 768, 1024, quit);
    // Counts over the whole recording, so the numbers grow through the test: one pauseMusic after
    // minimising, two after the focus loss at the end.
    auto count = [&](const char* op) {
        size_t n = 0;
        for (const auto& c : sound->calls()) n += c.op == op;
        return n;
    };
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_TRUE(host.isPaused());
    EXPECT_TRUE(sound->musicPaused());
    EXPECT_EQ(count("pauseMusic"), 1u);
    const uint64_t frames = eng::Director::instance().frameCount();
    host.frame(1.0f / 60);
    EXPECT_EQ(eng::Director::instance().frameCount(), frames) << "a game in the background steps no frame";

    windowEvent(SDL_WINDOWEVENT_RESTORED);
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_FALSE(host.isPaused());
    EXPECT_FALSE(sound->musicPaused());
    EXPECT_EQ(count("resumeMusic"), 1u);

    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_TRUE(sound->musicPaused());
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(window_->poll(ev));
    EXPECT_FALSE(sound->musicPaused());
    EXPECT_EQ(count("pauseMusic"), 2u);
    EXPECT_FALSE(quit);
    host.shutdown();
}

// A game whose one layer keeps the touches it is given.
std::vector<std::string> g_touches;
class TouchLayer final : public eng::Layer {
public:
    void onTouchesBegan(const std::vector<eng::Touch>& t) override { note("began", t); }
    void onTouchesMoved(const std::vector<eng::Touch>& t) override { note("moved", t); }
    void onTouchesEnded(const std::vector<eng::Touch>& t) override { note("ended", t); }
    void onTouchesCancelled(const std::vector<eng::Touch>& t) override { note("cancelled", t); }

private:
    static void note(const char* what, const std::vector<eng::Touch>& t) {
        for (const eng::Touch& x : t) g_touches.push_back(std::string(what) + " " + std::to_string(x.id));
    }
};
class TouchApp final : public eng::Application {
public:
    bool applicationDidFinishLaunching() override {
        eng::Scene* s = eng::Scene::create();
        auto* l = eng::create<TouchLayer>();
        l->setTouchEnabled(true);
        s->addChild(l);
        eng::Director::instance().runWithScene(s);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// Follows input from SDL's queue through the window's callbacks, the player's wiring and the host
// to a layer. The mouse becomes touch 1, finger 41 touch 2 and finger 42 touch 3.
TEST_F(WindowTest, FingersAndTheMouseReachTheGameAsTouchesWithDistinctIds) {
    // The list is global, so a repeated run in the same process would otherwise start with old
    // lines.
    g_touches.clear();
    eng::HostDesc desc;
    desc.application = [] { return std::make_unique<TouchApp>(); };
    eng::Host host(std::move(desc));
    eng::Director::instance().setDrawableSize(window_->pixelWidth(), window_->pixelHeight());
    host.surfaceCreated(768, 1024);
    ASSERT_TRUE(host.isLaunched());
    host.frame(1.0f / 60);
    salon::player::Input input("", host, {});
    bool quit = false;
    const DesktopWindow::Events ev = salon::player::windowEvents(*window_, host, input, 768, 1024, quit);

    mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    finger(SDL_FINGERDOWN, 41, 0.5f, 0.5f);
    finger(SDL_FINGERDOWN, 42, 0.6f, 0.6f);
    ASSERT_TRUE(window_->poll(ev));
    host.frame(1.0f / 60);
    finger(SDL_FINGERMOTION, 42, 0.7f, 0.7f);
    finger(SDL_FINGERUP, 41, 0.5f, 0.5f);
    ASSERT_TRUE(window_->poll(ev));
    host.frame(1.0f / 60);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // the mouse and the finger still down are cancelled
    ASSERT_TRUE(window_->poll(ev));
    host.frame(1.0f / 60);
    // A multiset ignores the order, as touches 1 and 3 are cancelled together, but still counts
    // repeats: a touch reported twice fails the test.
    const std::multiset<std::string> got(g_touches.begin(), g_touches.end());
    EXPECT_EQ(got, (std::multiset<std::string>{"began 1", "began 2", "began 3", "moved 3", "ended 2", "cancelled 1",
                                               "cancelled 3"}))
        << ::testing::PrintToString(g_touches);
    // The recording follows the pointer that went down first (the mouse): its down only.
    EXPECT_NE(input.recorder.text().find("down"), std::string::npos);
    // The mouse ends with a cancel, and the up of finger 41 belongs to a pointer the recording
    // does not follow, so no up line may appear.
    EXPECT_EQ(input.recorder.text().find("up "), std::string::npos) << input.recorder.text();
    host.shutdown();
}

}  // namespace
