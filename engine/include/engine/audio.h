// Audio: background music and sound effects. Backends: SDL2_mixer (desktop), Web Audio
// (the browser page, engine/platform/web/web_audio.h) and a recording backend (tests,
// headless, the JNI library) that keeps every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace eng {

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // Music: one track at a time. A missing or unreadable file plays nothing (one log line).
    virtual void playMusic(const std::string& file, bool loop) = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void stopMusic() = 0;
    virtual void setMusicVolume(float v) = 0;  // 0..1
    virtual float musicVolume() const = 0;

    // Effects: returns a non-zero handle, or 0 when the file is missing (one log line).
    virtual unsigned playEffect(const std::string& file, bool loop = false) = 0;
    virtual void stopEffect(unsigned handle) = 0;
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float v) = 0;  // applies to current and future effects
    virtual float effectsVolume() const = 0;
};

// Keeps every call; resolves names through eng::assets so that a missing file behaves
// as it does on a real backend (handle 0 and one log line).
class RecordingAudio final : public AudioEngine {
public:
    struct Call {
        std::string op;    // "playMusic", "pauseMusic", "resumeMusic", "stopMusic",
                           // "musicVolume", "playEffect", "stopEffect", "stopAllEffects",
                           // "effectsVolume"
        std::string file;  // for the play calls
        bool loop = false;
        float value = 0;   // volume, or the handle for stopEffect
    };

    // When false, files are not looked up (every name "exists"); for pure logic tests.
    explicit RecordingAudio(bool checkFiles = true) : checkFiles_(checkFiles) {}

    void playMusic(const std::string& file, bool loop) override;
    void pauseMusic() override;
    void resumeMusic() override;
    void stopMusic() override;
    void setMusicVolume(float v) override;
    float musicVolume() const override { return musicVolume_; }
    unsigned playEffect(const std::string& file, bool loop = false) override;
    void stopEffect(unsigned handle) override;
    void stopAllEffects() override;
    void setEffectsVolume(float v) override;
    float effectsVolume() const override { return effectsVolume_; }

    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // Effects played (file names, in order) and how often one file was played.
    std::vector<std::string> effectsPlayed() const;
    size_t effectCount(const std::string& file) const;
    const std::string& currentMusic() const { return music_; }
    bool musicPaused() const { return paused_; }

private:
    bool checkFiles_;
    std::vector<Call> calls_;
    std::string music_;
    bool paused_ = false;
    float musicVolume_ = 1, effectsVolume_ = 1;
    unsigned nextHandle_ = 1;
};

// SDL2_mixer backend (built when SDL is enabled); nullptr when the device cannot open.
std::unique_ptr<AudioEngine> createMixerAudio();

}  // namespace eng
