// The activity selection screen.
#include "Level_Screen.h"

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "GoogleAnalytics.h"
#include "SceneRoutes.h"
#include "demoClass.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/particles.h"

namespace {

// Builds the activity selection and runs the path from a tap to the next scene. init() lays out
// the nodes and starts the timers, and setTouch() later opens the input. A tile tap goes from
// onTouchesBegan() to tapTile(), which shuts the input and, after the burst, calls Navigation().
// That hands the scene change to road_, which either leaves at once or keeps it while showCue()
// marks the tile. waitingTile_, cue_ and road_ describe one wait between them, so stopWaiting()
// clears them together before another way out is taken.
constexpr const char* kButtonSound = "Other button.mp3";
constexpr const char* kTapBurst = "Play_btn_particale.plist";

// The screen each tile leads to, by the groups manifest's name; nullptr for no tile.
const char* screenOfTile(int tile) {
    // Navigation() relies on the nullptr to turn away numbers outside 1 to 4 before they reach its
    // own switch or index tiles_.
    switch (tile) {
        case 1: return routes::screens::kHairStyles;
        case 2: return routes::screens::kFaceSpa;
        case 3: return routes::screens::kMakeup;
        case 4: return routes::screens::kDressUp;
        default: return nullptr;
    }
}

// Loops: wait, then show `frame` and go back to `rest`, 0.2 s each.
void blink(eng::Node* sprite, float wait, const char* frame, const char* rest) {
    // With a wait of 3 s, as for tile 1, one round lasts 3 + 0.2 + 0.2 = 3.4 s. The tiles use
    // waits of 3, 4, 3.5 and 3.9 s, so their blinks drift apart.
    sprite->runAction(eng::RepeatForever::create(
        eng::Sequence::create({eng::DelayTime::create(wait), eng::Animate::create({frame, rest}, 0.2f)})));
}

// Loops: turn to `degrees` in `seconds`, back to 0 in as long.
void rock(eng::Node* node, float degrees, float seconds) {
    // Both angles are absolute, so the loop swings between 0 and `degrees` on one side and adds up
    // no error. A negative angle gives the mirrored swing.
    node->runAction(eng::RepeatForever::create(
        eng::Sequence::create({eng::RotateTo::create(seconds, degrees), eng::RotateTo::create(seconds, 0)})));
}

}  // namespace

Level_Screen::~Level_Screen() = default;

eng::Scene* Level_Screen::scene() {
    eng::Scene* scene = eng::Scene::create();
    Level_Screen* layer = Level_Screen::create();
    // Without a layer the scene is still returned, but empty; without a scene the result is null.
    if (scene && layer) scene->addChild(layer);
    return scene;
}

