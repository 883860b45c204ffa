// Picture recipe registry and the parameter accessors of PaintCtx.
#include "recipes.h"

#include <map>
#include <mutex>

namespace assetgen {

namespace {
// Picture recipes live in a function-local static map, built on first use, so start-up order does
// not matter. Both lookups run the one-time registration before reading the map. The PaintCtx
// accessors read the borrowed JSON object: required values go through param(), which turns an
// absent key into an EntryError, and the JSON type is checked before conversion. Variants with a
// default use it only for an absent key; a present value of the wrong type still throws.
std::map<std::string, PictureRecipe>& pictureTable() {
    static std::map<std::string, PictureRecipe> table;
    return table;
}
}  // namespace

// A second registration under the same name replaces the first. No lock guards the map, so a call
// must not overlap a lookup.
void registerPicture(const std::string& name, PictureRecipe recipe) { pictureTable()[name] = std::move(recipe); }

void registerAllPictureRecipes() {
    // The functions called here must not use the lookups below: that would enter call_once again
    // on the same flag and deadlock.
    static std::once_flag once;
    std::call_once(once, [] {
        registerUiRecipes();
        registerFlagRecipes();
        registerGirlRecipes();
        registerSceneRecipes();
        registerToolRecipes();
        registerAtlasRecipes();
    });
}

// Map nodes stay put when others are added, so the returned pointer outlives later registrations.
const PictureRecipe* findPictureRecipe(const std::string& name) {
    registerAllPictureRecipes();
    auto it = pictureTable().find(name);
    return it == pictureTable().end() ? nullptr : &it->second;
}

std::vector<std::string> pictureRecipeNames() {
    registerAllPictureRecipes();
    std::vector<std::string> out;
    for (const auto& kv : pictureTable()) out.push_back(kv.first);
    return out;
}

static const json& param(const PaintCtx& c, const char* key) {
    if (!c.look || !c.look->contains(key)) throw EntryError(std::string("missing parameter \"") + key + "\"");
    return (*c.look)[key];
}

bool PaintCtx::has(const char* key) const { return look && look->contains(key); }

double PaintCtx::num(const char* key) const {
    const json& v = param(*this, key);
    if (!v.is_number()) throw EntryError(std::string("parameter \"") + key + "\" is not a number");
    return v.get<double>();
}

double PaintCtx::num(const char* key, double def) const { return has(key) ? num(key) : def; }

int PaintCtx::integer(const char* key, int def) const {
    if (!has(key)) return def;
    const json& v = param(*this, key);
    if (!v.is_number_integer()) throw EntryError(std::string("parameter \"") + key + "\" is not a whole number");
    return v.get<int>();
}

std::string PaintCtx::str(const char* key) const {
    const json& v = param(*this, key);
    if (!v.is_string()) throw EntryError(std::string("parameter \"") + key + "\" is not a string");
    return v.get<std::string>();
}

std::string PaintCtx::str(const char* key, const std::string& def) const { return has(key) ? str(key) : def; }

// The default is parsed too, so it must itself be a valid colour.
Rgba PaintCtx::colour(const char* key, const std::string& def) const { return parseColour(str(key, def)); }

bool PaintCtx::flag(const char* key, bool def) const {
    if (!has(key)) return def;
    const json& v = param(*this, key);
    if (!v.is_boolean()) throw EntryError(std::string("parameter \"") + key + "\" is not true or false");
    return v.get<bool>();
}

void PaintCtx::point(const char* key, double& x, double& y) const {
    const json& v = param(*this, key);
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw EntryError(std::string("parameter \"") + key + "\" is not [x, y]");
    x = v[0].get<double>();
    y = v[1].get<double>();
}

// An absent key leaves x and y untouched, so a caller can preload them with defaults.
bool PaintCtx::pointOr(const char* key, double& x, double& y) const {
    if (!has(key)) return false;
    point(key, x, y);
    return true;
}

}  // namespace assetgen
