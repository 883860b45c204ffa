// The Director: one frame = input, actions, updates, timers, drawing; scene changes at
// the start of the next frame; the round-fade transition.
#include "engine/director.h"

#include <algorithm>
#include <cmath>

#include "engine/action.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/render_texture.h"
#include "engine/texture.h"
#include "engine/renderer.h"
#include "engine/settings.h"

namespace eng {

// --- TransitionFade ------------------------------------------------------------------------

bool TransitionFade::init(float duration, Scene* next, Color3B color) {
    // Refusing a null next scene here is what lets setRunning, applyPendingScene and step use in_
    // without a test.
    if (!Scene::init() || !next) return false;
    // A negative duration counts as 0: half is then 0 too, and the first step passes midpoint and
    // end together.
    duration_ = std::max(0.0f, duration);
    in_ = next;
    color_ = color;
    return true;
}

void TransitionFade::visit(RenderContext& ctx, const Affine& parentToWorld, uint8_t parentOpacity,
                           Color3B parentColor) {
    const double half = duration_ / 2.0;
    // out_ is empty past the midpoint, and from the start when the transition is the first scene
    // run; the incoming scene is then the one shown throughout.
    const bool firstHalf = elapsed_ < half && out_;
    Scene* shown = firstHalf ? out_.get() : in_.get();
    if (shown) shown->visit(ctx, parentToWorld, parentOpacity, parentColor);
    if (!ctx.renderer) return;
    // The cover's opacity rises to 1 at the midpoint and falls back to 0. With a duration of 1,
    // elapsed 0.25 gives 0.25 / 0.5 = 0.5, and 0.75 gives 1 - 0.25 / 0.5 = 0.5, both alpha 128.
    // Without an outgoing scene the second formula also runs before the midpoint and exceeds 1 (2
    // at elapsed 0), so the clamp below holds the cover opaque until then. A half of 0 must not
    // reach the division.
    double k = half > 0 ? (firstHalf ? elapsed_ / half : 1.0 - (elapsed_ - half) / half) : 0.0;
    k = std::clamp(k, 0.0, 1.0);
    const uint8_t a = static_cast<uint8_t>(k * 255.0 + 0.5);
    if (a == 0) return;
    const Size s = Director::instance().designSize();
    Quad q{};
    const Vec2 p[4] = {parentToWorld.apply({0, 0}), parentToWorld.apply({s.width, 0}),
                       parentToWorld.apply({0, s.height}), parentToWorld.apply({s.width, s.height})};
    // Same corner order as p above. The blend is premultiplied, so the loop scales each colour
    // channel by the alpha: 200 at alpha 128 becomes 200 * 128 / 255 = 100.
    Vertex* v[4] = {&q.bl, &q.br, &q.tl, &q.tr};
    for (int i = 0; i < 4; ++i) {
        *v[i] = Vertex{p[i].x, p[i].y, 0, 0, static_cast<uint8_t>(color_.r * a / 255),
                       static_cast<uint8_t>(color_.g * a / 255), static_cast<uint8_t>(color_.b * a / 255), a};
    }
    ctx.renderer->drawQuads(TextureId{}, BlendFunc::premultiplied(), Shader::Color, &q, 1);
}

// --- Director ---------------------------------------------------------------------------------

Director& Director::instance() {
    // Never destroyed: nodes released during static destruction still find it.
    static Director* d = new Director();
    return *d;
}

void Director::setRenderer(Renderer* r) { renderer_ = r; }

AudioEngine& Director::audio() const {
    if (audio_) return *audio_;
    if (!silentAudio_) silentAudio_ = std::make_unique<RecordingAudio>(false);
    return *silentAudio_;
}

Settings& Director::settings() const {
    if (settings_) return *settings_;
    if (!memorySettings_) memorySettings_ = std::make_unique<Settings>("");
    return *memorySettings_;
}

void Director::setFrameSize(int w, int h) {
    // At least 1 on each side, because viewToDesign divides by both.
    frame_ = Size(static_cast<float>(std::max(1, w)), static_cast<float>(std::max(1, h)));
}

Vec2 Director::viewToDesign(Vec2 px) const {
    // View y runs down and design y runs up, hence the flip. With a 384x512 frame and a 768x1024
    // design, view (96, 128) becomes (192, (512 - 128) * 2) = (192, 768); designToView takes that
    // back to (96, 128).
    return {px.x * design_.width / frame_.width, (frame_.height - px.y) * design_.height / frame_.height};
}

Vec2 Director::designToView(Vec2 d) const {
    return {d.x * frame_.width / design_.width, frame_.height - d.y * frame_.height / design_.height};
}

void Director::runWithScene(Scene* s) {
    if (!s) return;
    // Only the very first scene starts at once; a later one waits for the next step like any
    // replacement.
    if (running_) {
        replaceScene(s);
        return;
    }
    setRunning(s);
}

void Director::setRunning(Scene* s) {
    // Holds the new scene while the old one's onExit and cleanup run, since they may drop other
    // references to it.
    RefPtr<Scene> keep(s);
    bool replaced = false;
    if (running_ && running_ != s) {
        running_->onExit();
        running_->cleanup();
        replaced = true;
    }
    running_ = keep;
    // Trimmed only after running_ has let go of the old scene, so textures that just it was using
    // can be freed.
    if (replaced) TextureCache::instance().trim(TextureCache::kTextureBudget);
    if (auto* t = dynamic_cast<TransitionFade*>(s)) {
        // The new scene enters, and its timers and actions run, from the transition's start.
        t->onEnter();
        t->in_->onEnter();
    } else if (!s->isRunning()) {
        s->onEnter();
    }
}

void Director::replaceScene(Scene* s) {
    // Only the latest request is kept: a second call before the next step replaces the first. The
    // running scene is left in place until then, so a handler can call this from inside it.
    if (s) pending_ = s;
}

Scene* Director::currentScene() const {
    // A requested scene already counts as current, and a transition is answered by the scene it
    // leads to, so callers don't get the transition itself.
    if (pending_) {
        if (auto* t = dynamic_cast<TransitionFade*>(pending_.get())) return t->incoming();
        return pending_.get();
    }
    if (auto* t = dynamic_cast<TransitionFade*>(running_.get())) return t->incoming();
    return running_.get();
}

bool Director::inTransition() const { return dynamic_cast<TransitionFade*>(running_.get()) != nullptr; }

void Director::applyPendingScene() {
    // A change asked for during a transition stays pending until step has put the incoming scene
    // in its place.
    if (!pending_ || inTransition()) return;
    RefPtr<Scene> next = pending_;
    pending_.reset();
    if (auto* t = dynamic_cast<TransitionFade*>(next.get())) {
        // The outgoing scene stays on show (and running) until the midpoint.
        t->out_ = running_;
        running_ = next;
        t->onEnter();
        t->in_->onEnter();
        // Touches held across the change are forgotten; their later moves and ends find no entry
        // in dispatchTouch and are ignored.
        touches_.clear();
        return;
    }
    setRunning(next.get());
}

void Director::step(float dt) {
    if (!animating_) return;
    // A host woken after a long pause (a hidden tab, a suspended app) must not run
    // actions and timers through one enormous frame; a broken clock gives no time.
    dt = std::isfinite(dt) ? std::clamp(dt, 0.0f, kMaxStepSeconds) : 0.0f;
    ++frames_;
    time_ += dt;
    scheduler_.beginFrame(frames_);
    actions_.beginFrame(frames_);

    // Before input, so that events queued since the last frame go to the new scene after a plain
    // change.
    applyPendingScene();
    if (inTransition())
        queue_.clear();  // no input while a transition runs
    else
        dispatchInput();
    actions_.update(dt);
    scheduler_.runUpdates(dt);
    scheduler_.runTimers(dt);

    bool trimAfterDrain = false;
    if (auto* t = dynamic_cast<TransitionFade*>(running_.get())) {
        t->elapsed_ += dt;
        const double half = t->duration_ / 2.0;
        // The small tolerance absorbs rounding in the summed frame times, which could otherwise
        // delay the midpoint by a frame. This test and the one for the end can both pass in one
        // step.
        if (t->out_ && t->elapsed_ + 1e-6 >= half) {
            // Midpoint: the old scene is no longer shown and goes away.
            RefPtr<Scene> out = t->out_;
            // The local reference keeps the scene alive through onExit and cleanup, and is dropped
            // before the pool is drained.
            t->out_.reset();
            out->onExit();
            out->cleanup();
            out.reset();
            // What the old scene handed to the pool goes at the frame's end, with the
            // pool; its textures are trimmed after that.
            trimAfterDrain = true;
        }
        if (t->elapsed_ + 1e-6 >= t->duration_) {
            // Taken before running_ is assigned, because that may destroy the transition and its
            // in_ with it; t must not be used afterwards. The scene entered when the transition
            // began, so it gets no second onEnter.
            RefPtr<Scene> in = t->in_;
            t->onExit();
            running_ = in;
        }
    }

    drawScene();
    drainAutoreleasePool();
    if (trimAfterDrain) TextureCache::instance().trim(TextureCache::kTextureBudget);
}

void Director::drawScene() {
    if (!renderer_) return;
    // The drawable size sets only the pixel resolution; until both its sides are known the frame
    // size serves. Scenes draw in design units either way.
    const Size px = drawable_.width > 0 && drawable_.height > 0 ? drawable_ : frame_;
    renderer_->beginFrame(static_cast<int>(px.width), static_cast<int>(px.height), design_, clear_);
    if (running_) {
        RenderContext ctx{renderer_, Rect(0, 0, design_.width, design_.height)};
        running_->visit(ctx, Affine::identity(), 255, Color3B::white());
    }
    renderer_->endFrame();
}

// --- input ------------------------------------------------------------------------------------

void Director::dispatchInput() {
    std::vector<InputEvent> events;
    // Events that a handler queues land in the emptied queue_ and wait for the next step, leaving
    // this loop's list unchanged.
    events.swap(queue_);
    for (const InputEvent& e : events) {
        if (inTransition()) break;  // a handler may have started a change; drop the rest
        if (!e.isTouch()) {
            // Every layer whose key input is on at the start of the event.
            std::vector<RefPtr<Layer>> layers(keyLayers_.begin(), keyLayers_.end());
            // The copied list holds references, so a handler may unregister or release layers; the
            // running test skips those that an earlier handler took off the stage.
            for (auto& l : layers)
                if (l->isRunning()) l->onKeyBack();
        } else {
            dispatchTouch(e, viewToDesign(e.view));
        }
    }
}

void Director::dispatchTouch(const InputEvent& e, Vec2 location) {
    // The entry found here records who took the touch when it began, a menu button or the layers;
    // later events of that id go to the same side, wherever the finger moves.
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const ActiveTouch& t) { return t.touch.id == e.id; });
    std::vector<RefPtr<Layer>> layers(touchLayers_.begin(), touchLayers_.end());
    auto deliver = [&](const Touch& t, void (Layer::*fn)(const std::vector<Touch>&)) {
        const std::vector<Touch> set{t};
        for (auto& l : layers)
            if (l->isRunning()) ((*l).*fn)(set);
    };

    if (e.kind == InputEvent::Kind::TouchBegan) {
        if (it != touches_.end()) {
            // The same id is still down: its end was lost (a pointer released outside the
            // view, a dropped cancel). Whoever saw it begin hears it cancelled first.
            ActiveTouch stale = *it;
            // Erased before any callback, as a handler may change touches_ and invalidate the
            // iterator; only the copy is used from here on.
            touches_.erase(it);
            if (stale.menu)
                stale.button->unselect();
            else if (stale.toLayers)
                deliver(stale.touch, &Layer::onTouchesCancelled);
        }
        ActiveTouch at;
        at.touch = Touch{e.id, location, location, location};
        // Menus first, topmost (last registered) first.
        for (auto m = menus_.rbegin(); m != menus_.rend(); ++m) {
            if (ImageButton* b = (*m)->buttonAt(location)) {
                at.menu = *m;
                at.button = b;
                b->select();
                break;
            }
        }
        // A touch that a button takes is never heard by the layers.
        at.toLayers = !at.menu;
        touches_.push_back(at);
        if (at.toLayers) deliver(at.touch, &Layer::onTouchesBegan);
        return;
    }
    if (it == touches_.end()) return;  // began while input was off (a transition): ignore
    // Worked on as a copy, and stored or erased before delivery, for the same reason as the stale
    // touch above.
    ActiveTouch at = *it;
    at.touch.previousLocation = at.touch.location;
    at.touch.location = location;
    if (e.kind == InputEvent::Kind::TouchMoved) {
        *it = at;
        // Sliding off the button releases it and sliding back presses it again, without ending the
        // touch.
        if (at.menu) {
            if (at.button->hit(location) && at.button->isEnabled())
                at.button->select();
            else
                at.button->unselect();
        } else if (at.toLayers) {
            deliver(at.touch, &Layer::onTouchesMoved);
        }
        return;
    }
    touches_.erase(it);
    if (at.menu) {
        // The button fires only if the finger lifts over it while it is enabled and its menu is
        // still running; a cancelled touch just unselects it.
        const bool over = at.button->hit(location) && at.button->isEnabled() && at.menu->isRunning();
        at.button->unselect();
        if (over && e.kind == InputEvent::Kind::TouchEnded) at.button->activate();
    } else if (at.toLayers) {
        deliver(at.touch, e.kind == InputEvent::Kind::TouchEnded ? &Layer::onTouchesEnded : &Layer::onTouchesCancelled);
    }
}

