// Pieces the property-list value code and its reader share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace eng::plist::detail {

inline bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

inline bool allSpace(std::string_view s) { return trim(s).empty(); }

// A decimal number with optional sign, digits, fraction and exponent, surrounding XML
// whitespace allowed; no "inf", "nan" or hexadecimal forms. Beyond the double range it
// saturates as strtod does.
std::optional<double> parseDecimal(std::string_view s);

// The plain text of a real: shortest round-trip digits, "nan", "+infinity", "-infinity".
std::string plainReal(double d);

}  // namespace eng::plist::detail
