// The bridge to the host application: every operation the game asks of the host is one
// static method of a host class, named by class, method name and JNI signature. The game
// goes through `HostBridge::current()`, which one of three implementations answers:
//  - the JNI bridge (Classes/jni) calls the Java methods of a real JVM;
//  - DesktopHostBridge (the default) writes one log line per call;
//  - RecordingHostBridge keeps every call in order, for tests.
// A call the host cannot take (no such class or method) is skipped; call() then returns
// false so that a caller that must report it can. Nothing a host method returns is used.
#pragma once

#include <set>
#include <string>
#include <vector>

// The host's static methods, named as the host names them.
enum class HostMethod {
    call_multilang,            // activity: the game language id as decimal text
    showMore,                  // activity: show the cross-promotion button
    hideMore,                  // activity: remove the cross-promotion button
    mainScreenTrue,            // activity: the title screen is up
    mainScreenFalse,           // activity: the title screen is gone
    getInstance,               // activity: the title screen's Back key (the host leaves)
    showInterstitialAd,        // engine base activity: an interstitial advert may show
    SaveImageAndroidJNI,       // AndroidJNI: share this file of the writable directory
    setTrackerWithTrackingId,  // analytics: configure with the tracking identifier
    sendScreen,                // analytics: one screen view
};

struct HostMethodInfo {
    const char* className;  // JNI class path
    const char* name;       // static method name
    const char* signature;  // JNI signature
    bool takesText;         // one String argument
};

// Class paths of the host.
namespace host_class {
constexpr const char* Activity = "com/corvanta/tovimarebelfrondnook/tovimarebelfrondnook";
constexpr const char* EngineActivity = "org/salon/engine/EngineActivity";
constexpr const char* Analytics = "com/corvanta/tovimarebelfrondnook/GameAnalytics";
constexpr const char* AndroidJNI = "com/corvanta/tovimarebelfrondnook/AndroidJNI";
}  // namespace host_class

const HostMethodInfo& hostMethodInfo(HostMethod method);

class HostBridge {
public:
    virtual ~HostBridge() = default;
    // Calls the host method (with `text` when it takes one, otherwise `text` is ignored).
    // False when the host has no such method; the call is then skipped.
    virtual bool call(HostMethod method, const std::string& text = {}) = 0;

    // The bridge in use: the one set last, or a DesktopHostBridge.
    static HostBridge& current();
    // Not owned; must outlive its use. nullptr goes back to the desktop bridge.
    static void set(HostBridge* bridge);
};

// One log line per call: "host: <method>" or "host: <method> <text>"; the share call
// prints the full path of the picture in the writable directory.
class DesktopHostBridge final : public HostBridge {
public:
    bool call(HostMethod method, const std::string& text) override;
};

// Keeps every call in order. Methods marked missing behave as absent from the host.
class RecordingHostBridge final : public HostBridge {
public:
    struct Call {
        HostMethod method;
        std::string text;  // "" for methods without an argument
    };
    bool call(HostMethod method, const std::string& text) override;

    const std::vector<Call>& calls() const { return calls_; }
    // "name" or "name(text)" per call, in order, e.g. "call_multilang(19)".
    std::vector<std::string> names() const;
    void clear() { calls_.clear(); }
    void setMissing(HostMethod method, bool missing = true);

private:
    std::vector<Call> calls_;
    std::set<HostMethod> missing_;
};

// Installs a bridge for the life of a scope and puts the previous one back.
class ScopedHostBridge {
public:
    explicit ScopedHostBridge(HostBridge& bridge);
    ~ScopedHostBridge();
    ScopedHostBridge(const ScopedHostBridge&) = delete;
    ScopedHostBridge& operator=(const ScopedHostBridge&) = delete;

private:
    HostBridge* previous_;
};
