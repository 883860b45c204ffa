// Fuzzes the picture decoders (PNG, WebP, TIFF, gzip-wrapped any of them): a decoded picture must
// have consistent sizes and survive a PNG encode/decode unchanged.
#include <cstdint>
#include <cstdlib>

#include "engine/image.h"
#include "engine/log.h"

namespace {

// An empty optional passes, since failing to decode is a valid result for arbitrary bytes. A
// picture that was returned must be non-empty, within kMaxSide on both sides and hold four bytes
// per pixel.
void check(const std::optional<eng::Image>& img) {
    if (!img) return;
    if (img->empty() || img->width > eng::image::kMaxSide || img->height > eng::image::kMaxSide ||
        img->rgba.size() != size_t(img->width) * size_t(img->height) * 4)
        std::abort();
    // PNG is lossless, so the pixels must come back byte for byte.
    const std::vector<uint8_t> png = eng::image::encodePng(*img);
    const std::optional<eng::Image> back = eng::image::decode(png.data(), png.size(), "fuzz re-encode");
    if (!back || back->rgba != img->rgba) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    (void)eng::image::pngSize(data, size);
    if (const auto wh = eng::image::webpSize(data, size); wh && (wh->first <= 0 || wh->second <= 0)) std::abort();
    check(eng::image::decode(data, size, "fuzz"));
    // 0x1F 0x8B opens a gzip stream. Unpacking it here as well runs gunzip on its own and then the
    // decoder on the inner bytes.
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        if (const auto inner = eng::image::gunzip(data, size, 4u << 20))
            check(eng::image::decode(inner->data(), inner->size(), "fuzz gunzip"));
    }
    return 0;
}
