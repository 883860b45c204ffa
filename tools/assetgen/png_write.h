// PNG encoding of Cairo image surfaces with libpng: straight-alpha RGBA, no time or
// text chunks, fixed compression settings, so the same pixels give the same bytes.
#pragma once

#include <cairo.h>

#include <string>

namespace assetgen {

// Encodes an ARGB32 surface (premultiplied, as Cairo keeps it). Throws EntryError.
std::string encodePng(cairo_surface_t* surface);

}  // namespace assetgen
