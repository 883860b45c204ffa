// The host callbacks' effects in the game.
#include "AndroidJNI.h"

#include <cctype>
#include <climits>

#include "GameGlobals.h"
#include "demoClass.h"
#include "engine/application.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/settings.h"

namespace {

// The start of a text from outside, printable and bounded, for a log line.
std::string forLog(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The length is tested before each append, so a text of exactly 40 characters is kept
        // whole and a longer one ends as 40 characters plus "...", 43 at the most.
        if (out.size() >= 40) {
            out += "...";
            break;
        }
        // The cast is needed because std::isprint is undefined for the negative values a plain
        // char can hold, as bytes of UTF-8 text may be.
        out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return out;
}

void storeAdAvailable(bool available) {
    eng::Settings& store = eng::Director::instance().settings();
    store.setBool(settings_key::isAdColonyAdAvailable, available);
    store.flush();
}

}  // namespace

bool AndroidJNI::parseDecimal(const std::string& text, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Ten digits keep v at or below 9999999999, so the long long sum cannot overflow. Leading
    // zeros count too: "00000000012" has eleven digits and is refused.
    if (i == text.size() || text.size() - i > 10) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    // Tested after the sign is applied, so "-2147483648" passes while "2147483648" fails. On each
    // failure out keeps its old value.
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

void AndroidJNI::ScaleMyView(const std::string& text) {
    int n = 0;
    if (!parseDecimal(text, n)) {
        eng::gameLog("ScaleMyView: \"%s\" is not a decimal integer; the view stays as it is", forLog(text).c_str());
        return;
    }
    // The addition is done in long long because n + 1 would overflow int when n is 2147483647.
    ScalePixels = static_cast<float>(static_cast<long long>(n) + 1);
    demoClass::ScaleMyView_Global();
    eng::gameLog("%d View Scale", n);
}

void AndroidJNI::isAdColonyAdAvailable() {
    eng::Application::messageBox("AdColony ad Available", "AdColony ad Available");
    storeAdAvailable(true);
}

void AndroidJNI::AdColonyVideoShown() {
    eng::Application::messageBox("AdColony Video Compelte", "AdColony Video Compelte");
    storeAdAvailable(false);
}

void AndroidJNI::saveShareCallback() { eng::gameLog("Sharing Done"); }
