// Picture recipes of the girl: "girl" (one or more layers of the girl drawn in playfield
// coordinates inside the sprite's window), "hair_frame" (a frame of the hair-styling
// scene), "thumb" (an item thumbnail), "hair_tile" (a hair-style card), "app_icon" (the
// game's icon).
#include <cmath>

#include "canvas.h"
#include "girl.h"
#include "recipes.h"
#include "scenes.h"

namespace assetgen {

namespace {

using namespace girl;

// The layer's own "item" wins over the one at the top of the recipe, so several layers can share
// one number while a single layer still differs. With neither present the result is 0. A layer
// value such as 1.5 or "2" raises EntryError instead of being rounded or parsed.
int itemOf(const json& layer, const PaintCtx& c) {
    if (layer.contains("item")) {
        if (!layer["item"].is_number_integer()) throw EntryError("\"item\" is not a whole number");
        return layer["item"].get<int>();
    }
    return c.integer("item", 0);
}

// A missing key gives def, but a key that is present with the wrong type is an error, so a
// mistyped recipe value is reported instead of quietly drawing the default.
std::string strOf(const json& layer, const char* key, const std::string& def) {
    if (!layer.contains(key)) return def;
    if (!layer[key].is_string()) throw EntryError(std::string("\"") + key + "\" is not a string");
    return layer[key].get<std::string>();
}

int intOf(const json& layer, const char* key, int def) {
    if (!layer.contains(key)) return def;
    if (!layer[key].is_number_integer()) throw EntryError(std::string("\"") + key + "\" is not a whole number");
    return layer[key].get<int>();
}

// This list has to match the branches of headLayer. A name listed here without a branch there
// would draw nothing and raise no error, and a branch whose name is not listed is never reached,
// because drawLayers rejects the part first.
bool isHeadPart(const std::string& p) {
    return p == "character" || p == "eye_whites" || p == "eyeballs" || p == "eyes_open" || p == "eyes_closed" ||
           p == "lashes" || p == "eye_shadow" || p == "lips" || p == "blush" || p == "hair" || p == "accessory" ||
           p == "towel" || p == "mask" || p == "dirt" || p == "styled_hair";
}

// One layer in close-up head units (the caller has set the head placement).
void headLayer(cairo_t* cr, const json& layer, const PaintCtx& c, const std::string& part, int item) {
    if (part == "character") {
        // "holes" asks character for eye openings, "skin" paints closed eyes over a face without
        // openings, and another value gives the face without either. The closed eyes must follow
        // character, which would otherwise cover them.
        const std::string eyes = strOf(layer, "eyes", "holes");
        character(cr, eyes == "holes", strOf(layer, "clothes", "top"));
        if (eyes == "skin") eyesClosed(cr);
    } else if (part == "eye_whites") eyeWhites(cr, intOf(layer, "side", 0));
    else if (part == "eyeballs") eyeballs(cr, item);
    else if (part == "eyes_open") eyesOpen(cr, item);
    else if (part == "eyes_closed") eyesClosed(cr);
    else if (part == "lashes") lashes(cr, item);
    else if (part == "eye_shadow") eyeShadow(cr, item);
    else if (part == "lips") lips(cr, item);
    else if (part == "blush") blush(cr, item);
    else if (part == "hair") hair(cr, item, *c.rng);
    else if (part == "accessory") accessory(cr, item);
    else if (part == "towel") headTowel(cr);
    else if (part == "mask") faceMask(cr, intOf(layer, "kind", 1), *c.rng);
    else if (part == "dirt") dirt(cr, intOf(layer, "kind", 1), *c.rng);
    else if (part == "styled_hair")
        styledHair(cr, intOf(layer, "style", 1), intOf(layer, "frame", 1), intOf(layer, "frames", 1));
}

// Works on a list in either case: the "layers" array, or the recipe itself taken as a single layer
// when there is no array. Layers are painted in list order, so a later one covers an earlier one.
// ax and ay matter only to the "iris" part; the other parts have their own places in the drawing.
void drawLayers(cairo_t* cr, const PaintCtx& c, const std::string& rig, double ax, double ay) {
    std::vector<json> layers;
    if (c.has("layers")) {
        const json& l = (*c.look)["layers"];
        if (!l.is_array()) throw EntryError("\"layers\" is not an array");
        for (const auto& x : l) {
            // The object test comes first because the key lookup is meaningful only on an object.
            // The type of "part" is checked later, by strOf.
            if (!x.is_object() || !x.contains("part")) throw EntryError("a layer has no \"part\"");
            layers.push_back(x);
        }
    } else {
        json one = *c.look;
        if (!one.contains("part")) throw EntryError("missing parameter \"part\" (or \"layers\")");
        layers.push_back(one);
    }
    for (const json& layer : layers) {
        const std::string part = strOf(layer, "part", "");
        const int item = itemOf(layer, c);
        // Each layer may change the matrix, for example through dressHeadTransform, so it gets its
        // own saved state; without it the head placement of one layer would add to that of the
        // next.
        cairo_save(cr);
        if (part == "iris") {
            // One eyeball centred on the sprite (the same picture serves both eyes).
            double x = ax, y = ay, scale = 1;
            if (rig == "dressup") {
                // Cancels the vertical stretch that applyRig put on the context, so that the eye's
                // centre still lands on ay. With a layer scale of 0.5 and ay = 712, y becomes 612,
                // and the rig maps it back to 512 + 100 / 0.5 = 712. Only the position is
                // compensated; the iris shape is stretched like the other layers.
                y = 512 + (ay - 512) * kDressLayerScale;
                scale = kDressHead;
            }
            cairo_translate(cr, x, y);
            cairo_scale(cr, scale, scale);
            // Drawn at the origin because the translation above has already moved the origin to
            // the eye's centre.
            iris(cr, 0, 0, item);
        } else if (rig == "dressup" && (part == "body" || part == "top" || part == "bottom" || part == "shoes" ||
                                        part == "bag" || part == "necklace" || part == "earrings")) {
            if (part == "body")
                dressBody(cr);
            else
                clothes(cr, part, item);
        } else if (isHeadPart(part)) {
            if (rig == "dressup") dressHeadTransform(cr);
            headLayer(cr, layer, c, part, item);
        } else {
            // Balances this layer's save before leaving by the exception, which skips the restore
            // at the end of the loop body.
            cairo_restore(cr);
            throw EntryError("unknown part \"" + part + "\" for rig \"" + rig + "\"");
        }
        cairo_restore(cr);
    }
}

// Stretches y by 1 / kDressLayerScale about the line y = 512, which itself stays where it is.
// Cairo applies the last call to a point first: shift 512 down to 0, scale, shift back. The
// closeup rig leaves the matrix alone.
void applyRig(cairo_t* cr, const PaintCtx& c, const std::string& rig) {
    if (rig == "dressup") {
        cairo_translate(cr, 0, 512);
        cairo_scale(cr, 1, 1 / kDressLayerScale);
        cairo_translate(cr, 0, -512);
    } else if (rig != "closeup") {
        throw EntryError("rig \"" + rig + "\" is not closeup or dressup");
    }
}

// The order of steps decides the units. The backdrop and the clip are set in plain design units,
// before the rig's stretch and "place" change the matrix; moved after them, their rectangles would
// be stretched and shifted too.
void paintGirl(cairo_t* cr, const PaintCtx& c) {
    double ax, ay;
    c.point("at", ax, ay);
    const std::string rig = c.str("rig", "closeup");
    designWindow(cr, c.w, c.h, ax, ay, c.num("spriteScaleX", 1), c.num("spriteScaleY", 1));
    if (c.has("backdrop")) {
        const json& b = (*c.look)["backdrop"];
        if (!b.is_object() || !b.contains("kind") || !b.contains("rect") || !b["rect"].is_array() || b["rect"].size() != 4)
            throw EntryError("\"backdrop\" needs \"kind\" and \"rect\": [x, y, w, h]");
        // Painted before the "window" clip is set, so the backdrop is limited by its own rectangle
        // and not by that window.
        tileBackdrop(cr, b["kind"].get<std::string>(), b["rect"][0].get<double>(), b["rect"][1].get<double>(),
                     b["rect"][2].get<double>(), b["rect"][3].get<double>());
    }
    if (c.has("window")) {
        // Only what lies inside this rectangle (design units) is drawn: a tile's window.
        const json& r = (*c.look)["window"];
        if (!r.is_array() || r.size() != 4) throw EntryError("\"window\" is not [x, y, w, h]");
        cairo_rectangle(cr, r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>());
        // The clip is not undone here and stays in force for all the layers that follow.
        cairo_clip(cr);
    }
    applyRig(cr, c, rig);
    if (c.has("place")) {
        const json& p = (*c.look)["place"];
        if (!p.is_array() || p.size() != 3) throw EntryError("\"place\" is not [x, y, scale]");
        // Moves the face point (kFaceX, kFaceY) to the given x, y and scales the drawing about it.
        // [100, 200, 0.5] puts the face at (100, 200) at half size, whatever the values of the
        // face constants.
        cairo_translate(cr, p[0].get<double>(), p[1].get<double>());
        cairo_scale(cr, p[2].get<double>(), p[2].get<double>());
        cairo_translate(cr, -kFaceX, -kFaceY);
    }
    drawLayers(cr, c, rig, ax, ay);
}

void paintHairFrame(cairo_t* cr, const PaintCtx& c) {
    double ax, ay;
    c.point("at", ax, ay);
    designWindow(cr, c.w, c.h, ax, ay);
    const int style = c.integer("style", 1), frame = c.integer("frame", 1), frames = c.integer("frames", 1);
    // frames needs no test of its own: frame is at least 1 and at most frames, so a zero or
    // negative frames always fails.
    if (style < 1 || style > 3 || frame < 1 || frame > frames) throw EntryError("style 1-3 and frame 1-frames");
    styledHair(cr, style, frame, frames);
}

// A ring with a slash. The slash ends at 0.7 r in both directions, about 0.99 r from the centre,
// so its ends meet the middle of the ring's line. The stroke of the ring empties the path, which
// keeps the slash from joining it.
void noneIcon(cairo_t* cr, double cx, double cy, double r) {
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColour(cr, parseColour("#e8344a"));
    cairo_set_line_width(cr, r * 0.2);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - r * 0.7, cy + r * 0.7);
    cairo_line_to(cr, cx + r * 0.7, cy - r * 0.7);
    cairo_stroke(cr);
}

// Three rounded panels from back to front: a shadow, the rim 0.03 m higher, and the face inset by
// 0.05 m. On a 100 by 100 tile the rim covers 5 to 95 across and 4 to 94 down, and the face 10 to
// 90 and 9 to 89, leaving a rim 5 wide on each side.
void tileFrame(cairo_t* cr, const PaintCtx& c, const Rgba& rim) {
    const double w = c.w, h = c.h, m = std::min(w, h);
    roundedRect(cr, m * 0.05, m * 0.07, w - m * 0.1, h - m * 0.1, m * 0.2);
    setColour(cr, {0, 0, 0, 0.2});
    cairo_fill(cr);
    roundedRect(cr, m * 0.05, m * 0.04, w - m * 0.1, h - m * 0.1, m * 0.2);
    setColour(cr, rim);
    cairo_fill(cr);
    roundedRect(cr, m * 0.1, m * 0.09, w - m * 0.2, h - m * 0.2, m * 0.16);
    setVerticalGradient(cr, 0, h, parseColour("#ffffff"), parseColour("#fff0f7"));
    cairo_fill(cr);
}

// Thumbnail: the item drawn large inside a rounded tile. Parts that need a context (an
// eye for eye colours, a face for blush) get a little of the girl around them.
void paintThumb(cairo_t* cr, const PaintCtx& c) {
    const Rgba rim = c.colour("rim", "#ff8fc0");
    tileFrame(cr, c, rim);
    const double w = c.w, h = c.h, m = std::min(w, h);
    // The empty choice needs no view of an item, so it returns before "part" is read.
    if (c.flag("none", false)) {
        noneIcon(cr, w / 2, h / 2, m * 0.28);
        return;
    }
    const std::string part = c.str("part");
    const std::string rig = c.str("rig", "closeup");
    const int item = c.integer("item", 0);
    // Focus rectangle (x0, y0, x1, y1) in the drawing's units, and the context.
    double fx0 = 0, fy0 = 0, fx1 = 768, fy1 = 1024;
    // Hair and accessories keep the close-up drawing even when the rig is dressup, because their
    // focus rectangles and branches below are written for head units.
    bool dress = rig == "dressup" && part != "accessory" && part != "hair";
    if (part == "hair") fx0 = 110, fy0 = 240, fx1 = 660, fy1 = 1050;
    else if (part == "accessory") fx0 = 200, fy0 = 790, fx1 = 568, fy1 = 1060;
    else if (part == "iris") fx0 = 222, fy0 = 572, fx1 = 358, fy1 = 690;
    else if (part == "lashes" || part == "eye_shadow") fx0 = 205, fy0 = 575, fx1 = 375, fy1 = 735;
    else if (part == "lips") fx0 = 322, fy0 = 405, fx1 = 446, fy1 = 500;
    else if (part == "blush") fx0 = 190, fy0 = 380, fx1 = 578, fy1 = 740;
    else if (part == "top") fx0 = 260, fy0 = 190, fx1 = 516, fy1 = 666;
    else if (part == "bottom") fx0 = 262, fy0 = 110, fx1 = 514, fy1 = 490;
    else if (part == "shoes") fx0 = 326, fy0 = 60, fx1 = 450, fy1 = 170;
    else if (part == "bag") fx0 = 430, fy0 = 322, fx1 = 532, fy1 = 424;
    else if (part == "necklace") fx0 = 356, fy0 = 575, fx1 = 420, fy1 = 660;
    else if (part == "earrings") fx0 = 450, fy0 = 738, fx1 = 492, fy1 = 790;
    else throw EntryError("no thumbnail view for part \"" + part + "\"");
    cairo_save(cr);
    // The same rectangle as the face in tileFrame. The two must change together, or the item will
    // spill onto the rim or be cut short of it.
    roundedRect(cr, m * 0.1, m * 0.09, w - m * 0.2, h - m * 0.2, m * 0.16);
    cairo_clip(cr);
    const double inner = m * 0.72;
    // The longer side of the focus rectangle fills 72% of the tile, so the shorter side fits as
    // well. Hair is 550 by 810 units; on a 100-pixel tile the scale is 72 / 810, about 0.089.
    const double sc = inner / std::max(fx1 - fx0, fy1 - fy0);
    cairo_translate(cr, w / 2, h / 2);
    // The negative y scale turns the y-up drawing into y-down pixels. The focus centre is first
    // moved to the origin, then scaled, then placed at the tile's middle.
    cairo_scale(cr, sc, -sc);
    cairo_translate(cr, -(fx0 + fx1) / 2, -(fy0 + fy1) / 2);
    if (dress) {
        clothes(cr, part, item);
    } else if (part == "hair") {
        character(cr, false, "top");
        hair(cr, item, *c.rng);
    } else if (part == "accessory") {
        hair(cr, 0, *c.rng);
        accessory(cr, item);
    } else if (part == "iris") {
        eyeWhites(cr, -1);
        // The single eye shown is the one at kEyeLX, so the side passed to eyeWhites has to be the
        // matching one. Lashes come last, to lie over the iris.
        iris(cr, kEyeLX, kEyeY, item);
        lashes(cr, 0);
    } else if (part == "lashes" || part == "eye_shadow") {
        // The skin patch is larger than the focus rectangle because the clip shows a margin around
        // it: on a square tile about 189 units are visible across, against 170 in focus, and the
        // patch is 260 wide.
        cairo_rectangle(cr, 150, 560, 260, 200);
        setColour(cr, skin());
        cairo_fill(cr);
        eyeWhites(cr, -1);
        iris(cr, kEyeLX, kEyeY, 0);
        if (part == "eye_shadow") eyeShadow(cr, item);
        lashes(cr, part == "lashes" ? item : 0);
    } else if (part == "lips") {
        cairo_rectangle(cr, 300, 380, 170, 140);
        setColour(cr, skin());
        cairo_fill(cr);
        lips(cr, item);
    } else if (part == "blush") {
        character(cr, false, "top");
        blush(cr, item);
    }
    cairo_restore(cr);
}

// Card of a hair style on the selection screen: the girl with the finished style.
void paintHairTile(cairo_t* cr, const PaintCtx& c) {
    const int style = c.integer("style", 1);
    const Rgba rim = c.colour("rim", "#ff7eb6");
    const double w = c.w, h = c.h;
    roundedRect(cr, 10, 16, w - 20, h - 20, 40);
    setColour(cr, {0, 0, 0, 0.25});
    cairo_fill(cr);
    roundedRect(cr, 10, 8, w - 20, h - 20, 40);
    setColour(cr, rim);
    cairo_fill(cr);
    roundedRect(cr, 30, 28, w - 60, h - 60, 28);
    // The gradient runs exactly from the top edge of the inner panel, 28, to its bottom edge, 28 +
    // h - 60 = h - 32.
    setVerticalGradient(cr, 28, h - 32, c.colour("top", "#fff6d8"), c.colour("bottom", "#ffd7ea"));
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, 30, 28, w - 60, h - 60, 28);
    cairo_clip(cr);
    // Sunburst behind the girl.
    for (int i = 0; i < 16; ++i) {
        // Sixteen wedges, each half as wide as the step between them, so rays and gaps are equal.
        // They form one path with one fill, so the translucent white is laid down once.
        const double a0 = i * M_PI / 8, a1 = a0 + M_PI / 16;
        cairo_move_to(cr, w / 2, h * 0.45);
        cairo_line_to(cr, w / 2 + std::cos(a0) * w, h * 0.45 + std::sin(a0) * w);
        cairo_line_to(cr, w / 2 + std::cos(a1) * w, h * 0.45 + std::sin(a1) * w);
        cairo_close_path(cr);
    }
    setColour(cr, {1, 1, 1, 0.35});
    cairo_fill(cr);
    const double sc = (w - 80) / 600.0;
    cairo_translate(cr, w / 2, h * 0.5);
    cairo_scale(cr, sc, -sc);
    // Design point (kFaceX, 640) lands at the card's centre, and 600 units span the width less 80
    // pixels: a card 380 wide gives a scale of 0.5.
    cairo_translate(cr, -kFaceX, -640);
    character(cr, false, "cape");
    // Frame 2 of 2 is the last frame, hence the finished style.
    styledHair(cr, style, 2, 2);
    cairo_restore(cr);
    // Number badge.
    cairo_arc(cr, w - 80, 80, 46, 0, 2 * M_PI);
    setColour(cr, parseColour("#ffffff"));
    // Keeps the circle's path so that the rim can be stroked on it. This happens after the
    // restore, in card pixels and free of the panel's clip.
    cairo_fill_preserve(cr);
    setColour(cr, rim);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    TextStyle ts;
    ts.size = 56;
    ts.fill = rim;
    drawText(cr, std::to_string(style), ts, w - 80, 80, 80, 80);
}

