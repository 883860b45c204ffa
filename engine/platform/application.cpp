// The application object's platform services and the host entry points. One
// application per process, created on the first surface; state lives in this file.
#include "engine/application.h"

#include <cctype>
#include <cstdlib>

#include "engine/director.h"
#include "engine/log.h"

namespace eng {
namespace {

// Passes the host's surface, frame, touch and lifecycle events on to the Director and the
// Application object. What the functions share sits in this struct and is reached through state().
// The factory has to be registered before the first surface, because surfaceCreated uses it to
// build the application and then sets launched. Until then frames, touches, the back key, pause
// and resume are dropped. Later surfaces only run the graphics hooks and a notification, until
// shutdown clears the flag and the next surface launches afresh.
struct AppState {
    Application::Factory factory;
    Application::LanguageCodeProvider languageCode;
    Application::MessageBoxHook messageBox;
    std::function<void()> invalidateGraphics, restoreGraphics;
    std::unique_ptr<Application> app;
    Application* current = nullptr;  // set while an Application object exists
    bool launched = false;
};

AppState& state() {
    // Built on the first call, so the setters also work from static initialisers in other files.
    static AppState* s = new AppState();  // never destroyed: used until the process ends
    return *s;
}

}  // namespace

Application::Application() {
    if (state().current) ENG_LOGW("a second application object replaces the first");
    state().current = this;
}

Application::~Application() {
    // If B replaced A, destroying A leaves B registered; destroying B leaves null and does not
    // bring A back.
    if (state().current == this) state().current = nullptr;
}

Application* Application::instance() { return state().current; }

std::string Application::deviceLanguageCode() {
    const auto& provider = state().languageCode;
    // A provider that is set has the last word, even when it returns an empty string.
    return provider ? provider() : languageCodeFromEnvironment();
}

void Application::messageBox(const std::string& title, const std::string& text) {
    const auto& hook = state().messageBox;
    if (hook)
        hook(title, text);
    else
        ENG_LOGI("message box: %s: %s", title.c_str(), text.c_str());
}

void Application::setFactory(Factory factory) { state().factory = std::move(factory); }
void Application::setLanguageCodeProvider(LanguageCodeProvider provider) { state().languageCode = std::move(provider); }
void Application::setMessageBoxHook(MessageBoxHook hook) { state().messageBox = std::move(hook); }

// "pt_BR.UTF-8" gives "pt" and "en-US" gives "en". "e2_X" gives "", because the letters stop at a
// character that is no separator.
std::string languageCodeFromLocale(const std::string& locale) {
    size_t n = 0;
    while (n < locale.size() && std::isalpha(static_cast<unsigned char>(locale[n]))) ++n;
    // The language part ends at the territory, codeset or modifier, or the name's end.
    if (n == 0 || (n < locale.size() && locale[n] != '_' && locale[n] != '.' && locale[n] != '@' &&
                   locale[n] != '-'))
        return "";
    std::string code = locale.substr(0, n);
    // Compared before lowercasing, so only these exact spellings count as no language; "C.UTF-8"
    // ends up here too.
    if (code == "C" || code == "POSIX") return "";
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

std::string languageCodeFromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable that is not empty decides, even if it names no language: LC_ALL=C
        // with LANG=de_DE gives "".
        if (v && *v) return languageCodeFromLocale(v);
    }
    return "";
}

namespace entry {

void surfaceCreated(int width, int height) {
    AppState& s = state();
    Director& d = Director::instance();
    if (!s.launched) {
        // Set before the factory runs, so the application can already rely on the frame size while
        // it is built and launched.
        d.setFrameSize(width, height);
        if (!s.factory) {
            ENG_LOGE("surface created but no application factory is set; nothing to launch");
            // launched stays false, so a later surface tries again.
            return;
        }
        s.app = s.factory();
        if (!s.app) {
            ENG_LOGE("the application factory made no application");
            return;
        }
        // Set before the launch call, so entry points reached from inside it are not dropped. A
        // false result is logged and leaves the flag set.
        s.launched = true;
        if (!s.app->applicationDidFinishLaunching()) ENG_LOGE("the application failed to launch");
        return;
    }
    // The surface was re-created (the context was lost): restore the graphics state
    // and tell whoever listens that the game is on screen again.
    if (s.invalidateGraphics) s.invalidateGraphics();
    d.postNotification("event_come_to_foreground");
    if (s.restoreGraphics) s.restoreGraphics();
}

void frame(float dt) {
    if (state().launched) Director::instance().step(dt);
}

void touchDown(int id, float x, float y) {
    if (state().launched) Director::instance().touchDown(id, x, y);
}
void touchMove(int id, float x, float y) {
    if (state().launched) Director::instance().touchMove(id, x, y);
}
void touchUp(int id, float x, float y) {
    if (state().launched) Director::instance().touchUp(id, x, y);
}
void touchCancel(int id, float x, float y) {
    if (state().launched) Director::instance().touchCancel(id, x, y);
}
void backKey() {
    if (state().launched) Director::instance().backKey();
}

void pause() {
    // The second test matters during shutdown(): app is already null while the application's
    // destructor runs, but launched is still true.
    if (state().launched && state().app) state().app->applicationDidEnterBackground();
}
void resume() {
    if (state().launched && state().app) state().app->applicationWillEnterForeground();
}

bool isLaunched() { return state().launched; }

void setGraphicsRestoreHooks(std::function<void()> invalidate, std::function<void()> restoreDefaults) {
    state().invalidateGraphics = std::move(invalidate);
    state().restoreGraphics = std::move(restoreDefaults);
}

// The Director is reset while the application object still exists. The factory and hooks stay
// registered for the next launch.
void shutdown() {
    AppState& s = state();
    Director::instance().reset();
    s.app.reset();
    s.launched = false;
}

}  // namespace entry
}  // namespace eng
