// The activity toolbar: buttons, the unfolding row, the switches, the roads and the share.
#include "SettingPanel.h"

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "SceneRoutes.h"
#include "SharePicture.h"
#include "demoClass.h"
#include "engine/actions.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/log.h"

namespace {

// Runs the toolbar that the activity scenes share. Button taps arrive in ActionOnSettingPanel,
// which picks the action by tag; where a button leads depends on the parent's tag, read at the
// moment of use. Actions block the menu while animations or scene changes run, and timers open it
// again where the player stays. Scene changes end in go, which asks openRoad for the scene. The
// global isKeyBackAvailabel is shared with the scenes, so leaving and sharing switch it as well.
constexpr const char* kTapSound = "Other button.mp3";
constexpr const char* kSoundOn = "MainScreen_sound-on.png";
constexpr const char* kSoundOff = "MainScreen_sound-off.png";
constexpr const char* kVocalOn = "MainScreen_vocal-on.png";
constexpr const char* kVocalOff = "MainScreen_vocal-off.png";
constexpr float kFadeSeconds = 1.5f;
// Far away and unscaled: where the row waits before it is laid out.
const eng::Vec2 kParked{10000, 10000};

// Turns a tag into an index of buttons_. The picture list in init must follow the order of the
// tags, since button i gets the tag kSettings + i.
int slot(SettingPanel::Tag tag) { return static_cast<int>(tag) - SettingPanel::kSettings; }

// A value that matches no case ends as nullptr, which go treats as a scene that is not available.
eng::Scene* routeFor(PanelRoad road) {
    switch (road) {
        case PanelRoad::ActivitySelection: return routes::activitySelection();
        case PanelRoad::HairStyleSelection: return routes::hairStyleSelection();
        case PanelRoad::HairStyling: return routes::hairStyling();
        case PanelRoad::FaceSpa: return routes::faceSpa();
        case PanelRoad::Makeup: return routes::makeup();
        case PanelRoad::DressUp: return routes::dressUp();
    }
    return nullptr;
}

// Both states get the same picture, as at creation; otherwise a press would flash the old switch
// state.
void setPicture(eng::ImageButton* b, const char* file) {
    b->setNormalImage(file);
    b->setPressedImage(file);
}

}  // namespace

// go calls routes through this pointer, so they can be redirected without touching the buttons. A
// null pointer counts as no scene.
eng::Scene* (*SettingPanel::openRoad)(PanelRoad road) = routeFor;

const char* panelRoadName(PanelRoad road) {
    switch (road) {
        case PanelRoad::ActivitySelection: return "activity selection";
        case PanelRoad::HairStyleSelection: return "hair-style selection";
        case PanelRoad::HairStyling: return "hair styling";
        case PanelRoad::FaceSpa: return "face spa";
        case PanelRoad::Makeup: return "makeup";
        case PanelRoad::DressUp: return "dress-up";
    }
    return "?";
}

SettingPanel::~SettingPanel() = default;