// The game's icon (the desktop's launcher and window icon): the girl with her first hair
// style in close-up on a rounded pink tile with a sunburst, the same drawing at every size.
void paintAppIcon(cairo_t* cr, const PaintCtx& c) {
    // Sizes and positions are fractions of the shorter side, which keeps the proportions the same
    // at every size. On an oblong canvas the icon occupies the square at the origin.
    const double s = std::min(c.w, c.h);
    const Rgba rim = c.colour("rim", "#ff5fa2");
    roundedRect(cr, s * 0.03, s * 0.03, s * 0.94, s * 0.94, s * 0.2);
    setColour(cr, rim);
    cairo_fill(cr);
    roundedRect(cr, s * 0.08, s * 0.08, s * 0.84, s * 0.84, s * 0.16);
    setVerticalGradient(cr, 0, s, c.colour("top", "#fff6d8"), c.colour("bottom", "#ffc6e0"));
    cairo_fill(cr);
    cairo_save(cr);
    roundedRect(cr, s * 0.08, s * 0.08, s * 0.84, s * 0.84, s * 0.16);
    cairo_clip(cr);
    for (int i = 0; i < 12; ++i) {
        const double a0 = i * M_PI / 6, a1 = a0 + M_PI / 12;
        cairo_move_to(cr, s / 2, s / 2);
        cairo_line_to(cr, s / 2 + std::cos(a0) * s, s / 2 + std::sin(a0) * s);
        cairo_line_to(cr, s / 2 + std::cos(a1) * s, s / 2 + std::sin(a1) * s);
        cairo_close_path(cr);
    }
    setColour(cr, {1, 1, 1, 0.4});
    cairo_fill(cr);
    // The head with its hair is about 700 drawing units across.
    const double sc = s * c.num("zoom", 1.0) / 820.0;
    cairo_translate(cr, s / 2, s * 0.56);
    cairo_scale(cr, sc, -sc);
    cairo_translate(cr, -kFaceX, -(kFaceY + 110));
    character(cr, false, "cape");
    styledHair(cr, c.integer("style", 1), 2, 2);
    cairo_restore(cr);
}

}  // namespace

// The painters are private to this file through the unnamed namespace, so a new one can be reached
// by recipe name only after it gets an entry here.
void registerGirlRecipes() {
    registerPicture("app_icon", {paintAppIcon, {}, {}});
    registerPicture("girl", {paintGirl, {"at"}, {}});
    registerPicture("hair_frame", {paintHairFrame, {"at", "style", "frame", "frames"}, {}});
    registerPicture("thumb", {paintThumb, {"part"}, {}});
    registerPicture("hair_tile", {paintHairTile, {"style"}, {}});
}

}  // namespace assetgen
