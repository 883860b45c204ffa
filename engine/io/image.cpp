// Picture files: PNG through libpng's classic API (any colour type and depth to RGBA8),
// WebP (lossless or lossy, with or without alpha) through libwebp's decoder, TIFF through
// libtiff from memory, PNG encoding to memory, gzip for embedded textures, and the by-name
// cache of premultiplied asset pictures.
// Sizes are checked from the header before any pixel buffer exists: sides must be in
// 1..kMaxSide, and a PNG must be large enough to hold its claimed pixels at deflate's
// best ratio, so a small file cannot make a large allocation. (A lossless WebP of flat
// colour can be a few hundred bytes for the largest picture allowed, so for WebP the
// bound on sides is the bound on memory.)
#include "engine/image.h"

#include <png.h>
#include <zlib.h>
#ifdef ENGINE_HAVE_WEBP
#include <webp/decode.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/file_store.h"
#include "engine/log.h"
#include "engine/plist.h"
#include "decoded_cache.h"
#include "image_tiff.h"

namespace eng {

void Image::premultiply() {
    if (premultiplied) return;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        for (size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * a + 127) / 255);
    }
    premultiplied = true;
}

void Image::unpremultiply() {
    if (!premultiplied) return;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        for (size_t c = 0; c < 3; ++c) {
            const unsigned v = a == 0 ? 0 : (rgba[i + c] * 255u + a / 2) / a;
            rgba[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
    premultiplied = false;
}

namespace image {

namespace {

constexpr uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// zlib's documented limit on deflate's compression ratio.
constexpr uint64_t kDeflateMaxRatio = 1032;

using detail::sideOk;

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// ---- PNG decode ------------------------------------------------------------------------

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
    char error[200];
};

void pngReadFn(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) png_error(png, "the file is truncated");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

void pngErrorFn(png_structp png, png_const_charp msg) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    if (src->error[0] == '\0') std::snprintf(src->error, sizeof src->error, "%s", msg);
    png_longjmp(png, 1);
}

void pngWarningFn(png_structp, png_const_charp) {}  // recoverable: not worth a log line

// State lives outside the function that calls setjmp, so nothing with a destructor is
// jumped over and every object is intact after a longjmp.
struct PngDecode {
    PngSource src{};
    Image img;
    std::vector<png_bytep> rows;
};

bool decodePngInto(PngDecode& st) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st.src, pngErrorFn, pngWarningFn);
    if (!png) {
        std::snprintf(st.src.error, sizeof st.src.error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(st.src.error, sizeof st.src.error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &st.src, pngReadFn);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (!sideOk(w, h)) png_error(png, "picture size out of range");
    const uint64_t raw = (uint64_t(png_get_rowbytes(png, info)) + 1) * h;
    const uint64_t left = st.src.size - st.src.pos;
    if (left * kDeflateMaxRatio + 4096 < raw) png_error(png, "the file is truncated (too small for its size)");

    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect when alpha is present
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row layout");

    st.img.width = static_cast<int>(w);
    st.img.height = static_cast<int>(h);
    st.img.rgba.resize(size_t(w) * h * 4);
    st.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) st.rows[y] = st.img.rgba.data() + size_t(y) * w * 4;
    png_read_image(png, st.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::optional<Image> decodePng(const uint8_t* data, size_t size, const char* what) {
    if (const auto wh = pngSize(data, size); wh && !sideOk(uint64_t(wh->first), uint64_t(wh->second))) {
        ENG_LOGW("%s: PNG of %d x %d refused (sides must be 1 to %d)", what, wh->first, wh->second, kMaxSide);
        return std::nullopt;
    }
    PngDecode st;
    st.src.data = data;
    st.src.size = size;
    if (!decodePngInto(st)) {
        ENG_LOGW("%s: bad PNG: %s", what, st.src.error);
        return std::nullopt;
    }
    return std::move(st.img);
}

// ---- WebP decode -----------------------------------------------------------------------

// "RIFF" <size> "WEBP": the container every WebP file has, whatever its bitstream.
bool isWebp(const uint8_t* p, size_t size) {
    return p && size >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0;
}

#ifdef ENGINE_HAVE_WEBP
const char* webpStatus(VP8StatusCode s) {
    switch (s) {
        case VP8_STATUS_OK: return "no error";
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "damaged bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_SUSPENDED: return "suspended";
        case VP8_STATUS_USER_ABORT: return "aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the file is truncated";
    }
    return "unknown error";
}

// Straight RGBA straight into the image's buffer (libwebp's MODE_RGBA is not
// premultiplied), after the header's sides were checked.
std::optional<Image> decodeWebp(const uint8_t* data, size_t size, const char* what) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        ENG_LOGW("%s: bad WebP: the decoder library does not match its header", what);
        return std::nullopt;
    }
    VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
    if (status != VP8_STATUS_OK) {
        ENG_LOGW("%s: bad WebP: %s", what, webpStatus(status));
        return std::nullopt;
    }
    const int w = config.input.width, h = config.input.height;
    if (!sideOk(uint64_t(std::max(w, 0)), uint64_t(std::max(h, 0)))) {
        ENG_LOGW("%s: WebP of %d x %d refused (sides must be 1 to %d)", what, w, h, kMaxSide);
        return std::nullopt;
    }
    if (config.input.has_animation) {
        ENG_LOGW("%s: bad WebP: animated pictures are not supported", what);
        return std::nullopt;
    }
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * size_t(h) * 4);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = img.rgba.data();
    config.output.u.RGBA.stride = w * 4;
    config.output.u.RGBA.size = img.rgba.size();
    status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);  // external memory: frees nothing of ours
    if (status != VP8_STATUS_OK) {
        ENG_LOGW("%s: bad WebP: %s", what, webpStatus(status));
        return std::nullopt;
    }
    return img;
}
#endif

