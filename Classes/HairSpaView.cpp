// The hair styling scene.
#include "HairSpaView.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "GoogleAnalytics.h"
#include "SceneRoutes.h"
#include "SettingPanel.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/particles.h"
#include "engine/random.h"

namespace {

// One stroke of a style, in design units.
struct Stroke {
    // Where the arrow is placed for this stroke.
    float x, y;
    // When true, finishing the stroke moves the hair picture on by one frame.
    bool changesHair;
    // Rotation in degrees for the arrow, the comb and the hit area. Its sign also decides to which
    // side `hitAreaOffset` shifts the hit area.
    float angle;
};

// The strokes are played in list order, with `step_` as the index. `init` places the arrow at
// (247, 512) unrotated without reading the table, so the first entry of each list has to match
// that. Twelve strokes here are marked, which takes the picture from frame 1 to frame 13.
constexpr Stroke kStyle1[] = {
    {247, 512, false, 0},  {384, 512, false, 0},  {521, 512, true, 0},   {200, 866, true, 45},
    {136, 847, true, 50},  {164, 844, true, 55},  {523, 828, true, -55}, {555, 774, true, -30},
    {613, 730, true, -30}, {214, 865, true, 55},  {124, 817, true, 55},  {552, 820, true, -30},
    {637, 684, true, -30}, {247, 512, false, 0},  {384, 512, false, 0},  {521, 512, true, 0},
};
// Eleven marked strokes: the last picture is frame 12.
constexpr Stroke kStyle2[] = {
    {247, 512, false, 0}, {384, 512, false, 0},  {521, 512, true, 0},   {247, 512, false, 0},
    {384, 512, false, 0}, {521, 512, true, 0},   {247, 740, false, 0},  {521, 740, true, 0},
    {283, 781, true, -65}, {318, 762, true, -65}, {233, 554, true, 0},  {272, 554, true, 0},
    {314, 554, true, 0},  {524, 565, true, 0},   {485, 561, true, 0},   {445, 556, true, 0},
};
// Five marked strokes: the last picture is frame 6. Marking another stroke in a list calls for one
// more picture of that style.
constexpr Stroke kStyle3[] = {
    {247, 512, false, 0}, {384, 512, false, 0}, {521, 512, true, 0},
    {247, 672, false, 0}, {384, 672, false, 0}, {521, 672, true, 0},
    {272, 669, true, -45}, {499, 682, true, 45}, {383, 466, true, 0},
};

// Where the hair picture of each style sits.
constexpr eng::Vec2 kHairPosition[] = {{263, 503}, {436, 524}, {395, 504}};

// Moves the arrow far off the screen once the list is done. It is stored unscaled because
// `strokeComplete` compares it for exact equality.
constexpr float kEndMarker = 10000;

// The pattern must hold exactly one int conversion. Results longer than 63 characters are cut.
std::string format(const char* pattern, int a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

// Style 2 and frame 3 give "HS_HairStyle_2_Anim_3.png".
std::string hairPicture(int style, int frame) {
    char text[64];
    std::snprintf(text, sizeof text, "HS_HairStyle_%d_Anim_%d.png", style, frame);
    return text;
}

// A style number that indexes the tables: 1..3 (anything else is taken as style 1).
int styleIndex() { return whichHairStyle >= 1 && whichHairStyle <= 3 ? whichHairStyle - 1 : 0; }

// Uniform 1..n.
int randomUpTo(int n) { return eng::random::rand31() % n + 1; }

}  // namespace

static_assert(HairSpaView::kTag == owner_tag::HairStyling, "the toolbar finds the hair scene by this tag");

HairSpaView::~HairSpaView() = default;

eng::Scene* HairSpaView::scene() {
    eng::Scene* scene = eng::Scene::create();
    HairSpaView* layer = HairSpaView::create();
    if (!scene || !layer) return scene;
    scene->addChild(layer, 0, kTag);
    return scene;
}

// Scales the positions once, so readers of the table use them as they are. Style 1 fills entries 0
// to 15 and puts the marker at 16.
void HairSpaView::initialitionHairValue() {
    const float fx = designFactorX(), fy = designFactorY();
    const Stroke* strokes = kStyle1;
    int count = static_cast<int>(std::size(kStyle1));
    if (styleIndex() == 1) {
        strokes = kStyle2;
        count = static_cast<int>(std::size(kStyle2));
    } else if (styleIndex() == 2) {
        strokes = kStyle3;
        count = static_cast<int>(std::size(kStyle3));
    }
    // Strictly less, because the marker needs one entry behind the strokes.
    static_assert(std::size(kStyle1) < kHairObjectCount && std::size(kStyle2) < kHairObjectCount &&
                      std::size(kStyle3) < kHairObjectCount,
                  "every list and its end marker fit the table");
    for (int k = 0; k < count; ++k) {
        HairObject[k].position = {strokes[k].x * fx, strokes[k].y * fy};
        HairObject[k].changesHair = strokes[k].changesHair;
        HairObject[k].angle = strokes[k].angle;
    }
    HairObject[count].position = {kEndMarker, kEndMarker};
    HairObject[count].angle = 0;
}

// The order of the steps matters: the table is filled before the comb reads its first angle, and
// the arrow and its guides exist before `guideWorld` places the check points, comb and hand. The
// first node that cannot be made ends the set-up with false.
bool HairSpaView::init() {
    if (!eng::Layer::init()) return false;
    setTag(kTag);
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();
    const eng::Vec2 centre(My_ScreenSize.width / 2, My_ScreenSize.height / 2);

    frame_ = 1;
    step_ = 0;
    GoogleAnalytics::sendScreen("tovimarebelfrondnook_Hairspaview");
    combSoundOn_ = false;
    setKeypadEnabled(false);
    // Kept apart from the keypad switch; `onKeyBack` tests this flag.
    isKeyBackAvailabel = false;

    initialitionHairValue();

    scheduleOnce("startKeyBack", 1.5f, [this] { startKeyBack(); });
    setTouchEnabled(true);

    if (isIphone5) {
        background_ = eng::Sprite::create("HS_BackGround_I5.png");
        if (!background_) return false;
        background_->setPosition(160, 284);
    } else {
        background_ = eng::Sprite::create("HS_BackGround.png");
        if (!background_) return false;
        background_->setPosition(centre);
        background_->setScale(fx, fy);
    }
    addChild(background_);

    character_ = eng::Sprite::create("HS_Character.png");
    if (!character_) return false;
    character_->setPosition(centre);
    character_->setScale(fx, fy);
    addChild(character_);

    hair_ = eng::Sprite::create(hairPicture(whichHairStyle, frame_));
    if (!hair_) return false;
    hair_->setScale(fx, fy);
    addChild(hair_);
    const eng::Vec2 hairAt = kHairPosition[styleIndex()];
    hair_->setPosition(hairAt.x * fx, hairAt.y * fy);

    arrow_ = eng::Sprite::create("Arrow_1.png");
    if (!arrow_) return false;
    arrow_->setPosition(247 * fx, 512 * fy);
    arrow_->setScale(fx, fy);
    addChild(arrow_);
    // The unscaled size is right here, because the fill and the guides are children of the arrow
    // and take on its scale.
    const eng::Size arrowSize = arrow_->contentSize();

    arrowFill_ = eng::ProgressBar::create("Arrow.png");
    if (!arrowFill_) return false;
    // Fixed at the top edge and changing only in height, the fill grows downwards, the way the
    // comb has to go.
    arrowFill_->setMidpoint({0.5f, 1});
    arrowFill_->setBarChangeRate({0, 1});
    arrow_->addChild(arrowFill_, 0);
    arrowFill_->setPosition(arrowSize.width / 2, arrowSize.height / 2);
    arrowFill_->setPercentage(0);
    arrowFill_->runAction(eng::RepeatForever::create(
        eng::Sequence::create({eng::ProgressFromTo::create(2.0f, 0, 100), eng::DelayTime::create(0.3f)})));

    // Top, middle and bottom in the arrow's own space: an arrow 220 high gives 200, 110 and 11.
    const float guideY[kGuides] = {arrowSize.height / 1.1f, arrowSize.height / 2, arrowSize.height / 20};
    // Invisible children of the arrow, so they move and turn with it. Only their positions are
    // used.
    for (int i = 0; i < kGuides; ++i) {
        guide_[i] = eng::Sprite::create("TouchHiddenPoint.png");
        if (!guide_[i]) return false;
        guide_[i]->setScale(fm);
        guide_[i]->setVisible(false);
        arrow_->addChild(guide_[i]);
        guide_[i]->setPosition(arrowSize.width / 2, guideY[i]);
    }
    // The same three points again as children of the layer, so that their boxes share one space
    // with the comb's hit area in `update`. They do not follow the arrow by themselves;
    // `strokeComplete` places them anew after each move.
    for (int i = 0; i < kGuides; ++i) {
        check_[i] = eng::Sprite::create("TouchHiddenPoint.png");
        if (!check_[i]) return false;
        check_[i]->setPosition(convertToNodeSpace(guideWorld(i)));
        check_[i]->setScale(fm);
        addChild(check_[i]);
        check_[i]->setVisible(false);
    }

    comb_ = eng::Sprite::create("BigComb.png");
    if (!comb_) return false;
    comb_->setPosition(centre);
    comb_->setScale(fx, fy);
    addChild(comb_, 10);
    // An anchor below the lower edge makes the comb stand above its position, clear of it by a
    // fifth of its height.
    comb_->setAnchorPoint({0.5f, -0.2f});
    comb_->setRotation(HairObject[0].angle);
    // The world point is used as a layer position without conversion, which fits only while the
    // layer sits unshifted at the world origin.
    comb_->setPosition(guideWorld(0));

    // Invisible; only its box matters, as the area `update` tests. It moves only while the comb is
    // dragged.
    combHit_ = eng::Sprite::create("Comb_HIdden.png");
    if (!combHit_) return false;
    combHit_->setPosition(centre);
    combHit_->setScale(fx, fy);
    addChild(combHit_, 10);
    combHit_->setVisible(false);

    panel_ = SettingPanel::create();
    if (!panel_) return false;
    addChild(panel_, 5000);
    panel_->setPosition(-140, 270 + 2.0f * static_cast<float>(I5_Height));
    panel_->DisablePre();

    hand_ = eng::Sprite::create("Indication_Hand.png");
    if (!hand_) return false;
    hand_->setPosition(guideWorld(0) + eng::Vec2(0, 50 * fy));
    hand_->setScale(fx, fy);
    addChild(hand_, 10);
    hand_->setAnchorPoint({0.85f, 0.9f});
    runHandHint(guideWorld(0) + eng::Vec2(0, 50 * fy));

    // Last, because `update` uses the arrow, the check points and the hit area without null
    // checks.
    scheduleUpdate();
    return true;
}

// Gives the zero point for an index out of range or while the arrow or guide does not exist yet.
eng::Vec2 HairSpaView::guideWorld(int i) const {
    if (!arrow_ || i < 0 || i >= kGuides || !guide_[i]) return {};
    return arrow_->convertToWorldSpace(guide_[i]->position());
}

// Only the sign of the rotation counts. With both design factors at 1, -45 gives (-60, 60), 0
// gives (0, 60) and 45 gives (60, 60).
eng::Vec2 HairSpaView::hitAreaOffset() const {
    const float r = combHit_ ? combHit_->rotation() : 0;
    const float k = r == 0 ? 0.0f : (r < 0 ? -60.0f : 60.0f);
    return {k * designFactorX(), 60 * designFactorY()};
}

// The end point is worked out once, at the call, so the hint has to be started again whenever the
// arrow moves. The caller stops the earlier loop first; otherwise two would run on the hand
// together. The scalings of zero length act as show and hide switches.
void HairSpaView::runHandHint(eng::Vec2 from) {
    const float fm = designFactorMean();
    hand_->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::ScaleTo::create(0, fm),
        eng::MoveTo::create(2.0f, guideWorld(2)),
        eng::ScaleTo::create(0, 0),
        eng::MoveTo::create(0.1f, from),
    })));
}

