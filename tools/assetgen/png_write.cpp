// libpng writer into memory.
#include "png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "util.h"

namespace assetgen {

namespace {

// The io pointer is the string that writePng hands to png_set_write_fn. libpng delivers the file
// in pieces, so each call must append, not assign.
void writeToString(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), len);
}
// A string has nothing to flush, but the function must exist: given a null one, libpng falls back
// to its default, which treats the io pointer as a FILE*.
void flushNothing(png_structp) {}

// libpng reports errors by longjmp; the message is kept for the exception thrown after.
thread_local char g_pngMessage[200];

// Must not return, since libpng cannot carry on after an error; the jump lands at the setjmp in
// writePng. strncpy leaves a message of 199 or more characters unterminated, hence the explicit
// zero in the last byte.
void pngError(png_structp png, png_const_charp msg) {
    std::strncpy(g_pngMessage, msg ? msg : "unknown", sizeof g_pngMessage - 1);
    g_pngMessage[sizeof g_pngMessage - 1] = 0;
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// The chosen form's pixels, rows of w * channels bytes.
struct Form {
    // type is a PNG_COLOR_TYPE_* value and channels the bytes per pixel that go with it at 8 bits:
    // 1 for palette indices, 3 for RGB, 4 for RGBA. The two must agree, because writePng spaces
    // its row pointers by channels while libpng reads by type.
    int w, h, type, channels;
    std::vector<unsigned char> pixels;
    std::vector<png_color> paletteRgb;
    // Runs parallel to the start of paletteRgb and may be shorter; entries beyond its end decode
    // as opaque.
    std::vector<png_byte> paletteAlpha;
};

// (libpng reads the rows; its row type is not const.)
std::string writePng(const Form& f) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) throw EntryError("PNG encoder could not start");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw EntryError("PNG encoder could not start");
    }
    // Built before setjmp, like the output string: a longjmp runs no destructors, so an object
    // with one that was created after setjmp would be skipped on error.
    std::vector<png_bytep> rows(static_cast<size_t>(f.h));
    for (int y = 0; y < f.h; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(f.pixels.data()) + static_cast<size_t>(y) * f.w * static_cast<size_t>(f.channels);
    // Returns 0 when first called and nonzero when pngError jumps back here. png and info are not
    // changed between the two, so both can still be used to free the structs.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw EntryError(std::string("PNG encoding failed: ") + g_pngMessage);
    }
    {
        png_set_write_fn(png, &out, writeToString, flushNothing);
        png_set_compression_level(png, 9);
        // Palette rows compress best unfiltered; the others with a filter chosen per row.
        png_set_filter(png, 0, f.type == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : (PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH));
        // 8 is the depth of a channel or of a palette index, so a palette pixel takes one byte
        // even when there are only a few colours.
        png_set_IHDR(png, info, static_cast<png_uint_32>(f.w), static_cast<png_uint_32>(f.h), 8, f.type,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (f.type == PNG_COLOR_TYPE_PALETTE) {
            png_set_PLTE(png, info, f.paletteRgb.data(), static_cast<int>(f.paletteRgb.size()));
            if (!f.paletteAlpha.empty())
                png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()), nullptr);
        }
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

std::string encodePng(cairo_surface_t* surface) {
    // Finishes any pending drawing; Cairo requires this before the pixel memory is read directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) throw EntryError("nothing was drawn");

    // Un-premultiply into straight RGBA rows.
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by stride, which may be larger than w * 4. Cairo stores a pixel as a
        // native-endian 32-bit word with alpha on top, so reading whole words keeps the shifts
        // right on either byte order.
        const uint32_t* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        unsigned char* dst = rgba.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            const unsigned a = p >> 24;
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Divides by alpha, rounding to nearest: a = 128, r = 64 gives (16320 + 64) / 128 =
            // 128. Opaque pixels need no change. The clamp matters only where a channel exceeds
            // its alpha: r = 130 with a = 128 gives 259.
            if (a != 0 && a != 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
                if (r > 255) r = 255;
                if (g > 255) g = 255;
                if (b > 255) b = 255;
            } else if (a == 0) {
                // Gives fully transparent pixels one common value, so they share a single palette
                // entry.
                r = g = b = 0;
            }
            dst[x * 4 + 0] = static_cast<unsigned char>(r);
            dst[x * 4 + 1] = static_cast<unsigned char>(g);
            dst[x * 4 + 2] = static_cast<unsigned char>(b);
            dst[x * 4 + 3] = static_cast<unsigned char>(a);
        }
    }

    return encodeRgba(rgba.data(), w, h);
}