bool SettingPanel::init() {
    if (!eng::Layer::init()) return false;
    // The panel layer itself takes no touch and no key; only its buttons do.
    const float fx = designFactorX(), fm = designFactorMean();

    static const char* const kPictures[kButtonCount] = {
        "Setting_setting.png", "Setting_menu.png", kSoundOn, kVocalOn, "Setting_share.png",
        "Setting_pre.png",     "Setting_next.png"};
    for (int i = 0; i < kButtonCount; ++i) {
        auto tapped = [this](eng::ImageButton* sender) { ActionOnSettingPanel(sender); };
        eng::ImageButton* b = eng::ImageButton::create(kPictures[i], kPictures[i], tapped);
        if (!b) return false;
        b->setScale(fm);
        b->setTag(kSettings + i);
        // The row's buttons stay out here until their picture widths are known; the other three
        // are placed right after the loop.
        b->setPosition(kParked);
        buttons_[i] = b;
    }
    button(kSettings)->setPosition(design(200, 700));
    button(kPrevious)->setPosition(design(290, 700));
    button(kNext)->setPosition(design(850, 700));

    menu_ = eng::Menu::create();
    if (!menu_) return false;
    menu_->setPosition(0, 0);
    addChild(menu_);
    for (Tag t : {kNext, kPrevious, kShare, kVocal, kSound, kMenu, kSettings}) {
        menu_->addChild(button(t));
        // All start disabled, then the three visible ones are enabled below. The four row buttons
        // wait for EnabledButton after the first unfolding.
        button(t)->setEnabled(false);
    }
    for (Tag t : {kSettings, kPrevious, kNext}) button(t)->setEnabled(true);

    // The row, spaced by each button's picture width from the settings button.
    const eng::Vec2 s0 = button(kSettings)->position();
    int k = 1;
    for (Tag t : {kMenu, kSound, kVocal, kShare}) {
        eng::ImageButton* b = button(t);
        const float w = b->contentSize().width;
        // Button k stands k picture widths from the settings button. With a width of 80 and a
        // factor of 0.5, the first branch gives offsets 41 and 81, the second 40.5 and 80.5.
        const float x = (!isIphone5 && !isIphone6) ? s0.x + fx * w * k + 1 : s0.x + (k * w + 1) * b->scale();
        b->setPosition(x, s0.y);
        // Folds the button away. This must come after the line that computes x, which reads the
        // scale; with 0 already set, the second branch would put the whole row on the settings
        // button.
        b->setScale(0);
        ++k;
    }

    // The buttons are created with their "on" pictures, so only a switch stored as 0 needs a
    // change.
    if (music == 0) setPicture(button(kSound), kSoundOff);
    if (effects == 0) setPicture(button(kVocal), kVocalOff);
    return true;
}

// Gives nullptr for a tag outside the toolbar's range.
eng::ImageButton* SettingPanel::button(Tag tag) const {
    const int i = slot(tag);
    return i >= 0 && i < kButtonCount ? buttons_[i] : nullptr;
}

// Read at each use and not kept, because a scene may tag its layer only after init, as
// MakeUpView::scene does. Without a parent the result is -1.
int SettingPanel::ownerTag() const { return parent() ? parent()->tag() : -1; }

// Takes 0.6 s and ends at the uniform design scale, whatever size the button had before.
void SettingPanel::tapSquash(eng::Node* b) const {
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();
    b->runAction(eng::Sequence::create({eng::ScaleTo::create(0.2f, 1.2f * fx, 0.9f * fy),
                                        eng::ScaleTo::create(0.2f, 0.85f * fx, 1.05f * fy),
                                        eng::ScaleTo::create(0.2f, fm)}));
}

void SettingPanel::ActionOnSettingPanel(eng::ImageButton* sender) {
    if (!sender) return;
    switch (sender->tag()) {
        case kSettings: toggleRow(); break;
        case kMenu:
            TapSound();
            menu_->setEnabled(false);
            tapSquash(sender);
            for (Tag t : {kSettings, kMenu, kSound, kVocal, kShare}) button(t)->setEnabled(false);
            // A share's pending Back-key switch must not turn on the next scene's Back key.
            unschedule("isKeyBackAvailabelON");
            // The 0.8 s let the 0.6 s squash finish before the scene changes.
            scheduleOnce("Navigation", 0.8f, [this] { Navigation(); });
            isKeyBackAvailabel = false;
            break;
        case kSound:
            TapSound();
            tapSquash(sender);
            // The picture follows the value that switchMusic returns, so it cannot drift from the
            // setting.
            setPicture(button(kSound), switchMusic() ? kSoundOn : kSoundOff);
            break;
        case kVocal:
            TapSound();
            tapSquash(sender);
            setPicture(button(kVocal), switchEffects() ? kVocalOn : kVocalOff);
            break;
        case kShare: share(); break;
        case kPrevious:
        case kNext: leaveBy(sender); break;
        default: break;
    }
}

