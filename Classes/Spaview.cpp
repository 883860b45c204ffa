// The face-spa scene: set-up of every node, the face snapshot (reset, clear) and the
// helpers the tool, effect and progression sources share. Positions are design units
// through the design factors; the off-screen parking points are unscaled.
#include "Spaview.h"

#include <algorithm>

#include "GameGlobals.h"
#include "GoogleAnalytics.h"
#include "ParticleSetup.h"
#include "SettingPanel.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/random.h"

namespace {

// Parked nodes stay children of the layer and are merely moved far outside the frame.
// takeCucumbersOff() puts the cucumbers back on the same point they were built at.
constexpr eng::Vec2 kPark1{10000, 10000};
constexpr eng::Vec2 kPark2{20000, 20000};
constexpr eng::Vec2 kEraserPark{100000, 100000};

// Eye-blink actions carry this tag so that closing or opening the eyes by a tool ends a
// blink under way instead of letting it flip the eyes back 0.2 s later.
constexpr int kBlinkActionTag = 4711;

// A tray icon: its page, picture, position (design units; `lowered` subtracts
// I5_Height from the scaled y) and the tool it picks (0 = decoration).
struct IconRow {
    int page;
    const char* file;
    float x, y;
    bool lowered;
    int tool;
};
// Row order matters within a page: the icons share one z-order, so a later row is drawn above an
// earlier one. Each tool number from 1 to 20 appears once, because it becomes the index of the
// icon in p_.icon; a repeated number would overwrite the earlier pointer.
constexpr IconRow kIcons[] = {
    {0, "panal_Soap_Puff.png", 176, 10, true, 1},
    {0, "panal_Towel.png", 620, -20, false, 2},
    {0, "panal_Shower.png", 393, 0, false, 3},
    {1, "panal_Purple_Cream_Applier.png", 187, 10, true, 4},
    {1, "panal_Towel.png", 620, -20, false, 5},
    {1, "panal_Shower.png", 393, 0, false, 6},
    {2, "panal_Ice_Cream.png", 196, 10, false, 0},
    {2, "panal_Ice_Cream_Apllier.png", 211, 19, true, 7},
    {2, "panal_Towel.png", 620, -20, false, 8},
    {2, "panal_Shower.png", 393, 0, true, 9},
    {3, "panal_Bowl_Part_2.png", 202, 13, true, 0},
    {3, "panal_Cucumber.png", 160, 8, true, 10},
    {3, "panal_Cucumber.png", 241, 8, true, 11},
    {3, "panal_Bowl_Part_1.png", 202, 13, true, 0},  // after the cucumbers: above them
    {3, "panal_Towel.png", 620, -20, true, 12},
    {3, "panal_Shower.png", 393, 0, true, 13},
    {4, "panal_Pimple_Plucker.png", 250, 20, true, 14},
    {4, "panal_seasior.png", 565, 20, true, 15},
    {5, "panal_Streamer.png", 225, 25, true, 16},
    {5, "panal_Towel.png", 547, -20, true, 17},
    {6, "panal_Cream_Tube.png", 207, 10, true, 18},
    {6, "panal_Face_Glow.png", 471, 15, true, 0},
    {6, "panal_Face_Glow_Applier.png", 564, 15, true, 19},
    {7, "panal_Powder.png", 358, 10, true, 0},
    {7, "panal_Powder_Applier.png", 514, 10, true, 20},
};

// The tools picked by towel icons 0-4 (a shower icon k picks tool 3, 6, 9 or 13).
constexpr int kTowelTools[Spaview::kTowelIcons] = {2, 5, 8, 12, 17};

// The index is shared: pimple k and its indication mark k both stand at entry k.
constexpr eng::Vec2 kPimpleAt[Spaview::kPimples] = {{367, 728}, {410, 627}, {360, 550}, {247, 532},
                                                   {392, 414}, {463, 451}, {476, 535}, {291, 476}};
// Read both when the drops are built and in rehomeDrop(), so a drop returns to the place it
// started from.
constexpr eng::Vec2 kDropHomes[Spaview::kDrops] = {
    {397, 718}, {372, 648}, {333, 709}, {240, 568}, {274, 522}, {518, 559}, {495, 509}, {448, 541},
    {400, 567}, {330, 549}, {340, 495}, {411, 436}, {359, 432}, {412, 684}, {362, 685}};
constexpr eng::Vec2 kRubPointAt[Spaview::kRubPoints] = {
    {310, 716}, {358, 714}, {403, 712}, {444, 711}, {491, 714}, {267, 683}, {313, 680}, {357, 677},
    {401, 677}, {455, 671}, {366, 635}, {404, 634}, {381, 599}, {340, 573}, {297, 569}, {255, 567},
    {248, 527}, {283, 530}, {324, 530}, {368, 532}, {382, 565}, {417, 568}, {403, 533}, {457, 564},
    {496, 563}, {532, 571}, {525, 533}, {487, 528}, {447, 528}, {494, 493}, {454, 493}, {457, 459},
    {412, 495}, {415, 456}, {416, 426}, {380, 426}, {375, 468}, {372, 499}, {333, 497}, {297, 497},
    {262, 492}};

// The pulse of a pimple or brow mark, about the mean-scaled 0.7.
void pulse(eng::Node* mark) {
    // The scale is set before the action starts so that the first half second shrinks from 0.7 and
    // not from whatever the node had. Both ScaleTo targets are absolute, so repeating them builds
    // up no error, and any scale the caller set earlier is overridden.
    const float fm = designFactorMean();
    mark->setScale(0.7f * fm);
    mark->runAction(eng::RepeatForever::create(eng::Sequence::create(
        {eng::ScaleTo::create(0.5f, 0.6f * fm), eng::ScaleTo::create(0.5f, 0.7f * fm)})));
}

// A water drop's bob about its home: wait t (0.5..1.5 s, drawn once), slide 20 units
// down in 2 s, jump 20 units above home; forever.
void bob(eng::Node* drop, eng::Vec2 home) {
    // The quotient lies in 0..1, so a draw in the middle of the range gives a wait of about 1 s
    // and a cycle of about 3 s. Each drop keeps its own wait for as long as this action runs,
    // which puts the drops out of step with each other.
    const float t = static_cast<float>(eng::random::next32() / 4294967295.0 + 0.5);
    const float fy = designFactorY();
    // Both targets are computed from home, so the bob cannot drift. The first slide starts at home
    // and covers 20 units; later ones start 20 above it and cover 40 in the same 2 s.
    drop->runAction(eng::RepeatForever::create(eng::Sequence::create(
        {eng::DelayTime::create(t), eng::MoveTo::create(2.0f, {home.x, home.y - 20 * fy}),
         eng::Place::create({home.x, home.y + 20 * fy})})));
}

}  // namespace