// ---- PNG encode ------------------------------------------------------------------------

struct PngSink {
    std::vector<uint8_t> out;
    char error[200];
};

void pngWriteFn(png_structp png, png_bytep data, png_size_t n) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out.insert(sink->out.end(), data, data + n);
}

void pngFlushFn(png_structp) {}

void pngWriteErrorFn(png_structp png, png_const_charp msg) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    if (sink->error[0] == '\0') std::snprintf(sink->error, sizeof sink->error, "%s", msg);
    png_longjmp(png, 1);
}

struct PngEncode {
    PngSink sink{};
    std::vector<png_bytep> rows;
};

bool encodePngInto(PngEncode& st, const Image& img, PngCompression compression) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st.sink, pngWriteErrorFn, pngWarningFn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &st.sink, pngWriteFn, pngFlushFn);
    if (compression == PngCompression::Fast) {
        // Trying every filter per row and deflating hard are most of the default's cost.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, st.rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::unordered_map<std::string, std::shared_ptr<const Image>>& cache() {
    static std::unordered_map<std::string, std::shared_ptr<const Image>> c;
    return c;
}

}  // namespace

std::optional<Image> decode(const void* bytes, size_t size, const char* what) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (p && size >= 8 && std::memcmp(p, kPngMagic, 8) == 0) return decodePng(p, size, what);
    if (p && size >= 4 &&
        (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0 || std::memcmp(p, "II+\0", 4) == 0 ||
         std::memcmp(p, "MM\0+", 4) == 0))
        return detail::decodeTiff(p, size, what);
    if (isWebp(p, size)) {
#ifdef ENGINE_HAVE_WEBP
        return decodeWebp(p, size, what);
#else
        ENG_LOGW("%s: WebP picture refused (this build has no WebP decoder)", what);
        return std::nullopt;
#endif
    }
    ENG_LOGW("%s: not a PNG, WebP or TIFF file (%zu bytes)", what, size);
    return std::nullopt;
}

