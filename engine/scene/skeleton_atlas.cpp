// Text atlas parser: pages and regions in the old (xy/size/orig/offset) and the new
// (bounds/offsets) syntax, any indentation, optional spaces around ':' and ','. A line
// without ':' is a page name when it is the first non-empty line after a blank line (or of
// the file), otherwise a region name. Numbers are clamped to int range; nothing is sized
// from a number in the file.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/numbers.h"
#include "engine/skeleton.h"

namespace eng {
namespace {

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\f' || s[b] == '\v')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\f' ||
                     s[e - 1] == '\v'))
        --e;
    return s.substr(b, e - b);
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// Splits "a, b ,c" into trimmed parts (at most 8; the rest is ignored).
std::vector<std::string_view> splitValues(std::string_view v) {
    std::vector<std::string_view> out;
    while (out.size() < 8) {
        const size_t comma = v.find(',');
        out.push_back(trim(v.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
    }
    return out;
}

// A decimal number, optionally signed with '+' or '-'; an exponent below the double range
// reads 0, above it or "inf" / "nan" is no number.
std::optional<double> toNumber(std::string_view s) {
    if (s.empty() || s.size() > 64) return std::nullopt;
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    double d = 0;
    if (!num::parseSaturating(s, d) || !std::isfinite(d)) return std::nullopt;
    return d;
}

int clampInt(double d) {
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(std::lround(d));
}

// Reads `n` integers; false (target untouched) unless all are numbers.
template <size_t N>
bool readInts(const std::vector<std::string_view>& v, std::array<int, N>& out) {
    if (v.size() < N) return false;
    std::array<int, N> tmp{};
    for (size_t i = 0; i < N; ++i) {
        const auto d = toNumber(v[i]);
        if (!d) return false;
        tmp[i] = clampInt(*d);
    }
    out = tmp;
    return true;
}

struct PendingRegion {
    AtlasRegion r;
    bool hasSize = false, hasOrig = false;
};

void finishRegion(PendingRegion& p, std::vector<AtlasRegion>& out) {
    AtlasRegion& r = p.r;
    r.width = std::max(0, r.width);
    r.height = std::max(0, r.height);
    if (!p.hasOrig) {
        r.originalWidth = r.width;
        r.originalHeight = r.height;
    }
    r.originalWidth = std::max(0, r.originalWidth);
    r.originalHeight = std::max(0, r.originalHeight);
    out.push_back(std::move(r));
}

int parseRotate(std::string_view v) {
    if (iequals(v, "true")) return 90;
    if (iequals(v, "false")) return 0;
    const auto d = toNumber(v);
    if (!d) return 0;
    // Nearest quarter turn in 0..270.
    const long q = std::lround(std::fmod(std::fmod(*d, 360.0) + 360.0, 360.0) / 90.0) % 4;
    return static_cast<int>(q) * 90;
}

}  // namespace

std::optional<Atlas> Atlas::parse(std::string_view text, std::string* error) {
    if (text.size() > kMaxBytes) {
        if (error) *error = "longer than " + std::to_string(kMaxBytes) + " bytes";
        return std::nullopt;
    }
    // Every line and every value after a comma may become a value, every line without
    // ':' a page or a region: count them first.
    size_t values = 1, names = 0;
    bool content = false, colon = false;
    for (const char c : text) {
        if (c == '\n') {
            ++values;
            names += content && !colon;
            content = colon = false;
        } else if (c == ',') {
            ++values;
        } else if (c == ':') {
            colon = true;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') {
            content = true;
        }
    }
    names += content && !colon;
    if (values > kMaxValues || names > kMaxNames) {
        if (error)
            *error = values > kMaxValues ? "more than " + std::to_string(kMaxValues) + " values"
                                         : "more than " + std::to_string(kMaxNames) + " pages and regions";
        return std::nullopt;
    }
    Atlas atlas;
    enum class Target { None, Page, Region } target = Target::None;
    bool afterBlank = true;  // the start of the file counts as after a blank line
    std::optional<PendingRegion> region;

    auto closeRegion = [&] {
        if (region) finishRegion(*region, atlas.regions_);
        region.reset();
    };

    size_t pos = 0;
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        pos = 3;  // byte-order mark
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty()) {
            afterBlank = true;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            closeRegion();
            if (afterBlank) {
                AtlasPage page;
                page.name = std::string(line);
                // Older exports only say "premultiplied" through the file name.
                page.pma = page.name.find("-pma.") != std::string::npos;
                atlas.pages_.push_back(std::move(page));
                target = Target::Page;
            } else if (!atlas.pages_.empty()) {
                region.emplace();
                region->r.name = std::string(line);
                region->r.page = static_cast<int>(atlas.pages_.size()) - 1;
                target = Target::Region;
            } else {
                target = Target::None;  // a region before any page: nowhere to put it
            }
            afterBlank = false;
            continue;
        }
        afterBlank = false;
        const std::string_view key = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        const std::vector<std::string_view> v = splitValues(value);

        if (target == Target::Page) {
            AtlasPage& page = atlas.pages_.back();
            std::array<int, 2> two{};
            if (key == "size") {
                if (readInts(v, two)) {
                    page.width = std::max(0, two[0]);
                    page.height = std::max(0, two[1]);
                }
            } else if (key == "format") {
                page.format = std::string(value);
            } else if (key == "filter") {
                page.minFilter = std::string(v[0]);
                page.magFilter = std::string(v.size() > 1 ? v[1] : v[0]);
            } else if (key == "repeat") {
                page.repeat = std::string(value);
            } else if (key == "pma") {
                page.pma = iequals(value, "true");
            }
            continue;
        }
        if (target != Target::Region || !region) continue;

        PendingRegion& p = *region;
        AtlasRegion& r = p.r;
        std::array<int, 2> two{};
        std::array<int, 4> four{};
        if (key == "xy") {
            if (readInts(v, two)) { r.x = two[0]; r.y = two[1]; }
        } else if (key == "size") {
            if (readInts(v, two)) { r.width = two[0]; r.height = two[1]; p.hasSize = true; }
        } else if (key == "bounds") {
            if (readInts(v, four)) {
                r.x = four[0]; r.y = four[1]; r.width = four[2]; r.height = four[3];
                p.hasSize = true;
            }
        } else if (key == "orig") {
            if (readInts(v, two)) { r.originalWidth = two[0]; r.originalHeight = two[1]; p.hasOrig = true; }
        } else if (key == "offset") {
            if (readInts(v, two)) { r.offsetX = float(two[0]); r.offsetY = float(two[1]); }
        } else if (key == "offsets") {
            if (readInts(v, four)) {
                r.offsetX = float(four[0]); r.offsetY = float(four[1]);
                r.originalWidth = four[2]; r.originalHeight = four[3];
                p.hasOrig = true;
            }
        } else if (key == "rotate") {
            r.degrees = parseRotate(value);
        } else if (key == "index") {
            if (const auto d = toNumber(value)) r.index = clampInt(*d);
        } else if (key == "split") {
            if (readInts(v, four)) r.split = four;
        } else if (key == "pad") {
            if (readInts(v, four)) r.pad = four;
        }
    }
    closeRegion();

    if (atlas.pages_.empty()) {
        if (error) *error = "no page in the atlas";
        return std::nullopt;
    }
    for (size_t i = 0; i < atlas.regions_.size(); ++i) atlas.byName_.emplace(atlas.regions_[i].name, i);
    return atlas;
}