void Director::registerTouchLayer(Layer* l) {
    // A layer listed twice would hear each touch twice. Delivery follows the order of
    // registration.
    if (std::find(touchLayers_.begin(), touchLayers_.end(), l) == touchLayers_.end()) touchLayers_.push_back(l);
}
void Director::unregisterTouchLayer(Layer* l) {
    touchLayers_.erase(std::remove(touchLayers_.begin(), touchLayers_.end(), l), touchLayers_.end());
}
void Director::registerKeyLayer(Layer* l) {
    if (std::find(keyLayers_.begin(), keyLayers_.end(), l) == keyLayers_.end()) keyLayers_.push_back(l);
}
void Director::unregisterKeyLayer(Layer* l) {
    keyLayers_.erase(std::remove(keyLayers_.begin(), keyLayers_.end(), l), keyLayers_.end());
}
void Director::registerMenu(Menu* m) {
    // Order matters here: dispatchTouch asks the last registered menu first.
    if (std::find(menus_.begin(), menus_.end(), m) == menus_.end()) menus_.push_back(m);
}
void Director::unregisterMenu(Menu* m) { menus_.erase(std::remove(menus_.begin(), menus_.end(), m), menus_.end()); }

// --- notifications ----------------------------------------------------------------------------

void Director::addObserver(const std::string& name, const void* owner, std::function<void()> fn) {
    // Duplicates are kept, so an owner that registers twice for a name is called twice.
    observers_.push_back({name, owner, std::move(fn)});
}

