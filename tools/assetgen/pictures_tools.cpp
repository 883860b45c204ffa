// Spa tools, the hair comb and other small props, drawn in pixel space (y down). The
// tools that the player holds are drawn so that their working point (the soap's face,
// the plucker's tip, the scissors' cut, the nozzles) sits where the screens put the
// tool's effect relative to the finger, given the sprite's anchor point.
#include <cmath>

#include "canvas.h"
#include "girl.h"
#include "recipes.h"

namespace assetgen {

namespace {

Rgba hex(const char* s) { return parseColour(s); }

// The path must already be built. cairo_stroke clears it, so a shape that is stroked twice has to
// be built twice. Round caps reach half of w past each end of an open line.
void stroke(cairo_t* cr, const Rgba& c, double w) {
    setColour(cr, c);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The fill keeps the path so that the outline can follow the same shape, and stroke then clears
// it. The outline is centred on the path, so half of w lies outside the shape: with the default of
// 3, that is 1.5 pixels on each side.
void fillLine(cairo_t* cr, const Rgba& fill, double w = 3) {
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    stroke(cr, darker(fill, 0.4), w);
}

// A half-transparent white ellipse, so the colour beneath still shows through. It has to come
// after the fills it lies on, or they would cover it.
void shine(cairo_t* cr, double x, double y, double rx, double ry) {
    ellipsePath(cr, x, y, rx, ry);
    setColour(cr, {1, 1, 1, 0.55});
    cairo_fill(cr);
}

// Each call takes 52 numbers from rng: three for each of the 14 speckles and two for each of the 5
// bubbles. The same generator state gives the same puff, and changing either count shifts
// everything drawn later from that generator.
void soapPuff(cairo_t* cr, double cx, double cy, double r, Rng& rng) {
    // A round pink sponge puff with bubbles around it.
    for (int i = 0; i < 12; ++i) {
        // Twelve lobes stand 30 degrees apart. Each is centred 0.72 r out with a radius of 0.36 r,
        // so the edge reaches 1.08 r.
        const double a = i * M_PI / 6;
        // Without a new sub-path, cairo_arc would join this lobe to the end of the one before with
        // a straight line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + std::cos(a) * r * 0.72, cy + std::sin(a) * r * 0.72, r * 0.36, 0, 2 * M_PI);
    }
    // The middle disc goes into the same path as the lobes, so one fill gives the whole puff a
    // single gradient without seams.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.8, 0, 2 * M_PI);
    setRadialGradient(cr, cx - r * 0.3, cy - r * 0.3, r * 1.2, hex("#ffd6ea"), hex("#ff7fb6"));
    cairo_fill(cr);
    for (int i = 0; i < 14; ++i) {
        // The offsets are limited per axis, so a speckle's centre is at most about 0.99 r from the
        // middle. Speckle radii are plain pixels and do not grow with r.
        cairo_arc(cr, cx + rng.range(-0.7, 0.7) * r, cy + rng.range(-0.7, 0.7) * r, rng.range(2, 5), 0, 2 * M_PI);
        setColour(cr, withAlpha(hex("#e0559a"), 0.5));
        cairo_fill(cr);
    }
    for (int i = 0; i < 5; ++i) {
        const double a = rng.range(0, 2 * M_PI);
        // Bubbles sit on the rim and stick out beyond it. With r = 84 the furthest edge is 85.7 +
        // 12 + 1 for half the outline, about 98.7 pixels from the centre, which just fits a 200
        // pixel square.
        cairo_arc(cr, cx + std::cos(a) * r * 1.02, cy + std::sin(a) * r * 1.02, rng.range(6, 12), 0, 2 * M_PI);
        setColour(cr, {1, 1, 1, 0.85});
        cairo_fill_preserve(cr);
        stroke(cr, hex("#9fd8ff"), 2);
    }
    shine(cr, cx - r * 0.3, cy - r * 0.35, r * 0.25, r * 0.14);
}

void towel(cairo_t* cr, double w, double h, bool folded) {
    const Rgba t = hex("#9fd8ff");
    if (folded) {
        // The layers are painted from the bottom up, with tops at 0.58 h, 0.38 h and 0.18 h. Each
        // is 0.3 h tall, so each overlaps the one below by 0.1 h, and the lighter top layer (k ==
        // 0) has to come last to lie over the others.
        for (int k = 2; k >= 0; --k) {
            roundedRect(cr, w * 0.08, h * (0.18 + k * 0.2), w * 0.84, h * 0.3, 18);
            fillLine(cr, k == 0 ? lighter(t, 0.3) : t);
        }
        // 0.33 h is the middle of the top layer, which runs from 0.18 h to 0.48 h. Moving the
        // layers means moving this stripe too.
        cairo_move_to(cr, w * 0.1, h * 0.33);
        cairo_line_to(cr, w * 0.9, h * 0.33);
        stroke(cr, hex("#ff8fc0"), 8);
    } else {
        cairo_move_to(cr, w * 0.12, h * 0.12);
        // One control point lies above the edge and the other below it, which makes the hem wave
        // instead of bulging one way.
        cairo_curve_to(cr, w * 0.4, h * 0.05, w * 0.6, h * 0.2, w * 0.88, h * 0.1);
        cairo_line_to(cr, w * 0.92, h * 0.86);
        cairo_curve_to(cr, w * 0.6, h * 0.95, w * 0.4, h * 0.8, w * 0.08, h * 0.9);
        cairo_close_path(cr);
        setVerticalGradient(cr, 0, h, lighter(t, 0.4), t);
        cairo_fill_preserve(cr);
        stroke(cr, darker(t, 0.3), 4);
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, w * 0.15, h * (0.3 + i * 0.2));
            cairo_curve_to(cr, w * 0.4, h * (0.26 + i * 0.2), w * 0.6, h * (0.36 + i * 0.2), w * 0.86, h * (0.3 + i * 0.2));
            stroke(cr, withAlpha(darker(t, 0.2), 0.6), 3);
        }
        cairo_move_to(cr, w * 0.1, h * 0.78);
        cairo_curve_to(cr, w * 0.4, h * 0.72, w * 0.6, h * 0.84, w * 0.9, h * 0.76);
        stroke(cr, hex("#ff8fc0"), 8);
    }
}

// Hand shower: head at the upper left with holes, handle down to the lower right.
// The holding point is at 70 % across and 20 % down (anchor (0.7, 0.8)).
void shower(cairo_t* cr, double w, double h) {
    const Rgba metal = hex("#c8d4e0"), dark = hex("#7f8fa0");
    // Neck from the head to the grip (70 % across, 20 % down), then the handle downwards.
    for (int pass = 0; pass < 2; ++pass) {
        cairo_move_to(cr, w * 0.34, h * 0.24);
        // The two curves meet at (0.7 w, 0.2 h), so the handle passes exactly through the holding
        // point. The control points can be changed freely, but this joint has to stay where it is.
        cairo_curve_to(cr, w * 0.48, h * 0.12, w * 0.62, h * 0.12, w * 0.7, h * 0.2);
        cairo_curve_to(cr, w * 0.76, h * 0.4, w * 0.8, h * 0.7, w * 0.82, h * 0.96);
        stroke(cr, pass == 0 ? dark : metal, pass == 0 ? w * 0.17 : w * 0.12);
    }
    cairo_save(cr);
    // The head is drawn around its own centre and tilted. With y down, the negative angle turns it
    // anticlockwise on screen. Its radii all depend on w, so its proportions stay the same when
    // only the height changes.
    cairo_translate(cr, w * 0.3, h * 0.22);
    cairo_rotate(cr, -0.7);
    ellipsePath(cr, 0, 0, w * 0.28, w * 0.2);
    setRadialGradient(cr, -w * 0.08, -w * 0.06, w * 0.3, lighter(metal, 0.5), metal);
    cairo_fill_preserve(cr);
    stroke(cr, dark, 4);
    ellipsePath(cr, 0, w * 0.02, w * 0.2, w * 0.13);
    setColour(cr, hex("#9fb0c0"));
    cairo_fill(cr);
    // Five columns by three rows give 15 holes. The outermost centres are at (0.12 w, 0.05 w) from
    // the middle of the face plate, well inside its radii of 0.2 w and 0.13 w.
    for (int j = -1; j <= 1; ++j)
        for (int i = -2; i <= 2; ++i) {
            cairo_arc(cr, i * w * 0.06, w * 0.02 + j * w * 0.05, w * 0.013, 0, 2 * M_PI);
            setColour(cr, hex("#4a5a6a"));
            cairo_fill(cr);
        }
    // The highlight on the handle is given in picture coordinates, so the head's shift and tilt
    // must be undone first.
    cairo_restore(cr);
    shine(cr, w * 0.76, h * 0.5, w * 0.025, h * 0.08);
}

void tube(cairo_t* cr, double w, double h, const Rgba& c, bool capUp) {
    // A squeeze tube with its nozzle at the top centre.
    const double top = capUp ? h * 0.08 : h * 0.92;
    roundedRect(cr, w * 0.36, capUp ? top : top - h * 0.12, w * 0.28, h * 0.12, 4);
    fillLine(cr, hex("#ffffff"));
    // The body widens from 0.24 w at the shoulder to 0.72 w at the bottom. With capUp the cap
    // covers 0.08 h to 0.2 h and so ends exactly where the shoulder begins.
    cairo_move_to(cr, w * 0.38, h * 0.2);
    cairo_line_to(cr, w * 0.62, h * 0.2);
    cairo_line_to(cr, w * 0.86, h * 0.86);
    cairo_line_to(cr, w * 0.14, h * 0.86);
    cairo_close_path(cr);
    setVerticalGradient(cr, h * 0.2, h * 0.86, lighter(c, 0.3), c);
    cairo_fill_preserve(cr);
    stroke(cr, darker(c, 0.35), 3);
    cairo_rectangle(cr, w * 0.12, h * 0.86, w * 0.76, h * 0.08);
    fillLine(cr, darker(c, 0.15));
    ellipsePath(cr, w * 0.5, h * 0.55, w * 0.14, h * 0.1);
    setColour(cr, {1, 1, 1, 0.8});
    cairo_fill(cr);
}

// A spatula whose tip is at (tx, ty), handle down to the bottom centre.
void spatula(cairo_t* cr, double w, double h, double tx, double ty, const Rgba& blob, const Rgba& handle) {
    // The handle stops 0.12 h below the tip. The paddle, painted later, covers ty - 0.02 h to ty +
    // 0.18 h and hides that end: with ty = 0.1 h the handle ends at 0.22 h under a paddle from
    // 0.08 h to 0.28 h.
    cairo_move_to(cr, w / 2, h * 0.98);
    cairo_line_to(cr, tx, ty + h * 0.12);
    stroke(cr, darker(handle, 0.3), w * 0.16);
    cairo_move_to(cr, w / 2, h * 0.98);
    cairo_line_to(cr, tx, ty + h * 0.12);
    stroke(cr, handle, w * 0.11);
    // A broad paddle with a dollop of the cream on it.
    roundedRect(cr, tx - w * 0.3, ty - h * 0.02, w * 0.6, h * 0.2, w * 0.2);
    fillLine(cr, hex("#ffffff"));
    ellipsePath(cr, tx, ty + h * 0.05, w * 0.24, h * 0.08);
    setColour(cr, blob);
    cairo_fill(cr);
    ellipsePath(cr, tx - w * 0.08, ty + h * 0.03, w * 0.07, h * 0.025);
    setColour(cr, {1, 1, 1, 0.7});
    cairo_fill(cr);
}

// The bowl is split into two pictures, the inside with its far rim and the outer near wall, so
// that something can be layered between them. Both use fractions of w and h that match at the rim,
// so they line up only when painted at the same size.
void bowl(cairo_t* cr, double w, double h, bool front) {
    const Rgba c = hex("#ffb0d0");
    if (!front) {
        ellipsePath(cr, w / 2, h * 0.42, w * 0.46, h * 0.22);
        fillLine(cr, darker(c, 0.15));
        ellipsePath(cr, w / 2, h * 0.44, w * 0.4, h * 0.16);
        setColour(cr, hex("#e8f8e0"));
        cairo_fill(cr);
    } else {
        // The first curve is the belly, down to about 0.785 h in the middle. The second returns
        // along the near rim, which dips to about 0.575 h and so leaves the inside of the back
        // picture visible.
        cairo_move_to(cr, w * 0.04, h * 0.44);
        cairo_curve_to(cr, w * 0.06, h * 0.9, w * 0.94, h * 0.9, w * 0.96, h * 0.44);
        cairo_curve_to(cr, w * 0.8, h * 0.62, w * 0.2, h * 0.62, w * 0.04, h * 0.44);
        cairo_close_path(cr);
        setVerticalGradient(cr, h * 0.44, h * 0.9, lighter(c, 0.2), c);
        cairo_fill_preserve(cr);
        stroke(cr, darker(c, 0.35), 3);
        for (int i = 0; i < 4; ++i) {
            cairo_arc(cr, w * (0.25 + i * 0.17), h * 0.72, w * 0.03, 0, 2 * M_PI);
            setColour(cr, {1, 1, 1, 0.8});
            cairo_fill(cr);
        }
    }
}

// Rind, flesh and core are nested ellipses, each painted over the last. Separate radii for x and y
// let the slice look tilted, and the seeds follow the same squashed ring.
void cucumberSlice(cairo_t* cr, double cx, double cy, double rx, double ry) {
    ellipsePath(cr, cx, cy, rx, ry);
    fillLine(cr, hex("#3f9b3a"), 3);
    ellipsePath(cr, cx, cy, rx * 0.86, ry * 0.84);
    setColour(cr, hex("#bfe89a"));
    cairo_fill(cr);
    ellipsePath(cr, cx, cy, rx * 0.55, ry * 0.52);
    setColour(cr, hex("#e4f8c8"));
    cairo_fill(cr);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        ellipsePath(cr, cx + std::cos(a) * rx * 0.32, cy + std::sin(a) * ry * 0.32, rx * 0.06, ry * 0.09);
        setColour(cr, hex("#f8fff0"));
        cairo_fill(cr);
    }
    shine(cr, cx - rx * 0.35, cy - ry * 0.4, rx * 0.2, ry * 0.1);
}

