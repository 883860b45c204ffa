// The asset groups' readiness: the default has every group ready, a host's service is
// attached and given back with the host, the screens' groups are read from the pack's
// manifest through the file store, a screen's missing groups are asked for so that they
// come in first in the manifest's order, listeners may leave while being told, and the
// pack's own manifest lists the groups in the order a child meets the screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "controlled_groups.h"
#include "engine/asset_groups.h"
#include "engine/host.h"

namespace {

using salon::testing::ControlledGroups;
namespace fs = std::filesystem;

// A pack folder holding only `manifest` as groups.json (none when empty); removed after.
class Pack {
public:
    explicit Pack(const std::string& manifest) {
        char tmpl[] = "/tmp/salon-groups-XXXXXX";
        const char* d = mkdtemp(tmpl);
        dir = d ? d : "";
        if (!manifest.empty()) std::ofstream(dir + "/groups.json") << manifest;
    }
    ~Pack() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    std::string dir;
};

// A host on `pack` with `groups` as its service (kept as a pointer for the test).
std::unique_ptr<eng::Host> hostWith(const Pack& pack, std::unique_ptr<ControlledGroups> groups) {
    eng::HostDesc d;
    d.assetRoots = {pack.dir};
    d.writableDir = pack.dir + "/data";
    d.assetGroups = std::move(groups);
    return std::make_unique<eng::Host>(std::move(d));
}

const char* kManifest = R"({"format": 1, "groups": [],
  "screens": {"title": ["title"], "makeup": ["title", "selection", "activities", "makeup"], "bad": 7}})";

TEST(GroupReadiness, TheDefaultHasEveryScreenReadyAndTheHostGivesItsServiceBack) {
    EXPECT_TRUE(eng::assetGroups().ready("makeup"));
    EXPECT_TRUE(eng::assetGroups().screenReady("makeup"));
    Pack pack(kManifest);
    auto groups = std::make_unique<ControlledGroups>(std::set<std::string>{"makeup"});
    ControlledGroups* g = groups.get();
    {
        auto host = hostWith(pack, std::move(groups));
        EXPECT_EQ(&eng::assetGroups(), g);
        EXPECT_FALSE(eng::assetGroups().screenReady("makeup"));
        EXPECT_TRUE(eng::assetGroups().screenReady("title"));
    }
    // (Not its address: the default may be made where the host's service was.)
    EXPECT_EQ(dynamic_cast<ControlledGroups*>(&eng::assetGroups()), nullptr) << "the host's service goes with the host";
    EXPECT_TRUE(eng::assetGroups().screenReady("makeup"));
}

TEST(GroupReadiness, AScreensMissingGroupsAreAskedForSoThatTheyComeInManifestOrder) {
    Pack pack(kManifest);
    auto groups = std::make_unique<ControlledGroups>(std::set<std::string>{"selection", "makeup"});
    ControlledGroups* g = groups.get();
    auto host = hostWith(pack, std::move(groups));
    EXPECT_EQ(g->screenGroups("makeup"), (std::vector<std::string>{"title", "selection", "activities", "makeup"}));
    EXPECT_TRUE(g->screenGroups("bad").empty()) << "a screen entry that is no list names no group";
    EXPECT_TRUE(g->screenGroups("nowhere").empty());
    g->requestScreen("makeup");
    // The newest request goes first: the last asked ("selection") is fetched first.
    EXPECT_EQ(g->requests, (std::vector<std::string>{"makeup", "selection"}));
}

TEST(GroupReadiness, WithoutAManifestEveryScreenIsReady) {
    Pack pack("");
    auto groups = std::make_unique<ControlledGroups>(std::set<std::string>{"makeup"});
    ControlledGroups* g = groups.get();
    auto host = hostWith(pack, std::move(groups));
    EXPECT_TRUE(g->screenReady("makeup"));
    Pack broken("{not json");
    auto again = std::make_unique<ControlledGroups>(std::set<std::string>{"makeup"});
    ControlledGroups* b = again.get();
    host.reset();  // one host at a time
    host = hostWith(broken, std::move(again));
    EXPECT_TRUE(b->screenReady("makeup"));
}

TEST(GroupReadiness, ListenersHearEveryChangeAndMayLeaveWhileBeingTold) {
    ControlledGroups g({"a", "b"});
    std::vector<std::string> heard;
    int second = 0;
    const int first = g.listen([&](const std::string& name, bool ok) {
        heard.push_back("1:" + name + (ok ? "+" : "-"));
        g.unlisten(first);
        g.unlisten(second);  // removed before its turn: not told
    });
    second = g.listen([&](const std::string& name, bool) { heard.push_back("2:" + name); });
    const int third = g.listen([&](const std::string& name, bool ok) { heard.push_back("3:" + name + (ok ? "+" : "-")); });
    EXPECT_NE(first, 0);
    g.fail("a");
    g.arrive("b");
    g.unlisten(third);
    g.arrive("a");
    EXPECT_EQ(heard, (std::vector<std::string>{"1:a-", "3:a-", "3:b+"}));
    EXPECT_TRUE(g.ready("a"));
    EXPECT_TRUE(g.ready("b"));
}

// The pack's own manifest, in the order a host fetches it: a screen's groups before it,
// and every activity the selection's tiles open before any screen behind one of them (a
// child meets the four tiles first; the hair styling is a level deeper).
TEST(PackFetchOrder, TheTilesScreensComeBeforeTheScreensBehindThem) {
    std::ifstream in(std::string(SALON_ASSET_PACK_DIR) + "/groups.json");
    ASSERT_TRUE(in) << "no groups.json in " << SALON_ASSET_PACK_DIR;
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object() && doc.contains("groups") && doc.contains("screens"));
    std::map<std::string, size_t> at;
    for (const auto& g : doc["groups"]) at.emplace(g["name"].get<std::string>(), at.size());
    std::set<std::string> own;  // each screen's own group
    for (const auto& [screen, list] : doc["screens"].items()) own.insert(list.back().get<std::string>());
    std::vector<std::string> tiles, behind;
    for (const auto& [screen, list] : doc["screens"].items()) {
        const std::string mine = list.back().get<std::string>();
        std::set<std::string> road;  // the screens passed on the way
        for (const auto& g : list) {
            const std::string n = g.get<std::string>();
            ASSERT_TRUE(at.count(n)) << screen << " needs " << n << ", which is not a group";
            EXPECT_LE(at[n], at[mine]) << screen << ": " << n << " is fetched after the screen's own group";
            if (n != mine && own.count(n)) road.insert(n);
        }
        if (!road.count("selection")) continue;
        (road == std::set<std::string>{"title", "selection"} ? tiles : behind).push_back(mine);
    }
    ASSERT_EQ(tiles.size(), 4u) << "the selection's four tiles";
    ASSERT_FALSE(behind.empty());
    for (const auto& t : tiles)
        for (const auto& b : behind) EXPECT_LT(at[t], at[b]) << t << " (a tile) is fetched after " << b;
}

}  // namespace
