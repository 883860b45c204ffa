// The makeup scene.
#include "MakeUpView.h"

#include <cstdio>
#include <string>

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "GoogleAnalytics.h"
#include "SceneRoutes.h"
#include "SettingPanel.h"
#include "gameConfigMakeup.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/random.h"

// Category c < ItemPanels::kMaxCategories indexes Default_Character_Item.
static_assert(ItemPanels::kMaxCategories <= kItemCategories, "every makeup category has its entry in the item table");

namespace {

constexpr const char* kTapSound = "MV_Tap_Button.mp3";
// The eyes look from (384, 512) with gain 0.02f and glance 5 aside.
constexpr EyeFollowLayer::Gaze kGaze{{384, 512}, 0.02f, 5.0f};

// Turns a zero-based category into the one-based number in the file name, while the item number
// goes in unchanged: bigImage(1, 3) gives "MV_BigImage_2_Iteam_3.png". Two ints of full width
// still fit the 64 bytes.
std::string bigImage(int category, int item) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "MV_BigImage_%d_Iteam_%d.png", category + 1, item);
    return buf;
}

}  // namespace

MakeUpView::MakeUpView() : EyeFollowLayer(kGaze) {}

MakeUpView::~MakeUpView() = default;

// Gives nullptr without a scene, and an empty scene when the layer could not be made. The toolbar
// recognises its owner by this tag; without it, previous and next would lead nowhere.
eng::Scene* MakeUpView::scene() {
    eng::Scene* scene = eng::Scene::create();
    MakeUpView* layer = MakeUpView::create();
    if (!scene || !layer) return scene;
    scene->addChild(layer);
    layer->setTag(kOwnerTag);
    return scene;
}

// Checks against the clamped count, so callers may ask for a fixed category such as 1 or 6 even
// when the configuration lists fewer, and must handle null.
eng::Sprite* MakeUpView::categoryPicture(int c) const {
    return c >= 0 && c < categories_ ? pictures_[c] : nullptr;
}

