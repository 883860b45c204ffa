// Per-screen groups: placing the pack's files, hashing them, writing groups.json.
#include "groups.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "../webp_pack/sha256.h"
#include "util.h"

namespace assetgen {

using nlohmann::json;

namespace {

// Keeps the good names and reports each bad entry, so one call can find several faults: ["a", "",
// 3] gives {"a"} and two faults. The caller must look at faults, because the returned list alone
// does not show that something was dropped.
std::vector<std::string> strings(const json& j, const std::string& what, std::vector<std::string>& faults) {
    std::vector<std::string> out;
    if (!j.is_array()) {
        faults.push_back(what + " is not a list of names");
        return out;
    }
    for (const auto& e : j) {
        // The type is tested first because get<std::string>() throws on a value of another type.
        if (!e.is_string() || e.get<std::string>().empty()) {
            faults.push_back(what + " holds something that is not a name");
            continue;
        }
        out.push_back(e.get<std::string>());
    }
    return out;
}

// Regular files under `dir`, as names relative to `base` ("fonts/x.ttf"); hidden ones and
// the folders in `skip` left out.
void walk(const std::string& base, const std::string& rel, const std::set<std::string>& skip,
          std::vector<std::string>& out) {
    const std::string dir = rel.empty() ? base : base + "/" + rel;
    DIR* d = ::opendir(dir.c_str());
    // A folder that is absent or cannot be opened simply adds no files; no fault is raised here.
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) names.push_back(e->d_name);
    ::closedir(d);
    // readdir gives no fixed order, so the names are sorted to make the walk repeatable. They are
    // collected first and the folder closed, so the recursion does not hold a handle open at each
    // level.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        // Also drops "." and "..", without which the recursion would not end.
        if (n.empty() || n[0] == '.') continue;
        const std::string r = rel.empty() ? n : rel + "/" + n;
        // Compares the full relative path: "scripts" in skip leaves out the top folder of that
        // name but not "a/scripts".
        if (skip.count(r)) continue;
        struct stat st {};
        if (::stat((base + "/" + r).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            walk(base, r, skip, out);
        else if (S_ISREG(st.st_mode))
            out.push_back(r);
    }
}

// With FNM_PATHNAME a * does not cross a slash: "*.png" matches "a.png" but not "x/a.png".
bool matches(const std::string& pattern, const std::string& name) {
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME) == 0;
}

// fonts/title-faces.txt of the font tool: "ID<TAB>file,file" per language number.
std::map<int, std::vector<std::string>> readTitleFaces(const std::string& fontsDir, std::vector<std::string>& faults) {
    std::map<int, std::vector<std::string>> out;
    const auto text = readFile(fontsDir + "/title-faces.txt");
    if (!text) {
        faults.push_back("no title-faces.txt in " + fontsDir + " (made by the font tool)");
        return out;
    }
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            faults.push_back("title-faces.txt: bad line \"" + line + "\"");
            continue;
        }
        // atoi stops at the tab, and text without a leading number counts as 0. A number listed
        // twice adds to the same list. "7", a tab and "a.ttf,,b.ttf" give entry 7 the names
        // fonts/a.ttf and fonts/b.ttf.
        std::vector<std::string>& files = out[std::atoi(line.c_str())];
        std::istringstream list(line.substr(tab + 1));
        for (std::string f; std::getline(list, f, ',');)
            if (!f.empty()) files.push_back("fonts/" + f);
    }
    return out;
}

}  // namespace

std::vector<std::string> loadGroups(const json& root, GroupTable& out) {
    std::vector<std::string> faults;
    if (!root.contains("groups")) return faults;
    out.present = true;
    const json& groups = root["groups"];
    if (!groups.is_array() || groups.empty()) {
        faults.push_back("\"groups\" is not a list of groups");
        return faults;
    }
    // Names seen so far. As needs are checked against it, a group can depend only on groups listed
    // earlier, which rules out cycles.
    std::set<std::string> names;
    for (const auto& g : groups) {
        GroupRule s;
        if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) {
            faults.push_back("a group without a name");
            continue;
        }
        s.name = g["name"].get<std::string>();
        const std::string what = "group \"" + s.name + "\"";
        if (!names.insert(s.name).second) faults.push_back(what + " is listed twice");
        s.label = g.value("label", "");
        if (g.contains("needs")) s.needs = strings(g["needs"], what + " needs", faults);
        // The group's own name is already in the set by now, so needing itself takes the separate
        // test.
        for (const auto& n : s.needs)
            if (!names.count(n) || n == s.name) faults.push_back(what + " needs \"" + n + "\", which is not listed before it");
        if (!g.contains("files")) faults.push_back(what + " has no files");
        else s.patterns = strings(g["files"], what + " files", faults);
        // A group that lists no screens serves the one screen that bears its own name.
        s.screens = g.contains("screens") ? strings(g["screens"], what + " screens", faults)
                                          : std::vector<std::string>{s.name};
        s.perLanguage = g.value("perLanguage", false);
        s.late = g.value("late", false);
        if (s.late && s.perLanguage) faults.push_back(what + " cannot be both late and by language");
        // The length is tested first because size() - 4 would wrap around for a shorter pattern.
        if (s.late)
            for (const auto& p : s.patterns)
                if (p.size() < 4 || p.compare(p.size() - 4, 4, ".mp3") != 0)
                    faults.push_back(what + " is late but \"" + p + "\" is not a sound (.mp3): only sounds can wait");
        out.groups.push_back(std::move(s));
    }
    if (root.contains("exclude")) out.exclude = strings(root["exclude"], "\"exclude\"", faults);
    if (root.contains("languages")) {
        const json& langs = root["languages"];
        if (!langs.is_array()) faults.push_back("\"languages\" is not a list");
        else
            for (const auto& l : langs) {
                LanguageTitle s;
                if (!l.is_object() || !l.contains("code") || !l["code"].is_string() || !l.contains("id")) {
                    faults.push_back("a language without a code or number");
                    continue;
                }
                s.code = l["code"].get<std::string>();
                s.id = l["id"].get<int>();
                if (l.contains("files")) s.files = strings(l["files"], "language \"" + s.code + "\" files", faults);
                s.labels = l.value("labels", false);
                out.languages.push_back(std::move(s));
            }
    }
    return faults;
}

