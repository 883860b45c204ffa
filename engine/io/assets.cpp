// Asset lookup over ordered roots and the per-user writable directory, on the host's
// file store. A name is checked twice: by its text (relative, no ".." part) and by where
// it really lands (its real path inside the root's), so a link inside a root cannot reach
// outside it. Names may come from data files: log lines quote them (logQuote). Limits: files above kMaxAssetBytes are not read; one thread.
#include "engine/assets.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "engine/file_store.h"
#include "engine/log.h"
#include "engine/log_quote.h"

namespace eng {
namespace assets {

namespace {

// Turns asset names into real paths and file bytes. read() and exists() both go through resolve(),
// which tries the roots in the order setRoots() got them and takes the first regular file. Names
// that a non-quiet lookup refuses or cannot find collect in a list until clearMissing(). The
// writable directory is separate state, made on first use rather than when it is set.
constexpr uint64_t kMaxAssetBytes = 256 * 1024 * 1024;

std::vector<std::string> g_roots;
std::string g_writableDir;
bool g_writableReady = false;
std::vector<std::string> g_missing;
// Same names as g_missing: the set drops repeats, the vector keeps the order of first failure.
// Clear both together, or a cleared name would not be listed again.
std::set<std::string> g_missingSet;

void noteMissing(const std::string& name) {
    if (g_missingSet.insert(name).second) g_missing.push_back(name);
}

// Both paths must be real paths. The slash test stops sibling folders: "/data/assets2/x" starts
// with "/data/assets", but its character 12 is '2', so it is outside. "/" needs its own case
// because it already ends in the slash.
bool isWithin(const std::string& path, const std::string& dir) {
    if (dir == "/") return true;
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

}  // namespace

void setRoots(std::vector<std::string> roots) {
    for (std::string& r : roots)
        while (r.size() > 1 && r.back() == '/') r.pop_back();
    g_roots = std::move(roots);
}

const std::vector<std::string>& roots() { return g_roots; }

bool isSafeName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    // Compares whole parts, so "a/../b" is refused at its second part while "a..b" passes.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> resolve(const std::string& name, bool quiet) {
    if (!isSafeName(name)) {
        if (!quiet) {
            ENG_LOGW("asset name %s refused: empty, absolute or with a '..' part", logQuote(name).c_str());
            noteMissing(name);
        }
        return std::nullopt;
    }
    for (const std::string& root : g_roots) {
        const std::string candidate = root + "/" + name;
        FileStore& files = fileStore();
        if (files.stat(candidate).kind != FileStore::Info::Kind::File) continue;
        const std::optional<std::string> real = files.realPath(candidate);
        const std::optional<std::string> realRoot = files.realPath(root);
        if (!real || !realRoot) continue;
        if (!isWithin(*real, *realRoot)) {
            if (!quiet) {
                ENG_LOGW("asset %s refused: it resolves outside its root %s", logQuote(name).c_str(), root.c_str());
                noteMissing(name);
            }
            // Ends the search: a later root is not tried, unlike for a name that is merely absent
            // here.
            return std::nullopt;
        }
        // The real path, so read() opens what was checked and not the link.
        return real;
    }
    if (!quiet) {
        ENG_LOGW("asset %s not found", logQuote(name).c_str());
        noteMissing(name);
    }
    return std::nullopt;
}

// Quiet, so probing for an optional asset neither logs nor adds to missing().
bool exists(const std::string& name) { return resolve(name, true).has_value(); }

std::optional<std::string> read(const std::string& name) {
    const std::optional<std::string> path = resolve(name);
    if (!path) return std::nullopt;
    FileStore& files = fileStore();
    const FileStore::Info info = files.stat(*path);
    // A file of exactly the limit passes. The size is tested here because the local store's read
    // cuts a longer file at the limit instead of failing.
    if (info.kind != FileStore::Info::Kind::File || info.size > kMaxAssetBytes) {
        ENG_LOGW("asset %s: not a regular file of at most %llu bytes", logQuote(name).c_str(),
                 static_cast<unsigned long long>(kMaxAssetBytes));
        return std::nullopt;
    }
    std::string error;
    std::optional<std::string> bytes = files.read(*path, kMaxAssetBytes, &error);
    if (!bytes) ENG_LOGW("asset %s: cannot read %s: %s", logQuote(name).c_str(), path->c_str(), error.c_str());
    return bytes;
}

void setWritableDir(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    g_writableDir = std::move(dir);
    g_writableReady = false;
}

const std::string& writableDir() {
    if (g_writableDir.empty()) g_writableDir = fileStore().userDataDir();
    if (g_writableDir.empty()) {
        // No folder given and the store offers none: nothing is written, rather than
        // files landing in the file system's root.
        static bool told = false;
        if (!told) ENG_LOGW("no writable directory: nothing is saved");
        told = true;
        return g_writableDir;
    }
    if (!g_writableReady) {
        g_writableReady = fileStore().makeDirs(g_writableDir);
        if (!g_writableReady)
            ENG_LOGW("writable directory %s cannot be created: %s", g_writableDir.c_str(), std::strerror(errno));
        else
            fileStore().sweepTemporaries(g_writableDir);  // what killed writes of earlier runs left
    }
    return g_writableDir;
}

std::string writablePath(const std::string& fileName) {
    const std::string& dir = writableDir();
    return dir.empty() ? std::string() : dir + "/" + fileName;
}

const std::vector<std::string>& missing() { return g_missing; }

void clearMissing() {
    g_missing.clear();
    g_missingSet.clear();
}

}  // namespace assets

}  // namespace eng