void HairSpaView::startKeyBack() {
    setKeypadEnabled(true);
    isKeyBackAvailabel = true;
    // Start phrase, praise and end phrase share `vocalId_`, and each stops the one before it, so
    // they do not talk over each other.
    audio().stopEffect(vocalId_);
    vocalId_ = audio().playEffect(format("HS_StartVocal%d.mp3", randomUpTo(5)));
}

void HairSpaView::touchon() { setTouchEnabled(true); }

void HairSpaView::CombSoundTagOff() { combSoundOn_ = false; }

void HairSpaView::storeTouch(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) touchPoint_ = convertToNodeSpace(touches.front().location);
}

// A touch that misses the comb only updates the stored point.
void HairSpaView::onTouchesBegan(const std::vector<eng::Touch>& touches) {
    if (touches.empty()) return;
    storeTouch(touches);
    if (!comb_->boundingBox().containsPoint(touchPoint_)) return;
    const float fx = designFactorX(), fy = designFactorY();
    combHeld_ = true;
    comb_->stopAllActions();
    audio().playEffect("HS_Tap_Button.mp3");
    comb_->runAction(eng::Sequence::create({
        eng::ScaleTo::create(0.3f, 1.1f * fx, 1.1f * fy),
        eng::ScaleTo::create(0.2f, fx, fy),
    }));
    panel_->setVisible(false);
    // The hint stays hidden until `strokeComplete` starts it again for the next stroke.
    hand_->stopAllActions();
    hand_->setScale(0);
    // The drag starts from the comb's own position rather than the finger's, so the first move
    // draws the comb from where it stands.
    previousPoint_ = currentPoint_ = comb_->position();
}

