// The local file system as the engine's file store.
#include "engine/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/log.h"

namespace eng {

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

bool writeAtomicLocal(const std::string& path, const void* bytes, size_t size) {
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


}  // namespace

namespace {

std::string homeDir() {
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    return h.empty() ? "/tmp" : h;
}

// XDG: a relative value of the variable is invalid and is ignored.
std::string xdgDir(const char* variable, const char* fallbackUnderHome) {
    const char* v = std::getenv(variable);
    if (v && v[0] == '/') return std::string(v) + "/salon";
    return homeDir() + "/" + fallbackUnderHome + "/salon";
}

class LocalFileStore final : public FileStore {
public:
    Info stat(const std::string& path) override {
        struct stat st;
        Info info;
        if (::stat(path.c_str(), &st) != 0) return info;
        if (S_ISREG(st.st_mode)) {
            info.kind = Info::Kind::File;
            info.size = static_cast<uint64_t>(st.st_size);
        } else {
            info.kind = S_ISDIR(st.st_mode) ? Info::Kind::Directory : Info::Kind::Other;
        }
        return info;
    }

    std::optional<std::string> realPath(const std::string& path) override {
        char buf[PATH_MAX];
        if (!::realpath(path.c_str(), buf)) return std::nullopt;
        return std::string(buf);
    }

    std::optional<std::string> read(const std::string& path, size_t maxBytes, std::string* error) override {
        auto fail = [&](const char* why) -> std::optional<std::string> {
            if (error) *error = why;
            return std::nullopt;
        };
        // Non-blocking open: a FIFO with no writer would otherwise wait for ever.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return fail(errno == ENOENT ? "not found" : std::strerror(errno));
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st;
        if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
        if (!S_ISREG(st.st_mode)) return fail("not a regular file");
        std::string out(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), maxBytes), '\0');
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, &out[got], out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(std::strerror(errno));
            if (n == 0) break;  // shrank while reading: keep what is there
            got += static_cast<size_t>(n);
        }
        out.resize(got);
        return out;
    }

    bool writeAtomic(const std::string& path, const void* bytes, size_t size) override {
        return writeAtomicLocal(path, bytes, size);
    }

    bool makeDirs(const std::string& dir) override {
        if (dir.empty()) return false;
        size_t at = 0;
        while (at != std::string::npos) {
            const size_t next = dir.find('/', at + 1);
            const std::string partial = dir.substr(0, next);
            if (!partial.empty() && partial != "/" && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
            at = next;
        }
        return stat(dir).kind == Info::Kind::Directory;
    }

    bool remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

    bool rename(const std::string& from, const std::string& to) override {
        return std::rename(from.c_str(), to.c_str()) == 0;
    }

    std::vector<std::string> list(const std::string& dir) override {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.c_str());
        if (!d) return names;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
        return names;
    }

    std::string userDataDir() override { return xdgDir("XDG_DATA_HOME", ".local/share"); }
    std::string userCacheDir() override { return xdgDir("XDG_CACHE_HOME", ".cache"); }
};

std::unique_ptr<FileStore>& current() {
    static std::unique_ptr<FileStore>* s = new std::unique_ptr<FileStore>();  // used until the process ends
    return *s;
}

}  // namespace

std::unique_ptr<FileStore> localFileStore() { return std::make_unique<LocalFileStore>(); }

FileStore& fileStore() {
    if (!current()) current() = localFileStore();
    return *current();
}

void setFileStore(std::unique_ptr<FileStore> store) { current() = std::move(store); }

bool writeFileAtomic(const std::string& path, const void* bytes, size_t size) {
    return fileStore().writeAtomic(path, bytes, size);
}

}  // namespace eng
