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
#include "engine/texture.h"

#include <memory>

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

namespace {

// A scene change that waits for its screen's files: the screen that asked plays on (its
// touches off, as in a fade) until they are in, then the change happens as it was asked.
struct Pending {
    eng::Scene* (*build)() = nullptr;
    eng::RefPtr<eng::Scene> built;  // built already, waiting for its pictures
    eng::Scene* from = nullptr;  // the scene on show when it was asked
    float seconds = -1;          // the fade asked for with it (< 0: none)
    bool fadeTaken = false;
    Road road;
};

std::unique_ptr<Pending>& pending() {
    static std::unique_ptr<Pending> p;
    return p;
}

void arrive() {
    std::unique_ptr<Pending> p = std::move(pending());
    eng::Director& director = eng::Director::instance();
    if (!p || director.runningScene() != p->from) return;  // the game has moved on
    eng::Scene* next = p->built ? p->built.get() : p->build();
    director.replaceScene(p->seconds >= 0 ? fade(p->seconds, next) : next);
}

// The screen built now when its files are in; else nullptr (which replaceScene ignores)
// and the change made once they have come in.
eng::Scene* whenReady(const char* screen, eng::Scene* (*build)()) {
    pending().reset();
    if (eng::assetGroups().screenReady(screen)) return build();
    auto p = std::make_unique<Pending>();
    p->build = build;
    p->from = eng::Director::instance().runningScene();
    Pending* raw = p.get();
    pending() = std::move(p);
    raw->road.take(screen, [] { arrive(); });
    return nullptr;
}

// A scene shown without a fade, while the texture cache defers pictures: the screen that
// asked plays on until the new one's pictures are read (a few milliseconds a frame), so
// that its first frame does not read them all. Given to a fade, it goes at once (the
// fade's first half gives the time).
eng::Scene* whenDrawable(eng::Scene* next) {
    pending().reset();
    eng::TextureCache& textures = eng::TextureCache::instance();
    if (!next || !textures.deferred() || textures.waiting() == 0) return next;
    auto p = std::make_unique<Pending>();
    p->built = next;
    p->from = eng::Director::instance().runningScene();
    Pending* raw = p.get();
    pending() = std::move(p);
    textures.whenPrepared([raw] {
        if (pending().get() == raw) arrive();
    });
    return nullptr;
}

}  // namespace

eng::Scene* titleScreen() { return whenDrawable(Main_Screen::scene()); }
eng::Scene* activitySelection() { return whenReady(screens::kSelection, &Level_Screen::scene); }
eng::Scene* hairStyleSelection() { return whenReady(screens::kHairStyles, &HairLevelScreen::scene); }
eng::Scene* hairStyling() { return whenReady(screens::kHairStyling, &HairSpaView::scene); }
eng::Scene* faceSpa() { return whenReady(screens::kFaceSpa, &Spaview::scene); }
eng::Scene* makeup() { return whenReady(screens::kMakeup, &MakeUpView::scene); }
eng::Scene* dressUp() { return whenReady(screens::kDressUp, &DressupView::scene); }

eng::Scene* fade(float seconds, eng::Scene* next) {
    if (!next) {
        // The fade of a change that waits for its files: it is made when they are in.
        if (Pending* p = pending().get(); p && !p->fadeTaken) {
            if (p->built) {
                eng::RefPtr<eng::Scene> built = p->built;
                pending().reset();
                return eng::TransitionFade::create(seconds, built.get());
            }
            p->seconds = seconds;
            p->fadeTaken = true;
        }
        return nullptr;
    }
    return eng::TransitionFade::create(seconds, next);
}

bool waitingForFiles() { return pending() != nullptr; }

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
    generation_ = eng::assetGroupsGeneration();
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
    if (groups_ && listenId_ && generation_ == eng::assetGroupsGeneration()) groups_->unlisten(listenId_);
    groups_ = nullptr;
    listenId_ = 0;
    go_ = nullptr;
}

}  // namespace routes
