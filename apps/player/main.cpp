// The salon player: the game in an SDL2 window, or headless on EGL for tests and tools.
// Both drive the engine through one eng::Host, as every host does.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "content.h"
#include "input.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/file_store.h"
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#include "engine/host.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "options.h"
#include "paths.h"
#include "script.h"
#if ENGINE_HAVE_SDL
#include "engine/desktop_window.h"
#include "window_input.h"
#endif

#ifndef SALON_VERSION
// Fallback for a build that passes no version: --version then prints "salon unknown".
#define SALON_VERSION "unknown"
#endif
#ifndef SALON_DISPLAY_NAME
#define SALON_DISPLAY_NAME "Salon"
#endif

using namespace salon::player;

namespace {

constexpr float kDt = 1.0f / 60;
// A play script is a few kilobytes; a larger file is not one.
constexpr uint64_t kMaxScriptBytes = 16u << 20;
// How many of the folders searched for the pack a failure names.
constexpr size_t kFoldersNamed = 3;

#if ENGINE_HAVE_SDL
// The game's icon for the window, from the pack (straight alpha, as the window wants it).
void setWindowIcon(eng::DesktopWindow& window) {
    // The icon is optional: if the file can't be read or decoded the window just opens without it.
    const std::optional<std::string> bytes = eng::assets::read("icon_64.png");  // logs when missing
    if (!bytes) return;
    if (const std::optional<eng::Image> icon = eng::image::decode(bytes->data(), bytes->size(), "icon_64.png"))
        window.setIcon(*icon);
}
#endif

// Reports every failure on stderr itself, so the caller only has to turn nullopt into an exit
// code. A script of blank lines and comments is not a failure: it gives an empty list.
std::optional<std::vector<Command>> loadScript(const std::string& path) {
    eng::FileStore& files = eng::fileStore();
    const eng::FileStore::Info info = files.stat(path);
    if (info.kind != eng::FileStore::Info::Kind::File) {
        std::fprintf(stderr, "salon: the script %s is %s\n", path.c_str(),
                     info.kind == eng::FileStore::Info::Kind::None ? "not there" : "not a regular file");
        return std::nullopt;
    }
    if (info.size > kMaxScriptBytes) {
        std::fprintf(stderr, "salon: the script %s is larger than %llu bytes\n", path.c_str(),
                     static_cast<unsigned long long>(kMaxScriptBytes));
        return std::nullopt;
    }
    std::string error;
    // The limit is passed again because the file may have grown since stat looked at it.
    const std::optional<std::string> text = files.read(path, kMaxScriptBytes, &error);
    if (!text) {
        std::fprintf(stderr, "salon: cannot read the script %s: %s\n", path.c_str(), error.c_str());
        return std::nullopt;
    }
    ParseResult r = parseScript(*text);
    if (!r.ok()) {
        std::fprintf(stderr, "salon: %s: %s\n", path.c_str(), r.error.c_str());
        return std::nullopt;
    }
    return r.commands;
}

// A recording replaces only a regular file, or makes a new one: never a device or a FIFO
// (the atomic write renames a new file over whatever is at the path).
bool recordingPathTaken(const std::string& path) {
    const eng::FileStore::Info::Kind k = eng::fileStore().stat(path).kind;
    return k == eng::FileStore::Info::Kind::None || k == eng::FileStore::Info::Kind::File;
}

bool writeRecording(const Options& o, const Input& input) {
    if (o.record.empty()) return true;
    if (!recordingPathTaken(o.record)) {
        std::fprintf(stderr, "salon: the recording %s is no longer a regular file; not written\n", o.record.c_str());
        return false;
    }
    const std::string& text = input.recorder.text();
    if (eng::writeFileAtomic(o.record, text.data(), text.size())) return true;
    std::fprintf(stderr, "salon: cannot write the recording %s\n", o.record.c_str());
    return false;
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
    if (o.version) {
        std::printf("salon %s\n", SALON_VERSION);
        return 0;
    }
    eng::logSetConsoleLevel(o.verbose ? eng::LogLevel::Debug : eng::LogLevel::Warning);
    if (!o.logFile.empty()) {
        std::string why;
        if (!eng::logToFile(o.logFile, &why)) {
            std::fprintf(stderr, "salon: cannot open the log file %s: %s\n", o.logFile.c_str(), why.c_str());
            return 2;
        }
    }
    if (!o.record.empty() && !recordingPathTaken(o.record)) {
        std::fprintf(stderr, "salon: the recording %s is not a regular file\n", o.record.c_str());
        return 2;
    }

    std::vector<std::string> tried;
    std::vector<std::string> roots = findAssetRoots(&tried);
    if (roots.empty()) {
        std::string first;
        for (size_t i = 0; i < tried.size() && i < kFoldersNamed; ++i) first += (i ? ", " : "") + tried[i];
        std::fprintf(stderr, "salon: no asset pack found in the %zu folders tried (%s%s); make it with scripts/run, "
                     "or point SALON_ASSET_PACK at it\n",
                     tried.size(), first.c_str(), tried.size() > kFoldersNamed ? ", ..." : "");
        return 1;
    }
    if (!o.shots.empty() && !eng::fileStore().makeDirs(o.shots)) {
        std::fprintf(stderr, "salon: cannot make the screenshot folder %s\n", o.shots.c_str());
        return 2;
    }
    eng::random::seed(o.seed);

    std::vector<Command> commands;
    if (!o.script.empty()) {
        auto c = loadScript(o.script);
        if (!c) return 2;
        commands = std::move(*c);
    }

    // The one host description: the game, its folders, and the services of this player.
    eng::HostDesc desc;
    describeContent(o, desc);
    desc.assetRoots = std::move(roots);
    if (!o.dataDir.empty()) desc.writableDir = o.dataDir;
    // The local store, its user folders named by the game; decoded pictures are kept in
    // the user's cache there, never beside the pack.
    std::unique_ptr<eng::FileStore> files = eng::localFileStore(desc.name);
    if (const std::string cache = files->userCacheDir(); !cache.empty()) desc.cacheDir = cache + "/decoded";
    desc.files = std::move(files);
    eng::Director& director = eng::Director::instance();

#if ENGINE_HAVE_SDL
    if (!o.headless) {
        // SDL would fall back to an invisible window that never ends; a caller that wants
        // the window without a display names its video driver itself.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
            std::fprintf(stderr, "salon: no display: try --headless\n");
            return 1;
        }
        auto window = eng::DesktopWindow::create(SALON_DISPLAY_NAME, o.frameW, o.frameH);
        if (!window) {
            std::fprintf(stderr, "salon: no window could be opened; try --headless\n");
            return 1;
        }
        desc.renderer = eng::createGles2Renderer();
        std::unique_ptr<eng::AudioEngine> audio = eng::createMixerAudio();
        desc.audio = audio ? std::move(audio) : std::make_unique<eng::RecordingAudio>();
        eng::Host host(std::move(desc));
        setWindowIcon(*window);
        Input input(o.shots, host, sendBanner);
        ScriptRunner runner(commands, input);
        // The engine sees --frame; the window's pixels show it stretched.
        director.setDrawableSize(window->pixelWidth(), window->pixelHeight());
        host.surfaceCreated(o.frameW, o.frameH);
        if (!host.isLaunched()) {
            host.shutdown();  // while the context is current
            return 1;
        }
        bool quit = false;
        const eng::DesktopWindow::Events ev = windowEvents(*window, host, input, o.frameW, o.frameH, quit);
        while (!quit && window->poll(ev)) {
            if (window->inBackground()) {  // paused: nothing steps or draws until the window is back
                window->waitForEvent(100);
                continue;
            }
            runner.frame();
            input.recorder.frame();
            host.frame(kDt);
            input.afterFrame(*host.renderer());
            window->swap();
            window->pace(kDt);
            if (o.seconds >= 0 && director.time() >= o.seconds) break;
        }
        const bool recorded = writeRecording(o, input);
        host.shutdown();  // while the window's context is current
        return recorded && input.lostShots() == 0 ? 0 : 1;
    }
#endif

