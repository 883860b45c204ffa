// Settings store: typed values survive a restart, damaged or unreadable files are kept
// aside, failed writes leave the old file and are logged once. The settings under kills
// and a full disk: crash_safety_test.
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "child_process.h"
#include "engine/log.h"
#include "engine/settings.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool sameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/settings_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/settings.txt";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    size_t temporaries() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().find(".tmp-") != std::string::npos) ++n;
        return n;
    }
    std::string dir_, path_;
};

}  // namespace

TEST_F(SettingsTest, TypedValuesSurviveARestart) {
    const std::vector<int> ints = {0, 1, -1, 13, INT_MAX, INT_MIN};
    const std::vector<float> floats = {0.0f, -0.0f, 1.0f, 0.85f, -3000.25f, FLT_MIN, FLT_MAX, 1e-45f,
                                       INFINITY, -INFINITY, NAN, 0.1f};
    {
        eng::Settings s(path_);
        s.setBool("IsLocalAppLanguage", true);
        s.setBool("Ad_Gravity_Bottom", false);
        for (size_t i = 0; i < ints.size(); ++i) s.setInt("int" + std::to_string(i), ints[i]);
        for (size_t i = 0; i < floats.size(); ++i) s.setFloat("float" + std::to_string(i), floats[i]);
        // Keys with characters that matter to a line format.
        s.setInt("with space", 1);
        s.setInt("per%cent %41", 2);
        s.setInt("new\nline\r", 3);
        s.setInt("", 4);
        s.setInt(std::string("nul\0key", 7), 5);
        ASSERT_TRUE(s.flush());
    }
    eng::Settings r(path_);
    EXPECT_TRUE(r.getBool("IsLocalAppLanguage"));
    EXPECT_FALSE(r.getBool("Ad_Gravity_Bottom", true));
    EXPECT_TRUE(r.contains("Ad_Gravity_Bottom"));
    for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(r.getInt("int" + std::to_string(i), 77), ints[i]) << i;
    for (size_t i = 0; i < floats.size(); ++i)
        EXPECT_TRUE(sameFloat(r.getFloat("float" + std::to_string(i), 77.0f), floats[i]))
            << i << ": " << r.getFloat("float" + std::to_string(i));
    EXPECT_EQ(r.getInt("with space"), 1);
    EXPECT_EQ(r.getInt("per%cent %41"), 2);
    EXPECT_EQ(r.getInt("new\nline\r"), 3);
    EXPECT_EQ(r.getInt(""), 4);
    EXPECT_EQ(r.getInt(std::string("nul\0key", 7)), 5);
    EXPECT_FALSE(r.contains("nul"));
}

TEST_F(SettingsTest, NeverWrittenKeysReadTheFallback) {
    eng::Settings s(path_);  // no file yet
    EXPECT_FALSE(s.getBool("IsLocalAppLanguage"));
    EXPECT_EQ(s.getInt("MyMultiLanguageID"), 0);
    EXPECT_EQ(s.getFloat("Scale_Ratio"), 0.0f);
    EXPECT_FALSE(s.contains("Scale_Ratio"));
    // A key written with one type reads as the fallback through another.
    s.setFloat("Scale_Ratio", 1.0f);
    EXPECT_EQ(s.getInt("Scale_Ratio", -5), -5);
    EXPECT_FALSE(s.getBool("Scale_Ratio"));
    EXPECT_EQ(s.getFloat("Scale_Ratio"), 1.0f);
    // Re-typing a key replaces it.
    s.setInt("Scale_Ratio", 3);
    EXPECT_EQ(s.getInt("Scale_Ratio"), 3);
    EXPECT_EQ(s.getFloat("Scale_Ratio", 9.0f), 9.0f);
}

TEST_F(SettingsTest, FlushWritesOnlyWhatChanged) {
    eng::Settings s(path_);
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(fs::exists(path_));  // nothing to write yet
    s.setInt("a", 1);
    ASSERT_TRUE(s.flush());
    fs::remove(path_);
    s.setInt("a", 1);  // same value: still clean
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(fs::exists(path_));
    s.setInt("a", 2);
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(eng::Settings(path_).getInt("a"), 2);
    EXPECT_EQ(temporaries(), 0u);
}

TEST_F(SettingsTest, ReloadRereadsTheFile) {
    eng::Settings a(path_);
    eng::Settings b(path_);
    a.setInt("MyMultiLanguageID", 21);
    ASSERT_TRUE(a.flush());
    EXPECT_EQ(b.getInt("MyMultiLanguageID"), 0);
    b.reload();
    EXPECT_EQ(b.getInt("MyMultiLanguageID"), 21);
}

