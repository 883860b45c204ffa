// Web Audio backend: the C++ side keeps the contract of AudioEngine (names checked through
// the asset roots, handles, volumes); library_web.js plays (see web_audio.h).
#include "web_audio.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/file_store.h"
#include "engine/log.h"

extern "C" {
// Returns zero when audio cannot be set up; createWebAudio then builds no engine.
int engine_audio_init();
int engine_audio_known(const char* key);
void engine_audio_decode(const char* key, const void* bytes, int length);
void engine_audio_play_music(const char* key, int loop);
void engine_audio_pause_music();
void engine_audio_resume_music();
void engine_audio_stop_music();
void engine_audio_set_volumes(float music, float effects);
void engine_audio_play_effect(unsigned handle, const char* key, int loop);
void engine_audio_stop_effect(unsigned handle);
void engine_audio_stop_all_effects();
}

namespace eng::web {

namespace {

// The pack's longest sound is well under a megabyte; a file above this is not one.
constexpr size_t kMaxSoundBytes = 32u << 20;

// Both play calls go through load() first, so a name reaches the browser's player only after its
// bytes were read. Playing state is kept on the JavaScript side; this object holds the load
// results, the next handle and the two volumes.
class WebAudio final : public AudioEngine {
public:
    // The sounds play outside this object, so they have to be stopped explicitly or they could
    // outlast it.
    ~WebAudio() override {
        engine_audio_stop_all_effects();
        engine_audio_stop_music();
    }

    void playMusic(const std::string& file, bool loop) override {
        if (!load(file)) {
            // A failed request still ends the current track, so the old music does not run on in
            // place of the new.
            engine_audio_stop_music();
            return;
        }
        engine_audio_play_music(file.c_str(), loop ? 1 : 0);
    }
    void pauseMusic() override { engine_audio_pause_music(); }
    void resumeMusic() override { engine_audio_resume_music(); }
    void stopMusic() override { engine_audio_stop_music(); }
    void setMusicVolume(float v) override {
        musicVolume_ = std::clamp(v, 0.0f, 1.0f);
        // The call takes both volumes, so the unchanged one is sent again. A request of 1.5 is
        // stored and sent as 1.
        engine_audio_set_volumes(musicVolume_, effectsVolume_);
    }
    float musicVolume() const override { return musicVolume_; }

    unsigned playEffect(const std::string& file, bool loop) override {
        // 0 means no sound was started; stopEffect ignores it, so callers may pass the result back
        // unchecked.
        if (!load(file)) return 0;
        const unsigned handle = nextHandle_++;
        // After handle 4294967295 the unsigned counter wraps to 0, which is reserved for failure,
        // so numbering restarts at 1.
        if (nextHandle_ == 0) nextHandle_ = 1;
        engine_audio_play_effect(handle, file.c_str(), loop ? 1 : 0);
        return handle;
    }
    void stopEffect(unsigned handle) override {
        if (handle != 0) engine_audio_stop_effect(handle);
    }
    void stopAllEffects() override { engine_audio_stop_all_effects(); }
    void setEffectsVolume(float v) override {
        effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
        engine_audio_set_volumes(musicVolume_, effectsVolume_);
    }
    float effectsVolume() const override { return effectsVolume_; }

private:
    // Hands the file's bytes to the browser's decoder once. False (logged once) when the
    // file is missing or unreadable.
    bool load(const std::string& file) {
        const auto it = found_.find(file);
        // Failures are remembered too: a file that appears later under a failed name stays silent
        // for the life of this object.
        if (it != found_.end()) return it->second;
        bool ok = false;
        if (const auto path = assets::resolve(file)) {  // a missing name is logged there
            std::string error;
            if (const auto bytes = fileStore().read(*path, kMaxSoundBytes, &error)) {
                // found_ starts empty in each object, while the browser side may already hold the
                // sound under this name; then it is not decoded again.
                if (!engine_audio_known(file.c_str()))
                    engine_audio_decode(file.c_str(), bytes->data(), static_cast<int>(bytes->size()));
                // True means the bytes were read, not that they decode, so an undecodable effect
                // still gets a nonzero handle.
                ok = true;
            } else {
                ENG_LOGW("audio: cannot read \"%s\": %s", file.c_str(), error.c_str());
            }
        }
        found_[file] = ok;
        return ok;
    }

    std::unordered_map<std::string, bool> found_;
    unsigned nextHandle_ = 1;
    float musicVolume_ = 1, effectsVolume_ = 1;
};

}  // namespace

std::unique_ptr<AudioEngine> createWebAudio() {
    if (!engine_audio_init()) {
        ENG_LOGW("audio: this browser has no Web Audio; sounds are not played");
        // Passed on as HostDesc::audio, a null leaves Host::attach to use RecordingAudio if no
        // audio is attached yet.
        return nullptr;
    }
    return std::make_unique<WebAudio>();
}

}  // namespace eng::web