std::string encodeRgba(const unsigned char* rgba, int w, int h) {
    const size_t n = static_cast<size_t>(w) * h;
    // The smallest form that decodes to the same RGBA: a palette (at most 256 colours,
    // alpha in tRNS), grey, grey with alpha, RGB (opaque) or RGBA.
    bool opaque = true, grey = true;
    std::map<uint32_t, int> colours;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = rgba + i * 4;
        opaque = opaque && p[3] == 255;
        grey = grey && p[0] == p[1] && p[1] == p[2];
        // Counting stops at 257 colours, which is enough to rule out a palette and keeps the map
        // small for pictures with many colours.
        if (colours.size() <= 256) {
            const uint32_t c = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            colours.emplace(c, 0);
        }
    }
    // Tested before grey and opaque, so a picture with few colours becomes a palette whatever else
    // holds.
    const bool palette = colours.size() <= 256;
    int type = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4;
    if (palette) {
        type = PNG_COLOR_TYPE_PALETTE, channels = 1;
    } else if (grey) {
        type = opaque ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_GRAY_ALPHA, channels = opaque ? 1 : 2;
    } else if (opaque) {
        type = PNG_COLOR_TYPE_RGB, channels = 3;
    }
    // Palette entries in a fixed order: the translucent first (tRNS may stop at the last
    // of them), each group by colour value, so the same pixels give the same bytes.
    std::vector<png_color> paletteRgb;
    std::vector<png_byte> paletteAlpha;
    if (palette) {
        std::vector<uint32_t> order;
        // The map iterates in key order, red first and alpha last. With opaque red (ff0000ff) and
        // half-transparent red (ff000080), the second gets index 0 and the first index 1, and
        // paletteAlpha holds just 128.
        for (const auto& [c, _] : colours)
            if ((c & 0xff) != 255) order.push_back(c);
        for (const auto& [c, _] : colours)
            if ((c & 0xff) == 255) order.push_back(c);
        for (size_t i = 0; i < order.size(); ++i) {
            // Replaces the placeholder 0 with the palette index; at most 256 entries means the
            // index fits in a byte.
            colours[order[i]] = static_cast<int>(i);
            paletteRgb.push_back({static_cast<png_byte>(order[i] >> 24), static_cast<png_byte>(order[i] >> 16),
                                  static_cast<png_byte>(order[i] >> 8)});
            if ((order[i] & 0xff) != 255) paletteAlpha.push_back(static_cast<png_byte>(order[i] & 0xff));
        }
    }
    std::vector<unsigned char> pixels(n * static_cast<size_t>(channels));
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = rgba + i * 4;
        unsigned char* q = pixels.data() + i * static_cast<size_t>(channels);
        if (palette) {
            // Must pack exactly as in the counting loop: a key that is not in the map would be
            // inserted with value 0 and the pixel would take the first palette colour.
            const uint32_t c = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            q[0] = static_cast<unsigned char>(colours[c]);
        } else {
            const int take = grey ? 1 : 3;
            for (int k = 0; k < take; ++k) q[k] = p[k];
            // Alpha follows the colour bytes, at offset 1 after grey or 3 after RGB.
            if (!opaque) q[take] = p[3];
        }
    }

    return writePng(Form{w, h, type, channels, std::move(pixels), std::move(paletteRgb), std::move(paletteAlpha)});
}

}  // namespace assetgen
