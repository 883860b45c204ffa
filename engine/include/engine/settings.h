// Persistent key-value store: typed get (with default) and set, and flush, which hands
// the whole store to its storage as one text. A stored text that fails its checks, or that
// cannot be read at all (a FIFO, a folder, no read permission), is kept aside and the
// store starts empty.
//
// The storage is the host's: by default a file in the writable directory, written
// atomically (a new file, fsync, rename over the old one, fsync of the folder: a crash at
// any instant leaves the old or the new settings). A host whose store commits
// asynchronously (a browser's) gives its own storage; a flush then means "handed over".
//
// Flushes that keep failing (a full disk, a folder that is gone) are logged once: the
// first failure with its reason, then a count - one line when a flush gets through again
// and one when the store goes while still failing.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace eng {

// Where a settings store keeps its text.
class SettingsStorage {
public:
    virtual ~SettingsStorage() = default;

    struct Loaded {
        enum class State { Missing, Ok, Unreadable } state = State::Missing;
        std::string text;   // when Ok
        std::string error;  // when Unreadable: why ("not a regular file", "Permission denied")
    };
    // The stored text. Unreadable: something is stored that cannot be read; nothing is
    // logged (the store sets it aside, which logs).
    virtual Loaded load() = 0;
    // What is stored is damaged or cannot be read (`why`, a phrase such as "is corrupt"):
    // keep it aside where a person can find it, so that the next load finds nothing, and
    // never in place of what an earlier call kept aside. Logs one line.
    virtual void setAside(const std::string& why) = 0;
    // Takes a new text in place of the stored one. True when it was taken (written, or
    // queued by a store that commits later and logs a failure itself); false with the
    // reason in `error` when the stored text is unchanged (nothing logged: the store
    // says it once, however often it fails).
    virtual bool commit(const std::string& text, std::string& error) = 0;
    // What log lines call it (a file's path).
    virtual std::string name() const = 0;
};

// The default storage: the file at `path`, written atomically through the file store. What
// is set aside is renamed "<path>.corrupt"; copies set aside earlier move on to
// "<path>.corrupt.1" and "<path>.corrupt.2" (kSetAsideCopies in all, the oldest dropped).
std::unique_ptr<SettingsStorage> fileSettingsStorage(std::string path);
constexpr int kSetAsideCopies = 3;

class Settings {
public:
    // Opens (and loads) the store kept in the file at `path`. Missing file: empty store.
    // An empty path makes an in-memory store whose flush writes nothing.
    explicit Settings(std::string path);
    // Opens (and loads) the store kept by `storage` (null: in memory).
    explicit Settings(std::unique_ptr<SettingsStorage> storage);
    ~Settings();  // logs the count of failed flushes when the last ones failed

    // A key that was never written, or was written with another type, reads as the
    // fallback.
    bool getBool(const std::string& key, bool fallback = false) const;
    int getInt(const std::string& key, int fallback = 0) const;
    float getFloat(const std::string& key, float fallback = 0.0f) const;
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    bool contains(const std::string& key) const { return values_.count(key) != 0; }

    // Hands the store to its storage if it changed since the last flush. Returns false
    // when the storage refused it (logged at the first of consecutive failures, see
    // above); what is stored is then the previous text and the next flush tries again.
    bool flush();

    // The storage's name (the file's path); "" in memory.
    std::string path() const;
    // Re-reads the storage (for tests that simulate a restart).
    void reload();

private:
    struct Entry {
        enum class Type { Bool, Int, Float } type;
        std::string text;  // value as stored
    };
    void put(const std::string& key, Entry::Type type, std::string text);
    std::unique_ptr<SettingsStorage> storage_;
    std::map<std::string, Entry> values_;
    bool dirty_ = false;
    size_t failedFlushes_ = 0;  // consecutive
};

namespace settings {
// Parses the on-disk format; false for a corrupt file. Exposed for the fuzzer and tests.
// Each value comes out as "<type>:<text>": "b:1", "i:-42", "f:0.5".
bool parseInto(const std::string& content, std::map<std::string, std::string>& typedOut);
// The file text for such a map (the inverse of parseInto for valid values).
std::string format(const std::map<std::string, std::string>& typed);
}  // namespace settings

}  // namespace eng