// The face snapshot. While it is on show it holds, outside the raised masks, the same
// picture as the nodes under it (nothing there changes until the next clear), so it is
// drawn only over the raised masks' area: it hides them until wiped, and the rest of the
// screen is not filled twice.
class Spaview::FaceSnapshot final : public eng::RenderTexture {
public:
    static FaceSnapshot* create(int w, int h) { return eng::create<FaceSnapshot>(w, h); }
    // Adds a rectangle (in the snapshot's own space) to the area drawn.
    void showOver(const eng::Rect& r) {
        // The first rectangle replaces area_ instead of being joined to it, since area_ may still
        // hold the area of an earlier round.
        if (!hasArea_) {
            area_ = r;
        } else {
            // Grows the area to the bounding box of both rectangles, including any gap between
            // them. For example (0, 0, 10, 10) joined with (20, 5, 10, 10) gives (0, 0, 30, 15).
            const float x0 = std::min(area_.minX(), r.minX()), y0 = std::min(area_.minY(), r.minY());
            const float x1 = std::max(area_.maxX(), r.maxX()), y1 = std::max(area_.maxY(), r.maxY());
            area_ = eng::Rect(x0, y0, x1 - x0, y1 - y0);
        }
        hasArea_ = true;
    }
    // Lowering the flag is enough: draw() then ignores area_, and the next showOver() overwrites
    // it.
    void showAll() { hasArea_ = false; }
    void draw(eng::RenderContext& ctx, const eng::Affine& world, uint8_t opacity, eng::Color3B color) override {
        // With no area set, or no renderer to clip with, the whole picture is drawn.
        if (!hasArea_ || !ctx.renderer) {
            eng::RenderTexture::draw(ctx, world, opacity, color);
            return;
        }
        // area_ is in the snapshot's own space, so it goes through the world transform before it
        // can clip. The pop must follow the draw on this path, or the clip would stay on for the
        // nodes drawn afterwards.
        ctx.renderer->pushScissor(world.applyRect(area_));
        eng::RenderTexture::draw(ctx, world, opacity, color);
        ctx.renderer->popScissor();
    }

protected:
    FaceSnapshot() = default;
    ENG_CREATE_FRIEND;

private:
    eng::Rect area_;
    bool hasArea_ = false;
};