    auto gl = eng::HeadlessGl::create(o.frameW, o.frameH);
    if (!gl) {
        std::fprintf(stderr, "salon: no EGL/GLES2 context for the headless player\n");
        return 1;
    }
    desc.renderer = eng::createGles2Renderer();
    desc.audio = std::make_unique<eng::RecordingAudio>();
    eng::Host host(std::move(desc));
    Input input(o.shots, host, sendBanner);
    ScriptRunner runner(commands, input);
    host.surfaceCreated(o.frameW, o.frameH);
    if (!host.isLaunched()) {
        host.shutdown();  // while the context is current
        return 1;
    }
    const double limit = o.seconds >= 0 ? o.seconds : (o.script.empty() ? 10.0 : kMaxSeconds);
    double tail = 1.0;  // let the last command's effect show before the final shot
    while (director.time() < limit) {
        const bool more = runner.frame();
        input.recorder.frame();
        host.frame(kDt);
        input.afterFrame(*host.renderer());
        if (!more && o.seconds < 0 && !o.script.empty() && (tail -= kDt) <= 0) break;
    }
    if (!o.shots.empty()) input.saveFrame(*host.renderer(), o.shots + "/last.png");
    std::printf("salon: %llu frames, %.2f s of game time\n", static_cast<unsigned long long>(director.frameCount()),
                director.time());
    const bool recorded = writeRecording(o, input);
    host.shutdown();
    if (input.lostShots() > 0) {
        std::fprintf(stderr, "salon: %d screenshot(s) could not be saved\n", input.lostShots());
        return 1;
    }
    return recorded ? 0 : 1;
}
