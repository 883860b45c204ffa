// Persistent settings: a small typed text file written atomically.
//
// Format (UTF-8 text, '\n' line ends):
//   <name>-settings 1 <entries> <body bytes> <crc32 of body, 8 lower-case hex digits>
//   <type> <value> <key>        one line per entry, sorted by key
// <name> is the application's (app_identity.h; "engine" when none was given), so a file
// of one application is never read as another's: this game's files start "salon-settings".
// type is b (value 0 or 1), i (decimal int32) or f (float, shortest text that reads back
// the same bits, or nan / inf / -inf). The key is the rest of the line, with '%', CR, LF
// and NUL written as %XX. The header's count, length and checksum make a torn or damaged
// file detectable; a file that fails any check, or that cannot be read (not a regular
// file, no permission), is renamed to "<path>.corrupt" (earlier such copies are numbered).
// Limits: files above kMaxFileBytes are treated as corrupt.
#include "engine/settings.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/app_identity.h"
#include "engine/assets.h"
#include "engine/file_store.h"
#include "engine/log.h"
#include "engine/numbers.h"

namespace eng {

namespace {

// The file's first word is the application's name (app_identity.h), so a file of one
// application is never read as another's: "<name>-settings 1 <entries> <bytes> <crc>".
std::string magic() { return appNameOr("engine") + "-settings 1 "; }
constexpr size_t kMaxFileBytes = 1 << 20;

uint32_t checksum(std::string_view body) {
    uLong c = crc32(0L, Z_NULL, 0);
    // zlib takes uInt lengths; the body is far below 4 GiB (kMaxFileBytes).
    c = crc32(c, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return static_cast<uint32_t>(c);
}

std::string escapeKey(const std::string& key) {
    std::string out;
    for (char ch : key) {
        if (ch == '%' || ch == '\n' || ch == '\r' || ch == '\0') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(ch));
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unescapeKey(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') return false;
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return false;
        const int hi = hexDigit(in[i + 1]), lo = hexDigit(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

template <typename T>
bool parseWhole(std::string_view s, T& v) {
    return num::parse(s, v);
}

bool parseFloatText(std::string_view s, float& v) {
    if (s == "nan") {
        v = NAN;
        return true;
    }
    if (s == "inf") {
        v = INFINITY;
        return true;
    }
    if (s == "-inf") {
        v = -INFINITY;
        return true;
    }
    // Only the forms formatFloat writes: a sign, digits, '.', an exponent.
    for (char c : s)
        if (c == '\0' || !std::strchr("0123456789.-+e", c)) return false;
    return parseWhole(s, v);
}

std::string formatFloat(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    return num::format(f);  // shortest round-trip form
}

bool validValue(char type, std::string_view value) {
    switch (type) {
        case 'b': return value == "0" || value == "1";
        case 'i': {
            int32_t i = 0;
            // Canonical decimal only, so one value has one spelling.
            return parseWhole(value, i) && std::to_string(i) == value;
        }
        case 'f': {
            float f = 0;
            return parseFloatText(value, f);
        }
        default: return false;
    }
}

std::string serialize(const std::map<std::string, std::string>& typed) {
    std::string body;
    size_t count = 0;
    for (const auto& [key, tv] : typed) {
        if (tv.size() < 2 || tv[1] != ':') continue;  // not a typed value
        ++count;
        body += tv[0];
        body += ' ';
        body.append(tv, 2, std::string::npos);
        body += ' ';
        body += escapeKey(key);
        body += '\n';
    }
    char counts[64];
    std::snprintf(counts, sizeof counts, "%zu %zu %08x\n", count, body.size(), checksum(body));
    return magic() + counts + body;
}

}  // namespace

namespace settings {

bool parseInto(const std::string& content, std::map<std::string, std::string>& typedOut) {
    typedOut.clear();
    if (content.size() > kMaxFileBytes) return false;
    const size_t headerEnd = content.find('\n');
    const std::string kMagic = magic();
    const size_t magicLen = kMagic.size();
    if (headerEnd == std::string::npos || content.compare(0, magicLen, kMagic) != 0) return false;
    // "<entries> <bytes> <crc>"
    std::string_view rest(content.data() + magicLen, headerEnd - magicLen);
    size_t fields[2] = {0, 0};
    for (size_t& f : fields) {
        const size_t sp = rest.find(' ');
        if (sp == std::string_view::npos || !parseWhole(rest.substr(0, sp), f) || std::to_string(f) != rest.substr(0, sp))
            return false;
        rest.remove_prefix(sp + 1);
    }
    uint32_t crc = 0;
    if (rest.size() != 8) return false;
    for (char c : rest)
        if (hexDigit(c) < 0 || (c >= 'A' && c <= 'F')) return false;
    if (!num::parse(rest, crc, 16)) return false;
    const std::string_view body(content.data() + headerEnd + 1, content.size() - headerEnd - 1);
    if (body.size() != fields[1] || checksum(body) != crc) return false;

    size_t lines = 0;
    std::string_view b = body;
    std::string key;
    while (!b.empty()) {
        const size_t nl = b.find('\n');
        if (nl == std::string_view::npos) return false;
        const std::string_view line = b.substr(0, nl);
        b.remove_prefix(nl + 1);
        if (line.size() < 4 || line[1] != ' ') return false;
        const size_t sp = line.find(' ', 2);
        if (sp == std::string_view::npos) return false;
        const std::string_view value = line.substr(2, sp - 2);
        if (!validValue(line[0], value) || !unescapeKey(line.substr(sp + 1), key)) return false;
        std::string typed(1, line[0]);
        typed += ':';
        typed += value;
        if (!typedOut.emplace(key, std::move(typed)).second) return false;  // duplicate key
        ++lines;
    }
    if (lines != fields[0]) return false;
    return true;
}

std::string format(const std::map<std::string, std::string>& typed) { return serialize(typed); }

}  // namespace settings

namespace {

class FileStorage final : public SettingsStorage {
public:
    explicit FileStorage(std::string path) : path_(std::move(path)) {}

    Loaded load() override {
        Loaded out;
        std::string error;
        // Read at most one byte past the limit: a larger file is corrupt by definition. The
        // store's read never blocks: a FIFO or a device is refused, not waited on.
        std::optional<std::string> text = fileStore().read(path_, kMaxFileBytes + 1, &error);
        if (!text) {
            if (error == "not found") return out;
            out.state = Loaded::State::Unreadable;
            out.error = error;
            return out;
        }
        out.state = Loaded::State::Ok;
        out.text = std::move(*text);
        return out;
    }

    void setAside(const std::string& why) override {
        FileStore& files = fileStore();
        auto copy = [&](int i) { return path_ + ".corrupt" + (i == 0 ? std::string() : "." + std::to_string(i)); };
        auto taken = [&](const std::string& p) { return files.stat(p).kind != FileStore::Info::Kind::None; };
        // Make room at ".corrupt": the oldest copy goes, the others move one number on.
        files.remove(copy(kSetAsideCopies - 1));
        for (int i = kSetAsideCopies - 1; i > 0; --i)
            if (taken(copy(i - 1)) && !taken(copy(i))) files.rename(copy(i - 1), copy(i));
        const std::string aside = copy(0);
        const bool room = !taken(aside);
        if (room && files.rename(path_, aside)) {
            ENG_LOGW("settings %s %s: kept as %s, starting empty", path_.c_str(), why.c_str(), aside.c_str());
            return;
        }
        const std::string reason = room ? std::strerror(errno) : "earlier copies are in the way";
        ENG_LOGW("settings %s %s and cannot be moved aside (%s): starting empty", path_.c_str(), why.c_str(),
                 reason.c_str());
    }

    bool commit(const std::string& text, std::string& error) override {
        return fileStore().writeAtomic(path_, text.data(), text.size(), &error);
    }

    std::string name() const override { return path_; }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<SettingsStorage> fileSettingsStorage(std::string path) {
    return std::make_unique<FileStorage>(std::move(path));
}

Settings::Settings(std::string path)
    : Settings(path.empty() ? nullptr : fileSettingsStorage(std::move(path))) {}

Settings::Settings(std::unique_ptr<SettingsStorage> storage) : storage_(std::move(storage)) { reload(); }

Settings::~Settings() {
    if (failedFlushes_ > 1)
        ENG_LOGW("settings %s: the last %zu flushes failed; the latest changes are not kept", path().c_str(),
                 failedFlushes_);
}

std::string Settings::path() const { return storage_ ? storage_->name() : std::string(); }

void Settings::reload() {
    values_.clear();
    dirty_ = false;
    if (!storage_) return;
    const SettingsStorage::Loaded loaded = storage_->load();
    if (loaded.state == SettingsStorage::Loaded::State::Unreadable) {
        storage_->setAside("cannot be read (" + loaded.error + ")");
        return;
    }
    if (loaded.state != SettingsStorage::Loaded::State::Ok) return;
    std::map<std::string, std::string> typed;
    if (!settings::parseInto(loaded.text, typed)) {
        storage_->setAside("is corrupt");
        return;
    }
    for (auto& [key, tv] : typed) {
        Entry e;
        e.type = tv[0] == 'b' ? Entry::Type::Bool : tv[0] == 'i' ? Entry::Type::Int : Entry::Type::Float;
        e.text = tv.substr(2);
        values_.emplace(key, std::move(e));
    }
}

bool Settings::getBool(const std::string& key, bool fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end() || it->second.type != Entry::Type::Bool) return fallback;
    return it->second.text == "1";
}

int Settings::getInt(const std::string& key, int fallback) const {
    const auto it = values_.find(key);
    int v = 0;
    if (it == values_.end() || it->second.type != Entry::Type::Int || !parseWhole(it->second.text, v)) return fallback;
    return v;
}

float Settings::getFloat(const std::string& key, float fallback) const {
    const auto it = values_.find(key);
    float v = 0;
    if (it == values_.end() || it->second.type != Entry::Type::Float || !parseFloatText(it->second.text, v))
        return fallback;
    return v;
}

void Settings::put(const std::string& key, Entry::Type type, std::string text) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second.type == type && it->second.text == text) return;
    values_[key] = Entry{type, std::move(text)};
    dirty_ = true;
}

void Settings::setBool(const std::string& key, bool value) { put(key, Entry::Type::Bool, value ? "1" : "0"); }
void Settings::setInt(const std::string& key, int value) { put(key, Entry::Type::Int, std::to_string(value)); }
void Settings::setFloat(const std::string& key, float value) { put(key, Entry::Type::Float, formatFloat(value)); }

bool Settings::flush() {
    if (!dirty_) return true;
    if (!storage_) {  // an in-memory store: nothing to write
        dirty_ = false;
        return true;
    }
    std::map<std::string, std::string> typed;
    for (const auto& [key, e] : values_) {
        const char t = e.type == Entry::Type::Bool ? 'b' : e.type == Entry::Type::Int ? 'i' : 'f';
        typed.emplace(key, std::string(1, t) + ":" + e.text);
    }
    const std::string content = serialize(typed);
    std::string error;
    if (!storage_->commit(content, error)) {  // stays dirty: the next flush tries again
        if (failedFlushes_++ == 0)
            ENG_LOGW("cannot write settings %s: %s (further failures are counted)", path().c_str(), error.c_str());
        return false;
    }
    if (failedFlushes_ > 0)
        ENG_LOGW("settings %s written again after %zu failed flush%s", path().c_str(), failedFlushes_,
                 failedFlushes_ == 1 ? "" : "es");
    failedFlushes_ = 0;
    dirty_ = false;
    return true;
}

}  // namespace eng