void HairSpaView::onTouchesMoved(const std::vector<eng::Touch>& touches) {
    if (touches.empty()) return;
    storeTouch(touches);
    currentPoint_ = touchPoint_;
    if (!combHeld_) return;

    // The comb walks towards the finger in whole unit steps and stops at the last step
    // short of it; a move shorter than one unit leaves it where it is.
    const float d = previousPoint_.distance(currentPoint_);
    // A distance of 3.5 gives 3 steps, at 0, 1 and 2 units, so the comb stops 2 units along. A
    // distance below 1, zero included, skips the loop and with it the division by `d`.
    const int n = static_cast<int>(d);
    // One offset serves the whole move, as the hit area turns only in `strokeComplete`.
    const eng::Vec2 offset = hitAreaOffset();
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / d;
        const eng::Vec2 p = previousPoint_ + (currentPoint_ - previousPoint_) * t;
        comb_->setPosition(p);
        combHit_->setPosition(p + offset);
    }
    // The next move is measured from the finger's point, not from where the comb stopped.
    previousPoint_ = currentPoint_;

    if (!combSoundOn_) {
        combSoundOn_ = true;
        audio().stopEffect(combSoundId_);
        combSoundId_ = audio().playEffect("HS_CombMove.mp3");
        scheduleOnce("CombSoundTagOff", 0.47f, [this] { CombSoundTagOff(); });
    }
}

