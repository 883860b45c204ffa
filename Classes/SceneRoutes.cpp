// The roads between screens: one line per screen, filled in as each screen exists.
#include "SceneRoutes.h"

#include "Spaview.h"

#include "engine/director.h"
#include "engine/log.h"

namespace routes {
namespace {
eng::Scene* notBuilt(const char* what) {
    eng::gameLog("route: the %s screen is not built", what);
    return nullptr;
}
}  // namespace

eng::Scene* titleScreen() { return notBuilt("title"); }
eng::Scene* activitySelection() { return notBuilt("activity selection"); }
eng::Scene* hairStyleSelection() { return notBuilt("hair-style selection"); }
eng::Scene* hairStyling() { return notBuilt("hair styling"); }
eng::Scene* faceSpa() { return Spaview::scene(); }
eng::Scene* makeup() { return notBuilt("makeup"); }
eng::Scene* dressUp() { return notBuilt("dress-up"); }

eng::Scene* fade(float seconds, eng::Scene* next) {
    return next ? eng::TransitionFade::create(seconds, next) : nullptr;
}

}  // namespace routes