// Entry 0 has no file, so the recordings start at index 1 and their position is their index.
// Inserting a row in the middle would renumber all those after it.
const Spaview::Praise Spaview::kPraiseTable[kPraises + 1] = {
    {nullptr, 0},
    {"AA SOAP .mp3", 1.49f},
    {"HMM COOL SHOWER.mp3", 1.72f},
    {"GREAT MASK .mp3", 1.46f},
    {"IT'S CLEAN NOW.mp3", 1.36f},
    {"AHA REFRESHING .mp3", 1.93f},
    {"I LOVE THE STEAM .mp3", 1.49f},
    {"OH NO MORE PIMPLE.mp3", 1.88f},
    {"NO MORE UNWANTED HAIR .mp3", 1.80f},
    {"NATURAL MASK .mp3", 1.51f},
    {"I AM FEELING BETTER NOW .mp3", 1.67f},
    {"THIS IS AWESOME .mp3", 1.36f},
    {"PERFECT .mp3", 0.94f},
    {"WOW I LOVE THIS .mp3", 1.72f},
    {"AHA MY FACE IS GLOWING NOW .mp3", 2.50f},
    {"MY FACE IS ALL CLEAR NOW .mp3", 3.35f},
    {"I LOVE THE SPA TREATMENT THANK YOU .mp3", 2.55f},
};

Spaview::~Spaview() = default;

// Returns null when no scene could be made, and an empty scene when only the layer failed. The
// layer is added under kOwnerTag, the tag by which the toolbar recognises its owner.
eng::Scene* Spaview::scene() {
    eng::Scene* scene = eng::Scene::create();
    Spaview* layer = Spaview::create();
    if (!scene || !layer) return scene;
    scene->addChild(layer, 0, kOwnerTag);
    return scene;
}

// Tool 0 is refused because all decorations carry it and they sit on several pages. Tool 9, for
// example, gives page 2; an unknown number such as 21 gives -1.
int Spaview::pageOfTool(int tool) {
    for (const IconRow& r : kIcons)
        if (r.tool == tool && tool != 0) return r.page;
    return -1;
}

// Turns design units into layer points, each axis by its own factor: with both factors at 2, (384,
// 512) becomes (768, 1024). Feeding it a point that is already converted would scale it twice.
eng::Vec2 Spaview::at(float x, float y) { return {x * designFactorX(), y * designFactorY()}; }

// Here p is already in layer points and only the distances are design units. With both factors at
// 2, (100, 100) moved by (10, -5) becomes (120, 90).
eng::Vec2 Spaview::offset(eng::Vec2 p, float dx, float dy) {
    return {p.x + dx * designFactorX(), p.y + dy * designFactorY()};
}

// Builds the tray, the face and the dragged tools, then the snapshot that covers the face while a
// mask is wiped free. A missing toolbar or burst helper is tolerated and checked for at each use;
// a missing snapshot makes init() fail, because reset() and clear() use it unchecked.
bool Spaview::init() {
    if (!eng::Layer::init()) return false;
    setTag(kOwnerTag);
    for (int i = 0; i < kItemCategories; ++i) {
        Default_Character_Item[i] = 0;
        Default_DressUp_Item[i] = 0;
    }
    GoogleAnalytics::sendScreen("tovimarebelfrondnook_Spaview");

    const float fx = designFactorX(), fy = designFactorY();

    // Input: the Back key waits 1.5 s, the first praise 4.5 s.
    setKeypadEnabled(false);
    isKeyBackAvailabel = false;
    scheduleOnce("startAPPRECIATION", 4.5f, [this] { startAPPRECIATION(); });
    scheduleOnce("startKeyBack", 1.5f, [this] { startKeyBack(); });
    setTouchEnabled(true);

    // Toolbar and burst helper.
    p_.settings = SettingPanel::create();
    if (p_.settings) {
        // At z 1000 the toolbar lies above the tray (200 to 202) and above the dragged tools, the
        // highest of which is at 255.
        addChild(p_.settings, 1000);
        p_.settings->setPosition(-140 * fx, 230 * fy + static_cast<float>(I5_Height));
        p_.settings->setScaleY(1.2f);
    }
    p_.bursts = ParticleSetup::create();
    if (p_.bursts) addChild(p_.bursts, 500);

    // Background.
    p_.background = eng::Sprite::create(isIphone5 ? "spa_Bg_I_Phone_5.png" : "spa_Bg_I_Pad.png");
    p_.background->setPosition(My_ScreenSize.width / 2, My_ScreenSize.height / 2);
    if (!isIphone5) p_.background->setScale(fx, fy + 1.3f);
    addChild(p_.background, 0);

    buildTray();
    buildFace();
    buildDraggedNodes();

    // The eraser dot and the face snapshot.
    p_.eraserDot = eng::Sprite::create("White_Dot.png");
    p_.eraserDot->setPosition(kEraserPark);
    p_.eraserDot->setScale(designFactorMean());
    // With the erase blend the dot takes picture away where it is drawn, so a stroke opens holes
    // in the snapshot and the nodes under it show through.
    p_.eraserDot->setBlendFunc(eng::BlendFunc::erase());
    addChild(p_.eraserDot, -1);
    p_.eraserDot->setVisible(false);  // drawn only into the snapshot, during a stroke
    // The design screen of 768 x 1024 in layer points, cut to whole numbers.
    faceSnapshot_ = FaceSnapshot::create(static_cast<int>(768 * fx), static_cast<int>(1024 * fy));
    if (!faceSnapshot_) return false;
    p_.snapshot = faceSnapshot_;
    p_.snapshot->setPosition(at(384, 512));
    p_.snapshot->setBlendFunc({770, 771});
    // Z 152 puts the snapshot above the face parts and raised masks at 150, but below the drops
    // (153), the eyelashes (154) and the closed eyes and marks (155), which therefore stay visible
    // over it. The idle tag lets the first reset() through.
    addChild(p_.snapshot, 152, kSnapshotIdle);
    p_.snapshot->setVisible(false);

    // Eye rectangles; the per-frame update.
    resetEyeRect(0);
    resetEyeRect(1);
    scheduleUpdate();
    return true;
}

