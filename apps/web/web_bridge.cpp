// The game's host calls in the browser (see web_bridge.h).
#include "web_bridge.h"

#include <emscripten.h>

#include "engine/assets.h"
#include "engine/file_store.h"
#include "engine/log.h"
#include "web_platform.h"

namespace salon::web {

namespace {

// A capture is a 768 x 1024 PNG of a few megabytes at most.
constexpr size_t kMaxPictureBytes = 64u << 20;

// clang-format off
EM_JS(void, salon_page_share, (const char* name, const void* bytes, int length), {
    var copy = HEAPU8.slice(bytes, bytes + length);
    if (Module['salonPage'] && Module['salonPage'].share) Module['salonPage'].share(UTF8ToString(name), copy);
});
// A screen view (the game's analytics call) as a "salonscreen" event on the page's window,
// whatever the log level: the page has no analytics service, and its benchmarks time
// screens by it.
EM_JS(void, salon_page_screen, (const char* name), {
    if (typeof window !== 'undefined' && typeof CustomEvent === 'function')
        window.dispatchEvent(new CustomEvent('salonscreen', { detail: UTF8ToString(name) }));
});
// clang-format on

}  // namespace

bool WebHostBridge::call(HostMethod method, const std::string& text) {
    log_.call(method, text);
    if (method == HostMethod::sendScreen) {
        salon_page_screen(text.c_str());
    } else if (method == HostMethod::SaveImageAndroidJNI) {
        share(text);
    } else if (method == HostMethod::getInstance) {
        // The game's last screen took the Back key: the host leaves. Only the browser's own
        // Back leaves the page; Escape on a keyboard stays.
        if (platform_ && platform_->lastBackFromHistory()) platform_->leaveOnBack();
    }
    return true;
}

void WebHostBridge::share(const std::string& name) {
    if (!eng::assets::isSafeName(name)) {
        ENG_LOGW("web: the picture to share has an unusable name");
        return;
    }
    const std::string path = eng::assets::writablePath(name);
    std::string error;
    const auto bytes = eng::fileStore().read(path, kMaxPictureBytes, &error);
    if (!bytes) {
        ENG_LOGW("web: cannot offer the picture %s: %s", path.c_str(), error.c_str());
        return;
    }
    ++shares_;
    salon_page_share(name.c_str(), bytes->data(), static_cast<int>(bytes->size()));
}

}  // namespace salon::web