void HairSpaView::onTouchesEnded(const std::vector<eng::Touch>& touches) {
    storeTouch(touches);
    // A finished stroke has already dropped the comb and shown the toolbar, so lifting the finger
    // after it has nothing left to do.
    if (!combHeld_) return;
    combHeld_ = false;
    panel_->setVisible(true);
}

// Accepts at most one point per frame. Even when the hit area covers all three at once, the top is
// taken in the first frame, the middle in the second, and the stroke ends in the third.
void HairSpaView::update(float /*dt*/) {
    const float fm = designFactorMean();
    const eng::Rect hit = combHit_->boundingBox();
    if (!arrow_->boundingBox().intersects(hit)) {
        for (int i = 0; i < kGuides; ++i) {
            check_[i]->setScale(fm);
            reached_[i] = false;
        }
        return;
    }
    for (int i = 0; i < kGuides; ++i) {
        const bool hitsPoint = check_[i]->boundingBox().intersects(hit);
        // Scale 0 marks a point as taken. The exact comparison holds because the scale was set
        // from the same mean factor. The last condition enforces the order: a point opens only
        // after the one before it.
        const bool open = check_[i]->scaleX() == fm && !reached_[i] && (i == 0 || reached_[i - 1]);
        if (!hitsPoint || !open) continue;
        if (i < kGuides - 1) {
            check_[i]->setScale(0);
            reached_[i] = true;
        } else {
            strokeComplete();
        }
        return;
    }
}