TEST_F(SettingsTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
    std::string good;
    {
        eng::Settings s(path_);
        s.setBool("IsLocalAppLanguage", true);
        s.setInt("MyMultiLanguageID", 7);
        s.setFloat("Scale_Ratio", 0.85f);
        ASSERT_TRUE(s.flush());
        good = readFile(path_);
    }
    std::string flipped = good;
    flipped[flipped.size() - 3] ^= 0x01;  // inside the last line, under the checksum
    const std::string header = good.substr(0, good.find('\n') + 1);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"torn after the header", header},
        {"torn mid-line", good.substr(0, good.size() - 5)},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"a byte flipped", flipped},
        {"trailing garbage", good + "x"},
        {"other format", "<?xml version=\"1.0\"?><userDefaultRoot/>"},
        {"binary noise", std::string("\x00\xff\x10salon-settings 1", 19)},
    };
    for (const auto& [name, bytes] : cases) {
        fs::remove(path_ + ".corrupt");
        writeRaw(path_, bytes);
        eng::LogCapture log;
        eng::Settings s(path_);
        EXPECT_FALSE(s.contains("MyMultiLanguageID")) << name;
        EXPECT_EQ(s.getInt("MyMultiLanguageID"), 0) << name;
        ASSERT_EQ(log.lines().size(), 1u) << name;
        EXPECT_TRUE(log.contains("corrupt")) << name;
        EXPECT_FALSE(fs::exists(path_)) << name;
        EXPECT_EQ(readFile(path_ + ".corrupt"), bytes) << name;
        // The store works again from empty.
        s.setInt("MyMultiLanguageID", 3);
        ASSERT_TRUE(s.flush()) << name;
        EXPECT_EQ(eng::Settings(path_).getInt("MyMultiLanguageID"), 3) << name;
    }
}

TEST_F(SettingsTest, FailedWriteLogsAndKeepsTheOldFile) {
    // The folder vanished.
    {
        const std::string sub = dir_ + "/gone";
        fs::create_directory(sub);
        eng::Settings s(sub + "/settings.txt");
        fs::remove(sub);
        s.setInt("a", 1);
        eng::LogCapture log;
        EXPECT_FALSE(s.flush());
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("cannot write"));
    }
    // A file where the folder should be.
    {
        writeRaw(dir_ + "/plainfile", "x");
        eng::Settings s(dir_ + "/plainfile/settings.txt");
        s.setInt("a", 1);
        eng::LogCapture log;
        EXPECT_FALSE(s.flush());
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

// What cannot be read as a settings file - a FIFO (which a blocking open would wait on
// for ever), a folder, a file without read permission - is set aside like a corrupt file
// and the store starts empty; the next flush writes a new file with the normal mode (0644
// less the umask), not the mode of what was there. Each case runs in a child with umask
// 027 and a time limit (a hang fails the case); as root, the child drops to the
// unprivileged user nobody first, for whom mode 0000 really is unreadable.
TEST_F(SettingsTest, WhatCannotBeReadIsSetAsideAndANormalFileWritten) {
    const std::string good = [&] {
        eng::Settings s(path_);
        s.setInt("MyMultiLanguageID", 7);
        EXPECT_TRUE(s.flush());
        return readFile(path_);
    }();
    fs::remove(path_);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* logged;                      // in the one log line
        fs::file_type asideType;                 // what the set-aside copy is
        std::optional<fs::perms> asidePerms;     // and its permissions, when they matter
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0); }, "not a regular file", fs::file_type::fifo, {}},
        {"a folder", [&] { fs::create_directory(path_); }, "not a regular file", fs::file_type::directory, {}},
        {"a file of mode 0000",
         [&] {
             writeRaw(path_, good);
             fs::permissions(path_, fs::perms::none);
         },
         "Permission denied", fs::file_type::regular, fs::perms::none},
    };
    // The folder is the unprivileged user's to change.
    fs::permissions(dir_, fs::perms::all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string problems = salon::testing::inChild(
            [&]() -> std::string {
                if (!salon::testing::dropRootPrivileges()) return "cannot drop root privileges";
                ::umask(027);
                std::string out;
                auto fail = [&](const std::string& what) { out += what + "; "; };
                eng::LogCapture log;
                eng::Settings s(path_);
                if (s.contains("MyMultiLanguageID")) fail("the store is not empty");
                if (log.lines().size() != 1) fail(std::to_string(log.lines().size()) + " log lines");
                if (!log.contains(c.logged) || !log.contains(path_ + ".corrupt"))
                    fail("the line says: " + (log.lines().empty() ? std::string() : log.lines().front().text));
                std::error_code ec;
                if (fs::symlink_status(path_, ec).type() != fs::file_type::not_found) fail("nothing was set aside");
                s.setInt("MyMultiLanguageID", 3);
                if (!s.flush()) fail("the new file cannot be written");
                const fs::file_status st = fs::symlink_status(path_, ec);
                if (st.type() != fs::file_type::regular) fail("the new settings are not a regular file");
                if ((st.permissions() & fs::perms::mask) != (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read))
                    fail("the new file's mode is not 0640 under umask 027");
                log.clear();
                if (eng::Settings(path_).getInt("MyMultiLanguageID") != 3 || !log.lines().empty())
                    fail("the next start does not read the new file cleanly");
                return out;
            },
            20);
        EXPECT_EQ(problems, "");
        const fs::file_status aside = fs::symlink_status(path_ + ".corrupt");
        EXPECT_EQ(aside.type(), c.asideType);
        if (c.asidePerms) {
            EXPECT_EQ(aside.permissions() & fs::perms::mask, *c.asidePerms);
            fs::permissions(path_ + ".corrupt", fs::perms::owner_read);
            EXPECT_EQ(readFile(path_ + ".corrupt"), good) << "the set-aside copy holds the old settings";
        }
        std::error_code ec;
        fs::remove_all(path_ + ".corrupt", ec);
        fs::remove(path_, ec);
    }
}

