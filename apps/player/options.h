// Command line of the salon player.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace salon::player {

struct Options {
    bool headless = false;
    int frameW = 768, frameH = 1024;
    std::string lang;     // device language code; empty = from the locale
    uint32_t seed = 1;
    bool seedGiven = false;
    std::string dataDir;  // writable directory; empty = per user
    std::string script;   // replay this script
    std::string record;   // write the live play here
    std::string shots;    // folder for "shot NAME" and the final screenshot (headless)
    double seconds = -1;  // stop after this much game time (headless default: end of script or 10 s)
    bool demo = false;    // the engine demo instead of the game
    bool verbose = false; // information lines too (default: warnings and errors)
    std::string logFile;  // every line, whatever its level, also goes here
    bool help = false;
    bool version = false;
};

// The longest run --seconds asks for: a day of game time, as a script's longest wait.
constexpr double kMaxSeconds = 24 * 3600.0;

// Parses argv; on error returns nullopt and fills `error`.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
const char* usage();

}  // namespace salon::player
