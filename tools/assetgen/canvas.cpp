// Cairo and Pango helpers.
#include "canvas.h"

#include <pango/pangocairo.h>

#include <cmath>

namespace assetgen {

// Thin helpers over Cairo and Pango that work on the context's current state. The shape functions
// append to the current path and paint nothing, so a caller builds a path, sets a colour or
// gradient, then fills, strokes or clips. The gradient functions replace the current source. Text
// is laid out by makeLayout, which measureText uses for sizes and drawText for fitting, shadow,
// outline and fill.
void setColour(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// The path survives, so the caller can clip to it or paint it again. The stroke lies over the
// fill, half its width inside the shape, and is left out for a zero width or a fully transparent
// line colour.
void fillPreserveStroke(cairo_t* cr, const Rgba& fill, const Rgba& line, double width) {
    setColour(cr, fill);
    cairo_fill_preserve(cr);
    if (width > 0 && line.a > 0) {
        setColour(cr, line);
        cairo_set_line_width(cr, width);
        cairo_stroke_preserve(cr);
    }
}

void fillStroke(cairo_t* cr, const Rgba& fill, const Rgba& line, double width) {
    fillPreserveStroke(cr, fill, line, width);
    cairo_new_path(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side so the corner arcs cannot overlap: a 20 x 10 box
    // asked for radius 8 gets 5.
    r = std::min(r, std::min(std::fabs(w), std::fabs(h)) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
    // Scaling by zero would make the matrix non-invertible and put the context into an error
    // state, so such an ellipse adds nothing to the path.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    // The path is not part of the saved state and stays. Undoing the scale here keeps a later
    // stroke from being stretched along with the ellipse.
    cairo_restore(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points, double rotDeg) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Outer and inner vertices alternate at steps of 180 / points degrees, 36 for five points.
        // With rotDeg 0 the first outer vertex is at (cx, cy - rOuter).
        const double a = (rotDeg - 90) * M_PI / 180 + i * M_PI / points;
        const double r = (i % 2 == 0) ? rOuter : rInner;
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void heartPath(cairo_t* cr, double cx, double cy, double s) {
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy + 0.45 * s);
    cairo_curve_to(cr, cx - 0.55 * s, cy + 0.05 * s, cx - 0.55 * s, cy - 0.45 * s, cx, cy - 0.2 * s);
    cairo_curve_to(cr, cx + 0.55 * s, cy - 0.45 * s, cx + 0.55 * s, cy + 0.05 * s, cx, cy + 0.45 * s);
    cairo_close_path(cr);
}

void polygonPath(cairo_t* cr, const std::vector<double>& xy) {
    cairo_new_sub_path(cr);
    // A trailing coordinate without a partner is ignored.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        if (i == 0)
            cairo_move_to(cr, xy[i], xy[i + 1]);
        else
            cairo_line_to(cr, xy[i], xy[i + 1]);
    }
    cairo_close_path(cr);
}

void setVerticalGradient(cairo_t* cr, double y0, double y1, const Rgba& top, const Rgba& bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so this one can be released.
    cairo_pattern_destroy(p);
}

void setRadialGradient(cairo_t* cr, double cx, double cy, double r, const Rgba& inner, const Rgba& outer) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void designWindow(cairo_t* cr, int w, int h, double cx, double cy, double sx, double sy) {
    // For a 200-pixel-wide picture with cx = 384 and sx = 2, playfield x 384 lands on pixel 100
    // and x 394 on pixel 105. The negative y scale turns y upwards.
    cairo_translate(cr, w / 2.0, h / 2.0);
    cairo_scale(cr, 1.0 / sx, -1.0 / sy);
    cairo_translate(cr, -cx, -cy);
}

namespace {

// The caller owns the returned layout and must release it with g_object_unref.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const TextStyle& s, double size) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, s.family.c_str());
    pango_font_description_set_weight(fd, s.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(fd, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

}  // namespace

void measureText(const std::string& text, const TextStyle& style, double& w, double& h) {
    // The surface is there just to give Pango a context. The result is the logical size, without
    // outline or shadow.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    PangoLayout* layout = makeLayout(cr, text, style, style.size);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    w = logical.width;
    h = logical.height;
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void drawText(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double y, double maxW,
              double maxH) {
    double dx = x, dy = y;
    // The anchor must be converted before the matrix is reset. From then on everything is in
    // device pixels, which removes any flip or scale from the glyphs.
    cairo_user_to_device(cr, &dx, &dy);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double size = style.size;
    PangoLayout* layout = makeLayout(cr, text, style, size);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    const double pad = style.outlineWidth;
    // Text 200 wide with a 5-pixel outline needs 210, so maxW = 105 gives 0.5. The outline shrinks
    // by the same factor below, which keeps the total within the limit.
    double fit = 1;
    if (maxW > 0 && logical.width + 2 * pad > maxW) fit = std::min(fit, maxW / (logical.width + 2 * pad));
    if (maxH > 0 && logical.height + 2 * pad > maxH) fit = std::min(fit, maxH / (logical.height + 2 * pad));
    if (fit < 1) {
        g_object_unref(layout);
        size *= fit;
        layout = makeLayout(cr, text, style, size);
        pango_layout_get_pixel_extents(layout, &ink, &logical);
    }
    const double ox = dx - logical.x - logical.width / 2.0;
    const double oy = dy - logical.y - logical.height / 2.0;
    const double ow = style.outlineWidth * (size / style.size);
    if (style.shadow.a > 0) {
        cairo_move_to(cr, ox + ow * 0.6 + 2, oy + ow * 0.6 + 3);
        pango_cairo_layout_path(cr, layout);
        setColour(cr, style.shadow);
        if (ow > 0) {
            // Half of a stroke falls inside the glyphs, so twice the outline width leaves ow
            // pixels outside.
            cairo_set_line_width(cr, ow * 2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(cr);
        }
        cairo_fill(cr);
    }
    cairo_move_to(cr, ox, oy);
    pango_cairo_layout_path(cr, layout);
    if (ow > 0 && style.outline.a > 0) {
        setColour(cr, style.outline);
        cairo_set_line_width(cr, ow * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    setColour(cr, style.fill);
    cairo_fill(cr);
    g_object_unref(layout);
    cairo_restore(cr);
}

}  // namespace assetgen
