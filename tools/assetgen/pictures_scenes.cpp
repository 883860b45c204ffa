// Scene pictures: full-screen backgrounds of every screen, the salon building of the
// activity selection with its four windows, trees and the backdrops seen through the
// windows. Backgrounds are drawn in playfield units (y up) through the sprite's window,
// so a picture placed off-centre (the tall-phone variants) or stretched (the spa's
// vertical 2.3) still shows the scene the right way up and the right shape.
#include <cmath>

#include "canvas.h"
#include "girl.h"
#include "recipes.h"
#include "scenes.h"

namespace assetgen {

namespace {

Rgba hex(const char* s) { return parseColour(s); }

// Design-space helpers (y up).
void rect(cairo_t* cr, double x, double y, double w, double h, const Rgba& c) {
    // Adds to the current path and then fills all of it, so a caller must not have an unfinished
    // path pending: it would be filled in this colour and lost.
    cairo_rectangle(cr, x, y, w, h);
    setColour(cr, c);
    cairo_fill(cr);
}

// The five circles are filled as one path, so the nearly opaque white does not build up where they
// overlap. s scales both offsets and radii: at 0.5 the second circle sits at (19, 7) from the
// centre with radius 24.
void cloud(cairo_t* cr, double x, double y, double s) {
    cairo_new_path(cr);
    const double parts[][3] = {{0, 0, 40}, {38, 14, 48}, {80, 2, 38}, {-36, -4, 30}, {40, -14, 36}};
    for (const auto& p : parts) {
        // Without a new sub-path, cairo_arc would draw a straight line from the end of the
        // previous circle to the start of this one.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + p[0] * s, y + p[1] * s, p[2] * s, 0, 2 * M_PI);
    }
    setColour(cr, {1, 1, 1, 0.92});
    cairo_fill(cr);
}

// Every sparkle takes five numbers from the shared generator, so changing n also changes whatever
// the same scene draws at random afterwards, such as the hearts in bgMain.
void sparkles(cairo_t* cr, Rng& rng, double x0, double y0, double x1, double y1, int n, const Rgba& c) {
    for (int i = 0; i < n; ++i) {
        starPath(cr, rng.range(x0, x1), rng.range(y0, y1), rng.range(6, 14), rng.range(2, 4), 4, 0);
        setColour(cr, withAlpha(c, rng.range(0.4, 0.9)));
        cairo_fill(cr);
    }
}

void heartAt(cairo_t* cr, double x, double y, double s, const Rgba& c) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Flips the heart for the y-up scene. Cairo stores path points already transformed, so the
    // path keeps its flipped shape after the restore and can be filled there.
    cairo_scale(cr, 1, -1);
    heartPath(cr, 0, 0, s);
    cairo_restore(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

// The extent every background covers, larger than the playfield for off-centre variants.
constexpr double X0 = -700, X1 = 1500, Y0 = -900, Y1 = 1950;

// Painted from back to front, each step covering part of the one before: sky, rays, floor,
// curtains, valance, then the random sparkles and hearts. The first y of the gradient is the top
// colour's place, as y grows upwards.
void bgMain(cairo_t* cr, Rng& rng) {
    setVerticalGradient(cr, 1024, 0, hex("#ffd6ec"), hex("#e9c8ff"));
    cairo_rectangle(cr, X0, Y0, X1 - X0, Y1 - Y0);
    cairo_fill(cr);
    // Rays behind the title.
    for (int i = 0; i < 20; ++i) {
        // Twenty wedges of 9 degrees, one every 18 degrees. Their length of 1600 reaches past the
        // farthest playfield corner, which is about 960 away from the rays' centre.
        const double a0 = i * M_PI / 10, a1 = a0 + M_PI / 20;
        cairo_move_to(cr, 483, 830);
        cairo_line_to(cr, 483 + std::cos(a0) * 1600, 830 + std::sin(a0) * 1600);
        cairo_line_to(cr, 483 + std::cos(a1) * 1600, 830 + std::sin(a1) * 1600);
        cairo_close_path(cr);
    }
    setColour(cr, {1, 1, 1, 0.22});
    cairo_fill(cr);
    // Stage floor and curtains.
    setVerticalGradient(cr, 260, Y0, hex("#ffb3d6"), hex("#e07ab0"));
    // The floor reaches up to 260 while the curtains end at 240, so the two overlap and no strip
    // of the wall shows between them.
    cairo_rectangle(cr, X0, Y0, X1 - X0, 260 - Y0);
    cairo_fill(cr);
    ellipsePath(cr, 230, 40, 250, 60);
    setColour(cr, {1, 1, 1, 0.35});
    cairo_fill(cr);
    // Curtains: s = -1 the left one (its inner edge at x = 110), s = 1 the right one.
    for (int s : {-1, 1}) {
        // Multiplying by s mirrors one set of offsets for both sides: minus goes towards the
        // stage, plus away from it. For the right curtain the inner top corner is 768 - 110 = 658
        // and the outer edge 768 + 400 = 1168, well outside the playfield for the off-centre
        // variants.
        const double edge = s < 0 ? 0 : 768;
        cairo_move_to(cr, edge + s * 400, Y1);
        cairo_line_to(cr, edge - s * 110, Y1);
        cairo_curve_to(cr, edge - s * 150, 900, edge - s * 60, 500, edge - s * 90, 240);
        cairo_line_to(cr, edge + s * 400, 240);
        cairo_close_path(cr);
        setVerticalGradient(cr, 1100, 240, hex("#d6336f"), hex("#a01a52"));
        cairo_fill(cr);
        for (int k = 1; k < 4; ++k) {
            // Fold lines: on the left curtain they start at x = 25, 50 and 75 and end at 22, 44
            // and 66, narrowing slightly towards the floor.
            cairo_move_to(cr, edge - s * (k * 25), 1100);
            cairo_curve_to(cr, edge - s * (k * 30 + 20), 800, edge - s * (k * 15), 500, edge - s * (k * 22), 260);
            setColour(cr, {0, 0, 0, 0.15});
            cairo_set_line_width(cr, 6);
            cairo_stroke(cr);
        }
        // Tie-back.
        ellipsePath(cr, edge - s * 70, 560, 26, 12);
        setColour(cr, hex("#ffd23a"));
        cairo_fill(cr);
    }
    // Valance along the top.
    for (int i = 0; i < 12; ++i) {
        // With y up, the angles from pi to 2 pi run through the lower half of the circle, so the
        // scallops hang down from 1024. The radius of 44 exceeds half the 70-unit step, so
        // neighbours overlap without gaps.
        cairo_arc(cr, i * 70.0, 1024, 44, M_PI, 2 * M_PI);
        setColour(cr, hex("#c22a62"));
        cairo_fill(cr);
    }
    sparkles(cr, rng, 60, 300, 740, 1010, 40, hex("#ffffff"));
    for (int i = 0; i < 10; ++i) heartAt(cr, rng.range(120, 680), rng.range(320, 1000), rng.range(20, 40), {1, 1, 1, 0.45});
}

void bgLevel(cairo_t* cr, Rng& rng) {
    setVerticalGradient(cr, 1024, 100, hex("#7cc8ff"), hex("#d8f1ff"));
    cairo_rectangle(cr, X0, Y0, X1 - X0, Y1 - Y0);
    cairo_fill(cr);
    cairo_arc(cr, 660, 930, 70, 0, 2 * M_PI);
    setRadialGradient(cr, 660, 930, 110, hex("#fff7a0"), hex("#ffd23a"));
    cairo_fill(cr);
    cloud(cr, 110, 900, 1.1);
    cloud(cr, 420, 960, 0.8);
    cloud(cr, 620, 760, 0.7);
    cloud(cr, 40, 720, 0.6);
    // Hills and grass.
    cairo_move_to(cr, X0, 150);
    // The two curves are only the skyline. The path then runs down to Y0 and back to X0, which
    // fills the ground to the edge of the covered extent.
    cairo_curve_to(cr, 100, 260, 300, 120, 420, 170);
    cairo_curve_to(cr, 560, 230, 700, 120, X1, 190);
    cairo_line_to(cr, X1, Y0);
    cairo_line_to(cr, X0, Y0);
    cairo_close_path(cr);
    setVerticalGradient(cr, 260, 0, hex("#8fe07a"), hex("#4fb04a"));
    cairo_fill(cr);
    for (int i = 0; i < 30; ++i) {
        // The curves' points and control points lie at y = 120 or higher, so the skyline cannot
        // dip below that. A flower reaches at most 110 + 5 = 115 and therefore always stands on
        // grass.
        const double x = rng.range(0, 768), y = rng.range(5, 110);
        cairo_arc(cr, x, y, 5, 0, 2 * M_PI);
        setColour(cr, hex(i % 3 == 0 ? "#ffffff" : i % 3 == 1 ? "#ffe14a" : "#ff8fc0"));
        cairo_fill(cr);
    }
}

// Fills whole tiles from (x0, y0), so the last column and row may pass x1 and y1 by less than one
// tile. A caller has to cover the excess or let it fall outside the picture.
void tiles(cairo_t* cr, double x0, double y0, double x1, double y1, double size, const Rgba& a, const Rgba& b) {
    for (double y = y0; y < y1; y += size)
        for (double x = x0; x < x1; x += size) {
            // Row and column are counted from the starting corner, which keeps them non-negative
            // even when x0 is, as in bgSpa. The corner tile has sum 0 and takes colour b; its
            // neighbours take a.
            const bool alt = (static_cast<int>(std::floor((x - x0) / size)) + static_cast<int>(std::floor((y - y0) / size))) % 2;
            rect(cr, x, y, size, size, alt ? a : b);
            // The rectangle is added again because rect has already used up its path.
            cairo_rectangle(cr, x, y, size, size);
            setColour(cr, {1, 1, 1, 0.5});
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
}

void bgSpa(cairo_t* cr, Rng& rng) {
    // An opaque ground first: the tiles' anti-aliased edges meet over it, not over
    // nothing (a background must be opaque to draw without blending).
    rect(cr, X0, Y0, X1 - X0, Y1 - Y0, hex("#d8f7f5"));
    tiles(cr, X0, 200, X1, Y1, 64, hex("#bfeef0"), hex("#d8f7f5"));
    setVerticalGradient(cr, 200, Y0, hex("#8fd6d8"), hex("#5fb8c0"));
    cairo_rectangle(cr, X0, Y0, X1 - X0, 200 - Y0);
    cairo_fill(cr);
    // The white strip from 190 to 206 lies over the seam at 200 where tiles and floor meet.
    rect(cr, X0, 190, X1 - X0, 16, hex("#ffffff"));
    // Shelves with bottles and a plant at the sides.
    for (int s : {-1, 1}) {
        // The two sides are mirrored about the playfield's centre line: 384 - 314 = 70 and 384 +
        // 314 = 698.
        const double x = s < 0 ? 70 : 698;
        rect(cr, x - 60, 820, 120, 12, hex("#c89a6a"));
        for (int k = 0; k < 3; ++k) {
            const double bx = x - 40 + k * 40;
            // Bottles stand at 832, the top of the shelf (820 + 12), and grow from 50 to 60 to 70
            // units.
            roundedRect(cr, bx - 13, 832, 26, 50 + k * 10, 8);
            setColour(cr, hex(k == 0 ? "#ff9ccc" : k == 1 ? "#9fd0ff" : "#ffe07a"));
            cairo_fill(cr);
        }
        roundedRect(cr, x - 25, 250, 50, 60, 10);
        setColour(cr, hex("#e0886a"));
        cairo_fill(cr);
        for (int k = 0; k < 5; ++k) {
            ellipsePath(cr, x + (k - 2) * 16, 340 + (k % 2) * 30, 18, 44);
            setColour(cr, hex("#5fbf6a"));
            cairo_fill(cr);
        }
    }
    for (int i = 0; i < 12; ++i) {
        cairo_arc(cr, rng.range(0, 768), rng.range(700, 1020), rng.range(8, 20), 0, 2 * M_PI);
        setColour(cr, {1, 1, 1, 0.5});
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
}

void bgHair(cairo_t* cr, Rng& rng) {
    // Striped wallpaper, a big round mirror behind the girl, a counter below.
    for (double x = X0; x < X1; x += 48) rect(cr, x, Y0, 24, Y1 - Y0, hex("#ffe3ef")), rect(cr, x + 24, Y0, 24, Y1 - Y0, hex("#fff2f7"));
    // The gold disc of radius 360 is covered by the glass of radius 335, which leaves a ring 25
    // wide as the frame.
    cairo_arc(cr, 384, 640, 360, 0, 2 * M_PI);
    setColour(cr, hex("#e0a84a"));
    cairo_fill(cr);
    cairo_arc(cr, 384, 640, 335, 0, 2 * M_PI);
    setRadialGradient(cr, 300, 760, 420, hex("#ffffff"), hex("#bfe4f5"));
    cairo_fill(cr);
    // Two separate lines in one path, so a single stroke draws both highlights in the same
    // half-transparent way.
    cairo_move_to(cr, 180, 860);
    cairo_line_to(cr, 260, 940);
    cairo_move_to(cr, 200, 800);
    cairo_line_to(cr, 320, 920);
    setColour(cr, {1, 1, 1, 0.8});
    cairo_set_line_width(cr, 12);
    cairo_stroke(cr);
    for (int i = 0; i < 14; ++i) {
        const double a = i * 2 * M_PI / 14;
        // Bulbs of radius 12 placed 348 from the centre span 336 to 360, so they sit within the
        // gold ring. A change to either disc's radius needs a matching change here.
        cairo_arc(cr, 384 + std::cos(a) * 348, 640 + std::sin(a) * 348, 12, 0, 2 * M_PI);
        setColour(cr, hex("#fff6c0"));
        cairo_fill(cr);
    }
    setVerticalGradient(cr, 160, Y0, hex("#c8875a"), hex("#8a5a3a"));
    cairo_rectangle(cr, X0, Y0, X1 - X0, 160 - Y0);
    cairo_fill(cr);
    // The light edge from 150 to 164 covers the line at 160 where the counter meets the wallpaper.
    rect(cr, X0, 150, X1 - X0, 14, hex("#e8b07a"));
    sparkles(cr, rng, 0, 200, 768, 1024, 16, hex("#ffffff"));
}

void bgMakeup(cairo_t* cr, Rng& rng) {
    setVerticalGradient(cr, 1024, 0, hex("#ffd1e6"), hex("#ffeaf3"));
    cairo_rectangle(cr, X0, Y0, X1 - X0, Y1 - Y0);
    cairo_fill(cr);
    // The hearts spread beyond the playfield so that shifted views have some too. They come before
    // the mirror, which hides those behind it.
    for (int i = 0; i < 30; ++i) heartAt(cr, rng.range(-100, 870), rng.range(-100, 1120), rng.range(14, 30), {1, 1, 1, 0.45});
    // Vanity mirror with bulbs.
    roundedRect(cr, 40, 180, 688, 820, 60);
    setColour(cr, hex("#ffffff"));
    cairo_fill(cr);
    roundedRect(cr, 62, 202, 644, 776, 44);
    setRadialGradient(cr, 300, 800, 700, hex("#ffffff"), hex("#f3d9ff"));
    cairo_fill(cr);
    for (int i = 0; i < 9; ++i) {
        // The bulb columns run down the middle of the frame's sides: the frame spans 40 to 62 on
        // the left and 706 to 728 on the right, with centres 51 and 717.
        for (double x : {51.0, 717.0}) {
            cairo_arc(cr, x, 260 + i * 85, 14, 0, 2 * M_PI);
            setRadialGradient(cr, x, 260 + i * 85, 22, hex("#fffbe0"), hex("#ffd25a"));
            cairo_fill(cr);
        }
    }
    // The table top ends at 180, exactly where the mirror's frame begins.
    setVerticalGradient(cr, 180, Y0, hex("#f5a0c8"), hex("#d8689e"));
    cairo_rectangle(cr, X0, Y0, X1 - X0, 180 - Y0);
    cairo_fill(cr);
}

void bgDressup(cairo_t* cr, Rng& rng) {
    setVerticalGradient(cr, 1024, 0, hex("#e4d4ff"), hex("#f6eeff"));
    cairo_rectangle(cr, X0, Y0, X1 - X0, Y1 - Y0);
    cairo_fill(cr);
    for (double x = X0; x < X1; x += 90)
        for (double y = 140; y < Y1; y += 90) {
            // Every other row is shifted by half a step: y = 140 gives row 1 and a shift of 45, y
            // = 230 gives row 2 and no shift. Starting at 140 keeps y positive, so the remainder
            // is never negative.
            starPath(cr, x + (static_cast<int>(y / 90) % 2) * 45, y, 8, 3, 4, 0);
            setColour(cr, {1, 1, 1, 0.5});
            cairo_fill(cr);
        }
    // Wardrobe rails with hanging clothes on both sides.
    for (int s : {-1, 1}) {
        const double x0 = s < 0 ? -40 : 600;
        rect(cr, x0, 860, 210, 10, hex("#b08a5a"));
        static const char* kCols[] = {"#ff8fc0", "#8fd0ff", "#ffe066", "#b7f0a8", "#ffb07a"};
        for (int k = 0; k < 5; ++k) {
            // Five garments, 40 apart, start 25 in from the rail's end. On the left their centres
            // run from -15 to 145 and, at 22 to each side, they stay within the rail's -40 to 170.
            const double cx = x0 + 25 + k * 40;
            cairo_move_to(cr, cx, 865);
            cairo_line_to(cr, cx, 845);
            setColour(cr, hex("#888888"));
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
            polygonPath(cr, {cx - 14, 845, cx + 14, 845, cx + 22, 690, cx - 22, 690});
            // The right rail starts two colours further on, so the sides do not look alike. The
            // modulus must equal the number of entries in kCols.
            setColour(cr, hex(kCols[(k + (s > 0 ? 2 : 0)) % 5]));
            cairo_fill(cr);
        }
    }
    // Rug and floor.
    setVerticalGradient(cr, 150, Y0, hex("#c8a0e8"), hex("#9a70c8"));
    // The floor is painted after the stars, covering the part of their lowest row that falls below
    // 150.
    cairo_rectangle(cr, X0, Y0, X1 - X0, 150 - Y0);
    cairo_fill(cr);
    ellipsePath(cr, 388, 70, 230, 50);
    setColour(cr, hex("#ff9cc8"));
    cairo_fill(cr);
    ellipsePath(cr, 388, 70, 200, 38);
    setColour(cr, hex("#ffc4de"));
    cairo_fill(cr);
    sparkles(cr, rng, 0, 160, 768, 1024, 14, hex("#ffffff"));
}

void bgHairSelect(cairo_t* cr, Rng& rng) {
    setVerticalGradient(cr, 1024, 0, hex("#fff0c8"), hex("#ffd6ea"));
    cairo_rectangle(cr, X0, Y0, X1 - X0, Y1 - Y0);
    cairo_fill(cr);
    for (double x = X0; x < X1; x += 70)
        for (double y = Y0; y < Y1; y += 70) {
            // The row is counted from Y0 because y itself starts negative: a negative remainder
            // would shift some rows to the left instead of the right.
            cairo_arc(cr, x + (static_cast<int>((y - Y0) / 70) % 2) * 35, y, 9, 0, 2 * M_PI);
            setColour(cr, {1, 1, 1, 0.6});
            cairo_fill(cr);
        }
    // Combs and scissors drawn faintly around the card.
    for (int i = 0; i < 10; ++i) {
        const double x = rng.range(0, 768), y = rng.range(0, 1024);
        // Leaves the middle free for the card, so usually fewer than ten combs appear. A skipped
        // comb has used two random numbers and a drawn one three, so changing these limits alters
        // the later combs as well.
        if (x > 80 && x < 700 && y > 150 && y < 880) continue;
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // Up to one radian, about 57 degrees, either way. The back and teeth are drawn around the
        // origin after this, so they turn together.
        cairo_rotate(cr, rng.range(-1, 1));
        roundedRect(cr, -40, -8, 80, 16, 6);
        setColour(cr, hex("#ff9ccc"));
        cairo_fill(cr);
        // The teeth reach up to -6 and the back starts at -8, so they overlap and no gap shows
        // between them.
        for (int k = 0; k < 8; ++k) rect(cr, -36 + k * 10, -26, 4, 20, hex("#ff9ccc"));
        cairo_restore(cr);
    }
}

void paintBackground(cairo_t* cr, const PaintCtx& c) {
    // The centre of the 768 by 1024 playfield, used when the recipe gives no "at".
    double ax = 384, ay = 512;
    c.pointOr("at", ax, ay);
    designWindow(cr, c.w, c.h, ax, ay, c.num("spriteScaleX", 1), c.num("spriteScaleY", 1));
    const std::string scene = c.str("scene");
    Rng& rng = *c.rng;
    if (scene == "main") bgMain(cr, rng);
    else if (scene == "level") bgLevel(cr, rng);
    else if (scene == "spa") bgSpa(cr, rng);
    else if (scene == "hair") bgHair(cr, rng);
    else if (scene == "makeup") bgMakeup(cr, rng);
    else if (scene == "dressup") bgDressup(cr, rng);
    else if (scene == "hairselect") bgHairSelect(cr, rng);
    else throw EntryError("unknown scene \"" + scene + "\"");
}

// --- the salon building --------------------------------------------------------------------

struct Window {
    // Centre of the opening in playfield units; the frame, flower box and awning are all placed
    // relative to it.
    double cx, cy;
    const char* awning;
    // Has to be a name that awningIcon knows, as an unknown one is drawn as the dress.
    const char* icon;
};
constexpr double kWinW = 236, kWinH = 250;
// The upper two belong to the floor above the divider at 392 to 414, the lower two to the floor
// beneath it.
const Window kWindows[4] = {{238, 600, "#ff7eb6", "comb"},
                            {528, 592, "#5fc0e8", "drop"},
                            {251, 230, "#b07cff", "lipstick"},
                            {523, 230, "#ffae4a", "dress"}};

// Sets its own white, so the colour in force beforehand does not matter and the caller must set a
// colour again afterwards. The point x, y is near the icon's middle, with y up.
void awningIcon(cairo_t* cr, const char* icon, double x, double y) {
    setColour(cr, {1, 1, 1, 1});
    const std::string k = icon;
    if (k == "comb") {
        roundedRect(cr, x - 26, y, 52, 10, 4);
        cairo_fill(cr);
        for (int i = 0; i < 7; ++i) cairo_rectangle(cr, x - 24 + i * 8, y - 16, 4, 16);
        cairo_fill(cr);
    } else if (k == "drop") {
        cairo_move_to(cr, x, y + 18);
        cairo_curve_to(cr, x + 6, y + 8, x + 16, y - 2, x + 16, y - 8);
        // The negative direction takes the arc from 0 to pi through the lower half, which gives
        // the drop its round belly under the tip at y + 18. A plain cairo_arc would pass over the
        // top.
        cairo_arc_negative(cr, x, y - 8, 16, 0, M_PI);
        cairo_curve_to(cr, x - 16, y - 2, x - 6, y + 8, x, y + 18);
        cairo_fill(cr);
    } else if (k == "lipstick") {
        cairo_rectangle(cr, x - 10, y - 18, 20, 20);
        cairo_fill(cr);
        // The top edge slopes from y + 14 to y + 20, which gives the lipstick its slanted tip.
        polygonPath(cr, {x - 7, y + 2, x + 7, y + 2, x + 7, y + 14, x - 7, y + 20});
        cairo_fill(cr);
    } else {
        polygonPath(cr, {x - 8, y + 18, x + 8, y + 18, x + 11, y + 4, x + 22, y - 18, x - 22, y - 18, x - 11, y + 4});
        cairo_fill(cr);
    }
}

// The view is fixed on the playfield's centre. Solid parts are painted first, then the windows are
// cut out, then the reflections are added; paint laid over an opening after the cut would block
// the view through it.
void paintBuilding(cairo_t* cr, const PaintCtx& c) {
    designWindow(cr, c.w, c.h, 384, 512);
    Rng& rng = *c.rng;
    // Walls.
    cairo_rectangle(cr, 60, 0, 648, 790);
    setVerticalGradient(cr, 790, 0, hex("#ffe6f0"), hex("#ffc9de"));
    cairo_fill(cr);
    for (int i = 0; i < 40; ++i) {
        cairo_arc(cr, rng.range(70, 700), rng.range(10, 780), 4, 0, 2 * M_PI);
        setColour(cr, {1, 1, 1, 0.6});
        cairo_fill(cr);
    }
    // Floor divider.
    rect(cr, 50, 392, 668, 22, hex("#ff9cc4"));
    // Roof and sign.
    polygonPath(cr, {30, 790, 738, 790, 660, 930, 108, 930});
    setColour(cr, hex("#d6336f"));
    cairo_fill(cr);
    for (int i = 0; i < 12; ++i) {
        // The stripes' feet are 59 wide and twelve of them cover the roof's base exactly: 30 + 12
        // * 59 = 738. They lie over the plain roof, which shows wherever a stripe does not reach.
        polygonPath(cr, {30.0 + i * 59, 790, 89.0 + i * 59, 790, 80.0 + i * 52, 930, 108.0 + i * 46, 930});
        setColour(cr, hex(i % 2 ? "#e8588e" : "#d6336f"));
        cairo_fill(cr);
    }
    roundedRect(cr, 200, 860, 368, 110, 30);
    setColour(cr, hex("#ffffff"));
    cairo_fill_preserve(cr);
    setColour(cr, hex("#ff7eb6"));
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    for (int i = 0; i < 4; ++i) awningIcon(cr, kWindows[i].icon, 250 + i * 90, 915), setColour(cr, hex(kWindows[i].awning));
    // Each disc goes down before its white icon, which would be hidden in the other order. The
    // centres 250 to 520 with radius 34 stay inside the sign's 200 to 568.
    for (int i = 0; i < 4; ++i) {
        cairo_save(cr);
        cairo_translate(cr, 250 + i * 90, 915);
        cairo_arc(cr, 0, 0, 34, 0, 2 * M_PI);
        setColour(cr, hex(kWindows[i].awning));
        cairo_fill(cr);
        cairo_restore(cr);
        awningIcon(cr, kWindows[i].icon, 250 + i * 90, 915);
    }
    // Windows: frame, awning, flower box, then the see-through hole.
    for (const Window& w : kWindows) {
        // Lower left corner of the opening, from which the parts below are measured. The first
        // window, centred at (238, 600), gives (120, 475).
        const double x0 = w.cx - kWinW / 2, y0 = w.cy - kWinH / 2;
        roundedRect(cr, x0 - 16, y0 - 16, kWinW + 32, kWinH + 32, 18);
        setColour(cr, hex("#ffffff"));
        cairo_fill_preserve(cr);
        setColour(cr, hex("#e8a0c0"));
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        // Flower box.
        roundedRect(cr, x0 - 10, y0 - 46, kWinW + 20, 30, 8);
        setColour(cr, hex("#b0774a"));
        cairo_fill(cr);
        for (int k = 0; k < 7; ++k) {
            // Seven flowers from x0 + 10 to x0 + 226, so they leave the same 10 units at both ends
            // of the 236-wide opening. Their centres lie just above the box's upper edge at y0 -
            // 16.
            cairo_arc(cr, x0 + 10 + k * 36, y0 - 14, 12, 0, 2 * M_PI);
            setColour(cr, hex(k % 2 ? "#ff6f9a" : "#ffd84a"));
            cairo_fill(cr);
        }
        // Awning with scallops.
        const double ay = y0 + kWinH + 16;
        polygonPath(cr, {x0 - 26, ay, x0 + kWinW + 26, ay, x0 + kWinW + 10, ay + 52, x0 - 10, ay + 52});
        setColour(cr, hex(w.awning));
        cairo_fill(cr);
        for (int k = 0; k < 8; ++k) {
            // The awning's lower edge is 236 + 52 = 288 wide, so a stripe begins every 36 units
            // and is 18 wide, letting the awning's own colour show between the white ones.
            const double sx = x0 - 26 + k * (kWinW + 52) / 8.0;
            polygonPath(cr, {sx, ay, sx + (kWinW + 52) / 16.0, ay, sx + (kWinW + 52) / 16.0 - 2, ay + 52, sx - 2, ay + 52});
            setColour(cr, {1, 1, 1, 0.85});
            cairo_fill(cr);
        }
        for (int k = 0; k < 8; ++k) {
            // The scallops have radius 18 and sit 36 apart, so they just touch. They hang to y0 +
            // 248, two units below the top of the opening at y0 + 250; the cut that follows trims
            // that part.
            cairo_arc(cr, x0 - 26 + (k + 0.5) * (kWinW + 52) / 8.0, ay, (kWinW + 52) / 16.0, M_PI, 2 * M_PI);
            setColour(cr, hex(w.awning));
            cairo_fill(cr);
        }
        awningIcon(cr, w.icon, w.cx, ay + 28);
    }
    cairo_save(cr);
    // The clear operator erases to full transparency whatever the source colour is. It belongs to
    // the saved state, so the restore brings normal painting back for the reflections.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // A loop of its own, run after every window's trim is painted, so that no neighbour's awning
    // or flower box can cover an opening already cut.
    for (const Window& w : kWindows) {
        roundedRect(cr, w.cx - kWinW / 2, w.cy - kWinH / 2, kWinW, kWinH, 12);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // Glass reflections on the window edges.
    for (const Window& w : kWindows) {
        // The glint crosses the upper left corner inside the opening, from 14 to 44 units in and
        // 40 to 10 units below the top. Drawn before the cut it would be erased.
        cairo_move_to(cr, w.cx - kWinW / 2 + 14, w.cy + kWinH / 2 - 40);
        cairo_line_to(cr, w.cx - kWinW / 2 + 44, w.cy + kWinH / 2 - 10);
        setColour(cr, {1, 1, 1, 0.5});
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
    }
}

// Works in the sprite's own pixels with y down, so h is the ground. The trunk comes first and the
// crown covers its upper end. Trunk widths are fixed, 28 at the foot and 12 at the top, while the
// crown scales with the sprite.
void paintTree(cairo_t* cr, const PaintCtx& c) {
    const double w = c.w, h = c.h;
    cairo_move_to(cr, w / 2 - 14, h);
    cairo_curve_to(cr, w / 2 - 10, h * 0.7, w / 2 - 8, h * 0.55, w / 2 - 6, h * 0.45);
    cairo_line_to(cr, w / 2 + 6, h * 0.45);
    cairo_curve_to(cr, w / 2 + 8, h * 0.55, w / 2 + 10, h * 0.7, w / 2 + 14, h);
    cairo_close_path(cr);
    setColour(cr, hex("#9a6a3a"));
    cairo_fill(cr);
    Rng& rng = *c.rng;
    // Each row is x as a share of the width, y as a share of the height, and the radius as a share
    // of the width. The side circles reach from 0.04 to 0.96 of the width, so the crown is not cut
    // off at the sides.
    const double blobs[][3] = {{0.5, 0.3, 0.36}, {0.28, 0.4, 0.24}, {0.72, 0.4, 0.24}, {0.5, 0.15, 0.26}};
    for (const auto& b : blobs) {
        cairo_arc(cr, w * b[0], h * b[1], w * b[2], 0, 2 * M_PI);
        // The light centre is moved 10 pixels up and to the left, which makes the circles look
        // round and lit from there.
        setRadialGradient(cr, w * b[0] - 10, h * b[1] - 10, w * b[2], hex("#8ee07a"), hex("#3f9b4a"));
        cairo_fill(cr);
    }
    for (int i = 0; i < 14; ++i) {
        cairo_arc(cr, rng.range(0.18, 0.82) * w, rng.range(0.05, 0.5) * h, 6, 0, 2 * M_PI);
        setColour(cr, hex(i % 2 ? "#ff8fc0" : "#ffffff"));
        cairo_fill(cr);
    }
}

}  // namespace

// Shared with paintGirl, hence outside the unnamed namespace. It expects a y-up context and fills
// the rectangle whose lower left corner is x, y. An unrecognised kind gives the boutique and no
// error.
void tileBackdrop(cairo_t* cr, const std::string& kind, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    // Stripes and tiles are drawn whole and may run past the right and top edges; the clip cuts
    // them there, and the restore at the end gives the caller back its own clip.
    cairo_clip(cr);
    if (kind == "salon") {
        for (double xx = x; xx < x + w; xx += 24) rect(cr, xx, y, 12, h, hex("#ffe3ef")), rect(cr, xx + 12, y, 12, h, hex("#fff6fa"));
        cairo_arc(cr, x + w / 2 + 10, y + h * 0.55, w * 0.42, 0, 2 * M_PI);
        setColour(cr, hex("#e0a84a"));
        cairo_set_line_width(cr, 10);
        cairo_stroke(cr);
        rect(cr, x, y, w, h * 0.12, hex("#b07a4a"));
    } else if (kind == "bath") {
        for (double yy = y; yy < y + h; yy += 30)
            for (double xx = x; xx < x + w; xx += 30) {
                // Counting from the rectangle's own corner keeps the pattern fixed to it, wherever
                // it is placed.
                rect(cr, xx, yy, 30, 30, hex(((static_cast<int>((xx - x) / 30) + static_cast<int>((yy - y) / 30)) % 2) ? "#bfeef0" : "#dff8f6"));
            }
        rect(cr, x, y, w, h * 0.1, hex("#7fc8d0"));
    } else if (kind == "vanity") {
        setVerticalGradient(cr, y + h, y, hex("#ffd1e6"), hex("#ffeef6"));
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        for (int i = 0; i < 5; ++i)
            for (double xx : {x + 12, x + w - 12}) {
                // The five bulbs on each side run from y + 40 to y + h - 20. With h = 260 the step
                // is 50: 40, 90, 140, 190, 240.
                cairo_arc(cr, xx, y + 40 + i * (h - 60) / 4, 8, 0, 2 * M_PI);
                setColour(cr, hex("#ffe27a"));
                cairo_fill(cr);
            }
        rect(cr, x, y, w, h * 0.12, hex("#e88ab8"));
    } else {  // boutique
        setVerticalGradient(cr, y + h, y, hex("#e0ccff"), hex("#f6f0ff"));
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
        rect(cr, x, y + h * 0.82, w, 6, hex("#b08a5a"));
        for (int k = 0; k < 4; ++k) {
            // Spreads four garments evenly between margins of 30: for w = 240 they hang at 30, 90,
            // 150 and 210.
            const double cx = x + 30 + k * (w - 60) / 3;
            polygonPath(cr, {cx - 12, y + h * 0.81, cx + 12, y + h * 0.81, cx + 18, y + h * 0.62, cx - 18, y + h * 0.62});
            setColour(cr, hex(k % 2 ? "#ff9cc8" : "#9fd8ff"));
            cairo_fill(cr);
        }
        rect(cr, x, y, w, h * 0.1, hex("#b08ad8"));
    }
    cairo_restore(cr);
}

namespace {

void paintBackdrop(cairo_t* cr, const PaintCtx& c) {
    double ax, ay;
    c.point("at", ax, ay);
    designWindow(cr, c.w, c.h, ax, ay);
    // Turns the centre into the corner that tileBackdrop wants, so the backdrop fills the whole
    // sprite. A 200 by 100 sprite at (384, 512) starts at (284, 462).
    tileBackdrop(cr, c.str("kind"), ax - c.w / 2.0, ay - c.h / 2.0, c.w, c.h);
}

}  // namespace

// These names are what a recipe uses to choose a painter. One "background" entry serves all the
// scenes, so a new scene needs a branch in paintBackground and no entry here.
void registerSceneRecipes() {
    registerPicture("background", {paintBackground, {"scene"}, {}});
    registerPicture("building", {paintBuilding, {}, {}});
    registerPicture("tree", {paintTree, {}, {}});
    registerPicture("backdrop", {paintBackdrop, {"kind", "at"}, {}});
}

}  // namespace assetgen
