// The host method table and the desktop and recording bridges.
#include "HostBridge.h"

#include "engine/assets.h"
#include "engine/log.h"

namespace {

// Describes each host method in one table and sends calls through a single program-wide bridge
// pointer. `HostBridge::current` returns the installed bridge or, without one, a desktop bridge
// that only logs. The recording bridge keeps a list of calls instead and can act as a host that
// lacks a method, while `ScopedHostBridge` installs a bridge for the length of a scope.
constexpr const char* kActivityType = "()Lcom/corvanta/tovimarebelfrondnook/tovimarebelfrondnook;";
constexpr const char* kTextVoid = "(Ljava/lang/String;)V";

// Not owned: an installed bridge has to outlive its use here. Null selects the desktop bridge.
HostBridge* g_bridge = nullptr;

}  // namespace

const HostMethodInfo& hostMethodInfo(HostMethod method) {
    // Rows must follow the order of `HostMethod`, whose value is the index. The assertion below
    // checks only their number.
    static const HostMethodInfo table[] = {
        {host_class::Activity, "call_multilang", kTextVoid, true},
        {host_class::Activity, "showMore", kActivityType, false},
        {host_class::Activity, "hideMore", kActivityType, false},
        {host_class::Activity, "mainScreenTrue", kActivityType, false},
        {host_class::Activity, "mainScreenFalse", kActivityType, false},
        {host_class::Activity, "getInstance", kActivityType, false},
        {host_class::EngineActivity, "showInterstitialAd", "()V", false},
        {host_class::AndroidJNI, "SaveImageAndroidJNI", kTextVoid, true},
        {host_class::Analytics, "setTrackerWithTrackingId", kTextVoid, true},
        {host_class::Analytics, "sendScreen", kTextVoid, true},
    };
    static_assert(sizeof table / sizeof table[0] == static_cast<size_t>(HostMethod::sendScreen) + 1,
                  "one row per host method");
    return table[static_cast<size_t>(method)];
}

HostBridge& HostBridge::current() {
    static DesktopHostBridge desktop;
    return g_bridge ? *g_bridge : desktop;
}

void HostBridge::set(HostBridge* bridge) { g_bridge = bridge; }

bool DesktopHostBridge::call(HostMethod method, const std::string& text) {
    const HostMethodInfo& info = hostMethodInfo(method);
    if (!info.takesText) {
        eng::gameLog("host: %s", info.name);
    } else if (method == HostMethod::SaveImageAndroidJNI) {
        eng::gameLog("host: %s %s", info.name, eng::assets::writablePath(text).c_str());
    } else {
        eng::gameLog("host: %s %s", info.name, text.c_str());
    }
    return true;
}

bool RecordingHostBridge::call(HostMethod method, const std::string& text) {
    // A missing method reports false and leaves no entry in the list.
    if (missing_.count(method)) return false;
    calls_.push_back({method, hostMethodInfo(method).takesText ? text : std::string()});
    return true;
}

std::vector<std::string> RecordingHostBridge::names() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const Call& c : calls_) {
        const HostMethodInfo& info = hostMethodInfo(c.method);
        // A method with text reads like `sendScreen(Menu)`, one without like `showMore`.
        out.push_back(info.takesText ? std::string(info.name) + "(" + c.text + ")" : std::string(info.name));
    }
    return out;
}

void RecordingHostBridge::setMissing(HostMethod method, bool missing) {
    if (missing)
        missing_.insert(method);
    else
        missing_.erase(method);
}

// Remembers the earlier bridge, so nested scopes restore correctly when they end in reverse order.
ScopedHostBridge::ScopedHostBridge(HostBridge& bridge) : previous_(g_bridge) { g_bridge = &bridge; }
ScopedHostBridge::~ScopedHostBridge() { g_bridge = previous_; }
