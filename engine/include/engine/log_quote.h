// Log lines about hostile data: content quoted short with its unprintable bytes escaped,
// and faults reported once per kind per file per run, with a count, instead of one line
// per faulty item and load.
//
//     FaultLog faults("skeleton " + logQuote(name));
//     for (...) if (!bone.name) faults.add("bone without a name skipped");
//     // the destructor writes: skeleton 'a.json': bone without a name skipped (17000 times)
//
// Same thread as the log (the engine's one thread). The run's memory of reported faults
// is bounded (kFaultMemory entries); past it, faults are still counted per load but every
// load of a file may report them again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace eng {

constexpr size_t kLogQuoteLimit = 100;  // characters of content shown
constexpr size_t kFaultMemory = 4096;   // (file, kind) pairs remembered per run

// `text` between single quotes, cut after `limit` characters (then "..." and the whole
// length in bytes). Printable ASCII and valid UTF-8 stay as they are; control bytes, C1
// and bidirectional controls, invalid UTF-8, '\\' and '\'' are escaped (\n, \t, \r,
// \\, \', \xNN, \u{NNNN}), so nothing in the text can move a terminal's cursor or end
// the quote.
std::string logQuote(std::string_view text, size_t limit = kLogQuoteLimit);

// Faults met while loading one file, written as one line per kind when flushed (or
// destroyed): "<what>: <kind>[: <first detail>][ (N times)]". A kind already reported
// for the same `what` earlier in the run is not written again.
class FaultLog {
public:
    explicit FaultLog(std::string what, LogLevel level = LogLevel::Warning, const char* tag = "engine");
    ~FaultLog();
    FaultLog(const FaultLog&) = delete;
    FaultLog& operator=(const FaultLog&) = delete;

    // One fault. `kind` is a fixed phrase ("unknown attachment type skipped"); `detail`
    // (already quoted where it holds file content) is kept for the first fault of a kind.
    void add(std::string_view kind, std::string_view detail = {});

    size_t count(std::string_view kind) const;
    size_t total() const { return total_; }
    bool empty() const { return total_ == 0; }
    const std::string& what() const { return what_; }

    // Writes the pending lines and starts counting afresh.
    void flush();

    // Forgets what this run has reported (tests).
    static void forgetReported();

private:
    struct Kind {
        std::string kind, detail;
        size_t count = 0;
    };
    std::string what_;
    LogLevel level_;
    const char* tag_;
    std::vector<Kind> kinds_;
    size_t total_ = 0;
};

}  // namespace eng
