// Scene backdrops shared by the background pictures and the activity tiles.
#pragma once

#include <cairo.h>

#include <string>

namespace assetgen {

// Draws a backdrop of `kind` ("salon", "bath", "vanity", "boutique") filling the
// rectangle (x, y, w, h) of the current user space (design units, y up).
void tileBackdrop(cairo_t* cr, const std::string& kind, double x, double y, double w, double h);

}  // namespace assetgen