// All pages are built at once, one layer each, and a page is put away by scale 0. The icons are
// children of their page, so they vanish and return with it while keeping their own scale and
// opacity.
void Spaview::buildTray() {
    const float fx = designFactorX(), fy = designFactorY();
    const float i5 = static_cast<float>(I5_Height);

    p_.tray = eng::Sprite::create("spa_Panel copy.png");
    p_.tray->setPosition(384 * fx, fy - 45);
    p_.tray->setScale(fx, 1.25f * fy);
    addChild(p_.tray, 200);

    for (int i = 0; i < kPages; ++i) {
        p_.page[i] = eng::Layer::create();
        addChild(p_.page[i], 201);
        p_.page[i]->setScale(0);
    }
    p_.page[0]->setScale(1);

    p_.prevButton = eng::ImageButton::create("spa_Previous_Button.png", "", [this](eng::ImageButton*) { Prev(); });
    // The tray opens on page 0, which has no page before it.
    p_.prevButton->setScale(0);
    p_.prevMenu = eng::Menu::create({p_.prevButton});
    p_.prevMenu->setPosition(41 * fx, 110 * fy - i5);
    addChild(p_.prevMenu, 202);
    p_.nextButton = eng::ImageButton::create("spa_Next_Button.png", "", [this](eng::ImageButton*) { Next(); });
    p_.nextButton->setScale(fx, fy);
    p_.nextMenu = eng::Menu::create({p_.nextButton});
    p_.nextMenu->setPosition(726 * fx, 110 * fy - i5);
    addChild(p_.nextMenu, 202);

    for (const IconRow& r : kIcons) {
        eng::Sprite* icon = eng::Sprite::create(r.file);
        // I5_Height is taken off after the scaling because it is not in design units. With y 20, a
        // factor of 2 and an I5_Height of 10, a lowered icon stands at 30 and any other at 40.
        icon->setPosition(r.x * fx, r.y * fy - (r.lowered ? i5 : 0));
        icon->setScale(fx, fy);
        p_.page[r.page]->addChild(icon, 210);
        if (r.tool) {
            p_.icon[r.tool] = icon;
        } else {
            p_.decorations.push_back(icon);
        }
    }
    // The towels start dimmed, at 150 of 255, until lightTowelIcon() brings them to full. This has
    // to come after the loop above, since towelIcon() reads the p_.icon entries filled there.
    for (int k = 0; k < kTowelIcons; ++k) towelIcon(k)->setOpacity(150);
}

