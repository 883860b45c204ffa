// The game's operations on the host application (advertisements, cross-promotion,
// sharing, the game language) and the banner-room squeeze of the running scene. Each
// host operation is one call through HostBridge::current(); a call the host cannot take
// is skipped silently.
//
// The title screen's Back key calls the host directly: HostBridge::current().call(
// HostMethod::getInstance).
#pragma once

class demoClass {
public:
    // Tells the host the game language: call_multilang with the id as decimal text.
    static void My_LanguageCodeIs(int languageId);
    // Shows / removes the cross-promotion button.
    static void NOXPromotion_ShowMoreButton();
    static void NOXPromotion_HideMoreButton();
    // Whether the title screen is up (the host may show its promotion popup there).
    static void NOXPromotion_ShowHomeScreenPopup(bool onMainScreen);
    // An interstitial advert may be shown now.
    static void ShowFullScreenAd();
    // Shares "Image_Save.png", just written to the writable directory.
    static void Open_Share_Sheet();
    // Nothing in this build (called at launch).
    static void Initialize_AdmobBanner();
    static void LoadNOXPromotion();

    // Squeezes the running scene vertically away from the banner, by ScalePixels and the
    // stored "Ad_Gravity_Bottom": anchor at the top centre (bottom banner) or the bottom
    // centre (top banner); when the new vertical scale s differs exactly from the scene's,
    // the scene jumps to scale 1 and scales to (1, s) in 0.5 s, and "Scale_Ratio" = s is
    // stored. Logs "Scale : %f". Without a running scene it does nothing.
    static void ScaleMyView_Global();
};
