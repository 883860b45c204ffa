// Manifest parsing and checking.
#include "manifest.h"

#include <set>

#include "recipes.h"

namespace assetgen {

namespace {

// Turns manifest text into checked entries plus a list of fault messages. loadManifest parses the
// JSON and walks the two sections, using the small helpers here for name checks and the recipe
// lookups for each recipe's required parameters. Faults are gathered rather than ending the run at
// the first one, and an entry reaches the output only when none of its own checks failed. The
// output can therefore hold good entries next to a non-empty fault list, so a caller has to look
// at the returned list first.
bool safeFileName(const std::string& n) {
    if (n.empty() || n.size() > 200 || n[0] == '.') return false;
    // The loop reads bytes as unsigned char because a plain char may be signed: UTF-8 bytes from
    // 0x80 up would then be negative and fail the control character test.
    for (unsigned char c : n)
        if (c == '/' || c == '\\' || c < 0x20) return false;
    return true;
}

bool endsWith(const std::string& s, const char* suffix) {
    const std::string x(suffix);
    // The size test is strict, so a bare ".png" with no stem is refused. It also keeps the
    // subtraction from wrapping below zero.
    return s.size() > x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

std::string entryPrefix(const std::string& s) { return "entry \"" + s + "\": "; }

}  // namespace

// Appends to out.entries without clearing it, so a reused Manifest keeps its old entries.
std::vector<std::string> loadManifest(const std::string& text, Manifest& out) {
    std::vector<std::string> faults;
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        faults.push_back(std::string("manifest is not valid JSON: ") + e.what());
        return faults;
    }
    if (!root.is_object()) {
        faults.push_back("manifest root is not an object");
        return faults;
    }
    // One set serves both sections. A name goes in even when its entry has other faults, so a
    // later repeat is still reported.
    std::set<std::string> seen;
    for (const char* section : {"pictures", "sounds"}) {
        const bool picture = std::string(section) == "pictures";
        if (!root.contains(section)) continue;
        const json& list = root[section];
        if (!list.is_array()) {
            faults.push_back(std::string("\"") + section + "\" is not an array");
            continue;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const json& e = list[i];
            // Until the real name is known, messages use the position, counted from 0: the third
            // picture is "pictures[2]".
            std::string name = std::string(section) + "[" + std::to_string(i) + "]";
            if (!e.is_object()) {
                faults.push_back(entryPrefix(name) + "not an object");
                continue;
            }
            // The contains test has to come first: e is const, and operator[] on a const json
            // object must not be given a missing key.
            if (!e.contains("name") || !e["name"].is_string()) {
                faults.push_back(entryPrefix(name) + "missing field \"name\"");
                continue;
            }
            name = e["name"].get<std::string>();
            const std::string q = entryPrefix(name);
            Entry entry;
            entry.picture = picture;
            entry.name = name;
            bool good = true;
            // Records a fault and marks the entry as bad, but lets the remaining checks run, so
            // one entry can yield several messages.
            auto fault = [&](const std::string& why) {
                faults.push_back(q + why);
                good = false;
            };
            if (!safeFileName(name)) fault("name is not a plain file name");
            if (!endsWith(name, picture ? ".png" : ".mp3")) fault(std::string("name must end in ") + (picture ? ".png" : ".mp3"));
            if (!seen.insert(name).second) fault("name is listed twice");
            if (!e.contains("label") || !e["label"].is_string() || e["label"].get<std::string>().empty())
                fault("missing field \"label\"");
            else
                entry.label = e["label"].get<std::string>();
            const char* lookKey = picture ? "look" : "sound";
            if (picture) {
                const json* size = e.contains("size") ? &e["size"] : nullptr;
                if (!size)
                    fault("missing field \"size\"");
                else if (!size->is_array() || size->size() != 2 || !(*size)[0].is_number_integer() ||
                         !(*size)[1].is_number_integer())
                    fault("\"size\" is not [width, height] in whole pixels");
                else {
                    entry.width = (*size)[0].get<int>();
                    entry.height = (*size)[1].get<int>();
                    if (entry.width < 1 || entry.height < 1 || entry.width > 4096 || entry.height > 4096)
                        fault("\"size\" must be 1 to 4096 pixels each way");
                }
            } else {
                if (!e.contains("kind") || !e["kind"].is_string())
                    fault("missing field \"kind\"");
                else {
                    // The kind is stored before it is checked, so an unknown one is also held
                    // against the recipe's kinds below. A missing kind stays empty and skips that
                    // second message.
                    entry.kind = e["kind"].get<std::string>();
                    if (entry.kind != "phrase" && entry.kind != "effect" && entry.kind != "music")
                        fault("kind \"" + entry.kind + "\" is not phrase, effect or music");
                }
            }
            if (!e.contains(lookKey) || !e[lookKey].is_object()) {
                fault(std::string("missing field \"") + lookKey + "\"");
            } else {
                const json& look = e[lookKey];
                if (!look.contains("recipe") || !look["recipe"].is_string()) {
                    fault(std::string("missing field \"") + lookKey + ".recipe\"");
                } else {
                    entry.recipe = look["recipe"].get<std::string>();
                    entry.params = look;
                    // Stays null when the recipe is unknown, which skips the parameter check at
                    // the end.
                    const std::vector<std::string>* required = nullptr;
                    if (picture) {
                        const PictureRecipe* r = findPictureRecipe(entry.recipe);
                        if (!r)
                            fault("unknown recipe \"" + entry.recipe + "\"");
                        else {
                            required = &r->required;
                            // A key that is absent or not a string is passed over here; absence is
                            // reported only if the recipe also lists the key as required.
                            for (const auto& key : r->inputParams)
                                if (look.contains(key) && look[key].is_string()) {
                                    const std::string in = look[key].get<std::string>();
                                    if (!safeFileName(in))
                                        fault("input \"" + in + "\" is not a plain file name");
                                    else
                                        entry.inputs.push_back(in);
                                }
                        }
                    } else {
                        const SoundRecipe* r = findSoundRecipe(entry.recipe);
                        if (!r)
                            fault("unknown recipe \"" + entry.recipe + "\"");
                        else {
                            required = &r->required;
                            bool kindOk = false;
                            for (const auto& k : r->kinds) kindOk = kindOk || k == entry.kind;
                            if (!kindOk && !entry.kind.empty())
                                fault("recipe \"" + entry.recipe + "\" cannot make a " + entry.kind);
                        }
                    }
                    if (required)
                        for (const auto& key : *required)
                            if (!look.contains(key)) fault("missing parameter \"" + key + "\" of recipe \"" + entry.recipe + "\"");
                }
            }
            // Moving is fine because entry is built afresh on each pass.
            if (good) out.entries.push_back(std::move(entry));
        }
    }
    // One absent section is allowed, both absent is a fault.
    if (!root.contains("pictures") && !root.contains("sounds")) faults.push_back("manifest has neither \"pictures\" nor \"sounds\"");
    return faults;
}

}  // namespace assetgen
