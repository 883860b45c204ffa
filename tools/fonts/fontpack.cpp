// fontpack: strings in, laid out with the font source, faces out (copied or cut down).
#include "fontpack.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include <hb.h>

#include "engine/assets.h"
#include "engine/font_source.h"
#include "engine/plist.h"
#include "../assetgen/spawn.h"
#include "../assetgen/util.h"
#include "text/fonts.h"
#include "text/utf8.h"

namespace fontpack {

namespace {

// Walks the value depth first and appends the strings it meets, duplicates included. Dictionary
// keys are not taken, and a number or other non-string value adds nothing, so a key holding just a
// number yields no items and no error.
void collect(const eng::PlistValue& v, std::vector<std::string>& out) {
    if (v.isString()) {
        out.push_back(v.asString());
    } else if (v.isArray()) {
        for (const auto& e : v.asArray()) collect(e, out);
    } else if (v.isDict()) {
        for (const auto& [key, value] : v.asDict().entries()) collect(value, out);
    }
}

// Joins path and index, as in "/f/a.ttc#2". facesUsed merges faces by this key, writePack stores
// it as Written::source and facesByLanguage looks it up there, so a change of form has to reach
// all three.
std::string faceKey(const eng::text::FaceInfo& info) { return info.file + "#" + std::to_string(info.index); }

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Judges by the extension alone, in either case. writePack relies on it twice: to decide whether
// an output name needs an extension, and to pick which files in the pack folder may be deleted.
// The cast to unsigned char is needed because tolower is undefined for negative values.
bool isFontFile(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

// What FreeType says about a face's file.
struct FaceFacts {
    long faces = 1;          // faces in the file
    std::string postscript;  // PostScript name, cleaned to [A-Za-z0-9._-]
    bool cff = false;        // CFF outlines (an .otf when cut down)
};

std::optional<FaceFacts> factsOf(const eng::text::FaceInfo& info) {
    // The library is opened and closed within the call, so no FreeType state is shared between
    // calls. Nothing is returned when either the library or the face fails to open.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
    FT_Face face = nullptr;
    std::optional<FaceFacts> facts;
    if (FT_New_Face(lib, info.file.c_str(), info.index, &face) == 0) {
        FaceFacts f;
        f.faces = face->num_faces;
        // The name may be null and belongs to the face, so its characters are copied before
        // FT_Done_Face. Dropping slashes and other odd characters lets writePack use it as a file
        // name.
        if (const char* ps = FT_Get_Postscript_Name(face))
            for (const char* p = ps; *p; ++p)
                if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '_' || *p == '.') f.postscript += *p;
        const char* format = FT_Get_Font_Format(face);
        f.cff = format && std::strcmp(format, "CFF") == 0;
        FT_Done_Face(face);
        facts = f;
    }
    FT_Done_FreeType(lib);
    return facts;
}

// The characters of the written face's character map, as the engine reads them when it
// opens the face (recorded in the index, so fallbacks are ranked without opening faces).
std::optional<eng::text::CharSet> coverageOf(const std::string& path, int index) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
    std::optional<eng::text::CharSet> set;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), index, &face) == 0) {
        set = eng::text::detail::charSetOf(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return set;
}

// Pads to at least four digits: 0x41 gives "U+0041" and 0x1F600 gives "U+1F600". writePack puts
// one such value on each line of the list handed to pyftsubset.
std::string hex(uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", cp);
    return buf;
}

// The characters of one cluster, and what the shaper may look up in the face's character
// map for them: canonical decompositions (Indic split vowels are drawn from their parts when
// the face has them), compositions of the cluster's start with its marks, and mirrored
// forms (brackets in right-to-left runs). A cut-down face must map these as the whole face
// does, or shaping takes another path and other glyphs.
void addShapingChars(const std::vector<uint32_t>& cluster, std::set<uint32_t>& out) {
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    std::vector<uint32_t> todo(cluster.begin(), cluster.end());
    while (!todo.empty()) {
        const uint32_t cp = todo.back();
        todo.pop_back();
        // The output set doubles as the visited set, which ends the loop when forms point at each
        // other: "(" pushes its mirror ")", which pushes "(" again, and that one is dropped here.
        if (!out.insert(cp).second) continue;
        // Hangul syllables are drawn whole when the face has them (their jamo only for
        // syllables it lacks), so their decompositions are left out.
        const bool hangulSyllable = cp >= 0xAC00 && cp <= 0xD7A3;
        hb_codepoint_t a = 0, b = 0;
        if (!hangulSyllable && hb_unicode_decompose(uf, cp, &a, &b)) {
            todo.push_back(a);
            // The second part is zero when a character decomposes to a single other one. U+212B
            // gives U+00C5 alone, which is then taken from the list and split into U+0041 and
            // U+030A.
            if (b) todo.push_back(b);
        }
        const hb_codepoint_t mirror = hb_unicode_mirroring(uf, cp);
        if (mirror != cp) todo.push_back(mirror);
    }
    if (cluster.empty()) return;
    hb_codepoint_t starter = cluster[0];
    for (size_t i = 1; i < cluster.size(); ++i) {
        hb_codepoint_t composed = 0;
        // The result becomes the new starter, so marks build up: e with U+0302 gives U+00EA, and
        // that with U+0301 gives U+1EBF, both kept. A mark that does not compose leaves the
        // starter as it was for the next one.
        if (hb_unicode_compose(uf, starter, cluster[i], &composed)) {
            out.insert(composed);
            starter = composed;
        }
    }
}

}  // namespace

