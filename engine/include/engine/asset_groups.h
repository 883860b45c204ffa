// Which of the pack's files are ready to be read. Beside the file store, a host whose files
// arrive over time (the browser, which fetches the pack group by group) says here which
// groups of files are in, takes requests for the ones a screen needs next and tells when a
// group has come in or failed. The groups are those of the pack's groups.json (the asset
// generator's manifest: groups of files, and for each screen the groups it needs).
//
// Every host whose files are all on the device (desktop, headless, the JNI library, tests)
// keeps the default: every group ready at once, nothing read, nothing notified.
//
// One thread: the one that drives the frames. A service delivers its notifications on that
// thread, between frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class AssetGroups {
public:
    virtual ~AssetGroups();

    // Every file of the group `name` can be read now. A group the manifest does not name
    // is ready (there is nothing to wait for).
    virtual bool ready(const std::string& name) = 0;
    // Asks for the group `name` before every group asked for earlier: the newest request
    // goes first. Nothing for a group that is ready; a group that failed is tried again.
    virtual void request(const std::string& name) = 0;

    // Called when a group becomes ready (`ok` true) or an attempt at it failed (`ok`
    // false; a service keeps trying a failed group, with back-off, while it is wanted).
    using Listener = std::function<void(const std::string& name, bool ok)>;
    // Returns an id for unlisten (never 0). A listener may unlisten itself or others from
    // inside a call; those removed are not called any more.
    int listen(Listener listener);
    void unlisten(int id);

    // The groups the screen `screen` needs before it starts, from the manifest (the key of
    // its `screens` table, such as "face-spa"); empty for a screen the manifest does not
    // name or without a manifest. Read through the file store the first time it is asked.
    std::vector<std::string> screenGroups(const std::string& screen);
    // Every group of the screen is ready. The default service answers true at once.
    virtual bool screenReady(const std::string& screen);
    // Asks for the screen's missing groups so that they come in before anything asked
    // earlier, in the manifest's order (the groups every road to it passes, its own last).
    virtual void requestScreen(const std::string& screen);

protected:
    // Tells every listener (in the order they listened).
    void notify(const std::string& name, bool ok);

private:
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 1;
    bool manifestRead_ = false;
    std::vector<std::pair<std::string, std::vector<std::string>>> screens_;
};

// The service in use: the host's, or the default (every group ready).
AssetGroups& assetGroups();
// Installs `groups` (nullptr: the default again). The Host does this from its description.
void setAssetGroups(std::unique_ptr<AssetGroups> groups);
// Counts the services installed so far: a holder of a listener id compares it before it
// unlistens, as the service it listened to may be gone.
uint64_t assetGroupsGeneration();

// The pack's manifest name, read through the asset roots.
constexpr const char* kAssetGroupsManifest = "groups.json";

}  // namespace eng
