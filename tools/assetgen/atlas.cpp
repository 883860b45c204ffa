// The atlas page of the title screen's skeleton girl. The region rectangles come from the
// hand-written atlas file (its name is the "atlas" parameter); each region is drawn by
// the part painter of its name at the place the skeleton's attachments expect it. The
// skeleton is built in world units with the feet at y = 0; its head is the close-up head
// scaled by kHead with the face centre at (0, 700).
#include <cmath>
#include <map>
#include <sstream>

#include "canvas.h"
#include "girl.h"
#include "recipes.h"

namespace assetgen {

namespace {

// Paints a whole atlas page, region by region, from the rectangles in a text atlas. paintAtlasPage
// reads the file, has parseAtlas turn it into Region records, and looks up each record's name in
// parts() for a world-space centre and a draw function. It then clips to the rectangle, maps that
// centre onto the rectangle's centre and calls the painter. Body parts draw directly in world
// units, while the hair, head and blink painters first call headSpace so that the close-up drawing
// code can be reused.
constexpr double kHead = 0.54;

struct Region {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
};

// Minimal reader of the text atlas: region name lines followed by "xy:" and "size:".
std::vector<Region> parseAtlas(const std::string& text, std::string& page) {
    std::vector<Region> out;
    std::istringstream in(text);
    std::string line;
    // Starting as true makes the first bare line the page name even with no blank line before it.
    // For the lines "p.png", "size: 64,64", "hair", "xy: 2, 4", the first sets page, the second is
    // skipped because cur is still null, the third opens a region and the fourth gives it x = 2, y
    // = 4.
    bool afterBlank = true;
    Region* cur = nullptr;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            afterBlank = true;
            continue;
        }
        line = line.substr(start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (afterBlank) {
                page = line;
                cur = nullptr;
            } else {
                out.push_back({line, 0, 0, 0, 0});
                // The pointer goes stale when a later push_back reallocates the vector, so it must
                // be taken again after each push, as here.
                cur = &out.back();
            }
            afterBlank = false;
            continue;
        }
        afterBlank = false;
        if (!cur) continue;
        const std::string key = line.substr(0, colon);
        int a = 0, b = 0;
        // A value that is not two integers, such as "false", is skipped. A region that gets no
        // size keeps 0 x 0, and paintAtlasPage then rejects it.
        if (std::sscanf(line.c_str() + colon + 1, " %d , %d", &a, &b) != 2) continue;
        if (key == "xy") cur->x = a, cur->y = b;
        else if (key == "size") cur->w = a, cur->h = b;
    }
    return out;
}

void skinLimb(cairo_t* cr, double x0, double y0, double x1, double y1, double w0, double w1) {
    // The outline pass covers the whole limb before the skin pass starts, so no outline shows
    // across the joints between segments. Each segment takes the width at its middle: from 26 to
    // 20 the first is 25.625 wide and the last 20.375.
    for (int pass = 0; pass < 2; ++pass) {
        const int n = 8;
        for (int i = 0; i < n; ++i) {
            const double t0 = static_cast<double>(i) / n, t1 = static_cast<double>(i + 1) / n;
            cairo_move_to(cr, x0 + (x1 - x0) * t0, y0 + (y1 - y0) * t0);
            cairo_line_to(cr, x0 + (x1 - x0) * t1, y0 + (y1 - y0) * t1);
            const double w = w0 + (w1 - w0) * (t0 + t1) / 2;
            setColour(cr, pass == 0 ? girl::outline() : girl::skin());
            cairo_set_line_width(cr, pass == 0 ? w + 5 : w);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
    }
}

// Parts in world units (y up).
void drawDress(cairo_t* cr) {
    const Rgba pink = parseColour("#ff6fae"), light = parseColour("#ffb6d8");
    // Neck, under the head's own neck so the two join whatever the head's sway.
    cairo_rectangle(cr, -22, 530, 44, 90);
    setColour(cr, girl::skin());
    cairo_fill(cr);
    // Bodice.
    cairo_move_to(cr, -62, 548);
    cairo_curve_to(cr, -40, 556, 40, 556, 62, 548);
    cairo_curve_to(cr, 58, 500, 44, 450, 42, 420);
    cairo_line_to(cr, -42, 420);
    cairo_curve_to(cr, -44, 450, -58, 500, -62, 548);
    cairo_close_path(cr);
    // With y up the larger y comes first, so the light colour is at the top of the bodice.
    setVerticalGradient(cr, 550, 420, light, pink);
    cairo_fill_preserve(cr);
    setColour(cr, parseColour("#c2477f"));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // Skirt.
    cairo_move_to(cr, -44, 424);
    cairo_curve_to(cr, -80, 380, -110, 340, -112, 305);
    cairo_curve_to(cr, -40, 290, 40, 290, 112, 305);
    cairo_curve_to(cr, 110, 340, 80, 380, 44, 424);
    cairo_close_path(cr);
    setVerticalGradient(cr, 424, 300, pink, parseColour("#e0448c"));
    cairo_fill_preserve(cr);
    setColour(cr, parseColour("#c2477f"));
    cairo_stroke(cr);
    for (int i = 0; i < 7; ++i) {
        starPath(cr, -80 + i * 27, 330 + (i % 2) * 30, 8, 3.5, 5, 0);
        setColour(cr, {1, 1, 1, 0.9});
        cairo_fill(cr);
    }
    // Drawn last: the 10-wide belt spans y 419 to 429 and hides the seam between the bodice, which
    // ends at 420, and the skirt, which starts at 424.
    cairo_move_to(cr, -44, 424);
    cairo_line_to(cr, 44, 424);
    setColour(cr, parseColour("#ffffff"));
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);
}

