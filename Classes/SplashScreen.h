// The first scene: the maker's full-screen picture for 1.5 s, then the title screen
// replaces it at once. No sound, no analytics screen view; touches reach the layer but
// nothing reacts, and the Back key is off.
#pragma once

#include "engine/layer.h"
#include "engine/sprite.h"

class SplashScreen final : public eng::Layer {
public:
    // A plain scene holding one SplashScreen layer.
    static eng::Scene* scene();
    static SplashScreen* create() { return eng::create<SplashScreen>(); }
    bool init() override;

    // Replaces the running scene by nextScene() at once, without a transition.
    void RunMyScene();

    // The scene that follows the splash: the title screen's road (routes::titleScreen).
    // When unset, or when it gives no scene, the splash stays (with a log line).
    static eng::Scene* (*nextScene)();

    eng::Sprite* splashPicture() const { return splash_; }

protected:
    SplashScreen() = default;
    ~SplashScreen() override;
    ENG_CREATE_FRIEND;

private:
    eng::Sprite* splash_ = nullptr;  // owned by the child list
};
