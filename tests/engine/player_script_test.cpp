// Player scripts: the parser's table of good and bad lines, the refused line quoted, and
// replay frame by frame.
#include <gtest/gtest.h>

#include "script.h"

using salon::player::Command;
using salon::player::parseScript;
using salon::player::ScriptRunner;

// Script text goes through parseScript, which yields either the whole command list or an error
// with no commands at all. A parsed list is then handed to ScriptRunner, whose frame() calls are
// recorded by a sink so that the timing of each event can be compared. The tests share no state.
TEST(PlayerScript, ParsesEveryCommandAndRefusesBadLinesWithTheirNumber) {
    // Eleven lines give nine commands, because the comment and the blank line produce none; that
    // is why the drag is at index 5 and the shot at 8.
    const auto ok = parseScript("# a play\nwait 1.5\ntap 10 20\n\ndown 1 2\nmove 3 4\nup 5 6\n"
                                "drag 0 0 100 200 0.5\nback\nbanner 89\nshot title\n");
    ASSERT_TRUE(ok.ok()) << ok.error;
    ASSERT_EQ(ok.commands.size(), 9u);
    EXPECT_EQ(ok.commands[0].kind, Command::Kind::Wait);
    EXPECT_DOUBLE_EQ(ok.commands[0].seconds, 1.5);
    EXPECT_EQ(ok.commands[5].kind, Command::Kind::Drag);
    EXPECT_FLOAT_EQ(ok.commands[5].y2, 200);
    EXPECT_EQ(ok.commands[7].number, 89);
    EXPECT_EQ(ok.commands[8].name, "title");

    // NaN compares false with everything, so a plain test for a negative wait would miss it. 1e30
    // fits a float, so its refusal shows a narrower range for coordinates.
    const char* bad[] = {"jump 1 2", "tap 1", "tap x y", "wait -1", "drag 0 0 1 1 0", "shot ../x",
                         "shot a/b", "tap 1 2 3", "wait nan", "tap 1e30 0"};
    for (const char* line : bad) {
        const auto r = parseScript(std::string("wait 1\n") + line + "\n");
        EXPECT_FALSE(r.ok()) << line;
        EXPECT_NE(r.error.find("line 2"), std::string::npos) << r.error;
        EXPECT_TRUE(r.commands.empty());
    }
}

// The refused line is quoted in the message the player prints: terminal controls and
// bytes that are not text come out escaped, and a long line is cut.
TEST(PlayerScript, TheRefusedLineIsQuotedSafelyForATerminal) {
    struct Case {
        // These are std::string because a line may hold NUL bytes: the ELF case passes its length,
        // 9, or it would end at the first \x00.
        std::string line, shown;
    } cases[] = {
        {"jump", "'jump'"},
        {"tap \x1b[2J\x1b]0;owned\x07 1", "'tap \\x1B[2J\\x1B]0;owned\\x07 1'"},
        {std::string("\x7f" "ELF\x02\x01\x01\x00\x00", 9), "'\\x7FELF\\x02\\x01\\x01\\x00\\x00'"},
        {"tap \xe2\x80\xae" "1 2", "'tap \\u{202E}1 2'"},
        {"tap 1 2 \x01", "'tap 1 2 \\x01'"},
    };
    for (const Case& c : cases) {
        const auto r = parseScript("wait 1\n" + c.line + "\n");
        ASSERT_FALSE(r.ok()) << c.shown;
        EXPECT_NE(r.error.find("line 2: "), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.shown), std::string::npos) << r.error;
        // Where char is signed, bytes from 0x80 up are negative and fail the first half; where it
        // is unsigned they fail the second.
        for (char ch : r.error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << r.error;
    }
    // The size reported is that of the whole line: 5 bytes of "jump " plus 100000.
    const auto longLine = parseScript("jump " + std::string(100000, 'x') + "\n");
    EXPECT_LT(longLine.error.size(), 200u);
    EXPECT_NE(longLine.error.find("(100005 bytes)"), std::string::npos) << longLine.error;
}

TEST(PlayerScript, ReplaysOneEventPerFrameWithWaitsInFrames) {
    struct Sink : ScriptRunner::Sink {
        std::vector<std::string> events;
        // The loop below advances this counter, not the runner, so it has to be set before each
        // frame() call.
        int frame = 0;
        void note(const std::string& e) { events.push_back(std::to_string(frame) + " " + e); }
        void down(float x, float y) override { note("down " + std::to_string(int(x)) + "," + std::to_string(int(y))); }
        void move(float x, float y) override { note("move " + std::to_string(int(x)) + "," + std::to_string(int(y))); }
        void up(float x, float y) override { note("up " + std::to_string(int(x)) + "," + std::to_string(int(y))); }
        void back() override { note("back"); }
        void banner(int n) override { note("banner " + std::to_string(n)); }
        void shot(const std::string& s) override { note("shot " + s); }
    } sink;
    auto parsed = parseScript("tap 5 5\nwait 0.05\ndrag 0 0 30 60 0.05\nbanner 7\nshot s\nback\n");
    ASSERT_TRUE(parsed.ok());
    ScriptRunner runner(parsed.commands, sink);
    // The bound of 20 ends the loop even if frame() never returns false.
    for (sink.frame = 0; sink.frame < 20 && runner.frame(); ++sink.frame) {
    }
    // 0.05 seconds lasts three frames: the wait fills frames 2 to 4, and the drag moves a third of
    // 30,60 in each of frames 6 to 8, reaching its end before the up. The banner and the shot
    // share frame 10.
    const std::vector<std::string> expected = {"0 down 5,5", "1 up 5,5",   "5 down 0,0",  "6 move 10,20",
                                               "7 move 20,40", "8 move 30,60", "9 up 30,60", "10 banner 7",
                                               "10 shot s",  "11 back"};
    EXPECT_EQ(sink.events, expected);
    EXPECT_TRUE(runner.finished());
}
