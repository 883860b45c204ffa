// The number module: tables of texts with what they parse to and of values with the text
// they format to, and where the standard library has floating-point charconv (libstdc++),
// agreement with it on many random values and texts: the readers used it before.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/numbers.h"

namespace num = eng::num;

namespace {

// Checks number reading and writing in both directions: fixed tables first, then random bit
// patterns formatted and parsed back, then a comparison with std::to_chars and std::from_chars
// where libstdc++ offers them. Two ways of reading are kept apart throughout: fromChars() takes
// the longest numeric prefix and says where it stopped, while parse() accepts a text only as a
// whole. Outputs start from a sentinel, this constant or an earlier value, so a refused read that
// still wrote something shows up. The random tests use fixed seeds, so a failure repeats on the
// next run.
constexpr double kUntouched = -7.25;

// One row describes both readers. For "1e5x" fromChars() succeeds after 3 characters, yet parse()
// refuses, so whole is false and value is not looked at. For "1e400" the code is out of range but
// used is still 5: the pointer moves past the whole number even though no value is stored.
struct ParseCase {
    const char* text;
    bool whole;     // parse() accepts the whole text
    double value;   // its value when accepted
    size_t used;    // characters fromChars() takes (0: no number)
    std::errc ec;   // fromChars()'s code
};

const double kInf = std::numeric_limits<double>::infinity();

const ParseCase kDoubles[] = {
    {"0", true, 0, 1, std::errc()},
    {"12.9", true, 12.9, 4, std::errc()},
    {"-3000.00", true, -3000, 8, std::errc()},
    {"1e3", true, 1000, 3, std::errc()},
    {"1E-2", true, 0.01, 4, std::errc()},
    {"0.20000000000000001", true, 0.2, 19, std::errc()},
    {"00012", true, 12, 5, std::errc()},
    {".5", true, 0.5, 2, std::errc()},
    {"5.", true, 5, 2, std::errc()},
    {"-0", true, -0.0, 2, std::errc()},
    {"inf", true, kInf, 3, std::errc()},
    {"-Infinity", true, -kInf, 9, std::errc()},
    {"4e-320", true, 4e-320, 6, std::errc()},  // subnormal, in range
    {"0e999", true, 0, 5, std::errc()},        // zero digits: no underflow
    // Refused as a whole, and where the prefix reading stops.
    {"", false, 0, 0, std::errc::invalid_argument},
    {"+1", false, 0, 0, std::errc::invalid_argument},
    {" 1", false, 0, 0, std::errc::invalid_argument},
    {"1 ", false, 0, 1, std::errc()},
    {".", false, 0, 0, std::errc::invalid_argument},
    {"-", false, 0, 0, std::errc::invalid_argument},
    {"1e", false, 0, 1, std::errc()},
    {"1e+", false, 0, 1, std::errc()},
    {"1.5e", false, 0, 3, std::errc()},
    {"0x10", false, 0, 1, std::errc()},
    {"1e5x", false, 0, 3, std::errc()},
    {"12px", false, 0, 2, std::errc()},
    {"__maxRadius__", false, 0, 0, std::errc::invalid_argument},
    {"1e400", false, 0, 5, std::errc::result_out_of_range},
    {"-1e400", false, 0, 6, std::errc::result_out_of_range},
    {"1e-400", false, 0, 6, std::errc::result_out_of_range},
};

}  // namespace

TEST(Numbers, ParsesDoublesAsFromCharsDoes) {
    for (const ParseCase& c : kDoubles) {
        SCOPED_TRACE(c.text);
        const char* first = c.text;
        const char* last = first + std::strlen(first);
        double v = kUntouched;
        const auto r = num::fromChars(first, last, v);
        EXPECT_EQ(r.ec, c.ec);
        EXPECT_EQ(static_cast<size_t>(r.ptr - first), c.used);
        // Only an error code promises an unwritten output; a prefix such as "12px" succeeds here
        // and stores 12.
        if (c.ec != std::errc()) {
            EXPECT_EQ(v, kUntouched);
        }

        double w = kUntouched;
        EXPECT_EQ(num::parse(c.text, w), c.whole);
        if (c.whole) {
            EXPECT_EQ(w, c.value);
            // -0.0 == 0.0 is true, so the comparison above can't tell whether "-0" kept its sign.
            EXPECT_EQ(std::signbit(w), std::signbit(c.value));
        } else {
            EXPECT_EQ(w, kUntouched);
        }
    }
    // NaN is unequal even to itself, so it can't be a row of the table, which compares with
    // EXPECT_EQ.
    double nan = 0;
    EXPECT_TRUE(num::parse("nan", nan));
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_TRUE(num::parse("nan(payload)", nan));
}

