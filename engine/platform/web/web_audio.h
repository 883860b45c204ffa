// Audio in the browser on Web Audio (library engine_web). Sounds are read from the data
// package through the asset roots, decoded once by the browser (decodeAudioData, MP3 as
// in the pack) and kept by name; music and effects each go through a gain node of their
// own, so a volume change applies to what plays and to what comes later.
//
// Browsers keep audio off until the page has had a touch, a click or a key press. Until
// then:
//  - the music asked for waits and starts (from its beginning) with the first touch;
//  - looping effects still on wait and start with it too;
//  - one-shot effects are not played late (a burst of stale sounds at the first touch
//    would be noise): they get handles as usual and end at once.
// Once the first touch asked the browser for audio, everything plays as asked, even in the
// moment before the browser confirms. While the page is hidden the audio context is
// suspended (music and effects stop where they are) and it resumes when the page shows
// again. A file that is missing plays nothing with one log line; one the browser cannot
// decode, likewise (logged once when its decoding fails).
#pragma once

#include <memory>

namespace eng {

class AudioEngine;

namespace web {

// nullptr (one log line) when the browser has no Web Audio.
std::unique_ptr<AudioEngine> createWebAudio();

}  // namespace web
}  // namespace eng
