// XML property lists: parse from memory or from an asset, with every plist value type.
// A missing or malformed file yields no value and one log line (once per kind of fault
// per document name per run). A typed leaf whose text
// does not parse as its type ("<real>__maxRadius__</real>", "<integer>12.9</integer>")
// does not refuse the document: it reads as a string (PlistValue::keptText) without a log
// line, and the reader of the value decides whether that is a fault. Every number keeps
// the text it was written with (PlistValue::text()). The XML is read by expat: any encoding
// it knows (UTF-8 and UTF-16 with their marks, a declared Latin-1, ...); a document that
// declares an entity is refused, and nothing outside the document is ever read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

class PlistValue;
using PlistArray = std::vector<PlistValue>;

namespace plist {
class Parser;
}

// Dictionary that keeps insertion order; lookups are linear over small dicts, which
// is what property lists are (a few dozen keys).
class PlistDict {
public:
    const PlistValue* find(std::string_view key) const;
    PlistValue* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, PlistValue value);  // replaces an existing key
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<std::pair<std::string, PlistValue>>& entries() const { return entries_; }

    // Typed convenience lookups: the fallback when the key is absent or of another type.
    std::string stringOr(std::string_view key, std::string fallback = {}) const;
    const PlistArray* array(std::string_view key) const;
    const PlistDict* dict(std::string_view key) const;

    // Same keys with equal values in the same order.
    friend bool operator==(const PlistDict& a, const PlistDict& b);
    friend bool operator!=(const PlistDict& a, const PlistDict& b) { return !(a == b); }

private:
    friend class plist::Parser;  // appends keys it has already checked for duplicates
    friend class PlistValue;     // destroys nested containers without recursing
    std::vector<std::pair<std::string, PlistValue>> entries_;
};

class PlistValue {
public:
    enum class Type : uint8_t { String, Integer, Real, Boolean, Data, Date, Array, Dict };

    PlistValue() noexcept {}  // empty string
    PlistValue(const PlistValue& other) noexcept;
    PlistValue(PlistValue&& other) noexcept;
    PlistValue& operator=(const PlistValue& other) noexcept;
    PlistValue& operator=(PlistValue&& other) noexcept;
    ~PlistValue();

    static PlistValue string(std::string s);
    static PlistValue integer(int64_t v);
    static PlistValue unsignedInteger(uint64_t v);  // values above INT64_MAX
    static PlistValue real(double v);
    static PlistValue boolean(bool v);
    static PlistValue data(std::vector<uint8_t> bytes);
    static PlistValue date(int64_t secondsSinceUnixEpoch);
    static PlistValue array(PlistArray a);
    static PlistValue dict(PlistDict d);
    // A string that a document wrote as a typed leaf (`element` Integer, Real, Data or
    // Date) whose text does not parse as that type ("<integer>12.9</integer>").
    static PlistValue keptText(Type element, std::string text);

    Type type() const { return type_; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isDict() const { return type_ == Type::Dict; }
    // The element the value was written as: type(), except for keptText() values.
    Type writtenAs() const { return written_; }

    // Exact accessors: valid only for the matching type (asserted; a release build
    // returns an empty value of the asked type instead).
    const std::string& asString() const;
    int64_t asInteger() const;          // Integer (unsigned ones above INT64_MAX wrap)
    uint64_t asUnsigned() const;        // Integer as unsigned 64-bit
    bool integerIsUnsigned() const { return (flags_ & kUnsigned) != 0; }
    double asReal() const;
    bool asBoolean() const;
    const std::vector<uint8_t>& asData() const;
    int64_t asDate() const;             // seconds since 1970-01-01T00:00:00Z, may be negative
    const PlistArray& asArray() const;
    PlistArray& asArray();              // copy on write: copies share until one is changed
    const PlistDict& asDict() const;
    PlistDict& asDict();                // copy on write, as asArray()

    // The leaf's text as the document wrote it: a string's content; an integer's or a
    // real's text exactly as written (" +7 ", "1e3", "0.0", "00"), or its plain form when
    // made in code or written plainly ("7", shortest digits for reals, "nan",
    // "+infinity", "-infinity"). nullopt for booleans, data, dates and containers.
    std::optional<std::string> text() const;

    // Lenient number: Integer, Real, Boolean (0/1) or a String that parses fully as a
    // decimal number; nullopt otherwise.
    std::optional<double> toNumber() const;

    // Deep comparison of types and values (the text a number was written with is not
    // compared). Reals compare by value (NaN equals NaN); an integer stored as unsigned
    // equals only an unsigned one; keptText() values equal only those of the same element.
    // Iterative: any depth on any stack.
    friend bool operator==(const PlistValue& a, const PlistValue& b);
    friend bool operator!=(const PlistValue& a, const PlistValue& b) { return !(a == b); }

private:
    friend class plist::Parser;
    struct Box;
    struct StringBox;
    struct NumberBox;
    struct DataBox;
    struct ArrayBox;
    struct DictBox;
    enum : uint8_t { kUnsigned = 1, kNumberText = 2 };

    bool boxed() const;
    void release() noexcept;
    static void destroyTree(Box* root, Type type) noexcept;
    // An Integer or Real with the text it was written with (kept only when it differs
    // from the plain form).
    static PlistValue numberWithText(PlistValue number, std::string text);

    // 16 bytes: strings, data, containers and numbers with their text live in a shared,
    // reference-counted box (none for empty ones); the rest inline.
    Type type_ = Type::String;
    Type written_ = Type::String;
    uint8_t flags_ = 0;
    union {
        int64_t int_;
        double real_;
        Box* box_ = nullptr;
    };
};

namespace plist {

// Parses a whole document. `what` names it in the log line on failure.
std::optional<PlistValue> parse(std::string_view xml, const char* what = "property list");
// A document whose root must be a dictionary.
std::optional<PlistDict> parseDict(std::string_view xml, const char* what = "property list");
// Reads an asset by name through eng::assets (see assets.h) and parses it.
std::optional<PlistValue> load(const std::string& assetName);
std::optional<PlistDict> loadDict(const std::string& assetName);

// Writes a document (used by tests and tools) that parse() reads back equal; numbers
// keep the text they were read with. Limits: strings are UTF-8 without NUL; dates are written
// with four-digit years (0000-9999); nesting up to kMaxDepth.
std::string write(const PlistValue& root);

// Base64 as in <data>: whitespace anywhere is skipped, padding is optional at the end.
// nullopt on any other character or a misplaced '='. Also serves string-held blobs
// such as embedded particle textures.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);
std::string encodeBase64(const uint8_t* bytes, size_t size);

// <date> text "YYYY-MM-DDTHH:MM:SSZ" (UTC) <-> seconds since the Unix epoch, 64-bit.
std::optional<int64_t> parseDate(std::string_view text);
std::string formatDate(int64_t secondsSinceUnixEpoch);

// Limits of what a parse builds; a document beyond them is refused with one line before
// any value is built. Nesting deeper than kMaxDepth values is malformed; more than
// kMaxValues values (every array element, dict value and leaf counts) or an estimated
// kMaxBytes of values and text is too large. Within them a parse peaks at the text
// plus about 16 bytes per value plus the decoded strings (a document of a million
// <true/> elements, 7 MB, builds 16 MB).
constexpr int kMaxDepth = 256;
constexpr size_t kMaxValues = size_t(1) << 22;
constexpr size_t kMaxBytes = size_t(128) << 20;

}  // namespace plist

}  // namespace eng