bool MakeUpView::init() {
    // 1.
    if (!eng::Layer::init()) return false;
    // Input stays off until touch_On, which step 10 schedules for 1.5 s later.
    setTouchEnabled(false);
    setKeypadEnabled(false);
    isKeyBackAvailabel = false;

    // 2.
    gameConfigMakeup::Initialize();
    GoogleAnalytics::sendScreen(kScreenName);

    // 3. Background.
    if (isIphone5) {
        background_ = eng::Sprite::create("MV_Bg_I5.png");
        background_->setPosition(160, 240);
    } else {
        background_ = eng::Sprite::create("MV_Bg_Ipad.png");
        designScale(background_);
        background_->setPosition(centre());
    }
    addChild(background_);

    // 4. Shine.
    addBurst("shineparticles2.plist", this, centre(), 0);

    // 5. The girl's layer.
    characterLayer_ = eng::Layer::create();
    // Eyes, girl and category pictures share this parent, so the vertical scale of step 15, 16
    // squeezes them together and leaves strip, panels and toolbar alone.
    addChild(characterLayer_);

    // 6. Eye whites.
    for (int i = 0; i < 2; ++i) {
        eng::Sprite* white = eng::Sprite::create("MV_character_eye_back.png");
        designScale(white);
        white->setPosition(design({385, 620}));
        characterLayer_->addChild(white);
    }

    // 7. Eyeballs in the chosen eye colour.
    const std::string eyes = bigImage(1, Default_Character_Item[1]);
    leftEye_ = eng::Sprite::create(eyes);
    rightEye_ = eng::Sprite::create(eyes);
    designScale(leftEye_);
    designScale(rightEye_);
    leftEye_->setPosition(design(gameConfigMakeup::getCharacterObjectPosition("LeftEyeBallPosition")));
    rightEye_->setPosition(design(gameConfigMakeup::getCharacterObjectPosition("RightEyeBallPosition")));
    characterLayer_->addChild(leftEye_);
    characterLayer_->addChild(rightEye_);
    // Hands both eyeballs to the base layer, which moves them by kGaze.
    setEyes(leftEye_, rightEye_);

    // 8. The girl.
    character_ = eng::Sprite::create("MV_Character.png");
    designScale(character_);
    character_->setPosition(design(gameConfigMakeup::getCharacterObjectPosition("CharacterPosition")));
    characterLayer_->addChild(character_);

    // 9. Category pictures.
    categories_ = gameConfigMakeup::getTotalObjectOfMainPanel();
    if (categories_ > ItemPanels::kMaxCategories) {
        eng::gameLog("MakeUpView: %d categories listed; categories past %d are ignored", categories_,
                     ItemPanels::kMaxCategories);
        categories_ = ItemPanels::kMaxCategories;
    }
    // With the upper limit above, this keeps categories_ within 0 to kMaxCategories, the range in
    // which pictures_ and the item table may be indexed.
    if (categories_ < 0) categories_ = 0;
    stripPageSize_ = gameConfigMakeup::getAtATimeVisibleObjectOfMainPanel();
    for (int c = 0; c < categories_; ++c) {
        // The item table outlives the scene, so a new visit starts with the items chosen earlier.
        eng::Sprite* pic = eng::Sprite::create(bigImage(c, Default_Character_Item[c]));
        designScale(pic);
        pic->setPosition(design(gameConfigMakeup::getBigImagePositionOfSubPanel(c)));
        characterLayer_->addChild(pic, 2, 8000 + c);
        pictures_[c] = pic;
    }
    // Hidden by scale and not by visibility, because subLabelAction makes the tapped category's
    // picture visible again. The sprite must stay, since skinEyeBalls copies its texture.
    if (eng::Sprite* eyeColour = categoryPicture(1)) eyeColour->setScale(0);
    // Categories 0 and 6 are drawn above the other pictures, which stay at z-order 2.
    for (int c : {0, 6})
        if (eng::Sprite* pic = categoryPicture(c)) pic->setLocalZOrder(3);

    // 10.
    scheduleOnce("touch_On", 1.5f, [this] { touch_On(); });

    // 11. Strip and the first item panel.
    ItemPanelStyle style;
    style.vocal = "MV_Vocal_%d.mp3";
    style.thumbnail = "MV_ThumbImage_%d_Iteam_%d.png";
    style.columnOffset = 30;
    PanelReader reader{&gameConfigMakeup::getSubPanelPosition, &gameConfigMakeup::getTotalObjectOfSubPanel,
                       &gameConfigMakeup::getAtATimeVisibleObjectOfSubPanel};
    // Must exist before strip_, which takes a reference to it. It is also declared first in the
    // class, so strip_ is destroyed before the panels it refers to.
    panels_ = std::make_unique<ItemPanels>(this, this, style, reader,
                                           [this](eng::ImageButton* t) { subLabelAction(t); });
    strip_ = std::make_unique<CategoryStrip>(this, *panels_, [this](eng::ImageButton* l) { mainLabelAction(l); });
    CreateMainPanel();
    // Matches the panel opened on the next line, so a tap on label 0 does not build the same panel
    // again.
    lastOpened_ = 0;
    CreateSubPanel(0);
    panels_->setVocalPlayed(0, false);

    // 12.
    if (isIphone5) background_->setPositionY(background_->position().y + 44);

    // 13.
    strip_->pulseLabel(0);

    // 14. Toolbar.
    panel_ = SettingPanel::create();
    if (panel_) {
        addChild(panel_, 5000);
        panel_->setPosition(-140, 275 + static_cast<float>(I5_Height));
        panel_->setNextButton();
    }

    // 15, 16.
    if (isIphone5) setPositionY(position().y + 44);
    characterLayer_->setScaleY(0.85f);

    // 17. Category 0's vocal waits for a later opening.
    if (panels_->vocalId()) audio().stopEffect(panels_->vocalId());
    return true;
}

// Needs categories_ and stripPageSize_, which step 9 of init sets.
void MakeUpView::CreateMainPanel() { strip_->CreateMainPanel(categories_, stripPageSize_); }

void MakeUpView::touch_On() {
    setTouchEnabled(true);
    setKeypadEnabled(true);
    isKeyBackAvailabel = true;
    audio().playEffect("I WISH TO DO A NICE MAKE UP TODAY.mp3");
}

// The position is in the parent's coordinates: a burst placed at a category picture's position
// must go into characterLayer_ to land on it. A missing particle file only loses the effect.
void MakeUpView::addBurst(const char* file, eng::Node* parent, eng::Vec2 at, int z) {
    eng::ParticleSystem* p = eng::ParticleSystem::create(file);
    if (!p) return;
    designScale(p);
    p->setPosition(at);
    parent->addChild(p, z);
}

void MakeUpView::mainLabelAction(eng::ImageButton* label) {
    const int j = label->tag() - 1001;
    eng::gameLog("WhichLastItemSelected : %d", lastOpened_);
    // Every label is stopped before the new one starts, so only the chosen label pulses.
    strip_->stopLabels();
    strip_->pulseLabel(j);
    audio().playEffect(kTapSound);
    if (j != lastOpened_) {
        lastOpened_ = j;
        CreateSubPanel(j);
    }
}