// side is -1 or 1 and mirrors the arm about x = 0. The sleeve comes after the limb so that it
// covers the limb's round shoulder end.
void drawArm(cairo_t* cr, double side) {
    const double sx = side * 78;
    skinLimb(cr, sx - side * 3, 540, sx + side * 8, 350, 26, 20);
    cairo_arc(cr, sx + side * 9, 338, 15, 0, 2 * M_PI);
    setColour(cr, girl::skin());
    cairo_fill_preserve(cr);
    setColour(cr, girl::outline());
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // Puff sleeve.
    ellipsePath(cr, sx - side * 4, 530, 26, 22);
    setColour(cr, parseColour("#ffb6d8"));
    cairo_fill_preserve(cr);
    setColour(cr, parseColour("#c2477f"));
    cairo_stroke(cr);
}

void drawLeg(cairo_t* cr, double side) {
    const double x = side * 32;
    skinLimb(cr, x, 300, x + side * 2, 40, 30, 22);
    ellipsePath(cr, x + side * 6, 26, 28, 16);
    setColour(cr, parseColour("#ffffff"));
    cairo_fill_preserve(cr);
    setColour(cr, parseColour("#c2477f"));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

// Close-up head parts in world units.
void headSpace(cairo_t* cr) {
    // Points go through these calls from last to first: the face centre moves to the origin, is
    // scaled, then lands at (0, 700). A point 100 units above the face centre ends up at y = 754.
    cairo_translate(cr, 0, 700);
    cairo_scale(cr, kHead, kHead);
    cairo_translate(cr, -girl::kFaceX, -girl::kFaceY);
}

struct PartDef {
    double cx, cy;  // region centre in world units
    // A plain function pointer, so the lambdas in parts() cannot capture anything.
    void (*draw)(cairo_t*, Rng&);
};

const std::map<std::string, PartDef>& parts() {
    static const std::map<std::string, PartDef> m{
        {"hair", {0, 727, [](cairo_t* cr, Rng& rng) { headSpace(cr); girl::hair(cr, 1, rng); girl::accessory(cr, 3); }}},
        {"head", {0, 699, [](cairo_t* cr, Rng&) {
                      headSpace(cr);
                      // Measured in close-up head units, because headSpace has already run. It
                      // cuts off the shoulders below y = 345, and paintAtlasPage's restore lifts
                      // the clip.
                      cairo_rectangle(cr, 0, 345, 768, 700);
                      cairo_clip(cr);
                      girl::character(cr, false, "top");
                  }}},
        {"blink", {0, 728, [](cairo_t* cr, Rng&) { headSpace(cr); girl::eyesClosed(cr); }}},
        {"body", {0, 470, [](cairo_t* cr, Rng&) { drawDress(cr); }}},
        {"arm_l", {-78, 440, [](cairo_t* cr, Rng&) { drawArm(cr, -1); }}},
        {"arm_r", {78, 440, [](cairo_t* cr, Rng&) { drawArm(cr, 1); }}},
        {"leg_l", {-32, 160, [](cairo_t* cr, Rng&) { drawLeg(cr, -1); }}},
        {"leg_r", {32, 160, [](cairo_t* cr, Rng&) { drawLeg(cr, 1); }}},
    };
    return m;
}

void paintAtlasPage(cairo_t* cr, const PaintCtx& c) {
    const std::string file = c.str("atlas");
    const auto text = readFile(c.assetsDir + "/" + file);
    if (!text) throw EntryError("cannot read " + file);
    std::string page;
    const auto regions = parseAtlas(*text, page);
    if (regions.empty()) throw EntryError(file + " has no regions");
    for (const Region& r : regions) {
        auto it = parts().find(r.name);
        if (it == parts().end()) throw EntryError("no painter for atlas region \"" + r.name + "\"");
        if (r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > c.w || r.y + r.h > c.h)
            throw EntryError("atlas region \"" + r.name + "\" lies outside the page");
        // Clip and transform belong to one region and must be undone before the next. For a 100 x
        // 200 region at (10, 20), "arm_r" has its centre (78, 440) at pixel (60, 120), and world y
        // 450 falls on pixel row 110.
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_clip(cr);
        // Region pixels -> world units (y up), region centre at the part's centre.
        cairo_translate(cr, r.x + r.w / 2.0, r.y + r.h / 2.0);
        cairo_scale(cr, 1, -1);
        cairo_translate(cr, -it->second.cx, -it->second.cy);
        it->second.draw(cr, *c.rng);
        cairo_restore(cr);
    }
}

}  // namespace

void registerAtlasRecipes() { registerPicture("atlas_page", {paintAtlasPage, {"atlas"}, {"atlas"}}); }

}  // namespace assetgen