// Every damaged file is kept: the newest as settings.txt.corrupt, older ones as
// .corrupt.1 and .corrupt.2; a fourth drops the oldest.
TEST_F(SettingsTest, SetAsideCopiesAreNumberedAndTheOldestIsDropped) {
    for (int i = 1; i <= 4; ++i) {
        writeRaw(path_, "damaged " + std::to_string(i));
        eng::LogCapture log;
        eng::Settings s(path_);
        EXPECT_EQ(log.lines().size(), 1u) << i;
        EXPECT_FALSE(fs::exists(path_)) << i;
    }
    EXPECT_EQ(readFile(path_ + ".corrupt"), "damaged 4");
    EXPECT_EQ(readFile(path_ + ".corrupt.1"), "damaged 3");
    EXPECT_EQ(readFile(path_ + ".corrupt.2"), "damaged 2");
    EXPECT_FALSE(fs::exists(path_ + ".corrupt.3"));
}

// A flush that keeps failing (a writable folder that is gone) logs its first failure and
// counts the rest: one line with the count when a flush gets through again, and one at
// the end when the store goes while still failing.
TEST_F(SettingsTest, AFlushThatKeepsFailingLogsOnceThenCounts) {
    const std::string sub = dir_ + "/gone";
    fs::create_directory(sub);
    eng::LogCapture log;
    {
        eng::Settings s(sub + "/settings.txt");
        fs::remove(sub);
        for (int i = 0; i < 500; ++i) {
            s.setInt("MyMultiLanguageID", i);
            EXPECT_FALSE(s.flush());
        }
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("cannot write settings " + sub + "/settings.txt"));
        log.clear();

        fs::create_directory(sub);
        EXPECT_TRUE(s.flush());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("after 500 failed flushes")) << log.lines().front().text;
        EXPECT_EQ(eng::Settings(sub + "/settings.txt").getInt("MyMultiLanguageID"), 499);
        log.clear();

        // A new run of failures is told again, and its count comes at the end.
        fs::remove_all(sub);
        for (int i = 0; i < 3; ++i) {
            s.setInt("MyMultiLanguageID", 1000 + i);
            EXPECT_FALSE(s.flush());
        }
        EXPECT_EQ(log.lines().size(), 1u);
        log.clear();
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("3 flushes failed")) << log.lines().front().text;
}

TEST(SettingsFormat, ParseIntoChecksEveryLine) {
    const std::map<std::string, std::string> typed = {
        {"IsLocalAppLanguage", "b:1"}, {"MyMultiLanguageID", "i:-42"}, {"Scale_Ratio", "f:0.85"}, {"k y", "f:nan"}};
    const std::string text = eng::settings::format(typed);
    std::map<std::string, std::string> back;
    ASSERT_TRUE(eng::settings::parseInto(text, back)) << text;
    EXPECT_EQ(back, typed);

    // Well-formed framing around bad content is still refused.
    const std::vector<std::map<std::string, std::string>> badValues = {
        {{"a", "b:2"}}, {{"a", "i:1.5"}}, {{"a", "i:+1"}}, {{"a", "i:01"}},
        {{"a", "i:2147483648"}}, {{"a", "f:1,5"}}, {{"a", "f:"}}, {{"a", "s:x"}},
    };
    for (const auto& m : badValues) {
        const std::string t = eng::settings::format(m);
        EXPECT_FALSE(eng::settings::parseInto(t, back)) << t;
    }
    // A header whose entry count disagrees with the lines.
    std::string wrongCount = text;
    wrongCount.replace(wrongCount.find(" 4 "), 3, " 5 ");
    EXPECT_FALSE(eng::settings::parseInto(wrongCount, back));
}
