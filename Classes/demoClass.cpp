// Host operations through the bridge, and the banner-room squeeze.
#include "demoClass.h"

#include <cstdio>

#include "GameGlobals.h"
#include "HostBridge.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"

#if __has_include("engine/actions.h")
#include "engine/actions.h"
namespace {
eng::Action* scaleTo(float duration, float sx, float sy) { return eng::ScaleTo::create(duration, sx, sy); }
}  // namespace
#else
#include <algorithm>

#include "engine/action.h"
#include "engine/node.h"
namespace {
// Until the engine's action library is available: a linear scale-to over a duration.
class ScaleToAction final : public eng::FiniteTimeAction {
public:
    bool init(float duration, float sx, float sy) {
        duration_ = duration;
        endX_ = sx;
        endY_ = sy;
        return true;
    }
    void startWithTarget(eng::Node* target) override {
        eng::Action::startWithTarget(target);
        startX_ = target->scaleX();
        startY_ = target->scaleY();
        elapsed_ = 0;
    }
    void step(float dt) override {
        elapsed_ += dt;
        update(duration_ > 0 ? static_cast<float>(std::min(1.0, elapsed_ / duration_)) : 1.0f);
    }
    void update(float t) override {
        if (!target_) return;
        if (isDone()) t = 1;
        target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
    }
    bool isDone() const override { return elapsed_ + 1e-6 >= duration_; }

private:
    float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
    double elapsed_ = 0;
};
eng::Action* scaleTo(float duration, float sx, float sy) { return eng::create<ScaleToAction>(duration, sx, sy); }
}  // namespace
#endif

void demoClass::My_LanguageCodeIs(int languageId) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", languageId);
    HostBridge::current().call(HostMethod::call_multilang, text);
}

void demoClass::NOXPromotion_ShowMoreButton() { HostBridge::current().call(HostMethod::showMore); }

void demoClass::NOXPromotion_HideMoreButton() { HostBridge::current().call(HostMethod::hideMore); }

void demoClass::NOXPromotion_ShowHomeScreenPopup(bool onMainScreen) {
    HostBridge::current().call(onMainScreen ? HostMethod::mainScreenTrue : HostMethod::mainScreenFalse);
}

void demoClass::ShowFullScreenAd() { HostBridge::current().call(HostMethod::showInterstitialAd); }

void demoClass::Open_Share_Sheet() { HostBridge::current().call(HostMethod::SaveImageAndroidJNI, "Image_Save.png"); }

void demoClass::Initialize_AdmobBanner() {}

void demoClass::LoadNOXPromotion() {}

void demoClass::ScaleMyView_Global() {
    eng::Director& director = eng::Director::instance();
    eng::Scene* scene = director.runningScene();
    if (!scene) {
        eng::gameLog("ScaleMyView_Global: no running scene to scale");
        return;
    }
    eng::Settings& store = director.settings();
    float s;
    if (store.getBool(settings_key::Ad_Gravity_Bottom, false)) {
        scene->setAnchorPoint({0.5f, 1.0f});
        s = ScalePixels / 100;
    } else {
        scene->setAnchorPoint({0.5f, 0.0f});
        s = static_cast<float>(0.01 - static_cast<double>(ScalePixels) / 100.0);
    }
    eng::gameLog("Scale : %f", s);
    if (s != scene->scaleY()) {
        scene->setScaleY(1);
        scene->runAction(scaleTo(0.5f, 1.0f, s));
        store.setFloat(settings_key::Scale_Ratio, s);
        store.flush();
    }
}
