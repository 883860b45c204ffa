// The fetching asset groups: the manifest's order one at a time, a request first (cutting
// in on a group nobody waits for, which resumes after it), a failure tried again after its
// back-off while the others go on, answers at once or later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/group_fetcher.h"

namespace {

// Records each fetch and keeps its answer for the test to give; pauses when `canPause`.
class HeldTransport final : public eng::GroupTransport {
public:
    // With `answerAtOnce` set, `done` runs before this call returns, so the fetcher is re-entered
    // from inside its own call to the transport, and nothing is added to `pending`. Otherwise the
    // callback is kept until `answer` or `answerFirst` runs it.
    void fetch(const eng::GroupInfo& group, std::function<void(eng::GroupFetch)> done) override {
        started.push_back(group.name);
        if (answerAtOnce) {
            done(answerAtOnce(group.name) ? eng::GroupFetch::Ready : eng::GroupFetch::Failed);
            return;
        }
        // A paused fetch keeps its entry here until it is answered, so two entries can wait at
        // once, even two for the same group once it has been resumed.
        pending.emplace_back(group.name, std::move(done));
    }
    // Pausing does not answer the fetch. Its callback stays in `pending`, which lets a test choose
    // when the paused files settle and with what result.
    bool pause(const std::string& group) override {
        if (canPause) paused.push_back(group);
        return canPause;
    }
    // Answers the newest fetch still waiting for its answer.
    void answer(bool ok) { answer(ok ? eng::GroupFetch::Ready : eng::GroupFetch::Failed); }
    void answer(eng::GroupFetch result) {
        ASSERT_FALSE(pending.empty()) << "no fetch running";
        // The callback is moved out and its entry removed before it runs, because `done` may start
        // the next fetch, which appends to `pending` while this call is still under way.
        auto done = std::move(pending.back().second);
        pending.pop_back();
        done(result);
    }
    // Answers the oldest waiting fetch of `group` (a paused one whose files have settled).
    void answerFirst(const std::string& group, eng::GroupFetch result) {
        // Entries are in the order the fetches began, so for a group that was paused and then
        // resumed the first match is the paused fetch and the later one its resumption.
        auto it = std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p.first == group; });
        ASSERT_NE(it, pending.end()) << "no fetch of " << group;
        auto done = std::move(it->second);
        pending.erase(it);
        done(result);
    }
    // A resumed or retried group appears in `started` once more for each new fetch.
    std::vector<std::string> started, paused;
    std::vector<std::pair<std::string, std::function<void(eng::GroupFetch)>>> pending;
    // Left empty, answers are held for the test. When set, it gets the group's name and returns
    // true for Ready, false for Failed.
    std::function<bool(const std::string&)> answerAtOnce;
    bool canPause = true;
};

std::vector<eng::GroupInfo> groupsNamed(std::vector<std::string> names) {
    std::vector<eng::GroupInfo> out;
    for (std::string& n : names) out.push_back({std::move(n), {}});
    return out;
}

struct Fetching : ::testing::Test {
    // Builds a new fetcher and transport, so a test may call this more than once. `ready` names
    // the groups that need no fetch. `heard` is not cleared here, so a test that calls this
    // repeatedly and checks `heard` has to clear it itself.
    void make(std::vector<std::string> ready = {},
              std::vector<std::string> groups = {"title", "selection", "makeup", "dress-up"}) {
        auto t = std::make_unique<HeldTransport>();
        // The raw pointer is taken before the `unique_ptr` is moved into the fetcher, since `t` is
        // null afterwards.
        transport = t.get();
        fetcher = std::make_unique<eng::GroupFetcher>(groupsNamed(std::move(groups)), std::move(t), std::move(ready));
        fetcher->listen([this](const std::string& n, bool ok) { heard.push_back(n + (ok ? "+" : "-")); });
    }
    // Not owned: the transport is handed to the fetcher, so this pointer is good until the next
    // `make`.
    HeldTransport* transport = nullptr;
    std::unique_ptr<eng::GroupFetcher> fetcher;
    // One entry per report to the listener, in order: the group's name with "+" when it is in, "-"
    // when it failed.
    std::vector<std::string> heard;
};

TEST_F(Fetching, OneAtATimeInTheManifestsOrderARequestFirst) {
    make({"selection"});
    transport->canPause = false;  // (a request cutting in is below)
    EXPECT_TRUE(fetcher->ready("selection")) << "on the device already";
    // A name the manifest does not list counts as ready, although no fetch has been made for it.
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
    // This answers dress-up, which the request put ahead of makeup; the next call answers makeup.
    // Selection is skipped because it was ready from the start.
    transport->answer(true);
    transport->answer(true);
    EXPECT_EQ(transport->started, (std::vector<std::string>{"title", "dress-up", "makeup"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"title+", "dress-up+", "makeup+"}));
    EXPECT_EQ(fetcher->fetching(), "");
    EXPECT_TRUE(fetcher->ready("makeup"));
}

