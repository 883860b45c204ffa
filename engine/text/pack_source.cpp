// The pack's font source: the faces listed in the fonts folder's index, opened through the
// asset lookup only when one is chosen to draw. Coverage comes from the index; a face the
// index records none for (an older index, a damaged field) is opened once to read its
// character map (kept across clearCaches()). Names and fallbacks ranked as font_source.h
// describes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <tuple>

#include "engine/assets.h"
#include "engine/log.h"
#include "text/font_names.h"
#include "text/fonts.h"

namespace eng {
namespace text {

namespace {

// Turns tab-separated index lines into face records and back, and picks from those records the
// face for a font name or for a character that needs a fallback. Parsed lines become the entries
// of a PackSource in index order; that order sets the default family and breaks ties. Every query
// first runs readIndex(), which does its work once, so queries may come in any order. Ranking uses
// the entries' styles and coverage; loadEntry() then passes the chosen entry to the caller's
// loader and records a failure or a corrected coverage in the entry, where later queries see it.
constexpr size_t kMaxWantedChars = 64;
constexpr uint32_t kMaxCodepointValue = 0x10FFFF;
constexpr int kMaxStyleValue = 1000;

// Keeps empty fields: n separators give n + 1 pieces, so "a,,b" gives three and an empty string
// gives one empty piece. Field positions in an index line depend on this.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// Strips spaces only; a string of nothing but spaces becomes empty.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The cast matters where char is signed: bytes of UTF-8 names from 0x80 up would otherwise be
// negative and count as control characters.
bool hasControl(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// A decimal number in [0, max], nothing else.
bool parseNumber(const std::string& s, long max, int& out) {
    // The length limit keeps the accumulation below to ten digits; the range check comes after it.
    if (s.empty() || s.size() > 10) return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    out = static_cast<int>(v);
    return true;
}

// The name is later appended to the folder, so separators and dot names are refused to keep it a
// direct child of that folder.
bool plainFileName(const std::string& f) {
    return !f.empty() && f != "." && f != ".." && f.find('/') == std::string::npos &&
           f.find('\\') == std::string::npos && !hasControl(f);
}

}  // namespace

// On failure returns nullopt with the reason in `why`, which may be null. `why` can also be set
// when a face is returned, if only its coverage was bad, so callers must test the result and not
// the text.
std::optional<PackFace> parsePackFaceLine(const std::string& line, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<PackFace> {
        if (why) *why = reason;
        return std::nullopt;
    };
    std::string text = line;
    // std::getline() leaves the carriage return of a CRLF file on the line, where it would spoil
    // the last field.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::vector<std::string> f = split(text, '\t');
    // The first six fields are required. Aliases (seventh) and coverage (eighth) may be absent, as
    // in an older index.
    if (f.size() < 6 || f.size() > 8) return fail("expected 8 tab-separated fields");
    PackFace face;
    face.file = f[0];
    if (!plainFileName(face.file)) return fail("the file must be a plain file name");
    if (!parseNumber(f[1], std::numeric_limits<int>::max(), face.index)) return fail("bad face index");
    face.family = trim(f[2]);
    face.style = trim(f[3]);
    if (face.family.empty() || hasControl(face.family) || hasControl(face.style)) return fail("bad family or style");
    if (!parseNumber(f[4], kMaxStyleValue, face.weight)) return fail("bad weight");
    if (!parseNumber(f[5], kMaxStyleValue, face.slant)) return fail("bad slant");
    if (f.size() >= 7)
        for (const auto& a : split(f[6], ',')) {
            const std::string alias = trim(a);
            if (hasControl(alias)) return fail("bad alias");
            // An empty alias field splits into one empty piece, so blanks are dropped here instead
            // of becoming an alias that is empty.
            if (!alias.empty()) face.aliases.push_back(alias);
        }
    if (f.size() == 8) {
        if (auto set = parsePackCoverageField(f[7])) {
            face.coverage = std::make_shared<const CharSet>(std::move(*set));
        } else {
            // Damaged coverage does not cost the face: `coverage` stays null and the entry is
            // handled like one with none recorded, its file being opened when coverage is needed.
            face.coverageDamaged = true;
            if (why) *why = "bad coverage";
        }
    }
    return face;
}

// Writes one entry per non-empty page of 256 code points: the page in hex, a colon, then eight
// 32-bit words as 64 digits. Within a word, bit 0 is the lowest code point. A set holding just
// U+0041 gives page 0, word 2 (65 / 32), bit 1 (65 % 32), so the third word reads 00000002. Pages
// come out ascending, as the parser demands.
std::string packCoverageField(const CharSet& set) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint32_t page = 0; page <= (kMaxCodepointValue >> 8); ++page) {
        uint32_t bits[8] = {};
        bool any = false;
        for (uint32_t i = 0; i < 256; ++i)
            if (set.has(page * 256 + i)) {
                bits[i / 32] |= 1u << (i % 32);
                any = true;
            }
        if (!any) continue;
        if (!out.empty()) out += ',';
        char number[16];
        std::snprintf(number, sizeof number, "%x:", page);
        out += number;
        for (uint32_t w : bits)
            for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(w >> shift) & 15u];
    }
    // An empty set needs its own mark because the parser takes an empty field as damage.
    return out.empty() ? "-" : out;
}

