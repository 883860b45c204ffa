// XML property lists: parse from memory or from an asset, with every plist value type.
// A missing or malformed file yields no value and one log line.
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
    std::vector<std::pair<std::string, PlistValue>> entries_;
};

class PlistValue {
public:
    enum class Type { String, Integer, Real, Boolean, Data, Date, Array, Dict };

    PlistValue();  // empty string
    static PlistValue string(std::string s);
    static PlistValue integer(int64_t v);
    static PlistValue unsignedInteger(uint64_t v);  // values above INT64_MAX
    static PlistValue real(double v);
    static PlistValue boolean(bool v);
    static PlistValue data(std::vector<uint8_t> bytes);
    static PlistValue date(int64_t secondsSinceUnixEpoch);
    static PlistValue array(PlistArray a);
    static PlistValue dict(PlistDict d);

    Type type() const { return type_; }
    bool isString() const { return type_ == Type::String; }
    bool isArray() const { return type_ == Type::Array; }
    bool isDict() const { return type_ == Type::Dict; }

    // Exact accessors: valid only for the matching type (asserted; a release build
    // returns an empty value of the asked type instead).
    const std::string& asString() const;
    int64_t asInteger() const;          // Integer (unsigned ones above INT64_MAX wrap)
    uint64_t asUnsigned() const;        // Integer as unsigned 64-bit
    bool integerIsUnsigned() const { return unsigned_; }
    double asReal() const;
    bool asBoolean() const;
    const std::vector<uint8_t>& asData() const;
    int64_t asDate() const;             // seconds since 1970-01-01T00:00:00Z, may be negative
    const PlistArray& asArray() const;
    PlistArray& asArray();              // copy on write: copies share until one is changed
    const PlistDict& asDict() const;
    PlistDict& asDict();                // copy on write, as asArray()

    // Lenient number: Integer, Real, Boolean (0/1) or a String that parses fully as a
    // decimal number; nullopt otherwise.
    std::optional<double> toNumber() const;

    // Deep comparison. Reals compare by value (NaN equals NaN); an integer stored as
    // unsigned equals only an unsigned one.
    friend bool operator==(const PlistValue& a, const PlistValue& b);
    friend bool operator!=(const PlistValue& a, const PlistValue& b) { return !(a == b); }

private:
    Type type_ = Type::String;
    bool unsigned_ = false;
    int64_t int_ = 0;
    double real_ = 0;
    std::string str_;
    std::vector<uint8_t> bytes_;
    std::shared_ptr<PlistArray> array_;  // shared_ptr keeps the value copyable and cheap
    std::shared_ptr<PlistDict> dict_;
};

namespace plist {

// Parses a whole document. `what` names it in the log line on failure.
std::optional<PlistValue> parse(std::string_view xml, const char* what = "property list");
// A document whose root must be a dictionary.
std::optional<PlistDict> parseDict(std::string_view xml, const char* what = "property list");
// Reads an asset by name through eng::assets (see assets.h) and parses it.
std::optional<PlistValue> load(const std::string& assetName);
std::optional<PlistDict> loadDict(const std::string& assetName);

// Writes a document (used by tests and tools) that parse() reads back equal. Limits:
// strings cannot hold NUL; dates are written with four-digit years (0000-9999).
std::string write(const PlistValue& root);

// Base64 as in <data>: whitespace anywhere is skipped, padding is optional at the end.
// nullopt on any other character or a misplaced '='. Also serves string-held blobs
// such as embedded particle textures.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);
std::string encodeBase64(const uint8_t* bytes, size_t size);

// <date> text "YYYY-MM-DDTHH:MM:SSZ" (UTC) <-> seconds since the Unix epoch, 64-bit.
std::optional<int64_t> parseDate(std::string_view text);
std::string formatDate(int64_t secondsSinceUnixEpoch);

// Nesting deeper than this is refused as malformed.
constexpr int kMaxDepth = 256;

}  // namespace plist

}  // namespace eng
