// Property lists: every value type from in-memory fixtures, refused documents (one log
// line each), a deeply nested report made here, our particle definitions and the shared
// real sample files (where present), and write/parse round trips.
#include <pthread.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/plist.h"
#include "harness.h"

using eng::PlistArray;
using eng::PlistDict;
using eng::PlistValue;

namespace {

// Wraps a value in the usual prolog, document type and root. The body follows the start tag with
// nothing between, so bare text in it counts as text directly inside <plist>; text appended to the
// result lands after the root element. The refusal cases use both.
std::string doc(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// Binary mode keeps the bytes as stored, line ends included. A file that cannot be opened gives an
// empty string rather than an error, which is why the sample and particle checks assert that the
// text is not empty before they parse it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sets the entries in the order given. That order is part of the expected value, since dicts
// compare entry by entry in order, so a fixture must list its keys as the document does.
PlistDict dictOf(std::vector<std::pair<std::string, PlistValue>> entries) {
    PlistDict d;
    for (auto& e : entries) d.set(e.first, e.second);
    return d;
}

// Counts levels of values: a leaf or an empty container is 1, and a container is one more than its
// deepest child, so an array holding an array holding <true/> gives 3. The <plist> element is not
// counted. It recurses once per level, so it is kept to the ordinary test stack and not used on
// the small one.
int depthOf(const PlistValue& v) {
    int deepest = 0;
    if (v.isArray())
        for (const auto& c : v.asArray()) deepest = std::max(deepest, depthOf(c));
    if (v.isDict())
        for (const auto& e : v.asDict().entries()) deepest = std::max(deepest, depthOf(e.second));
    return deepest + 1;
}

// A document that must load, with the value it must equal. The name doubles as the source name
// handed to the parser and as the label of a failure.
struct Good {
    const char* name;
    std::string xml;
    PlistValue expected;
};

}  // namespace

TEST(Plist, ReadsEveryValueType) {
    // Expected strings with hex escapes are split where the next character is itself a hex digit:
    // "\xA2" "A" would otherwise be read as one long escape. In the base64 cases white space is
    // skipped, and missing padding is accepted: SGk carries 18 bits, the first 16 of which make
    // the two bytes of "Hi".
    const std::vector<Good> cases = {
        {"entities", doc("<string>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;</string>"),
         PlistValue::string("a & b <c> \"d\" 'e'")},
        {"numeric references incl. above U+FFFF", doc("<string>&#169;&#x1D562;&#65;</string>"),
         PlistValue::string("\xC2\xA9\xF0\x9D\x95\xA2" "A")},
        {"CDATA", doc("<string>x<![CDATA[<b>&amp;</b>]]>y</string>"), PlistValue::string("x<b>&amp;</b>y")},
        {"whitespace kept", doc("<string>  two  spaces\n\t</string>"), PlistValue::string("  two  spaces\n\t")},
        {"whitespace only", doc("<string> </string>"), PlistValue::string(" ")},
        {"empty string", doc("<string/>"), PlistValue::string("")},
        {"comment inside a string", doc("<string>ab<!-- note -->cd</string>"), PlistValue::string("abcd")},
        {"largest unsigned", doc("<integer>18446744073709551615</integer>"),
         PlistValue::unsignedInteger(18446744073709551615ull)},
        {"smallest signed", doc("<integer>-9223372036854775808</integer>"), PlistValue::integer(INT64_MIN)},
        {"largest signed", doc("<integer>9223372036854775807</integer>"), PlistValue::integer(INT64_MAX)},
        {"hex", doc("<integer>0x1F</integer>"), PlistValue::integer(31)},
        {"negative hex", doc("<integer>-0x10</integer>"), PlistValue::integer(-16)},
        {"sign and spaces", doc("<integer> +7 </integer>"), PlistValue::integer(7)},
        {"exponent", doc("<real>1e4</real>"), PlistValue::real(10000.0)},
        {"long digits", doc("<real>0.20000000000000001</real>"), PlistValue::real(0.2)},
        {"negative fraction", doc("<real>-3.5</real>"), PlistValue::real(-3.5)},
        {"leading dot", doc("<real>.5</real>"), PlistValue::real(0.5)},
        {"integer-looking real", doc("<real>770</real>"), PlistValue::real(770.0)},
        {"infinity", doc("<real>-infinity</real>"), PlistValue::real(-INFINITY)},
        {"true", doc("<true/>"), PlistValue::boolean(true)},
        {"false", doc("<false></false>"), PlistValue::boolean(false)},
        {"wrapped base64", doc("<data>\n\tSGVs\n\tbG8=\n</data>"), PlistValue::data({'H', 'e', 'l', 'l', 'o'})},
        {"base64 without padding", doc("<data>SGk</data>"), PlistValue::data({'H', 'i'})},
        {"empty data", doc("<data></data>"), PlistValue::data({})},
        {"epoch", doc("<date>1970-01-01T00:00:00Z</date>"), PlistValue::date(0)},
        {"before 1970", doc("<date>1869-11-14T12:30:05Z</date>"), PlistValue::date(-3159775795)},
        {"after 2038", doc("<date>2199-12-31T23:59:59Z</date>"), PlistValue::date(7258118399)},
        {"leap day", doc("<date>2000-02-29T00:00:00Z</date>"), PlistValue::date(951782400)},
        {"empty array", doc("<array/>"), PlistValue::array({})},
        {"mixed array",
         doc("<array><string>a</string><integer>1</integer><true/><array/><dict/></array>"),
         PlistValue::array({PlistValue::string("a"), PlistValue::integer(1), PlistValue::boolean(true),
                            PlistValue::array({}), PlistValue::dict({})})},
        {"dict keeps order, empty key, key with entity, CDATA and comment",
         doc("<dict><key>z</key><integer>1</integer><key></key><string>e</string>"
             "<key>a&amp;<![CDATA[<b>]]><!-- c -->d</key><false/></dict>"),
         PlistValue::dict(dictOf({{"z", PlistValue::integer(1)},
                                  {"", PlistValue::string("e")},
                                  {"a&<b>d", PlistValue::boolean(false)}}))},
        {"repeated key keeps its place, takes the last value",
         doc("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
             "<key>a</key><integer>3</integer></dict>"),
         PlistValue::dict(dictOf({{"a", PlistValue::integer(3)}, {"b", PlistValue::integer(2)}}))},
        {"no prolog, no doctype", "<plist version=\"1.0\"><integer>5</integer></plist>", PlistValue::integer(5)},
        {"older doctype",
         "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist><array><real>1</real></array></plist>",
         PlistValue::array({PlistValue::real(1.0)})},
    };
    for (const Good& c : cases) {
        // A fresh capture for each case, so that a line logged by one document cannot be counted
        // against the next.
        eng::LogCapture log;
        const std::optional<PlistValue> v = eng::plist::parse(c.xml, c.name);
        // Stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(v.has_value()) << c.name;
        EXPECT_TRUE(*v == c.expected) << c.name << "\n" << eng::plist::write(*v);
        // The text after << is evaluated only when the expectation fails, that is when there is at
        // least one line, so front() is not reached on an empty log.
        EXPECT_TRUE(log.lines().empty()) << c.name << ": " << log.lines().front().text;
    }
}

// The unsigned form is kept for what does not fit a signed 64-bit integer: 2^64 - 1 must come back
// unsigned, while 2^63 - 1, the largest signed value, must stay signed.
TEST(Plist, KeepsIntegerSignedness) {
    const auto big = eng::plist::parse(doc("<integer>18446744073709551615</integer>"));
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->integerIsUnsigned());
    EXPECT_EQ(big->asUnsigned(), 18446744073709551615ull);
    // A double cannot hold 2^64 - 1. Both the conversion and the literal round to 2^64, so the
    // exact comparison holds.
    EXPECT_EQ(*big->toNumber(), 18446744073709551615.0);
    const auto small = eng::plist::parse(doc("<integer>9223372036854775807</integer>"));
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->integerIsUnsigned());
}

