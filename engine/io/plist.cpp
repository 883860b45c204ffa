// XML property lists: the value type, a pugixml-based reader that checks every element
// strictly (one log line per refused document) and a writer that reads back equal.
// Limits: nesting up to plist::kMaxDepth values; strings cannot hold NUL (XML cannot).
#include "engine/plist.h"

#include <pugixml.hpp>

#include <cassert>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/numbers.h"

namespace eng {

// ---------------------------------------------------------------------------------------
// PlistDict

const PlistValue* PlistDict::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

PlistValue* PlistDict::find(std::string_view key) {
    for (auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void PlistDict::set(std::string key, PlistValue value) {
    if (PlistValue* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

std::string PlistDict::stringOr(std::string_view key, std::string fallback) const {
    const PlistValue* v = find(key);
    return v && v->isString() ? v->asString() : std::move(fallback);
}

const PlistArray* PlistDict::array(std::string_view key) const {
    const PlistValue* v = find(key);
    return v && v->isArray() ? &v->asArray() : nullptr;
}

const PlistDict* PlistDict::dict(std::string_view key) const {
    const PlistValue* v = find(key);
    return v && v->isDict() ? &v->asDict() : nullptr;
}

bool operator==(const PlistDict& a, const PlistDict& b) { return a.entries_ == b.entries_; }

// ---------------------------------------------------------------------------------------
// PlistValue

namespace {

// Returned by the exact accessors when asked for the wrong type in a release build.
const std::string kEmptyString;
const std::vector<uint8_t> kEmptyData;
const PlistArray kEmptyArray;
const PlistDict kEmptyDict;

}  // namespace

PlistValue::PlistValue() = default;

PlistValue PlistValue::string(std::string s) {
    PlistValue v;
    v.type_ = Type::String;
    v.str_ = std::move(s);
    return v;
}

PlistValue PlistValue::integer(int64_t i) {
    PlistValue v;
    v.type_ = Type::Integer;
    v.int_ = i;
    return v;
}

PlistValue PlistValue::unsignedInteger(uint64_t u) {
    PlistValue v;
    v.type_ = Type::Integer;
    v.int_ = static_cast<int64_t>(u);
    v.unsigned_ = u > static_cast<uint64_t>(INT64_MAX);
    return v;
}

PlistValue PlistValue::real(double d) {
    PlistValue v;
    v.type_ = Type::Real;
    v.real_ = d;
    return v;
}

PlistValue PlistValue::boolean(bool b) {
    PlistValue v;
    v.type_ = Type::Boolean;
    v.int_ = b ? 1 : 0;
    return v;
}

PlistValue PlistValue::data(std::vector<uint8_t> bytes) {
    PlistValue v;
    v.type_ = Type::Data;
    v.bytes_ = std::move(bytes);
    return v;
}

PlistValue PlistValue::date(int64_t secondsSinceUnixEpoch) {
    PlistValue v;
    v.type_ = Type::Date;
    v.int_ = secondsSinceUnixEpoch;
    return v;
}

PlistValue PlistValue::array(PlistArray a) {
    PlistValue v;
    v.type_ = Type::Array;
    v.array_ = std::make_shared<PlistArray>(std::move(a));
    return v;
}

PlistValue PlistValue::dict(PlistDict d) {
    PlistValue v;
    v.type_ = Type::Dict;
    v.dict_ = std::make_shared<PlistDict>(std::move(d));
    return v;
}

const std::string& PlistValue::asString() const {
    assert(type_ == Type::String);
    return type_ == Type::String ? str_ : kEmptyString;
}

int64_t PlistValue::asInteger() const {
    assert(type_ == Type::Integer);
    return type_ == Type::Integer ? int_ : 0;
}

uint64_t PlistValue::asUnsigned() const {
    assert(type_ == Type::Integer);
    return type_ == Type::Integer ? static_cast<uint64_t>(int_) : 0;
}

double PlistValue::asReal() const {
    assert(type_ == Type::Real);
    return type_ == Type::Real ? real_ : 0.0;
}

bool PlistValue::asBoolean() const {
    assert(type_ == Type::Boolean);
    return type_ == Type::Boolean && int_ != 0;
}

const std::vector<uint8_t>& PlistValue::asData() const {
    assert(type_ == Type::Data);
    return type_ == Type::Data ? bytes_ : kEmptyData;
}

int64_t PlistValue::asDate() const {
    assert(type_ == Type::Date);
    return type_ == Type::Date ? int_ : 0;
}

const PlistArray& PlistValue::asArray() const {
    assert(type_ == Type::Array);
    return type_ == Type::Array && array_ ? *array_ : kEmptyArray;
}

PlistArray& PlistValue::asArray() {
    assert(type_ == Type::Array);
    if (type_ != Type::Array || !array_) {
        static PlistArray scratch;  // wrong type in a release build: a throwaway
        scratch.clear();
        return scratch;
    }
    if (array_.use_count() > 1) array_ = std::make_shared<PlistArray>(*array_);
    return *array_;
}

const PlistDict& PlistValue::asDict() const {
    assert(type_ == Type::Dict);
    return type_ == Type::Dict && dict_ ? *dict_ : kEmptyDict;
}

PlistDict& PlistValue::asDict() {
    assert(type_ == Type::Dict);
    if (type_ != Type::Dict || !dict_) {
        static PlistDict scratch;
        scratch = PlistDict();
        return scratch;
    }
    if (dict_.use_count() > 1) dict_ = std::make_shared<PlistDict>(*dict_);
    return *dict_;
}

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool allSpace(std::string_view s) { return trim(s).empty(); }

// Decimal number with optional sign, digits, fraction and exponent; the whole text.
std::optional<double> parseDecimal(std::string_view s) {
    s = trim(s);
    std::string_view digits = s;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt;  // refuses "inf", "nan", hex forms and doubled signs
    if (s.front() == '+') s.remove_prefix(1);  // the number module takes no '+'
    double d = 0;
    // An exponent beyond double gives the saturated value (+-infinity, 0), as strtod does.
    if (!num::parseSaturating(s, d)) return std::nullopt;
    return d;
}

}  // namespace

std::optional<double> PlistValue::toNumber() const {
    switch (type_) {
        case Type::Integer: return unsigned_ ? static_cast<double>(static_cast<uint64_t>(int_)) : static_cast<double>(int_);
        case Type::Real: return real_;
        case Type::Boolean: return int_ ? 1.0 : 0.0;
        case Type::String: return parseDecimal(str_);
        default: return std::nullopt;
    }
}

bool operator==(const PlistValue& a, const PlistValue& b) {
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
        case PlistValue::Type::String: return a.str_ == b.str_;
        case PlistValue::Type::Integer: return a.int_ == b.int_ && a.unsigned_ == b.unsigned_;
        case PlistValue::Type::Real: return a.real_ == b.real_ || (std::isnan(a.real_) && std::isnan(b.real_));
        case PlistValue::Type::Boolean:
        case PlistValue::Type::Date: return a.int_ == b.int_;
        case PlistValue::Type::Data: return a.bytes_ == b.bytes_;
        case PlistValue::Type::Array: return a.asArray() == b.asArray();
        case PlistValue::Type::Dict: return a.asDict() == b.asDict();
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Base64 and dates

namespace plist {

namespace {

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Days since 1970-01-01 of a proleptic Gregorian date (exact for any int64 year range
// used here).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t digits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (isXmlSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = base64Digit(c);
        if (v < 0 || padding > 0) return std::nullopt;  // bad character, or data after '='
        ++digits;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // A lone digit in the last group carries no whole byte; padding completes a group.
    if (digits % 4 == 1) return std::nullopt;
    if (padding > 0 && (padding > 2 || (digits + padding) % 4 != 0)) return std::nullopt;
    return out;
}

std::string encodeBase64(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < size ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < size ? bytes[i + 2] : 0;
        const uint32_t n = (b0 << 16) | (b1 << 8) | b2;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < size ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < size ? kDigits[n & 63] : '=';
    }
    return out;
}

std::optional<int64_t> parseDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    text = trim(text);
    if (text.size() != 20) return std::nullopt;
    static const char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    for (size_t i = 0; i < 20; ++i) {
        const bool wantDigit = kShape[i] == 'd';
        const bool isDigit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (wantDigit ? !isDigit : text[i] != kShape[i]) return std::nullopt;
    }
    auto num = [&](size_t at, size_t n) {
        int64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    const int64_t y = num(0, 4), mo = num(5, 2), d = num(8, 2);
    const int64_t h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
    if (d > kMonthDays[mo - 1] + (mo == 2 && isLeap(y) ? 1 : 0)) return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

std::string formatDate(int64_t t) {
    int64_t days = t / 86400;
    int64_t rem = t % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int64_t y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02" PRId64 ":%02" PRId64 ":%02" PRId64 "Z", y,
                  m, d, rem / 3600, rem / 60 % 60, rem % 60);
    return buf;
}

// ---------------------------------------------------------------------------------------
// Reader

// Turns a pugixml tree into values. Keeps the first error; every check names the element.
class Parser final {
public:
    std::string error;

    bool document(const pugi::xml_document& doc, PlistValue& out) {
        pugi::xml_node plistNode;
        for (pugi::xml_node n : doc.children()) {
            if (!textIsBlank(n, "the document")) return false;
            if (n.type() != pugi::node_element) continue;
            if (std::strcmp(n.name(), "plist") != 0) return fail(std::string("root element <") + n.name() + "> is not <plist>");
            if (plistNode) return fail("more than one root element");
            plistNode = n;
        }
        if (!plistNode) return fail("no <plist> element");
        bool haveValue = false;
        for (pugi::xml_node n : plistNode.children()) {
            if (!textIsBlank(n, "<plist>")) return false;
            if (n.type() != pugi::node_element) continue;
            if (haveValue) return fail("more than one value in <plist>");
            if (!value(n, 1, out)) return false;
            haveValue = true;
        }
        if (!haveValue) return fail("empty <plist>");
        return true;
    }

private:
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // Character data between elements of a container must be blank.
    bool textIsBlank(pugi::xml_node n, const char* where) {
        if ((n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) && !allSpace(n.value()))
            return fail(std::string("text outside elements in ") + where);
        return true;
    }

    // Text content of a leaf element: character data and CDATA joined (comments and
    // processing instructions are dropped by the XML reader); child elements are refused.
    bool text(pugi::xml_node n, std::string& out) {
        out.clear();
        for (pugi::xml_node c : n.children()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                out += c.value();
            } else if (c.type() == pugi::node_element) {
                return fail(std::string("element <") + c.name() + "> inside <" + n.name() + ">");
            }
        }
        return true;
    }

    bool integer(const std::string& s, PlistValue& out) {
        std::string_view t = trim(s);
        bool negative = false;
        if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
            negative = t.front() == '-';
            t.remove_prefix(1);
        }
        int base = 10;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        uint64_t magnitude = 0;
        if (!num::parse(t, magnitude, base))
            return fail("bad <integer> '" + s.substr(0, 40) + "'");
        if (negative) {
            const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + 1;
            if (magnitude > limit) return fail("<integer> below the 64-bit range");
            out = PlistValue::integer(magnitude == limit ? INT64_MIN : -static_cast<int64_t>(magnitude));
        } else {
            out = PlistValue::unsignedInteger(magnitude);
        }
        return true;
    }

    bool real(const std::string& s, PlistValue& out) {
        const std::string_view t = trim(s);
        std::string lower;
        for (char c : t) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "nan") {
            out = PlistValue::real(NAN);
            return true;
        }
        if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
            out = PlistValue::real(INFINITY);
            return true;
        }
        if (lower == "-inf" || lower == "-infinity") {
            out = PlistValue::real(-INFINITY);
            return true;
        }
        const std::optional<double> d = parseDecimal(t);
        if (!d) return fail("bad <real> '" + s.substr(0, 40) + "'");
        out = PlistValue::real(*d);
        return true;
    }

    bool dict(pugi::xml_node n, int depth, PlistValue& out) {
        PlistDict d;
        // Large dicts get an index so duplicate keys are found in linear time.
        std::unordered_map<std::string, size_t> index;
        std::string key;
        bool haveKey = false;
        for (pugi::xml_node c : n.children()) {
            if (!textIsBlank(c, "<dict>")) return false;
            if (c.type() != pugi::node_element) continue;
            const bool isKey = std::strcmp(c.name(), "key") == 0;
            if (!haveKey) {
                if (!isKey) return fail(std::string("<") + c.name() + "> in <dict> where a <key> was expected");
                if (!text(c, key)) return false;
                haveKey = true;
                continue;
            }
            if (isKey) return fail("<key> '" + key.substr(0, 40) + "' without a value");
            PlistValue v;
            if (!value(c, depth + 1, v)) return false;
            haveKey = false;
            size_t at = d.entries_.size();
            if (d.entries_.size() < 16) {
                for (size_t i = 0; i < d.entries_.size(); ++i)
                    if (d.entries_[i].first == key) at = i;
            } else {
                if (index.empty())
                    for (size_t i = 0; i < d.entries_.size(); ++i) index.emplace(d.entries_[i].first, i);
                const auto found = index.find(key);
                if (found != index.end()) {
                    at = found->second;
                } else {
                    index.emplace(key, at);
                }
            }
            // A repeated key keeps its first place and takes the last value.
            if (at < d.entries_.size()) {
                d.entries_[at].second = std::move(v);
            } else {
                d.entries_.emplace_back(std::move(key), std::move(v));
            }
        }
        if (haveKey) return fail("<key> '" + key.substr(0, 40) + "' without a value");
        out = PlistValue::dict(std::move(d));
        return true;
    }

    bool array(pugi::xml_node n, int depth, PlistValue& out) {
        PlistArray a;
        for (pugi::xml_node c : n.children()) {
            if (!textIsBlank(c, "<array>")) return false;
            if (c.type() != pugi::node_element) continue;
            a.emplace_back();
            if (!value(c, depth + 1, a.back())) return false;
        }
        out = PlistValue::array(std::move(a));
        return true;
    }

    bool value(pugi::xml_node n, int depth, PlistValue& out) {
        if (depth > kMaxDepth) return fail("nesting deeper than " + std::to_string(kMaxDepth));
        const char* name = n.name();
        if (std::strcmp(name, "dict") == 0) return dict(n, depth, out);
        if (std::strcmp(name, "array") == 0) return array(n, depth, out);
        std::string s;
        if (std::strcmp(name, "string") == 0) {
            if (!text(n, s)) return false;
            out = PlistValue::string(std::move(s));
            return true;
        }
        if (std::strcmp(name, "integer") == 0) return text(n, s) && integer(s, out);
        if (std::strcmp(name, "real") == 0) return text(n, s) && real(s, out);
        if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            if (!text(n, s)) return false;
            if (!allSpace(s)) return fail(std::string("text inside <") + name + "/>");
            out = PlistValue::boolean(name[0] == 't');
            return true;
        }
        if (std::strcmp(name, "data") == 0) {
            if (!text(n, s)) return false;
            auto bytes = decodeBase64(s);
            if (!bytes) return fail("bad base64 in <data>");
            out = PlistValue::data(std::move(*bytes));
            return true;
        }
        if (std::strcmp(name, "date") == 0) {
            if (!text(n, s)) return false;
            const auto t = parseDate(s);
            if (!t) return fail("bad <date> '" + s.substr(0, 40) + "'");
            out = PlistValue::date(*t);
            return true;
        }
        if (std::strcmp(name, "key") == 0) return fail("<key> outside a <dict>");
        return fail(std::string("unknown element <") + name + ">");
    }
};

std::optional<PlistValue> parse(std::string_view xml, const char* what) {
    pugi::xml_document doc;
    // Fragment mode keeps text outside the root element so it can be refused; blank
    // character data is kept because string whitespace is significant.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;
    const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), options);
    if (!r) {
        ENG_LOGW("%s: malformed property list: XML error at offset %td: %s", what, r.offset, r.description());
        return std::nullopt;
    }
    Parser p;
    PlistValue root;
    if (!p.document(doc, root)) {
        ENG_LOGW("%s: malformed property list: %s", what, p.error.c_str());
        return std::nullopt;
    }
    return root;
}

