// A file store for tests: passes every call to the local store (with no user folders) and
// tells `onFile` the name, relative to its root, of each file under one of `roots` that is
// looked at, located or read.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_store.h"

namespace salon::testing {

// Wraps a local store and reports file accesses through note(), which turns a full path into a
// name under one of the roots. Only lookups that succeed are reported, so probing for an absent
// file leaves no trace. The same file is told again on each access: a stat followed by a read
// gives two calls. Writes, renames, removals and listings pass through unreported.
class RecordingStore final : public eng::FileStore {
public:
    RecordingStore(std::vector<std::string> roots, std::function<void(const std::string&)> onFile)
        : inner_(eng::localFileStore("")), roots_(std::move(roots)), onFile_(std::move(onFile)) {}

    Info stat(const std::string& path) override {
        Info i = inner_->stat(path);
        if (i.kind == Info::Kind::File) note(path);
        return i;
    }
    // Reports the resolved path, so a link leading out of the roots is not told. It asks the inner
    // store for the kind, since this class's own stat() would report the file a second time.
    std::optional<std::string> realPath(const std::string& path) override {
        auto p = inner_->realPath(path);
        if (p && inner_->stat(*p).kind == Info::Kind::File) note(*p);
        return p;
    }
    std::optional<std::string> read(const std::string& path, size_t maxBytes, std::string* error) override {
        auto bytes = inner_->read(path, maxBytes, error);
        if (bytes) note(path);
        return bytes;
    }
    bool writeAtomic(const std::string& path, const void* bytes, size_t size, std::string* error) override {
        return inner_->writeAtomic(path, bytes, size, error);
    }
    void sweepTemporaries(const std::string& dir) override { inner_->sweepTemporaries(dir); }
    bool makeDirs(const std::string& dir) override { return inner_->makeDirs(dir); }
    bool remove(const std::string& path) override { return inner_->remove(path); }
    bool rename(const std::string& from, const std::string& to) override { return inner_->rename(from, to); }
    std::vector<std::string> list(const std::string& dir) override { return inner_->list(dir); }
    std::string userDataDir() override { return ""; }
    std::string userCacheDir() override { return ""; }

private:
    // Roots are given without a trailing slash. With root "/a/pack", "/a/pack/img/x.png" is told
    // as "img/x.png", while "/a/pack2/x.png" fails the slash test. The first matching root wins,
    // so the order matters when roots are nested.
    void note(const std::string& path) {
        for (const std::string& root : roots_)
            if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
                onFile_(path.substr(root.size() + 1));
                return;
            }
    }
    std::unique_ptr<eng::FileStore> inner_;
    std::vector<std::string> roots_;
    std::function<void(const std::string&)> onFile_;
};

}  // namespace salon::testing