const AtlasRegion* Atlas::find(const std::string& name, int index) const {
    // A multimap keeps equal keys in insertion order: the first match is the first in the file.
    auto [b, e] = byName_.equal_range(name);
    for (auto it = b; it != e; ++it) {
        const AtlasRegion& r = regions_[it->second];
        if (index == -1 || r.index == index) return &r;
    }
    return nullptr;
}

std::array<Vec2, 4> atlasCornerUVs(const AtlasRegion& r, float pageW, float pageH) {
    std::array<Vec2, 4> out{};
    if (!(pageW > 0) || !(pageH > 0)) return out;
    const float u0 = float(r.x) / pageW, v0 = float(r.y) / pageH;
    const float du = float(r.storedWidth()) / pageW, dv = float(r.storedHeight()) / pageH;
    // Original corners bl, br, tl, tr in a unit square, y up.
    const Vec2 corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = corners[i];
        Vec2 s;  // where the corner lies in the stored (turned) picture, y up
        switch (r.degrees) {
            case 90: s = {1 - p.y, p.x}; break;   // quarter turn counter-clockwise
            case 180: s = {1 - p.x, 1 - p.y}; break;
            case 270: s = {p.y, 1 - p.x}; break;
            default: s = p; break;
        }
        out[size_t(i)] = {u0 + s.x * du, v0 + (1 - s.y) * dv};
    }
    return out;
}

}  // namespace eng

namespace eng {

Vec2 atlasPointUV(const AtlasRegion& r, float pageW, float pageH, float u, float v) {
    const std::array<Vec2, 4> c = atlasCornerUVs(r, pageW, pageH);
    if (r.width <= 0 || r.height <= 0) return c[0];
    const float origW = r.originalWidth > 0 ? float(r.originalWidth) : float(r.width);
    const float origH = r.originalHeight > 0 ? float(r.originalHeight) : float(r.height);
    // Where the point lies over the packed pixels: 0..1 from their left and their bottom.
    const float x = (u * origW - r.offsetX) / float(r.width);
    const float y = ((1 - v) * origH - r.offsetY) / float(r.height);
    return {c[0].x + (c[1].x - c[0].x) * x + (c[2].x - c[0].x) * y,
            c[0].y + (c[1].y - c[0].y) * x + (c[2].y - c[0].y) * y};
}

}  // namespace eng
