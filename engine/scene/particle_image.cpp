// The embedded picture of an emitter file: base64 text (whitespace ignored), a gzip
// stream when it starts with 1F 8B, then a complete PNG or TIFF file, premultiplied.
// Limits: inflation stops at particles::kMaxInflatedBytes so a small file cannot expand
// into gigabytes; picture sizes are bounded by image::decode.
#include <zlib.h>

#include <climits>
#include <cstring>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/particles.h"

namespace eng {
namespace particles {
namespace {

// 0..63 for the alphabet, 64 for whitespace, 65 for '=', 255 for anything else.
constexpr uint8_t kSpace = 64, kPad = 65, kBad = 255;

struct Base64Table {
    uint8_t v[256];
    constexpr Base64Table() : v() {
        for (int i = 0; i < 256; ++i) v[i] = kBad;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<uint8_t>(i);
        for (char c : {' ', '\t', '\n', '\r', '\f', '\v'}) v[static_cast<unsigned char>(c)] = kSpace;
        v[static_cast<unsigned char>('=')] = kPad;
    }
};
constexpr Base64Table kTable;

bool isPng(const uint8_t* b, size_t n) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return n >= 8 && std::memcmp(b, sig, 8) == 0;
}
bool isTiff(const uint8_t* b, size_t n) {
    return n >= 4 && ((b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42) ||
                      (b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0));
}

}  // namespace

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t group = 0;
    int sextets = 0;  // in the current group
    int pads = 0;
    for (const char ch : text) {
        const uint8_t v = kTable.v[static_cast<unsigned char>(ch)];
        if (v == kSpace) continue;
        if (v == kBad) return std::nullopt;
        if (v == kPad) {
            // Padding completes a group of two or three sextets, and nothing follows it.
            if (sextets < 2 || ++pads > 4 - 2) return std::nullopt;
            if (sextets + pads > 4) return std::nullopt;
            continue;
        }
        if (pads) return std::nullopt;
        group = (group << 6) | v;
        if (++sextets == 4) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            sextets = 0;
        }
    }
    if (pads && sextets + pads != 4) return std::nullopt;
    if (sextets == 1) return std::nullopt;  // a lone sextet holds no whole byte: truncated
    if (sextets == 2) {
        out.push_back(static_cast<uint8_t>(group >> 4));
    } else if (sextets == 3) {
        out.push_back(static_cast<uint8_t>(group >> 10));
        out.push_back(static_cast<uint8_t>(group >> 2));
    }
    return out;
}

std::optional<std::vector<uint8_t>> gunzip(const uint8_t* bytes, size_t size, size_t maxBytes) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;  // gzip wrapper only
    std::vector<uint8_t> out;
    constexpr size_t kChunk = 64 * 1024;
    const uint8_t* in = bytes;
    size_t inLeft = size;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && inLeft > 0) {
            const size_t n = inLeft > UINT_MAX ? UINT_MAX : inLeft;
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = static_cast<uInt>(n);
            in += n;
            inLeft -= n;
        }
        const size_t done = out.size();
        if (done >= maxBytes + 1) break;  // one byte beyond the cap is enough to refuse
        const size_t room = std::min(kChunk, maxBytes + 1 - done);
        out.resize(done + room);
        zs.next_out = out.data() + done;
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(done + (room - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0) break;  // truncated
        if (rc != Z_OK && rc != Z_STREAM_END) break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || out.size() > maxBytes) return std::nullopt;
    return out;
}

std::optional<Image> decodeImageBytes(const uint8_t* bytes, size_t size, const std::string& what) {
    std::vector<uint8_t> inflated;
    if (size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
        std::optional<std::vector<uint8_t>> z = gunzip(bytes, size);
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
    const std::optional<std::vector<uint8_t>> bytes = decodeBase64(base64);
    if (!bytes) {
        ENG_LOGW("particles: %s: textureImageData is not valid base64", what.c_str());
        return std::nullopt;
    }
    return decodeImageBytes(bytes->data(), bytes->size(), what);
}

}  // namespace particles
}  // namespace eng
