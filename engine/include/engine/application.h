// The application object. A game derives from Application and provides launch,
// background and foreground. Hosts never construct the game's class themselves: they put
// a factory in their host description (host.h), and eng::Host makes and launches the
// application on the first surface and routes everything else to it.
//
// Platform services the application offers the game (the device's language code, a
// message box) go through providers the Host attaches from its description, so each
// platform answers them its own way: the JNI host asks Java, the desktop reads the locale
// environment or a command-line code. Everything runs on the thread that drives the frame
// loop; nothing here is locked.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace eng {

class Application {
public:
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application the host created, or nullptr before the first surface.
    static Application* instance();

    // --- what the game provides -------------------------------------------------------
    // Runs once, on the first surface; the game builds its first scene here.
    virtual bool applicationDidFinishLaunching() = 0;
    // The host went to the background (the frame loop stops being driven).
    virtual void applicationDidEnterBackground() = 0;
    // The host came back to the foreground.
    virtual void applicationWillEnterForeground() = 0;

    // --- language -----------------------------------------------------------------------
    // The device's language code as the platform reports it (two letters such as "fr",
    // "" when the platform does not know). Asks the provider on every call.
    static std::string deviceLanguageCode();
    // The device's language as the game numbers languages; the engine knows no numbering,
    // so the default is 0 and games override it.
    virtual int deviceLanguage() { return 0; }
    // The language the application runs in; by default the device's.
    virtual int currentLanguage() { return deviceLanguage(); }

    // Shows a message box through the host (the default writes one log line).
    static void messageBox(const std::string& title, const std::string& text);

    // --- platform hooks (eng::Host attaches them from its description) -------------------
    using Factory = std::function<std::unique_ptr<Application>()>;
    using LanguageCodeProvider = std::function<std::string()>;
    // Empty: the locale environment (LC_ALL, LC_MESSAGES, LANG).
    static void setLanguageCodeProvider(LanguageCodeProvider provider);
    using MessageBoxHook = std::function<void(const std::string& title, const std::string& text)>;
    // Empty: one log line per message box.
    static void setMessageBoxHook(MessageBoxHook hook);

protected:
    Application();
};

// The language part of a POSIX locale name: "fr_FR.UTF-8" -> "fr", "pt@euro" -> "pt";
// "" for "", "C" and "POSIX" (no language) and for names that do not start with letters.
std::string languageCodeFromLocale(const std::string& locale);
// The first set one of LC_ALL, LC_MESSAGES, LANG, through languageCodeFromLocale.
std::string languageCodeFromEnvironment();


}  // namespace eng
