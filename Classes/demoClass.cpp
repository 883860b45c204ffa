// Host operations through the bridge, and the banner-room squeeze.
#include "demoClass.h"

#include <cstdio>

#include "GameGlobals.h"
#include "HostBridge.h"
#include "SharePicture.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"

// Each host operation sends one HostMethod to whichever bridge is current at that moment and
// ignores the result, so callers never learn whether the host took it. The squeeze works on the
// engine instead: it derives a vertical scale from ScalePixels and the stored gravity flag,
// animates the running scene towards it and stores it.
void demoClass::My_LanguageCodeIs(int languageId) {
    // Sixteen bytes are enough for a 32-bit int: -2147483648 takes 11 characters plus the
    // terminator.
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

void demoClass::Open_Share_Sheet() { HostBridge::current().call(HostMethod::SaveImageAndroidJNI, share_picture::kFile); }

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
        // Scaling works about the anchor, so the top edge stays put and a scale below 1 frees room
        // at the bottom.
        scene->setAnchorPoint({0.5f, 1.0f});
        s = ScalePixels / 100;
    } else {
        scene->setAnchorPoint({0.5f, 0.0f});
        s = static_cast<float>(0.01 - static_cast<double>(ScalePixels) / 100.0);
    }
    eng::gameLog("Scale : %f", s);
    // When the scene already stands at s, neither the action nor the settings write happens.
    if (s != scene->scaleY()) {
        scene->setScaleY(1);
        scene->runAction(eng::ScaleTo::create(0.5f, 1.0f, s));
        // The stored value is the target, not the scale the scene has while the action still runs.
        store.setFloat(settings_key::Scale_Ratio, s);
        store.flush();
    }
}