// Many parts share z 150, so the order of creation is the stacking order: eye whites and eyeballs
// under the character, then eye shadow, dirt, pimples and brow hairs. Moving a call changes what
// covers what, and reset() draws the parts in a matching order.
void Spaview::buildFace() {
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();
    auto face = [&](const char* file, float x, float y, int z) {
        eng::Sprite* s = eng::Sprite::create(file);
        s->setPosition(at(x, y));
        s->setScale(fx, fy);
        addChild(s, z);
        return s;
    };

    p_.eyeWhites = face("Eye_White_Part.png", 383, 624, 150);
    p_.eyeballs = face("spa_Default_Eye_Ball.png", 381, 620, 150);
    p_.character = face("MV_Character.png", 383, 515, 150);
    p_.eyeShadow = face("spa_Default_Eye_Shadow.png", 385, 631, 150);
    p_.eyelashes = face("Eye_Lash_Default.png", 386, 636, 154);
    p_.eyelashes->setVisible(true);
    p_.closedEyes = face("MV_Eye_Animation.png", 383, 615, 155);
    // Replaces the separate x and y factors set by face() with their mean, so the picture keeps
    // its proportions. The dirt below gets the same treatment.
    p_.closedEyes->setScale(fm);
    p_.closedEyes->setVisible(false);
    schedule("eyeBlink", 4.0f, [this] { eyeBlink(); });
    p_.headTowel = face("Head_Towel.png", 393, 772, 200);

    const char* dirtFiles[3] = {"Mask4.png", "Mask5.png", "Mask6.png"};
    const eng::Vec2 dirtAt[3] = {{375, 604}, {375, 604}, {375, 529}};
    for (int i = 0; i < 3; ++i) {
        p_.dirt[i] = face(dirtFiles[i], dirtAt[i].x, dirtAt[i].y, 150);
        p_.dirt[i]->setScale(fm);
    }

    for (int k = 0; k < kPimples; ++k) {
        eng::Sprite* s = eng::Sprite::create("spa_Pimple.png");
        s->setPosition(1, 1);
        s->setScale(fm);
        addChild(s, 150, kTagUntouched);
        s->setPosition(at(kPimpleAt[k].x, kPimpleAt[k].y));
        p_.pimple[k] = s;
    }
    for (int k = 0; k < kPimples; ++k) {
        eng::Sprite* m = eng::Sprite::create("Indication2.png");
        m->setPosition(p_.pimple[k]->position());
        m->setScale(0.7f * fm);
        addChild(m, 155);
        m->setVisible(false);
        // The pulse already runs while the mark is hidden, so showing a mark takes no more than
        // making it visible.
        pulse(m);
        p_.pimpleMark[k] = m;
    }

    auto hair = [&](const char* file, float x, float y) {
        eng::Sprite* s = eng::Sprite::create(file);
        s->setPosition(1, 1);
        s->setScale(fx, fy);
        addChild(s, 150, kTagUntouched);
        s->setPosition(at(x, y));
        return s;
    };
    p_.leftBrowHair[0] = hair("L_Eye_Brow_Hair1.png", 316, 685);
    p_.leftBrowHair[1] = hair("L_Eye_Brow_Hair2.png", 290, 692);
    p_.rightBrowHair[0] = hair("R_Eye_Brow_Hair1.png", 449, 687);
    p_.rightBrowHair[1] = hair("R_Eye_Brow_Hair2.png", 479, 700);
    const eng::Vec2 browMarkAt[2] = {{292, 699}, {471, 698}};
    for (int i = 0; i < 2; ++i) {
        eng::Sprite* m = eng::Sprite::create("Indication2.png");
        addChild(m, 155);
        m->setVisible(false);
        pulse(m);
        m->setPosition(at(browMarkAt[i].x, browMarkAt[i].y));
        p_.browMark[i] = m;
    }

    const char* maskFiles[3] = {"Mask1.png", "Mask2.png", "Mask3.png"};
    for (int i = 0; i < 3; ++i) {
        // The masks wait behind everything at z -1, invisible; raiseMask() lifts them to the face
        // and clear() sends them back.
        p_.mask[i] = face(maskFiles[i], 375, 604, -1);
        p_.mask[i]->setVisible(false);
    }

    // Water drops, hidden, bobbing at home.
    for (int k = 0; k < kDrops; ++k) {
        eng::Sprite* d = eng::Sprite::create("particle_water.png");
        const eng::Vec2 home = at(kDropHomes[k].x, kDropHomes[k].y);
        d->setPosition(home);
        d->setScale(fx, fy);
        // Hidden by opacity and not by visibility, so that showDrops() can fade the drops in while
        // they bob.
        d->setOpacity(0);
        addChild(d, 153, kTagUntouched);
        bob(d, home);
        p_.drop[k] = d;
    }

    // Rub points: the painting tools' hit targets, never seen.
    for (int k = 0; k < kRubPoints; ++k) {
        eng::Sprite* r = eng::Sprite::create("pimplyeDumy.png");
        r->setPosition(at(kRubPointAt[k].x, kRubPointAt[k].y));
        r->setScale(fx, fy);
        addChild(r, -1, kTagUntouched);
        r->setVisible(false);
        p_.rubPoint[k] = r;
    }
}

