// The browser's file store, settings storage and log sink (see web_services.h).
#include "web_services.h"

#include <emscripten.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "engine/file_store.h"
#include "engine/group_fetcher.h"
#include "engine/log.h"
#include "engine/settings.h"

namespace eng::web {

namespace {

// clang-format off
EM_JS(char*, engine_persistent_dir, (), {
    return allocateUTF8(Module["salonStorage"] ? Module["salonStorage"].dir : "");
});
// The string is allocated on the module's heap and takeString frees it. Without the page's storage
// object the text is a reason, not "", so a start-up that never ran doesn't pass for a folder that
// was read.
EM_JS(char*, engine_persistent_load_error, (), {
    var s = Module['salonStorage'];
    return allocateUTF8(s ? s.loadError : 'the start-up code did not run');
});
EM_JS(void, engine_persistent_sync, (), {
    if (Module['salonStorage']) Module['salonStorage'].sync();
});
// The thresholds rely on the numeric order of the log levels, since consoleLogSink passes the enum
// cast to int: 3 and above are errors, 0 and below go to console.debug.
EM_JS(void, engine_console_line, (int level, const char* tag, const char* text), {
    var line = UTF8ToString(tag) + ': ' + UTF8ToString(text);
    if (level >= 3) console.error(line);
    else if (level == 2) console.warn(line);
    else if (level == 1) console.log(line);
    else console.debug(line);
});
// UTF8ToString copies both strings during the call, so the caller's buffers need only live until
// it returns. Unlike engine_group_take, this needs Module['salonGroups'] to exist already.
EM_JS(void, engine_group_start, (int id, const char* name, const char* files), {
    Module['salonGroups'].start(id, UTF8ToString(name), UTF8ToString(files));
});
EM_JS(void, engine_group_pause, (int id), {
    Module['salonGroups'].pause(id);
});
// The -1 for a page without the groups object reads as "nothing finished" and ends
// pollGroupTransport's loop.
EM_JS(int, engine_group_take, (), {
    return Module['salonGroups'] ? Module['salonGroups'].take() : -1;
});
// clang-format on

// The attempts under way, by id (one transport per page).
std::map<int, std::function<void(GroupFetch)>>& pendingGroups() {
    // Shared by WebGroupTransport, which adds entries, and pollGroupTransport, which removes them
    // without having a transport object.
    static std::map<int, std::function<void(GroupFetch)>> pending;
    return pending;
}

// Results don't come back through this class: fetch files `done` under a new id, and
// pollGroupTransport calls it later. Ids are unique within one transport only, while the pending
// map is common to the page.
class WebGroupTransport final : public GroupTransport {
public:
    void fetch(const GroupInfo& group, std::function<void(GroupFetch)> done) override {
        std::string lines;
        // One line per file with tabs between the fields, so a name must hold no tab or line
        // break.
        for (const GroupFile& f : group.files)
            lines += f.name + "\t" + std::to_string(f.bytes) + "\t" + f.sha256 + "\n";
        const int id = nextId_++;
        pendingGroups()[id] = std::move(done);
        // A second fetch of a group takes over this entry, but the earlier attempt stays pending
        // under its own id and still gets its own `done`.
        latest_[group.name] = id;
        engine_group_start(id, group.name.c_str(), lines.c_str());
    }
    bool pause(const std::string& group) override {
        const auto it = latest_.find(group);
        // latest_ keeps ids of finished attempts, so the pending map decides whether there is
        // still something to pause.
        if (it == latest_.end() || !pendingGroups().count(it->second)) return false;
        // The entry stays pending: `done` runs only once the page reports how the attempt ended.
        engine_group_pause(it->second);
        return true;
    }

private:
    int nextId_ = 1;
    std::map<std::string, int> latest_;  // each group's newest attempt
};

// Takes ownership of a malloc'd string; null gives "".
std::string takeString(char* s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

// The local store with the browser's folders.
class WebFileStore final : public FileStore {
public:
    // The browser's folders replace the local store's, so it needs no application name.
    explicit WebFileStore(std::string dataDir) : local_(localFileStore("")), dataDir_(std::move(dataDir)) {}

    Info stat(const std::string& path) override { return local_->stat(path); }
    std::optional<std::string> realPath(const std::string& path) override { return local_->realPath(path); }
    std::optional<std::string> read(const std::string& path, size_t maxBytes, std::string* error) override {
        return local_->read(path, maxBytes, error);
    }
    // Nothing here asks for a sync to IndexedDB, unlike SyncedStorage::commit.
    bool writeAtomic(const std::string& path, const void* bytes, size_t size, std::string* error) override {
        return local_->writeAtomic(path, bytes, size, error);
    }
    void sweepTemporaries(const std::string& dir) override { local_->sweepTemporaries(dir); }
    bool makeDirs(const std::string& dir) override { return local_->makeDirs(dir); }
    bool remove(const std::string& path) override { return local_->remove(path); }
    bool rename(const std::string& from, const std::string& to) override { return local_->rename(from, to); }
    std::vector<std::string> list(const std::string& dir) override { return local_->list(dir); }
    std::string userDataDir() override { return dataDir_; }
    std::string userCacheDir() override { return {}; }

private:
    std::unique_ptr<FileStore> local_;
    std::string dataDir_;
};

// The file storage, then a sync of the folder to IndexedDB after every change.
class SyncedStorage final : public SettingsStorage {
public:
    explicit SyncedStorage(std::string path) : file_(fileSettingsStorage(std::move(path))) {}

    Loaded load() override { return file_->load(); }
    void setAside(const std::string& why) override {
        file_->setAside(why);
        syncPersistentDir();
    }
    bool commit(const std::string& text, std::string& error) override {
        // A failed commit asks for no sync and leaves the file storage's message in `error`.
        if (!file_->commit(text, error)) return false;
        syncPersistentDir();
        return true;
    }
    std::string name() const override { return file_->name(); }

private:
    std::unique_ptr<SettingsStorage> file_;
};

}  // namespace

std::string persistentDir() { return takeString(engine_persistent_dir()); }
std::string persistentLoadError() { return takeString(engine_persistent_load_error()); }

std::unique_ptr<FileStore> webFileStore(std::string dataDir) {
    return std::make_unique<WebFileStore>(std::move(dataDir));
}

std::unique_ptr<SettingsStorage> webSettingsStorage(std::string path) {
    return std::make_unique<SyncedStorage>(std::move(path));
}

void syncPersistentDir() { engine_persistent_sync(); }

std::unique_ptr<GroupTransport> webGroupTransport() { return std::make_unique<WebGroupTransport>(); }

void pollGroupTransport() {
    // Each finished attempt as id * 4 + how it ended (0 failed, 1 in, 2 paused).
    for (int r = engine_group_take(); r >= 0; r = engine_group_take()) {
        auto& pending = pendingGroups();
        // For example, 30 is attempt 7 (30 / 4) ending with 2 (30 % 4), paused.
        auto it = pending.find(r / 4);
        if (it == pending.end()) continue;
        std::function<void(GroupFetch)> done = std::move(it->second);
        // Erased before the call, so that `done` may start another fetch, which adds to this same
        // map.
        pending.erase(it);
        const int how = r % 4;
        if (done) done(how == 1 ? GroupFetch::Ready : how == 2 ? GroupFetch::Paused : GroupFetch::Failed);
    }
}

LogSink consoleLogSink() {
    return [](const LogLine& line) {
        engine_console_line(static_cast<int>(line.level), line.tag.c_str(), line.text.c_str());
    };
}

}  // namespace eng::web
