// The salon player: the game in an SDL2 window, or headless on EGL for tests and tools.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "content.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "options.h"
#include "script.h"
#if ENGINE_HAVE_SDL
#include "engine/desktop_window.h"
#endif

using namespace salon::player;

namespace {

constexpr float kDt = 1.0f / 60;

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Feeds script commands (design coordinates) to the Director and records the live play.
class Input final : public ScriptRunner::Sink {
public:
    explicit Input(const Options& o) : shots_(o.shots) {}
    ScriptRecorder recorder;

    void down(float x, float y) override { touch('d', x, y); }
    void move(float x, float y) override { touch('m', x, y); }
    void up(float x, float y) override { touch('u', x, y); }
    void back() override {
        recorder.event("back");
        eng::Director::instance().backKey();
    }
    void banner(int n) override {
        recorder.event("banner " + std::to_string(n));
        sendBanner(n);
    }
    void shot(const std::string& name) override {
        if (shots_.empty()) return;
        pendingShot_ = shots_ + "/" + name + (name.size() > 4 && name.substr(name.size() - 4) == ".png" ? "" : ".png");
    }
    // Saves a screenshot asked for during this frame, after it was drawn.
    void afterFrame(eng::Renderer& r) {
        if (pendingShot_.empty()) return;
        saveFrame(r, pendingShot_);
        pendingShot_.clear();
    }
    static void saveFrame(eng::Renderer& r, const std::string& path) {
        eng::Image img;
        if (r.readFrame(img) && eng::image::savePng(img, path))
            std::printf("shot: %s\n", path.c_str());
        else
            ENG_LOGE("player: cannot save the screenshot %s", path.c_str());
    }
    // Live events from the window, in view pixels.
    void viewTouch(char kind, float px, float py) {
        const eng::Vec2 d = eng::Director::instance().viewToDesign({px, py});
        touch(kind, d.x, d.y);
    }

private:
    void touch(char kind, float x, float y) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %.1f %.1f", kind == 'd' ? "down" : kind == 'm' ? "move" : "up", x, y);
        recorder.event(line);
        eng::Director& d = eng::Director::instance();
        const eng::Vec2 v = d.designToView({x, y});
        if (kind == 'd') d.touchDown(1, v.x, v.y);
        if (kind == 'm') d.touchMove(1, v.x, v.y);
        if (kind == 'u') d.touchUp(1, v.x, v.y);
    }
    std::string shots_;
    std::string pendingShot_;
};

std::optional<std::vector<Command>> loadScript(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "salon: cannot read the script %s\n", path.c_str());
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    ParseResult r = parseScript(ss.str());
    if (!r.ok()) {
        std::fprintf(stderr, "salon: %s: %s\n", path.c_str(), r.error.c_str());
        return std::nullopt;
    }
    return r.commands;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto parsed = parseOptions(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "salon: %s\n%s", error.c_str(), usage());
        return 2;
    }
    const Options o = *parsed;
    if (o.help) {
        std::fputs(usage(), stdout);
        return 0;
    }

    eng::assets::setRoots({envOr("SALON_ASSET_PACK", SALON_ASSET_PACK_DIR), envOr("SALON_ASSET_SRC", SALON_ASSET_SRC_DIR)});
    eng::image::setDecodedCacheDir(eng::assets::roots().front() + "/.decoded");
    if (!o.dataDir.empty()) {
        ::mkdir(o.dataDir.c_str(), 0755);
        eng::assets::setWritableDir(o.dataDir);
    }
    if (!o.shots.empty()) ::mkdir(o.shots.c_str(), 0755);
    eng::random::seed(o.seed);
    eng::Settings settings(eng::assets::writablePath("settings.txt"));

    std::vector<Command> commands;
    if (!o.script.empty()) {
        auto c = loadScript(o.script);
        if (!c) return 2;
        commands = std::move(*c);
    }
    Input input(o);
    ScriptRunner runner(commands, input);

    eng::Director& director = eng::Director::instance();
    director.setSettings(&settings);
    director.setFrameSize(o.frameW, o.frameH);

#if ENGINE_HAVE_SDL
    if (!o.headless) {
        auto window = eng::DesktopWindow::create("Salon", o.frameW, o.frameH);
        if (!window) {
            std::fprintf(stderr, "salon: no window could be opened; try --headless\n");
            return 1;
        }
        auto renderer = eng::createGles2Renderer();
        std::unique_ptr<eng::AudioEngine> audio = eng::createMixerAudio();
        if (!audio) audio = std::make_unique<eng::RecordingAudio>();
        director.setRenderer(renderer.get());
        director.setAudio(audio.get());
        director.setDrawableSize(window->pixelWidth(), window->pixelHeight());
        if (!startContent(o, o.frameW, o.frameH)) return 1;
        bool quit = false;
        eng::DesktopWindow::Events ev;
        ev.down = [&](float x, float y) { input.viewTouch('d', x * o.frameW / window->pixelWidth(), y * o.frameH / window->pixelHeight()); };
        ev.move = [&](float x, float y) { input.viewTouch('m', x * o.frameW / window->pixelWidth(), y * o.frameH / window->pixelHeight()); };
        ev.up = [&](float x, float y) { input.viewTouch('u', x * o.frameW / window->pixelWidth(), y * o.frameH / window->pixelHeight()); };
        ev.back = [&] { input.back(); };
        ev.key = [&](int key) {
            if (key == 'b') input.banner(89);
            if (key == 0x4000003A /* F1 */) input.shot("window-" + std::to_string(director.frameCount()));
        };
        ev.resized = [&](int w, int h) { director.setDrawableSize(w, h); };
        ev.quit = [&] { quit = true; };
        while (!quit && window->poll(ev)) {
            runner.frame();
            input.recorder.frame();
            // The engine sees --frame; the window's pixels show it stretched.
            director.step(kDt);
            input.afterFrame(*renderer);
            window->swap();
            window->pace(kDt);
            if (o.seconds >= 0 && director.time() >= o.seconds) break;
        }
        if (!o.record.empty()) std::ofstream(o.record) << input.recorder.text();
        director.reset();
        return 0;
    }
#endif

    auto gl = eng::HeadlessGl::create(o.frameW, o.frameH);
    if (!gl) {
        std::fprintf(stderr, "salon: no EGL/GLES2 context for the headless player\n");
        return 1;
    }
    auto renderer = eng::createGles2Renderer();
    eng::RecordingAudio audio;
    director.setRenderer(renderer.get());
    director.setAudio(&audio);
    if (!startContent(o, o.frameW, o.frameH)) return 1;
    const double limit = o.seconds >= 0 ? o.seconds : (o.script.empty() ? 10.0 : 24 * 3600.0);
    double tail = 1.0;  // let the last command's effect show before the final shot
    while (director.time() < limit) {
        const bool more = runner.frame();
        director.step(kDt);
        input.afterFrame(*renderer);
        if (!more && o.seconds < 0 && !o.script.empty() && (tail -= kDt) <= 0) break;
    }
    if (!o.shots.empty()) Input::saveFrame(*renderer, o.shots + "/last.png");
    std::printf("salon: %llu frames, %.2f s of game time\n", static_cast<unsigned long long>(director.frameCount()),
                director.time());
    director.reset();
    return 0;
}