// Strict inverse of packCoverageField(): one malformed entry rejects the whole field, so a partly
// read set is never returned. Upper-case hex digits are accepted too.
std::optional<CharSet> parsePackCoverageField(const std::string& field) {
    CharSet set;
    if (field == "-") return set;
    if (field.empty()) return std::nullopt;
    auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Starts below zero so that page 0 passes the ascending check.
    long last = -1;
    for (const std::string& entry : split(field, ',')) {
        const size_t colon = entry.find(':');
        // One to four page digits are enough for the last page, 10ff. The exact length also keeps
        // the 64 digit reads below inside the entry.
        if (colon == std::string::npos || colon == 0 || colon > 4 || entry.size() != colon + 1 + 64) return std::nullopt;
        long page = 0;
        for (size_t i = 0; i < colon; ++i) {
            const int d = hexDigit(entry[i]);
            if (d < 0) return std::nullopt;
            page = page * 16 + d;
        }
        // Strictly ascending order rules out duplicate pages. The upper bound is still needed,
        // since four digits can reach ffff.
        if (page <= last || page > static_cast<long>(kMaxCodepointValue >> 8)) return std::nullopt;
        last = page;
        uint32_t bits[8] = {};
        for (size_t i = 0; i < 64; ++i) {
            const int d = hexDigit(entry[colon + 1 + i]);
            if (d < 0) return std::nullopt;
            // Eight digits fill each word, the highest first. For U+0041 digit 23 is 2, which
            // lands in word 23 / 8 = 2 as bit 1, giving back 2 * 32 + 1 = 65.
            bits[i / 8] = (bits[i / 8] << 4) | static_cast<uint32_t>(d);
        }
        set.addPage(static_cast<uint32_t>(page), bits);
    }
    return set;
}

// Returns an empty string when a field cannot be written, so callers must check before storing the
// line. Tabs and line breaks are refused as control characters, because they would shift fields or
// split the line.
std::string packFaceLine(const PackFace& face) {
    auto clean = [](const std::string& s, bool commaOk) {
        return !hasControl(s) && (commaOk || s.find(',') == std::string::npos);
    };
    // The style may hold a comma because it is not split on commas; a family or an alias may not.
    if (!plainFileName(face.file) || face.index < 0 || face.family.empty() || !clean(face.family, false) ||
        !clean(face.style, true) || face.weight < 0 || face.weight > kMaxStyleValue || face.slant < 0 ||
        face.slant > kMaxStyleValue)
        return {};
    std::string aliases;
    for (const auto& a : face.aliases) {
        if (!clean(a, false)) return {};
        aliases += (aliases.empty() ? "" : ",") + a;
    }
    std::ostringstream out;
    out << face.file << '\t' << face.index << '\t' << face.family << '\t' << face.style << '\t' << face.weight
        << '\t' << face.slant << '\t' << aliases;
    // Without coverage the line ends after the aliases field, even an empty one, and the parser
    // accepts those seven fields.
    if (face.coverage) out << '\t' << packCoverageField(*face.coverage);
    return out.str();
}

