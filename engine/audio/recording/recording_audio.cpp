// The recording audio backend: keeps every call, plays nothing.
#include <algorithm>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/log.h"

namespace eng {
namespace {
// Records each audio request in calls_, in call order, and makes no sound, so what was asked for
// can be read back afterwards. The play methods record first and consult this check second, so a
// request for an absent file still appears in effectsPlayed and effectCount. With checking off,
// the check passes any name without looking at the assets.
bool findable(bool check, const std::string& file) {
    if (!check) return true;
    if (assets::exists(file)) return true;
    ENG_LOGW("audio: cannot play \"%s\": no such file", file.c_str());
    return false;
}
}  // namespace

void RecordingAudio::playMusic(const std::string& file, bool loop) {
    calls_.push_back({"playMusic", file, loop, 0});
    // A failed check leaves music_ and paused_ as they were, so the previous track still counts as
    // the current one.
    if (!findable(checkFiles_, file)) return;
    music_ = file;
    paused_ = false;
}
void RecordingAudio::pauseMusic() {
    calls_.push_back({"pauseMusic", {}, false, 0});
    paused_ = true;
}
void RecordingAudio::resumeMusic() {
    calls_.push_back({"resumeMusic", {}, false, 0});
    paused_ = false;
}
void RecordingAudio::stopMusic() {
    calls_.push_back({"stopMusic", {}, false, 0});
    music_.clear();
}
void RecordingAudio::setMusicVolume(float v) {
    // Clamped before it is recorded: a request for 1.5 appears in the call list as 1.0.
    musicVolume_ = std::clamp(v, 0.0f, 1.0f);
    calls_.push_back({"musicVolume", {}, false, musicVolume_});
}
unsigned RecordingAudio::playEffect(const std::string& file, bool loop) {
    calls_.push_back({"playEffect", file, loop, 0});
    // Only a call that passes the check uses up a handle; a failed one answers 0.
    return findable(checkFiles_, file) ? nextHandle_++ : 0;
}
void RecordingAudio::stopEffect(unsigned handle) {
    calls_.push_back({"stopEffect", {}, false, static_cast<float>(handle)});
}
void RecordingAudio::stopAllEffects() { calls_.push_back({"stopAllEffects", {}, false, 0}); }
void RecordingAudio::setEffectsVolume(float v) {
    effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
    calls_.push_back({"effectsVolume", {}, false, effectsVolume_});
}

std::vector<std::string> RecordingAudio::effectsPlayed() const {
    std::vector<std::string> out;
    for (const Call& c : calls_)
        if (c.op == "playEffect") out.push_back(c.file);
    return out;
}

size_t RecordingAudio::effectCount(const std::string& file) const {
    return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) {
        return c.op == "playEffect" && c.file == file;
    }));
}

}  // namespace eng
