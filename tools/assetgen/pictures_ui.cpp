// Interface pictures: glossy buttons with icons, panels and boxes, overlays, hidden hit
// areas, particle textures, scroll bars, title lettering, guide arrows and markers.
#include <cmath>

#include "canvas.h"
#include "recipes.h"

namespace assetgen {

namespace {

// Icons are drawn in pixel space (y down) inside a circle of radius r around (cx, cy).
void drawIcon(cairo_t* cr, const std::string& icon, double cx, double cy, double r, const Rgba& col) {
    // Moves the origin to the icon's centre and scales by r, so the coordinates below are
    // fractions of r: 0.62 with r = 50 lands 31 pixels from the centre. The restore at the end
    // drops this transform together with the colour, caps and joins. A name that matches no branch
    // draws no shape and raises no error.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, r, r);
    setColour(cr, col);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Widths are in the scaled space too, so 0.28 with r = 50 gives a 14 pixel line. cairo_stroke
    // also clears the path, so whatever follows starts a new shape with no link to the last one.
    auto strokeW = [&](double w) {
        cairo_set_line_width(cr, w);
        cairo_stroke(cr);
    };
    if (icon == "play") {
        polygonPath(cr, {-0.38, -0.62, 0.62, 0, -0.38, 0.62});
        cairo_fill(cr);
    } else if (icon == "next" || icon == "prev" || icon == "up" || icon == "down") {
        // One right-pointing arrow serves four directions. With y down a positive angle turns
        // clockwise on screen, so pi/2 swings the tip from (0.65, 0) to (0, 0.65), which is down.
        const double rot = icon == "next" ? 0 : icon == "prev" ? M_PI : icon == "up" ? -M_PI / 2 : M_PI / 2;
        cairo_rotate(cr, rot);
        polygonPath(cr, {-0.55, -0.28, 0.05, -0.28, 0.05, -0.62, 0.65, 0, 0.05, 0.62, 0.05, 0.28, -0.55, 0.28});
        cairo_fill(cr);
    } else if (icon == "chevron_left" || icon == "chevron_right" || icon == "chevron_up" || icon == "chevron_down") {
        const double rot = icon == "chevron_right" ? 0 : icon == "chevron_left" ? M_PI : icon == "chevron_up" ? -M_PI / 2 : M_PI / 2;
        cairo_rotate(cr, rot);
        cairo_move_to(cr, -0.25, -0.55);
        cairo_line_to(cr, 0.35, 0);
        cairo_line_to(cr, -0.25, 0.55);
        strokeW(0.28);
    } else if (icon == "back") {
        // The curve ends at (-0.35, -0.3), inside the triangle filled next, so the arrow head
        // hides the end of the line.
        cairo_move_to(cr, 0.55, 0.45);
        cairo_curve_to(cr, 0.55, -0.2, 0.1, -0.35, -0.35, -0.3);
        strokeW(0.24);
        polygonPath(cr, {-0.65, -0.3, -0.2, -0.68, -0.2, 0.08});
        cairo_fill(cr);
    } else if (icon == "music" || icon == "music_off") {
        ellipsePath(cr, -0.3, 0.42, 0.24, 0.18);
        ellipsePath(cr, 0.38, 0.28, 0.24, 0.18);
        cairo_fill(cr);
        // The stems stand at x = -0.08 and 0.6, just inside the right edges of the note heads at
        // -0.06 and 0.62, so heads and stems join without a gap.
        cairo_move_to(cr, -0.08, 0.42);
        cairo_line_to(cr, -0.08, -0.52);
        cairo_line_to(cr, 0.6, -0.66);
        cairo_line_to(cr, 0.6, 0.28);
        strokeW(0.13);
        cairo_move_to(cr, -0.08, -0.3);
        cairo_line_to(cr, 0.6, -0.44);
        strokeW(0.16);
    } else if (icon == "mic" || icon == "mic_off") {
        roundedRect(cr, -0.22, -0.7, 0.44, 0.85, 0.22);
        cairo_fill(cr);
        // With y down, 0 to pi runs through the lower half. The lowest point is -0.05 + 0.42 =
        // 0.37, exactly where the stand below begins.
        cairo_arc(cr, 0, -0.05, 0.42, 0, M_PI);
        strokeW(0.12);
        cairo_move_to(cr, 0, 0.37);
        cairo_line_to(cr, 0, 0.62);
        cairo_move_to(cr, -0.3, 0.64);
        cairo_line_to(cr, 0.3, 0.64);
        strokeW(0.12);
    } else if (icon == "speaker" || icon == "speaker_off") {
        polygonPath(cr, {-0.62, -0.22, -0.3, -0.22, 0.08, -0.58, 0.08, 0.58, -0.3, 0.22, -0.62, 0.22});
        cairo_fill(cr);
        // 0.8 radians is about 46 degrees either side of the x axis, so the waves open to the
        // right. Each is stroked by itself because a second arc on the same path would be tied to
        // the first by a straight line.
        cairo_arc(cr, 0.1, 0, 0.32, -0.8, 0.8);
        strokeW(0.1);
        cairo_arc(cr, 0.1, 0, 0.55, -0.8, 0.8);
        strokeW(0.1);
    } else if (icon == "globe") {
        cairo_arc(cr, 0, 0, 0.62, 0, 2 * M_PI);
        strokeW(0.1);
        ellipsePath(cr, 0, 0, 0.26, 0.62);
        strokeW(0.08);
        cairo_move_to(cr, -0.62, 0);
        cairo_line_to(cr, 0.62, 0);
        // At y = 0.32 the circle of radius 0.62 is about 0.53 wide on either side, so lines ending
        // at 0.52 meet it without sticking out.
        cairo_move_to(cr, -0.52, -0.32);
        cairo_line_to(cr, 0.52, -0.32);
        cairo_move_to(cr, -0.52, 0.32);
        cairo_line_to(cr, 0.52, 0.32);
        strokeW(0.08);
    } else if (icon == "gear") {
        cairo_new_path(cr);
        // Sixteen steps of 22.5 degrees alternate between radius 0.66 and 0.5, which makes eight
        // teeth. Each step adds two points 11.25 degrees either side of its angle, giving flat
        // tops and radial flanks. The first cairo_line_to acts as a move because the path is
        // empty.
        for (int i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8;
            const double rr = (i % 2 == 0) ? 0.66 : 0.5;
            const double a0 = a - M_PI / 16, a1 = a + M_PI / 16;
            cairo_line_to(cr, rr * std::cos(a0), rr * std::sin(a0));
            cairo_line_to(cr, rr * std::cos(a1), rr * std::sin(a1));
        }
        cairo_close_path(cr);
        cairo_new_sub_path(cr);
        // The hole runs against the direction of the outline, so under cairo's default winding
        // rule the two cancel and the middle stays empty. The new sub-path before it keeps a line
        // from being drawn from the rim to the hole.
        cairo_arc_negative(cr, 0, 0, 0.2, 2 * M_PI, 0);
        cairo_fill(cr);
    } else if (icon == "home") {
        // The door is a notch in the outline, from x = -0.12 to 0.12 and y = 0.2 to 0.6, so no
        // separate hole has to be cut.
        polygonPath(cr, {0, -0.66, 0.66, -0.05, 0.45, -0.05, 0.45, 0.6, 0.12, 0.6, 0.12, 0.2, -0.12, 0.2, -0.12, 0.6,
                         -0.45, 0.6, -0.45, -0.05, -0.66, -0.05});
        cairo_fill(cr);
    } else if (icon == "share") {
        // Each dot is filled before the next arc is added; left on one path, the arcs would be
        // joined by straight lines and fill as one blob.
        cairo_arc(cr, 0.4, -0.42, 0.17, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, 0.4, 0.42, 0.17, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, -0.42, 0, 0.17, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, 0.4, -0.42);
        cairo_line_to(cr, -0.42, 0);
        cairo_line_to(cr, 0.4, 0.42);
        strokeW(0.11);
    } else if (icon == "close") {
        cairo_move_to(cr, -0.42, -0.42);
        cairo_line_to(cr, 0.42, 0.42);
        cairo_move_to(cr, 0.42, -0.42);
        cairo_line_to(cr, -0.42, 0.42);
        strokeW(0.26);
    } else if (icon == "check") {
        cairo_move_to(cr, -0.5, 0.02);
        cairo_line_to(cr, -0.12, 0.4);
        cairo_line_to(cr, 0.55, -0.38);
        strokeW(0.24);
    } else if (icon == "camera") {
        roundedRect(cr, -0.66, -0.36, 1.32, 0.9, 0.16);
        cairo_fill(cr);
        roundedRect(cr, -0.26, -0.56, 0.52, 0.3, 0.08);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_arc(cr, 0, 0.09, 0.27, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_arc(cr, 0, 0.09, 0.16, 0, 2 * M_PI);
        cairo_fill(cr);
    } else if (icon == "grid") {
        // Tiles start at -0.58 and 0.06 and are 0.52 wide, so they end at -0.06 and 0.58: the
        // block is centred with a gap of 0.12.
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) roundedRect(cr, -0.58 + i * 0.64, -0.58 + j * 0.64, 0.52, 0.52, 0.1);
        cairo_fill(cr);
    } else if (icon == "star") {
        starPath(cr, 0, 0.04, 0.7, 0.3, 5, 0);
        cairo_fill(cr);
    } else if (icon == "heart") {
        heartPath(cr, 0, 0.05, 1.4);
        cairo_fill(cr);
    } else if (icon == "none") {
        cairo_arc(cr, 0, 0, 0.55, 0, 2 * M_PI);
        strokeW(0.16);
        // The slash ends at a distance of about 0.55 from the centre (0.39 times the square root
        // of 2), which is the ring's own radius.
        cairo_move_to(cr, -0.39, 0.39);
        cairo_line_to(cr, 0.39, -0.39);
        strokeW(0.16);
    } else if (icon == "dress") {
        polygonPath(cr, {-0.18, -0.65, 0.18, -0.65, 0.26, -0.2, 0.6, 0.62, -0.6, 0.62, -0.26, -0.2});
        cairo_fill(cr);
    }
    // The "_off" icons share a branch with their plain forms above; the suffix adds a slash on
    // top. It has its own red and ignores col. The length test keeps the subtraction from wrapping
    // on names shorter than the suffix.
    if (icon.size() > 4 && icon.compare(icon.size() - 4, 4, "_off") == 0) {
        cairo_set_source_rgba(cr, 0.85, 0.1, 0.12, 1);
        cairo_move_to(cr, -0.62, -0.62);
        cairo_line_to(cr, 0.62, 0.62);
        strokeW(0.2);
    }
    cairo_restore(cr);
}

// A glossy button filling the picture: circle, rounded square or pill.
void paintButton(cairo_t* cr, const PaintCtx& c) {
    const std::string shape = c.str("shape", "circle");
    const Rgba fill = c.colour("fill", "#ff6fa8");
    const Rgba rim = c.colour("rim", "#ffffff");
    const Rgba iconCol = c.colour("iconColour", "#ffffff");
    const double w = c.w, h = c.h, m = std::min(w, h);
    // The margin leaves room for the shadow, which drops by 0.035 of the short side. With m = 200
    // the inset is 12 and the shadow moves 7, so it ends 5 pixels above the picture's lower edge.
    const double inset = m * 0.06;
    // Builds the button's contour, widened by grow on each side or narrowed when grow is negative,
    // so that rim and body stay concentric. "circle" becomes an ellipse if the picture is not
    // square, and a shape name other than "circle" or "pill" gets the rounded square.
    auto outline = [&](double grow) {
        if (shape == "circle")
            ellipsePath(cr, w / 2, h / 2, w / 2 - inset + grow, h / 2 - inset + grow);
        else
            roundedRect(cr, inset - grow, inset - grow, w - 2 * (inset - grow), h - 2 * (inset - grow),
                        shape == "pill" ? m / 2 : m * 0.24);
    };
    // Shadow, rim, body, gloss.
    cairo_save(cr);
    // The shift must come before the outline is built, since cairo converts points with the
    // transform in force when they are added.
    cairo_translate(cr, 0, m * 0.035);
    outline(0);
    setColour(cr, {0, 0, 0, 0.28});
    cairo_fill(cr);
    cairo_restore(cr);
    outline(0);
    setColour(cr, rim);
    cairo_fill(cr);
    // The body is smaller than the rim by 0.055 of the short side, 11 pixels at m = 200. That
    // difference is the visible rim.
    outline(-m * 0.055);
    setVerticalGradient(cr, inset, h - inset, lighter(fill, 0.25), darker(fill, 0.18));
    cairo_fill(cr);
    // The gloss ellipse spans y = 0 to 0.4h and so reaches above the body. Clipping to the body's
    // outline keeps it off the rim, and the restore is what removes the clip before icon and text
    // are drawn.
    cairo_save(cr);
    outline(-m * 0.055);
    cairo_clip(cr);
    ellipsePath(cr, w / 2, h * 0.2, w * 0.42, h * 0.2);
    setColour(cr, {1, 1, 1, 0.28});
    cairo_fill(cr);
    cairo_restore(cr);
    const std::string icon = c.str("icon", "");
    const std::string text = c.str("text", "");
    if (!icon.empty()) {
        const double ir = m * c.num("iconScale", 0.36);
        // An icon alone sits in the middle; with text it moves up to 0.4h and the text goes to
        // 0.78h. Text alone is also centred.
        const double cy = text.empty() ? h / 2 : h * 0.4;
        cairo_save(cr);
        // The icon is drawn twice: first a faint black copy, lowered by 2% of the short side, then
        // the coloured one over it.
        cairo_translate(cr, 0, m * 0.02);
        drawIcon(cr, icon, w / 2, cy, ir, {0, 0, 0, 0.25});
        cairo_restore(cr);
        drawIcon(cr, icon, w / 2, cy, ir, iconCol);
    }
    if (!text.empty()) {
        TextStyle ts;
        ts.size = c.num("textSize", m * 0.26);
        ts.fill = c.colour("textColour", "#ffffff");
        // The outline is a darker tone of the button's own fill, so it follows whatever fill
        // colour the recipe gives.
        ts.outline = darker(fill, 0.45);
        ts.outlineWidth = ts.size * 0.08;
        drawText(cr, text, ts, w / 2, icon.empty() ? h / 2 : h * 0.78, w * 0.86, h * 0.5);
    }
}

// A framed box: popup boxes, item panels, category strips.
void paintPanel(cairo_t* cr, const PaintCtx& c) {
    const Rgba fill = c.colour("fill", "#fff3fa");
    const Rgba border = c.colour("border", "#ff7eb6");
    const double radius = c.num("radius", 28);
    const double bw = c.num("borderWidth", 8);
    double x = c.num("x", 0), y = c.num("y", 0);
    // Without an explicit size the box runs from (x, y) to the picture's right and bottom edges.
    double w = c.num("width", c.w - x), h = c.num("height", c.h - y);
    const double shadow = c.num("shadow", 6);
    // A stroke lies half on each side of its path, so the box is inset by bw / 2 to put the
    // border's outer edge at x and y. The height also gives up the shadow offset. With y = 0, h =
    // 200 and the defaults, the body path runs from 4 to 190, the border reaches 194 and the
    // shadow 196, all inside the box.
    roundedRect(cr, x + bw / 2, y + bw / 2 + shadow, w - bw, h - bw - shadow, radius);
    setColour(cr, {0, 0, 0, 0.22});
    cairo_fill(cr);
    roundedRect(cr, x + bw / 2, y + bw / 2, w - bw, h - bw - shadow, radius);
    setVerticalGradient(cr, y, y + h, lighter(fill, 0.3), fill);
    // The path is kept so that the border follows exactly the same contour; the border then covers
    // the outer half-width of the fill.
    cairo_fill_preserve(cr);
    setColour(cr, border);
    cairo_set_line_width(cr, bw);
    cairo_stroke(cr);
    const std::string pattern = c.str("pattern", "");
    if (pattern == "dots") {
        cairo_save(cr);
        // The dot rows run on to the box's full width and height, so they are clipped to the area
        // inside the border.
        roundedRect(cr, x + bw, y + bw, w - 2 * bw, h - 2 * bw - shadow, radius * 0.8);
        cairo_clip(cr);
        setColour(cr, withAlpha(border, 0.14));
        // Rows are 36 apart and odd rows shift by half a step. Rows at offsets 24, 60 and 96 give
        // 24/36, 60/36 and 96/36, cut to 0, 1 and 2, so the second one moves right by 18.
        for (double yy = y + 24; yy < y + h; yy += 36)
            for (double xx = x + 24 + (static_cast<int>((yy - y) / 36) % 2) * 18; xx < x + w; xx += 36) {
                cairo_arc(cr, xx, yy, 5, 0, 2 * M_PI);
                cairo_fill(cr);
            }
        cairo_restore(cr);
    } else if (pattern == "shelf") {
        // A shelf line where items stand.
        setColour(cr, withAlpha(border, 0.35));
        roundedRect(cr, x + bw * 2, y + h * c.num("shelfAt", 0.5), w - 4 * bw, 10, 5);
        cairo_fill(cr);
    }
    // A soft inner highlight along the top edge.
    roundedRect(cr, x + bw * 1.5, y + bw * 1.5, w - 3 * bw, std::min(40.0, h / 5), radius * 0.6);
    setColour(cr, {1, 1, 1, 0.35});
    cairo_fill(cr);
}

// cairo_paint needs no path and covers the whole surface, so the picture's size plays no part. A
// translucent colour gives an evenly translucent picture.
void paintFill(cairo_t* cr, const PaintCtx& c) {
    setColour(cr, c.colour("colour", "#000000"));
    cairo_paint(cr);
}

// Invisible hit area: a barely visible rounded patch of the picture's size.
void paintHidden(cairo_t* cr, const PaintCtx& c) {
    roundedRect(cr, 0, 0, c.w, c.h, std::min(c.w, c.h) * 0.2);
    // The default's last two digits are an alpha of 4 out of 255, about 1.6%: hardly seen, yet not
    // zero, so the patch still has covered pixels.
    setColour(cr, c.colour("colour", "#ffffff04"));
    cairo_fill(cr);
}

// Particle textures: white so that the emitter's colours tint them.
void paintParticle(cairo_t* cr, const PaintCtx& c) {
    const std::string shape = c.str("shape");
    // r is half the short side, so shapes sized by r keep their proportions in a picture that is
    // not square.
    const double w = c.w, h = c.h, r = std::min(w, h) / 2;
    const double cx = w / 2, cy = h / 2;
    if (shape == "soft") {
        // The alpha falls to zero at r, where the nearest picture edge lies, so the glow has no
        // visible cut there.
        setRadialGradient(cr, cx, cy, r, {1, 1, 1, 1}, {1, 1, 1, 0});
        cairo_paint(cr);
    } else if (shape == "star") {
        // A weaker glow goes under the solid star and shows between its points and beyond their
        // tips at 0.85r.
        setRadialGradient(cr, cx, cy, r, {1, 1, 1, 0.6}, {1, 1, 1, 0});
        cairo_paint(cr);
        starPath(cr, cx, cy, r * 0.85, r * 0.38, 5, 0);
        setColour(cr, {1, 1, 1, 1});
        cairo_fill(cr);
    } else if (shape == "spark") {
        setRadialGradient(cr, cx, cy, r * 0.5, {1, 1, 1, 1}, {1, 1, 1, 0});
        cairo_paint(cr);
        // An inner radius of only 0.16r against r pinches the four points into thin rays; the
        // small glow beneath softens the centre.
        starPath(cr, cx, cy, r, r * 0.16, 4, 0);
        setColour(cr, {1, 1, 1, 1});
        cairo_fill(cr);
    } else if (shape == "bubble") {
        cairo_arc(cr, cx, cy, r * 0.86, 0, 2 * M_PI);
        // The fill is nearly clear in the middle and denser towards the rim, which makes the disc
        // read as hollow. The path is kept for the rim line, whose outer edge lies at 0.86r +
        // 0.05r = 0.91r.
        setRadialGradient(cr, cx, cy, r * 0.86, {1, 1, 1, 0.08}, {1, 1, 1, 0.55});
        cairo_fill_preserve(cr);
        setColour(cr, {1, 1, 1, 0.95});
        cairo_set_line_width(cr, r * 0.1);
        cairo_stroke(cr);
        ellipsePath(cr, cx - r * 0.32, cy - r * 0.34, r * 0.22, r * 0.14);
        setColour(cr, {1, 1, 1, 1});
        cairo_fill(cr);
    } else if (shape == "smoke") {
        Rng& rng = *c.rng;
        // Seven faint puffs overlap into an uneven cloud. A centre moves by at most 0.3r along
        // each axis and a puff reaches 0.6r, so the cloud stays within 0.9r of the middle. Each
        // puff takes two numbers from the shared generator, x first; changing the count or order
        // changes the picture.
        for (int i = 0; i < 7; ++i) {
            const double px = cx + rng.range(-0.3, 0.3) * r, py = cy + rng.range(-0.3, 0.3) * r;
            setRadialGradient(cr, px, py, r * 0.6, {1, 1, 1, 0.45}, {1, 1, 1, 0});
            cairo_arc(cr, px, py, r * 0.6, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    } else if (shape == "heart") {
        heartPath(cr, cx, cy + r * 0.05, r * 1.8);
        setColour(cr, {1, 1, 1, 1});
        cairo_fill(cr);
    } else if (shape == "confetti") {
        roundedRect(cr, w * 0.1, h * 0.2, w * 0.8, h * 0.6, 2);
        setColour(cr, {1, 1, 1, 1});
        cairo_fill(cr);
    } else if (shape == "drop") {
        cairo_move_to(cr, cx, h * 0.05);
        // The right side ends at (0.9w, 0.68h), which is where the arc starts, and the arc ends at
        // 0.1w, where the left side starts. Moving one of these points without the others adds a
        // straight step to the contour.
        cairo_curve_to(cr, cx + w * 0.1, h * 0.3, w * 0.9, h * 0.55, w * 0.9, h * 0.68);
        cairo_arc(cr, cx, h * 0.68, w * 0.4, 0, M_PI);
        cairo_curve_to(cr, w * 0.1, h * 0.55, cx - w * 0.1, h * 0.3, cx, h * 0.05);
        cairo_close_path(cr);
        setColour(cr, {1, 1, 1, 0.9});
        cairo_fill(cr);
    } else if (shape == "ring") {
        cairo_arc(cr, cx, cy, r * 0.75, 0, 2 * M_PI);
        setColour(cr, {1, 1, 1, 1});
        // The line is centred on 0.75r, so the ring covers 0.64r to 0.86r.
        cairo_set_line_width(cr, r * 0.22);
        cairo_stroke(cr);
    } else if (shape == "flower") {
        setColour(cr, {1, 1, 1, 1});
        // Petals sit 72 degrees apart. Neighbours overlap, but with radius 0.38r at distance 0.45r
        // they stop 0.07r short of the middle and leave a small open eye.
        for (int i = 0; i < 5; ++i) {
            const double a = i * 2 * M_PI / 5;
            cairo_arc(cr, cx + std::cos(a) * r * 0.45, cy + std::sin(a) * r * 0.45, r * 0.38, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    } else {
        // A misspelt shape stops the entry with an error instead of yielding an empty texture.
        throw EntryError("unknown particle shape \"" + shape + "\"");
    }
}

// Nine-slice scroll bar: a rounded bar along its long side.
void paintScrollbar(cairo_t* cr, const PaintCtx& c) {
    const Rgba col = c.colour("colour", "#ff5fa0");
    const double m = std::min(c.w, c.h);
    // The one pixel inset holds the outer half of the 1.5 pixel line. The radius is half of the
    // remaining short side, so the ends are full half circles: a 20 by 100 bar becomes 18 wide
    // with radius 9.
    roundedRect(cr, 1, 1, c.w - 2, c.h - 2, m / 2 - 1);
    setColour(cr, col);
    cairo_fill_preserve(cr);
    setColour(cr, {1, 1, 1, 0.8});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// Title lettering: one or more lines of text, gradient fill, thick outline, optional
// cloud-shaped plaque behind.
void paintTitle(cairo_t* cr, const PaintCtx& c) {
    std::vector<std::string> lines;
    // The list is checked in full before drawing starts, so a bad entry throws with nothing
    // painted. An empty list passes: the plaque may still appear, but no text does.
    if (!c.look->contains("lines") || !(*c.look)["lines"].is_array()) throw EntryError("missing parameter \"lines\"");
    for (const auto& l : (*c.look)["lines"]) {
        if (!l.is_string()) throw EntryError("\"lines\" holds a non-string");
        lines.push_back(l.get<std::string>());
    }
    if (c.flag("plaque", false)) {
        const Rgba pc = c.colour("plaqueColour", "#ffffff");
        const double w = c.w, h = c.h;
        cairo_new_path(cr);
        Rng& rng = *c.rng;
        // Cloud: overlapping circles around an ellipse.
        for (int i = 0; i < 14; ++i) {
            const double a = i * 2 * M_PI / 14;
            const double px = w / 2 + std::cos(a) * w * 0.36, py = h / 2 + std::sin(a) * h * 0.3;
            // Without a new sub-path cairo would link each circle to the one before with a
            // straight line.
            cairo_new_sub_path(cr);
            cairo_arc(cr, px, py, std::min(w, h) * rng.range(0.16, 0.2), 0, 2 * M_PI);
        }
        ellipsePath(cr, w / 2, h / 2, w * 0.4, h * 0.34);
        // Border first, then the fill over it: only the cloud's outer edge keeps a line.
        cairo_path_t* cloud = cairo_copy_path(cr);
        cairo_save(cr);
        cairo_translate(cr, 0, 6);
        setColour(cr, {0, 0, 0, 0.18});
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_append_path(cr, cloud);
        setColour(cr, c.colour("plaqueBorder", "#ff9ccc"));
        // Half of the 10 pixel line falls inside the cloud and is covered by the fill, as are the
        // arcs where circles overlap. About 5 pixels remain visible outside.
        cairo_set_line_width(cr, 10);
        cairo_stroke(cr);
        cairo_append_path(cr, cloud);
        setColour(cr, pc);
        cairo_fill(cr);
        cairo_path_destroy(cloud);
        // A few stars around.
        for (int i = 0; i < 6; ++i) {
            // Even stars go near the bottom at 0.9h and odd ones near the top at 0.1h, each up to
            // 8 pixels off that height.
            starPath(cr, rng.range(0.08, 0.92) * w, (i % 2 ? 0.1 : 0.9) * h + rng.range(-8, 8), 14, 6, 5, rng.range(0, 70));
            setColour(cr, parseColour("#ffd84a"));
            cairo_fill(cr);
        }
    }
    // The extra 0.6 of a line leaves space above and below. Two lines in a height of 260 get size
    // 100 and spacing 110; top is 130 - 55 = 75, so the lines sit at 75 and 185, evenly about the
    // middle.
    const double size = c.num("textSize", c.h / (lines.size() + 0.6));
    const double lineH = c.num("lineHeight", size * 1.1);
    const double top = c.h / 2.0 - lineH * (lines.size() - 1) / 2.0;
    for (size_t i = 0; i < lines.size(); ++i) {
        TextStyle ts;
        ts.family = c.str("font", "Noto Sans");
        ts.size = size;
        // Lines alternate between two colours, starting with "colour"; a one-line title never
        // reads "colour2".
        ts.fill = c.colour(i % 2 == 0 ? "colour" : "colour2", i % 2 == 0 ? "#ff3f8e" : "#8a4dff");
        ts.outline = c.colour("outline", "#ffffff");
        ts.outlineWidth = size * c.num("outlineFrac", 0.1);
        ts.shadow = c.colour("shadow", "#00000055");
        drawText(cr, lines[i], ts, c.w / 2.0, top + i * lineH, c.w * 0.94, lineH * 1.2);
    }
}

// Stroke guide of the hair scene: a broad downward arrow. "outline" draws the empty
// arrow, "fill" the colour that the progress bar reveals from the top.
void paintGuideArrow(cairo_t* cr, const PaintCtx& c) {
    const bool fill = c.str("mode", "outline") == "fill";
    const double w = c.w, h = c.h;
    const double shaft = w * 0.34, head = h * 0.3;
    // Both modes share this path, so a filled arrow laid over an outline of the same size matches
    // it point for point. For 100 by 300 the shaft spans x = 33 to 67 and the head starts at y =
    // 210. The 6 pixel margin holds the outer half of the 5 pixel line.
    auto path = [&]() {
        polygonPath(cr, {w / 2 - shaft / 2, 6, w / 2 + shaft / 2, 6, w / 2 + shaft / 2, h - head, w - 6, h - head,
                         w / 2, h - 6, 6, h - head, w / 2 - shaft / 2, h - head});
    };
    path();
    if (fill) {
        setVerticalGradient(cr, 0, h, parseColour("#fff27a"), parseColour("#ff9a2e"));
        cairo_fill(cr);
    } else {
        setColour(cr, {1, 1, 1, 0.35});
        cairo_fill_preserve(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        setColour(cr, {1, 1, 1, 0.95});
        cairo_set_line_width(cr, 5);
        // Round joins keep the corners within 2.5 pixels of the path; mitred ones would push the
        // sharp tips further towards the picture's edge.
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
}

// Pulsing marker ring: shows where a pimple or a stray hair is.
void paintMarker(cairo_t* cr, const PaintCtx& c) {
    // The 4 pixel margin holds the outer half of the 7 pixel ring.
    const double cx = c.w / 2.0, cy = c.h / 2.0, r = std::min(c.w, c.h) / 2.0 - 4;
    const Rgba col = c.colour("colour", "#ffe34d");
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColour(cr, {1, 1, 1, 0.9});
    cairo_set_line_width(cr, 7);
    cairo_stroke(cr);
    // The stroke used up the first circle, so it is built again. The coloured line is 4 wide over
    // 7, leaving 1.5 pixels of white on each side and white in the 6 pixel gaps between dashes,
    // which helps it stand out on light and dark ground.
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColour(cr, col);
    cairo_set_line_width(cr, 4);
    const double dash[2] = {10, 6};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    // The dash pattern belongs to the context and would otherwise carry over to later strokes.
    cairo_set_dash(cr, nullptr, 0, 0);
}

// The maker's splash: a soft gradient with the maker's round logo and name.
void paintSplash(cairo_t* cr, const PaintCtx& c) {
    setVerticalGradient(cr, 0, c.h, parseColour("#ffe3f1"), parseColour("#c9e6ff"));
    cairo_paint(cr);
    const double cx = c.w / 2.0, cy = c.h * 0.44;
    // Logo and lettering have fixed pixel sizes while their positions follow the picture's size,
    // so a much smaller picture would need new sizes here.
    cairo_arc(cr, cx, cy, 150, 0, 2 * M_PI);
    // The gradient's centre lies up and to the left of the disc's, which makes the flat circle
    // look like a lit ball.
    setRadialGradient(cr, cx - 40, cy - 50, 200, parseColour("#ff9fcf"), parseColour("#d94a95"));
    cairo_fill(cr);
    starPath(cr, cx, cy, 105, 45, 5, 0);
    setColour(cr, {1, 1, 1, 0.95});
    cairo_fill(cr);
    TextStyle ts;
    ts.size = 86;
    ts.fill = parseColour("#d94a95");
    ts.outline = {1, 1, 1, 1};
    ts.outlineWidth = 7;
    drawText(cr, c.str("text", "corvanta"), ts, cx, c.h * 0.68, c.w * 0.9, 140);
    TextStyle sub;
    sub.size = 30;
    sub.bold = false;
    sub.fill = parseColour("#7a5a8a");
    drawText(cr, c.str("subtitle", "games for little stars"), sub, cx, c.h * 0.76, c.w * 0.9, 60);
}

}  // namespace

// The painters are local to this source file, so they can be reached by name only after this has
// run. The listed keys are ones the painters read; renaming a key in a painter means changing it
// here as well.
void registerUiRecipes() {
    registerPicture("button", {paintButton, {"fill"}, {}});
    registerPicture("panel", {paintPanel, {"fill", "border"}, {}});
    registerPicture("fill", {paintFill, {"colour"}, {}});
    registerPicture("hidden", {paintHidden, {}, {}});
    registerPicture("particle", {paintParticle, {"shape"}, {}});
    registerPicture("scrollbar", {paintScrollbar, {"colour"}, {}});
    registerPicture("title", {paintTitle, {"lines"}, {}});
    registerPicture("guide_arrow", {paintGuideArrow, {"mode"}, {}});
    registerPicture("marker", {paintMarker, {}, {}});
    registerPicture("splash", {paintSplash, {}, {}});
}

}  // namespace assetgen