// A document that must be refused. The reason is matched as a substring, so the wording around it
// may change, but the log line must also contain the name passed as the source.
struct Bad {
    const char* name;
    std::string xml;
    const char* reason;  // part of the log line
};

TEST(Plist, RefusesMalformedDocumentsWithOneLogLine) {
    std::string tooDeep, deepest;
    // Builds exactly kMaxDepth arrays, one inside the other, with the innermost empty. tooDeep
    // adds a single array around them, so the two documents lie on either side of the limit and an
    // off-by-one in the parser's depth check fails one of them.
    for (int i = 0; i < eng::plist::kMaxDepth; ++i) deepest += "<array>";
    for (int i = 0; i < eng::plist::kMaxDepth; ++i) deepest += "</array>";
    tooDeep = "<array>" + deepest + "</array>";
    // The NUL case passes its length, 8 + 3 + 9 = 20 bytes, because a std::string built from the
    // bare literal would end at the NUL and test an unclosed element instead. Cases that need text
    // outside the root, a different root or no root spell out the document or append to doc().
    const std::vector<Bad> cases = {
        {"key without value at the end", doc("<dict><key>a</key></dict>"), "without a value"},
        {"key followed by key", doc("<dict><key>a</key><key>b</key><true/></dict>"), "without a value"},
        {"value without key", doc("<dict><string>x</string></dict>"), "where a <key> was expected"},
        {"key outside a dict", doc("<array><key>a</key></array>"), "outside a <dict>"},
        {"unknown element", doc("<dict><key>a</key><float>1</float></dict>"), "unknown element <float>"},
        {"element inside string", doc("<string>a<b/>c</string>"), "inside <string>"},
        {"text inside true", doc("<true>yes</true>"), "text inside <true/>"},
        {"text in a dict", doc("<dict>stray<key>a</key><true/></dict>"), "text outside elements in <dict>"},
        {"text in an array", doc("<array><true/>stray</array>"), "text outside elements in <array>"},
        {"text in plist", doc("stray<true/>"), "text outside elements in <plist>"},
        {"text after the document", doc("<true/>") + "stray", "text outside elements in the document"},
        {"too deep", doc(tooDeep), "nesting deeper than"},
        {"unclosed element", doc("<dict><key>a</key><string>b</dict>"), "XML error"},
        {"end tag of another element", doc("<array><true/></dict>"), "XML error"},
        {"document ends inside an element", "<plist><array><true/>", "XML error"},
        {"unterminated comment", doc("<!-- <true/>"), "XML error"},
        {"stray less-than sign", doc("<string>a < b</string>"), "XML error"},
        {"attribute without a value", "<plist version><true/></plist>", "XML error"},
        {"NUL byte", doc(std::string("<string>a\0b</string>", 20)), "NUL byte"},
        {"not XML", "{\"json\": true}", "text outside elements in the document"},
        {"empty input", "", "no <plist> element"},
        {"other root element", "<dict><key>a</key><true/></dict>", "is not <plist>"},
        {"two roots", "<plist><true/></plist><plist><true/></plist>", "more than one root"},
        {"empty plist", "<plist/>", "empty <plist>"},
        {"two values", doc("<true/><false/>"), "more than one value"},
    };
    for (const Bad& c : cases) {
        eng::LogCapture log;
        EXPECT_FALSE(eng::plist::parse(c.xml, c.name).has_value()) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_EQ(log.lines()[0].level, eng::LogLevel::Warning);
        EXPECT_NE(log.lines()[0].text.find(c.name), std::string::npos) << log.lines()[0].text;
        EXPECT_NE(log.lines()[0].text.find(c.reason), std::string::npos) << c.name << ": " << log.lines()[0].text;
    }
    // The deepest nesting allowed still reads.
    EXPECT_TRUE(eng::plist::parse(doc(deepest)).has_value());
}

