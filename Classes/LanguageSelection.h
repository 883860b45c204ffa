// The language chooser: a popup over the title screen or the activity selection with a
// vertical list of the 55 languages (flag, code, name; row i is language id i, from
// "LanguageName.plist"). A tap on a row stores the pick ("MyMultiLanguageID" and
// "IsLocalAppLanguage", in one settings write), tells the host and restarts the title screen in that language at
// once, whichever screen opened the chooser. The close button (acting on touch end)
// gives the screen below its input back and removes the chooser.
//
// The screen below hands over its `setTouch` when it creates the chooser; it removes the
// chooser itself when the Back key is pressed while the chooser is open.
#pragma once

#include <functional>

#include "VEScrollView.h"
#include "engine/layer.h"
#include "engine/sprite.h"

class LanguageSelection final : public eng::Layer {
public:
    static constexpr int kLanguageCount = 55;
    static constexpr int kCellTagBase = 10000;  // cell tag = 10000 + language id
    static constexpr int kBackgroundTag = 1000;
    static constexpr int kCloseTag = 1001;

    // `screenBelowSetTouch` turns the opening screen's input back on (its setTouch); it is
    // called when the close button closes the chooser, while the screen is still there.
    static LanguageSelection* create(std::function<void()> screenBelowSetTouch = {}) {
        return eng::create<LanguageSelection>(std::move(screenBelowSetTouch));
    }
    bool init(std::function<void()> screenBelowSetTouch);

    // The list's click handler: picks the language of the tapped cell.
    void scrollTouchHandler(eng::Node* cell);

    // Touch end on the close button closes the chooser; began and moved do nothing.
    void onTouchesEnded(const std::vector<eng::Touch>& touches) override;

    VEScrollView* scrollView() const { return scrollView_; }
    eng::Sprite* background() const { return background_; }
    eng::Sprite* closeButton() const { return closeButton_; }

protected:
    LanguageSelection() = default;
    ~LanguageSelection() override;
    ENG_CREATE_FRIEND;

private:
    void addLanguageCells();

    VEScrollView* scrollView_ = nullptr;  // owned by the child list
    eng::Sprite* background_ = nullptr;   // owned by the child list
    eng::Sprite* closeButton_ = nullptr;  // owned by the child list
    std::function<void()> screenBelowSetTouch_;
};
