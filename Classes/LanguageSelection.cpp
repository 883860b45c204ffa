// The language chooser popup.
#include "LanguageSelection.h"

#include <cstdio>
#include <optional>
#include <string>

#include "GameGlobals.h"
#include "SceneRoutes.h"
#include "demoClass.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/plist.h"
#include "engine/settings.h"

namespace {

// Shows the list of languages as a popup and carries out the choice. init builds the layer, and
// addLanguageCells fills the scroll view with rows whose tags carry the language id. The popup
// then ends in one of two ways here: a touch on the close button hands input back to the screen
// below, or a tapped row reaches scrollTouchHandler, which stores the id and replaces the scene.
// Both turn the popup's own input off first and clear the global open flag last.
constexpr eng::Color3B kCellTint{27, 181, 247};

// String `i` of the array, or "" (logged) when the array is missing, short or holds
// something else there.
std::string entry(const eng::PlistArray* list, const char* key, int i) {
    // An empty result only leaves a label blank; the row is still built and can be picked, because
    // its id comes from the tag.
    if (!list || i < 0 || static_cast<size_t>(i) >= list->size()) {
        eng::gameLog("LanguageName.plist: no \"%s\" entry for language %d", key, i);
        return {};
    }
    const eng::PlistValue& v = (*list)[static_cast<size_t>(i)];
    if (!v.isString()) {
        eng::gameLog("LanguageName.plist: \"%s\" entry %d is not a string", key, i);
        return {};
    }
    return v.asString();
}

}  // namespace

LanguageSelection::~LanguageSelection() = default;

bool LanguageSelection::init(std::function<void()> screenBelowSetTouch) {
    if (!eng::Layer::init()) return false;
    screenBelowSetTouch_ = std::move(screenBelowSetTouch);
    const float W = My_ScreenSize.width, H = My_ScreenSize.height;
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();

    setTouchEnabled(true);
    // The flag stays up while the chooser is open; the close and pick handlers lower it again.
    isMultiLanguagePopupOpen = true;
    demoClass::NOXPromotion_ShowHomeScreenPopup(false);
    demoClass::NOXPromotion_HideMoreButton();

    background_ = eng::Sprite::create("Complete_PopupBg.png");
    background_->setPosition(0.5f * W, 0.5f * H);
    background_->setScale(fx, fy);
    addChild(background_, 0, kBackgroundTag);

    eng::Sprite* box = eng::Sprite::create("PopUp_Box.png");
    const eng::Size bg = background_->contentSize();
    // The box is a child of the background, so it is centred in the background's own content size
    // and scaled along with it.
    box->setPosition(bg.width / 2, bg.height / 2);
    box->setRotation(90);
    background_->addChild(box);

    closeButton_ = eng::Sprite::create("PopUp_Close.png");
    closeButton_->setScale(fm);
    closeButton_->setPosition(700 * fx, 800 * fy);
    addChild(closeButton_, 25, kCloseTag);

    scrollView_ = VEScrollView::create();
    scrollView_->setPosition(0.5f * W, 0.5f * H);
    // The height leaves 500 design units of the screen free: with H = 1024 and fy = 1 the list is
    // 524 high.
    scrollView_->setViewSize({600 * fx, H - 500 * fy});
    scrollView_->setScrollType(VEScrollView::kScrollVertical);
    scrollView_->setClickTarget(this, &LanguageSelection::scrollTouchHandler);

    // Needs scrollView_, since the cells are added straight to it.
    addLanguageCells();
    addChild(scrollView_, 20);

    // The whole layer grows from nothing, overshoots to 1.1 and settles at full size after 0.6 s.
    setScale(0);
    runAction(eng::Sequence::create({eng::ScaleTo::create(0.4f, 1.1f), eng::ScaleTo::create(0.2f, 1.0f)}));
    return true;
}