// Entities are never expanded and nothing outside the document is read: a document
// that declares one is refused, whatever it would expand to or load.
TEST(Plist, RefusesEntityDeclarations) {
    // Each entity refers ten times to the one before it, so l9 would expand to 10^9 copies of
    // "ha", about 2 GB. The expected message names l0, the first declaration, which shows that the
    // refusal comes at the declaration and not when &l9; is used.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><plist><string>&l9;</string></plist>";
    // The last case declares nothing. With no document type at all, an undeclared entity is an XML
    // error; with the external document type that doc() names, the same &nbsp; is kept as text, as
    // the next test shows.
    const std::vector<Bad> cases = {
        {"nested expansion", laughs, "entity 'l0' is declared"},
        {"external file",
         "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><plist><string>&x;</string></plist>",
         "entity 'x' is declared"},
        {"external parameter entity",
         "<!DOCTYPE plist [<!ENTITY % p SYSTEM \"http://example.invalid/p.dtd\"> %p;]><plist><true/></plist>",
         "entity 'p' is declared"},
        {"undeclared entity without a document type", "<plist><string>&nbsp;</string></plist>", "XML error"},
    };
    for (const Bad& c : cases) {
        eng::LogCapture log;
        EXPECT_FALSE(eng::plist::parse(c.xml, c.name).has_value()) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_NE(log.lines()[0].text.find(c.reason), std::string::npos) << c.name << ": " << log.lines()[0].text;
    }
}

// What XML itself forbids but property lists carry reads as written: control characters
// raw and as references (CDATA keeps its text as it stands), U+FFFE, undeclared entities
// where the external document type is not read. Declared encodings are honoured.
TEST(Plist, ReadsWhatPropertyListsCarryBeyondXml) {
    // Two literals depend on how they are written. The control character strings are split because
    // b and c are hex digits and would join the escape before them. The UTF-16 document gives its
    // length, 2 bytes of byte order mark plus 22 characters of 2 bytes = 46, since it is full of
    // zero bytes; those are halves of characters there and not the NUL that gets a document
    // refused.
    const std::vector<Good> cases = {
        {"control references", doc("<string>a&#7;b&#x1F;c&#0010;d&#xFFFE;</string>"),
         PlistValue::string("a\x07" "b\x1F" "c\nd\xEF\xBF\xBE")},
        {"raw control characters in a key and a string",
         doc("<dict><key>Main\x10Panel</key><string>x\x01<![CDATA[&#7;\x02]]><!-- \x03 -->y</string></dict>"),
         PlistValue::dict(dictOf({{"Main\x10Panel", PlistValue::string("x\x01&#7;\x02y")}}))},
        {"undeclared entity kept as written", doc("<string>a&nbsp;b&amp;</string>"), PlistValue::string("a&nbsp;b&")},
        {"internal subset without entities",
         "<!DOCTYPE plist [<!ELEMENT plist ANY><!ATTLIST plist version CDATA \"1.0\">]><plist><integer>2</integer></plist>",
         PlistValue::integer(2)},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xE9</string></plist>",
         PlistValue::string("caf\xC3\xA9")},
        {"UTF-16 little-endian", std::string("\xFF\xFE<\0p\0l\0i\0s\0t\0>\0<\0t\0r\0u\0e\0/\0>\0<\0/\0p\0l\0i\0s\0t\0>\0", 46),
         PlistValue::boolean(true)},
        {"line ends folded", doc("<string>a\r\nb\rc</string>"), PlistValue::string("a\nb\nc")},
    };
    for (const Good& c : cases) {
        eng::LogCapture log;
        const std::optional<PlistValue> v = eng::plist::parse(c.xml, c.name);
        ASSERT_TRUE(v.has_value()) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0].text);
        EXPECT_TRUE(*v == c.expected) << c.name << "\n" << eng::plist::write(*v);
        // The writer has to produce a form of these characters that the parser takes back
        // unchanged, so reading them once is not enough.
        const std::optional<PlistValue> again = eng::plist::parse(eng::plist::write(*v));
        ASSERT_TRUE(again) << c.name;
        EXPECT_TRUE(*again == *v) << c.name;
    }
}

// A repeated key keeps its first place and takes the last value in a dict of any size
// (large ones are looked up through a table).
TEST(Plist, RepeatedKeysInLargeDicts) {
    for (int size : {15, 16, 17, 40, 1000}) {
        SCOPED_TRACE(size);
        std::string body = "<dict>";
        for (int i = 0; i < size; ++i) body += "<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
        // Repeats the first, middle and last key, then the first once more. The new value is -i -
        // 1 rather than -i so that it differs from the old one for key 0 too: with size 16, k0
        // becomes -1, k8 becomes -9 and k15 becomes -16.
        for (int i : {0, size / 2, size - 1, 0})
            body += "<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(-i - 1) + "</integer>";
        const auto d = eng::plist::parseDict(doc(body + "</dict>"));
        ASSERT_TRUE(d);
        // The four extra pairs must replace values and add no entries. The check also bounds the
        // indexing in the loop below.
        ASSERT_EQ(d->size(), size_t(size));
        // The position and the value are checked together: an implementation that moved a repeated
        // key to the end would fail on the name, and one that kept the first value would fail on
        // the number.
        for (int i = 0; i < size; ++i) {
            const auto& e = d->entries()[size_t(i)];
            EXPECT_EQ(e.first, "k" + std::to_string(i));
            const bool repeated = i == 0 || i == size / 2 || i == size - 1;
            EXPECT_EQ(e.second.asInteger(), repeated ? -i - 1 : i) << e.first;
        }
    }
}

