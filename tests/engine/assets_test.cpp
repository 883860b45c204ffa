// Asset lookup: safe names, root order, links that escape a root, the missing list, the
// writable directory and atomic writes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/assets.h"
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
    };
    for (const auto& [name, reason] : refused) {
        eng::LogCapture log;
        EXPECT_FALSE(assets::read(name).has_value()) << name;
        ASSERT_EQ(log.lines().size(), 1u) << name;
        EXPECT_TRUE(log.contains(reason)) << name << ": " << log.lines()[0].text;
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

    if (oldXdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
    assets::setWritableDir("");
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
