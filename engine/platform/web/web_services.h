// The browser's host services (library engine_web, built with emscripten only):
//  - the file store: emscripten's POSIX layer over its in-memory file system, where the
//    data package is mounted read-only and the user's data folder is an IndexedDB-backed
//    folder (IDBFS) loaded before the game starts; no cache folder (no decoded-picture
//    cache: the pack is already in memory);
//  - the settings storage: the file storage in the data folder, then a sync of the folder
//    to IndexedDB after each commit (asynchronous: a commit means "handed over"); a sync
//    that fails (a full quota, a store that refuses writes) is logged once and the game
//    keeps playing with what it has in memory;
//  - the log sink: lines to the browser's console (warnings to console.warn, errors to
//    console.error);
//  - the groups' transport: each file of a group fetched from the site's pack/ folder,
//    checked for its size and SHA-256 and written under /pack (web_pre.js), its result
//    handed to the GroupFetcher when pollGroupTransport runs (every frame, before it);
//    a paused fetch starts no new file, and the next fetch of the group takes the files
//    it checked or has in flight;
// The folder itself is mounted and loaded by the page's start-up code (web_pre.js), which
// runs before main and reports here whether the browser's store could be read.
#pragma once

#include <memory>
#include <string>

#include "engine/log.h"

namespace eng {

class FileStore;
class GroupTransport;
class SettingsStorage;

namespace web {

// The folder web_pre.js mounted on IndexedDB ("/<application name>-data").
std::string persistentDir();
// What the start-up load of that folder said: "" when it was read, else the browser's
// reason (no IndexedDB, refused, ...). Then the folder lives in memory for this visit.
std::string persistentLoadError();

// The local POSIX store with `dataDir` as the user's data folder and no cache folder.
std::unique_ptr<FileStore> webFileStore(std::string dataDir);
// Settings in the file at `path` (inside persistentDir()), synced after each commit.
std::unique_ptr<SettingsStorage> webSettingsStorage(std::string path);
// Asks for the persistent folder to be written to IndexedDB; syncs asked for while one
// runs are merged into one more after it. A failure is logged once until a sync succeeds.
void syncPersistentDir();

// The log sink that writes engine lines to the browser's console (warnings to
// console.warn, errors to console.error), for the page's host description.
LogSink consoleLogSink();

// The transport of the pack's groups over the network (writes under /pack).
std::unique_ptr<GroupTransport> webGroupTransport();
// Hands every group attempt finished since the last call to its `done` (frame thread).
void pollGroupTransport();

}  // namespace web
}  // namespace eng
