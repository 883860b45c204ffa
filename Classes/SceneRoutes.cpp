// The roads between screens: one line per screen.
#include "SceneRoutes.h"

#include "DressupView.h"
#include "HairLevelScreen.h"
#include "HairSpaView.h"
#include "Level_Screen.h"
#include "MakeUpView.h"
#include "Main_Screen.h"
#include "Spaview.h"
#include "engine/asset_groups.h"
#include "engine/director.h"
#include "engine/log.h"

namespace routes {
namespace {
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
    return next ? eng::TransitionFade::create(seconds, next) : nullptr;
}

void prepare(const std::string& screen) { eng::assetGroups().requestScreen(screen); }

Road::~Road() { cancel(); }

bool Road::take(const std::string& screen, std::function<void()> go) {
    cancel();
    eng::AssetGroups& groups = eng::assetGroups();
    if (groups.screenReady(screen)) {
        go();
        return true;
    }
    groups.requestScreen(screen);
    groups_ = &groups;
    screen_ = screen;
    go_ = std::move(go);
    listenId_ = groups.listen([this](const std::string&, bool ok) {
        if (!ok || !groups_->screenReady(screen_)) return;
        std::function<void()> go = std::move(go_);
        cancel();
        go();
    });
    return false;
}

void Road::cancel() {
    if (groups_ && listenId_) groups_->unlisten(listenId_);
    groups_ = nullptr;
    listenId_ = 0;
    go_ = nullptr;
}

}  // namespace routes
