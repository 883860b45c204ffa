// The host's callback strings: the banner-room text of ScaleMyView (with a running scene,
// so the squeeze runs), and the decimal parse behind it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "AndroidJNI.h"
#include "GameGlobals.h"
#include "engine/director.h"
#include "engine/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        eng::Director::instance().runWithScene(eng::Scene::create());
        eng::Director::instance().step(1.0f / 60);
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int value = 0;
    (void)AndroidJNI::parseDecimal(text, value);
    AndroidJNI::ScaleMyView(text);
    eng::Director::instance().step(1.0f / 60);
    return 0;
}
