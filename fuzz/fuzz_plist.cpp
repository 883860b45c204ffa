// Fuzzes the property-list reader: any input either fails with one log line or gives a
// value that the writer turns into a document reading back equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/log.h"
#include "engine/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<eng::PlistValue> v = eng::plist::parse(text, "fuzz");
    if (!v) return 0;
    const std::string written = eng::plist::write(*v);
    const std::optional<eng::PlistValue> again = eng::plist::parse(written, "fuzz rewrite");
    if (!again || !(*again == *v)) std::abort();  // the writer must read back equal
    if (v->isDict())
        for (const auto& e : v->asDict().entries()) (void)e.second.toNumber();
    return 0;
}
