// Engine log: one formatted line per call, to stderr, an optional file and every capture.
#include "engine/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace eng {
namespace {

LogCapture* g_capture = nullptr;
FILE* g_file = nullptr;
std::string g_filePath;
bool g_fileFailed = false;  // a line could not be written: said once on stderr
LogLevel g_consoleLevel = LogLevel::Debug;
LogSink g_sink;

}  // namespace

const char* logLevelLetter(LogLevel l) {
    switch (l) {
        case LogLevel::Debug: return "D";
        case LogLevel::Info: return "I";
        case LogLevel::Warning: return "W";
        case LogLevel::Error: return "E";
    }
    return "?";
}

void logWriteV(LogLevel level, const char* tag, const char* fmt, va_list args) {
    char stackBuf[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(stackBuf, sizeof stackBuf, fmt, copy);
    va_end(copy);
    std::string text;
    if (n < 0) {
        text = fmt;
    } else if (static_cast<size_t>(n) < sizeof stackBuf) {
        text.assign(stackBuf, static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, args);
        text.resize(static_cast<size_t>(n));
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();

    LogLine line{level, tag, std::move(text)};
    if (level >= g_consoleLevel) {
        if (g_sink)
            g_sink(line);
        else
            std::fprintf(stderr, "%s/%s: %s\n", logLevelLetter(level), tag, line.text.c_str());
    }
    if (g_file) {
        errno = 0;
        const bool ok = std::fprintf(g_file, "%s/%s: %s\n", logLevelLetter(level), tag, line.text.c_str()) >= 0 &&
                        std::fflush(g_file) == 0;
        if (!ok && !g_fileFailed) {
            // Once, on stderr (the file is what fails): the lines after this one may be lost.
            g_fileFailed = true;
            std::fprintf(stderr, "log: cannot write to the log file %s (%s); lines are being lost\n",
                         g_filePath.c_str(), errno ? std::strerror(errno) : "write failed");
        }
        if (!ok) std::clearerr(g_file);
    }
    for (LogCapture* c = g_capture; c; c = c->outer_) c->lines_.push_back(line);
}

void logWrite(LogLevel level, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    logWriteV(level, tag, fmt, args);
    va_end(args);
}

void gameLog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    logWriteV(LogLevel::Info, "game", fmt, args);
    va_end(args);
}

bool logToFile(const std::string& path, std::string* why) {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_filePath.clear();
    g_fileFailed = false;
    if (path.empty()) return true;
    // Non-blocking, so that a FIFO nobody reads never stops the program in open(); only a
    // regular file (or a new one) is taken.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        if (why) *why = errno == ENXIO ? "not a regular file" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) *why = "not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    g_file = ::fdopen(fd, "a");
    if (!g_file) {
        if (why) *why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    g_filePath = path;
    return true;
}

void logSetSink(LogSink sink) { g_sink = std::move(sink); }
void logSetConsoleLevel(LogLevel minimum) { g_consoleLevel = minimum; }
LogLevel logConsoleLevel() { return g_consoleLevel; }

LogCapture::LogCapture() : outer_(g_capture) { g_capture = this; }

LogCapture::~LogCapture() {
    // Captures nest like a stack; unlink this one wherever it is.
    LogCapture** p = &g_capture;
    while (*p && *p != this) p = &(*p)->outer_;
    if (*p) *p = outer_;
}

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

// Counts lines, not occurrences: a line holding the text twice adds 1.
size_t LogCapture::count(const std::string& text) const {
    size_t n = 0;
    for (const LogLine& l : lines_)
        if (l.text.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace eng
