// The toolbar every activity scene carries: a settings button and a previous and a next
// button; settings unfolds (with a spin) a row of four more buttons: menu, sound, vocal,
// share. The panel switches music and effects, captures its owner into "Image_Save.png"
// for the host's share sheet, and moves between activities. It knows its owner only by
// the tag of the layer it is added to (owner_tag below); under an owner with another tag
// (or none) previous and next lead nowhere and menu leads to the activity selection.
//
// Positions are design units through the design factors of GameGlobals.h, in the panel's
// own coordinates; the owner places the panel. Every tap plays "Other button.mp3" and
// squashes the tapped button.
#pragma once

#include "engine/layer.h"
#include "engine/menu.h"

namespace eng {
class Scene;
}

// Tags of the activity layers, set by each activity's scene constructor.
namespace owner_tag {
constexpr int HairStyling = 123456;  // HairSpaView
constexpr int FaceSpa = 50002;       // Spaview
constexpr int Makeup = 50003;        // MakeUpView
constexpr int DressUp = 50004;       // DressupView
}  // namespace owner_tag

// The scenes the panel can ask for.
enum class PanelRoad {
    ActivitySelection,   // Level_Screen
    HairStyleSelection,  // HairLevelScreen
    HairStyling,         // HairSpaView, on the current whichHairStyle
    FaceSpa,             // Spaview
    Makeup,              // MakeUpView
    DressUp,             // DressupView
};
const char* panelRoadName(PanelRoad road);

// What the dress-up layer provides so that its own controls stay out of the share
// picture: the panel calls HideAll before drawing an owner tagged owner_tag::DressUp that
// implements it, and ShowAll after.
class ShareCaptureHooks {
public:
    virtual void HideAll() = 0;
    virtual void ShowAll() = 0;

protected:
    ~ShareCaptureHooks() = default;
};

class SettingPanel final : public eng::Layer {
public:
    // Button tags, in the order the buttons are made.
    enum Tag {
        kSettings = 8888,
        kMenu = 8889,
        kSound = 8890,
        kVocal = 8891,
        kShare = 8892,
        kPrevious = 8893,
        kNext = 8894,
    };
    static constexpr int kButtonCount = 7;

    // The scene for a road, before the panel wraps it in a 1.5 s round fade. Defaults to
    // the roads of SceneRoutes.h; tests put their own here. nullptr = stay.
    static eng::Scene* (*openRoad)(PanelRoad road);

    static SettingPanel* create() { return eng::create<SettingPanel>(); }
    bool init() override;

    // The tap handler of all seven buttons: dispatches on the button's tag.
    void ActionOnSettingPanel(eng::ImageButton* sender);

    // All seven buttons enabled and visible / disabled and invisible (buttons at scale 0
    // stay unseen and untouchable either way).
    void ShowSettingPanel();
    void HideSettingPanel();
    // Button-menu touches off and the six buttons other than settings disabled / the same
    // switched on again.
    void DisabledButton();
    void EnabledButton();
    // The previous / next button gets scale 0 (the hair scene has no previous activity,
    // the dress-up scene no next one). A disabled next button no longer pulses.
    void DisablePre();
    void DisableNext();
    // Moves the next button to (730, 700), or (850, 700) on the tall-phone profiles.
    void setNextButton();
    // The next button pulses forever: to 0.9·fm in 0.2 s and back to fm in 0.2 s.
    void NextScalingEffect();
    void TouchOn();               // button-menu touches on
    void isKeyBackAvailabelON();  // the owner's Back key and share action on again
    void TapSound();              // "Other button.mp3"
    // The menu button's scene change: the hair-style selection from the hair styling
    // scene, the activity selection from everywhere else, through a 1.5 s round fade.
    void Navigation();

    // Steps of the share: draws the owner into the share picture (share_picture::capture)
    // without the panel, and for the dress-up scene without its own controls (HideAll /
    // ShowAll); the face spa at vertical scale 0.85, every other owner at 1. The owner
    // keeps its scale and anchor. False (one log line) when there is no owner, no target,
    // or the picture could not be written.
    bool SaveSharePicture();

    // For tests and the owners.
    eng::ImageButton* button(Tag tag) const;
    eng::Menu* buttonMenu() const { return menu_; }
    bool isOpen() const { return open_; }

protected:
    SettingPanel() = default;
    ~SettingPanel() override;
    ENG_CREATE_FRIEND;

private:
    int ownerTag() const;
    void toggleRow();
    void share();
    void leaveBy(eng::ImageButton* sender);
    void go(PanelRoad road);
    void tapSquash(eng::Node* button) const;

    eng::Menu* menu_ = nullptr;                        // owned by the child list
    eng::ImageButton* buttons_[kButtonCount] = {};     // owned by the menu; in tag order
    bool open_ = false;
    bool nextDisabled_ = false;
};