void Director::removeObservers(const void* owner) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&](const Observer& o) { return o.owner == owner; }),
                     observers_.end());
}

void Director::postNotification(const std::string& name) {
    // Callbacks may add or remove observers, which would upset a loop over observers_ itself; such
    // changes count from the next post.
    const std::vector<Observer> copy = observers_;
    for (const Observer& o : copy)
        if (o.name == name) o.fn();
}

void Director::graphicsContextLost() {
    if (!renderer_) return;
    renderer_->contextLost();
    TextureCache::instance().reloadAll();
    RenderTexture::recreateAll();
}

void Director::reset() {
    queue_.clear();
    touches_.clear();
    pending_.reset();
    if (running_) {
        RefPtr<Scene> s = running_;
        // Emptied before the exit calls, so currentScene answers null while the scene is being
        // taken down; s keeps it alive.
        running_.reset();
        if (auto* t = dynamic_cast<TransitionFade*>(s.get())) {
            // A transition can have two entered scenes. out_ is still set only before the
            // midpoint, while in_ has been entered since the start.
            if (t->out_) { t->out_->onExit(); t->out_->cleanup(); }
            t->in_->onExit();
            t->in_->cleanup();
        }
        if (s->isRunning()) s->onExit();
        s->cleanup();
    }
    drainAutoreleasePool();
    actions_.clear();
    scheduler_.clear();
    // A second drain, for what clearing the actions and the scheduler handed to the pool.
    drainAutoreleasePool();
    touchLayers_.clear();
    keyLayers_.clear();
    menus_.clear();
    observers_.clear();
    frames_ = 0;
    time_ = 0;
    scheduler_.beginFrame(0);  // what is made before the first step counts from frame 1
    actions_.beginFrame(0);
    animating_ = true;
    design_ = {768, 1024};
    // Zero means unknown, so drawScene falls back to the frame size. The frame size, renderer,
    // audio and settings survive a reset.
    drawable_ = {0, 0};
}

}  // namespace eng
