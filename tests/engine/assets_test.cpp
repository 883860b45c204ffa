// Asset lookup: safe names, root order, links that escape a root, the missing list, the
// writable directory (made on demand, swept of what killed writers left) and atomic
// writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/file_store.h"
#include "engine/log.h"

namespace fs = std::filesystem;
namespace assets = eng::assets;

namespace {

void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/assets_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = fs::canonical(tmpl).string();
        pack_ = dir_ + "/pack";
        src_ = dir_ + "/src";
        fs::create_directories(pack_);
        fs::create_directories(src_);
        assets::setRoots({pack_, src_});
        assets::clearMissing();
    }
    void TearDown() override {
        assets::setRoots({});
        assets::clearMissing();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_, pack_, src_;
};

}  // namespace

TEST(AssetNames, SafeAndUnsafe) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Play.png", true},
        {"Hair Style (1).png", true},
        {"sub/dir/Face (copy) 2.plist", true},
        {"./x.png", true},
        {"..hidden..png", true},
        {"a..b/c", true},
        {"", false},
        {"/etc/passwd", false},
        {"../x", false},
        {"..", false},
        {"a/../../x", false},
        {"a/..", false},
        {"a/../b", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(assets::isSafeName(name), safe) << "'" << name << "'";
}

TEST_F(AssetsTest, RootsAreSearchedInOrder) {
    writeText(pack_ + "/both.txt", "pack");
    writeText(src_ + "/both.txt", "src");
    writeText(src_ + "/only src (1).txt", "src only");
    writeText(src_ + "/deep/er/file name.txt", "deep");
    eng::LogCapture log;
    EXPECT_EQ(assets::read("both.txt"), "pack");
    EXPECT_EQ(assets::read("only src (1).txt"), "src only");
    EXPECT_EQ(assets::read("deep/er/file name.txt"), "deep");
    EXPECT_EQ(assets::resolve("both.txt"), pack_ + "/both.txt");
    EXPECT_TRUE(log.lines().empty());
    assets::setRoots({src_, pack_});
    EXPECT_EQ(assets::read("both.txt"), "src");
    // A directory is not an asset.
    EXPECT_FALSE(assets::exists("deep"));
}

