// The decoded-picture cache (see decoded_cache.h): LZ4 entries named by a hash of the PNG,
// least recently used swept past a bound, every file operation through the file store.
#include "decoded_cache.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if ENGINE_HAVE_LZ4
#include <lz4.h>
#endif

#include "engine/file_store.h"
#include "engine/log.h"
#include "image_tiff.h"

namespace eng::image::detail {

namespace {

constexpr char kMagic[8] = {'S', 'A', 'L', 'L', 'Z', '4', '0', '1'};
constexpr const char* kRecentName = "recent";
// The recency file's first line. Earlier versions put the application's name before it
// ("<name> decoded-picture cache recency 1"); those are read the same.
constexpr const char* kRecentHeader = "decoded-picture cache recency 1";
constexpr uint64_t kMaxRecentBytes = 1u << 20;

struct Header {
    char magic[8];
    uint32_t width, height;
    uint64_t sourceBytes;  // length of the PNG the entry was decoded from
    uint32_t packedBytes;  // length of the LZ4 block that follows
    uint32_t reserved;     // 0
    uint64_t checksum;     // of the fields above (checksum 0) and the block
};
static_assert(sizeof(Header) == 40, "the entry header is 40 bytes on every platform");

// FNV-1a over 8-byte words with a shift to mix the high bits down: fast (the payload is
// hashed on every hit) and enough to tell damage and to name entries.
uint64_t hashBytes(const char* p, size_t n, uint64_t h = 1469598103934665603ull) {
    h ^= n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ static_cast<uint8_t>(p[i])) * 1099511628211ull;
    return h;
}

uint64_t entryChecksum(Header h, const char* payload) {
    h.checksum = 0;
    return hashBytes(payload, h.packedBytes, hashBytes(reinterpret_cast<const char*>(&h), sizeof h));
}

// 16 lower-case hex digits, then `tail`.
bool isHashName(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() != 16 + n || s.compare(16, n, tail) != 0) return false;
    for (size_t i = 0; i < 16; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
    return true;
}
// Names the cache owns: entries and the older format's.
bool isEntryName(const std::string& s) { return isHashName(s, ".lz4"); }
bool isOldEntryName(const std::string& s) { return isHashName(s, ".rgba"); }

// The codec; without liblz4 the cache is refused when its folder is set, and these are
// never reached.
size_t packBound(size_t raw) {
#if ENGINE_HAVE_LZ4
    return static_cast<size_t>(LZ4_compressBound(static_cast<int>(raw)));
#else
    return raw;
#endif
}
int pack(const uint8_t* raw, size_t rawBytes, char* out, size_t room) {
#if ENGINE_HAVE_LZ4
    return LZ4_compress_default(reinterpret_cast<const char*>(raw), out, static_cast<int>(rawBytes),
                                static_cast<int>(room));
#else
    return 0;
#endif
}
// The inflated length, or a negative number for damaged data.
int unpack(const char* packed, size_t packedBytes, uint8_t* out, size_t room) {
#if ENGINE_HAVE_LZ4
    return LZ4_decompress_safe(packed, reinterpret_cast<char*>(out), static_cast<int>(packedBytes),
                               static_cast<int>(room));
#else
    return -1;
#endif
}

bool isRecentHeader(const std::string& line) {
    const size_t n = std::strlen(kRecentHeader);
    if (line.size() < n || line.compare(line.size() - n, n, kRecentHeader) != 0) return false;
    return line.size() == n || line[line.size() - n - 1] == ' ';
}

struct Entry {
    uint64_t bytes = 0;
    uint64_t lastUse = 0;  // 0: an old-format entry, swept first
};

struct State {
    std::string dir;
    uint64_t maxBytes = 0;
    bool loaded = false;
    bool dirty = false;  // the recency changed since the file was written
    bool writable = true;
    // Names of the cache's that something other than a file holds (a folder, a FIFO): not
    // written this run, and told once.
    std::unordered_set<std::string> occupied;
    uint64_t clock = 0;
    uint64_t total = 0;
    std::unordered_map<std::string, Entry> entries;
};

State& state() {
    static State s;
    return s;
}

std::string entryName(const std::string& pngBytes) {
    char name[24];
    std::snprintf(name, sizeof name, "%016llx.lz4",
                  static_cast<unsigned long long>(hashBytes(pngBytes.data(), pngBytes.size())));
    return name;
}

// Adds what is on disk and not known yet (as the most recent, below `clock`), drops what
// is known and gone, and recounts the sizes.
void rescan(State& s) {
    FileStore& files = fileStore();
    std::unordered_map<std::string, Entry> seen;
    s.total = 0;
    for (const std::string& name : files.list(s.dir)) {
        const bool old = isOldEntryName(name);
        if (!old && !isEntryName(name)) continue;
        const FileStore::Info info = files.stat(s.dir + "/" + name);
        if (info.kind != FileStore::Info::Kind::File) continue;
        Entry e;
        e.bytes = info.size;
        if (const auto it = s.entries.find(name); it != s.entries.end()) e.lastUse = it->second.lastUse;
        else e.lastUse = old ? 0 : s.clock;
        s.total += e.bytes;
        seen.emplace(name, e);
    }
    s.entries = std::move(seen);
}

// False when something other than a regular file holds the cache's name `name`: the store
// would refuse to replace it (a folder) or must not (a FIFO, a device), and a failed write
// would turn the whole cache off. The first time, one log line.
bool canWrite(State& s, const std::string& name) {
    if (s.occupied.count(name)) return false;
    const FileStore::Info::Kind kind = fileStore().stat(s.dir + "/" + name).kind;
    if (kind == FileStore::Info::Kind::None || kind == FileStore::Info::Kind::File) return true;
    ENG_LOGW("image: %s/%s is not a file: the decoded-picture cache leaves it alone and does without it", s.dir.c_str(),
             name.c_str());
    s.occupied.insert(name);
    return false;
}

void writeRecent(State& s) {
    std::vector<std::pair<uint64_t, const std::string*>> order;
    order.reserve(s.entries.size());
    for (const auto& [name, e] : s.entries)
        if (e.lastUse > 0) order.emplace_back(e.lastUse, &name);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : *a.second < *b.second; });
    if (!canWrite(s, kRecentName)) {
        s.dirty = false;
        return;
    }
    std::string text = std::string(kRecentHeader) + "\n";
    for (const auto& o : order) text += *o.second + "\n";
    if (fileStore().writeAtomic(s.dir + "/" + kRecentName, text.data(), text.size())) s.dirty = false;
}

