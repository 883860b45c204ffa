// The item panel of the makeup and dress-up scenes.
#include "ItemPanels.h"

#include <cstdio>
#include <string>

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/sprite.h"

namespace {

// Builds one category's item panel, pages through it and takes it down. CreateSubPanel clears the
// old nodes, reads positions and counts through the reader, builds new nodes and ends in layOut,
// whose fit decides how many thumbnails form a page. The arrow handlers then move page_ and run an
// out effect on the page left and an in effect on the page entered. They share ready_, which
// lockPanels clears for a moment after a press, and the menus' opacity, which says whether an
// arrow may act. Node pointers are dropped when their nodes are removed, so null means absent.
constexpr const char* kTapSound = "MV_Tap_Button.mp3";
constexpr const char* kVocalAgain = "aaaa.mp3";
constexpr float kLockSeconds = 0.5f;

// snprintf never writes past the buffer, so a result over 255 characters is cut and still
// terminated.
std::string format1(const char* fmt, int a) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

std::string format2(const char* fmt, int a, int b) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// An arrow bounce: to `to` x the mean scale and back, 0.2 s each way.
void bounce(eng::ImageButton* b, float to) {
    // Running actions are stopped first so that two scalings never compete for the button. With a
    // mean factor of 0.8 and `to` 1.1 it grows to 0.88 and settles at 0.8, its resting scale, even
    // when the press cut an earlier animation short.
    const float fm = designFactorMean();
    b->stopAllActions();
    b->runAction(eng::Sequence::create({eng::ScaleTo::create(0.2f, to * fm), eng::ScaleTo::create(0.2f, fm)}));
}

}  // namespace

ItemPanels::ItemPanels(eng::Layer* owner, eng::Node* holder, ItemPanelStyle style, PanelReader reader,
                       ThumbnailTap onThumbnail)
    : owner_(owner), holder_(holder), style_(style), reader_(reader), onThumbnail_(std::move(onThumbnail)) {}

// Gives 0 both for a category outside the table and for one whose panel has not been built yet.
int ItemPanels::itemCountOf(int category) const {
    return category >= 0 && category < kMaxCategories ? counts_[category] : 0;
}

bool ItemPanels::vocalPlayed(int category) const {
    return category >= 0 && category < kMaxCategories && vocalPlayed_[category];
}

void ItemPanels::setVocalPlayed(int category, bool played) {
    if (category >= 0 && category < kMaxCategories) vocalPlayed_[category] = played;
}

// The bound is thumbs_, not kMaxItems, so every index gives nullptr once the panel is removed.
eng::ImageButton* ItemPanels::thumbnail(int j) const { return j >= 0 && j < thumbs_ ? thumbButtons_[j] : nullptr; }

eng::Menu* ItemPanels::thumbnailMenu(int j) const { return j >= 0 && j < thumbs_ ? thumbMenus_[j] : nullptr; }

void ItemPanels::lockPanels() {
    // The flag drops before the timer starts, so a press arriving within the lock already fails
    // the check in the handlers. The timer's lambda captures this object, which must therefore
    // still exist when it fires.
    ready_ = false;
    owner_->scheduleOnce("setPanelAvailable", kLockSeconds, [this] { setPanelAvailable(); });
}

void ItemPanels::removePanel() {
    // The thumbnails are children of the background and leave with it. Arrows and close button
    // hang on the holder instead and are not touched here: CreateSubPanel replaces them and
    // SubPanelCloseAction removes them.
    if (background_) {
        background_->stopAllActions();
        background_->removeFromParent();
    }
    background_ = nullptr;
    open_ = false;
    // With thumbs_ at 0 and both tables cleared, the loops and accessors can no longer reach a
    // removed node. count_, current_ and page_ keep their values, so itemCount() still answers for
    // the last panel.
    thumbs_ = 0;
    thumbButtons_.fill(nullptr);
    thumbMenus_.fill(nullptr);
}

void ItemPanels::popIn(eng::ImageButton* button) {
    const float fm = designFactorMean();
    button->setScale(0);
    // The delay equals the 0.5 s slide that enterArrow gives the menu, so an arrow swells only
    // once it has arrived. It overshoots to 1.5 times the mean scale and is at rest after 1 s in
    // total.
    button->runAction(eng::Sequence::create({eng::DelayTime::create(0.5f),
                                             eng::EaseBackOut::create(eng::ScaleTo::create(0.25f, 1.5f * fm)),
                                             eng::EaseBackOut::create(eng::ScaleTo::create(0.25f, fm))}));
}