// Turns each plan line of font, property list and key into one or more items appended to out. The
// first bad line stops the reading with its line number in err, and items from earlier lines stay
// in out.
bool readStrings(const std::string& planPath, const std::string& assetsDir, std::vector<Item>& out,
                 std::string* err) {
    const auto plan = assetgen::readFile(planPath);
    if (!plan) {
        *err = "cannot read " + planPath;
        return false;
    }
    // Parsed property lists by name, so a list named on many plan lines is read and parsed once
    // per call.
    std::map<std::string, eng::PlistDict> lists;
    std::istringstream in(*plan);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // A plan with CRLF line ends would otherwise keep the carriage return as part of the key,
        // and the lookup would fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string at = planPath + ":" + std::to_string(number) + ": ";
        std::vector<std::string> f;
        std::istringstream ls(line);
        for (std::string field; std::getline(ls, field, '\t');) f.push_back(field);
        // A line ending in a tab gives two fields, since getline yields no empty last field, and
        // is refused. A literal text containing a tab gives more than three and is refused too.
        if (f.size() != 3 || f[0].empty() || f[1].empty() || f[2].empty()) {
            *err = at + "expected font, property list and key, separated by tabs";
            return false;
        }
        // With "-" in place of a list, the third field is itself the text to lay out. This comes
        // before the name check, as no file is involved.
        if (f[1] == "-") {
            out.push_back({f[0], f[2], "\"" + f[2] + "\""});
            continue;
        }
        if (!eng::assets::isSafeName(f[1])) {
            *err = at + "\"" + f[1] + "\" is not a name inside the assets folder";
            return false;
        }
        auto it = lists.find(f[1]);
        if (it == lists.end()) {
            const auto text = assetgen::readFile(assetsDir + "/" + f[1]);
            if (!text) {
                *err = at + "cannot read " + assetsDir + "/" + f[1];
                return false;
            }
            auto dict = eng::plist::parseDict(*text, f[1].c_str());
            if (!dict) {
                *err = at + f[1] + " is not a property list with a dictionary";
                return false;
            }
            it = lists.emplace(f[1], std::move(*dict)).first;
        }
        std::vector<std::string> strings;
        // "*" takes the strings of the whole list, so a key that is itself named "*" cannot be
        // picked out alone.
        if (f[2] == "*") {
            for (const auto& [key, value] : it->second.entries()) collect(value, strings);
        } else if (const eng::PlistValue* v = it->second.find(f[2])) {
            collect(*v, strings);
        } else {
            *err = at + f[1] + " has no key \"" + f[2] + "\"";
            return false;
        }
        for (auto& s : strings) out.push_back({f[0], std::move(s), f[1] + " " + f[2]});
    }
    return true;
}

