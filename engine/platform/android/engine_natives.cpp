// The engine's JNI surface: library load and the natives of the engine's Java class,
// whose package the application names when it builds the library (ENGINE_JAVA_PACKAGE,
// org.salon.engine for this game: org.salon.engine.EngineLib).
//
//   static native void nativeSetPaths(String[] assetRoots, String writableDir)
//       (a path holding U+0000 is refused with a log line; an empty folder keeps the one set)
//   static native void nativeSurfaceCreated(int width, int height)
//   static native void nativeFrame(float seconds)
//   static native void nativeTouchDown(int id, float x, float y)   (also Move, Up, Cancel)
//   static native void nativeBackKey()
//   static native void nativePause()
//   static native void nativeResume()
//   static native int  nativeDeviceLanguage()
//
// and the Java methods it calls: static String deviceLanguage(), static void
// showMessageBox(String title, String text). Touches are in view pixels, top-left origin.
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/android_host.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/texture.h"
#include "engine/jni_support.h"

// The C name of a native of the engine's class: Java_<package with _>_EngineLib_<name>.
#define ENGINE_NATIVE_CAT2(a, b) a##b
#define ENGINE_NATIVE_CAT(a, b) ENGINE_NATIVE_CAT2(a, b)
#define ENGINE_NATIVE(name) ENGINE_NATIVE_CAT(ENGINE_JNI_PREFIX, name)

namespace eng::android {

const char* const kEngineLibClass = ENGINE_JNI_CLASS;

namespace {

struct HostState {
    std::mutex lock;  // guards `queued` and `renderThread`
    std::vector<std::function<void()>> queued;
    std::thread::id renderThread;
    bool haveRenderThread = false;

    std::function<std::unique_ptr<Renderer>()> rendererFactory;
    std::function<void(HostDesc&)> application;
    // Given by nativeSetPaths before the first surface: they go into the description.
    std::vector<std::string> roots;
    std::string writableDir;
    std::unique_ptr<Host> host;  // made on the first surface
};

HostState& state() {
    static HostState* h = new HostState();  // lives as long as the library
    return *h;
}

void becomeRenderThread() {
    std::lock_guard<std::mutex> g(state().lock);
    state().renderThread = std::this_thread::get_id();
    state().haveRenderThread = true;
}

// The engine's host for the JNI library, made on the first surface from one description:
// the application the game's library set, the paths nativeSetPaths gave, the device
// language and message box through Java, the renderer from the factory (none: the null
// renderer), recording audio (no Android sound backend in this build: calls are kept,
// nothing is heard) and settings.txt in the writable directory.
// Runs `fn` on the host once there is one (before the first surface nothing listens).
template <class F>
void withHost(F fn) {
    if (state().host) fn(*state().host);
}

Host& ensureHost() {
    HostState& h = state();
    if (!h.host) {
        HostDesc desc;
        if (h.application) h.application(desc);
        desc.assetRoots = std::move(h.roots);
        desc.writableDir = std::move(h.writableDir);
        desc.language = [] { return jni::callStaticString(kEngineLibClass, "deviceLanguage").value_or(""); };
        desc.messageBox = [](const std::string& title, const std::string& text) {
            const auto r = jni::callStatic(kEngineLibClass, "showMessageBox", "(Ljava/lang/String;Ljava/lang/String;)V",
                                           {title, text});
            if (r != jni::CallResult::Done) ENG_LOGI("message box: %s: %s", title.c_str(), text.c_str());
        };
        if (h.rendererFactory) desc.renderer = h.rendererFactory();
        h.host = std::make_unique<Host>(std::move(desc));
    }
    return *h.host;
}

}  // namespace

// A touch in the view's pixels (top-left origin), handed to the host as it is.
static void touch(InputEvent::Kind kind, int id, float x, float y) {
    runOnRenderThread([=] { withHost([&](Host& h) { h.input(InputEvent::touch(kind, id, {x, y})); }); });
}

void runOnRenderThread(std::function<void()> fn) {
    HostState& h = state();
    {
        std::lock_guard<std::mutex> g(h.lock);
        if (h.haveRenderThread && h.renderThread != std::this_thread::get_id()) {
            h.queued.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

void runQueued() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> g(state().lock);
        work.swap(state().queued);
    }
    for (auto& fn : work) fn();
}

void setRendererFactory(std::function<std::unique_ptr<Renderer>()> factory) {
    state().rendererFactory = std::move(factory);
}

void setApplication(std::function<void(HostDesc&)> describe) { state().application = std::move(describe); }

}  // namespace eng::android

using namespace eng;

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    jni::setVM(vm);
    return JNI_VERSION_1_4;
}

