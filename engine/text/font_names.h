// Font names as both font sources read them: style words, the candidate (family, weight,
// slant) requests of a name, family comparison, and the weight and slant scale (fontconfig's
// numbers, which the public structs use whether or not fontconfig is built).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace eng {
namespace text {
namespace detail {

constexpr int kWeightThin = 0, kWeightExtraLight = 40, kWeightLight = 50, kWeightBook = 75,
              kWeightRegular = 80, kWeightMedium = 100, kWeightDemiBold = 180, kWeightBold = 200,
              kWeightExtraBold = 205, kWeightBlack = 210;
constexpr int kSlantRoman = 0, kSlantItalic = 100, kSlantOblique = 110;

std::string lowerAscii(std::string s);
// Family names compare as fontconfig compares them: ignoring ASCII case and blanks.
bool sameFamily(const std::string& a, const std::string& b);

struct StyleWord {
    const char* word;
    int weight;  // -1: leaves the weight alone
    int slant;   // -1: leaves the slant alone
};
const StyleWord* styleWord(const std::string& word);  // nullptr: not a style word

struct NameRequest {
    std::string family;
    int weight = kWeightRegular;
    int slant = kSlantRoman;
};

// "Family Style Words": first the whole name as a family (a family may end in a style
// word), then with ever more trailing style words taken as the style. An empty name asks
// for "sans-serif".
std::vector<NameRequest> nameCandidates(const std::string& name);

// A fontconfig pattern name ("Family:elem:elem"), as far as family, weight, slant and style
// go: elements are style constants ("bold", "italic"), "weight=", "slant=" (a constant or
// a number) and "style=" (style words). Other elements are ignored. nullopt when the name
// has no ':'.
std::optional<NameRequest> parsePatternName(const std::string& name);

}  // namespace detail
}  // namespace text
}  // namespace eng