// Lays out each string and records the faces the layout used, in order of first use, with the
// characters each one must be able to map. writePack and the Written entries it fills follow this
// order by index.
std::vector<UsedFace> facesUsed(const std::vector<Item>& items) {
    std::vector<UsedFace> faces;
    std::map<std::string, size_t> byKey;
    // Finds or adds the entry for a face. The reference points into the vector and a later call
    // may grow it, so use it before calling slot again.
    auto slot = [&](const eng::text::FaceInfo& info) -> UsedFace& {
        // The index offered is the position the new entry will get. If the key is already known,
        // emplace keeps the old index and nothing is pushed.
        auto [it, fresh] = byKey.emplace(faceKey(info), faces.size());
        if (fresh) faces.push_back({info, {}, {}});
        return faces[it->second];
    };
    for (const auto& item : items) {
        eng::text::TextStyle style;
        style.font = item.font;
        style.size = 30;
        const eng::text::TextLayout l = eng::text::layout(item.text, style);
        if (l.faces.empty()) continue;
        if (l.missing > 0)
            std::fprintf(stderr, "fontpack: %d characters of %s (%s) have no face\n", l.missing, item.where.c_str(),
                         item.text.c_str());
        // Every face of the layout, the primary first: the primary's metrics make the line
        // box even when no glyph is drawn with it.
        for (const auto& f : l.faces) slot(eng::text::faceInfo(*f));
        const eng::text::FontMatch& m = eng::text::findFont(item.font);
        if (m.face && m.exact) {
            UsedFace& primary = slot(eng::text::faceInfo(*m.face));
            // An exact match can go by a family name other than the face's own. That name is kept
            // as an alias for the index, except for a generic one, which is not tied to a
            // particular face.
            const bool generic = m.family == "sans-serif" || m.family.empty();
            if (!generic && m.family != primary.info.family &&
                std::find(primary.aliases.begin(), primary.aliases.end(), m.family) == primary.aliases.end())
                primary.aliases.push_back(m.family);
        }
        // The characters of each glyph's cluster: from its first byte to the next cluster.
        const auto decoded = eng::text::detail::decodeUtf8(item.text, eng::text::kMaxCodepoints);
        std::vector<uint32_t> starts;
        for (const auto& g : l.glyphs) starts.push_back(g.cluster);
        // Glyphs of right-to-left runs come with falling cluster values, and several glyphs can
        // share one. The upper_bound below needs the starts sorted, and the cluster ends come from
        // distinct values.
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        for (const auto& g : l.glyphs) {
            if (g.face >= l.faces.size()) continue;
            UsedFace& used = slot(eng::text::faceInfo(*l.faces[g.face]));
            const auto next = std::upper_bound(starts.begin(), starts.end(), g.cluster);
            // With starts 0, 3 and 7 in a text of 9 bytes, a glyph of cluster 3 covers bytes 3 to
            // 6, and one of cluster 7 runs to the end of the text.
            const uint32_t end = next == starts.end() ? static_cast<uint32_t>(item.text.size()) : *next;
            std::vector<uint32_t> cluster;
            for (size_t i = 0; i < decoded.codepoints.size(); ++i)
                if (decoded.offsets[i] >= g.cluster && decoded.offsets[i] < end) cluster.push_back(decoded.codepoints[i]);
            addShapingChars(cluster, used.chars);
        }
    }
    return faces;
}