std::optional<std::pair<int, int>> pngSize(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Signature, then the IHDR chunk: length 13, type, width, height.
    if (!p || size < 24 || std::memcmp(p, kPngMagic, 8) != 0 || be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const uint32_t w = be32(p + 16), h = be32(p + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return std::nullopt;
    return std::make_pair(static_cast<int>(w), static_cast<int>(h));
}

std::optional<std::pair<int, int>> webpSize(const void* bytes, size_t size) {
#ifdef ENGINE_HAVE_WEBP
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!isWebp(p, size)) return std::nullopt;
    int w = 0, h = 0;
    if (!WebPGetInfo(p, size, &w, &h) || w <= 0 || h <= 0) return std::nullopt;
    return std::make_pair(w, h);
#else
    (void)bytes;
    (void)size;
    return std::nullopt;
#endif
}

std::vector<uint8_t> encodePng(const Image& img, PngCompression compression) {
    if (!sideOk(uint64_t(std::max(img.width, 0)), uint64_t(std::max(img.height, 0))) ||
        img.rgba.size() != size_t(img.width) * size_t(img.height) * 4) {
        ENG_LOGW("cannot encode a PNG of %d x %d from %zu bytes", img.width, img.height, img.rgba.size());
        return {};
    }
    Image straight;
    const Image* src = &img;
    if (img.premultiplied) {
        straight = img;
        straight.unpremultiply();
        src = &straight;
    }
    PngEncode st;
    st.sink.out.reserve(img.rgba.size() / 4 + 1024);
    st.rows.resize(size_t(src->height));
    for (int y = 0; y < src->height; ++y)
        st.rows[size_t(y)] = const_cast<png_bytep>(src->rgba.data() + size_t(y) * size_t(src->width) * 4);
    if (!encodePngInto(st, *src, compression)) {
        ENG_LOGW("cannot encode a PNG: %s", st.sink.error[0] ? st.sink.error : "out of memory");
        return {};
    }
    return std::move(st.sink.out);
}

bool savePng(const Image& img, const std::string& path, PngCompression compression) {
    const std::vector<uint8_t> bytes = encodePng(img, compression);
    if (bytes.empty()) return false;  // logged
    return writeFileAtomic(path, bytes.data(), bytes.size());
}

namespace {

// Runs a gzip stream through inflate. With `out` null it only measures: the output goes
// to a small scratch buffer again and again, so nothing grows with the data, and it stops
// once more than `limit` bytes came out. Else the output goes to out[0, limit). Gives the
// size of the whole inflated stream; nullopt when it is damaged, ends early or exceeds
// `limit`.
std::optional<size_t> inflateGzip(const uint8_t* p, size_t size, uint8_t* out, size_t limit) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    uint8_t scratch[1 << 14];
    zs.next_in = const_cast<Bytef*>(p);
    size_t inLeft = size;
    size_t produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END && produced <= limit) {
        uint8_t* dst = out ? out + produced : scratch;
        const size_t room = out ? limit - produced : sizeof scratch;
        if (room == 0) break;  // full, and the stream goes on
        const uInt inChunk = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
        const uInt outChunk = static_cast<uInt>(std::min<size_t>(room, 1u << 30));
        zs.avail_in = inChunk;
        zs.next_out = dst;
        zs.avail_out = outChunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        inLeft -= inChunk - zs.avail_in;
        produced += outChunk - zs.avail_out;
        if (rc == Z_BUF_ERROR && inLeft == 0) break;  // the stream ends early
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || produced > limit) return std::nullopt;
    return produced;
}

}  // namespace

std::optional<std::vector<uint8_t>> gunzip(const void* bytes, size_t size, size_t maxBytes) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p || size < 18 || p[0] != 0x1F || p[1] != 0x8B) return std::nullopt;
    // Measure first, so that a stream that inflates beyond the limit (a gzip bomb) is
    // refused without allocating anything; then inflate into a buffer of the exact size.
    const std::optional<size_t> total = inflateGzip(p, size, nullptr, maxBytes);
    if (!total) return std::nullopt;
    std::vector<uint8_t> out(*total);
    if (out.empty()) return out;
    if (inflateGzip(p, size, out.data(), out.size()) != total) return std::nullopt;
    return out;
}

std::optional<Image> decodeEmbedded(std::string_view base64Text, const char* what) {
    const std::optional<std::vector<uint8_t>> raw = plist::decodeBase64(base64Text);
    if (!raw) {
        ENG_LOGW("%s: bad base64", what);
        return std::nullopt;
    }
    if (raw->size() >= 2 && (*raw)[0] == 0x1F && (*raw)[1] == 0x8B) {
        const std::optional<std::vector<uint8_t>> file = gunzip(raw->data(), raw->size());
        if (!file) {
            ENG_LOGW("%s: damaged or oversized gzip data", what);
            return std::nullopt;
        }
        return decode(file->data(), file->size(), what);
    }
    return decode(raw->data(), raw->size(), what);
}