std::optional<PlistDict> parseDict(std::string_view xml, const char* what) {
    std::optional<PlistValue> v = parse(xml, what);
    if (!v) return std::nullopt;
    if (!v->isDict()) {
        ENG_LOGW("%s: property list root is not a dictionary", what);
        return std::nullopt;
    }
    return std::move(v->asDict());
}

std::optional<PlistValue> load(const std::string& assetName) {
    const std::optional<std::string> bytes = assets::read(assetName);  // logs when missing
    if (!bytes) return std::nullopt;
    return parse(*bytes, assetName.c_str());
}

std::optional<PlistDict> loadDict(const std::string& assetName) {
    const std::optional<std::string> bytes = assets::read(assetName);
    if (!bytes) return std::nullopt;
    return parseDict(*bytes, assetName.c_str());
}

// ---------------------------------------------------------------------------------------
// Writer

namespace {

void escape(std::string& out, const std::string& s) {
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                if (c < 0x20 && ch != '\t' && ch != '\n') {
                    // Control characters (CR included, which XML would fold) as references.
                    out += "&#" + std::to_string(c) + ";";
                } else {
                    out += ch;
                }
        }
    }
}

void element(std::string& out, const char* name, const std::string& text) {
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += ">\n";
}

void writeValue(std::string& out, const PlistValue& v, int indent) {
    const std::string pad(static_cast<size_t>(indent), '\t');
    out += pad;
    switch (v.type()) {
        case PlistValue::Type::String: {
            std::string t;
            escape(t, v.asString());
            element(out, "string", t);
            break;
        }
        case PlistValue::Type::Integer:
            element(out, "integer",
                    v.integerIsUnsigned() ? std::to_string(v.asUnsigned()) : std::to_string(v.asInteger()));
            break;
        case PlistValue::Type::Real: {
            const double d = v.asReal();
            char buf[40];
            if (std::isnan(d)) {
                std::snprintf(buf, sizeof buf, "nan");
            } else if (std::isinf(d)) {
                std::snprintf(buf, sizeof buf, d > 0 ? "+infinity" : "-infinity");
            } else {
                std::snprintf(buf, sizeof buf, "%.17g", d);
            }
            element(out, "real", buf);
            break;
        }
        case PlistValue::Type::Boolean: out += v.asBoolean() ? "<true/>\n" : "<false/>\n"; break;
        case PlistValue::Type::Data: {
            const auto& b = v.asData();
            element(out, "data", encodeBase64(b.data(), b.size()));
            break;
        }
        case PlistValue::Type::Date: element(out, "date", formatDate(v.asDate())); break;
        case PlistValue::Type::Array:
            if (v.asArray().empty()) {
                out += "<array/>\n";
                break;
            }
            out += "<array>\n";
            for (const PlistValue& c : v.asArray()) writeValue(out, c, indent + 1);
            out += pad + "</array>\n";
            break;
        case PlistValue::Type::Dict:
            if (v.asDict().empty()) {
                out += "<dict/>\n";
                break;
            }
            out += "<dict>\n";
            for (const auto& e : v.asDict().entries()) {
                std::string k;
                escape(k, e.first);
                out += pad + '\t';
                element(out, "key", k);
                writeValue(out, e.second, indent + 1);
            }
            out += pad + "</dict>\n";
            break;
    }
}

}  // namespace

std::string write(const PlistValue& root) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    writeValue(out, root, 0);
    out += "</plist>\n";
    return out;
}

}  // namespace plist
}  // namespace eng