// Works in stages: choose names and treatment, copy whole faces and write character lists, cut
// down in parallel, then write the index and remove leftovers. Entry i of written describes entry
// i of faces throughout.
bool writePack(const std::vector<UsedFace>& faces, const Options& options, std::vector<Written>& written,
               std::string* err) {
    const std::string dir = options.outDir + "/fonts";
    // An existing folder is fine. mkdir makes just the last part of the path, so the parent of
    // outDir must already exist.
    if (::mkdir(options.outDir.c_str(), 0755) != 0 && errno != EEXIST) {
        *err = "cannot make " + options.outDir + ": " + std::strerror(errno);
        return false;
    }
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *err = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }

    // What to make of each face, and its name in the folder. Faces of one file copied whole
    // share one copy.
    written.assign(faces.size(), {});
    // Names given out in this run. They keep two sources from landing on one file, and at the end
    // they tell which font files in the folder must stay.
    std::set<std::string> names;
    std::map<std::string, std::string> wholeCopies;  // source file -> name in the folder
    for (size_t i = 0; i < faces.size(); ++i) {
        const UsedFace& face = faces[i];
        Written& w = written[i];
        w.source = faceKey(face.info);
        w.chars = face.chars.size();
        const auto facts = factsOf(face.info);
        struct stat st {};
        if (!facts || ::stat(face.info.file.c_str(), &st) != 0) {
            *err = w.source + " is not a font FreeType opens";
            return false;
        }
        // FreeType keeps the face number in the low 16 bits and the named instance above them:
        // 0x20001 is instance 2 of face 1. Such a face is copied whole, and its full index goes
        // into the pack index.
        const bool instance = (face.info.index >> 16) != 0;
        // A collection counts as large whatever its size, because copying it would bring its other
        // faces along.
        const bool large = static_cast<size_t>(st.st_size) > options.subsetAbove || facts->faces > 1;
        // A face without characters, such as a primary that gives just the line metrics, has
        // nothing to cut down to and is copied whole.
        w.subset = options.subset && large && !instance && !face.chars.empty();
        if (large && instance && options.subset)
            std::fprintf(stderr, "fontpack: %s is a named instance of a variable font: copied whole\n", w.source.c_str());
        if (!w.subset) {
            auto copied = wholeCopies.find(face.info.file);
            if (copied != wholeCopies.end()) {
                w.file = copied->second;
                // An earlier entry already copies this file, so the copying loop skips this one.
                // The two differ in the index by their face index.
                w.shared = true;
                continue;
            }
        }
        std::string name = w.subset && !facts->postscript.empty()
                               ? facts->postscript + (facts->cff ? ".otf" : ".ttf")
                               : baseName(face.info.file);
        // An extension is ensured here because the renaming below splits the name at its last dot
        // and the final cleanup recognizes font files by extension.
        if (!isFontFile(name)) name += facts->cff ? ".otf" : ".ttf";
        // The suffix goes onto the name as already changed: if "A.ttf" is taken it becomes
        // "A-2.ttf", and if that is taken too, "A-2-3.ttf".
        for (int n = 2; names.count(name); ++n) {
            const size_t dot = name.find_last_of('.');
            name = name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
        }
        names.insert(name);
        w.file = name;
        if (!w.subset) wholeCopies.emplace(face.info.file, name);
    }

    // Whole faces copied, and the character lists of the faces to cut down, here (the
    // atomic writer is for one thread); then pyftsubset runs several at a time (a second or
    // two on a large face).
    std::vector<std::string> errors(faces.size());
    std::vector<std::string> unicodes(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        const UsedFace& face = faces[i];
        const Written& w = written[i];
        if (w.shared) continue;
        if (!w.subset) {
            const auto bytes = assetgen::readFile(face.info.file);
            if (!bytes || !eng::writeFileAtomic(dir + "/" + w.file, bytes->data(), bytes->size())) {
                *err = "cannot copy " + face.info.file + " to " + dir + "/" + w.file;
                return false;
            }
            continue;
        }
        // The leading dot keeps this working file out of the final cleanup, which passes over dot
        // names. Output names are unique among the files written, so parallel jobs do not share
        // one.
        unicodes[i] = dir + "/.unicodes-" + w.file + ".txt";
        std::string list;
        for (uint32_t cp : face.chars) list += hex(cp) + "\n";
        if (!eng::writeFileAtomic(unicodes[i], list.data(), list.size())) {
            *err = "cannot write " + unicodes[i];
            return false;
        }
    }
    auto make = [&](size_t i) {
        const UsedFace& face = faces[i];
        const Written& w = written[i];
        if (!w.subset) return;
        // The characters drawn with the face, the face alone out of its collection, every
        // layout feature, glyph ids kept (so shaping gives the ids of the whole face);
        // vertical metrics dropped (lines are laid out horizontally only).
        const std::string target = dir + "/" + w.file;
        // Written beside the target and renamed over it, so a failed run leaves any earlier target
        // in place and a half-written font never carries the final name.
        const std::string temp = dir + "/.tmp-" + w.file;
        const std::vector<std::string> argv = {options.pyftsubset,
                                               face.info.file,
                                               "--font-number=" + std::to_string(face.info.index),
                                               "--unicodes-file=" + unicodes[i],
                                               "--retain-gids",
                                               "--layout-features=*",
                                               "--notdef-outline",
                                               "--drop-tables+=vmtx,vhea,VORG",
                                               "--output-file=" + temp};
        const assetgen::RunResult run = assetgen::runProgram(argv, dir + "/.err-" + w.file + ".txt");
        ::unlink(unicodes[i].c_str());
        // The rename is tried only after a successful run. In both failures the temporary file is
        // removed, and the message tells them apart by run.ok.
        if (!run.ok || ::rename(temp.c_str(), target.c_str()) != 0) {
            ::unlink(temp.c_str());
            // Each job writes its own element of a vector sized beforehand, so no lock is needed.
            // The elements are read after the threads are joined.
            errors[i] = "cutting down " + w.source + " failed: " +
                        (run.ok ? std::string("cannot rename into ") + target : run.message);
        }
    };
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic increment hands each index to exactly one worker, so a slow face holds up one
        // thread while the others go on.
        for (size_t i; (i = next++) < faces.size();) make(i);
    };
    std::vector<std::thread> pool;
    // With 8 jobs allowed and 3 faces this gives 3: two threads plus the calling one. Zero jobs or
    // no faces still gives 1, the calling thread.
    const size_t jobs = std::max<size_t>(1, std::min(options.jobs, faces.size()));
    for (size_t j = 1; j < jobs; ++j) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    for (const auto& e : errors)
        if (!e.empty()) {
            *err = e;
            return false;
        }

    std::string index = "# The faces the game's strings are drawn with, each with its characters: made by "
                        "tools/fonts/fontpack.\n";
    for (size_t i = 0; i < faces.size(); ++i) {
        const UsedFace& face = faces[i];
        Written& w = written[i];
        struct stat out {};
        w.bytes = ::stat((dir + "/" + w.file).c_str(), &out) == 0 ? static_cast<size_t>(out.st_size) : 0;
        eng::text::PackFace line;
        line.file = w.file;
        // A cut-down file holds a single face, so its index is 0 whatever it was in the
        // collection. A whole copy keeps the source index.
        line.index = w.subset ? 0 : face.info.index;
        line.family = face.info.family;
        line.style = face.info.style;
        line.weight = face.info.weight;
        line.slant = face.info.slant;
        line.aliases = face.aliases;
        // Read back from the written file rather than taken from face.chars, so the index states
        // what that file really maps. It also proves that FreeType can open the result.
        auto coverage = coverageOf(dir + "/" + w.file, line.index);
        if (!coverage) {
            *err = "FreeType does not open the written face " + dir + "/" + w.file;
            return false;
        }
        line.coverage = std::make_shared<const eng::text::CharSet>(std::move(*coverage));
        const std::string text = eng::text::packFaceLine(line);
        if (text.empty()) {
            *err = "the names of " + w.source + " cannot be written in the index";
            return false;
        }
        index += text + "\n";
    }
    const std::string indexPath = dir + "/" + eng::text::kPackFontIndex;
    // Written once the faces it names are in place and have been opened, so a failure in an
    // earlier stage leaves the previous index untouched.
    if (!eng::writeFileAtomic(indexPath, index.data(), index.size())) {
        *err = "cannot write " + indexPath;
        return false;
    }
    // Font files of an earlier run that this index does not list.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n[0] != '.' && isFontFile(n) && !names.count(n)) ::unlink((dir + "/" + n).c_str());
        }
        ::closedir(d);
    }
    return true;
}