// Places an arrow's menu with the scene's entry: the makeup arrows drop from 1024 above in
// 1 s; the dress-up arrows slide 250 (up or down, by `dressUpRise`) in 0.5 s and pop in.
void ItemPanels::enterArrow(eng::Menu* menu, eng::ImageButton* button, eng::Vec2 at, float dressUpRise) {
    const float fm = designFactorMean(), fy = designFactorY();
    // Movement runs on the menu and scaling on the button, so a bounce, which stops only the
    // button's actions, leaves the entry slide running. Both branches end exactly at `at`: the
    // first moves to it, the second takes back the same 1024 * fy it added.
    if (style_.dressUp) {
        menu->setPosition(at + eng::Vec2(0, dressUpRise * fy));
        menu->runAction(eng::EaseBackOut::create(eng::MoveTo::create(0.5f, at)));
        popIn(button);
    } else {
        button->setScale(fm);
        menu->setPosition(at + eng::Vec2(0, 1024 * fy));
        menu->runAction(eng::EaseBackOut::create(eng::MoveBy::create(1.0f, {0, -1024 * fy})));
    }
}

void ItemPanels::CreateSubPanel(int category) {
    // The check comes before any change, so a refused category leaves the open panel as it was and
    // never indexes the per-category tables.
    if (category < 0 || category >= kMaxCategories) {
        eng::gameLog("ItemPanels: category %d is outside the table of %d; no panel", category, kMaxCategories);
        return;
    }
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();

    // 1. The previous panel goes.
    removePanel();

    // 2. The category's vocal, once per visit.
    if (vocalId_) audio().stopEffect(vocalId_);
    vocalId_ = audio().playEffect(vocalPlayed_[category] ? std::string(kVocalAgain)
                                                         : format1(style_.vocal, category + 1));
    vocalPlayed_[category] = true;

    // 3. Positions.
    const eng::Vec2 panelPos = design(reader_.subPanelPosition("SubPanelPosition"));
    const eng::Vec2 nextPos = design(reader_.subPanelPosition("SubNextButtonPosition"));
    const eng::Vec2 prevPos = design(reader_.subPanelPosition("SubPrevButtonPosition"));
    const eng::Vec2 closePos = design(reader_.subPanelPosition("SubCloseButtonPosition"));

    // 4. Counts.
    int count = reader_.totalObject(category);
    // thumbButtons_ and thumbMenus_ hold kMaxItems entries, so the count must be cut before the
    // thumbnail loop: 130 becomes 100. A negative count becomes 0 below and gives a panel without
    // thumbnails.
    if (count > kMaxItems) {
        eng::gameLog("ItemPanels: category %d lists %d items; items past %d are ignored", category, count, kMaxItems);
        count = kMaxItems;
    }
    count_ = counts_[category] = count < 0 ? 0 : count;
    current_ = category;
    page_ = 0;
    // This is only the wish from the configuration. layOut passes it to the fit and then
    // overwrites it with the number that is really shown.
    pageSize_ = reader_.atATimeVisible(category);
    eng::gameLog("whichSubPanel : %d", category);

    // 5. Background with its entry.
    background_ = eng::Sprite::create("MV_SubPanel.png");
    // The scale also applies to the children, so thumbnails are placed and sized in the
    // background's own unscaled units.
    background_->setScale(fx, fy);
    background_->setAnchorPoint({0.5f, 0.5f});
    open_ = true;
    if (style_.dressUp) {
        background_->setPosition(panelPos + eng::Vec2(200 * fx, 0));
        background_->runAction(eng::MoveTo::create(0.5f, panelPos));
    } else {
        background_->setPosition(panelPos + eng::Vec2(0, 1024 * fy));
        background_->runAction(eng::EaseBackOut::create(eng::MoveBy::create(1.0f, {0, -1024 * fy})));
    }
    holder_->addChild(background_, style_.zBackground);

    // 6, 7. Arrows: the previous one starts dimmed.
    if (prevMenu_) prevMenu_->removeFromParent();
    prevButton_ = eng::ImageButton::create("MV_SubPanel_PrevButton.png", "MV_SubPanel_PrevButton.png",
                                           [this](eng::ImageButton*) { SubPrevAction(); });
    prevMenu_ = eng::Menu::create({prevButton_});
    // Page 0 has nothing before it. SubPrevAction ignores any opacity but 255, and the first
    // accepted press on the next arrow raises it to that.
    prevMenu_->setOpacity(50);
    enterArrow(prevMenu_, prevButton_, prevPos, 250);
    holder_->addChild(prevMenu_, style_.zArrows);

    if (nextMenu_) nextMenu_->removeFromParent();
    nextButton_ = eng::ImageButton::create("MV_SubPanel_NextButton.png", "MV_SubPanel_NextButton.png",
                                           [this](eng::ImageButton*) { SubNextAction(); });
    nextMenu_ = eng::Menu::create({nextButton_});
    enterArrow(nextMenu_, nextButton_, nextPos, -250);
    holder_->addChild(nextMenu_, style_.zArrows);

    // 8. Close button.
    if (closeMenu_) closeMenu_->removeFromParent();
    closeButton_ = eng::ImageButton::create("SubPanelClose.png", "SubPanelClose.png",
                                            [this](eng::ImageButton*) { SubPanelCloseAction(); });
    closeMenu_ = eng::Menu::create({closeButton_});
    closeMenu_->setPosition(closePos);
    if (style_.dressUp)
        popIn(closeButton_);
    else
        closeButton_->setScale(fm);
    holder_->addChild(closeMenu_, style_.zClose);

    // 9. Thumbnails, parked far away until laid out.
    for (int j = 0; j < count_; ++j) {
        const std::string pic = format2(style_.thumbnail, category + 1, j + 1);
        // The tap callback may be empty, and calling an empty std::function throws, hence the
        // test.
        eng::ImageButton* b = eng::ImageButton::create(pic, pic, [this](eng::ImageButton* t) {
            if (onThumbnail_) onThumbnail_(t);
        });
        b->setScale(fm);
        b->setTag(2001 + j);
        eng::Menu* m = eng::Menu::create({b});
        // Far off and transparent, a thumbnail cannot flash up before layOut places it. When the
        // fit shows no items, layOut leaves the position alone and they stay parked here.
        m->setPosition(100000, 1000000);
        m->setOpacity(0);
        background_->addChild(m);
        thumbButtons_[j] = b;
        thumbMenus_[j] = m;
    }
    // Set before layOut, which takes its sample height and its loop bounds from thumbs_.
    thumbs_ = count_;

    // 10. The column.
    layOut();
}