namespace detail {

namespace {

// Holds the parsed index and what has been learnt about each face. `faces_` grows only in
// readIndex(), so the Entry pointers and references used by the queries stay valid afterwards.
class PackSource final : public FontSource {
public:
    explicit PackSource(std::string folder) : folder_(std::move(folder)) {}

    bool ok() override {
        readIndex();
        return !faces_.empty();
    }
    FontMatch resolve(const std::string& name, const FaceLoader& load) override;
    std::shared_ptr<const Face> fallback(const FallbackRequest& request, const FaceLoader& load) override;
    bool anyFaceHas(uint32_t cp) override;

private:
    // `face.coverage` is what the index recorded and stays as parsed, while `coverage` is the
    // working set used for ranking, which probing or loading may replace. loadEntry() needs both
    // to tell where the set came from.
    struct Entry {
        PackFace face;
        std::string name;                         // asset name: folder/file
        bool located = false;                     // path looked up
        std::string path;                         // real path; empty: not found or refused
        bool probed = false;                      // coverage known, or its reading failed
        std::shared_ptr<const CharSet> coverage;  // null: unreadable
        bool failed = false;                      // chosen once and did not load
    };

    void readIndex();
    const std::string& locate(Entry& e);
    // The face's coverage: the index's, else read from its file (opened for that).
    const std::shared_ptr<const CharSet>& coverageOf(Entry& e);
    std::shared_ptr<const Face> loadEntry(Entry& e, const FaceLoader& load);
    bool familyMatches(const Entry& e, const std::string& family) const;
    // The face of `family` (or an alias) closest to weight and slant; nullptr when none.
    Entry* closest(const std::string& family, int weight, int slant);

