// The reading rules of the panel configuration files.
#include "ConfigValues.h"

#include <climits>
#include <cstdio>

#include "engine/log.h"
#include "engine/plist.h"

bool ConfigValues::textOf(const eng::PlistValue& value, std::string& out) {
    // Booleans are handled before text() is asked, so that flagFromText reads a stored false as
    // "0" and numberFromText reads true as 1.
    if (value.type() == eng::PlistValue::Type::Boolean) {
        out = value.asBoolean() ? "1" : "0";
        return true;
    }
    std::optional<std::string> text = value.text();
    if (!text) return false;
    out = std::move(*text);
    return true;
}

int ConfigValues::numberFromText(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    // Only a sign in first place is taken. Leading blanks are not skipped, so " 5" reads 0, and a
    // sign without digits leaves v at 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping on every round keeps v * 10 from overflowing however many digits follow. The cap
        // is one above INT_MAX so that "-2147483648" still negates to exactly INT_MIN; without a
        // sign the same digits come down to INT_MAX below.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}

bool ConfigValues::flagFromText(std::string_view text) {
    // The comparison is exact and case-sensitive, so "00", "0.0" and "False" all count as true.
    return !(text.empty() || text == "0" || text == "false");
}

int ConfigValues::number(const eng::PlistDict* dict, std::string_view key) {
    const eng::PlistValue* v = dict ? dict->find(key) : nullptr;
    std::string text;
    return v && textOf(*v, text) ? numberFromText(text) : 0;
}

bool ConfigValues::flag(const eng::PlistDict* dict, std::string_view key) {
    const eng::PlistValue* v = dict ? dict->find(key) : nullptr;
    std::string text;
    return v && textOf(*v, text) && flagFromText(text);
}

eng::Vec2 ConfigValues::point(const eng::PlistDict* dict, std::string_view key, eng::Vec2 absent) {
    const eng::PlistDict* entry = dict ? dict->dict(key) : nullptr;
    if (!entry) return absent;
    return {static_cast<float>(number(entry, "PositionX")), static_cast<float>(number(entry, "PositionY"))};
}

std::string ConfigValues::labelKey(int index) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Label%d", index);
    return buf;
}

void ConfigValues::reportUnreadable(const char* source, const char* function, int line) {
    eng::logWrite(eng::LogLevel::Error, "game", "Assertion failed: dictionary must be not nill (%s, %s, line %d)", source,
                  function, line);
}

bool ConfigValues::File::load(const char* fileName, const char* mainKey, const char* panelKey) {
    // These pointers lead into the dictionaries that root holds, so they are dropped before root
    // is replaced. After a failed load the queries then meet null and give their absent values
    // instead of reading the old file.
    main = character = panel = labels = nullptr;
    root = eng::plist::loadDict(fileName);
    if (!root) return false;
    main = root->dict(mainKey);
    character = root->dict("CharacterSetup");
    panel = root->dict(panelKey);
    labels = panel ? panel->dict("Labels") : nullptr;
    return true;
}

const eng::PlistDict* ConfigValues::File::label(int index) const {
    return labels ? labels->dict(labelKey(index)) : nullptr;
}
