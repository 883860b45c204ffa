// Log lines about hostile data: quoting (cut, escaped) and one line per fault kind per
// file per run.
#include <string>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/log_quote.h"

using eng::FaultLog;
using eng::logQuote;

// Compares the text logQuote() returns with exact expected strings, then checks the lines a
// FaultLog leaves in a LogCapture. Those lines are read after the inner braces close, because a
// FaultLog writes its summary when it is destroyed. The record of kinds already reported outlives
// the single FaultLog, so both of its tests call forgetReported() first; otherwise an earlier test
// in the same process could swallow an expected line.
TEST(LogQuote, EscapesWhatATerminalWouldActOn) {
    const struct {
        // A std::string, not a char pointer, so the case with a NUL inside keeps its tail: the
        // length is given as 8, which is 3 + 1 + 4 bytes.
        std::string text;
        const char* quoted;
    } cases[] = {
        {"left-wing01", "'left-wing01'"},
        {"", "''"},
        {"a\nb\tc\rd", "'a\\nb\\tc\\rd'"},
        {"\x1b[2J", "'\\x1B[2J'"},
        {std::string("nul\0byte", 8), "'nul\\x00byte'"},
        {"it's \\", "'it\\'s \\\\'"},
        {"caf\xC3\xA9 \xE6\x97\xA5", "'caf\xC3\xA9 \xE6\x97\xA5'"},  // valid UTF-8 stays
        {"\xC3", "'\\xC3'"},                                           // cut sequence
        {"\xC0\xAF", "'\\xC0\\xAF'"},                                  // overlong
        {"\xED\xA0\x80", "'\\xED\\xA0\\x80'"},                         // surrogate
        {"\xC2\x9B" "31m", "'\\u{009B}31m'"},                          // C1 CSI
        {"abc\xE2\x80\xAE" "fed", "'abc\\u{202E}fed'"},                // right-to-left override
    };
    for (const auto& c : cases) EXPECT_EQ(logQuote(c.text), c.quoted);
}

TEST(LogQuote, CutsLongContentAndSaysHowLong) {
    const std::string big(15000000, 'x');
    const std::string q = logQuote(big);
    EXPECT_EQ(q, "'" + std::string(100, 'x') + "...' (15000000 bytes)");
    // Dots and size appear only after a real cut: six characters exceed the limit of 3, while the
    // three in the next check just fit.
    EXPECT_EQ(logQuote("abcdef", 3), "'abc...' (6 bytes)");
    EXPECT_EQ(logQuote("abc", 3), "'abc'");
    // The limit counts characters, so a multi-byte one is never split.
    EXPECT_EQ(logQuote("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "'\xC3\xA9\xC3\xA9...' (6 bytes)");
}

TEST(FaultLog, OneLinePerKindWithACountAndTheFirstDetail) {
    FaultLog::forgetReported();
    eng::LogCapture cap;
    {
        FaultLog faults("skeleton 'a.json'");
        for (int i = 0; i < 100000; ++i) faults.add("bone without a name skipped");
        faults.add("unknown attachment type skipped", "'path'");
        faults.add("unknown attachment type skipped", "'physics'");
        EXPECT_EQ(faults.count("bone without a name skipped"), 100000u);
        EXPECT_EQ(faults.total(), 100002u);
    }
    ASSERT_EQ(cap.lines().size(), 2u);
    EXPECT_EQ(cap.lines()[0].text, "skeleton 'a.json': bone without a name skipped (100000 times)");
    EXPECT_EQ(cap.lines()[1].text, "skeleton 'a.json': unknown attachment type skipped: 'path' (2 times)");
    EXPECT_EQ(cap.lines()[0].level, eng::LogLevel::Warning);
}

TEST(FaultLog, AKindIsReportedOncePerFilePerRun) {
    FaultLog::forgetReported();
    eng::LogCapture cap;
    for (int load = 0; load < 42; ++load) {
        FaultLog faults("picture 'bad.png'");
        faults.add("not a PNG");
        // A kind first seen at load 10, long after the other was reported for this file, still
        // gets its own line.
        if (load == 10) faults.add("too large");
    }
    {
        FaultLog other("picture 'other.png'");
        other.add("not a PNG");
    }
    EXPECT_EQ(cap.count("picture 'bad.png': not a PNG"), 1u);
    EXPECT_EQ(cap.count("picture 'bad.png': too large"), 1u);
    EXPECT_EQ(cap.count("picture 'other.png': not a PNG"), 1u);
    EXPECT_EQ(cap.lines().size(), 3u);
    FaultLog::forgetReported();
    {
        FaultLog again("picture 'bad.png'");
        again.add("not a PNG");
    }
    // The capture still holds the line from before forgetReported(), so one new line makes 2.
    EXPECT_EQ(cap.count("picture 'bad.png': not a PNG"), 2u);
}