TEST_F(Fetching, AFailedGroupIsTriedAgainAfterItsBackOffWhileTheOthersGoOn) {
    // Makeup is the one group left to fetch, so an empty `fetching()` below means that it is
    // waiting out its back-off.
    make({"title", "selection", "dress-up"});
    fetcher->start();
    ASSERT_EQ(fetcher->fetching(), "makeup");
    transport->answer(false);
    EXPECT_EQ(heard, std::vector<std::string>{"makeup-"});
    EXPECT_EQ(fetcher->failures("makeup"), 1);
    EXPECT_EQ(fetcher->fetching(), "") << "not again before its back-off";
    fetcher->request("makeup");
    EXPECT_EQ(fetcher->fetching(), "") << "a request does not skip the back-off";
    // The first back-off is 1.0, so this stops at 0.99 and the next step reaches 1.01.
    fetcher->advance(eng::GroupFetcher::backoff(1) - 0.01);
    EXPECT_EQ(fetcher->fetching(), "");
    fetcher->advance(0.02);
    EXPECT_EQ(fetcher->fetching(), "makeup");
    transport->answer(false);
    // 1.01 would have been enough after the first failure but is short of the second back-off of
    // 2.0. The next advance brings the total to 3.01.
    fetcher->advance(eng::GroupFetcher::backoff(1) + 0.01);
    EXPECT_EQ(fetcher->fetching(), "") << "the second back-off is longer";
    fetcher->advance(eng::GroupFetcher::backoff(2));
    ASSERT_EQ(fetcher->fetching(), "makeup");
    transport->answer(true);
    EXPECT_TRUE(fetcher->ready("makeup"));
    // Success sets the count back to zero, so a failure count does not outlive the fetch that ends
    // it.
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
    // Selection fails the first time (0 > 0 is false) and succeeds the second (1 > 0). Other names
    // return true without touching `cuts`.
    transport->answerAtOnce = [&](const std::string& n) { return n != "selection" || cuts++ > 0; };
    // All four fetches start and finish inside this one call, each answer leading on to the next
    // group.
    fetcher->start();
    EXPECT_EQ(transport->started, (std::vector<std::string>{"title", "selection", "makeup", "dress-up"}));
    EXPECT_FALSE(fetcher->ready("selection"));
    // Exactly `backoff(1)`, so a wait counts as over when the time is reached, not just when it is
    // passed. The retry is also answered within this call.
    fetcher->advance(1.0);
    EXPECT_TRUE(fetcher->ready("selection"));
    EXPECT_EQ(heard.back(), "selection+");
}

TEST_F(Fetching, ARequestCutsInOnAGroupNobodyWaitsForWhichResumesRightAfterIt) {
    make({"title"});
    fetcher->start();
    ASSERT_EQ(fetcher->fetching(), "selection");
    fetcher->request("dress-up");
    EXPECT_EQ(transport->paused, std::vector<std::string>{"selection"});
    EXPECT_EQ(fetcher->fetching(), "dress-up") << "it goes at once, beside the paused fetch's last files";
    EXPECT_TRUE(fetcher->paused("selection"));
    transport->answerFirst("selection", eng::GroupFetch::Paused);  // its files in flight have settled
    EXPECT_TRUE(heard.empty()) << "a pause is neither in nor failed";
    EXPECT_EQ(fetcher->failures("selection"), 0);
    // The paused selection has given its answer, so the newest entry is dress-up.
    transport->answer(true);
    EXPECT_EQ(fetcher->fetching(), "selection") << "resumed right after, with no back-off and before makeup";
    EXPECT_FALSE(fetcher->paused("selection"));
    transport->answer(true);
    transport->answer(true);
    EXPECT_EQ(transport->started, (std::vector<std::string>{"selection", "dress-up", "selection", "makeup"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"dress-up+", "selection+", "makeup+"}));
    EXPECT_EQ(fetcher->pauses(), 1);
}

TEST_F(Fetching, WhatAPausedFetchSaysWhenItsLastFilesSettle) {
    // Its files in flight were its last (it is in), or one failed (a failure like any),
    // or it comes after the group was fetched again (that fetch answers instead).
    struct Case {
        eng::GroupFetch settled;
        bool resumedFirst;
        // What has been heard by the time the paused fetch answers. In the first two cases
        // dress-up is still running then, so it is not in the list.
        std::vector<std::string> heard;
        int failures;
        const char* next;  // fetched once dress-up is in and the paused fetch has answered
    } cases[] = {
        {eng::GroupFetch::Ready, false, {"selection+"}, 0, "makeup"},
        {eng::GroupFetch::Failed, false, {"selection-"}, 1, "makeup"},  // selection in its back-off
        {eng::GroupFetch::Failed, true, {"dress-up+"}, 0, "selection"},
    };
    for (const Case& c : cases) {
        heard.clear();
        make({"title"});
        fetcher->start();
        fetcher->request("dress-up");
        // Two selection entries now wait, the paused one and the resumed one. `answerFirst` picks
        // the paused one, whose failure must leave the count at 0 and the resumed fetch running.
        if (c.resumedFirst) transport->answer(true);  // dress-up in: selection fetched again
        transport->answerFirst("selection", c.settled);
        EXPECT_EQ(heard, c.heard) << static_cast<int>(c.settled) << c.resumedFirst;
        EXPECT_EQ(fetcher->failures("selection"), c.failures);
        EXPECT_EQ(fetcher->ready("selection"), c.settled == eng::GroupFetch::Ready);
        // In the resumed case dress-up is already answered, and another `answer` here would end
        // the resumed selection fetch instead.
        if (!c.resumedFirst) transport->answer(true);  // dress-up
        EXPECT_EQ(fetcher->fetching(), c.next);
    }
}

