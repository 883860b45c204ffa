// The configuration readers' rules on arbitrary input: the number and flag texts, and
// every lookup (number, flag, point) on whatever dictionary the bytes parse to.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ConfigValues.h"
#include "engine/log.h"
#include "engine/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (eng::logSetConsoleLevel(eng::LogLevel::Error), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int n = ConfigValues::numberFromText(text);
    (void)n;
    (void)ConfigValues::flagFromText(text);
    if (auto dict = eng::plist::parseDict(text, "fuzz")) {
        for (const auto& [key, value] : dict->entries()) {
            (void)ConfigValues::number(&*dict, key);
            (void)ConfigValues::flag(&*dict, key);
            (void)ConfigValues::point(&*dict, key, {10000, 10000});
            std::string out;
            (void)ConfigValues::textOf(value, out);
            if (value.isDict()) (void)ConfigValues::point(&value.asDict(), "x", {10000, 10000000});
        }
    }
    return 0;
}
