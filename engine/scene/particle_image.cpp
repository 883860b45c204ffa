// The embedded picture of an emitter file: base64 text (whitespace ignored, by the
// property-list helper), a gzip stream when it starts with 1F 8B, then a complete PNG or
// TIFF file, premultiplied. A build without libtiff (the browser's) refuses a TIFF with
// one log line and the emitter falls back to its texture file. Limits: inflation stops at particles::kMaxInflatedBytes so a
// small file cannot expand into a large allocation; picture sizes are bounded by
// image::decode.
#include <cstring>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/plist.h"

namespace eng {
namespace particles {
namespace {

bool isPng(const uint8_t* b, size_t n) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && std::memcmp(b, sig, 8) == 0;
}
bool isTiff(const uint8_t* b, size_t n) {
    return n >= 4 && ((b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42) ||
                      (b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0));
}

}  // namespace

std::optional<Image> decodeImageBytes(const uint8_t* bytes, size_t size, const std::string& what) {
    std::vector<uint8_t> inflated;
    if (size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        std::optional<std::vector<uint8_t>> z = image::gunzip(bytes, size, kMaxInflatedBytes);
        if (!z) {
            ENG_LOGW("particles: %s: embedded picture is damaged gzip data or inflates beyond %zu MiB",
                     what.c_str(), kMaxInflatedBytes >> 20);
            return std::nullopt;
        }
        inflated = std::move(*z);
        bytes = inflated.data();
        size = inflated.size();
    }
    if (!isPng(bytes, size) && !isTiff(bytes, size)) {
        ENG_LOGW("particles: %s: embedded picture is neither PNG nor TIFF", what.c_str());
        return std::nullopt;
    }
    std::optional<Image> img = image::decode(bytes, size, what.c_str());  // logs its own error
    if (!img) return std::nullopt;
    img->premultiply();
    return img;
}

std::optional<Image> decodeEmbeddedImage(std::string_view base64, const std::string& what) {
    const std::optional<std::vector<uint8_t>> bytes = plist::decodeBase64(base64);
    if (!bytes) {
        ENG_LOGW("particles: %s: textureImageData is not valid base64", what.c_str());
        return std::nullopt;
    }
    return decodeImageBytes(bytes->data(), bytes->size(), what);
}

}  // namespace particles
}  // namespace eng
