// Launch, background and foreground of the game; the screen profiles; the language ids.
#include "AppDelegate.h"

#include <memory>
#include <string_view>
#include <utility>

#include "GameGlobals.h"
#include "GoogleAnalytics.h"
#include "SplashScreen.h"
#include "demoClass.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"

#ifndef SALON_ANALYTICS_TRACKING_ID
#error "SALON_ANALYTICS_TRACKING_ID is a build setting (CMake cache variable)"
#endif

namespace {

// Device language codes by language id. Ids 22, 31 and 49 are reached from "hr", "lv"
// and "th".
constexpr const char* kLanguageCodes[AppDelegate::kLanguageCount] = {
    "ad", "af", "ar", "be", "bg", "bn", "bs", "ca", "cs", "da",  //  0 -  9
    "de", "el", "em", "en", "eo", "es", "et", "fa", "fi", "fr",  // 10 - 19
    "he", "hi", "hr", "hu", "id", "it", "ja", "ka", "kn", "ko",  // 20 - 29
    "lt", "lv", "mk", "mr", "nl", "no", "pa", "pl", "pt", "px",  // 30 - 39
    "ro", "ru", "sk", "sl", "sq", "sr", "sv", "ta", "te", "th",  // 40 - 49
    "tr", "uk", "ur", "vi", "zh",                                // 50 - 54
};

// Codes devices report for listed languages: Android's legacy codes of Hebrew and
// Indonesian, and the two written forms of Norwegian. Yiddish ("ji", "yi") is not listed.
constexpr std::pair<const char*, const char*> kCodeAliases[] = {{"iw", "he"}, {"in", "id"}, {"nb", "no"}, {"nn", "no"}};

struct Profile {
    int w, h;
    bool iphone6;
};
// Tall-phone frames (portrait sizes; the landscape ones are the same sizes turned).
constexpr Profile kTallProfiles[] = {{320, 568, false}, {640, 1136, false}, {750, 1334, true}, {1242, 2208, true}};

}  // namespace

const char* AppDelegate::analyticsTrackingId() { return SALON_ANALYTICS_TRACKING_ID; }

eng::Application::Factory AppDelegate::factory() {
    return [] { return std::unique_ptr<eng::Application>(new AppDelegate()); };
}

void AppDelegate::describe(eng::HostDesc& desc) {
    desc.organisation = kOrganisation;
    desc.name = kName;
    desc.application = factory();
}

void AppDelegate::applyScreenProfile(float width, float height) {
    const bool portrait = width <= height;
    for (const Profile& p : kTallProfiles) {
        const float pw = static_cast<float>(portrait ? p.w : p.h);
        const float ph = static_cast<float>(portrait ? p.h : p.w);
        if (width != pw || height != ph) continue;
        isIphone5 = true;
        if (p.iphone6) isIphone6 = true;
        if (portrait) I5_Height = 44;
        return;
    }
}

int AppDelegate::languageIdForCode(const std::string& deviceCode) {
    std::string_view code = deviceCode;
    for (const auto& [alias, listed] : kCodeAliases)
        if (code == alias) code = listed;
    for (int id = 0; id < kLanguageCount; ++id)
        if (code == kLanguageCodes[id]) return id;
    return kEnglish;
}

const char* AppDelegate::languageCode(int id) { return id >= 0 && id < kLanguageCount ? kLanguageCodes[id] : nullptr; }

int AppDelegate::deviceLanguageId() { return languageIdForCode(eng::Application::deviceLanguageCode()); }

int AppDelegate::chosenLanguageId() {
    const eng::Settings& store = eng::Director::instance().settings();
    // A flag without an id (a pick torn by an older build) is no pick.
    if (!store.getBool(settings_key::IsLocalAppLanguage, false) || !store.contains(settings_key::MyMultiLanguageID))
        return deviceLanguageId();
    const int id = store.getInt(settings_key::MyMultiLanguageID, -1);
    if (id < 0 || id >= kLanguageCount) {
        eng::gameLog("stored language id %d is not a language (0 to 54); using %d", id, kEnglish);
        return kEnglish;
    }
    return id;
}

bool AppDelegate::applicationDidFinishLaunching() {
    eng::Director& director = eng::Director::instance();

    // The Director is the view: its frame size is the surface's, in pixels.
    const eng::Size frame = director.frameSize();
    applyScreenProfile(frame.width, frame.height);

    My_ScreenSize = eng::Size(768, 1024);
    director.setDesignSize(My_ScreenSize);  // stretched over the frame, no border

    LanguageID = chosenLanguageId();
    demoClass::My_LanguageCodeIs(LanguageID);

    for (int& item : Default_Character_Item) item = 0;
    for (int& item : Default_DressUp_Item) item = 0;

    eng::Settings& store = director.settings();
    store.setFloat(settings_key::Scale_Ratio, 1.0f);
    store.flush();
    store.setBool(settings_key::Ad_Gravity_Bottom, true);
    store.flush();

    GoogleAnalytics::setTrackerWithTrackingId(analyticsTrackingId());

    // The engine draws no statistics overlay; the frame interval is the host's pace.
    director.setFrameInterval(1.0f / 60);
    director.runWithScene(SplashScreen::scene());

    demoClass::Initialize_AdmobBanner();
    demoClass::LoadNOXPromotion();
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    eng::Director& director = eng::Director::instance();
    director.stopAnimation();
    director.audio().pauseMusic();
}

void AppDelegate::applicationWillEnterForeground() {
    eng::Director& director = eng::Director::instance();
    director.startAnimation();
    eng::AudioEngine& audio = director.audio();
    audio.resumeMusic();
    audio.setMusicVolume(music == 1 ? 1.0f : 0.0f);
    audio.setEffectsVolume(effects == 1 ? 1.0f : 0.0f);
}