void ItemPanels::layOut() {
    const eng::Size bg = background_->contentSize();
    // The first thumbnail's unscaled height stands for all of them; an empty panel passes 0 to the
    // fit.
    const float o = thumbs_ > 0 ? thumbButtons_[0]->contentSize().height : 0;
    const float L = bg.height;
    if (thumbs_ > 0) {
        const eng::Size c = thumbButtons_[0]->contentSize();
        eng::gameLog("SubLabel scaleY : %f", thumbButtons_[0]->scaleY());
        eng::gameLog("SubLabel content : %0.f,%f", c.width, c.height);
    }
    fit_ = PanelFitting::fit(count_, pageSize_, o, L, PanelAxis::ItemColumn);
    eng::gameLog("SubPanel_ObjectHeight height : %f", o);
    eng::gameLog("SubPanelHeight height : %f", L);
    eng::gameLog("SubPanel_TotalItemCanAdjust  : %d", fit_.canAdjust);
    // The buttons are moved inside their menus, not the menus themselves, so the entry animation
    // still running on the menus cannot bring the arrows back into view.
    if (fit_.arrowsHidden) {
        prevButton_->setPosition(10000, 10000);
        nextButton_->setPosition(10000, 10000);
    }
    eng::gameLog("SubPanel_TotalItemCanAdjust : %d", fit_.visible);
    // From here on paging counts in this size, so the effects and the dimming test agree with the
    // column on screen.
    pageSize_ = fit_.visible;
    const float fromAnchor = L * background_->anchorPoint().y;
    eng::gameLog("GapBetweenTwoItem : %f", fit_.rawGap);
    eng::gameLog("CountMainPanelHieghtRefAnchorPoint : %f", fromAnchor);
    eng::gameLog("StartPosOfObject : %f", background_->position().y - fromAnchor);
    eng::gameLog("Subpadding : %f", fit_.padding);
    if (style_.dressUp) eng::gameLog("SubPanel_GapBetweenTwoItem After Padding : %f", fit_.start);

    const float x = bg.width / 2 + style_.columnOffset;
    if (fit_.visible > 0)
        for (int j = 0; j < thumbs_; ++j) thumbMenus_[j]->setPosition(x, L - fit_.offset(j));
    for (int j = 0; j < thumbs_; ++j) {
        // Page 0 is shown at once, without the in effect. With 10 thumbnails and 4 visible, 0 to 3
        // get full scale and 4 to 9 get scale 0.
        const bool shown = j < fit_.visible;
        thumbButtons_[j]->setScale(shown ? 1.0f : 0.0f);
        thumbMenus_[j]->setOpacity(shown ? 255 : 0);
    }
}

