// The recipe registry: every picture and sound of the manifest names a recipe and its
// parameters. A recipe lists the parameters it cannot do without, so that a manifest
// is checked whole before anything is made.
#pragma once

#include <cairo.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "util.h"

namespace assetgen {

using json = nlohmann::json;

// What a picture recipe gets: the picture's size, its parameters (the manifest's "look"
// object), a random source seeded by the picture's name and the hand-written assets dir.
struct PaintCtx {
    int w = 0;
    int h = 0;
    const json* look = nullptr;
    Rng* rng = nullptr;
    std::string assetsDir;
    std::string name;

    // Parameter access; a missing or mistyped required parameter throws EntryError.
    double num(const char* key) const;
    double num(const char* key, double def) const;
    int integer(const char* key, int def) const;
    std::string str(const char* key) const;
    std::string str(const char* key, const std::string& def) const;
    Rgba colour(const char* key, const std::string& def) const;
    bool flag(const char* key, bool def) const;
    bool has(const char* key) const;
    // A two-number array such as "at": [383, 515].
    void point(const char* key, double& x, double& y) const;
    bool pointOr(const char* key, double& x, double& y) const;
};

using PaintFn = void (*)(cairo_t*, const PaintCtx&);

struct PictureRecipe {
    PaintFn paint = nullptr;
    std::vector<std::string> required;     // parameters that must be present
    std::vector<std::string> inputParams;  // parameters naming hand-written input files
};

const PictureRecipe* findPictureRecipe(const std::string& name);
std::vector<std::string> pictureRecipeNames();

// Registration, one call per file of recipes (kept explicit: static initialisers in a
// static library can be dropped by the linker).
void registerPicture(const std::string& name, PictureRecipe recipe);
void registerUiRecipes();
void registerFlagRecipes();
void registerGirlRecipes();
void registerSceneRecipes();
void registerToolRecipes();
void registerAtlasRecipes();
void registerAllPictureRecipes();

// Sounds: the recipe writes a finished MP3 to `outPath` (using `workDir` for scratch
// files), running espeak-ng, sox and lame by argument vector.
struct SoundCtx {
    const json* params = nullptr;
    std::string kind;     // phrase, effect, music
    std::string name;
    std::string workDir;  // private scratch folder of this job
    std::string outPath;  // where the MP3 goes (already a temporary name)
    uint64_t seed = 0;
};
using SoundFn = void (*)(const SoundCtx&);
struct SoundRecipe {
    SoundFn make = nullptr;
    std::vector<std::string> required;
    std::vector<std::string> kinds;  // kinds this recipe can make
};
const SoundRecipe* findSoundRecipe(const std::string& name);
std::vector<std::string> soundRecipeNames();
// Programs the sound recipes need; checked once before any sound is made.
std::vector<std::string> soundPrograms();

}  // namespace assetgen
