// The dress-up scene.
#include "DressupView.h"

#include <cstdio>

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "GoogleAnalytics.h"
#include "SceneRoutes.h"
#include "SharePicture.h"
#include "demoClass.h"
#include "gameConfigDressup2.h"
#include "engine/actions.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/random.h"

// Category c < ItemPanels::kMaxCategories indexes Default_DressUp_Item (and
// Default_Character_Item through makeup entry 6).
static_assert(ItemPanels::kMaxCategories <= kItemCategories, "every dress-up category has its entry in the item tables");

namespace {

constexpr const char* kTapSound = "MV_Tap_Button.mp3";
// The eyes look from (384, 562) with gain 0.009f and glance 2 aside.
constexpr EyeFollowLayer::Gaze kGaze{{384, 562}, 0.009f, 2.0f};

// The format must hold exactly one int conversion. The result is cut at 95 characters.
std::string numbered(const char* fmt, int n) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, n);
    return buf;
}

// Categories count from 0 in the code and from 1 in the picture names, while items are used as
// they are: bigImage(2, 4) gives "DV_BigImage_3_Iteam_4.png".
std::string bigImage(int category, int item) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "DV_BigImage_%d_Iteam_%d.png", category + 1, item);
    return buf;
}

// The tap bounce of Share and Level: 1.2 x mean scale and back, 0.2 s each way.
void bounce(eng::Node* b) {
    const float fm = designFactorMean();
    b->runAction(eng::Sequence::create({eng::ScaleTo::create(0.2f, 1.2f * fm), eng::ScaleTo::create(0.2f, fm)}));
}

// This action never ends by itself, so a node running it keeps a running action count above 0
// until its actions are stopped. SetImage relies on that to start the pulse of Done only once.
eng::Action* pulse(float to) {
    const float fm = designFactorMean();
    return eng::RepeatForever::create(
        eng::Sequence::create({eng::ScaleTo::create(0.5f, to * fm), eng::ScaleTo::create(0.5f, fm)}));
}

// An image button alone in its own menu, mean-scaled.
eng::ImageButton* button(const std::string& pic, eng::ImageButton::Callback cb, eng::Menu*& menu) {
    // The same picture serves for normal and pressed. The scale goes on the button and the
    // position is left to the caller, who must place the returned menu and add it to a layer.
    eng::ImageButton* b = eng::ImageButton::create(pic, pic, std::move(cb));
    b->setScale(designFactorMean());
    menu = eng::Menu::create({b});
    return b;
}

}  // namespace

DressupView::DressupView() : EyeFollowLayer(kGaze) {}

DressupView::~DressupView() = default;

eng::Scene* DressupView::scene() {
    eng::Scene* scene = eng::Scene::create();
    DressupView* layer = DressupView::create();
    if (!scene || !layer) return scene;
    scene->addChild(layer);
    layer->setTag(kOwnerTag);
    return scene;
}

// categories_ bounds these lookups, so indexes beyond the configured count give null, and callers
// such as applyCategory6Rule and SetImage must check for it.
eng::Sprite* DressupView::categoryPicture(int c) const { return c >= 0 && c < categories_ ? pictures_[c] : nullptr; }
eng::ImageButton* DressupView::categoryButton(int c) const { return c >= 0 && c < categories_ ? buttons_[c] : nullptr; }
eng::Menu* DressupView::categoryMenu(int c) const { return c >= 0 && c < categories_ ? buttonMenus_[c] : nullptr; }
eng::Sprite* DressupView::makeupPicture(int entry) const {
    return entry >= 0 && entry < static_cast<int>(makeup_.size()) ? makeup_[entry] : nullptr;
}

// Everything added here is a child of characterLayer_, which init must therefore create first. The
// position is taken as already scaled to the frame, which is why callers pass it through design().
eng::Sprite* DressupView::addPicture(const std::string& file, eng::Vec2 at, int z) {
    eng::Sprite* s = eng::Sprite::create(file);
    designScale(s);
    s->setPosition(at);
    characterLayer_->addChild(s, z);
    return s;
}

