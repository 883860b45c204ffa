// What the host's callbacks do in the game. The JNI natives of the host class AndroidJNI
// (Classes/jni/AndroidJNI_natives.cpp) call these; so can the desktop player (its
// "banner N" command) and tests. They run on the thread that drives the frame loop.
#pragma once

#include <string>

class AndroidJNI {
public:
    // The host's banner room as a decimal integer n: ScalePixels = n + 1, then
    // demoClass::ScaleMyView_Global(), then the log line "%d View Scale". Text that is not
    // a decimal integer changes nothing and is logged.
    static void ScaleMyView(const std::string& text);
    // A rewarded video is ready: a message box, and "isAdColonyAdAvailable" = true stored.
    static void isAdColonyAdAvailable();
    // The rewarded video was shown: a message box, and "isAdColonyAdAvailable" = false.
    static void AdColonyVideoShown();
    // The host finished sharing: the log line "Sharing Done".
    static void saveShareCallback();

    // A decimal integer: optional sign, then 1 to 10 digits, within int; nothing else.
    static bool parseDecimal(const std::string& text, int& out);
};