bool Level_Screen::init() {
    if (!eng::Layer::init()) return false;
    const float W = My_ScreenSize.width, H = My_ScreenSize.height;
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();

    audio().playMusic("Level Screen.mp3", true);
    scheduleOnce("setTouch", 2.0f, [this] { setTouch(); });
    scheduleOnce("startVocal", 0.8f, [this] { startVocal(); });
    GoogleAnalytics::sendScreen(kScreenName);
    // The Back key stays off until setTouch() turns it on together with touch, 2 s from here.
    setKeypadEnabled(false);

    background_ = eng::Sprite::create("level_bgipad.png");
    background_->setPosition(0.5f * W, 0.5f * H);
    background_->setScale(fx, fy);
    addChild(background_);

    content_ = eng::Layer::create();
    addChild(content_);

    building_ = eng::Sprite::create("ipadbuidling.png");
    building_->setPosition(0.5f * W, 0.5f * H);
    building_->setScale(fx, fy);
    // Within content_ the order is building 2, trees 3, language chooser 100, bursts and sparkles
    // 500.
    content_->addChild(building_, 2);

    buildTiles();

    struct Tree {
        eng::Sprite** field;
        float x, degrees;
    } trees[] = {{&leftTree_, 56, -5}, {&rightTree_, 705, 5}};
    // Each entry points at the member to fill, so one loop builds both trees. They mirror each
    // other by leaning to -5 and 5 degrees.
    for (const Tree& t : trees) {
        eng::Sprite* tree = eng::Sprite::create("tree.png");
        tree->setPosition(t.x * fx, 28 * fy);
        // The anchor at the bottom centre makes the tree grow and sway from its foot, not from its
        // middle.
        tree->setAnchorPoint({0.5f, 0});
        tree->setScale(0);
        content_->addChild(tree, 3);
        // Growing and rocking run side by side: one changes only the scale, the other only the
        // rotation.
        tree->runAction(eng::ScaleTo::create(3, fm));
        rock(tree, t.degrees, 3);
        *t.field = tree;
    }

    // I5_Height is added before scaling, so it counts in design units like the 976. Both buttons
    // share this height and slide in level from x = -100, left of the screen.
    const float topY = (976 + static_cast<float>(I5_Height)) * fy;
    back_ = eng::Sprite::create("back_btn.png");
    back_->setPosition(-100 * fx, topY);
    back_->setScale(fm);
    addChild(back_, 5);
    back_->runAction(eng::Sequence::create(
        {eng::DelayTime::create(1), eng::EaseBackOut::create(eng::MoveTo::create(0.7f, {42 * fx, topY}))}));

    language_ = eng::Sprite::create("Multi.png");
    language_->setPosition(-100 * fx, topY);
    language_->setScale(fm);
    addChild(language_, 5);
    // Starts 0.5 s after the back button: that one arrives at 1.7 s, this one at 2.2 s.
    language_->runAction(eng::Sequence::create(
        {eng::DelayTime::create(1.5f), eng::EaseBackOut::create(eng::MoveTo::create(0.7f, {126 * fx, topY}))}));
    return true;
}

void Level_Screen::buildTiles() {
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();
    // Takes positions in design units and scales them to the screen. `meanScaled` uses one factor
    // for both axes, which keeps a picture's proportions; otherwise it stretches with the screen
    // as the building does.
    auto put = [&](const char* picture, float x, float y, bool meanScaled) {
        eng::Sprite* s = eng::Sprite::create(picture);
        s->setPosition(x * fx, y * fy);
        if (meanScaled)
            s->setScale(fm);
        else
            s->setScale(fx, fy);
        content_->addChild(s);
        return s;
    };
    constexpr bool kDesign = false, kMean = true;

    // Tile 1: hair.
    tiles_[0] = put("Lvl1_bg.png", 238, 600, kDesign);
    tile1Girl_ = put("Lvl1_ch1.png", 255, 570, kDesign);
    blink(tile1Girl_, 3, "Lvl1_ch2.png", "Lvl1_ch1.png");
    tile1Hand_ = put("Lvl1_Hand.png", 163, 389, kMean);
    tile1Hand_->setAnchorPoint({0.5f, 0});
    // One round is 1.5 s: a 1 s slide, a 0.5 s rest and a jump back. The jump is needed because
    // MoveTo aims at a fixed point; without it the second round would start at its goal and the
    // hand would stand still.
    tile1Hand_->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::MoveTo::create(1, {191 * fx, 338 * fy}),
        eng::DelayTime::create(0.5f),
        eng::Place::create({163 * fx, 389 * fy}),
    })));

    // Tile 2: face spa.
    tiles_[1] = put("lvl2_bg.png", 528, 592, kDesign);
    tile2Eyes_ = put("lvl2_Open_Eyes.png", 527, 581, kDesign);
    blink(tile2Eyes_, 4, "lvl2_Close_Eyes.png", "lvl2_Open_Eyes.png");
    tile2DirtMask_ = put("lvl2_dirtymask.png", 527, 581, kMean);
    tile2BlueMask_ = put("lvl2_bluemask.png", 527, 581, kMean);
    tile2Hand_ = put("lvl2_hand1.png", 460, 417, kMean);
    tile2ShowerHand_ = put("lvl2_Handshopwer.png", 575, 408, kMean);
    for (eng::Sprite* hand : {tile2Hand_, tile2ShowerHand_}) {
        hand->setAnchorPoint({0.5f, 0});
        rock(hand, 5, 1);
    }

    // Tile 3: makeup.
    tiles_[2] = put("Lvl3_bg.png", 251, 230, kDesign);
    tile3Girl_ = put("Lvl3_ch1.png", 251, 230, kDesign);
    blink(tile3Girl_, 3.5f, "Lvl3_ch2.png", "Lvl3_ch1.png");
    tile3Hands_[0] = put("Lvl3_hand1.png", 298, 62, kMean);
    tile3Hands_[0]->setAnchorPoint({0.5f, 0});
    rock(tile3Hands_[0], 5, 1);
    tile3Hands_[1] = put("Lvl3_Hand2.png", 195, 75, kMean);
    tile3Hands_[1]->setAnchorPoint({0.5f, 0});
    rock(tile3Hands_[1], -5, 1);

    // Tile 4: dress-up.
    tiles_[3] = put("lvl4Bg.png", 523, 230, kDesign);
    tile4Eyes_ = put("Open_Eyes.png", 506, 238, kMean);
    blink(tile4Eyes_, 3.9f, "Close_Eyes.png", "Open_Eyes.png");
    tile4Bag_ = put("lvl4bag.png", 466, 234, kMean);
    rock(tile4Bag_, 5, 1);
}