// A typed leaf whose text does not parse as its type is a string that remembers its
// element; the document loads, and the text reads back through the writer unchanged.
TEST(Plist, TypedLeavesThatDoNotParseKeepTheirText) {
    using T = PlistValue::Type;
    // Several cases sit just past a limit. 18446744073709551616 is one above the largest unsigned
    // value and -9223372036854775809 one below the smallest signed one. Hex is read for integers
    // but not for reals. SGVsb has one character after a full group of four, and 6 bits cannot
    // make a byte. 2019 had no 29 February.
    const struct {
        const char* leaf;
        T element;
        const char* text;
    } cases[] = {
        {"<integer>12.9</integer>", T::Integer, "12.9"},
        {"<integer>12a</integer>", T::Integer, "12a"},
        {"<integer/>", T::Integer, ""},
        {"<integer>__count__</integer>", T::Integer, "__count__"},
        {"<integer>18446744073709551616</integer>", T::Integer, "18446744073709551616"},
        {"<integer>-9223372036854775809</integer>", T::Integer, "-9223372036854775809"},
        {"<real>__maxRadius__</real>", T::Real, "__maxRadius__"},
        {"<real>0x10</real>", T::Real, "0x10"},
        {"<real>+-5</real>", T::Real, "+-5"},
        {"<data>SGV*bG8=</data>", T::Data, "SGV*bG8="},
        {"<data>SGVsb</data>", T::Data, "SGVsb"},
        {"<date>2019-02-29T00:00:00Z</date>", T::Date, "2019-02-29T00:00:00Z"},
        {"<date>2019-01-01 00:00:00Z</date>", T::Date, "2019-01-01 00:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        eng::LogCapture log;
        // The leaf under test sits before an ordinary integer, so the check of "n" shows that a
        // leaf that does not parse does not disturb what follows it.
        const auto d = eng::plist::parseDict(doc(std::string("<dict><key>k</key>") + c.leaf + "<key>n</key><integer>4</integer></dict>"));
        ASSERT_TRUE(d);
        // Falling back to a string is normal behaviour and logs nothing, unlike a malformed
        // document.
        EXPECT_TRUE(log.lines().empty());
        const PlistValue* v = d->find("k");
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->isString());
        EXPECT_EQ(v->writtenAs(), c.element);
        EXPECT_EQ(v->asString(), c.text);
        EXPECT_EQ(v->text(), std::string(c.text));
        EXPECT_EQ(d->find("n")->asInteger(), 4);  // the rest reads as usual
        // The writer must put the text back into its original element. If it wrote a plain
        // <string>, the reloaded value would no longer remember its element and the comparison of
        // the two dicts would fail.
        const auto again = eng::plist::parseDict(eng::plist::write(PlistValue::dict(*d)));
        ASSERT_TRUE(again);
        EXPECT_TRUE(*again == *d);
        // Equality takes the remembered element into account, so such a leaf differs from a plain
        // string with the same characters.
        EXPECT_FALSE(*v == PlistValue::string(c.text));  // remembers its element
    }
}

// Numbers keep the text they were written with beside their value.
TEST(Plist, NumbersKeepTheTextTheyWereWrittenWith) {
    // The text is the element's content as it stands, surrounding spaces and leading zeros
    // included: " 2 " has the value 2 but keeps both spaces.
    const struct {
        const char* leaf;
        double value;
        const char* text;
    } cases[] = {
        {"<real>1e3</real>", 1000, "1e3"},
        {"<real>0.0</real>", 0, "0.0"},
        {"<real>12.9</real>", 12.9, "12.9"},
        {"<real>0.20000000000000001</real>", 0.2, "0.20000000000000001"},
        {"<real> 2 </real>", 2, " 2 "},
        {"<real>-infinity</real>", -INFINITY, "-infinity"},
        {"<integer>00</integer>", 0, "00"},
        {"<integer> +7 </integer>", 7, " +7 "},
        {"<integer>0x1F</integer>", 31, "0x1F"},
        {"<integer>-31</integer>", -31, "-31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const auto v = eng::plist::parse(doc(c.leaf));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->toNumber(), c.value);
        EXPECT_EQ(v->text(), std::string(c.text));
        // A write must use the kept text and not format the number anew, or 1e3 could come back as
        // 1000 and 0x1F as 31. Comparing the values would not notice, as the text takes no part in
        // equality.
        const auto again = eng::plist::parse(eng::plist::write(*v));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text(), std::string(c.text));
    }
    // Made in code: the plain text.
    EXPECT_EQ(PlistValue::real(0.1).text(), std::string("0.1"));
    EXPECT_EQ(PlistValue::real(1e30).text(), std::string("1e+30"));
    EXPECT_EQ(PlistValue::unsignedInteger(18446744073709551615ull).text(), std::string("18446744073709551615"));
    // A boolean has no number text, so the result is an empty optional and not "true" or "1".
    EXPECT_EQ(PlistValue::boolean(true).text(), std::nullopt);
    // The text is not part of the value: 1e3 equals 1000.
    EXPECT_TRUE(*eng::plist::parse(doc("<real>1e3</real>")) == PlistValue::real(1000));
    // Stops the build when a new member makes the value larger, because arrays and dicts hold
    // these values in bulk.
    static_assert(sizeof(PlistValue) == 16, "a value is two words");
}

