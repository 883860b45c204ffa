// The activity selection: a salon building with four animated windows (tiles): 1 hair
// styling, 2 face spa, 3 makeup, 4 dress-up. A tap on a tile bursts particles and, 1.5 s
// later, fades (1.5 s) into that activity; the back button fades (1.5 s) to the title
// screen, the Back key (1.0 s) too, or closes an open language chooser; the language
// button opens the chooser. Touch input and the Back key are on from 2 s.
//
// A tile whose activity's files are not in yet keeps the selection running: sparkles rise
// from the tile, again and again, until they are in, and then it leaves as above. A tap on
// another tile meanwhile (or the back button) goes instead, its files asked for first.
#pragma once

#include "LanguageSelection.h"
#include "SceneRoutes.h"
#include "engine/layer.h"
#include "engine/sprite.h"

class Level_Screen final : public eng::Layer {
public:
    static constexpr const char* kScreenName = "tovimarebelfrondnook_LevelSelection";

    // A new scene holding one new activity selection.
    static eng::Scene* scene();
    static Level_Screen* create() { return eng::create<Level_Screen>(); }
    bool init() override;

    // --- scheduled callbacks ----------------------------------------------------------------------
    void setTouch();    // touch input and Back key on
    void startVocal();  // the promotion button, then an interstitial advert
    // 1.5 s after a tile was tapped: leaves for activity `tile` (1 to 4; others do nothing),
    // or waits with the cue on the tile until its files are in.
    void Navigation(eng::Node* tileBackground, int tile);

    // --- input ---------------------------------------------------------------------------------------
    void onTouchesBegan(const std::vector<eng::Touch>& touches) override;
    void onTouchesMoved(const std::vector<eng::Touch>& touches) override;
    void onTouchesEnded(const std::vector<eng::Touch>& touches) override;
    void onKeyBack() override;

    // --- nodes, for tests ------------------------------------------------------------------------------
    eng::Layer* contentLayer() const { return content_; }
    eng::Sprite* background() const { return background_; }
    eng::Sprite* leftTree() const { return leftTree_; }
    eng::Sprite* rightTree() const { return rightTree_; }
    eng::Sprite* building() const { return building_; }
    eng::Sprite* backButton() const { return back_; }
    eng::Sprite* languageButton() const { return language_; }
    // Tile backgrounds 1 to 4 (the tiles' touch targets); nullptr for other numbers.
    eng::Sprite* tile(int n) const { return n >= 1 && n <= 4 ? tiles_[n - 1] : nullptr; }
    eng::Vec2 touchPoint() const { return touchPoint_; }
    LanguageSelection* languageChooser() const { return chooser_.get(); }
    bool isChooserOpen() const;
    // The tile waiting for its activity's files (0: none) and its sparkles (nullptr: none).
    int waitingTile() const { return waitingTile_; }
    eng::Node* waitingCue() const { return cue_; }

protected:
    Level_Screen() = default;
    ~Level_Screen() override;
    ENG_CREATE_FRIEND;

private:
    void buildTiles();
    void tapTile(int n);
    void pressBack();
    void openLanguageChooser();
    void showCue(int tile);
    void stopWaiting();

    eng::Layer* content_ = nullptr;
    eng::Sprite* background_ = nullptr;
    eng::Sprite* leftTree_ = nullptr;
    eng::Sprite* rightTree_ = nullptr;
    eng::Sprite* building_ = nullptr;
    eng::Sprite* back_ = nullptr;
    eng::Sprite* tiles_[4] = {nullptr, nullptr, nullptr, nullptr};
    eng::Sprite* tile4Bag_ = nullptr;
    eng::Sprite* tile4Eyes_ = nullptr;
    eng::Sprite* tile3Girl_ = nullptr;
    eng::Sprite* tile3Hands_[2] = {nullptr, nullptr};
    eng::Sprite* tile1Girl_ = nullptr;
    eng::Sprite* tile1Hand_ = nullptr;
    eng::Sprite* tile2Eyes_ = nullptr;
    eng::Sprite* tile2DirtMask_ = nullptr;
    eng::Sprite* tile2BlueMask_ = nullptr;
    eng::Sprite* tile2Hand_ = nullptr;
    eng::Sprite* tile2ShowerHand_ = nullptr;
    eng::Sprite* language_ = nullptr;
    eng::Vec2 touchPoint_;
    eng::RefPtr<LanguageSelection> chooser_;  // kept alive after it removed itself
    routes::Road road_;
    int waitingTile_ = 0;
    eng::Node* cue_ = nullptr;  // a child of content_ while a tile waits
};
