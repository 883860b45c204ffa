// The salon player's command line, run as a child process: what it refuses (exit 2 with a
// message), what it plays, and that a lost screenshot or recording fails the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test starts the built player through a shell and judges it from outside: by its exit
// status, by the text it prints and by the files it leaves. The fixture gives every test its own
// temporary folder, which run() passes to the child as home, cache and data folder, so no test
// sees another's settings or pictures. run() collects the result in an Outcome, whose status stays
// -1 when no exit code was obtained. Helper files made with write() lie in the same folder and go
// when the test ends.
struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
};

class PlayerCli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/salon-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }

    static std::string player() { return std::string(SALON_BINARY_DIR) + "/apps/player/salon"; }
    // Runs the player with `args` (each quoted for the shell) in a temporary home; `env`
    // adds to the environment (words for env(1)), `prefix` comes before the program.
    Outcome run(const std::vector<std::string>& args, const std::string& env = "", const std::string& program = "",
                const std::string& prefix = "") {
        // A time limit, so that a player that hangs fails its test (status 124).
        std::string cmd = "timeout 120 env " + env + " HOME='" + tmp_ + "' XDG_CACHE_HOME='" + tmp_ +
                          "/cache' XDG_DATA_HOME='" + tmp_ + "/data' " + prefix + " '" +
                          (program.empty() ? player() : program) + "'";
        // The quoting is plain: an argument holding a single quote itself would end it early and
        // change the command.
        for (const std::string& a : args) cmd += " '" + a + "'";
        // popen reads only stdout, so stderr is joined to it here; the tests look for messages
        // without regard to the stream.
        cmd += " 2>&1";
        Outcome r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
        // The pipe is read to its end first, so a talkative child cannot block on a full pipe
        // while pclose waits for it. pclose returns a wait status and not the exit code (exit 2 is
        // 512 on Linux), hence the unpacking.
        const int st = pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }
    // The stream is a temporary that closes at the end of its statement, so the text is on file
    // before a player is started. Returning the path lets a call stand directly in an argument
    // list.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = tmp_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string tmp_;
};