// Creates the nodes that follow the finger, their effects and their unseen helper nodes. Nearly
// all are parked; only the face zone gets its place at once.
void Spaview::buildDraggedNodes() {
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();
    auto dragged = [&](const char* file, eng::Vec2 anchor, eng::Vec2 park, int z) {
        eng::Sprite* s = eng::Sprite::create(file);
        // The anchor is the point of the picture that lands on the node's position. With `bottom`
        // the picture stands above that point; with {0.7, 0.8} the shower head hangs mostly to the
        // left of and below it.
        s->setAnchorPoint(anchor);
        s->setPosition(park);
        s->setScale(fx, fy);
        addChild(s, z);
        return s;
    };
    // A particle effect parked off-screen; nullptr when its definition is missing.
    auto effect = [&](const char* file, eng::Vec2 park, int z, bool designScaled, bool stopped) {
        // The result can be null, so each use of an effect needs a check, as the spray gets below.
        eng::ParticleSystem* ps = eng::ParticleSystem::create(file);
        if (!ps) return ps;
        ps->setPosition(park);
        if (designScaled) ps->setScale(fx, fy);
        addChild(ps, z);
        if (stopped) ps->stop();
        return ps;
    };
    const eng::Vec2 centre{0.5f, 0.5f}, bottom{0.5f, 0.0f};

    p_.towel = dragged("move_Towel.png", centre, kPark1, 212);
    // The spray waits stopped and hidden: picking a shower restarts it from its start,
    // so emitting at the parking point before that would only cost time.
    p_.spray = effect("shower_view1_particle.plist", kPark1, 212, false, true);
    if (p_.spray) {
        if (!isIphone5) p_.spray->setScale(fm);
        p_.spray->setVisible(false);
    }
    p_.showerHead = dragged("move_Shower.png", {0.7f, 0.8f}, kPark2, 212);
    p_.showerTarget = dragged("showerDumy.png", centre, kPark1, 212);
    p_.showerTarget->setRotation(-30);
    p_.showerTarget->setVisible(false);
    p_.cucumber[0] = dragged("L_Eye_Cucumber.png", centre, kPark1, 211);
    p_.cucumber[1] = dragged("R_Eye_Cucumber.png", centre, kPark1, 211);
    for (eng::Sprite* c : p_.cucumber) c->setScale(fm);
    p_.plucker = dragged("move_Pimple_Plucker.png", {0.8f, 0.3f}, kPark2, 253);
    p_.toolTip = dragged("pimplyeDumy.png", centre, kPark1, -1);
    p_.toolTip->setScale(fm);
    p_.toolTip->setVisible(false);
    p_.scissors = dragged("panal_seasior1.png", {0.0f, 0.5f}, kPark2, 253);
    p_.steamer = dragged("move_streamer.png", bottom, kPark2, 255);
    p_.steam = effect("MiluSteam.plist", kPark2, 253, !isIphone5, true);
    p_.soapPuff = dragged("move_Soap_Puff.png", bottom, kPark1, 253);
    p_.purpleApplier = dragged("move_Purple_Cream_Apllier.png", bottom, kPark1, 253);
    p_.iceApplier = dragged("move_Ice_Cream_Applier.png", bottom, kPark1, 253);
    p_.creamTube = dragged("move_Cream.png", bottom, kPark2, 253);
    p_.creamSparkle = effect("Shiner.plist", kPark1, 252, !isIphone5, true);
    p_.glowApplier = dragged("move_Glow_Apllier.png", bottom, kPark2, 253);
    p_.glowDust = effect("Powder.plist", kPark1, 252, !isIphone5, true);
    // The same picture and centre as mask 0, at 0.35 of its size: a smaller area in the middle of
    // the face, never drawn while it stays hidden.
    p_.faceZone = dragged("Mask1.png", centre, at(375, 604), 253);
    p_.faceZone->setScale(0.35f * fx, 0.35f * fy);
    p_.faceZone->setVisible(false);
    p_.powderApplier = dragged("move_Powder_Apllier.png", bottom, kPark1, 253);
    // A second system from the file used for glowDust, so that each can be moved, started and
    // stopped alone. Unlike glowDust it is design-scaled on every profile.
    p_.powderDust = effect("Powder.plist", kPark1, 252, true, true);
}

// --- the face snapshot ------------------------------------------------------------------