// The steps depend on their order: the configuration is loaded before any position is read,
// characterLayer_ exists before the first picture, and the categories are built before the drawing
// orders and the category 6 rule are applied. Input stays off at the end; EntryEffect turns it on.
bool DressupView::init() {
    const float fx = designFactorX(), fy = designFactorY();
    const float i5 = static_cast<float>(I5_Height);

    // 1.
    if (!eng::Layer::init()) return false;
    setKeypadEnabled(false);
    // This flag gates both the back key and Share. It stays false until EntryEffect, so neither
    // does anything while the scene is still arriving.
    isKeyBackAvailabel = false;

    // 2.
    gameConfigDressup2::Initialize();
    characterLayer_ = eng::Layer::create();
    ItemPanelStyle style;
    style.dressUp = true;
    style.vocal = "DV_Vocal_%d.mp3";
    style.thumbnail = "DV_ThumbImage_%d_Iteam_%d.png";
    style.columnOffset = 40;
    style.zBackground = 20;
    style.zArrows = 500;
    style.zClose = 30;
    PanelReader reader{&gameConfigDressup2::getSubPanelPosition, &gameConfigDressup2::getTotalObjectOfSubPanel,
                       &gameConfigDressup2::getAtATimeVisibleObjectOfSubPanel};
    // Thumbnail taps come back through this callback to subLabelAction, which works out the item
    // from the button's tag and the category from panels_ itself.
    panels_ = std::make_unique<ItemPanels>(this, characterLayer_, style, reader,
                                           [this](eng::ImageButton* t) { subLabelAction(t); });
    panels_->setPanelsReady(true);
    GoogleAnalytics::sendScreen(kScreenName);

    // 3. Background.
    if (isIphone5) {
        background_ = eng::Sprite::create("Dressup_Bg_I5.png");
        background_->setPosition(160, 240);
    } else {
        background_ = eng::Sprite::create("Dressup_Background.png");
        designScale(background_);
        background_->setPosition(centre());
    }
    addChild(background_);

    // 4. Shine.
    if (eng::ParticleSystem* shine = eng::ParticleSystem::create("shineparticles2.plist")) {
        designScale(shine);
        shine->setPosition(centre());
        addChild(shine);
    }

    // 5.
    scheduleOnce("instruction_Sound", 1.5f, [this] { instruction_Sound(); });
    addChild(characterLayer_);

    // 6. Eye whites.
    addPicture("DRESSUP_WHITE_PART_1.png", design(gameConfigDressup2::getCharacterObjectPosition("LeftEyeBackPosition")), 0);
    addPicture("Dressup_BACK EYE_Right.png",
               design(gameConfigDressup2::getCharacterObjectPosition("RightEyeBackPosition")), 0);

    // 7. Eyeballs in the makeup's eye colour.
    const std::string eyes = numbered("DV_EyeBall_%d.png", Default_Character_Item[1]);
    rightEye_ = addPicture(eyes, design(gameConfigDressup2::getCharacterObjectPosition("RightEyeBallPosition")), 0);
    leftEye_ = addPicture(eyes, design(gameConfigDressup2::getCharacterObjectPosition("LeftEyeBallPosition")), 0);
    setEyes(leftEye_, rightEye_);

    // 8. Body.
    body_ = addPicture("Dressup_Body.png", design(gameConfigDressup2::getCharacterObjectPosition("CharacterPosition")), 0);

    // 9. The makeup carried over.
    makeup_[4] = addPicture(numbered("DV_EyeShadow_%d.png", Default_Character_Item[4]),
                            design(gameConfigDressup2::getCharacterObjectPosition("EyeShadowPosition")), 0);
    makeup_[5] = addPicture(numbered("DV_EyeLash_%d.png", Default_Character_Item[5]),
                            design(gameConfigDressup2::getCharacterObjectPosition("EyeLashesPosition")), 0);
    makeup_[0] = addPicture(numbered("DV_Hair_%d.png", Default_Character_Item[0]), design({388, 799}), 10);
    makeup_[2] = addPicture(numbered("DV_Lip_%d.png", Default_Character_Item[2]),
                            design(gameConfigDressup2::getCharacterObjectPosition("LipsPosition")), 0);
    makeup_[3] = addPicture(numbered("DV_EyeBlush_%d.png", Default_Character_Item[3]),
                            design(gameConfigDressup2::getCharacterObjectPosition("BlushPosition")), 0);

    // 10. Category pictures and buttons.
    categories_ = gameConfigDressup2::getTotalObjectOfMainPanel();
    // The count comes from a file, so it is limited before it is used as an index. The assertion
    // at the top of the file ties this limit to the size of the item tables.
    if (categories_ > ItemPanels::kMaxCategories) {
        eng::gameLog("DressupView: %d categories listed; categories past %d are ignored", categories_,
                     ItemPanels::kMaxCategories);
        categories_ = ItemPanels::kMaxCategories;
    }
    if (categories_ < 0) categories_ = 0;
    for (int c = 0; c < categories_; ++c) {
        pictures_[c] = addPicture(bigImage(c, Default_DressUp_Item[c]),
                                  design(gameConfigDressup2::getBigImagePositionOfSubPanel(c)), 0);
        // Category 0 takes its item from makeup entry 6. Default_DressUp_Item[0] receives that
        // value only after the loop, so the picture chosen just above may show an older item and
        // is replaced here.
        if (c == 0) pictures_[c]->setTexture(bigImage(0, Default_Character_Item[6]));
        buttons_[c] = button(numbered("Dressup_Button%d.png", c + 1),
                             [this](eng::ImageButton* b) { MainPanelAction(b); }, buttonMenus_[c]);
        // MainPanelAction passes this tag to CreateSubPanel as the category, so it must stay equal
        // to the index.
        buttons_[c]->setTag(c);
        buttonMenus_[c]->setPosition(design(gameConfigDressup2::getButtonPositionOfSubPanel(c)));
        characterLayer_->addChild(buttonMenus_[c], 20);
    }

    // 11. The shared choice, and the drawing orders.
    Default_DressUp_Item[0] = Default_Character_Item[6];
    setDrawingOrders();

    // 12.
    schedule(kGlanceKey, kGlanceEvery, [this] { random_EyeAction(); });

    // 13. Done, Share, Level (Share and Level wait outside the left edge).
    done_ = button("Done.png", [this](eng::ImageButton*) { DoneAction(); }, doneMenu_);
    // I5_Height counts in design units across and in frame units upwards. With I5_Height 44 and
    // both factors 1, Done stands at (709, 1017).
    doneMenu_->setPosition((665 + i5) * fx, 973 * fy + i5);
    addChild(doneMenu_);
    share_ = button("Share.png", [this](eng::ImageButton*) { ShareAction(); }, shareMenu_);
    // DoneAction later moves Share and Level by 250 * fx. Share goes from -185 * fx to 65 * fx and
    // Level from -100 * fx to 150 * fx, so a change of either start also moves its final place.
    shareMenu_->setPosition(-185 * fx, 974 * fy + i5);
    addChild(shareMenu_);
    level_ = button("Level.png", [this](eng::ImageButton*) { LevelAction(); }, levelMenu_);
    levelMenu_->setPosition(-100 * fx, 974 * fy + i5);
    addChild(levelMenu_);
    level_->runAction(pulse(1.05f));

    // 14. Toolbar, without a next activity.
    panel_ = SettingPanel::create();
    if (panel_) {
        addChild(panel_, 5000);
        panel_->setPosition(-140, 275 + i5);
        panel_->DisableNext();
    }

    // 15, 16, 17.
    if (isIphone5) setPositionY(position().y + 44);
    // This must follow step 10, because categoryPicture(6) is null until the categories are
    // counted and the rule would then do nothing.
    applyCategory6Rule();
    // With -1 no category is current, so the CreateSubPanel(0) of EntryEffect is not dropped as a
    // repeat of the open category.
    panels_->setCurrentCategory(-1);
    setTouchEnabled(false);

    // 18, 19. The buttons wait 150 to the left until the entry.
    for (int c = 0; c < categories_; ++c) {
        buttonMenus_[c]->stopAllActions();
        // EntryEffect moves the buttons back by the same 150 * fx. The two distances must match,
        // or the buttons do not end at their configured positions.
        buttonMenus_[c]->setPositionX(buttonMenus_[c]->position().x - 150 * fx);
    }
    scheduleOnce("EntryEffect", 3.0f, [this] { EntryEffect(); });

    // 20. Done waits, dimmed.
    done_->setEnabled(false);
    doneMenu_->setOpacity(150);

    // 21. The completion burst, hidden until Done.
    burst_ = eng::ParticleSystem::create("PhaseCompleteParticle2.plist");
    if (burst_) {
        designScale(burst_);
        burst_->setPosition(centre());
        addChild(burst_, 150);
        burst_->setVisible(false);
    }

    // 22.
    characterLayer_->setScaleY(0.85f);
    return true;
}