// Tweezers from the holding point (lower right) to the tip (upper left).
void plucker(cairo_t* cr, double w, double h, double tipX, double tipY, double holdX, double holdY) {
    const Rgba metal = hex("#d8c0f0"), dark = hex("#7a5aa0");
    // The closed end lies past the holding point by a quarter of the distance from tip to hold.
    // With the tip at (20, 20) and the hold at (100, 100), it is at (120, 120).
    const double ex = holdX + (holdX - tipX) * 0.25, ey = holdY + (holdY - tipY) * 0.25;
    for (int k : {-1, 1}) {
        // (nx, ny) is perpendicular to the line from the closed end to the tip, and k puts one arm
        // on each side of it. Its length is a divisor below, so tip and hold must be different
        // points.
        const double nx = -(tipY - ey), ny = tipX - ex;
        const double nl = std::hypot(nx, ny);
        const double ox = nx / nl * 9 * k, oy = ny / nl * 9 * k;
        cairo_move_to(cr, ex, ey);
        // Offsets are multiples of 9 pixels: the arms bow out with a control point 22.5 pixels
        // from the axis and finish 1.8 pixels either side of the tip. The 3.6 pixels between their
        // ends are less than the stroke width, so the jaws look closed.
        cairo_curve_to(cr, (ex + tipX) / 2 + ox * 2.5, (ey + tipY) / 2 + oy * 2.5, tipX + ox * 0.8, tipY + oy * 0.8,
                       tipX + ox * 0.2, tipY + oy * 0.2);
        stroke(cr, dark, 11);
        cairo_move_to(cr, ex, ey);
        cairo_curve_to(cr, (ex + tipX) / 2 + ox * 2.5, (ey + tipY) / 2 + oy * 2.5, tipX + ox * 0.8, tipY + oy * 0.8,
                       tipX + ox * 0.2, tipY + oy * 0.2);
        stroke(cr, metal, 7);
    }
    // The knob is painted after both arms, to cover the place where they start.
    cairo_arc(cr, ex, ey, 9, 0, 2 * M_PI);
    fillLine(cr, metal);
    (void)w;
    (void)h;
}

