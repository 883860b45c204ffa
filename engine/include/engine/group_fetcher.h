// The asset groups of a host that fetches the pack's files (the browser): every group of
// the manifest is fetched, one at a time so that the first is not slowed by the others, in
// the manifest's order (the title's first, then in the order a child meets the screens); a
// request puts its group at the head of the queue. A group that fails (missing, cut, wrong
// hash: the transport tells) is tried again after a back-off that doubles from one second
// to half a minute, while the other groups go on.
//
// How a group's files arrive is the transport's: it fetches each file, checks its size
// and SHA-256 against the manifest, makes it readable through the file store and then
// calls `done` once (at once or later, on the frame thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset_groups.h"

namespace eng {

struct GroupFile {
    std::string name;
    uint64_t bytes = 0;
    std::string sha256;
};

struct GroupInfo {
    std::string name;
    std::vector<GroupFile> files;
};

// The groups of a manifest's text (groups.json), in its order; nullopt when it is not one.
std::optional<std::vector<GroupInfo>> parseGroupManifest(const std::string& text);

class GroupTransport {
public:
    virtual ~GroupTransport() = default;
    virtual void fetch(const GroupInfo& group, std::function<void(bool ok)> done) = 0;
};

class GroupFetcher final : public AssetGroups {
public:
    // `ready`: groups already on the device (fetched by an earlier visit, or shipped with
    // the program), never fetched.
    GroupFetcher(std::vector<GroupInfo> groups, std::unique_ptr<GroupTransport> transport,
                 std::vector<std::string> ready = {});
    ~GroupFetcher() override;

    bool ready(const std::string& name) override;
    void request(const std::string& name) override;

    // Starts the first fetch (nothing before it, so that the host can listen first).
    void start();
    // Time passes (the host calls it every frame): failed groups whose back-off is over
    // are tried again.
    void advance(double seconds);

    // The group being fetched ("" when none), and the failed attempts at a group so far.
    const std::string& fetching() const { return fetching_; }
    int failures(const std::string& name) const;
    // The back-off after the n-th failure in a row (n >= 1), in seconds.
    static double backoff(int failures);

private:
    struct State {
        GroupInfo info;
        bool ready = false;
        int failures = 0;
        double retryAt = 0;  // on the fetcher's clock
    };
    State* find(const std::string& name);
    void pump();
    void finished(const std::string& name, bool ok);

    std::vector<State> groups_;
    std::vector<std::string> queue_;  // waiting, the next first
    std::unique_ptr<GroupTransport> transport_;
    std::string fetching_;
    double now_ = 0;
    bool started_ = false;
    bool pumping_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace eng
