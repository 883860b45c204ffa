// Persistent key-value store: typed get (with default) and set, flush to disk atomically.
// The file lives in the writable directory; a corrupt file is kept aside and the store
// starts empty. A flush writes a new file, fsyncs it, renames it over the old one and
// fsyncs the folder: a crash at any instant leaves the old or the new settings.
#pragma once

#include <map>
#include <string>

namespace eng {

class Settings {
public:
    // Opens (and loads) the store at `path`. Missing file: empty store. An empty path
    // makes an in-memory store whose flush writes nothing.
    explicit Settings(std::string path);

    // A key that was never written, or was written with another type, reads as the
    // fallback.
    bool getBool(const std::string& key, bool fallback = false) const;
    int getInt(const std::string& key, int fallback = 0) const;
    float getFloat(const std::string& key, float fallback = 0.0f) const;
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    bool contains(const std::string& key) const { return values_.count(key) != 0; }

    // Writes the store if it changed since the last flush. Returns false (and logs)
    // when the write failed; the file on disk is then the previous one, untouched.
    bool flush();

    const std::string& path() const { return path_; }
    // Re-reads the file (for tests that simulate a restart).
    void reload();

private:
    struct Entry {
        enum class Type { Bool, Int, Float } type;
        std::string text;  // value as stored
    };
    void put(const std::string& key, Entry::Type type, std::string text);
    std::string path_;
    std::map<std::string, Entry> values_;
    bool dirty_ = false;
};

namespace settings {
// Parses the on-disk format; false for a corrupt file. Exposed for the fuzzer and tests.
// Each value comes out as "<type>:<text>": "b:1", "i:-42", "f:0.5".
bool parseInto(const std::string& content, std::map<std::string, std::string>& typedOut);
// The file text for such a map (the inverse of parseInto for valid values).
std::string format(const std::map<std::string, std::string>& typed);
}  // namespace settings

}  // namespace eng
