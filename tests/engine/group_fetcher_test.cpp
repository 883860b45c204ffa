// The fetching asset groups: the manifest's order one at a time, a request first, a failure
// tried again after its back-off while the others go on, answers at once or later.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/group_fetcher.h"

namespace {

// Records each fetch and keeps its answer for the test to give.
class HeldTransport final : public eng::GroupTransport {
public:
    void fetch(const eng::GroupInfo& group, std::function<void(bool)> done) override {
        started.push_back(group.name);
        if (answerAtOnce) {
            done(answerAtOnce(group.name));
            return;
        }
        pending = std::move(done);
    }
    void answer(bool ok) {
        auto done = std::move(pending);
        pending = nullptr;
        ASSERT_TRUE(done) << "no fetch running";
        done(ok);
    }
    std::vector<std::string> started;
    std::function<void(bool)> pending;
    std::function<bool(const std::string&)> answerAtOnce;
};

std::vector<eng::GroupInfo> groupsNamed(std::vector<std::string> names) {
    std::vector<eng::GroupInfo> out;
    for (std::string& n : names) out.push_back({std::move(n), {}});
    return out;
}

struct Fetching : ::testing::Test {
    void make(std::vector<std::string> ready = {}) {
        auto t = std::make_unique<HeldTransport>();
        transport = t.get();
        fetcher = std::make_unique<eng::GroupFetcher>(groupsNamed({"title", "selection", "makeup", "dress-up"}),
                                                      std::move(t), std::move(ready));
        fetcher->listen([this](const std::string& n, bool ok) { heard.push_back(n + (ok ? "+" : "-")); });
    }
    HeldTransport* transport = nullptr;
    std::unique_ptr<eng::GroupFetcher> fetcher;
    std::vector<std::string> heard;
};

TEST_F(Fetching, OneAtATimeInTheManifestsOrderARequestFirst) {
    make({"selection"});
    EXPECT_TRUE(fetcher->ready("selection")) << "on the device already";
    EXPECT_TRUE(fetcher->ready("not in the manifest"));
    EXPECT_TRUE(transport->started.empty()) << "nothing before start";
    fetcher->start();
    EXPECT_EQ(transport->started, std::vector<std::string>{"title"});
    fetcher->request("dress-up");
    fetcher->request("title");  // being fetched: stays one fetch
    EXPECT_EQ(transport->started.size(), 1u) << "one at a time";
    EXPECT_FALSE(fetcher->ready("title"));
    transport->answer(true);
    EXPECT_TRUE(fetcher->ready("title"));
    transport->answer(true);
    transport->answer(true);
    EXPECT_EQ(transport->started, (std::vector<std::string>{"title", "dress-up", "makeup"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"title+", "dress-up+", "makeup+"}));
    EXPECT_EQ(fetcher->fetching(), "");
    EXPECT_TRUE(fetcher->ready("makeup"));
}

TEST_F(Fetching, AFailedGroupIsTriedAgainAfterItsBackOffWhileTheOthersGoOn) {
    make({"title", "selection", "dress-up"});
    fetcher->start();
    ASSERT_EQ(fetcher->fetching(), "makeup");
    transport->answer(false);
    EXPECT_EQ(heard, std::vector<std::string>{"makeup-"});
    EXPECT_EQ(fetcher->failures("makeup"), 1);
    EXPECT_EQ(fetcher->fetching(), "") << "not again before its back-off";
    fetcher->request("makeup");
    EXPECT_EQ(fetcher->fetching(), "") << "a request does not skip the back-off";
    fetcher->advance(eng::GroupFetcher::backoff(1) - 0.01);
    EXPECT_EQ(fetcher->fetching(), "");
    fetcher->advance(0.02);
    EXPECT_EQ(fetcher->fetching(), "makeup");
    transport->answer(false);
    fetcher->advance(eng::GroupFetcher::backoff(1) + 0.01);
    EXPECT_EQ(fetcher->fetching(), "") << "the second back-off is longer";
    fetcher->advance(eng::GroupFetcher::backoff(2));
    ASSERT_EQ(fetcher->fetching(), "makeup");
    transport->answer(true);
    EXPECT_TRUE(fetcher->ready("makeup"));
    EXPECT_EQ(fetcher->failures("makeup"), 0);
    EXPECT_EQ(transport->started.size(), 3u);
}

TEST_F(Fetching, TheOthersAreFetchedWhileAFailedOneWaits) {
    make({"title", "selection"});
    fetcher->start();
    transport->answer(false);  // makeup
    EXPECT_EQ(fetcher->fetching(), "dress-up");
    transport->answer(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"makeup-", "dress-up+"}));
}

TEST_F(Fetching, AnswersGivenAtOnceTakeEachGroupInTurn) {
    make();
    int cuts = 0;
    transport->answerAtOnce = [&](const std::string& n) { return n != "selection" || cuts++ > 0; };
    fetcher->start();
    EXPECT_EQ(transport->started, (std::vector<std::string>{"title", "selection", "makeup", "dress-up"}));
    EXPECT_FALSE(fetcher->ready("selection"));
    fetcher->advance(1.0);
    EXPECT_TRUE(fetcher->ready("selection"));
    EXPECT_EQ(heard.back(), "selection+");
}

TEST(GroupBackoff, DoublesFromOneSecondToHalfAMinute) {
    EXPECT_EQ(eng::GroupFetcher::backoff(1), 1.0);
    EXPECT_EQ(eng::GroupFetcher::backoff(2), 2.0);
    EXPECT_EQ(eng::GroupFetcher::backoff(5), 16.0);
    EXPECT_EQ(eng::GroupFetcher::backoff(6), 30.0);
    EXPECT_EQ(eng::GroupFetcher::backoff(60), 30.0);
}

TEST(GroupManifest, ReadsTheGroupsInOrderWithTheirFiles) {
    const auto groups = eng::parseGroupManifest(R"({"format": 1, "groups": [
        {"name": "title", "files": [{"name": "a.png", "bytes": 12, "sha256": "ab"}]},
        {"name": "makeup", "files": []}], "screens": {}})");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[0].name, "title");
    ASSERT_EQ((*groups)[0].files.size(), 1u);
    EXPECT_EQ((*groups)[0].files[0].name, "a.png");
    EXPECT_EQ((*groups)[0].files[0].bytes, 12u);
    EXPECT_EQ((*groups)[0].files[0].sha256, "ab");
    EXPECT_EQ((*groups)[1].name, "makeup");
    for (const char* bad : {"", "[]", "{\"groups\": 3}", "{\"groups\": [{\"files\": []}]}",
                            "{\"groups\": [{\"name\": \"t\", \"files\": [{\"bytes\": 1}]}]}"})
        EXPECT_FALSE(eng::parseGroupManifest(bad)) << bad;
}

}  // namespace
