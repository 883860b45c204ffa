// Drawing helpers shared by the picture recipes: colours, common shapes, gradients,
// text with Pango (shaped, any script), and the "design window" that lets a recipe draw
// in playfield coordinates (x right, y up) so that a sprite placed at its position on
// the 768 x 1024 playfield shows its drawing exactly where the drawing says.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "util.h"

namespace assetgen {

void setColour(cairo_t* cr, const Rgba& c);
void fillPreserveStroke(cairo_t* cr, const Rgba& fill, const Rgba& line, double width);
void fillStroke(cairo_t* cr, const Rgba& fill, const Rgba& line, double width);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);
void starPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points, double rotDeg);
void heartPath(cairo_t* cr, double cx, double cy, double size);  // y-down pixel space
void polygonPath(cairo_t* cr, const std::vector<double>& xy);

// Vertical gradient from `top` at y0 to `bottom` at y1 (user space), set as the source.
void setVerticalGradient(cairo_t* cr, double y0, double y1, const Rgba& top, const Rgba& bottom);
void setRadialGradient(cairo_t* cr, double cx, double cy, double r, const Rgba& inner, const Rgba& outer);

// User space becomes playfield space: x right, y up, (cx, cy) at the picture's centre,
// one unit = 1/sx (1/sy) pixels, for a sprite that is drawn scaled by (sx, sy).
void designWindow(cairo_t* cr, int w, int h, double cx, double cy, double sx = 1, double sy = 1);

struct TextStyle {
    std::string family = "Noto Sans";
    bool bold = true;
    double size = 40;  // pixels
    Rgba fill{1, 1, 1, 1};
    Rgba outline{0, 0, 0, 0};
    double outlineWidth = 0;
    Rgba shadow{0, 0, 0, 0};
};
// Text centred on the user-space point (x, y) of the current transform (mirroring is
// undone, so text stays readable in design space), shrunk to fit maxW x maxH pixels.
void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double y, double maxW,
              double maxH);
// Rendered size in pixels of `text` at `style`.
void measureText(const std::string& text, const TextStyle& style, double& w, double& h);

}  // namespace assetgen