// Settles the stroke at `step_` first, then advances and sets the arrow, comb, check points and
// hand for the next one.
void HairSpaView::strokeComplete() {
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();
    check_[2]->setScale(0);
    reached_[2] = true;
    setTouchEnabled(false);
    // The rest of the current drag is ignored; the player has to touch the comb again.
    combHeld_ = false;
    panel_->setVisible(true);
    scheduleOnce("touchon", 0.3f, [this] { touchon(); });

    // Still the entry of the stroke just finished, so this must stay ahead of the step change
    // below.
    if (HairObject[step_].changesHair) {
        // Raised before the picture is named: the first marked stroke shows frame 2.
        ++frame_;
        if (eng::ParticleSystem* sparkle = eng::ParticleSystem::create("design_complete.plist")) {
            sparkle->setScale(fx, fy);
            addChild(sparkle, 500);
            // Uses the arrow's place before it moves on.
            sparkle->setPosition(arrow_->position());
        }
        eng::Animate* change = eng::Animate::create({hairPicture(whichHairStyle, frame_)}, 0.1f);
        audio().playEffect("HS_ChangeHair.mp3");
        hair_->runAction(eng::Sequence::create({eng::DelayTime::create(0.1f), change}));
        audio().stopEffect(vocalId_);
        vocalId_ = audio().playEffect(format("HS_Appr%d.mp3", randomUpTo(7)));
    }

    // The table always ends with a marker before its last entry, so the step stays inside it.
    if (step_ + 1 < kHairObjectCount) ++step_;
    const HairObjectEntry& entry = HairObject[step_];
    // Position and rotation must both be set before the `guideWorld` calls below, which go through
    // the arrow.
    arrow_->setPosition(entry.position);
    arrow_->setRotation(entry.angle);
    comb_->setRotation(entry.angle);
    comb_->setPosition(guideWorld(0));
    // Also picks the side of the hit area's offset for the next drag.
    combHit_->setRotation(entry.angle);

    for (int i = 0; i < kGuides; ++i) {
        check_[i]->setPosition(convertToNodeSpace(guideWorld(i)));
        check_[i]->setScale(fm);
        reached_[i] = false;
    }

    hand_->stopAllActions();
    hand_->setPosition(guideWorld(0));
    runHandHint(guideWorld(0));

    // After the ninth stroke of style 3, `step_` is 9 and this entry is the marker. The arrow and
    // comb have then left the screen with it.
    if (entry.position.x == kEndMarker) styleFinished();
}

// The last stroke of each list is marked, so praise has just started; the end phrase replaces it.
void HairSpaView::styleFinished() {
    audio().stopEffect(vocalId_);
    vocalId_ = audio().playEffect(format("HS_EndVocal%d.mp3", randomUpTo(2)));
    audio().playEffect(format("MV_MainPanel_Sound%d.mp3", 6));
    if (eng::ParticleSystem* burst = eng::ParticleSystem::create("PhaseCompleteParticle.plist")) {
        burst->setScale(designFactorX(), designFactorY());
        burst->setPosition(My_ScreenSize.width / 2, My_ScreenSize.height / 2);
        addChild(burst, 0);
    }
    panel_->NextScalingEffect();
}

// Clearing the flag before the scene change keeps a second press from starting another one.
void HairSpaView::onKeyBack() {
    if (!isKeyBackAvailabel) return;
    setTouchEnabled(false);
    setKeypadEnabled(false);
    isKeyBackAvailabel = false;
    audio().stopAllEffects();
    eng::Director::instance().replaceScene(routes::fade(1.0f, routes::hairStyleSelection()));
}
