// What the player shows: the game or the engine demo, each an application object that
// the host's first surface creates and launches.
#include "content.h"

#include <memory>
#include <string>

#include "AndroidJNI.h"
#include "AppDelegate.h"
#include "engine/application.h"
#include "engine/log.h"

namespace salon::player {

namespace {

class DemoApp final : public eng::Application {
public:
    bool applicationDidFinishLaunching() override {
        runDemoScene();
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

}  // namespace

void describeContent(const Options& o, eng::HostDesc& desc) {
    AppDelegate::describe(desc);  // the game's name names the folders, whatever is shown
    if (!o.lang.empty()) {
        // What LANG takes: "fr", "fr_FR.UTF-8", "pt@euro".
        const std::string code = eng::languageCodeFromLocale(o.lang);
        if (code.empty()) ENG_LOGW("player: --lang %s names no language; the device language is unknown", o.lang.c_str());
        else if (AppDelegate::languageIdForCode(code) == AppDelegate::kEnglish && code != "en")
            ENG_LOGI("player: --lang %s: the game has no language \"%s\", so it plays in English (a language "
                     "picked in the game and stored still comes first)", o.lang.c_str(), code.c_str());
        desc.language = [code] { return code; };
    }
    if (o.demo) desc.application = [] { return std::make_unique<DemoApp>(); };
}

void sendBanner(int n) { AndroidJNI::ScaleMyView(std::to_string(n)); }

}  // namespace salon::player
