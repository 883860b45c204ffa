// Asset lookup over ordered roots, the per-user writable directory and atomic file writes.
// A name is checked twice: by its text (relative, no ".." part) and by where it really
// lands (realpath inside the root), so a link inside a root cannot reach outside it.
// Limits: files above kMaxAssetBytes are not read; one thread.
#include "engine/assets.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/log.h"

namespace eng {
namespace assets {

namespace {

constexpr off_t kMaxAssetBytes = 256 * 1024 * 1024;

std::vector<std::string> g_roots;
std::string g_writableDir;
bool g_writableReady = false;
std::vector<std::string> g_missing;
std::set<std::string> g_missingSet;

void noteMissing(const std::string& name) {
    if (g_missingSet.insert(name).second) g_missing.push_back(name);
}

std::optional<std::string> realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

bool isWithin(const std::string& path, const std::string& dir) {
    if (dir == "/") return true;
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// mkdir -p; true when the directory exists afterwards.
bool makeDirs(const std::string& dir) {
    if (dir.empty()) return false;
    std::string partial;
    size_t at = 0;
    while (at != std::string::npos) {
        const size_t next = dir.find('/', at + 1);
        partial = dir.substr(0, next);
        if (!partial.empty() && partial != "/" && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        at = next;
    }
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string defaultWritableDir() {
    // XDG: a relative XDG_DATA_HOME is invalid and is ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/salon";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) h = "/tmp";
    return h + "/.local/share/salon";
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
            ENG_LOGW("asset name '%s' refused: empty, absolute or with a '..' part", name.c_str());
            noteMissing(name);
        }
        return std::nullopt;
    }
    for (const std::string& root : g_roots) {
        const std::string candidate = root + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::optional<std::string> real = realPath(candidate);
        const std::optional<std::string> realRoot = realPath(root);
        if (!real || !realRoot) continue;
        if (!isWithin(*real, *realRoot)) {
            if (!quiet) {
                ENG_LOGW("asset '%s' refused: it resolves outside its root %s", name.c_str(), root.c_str());
                noteMissing(name);
            }
            return std::nullopt;
        }
        return real;
    }
    if (!quiet) {
        ENG_LOGW("asset '%s' not found", name.c_str());
        noteMissing(name);
    }
    return std::nullopt;
}

bool exists(const std::string& name) { return resolve(name, true).has_value(); }

std::optional<std::string> read(const std::string& name) {
    const std::optional<std::string> path = resolve(name);
    if (!path) return std::nullopt;
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ENG_LOGW("asset '%s': cannot open %s: %s", name.c_str(), path->c_str(), std::strerror(errno));
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxAssetBytes) {
        ENG_LOGW("asset '%s': not a regular file of at most %lld bytes", name.c_str(),
                 static_cast<long long>(kMaxAssetBytes));
        ::close(fd);
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, &out[got], out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ENG_LOGW("asset '%s': read error: %s", name.c_str(), std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;  // shrank while reading: keep what is there
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

void setWritableDir(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    g_writableDir = std::move(dir);
    g_writableReady = false;
}

const std::string& writableDir() {
    if (g_writableDir.empty()) g_writableDir = defaultWritableDir();
    if (!g_writableReady) {
        g_writableReady = makeDirs(g_writableDir);
        if (!g_writableReady)
            ENG_LOGW("writable directory %s cannot be created: %s", g_writableDir.c_str(), std::strerror(errno));
    }
    return g_writableDir;
}

std::string writablePath(const std::string& fileName) { return writableDir() + "/" + fileName; }

const std::vector<std::string>& missing() { return g_missing; }

void clearMissing() {
    g_missing.clear();
    g_missingSet.clear();
}

}  // namespace assets

namespace {

bool writeAll(int fd, const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Temporaries are "." + base + ".tmp-" + six characters. A writer holds an exclusive
// lock on its temporary from its creation until the rename, so a temporary whose lock
// can be taken was left by a writer that died (a killed process): it is removed. Each
// path is swept once per process, before its first write.
void removeStaleTemporaries(const std::string& dir, const std::string& base) {
    static std::set<std::string> swept;
    static pid_t sweptBy = 0;  // a forked child is a process of its own
    if (sweptBy != ::getpid()) {
        swept.clear();
        sweptBy = ::getpid();
    }
    if (!swept.insert(dir + "/" + base).second) return;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string prefix = "." + base + ".tmp-";
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string p = dir + "/" + name;
        const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(p.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

}  // namespace

bool writeFileAtomic(const std::string& path, const void* bytes, size_t size) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        ENG_LOGW("cannot write %s: no file name", path.c_str());
        return false;
    }
    removeStaleTemporaries(dir, base);
    // A unique temporary, so two writers of the same file never share one; locked while
    // it is being written (see removeStaleTemporaries).
    std::string tmp = dir + "/." + base + ".tmp-XXXXXX";
    const int fd = ::mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0) {
        ENG_LOGW("cannot write %s: no temporary file in %s: %s", path.c_str(), dir.c_str(), std::strerror(errno));
        return false;
    }
    // The lock is taken on a descriptor of its own so that it outlives the close below
    // until the rename is done.
    const int lockFd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd >= 0) ::flock(lockFd, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlockAtEnd{lockFd};
    auto abandon = [&](const char* step) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        ENG_LOGW("cannot write %s: %s failed: %s", path.c_str(), step, std::strerror(err));
        return false;
    };
    // The new file keeps the old one's permissions (mkostemp makes 0600).
    struct stat old;
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (!writeAll(fd, bytes, size)) return abandon("write");
    if (::fchmod(fd, mode) != 0) return abandon("chmod");
    if (::fsync(fd) != 0) return abandon("fsync");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        ENG_LOGW("cannot write %s: close failed: %s", path.c_str(), std::strerror(err));
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        ENG_LOGW("cannot write %s: rename failed: %s", path.c_str(), std::strerror(err));
        return false;
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0) {
        const int err = errno;
        if (dfd >= 0) ::close(dfd);
        ENG_LOGW("wrote %s but could not sync its folder: %s", path.c_str(), std::strerror(err));
        return false;
    }
    ::close(dfd);
    return true;
}

}  // namespace eng
