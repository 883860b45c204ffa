// TIFF decoding through libtiff, from memory. Without libtiff in the build a TIFF is
// refused with one log line (the rest of the picture code does not change).
#include "image_tiff.h"

#include "engine/log.h"

#if ENGINE_HAVE_TIFF
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#endif

namespace eng::image::detail {

#if ENGINE_HAVE_TIFF
namespace {

// Decodes a TIFF held in memory to straight-alpha RGBA8 by giving libtiff I/O callbacks over a
// byte range with a cursor. The entry function opens a handle on a local source object, passes it
// to the pixel decoder, closes it and turns a failure into one log line. That source object is
// both the handle of the I/O callbacks and the user pointer of the error callback, so the first
// error text lands where the decoder can test it after a read. It must therefore outlive the
// handle.
struct TiffSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    std::string error;
};

tsize_t tiffRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* s = static_cast<TiffSource*>(h);
    // The cursor may stand past the end, since tiffSeek permits it. Testing that first keeps the
    // subtraction below from wrapping. With size 100 and pos 90, a request for 20 bytes copies 10,
    // and the next one gives 0.
    if (n <= 0 || s->pos >= s->size) return 0;
    const uint64_t k = std::min<uint64_t>(uint64_t(n), s->size - s->pos);
    std::memcpy(buf, s->data + s->pos, k);
    s->pos += k;
    return static_cast<tsize_t>(k);
}

tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return -1; }

toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    // An absolute seek is not compared with the size: a position past the end is legal and shows
    // up as an empty read.
    if (whence == SEEK_SET) {
        s->pos = off;
        return s->pos;
    }
    const uint64_t base = whence == SEEK_CUR ? s->pos : s->size;
    // Offsets are unsigned; a negative relative seek arrives wrapped around.
    const int64_t rel = static_cast<int64_t>(off);
    // The magnitude of a negative offset is formed as -(rel + 1) + 1, because negating INT64_MIN
    // directly would overflow. With base 4 and rel -10 it is 10, which exceeds the base, so the
    // seek fails and the cursor stays put. The other branch refuses a sum that would wrap.
    if (rel < 0 ? uint64_t(-(rel + 1)) + 1 > base : uint64_t(rel) > UINT64_MAX - base) return toff_t(-1);
    s->pos = base + uint64_t(rel);
    return s->pos;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

int tiffErrorFn(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* s = static_cast<TiffSource*>(user);
    // The first message is kept and later ones are dropped, so the log names the failure that came
    // first.
    if (s->error.empty()) {
        char buf[300];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        s->error = std::string(module ? module : "tiff") + ": " + buf;
    }
    return 1;  // handled: not passed on to the process-wide handler
}

int tiffWarningFn(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::optional<Image> decodeTiffOpen(TIFF* tif, TiffSource& src) {
    uint32_t w = 0, h = 0;
    // Both sides start at 0, so a missing tag fails sideOk here, before the pixel buffer is sized.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (!sideOk(w, h)) {
        src.error = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " refused (sides must be 1 to " +
                    std::to_string(kMaxSide) + ")";
        return std::nullopt;
    }
    uint16_t spp = 1, bps = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    const bool havePhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    const bool associated = extraCount == 1 && extraTypes && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;

    Image img;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.rgba.resize(size_t(w) * h * 4);

    // Each condition backs an assumption of the row loop: one byte per sample, interleaved
    // samples, red first, top row first. The scanline size must equal the line buffer, for example
    // 400 bytes for 100 pixels of 4 samples, or TIFFReadScanline could write past it.
    const bool direct = havePhotometric && photometric == PHOTOMETRIC_RGB && bps == 8 && planar == PLANARCONFIG_CONTIG &&
                        (spp == 3 || (spp == 4 && extraCount == 1)) && orientation == ORIENTATION_TOPLEFT &&
                        !TIFFIsTiled(tif) && TIFFScanlineSize64(tif) == uint64_t(w) * spp;
    if (direct) {
        // The common case (8-bit RGB(A), rows top down): read rows as they are stored.
        std::vector<uint8_t> line(size_t(w) * spp);
        for (uint32_t y = 0; y < h; ++y) {
            // An error recorded by the callback rejects the picture even when the call itself
            // reports success.
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0 || !src.error.empty()) {
                if (src.error.empty()) src.error = "cannot read row " + std::to_string(y);
                return std::nullopt;
            }
            uint8_t* out = img.rgba.data() + size_t(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x) {
                out[x * 4 + 0] = line[x * spp + 0];
                out[x * 4 + 1] = line[x * spp + 1];
                out[x * 4 + 2] = line[x * spp + 2];
                out[x * 4 + 3] = spp == 4 ? line[x * spp + 3] : 255;
            }
        }
        img.premultiplied = associated;
    } else {
        // Anything else goes through libtiff's general converter, which yields
        // premultiplied RGBA whatever the stored alpha kind.
        std::vector<uint32_t> raster(size_t(w) * h);
        char msg[1024] = "";
        // libtiff writes its reason into msg and expects room for 1024 characters.
        if (!TIFFRGBAImageOK(tif, msg)) {
            src.error = std::string("unsupported layout: ") + msg;
            return std::nullopt;
        }
        // The final 1 makes libtiff stop at the first error instead of returning a partly filled
        // raster.
        if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1) || !src.error.empty()) {
            if (src.error.empty()) src.error = "cannot read the pixels";
            return std::nullopt;
        }
        for (size_t i = 0; i < raster.size(); ++i) {
            const uint32_t p = raster[i];
            img.rgba[i * 4 + 0] = static_cast<uint8_t>(TIFFGetR(p));
            img.rgba[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(p));
            img.rgba[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(p));
            img.rgba[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(p));
        }
        img.premultiplied = true;
    }
    img.unpremultiply();  // decode() hands out straight alpha
    return img;
}

}  // namespace

std::optional<Image> decodeTiff(const uint8_t* data, size_t size, const char* what) {
    // The process-wide handlers print to stderr; errors are reported per handle instead.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    TiffSource src{data, size, 0, {}};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) {
        ENG_LOGW("%s: bad TIFF: out of memory", what);
        return std::nullopt;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffErrorFn, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarningFn, &src);
    // This caps a single allocation inside libtiff at 134217728 bytes, so a bogus count in a tag
    // fails instead of claiming huge memory.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, 128 << 20);
    // "m": no memory mapping, every read goes through tiffRead.
    TIFF* tif = TIFFClientOpenExt(what, "rm", &src, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                  tiffUnmap, opts);
    // The options are needed only for the open call and are freed whether or not it succeeded.
    TIFFOpenOptionsFree(opts);
    std::optional<Image> img;
    if (tif) {
        img = decodeTiffOpen(tif, src);
        TIFFClose(tif);
    }
    if (!img) {
        ENG_LOGW("%s: bad TIFF: %s", what, src.error.empty() ? "cannot open" : src.error.c_str());
        return std::nullopt;
    }
    return img;
}

#else

std::optional<Image> decodeTiff(const uint8_t*, size_t, const char* what) {
    ENG_LOGW("%s: TIFF pictures are not supported by this build", what);
    return std::nullopt;
}

#endif

}  // namespace eng::image::detail
