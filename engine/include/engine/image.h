// Decoded pictures: PNG (libpng), WebP (libwebp) and TIFF (libtiff) into 8-bit RGBA, PNG
// encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

struct Image {
    int width = 0;
    int height = 0;
    bool premultiplied = false;
    std::vector<uint8_t> rgba;  // width * height * 4, rows top to bottom

    bool empty() const { return width <= 0 || height <= 0; }
    // Multiplies colour by alpha in place (no-op when already premultiplied), rounding
    // to nearest: c' = (c * a + 127) / 255.
    void premultiply();
    // The inverse (no-op when straight); colour under alpha 0 becomes 0.
    void unpremultiply();
};

namespace image {

// Larger pictures are refused (a file claiming 100000 x 100000 must not allocate).
constexpr int kMaxSide = 4096;

// Decodes a PNG, WebP or TIFF file held in memory (the format is sniffed from the magic
// bytes, never from a name: the browser's pack holds WebP bytes in files named .png).
// WebP may be lossless (VP8L) or lossy (VP8, alone or in VP8X with an alpha chunk), not
// animated. Straight alpha as stored; nullopt with one log line on any error, also for a
// WebP in a build without libwebp (ENGINE_HAVE_WEBP undefined). `what` names the picture
// in the log line.
std::optional<Image> decode(const void* bytes, size_t size, const char* what = "image");

// Reads only the PNG header: width and height. nullopt when not a PNG.
std::optional<std::pair<int, int>> pngSize(const void* bytes, size_t size);
// Reads only the WebP headers (the first 30 bytes suffice): width and height. nullopt when
// not a WebP, when the headers are damaged or in a build without libwebp.
std::optional<std::pair<int, int>> webpSize(const void* bytes, size_t size);

// How hard the PNG encoder works. Small: zlib's default level with every row filter
// tried (the smallest files). Fast: zlib level 1 with the Up filter on every row, several
// times faster for files about half again as large; for pictures written while the
// player waits (the share picture).
enum class PngCompression { Small, Fast };

// Encodes 8-bit RGBA rows (top to bottom) as PNG with alpha. Straight alpha is written:
// a premultiplied image is un-premultiplied first.
std::vector<uint8_t> encodePng(const Image& img, PngCompression compression = PngCompression::Small);

// encodePng + writeFileAtomic (assets.h). False and a log line on failure.
bool savePng(const Image& img, const std::string& path, PngCompression compression = PngCompression::Small);

// Inflates a gzip stream (RFC 1952, as embedded particle textures are stored). nullopt
// when the data is not gzip, is damaged or would inflate beyond `maxBytes`. The stream is
// measured before anything is kept, so a refused one allocates nothing of its size.
std::optional<std::vector<uint8_t>> gunzip(const void* bytes, size_t size, size_t maxBytes = 64u << 20);

// An image file held as base64 text, gzip-compressed or not (sniffed from 1F 8B), as in
// a particle definition's embedded texture: base64 -> [gunzip] -> decode. One log line on
// failure.
std::optional<Image> decodeEmbedded(std::string_view base64Text, const char* what = "embedded image");

// Loads an asset picture by name, decoded and premultiplied, cached by name: the second
// call returns the same object without touching the disk. nullptr when missing/broken.
std::shared_ptr<const Image> loadAsset(const std::string& name);
// The same, decoded (through the decoded-picture cache) but not kept in memory here:
// for callers that keep the pixels elsewhere (the texture cache uploads them).
std::optional<Image> loadAssetUncached(const std::string& name);
// Size of an asset picture without keeping its pixels decoded: from a PNG's or WebP's
// header (its first bytes only); any other file is decoded once.
std::optional<std::pair<int, int>> assetSize(const std::string& name);
// The size in an asset picture's header only (PNG or WebP), never decoding: nullopt, with
// nothing logged, for a missing file, another format or sides the decoder refuses.
std::optional<std::pair<int, int>> assetHeaderSize(const std::string& name);
void clearCache();
// Drops the decoded pictures nothing else holds (no texture shows them any more).
void trimCache();

// The decoded-picture cache: the premultiplied pixels of every asset picture loaded, kept
// LZ4-compressed in files of `dir` named by a hash of the file's bytes, so a later start
// reads them instead of decoding (several times faster) and an edited picture is never
// served stale. At most `maxBytes` on disk: past it the least recently used entries go
// (format, recency and sweeping: engine/io/decoded_cache.h). A damaged entry is decoded
// from the PNG again with one log line. Empty `dir` (the default) turns it off; so does a
// build without liblz4. The player puts it in <user cache folder>/decoded.
constexpr uint64_t kDecodedCacheMaxBytes = 32ull << 20;
void setDecodedCacheDir(const std::string& dir, uint64_t maxBytes = kDecodedCacheMaxBytes);
const std::string& decodedCacheDir();
// Writes the cache's recency file when it changed (Host::shutdown does; so does changing
// the folder).
void flushDecodedCache();

}  // namespace image
}  // namespace eng