// Scissors: finger rings at the left (the holding point, anchor (0, 0.5)), blades to the
// right meeting at the cutting point (cx, cy).
void scissors(cairo_t* cr, double w, double h, double cx, double cy, bool closed) {
    const Rgba blade = hex("#dfe6ee"), dark = hex("#6a7a8a"), ring = hex("#ff6fae");
    const double pivotX = w * 0.42, pivotY = h * 0.5;
    // This is half the opening in radians. 0.32 turns each blade about 18 degrees from the line
    // through the cutting point, and 0.03 leaves them almost together.
    const double open = closed ? 0.03 : 0.32;
    for (int k : {-1, 1}) {
        // Both blades are turned by equal amounts about the direction from the pivot to the
        // cutting point, so the cut stays midway between them wherever it lies. Each blade reaches
        // 8 % further than the cut.
        const double a = std::atan2(cy - pivotY, cx - pivotX) + k * open;
        const double len = std::hypot(cx - pivotX, cy - pivotY) * 1.08;
        const double bx = pivotX + std::cos(a) * len, by = pivotY + std::sin(a) * len;
        cairo_move_to(cr, pivotX, pivotY);
        cairo_curve_to(cr, pivotX + std::cos(a) * len * 0.4 - k * 6, pivotY + std::sin(a) * len * 0.4 + k * 10, bx - 10,
                       by + k * 4, bx, by);
        cairo_line_to(cr, pivotX, pivotY + k * 6);
        cairo_close_path(cr);
        setColour(cr, blade);
        cairo_fill_preserve(cr);
        stroke(cr, dark, 2.5);
        // Handle and ring on the other side of the pivot.
        const double ra = a + M_PI;
        // The ring lies opposite its own blade, so the lower blade (k = 1) has the upper ring, as
        // on real scissors. The 6 pixels push the rings apart, which keeps them distinct when the
        // blades are almost closed.
        const double rx = pivotX + std::cos(ra) * w * 0.22, ry = pivotY + std::sin(ra) * w * 0.22 - k * 6;
        cairo_move_to(cr, pivotX, pivotY);
        cairo_line_to(cr, rx, ry);
        stroke(cr, ring, 9);
        cairo_arc(cr, rx - 4, ry, h * 0.16, 0, 2 * M_PI);
        stroke(cr, ring, 9);
    }
    // The screw comes after the loop because the second blade and handle would otherwise cover it.
    cairo_arc(cr, pivotX, pivotY, 6, 0, 2 * M_PI);
    fillLine(cr, hex("#ffd84a"), 2);
}

