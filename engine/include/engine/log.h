// Engine log: printf-style lines to the console sink (stderr unless the host sets another:
// the browser's console, the device log) and a file when asked; tests capture them.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

namespace eng {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string tag;   // "engine", "game", "GoogleAnalyticsJni", ...
    std::string text;  // the formatted line, without a trailing newline
};

// Writes one line. `tag` names the subsystem; the game's own lines use the tag "game".
void logWrite(LogLevel level, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void logWriteV(LogLevel level, const char* tag, const char* fmt, va_list args);

// The game's printf-style diagnostics (info level, tag "game").
void gameLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Where the host shows log lines. Empty restores the default, stderr as
// "<level letter>/<tag>: <text>". A sink is called on the logging thread, one line at a
// time, and only with lines at or above the console level.
using LogSink = std::function<void(const LogLine& line)>;
void logSetSink(LogSink sink);
// Lines below this level do not reach the console sink (they still reach the file and
// every capture). Default: Debug (everything).
void logSetConsoleLevel(LogLevel minimum);
LogLevel logConsoleLevel();

// Also append every line, whatever its level, to this file ("" turns it off). Only a
// regular file or a new one is taken (a FIFO, a device or a folder is refused without
// waiting). False (and the file stays off) when it cannot be opened, with the reason in
// `why`. A line that cannot be written (a full disk) is said once on stderr.
bool logToFile(const std::string& path, std::string* why = nullptr);

// "D", "I", "W" or "E".
const char* logLevelLetter(LogLevel level);

// Collects every line written while it lives (nesting allowed; innermost sees all too).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(const std::string& text) const;  // some line's text contains `text`
    size_t count(const std::string& text) const;   // lines whose text contains `text`
    void clear() { lines_.clear(); }

private:
    friend void logWriteV(LogLevel, const char*, const char*, va_list);
    std::vector<LogLine> lines_;
    LogCapture* outer_;
};

}  // namespace eng

#define ENG_LOGD(...) ::eng::logWrite(::eng::LogLevel::Debug, "engine", __VA_ARGS__)
#define ENG_LOGI(...) ::eng::logWrite(::eng::LogLevel::Info, "engine", __VA_ARGS__)
#define ENG_LOGW(...) ::eng::logWrite(::eng::LogLevel::Warning, "engine", __VA_ARGS__)
#define ENG_LOGE(...) ::eng::logWrite(::eng::LogLevel::Error, "engine", __VA_ARGS__)