// DisabledButton blocks the menu for 1 s, longer than the 0.5 s of folding, so a second tap cannot
// turn the row round halfway.
void SettingPanel::toggleRow() {
    TapSound();
    eng::ImageButton* settings = button(kSettings);
    settings->stopAllActions();
    tapSquash(settings);
    DisabledButton();
    scheduleOnce("EnabledButton", 1.0f, [this] { EnabledButton(); });

    const float fm = designFactorMean();
    // Flipped before the loop, so the animations below aim at the new state.
    open_ = !open_;
    for (Tag t : {kMenu, kSound, kVocal, kShare}) {
        eng::ImageButton* b = button(t);
        b->stopAllActions();
        // An earlier spin may have been stopped partway; starting from 0, two full turns of 720
        // degrees leave the picture upright.
        b->setRotation(0);
        b->runAction(
            eng::Spawn::create({eng::ScaleTo::create(0.5f, open_ ? fm : 0.0f), eng::RotateBy::create(0.5f, 720)}));
    }
    eng::ImageButton* previous = button(kPrevious);
    previous->stopAllActions();
    // The previous button slides right to 645 to clear the unfolding row and returns to 290 when
    // it folds.
    const eng::Vec2 to = open_ ? design(645, 700) : design(290, 700);
    previous->runAction(eng::EaseBackInOut::create(eng::MoveTo::create(0.5f, to)));
}

// Finds the neighbouring activity from the owner's tag: next from the makeup scene leads to
// dress-up, previous to the face spa.
void SettingPanel::leaveBy(eng::ImageButton* sender) {
    const int owner = ownerTag();
    const bool next = sender->tag() == kNext;
    PanelRoad road = PanelRoad::ActivitySelection;
    bool known = true;
    switch (owner) {
        case owner_tag::HairStyling:
            road = PanelRoad::FaceSpa;
            known = next;  // the hair scene has no previous activity
            break;
        case owner_tag::FaceSpa: road = next ? PanelRoad::Makeup : PanelRoad::HairStyling; break;
        case owner_tag::Makeup: road = next ? PanelRoad::DressUp : PanelRoad::FaceSpa; break;
        case owner_tag::DressUp:
            road = PanelRoad::Makeup;
            known = !next;  // the dress-up scene has no next activity
            break;
        default: known = false; break;
    }
    // This test stands before all side effects, so a tap without a destination leaves the sound,
    // menu and Back key as they were.
    if (!known) {
        eng::gameLog("SettingPanel: no %s activity from the owner tagged %d", next ? "next" : "previous", owner);
        return;
    }
    isKeyBackAvailabel = false;
    menu_->setEnabled(false);
    // Effects are cut before the tap sound starts, or the tap itself would be silenced.
    audio().stopAllEffects();
    TapSound();
    tapSquash(sender);
    // parent() is set here, since without one the owner is -1 and the method has returned.
    // Clearing the parent's timers stops callbacks such as MakeUpView's touch_On from turning the
    // Back key on during the fade.
    parent()->unscheduleAllCallbacks();
    unschedule("isKeyBackAvailabelON");
    if (owner == owner_tag::HairStyling) DisabledButton();
    go(road);
}

void SettingPanel::go(PanelRoad road) {
    eng::Scene* next = openRoad ? openRoad(road) : nullptr;
    if (!next) {
        eng::gameLog("SettingPanel: the %s scene is not available", panelRoadName(road));
        return;
    }
    eng::Director::instance().replaceScene(routes::fade(kFadeSeconds, next));
}

// Only the hair scene goes back to its style selection; other owners, and a toolbar without one,
// go to the activity selection.
void SettingPanel::Navigation() {
    audio().stopAllEffects();
    if (ownerTag() == owner_tag::HairStyling) {
        DisabledButton();
        go(PanelRoad::HairStyleSelection);
    } else {
        go(PanelRoad::ActivitySelection);
    }
}