// Handheld facial steamer: body at the bottom, nozzle at (nx, ny).
void steamer(cairo_t* cr, double w, double h, double nx, double ny) {
    const Rgba body = hex("#ffffff"), trim = hex("#5fc0e8");
    roundedRect(cr, w * 0.3, h * 0.45, w * 0.4, h * 0.55, 18);
    fillLine(cr, body);
    roundedRect(cr, w * 0.35, h * 0.62, w * 0.3, h * 0.1, 6);
    setColour(cr, trim);
    cairo_fill(cr);
    // The hose begins 0.05 h below the top of the body and is painted over it, so no gap can show
    // at the joint.
    cairo_move_to(cr, w * 0.5, h * 0.5);
    // The last control point is 20 pixels left of the nozzle and 30 below it, so the hose always
    // arrives heading up and to the right, wherever the nozzle is put.
    cairo_curve_to(cr, w * 0.55, h * 0.2, nx - 20, ny + 30, nx, ny);
    stroke(cr, darker(trim, 0.3), 22);
    cairo_move_to(cr, w * 0.5, h * 0.5);
    cairo_curve_to(cr, w * 0.55, h * 0.2, nx - 20, ny + 30, nx, ny);
    stroke(cr, trim, 16);
    cairo_arc(cr, nx, ny, 14, 0, 2 * M_PI);
    fillLine(cr, body);
    for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, w * 0.42 + i * w * 0.08, h * 0.85, 5, 0, 2 * M_PI);
        setColour(cr, hex(i == 1 ? "#ff6fae" : "#9fd8ff"));
        cairo_fill(cr);
    }
}

