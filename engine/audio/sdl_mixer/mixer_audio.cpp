// Audio on SDL2_mixer: one music stream, effects on mixing channels with handles.
// Sounds are decoded once and kept by name. Handles are (serial << 8 | channel) so that
// a handle of an effect that ended does not stop a later effect on the same channel.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/log.h"

namespace eng {
namespace {

// Plays music and effects through SDL_mixer. createMixerAudio brings up the audio subsystem, the
// decoders and the device in that order, and the destructor takes them down in reverse after
// freeing the sounds. An effect goes through load, which caches the decoded chunk by name, then
// onto a free channel whose current handle is noted in playing_; stopEffect compares against that
// note before it halts anything. Volumes are kept as floats from 0 to 1 and become mixer units at
// the point of use.
constexpr int kChannels = 32;

class MixerAudio final : public AudioEngine {
public:
    ~MixerAudio() override {
        // Playback stops before the buffers it reads are freed, and the buffers go while the mixer
        // is still open.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        for (auto& [name, chunk] : chunks_)
            if (chunk) Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void playMusic(const std::string& file, bool loop) override {
        // The old track is released before the new file is looked up, so a failed load leaves
        // silence and a null music_.
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        music_ = nullptr;
        auto path = assets::resolve(file);
        if (!path) return;  // resolve logged it
        music_ = Mix_LoadMUS(path->c_str());
        if (!music_) {
            ENG_LOGW("audio: cannot play music \"%s\": %s", file.c_str(), Mix_GetError());
            return;
        }
        Mix_PlayMusic(music_, loop ? -1 : 1);
        Mix_VolumeMusic(toMix(musicVolume_));
    }
    void pauseMusic() override { Mix_PauseMusic(); }
    void resumeMusic() override { Mix_ResumeMusic(); }
    void stopMusic() override { Mix_HaltMusic(); }
    void setMusicVolume(float v) override {
        musicVolume_ = std::clamp(v, 0.0f, 1.0f);
        Mix_VolumeMusic(toMix(musicVolume_));
    }
    float musicVolume() const override { return musicVolume_; }

    unsigned playEffect(const std::string& file, bool loop) override {
        Mix_Chunk* chunk = load(file);
        if (!chunk) return 0;
        // Channel -1 asks for the first free one. The count here is of extra repeats, so 0 plays
        // once, where Mix_PlayMusic takes 1 for the same thing.
        const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (channel < 0) {
            ENG_LOGW("audio: no free channel for \"%s\"", file.c_str());
            return 0;
        }
        Mix_Volume(channel, toMix(effectsVolume_));
        // The channel sits in the low 8 bits: serial 1 on channel 3 gives 259, and 259 & 0xFF
        // gives back 3.
        const unsigned handle = (++serial_ << 8) | static_cast<unsigned>(channel);
        playing_[channel] = handle;
        return handle;
    }
    void stopEffect(unsigned handle) override {
        const int channel = static_cast<int>(handle & 0xFF);
        if (channel < kChannels && playing_[channel] == handle) {
            Mix_HaltChannel(channel);
            playing_[channel] = 0;
        }
    }
    void stopAllEffects() override {
        Mix_HaltChannel(-1);
        std::fill(std::begin(playing_), std::end(playing_), 0u);
    }
    void setEffectsVolume(float v) override {
        effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
        Mix_Volume(-1, toMix(effectsVolume_));  // every channel, so also future effects
    }
    float effectsVolume() const override { return effectsVolume_; }

private:
    // Rounds to the nearest step: with a maximum of 128, 0.7 gives 89.6 + 0.5, cut to 90.
    static int toMix(float v) { return static_cast<int>(v * MIX_MAX_VOLUME + 0.5f); }

    Mix_Chunk* load(const std::string& file) {
        auto it = chunks_.find(file);
        if (it != chunks_.end()) return it->second;
        Mix_Chunk* chunk = nullptr;
        if (auto path = assets::resolve(file)) {
            chunk = Mix_LoadWAV(path->c_str());
            if (!chunk) ENG_LOGW("audio: cannot decode \"%s\": %s", file.c_str(), Mix_GetError());
        }
        chunks_[file] = chunk;  // a missing file is looked up (and logged) once
        return chunk;
    }

    Mix_Music* music_ = nullptr;
    // Owns the chunks until the destructor; a null value stands for a failed load.
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    unsigned playing_[kChannels] = {};
    unsigned serial_ = 0;
    float musicVolume_ = 1, effectsVolume_ = 1;
};

}  // namespace

std::unique_ptr<AudioEngine> createMixerAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ENG_LOGW("audio: no audio device (%s); sounds are not played", SDL_GetError());
        return nullptr;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        ENG_LOGW("audio: cannot open the mixer (%s); sounds are not played", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    return std::make_unique<MixerAudio>();
}

}  // namespace eng
