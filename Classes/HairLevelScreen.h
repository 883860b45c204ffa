// The hair-style selection screen: one tile (the picture of the style on show) at a time,
// paged through the three styles by a next and a previous arrow; a tap on the tile opens
// the hair styling scene for that style, the back button and the Back key return to the
// activity selection. The style on show lives in `whichHairStyle`, so the screen reopens
// on the last style shown. Buttons are plain sprites hit by their bounding boxes.
#pragma once

#include <vector>

#include "engine/layer.h"
#include "engine/sprite.h"

class HairLevelScreen final : public eng::Layer {
public:
    static constexpr int kTag = 50001;  // the owner tag of this layer

    // A new scene holding a new, set-up layer tagged 50001 (no layer when set-up fails).
    static eng::Scene* scene();
    static HairLevelScreen* create() { return eng::create<HairLevelScreen>(); }
    bool init() override;

    // 1.5 s after set-up: shows the host's promotion button and enables the Back key.
    void startKeyBack();
    // End of a page turn: touches on again.
    void TouchOn();
    // Page turns to the style already in `whichHairStyle`: the old tile leaves (and stays
    // in the layer, off screen), a new tile comes in. Touches are off meanwhile (2.3 s
    // forward, 1.2 s back).
    void NextAction();
    void PrevAction();
    // Hides the promotion button and fades (1.5 s) into the hair styling scene.
    void GotoHairSpaView();
    // Back key and touches off, then a 1.5 s fade into the activity selection.
    void GotoLevel();

    void onTouchesBegan(const std::vector<eng::Touch>& touches) override;
    void onTouchesMoved(const std::vector<eng::Touch>& touches) override;
    void onTouchesEnded(const std::vector<eng::Touch>& touches) override;
    void onKeyBack() override;

    // The nodes, for tests and tools (owned by the child list).
    eng::Sprite* background() const { return background_; }
    eng::Sprite* backButton() const { return back_; }
    eng::Sprite* nextArrow() const { return next_; }
    eng::Sprite* prevArrow() const { return prev_; }
    eng::Sprite* tile() const { return tile_; }
    eng::Vec2 touchPoint() const { return touchPoint_; }

protected:
    HairLevelScreen() = default;
    ~HairLevelScreen() override;
    ENG_CREATE_FRIEND;

private:
    // Next arrow hidden (scale 0) on style 3, previous arrow on style 1, else mean scale.
    void applyArrowVisibility();
    // A tile sprite of the style in `whichHairStyle` at design point (x, y).
    eng::Sprite* makeTile(float x, float y);
    void storeTouch(const std::vector<eng::Touch>& touches);

    eng::Sprite* background_ = nullptr;
    eng::Sprite* back_ = nullptr;
    eng::Sprite* next_ = nullptr;
    eng::Sprite* prev_ = nullptr;
    eng::Sprite* tile_ = nullptr;
    eng::Vec2 touchPoint_;
};
