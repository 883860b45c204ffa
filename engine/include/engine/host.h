// The one door into the engine. Every platform folder (the desktop and headless player,
// the JNI library, the browser page) and every test fills one HostDesc with its services,
// hands it to one eng::Host and then drives only that Host: the first surface, frames,
// input events, pause and resume, shutdown. The game sees the same launch, frames,
// touches and pauses everywhere, and every host ends in the same teardown.
//
// One Host per process at a time, on the thread that drives the frames.
//
// Order of attachment (the Host's constructor, and give() before the first surface):
//   1. the application's organisation and name (what folders and stored files are named by)
//   2. the log sink
//   3. the file store, and beside it the asset groups' readiness (asset_groups.h)
//   4. the asset roots, then the writable folder
//   5. the decoded-picture cache folder
//   6. the font source
//   7. the language provider and the message box
//   8. the renderer (the texture cache and the Director draw with it), the audio, the
//      settings (opened from their storage, by default settings.txt in the writable folder)
//   9. the application factory, which the first surface calls
// A service left unset keeps the engine's default (see each field).
//
// Teardown (shutdown(), the destructor), in this order:
//   1. the application goes and the Director is reset (every scene, timer, action and
//      queued input)
//   2. the texture cache is cleared through the renderer (whose context must still be
//      current) and the autorelease pool drained
//   3. the settings are flushed
//   4. the renderer, audio and settings are detached and destroyed
//   5. the decoded-picture cache's recency is written and the picture and font caches
//      dropped
//   6. the process-wide services this Host attached (font source, language provider,
//      message box, log sink, asset groups, file store) go back to the engine's defaults
// Afterwards the process is as before the Host; calling it again does nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/touch.h"

namespace eng {

class AssetGroups;
class AudioEngine;
class FileStore;
class Renderer;
class Settings;
class SettingsStorage;
namespace text {
class FontSource;
}

// Every service a host gives the engine, filled once by the platform.
struct HostDesc {
    HostDesc();
    ~HostDesc();
    HostDesc(HostDesc&&) noexcept;
    HostDesc& operator=(HostDesc&&) noexcept;

    // The application's organisation and name: the user's folders, the browser's store
    // and the settings file's first word are named by them (a lower-case word). Unset:
    // the engine's defaults.
    std::string organisation;
    std::string name;

    // Makes the application on the first surface.
    Application::Factory application;

    // Draws in the context current when the host calls surfaceCreated and frame. Unset:
    // the null renderer (the front end's whole path, no GL calls, no pixels).
    std::unique_ptr<Renderer> renderer;
    // Unset: a silent recorder.
    std::unique_ptr<AudioEngine> audio;
    // Where the settings are kept. Unset: the file settings.txt in the writable folder.
    std::unique_ptr<SettingsStorage> settings;
    // Unset: the local POSIX store, its user folders named by `name`.
    std::unique_ptr<FileStore> files;
    // Which groups of the pack's files are in, for a host whose files arrive over time.
    // Unset: every group ready at once (every host with its files on the device).
    std::unique_ptr<AssetGroups> assetGroups;
    // Where log lines go. Unset: stderr.
    LogSink logSink;
    // Unset: fontconfig where it is built, else the pack's faces.
    std::unique_ptr<text::FontSource> fonts;
    // The decoded-picture cache's folder ("" turns it off). Unset: left as it is (off).
    std::optional<std::string> cacheDir;
    // Unset (empty): left as they are.
    std::vector<std::string> assetRoots;
    std::string writableDir;
    // The device's language code. Unset: the locale environment (LC_ALL, LC_MESSAGES, LANG).
    Application::LanguageCodeProvider language;
    // Unset: one log line per message box.
    Application::MessageBoxHook messageBox;
};

class Host {
public:
    explicit Host(HostDesc desc = {});
    ~Host();  // shutdown()
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // More services, before the first surface (a platform whose renderer comes from a
    // context made after the Host): the fields set in `more` replace the ones given, in
    // the order above. After the first surface nothing is taken: one log line says so.
    void give(HostDesc more);

    Renderer* renderer() const { return renderer_.get(); }
    AudioEngine* audio() const { return audio_.get(); }
    Settings* settings() const { return settings_.get(); }
    const std::string& organisation() const { return organisation_; }
    const std::string& name() const { return name_; }

    // --- what the platform drives -----------------------------------------------------------
    // The drawing surface exists with this size in pixels. The first call sets the frame
    // size, makes the application through the factory and launches it; a later one means
    // the graphics context was lost and a new one is current: every texture and render
    // target is made again in place and the game hears "event_come_to_foreground".
    void surfaceCreated(int width, int height);
    // One frame of dt seconds (nothing before the launch).
    void frame(float dt);
    // A touch in view pixels of the frame, or the Back key; queued as it is for the next
    // frame (nothing before the launch).
    void input(const InputEvent& event);
    // Sent to the background (hidden, minimised, app switched away) and back. Repeated
    // calls of the same one are ignored, as are both before the launch.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    bool isLaunched() const { return launched_; }

    void shutdown();

    // The Host alive now, or nullptr.
    static Host* current();

private:
    void attach(HostDesc& d);
    std::string organisation_, name_;
    Application::Factory factory_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<AudioEngine> audio_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Application> app_;
    bool attachedFiles_ = false, attachedGroups_ = false, attachedLog_ = false, attachedFonts_ = false, attachedLanguage_ = false,
         attachedMessageBox_ = false;
    bool surfaced_ = false;
    bool launched_ = false;
    bool paused_ = false;
    bool down_ = false;  // shut down
};

}  // namespace eng
