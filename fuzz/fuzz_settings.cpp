// Fuzzes the settings file reader. The first byte picks how the rest is used: as a whole
// file, or as the entry lines under a header that matches them (so the checksum does not
// hide the line parser from the fuzzer). Whatever parses must format and parse back equal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/app_identity.h"
#include "engine/settings.h"

namespace {

uint32_t crc32(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The corpus holds the game's files: their first word is its name.
    static const bool named = [] {
        eng::setAppIdentity({"salon", "salon"});
        return true;
    }();
    (void)named;
    if (size == 0) return 0;
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string content;
    if (data[0] & 1) {
        size_t lines = 0;
        for (char c : body) lines += c == '\n';
        char header[96];
        std::snprintf(header, sizeof header, "salon-settings 1 %zu %zu %08x\n", lines, body.size(), crc32(body));
        content = header + body;
    } else {
        content = std::move(body);
    }
    std::map<std::string, std::string> typed;
    if (!eng::settings::parseInto(content, typed)) return 0;
    std::map<std::string, std::string> again;
    if (!eng::settings::parseInto(eng::settings::format(typed), again) || again != typed) std::abort();
    return 0;
}