void jar(cairo_t* cr, double w, double h, const Rgba& c, bool glitter) {
    roundedRect(cr, w * 0.14, h * 0.36, w * 0.72, h * 0.56, 16);
    setVerticalGradient(cr, h * 0.36, h * 0.92, lighter(c, 0.35), c);
    cairo_fill_preserve(cr);
    stroke(cr, darker(c, 0.35), 3);
    // The lid reaches 0.4 h while the body starts at 0.36 h, so it has to be painted second to
    // hide the body's rounded top.
    roundedRect(cr, w * 0.1, h * 0.2, w * 0.8, h * 0.2, 10);
    fillLine(cr, hex("#ffffff"));
    if (glitter)
        for (int i = 0; i < 9; ++i) {
            // The remainder gives the column and the integer division the row of a three by three
            // grid. For i = 5 that is column 2, row 1: a star at (0.75 w, 0.63 h).
            starPath(cr, w * (0.25 + (i % 3) * 0.25), h * (0.5 + (i / 3) * 0.13), 6, 2.5, 4, 0);
            setColour(cr, {1, 1, 1, 0.95});
            cairo_fill(cr);
        }
    shine(cr, w * 0.3, h * 0.55, w * 0.05, h * 0.12);
}

void brush(cairo_t* cr, double w, double h, const Rgba& tip, const Rgba& handle) {
    // Make-up brush, bristles at the top centre.
    roundedRect(cr, w * 0.4, h * 0.42, w * 0.2, h * 0.56, 8);
    fillLine(cr, handle);
    cairo_rectangle(cr, w * 0.36, h * 0.32, w * 0.28, h * 0.12);
    fillLine(cr, hex("#e8e0f0"));
    cairo_move_to(cr, w * 0.36, h * 0.33);
    cairo_curve_to(cr, w * 0.2, h * 0.15, w * 0.35, h * 0.02, w * 0.5, h * 0.02);
    cairo_curve_to(cr, w * 0.65, h * 0.02, w * 0.8, h * 0.15, w * 0.64, h * 0.33);
    cairo_close_path(cr);
    setVerticalGradient(cr, 0, h * 0.33, tip, hex("#f8e8d8"));
    cairo_fill_preserve(cr);
    stroke(cr, darker(tip, 0.3), 2);
}

void powderPuff(cairo_t* cr, double w, double h, const Rgba& c) {
    ellipsePath(cr, w / 2, h * 0.35, w * 0.42, h * 0.3);
    setRadialGradient(cr, w * 0.4, h * 0.25, w * 0.5, lighter(c, 0.6), c);
    cairo_fill_preserve(cr);
    stroke(cr, darker(c, 0.3), 3);
    cairo_move_to(cr, w * 0.3, h * 0.5);
    cairo_curve_to(cr, w * 0.35, h * 0.95, w * 0.65, h * 0.95, w * 0.7, h * 0.5);
    stroke(cr, hex("#ff6fae"), 8);
}

// Open lid, base and powder are painted from back to front. The colour c affects only the powder;
// the case stays gold.
void compact(cairo_t* cr, double w, double h, const Rgba& c) {
    ellipsePath(cr, w / 2, h * 0.4, w * 0.44, h * 0.24);
    fillLine(cr, hex("#ffd84a"));
    ellipsePath(cr, w / 2, h * 0.64, w * 0.46, h * 0.26);
    fillLine(cr, hex("#ffcc33"));
    ellipsePath(cr, w / 2, h * 0.6, w * 0.36, h * 0.18);
    setColour(cr, c);
    cairo_fill(cr);
    shine(cr, w * 0.38, h * 0.55, w * 0.1, h * 0.04);
}

