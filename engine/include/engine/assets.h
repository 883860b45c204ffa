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

// Full path of the first root that has the file; nullopt (and one log line, unless
// `quiet`) when refused or not found.
std::optional<std::string> resolve(const std::string& name, bool quiet = false);
bool exists(const std::string& name);

// Whole file contents; nullopt when not found or unreadable (logged).
std::optional<std::string> read(const std::string& name);

// Per-user writable directory (XDG data home / salon unless set); created on demand.
void setWritableDir(std::string dir);
const std::string& writableDir();
// writableDir() + "/" + fileName
std::string writablePath(const std::string& fileName);

// Names that were asked for and not found since the last clear (for tests that fail on
// any missing asset).
const std::vector<std::string>& missing();
void clearMissing();

}  // namespace assets

// Writes `bytes` to `path` atomically: a temporary file in the same folder, fsync,
// rename over `path`, fsync of the folder. On any failure the old file is untouched,
// the temporary is removed, the reason is logged and false is returned.
bool writeFileAtomic(const std::string& path, const void* bytes, size_t size);

}  // namespace eng
