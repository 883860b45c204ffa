// PNG encoding of Cairo image surfaces with libpng: the smallest lossless form of the
// pixels (a palette where they have at most 256 colours, grey, RGB when opaque, else
// straight-alpha RGBA), no time or text chunks, fixed compression settings, so the same
// pixels give the same bytes and every form decodes to the same RGBA.
#pragma once

#include <cairo.h>

#include <string>

namespace assetgen {

// Encodes an ARGB32 surface (premultiplied, as Cairo keeps it). Throws EntryError.
std::string encodePng(cairo_surface_t* surface);
// The same from straight-alpha RGBA rows (w * 4 bytes each).
std::string encodeRgba(const unsigned char* rgba, int w, int h);

}  // namespace assetgen
