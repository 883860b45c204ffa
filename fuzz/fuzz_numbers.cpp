// The number module on arbitrary text: whatever parses as a double or a float formats to
// text that reads back to the same bits, and the prefix and whole-text parses agree.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/numbers.h"

namespace {

template <typename Float>
void roundTrip(std::string_view text) {
    Float v = 0;
    const auto r = eng::num::fromChars(text.data(), text.data() + text.size(), v);
    Float whole = 0;
    const bool all = eng::num::parse(text, whole);
    if (all != (r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty())) std::abort();
    if (r.ec != std::errc() || std::isnan(v)) return;
    char buf[eng::num::kMaxChars];
    const auto w = eng::num::toChars(buf, buf + sizeof buf, v);
    if (w.ec != std::errc()) std::abort();
    Float back = 0;
    if (!eng::num::parse(std::string_view(buf, size_t(w.ptr - buf)), back)) std::abort();
    if (std::memcmp(&back, &v, sizeof v) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip<double>(text);
    roundTrip<float>(text);
    int64_t i = 0;
    (void)eng::num::parse(text, i);
    uint32_t u = 0;
    (void)eng::num::parse(text, u, 16);
    double s = 0;
    (void)eng::num::parseSaturating(text, s);
    return 0;
}