TEST(Numbers, FloatRangeIsTheFloatsOwn) {
    float f = 1;
    EXPECT_FALSE(num::parse("1e39", f));   // past FLT_MAX: out of range
    // The smallest float above zero is about 1.4e-45, and 1e-46 is less than half of it. The next
    // text, 4e-320, is accepted as a double but refused here, so the range checked is that of the
    // output type.
    EXPECT_FALSE(num::parse("1e-46", f));  // rounds to zero
    EXPECT_FALSE(num::parse("4e-320", f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(num::parse("3.4028235e38", f));
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    EXPECT_TRUE(num::parse("0.1", f));
    EXPECT_EQ(f, 0.1f);
}

// Only the range handling follows strtod: overflow gives a signed infinity and underflow gives
// zero, both with success. The syntax stays that of parse(), so "+1", which strtod would take, is
// refused and leaves the output alone.
TEST(Numbers, SaturatingParseGivesWhatStrtodGives) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1e400", true, kInf}, {"-1e400", true, -kInf}, {"1e-400", true, 0.0},
        {"12.5", true, 12.5},  {"+1", false, 0},        {"1e400x", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = kUntouched;
        EXPECT_EQ(num::parseSaturating(c.text, v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : kUntouched);
    }
}

TEST(Numbers, ParsesIntegersWholeAndByBase) {
    int32_t i = 5;
    EXPECT_TRUE(num::parse("-2147483648", i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_FALSE(num::parse("2147483648", i));  // out of range: untouched
    EXPECT_EQ(i, INT32_MIN);
    for (const char* bad : {"", "+1", " 1", "1 ", "12.9", "0x1f", "1e3"}) EXPECT_FALSE(num::parse(bad, i)) << bad;

    int64_t l = 0;
    EXPECT_TRUE(num::parse("-9223372036854775808", l));
    EXPECT_EQ(l, INT64_MIN);
    uint64_t u = 0;
    EXPECT_TRUE(num::parse("18446744073709551615", u));
    EXPECT_EQ(u, UINT64_MAX);
    // A minus sign is refused for an unsigned type instead of wrapping round to UINT64_MAX.
    EXPECT_FALSE(num::parse("-1", u));
    uint32_t crc = 0;
    EXPECT_TRUE(num::parse("deadBEEF", crc, 16));
    EXPECT_EQ(crc, 0xdeadbeefu);
    // Base 16 expects bare digits: reading would stop at the x after the leading 0, so the text
    // isn't taken whole.
    EXPECT_FALSE(num::parse("0xdeadbeef", crc, 16));
    size_t n = 0;
    EXPECT_TRUE(num::parse("4096", n));
    EXPECT_EQ(n, 4096u);

    const char text[] = "12.9";
    int prefix = 0;
    // The end pointer leaves out the terminating NUL. Reading stops at the dot, so two characters
    // give 12, though parse() refused the same text above.
    const auto r = num::fromChars(text, text + 4, prefix);
    EXPECT_EQ(r.ec, std::errc());
    EXPECT_EQ(r.ptr, text + 2);
    EXPECT_EQ(prefix, 12);
}

// The shorter of the fixed and exponent forms wins, and a tie goes to fixed: 10000 and 1e+04 both
// take five characters, so 10000 stays, while 100000 takes six and becomes 1e+05. The float column
// formats the value after narrowing, which is why 5e-324 turns into 0 there.
TEST(Numbers, FormatsTheShortestRoundTripText) {
    const struct {
        double value;
        const char* asDouble;
        const char* asFloat;
    } cases[] = {
        {0.1, "0.1", "0.1"},
        {12.9, "12.9", "12.9"},
        {100, "100", "100"},
        {10000, "10000", "10000"},
        {1e5, "1e+05", "1e+05"},  // the exponent form is one character shorter
        {123456, "123456", "123456"},
        {1e30, "1e+30", "1e+30"},
        {1e-4, "1e-04", "1e-04"},
        {0.001, "0.001", "0.001"},
        {1.5e-7, "1.5e-07", "1.5e-07"},
        {0.000123, "0.000123", "0.000123"},
        {-0.0, "-0", "-0"},
        {0, "0", "0"},
        {5e-324, "5e-324", "0"},
        {1.7976931348623157e308, "1.7976931348623157e+308", "inf"},
        // Fixed form past the digits' precision prints the value exactly.
        {1.2345678901234567e21, "1234567890123456774144", "1.2345678e+21"},
        {9007199254740993.0, "9007199254740992", "9.007199e+15"},
        {123456792.0, "123456792", "123456792"},
        {-2.5e-5, "-2.5e-05", "-2.5e-05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num::format(c.value), c.asDouble) << c.asDouble;
        EXPECT_EQ(num::format(static_cast<float>(c.value)), c.asFloat) << c.asDouble;
    }
    EXPECT_EQ(num::format(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(num::format(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(num::format(std::nan("")), "nan");
    EXPECT_EQ(num::format(-std::nan("")), "-nan");
    // Eight digits, 12345679, are enough to identify this float, but the fixed form prints its
    // exact value, ending in 92 and not in a padded 90.
    EXPECT_EQ(num::format(123456792.0f), "123456792");

    char small[4];
    // "0.125" needs five characters and the buffer has four; "0.25" fills it exactly, so no room
    // is needed for a terminator.
    EXPECT_EQ(num::toChars(small, small + sizeof small, 0.125).ec, std::errc::value_too_large);
    EXPECT_EQ(num::toChars(small, small + sizeof small, 0.25).ec, std::errc());
}

TEST(Numbers, EveryFormattedTextReadsBackTheSameBits) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // The text of a NaN doesn't carry its payload bits, so the byte comparison below could
        // fail. Skipping here also skips the float half of this round.
        if (!std::isfinite(d)) continue;
        double back = 0;
        ASSERT_TRUE(num::parse(num::format(d), back)) << num::format(d);
        ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << num::format(d);
        float f;
        const uint32_t fbits = static_cast<uint32_t>(bits);
        std::memcpy(&f, &fbits, sizeof f);
        if (!std::isfinite(f)) continue;
        float fback = 0;
        ASSERT_TRUE(num::parse(num::format(f), fback)) << num::format(f);
        ASSERT_EQ(std::memcmp(&fback, &f, sizeof f), 0) << num::format(f);
    }
}

#if defined(__GLIBCXX__) && defined(__cpp_lib_to_chars)
#include <charconv>

namespace {

// The returned pointers mark the end of each text, as std::to_chars writes no terminator. A failed
// ASSERT leaves only this helper, so the calling loop carries on.
template <typename Float>
void expectSameAsStd(Float v) {
    char a[64], b[64];
    const auto ra = std::to_chars(a, a + sizeof a, v);
    const auto rb = num::toChars(b, b + sizeof b, v);
    ASSERT_EQ(std::string(a, ra.ptr), std::string(b, rb.ptr));
}

// Both outputs start from the same value, so the byte comparison also catches a reader that writes
// on failure. Two NaNs count as equal whatever their bits, but the error code and stop position
// must still match.
template <typename Float>
void expectSameParse(const std::string& s) {
    Float a = static_cast<Float>(kUntouched), b = static_cast<Float>(kUntouched);
    const auto ra = std::from_chars(s.data(), s.data() + s.size(), a);
    const auto rb = num::fromChars(s.data(), s.data() + s.size(), b);
    ASSERT_EQ(ra.ec, rb.ec) << s;
    ASSERT_EQ(ra.ptr, rb.ptr) << s;
    if (!(std::isnan(a) && std::isnan(b))) {
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << s;
    }
}

}  // namespace

TEST(Numbers, AgreesWithTheStandardLibrary) {
    std::mt19937_64 rng(42);
    for (int i = 0; i < 300000; ++i) {
        const uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        expectSameAsStd(d);
        float f;
        const uint32_t fbits = static_cast<uint32_t>(bits >> 32);
        std::memcpy(&f, &fbits, sizeof f);
        expectSameAsStd(f);
        // Short decimal values, where the fixed and exponent forms compete.
        const double k = static_cast<double>(rng() % 100000) * std::pow(10.0, static_cast<int>(rng() % 50) - 25);
        expectSameAsStd(k);
        expectSameAsStd(static_cast<float>(k));
        // The shift gives integers of widely varying width and the factor adds up to 19 trailing
        // zero bits, which reaches large whole values whose fixed form may print more digits than
        // a round trip needs.
        const double big = static_cast<double>(rng() >> (rng() % 64)) * static_cast<double>(1u << (rng() % 20));
        expectSameAsStd(big);
        expectSameAsStd(static_cast<float>(big));
    }
    const char alphabet[] = "0123456789.-+eEinfatyINFNAx( )0000011119";
    for (int i = 0; i < 300000; ++i) {
        std::string s;
        const int n = static_cast<int>(rng() % 14);
        // The modulus leaves out the array's terminating NUL; repeated zeros and ones in the
        // alphabet make digits more likely.
        for (int k = 0; k < n; ++k) s += alphabet[rng() % (sizeof alphabet - 1)];
        expectSameParse<double>(s);
        expectSameParse<float>(s);
        // Random characters seldom form a number near the range limits. These texts are well
        // formed, from -1000 to 999 with exponents from -400 to 399, so they overflow and
        // underflow both types.
        const std::string e = std::to_string(static_cast<int>(rng() % 2000) - 1000) + "e" +
                              std::to_string(static_cast<int>(rng() % 800) - 400);
        expectSameParse<double>(e);
        expectSameParse<float>(e);
    }
}
#endif
