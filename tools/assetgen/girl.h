// The girl of every screen, drawn in "close-up" coordinates: the face as the spa and
// makeup scenes show it, in playfield units with y up (face centre (384, 580), eyes at
// (290, 630) and (478, 630), mouth at (384, 455)). Other screens reuse the same drawing
// through an affine placement (the dress-up girl's head, the small girls of the tiles).
// Every part is a separate function so that each picture holds one layer, and the
// layers line up wherever the screens place their sprites.
#pragma once

#include <cairo.h>

#include <string>

#include "util.h"

namespace assetgen {
namespace girl {

// Fixed points of the close-up face (playfield units, y up).
constexpr double kFaceX = 384, kFaceY = 580;
constexpr double kEyeLX = 290, kEyeRX = 478, kEyeY = 630;
constexpr double kMouthY = 455;
constexpr double kCheekDX = 115, kCheekY = 515;

// Dress-up girl: her head is the close-up head scaled by kDressHead about the face centre
// and moved to kDressFaceX/Y; her body is drawn in "apparent" units that the character
// layer's vertical scale of 0.85 (about y = 512) turns into what the player sees.
constexpr double kDressLayerScale = 0.85;
constexpr double kDressHead = 41.0 / 94.0;
constexpr double kDressEyeLayerY = 847;  // where the eyeballs sit in the character layer
constexpr double kDressFaceX = 388;
constexpr double kDressFaceY = 512 + (kDressEyeLayerY - 512) * kDressLayerScale - (kEyeY - kFaceY) * kDressHead;

// Palette shared by every part.
Rgba skin();
Rgba skinShade();
Rgba outline();

// Close-up parts. `item` selects a variant where a part has several.
void character(cairo_t* cr, bool eyeHoles, const std::string& clothes);  // head, neck, shoulders
void eyeWhites(cairo_t* cr, int side);   // side: -1 left only, 1 right only, 0 both
void iris(cairo_t* cr, double cx, double cy, int item);
void eyeballs(cairo_t* cr, int item);    // both irises at the eye centres
void eyesOpen(cairo_t* cr, int irisItem);  // whites, irises and lashes: a finished pair
void eyesClosed(cairo_t* cr);
void lashes(cairo_t* cr, int item);
void eyeShadow(cairo_t* cr, int item);
void lips(cairo_t* cr, int item);
void blush(cairo_t* cr, int item);
void hair(cairo_t* cr, int item, Rng& rng);
void accessory(cairo_t* cr, int item);
void headTowel(cairo_t* cr);
void faceMask(cairo_t* cr, int kind, Rng& rng);  // 1 soap foam, 2 purple cream, 3 ice cream
void dirt(cairo_t* cr, int kind, Rng& rng);      // 1 forehead and cheeks, 2 grime, 3 lower face
// Hair of the hair-styling scene: style 1-3 at frame f of n (1 = tangled, n = finished).
void styledHair(cairo_t* cr, int style, int frame, int frames);

// Dress-up parts in apparent body units.
void dressBody(cairo_t* cr);
void clothes(cairo_t* cr, const std::string& part, int item);
// Applies the transform that draws the close-up head as the dress-up girl's head.
void dressHeadTransform(cairo_t* cr);

}  // namespace girl
}  // namespace assetgen