void load(State& s) {
    if (s.loaded) return;
    s.loaded = true;
    // The recency file gives the order of what it lists: its first name is the oldest.
    s.entries.clear();
    s.clock = 1;
    if (const auto text = fileStore().read(s.dir + "/" + kRecentName, kMaxRecentBytes)) {
        size_t at = 0;
        bool first = true;
        while (at < text->size()) {
            size_t end = text->find('\n', at);
            if (end == std::string::npos) end = text->size();
            const std::string line = text->substr(at, end - at);
            at = end + 1;
            if (first) {
                first = false;
                if (!isRecentHeader(line)) break;  // not ours, or another version's
                continue;
            }
            if (isEntryName(line)) s.entries[line].lastUse = s.clock++;
        }
    }
    rescan(s);  // the unlisted ones get the clock: newer than every listed one
    ++s.clock;
}

void sweep(State& s, const std::string& keep) {
    rescan(s);  // other processes add entries and sweep too
    if (s.total <= s.maxBytes) return;
    std::vector<std::pair<uint64_t, std::string>> order;
    for (const auto& [name, e] : s.entries)
        if (name != keep) order.emplace_back(e.lastUse, name);
    std::sort(order.begin(), order.end());
    const uint64_t target = s.maxBytes - s.maxBytes / 8;
    for (const auto& [use, name] : order) {
        if (s.total <= target) break;
        const auto it = s.entries.find(name);
        fileStore().remove(s.dir + "/" + name);  // gone already (another sweep) is fine
        s.total -= std::min(s.total, it->second.bytes);
        s.entries.erase(it);
    }
    writeRecent(s);
}

void markUsed(State& s, const std::string& name, uint64_t bytes) {
    Entry& e = s.entries[name];
    s.total = s.total - std::min(s.total, e.bytes) + bytes;
    e.bytes = bytes;
    e.lastUse = ++s.clock;
    s.dirty = true;
}

}  // namespace

bool decodedCacheBuilt() {
#if ENGINE_HAVE_LZ4
    return true;
#else
    return false;
#endif
}