void Spaview::reset() {
    // While a snapshot is on show a further call does nothing; drawing it afresh would fill in
    // what has been wiped away. clear() sets the idle tag that allows the next one.
    if (p_.snapshot->tag() != kSnapshotIdle) return;
    resetRubPoints();
    for (int i = 0; i < 3; ++i) {
        p_.dirt[i]->setTag(0);
        p_.mask[i]->setOpacity(255);
    }
    p_.snapshot->setTag(kSnapshotOnShow);
    p_.snapshot->setVisible(true);
    // Cleared to opaque black, so the picture has no see-through spots before wiping starts. The
    // nodes follow from back to front. The masks are left out on purpose: the snapshot shows the
    // face without them and so conceals a raised mask until it is wiped. Lashes, marks and drops
    // are not needed in it, since they are drawn above the snapshot.
    p_.snapshot->beginWithClear({0, 0, 0, 1});
    for (eng::Node* n : {static_cast<eng::Node*>(p_.background), static_cast<eng::Node*>(p_.eyeWhites),
                         static_cast<eng::Node*>(p_.eyeballs), static_cast<eng::Node*>(p_.character),
                         static_cast<eng::Node*>(p_.eyeShadow)})
        p_.snapshot->visitInto(n);
    for (eng::Sprite* d : p_.dirt) p_.snapshot->visitInto(d);
    for (eng::Sprite* pm : p_.pimple) p_.snapshot->visitInto(pm);
    p_.snapshot->visitInto(p_.leftBrowHair[0]);
    p_.snapshot->visitInto(p_.rightBrowHair[0]);
    p_.snapshot->visitInto(p_.leftBrowHair[1]);
    p_.snapshot->visitInto(p_.rightBrowHair[1]);
    p_.snapshot->end();
}

// Ends a round: takes the snapshot away, makes the dirt opaque again, undoes raiseMask() for all
// three masks and lets reset() work again.
void Spaview::clear() {
    p_.icon[1]->setOpacity(255);
    resetRubPoints();
    // Stops the per-frame update begun in init(); it stays off until it is scheduled again.
    unscheduleUpdate();
    emptySnapshot();
    p_.snapshot->setTag(kSnapshotIdle);
    s_.dropsShown = 0;
    for (int i = 0; i < 3; ++i) {
        p_.dirt[i]->setOpacity(255);
        p_.mask[i]->setLocalZOrder(-1);
        p_.mask[i]->setVisible(false);
        p_.mask[i]->setOpacity(255);
    }
    // Without this the next raiseMask() would join its rectangle to those of the finished round
    // and draw more of the snapshot than it needs.
    faceSnapshot_->showAll();
}

// --- shared helpers ---------------------------------------------------------------------

void Spaview::raiseMask(int i) {
    // Z 150 is below the snapshot at 152, so a mask raised while the snapshot is on show does not
    // appear until the player wipes.
    p_.mask[i]->setLocalZOrder(150);
    p_.mask[i]->setVisible(true);
    // The mask's bounding box is in layer space, while showOver() expects the snapshot's own
    // space, hence the conversion. Raising several masks widens the area to hold them all.
    faceSnapshot_->showOver(p_.snapshot->parentToNodeTransform().applyRect(p_.mask[i]->boundingBox()));
}

void Spaview::emptySnapshot() {
    // Transparent here, unlike the opaque clear in reset(). The tag is left alone, so after this
    // call by itself reset() still refuses to run; clear() sets it to idle.
    p_.snapshot->clear({0, 0, 0, 0});
    p_.snapshot->setVisible(false);
}

void Spaview::resetRubPoints() {
    // The counter and the tags go back together, so a new round starts at zero with no point
    // marked.
    s_.rubCount = 0;
    for (eng::Sprite* r : p_.rubPoint) r->setTag(kTagUntouched);
}

// 0 means the left eye and any other value the right. In design units the left rectangle spans x
// 225 to 350 and the right 420 to 545, both y 590 to 690.
void Spaview::resetEyeRect(int which) {
    const float fx = designFactorX(), fy = designFactorY();
    if (which == 0)
        s_.leftEyeRect = eng::Rect(225 * fx, 590 * fy, 125 * fx, 100 * fy);
    else
        s_.rightEyeRect = eng::Rect(420 * fx, 590 * fy, 125 * fx, 100 * fy);
}

// k must be 0 to kTowelIcons - 1, as nothing checks it. For example k = 2 gives the icon of tool
// 8, the towel on page 2.
eng::Sprite* Spaview::towelIcon(int k) const { return p_.icon[kTowelTools[k]]; }

// Stops the timer first so that no new blink starts, then cuts off one under way, and only then
// sets the visibility. A blink left running would hide the closed eyes again when its 0.2 s ended.
void Spaview::eyesClose() {
    unschedule("eyeBlink");
    p_.closedEyes->stopActionByTag(kBlinkActionTag);
    p_.eyelashes->stopActionByTag(kBlinkActionTag);
    p_.closedEyes->setVisible(true);
    p_.eyelashes->setVisible(false);
}