void DressupView::setDrawingOrders() {
    // The hair stands at 10, so categories 0 and 5 (11) are drawn in front of it and categories 1,
    // 2, 4 and 6 (9) behind it, while category 3 (0) shares the order of the body. The loop also
    // stops at categories_, since a shorter configuration has no further pictures to order.
    static const int kZ[kCompletionCategories] = {11, 9, 9, 0, 9, 11, 9};
    for (int c = 0; c < kCompletionCategories && c < categories_; ++c) pictures_[c]->setLocalZOrder(kZ[c]);
}

// Items 3, 4 and 6 of category 2 hide the picture of category 6. The rule reads the recorded item,
// not the picture on show, and works both ways: with any other item the picture becomes visible
// again.
void DressupView::applyCategory6Rule() {
    eng::Sprite* six = categoryPicture(6);
    if (!six) return;
    const int dress = Default_DressUp_Item[2];
    six->setVisible(!(dress == 3 || dress == 4 || dress == 6));
}

void DressupView::setCategoryPicture(int c, int item) {
    if (eng::Sprite* pic = categoryPicture(c)) pic->setTexture(bigImage(c, item));
}

void DressupView::instruction_Sound() { audio().playEffect("IT'S TIME TO GET READY FOR THE PARTY.mp3"); }

