// Sound recipes. Every sound is made by external programs run from an argument vector:
// espeak-ng speaks phrases, sox synthesises effects and music and tidies the speech, and
// lame encodes the result as MP3. sox runs in repeatable mode (-R) so noise and dither
// draw the same numbers every time; the same parameters give the same bytes.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "recipes.h"
#include "spawn.h"

namespace assetgen {

namespace {

constexpr int kVoiceRate = 22050;
constexpr int kMusicRate = 44100;
constexpr int kSynthRate = 44100;  // sox's pluck needs 44.1-48 kHz; effects are resampled after
// MP3 bit rates (mono). Music at 64 kbit/s keeps everything up to 16.5 kHz (lame's low
// pass), voices and effects (22.05 kHz) at 48 kbit/s their whole band: far past what a
// phone's speaker plays, at 30% fewer bytes than 96 and 64.
constexpr int kMusicKbps = 64;
constexpr int kVoiceKbps = 48;

void run(const SoundCtx& c, const std::vector<std::string>& argv) {
    // espeak-ng opens its audio library even when it writes a file; the sound server's
    // client then makes a runtime folder, in /tmp unless told where: the job's scratch
    // folder, which goes with the job.
    const RunResult r = runProgram(argv, c.workDir + "/stderr.txt", {}, {"PULSE_RUNTIME_PATH=" + c.workDir + "/pulse"});
    if (!r.ok) throw EntryError(r.message);
}

std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

std::string samples(long n) { return std::to_string(n) + "s"; }

double pnum(const SoundCtx& c, const char* key, double def) {
    const json& p = *c.params;
    if (!p.contains(key)) return def;
    if (!p[key].is_number()) throw EntryError(std::string("parameter \"") + key + "\" is not a number");
    return p[key].get<double>();
}

std::string pstr(const SoundCtx& c, const char* key, const std::string& def) {
    const json& p = *c.params;
    if (!p.contains(key)) return def;
    if (!p[key].is_string()) throw EntryError(std::string("parameter \"") + key + "\" is not a string");
    return p[key].get<std::string>();
}

// Note name ("A4", "C#5", "Eb3") or a number in Hz -> Hz.
double noteHz(const json& v) {
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) throw EntryError("a note is neither a name nor a number");
    const std::string s = v.get<std::string>();
    static const std::map<char, int> base{{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4}, {'G', -2}, {'A', 0}, {'B', 2}};
    if (s.size() < 2 || !base.count(s[0])) throw EntryError("note \"" + s + "\" is not like A4 or C#5");
    int semis = base.at(s[0]);
    size_t i = 1;
    if (s[i] == '#') ++semis, ++i;
    else if (s[i] == 'b') --semis, ++i;
    if (i >= s.size() || s[i] < '0' || s[i] > '8') throw EntryError("note \"" + s + "\" has no octave");
    const int octave = s[i] - '0';
    semis += (octave - 4) * 12;
    return 440.0 * std::pow(2.0, semis / 12.0);
}

const std::vector<std::string> kWaves{"sine", "square", "triangle", "sawtooth", "trapezium", "exp", "whitenoise",
                                      "pinknoise", "brownnoise", "pluck"};

std::string wave(const std::string& w) {
    for (const auto& k : kWaves)
        if (k == w) return w;
    throw EntryError("wave \"" + w + "\" is not one of sine, square, triangle, sawtooth, pluck, *noise");
}

void encodeMp3(const SoundCtx& c, const std::string& wav, int kbps) {
    run(c, {"lame", "--quiet", "--noreplaygain", "-m", "m", "-b", std::to_string(kbps), wav, c.outPath});
}

// Common tail: optional band limit, reverb, normalisation, then MP3.
void finish(const SoundCtx& c, const std::string& raw, int rate, int kbps) {
    std::vector<std::string> argv{"sox", "-R", raw, "-r", std::to_string(rate), "-c", "1", c.workDir + "/final.wav"};
    const json& p = *c.params;
    if (p.contains("highpass")) argv.insert(argv.end(), {"highpass", fmt(pnum(c, "highpass", 0))});
    if (p.contains("lowpass")) argv.insert(argv.end(), {"lowpass", fmt(pnum(c, "lowpass", 0))});
    if (p.contains("reverb") && p["reverb"].is_number()) argv.insert(argv.end(), {"reverb", fmt(pnum(c, "reverb", 0))});
    argv.insert(argv.end(), {"norm", fmt(pnum(c, "peak", -1.5))});
    run(c, argv);
    encodeMp3(c, c.workDir + "/final.wav", kbps);
}

// --- phrase -------------------------------------------------------------------------

void makeSpeech(const SoundCtx& c) {
    const std::string text = pstr(c, "text", "");
    if (text.empty() || text[0] == '-') throw EntryError("parameter \"text\" is empty or starts with '-'");
    const std::string voice = pstr(c, "voice", "en-us+f4");
    const std::string raw = c.workDir + "/speech.wav";
    run(c, {"espeak-ng", "-v", voice, "-p", std::to_string(static_cast<int>(pnum(c, "pitch", 72))), "-s",
            std::to_string(static_cast<int>(pnum(c, "speed", 150))), "-a", "140", "-w", raw, text});
    // Trim the voice's leading and trailing silence, keep a short breath of air.
    const std::string tidy = c.workDir + "/tidy.wav";
    run(c, {"sox", "-R", raw, tidy, "silence", "1", "0.01", "0.3%", "reverse", "silence", "1", "0.01", "0.3%", "reverse",
            "pad", "0.04", "0.08"});
    finish(c, tidy, kVoiceRate, kVoiceKbps);
}

// --- effects ------------------------------------------------------------------------

// A sequence of synthesised segments, one after the other (sox effect chains joined by
// ':'), each with its own wave, pitch (a sweep "a-b" is allowed), length and volume.
void makeSequence(const SoundCtx& c) {
    const json& segs = (*c.params)["segments"];
    if (!segs.is_array() || segs.empty()) throw EntryError("parameter \"segments\" is not a non-empty array");
    std::vector<std::string> argv{"sox", "-R", "-r", std::to_string(kSynthRate), "-c", "1", "-n", c.workDir + "/seq.wav"};
    bool first = true;
    for (const json& s : segs) {
        if (!s.is_object()) throw EntryError("a segment is not an object");
        if (!first) argv.push_back(":");
        first = false;
        const double len = s.value("len", 0.1);
        if (!(len > 0 && len < 10)) throw EntryError("segment length must be between 0 and 10 s");
        const long n = std::lround(len * kSynthRate);
        const std::string w = wave(s.value("wave", std::string("sine")));
        argv.insert(argv.end(), {"synth", samples(n), w});
        if (w.find("noise") == std::string::npos) {
            std::string f;
            if (s.contains("from") && s.contains("to"))
                f = fmt(noteHz(s["from"])) + "-" + fmt(noteHz(s["to"]));
            else if (s.contains("freq"))
                f = fmt(noteHz(s["freq"]));
            else
                throw EntryError("a tone segment needs \"freq\" or \"from\" and \"to\"");
            argv.push_back(f);
        }
        const double attack = s.value("attack", 0.005);
        const double release = std::min(s.value("release", len * 0.6), len - attack);
        argv.insert(argv.end(), {"fade", "h", samples(std::lround(attack * kSynthRate)), samples(n),
                                 samples(std::lround(std::max(0.0, release) * kSynthRate))});
        if (s.contains("band")) {
            const json& b = s["band"];
            if (!b.is_array() || b.size() != 2) throw EntryError("segment \"band\" is not [low, high]");
            argv.insert(argv.end(), {"sinc", fmt(b[0].get<double>()) + "-" + fmt(b[1].get<double>())});
        }
        argv.insert(argv.end(), {"vol", fmt(s.value("vol", 0.8))});
    }
    run(c, argv);
    std::string tail = c.workDir + "/seq.wav";
    if (c.params->contains("reverb")) {
        // Room for the reverb's tail, so the last note is not cut.
        const std::string padded = c.workDir + "/padded.wav";
        run(c, {"sox", "-R", tail, padded, "pad", "0", fmt(pnum(c, "tail", 0.25))});
        tail = padded;
    }
    finish(c, tail, kVoiceRate, kVoiceKbps);
}

// Shaped noise: shower, steam, spray, rubbing, towel. Optional tremolo gives it motion.
void makeNoise(const SoundCtx& c) {
    const double seconds = pnum(c, "seconds", 1);
    if (!(seconds > 0 && seconds < 10)) throw EntryError("parameter \"seconds\" must be between 0 and 10");
    const std::string colour = wave(pstr(c, "colour", "pinknoise"));
    std::vector<std::string> argv{"sox",   "-R",   "-r",   std::to_string(kSynthRate), "-c", "1", "-n",
                                  c.workDir + "/noise.wav", "synth", samples(std::lround(seconds * kSynthRate)), colour};
    const json& p = *c.params;
    if (p.contains("band")) {
        const json& b = p["band"];
        if (!b.is_array() || b.size() != 2 || !b[0].is_number() || !b[1].is_number())
            throw EntryError("parameter \"band\" is not [low, high]");
        argv.insert(argv.end(), {"sinc", fmt(b[0].get<double>()) + "-" + fmt(b[1].get<double>())});
    }
    if (p.contains("tremolo")) {
        const json& t = p["tremolo"];
        if (!t.is_array() || t.size() != 2) throw EntryError("parameter \"tremolo\" is not [speed, depth]");
        argv.insert(argv.end(), {"tremolo", fmt(t[0].get<double>()), fmt(t[1].get<double>())});
    }
    const double fin = pnum(c, "fadeIn", 0.01), fout = pnum(c, "fadeOut", 0.05);
    argv.insert(argv.end(), {"fade", "q", fmt(fin), fmt(seconds), fmt(fout), "vol", fmt(pnum(c, "vol", 0.8))});
    run(c, argv);
    finish(c, c.workDir + "/noise.wav", kVoiceRate, kVoiceKbps);
}

// --- music --------------------------------------------------------------------------

// A seamless loop: a fixed number of bars of melody, bass, pad chords and a soft beat,
// each track one sox chain of note segments, mixed and encoded. Every note ends inside
// its own slot, the first starts at time 0, so the end joins the start without a gap.
void makeMusic(const SoundCtx& c) {
    const double bpm = pnum(c, "bpm", 116);
    const int bars = static_cast<int>(pnum(c, "bars", 16));
    if (!(bpm >= 60 && bpm <= 200) || bars < 4 || bars > 64) throw EntryError("bpm must be 60-200 and bars 4-64");
    const double rootHz = noteHz(c.params->contains("root") ? (*c.params)["root"] : json("C4"));
    std::vector<int> prog{0, 5, 3, 4};
    if (c.params->contains("progression")) {
        prog.clear();
        for (const json& d : (*c.params)["progression"]) {
            if (!d.is_number_integer()) throw EntryError("\"progression\" holds scale degrees 0-6");
            prog.push_back(((d.get<int>() % 7) + 7) % 7);
        }
        if (prog.empty()) throw EntryError("\"progression\" is empty");
    }
    const long eighth = std::lround(kMusicRate * 30.0 / bpm);  // samples per eighth note
    static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    auto degreeHz = [&](int degree, int octaveShift) {
        const int oct = static_cast<int>(std::floor(degree / 7.0));
        const int d = degree - oct * 7;
        return rootHz * std::pow(2.0, (kMajor[d] + 12 * (oct + octaveShift)) / 12.0);
    };
    Rng rng(c.seed);
    const std::string base = c.workDir + "/";
    const std::string rateArg = std::to_string(kMusicRate);
    auto track = [&](const std::string& file) {
        return std::vector<std::string>{"sox", "-R", "-r", rateArg, "-c", "1", "-n", base + file};
    };
    auto note = [&](std::vector<std::string>& argv, long len, const std::string& w, double hz, double vol,
                    double releaseFrac) {
        if (argv.size() > 8) argv.push_back(":");
        argv.insert(argv.end(), {"synth", samples(len), w, fmt(hz), "fade", "h", samples(40), samples(len),
                                 samples(std::lround(len * releaseFrac)), "vol", fmt(vol)});
    };
    auto rest = [&](std::vector<std::string>& argv, long len) {
        if (argv.size() > 8) argv.push_back(":");
        argv.insert(argv.end(), {"synth", samples(len), "sine", "100", "vol", "0"});
    };

    // Melody: two four-bar phrases, A and B, played A B A B' so that it is memorable.
    auto phrase = [&](int startBar, std::vector<std::pair<int, int>>& out) {  // (degree or -99 rest, eighths)
        int deg = 7 + prog[static_cast<size_t>(startBar) % prog.size()] % 7;
        for (int bar = 0; bar < 4; ++bar) {
            const int chord = prog[static_cast<size_t>(startBar + bar) % prog.size()];
            int pos = 0;
            while (pos < 8) {
                int len = (rng.below(4) == 0) ? 2 : 1;
                if (pos == 6 && bar == 3) len = 2;
                if (pos + len > 8) len = 8 - pos;
                if (pos % 4 == 0) {
                    // Strong beat: a chord tone near the last note.
                    const int tones[3] = {chord, chord + 2, chord + 4};
                    int best = tones[0] + 7;
                    for (int t : tones)
                        for (int o : {0, 7, 14})
                            if (std::abs(t + o - deg) < std::abs(best - deg)) best = t + o;
                    deg = best;
                    out.push_back({deg, len});
                } else if (rng.below(6) == 0) {
                    out.push_back({-99, len});
                } else {
                    deg += rng.below(5) - 2;
                    deg = std::max(4, std::min(16, deg));
                    out.push_back({deg, len});
                }
                pos += len;
            }
        }
    };
    std::vector<std::pair<int, int>> a, b, b2;
    phrase(0, a);
    phrase(4, b);
    phrase(4, b2);
    std::vector<std::string> mel = track("mel.wav");
    for (int block = 0; block < bars / 4; ++block) {
        const auto& ph = (block % 2 == 0) ? a : (block % 4 == 3 ? b2 : b);
        for (const auto& [deg, len] : ph) {
            if (deg == -99)
                rest(mel, eighth * len);
            else
                note(mel, eighth * len, "pluck", degreeHz(deg, 0), 0.55, 0.5);
        }
    }
    for (int r = 0; r < (bars % 4) * 8; ++r) rest(mel, eighth);
    run(c, mel);

    // Bass: root, root, fifth, root on the beats.
    std::vector<std::string> bass = track("bass.wav");
    for (int bar = 0; bar < bars; ++bar) {
        const int chord = prog[static_cast<size_t>(bar) % prog.size()];
        const int pattern[4] = {0, 0, 4, 0};
        for (int beat = 0; beat < 4; ++beat) note(bass, eighth * 2, "pluck", degreeHz(chord + pattern[beat], -2), 0.7, 0.4);
    }
    run(c, bass);

    // Pad: the bar's triad, one sox track per chord voice.
    for (int voice = 0; voice < 3; ++voice) {
        std::vector<std::string> pad = track("pad" + std::to_string(voice) + ".wav");
        for (int bar = 0; bar < bars; ++bar) {
            const int chord = prog[static_cast<size_t>(bar) % prog.size()];
            const long len = eighth * 8;
            if (pad.size() > 8) pad.push_back(":");
            pad.insert(pad.end(), {"synth", samples(len), "triangle", fmt(degreeHz(chord + voice * 2, -1)), "fade", "h",
                                   samples(eighth / 2), samples(len), samples(eighth / 2), "vol", "0.12"});
        }
        run(c, pad);
    }

    // Beat: a soft tick on every eighth, louder on beats 2 and 4.
    std::vector<std::string> beat = track("beat.wav");
    for (int i = 0; i < bars * 8; ++i) {
        if (beat.size() > 8) beat.push_back(":");
        const double vol = (i % 4 == 2) ? 0.35 : 0.12;
        beat.insert(beat.end(), {"synth", samples(eighth), "whitenoise", "fade", "h", "0s", samples(eighth),
                                 samples(eighth - 300), "highpass", "5000", "vol", fmt(vol)});
    }
    run(c, beat);

    run(c, {"sox", "-R", "-m", base + "mel.wav", base + "bass.wav", base + "pad0.wav", base + "pad1.wav",
            base + "pad2.wav", base + "beat.wav", base + "mix.wav", "norm", "-2"});
    encodeMp3(c, base + "mix.wav", kMusicKbps);
}

const std::map<std::string, SoundRecipe>& table() {
    static const std::map<std::string, SoundRecipe> t{
        {"speak", {makeSpeech, {"text"}, {"phrase"}}},
        {"sequence", {makeSequence, {"segments"}, {"effect"}}},
        {"noise", {makeNoise, {"seconds"}, {"effect"}}},
        {"music", {makeMusic, {"bpm", "bars"}, {"music"}}},
    };
    return t;
}

}  // namespace

const SoundRecipe* findSoundRecipe(const std::string& name) {
    auto it = table().find(name);
    return it == table().end() ? nullptr : &it->second;
}

std::vector<std::string> soundRecipeNames() {
    std::vector<std::string> out;
    for (const auto& kv : table()) out.push_back(kv.first);
    return out;
}

std::vector<std::string> soundPrograms() { return {"espeak-ng", "sox", "lame"}; }

}  // namespace assetgen