// The counterpart of eyesClose(): brings the blink timer back and leaves the eyes open. Any
// running blink is stopped before the visibility is set, so neither of its halves can change it
// afterwards.
void Spaview::eyesOpen() {
    schedule("eyeBlink", 4.0f, [this] { eyeBlink(); });
    p_.closedEyes->stopActionByTag(kBlinkActionTag);
    p_.eyelashes->stopActionByTag(kBlinkActionTag);
    p_.closedEyes->setVisible(false);
    p_.eyelashes->setVisible(true);
}

// Two mirrored sequences with the same 0.2 s wait: the closed eyes appear as the lashes vanish,
// then both swap back. They run on separate nodes, so each needs the tag for eyesClose() and
// eyesOpen() to stop it.
void Spaview::eyeBlink() {
    eng::Action* shut = eng::Sequence::create({eng::Show::create(), eng::DelayTime::create(0.2f), eng::Hide::create()});
    shut->setTag(kBlinkActionTag);
    p_.closedEyes->runAction(shut);
    eng::Action* lash = eng::Sequence::create({eng::Hide::create(), eng::DelayTime::create(0.2f), eng::Show::create()});
    lash->setTag(kBlinkActionTag);
    p_.eyelashes->runAction(lash);
}

void Spaview::rehomeDrop(int k) {
    eng::Sprite* d = p_.drop[k];
    const eng::Vec2 home = at(kDropHomes[k].x, kDropHomes[k].y);
    // The old bob must go before a new one starts, or two endless actions would both move the
    // drop. A fade under way ends here too, leaving the opacity it had reached; the tag is not
    // touched.
    d->stopAllActions();
    d->setPosition(home);
    bob(d, home);
}

void Spaview::dropReset(int k) {
    // Comes first because it stops a running fade-in, which would otherwise raise the opacity
    // again after it is set to 0.
    rehomeDrop(k);
    p_.drop[k]->setOpacity(0);
    p_.drop[k]->setTag(kTagUntouched);
}

void Spaview::showDrops() {
    for (eng::Sprite* d : p_.drop) {
        d->runAction(eng::FadeIn::create(1.0f));
        // The tag changes at once, a second before the fade-in is complete.
        d->setTag(kTagDone);
    }
}

void Spaview::lightTowelIcon(int k) {
    // A fade of zero length works as a delayed switch: the icon stays dim for 1 s, then jumps to
    // full opacity.
    towelIcon(k)->runAction(eng::Sequence::create({eng::DelayTime::create(1.0f), eng::FadeIn::create(0.0f)}));
}

// Takes design units; use burstAt() for a point already in layer space, such as a node's position.
void Spaview::burst(float x, float y) { burstAt(at(x, y)); }

void Spaview::burstAt(eng::Vec2 layerPoint) {
    if (p_.bursts) p_.bursts->ResetParticle(false, layerPoint, 0);
}

void Spaview::showToolbar() {
    if (p_.settings) p_.settings->ShowSettingPanel();
}

void Spaview::hideToolbar() {
    if (p_.settings) p_.settings->HideSettingPanel();
}

void Spaview::praise(int index, float delay) {
    // There is room for one index only, so a second call before the delay has run out replaces the
    // index of the first.
    s_.appreciationIndex = index;
    scheduleOnce("APPRECIATION", delay, [this] { APPRECIATION(); });
}

void Spaview::rubbingSound(const char* file, float seconds) {
    // Rubbing can ask for the sound again and again; requests made while the flag is up are
    // dropped, not queued. The flag is not lowered here: startFaceSound() is called after
    // `seconds` to end the wait.
    if (s_.faceSoundBusy) return;
    s_.faceSoundBusy = true;
    eng::Director::instance().audio().playEffect(file);
    scheduleOnce("startFaceSound", seconds, [this] { startFaceSound(); });
}

// Index k means the same eye throughout: the flag, the cucumber, its icon and its rectangle.
void Spaview::takeCucumbersOff() {
    const float fx = designFactorX(), fy = designFactorY();
    for (int k = 0; k < 2; ++k) {
        s_.cucumberOnEye[k] = false;
        p_.cucumber[k]->setPosition(kPark1);
        // Tools 10 and 11 are the two cucumber icons; this gives them the scale buildTray() gave
        // them.
        p_.icon[10 + k]->setScale(fx, fy);
        p_.cucumber[k]->setTag(kCucumberOffEyes);
        resetEyeRect(k);
    }
}
