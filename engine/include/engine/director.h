// The Director owns the frame: input dispatch, actions, updates, timers, the scene
// change asked for during the previous frame, drawing. Platforms never drive it: they
// drive eng::Host (host.h), which queues their input events here and steps one frame
// per host frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/action_manager.h"
#include "engine/geometry.h"
#include "engine/layer.h"
#include "engine/scheduler.h"
#include "engine/touch.h"

namespace eng {

class AudioEngine;
class Renderer;
class Menu;
class ImageButton;
class Settings;
struct Image;

// A scene that shows the change from one scene to another. The round fade of d seconds
// fades the old scene to black over d/2, swaps, and fades the new one in over d/2.
class TransitionFade final : public Scene {
public:
    static TransitionFade* create(float duration, Scene* next, Color3B color = Color3B::black()) {
        return eng::create<TransitionFade>(duration, next, color);
    }
    bool init(float duration, Scene* next, Color3B color);
    Scene* incoming() const { return in_.get(); }
    float duration() const { return duration_; }

    void visit(RenderContext& ctx, const Affine& parentToWorld, uint8_t parentOpacity,
               Color3B parentColor) override;

protected:
    TransitionFade() = default;
    ENG_CREATE_FRIEND;

private:
    friend class Director;
    RefPtr<Scene> in_, out_;
    float duration_ = 0;
    double elapsed_ = 0;
    Color3B color_;
};

class Director {
public:
    static Director& instance();

    // --- services ---------------------------------------------------------------------
    // The renderer frames are drawn with. Textures are made on the texture cache's
    // (TextureCache::setRenderer); eng::Host gives both the same one.
    void setRenderer(Renderer* r);
    Renderer* renderer() const { return renderer_; }
    void setAudio(AudioEngine* a) { audio_ = a; }
    AudioEngine& audio() const;  // a silent recorder when none was set
    void setSettings(Settings* s) { settings_ = s; }
    Settings& settings() const;  // an in-memory store when none was set

    Scheduler& scheduler() { return scheduler_; }
    ActionManager& actionManager() { return actions_; }

    // --- view ---------------------------------------------------------------------------
    // The frame in pixels; the design space (768 x 1024 unless set) is stretched over it.
    void setFrameSize(int w, int h);
    Size frameSize() const { return frame_; }
    // Pixels actually drawn (a desktop window of another size than the frame the engine
    // sees); 0 x 0 = the frame size.
    void setDrawableSize(int w, int h) { drawable_ = Size(static_cast<float>(w), static_cast<float>(h)); }
    void setDesignSize(Size s) { design_ = s; }
    Size designSize() const { return design_; }  // what layers and scenes span
    Size winSize() const { return design_; }
    Vec2 viewToDesign(Vec2 viewPixels) const;  // view: top-left origin, y down
    Vec2 designToView(Vec2 design) const;

    // --- scenes -------------------------------------------------------------------------
    void runWithScene(Scene* s);
    // Takes effect at the start of the next frame. A TransitionFade runs the change.
    void replaceScene(Scene* s);
    Scene* runningScene() const { return running_.get(); }
    // The scene that is (or will be, after a pending change) current for the game.
    Scene* currentScene() const;
    bool inTransition() const;

    // --- the frame ----------------------------------------------------------------------
    // The longest step a frame takes: a larger dt (a host resumed after minutes) advances
    // the game by this much; a negative or non-finite dt by nothing.
    static constexpr float kMaxStepSeconds = 0.25f;
    // One frame. Objects handed to the autorelease pool live until its very end (after
    // drawing), whatever happens during it.
    void step(float dt);
    // Draws the running scene (step calls it; hosts that draw twice may call it again).
    void drawScene();
    // When stopped, step() changes nothing and draws nothing (background).
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    uint64_t frameCount() const { return frames_; }
    double time() const { return time_; }
    float frameInterval() const { return interval_; }
    void setFrameInterval(float s) { interval_ = s; }
    void setClearColor(Color4F c) { clear_ = c; }

    // --- input ----------------------------------------------------------------------------
    // Kept as it is until the next step, which turns a touch's view pixels into design
    // space and dispatches it.
    void queueInput(const InputEvent& e) { queue_.push_back(e); }

    // Registration of input receivers (layers and menus call these).
    void registerTouchLayer(Layer* l);
    void unregisterTouchLayer(Layer* l);
    void registerKeyLayer(Layer* l);
    void unregisterKeyLayer(Layer* l);
    void registerMenu(Menu* m);
    void unregisterMenu(Menu* m);

    // --- notifications (one thread; observers are called in registration order) --------
    void addObserver(const std::string& name, const void* owner, std::function<void()> fn);
    void removeObservers(const void* owner);
    void postNotification(const std::string& name);

    // The graphics context was lost and a new one is current: every handle of the
    // renderer goes stale, then textures are uploaded again and render targets made
    // again (empty). Nodes keep their Texture objects.
    void graphicsContextLost();

    // Tears every scene, timer, action and queued input down (tests, shutdown).
    void reset();

private:
    Director() = default;

    void dispatchInput();
    void dispatchTouch(const InputEvent& e, Vec2 location);
    void applyPendingScene();
    void setRunning(Scene* s);

    Renderer* renderer_ = nullptr;
    AudioEngine* audio_ = nullptr;
    Settings* settings_ = nullptr;
    mutable std::unique_ptr<AudioEngine> silentAudio_;
    mutable std::unique_ptr<Settings> memorySettings_;
    Scheduler scheduler_;
    ActionManager actions_;
    Size frame_{768, 1024};
    Size drawable_{0, 0};
    Size design_{768, 1024};
    RefPtr<Scene> running_;
    RefPtr<Scene> pending_;
    bool animating_ = true;
    uint64_t frames_ = 0;
    double time_ = 0;
    float interval_ = 1.0f / 60;
    Color4F clear_{0, 0, 0, 1};

    std::vector<InputEvent> queue_;
    struct ActiveTouch {
        Touch touch;
        RefPtr<Menu> menu;            // the menu that claimed it
        RefPtr<ImageButton> button;   // the button it began on
        bool toLayers = false;        // layers saw it begin
    };
    std::vector<ActiveTouch> touches_;
    std::vector<Layer*> touchLayers_;  // in the order their touch was switched on
    std::vector<Layer*> keyLayers_;
    std::vector<Menu*> menus_;
    struct Observer {
        std::string name;
        const void* owner;
        std::function<void()> fn;
    };
    std::vector<Observer> observers_;
};

}  // namespace eng
