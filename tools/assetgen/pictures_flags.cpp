// The 55 flags of the language chooser, one per language id, each the flag of a country
// (or region) where the language is spoken, simplified to its stripes, crosses, discs
// and stars. Drawn in pixel space on a w x h picture with a thin border and a sheen.
#include <cmath>
#include <functional>

#include "canvas.h"
#include "recipes.h"

namespace assetgen {

namespace {

// Paints one flag, chosen by a numeric id, as a small picture. paintFlag clips to a rounded
// rectangle, shifts the origin inside the border and builds a Flag around the cairo context;
// drawFlag picks the design by id and paints it back to front, and the sheen and outline follow.
// The helpers take positions as fractions of width and height, but radii as fractions of the
// height alone, so discs stay round at any aspect ratio. Each shape covers what lies below it, so
// the order of calls within a design matters. Some designs also call cairo directly and then work
// in pixels.
struct Flag {
    cairo_t* cr;
    double w, h;

    // All four numbers are fractions: on a 300 x 200 flag, rect(0.25, 0.5, 0.5, 0.1) covers x 75
    // to 225 and y 100 to 120.
    void rect(double x, double y, double ww, double hh, const char* col) {
        cairo_rectangle(cr, x * w, y * h, ww * w, hh * h);
        setColour(cr, parseColour(col));
        cairo_fill(cr);
    }
    // Stacks stripes from top to bottom, each as tall as its share of the summed weights. Without
    // weights all are equal; with them, there must be at least one per colour, since wts[i] is not
    // bounds checked. Weights {2, 1} put the second stripe at y = 2/3.
    void hstripes(std::initializer_list<const char*> cols, std::initializer_list<double> weights = {}) {
        std::vector<double> wts(weights);
        if (wts.empty()) wts.assign(cols.size(), 1.0);
        double total = 0;
        for (double v : wts) total += v;
        double y = 0;
        size_t i = 0;
        for (const char* col : cols) {
            // The extra 0.002 makes each stripe run slightly under the next, so no antialiased
            // seam shows between them. The last stripe's excess falls outside the flag, where the
            // clip set in paintFlag cuts it.
            rect(0, y / total, 1, wts[i] / total + 0.002, col);
            y += wts[i++];
        }
    }
    void vstripes(std::initializer_list<const char*> cols) {
        const double n = static_cast<double>(cols.size());
        double x = 0;
        for (const char* col : cols) {
            rect(x / n, 0, 1 / n + 0.002, 1, col);
            x += 1;
        }
    }
    // Nordic cross with its vertical bar at x (fraction of width) and thickness t (of height).
    void nordic(const char* col, double x, double t) {
        // Multiplying by h / w turns a thickness given in heights into a fraction of the width, so
        // both bars are equally thick in pixels. On 300 x 200 with t = 0.14, the vertical bar is
        // 0.0933 of 300 and the horizontal one 0.14 of 200, both 28 pixels.
        rect(x - t * h / w / 2, 0, t * h / w, 1, col);
        rect(0, 0.5 - t / 2, 1, t, col);
    }
    void disc(double x, double y, double r, const char* col) {
        cairo_arc(cr, x * w, y * h, r * h, 0, 2 * M_PI);
        setColour(cr, parseColour(col));
        cairo_fill(cr);
    }
    void star(double x, double y, double r, const char* col, double rot = 0, int points = 5) {
        starPath(cr, x * w, y * h, r * h, r * h * 0.4, points, rot);
        setColour(cr, parseColour(col));
        cairo_fill(cr);
    }
    // Takes a flat list of x, y pairs, so its length must be even: even positions scale by the
    // width, odd ones by the height.
    void poly(std::initializer_list<double> xy, const char* col) {
        std::vector<double> v(xy);
        for (size_t i = 0; i < v.size(); ++i) v[i] *= (i % 2 == 0) ? w : h;
        polygonPath(cr, v);
        setColour(cr, parseColour(col));
        cairo_fill(cr);
    }
    // Paints a full disc, then hides part of it with a smaller one in the background colour. So bg
    // must match the field beneath, and anything meant to show inside the opening has to be drawn
    // afterwards. cut is a fraction of the width, unlike r. With r 0.25 and cut 0.06 on 300 x 200,
    // a 41 pixel disc shifted right by 18 covers a 50 pixel one, leaving 27 pixels at the left and
    // an opening at the right.
    void crescent(double x, double y, double r, double cut, const char* col, const char* bg) {
        disc(x, y, r, col);
        disc(x + cut, y, r * 0.82, bg);
    }
    // The point (x, y) is not the middle of the height: the shield reaches s / 2 above it and 0.6
    // s below. With s = 0.2 on a 200 pixel high flag, that is 20 pixels up and 24 down to the tip.
    void shield(double x, double y, double s, const char* fill, const char* line) {
        const double px = x * w, py = y * h, sz = s * h;
        cairo_move_to(cr, px - sz / 2, py - sz / 2);
        cairo_line_to(cr, px + sz / 2, py - sz / 2);
        cairo_line_to(cr, px + sz / 2, py);
        cairo_curve_to(cr, px + sz / 2, py + sz * 0.4, px, py + sz * 0.6, px, py + sz * 0.6);
        cairo_curve_to(cr, px, py + sz * 0.6, px - sz / 2, py + sz * 0.4, px - sz / 2, py);
        cairo_close_path(cr);
        // The outline never gets thinner than one pixel, so it stays visible on small pictures.
        fillStroke(cr, parseColour(fill), parseColour(line), std::max(1.0, sz * 0.06));
    }
    // Shared by ids 21, 33, 36, 47 and 48, so a change here alters all five flags.
    void india() {
        hstripes({"#ff9933", "#ffffff", "#138808"});
        cairo_arc(cr, w / 2, h / 2, h * 0.13, 0, 2 * M_PI);
        setColour(cr, parseColour("#000080"));
        cairo_set_line_width(cr, std::max(1.0, h * 0.025));
        cairo_stroke(cr);
        for (int i = 0; i < 12; ++i) {
            // Each pass adds a whole diameter, so 12 lines set 15 degrees apart give 24 spokes.
            // They collect in one path and are stroked once after the loop.
            const double a = i * M_PI / 12;
            cairo_move_to(cr, w / 2 - std::cos(a) * h * 0.13, h / 2 - std::sin(a) * h * 0.13);
            cairo_line_to(cr, w / 2 + std::cos(a) * h * 0.13, h / 2 + std::sin(a) * h * 0.13);
        }
        cairo_set_line_width(cr, std::max(0.8, h * 0.012));
        cairo_stroke(cr);
    }
};

// Each case covers the whole flag area first, as nothing is painted beforehand. The case numbers
// are the ids that manifest entries give, so renumbering them would change the pictures of
// existing entries.
void drawFlag(Flag& f, int id) {
    switch (id) {
        case 0:  // Adyghe: Adygea, green with twelve gold stars and crossed arrows.
            f.rect(0, 0, 1, 1, "#00843d");
            for (int i = 0; i < 12; ++i) {
                // Spreads the stars over an arc from 27 to 153 degrees. Dividing by 11 puts the
                // first and last of the 12 exactly on its ends, at x of about 0.23 and 0.77, both
                // at y of about 0.36.
                const double a = M_PI * (0.15 + 0.7 * i / 11.0);
                f.star(0.5 - std::cos(a) * 0.3, 0.52 - std::sin(a) * 0.36, 0.05, "#ffd100");
            }
            f.rect(0.28, 0.62, 0.44, 0.04, "#ffd100");
            f.poly({0.35, 0.5, 0.65, 0.8, 0.62, 0.83, 0.32, 0.53}, "#ffd100");
            f.poly({0.65, 0.5, 0.35, 0.8, 0.38, 0.83, 0.68, 0.53}, "#ffd100");
            break;
        case 1:  // Afrikaans: South Africa.
            f.hstripes({"#de3831", "#002395"});
            // Four layers, each smaller than the one before, leave the coloured edges. Along the
            // right arm the white runs from 0.4 to 0.6 and the green from 0.44 to 0.56, so 0.04 of
            // white shows on either side.
            f.poly({0, 0, 0.2, 0, 0.55, 0.4, 1, 0.4, 1, 0.6, 0.55, 0.6, 0.2, 1, 0, 1}, "#ffffff");
            f.poly({0, 0.06, 0.1, 0.06, 0.5, 0.44, 1, 0.44, 1, 0.56, 0.5, 0.56, 0.1, 0.94, 0, 0.94}, "#007a4d");
            f.poly({0, 0.18, 0.33, 0.5, 0, 0.82}, "#ffb612");
            f.poly({0, 0.25, 0.26, 0.5, 0, 0.75}, "#000000");
            break;
        case 2: {  // Arabic: Saudi Arabia, green with the creed lettering and a sword.
            f.rect(0, 0, 1, 1, "#006c35");
            TextStyle ts;
            ts.size = f.h * 0.26;
            ts.fill = {1, 1, 1, 1};
            ts.bold = true;
            drawText(f.cr, "لا إله إلا الله", ts, f.w / 2, f.h * 0.4, f.w * 0.7, f.h * 0.4);
            f.rect(0.22, 0.68, 0.56, 0.05, "#ffffff");
            f.rect(0.72, 0.64, 0.03, 0.13, "#ffffff");
            break;
        }
        case 3:  // Belarusian: Belarus.
            f.hstripes({"#c8313e", "#4aa657"}, {2, 1});
            f.rect(0, 0, 0.11, 1, "#ffffff");
            // Six diamonds, each about a sixth of the height, stand tip to tip down the white
            // strip. The divisor is 6.0 because i / 6 in integers would be 0 every time.
            for (int i = 0; i < 6; ++i) f.poly({0.055, i / 6.0, 0.1, i / 6.0 + 0.083, 0.055, i / 6.0 + 0.166, 0.01, i / 6.0 + 0.083}, "#c8313e");
            break;
        case 4: f.hstripes({"#ffffff", "#00966e", "#d62612"}); break;  // Bulgarian
        case 5:  // Bengali: Bangladesh.
            f.rect(0, 0, 1, 1, "#006a4e");
            f.disc(0.45, 0.5, 0.3, "#f42a41");
            break;
        case 6:  // Bosnian: Bosnia and Herzegovina.
            f.rect(0, 0, 1, 1, "#002395");
            f.poly({0.27, 0, 0.77, 0, 0.77, 1}, "#fecb00");
            // The stars run parallel to the triangle's long side, which goes from (0.27, 0) to
            // (0.77, 1) and so drops 2 for every 1 across, as does the step of 0.065 by 0.13.
            for (int i = 0; i < 8; ++i) f.star(0.2 + i * 0.065, 0.04 + i * 0.13, 0.055, "#ffffff");
            break;
        case 7:  // Catalan: the Senyera.
            f.hstripes({"#fcdd09", "#da121a", "#fcdd09", "#da121a", "#fcdd09", "#da121a", "#fcdd09", "#da121a", "#fcdd09"});
            break;
        case 8:  // Czech.
            f.hstripes({"#ffffff", "#d7141a"});
            f.poly({0, 0, 0.5, 0.5, 0, 1}, "#11457e");
            break;
        case 9: f.rect(0, 0, 1, 1, "#c8102e"); f.nordic("#ffffff", 0.36, 0.14); break;  // Danish
        case 10: f.hstripes({"#000000", "#dd0000", "#ffce00"}); break;                     // German
        case 11:  // Greek.
            f.hstripes({"#0d5eaf", "#ffffff", "#0d5eaf", "#ffffff", "#0d5eaf", "#ffffff", "#0d5eaf", "#ffffff", "#0d5eaf"});
            // The height 5/9 ends the corner block exactly on a stripe edge. The white bars laid
            // over it form a cross: the upright is centred at 0.185, half of 0.37, and the level
            // bar fills the third stripe's row.
            f.rect(0, 0, 0.37, 5.0 / 9, "#0d5eaf");
            f.rect(0.155, 0, 0.06, 5.0 / 9, "#ffffff");
            f.rect(0, 2.0 / 9, 0.37, 1.0 / 9, "#ffffff");
            break;
        case 12: {  // English (United States).
            std::vector<const char*> s;
            // Even rows are red, so the first and last of the 13 are too. The block drawn next is
            // 7/13 high and ends on a stripe edge.
            for (int i = 0; i < 13; ++i) f.rect(0, i / 13.0, 1, 1 / 13.0 + 0.002, i % 2 ? "#ffffff" : "#b22234");
            f.rect(0, 0, 0.42, 7 / 13.0, "#3c3b6e");
            // Five rows of six stars. Centres run from 0.035 to 0.385 across and 0.06 to 0.48
            // down, inside the block of 0.42 by about 0.54.
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 6; ++i) f.star(0.035 + i * 0.07, 0.06 + j * 0.105, 0.035, "#ffffff");
            break;
        }
        case 13: {  // English: the Union Flag.
            f.rect(0, 0, 1, 1, "#012169");
            cairo_t* cr = f.cr;
            cairo_set_line_width(cr, f.h * 0.2);
            setColour(cr, {1, 1, 1, 1});
            // Both diagonals go into one path. Stroking keeps no path, so they are built again for
            // the thinner red pass that leaves white edges.
            cairo_move_to(cr, 0, 0);
            cairo_line_to(cr, f.w, f.h);
            cairo_move_to(cr, f.w, 0);
            cairo_line_to(cr, 0, f.h);
            cairo_stroke(cr);
            cairo_set_line_width(cr, f.h * 0.07);
            setColour(cr, parseColour("#c8102e"));
            cairo_move_to(cr, 0, 0);
            cairo_line_to(cr, f.w, f.h);
            cairo_move_to(cr, f.w, 0);
            cairo_line_to(cr, 0, f.h);
            cairo_stroke(cr);
            // The upright cross must follow the diagonals, because it hides the place where they
            // meet. Its white edges are 0.03 of the width and 0.04 of the height, or 9 and 8
            // pixels on 300 x 200.
            f.rect(0.42, 0, 0.16, 1, "#ffffff");
            f.rect(0, 0.36, 1, 0.28, "#ffffff");
            f.rect(0.45, 0, 0.1, 1, "#c8102e");
            f.rect(0, 0.4, 1, 0.2, "#c8102e");
            break;
        }
        case 14:  // Esperanto.
            f.rect(0, 0, 1, 1, "#009900");
            f.rect(0, 0, 0.33, 0.5, "#ffffff");
            f.star(0.165, 0.25, 0.18, "#009900");
            break;
        case 15: f.hstripes({"#aa151b", "#f1bf00", "#aa151b"}, {1, 2, 1}); break;  // Spanish
        case 16: f.hstripes({"#0072ce", "#000000", "#ffffff"}); break;             // Estonian
        case 17:  // Persian: Iran.
            f.hstripes({"#239f40", "#ffffff", "#da0000"});
            f.disc(0.5, 0.5, 0.1, "#da0000");
            // A white disc over the red one leaves a ring. It fits within the middle stripe, 0.4
            // to 0.6 against 1/3 to 2/3, so the white centre blends with that stripe.
            f.disc(0.5, 0.5, 0.06, "#ffffff");
            f.rect(0.49, 0.38, 0.02, 0.24, "#da0000");
            break;
        case 18: f.rect(0, 0, 1, 1, "#ffffff"); f.nordic("#002f6c", 0.36, 0.26); break;  // Finnish
        case 19: f.vstripes({"#002395", "#ffffff", "#ed2939"}); break;                    // French
        case 20: {  // Hebrew: Israel.
            f.rect(0, 0, 1, 1, "#ffffff");
            f.rect(0, 0.1, 1, 0.14, "#0038b8");
            f.rect(0, 0.76, 1, 0.14, "#0038b8");
            cairo_t* cr = f.cr;
            for (int k = 0; k < 2; ++k) {
                // In cairo y grows downwards, so -90 degrees puts the first triangle's tip at the
                // top and +90 puts the second's at the bottom.
                const double a0 = k ? M_PI / 2 : -M_PI / 2;
                // Closing a path leaves a current point at its start. Without a new sub-path, the
                // second triangle would be joined to the first by a stray line.
                cairo_new_sub_path(cr);
                for (int i = 0; i < 3; ++i) {
                    const double a = a0 + i * 2 * M_PI / 3;
                    cairo_line_to(cr, f.w / 2 + std::cos(a) * f.h * 0.18, f.h / 2 + std::sin(a) * f.h * 0.18);
                }
                cairo_close_path(cr);
            }
            setColour(cr, parseColour("#0038b8"));
            cairo_set_line_width(cr, f.h * 0.035);
            cairo_stroke(cr);
            break;
        }
        case 21: f.india(); break;  // Hindi
        case 22: {                  // Croatian
            f.hstripes({"#ff0000", "#ffffff", "#171796"});
            cairo_t* cr = f.cr;
            // The board is five squares wide, so starting 2.5 squares left of the middle centres
            // it. It spans 0.3 to 0.65 of the height, and even i + j makes all four corners red.
            const double s = f.h * 0.07, x0 = f.w / 2 - 2.5 * s, y0 = f.h * 0.3;
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 5; ++i) {
                    cairo_rectangle(cr, x0 + i * s, y0 + j * s, s, s);
                    setColour(cr, parseColour((i + j) % 2 ? "#ffffff" : "#ff0000"));
                    cairo_fill(cr);
                }
            break;
        }
        case 23: f.hstripes({"#ce2939", "#ffffff", "#477050"}); break;  // Hungarian
        case 24: f.hstripes({"#ce1126", "#ffffff"}); break;             // Indonesian
        case 25: f.vstripes({"#009246", "#ffffff", "#ce2b37"}); break;  // Italian
        case 26: f.rect(0, 0, 1, 1, "#ffffff"); f.disc(0.5, 0.5, 0.3, "#bc002d"); break;  // Japanese
        case 27:  // Georgian.
            f.rect(0, 0, 1, 1, "#ffffff");
            f.rect(0.44, 0, 0.12, 1, "#ff0000");
            f.rect(0, 0.41, 1, 0.18, "#ff0000");
            for (double x : {0.22, 0.78})
                for (double y : {0.2, 0.8}) {
                    // Arms are given in fractions of different sides yet come out nearly alike: on
                    // 300 x 200 they are 12 x 40 and 39 x 12 pixels.
                    f.rect(x - 0.02, y - 0.1, 0.04, 0.2, "#ff0000");
                    f.rect(x - 0.065, y - 0.03, 0.13, 0.06, "#ff0000");
                }
            break;
        case 28: f.hstripes({"#ffcc00", "#ff0000"}); break;  // Kannada: Karnataka's colours
        case 29: {                                           // Korean
            f.rect(0, 0, 1, 1, "#ffffff");
            cairo_t* cr = f.cr;
            const double cx = f.w / 2, cy = f.h / 2, r = f.h * 0.25;
            // Angles grow clockwise on screen, so pi to 2 pi is the upper half. Filling closes the
            // half disc along its diameter.
            cairo_arc(cr, cx, cy, r, M_PI, 2 * M_PI);
            setColour(cr, parseColour("#cd2e3a"));
            cairo_fill(cr);
            cairo_arc(cr, cx, cy, r, 0, M_PI);
            setColour(cr, parseColour("#0047a0"));
            cairo_fill(cr);
            // Two discs of half the radius, set on the dividing line, turn it into an S curve, so
            // they must follow both halves. The h / w factor is needed because disc scales x by
            // the width: on 300 x 200 the shift is 25 pixels, half of r = 50.
            f.disc(0.5 - 0.125 * f.h / f.w, 0.5, 0.125, "#cd2e3a");
            f.disc(0.5 + 0.125 * f.h / f.w, 0.5, 0.125, "#0047a0");
            for (int k = 0; k < 4; ++k) {
                const double a = M_PI / 4 + k * M_PI / 2;
                // Saving and restoring keeps each corner's shift and turn from adding to the next.
                // The extra quarter turn lays the bars across the line to the centre.
                cairo_save(cr);
                cairo_translate(cr, cx + std::cos(a) * f.h * 0.4 * 1.25, cy + std::sin(a) * f.h * 0.38);
                cairo_rotate(cr, a + M_PI / 2);
                for (int b = 0; b < 3; ++b) {
                    cairo_rectangle(cr, -f.h * 0.1, -f.h * 0.07 + b * f.h * 0.05, f.h * 0.2, f.h * 0.03);
                }
                setColour(cr, {0, 0, 0, 1});
                cairo_fill(cr);
                cairo_restore(cr);
            }
            break;
        }
        case 30: f.hstripes({"#fdb913", "#006a44", "#c1272d"}); break;          // Lithuanian
        case 31: f.hstripes({"#9e3039", "#ffffff", "#9e3039"}, {2, 1, 2}); break;  // Latvian
        case 32: {                                                                  // Macedonian
            f.rect(0, 0, 1, 1, "#d20000");
            cairo_t* cr = f.cr;
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                cairo_move_to(cr, f.w / 2, f.h / 2);
                // Each ray is 0.24 radians wide, about 14 degrees, and is drawn much longer than
                // needed so that the clip trims it at the flag's edge.
                cairo_line_to(cr, f.w / 2 + std::cos(a - 0.12) * f.w, f.h / 2 + std::sin(a - 0.12) * f.w);
                cairo_line_to(cr, f.w / 2 + std::cos(a + 0.12) * f.w, f.h / 2 + std::sin(a + 0.12) * f.w);
                cairo_close_path(cr);
            }
            setColour(cr, parseColour("#ffe600"));
            cairo_fill(cr);
            // The red disc cuts the rays off from the sun. With the yellow disc 0.03 smaller in
            // radius, a red ring of 0.03 of the height remains.
            f.disc(0.5, 0.5, 0.16, "#d20000");
            f.disc(0.5, 0.5, 0.13, "#ffe600");
            break;
        }
        case 33: f.india(); break;                                      // Marathi
        case 34: f.hstripes({"#ae1c28", "#ffffff", "#21468b"}); break;  // Dutch
        case 35:                                                        // Norwegian
            f.rect(0, 0, 1, 1, "#ba0c2f");
            // Both crosses share the same x, so the blue one sits centred on the white and leaves
            // 0.065 of the height white on each side, 13 pixels at a height of 200.
            f.nordic("#ffffff", 0.36, 0.25);
            f.nordic("#00205b", 0.36, 0.12);
            break;
        case 36: f.india(); break;                          // Punjabi
        case 37: f.hstripes({"#ffffff", "#dc143c"}); break;  // Polish
        case 38:                                             // Portuguese
            f.rect(0, 0, 0.4, 1, "#006600");
            f.rect(0.4, 0, 0.6, 1, "#ff0000");
            // Centred at x = 0.4, on the seam between the two fields, so both have to be painted
            // before it.
            f.disc(0.4, 0.5, 0.2, "#ffcc00");
            f.shield(0.4, 0.47, 0.2, "#ffffff", "#ff0000");
            break;
        case 39: {  // Portuguese (Brazil)
            f.rect(0, 0, 1, 1, "#009c3b");
            f.poly({0.5, 0.08, 0.94, 0.5, 0.5, 0.92, 0.06, 0.5}, "#ffdf00");
            f.disc(0.5, 0.5, 0.24, "#002776");
            cairo_t* cr = f.cr;
            // The arc's centre lies below the disc, so only the top of a larger circle shows,
            // bending upwards to 0.4 of the height.
            cairo_arc(cr, f.w * 0.48, f.h * 0.85, f.h * 0.45, -2.0, -1.0);
            setColour(cr, {1, 1, 1, 1});
            cairo_set_line_width(cr, f.h * 0.04);
            cairo_stroke(cr);
            break;
        }
        case 40: f.vstripes({"#002b7f", "#fcd116", "#ce1126"}); break;  // Romanian
        case 41: f.hstripes({"#ffffff", "#0039a6", "#d52b1e"}); break;  // Russian
        case 42:                                                        // Slovak
            f.hstripes({"#ffffff", "#0b4ea2", "#ee1c25"});
            // The bars that follow are centred on the shield's x of 0.32; move them together with
            // it.
            f.shield(0.32, 0.47, 0.42, "#ee1c25", "#ffffff");
            f.rect(0.31, 0.32, 0.02, 0.32, "#ffffff");
            f.rect(0.27, 0.38, 0.1, 0.035, "#ffffff");
            f.rect(0.26, 0.47, 0.12, 0.035, "#ffffff");
            break;
        case 43:  // Slovenian
            f.hstripes({"#ffffff", "#005da4", "#ed1c24"});
            f.shield(0.3, 0.36, 0.3, "#005da4", "#ed1c24");
            f.poly({0.24, 0.44, 0.3, 0.3, 0.36, 0.44}, "#ffffff");
            break;
        case 44:  // Albanian: red with a black two-headed eagle.
            f.rect(0, 0, 1, 1, "#e41e20");
            // One outline of 12 points, mirrored about x = 0.5: (0.6, 0.3) pairs with (0.4, 0.3).
            // Change points in pairs to keep it even.
            f.poly({0.5, 0.2, 0.6, 0.3, 0.8, 0.22, 0.7, 0.45, 0.6, 0.5, 0.58, 0.78, 0.5, 0.7, 0.42, 0.78, 0.4, 0.5, 0.3,
                    0.45, 0.2, 0.22, 0.4, 0.3},
                   "#000000");
            break;
        case 45:  // Serbian
            f.hstripes({"#c6363c", "#0c4076", "#ffffff"});
            f.shield(0.3, 0.42, 0.42, "#c6363c", "#edb92e");
            f.rect(0.29, 0.28, 0.02, 0.3, "#ffffff");
            f.rect(0.22, 0.38, 0.16, 0.04, "#ffffff");
            break;
        case 46: f.rect(0, 0, 1, 1, "#006aa7"); f.nordic("#fecc00", 0.36, 0.2); break;  // Swedish
        case 47: f.india(); break;                                                      // Tamil
        case 48: f.india(); break;                                                      // Telugu
        case 49: f.hstripes({"#a51931", "#f4f5f8", "#2d2a4a", "#f4f5f8", "#a51931"}, {1, 1, 2, 1, 1}); break;  // Thai
        case 50:  // Turkish
            f.rect(0, 0, 1, 1, "#e30a17");
            f.crescent(0.38, 0.5, 0.25, 0.06, "#ffffff", "#e30a17");
            // Comes after the crescent, whose covering disc would otherwise paint over part of the
            // star.
            f.star(0.56, 0.5, 0.12, "#ffffff", -90 + 18);
            break;
        case 51: f.hstripes({"#0057b7", "#ffd700"}); break;  // Ukrainian
        case 52:                                              // Urdu: Pakistan
            f.rect(0, 0, 1, 1, "#01411c");
            f.rect(0, 0, 0.25, 1, "#ffffff");
            f.crescent(0.6, 0.52, 0.27, 0.07, "#ffffff", "#01411c");
            f.star(0.72, 0.38, 0.1, "#ffffff", 20);
            break;
        case 53: f.rect(0, 0, 1, 1, "#da251d"); f.star(0.5, 0.52, 0.32, "#ffff00"); break;  // Vietnamese
        case 54:                                                                              // Chinese
            f.rect(0, 0, 1, 1, "#de2910");
            f.star(0.17, 0.25, 0.15, "#ffde00");
            f.star(0.33, 0.1, 0.05, "#ffde00", 20);
            f.star(0.4, 0.2, 0.05, "#ffde00", 40);
            f.star(0.4, 0.35, 0.05, "#ffde00", 0);
            f.star(0.33, 0.45, 0.05, "#ffde00", 20);
            break;
        // Also catches the -1 that paintFlag offers as the default id.
        default: throw EntryError("flag id " + std::to_string(id) + " is not 0 to 54");
    }
}