// Lists, for each position in the arrays of a property list, the pack files its strings are drawn
// with. It takes the entries filled by writePack, and matches faces to files through
// Written::source.
bool facesByLanguage(const std::string& assetsDir, const std::string& plistName, const std::string& font,
                     const std::vector<Written>& written, std::map<int, std::vector<std::string>>& out,
                     std::string* err) {
    const auto text = assetgen::readFile(assetsDir + "/" + plistName);
    if (!text) {
        *err = "cannot read " + assetsDir + "/" + plistName;
        return false;
    }
    const auto dict = eng::plist::parseDict(*text, plistName.c_str());
    if (!dict) {
        *err = plistName + " is not a property list with a dictionary";
        return false;
    }
    std::map<std::string, std::string> fileOf;  // "path#index" -> file in fonts/
    for (const auto& w : written) fileOf[w.source] = w.file;
    std::map<int, std::vector<std::string>> strings;
    for (const auto& [key, value] : dict->entries()) {
        // One value that is not an array fails the whole call, because the position in the array
        // is what identifies the language.
        if (!value.isArray()) {
            *err = plistName + ": \"" + key + "\" is not an array of the languages' words";
            return false;
        }
        int id = 0;
        for (const auto& e : value.asArray()) {
            if (e.isString()) strings[id].push_back(e.asString());
            // Advances past non-string elements too, so positions stay aligned: "a", 5, "b" puts
            // the strings under 0 and 2.
            ++id;
        }
    }
    for (const auto& [id, list] : strings) {
        // Creates the entry even if no face is found, so a language with strings may map to an
        // empty list. One without strings gets no entry from this call.
        std::vector<std::string>& files = out[id];
        for (const auto& s : list) {
            eng::text::TextStyle style;
            style.font = font;
            // The same size as in facesUsed, so both lay the strings out with the same style
            // settings.
            style.size = 30;
            for (const auto& f : eng::text::layout(s, style).faces) {
                const auto it = fileOf.find(faceKey(eng::text::faceInfo(*f)));
                // A face that is not in the pack is passed over without an error. Files are listed
                // once each, in order of first use.
                if (it != fileOf.end() && std::find(files.begin(), files.end(), it->second) == files.end())
                    files.push_back(it->second);
            }
        }
    }
    return true;
}

}  // namespace fontpack
