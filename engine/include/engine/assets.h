// Asset lookup by bare name over an ordered list of roots, and the writable directory.
// Names may contain spaces and parentheses. A name that is absolute, has a ".." part, or
// resolves (through links) outside every root is refused with one log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng {
namespace assets {

// Roots are searched in order (the generated pack first, then the hand-written assets).
void setRoots(std::vector<std::string> roots);
const std::vector<std::string>& roots();

// True when `name` is acceptable as an asset name (relative, no "..", not empty).
bool isSafeName(const std::string& name);

// Real path (links resolved) of the first root that has the file as a regular file;
// nullopt when refused or not found, with one log line and an entry in missing(),
// unless `quiet`. A name that exists in a root but resolves outside it is refused
// outright (later roots are not searched).
std::optional<std::string> resolve(const std::string& name, bool quiet = false);
// A quiet resolve: no log line, nothing added to missing().
bool exists(const std::string& name);

// Whole file contents; nullopt when not found, unreadable or above 256 MiB (one log line).
std::optional<std::string> read(const std::string& name);

// Per-user writable directory: the one set, else the file store's user data folder, named
// by the application (the local store's: $XDG_DATA_HOME/<name>, else ~/.local/share/<name>).
// Made ready on first use after a set (the start of a run):
// created (mode 0700, with parents) and swept of the temporaries that writers killed in
// earlier runs left there (FileStore::sweepTemporaries).
void setWritableDir(std::string dir);
const std::string& writableDir();
// writableDir() + "/" + fileName; "" when there is no writable directory (nothing is saved).
std::string writablePath(const std::string& fileName);

// Names that were asked for and not found (or refused) since the last clear, each once,
// in the order first asked (for tests that fail on any missing asset).
const std::vector<std::string>& missing();
void clearMissing();

}  // namespace assets

// Writes `bytes` to `path` atomically: a temporary file in the same folder, fsync,
// rename over `path`, fsync of the folder. On any failure the old file is untouched,
// the temporary is removed, the reason is logged (one line) and false is returned; the
// one exception is a failed fsync of the folder after the rename, which returns false
// with the new file already in place. The new file keeps the old one's permissions unless
// its owner could not read it; a new file gets 0644 less the umask. Temporaries of this
// path left by a writer that was killed (their lock is free) are removed before the first
// write of the path in a process.
bool writeFileAtomic(const std::string& path, const void* bytes, size_t size);

}  // namespace eng
