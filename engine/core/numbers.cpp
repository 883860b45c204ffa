// Numbers to and from text: fast_float parses, dragonbox finds the shortest digits, and
// the layout of those digits follows libstdc++'s std::to_chars.
#include "engine/numbers.h"

#include <dragonbox/dragonbox.h>
#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace eng::num {

namespace {

// Converts float and double values to text and back. Parsing goes through parseFloat, which adds
// range checks to fast_float, and parseWhole, which also demands that the whole text is used; a
// failed parse leaves the caller's value untouched. parseSaturating calls fast_float directly and
// so skips those range checks. Writing goes through writeShortest, which weighs fixed against
// scientific form and copies out only a complete result.
bool startsAsDecimal(const char* first, const char* last) {
    if (first != last && *first == '-') ++first;
    return first != last && ((*first >= '0' && *first <= '9') || *first == '.');
}

// Any non-zero digit before the exponent: such a text reading as zero underflowed.
bool hasNonZeroDigit(const char* first, const char* last) {
    for (const char* p = first; p != last && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '1' && *p <= '9') return true;
    return false;
}

template <typename Float>
std::from_chars_result parseFloat(const char* first, const char* last, Float& value) {
    Float v = 0;
    const auto r = fast_float::from_chars(first, last, v);
    if (r.ec != std::errc()) return {first, std::errc::invalid_argument};
    // An infinity read from digits has overflowed, as with 1e999, while the text "inf" does not
    // start as a decimal and passes. A zero from 1e-999 has underflowed, but 0.0 and 0e5 are true
    // zeros.
    if (startsAsDecimal(first, r.ptr) &&
        (std::isinf(v) || (v == 0 && hasNonZeroDigit(first, r.ptr))))
        return {r.ptr, std::errc::result_out_of_range};
    value = v;
    return {r.ptr, std::errc()};
}

template <typename Float>
bool parseWhole(std::string_view text, Float& value) {
    const char* end = text.data() + text.size();
    Float v = 0;
    const auto r = parseFloat(text.data(), end, v);
    // Text left over after the number is a failure: "1.5x" is refused although 1.5 was read.
    if (text.empty() || r.ec != std::errc() || r.ptr != end) return false;
    value = v;
    return true;
}

// Digits of an unsigned value, most significant first; returns the count.
int writeDigits(char* out, uint64_t v) {
    // Room for the 20 digits of the largest 64-bit value. Digits come out last first, 407 as 7, 0,
    // 4, and are reversed below.
    char tmp[20];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

// The exact decimal digits of mantissa * 2^shift (a fixed-form integer past the digits'
// precision: libstdc++ prints its exact value, not the shortest digits padded with
// zeros). Fixed form is only chosen below 10^23, so four base-10^9 limbs suffice.
int writeExactInteger(char* out, uint64_t mantissa, int shift) {
    constexpr uint32_t kBase = 1000000000;
    // Least significant limb first, nine decimal digits in each: 5000000007 becomes 7 and 5.
    uint32_t limb[4] = {static_cast<uint32_t>(mantissa % kBase), static_cast<uint32_t>(mantissa / kBase % kBase),
                        static_cast<uint32_t>(mantissa / kBase / kBase), 0};
    for (int s = 0; s < shift; ++s) {
        uint32_t carry = 0;
        for (uint32_t& l : limb) {
            // Each pass doubles the whole number, so the carry is 0 or 1: a limb of 600000000
            // becomes 200000000 and carries 1.
            const uint64_t x = static_cast<uint64_t>(l) * 2 + carry;
            l = static_cast<uint32_t>(x % kBase);
            carry = static_cast<uint32_t>(x / kBase);
        }
    }
    int top = 3;
    while (top > 0 && limb[top] == 0) --top;
    // Only the top limb drops its leading zeros. The lower ones are padded to nine digits, so
    // limbs 5 and 7 read 5000000007, not 57.
    int n = writeDigits(out, limb[top]);
    for (int i = top - 1; i >= 0; --i) {
        uint32_t l = limb[i];
        for (int d = 8; d >= 0; --d) {
            out[n + d] = static_cast<char>('0' + l % 10);
            l /= 10;
        }
        n += 9;
    }
    return n;
}

template <typename Float>
struct Bits;
template <>
struct Bits<double> {
    using UInt = uint64_t;
    static constexpr int kMantissaBits = 52, kBias = 1023;
};
template <>
struct Bits<float> {
    using UInt = uint32_t;
    static constexpr int kMantissaBits = 23, kBias = 127;
};

// The binary mantissa and exponent of a finite positive value: value = m * 2^e.
template <typename Float>
void binaryParts(Float value, uint64_t& m, int& e) {
    using B = Bits<Float>;
    typename B::UInt bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The mask covers the exponent field and drops the sign: 64 - 1 - 52 = 11 bits for double, 32
    // - 1 - 23 = 8 for float.
    const int exponentBits = static_cast<int>(bits >> B::kMantissaBits) & ((1 << (sizeof(Float) * 8 - 1 - B::kMantissaBits)) - 1);
    m = bits & ((typename B::UInt(1) << B::kMantissaBits) - 1);
    // A zero field marks a subnormal: it has no implied leading bit and shares the scale of field
    // 1.
    if (exponentBits == 0) {
        e = 1 - B::kBias - B::kMantissaBits;
    } else {
        // Restores the implied leading 1. For the float 1.0 the field is 127, so m = 2^23 and e =
        // -23.
        m |= uint64_t(1) << B::kMantissaBits;
        e = exponentBits - B::kBias - B::kMantissaBits;
    }
}

template <typename Float>
std::to_chars_result writeShortest(char* first, char* last, Float value) {
    char buf[kMaxChars];
    char* p = buf;
    // Tests the sign bit and not value < 0, so that -0.0 keeps its sign.
    if (std::signbit(value)) *p++ = '-';
    if (std::isnan(value)) {
        std::memcpy(p, "nan", 3);
        p += 3;
    } else if (std::isinf(value)) {
        std::memcpy(p, "inf", 3);
        p += 3;
    } else if (value == 0) {
        *p++ = '0';
    } else {
        const auto dec = jkj::dragonbox::to_decimal(std::fabs(value));
        char digits[20];
        const int n = writeDigits(digits, dec.significand);
        const int e = dec.exponent;  // value = digits * 10^e
        // The exponent once the point follows the first digit: 12.34 is 1234 * 10^-2, so n = 4, e
        // = -2 and sciExp = 1.
        const int sciExp = e + n - 1;
        const int absSciExp = sciExp < 0 ? -sciExp : sciExp;
        // Digits, point, the e with its sign, then two or three exponent digits: 1.234e+01 takes 4
        // + 1 + 2 + 2 = 9.
        const int sciLen = n + (n > 1 ? 1 : 0) + 2 + (absSciExp >= 100 ? 3 : 2);
        // One case each for trailing zeros, a point among the digits and leading zeros: 500 takes
        // 3, 12.34 takes 5 and 0.005 takes 5.
        const int fixedLen = e >= 0 ? n + e : (-e < n ? n + 1 : 2 - e);
        // A tie goes to fixed form: 10000 is 5 characters either way and stays 10000, while 100000
        // needs 6 and becomes 1e+05.
        if (fixedLen <= sciLen) {
            if (e >= 0) {
                uint64_t m = 0;
                int be = 0;
                binaryParts(std::fabs(value), m, be);
                // Here the shortest digits can differ from the exact integer. The float 2^27 has
                // the digits 13421773 with e = 1, which padding would turn into 134217730; the
                // exact path writes 134217728.
                if (be > 0) {
                    p += writeExactInteger(p, m, be);
                } else {
                    std::memcpy(p, digits, static_cast<size_t>(n));
                    p += n;
                    std::memset(p, '0', static_cast<size_t>(e));
                    p += e;
                }
            } else if (-e < n) {
                const int whole = n + e;
                std::memcpy(p, digits, static_cast<size_t>(whole));
                p += whole;
                *p++ = '.';
                std::memcpy(p, digits + whole, static_cast<size_t>(n - whole));
                p += n - whole;
            } else {
                *p++ = '0';
                *p++ = '.';
                // Zeros between the point and the first digit: for 5 * 10^-3 that is 3 - 1 = 2,
                // giving 0.005.
                std::memset(p, '0', static_cast<size_t>(-e - n));
                p += -e - n;
                std::memcpy(p, digits, static_cast<size_t>(n));
                p += n;
            }
        } else {
            *p++ = digits[0];
            if (n > 1) {
                *p++ = '.';
                std::memcpy(p, digits + 1, static_cast<size_t>(n - 1));
                p += n - 1;
            }
            *p++ = 'e';
            *p++ = sciExp < 0 ? '-' : '+';
            if (absSciExp >= 100) *p++ = static_cast<char>('0' + absSciExp / 100);
            *p++ = static_cast<char>('0' + absSciExp / 10 % 10);
            *p++ = static_cast<char>('0' + absSciExp % 10);
        }
    }
    const size_t len = static_cast<size_t>(p - buf);
    // Checked before copying, so a target that is too small is left unwritten.
    if (static_cast<size_t>(last - first) < len) return {last, std::errc::value_too_large};
    std::memcpy(first, buf, len);
    return {first + len, std::errc()};
}

}  // namespace

std::from_chars_result fromChars(const char* first, const char* last, double& value) {
    return parseFloat(first, last, value);
}

std::from_chars_result fromChars(const char* first, const char* last, float& value) {
    return parseFloat(first, last, value);
}

bool parse(std::string_view text, double& value) { return parseWhole(text, value); }
bool parse(std::string_view text, float& value) { return parseWhole(text, value); }

bool parseSaturating(std::string_view text, double& value) {
    const char* end = text.data() + text.size();
    double v = 0;
    const auto r = fast_float::from_chars(text.data(), end, v);  // rounds to inf / 0 itself
    if (text.empty() || r.ec != std::errc() || r.ptr != end) return false;
    value = v;
    return true;
}

std::to_chars_result toChars(char* first, char* last, double value) { return writeShortest(first, last, value); }
std::to_chars_result toChars(char* first, char* last, float value) { return writeShortest(first, last, value); }

std::string format(double value) {
    char buf[kMaxChars];
    // writeShortest builds its text in a buffer of this same size, so the result fits. No
    // terminator is written; r.ptr marks the end.
    const auto r = toChars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string format(float value) {
    char buf[kMaxChars];
    const auto r = toChars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

}  // namespace eng::num
