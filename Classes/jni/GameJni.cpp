// The game's JNI surface: the host bridge over real JVM calls, the natives of the host
// class com.corvanta.tovimarebelfrondnook.AndroidJNI, and the registration of the
// application and the bridge when the library is loaded.
//
//   static native void ScaleMyView(String n)
//   static native void isAdColonyAdAvailable()
//   static native void AdColonyVideoShown()
//   static native void saveShareCallback()
//
// A callback delivered on another thread than the rendering thread runs at the start of
// the next frame.
#include <jni.h>

#include <string>

#include "AndroidJNI.h"
#include "AppDelegate.h"
#include "HostBridge.h"
#include "engine/android_host.h"
#include "engine/jni_support.h"

namespace {

// Each host operation is one static Java method, looked up at every call.
class JniHostBridge final : public HostBridge {
public:
    bool call(HostMethod method, const std::string& text) override {
        const HostMethodInfo& info = hostMethodInfo(method);
        const eng::jni::CallResult r =
            info.takesText ? eng::jni::callStatic(info.className, info.name, info.signature, {text})
                           : eng::jni::callStatic(info.className, info.name, info.signature);
        return r != eng::jni::CallResult::NotFound && r != eng::jni::CallResult::NoVM;
    }
};

JniHostBridge g_bridge;

// Loading the library makes its first surface launch the game, and routes the game's
// host operations to the JVM.
const bool g_registered = [] {
    eng::android::setApplication(AppDelegate::describe);
    HostBridge::set(&g_bridge);
    return true;
}();

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_corvanta_tovimarebelfrondnook_AndroidJNI_ScaleMyView(JNIEnv* env, jclass,
                                                                                    jstring n) {
    std::string text = eng::jni::toString(env, n);
    eng::android::runOnRenderThread([text = std::move(text)] { AndroidJNI::ScaleMyView(text); });
}

JNIEXPORT void JNICALL Java_com_corvanta_tovimarebelfrondnook_AndroidJNI_isAdColonyAdAvailable(JNIEnv*, jclass) {
    eng::android::runOnRenderThread([] { AndroidJNI::isAdColonyAdAvailable(); });
}

JNIEXPORT void JNICALL Java_com_corvanta_tovimarebelfrondnook_AndroidJNI_AdColonyVideoShown(JNIEnv*, jclass) {
    eng::android::runOnRenderThread([] { AndroidJNI::AdColonyVideoShown(); });
}

JNIEXPORT void JNICALL Java_com_corvanta_tovimarebelfrondnook_AndroidJNI_saveShareCallback(JNIEnv*, jclass) {
    eng::android::runOnRenderThread([] { AndroidJNI::saveShareCallback(); });
}

}  // extern "C"
