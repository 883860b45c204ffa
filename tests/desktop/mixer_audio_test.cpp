// The SDL2_mixer backend on SDL's dummy audio driver: handles, volumes, missing files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/log.h"

namespace {

// A valid 0.1 s mono 8 kHz WAV of silence.
void writeWav(const std::string& path) {
    // 800 samples at 8000 a second last 0.1 s. At two bytes each they make 1600 bytes of data.
    const uint32_t n = 800, rate = 8000;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data
    // header, then the samples, 1636 in all.
    u32(36 + n * 2);
    f.write("WAVEfmt ", 8);
    // The format chunk is 16 bytes long: PCM, one channel, the sample rate, 16000 bytes a second,
    // 2 bytes a frame and 16 bits a sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(n * 2);
    for (uint32_t i = 0; i < n; ++i) u16(0);
}

}  // namespace

TEST(MixerAudio, PlaysFilesWithHandlesAndMissingOnesGiveZeroWithOneLine) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("salon-mixer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writeWav((dir / "tap.wav").string());
    eng::assets::setRoots({dir.string()});

    auto audio = eng::createMixerAudio();
    ASSERT_TRUE(audio) << "SDL's dummy audio driver should always open";
    const unsigned a = audio->playEffect("tap.wav");
    const unsigned b = audio->playEffect("tap.wav", true);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    audio->stopEffect(b);
    audio->stopEffect(b);  // a second stop of an old handle is harmless

    // Capture starts after the successful plays, so the counts cover only the missing files.
    eng::LogCapture log;
    EXPECT_EQ(audio->playEffect("missing.mp3"), 0u);
    EXPECT_EQ(audio->playEffect("missing.mp3"), 0u);  // looked up once: no second line
    EXPECT_EQ(log.count("missing.mp3"), 1u);
    audio->playMusic("no music.mp3", true);
    EXPECT_EQ(log.count("no music.mp3"), 1u);

    audio->setEffectsVolume(0.25f);
    // A volume above the range is clamped: 2.0 reads back as 1.0, while 0.25 is kept.
    audio->setMusicVolume(2.0f);
    EXPECT_FLOAT_EQ(audio->effectsVolume(), 0.25f);
    EXPECT_FLOAT_EQ(audio->musicVolume(), 1.0f);
    audio->stopAllEffects();
    audio.reset();
    fs::remove_all(dir);
}
