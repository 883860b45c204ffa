// Font name parsing shared by the font sources.
#include "text/font_names.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace eng {
namespace text {
namespace detail {

namespace {

// A -1 leaves that field of the request alone. Entries must be lower case, because styleWord()
// lowers only the word it looks up.
const StyleWord kStyleWords[] = {
    {"thin", kWeightThin, -1},           {"extralight", kWeightExtraLight, -1},
    {"ultralight", kWeightExtraLight, -1}, {"light", kWeightLight, -1},
    {"book", kWeightBook, -1},           {"regular", kWeightRegular, -1},
    {"normal", kWeightRegular, -1},      {"roman", kWeightRegular, -1},
    {"medium", kWeightMedium, -1},       {"semibold", kWeightDemiBold, -1},
    {"demibold", kWeightDemiBold, -1},   {"bold", kWeightBold, -1},
    {"extrabold", kWeightExtraBold, -1}, {"ultrabold", kWeightExtraBold, -1},
    {"black", kWeightBlack, -1},         {"heavy", kWeightBlack, -1},
    {"italic", -1, kSlantItalic},        {"oblique", -1, kSlantOblique},
};

// The count must not exceed words.size(); nameCandidates() passes less to drop trailing words.
std::string join(const std::vector<std::string>& words, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += (out.empty() ? "" : " ") + words[i];
    return out;
}

std::vector<std::string> splitWords(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A whole decimal number, or nullopt.
std::optional<int> number(const std::string& s) {
    // Nine digits at most keep the value within a 32-bit int, where atoi would otherwise overflow.
    // A sign fails the digit test, so "-5" gives nullopt.
    if (s.empty() || s.size() > 9) return std::nullopt;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return std::atoi(s.c_str());
}

}  // namespace

std::string lowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ignores ASCII case and spaces anywhere, so "Noto Sans" equals "notosans".
bool sameFamily(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && a[i] == ' ') ++i;
        while (j < b.size() && b[j] == ' ') ++j;
        // Spaces were skipped just before, so trailing ones don't count; the names match only if
        // both run out together.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[j])))
            return false;
        ++i;
        ++j;
    }
}

const StyleWord* styleWord(const std::string& word) {
    const std::string l = lowerAscii(word);
    for (const auto& s : kStyleWords)
        if (l == s.word) return &s;
    return nullptr;
}

// Lists readings of a plain name, longest family first, moving one trailing style word at a time
// into the request. "Noto Sans Bold Italic" gives itself, then "Noto Sans Bold" in italic, then
// "Noto Sans" in bold italic. The first word is never taken off, so "Bold" alone stays a family.
std::vector<NameRequest> nameCandidates(const std::string& name) {
    const std::vector<std::string> words = splitWords(name);
    std::vector<NameRequest> candidates;
    NameRequest c;
    c.family = join(words, words.size());
    candidates.push_back(c);
    for (size_t k = 1; k < words.size(); ++k) {
        const StyleWord* sw = styleWord(words[words.size() - k]);
        if (!sw) break;
        // c carries over between rounds, so the word nearer the front wins: "Foo Light Bold" ends
        // as "Foo" with the light weight.
        if (sw->weight >= 0) c.weight = sw->weight;
        if (sw->slant >= 0) c.slant = sw->slant;
        c.family = join(words, words.size() - k);
        candidates.push_back(c);
    }
    if (candidates.front().family.empty()) candidates.front().family = "sans-serif";
    return candidates;
}

// Returns nullopt when there is no colon. Otherwise elements apply from left to right, later ones
// overriding earlier ones, and unknown keys are ignored: "DejaVu Sans,Arial:bold:slant=italic"
// gives "DejaVu Sans", bold and italic.
std::optional<NameRequest> parsePatternName(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return std::nullopt;
    NameRequest r;
    // The first of the listed families, without fontconfig's backslash escapes.
    for (size_t i = 0; i < colon && name[i] != ','; ++i) {
        // Stepping past the backslash also keeps an escaped comma from ending the family, since
        // the loop test never sees it.
        if (name[i] == '\\' && i + 1 < colon) ++i;
        r.family += name[i];
    }
    r.family = join(splitWords(r.family), splitWords(r.family).size());
    // The flags confine a keyed word to its own field, so "weight=italic" changes nothing.
    auto apply = [&](const std::string& word, bool weightOnly, bool slantOnly) {
        if (const StyleWord* sw = styleWord(word)) {
            if (sw->weight >= 0 && !slantOnly) r.weight = sw->weight;
            if (sw->slant >= 0 && !weightOnly) r.slant = sw->slant;
        }
    };
    size_t start = colon + 1;
    // With a trailing colon start equals the size, which substr accepts; the empty element matches
    // no style word.
    while (start <= name.size()) {
        size_t end = name.find(':', start);
        if (end == std::string::npos) end = name.size();
        const std::string elem = name.substr(start, end - start);
        const size_t eq = elem.find('=');
        if (eq == std::string::npos) {
            apply(elem, false, false);
        } else {
            const std::string key = lowerAscii(elem.substr(0, eq)), value = elem.substr(eq + 1);
            if (key == "weight") {
                if (auto n = number(value)) r.weight = *n;
                else apply(value, true, false);
            } else if (key == "slant") {
                // The style table treats "roman" as a weight, which apply() would drop here, so
                // the upright slant needs its own case.
                if (auto n = number(value)) r.slant = *n;
                else if (lowerAscii(value) == "roman") r.slant = kSlantRoman;
                else apply(value, false, true);
            } else if (key == "style") {
                // A style value may hold several words, as in "style=Bold Italic"; a bare element
                // is looked up whole.
                for (const auto& w : splitWords(value)) apply(w, false, false);
            }
        }
        start = end + 1;
    }
    if (r.family.empty()) r.family = "sans-serif";
    return r;
}

}  // namespace detail
}  // namespace text
}  // namespace eng
