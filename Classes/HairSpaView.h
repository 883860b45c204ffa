// The hair styling scene: the girl with the hair picture of the chosen style, an arrow
// on the hair that shows where to comb, and a big comb the player drags along the arrow
// from its top to its bottom. The strokes of a style come from the `HairObject` table;
// every finished stroke moves the arrow on, and marked strokes advance the hair picture
// by one frame with a sparkle, a sound and spoken praise. After the last stroke the
// scene plays an end phrase and a completion burst and the toolbar's next button pulses.
//
// The stroke check runs once per frame on bounding boxes: the comb's hit area has to meet
// the three check points (top, middle, bottom of the arrow) in that order without leaving
// the arrow's box; leaving it starts the stroke again. Every finished stroke drops the
// comb and locks touches for 0.3 s.
#pragma once

#include <vector>

#include "engine/layer.h"
#include "engine/nine_slice.h"
#include "engine/sprite.h"

class SettingPanel;

class HairSpaView final : public eng::Layer {
public:
    static constexpr int kTag = 123456;  // the owner tag the toolbar looks for
    static constexpr int kGuides = 3;    // top, middle and bottom of a stroke

    // A new scene holding a new, set-up layer tagged 123456 (no layer when set-up fails).
    static eng::Scene* scene();
    static HairSpaView* create() { return eng::create<HairSpaView>(); }
    bool init() override;

    // Fills `HairObject` with the strokes of `whichHairStyle` (positions multiplied by
    // the design factors) and ends the list with the unscaled marker (10000, 10000).
    // Entries behind the marker are left as they were.
    void initialitionHairValue();
    // 1.5 s after set-up: the Back key (and isKeyBackAvailabel) on, a start phrase.
    void startKeyBack();
    // Touches on again after a finished stroke.
    void touchon();
    // Ends the 0.47 s in which the comb sound is not restarted.
    void CombSoundTagOff();
    // The stroke check.
    void update(float dt) override;

    void onTouchesBegan(const std::vector<eng::Touch>& touches) override;
    void onTouchesMoved(const std::vector<eng::Touch>& touches) override;
    void onTouchesEnded(const std::vector<eng::Touch>& touches) override;
    void onKeyBack() override;

    // State and nodes, for tests and tools (nodes are owned by the child lists).
    int frameNumber() const { return frame_; }
    int stepIndex() const { return step_; }
    bool isCombHeld() const { return combHeld_; }
    bool reached(int i) const { return i >= 0 && i < kGuides && reached_[i]; }
    eng::Sprite* background() const { return background_; }
    eng::Sprite* character() const { return character_; }
    eng::Sprite* hair() const { return hair_; }
    eng::Sprite* arrow() const { return arrow_; }
    eng::ProgressBar* arrowFill() const { return arrowFill_; }
    eng::Sprite* guidePoint(int i) const { return i >= 0 && i < kGuides ? guide_[i] : nullptr; }
    eng::Sprite* checkPoint(int i) const { return i >= 0 && i < kGuides ? check_[i] : nullptr; }
    eng::Sprite* comb() const { return comb_; }
    eng::Sprite* combHitArea() const { return combHit_; }
    eng::Sprite* hand() const { return hand_; }
    SettingPanel* panel() const { return panel_; }
    // World position of guide point i (top 0, middle 1, bottom 2) through the arrow.
    eng::Vec2 guideWorld(int i) const;
    // Offset of the hit area from the comb's position for the hit area's rotation.
    eng::Vec2 hitAreaOffset() const;

protected:
    HairSpaView() = default;
    ~HairSpaView() override;
    ENG_CREATE_FRIEND;

private:
    void strokeComplete();
    void styleFinished();
    // The pointing hand: forever, show at `from`, slide to the bottom guide in 2 s,
    // vanish, go back to `from` in 0.1 s.
    void runHandHint(eng::Vec2 from);
    void storeTouch(const std::vector<eng::Touch>& touches);

    int frame_ = 1;
    int step_ = 0;
    eng::Sprite* background_ = nullptr;
    eng::Sprite* character_ = nullptr;
    eng::Sprite* hair_ = nullptr;
    SettingPanel* panel_ = nullptr;
    eng::Sprite* arrow_ = nullptr;
    eng::ProgressBar* arrowFill_ = nullptr;
    eng::Sprite* guide_[kGuides] = {};
    eng::Sprite* check_[kGuides] = {};
    bool reached_[kGuides] = {};
    eng::Sprite* comb_ = nullptr;
    eng::Sprite* combHit_ = nullptr;
    bool combHeld_ = false;
    unsigned vocalId_ = 0;
    unsigned combSoundId_ = 0;
    bool combSoundOn_ = false;
    eng::Sprite* hand_ = nullptr;
    eng::Vec2 touchPoint_;
    eng::Vec2 previousPoint_, currentPoint_;
};