// The decoded-picture cache (decoded_cache.h): premultiplied pixels, LZ4-compressed, in a
// file named by a hash of the picture file's bytes, so an edited picture gets a new entry and a
// stale one is never read. Reading it is a copy and an LZ4 inflate; decoding the PNG is
// zlib's inflate, the row filters and premultiplying.
void setDecodedCacheDir(const std::string& dir, uint64_t maxBytes) { detail::decodedCacheSetDir(dir, maxBytes); }
const std::string& decodedCacheDir() { return detail::decodedCacheDir(); }
void flushDecodedCache() { detail::decodedCacheFlush(); }

std::optional<Image> loadAssetUncached(const std::string& name) {
    const std::optional<std::string> bytes = assets::read(name);  // logs when missing
    if (!bytes) return std::nullopt;
    std::optional<Image> img = detail::decodedCacheRead(*bytes, name.c_str());
    if (!img) {
        img = decode(bytes->data(), bytes->size(), name.c_str());
        if (!img) return std::nullopt;
        img->premultiply();
        detail::decodedCacheWrite(*bytes, *img);
    }
    return img;
}

std::shared_ptr<const Image> loadAsset(const std::string& name) {
    auto& c = cache();
    if (const auto it = c.find(name); it != c.end()) return it->second;
    std::optional<Image> img = loadAssetUncached(name);
    if (!img) return nullptr;
    auto shared = std::make_shared<const Image>(std::move(*img));
    c.emplace(name, shared);
    return shared;
}

namespace {

// The size in the first bytes of the PNG or WebP file at `path` (its format named in
// `format`); nullopt for another format. A PNG's size is in its first 24 bytes; a WebP's in
// its first 30 (RIFF header, then the VP8X, VP8L or VP8 chunk's header).
std::optional<std::pair<int, int>> sizeInHeader(const std::string& path, const char** format) {
    const std::string head = fileStore().read(path, 32).value_or("");
    *format = "PNG";
    if (auto wh = pngSize(head.data(), head.size())) return wh;
    *format = "WebP";
    return webpSize(head.data(), head.size());
}

}  // namespace

std::optional<std::pair<int, int>> assetHeaderSize(const std::string& name) {
    const std::optional<std::string> path = assets::resolve(name, true);
    if (!path) return std::nullopt;
    const char* format = nullptr;
    const std::optional<std::pair<int, int>> wh = sizeInHeader(*path, &format);
    if (!wh || !sideOk(uint64_t(wh->first), uint64_t(wh->second))) return std::nullopt;
    return wh;
}

std::optional<std::pair<int, int>> assetSize(const std::string& name) {
    auto& c = cache();
    if (const auto it = c.find(name); it != c.end()) return std::make_pair(it->second->width, it->second->height);
    const std::optional<std::string> path = assets::resolve(name);
    if (!path) return std::nullopt;
    const char* format = nullptr;
    if (const std::optional<std::pair<int, int>> wh = sizeInHeader(*path, &format)) {
        // Refused as decode refuses it, so a renderer that only reads sizes agrees.
        if (!sideOk(uint64_t(wh->first), uint64_t(wh->second))) {
            ENG_LOGW("%s: %s of %d x %d refused (sides must be 1 to %d)", name.c_str(), format, wh->first, wh->second,
                     kMaxSide);
            return std::nullopt;
        }
        return wh;
    }
    // Neither (or a WebP in a build without its decoder): decode once to learn the size.
    const std::optional<std::string> bytes = assets::read(name);
    if (!bytes) return std::nullopt;
    const std::optional<Image> img = decode(bytes->data(), bytes->size(), name.c_str());
    if (!img) return std::nullopt;
    return std::make_pair(img->width, img->height);
}

void clearCache() { cache().clear(); }

void trimCache() {
    auto& c = cache();
    for (auto it = c.begin(); it != c.end();) {
        if (it->second.use_count() == 1)
            it = c.erase(it);
        else
            ++it;
    }
}

}  // namespace image
}  // namespace eng
