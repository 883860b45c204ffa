// The application object and the entry points every host calls.
//
// A game derives from Application and provides launch, background and foreground. Hosts
// (the JNI library, the desktop and headless players, tests) never construct the game's
// class themselves: they register a factory once and then only call the functions of
// `eng::entry` - surface created, one frame, touches, Back key, pause, resume - which
// create and launch the application on the first surface and route everything else.
//
// Platform services the application offers the game (the device's language code, a
// message box) go through settable providers, so each host answers them its own way: the
// JNI host asks Java, the desktop reads the locale environment or a command-line code.
// Everything runs on the thread that drives the frame loop; nothing here is locked.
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

    // --- platform hooks -------------------------------------------------------------------
    using Factory = std::function<std::unique_ptr<Application>()>;
    // How the first surface creates the application (set once by the game's host glue).
    static void setFactory(Factory factory);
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

// The entry points of a host, in the order they first run.
namespace entry {

// The host's drawing surface was created with this size in pixels. The first call sets
// the frame size, creates the application through the factory and launches it. Later
// calls (the surface was re-created after the graphics context was lost) only restore
// the graphics state and post "event_come_to_foreground" (see setGraphicsRestoreHooks);
// the game is not launched a second time.
void surfaceCreated(int width, int height);
// One frame of dt seconds (Director::step); nothing before the launch.
void frame(float dt);
// Touches in view pixels (top-left origin), queued for the next frame.
void touchDown(int id, float x, float y);
void touchMove(int id, float x, float y);
void touchUp(int id, float x, float y);
void touchCancel(int id, float x, float y);
// The device Back key.
void backKey();
// The host went to the background / came back (ignored before the launch).
void pause();
void resume();

// True once the first surface launched the application.
bool isLaunched();
// Set by the renderer's owner. On every surface creation after the first, in order:
// `invalidate` (drop cached graphics state, reload the shaders, re-upload textures),
// the notification "event_come_to_foreground", then `restoreDefaults` (the renderer's
// default state). Either may be empty.
void setGraphicsRestoreHooks(std::function<void()> invalidate, std::function<void()> restoreDefaults);

// Destroys the application and resets the Director, so that the next surface launches
// again (tests; a host that unloads).
void shutdown();

}  // namespace entry

}  // namespace eng