// Ends the waiting state that init set up: touches, the back key and Done come on together, then
// the category buttons slide in.
void DressupView::EntryEffect() {
    setTouchEnabled(true);
    setKeypadEnabled(true);
    isKeyBackAvailabel = true;
    done_->setEnabled(true);
    doneMenu_->setOpacity(255);
    const float fx = designFactorX();
    // Each button starts 0.1 s after the one before, so category 3 starts at 0.3 s and arrives at
    // 0.6 s.
    for (int c = 0; c < categories_; ++c)
        buttonMenus_[c]->runAction(eng::Sequence::create(
            {eng::DelayTime::create(0.1f * c), eng::MoveBy::create(0.3f, {150 * fx, 0})}));
    CreateSubPanel(0);
}

void DressupView::MainPanelAction(eng::ImageButton* b) {
    const float fm = designFactorMean();
    // Stopping the earlier bounce keeps quick taps from running several scalings at once. The new
    // one ends at the mean scale wherever the old one was cut off.
    b->stopAllActions();
    b->runAction(eng::Sequence::create({eng::ScaleTo::create(0.1f, 0.9f * fm), eng::ScaleTo::create(0.2f, fm)}));
    eng::gameLog("Tag : %d", b->tag());
    // A tap on the category that is already open still bounces and sounds, but CreateSubPanel
    // returns at once and leaves the panel as it is.
    CreateSubPanel(b->tag());
    audio().playEffect(kTapSound);
}

void DressupView::CreateSubPanel(int category) {
    if (category == panels_->currentCategory()) return;
    // subLabelAction and SetImage ask panels_ for the current category, so it has to change
    // together with the thumbnails on show.
    panels_->setCurrentCategory(category);
    // All buttons go back to their plain pictures first, so that only one can look chosen. For
    // category 2 the normal picture then becomes "Dressup_Button30.png", while the pressed one
    // stays "Dressup_Button3.png".
    for (int j = 0; j < categories_; ++j) {
        const std::string pic = numbered("Dressup_Button%d.png", j + 1);
        buttons_[j]->setNormalImage(pic);
        buttons_[j]->setPressedImage(pic);
    }
    if (eng::ImageButton* chosen = categoryButton(category))
        chosen->setNormalImage(numbered("Dressup_Button%d.png", (category + 1) * 10));
    panels_->CreateSubPanel(category);
}

