// The local file store in a folder it shares with other programs: its sweeps remove only
// temporaries of its own name that no live writer holds and that belong to this user;
// the per-user folders follow the application's name.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "engine/file_store.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class FileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/file_store_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        for (const int fd : held_) ::close(fd);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Makes `name` in the folder as a writer does and keeps it locked until the test ends.
    void holdLocked(const std::string& name) {
        const int fd = ::open((dir_ / name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        held_.push_back(fd);
    }
    fs::path dir_;
    std::vector<int> held_;
};

// Our name with one character of the check part changed.
std::string badCheck(std::string name) {
    name.back() = name.back() == 'a' ? 'b' : 'a';
    return name;
}

// Our temporary of one file, renamed as if it were another file's: the check fails.
std::string otherBase(const std::string& name) { return ".b.txt" + name.substr(std::string(".a.txt").size()); }

}  // namespace

TEST_F(FileStoreTest, TemporaryNamesAreTheStoresOwn) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string n = eng::localTemporaryName("settings.txt");
        EXPECT_EQ(n.rfind(".settings.txt.tmp-", 0), 0u) << n;
        EXPECT_TRUE(eng::isLocalTemporaryName(n)) << n;
        EXPECT_FALSE(eng::isLocalTemporaryName(badCheck(n))) << n;
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_FALSE(eng::isLocalTemporaryName(otherBase(eng::localTemporaryName("a.txt"))));
    for (const char* foreign : {".settings.txt.tmp-Ab12Cd", ".x.tmp-AbCdEfGh-123456", ".tmp-AbCdEfGh-123456",
                                "settings.txt", ""})
        EXPECT_FALSE(eng::isLocalTemporaryName(foreign)) << foreign;
}

// A sweep of a folder shared with other programs: only our free temporaries go.
TEST_F(FileStoreTest, ASweepRemovesOnlyTheStoresOwnFreeTemporaries) {
    struct Case {
        std::string name;
        enum { Free, Locked, Folder, Link, OtherUser } kind;
        bool kept;
    };
    std::vector<Case> cases = {
        {eng::localTemporaryName("settings.txt"), Case::Free, false},  // a killed writer's
        {eng::localTemporaryName("Image_Save.png"), Case::Free, false},
        {eng::localTemporaryName("settings.txt"), Case::Locked, true},  // a live writer's
        {eng::localTemporaryName("a.txt"), Case::Folder, true},
        {eng::localTemporaryName("a.txt"), Case::Link, true},
        {eng::localTemporaryName("b.txt"), Case::OtherUser, true},  // another user's, free
        {".settings.txt.tmp-Ab12Cd", Case::Free, true},  // another program's, in the common form
        {".notes.tmp-AbCdEfGh-123456", Case::Free, true},
        {badCheck(eng::localTemporaryName("settings.txt")), Case::Free, true},
        {otherBase(eng::localTemporaryName("a.txt")), Case::Free, true},
        {"settings.txt", Case::Free, true},
    };
#if defined(__EMSCRIPTEN__)
    // The browser's runtime has neither locks between descriptors nor users.
    cases.erase(std::remove_if(cases.begin(), cases.end(),
                               [](const Case& c) { return c.kind == Case::Locked || c.kind == Case::OtherUser; }),
                cases.end());
#endif
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        const fs::path p = dir_ / c.name;
        switch (c.kind) {
            case Case::Free: writeText(p, "left"); break;
            case Case::Locked: holdLocked(c.name); break;
            case Case::Folder: fs::create_directory(p); break;
            case Case::Link:
                writeText(dir_ / "target", "t");
                fs::create_symlink(dir_ / "target", p);
                break;
            case Case::OtherUser:
                writeText(p, "theirs");
                if (root) {
                    ASSERT_EQ(::chown(p.c_str(), 4242, 4242), 0);
                }
                break;
        }
    }
    eng::LogCapture log;
    eng::fileStore().sweepTemporaries(dir_.string());
    for (const Case& c : cases) {
        if (c.kind == Case::OtherUser && !root) continue;  // it is ours then
        EXPECT_EQ(fs::symlink_status(dir_ / c.name).type() != fs::file_type::not_found, c.kept) << c.name;
    }
    EXPECT_TRUE(fs::exists(dir_ / "target"));
    EXPECT_EQ(log.count("removed 2 temporary files"), 1u);
}

// Before a path's first write the writer removes the free temporaries of that path only,
// of its own name only; the write itself leaves none.
TEST_F(FileStoreTest, TheFirstWriteSweepsOnlyItsOwnTemporaries) {
    const std::string killed = eng::localTemporaryName("settings.txt");
    const std::string otherFile = eng::localTemporaryName("other.txt");
    const std::string foreign = ".settings.txt.tmp-Ab12Cd";
    for (const std::string& n : {killed, otherFile, foreign}) writeText(dir_ / n, "left");
    std::string error;
    ASSERT_TRUE(eng::fileStore().writeAtomic((dir_ / "settings.txt").string(), "v=1\n", 4, &error)) << error;
    EXPECT_FALSE(fs::exists(dir_ / killed));
    EXPECT_TRUE(fs::exists(dir_ / otherFile));
    EXPECT_TRUE(fs::exists(dir_ / foreign));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"settings.txt", otherFile, foreign}));
}

// The per-user folders are the application's: named by the host, XDG's variables when
// absolute, else under HOME; none without a usable name.
TEST_F(FileStoreTest, UserFoldersFollowTheApplicationsName) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{"HOME", {}}, {"XDG_DATA_HOME", {}}, {"XDG_CACHE_HOME", {}}};
    for (Saved& s : saved)
        if (const char* v = std::getenv(s.name)) s.value = v;
    const std::string home = dir_.string() + "/home";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_.string() + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: ignored
    {
        auto store = eng::localFileStore("my-app");
        EXPECT_EQ(store->userDataDir(), dir_.string() + "/data/my-app");
        EXPECT_EQ(store->userCacheDir(), home + "/.cache/my-app");
    }
    {
        eng::LogCapture log;
        auto store = eng::localFileStore("");
        EXPECT_EQ(store->userDataDir(), "");
        EXPECT_EQ(store->userCacheDir(), "");
        EXPECT_TRUE(log.lines().empty());
    }
    for (const char* bad : {"a/b", ".", "..", "tab\there"}) {
        eng::LogCapture log;
        auto store = eng::localFileStore(bad);
        EXPECT_EQ(store->userDataDir(), "") << bad;
        EXPECT_EQ(store->userCacheDir(), "") << bad;
        EXPECT_EQ(log.count("no folder name"), 1u) << bad;
    }
#if defined(__GLIBC__)
    // No host set a store: the folders are named after this program, not any application's.
    eng::setFileStore(nullptr);
    EXPECT_EQ(eng::fileStore().userDataDir(), dir_.string() + "/data/" + program_invocation_short_name);
#endif
    for (const Saved& s : saved) {
        if (s.value) ::setenv(s.name, s.value->c_str(), 1);
        else ::unsetenv(s.name);
    }
}
