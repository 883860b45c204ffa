// The page's test mode (see test_mode.h).
#include "test_mode.h"

#include <GLES2/gl2.h>
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/texture.h"
#include "script.h"
#include "script_input.h"
#include "web_bridge.h"
#include "web_platform.h"

namespace salon::web {

namespace {

constexpr float kDt = 1.0f / 60;
constexpr int kTailFrames = 60;  // the headless player's second after a script's last command

// clang-format off
EM_JS(void, salon_test_shot, (const char* name, const void* bytes, int length, double frame), {
    var t = Module['salonTest'];
    if (!t) return;
    t.shots[UTF8ToString(name)] = HEAPU8.slice(bytes, bytes + length);
    (t.shotFrames = t.shotFrames || {})[UTF8ToString(name)] = frame;
});
EM_JS(void, salon_test_frame_ms, (double ms, int loaded), {
    var t = Module['salonTest'];
    if (!t) return;
    (t.frameMs = t.frameMs || []).push(ms);
    (t.frameLoads = t.frameLoads || []).push(loaded);
});
// clang-format on

char* newString(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out) std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// Script events into the host as the headless player feeds them; shots are taken after
// the frame that asked for them.
class TestInput final : public HostScriptInput {
public:
    explicit TestInput(eng::Host& host) : HostScriptInput(host) {}
    void shot(const std::string& name) override { pendingShot_ = name; }

    void afterFrame() {
        if (pendingShot_.empty()) return;
        capture(pendingShot_);
        pendingShot_.clear();
    }
    void capture(const std::string& name) {
        eng::Image img;
        eng::Renderer* r = host_.renderer();
        if (!r || !r->readFrame(img)) {
            ENG_LOGE("test: cannot read the frame for the shot %s", name.c_str());
            return;
        }
        const std::vector<uint8_t> png = eng::image::encodePng(img, eng::image::PngCompression::Fast);
        salon_test_shot(name.c_str(), png.data(), static_cast<int>(png.size()),
                        static_cast<double>(eng::Director::instance().frameCount()));
    }

private:
    std::string pendingShot_;
};

struct TestState {
    eng::Host* host = nullptr;
    eng::web::WebPlatform* platform = nullptr;
    const WebHostBridge* bridge = nullptr;
    std::unique_ptr<TestInput> input;
    std::unique_ptr<salon::player::ScriptRunner> runner;
    bool scriptMore = false;
    int tail = 0;
    bool timing = false;
};

TestState g_test;

// Textures made so far: a frame that makes some loads pictures (a scene's set-up).
size_t textureCount() {
    const eng::Renderer* r = g_test.host ? g_test.host->renderer() : nullptr;
    return eng::TextureCache::instance().size() + (r ? r->textureCount() : 0);
}

}  // namespace

void installTestMode(eng::Host& host, eng::web::WebPlatform& platform, const WebHostBridge& bridge) {
    g_test.host = &host;
    g_test.platform = &platform;
    g_test.bridge = &bridge;
    g_test.input = std::make_unique<TestInput>(host);
    platform.beforeFrame = [] {
        if (!g_test.runner) return;
        g_test.scriptMore = g_test.runner->frame();
        if (!g_test.scriptMore && g_test.tail > 0) --g_test.tail;
    };
    platform.afterFrame = [] { g_test.input->afterFrame(); };
}

extern "C" {

EMSCRIPTEN_KEEPALIVE char* salon_test_load_script(const char* text) {
    if (!g_test.input) return newString("the page is not in test mode");
    salon::player::ParseResult r = salon::player::parseScript(text ? text : "");
    if (!r.ok()) return newString(r.error);
    g_test.runner = std::make_unique<salon::player::ScriptRunner>(std::move(r.commands), *g_test.input);
    g_test.scriptMore = true;
    g_test.tail = kTailFrames;
    return newString("");
}

EMSCRIPTEN_KEEPALIVE int salon_test_script_finished() {
    return g_test.runner && g_test.runner->finished() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int salon_test_script_done() {
    return g_test.runner && !g_test.scriptMore && g_test.tail <= 0 ? 1 : 0;
}

// Stops early at the frame that ends a script, so that a run in chunks ends where the
// headless player's run ends.
EMSCRIPTEN_KEEPALIVE int salon_test_step(int frames) {
    if (!g_test.platform) return 0;
    const bool wasDone = salon_test_script_done() != 0;
    int run = 0;
    while (run < frames && !g_test.platform->contextLost()) {
        const double t0 = g_test.timing ? emscripten_get_now() : 0;
        const size_t textures = textureCount();
        g_test.platform->frame(kDt);
        if (g_test.timing) {
            // The frame's drawing done, not only queued: WebGL's finish() only flushes in
            // Chromium, a read of one pixel waits for the GPU process.
            uint8_t px[4];
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            salon_test_frame_ms(emscripten_get_now() - t0, textureCount() != textures ? 1 : 0);
        }
        ++run;
        if (!wasDone && salon_test_script_done()) break;
    }
    return run;
}

// The browser clears the canvas once a frame is shown, so the scene is drawn again (the
// game does not move) and read at once.
EMSCRIPTEN_KEEPALIVE void salon_test_capture(const char* name) {
    if (!g_test.input || !g_test.platform || g_test.platform->contextLost()) return;
    eng::Director::instance().drawScene();
    g_test.input->capture(name ? name : "capture");
}

EMSCRIPTEN_KEEPALIVE double salon_test_frames() {
    return static_cast<double>(eng::Director::instance().frameCount());
}

EMSCRIPTEN_KEEPALIVE double salon_test_time() { return eng::Director::instance().time(); }

EMSCRIPTEN_KEEPALIVE int salon_test_setting_int(const char* key, int fallback) {
    return eng::Director::instance().settings().getInt(key ? key : "", fallback);
}

EMSCRIPTEN_KEEPALIVE int salon_test_setting_bool(const char* key, int fallback) {
    return eng::Director::instance().settings().getBool(key ? key : "", fallback != 0) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE char* salon_test_missing_assets() {
    std::string out;
    for (const std::string& name : eng::assets::missing()) out += name + "\n";
    return newString(out);
}

EMSCRIPTEN_KEEPALIVE void salon_test_timing(int on) { g_test.timing = on != 0; }

EMSCRIPTEN_KEEPALIVE int salon_test_context_lost() {
    return g_test.platform && g_test.platform->contextLost() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int salon_test_shares() { return g_test.bridge ? g_test.bridge->shares() : 0; }

}  // extern "C"

}  // namespace salon::web
