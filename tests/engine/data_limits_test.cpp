// Hostile data files against the readers' bounds: what a parse may build (peak resident
// size measured in a child process, so it is the parse's own), and how many log lines a
// flood of faults writes (one per kind per file per run).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/particles.h"
#include "engine/plist.h"
#include "engine/skeleton.h"

namespace {

struct ChildRun {
    bool loaded = false;
    long growthKb = 0;  // peak resident size during the load, above the peak before it
    size_t lines = 0;
    char firstLine[200] = {};
};

long peakKb() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Runs `load` (true when it loaded) in a child process and reports what it took.
ChildRun inChild(const std::function<bool()>& load) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildRun r;
        const long before = peakKb();
        {
            eng::LogCapture log;
            r.loaded = load();
            r.lines = log.lines().size();
            if (!log.lines().empty()) std::snprintf(r.firstLine, sizeof r.firstLine, "%s", log.lines()[0].text.c_str());
        }
        r.growthKb = peakKb() - before;
        const ssize_t n = ::write(fds[1], &r, sizeof r);
        _exit(n == sizeof r ? 0 : 1);
    }
    close(fds[1]);
    ChildRun r;
    EXPECT_EQ(read(fds[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return r;
}

std::string repeated(const std::string& head, const std::string& item, size_t n, const std::string& tail) {
    std::string s;
    s.reserve(head.size() + item.size() * n + tail.size());
    s += head;
    for (size_t i = 0; i < n; ++i) s += item;
    s += tail;
    return s;
}

}  // namespace

// A large document builds about 16 bytes a value; one past the limits is refused with one
// line before anything is built.
TEST(DataLimits, PropertyListMemoryStaysWithinAFewTimesTheText) {
    const std::string million = repeated("<plist><array>", "<true/>", 1000000, "</array></plist>");
    const ChildRun ok = inChild([&] { return eng::plist::parse(million, "big").has_value(); });
    EXPECT_TRUE(ok.loaded);
    EXPECT_EQ(ok.lines, 0u);
#if ENGINE_SANITIZE
    // The sanitizer's allocator holds freed blocks in quarantine, so the reader's scan
    // record, freed as values are built, still counts towards the peak there.
    constexpr long kTimesTheText = 4;
#else
    constexpr long kTimesTheText = 3;
#endif
    EXPECT_LE(ok.growthKb * 1024, kTimesTheText * static_cast<long>(million.size())) << ok.growthKb << " KB";

    const std::string tooMany = repeated("<plist><array>", "<array/>", eng::plist::kMaxValues + 1, "</array></plist>");
    const ChildRun refused = inChild([&] { return eng::plist::parse(tooMany, "big").has_value(); });
    EXPECT_FALSE(refused.loaded);
    EXPECT_EQ(refused.lines, 1u);
    EXPECT_EQ(std::string(refused.firstLine), "big: property list refused: more than 4194304 values");
    EXPECT_LT(refused.growthKb, 4 * 1024);

    // A dictionary is asked for: an array root is refused at its first tag.
    const ChildRun notDict = inChild([&] { return eng::plist::parseDict(million, "big").has_value(); });
    EXPECT_FALSE(notDict.loaded);
    EXPECT_EQ(std::string(notDict.firstLine), "big: property list root is not a dictionary");
    EXPECT_LT(notDict.growthKb, 4 * 1024);
}

TEST(DataLimits, SkeletonJsonPastItsValueCountIsRefusedBeforeItIsBuilt) {
    // 2,000,001 empty bones: the DOM alone would take well over 100 MB.
    const std::string json = repeated("{\"bones\":[", "{},", eng::SkeletonData::kMaxJsonValues, "{}]}");
    const ChildRun r = inChild([&] { return eng::SkeletonData::parse(json, 1, "huge.json") != nullptr; });
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(r.lines, 1u);
    EXPECT_EQ(std::string(r.firstLine), "skeleton 'huge.json': more than 2000000 JSON values; nothing is loaded");
    // The JSON reader keeps the text of a run of punctuation (about the text's size, more
    // under the sanitizers' allocator); the values themselves (some 80 bytes each, 160 MB)
    // are never built.
    EXPECT_LT(r.growthKb * 1024, static_cast<long>(8 * json.size())) << r.growthKb << " KB";
}

// Floods: a file with many faults of one kind writes one line with a count, and loading it
// again in the same run writes nothing more.
TEST(DataLimits, FaultFloodsAreOneLinePerKindPerFilePerRun) {
    eng::FaultLog::forgetReported();
    eng::LogCapture log;
    const std::string unnamed = repeated("{\"bones\":[{\"name\":\"root\"},", "{\"x\":1},", 100000, "{}]}");
    for (int load = 0; load < 3; ++load) EXPECT_TRUE(eng::SkeletonData::parse(unnamed, 1, "unnamed.json"));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.count("skeleton 'unnamed.json': a bone without a name is skipped (100001 times)"), 1u);

    // A particle template with every number still a marker.
    log.clear();
    std::string tpl = "<plist><dict><key>maxParticles</key><integer>10</integer>";
    for (const char* key : {"angle", "speed", "gravityx", "gravityy", "particleLifespan", "startParticleSize",
                            "finishParticleSize", "startColorRed", "startColorGreen", "startColorBlue"})
        tpl += std::string("<key>") + key + "</key><real>__" + key + "__</real>";
    tpl += "</dict></plist>";
    for (int load = 0; load < 3; ++load) {
        const auto dict = eng::plist::parseDict(tpl, "template.plist");
        ASSERT_TRUE(dict);
        EXPECT_TRUE(eng::particles::parseConfig(*dict, "template.plist"));
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "particles: template.plist: a key holds no number; its default is used: \"particleLifespan\" "
              "('__particleLifespan__') (10 times)");

    // A malformed list asked for at every burst.
    log.clear();
    for (int load = 0; load < 50; ++load) EXPECT_FALSE(eng::plist::parse("<plist><dict><key>a</key></dict></plist>", "burst.plist"));
    EXPECT_EQ(log.lines().size(), 1u);
}