void decodedCacheSetDir(const std::string& dir, uint64_t maxBytes) {
    State& s = state();
    if (s.loaded && s.dirty && s.writable) writeRecent(s);
    s = State{};
    if (dir.empty()) return;
    if (!decodedCacheBuilt()) {
        ENG_LOGW("image: no decoded-picture cache (built without LZ4)");
        return;
    }
    if (!fileStore().makeDirs(dir)) {
        ENG_LOGW("image: no decoded-picture cache in %s: the folder cannot be made", dir.c_str());
        return;
    }
    s.dir = dir;
    s.maxBytes = maxBytes;
}

const std::string& decodedCacheDir() { return state().dir; }

void decodedCacheFlush() {
    State& s = state();
    if (!s.dir.empty() && s.loaded && s.dirty && s.writable) writeRecent(s);
}

std::optional<Image> decodedCacheRead(const std::string& pngBytes, const char* what) {
    State& s = state();
    if (s.dir.empty()) return std::nullopt;
    load(s);
    const std::string name = entryName(pngBytes);
    const std::string path = s.dir + "/" + name;
    const size_t most = sizeof(Header) + packBound(size_t(kMaxSide) * kMaxSide * 4);
    const std::optional<std::string> blob = fileStore().read(path, most);
    if (!blob) {
        if (const auto it = s.entries.find(name); it != s.entries.end()) {  // swept by another process
            s.total -= std::min(s.total, it->second.bytes);
            s.entries.erase(it);
        }
        return std::nullopt;
    }
    auto damaged = [&](const char* why) -> std::optional<Image> {
        ENG_LOGW("image: %s: damaged decoded-picture cache entry %s (%s); decoding the PNG", what, name.c_str(), why);
        return std::nullopt;
    };
    Header h{};
    if (blob->size() < sizeof h) return damaged("shorter than its header");
    std::memcpy(&h, blob->data(), sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return damaged("not an entry");
    if (blob->size() != sizeof h + uint64_t(h.packedBytes)) return damaged("wrong length");
    const char* payload = blob->data() + sizeof h;
    if (entryChecksum(h, payload) != h.checksum) return damaged("wrong checksum");
    if (h.sourceBytes != pngBytes.size()) return std::nullopt;  // another picture of the same hash
    if (!sideOk(h.width, h.height)) return damaged("size out of range");
    Image img;
    img.width = static_cast<int>(h.width);
    img.height = static_cast<int>(h.height);
    img.premultiplied = true;
    img.rgba.resize(size_t(h.width) * h.height * 4);
    const int got = unpack(payload, h.packedBytes, img.rgba.data(), img.rgba.size());
    if (got != static_cast<int>(img.rgba.size())) return damaged("bad LZ4 data");
    markUsed(s, name, blob->size());
    return img;
}

void decodedCacheWrite(const std::string& pngBytes, const Image& img) {
    State& s = state();
    if (s.dir.empty() || !s.writable || img.empty() || !img.premultiplied ||
        img.rgba.size() != size_t(img.width) * size_t(img.height) * 4)
        return;
    load(s);
    const std::string name = entryName(pngBytes);
    if (!canWrite(s, name)) return;
    const size_t bound = packBound(img.rgba.size());
    std::string blob(sizeof(Header) + bound, '\0');
    const int packed = pack(img.rgba.data(), img.rgba.size(), blob.data() + sizeof(Header), bound);
    if (packed <= 0) return;
    blob.resize(sizeof(Header) + static_cast<size_t>(packed));
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.width = static_cast<uint32_t>(img.width);
    h.height = static_cast<uint32_t>(img.height);
    h.sourceBytes = pngBytes.size();
    h.packedBytes = static_cast<uint32_t>(packed);
    h.checksum = entryChecksum(h, blob.data() + sizeof h);
    std::memcpy(blob.data(), &h, sizeof h);
    // Atomic, so that a reader (this process or another) never sees half an entry.
    if (!fileStore().writeAtomic(s.dir + "/" + name, blob.data(), blob.size())) {
        // Logged by the store; a folder that refuses one entry refuses the next ones too.
        ENG_LOGW("image: decoded-picture cache in %s off for this run", s.dir.c_str());
        s.writable = false;
        return;
    }
    markUsed(s, name, blob.size());
    if (s.total > s.maxBytes) sweep(s, name);
}

}  // namespace eng::image::detail
