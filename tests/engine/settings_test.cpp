// Settings store: typed values survive a restart, damaged files are kept aside, failed
// writes leave the old file, and a writer killed at random moments never leaves a torn file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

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
    // The disk fills up in the middle of a write (a file size limit stands in for it, in
    // a child so the limit does not outlive the case): the old file stays byte for byte,
    // no temporary is left, and the store retries on the next flush.
    {
        eng::Settings s(path_);
        s.setInt("MyMultiLanguageID", 7);
        ASSERT_TRUE(s.flush());
    }
    const std::string before = readFile(path_);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        eng::Settings s(path_);
        for (int i = 0; i < 200; ++i) s.setInt("padding key number " + std::to_string(i), i);
        rlimit small{64, RLIM_INFINITY};
        rlimit open{RLIM_INFINITY, RLIM_INFINITY};
        ::getrlimit(RLIMIT_FSIZE, &open);
        ::setrlimit(RLIMIT_FSIZE, &small);
        eng::LogCapture log;
        const bool ok = s.flush();
        const bool logged = log.count("cannot write") == 1 && log.lines().size() == 1;
        const bool untouched = readFile(path_) == before;
        ::setrlimit(RLIMIT_FSIZE, &open);
        const bool retried = s.flush() && eng::Settings(path_).getInt("padding key number 199") == 199;
        ::_exit(!ok && logged && untouched && retried ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "flush under a full disk: wrong result, log, file or retry";
    EXPECT_EQ(temporaries(), 0u);
}

TEST_F(SettingsTest, KilledWriterNeverLeavesATornFile) {
    constexpr int kKeys = 40;
    {
        eng::Settings s(path_);
        s.setInt("n", 0);
        ASSERT_TRUE(s.flush());
    }
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int last = 0;
    int advanced = 0;
    for (int round = 0; round < 200; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Writes a consistent set of values over and over until killed; says so
            // after its first flush.
            ::close(ready[0]);
            eng::logSetConsoleLevel(eng::LogLevel::Error);
            eng::Settings s(path_);
            int n = s.getInt("n");
            for (bool first = true;; first = false) {
                ++n;
                s.setInt("n", n);
                s.setBool("odd", n % 2 == 1);
                s.setFloat("half", static_cast<float>(n) * 0.5f);
                for (int k = 0; k < kKeys; ++k) s.setInt("key " + std::to_string(k), n + k);
                if (!s.flush()) ::_exit(3);
                if (first && ::write(ready[1], "x", 1) != 1) ::_exit(4);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        // Then a random moment within the next flushes.
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(started && WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

        std::map<std::string, std::string> typed;
        ASSERT_TRUE(eng::settings::parseInto(readFile(path_), typed)) << "torn file in round " << round;
        eng::LogCapture log;
        eng::Settings r(path_);
        ASSERT_TRUE(log.lines().empty()) << round;
        const int n = r.getInt("n", -1);
        ASSERT_GE(n, last) << "older values than before in round " << round;
        if (n > 0) {
            ASSERT_EQ(r.getBool("odd"), n % 2 == 1) << round;
            ASSERT_EQ(r.getFloat("half"), static_cast<float>(n) * 0.5f) << round;
            for (int k = 0; k < kKeys; ++k) ASSERT_EQ(r.getInt("key " + std::to_string(k)), n + k) << round;
        }
        if (n > last) ++advanced;
        last = n;
    }
    EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
    EXPECT_EQ(advanced, 200);  // every writer got at least one flush through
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