void iceCreamCup(cairo_t* cr, double w, double h) {
    polygonPath(cr, {w * 0.2, h * 0.5, w * 0.8, h * 0.5, w * 0.68, h * 0.95, w * 0.32, h * 0.95});
    fillLine(cr, hex("#ffe0a0"));
    for (int i = 0; i < 3; ++i) {
        // The comparison counts as 0 or 1, so only the middle scoop is raised, from 0.45 h to 0.33
        // h. The scoops follow the cup so that they bulge over its rim.
        cairo_arc(cr, w * (0.32 + i * 0.18), h * 0.45 - (i == 1) * h * 0.12, w * 0.18, 0, 2 * M_PI);
        fillLine(cr, hex(i == 1 ? "#ffb0d0" : "#fff6e8"));
    }
    cairo_arc(cr, w * 0.5, h * 0.18, w * 0.07, 0, 2 * M_PI);
    setColour(cr, hex("#e0243c"));
    cairo_fill(cr);
}

// Comb seen from the front, teeth down.
void comb(cairo_t* cr, double w, double h) {
    const Rgba c = hex("#ff6fae");
    roundedRect(cr, w * 0.04, h * 0.08, w * 0.92, h * 0.34, h * 0.14);
    fillLine(cr, c);
    for (int i = 0; i < 16; ++i) {
        // Sixteen teeth have 15 gaps between them, hence the division: the first is centred at
        // 0.08 w and the last at 0.92 w. They start at 0.38 h, inside the back, and end at 0.94 h
        // or, for odd i, 0.84 h.
        const double x = w * 0.08 + i * (w * 0.84 / 15);
        roundedRect(cr, x - w * 0.018, h * 0.38, w * 0.036, h * (i % 2 ? 0.46 : 0.56), w * 0.015);
        fillLine(cr, c, 2);
    }
    shine(cr, w * 0.3, h * 0.18, w * 0.2, h * 0.05);
    for (int i = 0; i < 3; ++i) {
        starPath(cr, w * (0.6 + i * 0.1), h * 0.25, h * 0.07, h * 0.03, 5, 0);
        setColour(cr, hex("#ffffff"));
        cairo_fill(cr);
    }
}

// Pointing hand: fingertip at 85 % across and 10 % down.
void pointingHand(cairo_t* cr, double w, double h) {
    const Rgba sk = girl::skin(), ol = girl::outline();
    cairo_save(cr);
    // The fingertip becomes the origin, so the turn leaves it at its place and swings the rest of
    // the hand down to the left. The angle can be changed without moving the point the hand shows.
    cairo_translate(cr, w * 0.85, h * 0.1);
    cairo_rotate(cr, 0.55);
    // Index finger pointing up from the fist.
    roundedRect(cr, -w * 0.09, 0, w * 0.18, h * 0.46, w * 0.09);
    setColour(cr, sk);
    cairo_fill_preserve(cr);
    stroke(cr, ol, 3);
    // The fist starts at 0.36 h, above the finger's end at 0.46 h, and is painted after it to
    // cover the base.
    roundedRect(cr, -w * 0.3, h * 0.36, w * 0.5, h * 0.42, w * 0.16);
    setColour(cr, sk);
    cairo_fill_preserve(cr);
    stroke(cr, ol, 3);
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, -w * 0.26, h * (0.46 + i * 0.1));
        cairo_line_to(cr, -w * 0.08, h * (0.46 + i * 0.1));
        stroke(cr, withAlpha(ol, 0.6), 2);
    }
    ellipsePath(cr, 0, h * 0.05, w * 0.05, h * 0.03);
    setColour(cr, hex("#ffb8c8"));
    cairo_fill(cr);
    cairo_restore(cr);
}

void waterDrop(cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w / 2, h * 0.04);
    cairo_curve_to(cr, w * 0.58, h * 0.3, w * 0.94, h * 0.5, w * 0.94, h * 0.66);
    // With y down, 0 to pi runs through the bottom. The arc starts at 0.5 w + 0.44 w = 0.94 w and
    // ends at 0.06 w, exactly where the side curves meet it, so these three numbers must change
    // together. The lowest point is 0.66 h + 0.44 w: for 40 by 60 pixels, 57.2.
    cairo_arc(cr, w / 2, h * 0.66, w * 0.44, 0, M_PI);
    cairo_curve_to(cr, w * 0.06, h * 0.5, w * 0.42, h * 0.3, w / 2, h * 0.04);
    cairo_close_path(cr);
    setRadialGradient(cr, w * 0.4, h * 0.55, w * 0.6, hex("#e8f8ff"), hex("#6fc0f0"));
    cairo_fill_preserve(cr);
    stroke(cr, hex("#3f98d8"), 2);
    shine(cr, w * 0.36, h * 0.6, w * 0.1, h * 0.08);
}

