// The application object's platform services. One application per process, made by
// eng::Host on the first surface; the providers live in this file.
#include "engine/application.h"

#include <cctype>
#include <cstdlib>

#include "engine/log.h"

namespace eng {
namespace {

struct AppState {
    Application::LanguageCodeProvider languageCode;
    Application::MessageBoxHook messageBox;
    Application* current = nullptr;  // set while an Application object exists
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

}  // namespace eng
