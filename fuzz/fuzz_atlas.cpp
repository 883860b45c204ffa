// libFuzzer target: bytes as atlas text -> pages and regions -> lookups by name and index,
// texture coordinates of every region on its declared page and on a fixed one, and the
// corners of a region attachment trimmed by each region.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto atlas = eng::Atlas::parse(text);
    if (!atlas) return 0;
    float sink = 0;
    eng::AttachmentData att;
    att.width = 24;
    att.height = 12;
    att.rotation = 30;
    for (const eng::AtlasRegion& r : atlas->regions()) {
        if (r.page < 0 || size_t(r.page) >= atlas->pages().size()) __builtin_trap();
        const eng::AtlasPage& p = atlas->pages()[size_t(r.page)];
        sink += eng::atlasCornerUVs(r, float(p.width), float(p.height))[1].x;
        sink += eng::atlasCornerUVs(r, 64, 64)[2].y;
        sink += eng::regionAttachmentCorners(att, &r)[0].y;
        if (atlas->find(r.name, r.index) == nullptr) __builtin_trap();
    }
    volatile float keep = sink;
    (void)keep;
    return 0;
}
