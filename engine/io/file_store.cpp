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
#include <chrono>
#include <set>

#include "engine/log.h"
#include "engine/log_quote.h"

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

// Temporaries are "." + base + ".tmp-" + eight characters of [A-Za-z0-9] drawn at random
// + "-" + six more that are a check of the base and the eight: a name no other program
// makes (the common "<name>.tmp-XXXXXX" of mkstemp has neither the length nor the check),
// so a sweep in a folder shared with other programs touches only what this store wrote.
// A writer holds an exclusive flock on its temporary from its creation until the rename,
// so a temporary of ours whose lock can be taken was left by a writer that died.
constexpr char kTempMark[] = ".tmp-";
constexpr size_t kTempMarkLen = sizeof kTempMark - 1;
constexpr size_t kTempRandom = 8, kTempCheck = 6;
constexpr size_t kTempTail = kTempMarkLen + kTempRandom + 1 + kTempCheck;
constexpr int kTempAttempts = 100;

constexpr char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `n` characters of [A-Za-z0-9] from the bits of `z`.
std::string alnumOf(uint64_t z, size_t n) {
    std::string out(n, 'A');
    for (char& c : out) {
        c = kAlnum[z % 62];
        z /= 62;
    }
    return out;
}

// The check part of a temporary's name: FNV-1a over a tag of this store, the base and
// the random part, mixed down (splitmix64's finaliser).
std::string temporaryCheck(const std::string& base, const char* random) {
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(p[i])) * 1099511628211ull;
    };
    static const char kTag[] = "engine local file store temporary";
    add(kTag, sizeof kTag);  // the terminating zero separates it from the base
    add(base.data(), base.size());
    add("/", 1);
    add(random, kTempRandom);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return alnumOf(h ^ (h >> 31), kTempCheck);
}

// The file name a temporary called `name` was written for; "" when `name` is none of ours.
std::string temporaryOf(const std::string& name) {
    if (name.size() < 2 + kTempTail || name[0] != '.') return "";
    const size_t tail = name.size() - kTempTail;
    if (name.compare(tail, kTempMarkLen, kTempMark) != 0 || name[name.size() - kTempCheck - 1] != '-') return "";
    const char* random = name.data() + tail + kTempMarkLen;
    const char* check = random + kTempRandom + 1;
    for (size_t i = 0; i < kTempRandom; ++i)
        if (!isAlnum(random[i])) return "";
    std::string base = name.substr(1, tail - 1);
    if (temporaryCheck(base, random).compare(0, kTempCheck, check, kTempCheck) != 0) return "";
    return base;
}

// Whether this user made the file. (The browser's runtime knows no users: its ids are
// always 0, whoever owns the file underneath.)
bool mine(const struct stat& st) {
#if defined(__EMSCRIPTEN__)
    (void)st;
    return true;
#else
    return st.st_uid == ::geteuid();
#endif
}