void MakeUpView::setCategoryPicture(int c, int item) {
    if (eng::Sprite* pic = categoryPicture(c)) pic->setTexture(bigImage(c, item));
}

// Call it after setCategoryPicture, as it copies whatever texture category 1 holds now. After a
// change in another category it merely sets the same texture again.
void MakeUpView::skinEyeBalls() {
    eng::Sprite* eyeColour = categoryPicture(1);
    if (!eyeColour) return;
    leftEye_->setTexture(eyeColour->texture());
    rightEye_->setTexture(eyeColour->texture());
}

void MakeUpView::subLabelAction(eng::ImageButton* thumbnail) {
    const int k = thumbnail->tag() - 2000;
    const int c = panels_->currentCategory();
    if (c < 0 || c >= ItemPanels::kMaxCategories) return;

    // 1.
    thumbnail->stopAllActions();
    thumbnail->runAction(eng::Sequence::create({eng::ScaleTo::create(0.1f, 1.1f), eng::ScaleTo::create(0.1f, 1.0f)}));
    eng::gameLog("Which Thumb : %d", k);

    // 2.
    eng::Sprite* pic = categoryPicture(c);
    // Undoes the hiding left by a removing item; otherwise the next item chosen would stay unseen.
    if (pic) pic->setVisible(true);

    // 3. The same item again takes it off.
    if (Default_Character_Item[c] == k) {
        audio().playEffect(kTapSound);
        Default_Character_Item[c] = 0;
        setCategoryPicture(c, 0);
        skinEyeBalls();
        return;
    }

    // 4.
    Appriciation();
    setCategoryPicture(c, k);
    skinEyeBalls();
    Default_Character_Item[c] = k;

    // 5. A removing item hides the picture and does not count.
    if (gameConfigMakeup::isNullAvailabel(c) && k == 1) {
        audio().playEffect(kTapSound);
        if (pic) pic->setVisible(false);
        return;
    }

    // 6.
    char sound[64];
    // The category is zero-based in this name, unlike in bigImage: category 2 plays
    // "MV_MainPanel_Sound2.mp3".
    std::snprintf(sound, sizeof sound, "MV_MainPanel_Sound%d.mp3", c);
    audio().playEffect(sound);
    // applied_ has seven entries, so later categories play their sound but must not be written
    // here.
    if (c < kCompletionCategories) applied_[c] = true;

    // 7. Completion, once per visit.
    bool all = true;
    for (bool a : applied_) all = all && a;
    if (all && !completionGiven_) {
        completionGiven_ = true;
        audio().playEffect("MV_MainPanel_Sound6.mp3");
        addBurst("PhaseCompleteParticle.plist", this, centre(), 0);
        if (panel_) panel_->NextScalingEffect();
    }

    // 8. Sparkle on the picture.
    if (pic) addBurst("MV_ToolCompleteParticle.plist", characterLayer_, pic->position(), 5000);
}

void MakeUpView::Appriciation() {
    static const char* const kPraise[10] = {
        "MV GOOD 1 .mp3",         "MV FANTASTIC .mp3",      "MV GREAT CHOICE .mp3",
        nullptr,                  "MV GREAT JOB .mp3",      "MV I JUST LOVED IT .mp3",
        "MV THAT'S BEAUTIFUL .mp3", "MV IT'S BEAUTIFUL .mp3", "MV THIS LOOKS EXCELLENT .mp3",
        "MV WOW THIS 1 LOOKS BEAUTIFUL .mp3",
    };
    audio().stopAllEffects();
    // lrand48 gives no negative numbers, so r is 0 to 19. A draw of 25 gives 5 and plays "MV I
    // JUST LOVED IT .mp3"; the test r < 10 must come before the table is read.
    const long r = eng::random::lrand48() % 20;
    if (r < 10 && kPraise[r]) audio().playEffect(kPraise[r]);
}

void MakeUpView::AllDisable() {
    setTouchEnabled(false);
    if (panels_->isOpen()) panels_->setControlsEnabled(false);
    strip_->setLabelsEnabled(false);
}

void MakeUpView::onKeyBack() {
    // The flag is cleared below, so a second press cannot ask for the scene change again.
    if (!isKeyBackAvailabel) return;
    setKeypadEnabled(false);
    isKeyBackAvailabel = false;
    setTouchEnabled(false);
    AllDisable();
    audio().stopAllEffects();
    // If the selection's files are not in yet, activitySelection gives nullptr and fade stores the
    // 1.0 s with the waiting change. This scene then plays on with its input off until the change
    // is made.
    eng::Director::instance().replaceScene(routes::fade(1.0f, routes::activitySelection()));
}
