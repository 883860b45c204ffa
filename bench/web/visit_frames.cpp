// visit_frames SCRIPT [--lang CODE] [--seed N]
// The native side of the browser benchmark (bench/web/bench.js): replays a play script
// headless on llvmpipe at 768 x 1024 as the headless player does, each frame ended with a
// one-pixel read (which waits for its drawing) and timed, and prints one line per frame ("frame INDEX MS LOADED", LOADED 1 when
// the frame made textures: a scene's set-up) and per shot ("shot NAME FRAME"). No decoded-picture cache, as in the browser: scenes decode their
// PNGs when they are set up.
#include <GLES2/gl2.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "AppDelegate.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/texture.h"
#include "script.h"
#include "script_input.h"

namespace {

constexpr float kDt = 1.0f / 60;

class Input final : public salon::web::HostScriptInput {
public:
    explicit Input(eng::Host& host) : HostScriptInput(host) {}
    void shot(const std::string& name) override {
        std::printf("shot %s %llu\n", name.c_str(), static_cast<unsigned long long>(eng::Director::instance().frameCount() + 1));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: visit_frames SCRIPT [--lang CODE] [--seed N]\n");
        return 2;
    }
    std::string lang = "en";
    uint32_t seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--lang") lang = argv[i + 1];
        else if (a == "--seed") seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    std::ifstream in(argv[1]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    salon::player::ParseResult script = salon::player::parseScript(text);
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "visit_frames: cannot read %s\n", argv[1]);
        return 2;
    }
    if (!script.ok()) {
        std::fprintf(stderr, "visit_frames: %s\n", script.error.c_str());
        return 2;
    }
    eng::logSetConsoleLevel(eng::LogLevel::Error);
    char dir[] = "/tmp/salon-visit-frames-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    // The settings folder is the run's own: removed on every way out of main.
    struct RemoveDir {
        const char* path;
        ~RemoveDir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } removeDir{dir};
    eng::random::seed(seed);

    auto gl = eng::HeadlessGl::create(768, 1024);
    if (!gl) {
        std::fprintf(stderr, "visit_frames: no headless GL\n");
        return 1;
    }
    eng::HostDesc desc;
    AppDelegate::describe(desc);
    desc.assetRoots = {SALON_ASSET_PACK_DIR, SALON_ASSET_SRC_DIR};
    desc.writableDir = dir;
    desc.language = [lang] { return lang; };
    desc.renderer = eng::createGles2Renderer();
    desc.audio = std::make_unique<eng::RecordingAudio>();
    eng::Host host(std::move(desc));
    Input input(host);
    salon::player::ScriptRunner runner(std::move(script.commands), input);
    host.surfaceCreated(768, 1024);
    int tail = 60;
    for (uint64_t i = 1;; ++i) {
        const auto textures = [&] { return eng::TextureCache::instance().size() + host.renderer()->textureCount(); };
        const size_t before = textures();
        const auto t0 = std::chrono::steady_clock::now();
        const bool more = runner.frame();
        host.frame(kDt);
        uint8_t px[4];  // waits for the frame's drawing, as the browser side does
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("frame %llu %.3f %d\n", static_cast<unsigned long long>(i), ms, textures() != before ? 1 : 0);
        if (!more && --tail <= 0) break;
    }
    host.shutdown();
    return 0;
}
