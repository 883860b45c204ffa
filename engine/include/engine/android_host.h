// The Android host platform's public side: what the game's own natives (its JNI glue)
// share with the engine's natives of the class <ENGINE_JAVA_PACKAGE>.EngineLib (the
// package is the application's, given when the library is built).
//
// The rendering thread is the thread that last created the surface or drew a frame.
// Everything the engine and the game do runs there; a native called on another thread
// (a host that delivers touches or callbacks on its UI thread) is queued and runs at
// the start of the next frame.
#pragma once

#include <functional>
#include <memory>

namespace eng {
class Renderer;
struct HostDesc;
}

namespace eng::android {

// Java side of the engine: the class holding the natives, the device-language query
// ("()Ljava/lang/String;") and the message box ("(Ljava/lang/String;Ljava/lang/String;)V").
extern const char* const kEngineLibClass;  // "org/salon/engine/EngineLib" for this game

// Runs `fn` now when called on the rendering thread (or before there is one), else at
// the start of the next frame on the rendering thread.
void runOnRenderThread(std::function<void()> fn);
// Runs what other threads queued (the frame native calls it first).
void runQueued();

// How the first surface gets its renderer; the default draws nothing (the null renderer).
void setRendererFactory(std::function<std::unique_ptr<Renderer>()> factory);
// What the application puts into the host description made on the first surface: its
// organisation, name and factory (the game's library sets it when it is loaded).
void setApplication(std::function<void(HostDesc&)> describe);

}  // namespace eng::android
