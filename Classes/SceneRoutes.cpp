// The roads between screens: one line per screen.
#include "SceneRoutes.h"

#include "DressupView.h"
#include "HairLevelScreen.h"
#include "HairSpaView.h"
#include "Level_Screen.h"
#include "MakeUpView.h"
#include "Main_Screen.h"
#include "Spaview.h"
#include "engine/director.h"
#include "engine/log.h"

namespace routes {
namespace {
// Connects each route name to the static scene() of one screen class, so callers such as the
// toolbar and the makeup scene need no header of the screen they go to. The scene is built during
// the call, before fade wraps it.
[[maybe_unused]] eng::Scene* notBuilt(const char* what) {
    eng::gameLog("route: the %s screen is not built", what);
    return nullptr;
}
}  // namespace

eng::Scene* titleScreen() { return Main_Screen::scene(); }
eng::Scene* activitySelection() { return Level_Screen::scene(); }
eng::Scene* hairStyleSelection() { return HairLevelScreen::scene(); }
eng::Scene* hairStyling() { return HairSpaView::scene(); }
eng::Scene* faceSpa() { return Spaview::scene(); }
eng::Scene* makeup() { return MakeUpView::scene(); }
eng::Scene* dressUp() { return DressupView::scene(); }

eng::Scene* fade(float seconds, eng::Scene* next) {
    // Passing null through lets callers nest a route directly inside fade without testing it.
    return next ? eng::TransitionFade::create(seconds, next) : nullptr;
}

}  // namespace routes