JNIEXPORT void JNICALL ENGINE_NATIVE(nativeSetPaths)(JNIEnv* env, jclass, jobjectArray roots,
                                                                       jstring writableDir) {
    std::vector<std::string> list;
    const jsize n = roots ? env->GetArrayLength(roots) : 0;
    for (jsize i = 0; i < n; ++i) {
        auto* s = static_cast<jstring>(env->GetObjectArrayElement(roots, i));
        if (jni::clearException(env)) break;
        if (s) {
            list.push_back(jni::toString(env, s));
            env->DeleteLocalRef(s);
        }
    }
    std::string dir = jni::toString(env, writableDir);
    android::runOnRenderThread([list = std::move(list), dir = std::move(dir)]() mutable {
        // A Java string may hold U+0000, where every system call would cut the path and
        // work on another folder than the one named: such a path is refused.
        auto refused = [](const std::string& path, const char* what) {
            if (path.find('\0') == std::string::npos) return false;
            ENG_LOGW("%s %s refused: it holds a NUL character", what, logQuote(path).c_str());
            return true;
        };
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::string& root) { return refused(root, "asset root"); }),
                   list.end());
        const bool takeDir = !dir.empty() && !refused(dir, "writable folder");
        android::HostState& h = android::state();
        if (!h.host) {  // the usual order: into the description of the first surface's host
            h.roots = std::move(list);
            if (takeDir) h.writableDir = std::move(dir);
            return;
        }
        // Paths given again once the game runs (the host re-created its activity) apply
        // at once: the asset lookup and the writable folder are read at each use.
        assets::setRoots(std::move(list));
        if (takeDir) assets::setWritableDir(std::move(dir));
    });
}

JNIEXPORT void JNICALL ENGINE_NATIVE(nativeSurfaceCreated)(JNIEnv*, jclass, jint width, jint height) {
    android::becomeRenderThread();
    android::runQueued();
    android::ensureHost().surfaceCreated(width, height);
}

JNIEXPORT void JNICALL ENGINE_NATIVE(nativeFrame)(JNIEnv*, jclass, jfloat seconds) {
    android::becomeRenderThread();
    android::runQueued();
    // A host without a clock (or a broken one) gets the frame interval.
    const float dt = std::isfinite(seconds) && seconds > 0 ? seconds : Director::instance().frameInterval();
    android::withHost([&](Host& h) { h.frame(dt); });
}

JNIEXPORT void JNICALL ENGINE_NATIVE(nativeTouchDown)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    android::touch(InputEvent::Kind::TouchBegan, id, x, y);
}
JNIEXPORT void JNICALL ENGINE_NATIVE(nativeTouchMove)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    android::touch(InputEvent::Kind::TouchMoved, id, x, y);
}
JNIEXPORT void JNICALL ENGINE_NATIVE(nativeTouchUp)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    android::touch(InputEvent::Kind::TouchEnded, id, x, y);
}
JNIEXPORT void JNICALL ENGINE_NATIVE(nativeTouchCancel)(JNIEnv*, jclass, jint id, jfloat x, jfloat y) {
    android::touch(InputEvent::Kind::TouchCancelled, id, x, y);
}
JNIEXPORT void JNICALL ENGINE_NATIVE(nativeBackKey)(JNIEnv*, jclass) {
    android::runOnRenderThread([] { android::withHost([](Host& h) { h.input(InputEvent::back()); }); });
}
JNIEXPORT void JNICALL ENGINE_NATIVE(nativePause)(JNIEnv*, jclass) {
    android::runOnRenderThread([] { android::withHost([](Host& h) { h.pause(); }); });
}
JNIEXPORT void JNICALL ENGINE_NATIVE(nativeResume)(JNIEnv*, jclass) {
    android::runOnRenderThread([] { android::withHost([](Host& h) { h.resume(); }); });
}

JNIEXPORT jint JNICALL ENGINE_NATIVE(nativeDeviceLanguage)(JNIEnv*, jclass) {
    Application* app = Application::instance();
    return app ? app->deviceLanguage() : -1;
}

}  // extern "C"