TEST_F(Fetching, NoPauseWhenTheTransportCannotOrTheRequestedGroupIsInItsBackOff) {
    make({"title"});
    transport->canPause = false;
    fetcher->start();
    fetcher->request("dress-up");
    EXPECT_EQ(fetcher->fetching(), "selection") << "runs to its end";
    transport->answer(true);
    EXPECT_EQ(fetcher->fetching(), "dress-up") << "and the request goes next";
    EXPECT_EQ(fetcher->pauses(), 0);

    // A fresh transport, so `canPause` is true again and `paused` is empty.
    make({"title", "selection"});
    fetcher->start();
    transport->answer(false);  // makeup: in its back-off
    ASSERT_EQ(fetcher->fetching(), "dress-up");
    fetcher->request("makeup");
    EXPECT_TRUE(transport->paused.empty()) << "nothing can go instead yet";
    // No second request is made: the one given during the back-off is remembered and takes effect
    // when the wait ends.
    fetcher->advance(eng::GroupFetcher::backoff(1) + 0.01);
    EXPECT_EQ(transport->paused, std::vector<std::string>{"dress-up"}) << "its back-off over, it cuts in";
    EXPECT_EQ(fetcher->fetching(), "makeup");
}

// The screens' table of a pack folder made for the test (removed after it).
struct FetchingScreens : Fetching {
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("salon-fetcher-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the roots point at it. Its `groups` can be empty because the fetcher
        // gets its groups from `make`.
        std::ofstream(dir / "groups.json") << R"({"format": 1, "groups": [], "screens": {
            "makeup": ["title", "selection", "activities", "makeup"],
            "dress-up": ["title", "selection", "activities", "dress-up"]}})";
        eng::assets::setRoots({dir.string()});
        make({"title", "selection"}, {"title", "selection", "activities", "makeup", "dress-up"});
    }
    void TearDown() override {
        // The roots outlive the fixture, so they are reset before the folder they name is deleted.
        eng::assets::setRoots({});
        std::error_code ec;
        // The `error_code` overload reports a failed removal through `ec` instead of throwing out
        // of the teardown.
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

TEST_F(FetchingScreens, AScreensOwnGroupsAreNotPausedForEachOtherButAnotherTileGoesFirst) {
    fetcher->start();
    ASSERT_EQ(fetcher->fetching(), "activities");
    fetcher->requestScreen("makeup");
    EXPECT_TRUE(transport->paused.empty()) << "the fetch under way is one the screen needs";
    transport->answer(true);
    EXPECT_EQ(fetcher->fetching(), "makeup");
    // Another tile: makeup is no longer waited for.
    fetcher->requestScreen("dress-up");
    // Makeup is not in the dress-up screen's list, and the other groups in that list are already
    // in, so dress-up is the one to fetch.
    EXPECT_EQ(transport->paused, std::vector<std::string>{"makeup"});
    EXPECT_EQ(fetcher->fetching(), "dress-up");
    transport->answer(true);
    // Makeup is fetched again although its paused fetch has not answered yet, so the resumption
    // does not wait for that answer.
    EXPECT_EQ(fetcher->fetching(), "makeup");
    EXPECT_EQ(heard, (std::vector<std::string>{"activities+", "dress-up+"}));
}

TEST(GroupBackoff, DoublesFromOneSecondToHalfAMinute) {
    EXPECT_EQ(eng::GroupFetcher::backoff(1), 1.0);
    EXPECT_EQ(eng::GroupFetcher::backoff(2), 2.0);
    EXPECT_EQ(eng::GroupFetcher::backoff(5), 16.0);
    // Doubling would give 32 here, so this is the first count held at the limit of 30. The count
    // of 60 checks that the limit still holds where plain doubling would be enormous.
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
    // Among these are a top level that is an array, `groups` as a number, a group without a name
    // and a file entry without one. One bad entry makes the whole result false, not just that
    // entry dropped.
    for (const char* bad : {"", "[]", "{\"groups\": 3}", "{\"groups\": [{\"files\": []}]}",
                            "{\"groups\": [{\"name\": \"t\", \"files\": [{\"bytes\": 1}]}]}"})
        EXPECT_FALSE(eng::parseGroupManifest(bad)) << bad;
}

}  // namespace