TEST(Plist, ParseDictWantsADictRoot) {
    // The array root is itself a valid property list, so the one line expected here comes from the
    // check for a dictionary and not from the parser.
    eng::LogCapture log;
    EXPECT_FALSE(eng::plist::parseDict(doc("<array/>"), "list.plist"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("list.plist: property list root is not a dictionary"));
    const auto d = eng::plist::parseDict(doc("<dict><key>k</key><string>v</string></dict>"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->stringOr("k"), "v");
    EXPECT_EQ(d->stringOr("missing", "fb"), "fb");
    // A key that exists but holds another type gives a null pointer, just as a missing one would,
    // so callers need a single check.
    EXPECT_EQ(d->array("k"), nullptr);
}

TEST(Plist, ToNumberIsLenient) {
    struct Case {
        PlistValue v;
        std::optional<double> n;
    };
    // Surrounding spaces and one leading sign are accepted, but the whole string must be a number:
    // "12px" gives nothing rather than 12, and "-+5" and "nan" give nothing either. A boolean
    // counts as a number, while data and containers do not.
    const std::vector<Case> cases = {
        {PlistValue::string("770"), 770.0},           {PlistValue::string("-3000.00"), -3000.0},
        {PlistValue::string(" 1e4 "), 10000.0},       {PlistValue::string("__grav_x__"), std::nullopt},
        {PlistValue::string("12px"), std::nullopt},   {PlistValue::string(""), std::nullopt},
        {PlistValue::string("nan"), std::nullopt},    {PlistValue::string("+5"), 5.0},
        {PlistValue::string("-+5"), std::nullopt},    {PlistValue::integer(-1), -1.0},
        {PlistValue::real(770.0), 770.0},             {PlistValue::boolean(true), 1.0},
        {PlistValue::data({1}), std::nullopt},        {PlistValue::array({}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.v.toNumber(), c.n) << eng::plist::write(c.v);
}

TEST(Plist, CopiesAreIndependent) {
    PlistValue original = PlistValue::array({PlistValue::integer(1)});
    PlistValue copy = original;
    // The change goes through the copy's mutable accessor and must not reach the original, so the
    // sizes end as 1 and 2.
    copy.asArray().push_back(PlistValue::integer(2));
    EXPECT_EQ(original.asArray().size(), 1u);
    EXPECT_EQ(copy.asArray().size(), 2u);

    PlistValue d = PlistValue::dict(dictOf({{"a", PlistValue::integer(1)}}));
    PlistValue d2 = d;
    // The same rule for dicts, this time replacing a value under an existing key instead of adding
    // one.
    d2.asDict().set("a", PlistValue::integer(9));
    EXPECT_EQ(d.asDict().find("a")->asInteger(), 1);
    EXPECT_EQ(d2.asDict().find("a")->asInteger(), 9);
}

TEST(Plist, WriteReadsBackEqual) {
    // These strings fail if the writer copies them out as they are: a raw carriage return would be
    // folded to a line feed on reading, and ]]> may not stand in XML text.
    PlistDict inner = dictOf({{"", PlistValue::string("empty key")},
                              {"ctl", PlistValue::string("tab\tcr\rlf\nbell\x07 <&> ]]> \xF0\x9D\x95\xA2")},
                              {"  spaced  ", PlistValue::string("  ")}});
    // The reals are hard to print. 0.1 + 0.2 needs 17 significant digits to come back as the same
    // double, and 4.9e-324 is the smallest positive double. The NaN entry makes the comparison
    // below depend on two NaN values counting as equal, which plain double comparison would deny.
    const PlistValue v = PlistValue::dict(dictOf({
        {"s", PlistValue::string("a & b")},
        {"u", PlistValue::unsignedInteger(18446744073709551615ull)},
        {"i", PlistValue::integer(INT64_MIN)},
        {"r", PlistValue::real(0.1 + 0.2)},
        {"tiny", PlistValue::real(4.9e-324)},
        {"nan", PlistValue::real(NAN)},
        {"inf", PlistValue::real(INFINITY)},
        {"b", PlistValue::boolean(false)},
        {"data", PlistValue::data({0, 1, 2, 250, 255})},
        {"old", PlistValue::date(-3159775795)},
        {"far", PlistValue::date(253402300799)},
        {"list", PlistValue::array({PlistValue::array({}), PlistValue::dict(inner), PlistValue::string("")})},
    }));
    const std::string text = eng::plist::write(v);
    const auto back = eng::plist::parse(text, "written");
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == v) << text;
    // Stricter than the comparison above: equality ignores the text kept with a number, so only
    // comparing the output shows that a second save changes nothing.
    EXPECT_EQ(eng::plist::write(*back), text);
}

TEST(Plist, Base64AndDateHelpers) {
    const std::vector<uint8_t> all = [] {
        std::vector<uint8_t> b;
        for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
        return b;
    }();
    // Lengths 0 to 7 go through each remainder of division by 3, which decides the padding: one
    // byte ends in two equals signs ("AA=="), two bytes in one ("AAE="), three in none ("AAEC").
    for (size_t n = 0; n < 8; ++n) {
        const std::string text = eng::plist::encodeBase64(all.data(), n);
        EXPECT_EQ(eng::plist::decodeBase64(text), std::vector<uint8_t>(all.begin(), all.begin() + long(n))) << text;
    }
    EXPECT_EQ(eng::plist::decodeBase64(eng::plist::encodeBase64(all.data(), all.size())), all);
    // Padding is checked when present: a third equals sign, or a character after the first one,
    // makes the decoder refuse the whole text.
    EXPECT_FALSE(eng::plist::decodeBase64("QQ==="));
    EXPECT_FALSE(eng::plist::decodeBase64("QQ=A"));

    // The times run from the first second of year 1 to the last of year 9999, with values on both
    // sides of 1970 and 2147483648, the first second that does not fit a signed 32-bit count.
    for (int64_t t : {int64_t(-62135596800), int64_t(-3159775795), int64_t(-1), int64_t(0), int64_t(2147483648),
                      int64_t(7258118399), int64_t(253402300799)}) {
        const std::string s = eng::plist::formatDate(t);
        EXPECT_EQ(eng::plist::parseDate(s), t) << s;
    }
    // One second before the epoch must borrow from the day. Dividing towards zero would put it on
    // 1 January 1970 with a negative time.
    EXPECT_EQ(eng::plist::formatDate(-1), "1969-12-31T23:59:59Z");
    EXPECT_EQ(eng::plist::formatDate(2147483648), "2038-01-19T03:14:08Z");
    // The century rule: 1900 is divisible by 100 but not by 400 and has no 29 February, while 2000
    // is divisible by 400 and has one.
    EXPECT_FALSE(eng::plist::parseDate("1900-02-29T00:00:00Z"));
    EXPECT_TRUE(eng::plist::parseDate("2000-02-29T00:00:00Z"));
    EXPECT_FALSE(eng::plist::parseDate("2000-01-01T24:00:00Z"));
}

// A report of nested test runs as a test tool writes it, indented with tabs: each run a
// dict with its duration, name and the runs inside it, the array of which also holds an
// empty string and a finished run. `levels` runs deep, the deepest value at depth
// 2 * levels + 4.
std::string nestedReport(int levels) {
    // The document is built from both ends: `out` collects the opening parts and `closing` the
    // matching ends, with each new level placed in front of the earlier ones. Joining the two
    // nests the runs without recursion.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n\t<key>FormatVersion</key>\n\t<string>1.1</string>\n"
                      "\t<key>Runs</key>\n\t<array>\n";
    std::string closing = "\t</array>\n</dict>\n</plist>\n";
    for (int level = 1; level <= levels; ++level) {
        // Level 1 lies inside the root's array, whose tag is indented by one tab, so its dict gets
        // two; each further level adds a dict and an array and so two more tabs.
        const std::string in(size_t(2 * level), '\t');
        char duration[64];
        // Adding level / 7.0 gives each run a duration of its own, so the test can tell that it
        // reached the right one. The result has 9 digits before the point and 13 after, which fits
        // the buffer easily.
        std::snprintf(duration, sizeof duration, "%.13f", 533000914.60095 + level / 7.0);
        out += in + "<dict>\n" + in + "\t<key>Duration</key>\n" + in + "\t<real>" + duration + "</real>\n" + in +
               "\t<key>Name</key>\n" + in + "\t<string>run " + std::to_string(level) + " &amp; friends</string>\n" +
               in + "\t<key>Runs</key>\n" + in + "\t<array>\n" + in + "\t\t<string></string>\n";
        // The finished run goes in front of this level's </array>, after the place where the next
        // level opens. A run's array therefore holds the empty string, the nested run and the
        // finished run in that order; the innermost has only the first and last. For level n the
        // dict is at depth 2n + 1, its array at 2n + 2, the finished run at 2n + 3 and its Status
        // string at 2n + 4.
        closing = in + "\t\t<dict>\n" + in + "\t\t\t<key>Status</key>\n" + in + "\t\t\t<string>Success</string>\n" + in +
                  "\t\t</dict>\n" + in + "\t</array>\n" + in + "</dict>\n" + closing;
    }
    return out + closing;
}

// Parses, keeps every value through a write and a parse again, and reaches `depth`.
void expectDeepDocumentReads(const std::string& text, const char* what, int minDepth, int maxDepth) {
    eng::LogCapture log;
    const auto root = eng::plist::parseDict(text, what);
    // A fatal assertion leaves only this helper, not the test that called it, so the callers that
    // go on to use the document parse it again and assert for themselves.
    ASSERT_TRUE(root) << (log.lines().empty() ? "" : log.lines()[0].text);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(root->stringOr("FormatVersion"), "1.1");
    // The deepest value is measured on the parsed tree, so levels dropped or flattened in parsing
    // show up here even though the document loaded.
    const int depth = depthOf(PlistValue::dict(*root));
    EXPECT_GE(depth, minDepth);
    EXPECT_LE(depth, maxDepth);
    const auto again = eng::plist::parse(eng::plist::write(PlistValue::dict(*root)));
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == PlistValue::dict(*root));
}

TEST(PlistDeep, NestedReportReadsWholeAndRoundTrips) {
    const int levels = 28;  // as deep as real reports of this kind (XML depth 61)
    const std::string text = nestedReport(levels);
    // The minimum and maximum are equal, 60 for 28 levels, because the depth of a generated report
    // is known exactly.
    expectDeepDocumentReads(text, "nested report", 2 * levels + 4, 2 * levels + 4);
    // The deepest run is whole: its name with the entity resolved, its duration, its list.
    const auto root = eng::plist::parseDict(text);
    ASSERT_TRUE(root);
    // Walks down by pointer into the tree that `root` owns, so no level is copied and `root` has
    // to stay alive and unchanged until the last check.
    const PlistDict* run = &*root;
    for (int level = 1; level <= levels; ++level) {
        const PlistArray* runs = run->array("Runs");
        ASSERT_NE(runs, nullptr) << level;
        // The root's array holds just the first run, at index 0. From level 2 on, the array
        // belongs to a run and starts with an empty string, which moves the nested run to index 1.
        const size_t inner = level == 1 ? 0 : 1;  // after the empty string
        ASSERT_GT(runs->size(), inner) << level;
        if (level > 1) {
            EXPECT_EQ((*runs)[0].asString(), "") << level;
        }
        ASSERT_TRUE((*runs)[inner].isDict()) << level;
        run = &(*runs)[inner].asDict();
    }
    EXPECT_EQ(run->stringOr("Name"), "run " + std::to_string(levels) + " & friends");
    ASSERT_NE(run->find("Duration"), nullptr);
    // Near 5.3e8 neighbouring doubles are about 6e-8 apart, so 1e-6 allows for rounding yet
    // separates the levels, which differ by 1/7. value_or(0) turns a missing number into a failed
    // expectation.
    EXPECT_NEAR(run->find("Duration")->toNumber().value_or(0), 533000914.60095 + levels / 7.0, 1e-6);
    const PlistArray* last = run->array("Runs");
    ASSERT_NE(last, nullptr);
    // Two entries and not three: the innermost run has no nested run between the empty string and
    // the finished one.
    ASSERT_EQ(last->size(), 2u);
    EXPECT_EQ((*last)[1].asDict().stringOr("Status"), "Success");
}

TEST(PlistSamples, DeeplyNestedTestSummaries) {
    SALON_REQUIRE_SAMPLE("plist/plistjs_TestSummaries.plist");
    const std::string text = readFile(SALON_SAMPLES_DIR "/plist/plistjs_TestSummaries.plist");
    ASSERT_FALSE(text.empty());
    // The depth of a real file is given only as a range. The upper end is the parser's own limit,
    // since nothing deeper would have loaded.
    expectDeepDocumentReads(text, "TestSummaries", 26, eng::plist::kMaxDepth);
    const auto root = eng::plist::parseDict(text);
    ASSERT_TRUE(root);
    ASSERT_NE(root->array("TestableSummaries"), nullptr);
}

// A whole particle definition: some 60 keys, the numeric ones numbers whatever element
// holds them, the embedded picture a string of base64 (possibly empty or wrapped); saved
// again, every key keeps its value and its place.
void expectParticleDefinition(const std::string& path) {
    SCOPED_TRACE(path);
    const std::string text = readFile(path);
    ASSERT_FALSE(text.empty());
    eng::LogCapture log;
    const auto d = eng::plist::parseDict(text, path.c_str());
    ASSERT_TRUE(d);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_GT(d->size(), 50u);
    // Asks for a number and not for a type: a definition may hold 770 as a string, an integer or a
    // real, and toNumber() reads all three.
    for (const char* key : {"maxParticles", "duration", "blendFuncSource", "blendFuncDestination", "emitterType"}) {
        const PlistValue* v = d->find(key);
        ASSERT_NE(v, nullptr) << key;
        EXPECT_TRUE(v->toNumber().has_value()) << key;
    }
    const PlistValue* tex = d->find("textureImageData");
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(tex->isString());
    // Only the decoding is checked, not the picture. An empty string has to decode to zero bytes
    // rather than be refused, as flame.plist has an empty picture.
    EXPECT_TRUE(eng::plist::decodeBase64(tex->asString()).has_value());
    const auto back = eng::plist::parseDict(eng::plist::write(PlistValue::dict(*d)));
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *d);  // entries compare in order
}

TEST(PlistFixtures, ParticleDefinitions) {
    // Counts the files so that an empty or incomplete directory cannot pass unnoticed. Adding or
    // removing a definition means changing the number expected below.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SALON_FIXTURES_DIR "/particles")) {
        if (entry.path().extension() != ".plist") continue;
        ++files;
        expectParticleDefinition(entry.path().string());
    }
    EXPECT_EQ(files, 6u);
    // flame writes its numbers in every element a number turns up in.
    const auto flame = eng::plist::parseDict(readFile(SALON_FIXTURES_DIR "/particles/flame.plist"));
    ASSERT_TRUE(flame);
    EXPECT_EQ(flame->entries().front().first, "absolutePosition");
    EXPECT_EQ(flame->stringOr("configName"), "flame");
    // The value is stored as the string "770", and the next line shows that it still reads as a
    // number.
    EXPECT_TRUE(flame->find("blendFuncSource")->isString());
    EXPECT_EQ(flame->find("blendFuncSource")->toNumber(), 770.0);
    EXPECT_EQ(flame->find("duration")->asInteger(), -1);
    EXPECT_EQ(flame->find("gravityy")->toNumber(), 650.5);
    EXPECT_EQ(flame->find("maxParticles")->toNumber(), 500.0);
    // The fallback differs from the stored value on purpose: "" proves that the key is there and
    // empty, where a missing key would give "absent".
    EXPECT_EQ(flame->stringOr("textureImageData", "absent"), "");
}