// --- scheduled callbacks ---------------------------------------------------------------------

void Level_Screen::setTouch() {
    setTouchEnabled(true);
    setKeypadEnabled(true);
}

void Level_Screen::startVocal() {
    // The button shown here is hidden again by a tile tap, the back button, the language button
    // and the Back key when it leaves.
    demoClass::NOXPromotion_ShowMoreButton();
    demoClass::ShowFullScreenAd();
}

void Level_Screen::Navigation(eng::Node*, int tile) {
    setKeypadEnabled(false);
    const char* screen = screenOfTile(tile);
    if (!screen) return;
    // take() tells whether the screen was left at once. If not, the callback may run much later,
    // with the input open again and the cue showing, so it ends the wait and shuts the input
    // itself.
    const bool gone = road_.take(screen, [this, tile] {
        stopWaiting();
        setTouchEnabled(false);
        setKeypadEnabled(false);
        eng::Scene* next = nullptr;
        switch (tile) {
            case 1: next = routes::hairStyleSelection(); break;
            case 2: next = routes::faceSpa(); break;
            case 3: next = routes::makeup(); break;
            // Stands for tile 4 alone, since other numbers have already returned above.
            default: next = routes::dressUp(); break;
        }
        eng::Director::instance().replaceScene(routes::fade(1.5f, next));
    });
    if (gone) return;
    // Not in yet: the selection plays on, the tile sparkles, and another tile or the back
    // button can be tapped.
    showCue(tile);
    // tapTile() shut both inputs for the burst; without this the player could not choose another
    // way out while waiting.
    setTouchEnabled(true);
    setKeypadEnabled(true);
}

// `tile` must be 1 to 4. A cue that already exists stays where it is, so stopWaiting() has to come
// first when the wait moves to another tile, as tapTile() does.
void Level_Screen::showCue(int tile) {
    waitingTile_ = tile;
    if (cue_) return;
    eng::Sprite* tileBackground = tiles_[tile - 1];
    cue_ = eng::Node::create();
    cue_->setPosition(tileBackground->position());
    content_->addChild(cue_, 500);
    const float scale = 0.6f * designFactorMean();
    eng::Node* cue = cue_;
    // The action runs on the cue node and captures that node instead of the screen, so removing
    // the cue ends the loop. A new burst starts every 1.2 s, and finished ones remove themselves
    // so that they don't pile up during a long wait.
    cue_->runAction(eng::RepeatForever::create(eng::Sequence::create({
        eng::CallFunc::create([cue, scale] {
            if (eng::ParticleSystem* sparkles = eng::ParticleSystem::create(kTapBurst)) {
                sparkles->setScale(scale);
                sparkles->setAutoRemoveOnFinish(true);
                cue->addChild(sparkles);
            }
        }),
        eng::DelayTime::create(1.2f),
    })));
}

// Can be called when nothing waits. cue_ is a plain pointer to a node owned by content_, so it
// must be nulled once the node is removed.
void Level_Screen::stopWaiting() {
    road_.cancel();
    waitingTile_ = 0;
    if (cue_) cue_->removeFromParent();
    cue_ = nullptr;
}

// --- input -------------------------------------------------------------------------------------

bool Level_Screen::isChooserOpen() const { return chooser_ && chooser_->parent() == content_; }