// Works in stages: find the source of each file, give each file one group, hash the grouped files,
// choose the fetch order, then build the JSON. Faults from a stage are gathered together before
// the function gives up. The list must arrive empty, since any entry already in it makes the
// function return false.
bool writeGroups(const GroupTable& table, const Manifest& manifest, const std::string& packDir,
                 const std::string& assetsDir, const std::string& fontsDir, std::vector<std::string>& faults) {
    // Every file with the folder it is read from.
    std::map<std::string, std::string> where;
    std::vector<std::string> handWritten;
    walk(assetsDir, "", {"manifest.json", "scripts"}, handWritten);
    // Later assignments replace earlier ones, so the order of these blocks sets the precedence:
    // hand-written files, then the pack, then the fonts.
    for (const auto& n : handWritten) where[n] = assetsDir + "/" + n;
    for (const auto& e : manifest.entries) where[e.name] = packDir + "/" + e.name;  // the pack wins a name both have
    if (!fontsDir.empty()) {
        std::vector<std::string> fonts;
        // Only names below fonts/ are taken, so title-faces.txt at the top of fontsDir does not
        // become a file of the pack.
        walk(fontsDir, "", {}, fonts);
        for (const auto& n : fonts)
            if (n.rfind("fonts/", 0) == 0) where[n] = fontsDir + "/" + n;
    }

    std::map<std::string, size_t> groupOf;
    // Filled while going through the sorted map, so each group's files are in name order, and the
    // output and group hashes do not depend on the order of a folder listing.
    std::vector<std::vector<std::string>> members(table.groups.size());
    std::vector<std::set<std::string>> used(table.groups.size());
    for (const auto& [fileName, path] : where) {
        const std::string& name = fileName;  // a structured binding cannot be captured in C++17
        if (std::any_of(table.exclude.begin(), table.exclude.end(), [&](const std::string& p) { return matches(p, name); }))
            continue;
        bool placed = false;
        // The first match wins, by group order and then by pattern order, so a specific pattern
        // must stand before a broader one. Only the winning pattern counts as used: with "*.png"
        // before "a.png", the second never places a file and is reported below as matching
        // nothing.
        for (size_t g = 0; g < table.groups.size() && !placed; ++g)
            for (const auto& p : table.groups[g].patterns)
                if (matches(p, name)) {
                    groupOf[name] = g;
                    members[g].push_back(name);
                    used[g].insert(p);
                    placed = true;
                    break;
                }
        if (!placed) faults.push_back("file \"" + name + "\" is in no group");
    }
    // Finds patterns gone stale after a file was renamed or removed. Without a fonts folder,
    // patterns that begin with fonts/ are excused, as their files were not gathered.
    for (size_t g = 0; g < table.groups.size(); ++g)
        for (const auto& p : table.groups[g].patterns)
            if (!used[g].count(p) && !(fontsDir.empty() && p.rfind("fonts/", 0) == 0))
                faults.push_back("group \"" + table.groups[g].name + "\": \"" + p + "\" matches no file of the pack");

    std::map<int, std::vector<std::string>> titleFaces;
    if (!fontsDir.empty()) titleFaces = readTitleFaces(fontsDir, faults);
    if (!faults.empty()) return false;

    // Sizes and hashes.
    std::map<std::string, json> facts;
    for (const auto& [name, path] : where) {
        // Excluded files have a source but no group, so they are neither read nor hashed.
        if (!groupOf.count(name)) continue;
        const auto bytes = readFile(path);
        if (!bytes) {
            faults.push_back("cannot read " + path);
            continue;
        }
        facts[name] = {{"name", name}, {"bytes", bytes->size()}, {"sha256", packhash::sha256(*bytes)}};
    }
    // Copies the facts, so a file can appear both in its group and under a language. total is set
    // afresh on each call to the sum of the listed sizes.
    auto listOf = [&](const std::vector<std::string>& names, uint64_t& total) {
        json files = json::array();
        total = 0;
        for (const auto& n : names) {
            files.push_back(facts[n]);
            total += facts[n]["bytes"].get<uint64_t>();
        }
        return files;
    };

    // Fetch order: the screens' groups as listed (the order a child meets them), the rest
    // of the title's words (listed first, so that their patterns match first) just before
    // the first group that needs them, else last.
    std::vector<size_t> order;
    std::vector<bool> placed(table.groups.size(), false);
    // Does nothing for a group already placed, so several groups may need the same one and it
    // still appears once, before the first of them.
    auto place = [&](size_t g) {
        if (placed[g]) return;
        placed[g] = true;
        order.push_back(g);
    };
    // With words (by language), menu, and salon that needs words, listed in that order, the result
    // is menu, words, salon: words is passed over at first and pulled in just ahead of salon.
    for (size_t g = 0; g < table.groups.size(); ++g) {
        if (table.groups[g].perLanguage) continue;
        for (const auto& need : table.groups[g].needs)
            for (size_t w = 0; w < table.groups.size(); ++w)
                if (table.groups[w].perLanguage && table.groups[w].name == need) place(w);
        place(g);
    }
    // Picks up what is left, the groups by language that no other group's needs brought in.
    for (size_t g = 0; g < table.groups.size(); ++g) place(g);

    json out;
    out["format"] = 1;
    out["about"] = "The pack's files by the screen that needs them (written by tools/assetgen from the manifest)";
    out["groups"] = json::array();
    std::map<std::string, std::vector<std::string>> needs;
    for (size_t g : order) {
        const GroupRule& s = table.groups[g];
        uint64_t total = 0;
        json files = listOf(members[g], total);
        // The group's own hash: of its files' names and hashes, so a host compares one value
        // to know whether a new build changed anything in it.
        std::string list;
        // The null ends the name and the newline ends the entry, so different lists cannot run
        // together into the same text. Label, needs and flags are not part of it: changing those
        // alone leaves the hash as it was.
        for (const auto& f : files) list += f["name"].get<std::string>() + '\0' + f["sha256"].get<std::string>() + '\n';
        out["groups"].push_back({{"name", s.name}, {"label", s.label}, {"needs", s.needs},
                                 {"perLanguage", s.perLanguage}, {"late", s.late}, {"bytes", total},
                                 {"sha256", packhash::sha256(list)}, {"files", std::move(files)}});
        needs[s.name] = s.needs;
    }
    json screens = json::object(), late = json::object();
    for (const GroupRule& s : table.groups)
        for (const auto& screen : s.screens) {
            // Late groups are listed apart from the files a screen needs, and a screen may collect
            // several of them.
            if (s.late) {
                late[screen].push_back(s.name);
                continue;
            }
            // What the group needs comes first and the group itself last. Only its direct needs
            // are added, not the needs of those groups.
            std::vector<std::string> list = s.needs;
            list.push_back(s.name);
            screens[screen] = list;
        }
    out["screens"] = screens;
    out["late"] = late;
    json languages = json::object();
    for (const LanguageTitle& l : table.languages) {
        std::vector<std::string> names = l.files;
        // The font files depend on the fonts folder, so without one a language lists just its own
        // files, even when labels is set.
        if (l.labels && !fontsDir.empty()) {
            names.push_back("fonts/index.txt");
            for (const auto& f : titleFaces[l.id]) names.push_back(f);
        }
        // Each name must be a grouped file, and its group must be marked perLanguage; anything
        // else is a fault.
        for (const auto& n : names) {
            const auto it = groupOf.find(n);
            if (it == groupOf.end()) faults.push_back("language \"" + l.code + "\": \"" + n + "\" is not in the pack");
            else if (!table.groups[it->second].perLanguage)
                faults.push_back("language \"" + l.code + "\": \"" + n + "\" is not in a group of the title's words");
        }
        // A name outside the groups has no facts to list, so after the first fault no more entries
        // are built and the loop goes on just to report the other languages.
        if (!faults.empty()) continue;
        uint64_t total = 0;
        json files = listOf(names, total);
        languages[l.code] = {{"id", l.id}, {"bytes", total}, {"files", std::move(files)}};
    }
    out["languages"] = languages;
    // Returning before the write leaves an earlier groups.json as it was.
    if (!faults.empty()) return false;
    std::string err;
    if (!writeFileAtomic(packDir + "/groups.json", out.dump() + "\n", &err)) {
        faults.push_back(err);
        return false;
    }
    return true;
}

}  // namespace assetgen
