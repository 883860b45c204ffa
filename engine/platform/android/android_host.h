// The Android host platform: what the JNI natives of the engine class
// org.salon.engine.EngineLib need besides the entry points, and what the game's own
// natives share with them.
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
}

namespace eng::android {

// Java side of the engine: the class holding the natives, the device-language query
// ("()Ljava/lang/String;") and the message box ("(Ljava/lang/String;Ljava/lang/String;)V").
constexpr const char* kEngineLibClass = "org/salon/engine/EngineLib";

// Runs `fn` now when called on the rendering thread (or before there is one), else at
// the start of the next frame on the rendering thread.
void runOnRenderThread(std::function<void()> fn);
// Runs what other threads queued (the frame native calls it first).
void runQueued();

// How the first surface gets its renderer; the default draws nothing (the null renderer).
void setRendererFactory(std::function<std::unique_ptr<Renderer>()> factory);

}  // namespace eng::android