void LanguageSelection::addLanguageCells() {
    const std::optional<eng::PlistDict> names = eng::plist::loadDict("LanguageName.plist");
    const eng::PlistArray* nameList = names ? names->array("Name") : nullptr;
    const eng::PlistArray* codeList = names ? names->array("LanguageCode") : nullptr;
    const float fx = designFactorX(), fy = designFactorY();

    for (int i = 0; i < kLanguageCount; ++i) {
        eng::Sprite* cell = eng::Sprite::create("RoundBox.png");
        cell->setScale(fx, fy);
        // The tag is the only link from a row to its language: row 3 gets 10003, and
        // scrollTouchHandler subtracts the base to get 3 back.
        cell->setTag(kCellTagBase + i);
        cell->setColor(kCellTint);
        scrollView_->addCell(cell);

        const eng::Size own = cell->contentSize();
        const float w = own.width, midY = own.height / 2;

        char flagName[32];
        // Flag pictures count from 1, so language 0 uses FlagNo_1.png.
        std::snprintf(flagName, sizeof flagName, "FlagNo_%d.png", i + 1);
        eng::Sprite* flag = eng::Sprite::create(flagName);
        // Columns are fractions of the unscaled cell width, since the cell's scale reaches its
        // children. For a width of 600 the flag sits at 80, the code near 158 and the name near
        // 333.
        flag->setPosition(w / 7.5f, midY);
        flag->setScale(0.7f);
        cell->addChild(flag);

        eng::Label* code = eng::Label::create(entry(codeList, "LanguageCode", i), "Arial Bold", 30);
        code->setTextColor(eng::Color3B::black());
        code->setPosition(w / 3.8f, midY);
        cell->addChild(code);

        eng::Label* name = eng::Label::create(entry(nameList, "Name", i), "Arial", 30);
        name->setTextColor(eng::Color3B::black());
        name->setPosition(w / 1.8f, midY);
        cell->addChild(name);
    }
}

void LanguageSelection::onTouchesEnded(const std::vector<eng::Touch>& touches) {
    if (touches.empty() || !closeButton_) return;
    // The close button is a direct child of this layer and its bounding box is in layer
    // coordinates, so the touch is converted to them before the test. Only the first touch counts.
    const eng::Vec2 p = convertToNodeSpace(touches.front().location);
    if (!closeButton_->boundingBox().containsPoint(p)) return;

    eng::Director::instance().audio().playEffect("Other button.mp3");
    demoClass::NOXPromotion_ShowMoreButton();
    scrollView_->setTouchEnabled(false);
    setTouchEnabled(false);
    // The screen below gets its input back in both cases; over the title screen the home popup
    // promotion is switched on again first.
    if (!isMainScreen) {
        if (screenBelowSetTouch_) screenBelowSetTouch_();
    } else {
        demoClass::NOXPromotion_ShowHomeScreenPopup(true);
        if (screenBelowSetTouch_) screenBelowSetTouch_();
    }
    // The dispatch of this event holds a reference, so the chooser outlives this call.
    removeFromParent();
    isMultiLanguagePopupOpen = false;
}

void LanguageSelection::scrollTouchHandler(eng::Node* cell) {
    if (!cell) return;
    eng::Director& director = eng::Director::instance();
    director.audio().playEffect("Other button.mp3");
    const int id = cell->tag() - kCellTagBase;
    // Checked before any input is turned off, so a cell with an odd tag leaves the chooser usable
    // and nothing stored.
    if (id < 0 || id >= kLanguageCount) {
        eng::gameLog("LanguageSelection: cell tag %d is no language", cell->tag());
        return;
    }
    // With input off, a second tap cannot pick another language while the scene is being replaced.
    scrollView_->setTouchEnabled(false);
    setTouchEnabled(false);
    LanguageID = id;
    eng::Settings& store = director.settings();
    // The id before the flag, in one write: a start never finds the flag without its id.
    store.setInt(settings_key::MyMultiLanguageID, id);
    store.setBool(settings_key::IsLocalAppLanguage, true);
    store.flush();
    demoClass::My_LanguageCodeIs(id);
    // The global language id is already set, so the new title screen comes up in the picked
    // language. screenBelowSetTouch_ is not called on this path, because the screen below is
    // replaced as well.
    director.replaceScene(routes::titleScreen());
    isMultiLanguagePopupOpen = false;
}
