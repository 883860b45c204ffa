// The host object: the description's services attached in one order, the application
// made and launched on the first surface, input queued, and the one teardown every host
// and test shares (the orders are stated in host.h).
#include "engine/host.h"

#include "engine/app_identity.h"
#include "engine/asset_groups.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/file_store.h"
#include "engine/font_source.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/text.h"
#include "engine/texture.h"

namespace eng {

HostDesc::HostDesc() = default;
HostDesc::~HostDesc() = default;
HostDesc::HostDesc(HostDesc&&) noexcept = default;
HostDesc& HostDesc::operator=(HostDesc&&) noexcept = default;

namespace {
// Collects the renderer, audio and settings, hands them to the Director when the first surface
// appears, and passes surface, frame, input and pause calls on to the entry functions. The setters
// work only until that surface; whatever is still unset then gets a default. The host owns the
// three services while the Director is given plain pointers, so shutdown clears those pointers
// before it destroys the objects, and leaves the host unattached again.
Host* g_host = nullptr;
}

Host* Host::current() { return g_host; }

Host::Host(HostDesc desc) {
    if (g_host) ENG_LOGW("host: a second host object replaces the first");
    g_host = this;
    attach(desc);
}

Host::~Host() {
    shutdown();
    if (g_host == this) g_host = nullptr;
}

void Host::give(HostDesc more) {
    if (surfaced_ || down_) {
        ENG_LOGW("host: services given after the first surface are refused; give them in the host description");
        return;
    }
    attach(more);
}

void Host::attach(HostDesc& d) {
    // 1. who the application is: every name below may be derived from it
    if (!d.organisation.empty() || !d.name.empty()) {
        if (!d.organisation.empty()) organisation_ = std::move(d.organisation);
        if (!d.name.empty()) name_ = std::move(d.name);
        setAppIdentity({organisation_, name_});
    }
    // 2-3. where lines go, then where files are and which of them are in
    if (d.logSink) {
        logSetSink(std::move(d.logSink));
        attachedLog_ = true;
    }
    if (!d.files && !name_.empty() && !attachedFiles_) {
        // The local store, its user folders named by the application.
        d.files = localFileStore(name_);
    }
    if (d.files) {
        setFileStore(std::move(d.files));
        attachedFiles_ = true;
    }
    if (d.assetGroups) {
        setAssetGroups(std::move(d.assetGroups));
        attachedGroups_ = true;
    }
    // 4-5. what is read and written through the store
    if (!d.assetRoots.empty()) assets::setRoots(std::move(d.assetRoots));
    if (!d.writableDir.empty()) assets::setWritableDir(std::move(d.writableDir));
    if (d.cacheDir) image::setDecodedCacheDir(*d.cacheDir);
    // 6. faces for the text
    if (d.fonts) {
        text::setFontSource(std::move(d.fonts));
        attachedFonts_ = true;
    }
    // 7. what the application asks the platform
    if (d.language) {
        Application::setLanguageCodeProvider(std::move(d.language));
        attachedLanguage_ = true;
    }
    if (d.messageBox) {
        Application::setMessageBoxHook(std::move(d.messageBox));
        attachedMessageBox_ = true;
    }
    // 8. drawing, sound, settings. Textures belong to the renderer that made them, so the
    // texture cache drops the old ones through the renderer still in place before a new one.
    Director& dir = Director::instance();
    if (d.renderer || !renderer_) {
        std::unique_ptr<Renderer> r = d.renderer ? std::move(d.renderer) : createNullRenderer();
        TextureCache::instance().setRenderer(r.get());
        dir.setRenderer(r.get());
        renderer_ = std::move(r);
    }
    if (d.audio || !audio_) {
        audio_ = d.audio ? std::move(d.audio) : std::make_unique<RecordingAudio>();
        dir.setAudio(audio_.get());
    }
    if (d.settings || !settings_) {
        // The writable folder is made ready (created, swept) before the store reads it;
        // the default store is the file there.
        assets::writableDir();
        settings_ = d.settings ? std::make_unique<Settings>(std::move(d.settings))
                               : std::make_unique<Settings>(assets::writablePath("settings.txt"));
        dir.setSettings(settings_.get());
    }
    // 9. what the first surface launches
    if (d.application) factory_ = std::move(d.application);
}

void Host::surfaceCreated(int width, int height) {
    if (down_) return;
    Director& d = Director::instance();
    if (surfaced_) {
        if (!launched_) return;
        // A re-created surface has a new context: every handle is stale, so the renderer
        // starts again and every texture and target is made again in place; then the game
        // hears that it is on screen again.
        d.graphicsContextLost();
        d.postNotification("event_come_to_foreground");
        return;
    }
    surfaced_ = true;
    d.setFrameSize(width, height);
    if (!factory_) {
        ENG_LOGE("host: surface created but the host description has no application; nothing to launch");
        return;
    }
    app_ = factory_();
    if (!app_) {
        ENG_LOGE("host: the application factory made no application");
        return;
    }
    launched_ = true;
    if (!app_->applicationDidFinishLaunching()) ENG_LOGE("host: the application failed to launch");
}

void Host::frame(float dt) {
    if (launched_) Director::instance().step(dt);
}

void Host::input(const InputEvent& event) {
    if (launched_) Director::instance().queueInput(event);
}

void Host::pause() {
    if (paused_ || !launched_) return;
    paused_ = true;
    app_->applicationDidEnterBackground();
}

void Host::resume() {
    if (!paused_ || !launched_) return;
    paused_ = false;
    app_->applicationWillEnterForeground();
}

void Host::shutdown() {
    if (down_) return;
    down_ = true;
    Director& d = Director::instance();
    // 1. the application and everything it made in the Director
    d.reset();
    app_.reset();
    launched_ = false;
    paused_ = false;
    // 2. textures go through the renderer that made them
    TextureCache::instance().clear();
    drainAutoreleasePool();
    // 3. what changed is stored
    if (settings_) settings_->flush();
    // 4. the services go
    TextureCache::instance().setRenderer(nullptr);
    d.setRenderer(nullptr);
    d.setAudio(nullptr);
    d.setSettings(nullptr);
    renderer_.reset();
    audio_.reset();
    settings_.reset();
    // 5. the process-wide caches
    image::flushDecodedCache();
    image::clearCache();
    text::clearCaches();
    // 6. the process-wide services back to the engine's defaults
    if (attachedFonts_) text::setFontSource(nullptr);
    if (attachedLanguage_) Application::setLanguageCodeProvider({});
    if (attachedMessageBox_) Application::setMessageBoxHook({});
    if (attachedLog_) logSetSink({});
    if (attachedGroups_) setAssetGroups(nullptr);
    if (attachedFiles_) setFileStore(nullptr);
    if (!organisation_.empty() || !name_.empty()) setAppIdentity({});
    factory_ = nullptr;
}

}  // namespace eng