TEST(PlistSamples, ParticleDefinitions) {
    SALON_REQUIRE_SAMPLE("particles");
    for (const char* name : {"zame_duman-2", "zame_dust", "zame_ex", "zame_fire", "zame_hyperflash", "zame_sun"})
        expectParticleDefinition(std::string(SALON_SAMPLES_DIR "/particles/") + name + ".plist");
    const auto fire = eng::plist::parseDict(readFile(SALON_SAMPLES_DIR "/particles/zame_fire.plist"));
    ASSERT_TRUE(fire);
    EXPECT_EQ(fire->stringOr("configName"), "fire");
    EXPECT_EQ(fire->find("maxParticles")->toNumber(), 500.0);
    EXPECT_EQ(fire->find("duration")->toNumber(), -1.0);
    EXPECT_EQ(fire->entries().front().first, "absolutePosition");
}

TEST(PlistAssets, LoadLogsOnceForMissingOrMalformed) {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/plist_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything loads it.
    std::ofstream(dir + "/good.plist") << doc("<dict><key>n</key><integer>3</integer></dict>");
    std::ofstream(dir + "/bad.plist") << doc("<dict><key>n</key></dict>");
    // With the temporary directory as the only root, the plain names below are looked up there.
    eng::assets::setRoots({dir});
    {
        eng::LogCapture log;
        const auto d = eng::plist::loadDict("good.plist");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->find("n")->asInteger(), 3);
        EXPECT_TRUE(log.lines().empty());
    }
    {
        // A malformed file: one line for the run, however often it is asked for.
        eng::LogCapture log;
        // load and loadDict are mixed on purpose: the record of what was already reported is
        // shared between them, so three requests still give one line. Each of them must return
        // nothing, also when it stays silent.
        EXPECT_FALSE(eng::plist::loadDict("bad.plist"));
        EXPECT_FALSE(eng::plist::load("bad.plist"));
        EXPECT_FALSE(eng::plist::loadDict("bad.plist"));
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count("bad.plist: malformed property list: <key> 'n' without a value"), 1u);
    }
    // A name that climbs out of the root is treated like a missing file. Neither is remembered as
    // reported, so two calls give two lines, each with the name in it.
    for (const char* name : {"missing.plist", "../etc/passwd"}) {
        eng::LogCapture log;
        EXPECT_FALSE(eng::plist::loadDict(name)) << name;
        EXPECT_FALSE(eng::plist::load(name)) << name;
        EXPECT_EQ(log.lines().size(), 2u) << name;  // the asset lookup's, one per call
        EXPECT_EQ(log.count(name), 2u) << name;
    }
    // Drops the root before its directory is deleted, so that later tests in the same process do
    // not search a path that is gone.
    eng::assets::setRoots({});
    std::filesystem::remove_all(dir);
}

