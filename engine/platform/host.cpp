// The host object: services attached on the first surface, entry points forwarded, and
// the one shutdown order every host shares.
#include "engine/host.h"

#include "engine/application.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/text.h"
#include "engine/texture.h"

namespace eng {

namespace {
// Collects the renderer, audio and settings, hands them to the Director when the first surface
// appears, and passes surface, frame, input and pause calls on to the entry functions. The setters
// work only until that surface; whatever is still unset then gets a default. The host owns the
// three services while the Director is given plain pointers, so shutdown clears those pointers
// before it destroys the objects, and leaves the host unattached again.
Host* g_host = nullptr;
}

Host::Host() {
    if (g_host) ENG_LOGW("a second host object replaces the first");
    g_host = this;
}

Host::~Host() {
    shutdown();
    if (g_host == this) g_host = nullptr;
}

void Host::setRenderer(std::unique_ptr<Renderer> renderer) {
    // Once attached, the Director has a raw pointer to the current renderer, and replacing it here
    // would leave that pointer dangling.
    if (attached_) {
        ENG_LOGW("host: the renderer is set before the first surface; ignored");
        return;
    }
    renderer_ = std::move(renderer);
}

void Host::setAudio(std::unique_ptr<AudioEngine> audio) {
    if (attached_) {
        ENG_LOGW("host: the audio is set before the first surface; ignored");
        return;
    }
    audio_ = std::move(audio);
}

void Host::setSettings(std::unique_ptr<Settings> settings) {
    if (attached_) {
        ENG_LOGW("host: the settings are set before the first surface; ignored");
        return;
    }
    settings_ = std::move(settings);
}

void Host::attach() {
    if (!renderer_) renderer_ = createNullRenderer();
    if (!audio_) audio_ = std::make_unique<RecordingAudio>();
    if (!settings_) settings_ = std::make_unique<Settings>(assets::writablePath("settings.txt"));
    Director& d = Director::instance();
    d.setRenderer(renderer_.get());
    d.setAudio(audio_.get());
    d.setSettings(settings_.get());
    // A re-created surface has a new context: every handle is stale, so the renderer
    // starts again and every texture and target is made again in place.
    entry::setGraphicsRestoreHooks([] { Director::instance().graphicsContextLost(); }, {});
    attached_ = true;
}

void Host::surfaceCreated(int width, int height) {
    // The first surface attaches; a later one, after a lost context, keeps the same services and
    // is just passed on.
    if (!attached_) attach();
    entry::surfaceCreated(width, height);
}

void Host::frame(float dt) { entry::frame(dt); }

void Host::touchDown(int id, float x, float y) { entry::touchDown(id, x, y); }
void Host::touchMove(int id, float x, float y) { entry::touchMove(id, x, y); }
void Host::touchUp(int id, float x, float y) { entry::touchUp(id, x, y); }
void Host::touchCancel(int id, float x, float y) { entry::touchCancel(id, x, y); }
void Host::backKey() { entry::backKey(); }

void Host::pause() {
    // Before launch a pause is dropped, not remembered. The flag also pairs the calls: two pauses
    // in a row pass on one, and a single resume ends it.
    if (paused_ || !entry::isLaunched()) return;
    paused_ = true;
    entry::pause();
}

void Host::resume() {
    if (!paused_) return;
    paused_ = false;
    entry::resume();
}

bool Host::isLaunched() const { return entry::isLaunched(); }

void Host::shutdown() {
    // With nothing held there is nothing to do, as when the destructor follows an explicit
    // shutdown.
    if (!attached_ && !renderer_ && !audio_ && !settings_) return;
    // The application ends while all three services still exist; the texture cache and the pool
    // are emptied next, before the renderer is destroyed.
    entry::shutdown();
    TextureCache::instance().clear();
    drainAutoreleasePool();
    if (settings_) settings_->flush();
    Director& d = Director::instance();
    d.setRenderer(nullptr);
    d.setAudio(nullptr);
    d.setSettings(nullptr);
    entry::setGraphicsRestoreHooks({}, {});
    renderer_.reset();
    audio_.reset();
    settings_.reset();
    image::flushDecodedCache();
    image::clearCache();
    text::clearCaches();
    attached_ = false;
    paused_ = false;
}

}  // namespace eng
