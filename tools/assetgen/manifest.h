// The manifest (assets/manifest.json): every picture and sound of the pack with its
// size or kind, its look (a recipe and parameters) and a label. Loading checks every
// entry and reports each fault with the entry's name, before anything is made.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace assetgen {

struct Entry {
    bool picture = true;       // false: a sound
    std::string name;          // file name inside the pack
    int width = 0, height = 0; // pictures
    std::string kind;          // sounds: phrase, effect, music
    std::string recipe;
    nlohmann::json params;     // the "look" (pictures) or "sound" (sounds) object
    std::string label;
    std::vector<std::string> inputs;  // hand-written files it reads, relative to --assets
};

struct Manifest {
    std::vector<Entry> entries;
};

// Parses `text`; returns the list of faults ("entry \"X\": reason"), empty when good.
std::vector<std::string> loadManifest(const std::string& text, Manifest& out);

}  // namespace assetgen
