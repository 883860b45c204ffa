// The game's application object: launch (screen profile, design size, language, the
// per-launch state and settings, analytics, the first scene), background and foreground.
// It also maps the device's language code to the game's language ids (0..54, 13 English).
#pragma once

#include <string>

#include "engine/application.h"
#include "engine/host.h"

class AppDelegate final : public eng::Application {
public:
    AppDelegate() = default;
    ~AppDelegate() override = default;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The device language's id (13 for a code the game does not list).
    int deviceLanguage() override { return deviceLanguageId(); }
    int currentLanguage() override { return deviceLanguageId(); }

    // What a host description needs of the game: its organisation and name (the user's
    // folders, the settings file's first word) and the factory of its application.
    static constexpr const char* kOrganisation = "salon";
    static constexpr const char* kName = "salon";
    static eng::Application::Factory factory();
    // Puts the three into `desc`.
    static void describe(eng::HostDesc& desc);

    // --- parts of the launch, usable on their own -------------------------------------------
    // Sets the screen-profile flags for a frame of w x h pixels (exact sizes only; the
    // flags are only ever set, never cleared).
    static void applyScreenProfile(float width, float height);
    // The id of a two-letter language code (exact, case-sensitive); 13 when not listed.
    // The codes devices report instead of listed ones are taken as those: "iw" as "he",
    // "in" as "id", "nb" and "nn" as "no".
    static int languageIdForCode(const std::string& code);
    // The two-letter device code of a language id; nullptr outside 0..54.
    static const char* languageCode(int id);
    // The id of the platform's device language code.
    static int deviceLanguageId();
    // The language the game uses: the stored pick when "IsLocalAppLanguage" is set and an
    // id is stored (an id outside 0..54, or not an int, is replaced by 13, with a log
    // line), else the device language.
    static int chosenLanguageId();

    // The analytics tracking identifier handed to the host at launch (a build setting).
    static const char* analyticsTrackingId();

    static constexpr int kLanguageCount = 55;
    static constexpr int kEnglish = 13;
};