void pimple(cairo_t* cr, double w, double h) {
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) * 0.46, 0, 2 * M_PI);
    // The outer colour has zero alpha and the gradient's radius equals the circle's, so the
    // redness fades out with no visible edge.
    setRadialGradient(cr, w / 2, h / 2, std::min(w, h) * 0.46, hex("#ff5f5f"), hex("#ff9a8a00"));
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) * 0.2, 0, 2 * M_PI);
    setColour(cr, hex("#fff4d8"));
    cairo_fill(cr);
}

void strayHair(cairo_t* cr, double w, double h, bool curlLeft) {
    cairo_move_to(cr, w / 2, h * 0.95);
    // k mirrors the curl about the vertical centre line while the root stays at the bottom centre.
    // The tip ends at 0.7 w, or at 0.3 w when curlLeft is set.
    const double k = curlLeft ? -1 : 1;
    cairo_curve_to(cr, w / 2 + k * w * 0.4, h * 0.7, w / 2 - k * w * 0.4, h * 0.35, w / 2 + k * w * 0.2, h * 0.05);
    stroke(cr, hex("#4a2a1e"), 4);
}

void handWith(cairo_t* cr, double w, double h, const std::string& item) {
    // Forearm up from the bottom centre (anchor (0.5, 0)), hand at the top holding `item`.
    const Rgba sk = girl::skin(), ol = girl::outline();
    // The arm starts on the bottom edge, so its round cap falls outside the picture and the
    // forearm looks cut off there. The skin pass is 0.04 w narrower, leaving an outline of 0.02 w
    // on each side.
    cairo_move_to(cr, w / 2, h);
    cairo_line_to(cr, w / 2, h * 0.42);
    stroke(cr, ol, w * 0.34);
    cairo_move_to(cr, w / 2, h);
    cairo_line_to(cr, w / 2, h * 0.42);
    stroke(cr, sk, w * 0.3);
    cairo_move_to(cr, w / 2 - w * 0.15, h * 0.75);
    cairo_line_to(cr, w / 2 + w * 0.15, h * 0.75);
    stroke(cr, hex("#ff9cc8"), h * 0.08);
    // The item, above the hand.
    cairo_save(cr);
    // The item painters are reused in a smaller box, some after a shift that the restore below
    // undoes. An item that matches no name here gets the brush, with no error, unlike an unknown
    // kind in paintTool.
    if (item == "comb") {
        cairo_translate(cr, w * 0.05, h * 0.02);
        comb(cr, w * 0.9, h * 0.3);
    } else if (item == "puff") {
        // A fixed seed makes the held puff look the same in every picture and leaves the caller's
        // generator untouched.
        Rng rng(7);
        soapPuff(cr, w / 2, h * 0.22, w * 0.34, rng);
    } else if (item == "shower") {
        cairo_translate(cr, 0, 0);
        shower(cr, w, h * 0.5);
    } else if (item == "lipstick") {
        cairo_rectangle(cr, w * 0.38, h * 0.14, w * 0.24, h * 0.22);
        fillLine(cr, hex("#ffcc33"));
        polygonPath(cr, {w * 0.4, h * 0.14, w * 0.6, h * 0.14, w * 0.6, h * 0.05, w * 0.4, h * 0.02});
        fillLine(cr, hex("#e0243c"));
    } else {
        brush(cr, w, h * 0.4, hex("#ff9cc8"), hex("#b07cff"));
    }
    cairo_restore(cr);
    // The fist covers 0.31 h to 0.49 h and is painted last, so it hides the lower ends of the
    // shower, lipstick and brush and seems to grip them.
    ellipsePath(cr, w / 2, h * 0.4, w * 0.24, h * 0.09);
    setColour(cr, sk);
    cairo_fill_preserve(cr);
    stroke(cr, ol, 3);
}

void handbag(cairo_t* cr, double w, double h) {
    // With y down, pi to 2 pi is the upper half of the circle. The strap's ends at 0.42 h lie
    // behind the bag, which starts at 0.4 h and is painted over them.
    cairo_arc(cr, w / 2, h * 0.42, w * 0.24, M_PI, 2 * M_PI);
    stroke(cr, hex("#c2477f"), 6);
    roundedRect(cr, w * 0.12, h * 0.4, w * 0.76, h * 0.52, 10);
    fillLine(cr, hex("#ff6fae"));
    cairo_arc(cr, w / 2, h * 0.6, w * 0.07, 0, 2 * M_PI);
    setColour(cr, hex("#ffd84a"));
    cairo_fill(cr);
}

