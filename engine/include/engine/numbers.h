// Numbers to and from text, the same on every standard library: floating-point parsing on
// fast_float and shortest round-trip formatting on dragonbox, because libc++ (the browser
// and Android toolchains) has no floating-point std::from_chars.
//
// Parsing accepts exactly what std::from_chars accepts: an optional '-' (never '+'), no
// leading whitespace; for floats "inf", "infinity", "nan" and "nan(...)" in any case, and
// decimal forms with an optional fraction and exponent ("1.", ".5", "1e3"); integers take
// a base from 2 to 36 and no "0x" prefix. A float whose text is out of range (rounds to
// infinity, or to zero from non-zero digits) is refused with result_out_of_range and the
// value left untouched, as std::from_chars does.
//
// Formatting prints what libstdc++'s std::to_chars(first, last, value) prints: the
// shortest digits that read back to the same value, in fixed or scientific form,
// whichever is shorter (fixed on a tie); scientific as printf's %e writes it ("1e+30",
// "1.5e-07"); fixed integers past the digits' precision exactly ("1234567890123456774144");
// "inf", "-inf", "nan", "-nan"; "-0" for negative zero.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace eng::num {

// --- Prefix parsing, std::from_chars' contract -----------------------------------------
// On success ec is std::errc() and ptr points past the number; on no number ec is
// invalid_argument and ptr is `first`; out of range gives result_out_of_range with ptr
// past the number's text and the value unchanged.

std::from_chars_result fromChars(const char* first, const char* last, double& value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);

template <typename Int, typename = std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>>
std::from_chars_result fromChars(const char* first, const char* last, Int& value, int base = 10) {
    return std::from_chars(first, last, value, base);  // integer from_chars is portable
}

// --- Whole-text parsing -------------------------------------------------------------------
// True when the whole of `text` is one number (nothing before or after it) in range;
// otherwise false and `value` is unchanged.

bool parse(std::string_view text, double& value);
bool parse(std::string_view text, float& value);

template <typename Int, typename = std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>>
bool parse(std::string_view text, Int& value, int base = 10) {
    Int v{};
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v, base);
    if (text.empty() || r.ec != std::errc() || r.ptr != end) return false;
    value = v;
    return true;
}

// As parse(), but a decimal text beyond the double range saturates as strtod does:
// overflow gives +-infinity and underflow +-0 or the nearest subnormal. Still false for
// text that is not a number.
bool parseSaturating(std::string_view text, double& value);

// --- Formatting ---------------------------------------------------------------------------

// Enough for any value either function writes ("-2.2250738585072014e-308" is 24).
constexpr size_t kMaxChars = 32;

// Writes the shortest round-trip form into [first, last); ec is value_too_large (and
// nothing is promised about the buffer) when it does not fit.
std::to_chars_result toChars(char* first, char* last, double value);
std::to_chars_result toChars(char* first, char* last, float value);

std::string format(double value);
std::string format(float value);

}  // namespace eng::num