namespace {

// Carries the input to the thread and the results back. The flags start as false, so a refused
// document reports false for all three without further steps.
struct SmallStackRun {
    std::string xml;
    bool parsed = false, equal = false, rewritten = false;
};

void* runOnSmallStack(void* arg) {
    auto* run = static_cast<SmallStackRun*>(arg);
    {
        // Takes the warnings that refused documents cause, which are expected here. It lives in
        // the inner block together with the values.
        eng::LogCapture quiet;
        std::optional<PlistValue> v = eng::plist::parse(run->xml, "deep");
        run->parsed = v.has_value();
        if (v) {
            const std::string written = eng::plist::write(*v);
            const std::optional<PlistValue> again = eng::plist::parse(written, "deep again");
            run->rewritten = again.has_value();
            // `again` is tested first, so the comparison does not dereference an empty optional
            // when the written text is refused.
            run->equal = again && *again == *v;
        }
    }  // every value destroyed here, on the small stack
    return nullptr;
}

// Runs the parse, write, comparison and destruction of `xml` on a thread with 64 KB of stack.
SmallStackRun onSmallStack(std::string xml) {
    // The thread works on this local object through its address, so the join below must come
    // before the return. It also makes the results visible to this thread without a lock.
    SmallStackRun run;
    run.xml = std::move(xml);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The small stack is the point of the check: work that used a sizeable frame for each nesting
    // level would overflow it and crash, where the default stack would hide the problem.
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t t;
    EXPECT_EQ(pthread_create(&t, &attr, runOnSmallStack, &run), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    return run;
}

}  // namespace

TEST(PlistLimits, DeepListsOnASmallStack) {
    // Arrays and dicts in turn, a leaf at the deepest allowed level.
    std::string deep;
    // Opens kMaxDepth - 1 containers, arrays at even i and dicts at odd i, which leaves the last
    // allowed level for the leaf. With a limit of 4 it would be array, dict, array and then
    // <true/> at depth 4. The extra <true/> in each array gives it a sibling before the nested
    // value.
    for (int i = 0; i + 1 < eng::plist::kMaxDepth; ++i) deep += i % 2 ? "<dict><key>k</key>" : "<array><true/>";
    deep += "<true/>";
    // Closes them from the innermost out. It starts at kMaxDepth - 2, the last index opened, and
    // uses the same even and odd rule, so each end tag meets its own start tag.
    for (int i = eng::plist::kMaxDepth - 2; i >= 0; --i) deep += i % 2 ? "</dict>" : "</array>";
    const SmallStackRun ok = onSmallStack(doc(deep));
    EXPECT_TRUE(ok.parsed);
    EXPECT_TRUE(ok.rewritten);
    EXPECT_TRUE(ok.equal);
    // Deeper than the limit, and unclosed to any depth: refused, on the same small stack.
    std::string tooDeep, unclosed;
    // The <= makes it kMaxDepth + 1 arrays, one more than allowed.
    for (int i = 0; i <= eng::plist::kMaxDepth; ++i) tooDeep += "<array>";
    // 100000 open elements are more than the stack has bytes (65536), so even one byte of stack
    // for each would not fit. The parser has to give up at the limit instead of following them
    // down.
    for (int i = 0; i < 100000; ++i) unclosed += "<array>";
    EXPECT_FALSE(onSmallStack(doc(tooDeep)).parsed);
    EXPECT_FALSE(onSmallStack(doc(unclosed)).parsed);
    // The fuzzers' stored inputs, on the small stack too.
    for (const auto& entry : std::filesystem::directory_iterator(SALON_FIXTURES_DIR "/../../fuzz/corpus/plist")) {
        const SmallStackRun r = onSmallStack(readFile(entry.path().string()));
        // Stored inputs may be malformed, and for those it is enough that the run ends without a
        // crash. One that parses must also survive being written and read again with an equal
        // value.
        if (r.parsed) {
            EXPECT_TRUE(r.equal) << entry.path();
        }
    }
}
