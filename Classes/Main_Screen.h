// The title screen: background, the game title in the player's language (one picture in
// eleven languages, a title composed of four pictures in English, three localised red
// labels otherwise), the animated girl and four buttons (Play, music, voice, language).
// Buttons and title fly in; touch input is on from 3.46 s, the Back key from 0.7 s (it
// hands leaving the game to the host, or closes an open language chooser). Play leads to
// the activity selection through a 1.5 s round fade.
#pragma once

#include "LanguageSelection.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/skeleton.h"
#include "engine/sprite.h"

class Main_Screen final : public eng::Layer {
public:
    static constexpr const char* kScreenName = "tovimarebelfrondnook_MainScreen";

    // A new scene holding one new title screen.
    static eng::Scene* scene();
    static Main_Screen* create() { return eng::create<Main_Screen>(); }
    bool init() override;

    // --- set-up steps ---------------------------------------------------------------------------
    void btns();       // the four buttons, off screen or at their start points
    void btn_entry();  // Play and music fly to their places
    void multi_lang(); // the title for LanguageID

    // --- scheduled callbacks ----------------------------------------------------------------------
    void setTouch();           // touch input on
    void startVocal();         // Back key on, the spoken title
    void playBGSound();        // music, effect volume, the promotion popup
    void CallPopup();          // the promotion popup and button (later title screens)
    void btns_ideal_effect();  // the buttons' idle wobble
    void title_ideal();        // idle animation of the composed English title
    void Other_title_ideal();  // idle animation of the picture title
    void play_tap();           // leaves for the activity selection

    // --- input ---------------------------------------------------------------------------------------
    void onTouchesBegan(const std::vector<eng::Touch>& touches) override;
    void onTouchesMoved(const std::vector<eng::Touch>& touches) override;
    void onTouchesEnded(const std::vector<eng::Touch>& touches) override;
    void onKeyBack() override;

    // --- nodes, for tests ------------------------------------------------------------------------------
    eng::Sprite* background() const { return background_; }
    eng::Vec2 touchPoint() const { return touchPoint_; }
    eng::Sprite* englishTitleBack() const { return englishBack_; }
    eng::Sprite* englishTitleWord(int i) const { return i >= 0 && i < 3 ? englishWords_[i] : nullptr; }
    LanguageSelection* languageChooser() const { return chooser_.get(); }
    bool isChooserOpen() const;
    eng::SkeletonNode* girl() const { return girl_; }
    eng::Sprite* playButton() const { return play_; }
    eng::Sprite* musicButton() const { return music_; }
    eng::Sprite* languageButton() const { return language_; }
    eng::Sprite* voiceButton() const { return voice_; }
    eng::Layer* labelTitleLayer() const { return labelTitleLayer_; }
    eng::Layer* englishTitleLayer() const { return englishTitleLayer_; }
    eng::Sprite* pictureTitle() const { return pictureTitle_; }
    eng::Label* titleLabel(int i) const { return i >= 0 && i < 3 ? titleLabels_[i] : nullptr; }

    // The picture title of a language id; nullptr for the composed English title (13) and
    // for the label title (every id without a picture).
    static const char* titlePictureFor(int languageId);

protected:
    Main_Screen() = default;
    ~Main_Screen() override;
    ENG_CREATE_FRIEND;

private:
    void openLanguageChooser();
    void closeLanguageChooserByBack();
    void pressPlay();

    eng::Sprite* background_ = nullptr;
    eng::Vec2 touchPoint_;
    eng::Sprite* englishBack_ = nullptr;
    eng::Sprite* englishWords_[3] = {nullptr, nullptr, nullptr};  // "tovi", "Marebel", "Frond_nook"
    eng::RefPtr<LanguageSelection> chooser_;  // kept alive after it removed itself
    eng::SkeletonNode* girl_ = nullptr;
    eng::Sprite* play_ = nullptr;
    eng::Sprite* music_ = nullptr;
    eng::Sprite* language_ = nullptr;
    eng::Sprite* voice_ = nullptr;
    eng::Layer* labelTitleLayer_ = nullptr;
    eng::Layer* englishTitleLayer_ = nullptr;
    eng::Sprite* pictureTitle_ = nullptr;
    eng::Label* titleLabels_[3] = {nullptr, nullptr, nullptr};
};