TEST_F(AssetsTest, RefusedAndMissingNamesLogOnceAndAreListed) {
    writeText(dir_ + "/secret.txt", "outside");
    writeText(src_ + "/real.txt", "inside");
    fs::create_symlink(dir_ + "/secret.txt", src_ + "/escape.txt");
    fs::create_symlink(dir_, src_ + "/up");
    fs::create_symlink("real.txt", src_ + "/alias.txt");  // stays inside: allowed
    const std::vector<std::pair<std::string, const char*>> refused = {
        {"../secret.txt", "refused"},        {"/etc/passwd", "refused"},    {"a/../../secret.txt", "refused"},
        {"escape.txt", "outside its root"},  {"up/secret.txt", "outside"},  {"nothing here.png", "not found"},
        {"", "refused"},
        // Names come from data files: quoted, with what a terminal acts on escaped, cut short.
        {"\x1b]0;owned\x07.png", "'\\x1B]0;owned\\x07.png' not found"},
        {"../\x1b[2J", "'../\\x1B[2J' refused"},
        {std::string(5000, 'n'), "...' (5000 bytes) not found"},
    };
    for (const auto& [name, reason] : refused) {
        eng::LogCapture log;
        EXPECT_FALSE(assets::read(name).has_value()) << name;
        ASSERT_EQ(log.lines().size(), 1u) << name;
        EXPECT_TRUE(log.contains(reason)) << name << ": " << log.lines()[0].text;
        EXPECT_LT(log.lines()[0].text.size(), 300u);
        for (char c : log.lines()[0].text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << log.lines()[0].text;
        EXPECT_FALSE(assets::exists(name)) << name;
    }
    EXPECT_EQ(assets::read("alias.txt"), "inside");
    // Each name once, in the order asked; exists() is a quiet probe and adds nothing.
    EXPECT_FALSE(assets::exists("probe only"));
    std::vector<std::string> expected;
    for (const auto& r : refused) expected.push_back(r.first);
    EXPECT_EQ(assets::missing(), expected);
    assets::read("nothing here.png");
    EXPECT_EQ(assets::missing().size(), expected.size());
    assets::clearMissing();
    EXPECT_TRUE(assets::missing().empty());
}

TEST_F(AssetsTest, WritableDirFollowsXdgAndIsCreatedOnDemand) {
    eng::setFileStore(eng::localFileStore("salon"));
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::string saved = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", (dir_ + "/xdg").c_str(), 1);
    assets::setWritableDir("");
    EXPECT_EQ(assets::writableDir(), dir_ + "/xdg/salon");
    EXPECT_TRUE(fs::is_directory(dir_ + "/xdg/salon"));
    EXPECT_EQ(assets::writablePath("Image_Save.png"), dir_ + "/xdg/salon/Image_Save.png");

    // A relative XDG_DATA_HOME is ignored: HOME/.local/share is used.
    ::setenv("XDG_DATA_HOME", "relative", 1);
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", (dir_ + "/home").c_str(), 1);
    assets::setWritableDir("");
    EXPECT_EQ(assets::writableDir(), dir_ + "/home/.local/share/salon");
    EXPECT_TRUE(fs::is_directory(dir_ + "/home/.local/share/salon"));

    assets::setWritableDir(dir_ + "/given/data/");
    EXPECT_EQ(assets::writableDir(), dir_ + "/given/data");
    EXPECT_TRUE(fs::is_directory(dir_ + "/given/data"));

    // A store without user folders and no folder given: nothing has a writable path, so
    // nothing lands in the file system's root.
    eng::setFileStore(eng::localFileStore(""));
    assets::setWritableDir("");
    EXPECT_EQ(assets::writableDir(), "");
    EXPECT_EQ(assets::writablePath("settings.txt"), "");

    if (oldXdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
    assets::setWritableDir("");
    eng::setFileStore(nullptr);
}

TEST_F(AssetsTest, WriteFileAtomicReplacesOrLeavesTheOldFile) {
    const std::string path = dir_ + "/out file (1).bin";
    ASSERT_TRUE(eng::writeFileAtomic(path, "first", 5));
    EXPECT_EQ(readText(path), "first");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(eng::writeFileAtomic(path, "second!", 7));
    EXPECT_EQ(readText(path), "second!");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // permissions kept
    // ... unless the owner could not read the old file: its mode is not passed on, and the
    // new file gets the normal mode, 0644 less the umask (as a new file does).
    const mode_t oldMask = ::umask(027);
    ::chmod(path.c_str(), 0);
    ASSERT_TRUE(eng::writeFileAtomic(path, "third", 5));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_TRUE(eng::writeFileAtomic(dir_ + "/new file", "x", 1));
    ASSERT_EQ(::stat((dir_ + "/new file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::umask(oldMask);
    ASSERT_TRUE(eng::writeFileAtomic(path, "", 0));
    EXPECT_EQ(readText(path), "");

    // Failures: the target is a directory, the folder does not exist.
    fs::create_directory(dir_ + "/adir");
    for (const std::string& bad : {dir_ + "/adir", dir_ + "/no/such/folder/x"}) {
        eng::LogCapture log;
        EXPECT_FALSE(eng::writeFileAtomic(bad, "x", 1)) << bad;
        EXPECT_EQ(log.lines().size(), 1u) << bad;
    }
    // No temporary is left behind.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

namespace {

// A child that makes the temporary `path` as a writer does (created, locked, written) and
// then either dies by SIGKILL with the write unfinished, or stays alive holding the lock
// until `release` is closed. Returns the child's pid.
pid_t writerOfTemporary(const std::string& path, bool killed, int* release) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        const std::string bytes(284 * 1024, 'p');
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(1);
        if (killed) ::raise(SIGKILL);
        char c = 'x';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        const ssize_t until = ::read(hold[0], &c, 1);  // until the test lets go
        ::_exit(until < 0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char c;
    if (!killed && ::read(ready[0], &c, 1) != 1) return -1;
    ::close(ready[0]);
    *release = hold[1];
    return pid;
}

}  // namespace

// When the writable folder is made ready (the first use after it is set: the start of a
// run), temporaries that a killed writer left are removed - whatever file they were for -
// while a temporary a live writer holds, another program's, and every other file, stays.
TEST_F(AssetsTest, TheWritableDirIsSweptOfTemporariesOfKilledWritersAtStart) {
    const std::string data = dir_ + "/data";
    fs::create_directories(data);
    struct Case {
        const char* name;
        bool writer, killed, kept;
    };
    const std::string picture = eng::localTemporaryName("Image_Save.png");
    const std::string flush = eng::localTemporaryName("settings.txt"), live = eng::localTemporaryName("settings.txt");
    const Case cases[] = {
        {picture.c_str(), true, true, false},                // a share picture's write, killed
        {flush.c_str(), true, true, false},                  // a settings flush, killed
        {live.c_str(), true, false, true},                   // a flush still running elsewhere
        {".settings.txt.tmp-zZ9y8X", true, true, true},      // another program's, killed
        {"notes.tmp-Ab12Cd", false, false, true},            // not a temporary's name
        {".x.tmp-short", false, false, true},
        {".Image_Save.png.tmp-Ab12Cd.png", false, false, true},
        {"settings.txt", false, false, true},
    };
    std::vector<std::pair<pid_t, int>> writers;
    for (const Case& c : cases) {
        const std::string path = data + "/" + c.name;
        if (!c.writer) {
            writeText(path, "user file");
            continue;
        }
        int release = -1;
        const pid_t pid = writerOfTemporary(path, c.killed, &release);
        ASSERT_GT(pid, 0) << c.name;
        if (c.killed) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        }
        writers.emplace_back(c.killed ? -1 : pid, release);
        ASSERT_TRUE(fs::exists(path)) << c.name;
    }

    assets::setWritableDir(data);
    EXPECT_EQ(assets::writableDir(), data);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(data + "/" + c.name), c.kept) << c.name;

    for (const auto& [pid, release] : writers) {
        ::close(release);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    assets::setWritableDir("");
}