void DressupView::subLabelAction(eng::ImageButton* thumbnail) {
    // Thumbnail tags are 2000 plus the item number, so tag 2004 means item 4.
    const int k = thumbnail->tag() - 2000;
    const int c = panels_->currentCategory();
    // The category is -1 until the first panel opens. The check keeps it from indexing the item
    // tables below.
    if (c < 0 || c >= ItemPanels::kMaxCategories) return;
    const float fx = designFactorX(), fy = designFactorY();

    // 1.
    thumbnail->stopAllActions();
    thumbnail->runAction(eng::Sequence::create({eng::ScaleTo::create(0.1f, 1.1f), eng::ScaleTo::create(0.1f, 1.0f)}));
    eng::gameLog("whichThumb ==> %d", k);

    // 2. Category 0 is makeup entry 6 as well.
    if (c == 0) {
        Default_Character_Item[6] = k;
        eng::gameLog("value of wihch sub pabel is =%d", k);
    }
    eng::Sprite* pic = categoryPicture(c);

    // 3. A removing item lands at once, showing item 1's picture.
    if (gameConfigDressup2::isNullAvailabel(c) && k == 1) {
        audio().playEffect(kTapSound);
        if (pic) pic->setVisible(false);
        // The hidden sprite is there to carry the tag 3001 + c, from which SetImage works out the
        // category. No flight is needed, so SetImage is called directly, and the category still
        // counts towards completion.
        eng::Sprite* fly = eng::Sprite::create(bigImage(c, 1));
        characterLayer_->addChild(fly, 500, 3001 + c);
        fly->setVisible(false);
        SetImage(fly, 1);
        return;
    }

    // 4. The same item again takes it off; a picture still in the air stops.
    if (Default_DressUp_Item[c] == k) {
        Default_DressUp_Item[c] = 0;
        if (c == 0) {
            Default_Character_Item[6] = 0;
            eng::gameLog("value of wihch sub pabel is =%d", 0);
        }
        if (eng::Node* flying = characterLayer_->childByTag(3001 + c)) {
            flying->stopAllActions();
            flying->setVisible(false);
        }
        audio().playEffect(kTapSound);
        setCategoryPicture(c, 0);
        // Without a category 2 item the reason for hiding category 6 is gone. SetImage, which
        // applies the rule on a landing, is not called on this path, so the picture is shown here.
        if (c == 2) {
            if (eng::Sprite* six = categoryPicture(6)) six->setVisible(true);
        }
        return;
    }

    // 5. A small copy flies from the thumbnail onto the girl.
    Appriciation();
    audio().playEffect(kTapSound);
    // Recording before the flight lets applyCategory6Rule see the new item as soon as SetImage
    // runs.
    Default_DressUp_Item[c] = k;
    const eng::Node* thumbMenu = thumbnail->parent();
    const eng::Node* panel = thumbMenu ? thumbMenu->parent() : nullptr;
    // The thumbnail's menu and the girl's pictures live in different coordinate spaces, and
    // characterLayer_ is squeezed to 0.85 in height. Going through world space makes the copy
    // start where the thumbnail is seen.
    const eng::Vec2 from = panel ? characterLayer_->convertToNodeSpace(panel->convertToWorldSpace(thumbMenu->position()))
                                 : eng::Vec2();
    eng::Sprite* fly = eng::Sprite::create(bigImage(c, k));
    fly->setPosition(from);
    fly->setScale(0.5f * fx, 0.5f * fy);
    characterLayer_->addChild(fly, 500, 3001 + c);
    // Without a category picture there is no target, so the copy only grows in place.
    const eng::Vec2 to = pic ? pic->position() : from;
    // Move and growth share the same 0.5 s. The copy is hidden just before SetImage changes the
    // real picture, so the two are not seen on top of each other. The item is captured by value,
    // so each landing applies the item of its own tap.
    fly->runAction(eng::Sequence::create(
        {eng::Spawn::create({eng::MoveTo::create(0.5f, to), eng::ScaleTo::create(0.5f, fx, fy)}), eng::Hide::create(),
         eng::CallFuncN::create([this, k](eng::Node* n, int) { SetImage(n, k); })}));
}

void DressupView::SetImage(eng::Node* flyingPicture, int item) {
    // Reverses the tag given in subLabelAction: 3003 is category 2. A node with a tag outside that
    // range is ignored.
    const int c = flyingPicture->tag() - 3001;
    if (c < 0 || c >= ItemPanels::kMaxCategories) return;

    // 1.
    eng::gameLog("W_thumb : %d", item);
    eng::gameLog("W_panel : %d", c + 1);
    // Categories beyond the completion set do not count, and the check also keeps the index within
    // applied_. Taking an item off later leaves its mark set, so completion means that each
    // category has been tried once.
    if (c < kCompletionCategories) applied_[c] = true;

    // 2. Done pulses whenever all seven landed and it is idle.
    bool all = true;
    for (bool a : applied_) all = all && a;
    // A pulsing Done has a running action, so the count check keeps later landings from adding a
    // second pulse on top of the first.
    if (all && done_->runningActionCount() == 0) done_->runAction(pulse(1.05f));

    // 3, 4, 5.
    audio().playEffect(numbered("MV_MainPanel_Sound%d.mp3", c + 1));
    if (eng::Sprite* pic = categoryPicture(c)) {
        // The removing path of subLabelAction hides the picture before calling this, so it has to
        // be shown again here.
        pic->setVisible(true);
        pic->setTexture(bigImage(c, item));
    }
    // This has to follow the setVisible(true) above. If category 6 lands while category 2 holds
    // item 3, the picture is first shown and then hidden again by the rule; in the other order it
    // would stay visible.
    applyCategory6Rule();

    // 6. Sparkle.
    if (eng::Sprite* at = categoryPicture(panels_->currentCategory())) {
        if (eng::ParticleSystem* p = eng::ParticleSystem::create("MV_ToolCompleteParticle.plist")) {
            designScale(p);
            p->setPosition(at->position());
            addChild(p, 5000);
        }
    }
}