TEST_F(PlayerCli, RefusesBadValuesWithExitTwoAndAMessage) {
    fs::create_directories(tmp_ + "/a-folder");
    const std::string fifo = tmp_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = tmp_ + "/big.txt";
    // One byte over 16 MiB (16,777,217), set by resizing so that no such amount of data is
    // written. write() comes first because resize_file needs an existing file.
    fs::resize_file(write("big.txt", ""), (16u << 20) + 1);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--seconds", "inf"}, "--seconds wants"},
        {{"--seconds", "1e308"}, "--seconds wants"},
        {{"--seconds", "nan"}, "--seconds wants"},
        {{"--seconds", "-1"}, "--seconds wants"},
        {{"--seed", "-1"}, "--seed wants"},
        {{"--seed", "4294967296"}, "--seed wants"},
        {{"--seed", "12abc"}, "--seed wants"},
        {{"--frame", "0x10"}, "--frame wants"},
        {{"--script", "/dev/zero"}, "not a regular file"},
        {{"--script", tmp_ + "/a-folder"}, "not a regular file"},
        {{"--script", tmp_ + "/none.txt"}, "not there"},
        {{"--script", big}, "larger than"},
        {{"--script", write("bad.txt", "wait 1\njump\n")}, "line 2: unknown command"},
        {{"--shots", "/dev/null/shots"}, "cannot make the screenshot folder"},
        {{"--log-file", "/dev/null/log"}, "cannot open the log file"},
        {{"--log-file", fifo}, "not a regular file"},  // opened without waiting for a reader
        {{"--log-file", "/dev/full"}, "not a regular file"},
        {{"--log-file", tmp_ + "/a-folder"}, "cannot open the log file"},
        {{"--record", "/dev/null"}, "is not a regular file"},  // never renamed over
        {{"--record", fifo}, "is not a regular file"},
        {{"--record", tmp_ + "/a-folder"}, "is not a regular file"},
        {{"--bogus"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        // EXPECT and not ASSERT, so one wrong case does not hide those after it. The size check is
        // for --bogus, which has no value to print.
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST_F(PlayerCli, VersionAndHelpExitZero) {
    const Outcome v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 can match only at the very start, so this is a "begins with" test.
    EXPECT_EQ(v.output.rfind("salon ", 0), 0u) << v.output;
    const Outcome h = run({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.output.find("--verbose"), std::string::npos);
    EXPECT_NE(h.output.find("-h, --help"), std::string::npos) << h.output;
    EXPECT_EQ(run({"-h"}).output, h.output);
}

TEST_F(PlayerCli, AnUnknownLangSaysWithVerboseWhichLanguagePlaysAndWhy) {
    const Outcome r = run({"--headless", "--seconds", "0.05", "-v", "--lang", "xx"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("--lang xx: the game has no language \"xx\", so it plays in English"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("host: call_multilang 13"), std::string::npos) << r.output;
    // The same run without -v: the explanation must then be absent.
    const Outcome quiet = run({"--headless", "--seconds", "0.05", "--lang", "xx"});
    EXPECT_EQ(quiet.output.find("the game has no language"), std::string::npos) << quiet.output;
}

TEST_F(PlayerCli, WithoutADisplayTheWindowedPlayerSaysSoAndEnds) {
    // env takes options only ahead of its assignments, which is why run() puts these words before
    // HOME=. The status is 1 and not 2, since the command line itself is valid.
    const Outcome r = run({"--seconds", "1"}, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("no display: try --headless"), std::string::npos) << r.output;
}

TEST_F(PlayerCli, APackNotFoundIsOneLineWithTheCountOfFoldersTried) {
    // A copy of the player away from the build tree, so that only the data folders are tried.
    fs::create_directories(tmp_ + "/bin");
    const std::string copy = tmp_ + "/bin/salon";
    fs::copy_file(player(), copy);
    std::string dirs;
    // Joined with colons, none before the first: none-0:none-1 and so on to none-499, each with
    // the full temporary path. None of them exists.
    for (int i = 0; i < 500; ++i) dirs += (i ? ":" : "") + tmp_ + "/none-" + std::to_string(i);
    // SALON_ASSET_PACK is unset so that a value from the caller's environment cannot reach the
    // copy.
    const Outcome r = run({"--headless", "--seconds", "0"}, "-u SALON_ASSET_PACK XDG_DATA_DIRS='" + dirs + "'", copy);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output.substr(0, 2000);
    // The fragment stops after "50", so counts from 500 to 509 fit: the 500 given here and a few
    // that the player may add itself.
    EXPECT_NE(r.output.find("no asset pack found in the 50"), std::string::npos) << r.output.substr(0, 2000);
    EXPECT_NE(r.output.find(", ..."), std::string::npos) << r.output.substr(0, 2000);
}

TEST_F(PlayerCli, ALogFileThatStopsTakingLinesIsSaidOnceOnStderr) {
    // A file size limit of 512 bytes: the log's writes fail once it is reached (the signal
    // that would end the program is ignored, so the write returns the error).
    const std::string log = write("small.log", std::string(512, 'x'));  // full from the start
    // run() puts the program and its arguments after this prefix, so inside sh -c the player is $0
    // and the rest is $@. The backslashes keep the outer shell from expanding them first. An
    // ignored signal and a file size limit both survive exec, so they hold for the player.
    const Outcome r = run({"--headless", "--seconds", "0.05", "-v", "--log-file", log}, "", "",
                          "sh -c \"trap '' XFSZ; ulimit -f 1; exec \\\"\\$0\\\" \\\"\\$@\\\"\"");
    const std::string said = "cannot write to the log file " + log;
    // Exactly one is wanted: zero would mean the loss went unsaid, more that the message repeats.
    size_t n = 0;
    for (size_t at = r.output.find(said); at != std::string::npos; at = r.output.find(said, at + 1)) ++n;
    EXPECT_EQ(n, 1u) << r.output;
}

TEST_F(PlayerCli, ALocaleNameAsLangPicksTheLanguageAsLangDoes) {
    const Outcome code = run({"--headless", "--seconds", "0.05", "-v", "--lang", "fr"});
    const Outcome locale = run({"--headless", "--seconds", "0.05", "-v", "--lang", "fr_FR.UTF-8"});
    ASSERT_EQ(code.status, 0) << code.output;
    ASSERT_EQ(locale.status, 0) << locale.output;
    // 19 differs from the 13 that the unknown language gives above, so a fall back to English
    // would fail here.
    EXPECT_NE(code.output.find("host: call_multilang 19"), std::string::npos) << code.output;
    EXPECT_NE(locale.output.find("host: call_multilang 19"), std::string::npos) << locale.output;
}

TEST_F(PlayerCli, InformationLinesShowOnlyWhenVerboseAndAlwaysReachTheLogFile) {
    const std::string log = tmp_ + "/salon.log";
    const Outcome quiet = run({"--headless", "--seconds", "0.05", "--log-file", log});
    ASSERT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_EQ(quiet.output.find("I/"), std::string::npos) << quiet.output;
    // run() returns only after the child has ended, so the log is read complete.
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("I/game: host: call_multilang"), std::string::npos) << text;
}

TEST_F(PlayerCli, HeadlessRecordingWritesTheScriptedPlay) {
    // One tap must be recorded as a down and an up at the same point, with one decimal: 384
    // becomes 384.0. No --seconds is given, so the run has to end with its script.
    const std::string script = write("play.txt", "wait 0.1\ntap 384 512\nback\n");
    const std::string record = tmp_ + "/recorded.txt";
    const Outcome r = run({"--headless", "--script", script, "--record", record});
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream in(record);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("down 384.0 512.0"), std::string::npos) << text;
    EXPECT_NE(text.find("up 384.0 512.0"), std::string::npos) << text;
    EXPECT_NE(text.find("back"), std::string::npos) << text;
}

TEST_F(PlayerCli, ALostScreenshotFailsTheRun) {
    const std::string shots = tmp_ + "/shots";
    // A file cannot be written over a folder, so saving the picture fails although the --shots
    // folder itself is good. That is why the status is 1 and not the 2 of a refused option.
    fs::create_directories(shots + "/last.png");  // a folder where the last frame's picture goes
    const Outcome r = run({"--headless", "--seconds", "0.05", "--shots", shots});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("could not be saved"), std::string::npos) << r.output;
}

TEST_F(PlayerCli, DecodedPicturesGoToTheUsersCacheNotBesideThePack) {
    const Outcome r = run({"--headless", "--seconds", "0.05"});
    ASSERT_EQ(r.status, 0) << r.output;
    // is_empty throws when the folder does not exist, which fails the test as well.
    EXPECT_FALSE(fs::is_empty(tmp_ + "/cache/salon/decoded"));
}

// A FIFO named settings.txt in the writable folder (nothing ever writes to it): the start
// does not wait on it; it is set aside and a new settings file written.
TEST_F(PlayerCli, ASettingsFifoIsSetAsideAndThePlayerStarts) {
    const std::string data = tmp_ + "/given-data";
    fs::create_directories(data);
    ASSERT_EQ(mkfifo((data + "/settings.txt").c_str(), 0644), 0);
    const Outcome r = run({"--headless", "--seconds", "0.05", "--data-dir", data});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("not a regular file"), std::string::npos) << r.output;
    // symlink_status looks at the type without opening anything; opening the FIFO to read would
    // block. Still being a FIFO shows that it was renamed and not copied.
    EXPECT_EQ(fs::symlink_status(data + "/settings.txt.corrupt").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::symlink_status(data + "/settings.txt").type(), fs::file_type::regular);
}

TEST_F(PlayerCli, TwoPlayersStartingTogetherShareOneCacheWithoutATornEntry) {
    // Both decode and write the splash's and the title's pictures at the same moments.
    auto play = [this] { return run({"--headless", "--seconds", "3", "-v"}); };
    // launch::async forces a second thread; the default policy may put the call off until get(),
    // and the players would then run one after the other. Sharing the fixture is fine here, since
    // run() only reads tmp_ and keeps its result local.
    std::future<Outcome> other = std::async(std::launch::async, play);
    const Outcome one = play();
    const Outcome two = other.get();
    ASSERT_EQ(one.status, 0) << one.output;
    ASSERT_EQ(two.status, 0) << two.output;
    // A third run starts on the filled cache, so an entry left torn by the first two would be met
    // and reported now.
    const Outcome warm = run({"--headless", "--seconds", "3", "-v"});
    ASSERT_EQ(warm.status, 0) << warm.output;
    for (const Outcome* r : {&one, &two, &warm}) EXPECT_EQ(r->output.find("damaged"), std::string::npos) << r->output;
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(tmp_ + "/cache/salon/decoded")) {
        EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary stayed: " << e.path();
        entries += e.path().extension() == ".lz4";
    }
    // Without this count an empty cache folder would pass the checks above.
    EXPECT_GT(entries, 10u);
}

}  // namespace
