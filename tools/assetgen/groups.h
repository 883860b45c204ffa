// The pack's per-screen groups (groups.json beside the pack): which files each screen
// needs, with sizes and content hashes, so that a host that fetches its files (the
// browser) can fetch the title's first and the rest in the order a child meets them.
// The groups are written in the manifest ("groups", "exclude", "languages").
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "manifest.h"

namespace assetgen {

struct GroupRule {
    std::string name, label;
    std::vector<std::string> needs;     // groups fetched before it (every road passes them)
    std::vector<std::string> patterns;  // fnmatch patterns of pack-relative names
    std::vector<std::string> screens;   // the screens it is the group of
    bool perLanguage = false;           // the title's words: by language, see LanguageTitle
    bool late = false;  // sounds its screens play: fetched right after they start, not before
};

struct LanguageTitle {
    std::string code;  // the device's language code
    int id = 0;        // the game's language number
    std::vector<std::string> files;  // the title's word pictures in that language
    bool labels = false;             // the title draws labels: the faces the font tool lists
};

struct GroupTable {
    bool present = false;  // the manifest has groups
    std::vector<GroupRule> groups;
    std::vector<std::string> exclude;  // files no group has (the browser never loads them)
    std::vector<LanguageTitle> languages;
};

// Reads the manifest's group sections; the faults, empty when good.
std::vector<std::string> loadGroups(const nlohmann::json& root, GroupTable& out);

// The files of the pack as a host sees them: the manifest's entries (made in `packDir`),
// the hand-written files of `assetsDir` (not manifest.json, scripts/ or hidden ones) and,
// when `fontsDir` is given, the font tool's folder (`fontsDir`/fonts/...). Places each
// in its group and writes `packDir`/groups.json. False with the faults in `faults` (a
// file in no group, a pattern that matches nothing, a missing file); nothing is written.
bool writeGroups(const GroupTable& table, const Manifest& manifest, const std::string& packDir,
                 const std::string& assetsDir, const std::string& fontsDir, std::vector<std::string>& faults);

}  // namespace assetgen
