// The host's files. Everything the engine reads or writes on disk - assets, settings,
// captures, the decoded-picture cache - goes through the file store the host installed,
// so a host whose files are not a local POSIX tree (a browser's store, an app package)
// gives its own. The default is the local file system (`localFileStore`).
//
// Paths are the store's own strings ('/'-separated). Asset names are checked before they
// become paths (assets.h); a store does not check names. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class FileStore {
public:
    virtual ~FileStore() = default;

    struct Info {
        enum class Kind { None, File, Directory, Other } kind = Kind::None;
        uint64_t size = 0;  // of a File
    };
    // What is at `path`, links followed.
    virtual Info stat(const std::string& path) = 0;
    // The absolute path with every link resolved; nullopt when it does not exist.
    virtual std::optional<std::string> realPath(const std::string& path) = 0;

    // The first `maxBytes` bytes (all of a smaller file) of the regular file at `path`.
    // Never blocks on anything but a regular file (a FIFO or a device is refused).
    // nullopt when missing, not a regular file or unreadable, with the reason in `error`
    // ("not found" for a missing file) when given; nothing is logged.
    virtual std::optional<std::string> read(const std::string& path, size_t maxBytes,
                                            std::string* error = nullptr) = 0;
    // Replaces the file at `path` so that a reader (or a crash) sees the old or the new
    // bytes, never a mix. False on failure (the old file untouched), with the reason in
    // `error` when given, else in one log line. A new file gets mode 0644 less the umask; a
    // replaced one keeps its permissions unless its owner could not read it (then it gets
    // a new file's mode).
    virtual bool writeAtomic(const std::string& path, const void* bytes, size_t size,
                             std::string* error = nullptr) = 0;
    // Removes what writers that died (killed processes) left in `dir` from their atomic
    // writes; what a live writer is writing stays. Nothing for a store without such leftovers.
    virtual void sweepTemporaries(const std::string& dir) { (void)dir; }

    // mkdir -p (mode 0700 for what it makes); true when the directory exists afterwards.
    virtual bool makeDirs(const std::string& dir) = 0;
    virtual bool remove(const std::string& path) = 0;
    virtual bool rename(const std::string& from, const std::string& to) = 0;
    // Names in a directory (no "." or ".."), in no particular order; empty when none.
    virtual std::vector<std::string> list(const std::string& dir) = 0;

    // The per-user folders this host offers, "" when it has none: the data folder
    // (settings, captures) and the cache folder (what can be made again).
    virtual std::string userDataDir() = 0;
    virtual std::string userCacheDir() = 0;
};

// The local file system, for the application named `appName` (one folder name, such as
// the program's). Data: $XDG_DATA_HOME/<appName> (when absolute), else
// ~/.local/share/<appName>; cache: $XDG_CACHE_HOME/<appName>, else ~/.cache/<appName>. An
// empty name gives no per-user folders (both ""); so does a name that is no folder name
// (with '/', ".", "..", a control character), with one log line.
//
// Atomic writes go through a locked temporary in the same folder, fsync, rename and a
// folder fsync. The temporary's name is the store's own (see localTemporaryName); it is
// locked with flock from its creation to the rename. A temporary of that name whose lock
// is free and that belongs to this user was left by a dead writer: it is removed by
// sweepTemporaries and before a path's first write in a process. Nothing else in the
// folder is touched, so a folder shared with other programs is safe.
std::unique_ptr<FileStore> localFileStore(const std::string& appName);

// A new name for a temporary of the file `fileName` as the local store makes them:
// "." + fileName + ".tmp-" + eight random characters + "-" + six that check the rest.
// isLocalTemporaryName tells such a name (the check holds) from any other.
std::string localTemporaryName(const std::string& fileName);
bool isLocalTemporaryName(const std::string& name);

// The store in use: the one the host set, else the local one named after the running
// program (its file name as started; on a C library that does not tell it, a local store
// without per-user folders). Set it before anything reads a file; nullptr restores the
// default.
FileStore& fileStore();
void setFileStore(std::unique_ptr<FileStore> store);

}  // namespace eng
