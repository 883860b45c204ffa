// The game in the browser: one eng::Host driven by the web platform (engine/platform/web),
// with the browser's services: the data package mounted at /pack, settings in IndexedDB,
// Web Audio, the console log, and the page's share sheet for captures. web/page.js loads
// this program once the data package and the user's settings are in, and reads what it
// reports (ready, or why the game cannot start) to show it on the page.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "AppDelegate.h"
#include "HostBridge.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/file_store.h"
#include "engine/group_fetcher.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "test_mode.h"
#include "web_audio.h"
#include "web_bridge.h"
#include "web_platform.h"
#include "web_services.h"

namespace {

// Where the data package puts the pack (scripts/web packages it so).
constexpr const char* kPackDir = "/pack";

// clang-format off
// What the page asked for (web/page.js): test mode, seed, language, frame size, log level.
EM_JS(int, salon_option_int, (const char* name, int fallback), {
    var o = Module['salonOptions'] || {};
    var v = o[UTF8ToString(name)];
    return typeof v === 'number' && isFinite(v) ? v | 0 : (typeof v === 'boolean' ? (v ? 1 : 0) : fallback);
});
EM_JS(char*, salon_option_text, (const char* name), {
    var o = Module['salonOptions'] || {};
    var v = o[UTF8ToString(name)];
    return allocateUTF8(typeof v === "string" ? v : "");
});
EM_JS(void, salon_page_ready, (int test), {
    if (Module['salonPage'] && Module['salonPage'].ready) Module['salonPage'].ready(!!test);
});
EM_JS(void, salon_page_first_frame, (), {
    if (Module['salonPage'] && Module['salonPage'].firstFrame) Module['salonPage'].firstFrame();
});
EM_JS(void, salon_page_fail, (const char* why), {
    var text = UTF8ToString(why);
    if (Module['salonPage'] && Module['salonPage'].fail) Module['salonPage'].fail(text);
    else console.error(text);
});
// clang-format on

std::string optionText(const char* name) {
    char* s = salon_option_text(name);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

eng::LogLevel logLevel(const std::string& name) {
    if (name == "debug") return eng::LogLevel::Debug;
    if (name == "info") return eng::LogLevel::Info;
    if (name == "error") return eng::LogLevel::Error;
    return eng::LogLevel::Warning;
}

// The pack's groups, and the ones whose every file is in /pack already (the data package's,
// or all of them when the page fetched them before the start); nullptr without a manifest.
std::unique_ptr<eng::GroupFetcher> makeGroupFetcher(eng::FileStore& files) {
    const std::string path = std::string(kPackDir) + "/" + eng::kAssetGroupsManifest;
    auto text = files.read(path, 4u << 20, nullptr);
    if (!text) return nullptr;
    auto groups = eng::parseGroupManifest(*text);
    if (!groups) {
        ENG_LOGE("web: %s is not a groups manifest; every group counts as ready", path.c_str());
        return nullptr;
    }
    std::vector<std::string> ready;
    for (const eng::GroupInfo& g : *groups) {
        bool all = true;
        for (const eng::GroupFile& f : g.files) {
            struct stat st {};
            const std::string name = std::string(kPackDir) + "/" + f.name;
            if (::stat(name.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != f.bytes) {
                all = false;
                break;
            }
        }
        if (all) ready.push_back(g.name);
    }
    return std::make_unique<eng::GroupFetcher>(std::move(*groups), eng::web::webGroupTransport(), std::move(ready));
}

// Lives as long as the page.
struct Page {
    std::unique_ptr<eng::Host> host;
    eng::web::WebPlatform* platform = nullptr;
    std::unique_ptr<eng::web::WebPlatform> ownedPlatform;
    salon::web::WebHostBridge bridge{platform};
};

}  // namespace

int main() {
    eng::logSetConsoleLevel(logLevel(optionText("log")));
    const bool test = salon_option_int("test", 0) != 0;
    eng::random::seed(static_cast<uint32_t>(salon_option_int("seed", 1)));

    // The page's one host description. Files: the pack read-only in memory, the user's
    // folder on IndexedDB; no decoded-picture cache.
    eng::HostDesc desc;
    AppDelegate::describe(desc);
    desc.logSink = eng::web::consoleLogSink();
    const std::string data = eng::web::persistentDir();
    if (data != std::string("/") + AppDelegate::kName + "-data")
        ENG_LOGE("web: the user's folder is %s, not the one the application's name gives (app_pre.js)", data.c_str());
    desc.files = eng::web::webFileStore(data);
    desc.assetRoots = {kPackDir};
    desc.writableDir = data;
    desc.settings = eng::web::webSettingsStorage(data + "/settings.txt");
    std::unique_ptr<eng::AudioEngine> audio = eng::web::createWebAudio();
    desc.audio = audio ? std::move(audio) : std::make_unique<eng::RecordingAudio>();
    const std::string lang = eng::languageCodeFromLocale(optionText("lang"));
    desc.language = [lang] { return lang; };
    std::unique_ptr<eng::GroupFetcher> fetcher = makeGroupFetcher(*desc.files);
    eng::GroupFetcher* groups = fetcher.get();  // the host owns it
    desc.assetGroups = std::move(fetcher);

    auto* page = new Page();  // never freed: the page's life is the program's
    page->host = std::make_unique<eng::Host>(std::move(desc));
    eng::Host& host = *page->host;
    if (const std::string why = eng::web::persistentLoadError(); !why.empty())
        ENG_LOGW("settings: the browser's store cannot be read (%s); settings last for this visit only",
                 why.c_str());
    HostBridge::set(&page->bridge);

    eng::web::PlatformOptions options;
    const int frameW = salon_option_int("frameWidth", 768), frameH = salon_option_int("frameHeight", 1024);
    if (frameW >= 64 && frameH >= 64 && frameW <= 4096 && frameH <= 4096) {
        options.frameWidth = frameW;
        options.frameHeight = frameH;
    }
    options.exactFramePixels = test && salon_option_int("fit", 0) == 0;
    page->ownedPlatform = eng::web::WebPlatform::create(host, options);
    page->platform = page->ownedPlatform.get();
    if (!page->platform) {
        salon_page_fail("This browser cannot show the game: WebGL is not available or is switched off.");
        return 0;
    }
    if (groups) {
        groups->start();
        page->platform->services = [groups](float dt) {
            eng::web::pollGroupTransport();
            groups->advance(dt);
        };
    }
    if (test) salon::web::installTestMode(host, *page->platform, page->bridge);
    if (!page->platform->start()) {
        salon_page_fail("The game could not start. Reloading the page may help.");
        return 0;
    }
    if (!test) {
        page->platform->afterFrame = [reported = false]() mutable {
            if (reported) return;
            reported = true;
            salon_page_first_frame();  // the page times its start by it
        };
        page->platform->runLoop();
    }
    salon_page_ready(test ? 1 : 0);
    return 0;
}
