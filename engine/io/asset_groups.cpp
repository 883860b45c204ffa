// The readiness of the pack's file groups: the listeners, the screens' table read from the
// manifest, and the default service for hosts that have every file on the device.
#include "engine/asset_groups.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/log.h"

namespace eng {

AssetGroups::~AssetGroups() = default;

int AssetGroups::listen(Listener listener) {
    const int id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
}

void AssetGroups::unlisten(int id) {
    for (Entry& e : listeners_)
        if (e.id == id) e.listener = nullptr;  // emptied, not erased: notify may be walking the list
}

void AssetGroups::notify(const std::string& name, bool ok) {
    // Listeners added during the walk wait for the next notification; removed ones are
    // skipped. A copy of each listener is called, so one that unlistens itself stays whole.
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n && i < listeners_.size(); ++i) {
        if (!listeners_[i].listener) continue;
        Listener call = listeners_[i].listener;
        call(name, ok);
    }
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const Entry& e) { return !e.listener; }),
                     listeners_.end());
}

std::vector<std::string> AssetGroups::screenGroups(const std::string& screen) {
    if (!manifestRead_) {
        manifestRead_ = true;
        if (!assets::exists(kAssetGroupsManifest)) {
            ENG_LOGW("asset groups: the pack has no %s; every screen is taken as ready", kAssetGroupsManifest);
        } else if (std::optional<std::string> text = assets::read(kAssetGroupsManifest)) {
            const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
            const auto screens = doc.is_object() ? doc.find("screens") : doc.end();
            if (!doc.is_object() || screens == doc.end() || !screens->is_object()) {
                ENG_LOGE("asset groups: %s has no table of screens", kAssetGroupsManifest);
            } else {
                for (auto it = screens->begin(); it != screens->end(); ++it) {
                    std::vector<std::string> groups;
                    if (it.value().is_array())
                        for (const nlohmann::json& g : it.value())
                            if (g.is_string()) groups.push_back(g.get<std::string>());
                    screens_.emplace_back(it.key(), std::move(groups));
                }
            }
        }
    }
    for (const auto& s : screens_)
        if (s.first == screen) return s.second;
    return {};
}

bool AssetGroups::screenReady(const std::string& screen) {
    for (const std::string& g : screenGroups(screen))
        if (!ready(g)) return false;
    return true;
}

void AssetGroups::requestScreen(const std::string& screen) {
    // The newest request goes first, so asking from the last listed (the screen's own) to
    // the first leaves the missing groups queued in the manifest's order - what every
    // road to the screen passes, then its own - ahead of everything asked before.
    const std::vector<std::string> groups = screenGroups(screen);
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        if (!ready(*it)) request(*it);
}

namespace {

// Every file is on the device.
class AllReady final : public AssetGroups {
public:
    bool ready(const std::string&) override { return true; }
    void request(const std::string&) override {}
    bool screenReady(const std::string&) override { return true; }
    void requestScreen(const std::string&) override {}
};

std::unique_ptr<AssetGroups>& installed() {
    static std::unique_ptr<AssetGroups> g;
    return g;
}

}  // namespace

AssetGroups& assetGroups() {
    std::unique_ptr<AssetGroups>& g = installed();
    if (!g) g = std::make_unique<AllReady>();
    return *g;
}

namespace {
uint64_t g_generation = 0;
}

void setAssetGroups(std::unique_ptr<AssetGroups> groups) {
    installed() = std::move(groups);
    ++g_generation;
}

uint64_t assetGroupsGeneration() { return g_generation; }

}  // namespace eng
