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

private:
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

    // Exact accessors: valid only for the matching type (asserted).
    const std::string& asString() const;
    int64_t asInteger() const;          // Integer (unsigned ones above INT64_MAX wrap)
    uint64_t asUnsigned() const;        // Integer as unsigned 64-bit
    bool integerIsUnsigned() const { return unsigned_; }
    double asReal() const;
    bool asBoolean() const;
    const std::vector<uint8_t>& asData() const;
    int64_t asDate() const;             // seconds since 1970-01-01T00:00:00Z, may be negative
    const PlistArray& asArray() const;
    PlistArray& asArray();
    const PlistDict& asDict() const;
    PlistDict& asDict();

    // Lenient number: Integer, Real, Boolean (0/1) or a String that parses fully as a
    // decimal number; nullopt otherwise.
    std::optional<double> toNumber() const;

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

// Writes a document (used by tests and tools).
std::string write(const PlistValue& root);

// Nesting deeper than this is refused as malformed.
constexpr int kMaxDepth = 256;

}  // namespace plist

}  // namespace eng
