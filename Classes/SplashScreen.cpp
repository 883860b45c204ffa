// The splash scene.
#include "SplashScreen.h"

#include "GameGlobals.h"
#include "SceneRoutes.h"
#include "demoClass.h"
#include "engine/director.h"
#include "engine/log.h"

// Shows a picture and moves on by timer: init() puts up the sprite and starts a one-shot timer,
// and RunMyScene then calls through nextScene, so another scene can follow if the pointer is
// changed before the timer fires.
eng::Scene* (*SplashScreen::nextScene)() = &routes::titleScreen;

SplashScreen::~SplashScreen() = default;

eng::Scene* SplashScreen::scene() {
    eng::Scene* scene = eng::Scene::create();
    SplashScreen* layer = SplashScreen::create();
    // Without a layer the caller gets an empty scene, or null if the scene itself failed.
    if (!scene || !layer) return scene;
    scene->addChild(layer);
    return scene;
}

bool SplashScreen::init() {
    if (!eng::Layer::init()) return false;
    demoClass::NOXPromotion_HideMoreButton();
    setTouchEnabled(true);
    splash_ = eng::Sprite::create("splash_corvanta.png");
    // A missing picture isn't fatal; the timer below starts anyway.
    if (splash_) {
        splash_->setPosition(0.5f * My_ScreenSize.width, 0.5f * My_ScreenSize.height);
        splash_->setScale(designFactorX(), designFactorY());
        addChild(splash_, 0);
    }
    scheduleOnce("RunMyScene", 1.5f, [this] { RunMyScene(); });
    return true;
}

void SplashScreen::RunMyScene() {
    if (!nextScene) {
        eng::gameLog("SplashScreen: no next scene is set; the splash stays");
        return;
    }
    if (eng::Scene* next = nextScene()) eng::Director::instance().replaceScene(next);
}
