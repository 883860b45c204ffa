// libpng writer into memory.
#include "png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "util.h"

namespace assetgen {

namespace {

// libpng hands over the file in pieces, in order, and each is appended. The io pointer is the
// string given to png_set_write_fn, which must outlive the writing.
void writeToString(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), len);
}
// Memory needs no flushing, but a null callback would make libpng use its own, which treats the io
// pointer as a FILE.
void flushNothing(png_structp) {}

// libpng reports errors by longjmp; the message is kept for the exception thrown after.
thread_local char g_pngMessage[200];

// Must not return to libpng, so it jumps back to the setjmp in encodePng. strncpy may leave a long
// message unterminated, hence the explicit zero.
void pngError(png_structp png, png_const_charp msg) {
    std::strncpy(g_pngMessage, msg ? msg : "unknown", sizeof g_pngMessage - 1);
    g_pngMessage[sizeof g_pngMessage - 1] = 0;
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

}  // namespace

std::string encodePng(cairo_surface_t* surface) {
    // Pending drawing has to reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) throw EntryError("nothing was drawn");

    // Un-premultiply into straight RGBA rows.
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Rows are found by stride, which is in bytes and may exceed w * 4. Pixels are read as
        // whole 32-bit words with alpha on top, so the surface has to be in cairo's ARGB32 format.
        const uint32_t* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        unsigned char* dst = rgba.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            const unsigned a = p >> 24;
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Cairo stores colours multiplied by alpha, while PNG wants them straight. Adding a /
            // 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 is kept
            // out of the division, and 255 needs no change.
            if (a != 0 && a != 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
                if (r > 255) r = 255;
                if (g > 255) g = 255;
                if (b > 255) b = 255;
            } else if (a == 0) {
                r = g = b = 0;
            }
            dst[x * 4 + 0] = static_cast<unsigned char>(r);
            dst[x * 4 + 1] = static_cast<unsigned char>(g);
            dst[x * 4 + 2] = static_cast<unsigned char>(b);
            dst[x * 4 + 3] = static_cast<unsigned char>(a);
        }
    }

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) throw EntryError("PNG encoder could not start");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw EntryError("PNG encoder could not start");
    }
    // The row pointers refer into rgba, so both must live until the image is written. They are
    // built before setjmp so that the jump skips no destructors.
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = rgba.data() + static_cast<size_t>(y) * w * 4;
    // Returns 0 at first and nonzero after pngError jumps here. The exception is thrown from this
    // side, so it never passes through libpng's C frames.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw EntryError(std::string("PNG encoding failed: ") + g_pngMessage);
    }
    {
        png_set_write_fn(png, &out, writeToString, flushNothing);
        png_set_compression_level(png, 6);
        png_set_filter(png, 0, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace assetgen
