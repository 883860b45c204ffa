// The girl's parts. All coordinates are playfield units with y up (see girl.h).
#include "girl.h"

#include <cmath>
#include <vector>

#include "canvas.h"

namespace assetgen {
namespace girl {

namespace {

// Draws the girl as separate layers that share one set of face coordinates, so that independently
// painted pictures line up. Path builders such as facePath, eyePath and hairMassPath append
// shapes, and line() or a fill then uses them up. Item numbers select colours and decorations.
// Wherever something has to be cut out (eye holes, hair over the face, mask openings) the drawing
// goes into a Cairo group first, so clearing cannot touch what is already on the canvas. The
// dress-up figure reuses the close-up head through dressHeadTransform, and clothes() dispatches to
// the garment painters.
Rgba hex(const char* s) { return parseColour(s); }

struct P {
    double x, y;
};

// Evaluates the same cubic that cairo_curve_to draws, so lashes and beads can be placed exactly on
// a stroked curve. t = 0 gives a and t = 1 gives d; at t = 0.5 the weights are 1/8, 3/8, 3/8 and
// 1/8.
P bez(P a, P b, P c, P d, double t) {
    const double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// Strokes the current path and empties it. After a fill the path is therefore still there just
// when the fill was the preserving kind, and a shape needed again after this call has to be
// rebuilt.
void line(cairo_t* cr, const Rgba& c, double w) {
    setColour(cr, c);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// --- face geometry -------------------------------------------------------------------

void facePath(cairo_t* cr) {
    // Symmetric about x = 384 (202 and 566 add up to 768), from the chin at y = 358 to the top at
    // 805. The same path serves as the face itself, as the clip for masks and dirt, and as the
    // area cleared out of the hair, so changing it moves all of these together.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, 384, 805);
    cairo_curve_to(cr, 480, 805, 560, 760, 566, 650);
    cairo_curve_to(cr, 572, 540, 550, 450, 500, 400);
    cairo_curve_to(cr, 460, 365, 420, 358, 384, 358);
    cairo_curve_to(cr, 348, 358, 308, 365, 268, 400);
    cairo_curve_to(cr, 218, 450, 196, 540, 202, 650);
    cairo_curve_to(cr, 208, 760, 288, 805, 384, 805);
    cairo_close_path(cr);
}

// Upper and lower lid curves of one eye; g grows the shape outward.
struct EyeCurves {
    // a is the left corner and d the right one. The upper lid runs from a to d through b1 and c1,
    // and the lower lid runs back from d to a through b2 and c2, so the two halves form a closed
    // outline.
    P a, b1, c1, d, b2, c2;
};
// A cubic's middle reaches 3/4 of its control points' height, so 1.3 * g on the controls raises
// the lid by 0.975 * g. The corners move by g, which makes the growth nearly even all round. With
// g = 0 the upper lid peaks 43.5 above cy.
EyeCurves eyeCurves(double cx, double cy, double g) {
    return {{cx - 60 - g, cy}, {cx - 40, cy + 58 + g * 1.3}, {cx + 40, cy + 58 + g * 1.3},
            {cx + 60 + g, cy}, {cx + 40, cy - 40 - g * 1.3}, {cx - 40, cy - 40 - g * 1.3}};
}

// Starts its own sub-path, so several eyes can be collected in one path for a single fill or clip,
// as bothEyes and eyeShadow do.
void eyePath(cairo_t* cr, double cx, double cy, double g) {
    const EyeCurves e = eyeCurves(cx, cy, g);
    cairo_new_sub_path(cr);
    cairo_move_to(cr, e.a.x, e.a.y);
    cairo_curve_to(cr, e.b1.x, e.b1.y, e.c1.x, e.c1.y, e.d.x, e.d.y);
    cairo_curve_to(cr, e.b2.x, e.b2.y, e.c2.x, e.c2.y, e.a.x, e.a.y);
    cairo_close_path(cr);
}

// An open curve from the left corner to the right one, meant for stroking. It uses the same curves
// as eyePath, so a lid drawn with the same g follows the edge of the eye exactly.
void upperLid(cairo_t* cr, double cx, double cy, double g) {
    const EyeCurves e = eyeCurves(cx, cy, g);
    cairo_move_to(cr, e.a.x, e.a.y);
    cairo_curve_to(cr, e.b1.x, e.b1.y, e.c1.x, e.c1.y, e.d.x, e.d.y);
}

void lowerLid(cairo_t* cr, double cx, double cy, double g) {
    const EyeCurves e = eyeCurves(cx, cy, g);
    cairo_move_to(cr, e.d.x, e.d.y);
    cairo_curve_to(cr, e.b2.x, e.b2.y, e.c2.x, e.c2.y, e.a.x, e.a.y);
}

void bothEyes(cairo_t* cr, double g) {
    eyePath(cr, kEyeLX, kEyeY, g);
    eyePath(cr, kEyeRX, kEyeY, g);
}

// Maps x to 768 - x, so a shape written for the left half can be drawn on the right: 236 becomes
// 532. It changes the current matrix and needs a save and restore around it.
void mirrorX(cairo_t* cr) {
    cairo_translate(cr, 768, 0);
    cairo_scale(cr, -1, 1);
}

}  // namespace

Rgba skin() { return hex("#ffdcc6"); }
Rgba skinShade() { return hex("#f2b99c"); }
Rgba outline() { return hex("#9a5a45"); }

// --- eyes ----------------------------------------------------------------------------

void eyeWhites(cairo_t* cr, int side) {
    for (int s : {-1, 1}) {
        // side is -1 for the left eye, 1 for the right and 0 for both.
        if (side != 0 && side != s) continue;
        const double cx = s < 0 ? kEyeLX : kEyeRX;
        // The white reaches 8 units beyond the eye outline. The holes that characterLayer cuts
        // have g = 0, so a head laid over this layer covers the white's edge and leaves no gap.
        eyePath(cr, cx, kEyeY, 8);
        setColour(cr, {1, 1, 1, 1});
        cairo_fill(cr);
        // Shadow of the upper lid on the eyeball.
        cairo_save(cr);
        // The fill above used up the path, so it is built again for the clip. The gradient then
        // runs from bluish at kEyeY + 50 to transparent at kEyeY + 10, and everything lower stays
        // white.
        eyePath(cr, cx, kEyeY, 8);
        cairo_clip(cr);
        setVerticalGradient(cr, kEyeY + 50, kEyeY + 10, hex("#c9d3ea"), {1, 1, 1, 0});
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

void iris(cairo_t* cr, double cx, double cy, int item) {
    static const char* kColours[] = {"#7a4a2a", "#3b7fd9", "#3f9b4a", "#9a7a3a", "#7d8a99",
                                     "#8a4fd0", "#d08a20", "#1f9f9a", "#ff5fa8"};
    const int n = static_cast<int>(sizeof kColours / sizeof kColours[0]);
    // Wraps the item into the table, negative values included: with nine colours 9 becomes 0 and
    // -1 becomes 8. A plain remainder would leave -1 as a negative index.
    const Rgba base = hex(kColours[((item % n) + n) % n]);
    const double r = 30;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    // The light centre sits 8 units below the middle, opposite the large highlight drawn at the
    // upper left.
    setRadialGradient(cr, cx, cy - 8, r, lighter(base, 0.45), darker(base, 0.25));
    cairo_fill_preserve(cr);
    line(cr, darker(base, 0.55), 3);
    // Iris rays.
    for (int i = 0; i < 16; ++i) {
        // Sixteen rays, 22.5 degrees apart, run from radius 15 to 26. That keeps them clear of the
        // round pupil, radius 13, and inside the rim at 30. They are collected in one path and
        // stroked together.
        const double a = i * M_PI / 8;
        cairo_move_to(cr, cx + std::cos(a) * 15, cy + std::sin(a) * 15);
        cairo_line_to(cr, cx + std::cos(a) * 26, cy + std::sin(a) * 26);
    }
    line(cr, withAlpha(darker(base, 0.3), 0.35), 2);
    if (item == 8) {
        starPath(cr, cx, cy, 16, 7, 5, 0);
        setColour(cr, hex("#3a1030"));
        cairo_fill(cr);
    } else {
        cairo_arc(cr, cx, cy, 13, 0, 2 * M_PI);
        setColour(cr, hex("#1e1414"));
        cairo_fill(cr);
    }
    cairo_arc(cr, cx - 9, cy + 10, 8, 0, 2 * M_PI);
    setColour(cr, {1, 1, 1, 0.95});
    cairo_fill(cr);
    cairo_arc(cr, cx + 10, cy - 9, 4, 0, 2 * M_PI);
    setColour(cr, {1, 1, 1, 0.8});
    cairo_fill(cr);
}

void eyeballs(cairo_t* cr, int item) {
    iris(cr, kEyeLX, kEyeY, item);
    iris(cr, kEyeRX, kEyeY, item);
}

void lashes(cairo_t* cr, int item) {
    static const char* kCols[] = {"#2b1a16", "#1a1010", "#120a0a", "#2a4fb8", "#2b1a16", "#2b1a16", "#d6337f"};
    // Out-of-range items are clamped to the ends of the table here, unlike the iris and lip
    // colours, which wrap round.
    const Rgba col = hex(kCols[std::max(0, std::min(6, item))]);
    const double thick = item == 2 ? 11 : item == 1 ? 8 : 7;
    const int flicks = item == 0 ? 3 : item == 2 ? 6 : 5;
    const double len = item == 1 ? 30 : item == 2 ? 26 : 18;
    for (int s : {-1, 1}) {
        const double cx = s < 0 ? kEyeLX : kEyeRX;
        upperLid(cr, cx, kEyeY, 1);
        line(cr, col, thick);
        const EyeCurves e = eyeCurves(cx, kEyeY, 1);
        for (int i = 0; i < flicks; ++i) {
            // Flicks on the outer third of the lid, sweeping outwards and up, longest at the corner.
            const double f = flicks == 1 ? 0 : static_cast<double>(i) / (flicks - 1);
            // The curve runs from left to right, so the outer corner is t = 0 on the left eye and
            // t = 1 on the right. The flicks cover t 0.03 to 0.33 on one side and 0.97 to 0.67 on
            // the other. The sample at t + 0.01 below therefore stays on the curve.
            const double t = s < 0 ? 0.03 + f * 0.3 : 0.97 - f * 0.3;
            const P p = bez(e.a, e.b1, e.c1, e.d, t);
            const P q = bez(e.a, e.b1, e.c1, e.d, t + 0.01);
            // The difference of two nearby points gives the lid's direction, and turning it by 90
            // degrees gives the normal. It is scaled to length 1 and made to point up before it is
            // mixed with the sideways sweep.
            double nx = -(q.y - p.y), ny = q.x - p.x;
            const double nl = std::hypot(nx, ny);
            nx /= nl;
            ny /= nl;
            if (ny < 0) nx = -nx, ny = -ny;
            const double dx = nx * 0.6 + s * 0.8, dy = ny * 0.6 + 0.25;
            // Goes from the full length at the corner down to 55 percent: a len of 18 gives 18 at
            // the first flick and 9.9 at the last. The stroke width falls from 4.5 to 3 in the
            // same way.
            const double l = len * (1.0 - 0.45 * f);
            cairo_move_to(cr, p.x, p.y);
            cairo_curve_to(cr, p.x + dx * l * 0.3, p.y + dy * l * 0.5, p.x + dx * l * 0.7, p.y + dy * l * 0.9,
                           p.x + dx * l, p.y + dy * l * 0.8 + l * 0.25);
            line(cr, col, 4.5 - f * 1.5);
        }
        if (item == 5) {  // lower lashes too
            const EyeCurves lo = eyeCurves(cx, kEyeY, 0);
            for (int i = 0; i < 4; ++i) {
                // This curve runs from right to left, at t = 0.2, 0.4, 0.6 and 0.8. Each lash
                // leans away from the eye's centre by a tenth of its distance from it, so the row
                // fans out.
                const P p = bez(lo.d, lo.b2, lo.c2, lo.a, 0.2 + i * 0.2);
                cairo_move_to(cr, p.x, p.y);
                cairo_line_to(cr, p.x + (p.x - cx) * 0.1, p.y - 9);
            }
            line(cr, col, 2.5);
        }
        if (item == 4) {  // glitter tips
            for (int i = 0; i < 5; ++i) {
                // Five stars spread from near the outer corner inwards, t 0.06 to 0.4 on the left
                // eye and mirrored on the right, set off 16 units outwards and upwards from the
                // lid.
                const double t = s < 0 ? 0.06 + i * 0.085 : 0.94 - i * 0.085;
                const P p = bez(e.a, e.b1, e.c1, e.d, t);
                starPath(cr, p.x + s * 16, p.y + 16, 7, 3, 4, 0);
                setColour(cr, hex("#ffd54a"));
                cairo_fill(cr);
            }
        }
    }
}

// Paints a skin-coloured lid over each eye instead of changing the eye underneath, so the result
// works as an overlay on a face with open eyes. The shape is grown by 6 so that it also covers the
// lid lines at the eye's edge.
void eyesClosed(cairo_t* cr) {
    for (int s : {-1, 1}) {
        const double cx = s < 0 ? kEyeLX : kEyeRX;
        eyePath(cr, cx, kEyeY, 6);
        setVerticalGradient(cr, kEyeY + 50, kEyeY - 40, skinShade(), skin());
        cairo_fill(cr);
        // Closed lid: a smile-shaped lash line with short lashes.
        cairo_move_to(cr, cx - 58, kEyeY + 4);
        cairo_curve_to(cr, cx - 30, kEyeY - 24, cx + 30, kEyeY - 24, cx + 58, kEyeY + 4);
        line(cr, hex("#2b1a16"), 7);
        for (int i = 0; i < 5; ++i) {
            // Five lashes at t = 0.15 to 0.85 on the very curve stroked above. The control points
            // are repeated in the bez call and must be kept equal to those of the lash line.
            const double t = 0.15 + i * 0.175;
            const P p = bez({cx - 58, kEyeY + 4}, {cx - 30, kEyeY - 24}, {cx + 30, kEyeY - 24}, {cx + 58, kEyeY + 4}, t);
            cairo_move_to(cr, p.x, p.y);
            cairo_line_to(cr, p.x + (p.x - cx) * 0.15, p.y - 14);
        }
        line(cr, hex("#2b1a16"), 3.5);
    }
}

void eyeShadow(cairo_t* cr, int item) {
    if (item <= 1) return;  // 0: none by default, 1: the "take off" item
    // 2-8: the makeup colours; 9: the natural shade the spa face wears.
    static const char* kCols[][2] = {{"#b78be0", "#e8d4ff"}, {"#4f8fe8", "#bfe0ff"}, {"#d9a52b", "#fff0a8"},
                                     {"#3fae6a", "#c8f5d0"}, {"#ff6fae", "#ffd0e6"}, {"#ff6f6f", "#7fd0ff"},
                                     {"#5a5a6a", "#c8c8d8"}, {"#e0a090", "#ffe4d8"}};
    // Items start at 2, so item 2 takes row 0 and item 9 takes row 7; larger items stay on row 7.
    const int idx = std::max(0, std::min(7, item - 2));
    const Rgba a = hex(kCols[idx][0]), b = hex(kCols[idx][1]);
    for (int s : {-1, 1}) {
        const double cx = s < 0 ? kEyeLX : kEyeRX;
        cairo_save(cr);
        // The band between the lid and a higher arch, fading upwards.
        eyePath(cr, cx, kEyeY + 4, 22);
        // The second, smaller eye lies inside the first. With the even-odd rule the area inside
        // both is left out, which makes a ring around the eye and keeps the colour off the
        // eyeball.
        eyePath(cr, cx, kEyeY, 3);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        // A second clip intersects with the first, so just the part of the ring above the eye's
        // middle remains.
        cairo_rectangle(cr, cx - 100, kEyeY, 200, 120);
        cairo_clip(cr);
        if (item == 7) {  // rainbow
            static const char* kRain[] = {"#ff5f5f", "#ffb84a", "#ffe94a", "#6fd66f", "#5fb0ff", "#b07cff"};
            for (int i = 0; i < 6; ++i) {
                // The stripes are 30 apart but 31 wide. The overlap of one unit prevents thin gaps
                // between neighbouring colours.
                cairo_rectangle(cr, cx - 90 + i * 30, kEyeY, 31, 120);
                setColour(cr, withAlpha(hex(kRain[i]), 0.75));
                cairo_fill(cr);
            }
        } else {
            const double alpha = item == 9 ? 0.45 : 0.85;
            setVerticalGradient(cr, kEyeY + 30, kEyeY + 75, withAlpha(a, alpha), withAlpha(b, 0.1));
            cairo_paint(cr);
        }
        if (item == 4 || item == 6) {  // shimmer dots
            for (int i = 0; i < 10; ++i) {
                // Dots are 12 apart, with heights cycling through 0, 7 and 14, which looks
                // scattered without needing random numbers.
                cairo_arc(cr, cx - 55 + i * 12, kEyeY + 48 + (i % 3) * 7, 2.2, 0, 2 * M_PI);
                setColour(cr, {1, 1, 1, 0.9});
                cairo_fill(cr);
            }
        }
        cairo_restore(cr);
    }
}

void eyesOpen(cairo_t* cr, int irisItem) {
    // Built from back to front: whites, eyeballs clipped to the same g = 8 shape so that no iris
    // spills onto the skin, then the lower rim, and the default lashes on top.
    eyeWhites(cr, 0);
    cairo_save(cr);
    bothEyes(cr, 8);
    cairo_clip(cr);
    eyeballs(cr, irisItem);
    cairo_restore(cr);
    for (int s : {-1, 1}) {
        lowerLid(cr, s < 0 ? kEyeLX : kEyeRX, kEyeY, 2);
        line(cr, withAlpha(outline(), 0.6), 2.5);
    }
    lashes(cr, 0);
}

// --- mouth, cheeks -----------------------------------------------------------------------

void lips(cairo_t* cr, int item) {
    static const char* kCols[] = {"#ec8790", "#e0243c", "#ff6f61", "#ff4fa3", "#9b3fb5", "#ff9a3d",
                                  "#b3124f", "#f7a1c4", "#c97b63", "#ff2d6f", "#5b2a86"};
    const int n = static_cast<int>(sizeof kCols / sizeof kCols[0]);
    const Rgba c = hex(kCols[((item % n) + n) % n]);
    const double y = kMouthY;
    // Upper lip with a cupid's bow, lower lip fuller.
    cairo_move_to(cr, 336, y + 2);
    // The lip outline mirrors about x = 384, from 336 to 432. The dip to y + 14 between the two
    // peaks at y + 20 forms the bow of the upper lip.
    cairo_curve_to(cr, 348, y + 16, 362, y + 22, 374, y + 20);
    cairo_curve_to(cr, 380, y + 19, 382, y + 15, 384, y + 14);
    cairo_curve_to(cr, 386, y + 15, 388, y + 19, 394, y + 20);
    cairo_curve_to(cr, 406, y + 22, 420, y + 16, 432, y + 2);
    cairo_curve_to(cr, 420, y - 22, 400, y - 28, 384, y - 28);
    cairo_curve_to(cr, 368, y - 28, 348, y - 22, 336, y + 2);
    cairo_close_path(cr);
    setVerticalGradient(cr, y + 22, y - 28, lighter(c, 0.1), darker(c, 0.12));
    cairo_fill_preserve(cr);
    line(cr, darker(c, 0.35), 2.5);
    // The line where the lips meet: a gentle smile.
    cairo_move_to(cr, 338, y + 3);
    // The ends lie at y + 3 and the controls at y - 6, so the middle drops to y - 3.75. The
    // corners are therefore higher than the centre, which makes the smile.
    cairo_curve_to(cr, 358, y - 6, 410, y - 6, 430, y + 3);
    line(cr, darker(c, 0.5), 3);
    // Gloss.
    ellipsePath(cr, 396, y - 15, 14, 5);
    setColour(cr, {1, 1, 1, item == 7 ? 0.75 : 0.45});
    cairo_fill(cr);
    if (item == 9 || item == 10) {
        for (int i = 0; i < 14; ++i) {
            // The multiplications and remainders scatter the dots in a fixed pattern, the same on
            // every run. For i = 3, 111 % 78 = 33 gives x = 379 and 39 % 36 = 3 gives y - 17. The
            // x values stay within 346 to 423, inside the lips' width.
            cairo_arc(cr, 346 + (i * 37) % 78, y - 20 + (i * 13) % 36, 1.8, 0, 2 * M_PI);
            setColour(cr, {1, 1, 1, 0.9});
            cairo_fill(cr);
        }
    }
}

void blush(cairo_t* cr, int item) {
    if (item == 1) return;  // the "take off" item
    static const char* kCols[] = {"#ffb0a0", "#ffb0a0", "#ff7fa8", "#e8607a", "#ff8a65", "#ff5f9a", "#ffb0d0"};
    const Rgba c = hex(kCols[std::max(0, std::min(6, item))]);
    // Item 0 is the faint natural colour that characterLayer paints into the face, so a chosen
    // blush adds to it.
    const double alpha = item == 0 ? 0.28 : 0.6;
    for (int s : {-1, 1}) {
        const double cx = 384 + s * kCheekDX;
        if (item == 5) {
            cairo_save(cr);
            cairo_translate(cr, cx, kCheekY);
            // heartPath is written for y pointing down, so the axis is flipped while the path is
            // built. The path outlives the restore, and the fill happens in normal space.
            cairo_scale(cr, 1, -1);
            heartPath(cr, 0, 0, 52);
            cairo_restore(cr);
            setColour(cr, withAlpha(c, 0.75));
            cairo_fill(cr);
            continue;
        }
        cairo_save(cr);
        cairo_translate(cr, cx, kCheekY);
        cairo_scale(cr, 1.35, 1);
        cairo_arc(cr, 0, 0, 38, 0, 2 * M_PI);
        // The scale is undone before the gradient is set. The path remains an ellipse about 51 by
        // 38, while the gradient stays circular with radius 50, so the colour fades out towards
        // the sides.
        cairo_restore(cr);
        setRadialGradient(cr, cx, kCheekY, 50, withAlpha(c, alpha), withAlpha(c, 0));
        cairo_fill(cr);
        if (item == 6) {
            for (int i = 0; i < 3; ++i) {
                starPath(cr, cx - 22 + i * 22, kCheekY + (i == 1 ? 12 : -4), 9, 4, 5, 0);
                setColour(cr, hex("#ffe066"));
                cairo_fill(cr);
            }
        }
    }
}

// --- the character --------------------------------------------------------------------------

void characterLayer(cairo_t* cr, bool eyeHoles, const std::string& clothes);

void character(cairo_t* cr, bool eyeHoles, const std::string& clothes) {
    // characterLayer may cut eye holes with the CLEAR operator. Inside the group this removes
    // pixels of the character alone; drawn directly it would also erase the background behind the
    // eyes.
    cairo_push_group(cr);
    characterLayer(cr, eyeHoles, clothes);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void characterLayer(cairo_t* cr, bool eyeHoles, const std::string& clothes) {
    // Shoulders and clothes.
    cairo_move_to(cr, 338, 340);
    cairo_curve_to(cr, 250, 310, 150, 290, 112, 200);
    cairo_line_to(cr, 84, -10);
    cairo_line_to(cr, 684, -10);
    cairo_line_to(cr, 656, 200);
    cairo_curve_to(cr, 618, 290, 518, 310, 430, 340);
    cairo_close_path(cr);
    // Just "cape" is recognised; any other string gives the pink top. The collar further down
    // makes the same test, so a new outfit needs a branch in both places.
    if (clothes == "cape") {
        setVerticalGradient(cr, 340, 0, hex("#c9a8ff"), hex("#9b7be0"));
        cairo_fill_preserve(cr);
        line(cr, hex("#6e52b0"), 5);
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 12; ++i) {
                // Odd rows are shifted by half a step, 25 units, which staggers the dots.
                const double x = 110 + i * 50 + (j % 2) * 25, y = 40 + j * 48;
                // Leaves out dots above the sloping shoulders. The limit is 300 at the middle and
                // about 218 at x = 110, so the row at y = 232 starts further in.
                if (y > 300 - std::fabs(x - 384) * 0.3) continue;
                cairo_arc(cr, x, y, 7, 0, 2 * M_PI);
                setColour(cr, {1, 1, 1, 0.55});
                cairo_fill(cr);
            }
    } else {
        setVerticalGradient(cr, 340, 0, hex("#ff9cc8"), hex("#f06aa8"));
        cairo_fill_preserve(cr);
        line(cr, hex("#c2477f"), 5);
    }
    // Neck with a round neckline.
    cairo_move_to(cr, 338, 430);
    cairo_line_to(cr, 338, 330);
    cairo_curve_to(cr, 338, 290, 360, 262, 384, 262);
    cairo_curve_to(cr, 408, 262, 430, 290, 430, 330);
    cairo_line_to(cr, 430, 430);
    cairo_close_path(cr);
    setColour(cr, skin());
    cairo_fill_preserve(cr);
    line(cr, outline(), 3);
    if (clothes == "cape") {
        // Cape collar.
        cairo_move_to(cr, 322, 318);
        cairo_curve_to(cr, 350, 286, 418, 286, 446, 318);
        line(cr, hex("#ffffff"), 16);
    } else {
        cairo_move_to(cr, 338, 322);
        cairo_curve_to(cr, 338, 282, 360, 256, 384, 256);
        cairo_curve_to(cr, 408, 256, 430, 282, 430, 322);
        line(cr, hex("#ffd1e6"), 10);
    }
    // Shadow under the chin.
    ellipsePath(cr, 384, 392, 50, 18);
    setColour(cr, withAlpha(skinShade(), 0.8));
    cairo_fill(cr);
    // Ears.
    for (int s : {-1, 1}) {
        // The ears lie at x = 198 and 570, close to the edge of the face. The face is painted
        // afterwards and covers their inner halves, so this order has to stay.
        const double ex = 384 + s * 186;
        ellipsePath(cr, ex, 605, 26, 42);
        setColour(cr, skin());
        cairo_fill_preserve(cr);
        line(cr, outline(), 3);
        ellipsePath(cr, ex + s * 4, 605, 12, 24);
        setColour(cr, skinShade());
        cairo_fill(cr);
    }
    // Face.
    facePath(cr);
    setRadialGradient(cr, 350, 640, 330, lighter(skin(), 0.35), skin());
    // The path is kept for the outline. Cheeks, brows, nose and mouth follow because they lie on
    // top of this fill.
    cairo_fill_preserve(cr);
    line(cr, outline(), 4);
    // Soft cheeks, always there (the makeup blush adds to them).
    blush(cr, 0);
    // Brows.
    for (int s : {-1, 1}) {
        cairo_save(cr);
        // The brow is written once for the left side. The mirroring stays inside the save and
        // restore of this pass and so cannot reach the nose and mouth.
        if (s > 0) mirrorX(cr);
        cairo_move_to(cr, 236, 704);
        cairo_curve_to(cr, 256, 728, 318, 734, 346, 716);
        line(cr, hex("#7a4a35"), 11);
        cairo_restore(cr);
    }
    // Nose.
    cairo_move_to(cr, 372, 550);
    cairo_curve_to(cr, 378, 540, 390, 540, 396, 550);
    line(cr, darker(skinShade(), 0.1), 4);
    ellipsePath(cr, 386, 565, 6, 4);
    setColour(cr, {1, 1, 1, 0.5});
    cairo_fill(cr);
    lips(cr, 0);
    // Eyes: holes that show the eye whites and eyeballs drawn behind, or finished eyes.
    if (eyeHoles) {
        cairo_save(cr);
        // CLEAR erases the face and whatever else this group holds at the eyes. The restore below
        // brings the normal operator back; without it the lid lines would erase too.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        bothEyes(cr, 0);
        cairo_fill(cr);
        cairo_restore(cr);
    } else {
        eyesOpen(cr, 0);
    }
    for (int s : {-1, 1}) {
        const double cx = s < 0 ? kEyeLX : kEyeRX;
        // The rims are drawn in both cases. Over holes they border the cut edge, and over finished
        // eyes they lie on top of the lashes' base line.
        upperLid(cr, cx, kEyeY, 0);
        line(cr, hex("#5a3328"), 4);
        lowerLid(cr, cx, kEyeY, 0);
        line(cr, withAlpha(outline(), 0.7), 2.5);
    }
}

// --- hair ----------------------------------------------------------------------------------

namespace {

struct HairSpec {
    Rgba col;
    double endY = 420;    // where the side hair ends
    double width = 30;    // how far the side hair reaches past the face
    int fringe = 0;       // 0 bangs, 1 side sweep, 2 centre part, 3 curls
    int extra = 0;        // 0 none, 1 pigtails, 2 bun, 3 side ponytail, 4 braids, 5 curly volume
    double wave = 10;
    bool curlIn = false;  // a bob whose ends turn in
};

HairSpec hairSpec(int item) {
    // Each case replaces the whole record, so every field has to be given in order. The defaults
    // in HairSpec do not carry over, and item 0 or an unlisted number takes the last branch.
    HairSpec h;
    switch (item) {
        case 1: h = {hex("#f2c14e"), 280, 40, 1, 0, 14, false}; break;   // long golden, side sweep
        case 2: h = {hex("#d0542a"), 560, 20, 0, 1, 6, false}; break;    // red pigtails
        case 3: h = {hex("#2d2230"), 620, 10, 2, 2, 4, false}; break;    // black bun
        case 4: h = {hex("#8a5a34"), 330, 70, 3, 5, 24, false}; break;   // brown curls
        case 5: h = {hex("#ff7fc0"), 600, 15, 1, 3, 6, false}; break;    // pink side ponytail
        case 6: h = {hex("#9b6ad8"), 260, 45, 2, 0, 22, false}; break;   // purple waves
        case 7: h = {hex("#f5d36a"), 560, 15, 0, 4, 4, false}; break;    // blonde braids
        case 8: h = {hex("#4aa3e8"), 470, 25, 0, 0, 4, true}; break;     // blue bob
        default: h = {hex("#7b4a2c"), 400, 30, 0, 0, 8, true}; break;    // brown shoulder length
    }
    return h;
}

// Adds the shapes and paints nothing. drawHairLayer calls it three times, for the outline, the
// fill and the clip of the strands, so it must give the same path for the same HairSpec and must
// not use random numbers.
void hairMassPath(cairo_t* cr, const HairSpec& h) {
    // Cap around the top of the head.
    ellipsePath(cr, 384, 770, 205 + h.width * 0.3, 238);
    // Side panels from the temples down to the ends.
    for (int s : {-1, 1}) {
        cairo_save(cr);
        if (s > 0) mirrorX(cr);
        const double w = h.width, e = h.endY, wv = h.wave;
        cairo_new_sub_path(cr);
        cairo_move_to(cr, 240, 800);
        cairo_curve_to(cr, 170 - w, 780, 140 - w, 690, 150 - w, 600);
        // Wavy outer edge down to the ends.
        double y = 600;
        int k = 0;
        // Goes down in steps of 60 and stops while there is still room for the end curve. With
        // endY = 400, y runs 600, 540, 480, 420, which makes three waves. With endY = 560 there is
        // none, and the panel goes straight to its end.
        while (y - 60 > e) {
            // The two control points lie on opposite sides of the edge and swap with each step, so
            // the waves alternate. wave is the distance of the controls, not the height the curve
            // reaches.
            cairo_curve_to(cr, 150 - w - wv * ((k % 2) ? 1 : -1), y - 20, 150 - w + wv * ((k % 2) ? 1 : -1), y - 40,
                           150 - w, y - 60);
            y -= 60;
            ++k;
        }
        if (h.curlIn) {
            cairo_curve_to(cr, 150 - w, e - 30, 200, e - 40, 225, e + 10);
        } else {
            cairo_curve_to(cr, 150 - w, e - 20, 180, e - 30, 215, e - 5);
            cairo_curve_to(cr, 240, e + 5, 255, e, 270, e + 20);
        }
        // The inner edge starts no lower than y = 420. Hair with endY = 280 runs up from its tip
        // at 300 to 420 first, while hair ending at 560 turns back at 580.
        cairo_line_to(cr, 262, std::max(e + 20, 420.0));
        cairo_curve_to(cr, 215, 470, 198, 560, 205, 700);
        cairo_close_path(cr);
        cairo_restore(cr);
    }
    if (h.extra == 5) {
        for (int i = 0; i < 18; ++i) {
            // The 18 curls spread evenly over angles 0.05 to 0.95 of a half circle; dividing by 17
            // puts the last one exactly on 0.95. Each circle needs its own sub-path, or Cairo
            // would join it to the previous one with a straight line.
            const double a = M_PI * (0.05 + 0.9 * i / 17.0);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 384 + std::cos(a) * 232, 770 + std::sin(a) * 240 - 20, 46, 0, 2 * M_PI);
        }
        for (int s : {-1, 1})
            for (int i = 0; i < 5; ++i) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, 384 + s * (200 + (i % 2) * 30), 640 - i * 70, 44, 0, 2 * M_PI);
            }
    }
}

// Like the hair mass this only builds a path. The caller needs it three times and the path is used
// up in between. The lower edges are what matters on the picture, since they hang over the
// forehead.
void fringePath(cairo_t* cr, const HairSpec& h) {
    cairo_new_sub_path(cr);
    switch (h.fringe) {
        case 1:  // side sweep from the left parting over to the right temple
            cairo_move_to(cr, 300, 900);
            cairo_curve_to(cr, 200, 880, 190, 800, 200, 720);
            cairo_curve_to(cr, 230, 770, 300, 790, 360, 776);
            cairo_curve_to(cr, 440, 760, 520, 742, 566, 700);
            cairo_curve_to(cr, 580, 800, 520, 900, 300, 900);
            break;
        case 2:  // centre parting, two curtains
            cairo_move_to(cr, 384, 905);
            cairo_curve_to(cr, 250, 900, 190, 820, 196, 700);
            cairo_curve_to(cr, 240, 760, 320, 790, 384, 808);
            cairo_curve_to(cr, 448, 790, 528, 760, 572, 700);
            cairo_curve_to(cr, 578, 820, 518, 900, 384, 905);
            break;
        case 3:  // a row of curls along the hairline
            cairo_move_to(cr, 200, 760);
            for (int i = 0; i <= 7; ++i) {
                // Eight arcs of radius 26 are 51 apart, so neighbours overlap by one unit: the
                // first spans x 204 to 256 and the second 255 to 307. Running from pi down to 0
                // bends each arc upwards.
                const double x = 205 + i * 51;
                cairo_arc_negative(cr, x + 25, 770, 26, M_PI, 0);
            }
            cairo_line_to(cr, 570, 900);
            cairo_line_to(cr, 200, 900);
            break;
        default:  // straight bangs with a scalloped edge
            cairo_move_to(cr, 200, 760);
            for (int i = 0; i < 8; ++i) {
                // Each scallop starts where the last one ended and is 45 wide, so eight of them go
                // from 205 to 565. The controls at 742 pull the middle below the ends at 756.
                const double x0 = 205 + i * 45;
                cairo_curve_to(cr, x0 + 8, 742, x0 + 37, 742, x0 + 45, 756);
            }
            cairo_curve_to(cr, 580, 800, 560, 880, 480, 910);
            cairo_line_to(cr, 290, 910);
            cairo_curve_to(cr, 208, 880, 190, 800, 200, 760);
            break;
    }
    cairo_close_path(cr);
}

// Adds the parts that stand apart from the main mass. bands() repeats some of these positions,
// such as 384 + s * 236 for the pigtails, so moving a shape here means moving its band as well.
// The extra curls of value 5 are made in hairMassPath instead.
void extrasPath(cairo_t* cr, const HairSpec& h) {
    switch (h.extra) {
        case 1:  // pigtails
            for (int s : {-1, 1}) {
                // A bunch from the band, bulging out and down to a curled tip.
                cairo_new_sub_path(cr);
                const double x = 384 + s * 236;
                cairo_move_to(cr, x, 770);
                cairo_curve_to(cr, x + s * 125, 775, x + s * 140, 600, x + s * 85, 470);
                cairo_curve_to(cr, x + s * 62, 436, x + s * 28, 462, x + s * 36, 500);
                cairo_curve_to(cr, x + s * 12, 585, x - s * 8, 680, x - s * 4, 742);
                cairo_close_path(cr);
            }
            break;
        case 2: ellipsePath(cr, 384, 1000, 78, 62); break;  // bun
        case 3:  // side ponytail
            cairo_new_sub_path(cr);
            cairo_move_to(cr, 560, 900);
            cairo_curve_to(cr, 720, 900, 720, 640, 650, 470);
            cairo_curve_to(cr, 640, 560, 600, 700, 540, 820);
            cairo_close_path(cr);
            break;
        case 4:  // braids
            for (int s : {-1, 1})
                for (int i = 0; i < 6; ++i) ellipsePath(cr, 384 + s * (205 - i * 2), 600 - i * 52, 32, 32);
            break;
        default: break;
    }
}

// Runs after the hair and the fringe so the ties lie on top. The lowest braid link has its centre
// at 384 + s * 195, y = 340, and its band sits just beneath at 318.
void bands(cairo_t* cr, const HairSpec& h) {
    const Rgba band = hex("#ff4f9a");
    if (h.extra == 1)
        for (int s : {-1, 1}) {
            ellipsePath(cr, 384 + s * 236, 748, 22, 16);
            setColour(cr, band);
            cairo_fill(cr);
        }
    if (h.extra == 2) {
        cairo_move_to(cr, 316, 960);
        cairo_curve_to(cr, 350, 945, 418, 945, 452, 960);
        line(cr, band, 10);
    }
    if (h.extra == 3) {
        ellipsePath(cr, 590, 880, 20, 16);
        setColour(cr, band);
        cairo_fill(cr);
    }
    if (h.extra == 4)
        for (int s : {-1, 1}) {
            ellipsePath(cr, 384 + s * 195, 318, 16, 10);
            setColour(cr, band);
            cairo_fill(cr);
        }
}

// Draws a hair style. mess in [0, 1] adds frizz, tangles and strands over the face.
void drawHairLayer(cairo_t* cr, const HairSpec& h, double mess, uint64_t seed);

// The hair clears the face it would cover; drawn in a group so that only the hair's own
// pixels are cleared, never what lies below it.
void drawHair(cairo_t* cr, const HairSpec& h, double mess, uint64_t seed) {
    cairo_push_group(cr);
    drawHairLayer(cr, h, mess, seed);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void drawHairLayer(cairo_t* cr, const HairSpec& h, double mess, uint64_t seed) {
    // Messy hair is mixed with up to a quarter of a dull grey. As mess falls to 0 the colour
    // becomes that of the style.
    const Rgba col = mix(h.col, hex("#9a8f88"), 0.25 * mess);
    const Rgba dark = darker(col, 0.35), light = lighter(col, 0.35);
    // A local generator with a given seed makes the same call give the same picture, whatever else
    // was drawn before.
    Rng rng(seed);
    // Back mass and extras, outlined.
    hairMassPath(cr, h);
    extrasPath(cr, h);
    // The stroke uses up the path, so both builders have to run again for the fill. Filling
    // afterwards covers the inner half of the 7-unit line and leaves about 3.5 outside.
    line(cr, dark, 7);
    hairMassPath(cr, h);
    extrasPath(cr, h);
    setVerticalGradient(cr, 1010, 250, light, col);
    cairo_fill(cr);
    // Strand texture.
    cairo_save(cr);
    hairMassPath(cr, h);
    extrasPath(cr, h);
    cairo_clip(cr);
    for (int i = 0; i < 26; ++i) {
        // 26 strands start 16 apart from x = 184 to 584. Half lie left of 384 and half right of
        // it, and each bends towards the end of the hair on its own side.
        const double x0 = 384 + (i - 12.5) * 16;
        const double side = x0 < 384 ? -1 : 1;
        cairo_move_to(cr, x0, 1000);
        cairo_curve_to(cr, x0 + side * 120, 900, 384 + side * (200 + h.width), 700, 384 + side * (190 + h.width * 0.8),
                       h.endY + 20);
        line(cr, withAlpha(dark, 0.22), 3);
    }
    // Shine band.
    cairo_arc(cr, 384, 770, 190, M_PI * 0.25, M_PI * 0.75);
    // The shine weakens with mess, from an alpha of 0.45 on tidy hair to 0.135 at mess = 1.
    line(cr, withAlpha(lighter(col, 0.7), 0.45 * (1 - mess * 0.7)), 18);
    cairo_restore(cr);
    // The face shows through: clear the face below the hairline.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // The face reaches up to 805, but the clip stops the clearing at 790, so the hair above that
    // line stays as the front of the cap.
    cairo_rectangle(cr, 0, 0, 768, 790);
    cairo_clip(cr);
    facePath(cr);
    cairo_fill(cr);
    cairo_restore(cr);
    // Fringe on top.
    fringePath(cr, h);
    // The fringe has to come after the clearing, since it hangs into the face area and would be
    // erased with the rest. The dark stroke goes first and the fill covers its inner half.
    line(cr, dark, 5);
    fringePath(cr, h);
    setVerticalGradient(cr, 910, 740, light, col);
    cairo_fill(cr);
    cairo_save(cr);
    fringePath(cr, h);
    cairo_clip(cr);
    for (int i = 0; i < 12; ++i) {
        const double x = 220 + i * 30;
        cairo_move_to(cr, x + 20, 900);
        cairo_curve_to(cr, x + 10, 840, x, 800, x - 6, 745);
        line(cr, withAlpha(dark, 0.3), 3);
    }
    cairo_restore(cr);
    bands(cr, h);
    // Finished hair ends here. It uses no random number, so the seed makes no difference to it.
    if (mess <= 0) return;
    // Frizz: wisps standing off the outline.
    const int frizz = static_cast<int>(std::lround(46 * mess));
    for (int i = 0; i < frizz; ++i) {
        const double a = rng.range(0.02, 0.98) * M_PI;
        const double px = 384 + std::cos(a) * (215 + h.width * 0.3), py = 770 + std::sin(a) * 235;
        // Wisps grow longer with mess too. The factor goes from just over 0.5 up to 1.5, so at
        // mess = 1 they are between 37.5 and 105 long.
        const double len = rng.range(25, 70) * (0.5 + mess);
        const double da = rng.range(-0.7, 0.7);
        cairo_move_to(cr, px, py);
        cairo_curve_to(cr, px + std::cos(a + da) * len * 0.5 + rng.range(-15, 15), py + std::sin(a + da) * len * 0.5,
                       px + std::cos(a - da) * len * 0.8, py + std::sin(a - da) * len * 0.8,
                       px + std::cos(a) * len, py + std::sin(a) * len);
        // Every third wisp takes the dark colour, starting with the first.
        line(cr, i % 3 ? col : dark, rng.range(3, 7));
    }
    // Tangles: little knots.
    const int knots = static_cast<int>(std::lround(10 * mess));
    for (int i = 0; i < knots; ++i) {
        const double a = rng.range(0.1, 0.9) * M_PI;
        const double px = 384 + std::cos(a) * 170, py = 780 + std::sin(a) * 170;
        cairo_new_sub_path(cr);
        // Three shrinking circles of radius 12, 10 and 8 share one sub-path. Cairo joins them with
        // short lines, which makes the loop look knotted.
        for (int k = 0; k < 3; ++k) cairo_arc(cr, px + k * 6, py + (k % 2) * 5, 12 - k * 2, 0, 2 * M_PI);
        line(cr, dark, 3);
    }
    // Strands hanging over the face: many at the start, none when finished.
    Rng strandRng(seed ^ 0x5eed);
    // The power makes strands vanish faster than the frizz: mess 1 gives 12, 0.5 gives 5 and 0.25
    // gives 2.
    const int strands = static_cast<int>(std::lround(12 * std::pow(mess, 1.3)));
    for (int i = 0; i < 12; ++i) {
        const double x0 = 230 + strandRng.range(0, 310);
        const double bottom = strandRng.range(400, 560);
        const double sway = strandRng.range(-60, 60);
        const double wdt = strandRng.range(16, 30);
        if (i >= strands) continue;
        // A lock: a few thin wavy hairs side by side, tapering to the end.
        for (int k = 0; k < 4; ++k) {
            // Four hairs lie side by side around the centre; for a lock 20 wide the offsets are
            // -6.6, -2.2, 2.2 and 6.6. The factors 1.3, 0.8 and 0.4 on the offset below bring them
            // together towards the tip.
            const double off = (k - 1.5) * wdt * 0.22;
            cairo_move_to(cr, x0 + off, 820);
            cairo_curve_to(cr, x0 + sway + off * 1.3, 700, x0 - sway + off * 0.8, 600, x0 + sway * 0.5 + off * 0.4,
                           bottom + k * 9);
            // The dark line is 2.5 wider than the coloured one drawn next on the same curve, which
            // leaves a thin edge. Both curves must stay identical.
            line(cr, dark, wdt * 0.3 + 2.5);
            cairo_move_to(cr, x0 + off, 820);
            cairo_curve_to(cr, x0 + sway + off * 1.3, 700, x0 - sway + off * 0.8, 600, x0 + sway * 0.5 + off * 0.4,
                           bottom + k * 9);
            line(cr, k % 2 ? col : lighter(col, 0.15), wdt * 0.3);
        }
    }
}

}  // namespace

// Draws at mess = 0, which takes no random numbers, so rng is left untouched and the result
// depends on item alone.
void hair(cairo_t* cr, int item, Rng& rng) {
    (void)rng;
    drawHair(cr, hairSpec(item), 0, 1000 + static_cast<uint64_t>(item));
}

void styledHair(cairo_t* cr, int style, int frame, int frames) {
    HairSpec h;
    if (style == 1)
        h = {hex("#f2b440"), 300, 45, 1, 0, 16, false};
    else if (style == 2)
        h = {hex("#c9542e"), 540, 20, 0, 1, 6, false};
    else
        h = {hex("#4a2f2a"), 470, 30, 2, 0, 6, true};
    // frame counts from 1. With five frames, frame 1 gives 1, frame 3 gives 0.5 and frame 5 gives
    // 0. A single frame counts as finished, which also avoids dividing by zero.
    const double mess = frames <= 1 ? 0 : static_cast<double>(frames - frame) / (frames - 1);
    // Style and frame both go into the seed, so the tangles differ from frame to frame but come
    // out the same on each run. Style 1, frame 1 uses 1078.
    drawHair(cr, h, mess, 77 + static_cast<uint64_t>(style) * 1000 + static_cast<uint64_t>(frame));
    if (frame >= frames) {
        // Finished: the style's own ornament and a few sparkles.
        if (style == 1) {
            for (int i = 0; i < 3; ++i) {
                const double x = 250 + i * 36, y = 850 + i * 22;
                for (int k = 0; k < 5; ++k) {
                    const double a = k * 2 * M_PI / 5;
                    cairo_arc(cr, x + std::cos(a) * 11, y + std::sin(a) * 11, 9, 0, 2 * M_PI);
                    setColour(cr, hex(i == 1 ? "#ffffff" : "#ff8fc4"));
                    cairo_fill(cr);
                }
                cairo_arc(cr, x, y, 7, 0, 2 * M_PI);
                setColour(cr, hex("#ffd34a"));
                cairo_fill(cr);
            }
        } else if (style == 2) {
            for (int s : {-1, 1}) {
                // Two triangles meeting at one point form a bow. It sits at 384 + s * 236, y =
                // 748, right over the pigtail band that bands() has already drawn, and hides it.
                for (int k : {-1, 1}) {
                    cairo_move_to(cr, 384 + s * 236, 748);
                    cairo_line_to(cr, 384 + s * 236 + k * 40, 778);
                    cairo_line_to(cr, 384 + s * 236 + k * 40, 718);
                    cairo_close_path(cr);
                    setColour(cr, hex("#4fb0ff"));
                    cairo_fill(cr);
                }
                cairo_arc(cr, 384 + s * 236, 748, 12, 0, 2 * M_PI);
                setColour(cr, hex("#2f86d8"));
                cairo_fill(cr);
            }
        } else {
            cairo_arc(cr, 384, 770, 200, M_PI * 0.18, M_PI * 0.82);
            line(cr, hex("#ff5f9a"), 16);
            cairo_arc(cr, 470, 945, 16, 0, 2 * M_PI);
            setColour(cr, hex("#ffffff"));
            cairo_fill(cr);
        }
        const double sp[][2] = {{170, 900}, {600, 860}, {560, 1000}, {220, 1000}, {640, 640}};
        for (const auto& p : sp) {
            starPath(cr, p[0], p[1], 18, 6, 4, 0);
            setColour(cr, hex("#fff27a"));
            cairo_fill(cr);
        }
    }
}

// --- accessories (on top of the hair) -------------------------------------------------------

void accessory(cairo_t* cr, int item) {
    // Accessories use fixed places above the default head and do not look at the hair style. An
    // item without a case draws nothing.
    const Rgba gold = hex("#ffcc33"), goldDark = hex("#c88a10");
    switch (item) {
        case 2: {  // tiara
            cairo_move_to(cr, 280, 930);
            cairo_curve_to(cr, 320, 960, 448, 960, 488, 930);
            line(cr, gold, 12);
            const double peaks[][3] = {{300, 950, 22}, {342, 968, 34}, {384, 974, 50}, {426, 968, 34}, {468, 950, 22}};
            for (const auto& p : peaks) {
                // Each row holds x, y and height. The triangle is 28 wide, its base lies 8 below y
                // and its tip the full height above, so the middle peak reaches 974 + 50 = 1024.
                polygonPath(cr, {p[0] - 14, p[1] - 8, p[0], p[1] + p[2], p[0] + 14, p[1] - 8});
                setColour(cr, gold);
                cairo_fill_preserve(cr);
                line(cr, goldDark, 3);
            }
            cairo_arc(cr, 384, 985, 10, 0, 2 * M_PI);
            setColour(cr, hex("#ff4f9a"));
            cairo_fill(cr);
            for (double x : {342.0, 426.0}) {
                cairo_arc(cr, x, 975, 7, 0, 2 * M_PI);
                setColour(cr, hex("#5fc8ff"));
                cairo_fill(cr);
            }
            break;
        }
        case 3: {  // big bow on the right
            const Rgba pink = hex("#ff5fa8");
            for (int k : {-1, 1}) {
                cairo_move_to(cr, 520, 945);
                cairo_curve_to(cr, 520 + k * 40, 1010, 520 + k * 90, 990, 520 + k * 80, 945);
                cairo_curve_to(cr, 520 + k * 90, 900, 520 + k * 40, 880, 520, 945);
                cairo_close_path(cr);
                setColour(cr, pink);
                cairo_fill_preserve(cr);
                line(cr, darker(pink, 0.3), 4);
            }
            cairo_arc(cr, 520, 945, 16, 0, 2 * M_PI);
            setColour(cr, darker(pink, 0.15));
            cairo_fill(cr);
            break;
        }
        case 4: {  // flower crown
            static const char* kCols[] = {"#ff7fb0", "#ffd34a", "#ffffff", "#b98cff", "#ff9a4a"};
            for (int i = 0; i < 9; ++i) {
                // Nine flowers spread over 0.12 to 0.88 of a half circle, on an ellipse of 200 by
                // 230 around the upper head. The colour table has five entries and is walked round
                // with i % 5.
                const double a = M_PI * (0.12 + 0.76 * i / 8.0);
                const double x = 384 + std::cos(a) * 200, y = 740 + std::sin(a) * 230;
                for (int k = 0; k < 5; ++k) {
                    const double b = k * 2 * M_PI / 5;
                    cairo_arc(cr, x + std::cos(b) * 13, y + std::sin(b) * 13, 11, 0, 2 * M_PI);
                    setColour(cr, hex(kCols[i % 5]));
                    cairo_fill(cr);
                }
                cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
                setColour(cr, hex("#ffb020"));
                cairo_fill(cr);
            }
            break;
        }
        case 5: {  // headband with hearts
            cairo_arc(cr, 384, 770, 205, M_PI * 0.15, M_PI * 0.85);
            line(cr, hex("#ff4f7a"), 20);
            for (int i = 0; i < 3; ++i) {
                const double a = M_PI * (0.35 + 0.15 * i);
                cairo_save(cr);
                // The hearts use the centre (384, 770) and radius 205 of the band stroked above,
                // so they sit on its middle line. The flip turns heartPath the right way up.
                cairo_translate(cr, 384 + std::cos(a) * 205, 770 + std::sin(a) * 205);
                cairo_scale(cr, 1, -1);
                heartPath(cr, 0, 0, 40);
                cairo_restore(cr);
                setColour(cr, hex("#ffffff"));
                cairo_fill(cr);
            }
            break;
        }
        case 6:  // star clips
            for (int i = 0; i < 3; ++i) {
                starPath(cr, 250 + i * 40, 870 + i * 30, 26, 11, 5, 0);
                setColour(cr, i == 1 ? hex("#5fc8ff") : gold);
                cairo_fill_preserve(cr);
                line(cr, goldDark, 3);
            }
            break;
        case 7: {  // bunny-ear headband
            for (int s : {-1, 1}) {
                ellipsePath(cr, 384 + s * 80, 985, 30, 52);
                setColour(cr, hex("#ffffff"));
                cairo_fill_preserve(cr);
                line(cr, hex("#d9a0c0"), 4);
                ellipsePath(cr, 384 + s * 80, 985, 14, 36);
                setColour(cr, hex("#ffb8d4"));
                cairo_fill(cr);
            }
            cairo_arc(cr, 384, 770, 208, M_PI * 0.2, M_PI * 0.8);
            line(cr, hex("#ffffff"), 16);
            break;
        }
        case 8: {  // little crown
            polygonPath(cr, {330, 950, 330, 1010, 357, 985, 384, 1025, 411, 985, 438, 1010, 438, 950});
            setColour(cr, gold);
            cairo_fill_preserve(cr);
            line(cr, goldDark, 4);
            for (double x : {350.0, 384.0, 418.0}) {
                cairo_arc(cr, x, 965, 7, 0, 2 * M_PI);
                setColour(cr, hex("#e0244c"));
                cairo_fill(cr);
            }
            break;
        }
        default: break;  // 0 and 1: nothing
    }
}

// --- spa pieces ---------------------------------------------------------------------------

void headTowel(cairo_t* cr) {
    const Rgba towel = hex("#bfe6ff"), shade = hex("#8cc4ea"), stripe = hex("#ff8fc0");
    // Drops anything a caller may have left in the path, which the first fill would otherwise
    // paint as well.
    cairo_new_path(cr);
    cairo_move_to(cr, 190, 640);
    cairo_curve_to(cr, 200, 700, 225, 736, 300, 752);
    // The lower edge crosses the forehead at about y = 752 to 757. faceMask reaches up to 770, so
    // the two overlap and no bare skin shows between them; a change to either has to keep this.
    cairo_curve_to(cr, 340, 758, 428, 758, 468, 752);
    cairo_curve_to(cr, 543, 736, 568, 700, 578, 640);
    cairo_curve_to(cr, 640, 760, 620, 900, 520, 940);
    cairo_curve_to(cr, 440, 970, 320, 970, 248, 940);
    cairo_curve_to(cr, 148, 900, 128, 760, 190, 640);
    cairo_close_path(cr);
    setVerticalGradient(cr, 960, 640, lighter(towel, 0.4), towel);
    cairo_fill_preserve(cr);
    line(cr, shade, 5);
    // Folds and the twisted knot.
    for (int i = 0; i < 4; ++i) {
        cairo_move_to(cr, 200 + i * 20, 700 + i * 60);
        cairo_curve_to(cr, 300, 780 + i * 40, 460, 800 + i * 40, 560 - i * 20, 720 + i * 60);
        line(cr, withAlpha(shade, 0.7), 4);
    }
    cairo_move_to(cr, 200, 760);
    cairo_curve_to(cr, 300, 800, 470, 800, 568, 760);
    line(cr, stripe, 10);
    ellipsePath(cr, 520, 920, 70, 42);
    setColour(cr, lighter(towel, 0.2));
    cairo_fill_preserve(cr);
    line(cr, shade, 4);
    cairo_move_to(cr, 470, 920);
    cairo_curve_to(cr, 500, 950, 540, 950, 570, 915);
    line(cr, shade, 3);
}

void faceMask(cairo_t* cr, int kind, Rng& rng) {
    // The outer group holds the finished mask so that its openings can be cleared without erasing
    // the face below. The inner group collects the texture, which is then painted once through the
    // clip to the face.
    cairo_push_group(cr);
    cairo_save(cr);
    // The mask covers the face below the towel, with holes for the eyes and the mouth.
    facePath(cr);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 0, 768, 770);
    cairo_clip(cr);
    cairo_push_group(cr);
    // Kinds 1, 2 and 4 have their own texture, and any other value gives the ice-cream look.
    if (kind == 1) {  // soap foam: heaps of bubbles
        cairo_paint_with_alpha(cr, 0);
        setColour(cr, hex("#f4fbff"));
        cairo_paint(cr);
        for (int i = 0; i < 120; ++i) {
            const double x = rng.range(200, 570), y = rng.range(360, 780), r = rng.range(10, 28);
            cairo_arc(cr, x, y, r, 0, 2 * M_PI);
            setColour(cr, withAlpha(hex("#d4ecff"), 0.9));
            cairo_set_line_width(cr, 2.5);
            cairo_stroke_preserve(cr);
            setColour(cr, withAlpha(hex("#ffffff"), 0.85));
            cairo_fill(cr);
            // The small highlight scales with the bubble and sits up and to the left, like the
            // highlight in the eyes.
            cairo_arc(cr, x - r * 0.35, y + r * 0.35, r * 0.22, 0, 2 * M_PI);
            setColour(cr, {1, 1, 1, 1});
            cairo_fill(cr);
        }
    } else if (kind == 2) {  // purple cream, smooth with swirls
        setVerticalGradient(cr, 780, 360, hex("#c69af0"), hex("#9a62d8"));
        cairo_paint(cr);
        for (int i = 0; i < 14; ++i) {
            const double x = rng.range(230, 540), y = rng.range(390, 760);
            cairo_arc(cr, x, y, rng.range(18, 40), rng.range(0, 3), rng.range(3.5, 6));
            line(cr, withAlpha(hex("#e4cfff"), 0.7), 5);
        }
    } else if (kind == 4) {  // blue clay
        setVerticalGradient(cr, 780, 360, hex("#9fd8ff"), hex("#5fa8e8"));
        cairo_paint(cr);
        for (int i = 0; i < 30; ++i) {
            cairo_arc(cr, rng.range(220, 550), rng.range(380, 760), rng.range(3, 8), 0, 2 * M_PI);
            setColour(cr, withAlpha(hex("#d8f0ff"), 0.6));
            cairo_fill(cr);
        }
    } else {  // ice-cream mask: strawberry pink with sprinkles
        setVerticalGradient(cr, 780, 360, hex("#ffd0e4"), hex("#ff9cc6"));
        cairo_paint(cr);
        static const char* kSprinkles[] = {"#ffffff", "#ffe14a", "#5fc8ff", "#7be08a", "#ff5f7a"};
        for (int i = 0; i < 70; ++i) {
            const double x = rng.range(210, 560), y = rng.range(370, 770), a = rng.range(0, M_PI);
            // A sprinkle is a 14-unit line through (x, y), drawn half to each side. Angles from 0
            // to pi are enough, because a line looks the same when turned by a half circle.
            cairo_move_to(cr, x - std::cos(a) * 7, y - std::sin(a) * 7);
            cairo_line_to(cr, x + std::cos(a) * 7, y + std::sin(a) * 7);
            line(cr, hex(kSprinkles[i % 5]), 4);
        }
    }
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // Growing the eyes by 14 leaves a rim of skin around them. Lids and lashes start inside that
    // rim.
    bothEyes(cr, 14);
    cairo_fill(cr);
    ellipsePath(cr, 384, kMouthY, 58, 34);
    cairo_fill(cr);
    // Brings back the normal operator before the mask is painted; with CLEAR still set the paint
    // would erase the canvas.
    cairo_restore(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void dirt(cairo_t* cr, int kind, Rng& rng) {
    cairo_save(cr);
    facePath(cr);
    cairo_clip(cr);
    const Rgba brown = hex(kind == 2 ? "#7d7a55" : "#8a6a4a");
    const double ylo = kind == 3 ? 380 : 470, yhi = kind == 3 ? 560 : 760;
    // An upper limit. A blot whose centre falls near an eye or the mouth is skipped and not
    // replaced, so the number drawn varies with the random positions.
    const int blots = kind == 2 ? 16 : 10;
    for (int i = 0; i < blots; ++i) {
        double x = rng.range(225, 545), y = rng.range(ylo, yhi);
        // Keep the eyes and the mouth clean.
        if (std::fabs(y - kEyeY) < 55 && (std::fabs(x - kEyeLX) < 75 || std::fabs(x - kEyeRX) < 75)) continue;
        if (std::fabs(y - kMouthY) < 35 && std::fabs(x - 384) < 60) continue;
        const double r = rng.range(10, kind == 2 ? 20 : 30);
        setRadialGradient(cr, x, y, r, withAlpha(brown, 0.45), withAlpha(brown, 0));
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_fill(cr);
        for (int k = 0; k < 2; ++k) {
            cairo_arc(cr, x + rng.range(-r, r), y + rng.range(-r, r), rng.range(1.5, 3.5), 0, 2 * M_PI);
            setColour(cr, withAlpha(darker(brown, 0.3), 0.7));
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// --- dress-up body and clothes (apparent units) ---------------------------------------------

void dressHeadTransform(cairo_t* cr) {
    // Brings the face centre of the close-up to (kDressFaceX, kDressFaceY) at scale kDressHead.
    // The head and the earrings both go through it, which keeps the earrings on the ears. The
    // caller saves and restores the matrix.
    cairo_translate(cr, kDressFaceX, kDressFaceY);
    cairo_scale(cr, kDressHead, kDressHead);
    cairo_translate(cr, -kFaceX, -kFaceY);
}

namespace {

// Draws a tapering line through the points, with the whole outline before the colour so that
// joints stay free of dark lines. The width depends on the segment's index, not its length: three
// points from 30 to 20 give 27.5 and 22.5. Fewer than two points draw nothing.
void limb(cairo_t* cr, std::initializer_list<P> pts, double w0, double w1, const Rgba& fill) {
    std::vector<P> v(pts);
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const double t0 = static_cast<double>(i) / (v.size() - 1), t1 = static_cast<double>(i + 1) / (v.size() - 1);
        cairo_move_to(cr, v[i].x, v[i].y);
        cairo_line_to(cr, v[i + 1].x, v[i + 1].y);
        line(cr, outline(), w0 + (w1 - w0) * (t0 + t1) / 2 + 5);
    }
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const double t0 = static_cast<double>(i) / (v.size() - 1), t1 = static_cast<double>(i + 1) / (v.size() - 1);
        cairo_move_to(cr, v[i].x, v[i].y);
        cairo_line_to(cr, v[i + 1].x, v[i + 1].y);
        line(cr, fill, w0 + (w1 - w0) * (t0 + t1) / 2);
    }
}

// Centred on x = 388. The bottom corners are 336 - flare and 440 + flare, so flare widens the hem
// on both sides. dressBody uses neckY = 632 for the camisole and top() uses 636, so the clothes
// reach 4 units higher than what is under them.
void torsoPath(cairo_t* cr, double neckY, double bottomY, double flare) {
    cairo_new_sub_path(cr);
    // A scooped neckline, so that a necklace shows above it.
    cairo_move_to(cr, 404, neckY);
    cairo_curve_to(cr, 398, neckY - 26, 378, neckY - 26, 372, neckY);
    cairo_curve_to(cr, 350, neckY - 2, 334, neckY - 6, 330, neckY - 22);
    cairo_curve_to(cr, 334, 580, 352, 540, 352, 520);
    cairo_curve_to(cr, 346, 500, 336 - flare * 0.3, 480, 336 - flare, bottomY);
    cairo_line_to(cr, 440 + flare, bottomY);
    cairo_curve_to(cr, 440 + flare * 0.3, 480, 430, 500, 424, 520);
    cairo_curve_to(cr, 424, 540, 442, 580, 446, neckY - 22);
    cairo_curve_to(cr, 442, neckY - 6, 426, neckY - 2, 404, neckY);
    cairo_close_path(cr);
}

}  // namespace

// Painted from back to front: limbs, neck, underclothes, then the head over the neck. The eyes are
// left as holes, so they can come from pictures laid beneath this one.
void dressBody(cairo_t* cr) {
    const Rgba sk = skin();
    // Legs and feet.
    limb(cr, {{362, 440}, {360, 290}, {364, 110}}, 30, 20, sk);
    limb(cr, {{414, 440}, {416, 290}, {412, 110}}, 30, 20, sk);
    for (int s : {-1, 1}) {
        // Feet are centred at x = 358 and 418. shoes() uses the same 388 + s * 30, and the two
        // have to move together.
        ellipsePath(cr, 388 + s * 26 + s * 4, 96, 22, 12);
        setColour(cr, sk);
        cairo_fill_preserve(cr);
        line(cr, outline(), 2.5);
    }
    // Arms.
    limb(cr, {{338, 625}, {314, 530}, {304, 440}}, 22, 16, sk);
    limb(cr, {{438, 625}, {462, 530}, {472, 440}}, 22, 16, sk);
    for (double x : {302.0, 474.0}) {
        cairo_arc(cr, x, 428, 14, 0, 2 * M_PI);
        setColour(cr, sk);
        cairo_fill_preserve(cr);
        line(cr, outline(), 2.5);
    }
    // Neck.
    cairo_rectangle(cr, 377, 630, 22, 70);
    setColour(cr, sk);
    cairo_fill(cr);
    // Camisole and shorts: what she wears under the clothes.
    torsoPath(cr, 632, 455, 0);
    setColour(cr, hex("#ffffff"));
    cairo_fill_preserve(cr);
    line(cr, hex("#c8b8c8"), 2.5);
    cairo_move_to(cr, 338, 455);
    cairo_line_to(cr, 438, 455);
    cairo_line_to(cr, 440, 405);
    cairo_line_to(cr, 392, 405);
    cairo_line_to(cr, 388, 420);
    cairo_line_to(cr, 384, 405);
    cairo_line_to(cr, 336, 405);
    cairo_close_path(cr);
    setColour(cr, hex("#bfe0ff"));
    cairo_fill_preserve(cr);
    line(cr, hex("#7fa8d8"), 2.5);
    // Head with eye holes.
    cairo_save(cr);
    // Two saves are nested here: the outer one undoes the head transform and the inner one the
    // clip. The clip rectangle is in close-up units, because the transform is already active.
    dressHeadTransform(cr);
    cairo_save(cr);
    // Only the head of the close-up character: clip away its shoulders.
    cairo_rectangle(cr, 0, 380, 768, 700);
    cairo_clip(cr);
    character(cr, true, "top");
    cairo_restore(cr);
    cairo_restore(cr);
}

namespace {

// Wraps item into the table like the iris colours do; with n = 11, 11 becomes 0 and -1 becomes 10.
// n has to equal the length of the array, since nothing here can check it.
Rgba pick(const char* const* cols, int n, int item) { return hex(cols[((item % n) + n) % n]); }

void top(cairo_t* cr, int item) {
    static const char* kCols[] = {"#8fd0ff", "#ff8fc0", "#ffe066", "#ff9ad0", "#5fa8ff", "#ffffff",
                                  "#b47be8", "#7bd68a", "#ff5f6a", "#c8b0ff", "#ffb04a"};
    const Rgba c = pick(kCols, 11, item);
    const bool dress = item == 3 || item == 4 || item == 6;
    if (dress) {
        // Full dress: bodice and a wide skirt to below the knees.
        torsoPath(cr, 636, 500, 0);
        setColour(cr, c);
        cairo_fill_preserve(cr);
        line(cr, darker(c, 0.3), 3);
        cairo_new_sub_path(cr);
        cairo_move_to(cr, 350, 512);
        // Item 3 is the long gown, its hem running from x = 250 to 526 at y = 210. The other two
        // dresses end at y = 250 between 280 and 496.
        cairo_curve_to(cr, 320, 420, 280, 330, item == 3 ? 250 : 280, item == 3 ? 210 : 250);
        cairo_curve_to(cr, 340, 225, 436, 225, item == 3 ? 526 : 496, item == 3 ? 210 : 250);
        cairo_curve_to(cr, 496, 330, 456, 420, 426, 512);
        cairo_close_path(cr);
        setVerticalGradient(cr, 512, 210, lighter(c, 0.25), darker(c, 0.08));
        cairo_fill_preserve(cr);
        line(cr, darker(c, 0.3), 3);
        // Waist ribbon and decoration.
        cairo_move_to(cr, 350, 515);
        // The 10-wide ribbon lies over the top of the skirt at y = 512 and hides the line where it
        // meets the bodice.
        cairo_line_to(cr, 426, 515);
        line(cr, darker(c, 0.25), 10);
        if (item == 6) {
            for (int i = 0; i < 16; ++i) {
                // Fixed scatter without random numbers: i = 4 gives 188 % 176 = 12 and 284 % 240 =
                // 44, so the star sits at (312, 294).
                starPath(cr, 300 + (i * 47) % 176, 250 + (i * 71) % 240, 7, 3, 4, 0);
                setColour(cr, {1, 1, 1, 0.9});
                cairo_fill(cr);
            }
        } else if (item == 3) {
            for (int i = 0; i < 3; ++i) {
                cairo_move_to(cr, 270 + i * 5, 230 + i * 40);
                cairo_curve_to(cr, 340, 250 + i * 40, 436, 250 + i * 40, 506 - i * 5, 230 + i * 40);
                line(cr, withAlpha(hex("#ffffff"), 0.6), 4);
            }
        } else {
            cairo_arc(cr, 388, 515, 10, 0, 2 * M_PI);
            setColour(cr, hex("#ffffff"));
            cairo_fill(cr);
        }
        // A dress needs no sleeves or hip-length body, so the rest of the function is for tops.
        return;
    }
    // Tops: sleeves and a body down to the hips.
    for (int s : {-1, 1}) {
        cairo_move_to(cr, 388 + s * 50, 628);
        cairo_line_to(cr, 388 + s * 82, 585);
        // A 30-wide dark line under a 25-wide coloured one leaves a 2.5 border. The body is drawn
        // next and covers the inner ends of the sleeves.
        line(cr, darker(c, 0.3), 30);
        cairo_move_to(cr, 388 + s * 50, 628);
        cairo_line_to(cr, 388 + s * 82, 585);
        line(cr, c, 25);
    }
    torsoPath(cr, 636, 455, 4);
    setVerticalGradient(cr, 636, 455, lighter(c, 0.15), c);
    cairo_fill_preserve(cr);
    line(cr, darker(c, 0.3), 3);
    // A scooped neckline.
    cairo_move_to(cr, 372, 636);
    cairo_curve_to(cr, 378, 606, 398, 606, 404, 636);
    line(cr, darker(c, 0.25), 3);
    switch (item) {
        case 1:
            cairo_save(cr);
            cairo_translate(cr, 388, 560);
            cairo_scale(cr, 1, -1);
            heartPath(cr, 0, 0, 44);
            cairo_restore(cr);
            setColour(cr, hex("#ffffff"));
            cairo_fill(cr);
            break;
        case 5:
            for (int i = 0; i < 5; ++i) {
                cairo_move_to(cr, 340, 600 - i * 30);
                cairo_line_to(cr, 436, 600 - i * 30);
                line(cr, hex("#3f6fd0"), 7);
            }
            break;
        case 7:
            cairo_move_to(cr, 350, 500);
            cairo_line_to(cr, 426, 500);
            line(cr, darker(c, 0.2), 12);
            break;
        case 8:
            for (int k : {-1, 1}) {
                polygonPath(cr, {388, 600, 388.0 + k * 26, 614, 388.0 + k * 26, 586});
                setColour(cr, hex("#ffffff"));
                cairo_fill(cr);
            }
            break;
        case 10:
            starPath(cr, 388, 555, 24, 10, 5, 0);
            setColour(cr, hex("#ffffff"));
            cairo_fill(cr);
            break;
        default:
            break;
    }
}

void bottom(cairo_t* cr, int item) {
    static const char* kCols[] = {"#4f7fc8", "#ff9ad0", "#3f6fd0", "#3a5a9a", "#ffd84a",
                                  "#9b6ad8", "#d83a3a", "#ffffff", "#5fbf6a"};
    const Rgba c = pick(kCols, 9, item);
    const bool longLegs = item == 3 || item == 5;
    const bool shorts = item == 0 || item == 8;
    if (longLegs || shorts) {
        // Trousers and shorts share one outline and differ in where the legs end, at y = 120 or
        // 370. The point (388, 425) between the legs stays the same.
        const double end = longLegs ? 120 : 370;
        cairo_move_to(cr, 336, 470);
        cairo_line_to(cr, 440, 470);
        cairo_line_to(cr, 436, end);
        cairo_line_to(cr, 396, end);
        cairo_line_to(cr, 388, 425);
        cairo_line_to(cr, 380, end);
        cairo_line_to(cr, 340, end);
        cairo_close_path(cr);
        setColour(cr, c);
        cairo_fill_preserve(cr);
        line(cr, darker(c, 0.35), 3);
        if (item == 3) {
            cairo_move_to(cr, 360, 460);
            cairo_line_to(cr, 360, 130);
            cairo_move_to(cr, 416, 460);
            cairo_line_to(cr, 416, 130);
            line(cr, withAlpha(hex("#ffd070"), 0.8), 2);
        }
        return;
    }
    // Skirts.
    const double hem = item == 1 ? 370 : 340;
    // How far the hem sticks out past the 92-wide waist on each side. Item 1 is the shortest skirt
    // and the widest, with a hem of 92 + 2 * 70 = 232.
    const double flare = item == 1 ? 70 : item == 7 ? 50 : 36;
    cairo_move_to(cr, 342, 475);
    cairo_line_to(cr, 434, 475);
    cairo_line_to(cr, 434 + flare, hem);
    cairo_line_to(cr, 342 - flare, hem);
    cairo_close_path(cr);
    setVerticalGradient(cr, 475, hem, lighter(c, 0.15), c);
    cairo_fill_preserve(cr);
    line(cr, darker(c, 0.3), 3);
    if (item == 1) {  // tutu layers
        for (int i = 0; i < 3; ++i) {
            // The layers reach 0.4, 0.7 and 1.0 of the flare as they go down, so they widen along
            // with the skirt.
            cairo_move_to(cr, 342 - flare * (0.4 + i * 0.3), 440 - i * 30);
            cairo_line_to(cr, 434 + flare * (0.4 + i * 0.3), 440 - i * 30);
            line(cr, withAlpha(hex("#ffffff"), 0.6), 4);
        }
    } else if (item == 2) {  // pleats
        for (int i = 1; i < 6; ++i) {
            // Both edges are split into six parts and the five inner points joined. The waist step
            // is 92 / 6, about 15.3, and the hem step with flare 36 is 164 / 6, about 27.3. The
            // middle pleat therefore runs straight down at x = 388.
            cairo_move_to(cr, 342 + i * 15.3, 475);
            cairo_line_to(cr, 342 - flare + i * (92 + 2 * flare) / 6, hem);
        }
        line(cr, darker(c, 0.2), 2);
    } else if (item == 4) {  // flowers
        for (int i = 0; i < 5; ++i) {
            cairo_arc(cr, 340 + i * 24, 400 - (i % 2) * 25, 8, 0, 2 * M_PI);
            setColour(cr, hex("#ffffff"));
            cairo_fill(cr);
        }
    } else if (item == 6) {  // plaid
        for (int i = 0; i < 4; ++i) {
            cairo_move_to(cr, 320, 455 - i * 35);
            cairo_line_to(cr, 456, 455 - i * 35);
            cairo_move_to(cr, 330 + i * 40, 475);
            cairo_line_to(cr, 320 + i * 45, hem);
        }
        line(cr, withAlpha(hex("#2a1a5a"), 0.5), 4);
    } else if (item == 7) {  // ruffles
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, 342 - flare * (0.3 + i * 0.33), 450 - i * 40);
            cairo_line_to(cr, 434 + flare * (0.3 + i * 0.33), 450 - i * 40);
            line(cr, hex("#e0d0e8"), 3);
        }
    }
    // The waistband comes last and covers the upper ends of the pleats and stripes.
    cairo_move_to(cr, 342, 470);
    cairo_line_to(cr, 434, 470);
    line(cr, darker(c, 0.25), 8);
}

void shoes(cairo_t* cr, int item) {
    static const char* kCols[] = {"#ffffff", "#ff9ad0", "#d83a3a", "#8a5a34", "#f0c080",
                                  "#bfe8ff", "#ffd84a", "#9b6ad8", "#ffcc33"};
    const Rgba c = pick(kCols, 9, item);
    for (int s : {-1, 1}) {
        const double x = 388 + s * 30;
        if (item == 3 || item == 6) {  // boots
            // The shaft runs from y = 90 up to 160. It is drawn before the foot, which then covers
            // its lower end.
            roundedRect(cr, x - 16, 90, 32, 70, 8);
            setColour(cr, c);
            cairo_fill_preserve(cr);
            line(cr, darker(c, 0.35), 3);
        }
        ellipsePath(cr, x + s * 2, 94, 25, 15);
        setColour(cr, c);
        cairo_fill_preserve(cr);
        line(cr, darker(c, 0.4), 3);
        if (item == 0 || item == 7) {  // sneaker sole and laces
            cairo_move_to(cr, x - 22, 84);
            cairo_line_to(cr, x + 24, 84);
            line(cr, hex("#d0d0d8"), 5);
            for (int k = 0; k < 3; ++k) {
                cairo_move_to(cr, x - 8, 98 + k * 4);
                cairo_line_to(cr, x + 8, 98 + k * 4);
            }
            line(cr, darker(c, 0.3), 1.5);
        } else if (item == 1 || item == 2) {  // strap and bow
            cairo_move_to(cr, x - 14, 104);
            cairo_line_to(cr, x + 14, 104);
            line(cr, darker(c, 0.25), 4);
        } else if (item == 5) {  // sparkle
            starPath(cr, x, 100, 8, 3, 4, 0);
            setColour(cr, hex("#ffffff"));
            cairo_fill(cr);
        } else if (item == 4) {
            for (int k = 0; k < 2; ++k) {
                cairo_move_to(cr, x - 16, 96 + k * 8);
                cairo_line_to(cr, x + 16, 96 + k * 8);
            }
            line(cr, hex("#a8703a"), 3);
        }
    }
}

void bag(cairo_t* cr, int item) {
    if (item <= 1) return;
    static const char* kCols[] = {"#ff6fae", "#d83a6a", "#5fa8ff", "#ffcc33", "#c89a5a"};
    // Items from 2 to 6 have their own colour; anything higher keeps the last one and gets the
    // plain bag shape.
    const Rgba c = hex(kCols[std::min(4, item - 2)]);
    const double x = 486, y = 372;
    // Handle in the hand.
    cairo_arc(cr, x - 8, y + 34, 24, 0, M_PI);
    // With y up, the arc from 0 to pi is the upper half of the circle. Its top is at y = 430,
    // where dressBody puts the hand at (474, 428). The bag is painted afterwards and covers the
    // lower ends.
    line(cr, darker(c, 0.35), 6);
    if (item == 3) {
        cairo_save(cr);
        cairo_translate(cr, x - 8, y);
        cairo_scale(cr, 1, -1);
        heartPath(cr, 0, 0, 70);
        // Each branch just leaves a path behind, and the shared fill and outline below paint it.
        // The heart's path keeps its flipped shape after this restore.
        cairo_restore(cr);
    } else if (item == 5) {
        starPath(cr, x - 8, y, 38, 18, 5, 0);
    } else if (item == 6) {
        roundedRect(cr, x - 42, y - 34, 68, 52, 12);
    } else {
        roundedRect(cr, x - 40, y - 30, 64, 58, 10);
    }
    setColour(cr, c);
    cairo_fill_preserve(cr);
    line(cr, darker(c, 0.35), 3);
    if (item == 6) {
        for (int k = 0; k < 3; ++k) {
            cairo_move_to(cr, x - 40, y - 20 + k * 15);
            cairo_line_to(cr, x + 24, y - 20 + k * 15);
        }
        line(cr, darker(c, 0.25), 2);
        for (int k = 0; k < 3; ++k) {
            cairo_arc(cr, x - 25 + k * 17, y + 24, 7, 0, 2 * M_PI);
            setColour(cr, hex(k == 1 ? "#ff5f7a" : "#ffffff"));
            cairo_fill(cr);
        }
    } else if (item == 2) {
        cairo_arc(cr, x - 8, y + 2, 6, 0, 2 * M_PI);
        setColour(cr, hex("#ffd84a"));
        cairo_fill(cr);
    }
}

void necklace(cairo_t* cr, int item) {
    if (item <= 1) return;
    const double y0 = 642;
    // The lowest point of the chain is y0 - 22.5, three quarters of the way to its controls.
    // Pendants hang a little under it, at y0 - 30.
    auto chain = [&](const Rgba& c, double w) {
        cairo_move_to(cr, 368, y0);
        cairo_curve_to(cr, 372, y0 - 30, 404, y0 - 30, 408, y0);
        line(cr, c, w);
    };
    switch (item) {
        case 2:  // pearls
            for (int i = 0; i <= 8; ++i) {
                // Uses the chain's control points, so the pearls follow the same line. i / 8.0
                // runs from 0 to 1 with both ends included, which makes nine pearls.
                const P p = bez({368, y0}, {372, y0 - 30}, {404, y0 - 30}, {408, y0}, i / 8.0);
                cairo_arc(cr, p.x, p.y, 4, 0, 2 * M_PI);
                setColour(cr, hex("#fffaf0"));
                cairo_fill_preserve(cr);
                line(cr, hex("#c8b8a0"), 1);
            }
            break;
        case 3:
            chain(hex("#ffcc33"), 2);
            cairo_save(cr);
            cairo_translate(cr, 388, y0 - 30);
            cairo_scale(cr, 1, -1);
            heartPath(cr, 0, 0, 18);
            cairo_restore(cr);
            setColour(cr, hex("#ff3f7a"));
            cairo_fill(cr);
            break;
        case 4:
            chain(hex("#ffcc33"), 2.5);
            starPath(cr, 388, y0 - 30, 10, 4, 5, 0);
            setColour(cr, hex("#ffcc33"));
            cairo_fill(cr);
            break;
        case 5:  // flower lei
            for (int i = 0; i <= 7; ++i) {
                const P p = bez({364, y0}, {368, y0 - 40}, {408, y0 - 40}, {412, y0}, i / 7.0);
                cairo_arc(cr, p.x, p.y, 6, 0, 2 * M_PI);
                setColour(cr, hex(i % 2 ? "#ff7fb0" : "#ffd34a"));
                cairo_fill(cr);
            }
            break;
        case 6: {  // rainbow beads
            static const char* kRain[] = {"#ff5f5f", "#ffb84a", "#ffe94a", "#6fd66f", "#5fb0ff", "#b07cff"};
            for (int i = 0; i <= 10; ++i) {
                const P p = bez({368, y0}, {372, y0 - 30}, {404, y0 - 30}, {408, y0}, i / 10.0);
                cairo_arc(cr, p.x, p.y, 3.5, 0, 2 * M_PI);
                setColour(cr, hex(kRain[i % 6]));
                cairo_fill(cr);
            }
            break;
        }
        case 7:  // bow choker
            cairo_move_to(cr, 376, y0 + 18);
            cairo_line_to(cr, 400, y0 + 18);
            line(cr, hex("#2a2a3a"), 5);
            for (int k : {-1, 1}) {
                polygonPath(cr, {388, y0 + 18, 388.0 + k * 10, y0 + 24, 388.0 + k * 10, y0 + 12});
                setColour(cr, hex("#ff5fa8"));
                cairo_fill(cr);
            }
            break;
        default:  // crystal
            chain(hex("#d0d8e8"), 2);
            polygonPath(cr, {388, y0 - 16, 396, y0 - 28, 388, y0 - 44, 380, y0 - 28});
            setColour(cr, hex("#7fe0ff"));
            cairo_fill_preserve(cr);
            line(cr, hex("#ffffff"), 1.5);
            break;
    }
}

void earrings(cairo_t* cr, int item) {
    // Drawn in close-up head units (the caller applies the head transform).
    if (item <= 1) return;
    for (int s : {-1, 1}) {
        // The ears of the close-up head are centred at 384 + s * 186, y = 605, and are 42 high
        // each way. y = 568 is therefore close to the lobe.
        const double x = 384 + s * 190, y = 568;
        switch (item) {
            case 2:
                cairo_arc(cr, x, y, 14, 0, 2 * M_PI);
                setColour(cr, hex("#fffaf0"));
                cairo_fill_preserve(cr);
                line(cr, hex("#c8b8a0"), 2);
                break;
            case 3:
                cairo_arc(cr, x, y - 20, 24, 0, 2 * M_PI);
                line(cr, hex("#ffcc33"), 6);
                break;
            case 4:
                cairo_save(cr);
                cairo_translate(cr, x, y - 14);
                cairo_scale(cr, 1, -1);
                heartPath(cr, 0, 0, 38);
                cairo_restore(cr);
                setColour(cr, hex("#ff3f7a"));
                cairo_fill(cr);
                break;
            case 5:
                starPath(cr, x, y - 16, 22, 9, 5, 0);
                setColour(cr, hex("#ffcc33"));
                cairo_fill(cr);
                break;
            default:  // cherries
                for (int k : {-1, 1}) {
                    cairo_move_to(cr, x, y + 10);
                    cairo_line_to(cr, x + k * 12, y - 18);
                    line(cr, hex("#3f9b4a"), 3);
                    cairo_arc(cr, x + k * 12, y - 26, 11, 0, 2 * M_PI);
                    setColour(cr, hex("#e0243c"));
                    cairo_fill(cr);
                }
                break;
        }
    }
}

}  // namespace

// Picks the painter by name and hands item on unchanged, so each garment applies its own range
// rules. Earrings alone are given in close-up head units and need the head transform. An unknown
// name throws instead of leaving an empty picture.
void clothes(cairo_t* cr, const std::string& part, int item) {
    if (part == "top") top(cr, item);
    else if (part == "bottom") bottom(cr, item);
    else if (part == "shoes") shoes(cr, item);
    else if (part == "bag") bag(cr, item);
    else if (part == "necklace") necklace(cr, item);
    else if (part == "earrings") {
        cairo_save(cr);
        dressHeadTransform(cr);
        earrings(cr, item);
        cairo_restore(cr);
    } else
        throw EntryError("unknown clothes part \"" + part + "\"");
}

}  // namespace girl
}  // namespace assetgen