void tray(cairo_t* cr, double w, double h) {
    // The shadow reaches h - 2 while the panel ends at h - 10 and its border at h - 6, so a 4
    // pixel strip of shadow shows below. The margins are fixed pixels, and the gloss needs w above
    // 48.
    roundedRect(cr, 6, 10, w - 12, h - 12, 40);
    setColour(cr, {0, 0, 0, 0.2});
    cairo_fill(cr);
    roundedRect(cr, 6, 4, w - 12, h - 14, 40);
    setVerticalGradient(cr, 0, h, hex("#ffe6f2"), hex("#ffb6d6"));
    cairo_fill_preserve(cr);
    stroke(cr, hex("#ff7eb6"), 8);
    roundedRect(cr, 24, 22, w - 48, h * 0.5, 28);
    setColour(cr, {1, 1, 1, 0.45});
    cairo_fill(cr);
}

// Chooses a painter by the entry's "kind" and reads only the options that this kind uses. A new
// tool needs a branch here, before the final else that rejects unknown names.
void paintTool(cairo_t* cr, const PaintCtx& c) {
    const std::string kind = c.str("kind");
    // The tray parks its icons half below the screen's edge: "padBottom" keeps that part
    // of the picture empty, so the tool is drawn where it can be seen.
    const double w = c.w, h = c.h - c.num("padBottom", 0);
    if (h < 4) throw EntryError("\"padBottom\" leaves no room for the tool");
    Rng& rng = *c.rng;
    // "centreAbove" is measured up from the bottom of the drawing area: with h = 300 and a value
    // of 100, the centre is at y = 200. This is the only branch that draws from the shared
    // generator.
    if (kind == "soap_puff") {
        // The puff's face is 100 units above the finger (anchor (0.5, 0) at the bottom).
        soapPuff(cr, w / 2, h - c.num("centreAbove", h * 0.5), std::min(w, h) * 0.42, rng);
    } else if (kind == "towel") towel(cr, w, h, c.flag("folded", true));
    else if (kind == "shower") shower(cr, w, h);
    else if (kind == "spatula") {
        // These values are the fallback for an entry that gives no tip, so they must be set before
        // pointOr is called. The cut and nozzle below work the same way.
        double tx = w / 2, ty = h * 0.1;
        c.pointOr("tip", tx, ty);
        spatula(cr, w, h, tx, ty, c.colour("colour", "#b07cff"), c.colour("handle", "#ffffff"));
    } else if (kind == "ice_cream") iceCreamCup(cr, w, h);
    else if (kind == "bowl_back") bowl(cr, w, h, false);
    else if (kind == "bowl_front") bowl(cr, w, h, true);
    else if (kind == "cucumber") cucumberSlice(cr, w / 2, h / 2, w * 0.44, h * 0.42);
    else if (kind == "plucker") {
        // Tip and hold have no fallback values, unlike the points of the other tools, because the
        // whole shape is built from these two.
        double tx, ty, hx, hy;
        c.point("tip", tx, ty);
        c.point("hold", hx, hy);
        plucker(cr, w, h, tx, ty, hx, hy);
    } else if (kind == "scissors") {
        // The default cut is level with the pivot, so the scissors point straight to the right.
        double cx = w * 0.88, cy = h * 0.5;
        c.pointOr("cut", cx, cy);
        scissors(cr, w, h, cx, cy, c.flag("closed", false));
    } else if (kind == "steamer") {
        double nx = w * 0.8, ny = h * 0.1;
        c.pointOr("nozzle", nx, ny);
        steamer(cr, w, h, nx, ny);
    } else if (kind == "cream_tube") tube(cr, w, h, c.colour("colour", "#7fd0ff"), true);
    else if (kind == "jar") jar(cr, w, h, c.colour("colour", "#ffd84a"), c.flag("glitter", true));
    else if (kind == "brush") brush(cr, w, h, c.colour("colour", "#ffd84a"), c.colour("handle", "#b07cff"));
    else if (kind == "powder_puff") powderPuff(cr, w, h, c.colour("colour", "#ffe0ec"));
    else if (kind == "compact") compact(cr, w, h, c.colour("colour", "#ffd8c8"));
    else if (kind == "comb") comb(cr, w, h);
    else if (kind == "pointing_hand") pointingHand(cr, w, h);
    else if (kind == "water_drop") waterDrop(cr, w, h);
    else if (kind == "pimple") pimple(cr, w, h);
    else if (kind == "stray_hair") strayHair(cr, w, h, c.flag("curlLeft", false));
    else if (kind == "dot") {
        // The circle stops one pixel short of the nearest edges, which leaves room for its
        // smoothed rim.
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1, 0, 2 * M_PI);
        setColour(cr, {1, 1, 1, 1});
        cairo_fill(cr);
    } else if (kind == "hand") handWith(cr, w, h, c.str("item", "comb"));
    else if (kind == "handbag") handbag(cr, w, h);
    else if (kind == "tray") tray(cr, w, h);
    else throw EntryError("unknown tool kind \"" + kind + "\"");
}

}  // namespace

// The painters above are local to this source, so this call is the only way to reach them. It has
// to run before a "tool" entry is looked up.
void registerToolRecipes() { registerPicture("tool", {paintTool, {"kind"}, {}}); }

}  // namespace assetgen
