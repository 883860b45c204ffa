// Test-only natives of org.salon.test.NativeHooks, built into the library the JVM test
// loads (salon_jni_test) next to everything the shipping library holds. They read the
// game's state, the settings and the log, and drive host calls in bulk.
#include <jni.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "GameGlobals.h"
#include "GoogleAnalytics.h"
#include "HostBridge.h"
#include "demoClass.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "engine/jni_support.h"

namespace {

// Every log line from the library's load on.
eng::LogCapture g_log;
size_t g_logTaken = 0;

std::string text(JNIEnv* env, jstring s) { return eng::jni::toString(env, s); }

}  // namespace

extern "C" {

JNIEXPORT jfloat JNICALL Java_org_salon_test_NativeHooks_settingFloat(JNIEnv* env, jclass, jstring key, jfloat fallback) {
    return eng::Director::instance().settings().getFloat(text(env, key), fallback);
}

JNIEXPORT jboolean JNICALL Java_org_salon_test_NativeHooks_settingBool(JNIEnv* env, jclass, jstring key, jboolean fallback) {
    return eng::Director::instance().settings().getBool(text(env, key), fallback != JNI_FALSE) ? JNI_TRUE : JNI_FALSE;
}

// The float as a fresh store opened on the settings file reads it (what was flushed).
JNIEXPORT jfloat JNICALL Java_org_salon_test_NativeHooks_flushedFloat(JNIEnv* env, jclass, jstring key, jfloat fallback) {
    eng::Settings onDisk(eng::Director::instance().settings().path());
    return onDisk.getFloat(text(env, key), fallback);
}

JNIEXPORT jboolean JNICALL Java_org_salon_test_NativeHooks_flushedBool(JNIEnv* env, jclass, jstring key, jboolean fallback) {
    eng::Settings onDisk(eng::Director::instance().settings().path());
    return onDisk.getBool(text(env, key), fallback != JNI_FALSE) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_org_salon_test_NativeHooks_global(JNIEnv* env, jclass, jstring name) {
    const std::string n = text(env, name);
    if (n == "isIphone5") return isIphone5;
    if (n == "isIphone6") return isIphone6;
    if (n == "I5_Height") return I5_Height;
    if (n == "LanguageID") return LanguageID;
    if (n == "designWidth") return static_cast<jint>(My_ScreenSize.width);
    if (n == "designHeight") return static_cast<jint>(My_ScreenSize.height);
    return -1000;
}

JNIEXPORT jfloat JNICALL Java_org_salon_test_NativeHooks_scalePixels(JNIEnv*, jclass) { return ScalePixels; }

// Log lines written since the last call, as "tag: text".
JNIEXPORT jobjectArray JNICALL Java_org_salon_test_NativeHooks_takeLog(JNIEnv* env, jclass) {
    const auto& lines = g_log.lines();
    std::vector<std::string> out;
    for (; g_logTaken < lines.size(); ++g_logTaken) out.push_back(lines[g_logTaken].tag + ": " + lines[g_logTaken].text);
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass || env->ExceptionCheck()) return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(out.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!array || env->ExceptionCheck()) return nullptr;
    for (size_t i = 0; i < out.size(); ++i) {
        jstring s = eng::jni::newString(env, out[i]);
        env->SetObjectArrayElement(array, static_cast<jsize>(i), s);
        if (s) env->DeleteLocalRef(s);
        if (env->ExceptionCheck()) return nullptr;
    }
    return array;
}

JNIEXPORT jfloat JNICALL Java_org_salon_test_NativeHooks_sceneScaleY(JNIEnv*, jclass) {
    eng::Scene* s = eng::Director::instance().runningScene();
    return s ? s->scaleY() : -1.0f;
}

JNIEXPORT jfloat JNICALL Java_org_salon_test_NativeHooks_sceneAnchorY(JNIEnv*, jclass) {
    eng::Scene* s = eng::Director::instance().runningScene();
    return s ? s->anchorPoint().y : -1.0f;
}

// How many scenes have run: the frame count of the Director and whether it animates.
JNIEXPORT jlong JNICALL Java_org_salon_test_NativeHooks_frameCount(JNIEnv*, jclass) {
    return static_cast<jlong>(eng::Director::instance().frameCount());
}

JNIEXPORT jboolean JNICALL Java_org_salon_test_NativeHooks_animating(JNIEnv*, jclass) {
    return eng::Director::instance().isAnimating() ? JNI_TRUE : JNI_FALSE;
}

// The running scene object's address, to tell whether a new scene replaced it.
JNIEXPORT jlong JNICALL Java_org_salon_test_NativeHooks_sceneId(JNIEnv*, jclass) {
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(eng::Director::instance().runningScene()));
}

// `n` rounds of host calls inside this one native frame: text arguments, an object
// result, a plain void call, the device-language query, a missing method and a missing
// class. A leaked local reference or an uncleared exception shows under -Xcheck:jni.
// Returns how many of the calls did not come out as expected.
JNIEXPORT jint JNICALL Java_org_salon_test_NativeHooks_hostCalls(JNIEnv*, jclass, jint n) {
    using eng::jni::CallResult;
    int wrong = 0;
    for (jint i = 0; i < n; ++i) {
        demoClass::My_LanguageCodeIs(i % 55);
        GoogleAnalytics::sendScreen("tovimarebelfrondnook_Bulk");
        demoClass::NOXPromotion_ShowMoreButton();
        demoClass::ShowFullScreenAd();
        if (eng::Application::deviceLanguageCode().empty()) ++wrong;
        if (eng::jni::callStatic(host_class::Activity, "noSuchMethod", "()V") != CallResult::NotFound) ++wrong;
        if (eng::jni::callStatic("org/salon/NoSuchClass", "call", "(Ljava/lang/String;)V", {"x"}) != CallResult::NotFound)
            ++wrong;
    }
    return wrong;
}

// One host call from a thread the VM has never seen (attached, then detached at its end).
JNIEXPORT jboolean JNICALL Java_org_salon_test_NativeHooks_hostCallFromNativeThread(JNIEnv*, jclass) {
    bool ok = false;
    std::thread t([&ok] { ok = HostBridge::current().call(HostMethod::showMore); });
    t.join();
    return ok ? JNI_TRUE : JNI_FALSE;
}

// A call whose host method throws: it must come back cleared.
JNIEXPORT jint JNICALL Java_org_salon_test_NativeHooks_callThatThrows(JNIEnv* env, jclass, jstring screen) {
    const auto r = eng::jni::callStatic(host_class::Analytics, "sendScreen", "(Ljava/lang/String;)V", {text(env, screen)});
    return static_cast<jint>(r);
}

// A text through the VM and back (new string, then its UTF-8).
JNIEXPORT jstring JNICALL Java_org_salon_test_NativeHooks_roundTrip(JNIEnv* env, jclass, jbyteArray utf8) {
    const jsize n = env->GetArrayLength(utf8);
    std::string bytes(static_cast<size_t>(n), '\0');
    if (n > 0) env->GetByteArrayRegion(utf8, 0, n, reinterpret_cast<jbyte*>(&bytes[0]));
    if (env->ExceptionCheck()) return nullptr;
    return eng::jni::newString(env, bytes);
}

JNIEXPORT jstring JNICALL Java_org_salon_test_NativeHooks_writableDir(JNIEnv* env, jclass) {
    return eng::jni::newString(env, eng::assets::writableDir());
}

JNIEXPORT jint JNICALL Java_org_salon_test_NativeHooks_assetRootCount(JNIEnv*, jclass) {
    return static_cast<jint>(eng::assets::roots().size());
}

}  // extern "C"