void Level_Screen::onTouchesBegan(const std::vector<eng::Touch>& touches) {
    if (touches.empty()) return;
    const eng::Vec2 world = touches.front().location;
    touchPoint_ = convertToNodeSpace(world);
    // Tiles are children of content_ and are tested in its space, while the back and language
    // buttons belong to this layer and use touchPoint_. Only the first touch counts, and the first
    // match wins.
    const eng::Vec2 inContent = content_->convertToNodeSpace(world);
    if (isMultiLanguagePopupOpen) return;

    for (int n = 1; n <= 4; ++n) {
        if (hits(tiles_[n - 1], inContent)) {
            tapTile(n);
            return;
        }
    }
    if (hits(back_, touchPoint_)) {
        pressBack();
        return;
    }
    if (hits(language_, touchPoint_)) openLanguageChooser();
}

void Level_Screen::tapTile(int n) {
    // waitingTile_ is 0 when nothing waits, which no tile number equals. The cue and the pending
    // departure stay as they are.
    if (n == waitingTile_) {  // the waiting tile again: its files first again
        routes::prepare(screenOfTile(n));
        return;
    }
    stopWaiting();
    routes::prepare(screenOfTile(n));  // fetched during the burst
    eng::Sprite* tileBackground = tiles_[n - 1];
    // Keeps a second tap or the Back key from starting another departure during the 1.5 s before
    // Navigation().
    setTouchEnabled(false);
    setKeypadEnabled(false);
    if (eng::ParticleSystem* burst = eng::ParticleSystem::create(kTapBurst)) {
        burst->setScale(designFactorMean());
        burst->setPosition(tileBackground->position());
        content_->addChild(burst, 500);
    }
    audio().stopAllEffects();
    audio().playEffect("particle.mp3");
    demoClass::NOXPromotion_HideMoreButton();
    // With the files in, a tap at 0 s starts the fade at 1.5 s, and the fade ends at 3 s.
    tileBackground->runAction(eng::Sequence::create({
        eng::DelayTime::create(1.5f),
        eng::CallFuncN::create([this](eng::Node* node, int tile) { Navigation(node, tile); }, n),
    }));
}

void Level_Screen::pressBack() {
    stopWaiting();
    setTouchEnabled(false);
    setKeypadEnabled(false);
    unscheduleAllCallbacks();
    audio().stopAllEffects();
    demoClass::NOXPromotion_HideMoreButton();
    audio().playEffect(kButtonSound);
    // Must follow unscheduleAllCallbacks(), which would otherwise drop this timer too.
    scheduleOnce("setTouch", 1.5f, [this] { setTouch(); });
    buttonPop(back_);
    eng::Director::instance().replaceScene(routes::fade(1.5f, routes::titleScreen()));
}

void Level_Screen::openLanguageChooser() {
    setTouchEnabled(false);
    audio().stopAllEffects();
    audio().playEffect(kButtonSound);
    // Touch returns after 1.5 s even with the chooser open; isMultiLanguagePopupOpen is what makes
    // onTouchesBegan() ignore taps on this screen then.
    scheduleOnce("setTouch", 1.5f, [this] { setTouch(); });
    buttonPop(language_);
    demoClass::NOXPromotion_HideMoreButton();
    chooser_ = LanguageSelection::create([this] { setTouch(); });
    if (chooser_) content_->addChild(chooser_.get(), 100);
}

void Level_Screen::onTouchesMoved(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) touchPoint_ = convertToNodeSpace(touches.front().location);
}

void Level_Screen::onTouchesEnded(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) touchPoint_ = convertToNodeSpace(touches.front().location);
}

void Level_Screen::onKeyBack() {
    if (isChooserOpen()) {
        // onTouchesBegan() ignores taps while this flag is set, so closing by the Back key has to
        // clear it.
        isMultiLanguagePopupOpen = false;
        demoClass::NOXPromotion_ShowMoreButton();
        chooser_->removeFromParent();
        return;
    }
    stopWaiting();
    setKeypadEnabled(false);
    setTouchEnabled(false);
    demoClass::NOXPromotion_HideMoreButton();
    audio().stopAllEffects();
    eng::Director::instance().replaceScene(routes::fade(1.0f, routes::titleScreen()));
}