void DressupView::Appriciation() {
    static const char* const kPraise[10] = {
        "MV GOOD 1 .mp3",         "MV FANTASTIC .mp3",      "MV GREAT CHOICE .mp3",
        nullptr,                  "MV GREAT JOB .mp3",      "MV I JUST LOVED IT .mp3",
        "MV THAT'S BEAUTIFUL .mp3", "MV IT'S BEAUTIFUL .mp3", "MV THIS LOOKS EXCELLENT .mp3",
        "MV WOW THIS 1 LOOKS BEAUTIFUL .mp3",
    };
    // The draw gives 0 to 19. Values from 10 up and the empty entry 3 stay silent, so 9 of 20
    // taps, or 45 percent, are praised. The range test comes first because it guards the array
    // access.
    const long r = eng::random::lrand48() % 20;
    if (r < 10 && kPraise[r]) audio().playEffect(kPraise[r]);
}

// Clears the dressing controls off the screen and brings in Share and Level. Controls are disabled
// throughout, until ClickPhoto runs 1.5 s later.
void DressupView::DoneAction() {
    const float fm = designFactorMean(), fx = designFactorX(), fy = designFactorY();
    audio().playEffect(kTapSound);
    // The pulse stops, so that Done is idle again once it has shrunk.
    done_->stopAllActions();
    done_->runAction(eng::Sequence::create({eng::ScaleTo::create(0.2f, 1.2f * fm), eng::ScaleTo::create(0.2f, 0.0f)}));
    doneMenu_->setEnabled(false);
    if (panel_) panel_->runAction(eng::MoveBy::create(0.3f, {0, 250 * fy}));
    AllDisable();
    // The delay lets Done finish its 0.4 s shrink before Share and Level slide in; they arrive at
    // 0.9 s.
    for (eng::Menu* m : {shareMenu_, levelMenu_})
        m->runAction(eng::Sequence::create({eng::DelayTime::create(0.6f), eng::MoveBy::create(0.3f, {250 * fx, 0})}));
    for (int c = 0; c < categories_; ++c) {
        eng::Menu* m = buttonMenus_[c];
        // An entry slide may still be running if Done is tapped early. Left alone, it would add
        // its movement to the exit and the button would stop short.
        m->stopAllActions();
        m->setEnabled(false);
        m->runAction(eng::Sequence::create({eng::DelayTime::create(0.1f * c), eng::MoveBy::create(0.3f, {-150 * fx, 0})}));
    }
    // The background is used without a null check inside this branch, so the isOpen test must
    // stay. The arrows and the close button are checked one by one.
    if (panels_->isOpen()) {
        panels_->background()->runAction(
            eng::Sequence::create({eng::RotateBy::create(0.3f, 20), eng::MoveBy::create(0.3f, {300 * fx, 0})}));
        if (eng::Menu* prev = panels_->prevMenu()) prev->runAction(eng::MoveBy::create(0.3f, {150 * fx, 0}));
        if (eng::Menu* next = panels_->nextMenu())
            next->runAction(
                eng::Sequence::create({eng::DelayTime::create(0.8f), eng::MoveBy::create(0.3f, {150 * fx, 0})}));
        if (eng::ImageButton* close = panels_->closeButton())
            close->runAction(eng::Sequence::create({eng::RotateBy::create(0.5f, 360), eng::ScaleTo::create(0.2f, 1.2f),
                                                    eng::ScaleTo::create(0.2f, 0.0f)}));
    }
    audio().playEffect("MV_MainPanel_Sound6.mp3");
    if (burst_) {
        // Shown afresh, so the burst plays whatever its definition's duration.
        burst_->setVisible(true);
        burst_->reset();
    }
    // The wait outlasts the exits above: the next arrow, for example, leaves last of the panel's
    // parts and is gone at 1.1 s.
    scheduleOnce("ClickPhoto", 1.5f, [this] { ClickPhoto(); });
}