// Two timers undo the blocking: the menu returns after 0.5 s, the Back key after 1 s. Each is
// unscheduled first, so a repeated share starts its wait anew.
void SettingPanel::share() {
    menu_->setEnabled(false);
    unschedule("TouchOn");
    scheduleOnce("TouchOn", 0.5f, [this] { TouchOn(); });
    TapSound();
    tapSquash(button(kShare));
    // A picture that could not be written is not offered for sharing.
    if (SaveSharePicture()) demoClass::Open_Share_Sheet();
    isKeyBackAvailabel = false;
    unschedule("isKeyBackAvailabelON");
    scheduleOnce("isKeyBackAvailabelON", 1.0f, [this] { isKeyBackAvailabelON(); });
}

bool SettingPanel::SaveSharePicture() {
    eng::Node* owner = parent();
    if (!owner) {
        eng::gameLog("SettingPanel: no owner to capture");
        return false;
    }
    const int tag = owner->tag();
    // Only a dress-up owner is asked for the hooks, and the cast gives null if it does not
    // implement them.
    ShareCaptureHooks* hooks = tag == owner_tag::DressUp ? dynamic_cast<ShareCaptureHooks*>(owner) : nullptr;
    if (hooks) hooks->HideAll();
    // The face spa is drawn at 0.85 (its tray and face as on a phone), the others unsqueezed.
    const bool saved = share_picture::capture(owner, tag == owner_tag::FaceSpa ? 0.85f : 1.0f, {this});
    // Runs whether or not the capture succeeded, so that HideAll is always undone.
    if (hooks) hooks->ShowAll();
    return saved;
}

void SettingPanel::ShowSettingPanel() {
    for (eng::ImageButton* b : buttons_) {
        b->setEnabled(true);
        b->setVisible(true);
    }
}

void SettingPanel::HideSettingPanel() {
    for (eng::ImageButton* b : buttons_) {
        b->setEnabled(false);
        b->setVisible(false);
    }
}

// The settings button is not in the list; it is the disabled menu that blocks it. EnabledButton
// mirrors this list, so change both together.
void SettingPanel::DisabledButton() {
    menu_->setEnabled(false);
    for (Tag t : {kMenu, kSound, kVocal, kShare, kPrevious, kNext}) button(t)->setEnabled(false);
}

void SettingPanel::EnabledButton() {
    menu_->setEnabled(true);
    for (Tag t : {kMenu, kSound, kVocal, kShare, kPrevious, kNext}) button(t)->setEnabled(true);
}

// Scale 0 hides it for good as far as toggleRow goes, since that only moves the button.
void SettingPanel::DisablePre() { button(kPrevious)->setScale(0); }

// A running pulse would scale the button up again, so the actions stop first. The flag keeps
// NextScalingEffect from starting a new one.
void SettingPanel::DisableNext() {
    eng::ImageButton* next = button(kNext);
    next->stopAllActions();
    next->setScale(0);
    nextDisabled_ = true;
}

void SettingPanel::setNextButton() {
    button(kNext)->setPosition((isIphone5 || isIphone6) ? design(850, 700) : design(730, 700));
}

void SettingPanel::NextScalingEffect() {
    // A pulse would bring a disabled next button back to sight and touch.
    if (nextDisabled_) return;
    const float fm = designFactorMean();
    // Shrinks to 0.9 and back in 0.4 s and repeats until the button's actions are stopped.
    button(kNext)->runAction(eng::RepeatForever::create(
        eng::Sequence::create({eng::ScaleTo::create(0.2f, 0.9f * fm), eng::ScaleTo::create(0.2f, fm)})));
}

void SettingPanel::TouchOn() { menu_->setEnabled(true); }

void SettingPanel::isKeyBackAvailabelON() { isKeyBackAvailabel = true; }

void SettingPanel::TapSound() { audio().playEffect(kTapSound); }