void paintFlag(cairo_t* cr, const PaintCtx& c) {
    const int id = c.integer("id", -1);
    // Leaves room for the outline, which is 1.5 pixels wide and so reaches 0.75 pixels beyond its
    // path.
    const double pad = 2;
    cairo_save(cr);
    roundedRect(cr, pad, pad, c.w - 2 * pad, c.h - 2 * pad, 5);
    // Clipping comes before the shift because the rounded rectangle is given in picture
    // coordinates. From here on, designs may draw past their edges.
    cairo_clip(cr);
    cairo_translate(cr, pad, pad);
    // The flag is smaller than the picture by the border on both sides: 100 x 60 gives 96 x 56.
    Flag f{cr, c.w - 2 * pad, c.h - 2 * pad};
    drawFlag(f, id);
    // Sheen across the top.
    setVerticalGradient(cr, 0, f.h, {1, 1, 1, 0.25}, {1, 1, 1, 0});
    // The gradient spans the full height but only the upper half is filled, so the sheen stops at
    // mid-height while still partly visible, giving a glossy edge.
    cairo_rectangle(cr, 0, 0, f.w, f.h * 0.5);
    cairo_fill(cr);
    // Drops the clip and the shift before the outline is drawn. Under the clip, the outer half of
    // that line would be lost.
    cairo_restore(cr);
    roundedRect(cr, pad, pad, c.w - 2 * pad, c.h - 2 * pad, 5);
    setColour(cr, {0.2, 0.2, 0.25, 0.8});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

}  // namespace

// Has to run before a manifest using "flag" is loaded, or loadManifest reports the recipe as
// unknown.
void registerFlagRecipes() { registerPicture("flag", {paintFlag, {"id"}, {}}); }

}  // namespace assetgen