// Takes no picture. It closes the sequence begun by DoneAction by giving the controls back, which
// makes Share and Level usable, and by hiding the burst.
void DressupView::ClickPhoto() {
    allEnable();
    if (burst_) burst_->setVisible(false);
}

void DressupView::ShareAction() {
    // The back key flag doubles as a lock. CapturePicture enables the menus again right away, so
    // for the rest of the second it is this flag that turns away another Share tap, and the back
    // key with it.
    if (!isKeyBackAvailabel) return;
    isKeyBackAvailabel = false;
    shareMenu_->setEnabled(false);
    levelMenu_->setEnabled(false);
    scheduleOnce("isDSKeyBackAvailabelON", 1.0f, [this] { isDSKeyBackAvailabelON(); });
    audio().playEffect(kTapSound);
    bounce(share_);
    if (CapturePicture())
        demoClass::Open_Share_Sheet();
    else
        eng::gameLog("DressupView: the share picture was not written; nothing to share");
}

bool DressupView::CapturePicture() {
    const bool saved = share_picture::capture(this, 1.0f, {share_, level_});
    // The menus come back whether or not the picture was saved, so a failed capture does not leave
    // Share and Level dead.
    shareMenu_->setEnabled(true);
    levelMenu_->setEnabled(true);
    if (saved) eng::gameLog("Image Captured Successfully");
    return saved;
}

void DressupView::isDSKeyBackAvailabelON() {
    isKeyBackAvailabel = true;
    shareMenu_->setEnabled(true);
    levelMenu_->setEnabled(true);
}

void DressupView::LevelAction() {
    audio().playEffect(kTapSound);
    bounce(level_);
    // The layer remains on screen during the 1 s fade, so the menu is disabled before the new
    // scene is requested.
    levelMenu_->setEnabled(false);
    eng::Director::instance().replaceScene(routes::fade(1.0f, routes::activitySelection()));
}

// Works through the menus and leaves the buttons' own enabled state alone. The toolbar is not
// included. It needs the finished layout of init, since panels_ and the three menus are used
// without a null check.
void DressupView::setControlsEnabled(bool on) {
    setTouchEnabled(on);
    panels_->setControlsEnabled(on);
    for (int c = 0; c < categories_; ++c) buttonMenus_[c]->setEnabled(on);
    for (eng::Menu* m : {doneMenu_, shareMenu_, levelMenu_}) m->setEnabled(on);
}

void DressupView::AllDisable() { setControlsEnabled(false); }

void DressupView::allEnable() { setControlsEnabled(true); }

void DressupView::HideAll() {
    for (int c = 0; c < categories_; ++c) buttonMenus_[c]->setVisible(false);
    // The casts give the different node types one common type for the list. The panel's nodes can
    // be null, so each is tested.
    for (eng::Node* n : {static_cast<eng::Node*>(panels_->background()), static_cast<eng::Node*>(panels_->prevMenu()),
                         static_cast<eng::Node*>(panels_->nextMenu()), static_cast<eng::Node*>(doneMenu_)})
        if (n) n->setVisible(false);
}

void DressupView::ShowAll() {
    for (int c = 0; c < categories_; ++c) buttonMenus_[c]->setVisible(true);
    for (eng::Node* n : {static_cast<eng::Node*>(panels_->background()), static_cast<eng::Node*>(panels_->prevMenu()),
                         static_cast<eng::Node*>(panels_->nextMenu()), static_cast<eng::Node*>(doneMenu_)})
        if (n) n->setVisible(true);
}

void DressupView::onKeyBack() {
    if (!isKeyBackAvailabel) return;
    setKeypadEnabled(false);
    // Clearing the flag makes a second press return at the top, so the scene change is requested
    // once.
    isKeyBackAvailabel = false;
    setTouchEnabled(false);
    // Pending callbacks must go before the controls are disabled for good. A ClickPhoto still
    // waiting after Done would otherwise enable everything again during the fade.
    unscheduleAllCallbacks();
    AllDisable();
    audio().stopAllEffects();
    eng::Director::instance().replaceScene(routes::fade(1.0f, routes::activitySelection()));
}
