// What the player shows: the game (launched through the host entry points, as every host
// launches it) or the engine demo.
#include "content.h"

#include <string>

#include "AndroidJNI.h"
#include "AppDelegate.h"
#include "engine/application.h"
#include "engine/log.h"

namespace salon::player {

bool startContent(const Options& o, int framePixelW, int framePixelH) {
    if (o.demo) {
        runDemoScene();
        return true;
    }
    // --lang wins over the locale environment.
    if (!o.lang.empty()) {
        const std::string code = o.lang;
        eng::Application::setLanguageCodeProvider([code] { return code; });
    }
    AppDelegate::install();
    eng::entry::surfaceCreated(framePixelW, framePixelH);
    return eng::entry::isLaunched();
}

void sendBanner(int n) { AndroidJNI::ScaleMyView(std::to_string(n)); }

}  // namespace salon::player
