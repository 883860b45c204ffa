// The asset groups of a host that fetches the pack's files (the browser): every group of
// the manifest is fetched, one at a time so that the first is not slowed by the others, in
// the manifest's order (the title's first, then in the order a child meets the screens); a
// request puts its group at the head of the queue. A group that fails (missing, cut, wrong
// hash: the transport tells) is tried again after a back-off that doubles from one second
// to half a minute, while the other groups go on.
//
// A request cuts in: the groups of the newest request are the ones waited for, and while
// a group nobody waits for is being fetched, the transport is asked to pause it (its files
// in flight finish, no new file of it starts, the files it has checked are kept); the
// requested group goes at once and the paused one resumes right after the waited-for
// groups, fetching only the files it still lacks. A pause is neither a success nor a
// failure: nothing is told to the listeners and there is no back-off.
//
// How a group's files arrive is the transport's: it fetches each file, checks its size
// and SHA-256 against the manifest, makes it readable through the file store and then
// calls `done` once (at once or later, on the frame thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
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

// How a fetch of a group ended.
enum class GroupFetch {
    Ready,   // every file is in and readable
    Failed,  // a file is missing, cut or has the wrong size or hash
    Paused,  // stopped on request before all of it was in; the checked files are kept
};

class GroupTransport {
public:
    virtual ~GroupTransport() = default;
    virtual void fetch(const GroupInfo& group, std::function<void(GroupFetch)> done) = 0;
    // Asks the fetch of `group` under way to start no new file. True when it will: its
    // `done` is still called once, when the files in flight have settled (Ready when they
    // were the last ones, Failed when one of them failed, else Paused), and a later fetch
    // of the group takes the files it checked (and those still in flight) instead of
    // fetching them again. False (the default) when it cannot: the fetch runs to its end.
    // It never calls `done` itself.
    virtual bool pause(const std::string& group) {
        (void)group;
        return false;
    }
};

class GroupFetcher final : public AssetGroups {
public:
    // `ready`: groups already on the device (fetched by an earlier visit, or shipped with
    // the program), never fetched.
    GroupFetcher(std::vector<GroupInfo> groups, std::unique_ptr<GroupTransport> transport,
                 std::vector<std::string> ready = {});
    ~GroupFetcher() override;

    bool ready(const std::string& name) override;
    // The group is now the one waited for (the groups of earlier requests are not any more).
    void request(const std::string& name) override;
    // The screen's missing groups are now the ones waited for, queued first in the
    // manifest's order; a group under way that is one of them is not paused.
    void requestScreen(const std::string& screen) override;

    // Starts the first fetch (nothing before it, so that the host can listen first).
    void start();
    // Time passes (the host calls it every frame): failed groups whose back-off is over
    // are tried again.
    void advance(double seconds);

    // The group being fetched ("" when none), and the failed attempts at a group so far.
    const std::string& fetching() const { return fetching_; }
    int failures(const std::string& name) const;
    // The groups paused and not yet fetched again, and the times a fetch was paused.
    bool paused(const std::string& name) const;
    int pauses() const { return pauses_; }
    // The back-off after the n-th failure in a row (n >= 1), in seconds.
    static double backoff(int failures);

private:
    struct State {
        GroupInfo info;
        bool ready = false;
        int failures = 0;
        double retryAt = 0;  // on the fetcher's clock
        uint64_t awaiting = 0;  // the fetch of it whose answer counts (0: none)
        bool paused = false;    // paused, and not fetched again since
    };
    State* find(const std::string& name);
    const State* find(const std::string& name) const;
    bool waitedFor(const std::string& name) const { return wanted_.count(name) != 0; }
    void toHead(const std::string& name);
    // Where a paused group goes back into the queue: right after the groups waited for.
    std::vector<std::string>::iterator afterWaitedFor();
    void cutIn();
    void pump();
    void finished(const std::string& name, uint64_t attempt, GroupFetch result);
    void failed(State& s);

    std::vector<State> groups_;
    std::vector<std::string> queue_;  // waiting, the next first
    std::set<std::string> wanted_;    // the groups of the newest request, until they are in
    std::unique_ptr<GroupTransport> transport_;
    std::string fetching_;
    bool pauseRefused_ = false;  // the transport cannot pause the fetch under way
    int pauses_ = 0;
    uint64_t attempts_ = 0;
    double now_ = 0;
    bool started_ = false;
    bool pumping_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace eng