void ItemPanels::SubNextAction() {
    if (!ready_ || !nextMenu_ || nextMenu_->opacity() != 255) return;
    audio().playEffect(kTapSound);
    bounce(nextButton_, 1.1f);
    if (prevMenu_) prevMenu_->setOpacity(255);
    // The lock lasts as long as the 0.5 s page effects, so they are over before another press is
    // accepted.
    lockPanels();
    if (fit_.pages(count_) > page_ + 1) {
        eng::gameLog("SubNext");
        ++page_;
        SubPanelNextChangeObject(page_);
        eng::gameLog("SubNext :%d", page_);
        // Dims the arrow when the page just entered is the last. With 10 items and 4 a page, page
        // 1 leaves 10 - 4 = 6 and the arrow stays active; page 2 leaves 2 and it dims.
        if (count_ - page_ * pageSize_ <= pageSize_) nextMenu_->setOpacity(50);
    } else {
        eng::gameLog("SubNext Stop :%d", page_);
    }
}

void ItemPanels::SubPrevAction() {
    if (!ready_ || !prevMenu_ || prevMenu_->opacity() != 255) return;
    audio().playEffect(kTapSound);
    bounce(prevButton_, 1.1f);
    if (nextMenu_) nextMenu_->setOpacity(255);
    lockPanels();
    if (page_ >= 1) {
        eng::gameLog("SubPrev");
        --page_;
        SubPanelPrevChangeObject(page_);
        eng::gameLog("SubPrev :%d", page_);
        // Back on the first page the arrow dims itself, while the next arrow was already made
        // active above.
        if (page_ == 0) prevMenu_->setOpacity(50);
    } else {
        eng::gameLog("SubPrev Stop :%d", page_);
    }
}

void ItemPanels::SubPanelNextChangeObject(int page) {
    eng::gameLog("whichSubPanel :%d", page);
    // The caller has already advanced page_, so the page being left is one lower here and one
    // higher in SubPanelPrevChangeObject.
    SubPanelObjectOutEffect(page - 1);
    SubPanelObjectInEffect(page);
}

void ItemPanels::SubPanelPrevChangeObject(int page) {
    SubPanelObjectOutEffect(page + 1);
    SubPanelObjectInEffect(page);
}

void ItemPanels::SubPanelObjectInEffect(int page) {
    if (pageSize_ <= 0 || page < 0) return;
    // The second bound handles a short last page: page 2 of 10 thumbnails at 4 a page covers only
    // 8 and 9.
    for (int j = page * pageSize_; j < (page + 1) * pageSize_ && j < thumbs_; ++j) {
        eng::gameLog("PanelObjectInEffect : %d", j);
        eng::ImageButton* b = thumbButtons_[j];
        b->stopAllActions();
        b->setScale(0);
        b->runAction(eng::ScaleTo::create(0.5f, 1.0f));
        eng::Menu* m = thumbMenus_[j];
        // An out effect may still be fading this menu, so it is stopped before the fade in starts.
        m->stopAllActions();
        m->runAction(eng::FadeTo::create(0.5f, 255));
        m->setEnabled(true);
    }
}

void ItemPanels::SubPanelObjectOutEffect(int page) {
    if (pageSize_ <= 0 || page < 0) return;
    for (int j = page * pageSize_; j < (page + 1) * pageSize_ && j < thumbs_; ++j) {
        eng::ImageButton* b = thumbButtons_[j];
        b->stopAllActions();
        b->setScale(0);
        // The button swells to 1.3 while its menu fades, then the zero-length step snaps it to
        // scale 0, ready for the next in effect.
        b->runAction(eng::Sequence::create({eng::ScaleTo::create(0.5f, 1.3f), eng::ScaleTo::create(0, 0.0f)}));
        eng::Menu* m = thumbMenus_[j];
        m->stopAllActions();
        m->runAction(eng::FadeTo::create(0.5f, 0));
        // Touches go off at once, not after the fade, so a thumbnail on its way out cannot be
        // picked.
        m->setEnabled(false);
    }
}

void ItemPanels::SubPanelCloseAction() {
    if (!ready_ || !closeMenu_ || closeMenu_->opacity() != 255) return;
    closeButton_->stopAllActions();
    audio().playEffect(kTapSound);
    closeMenu_->removeFromParent();
    if (nextMenu_) nextMenu_->removeFromParent();
    if (prevMenu_) prevMenu_->removeFromParent();
    // Cleared pointers make late calls to the handlers return early and tell the next
    // CreateSubPanel that there is nothing to remove.
    closeMenu_ = nextMenu_ = prevMenu_ = nullptr;
    closeButton_ = nextButton_ = prevButton_ = nullptr;
    removePanel();
}

void ItemPanels::setControlsEnabled(bool on) {
    for (int j = 0; j < thumbs_; ++j) thumbMenus_[j]->setEnabled(on);
    // Opacity is left alone, so a dimmed arrow still ignores presses after being enabled here.
    for (eng::Menu* m : {prevMenu_, nextMenu_, closeMenu_})
        if (m) m->setEnabled(on);
}