// Removes the temporaries in `dir` (of the file `base` only, unless it is empty) whose
// lock is free. Returns how many went.
size_t removeUnlocked(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    size_t removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const std::string of = temporaryOf(name);
        if (of.empty() || (!base.empty() && of != base)) continue;
        const std::string p = dir + "/" + name;
        const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, now;
        // Ours (this user's, free), and still the file that was locked (not a new one of the
        // same name) when removed.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && mine(st) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(p.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev &&
            ::unlink(p.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

// Each path is swept once per process, before its first write.
void removeStaleTemporaries(const std::string& dir, const std::string& base) {
    static std::set<std::string> swept;
    static pid_t sweptBy = 0;  // a forked child is a process of its own
    if (sweptBy != ::getpid()) {
        swept.clear();
        sweptBy = ::getpid();
    }
    if (!swept.insert(dir + "/" + base).second) return;
    removeUnlocked(dir, base);
}

// A new name for a temporary of `base`: the random part from a per-process sequence
// (splitmix64) seeded by the process id and the clock; a name that exists already is
// simply drawn again.
std::string newTemporaryName(const std::string& base) {
    static uint64_t state = 0;
    static pid_t owner = 0;
    if (owner != ::getpid()) {
        owner = ::getpid();
        state = (static_cast<uint64_t>(owner) << 32) ^
                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const std::string random = alnumOf(z, kTempRandom);
    return "." + base + kTempMark + random + "-" + temporaryCheck(base, random.data());
}

// A new temporary for `base` in `dir`, made with mode 0644 (the umask applies) and locked
// through `lockFd`, a descriptor of its own so that the lock outlives the close of the
// written one until the rename is done. The written descriptor; -1 with errno on failure.
int createLockedTemporary(const std::string& dir, const std::string& base, std::string& tmp, int& lockFd) {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        tmp = dir + "/" + newTemporaryName(base);
        const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        lockFd = ::open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat mine, locked;
        if (lockFd >= 0 && ::flock(lockFd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 && ::fstat(lockFd, &locked) == 0 &&
            mine.st_ino == locked.st_ino && mine.st_dev == locked.st_dev && ::lstat(tmp.c_str(), &locked) == 0 &&
            mine.st_ino == locked.st_ino && mine.st_dev == locked.st_dev)
            return fd;
        // A sweep in another process took it between its creation and the lock (it saw a
        // free lock): it is gone or not ours; make another.
        const int err = errno;
        if (lockFd >= 0) ::close(lockFd);
        lockFd = -1;
        ::close(fd);
        errno = err;
    }
    if (errno == 0) errno = EEXIST;
    return -1;
}

bool writeAtomicLocal(const std::string& path, const void* bytes, size_t size, std::string* error) {
    // The reason goes to `error` when the caller takes it, else to the log.
    auto failed = [&](const std::string& why) {
        if (error)
            *error = why;
        else
            ENG_LOGW("cannot write %s: %s", path.c_str(), why.c_str());
        return false;
    };
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return failed("no file name");
    removeStaleTemporaries(dir, base);
    // A unique temporary, so two writers of the same file never share one.
    std::string tmp;
    int lockFd = -1;
    errno = 0;
    const int fd = createLockedTemporary(dir, base, tmp, lockFd);
    if (fd < 0) return failed("no temporary file in " + dir + ": " + std::strerror(errno));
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
        return failed(std::string(step) + " failed: " + std::strerror(err));
    };
    // A replaced file keeps its permissions, unless its owner could not read it: that mode
    // would make every later read fail too.
    struct stat old;
    const bool keepMode = ::stat(path.c_str(), &old) == 0 && (old.st_mode & S_IRUSR) != 0;
    if (!writeAll(fd, bytes, size)) return abandon("write");
    if (keepMode && ::fchmod(fd, old.st_mode & 07777) != 0) return abandon("chmod");
    if (::fsync(fd) != 0) return abandon("fsync");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return failed(std::string("close failed: ") + std::strerror(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return failed(std::string("rename failed: ") + std::strerror(err));
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0) {
        const int err = errno;
        if (dfd >= 0) ::close(dfd);
        if (!error) {
            ENG_LOGW("wrote %s but could not sync its folder: %s", path.c_str(), std::strerror(err));
            return false;
        }
        return failed(std::string("written, but its folder could not be synced: ") + std::strerror(err));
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

// XDG: a relative value of the variable is invalid and is ignored. "" without a name.
std::string xdgDir(const char* variable, const char* fallbackUnderHome, const std::string& appName) {
    if (appName.empty()) return "";
    const char* v = std::getenv(variable);
    if (v && v[0] == '/') return std::string(v) + "/" + appName;
    return homeDir() + "/" + fallbackUnderHome + "/" + appName;
}

// A name that is one folder name: not empty, not "." or "..", no '/' and no control
// character.
bool isFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

// The running program's file name, as it was started; "" where the C library does not say.
std::string programName() {
#if defined(__GLIBC__)
    return program_invocation_short_name ? program_invocation_short_name : "";
#else
    return "";
#endif
}

class LocalFileStore final : public FileStore {
public:
    explicit LocalFileStore(std::string appName) : appName_(std::move(appName)) {}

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

    bool writeAtomic(const std::string& path, const void* bytes, size_t size, std::string* error) override {
        return writeAtomicLocal(path, bytes, size, error);
    }

    void sweepTemporaries(const std::string& dir) override {
        if (const size_t n = removeUnlocked(dir, ""))
            ENG_LOGI("removed %zu temporary file%s left by writers that were stopped, in %s", n, n == 1 ? "" : "s",
                     dir.c_str());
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

    std::string userDataDir() override { return xdgDir("XDG_DATA_HOME", ".local/share", appName_); }
    std::string userCacheDir() override { return xdgDir("XDG_CACHE_HOME", ".cache", appName_); }

private:
    const std::string appName_;  // "" : no per-user folders
};

std::unique_ptr<FileStore>& current() {
    static std::unique_ptr<FileStore>* s = new std::unique_ptr<FileStore>();  // used until the process ends
    return *s;
}

}  // namespace

std::unique_ptr<FileStore> localFileStore(const std::string& appName) {
    if (!appName.empty() && !isFolderName(appName)) {
        ENG_LOGW("file store: the application name %s is no folder name: no per-user folders", logQuote(appName).c_str());
        return std::make_unique<LocalFileStore>(std::string());
    }
    return std::make_unique<LocalFileStore>(appName);
}

FileStore& fileStore() {
    if (!current()) {
        // No host named the application: the program's own name, so that its folders are
        // its own and never another application's.
        const std::string name = programName();
        current() = localFileStore(isFolderName(name) ? name : std::string());
    }
    return *current();
}

std::string localTemporaryName(const std::string& fileName) { return newTemporaryName(fileName); }

bool isLocalTemporaryName(const std::string& name) { return !temporaryOf(name).empty(); }

void setFileStore(std::unique_ptr<FileStore> store) { current() = std::move(store); }

bool writeFileAtomic(const std::string& path, const void* bytes, size_t size) {
    return fileStore().writeAtomic(path, bytes, size);
}

}  // namespace eng