    std::string folder_;
    bool read_ = false;
    std::vector<Entry> faces_;
    std::unique_ptr<CharSet> all_;  // union of every face's coverage, made on first use
};

void PackSource::readIndex() {
    if (read_) return;
    // Set before any work, so a missing or unreadable index is reported once and not tried again
    // by each query.
    read_ = true;
    const std::string indexName = folder_ + "/" + kPackFontIndex;
    if (!assets::exists(indexName)) {
        ENG_LOGE("text: no font index %s in the asset roots; no text can be drawn", indexName.c_str());
        return;
    }
    const auto text = assets::read(indexName);
    if (!text) return;  // logged by the lookup
    std::istringstream in(*text);
    int number = 0, unrecorded = 0, firstUnrecorded = 0;
    for (std::string line; std::getline(in, line);) {
        // Counts comments and blank lines too, so logged numbers match the file.
        ++number;
        // The blank test comes first, so line[0] exists when it is read.
        if (trim(line).empty() || line[0] == '#') continue;
        std::string why;
        auto face = parsePackFaceLine(line, &why);
        if (!face) {
            ENG_LOGW("text: %s line %d: %s; skipped", indexName.c_str(), number, why.c_str());
            continue;
        }
        Entry e;
        e.name = folder_ + "/" + face->file;
        // Marking the entry probed keeps coverageOf() from opening the file. This must happen
        // before `*face` is moved from below.
        if (face->coverage) {
            e.coverage = face->coverage;
            e.probed = true;
        } else if (unrecorded++ == 0) {
            firstUnrecorded = number;
        }
        e.face = std::move(*face);
        faces_.push_back(std::move(e));
    }
    if (faces_.empty()) ENG_LOGE("text: %s lists no face; no text can be drawn", indexName.c_str());
    if (unrecorded > 0)
        ENG_LOGW("text: %s records no usable coverage for %d face(s) (first on line %d); their files are opened "
                 "to read it",
                 indexName.c_str(), unrecorded, firstUnrecorded);
}

// Looks the asset up once and remembers a failure as an empty path.
const std::string& PackSource::locate(Entry& e) {
    if (!e.located) {
        e.located = true;
        if (auto path = assets::resolve(e.name)) e.path = *path;
    }
    return e.path;
}

// Tries the file at most once. `probed` is set first, so every early return leaves a null coverage
// that stands for unreadable from then on.
const std::shared_ptr<const CharSet>& PackSource::coverageOf(Entry& e) {
    if (e.probed) return e.coverage;
    e.probed = true;
    if (locate(e).empty()) return e.coverage;
    const auto& ft = FontCache::instance().ft();
    FT_Face face = nullptr;
    if (!ft || !ft->lib ||
        FT_New_Face(ft->lib, e.path.c_str(), static_cast<FT_Long>(e.face.index), &face) != 0) {
        ENG_LOGW("text: %s (face %d) is not a usable font", e.name.c_str(), e.face.index);
        return e.coverage;
    }
    // The character map is read while the face is open; the handle is temporary and drawing goes
    // through the loader instead.
    e.coverage = std::make_shared<const CharSet>(charSetOf(face));
    FT_Done_Face(face);
    return e.coverage;
}

// Returns null and marks the entry failed if coverage, path or loader lets it down. The mark is
// permanent, so later calls return at once and fallback() passes the entry over.
std::shared_ptr<const Face> PackSource::loadEntry(Entry& e, const FaceLoader& load) {
    if (e.failed || !coverageOf(e) || locate(e).empty()) {
        e.failed = true;
        return nullptr;
    }
    FaceDesc desc;
    desc.info.family = e.face.family;
    desc.info.style = e.face.style;
    desc.info.file = e.path;
    desc.info.index = e.face.index;
    desc.info.weight = e.face.weight;
    desc.info.slant = e.face.slant;
    // A face is drawn with its own character map: the index's coverage only ranks.
    desc.coverage = e.face.coverage ? nullptr : e.coverage;
    auto face = load(desc);
    if (!face) {
        e.failed = true;
        return nullptr;
    }
    // The pointer test avoids comparing contents when the loader kept the set it was given.
    // `e.coverage` cannot be null here, as coverageOf() was checked on entry.
    if (e.coverage != face->coverage() && *e.coverage != *face->coverage()) {
        ENG_LOGW("text: the coverage %s/%s records for %s differs from its character map; the map is used",
                 folder_.c_str(), kPackFontIndex, e.name.c_str());
        e.coverage = face->coverage();
        // The union was built from the old coverage; dropping it makes anyFaceHas() rebuild it.
        all_.reset();
    }
    return face;
}

bool PackSource::familyMatches(const Entry& e, const std::string& family) const {
    if (sameFamily(e.face.family, family)) return true;
    for (const auto& a : e.face.aliases)
        if (sameFamily(a, family)) return true;
    return false;
}

PackSource::Entry* PackSource::closest(const std::string& family, int weight, int slant) {
    Entry* best = nullptr;
    std::pair<bool, int> bestKey{true, std::numeric_limits<int>::max()};
    for (auto& e : faces_) {
        if (!familyMatches(e, family)) continue;
        // Slant outranks weight, since false sorts before true. For an upright face of weight 200,
        // an upright 80 has key (false, 120) and beats an italic 200 with (true, 0). On equal keys
        // the earlier index line stays.
        const std::pair<bool, int> key{e.face.slant != slant, std::abs(e.face.weight - weight)};
        if (!best || key < bestKey) {
            best = &e;
            bestKey = key;
        }
    }
    return best;
}

// Tries the candidate readings of the name in order and takes the first whose family is in the
// pack and whose closest face loads. If that face fails, the next candidate is tried, not another
// face of the same family.
FontMatch PackSource::resolve(const std::string& name, const FaceLoader& load) {
    readIndex();
    FontMatch m;
    if (faces_.empty()) return m;
    std::vector<NameRequest> candidates;
    if (auto pattern = parsePatternName(name)) candidates.push_back(*pattern);
    else candidates = nameCandidates(name);
    const std::string& defaultFamily = faces_.front().face.family;
    for (const auto& c : candidates) {
        // The generic name stands for the family on the first index line.
        const bool generic = sameFamily(c.family, "sans-serif");
        Entry* e = closest(generic ? defaultFamily : c.family, c.weight, c.slant);
        if (!e) continue;
        if (auto face = loadEntry(*e, load)) {
            m.face = std::move(face);
            // Exact refers to the family: the face's weight and slant may still differ from those
            // requested, which are returned in `m`.
            m.exact = true;
            m.family = c.family;
            m.weight = c.weight;
            m.slant = c.slant;
            return m;
        }
    }
    // No family or alias of the name: the default family's face closest to the last
    // candidate's style.
    const NameRequest& last = candidates.back();
    // The face may still be null if this load fails too. The family and style reported are the
    // requested ones, not those of the default face.
    if (Entry* e = closest(defaultFamily, last.weight, last.slant)) m.face = loadEntry(*e, load);
    m.exact = false;
    m.family = last.family;
    m.weight = last.weight;
    m.slant = last.slant;
    return m;
}

// The first call may open every file whose coverage the index lacks; later calls use the stored
// union until loadEntry() drops it.
bool PackSource::anyFaceHas(uint32_t cp) {
    readIndex();
    if (!all_) {
        all_ = std::make_unique<CharSet>();
        for (auto& e : faces_)
            if (coverageOf(e)) all_->merge(*e.coverage);
    }
    return all_->has(cp);
}

std::shared_ptr<const Face> PackSource::fallback(const FallbackRequest& r, const FaceLoader& load) {
    readIndex();
    // Limits the lookups per face; characters past the limit do not affect the ranking.
    const size_t wanted = std::min(r.wanted.size(), kMaxWantedChars);
    // Compared field by field, lower first. Missing characters dominate: a face of an unrelated
    // family that lacks none of the wanted characters goes before one of the primary family that
    // lacks one.
    struct Rank {
        size_t missing;
        int family, slant, weight;
        bool operator<(const Rank& o) const {
            return std::tie(missing, family, slant, weight) < std::tie(o.missing, o.family, o.slant, o.weight);
        }
    };
    // Ranked from the coverage alone; the best face is opened, and when it does not load
    // the next one is.
    std::vector<std::pair<Rank, size_t>> ranked;
    for (size_t k = 0; k < faces_.size(); ++k) {
        Entry& e = faces_[k];
        // A face without the requested character is no candidate, however well its family or style
        // fits.
        if (e.failed || !coverageOf(e) || !e.coverage->has(r.cp)) continue;
        Rank rank{0, 3, e.face.slant == r.primary.slant ? 0 : 1, std::abs(e.face.weight - r.primary.weight)};
        for (size_t i = 0; i < wanted; ++i)
            if (!e.coverage->has(r.wanted[i])) ++rank.missing;
        // Family grades: 0 for the primary's family, 1 for the preferred one, 2 for Noto Sans, 3
        // for the rest.
        if (familyMatches(e, r.primary.family)) rank.family = 0;
        else if (!r.preferred.empty() && familyMatches(e, r.preferred)) rank.family = 1;
        else if (familyMatches(e, "Noto Sans")) rank.family = 2;
        ranked.emplace_back(rank, k);
    }
    // Stability keeps equally ranked faces in index order, so the result is repeatable.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, k] : ranked)
        if (auto face = loadEntry(faces_[k], load)) return face;
    return nullptr;
}

}  // namespace

// Only stores the folder; the index is read by the first query.
std::unique_ptr<FontSource> makePackSource(std::string folder) { return std::make_unique<PackSource>(std::move(folder)); }

}  // namespace detail
}  // namespace text
}  // namespace eng
