// Quoting hostile content for the log, and the one-line-per-fault-kind reporter.
#include "engine/log_quote.h"

#include <cstdint>
#include <cstdio>
#include <set>

namespace eng {

namespace {

// Length of the valid UTF-8 sequence at `s` (its code point in `cp`), 0 when invalid.
size_t utf8Sequence(std::string_view s, uint32_t& cp) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    size_t n = 0;
    uint32_t min = 0;
    // C0 and C1 could only start overlong forms, and leads above F4 lie past U+10FFFF. Stray
    // continuation bytes are turned away here too.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid; this must come before the
    // continuation bytes are read.
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // min catches the remaining overlong forms, such as E0 80 80 for 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Code points a terminal acts on or that reorder the line around them.
bool isControl(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

// Shared by all FaultLog objects, so a kind reported by one stays quiet in a later one with the
// same what_, until forgetReported.
std::set<std::string>& reported() {
    static std::set<std::string> s;
    return s;
}

}  // namespace

std::string logQuote(std::string_view text, size_t limit) {
    std::string out = "'";
    size_t shown = 0, i = 0;
    char buf[16];
    while (i < text.size() && shown < limit) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The limit counts characters shown, not bytes: a multi-byte character or an escape counts
        // as one.
        ++shown;
        if (c >= 0x20 && c < 0x7F) {
            // Escaped so that the text can neither close the quotes early nor imitate an escape.
            if (c == '\\' || c == '\'') out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            default: break;
        }
        uint32_t cp = 0;
        const size_t n = c >= 0x80 ? utf8Sequence(text.substr(i), cp) : 0;
        // Only one byte is consumed, so decoding can pick up a valid character right after a bad
        // one. Remaining ASCII controls land here too.
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
            ++i;
        } else if (isControl(cp)) {
            std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(cp));
            out += buf;
            i += n;
        } else {
            out.append(text.data() + i, n);
            i += n;
        }
    }
    out += '\'';
    if (i < text.size()) {
        // The dots go inside the closing quote: abcdef with a limit of 3 gives 'abc...' (6 bytes).
        out.insert(out.size() - 1, "...");
        out += " (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

FaultLog::FaultLog(std::string what, LogLevel level, const char* tag) : what_(std::move(what)), level_(level), tag_(tag) {}

FaultLog::~FaultLog() { flush(); }

void FaultLog::add(std::string_view kind, std::string_view detail) {
    ++total_;
    // The first detail of a kind is kept; repeats only raise its count.
    for (Kind& k : kinds_) {
        if (k.kind == kind) {
            ++k.count;
            return;
        }
    }
    kinds_.push_back({std::string(kind), std::string(detail), 1});
}

size_t FaultLog::count(std::string_view kind) const {
    for (const Kind& k : kinds_)
        if (k.kind == kind) return k.count;
    return 0;
}

void FaultLog::flush() {
    std::set<std::string>& seen = reported();
    for (const Kind& k : kinds_) {
        std::string key = what_;
        // The zero byte keeps the parts apart, so "ab" with "c" and "a" with "bc" give different
        // keys.
        key += '\0';
        key += k.kind;
        if (seen.count(key)) continue;
        // Once the memory is full, new kinds are still logged but not remembered, so a later flush
        // can log them again.
        if (seen.size() < kFaultMemory) seen.insert(std::move(key));
        std::string line = what_ + ": " + k.kind;
        if (!k.detail.empty()) line += ": " + k.detail;
        if (k.count > 1) line += " (" + std::to_string(k.count) + " times)";
        // Passed as an argument, because a percent sign in the detail must not act as a format.
        logWrite(level_, tag_, "%s", line.c_str());
    }
    kinds_.clear();
    total_ = 0;
}

void FaultLog::forgetReported() { reported().clear(); }

}  // namespace eng
