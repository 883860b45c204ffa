// The makeup scene's category strip.
#include "CategoryStrip.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "gameConfigMakeup.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/sprite.h"

namespace {

constexpr const char* kTapSound = "MV_Tap_Button.mp3";

// A reader point, design-scaled, then lowered by I5_Height (unscaled).
eng::Vec2 stripPoint(eng::Vec2 p) {
    // The shift comes after the design scaling and is not scaled itself: with y 500, a factor of 1
    // and I5_Height 44 the result is 456.
    return {p.x * designFactorX(), p.y * designFactorY() - static_cast<float>(I5_Height)};
}

// Running actions are dropped first, so a quick second press restarts the bounce instead of adding
// a second scaling to it. The sequence ends at mean scale, the button's resting size.
void bounce(eng::ImageButton* b) {
    const float fm = designFactorMean();
    b->stopAllActions();
    b->runAction(eng::Sequence::create({eng::ScaleTo::create(0.2f, 0.9f * fm), eng::ScaleTo::create(0.2f, fm)}));
}

}  // namespace

// panels is held by reference and the button callbacks capture this, so both the item panel and
// the strip must outlive the buttons' use.
CategoryStrip::CategoryStrip(eng::Layer* owner, ItemPanels& panels, LabelTap onLabel)
    : owner_(owner), panels_(panels), onLabel_(std::move(onLabel)) {}

// The panels count as not ready from the first step to the last, so arrow presses are ignored
// while nodes and fit are incomplete. Nodes of an earlier call are not removed here, so a strip is
// built once.
void CategoryStrip::CreateMainPanel(int labels, int pageSize) {
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();

    // 1.
    panels_.setPanelsReady(false);
    page_ = 0;
    // labels_ and menus_ have kMaxCategories entries each; the cut keeps every later index below
    // count_ inside them.
    if (labels > ItemPanels::kMaxCategories) {
        eng::gameLog("CategoryStrip: %d categories listed; categories past %d are ignored", labels,
                     ItemPanels::kMaxCategories);
        labels = ItemPanels::kMaxCategories;
    }
    count_ = labels < 0 ? 0 : labels;

    // 2. Positions.
    const eng::Vec2 stripPos = stripPoint(gameConfigMakeup::getMainPanelPosition(gameConfigMakeup::kMainPanelPositionKey));
    const eng::Vec2 nextPos = stripPoint(gameConfigMakeup::getMainPanelPosition("NextButtonPosition"));
    const eng::Vec2 prevPos = stripPoint(gameConfigMakeup::getMainPanelPosition("PrevButtonPosition"));

    // 3. Background.
    background_ = eng::Sprite::create("MV_MainPanel.png");
    background_->setPosition(stripPos);
    background_->setScale(fx, fy);
    owner_->addChild(background_);
    background_->setAnchorPoint({0.5f, 0.5f});

    // 4. Arrows.
    prevButton_ = eng::ImageButton::create("MV_MainPanel_PrevButton.png", "MV_MainPanel_PrevButton.png",
                                           [this](eng::ImageButton*) { PrevAction(); });
    prevButton_->setScale(fm);
    prevMenu_ = eng::Menu::create({prevButton_});
    prevMenu_->setPosition(prevPos);
    owner_->addChild(prevMenu_, 50);
    nextButton_ = eng::ImageButton::create("MV_MainPanel_NextButton.png", "MV_MainPanel_NextButton.png",
                                           [this](eng::ImageButton*) { NextAction(); });
    nextButton_->setScale(fm);
    nextMenu_ = eng::Menu::create({nextButton_});
    nextMenu_->setPosition(nextPos);
    owner_->addChild(nextMenu_, 50);

    // 5.
    audio().playEffect(kTapSound);

    // 6. Labels, parked far away; the first page at mean scale.
    const int firstPage = std::min(std::max(pageSize, 0), count_);
    for (int j = 0; j < count_; ++j) {
        char pic[64];
        std::snprintf(pic, sizeof pic, "MV_MainPanel_Obj_%d.png", j + 1);
        eng::ImageButton* b = eng::ImageButton::create(pic, pic, [this](eng::ImageButton* l) {
            if (onLabel_) onLabel_(l);
        });
        b->setScale(0);
        b->setTag(1001 + j);
        eng::Menu* m = eng::Menu::create({b});
        m->setPosition(100000, 1000000);
        m->setOpacity(0);
        owner_->addChild(m);
        labels_[j] = b;
        menus_[j] = m;
        // A provisional page from the requested size. Step 7 multiplies label 0's width by its
        // current scale, so that label needs its mean scale before the fit; at scale 0 it would
        // measure as 0 wide.
        if (j < firstPage) {
            b->setScale(fm);
            m->setOpacity(255);
        }
    }

    // 7. The row.
    const float o = count_ > 0 ? labels_[0]->contentSize().width * labels_[0]->scaleX() : 0;
    const float L = background_->contentSize().width * background_->scaleX();
    if (count_ > 0) {
        const eng::Size c = labels_[0]->contentSize();
        eng::gameLog("MainLabel scaleX : %f", labels_[0]->scaleX());
        eng::gameLog("MainLabel content : %0.f,%f", c.width, c.height);
    }
    // o and L are scaled widths of one label and of the background. The page size used from here
    // on is the fitted one, not the requested pageSize.
    fit_ = PanelFitting::fit(count_, pageSize, o, L, PanelAxis::CategoryStrip);
    eng::gameLog("ObjectHeight height : %f", o);
    eng::gameLog("MainPanelHeight height : %f", L);
    eng::gameLog("TotalItemCanAdjust  : %d", fit_.canAdjust);
    // The buttons are moved out of reach inside their menus. The menus' opacity stays free for its
    // other role, marking whether an arrow is active.
    if (fit_.arrowsHidden) {
        prevButton_->setPosition(10000 * fx, 10000 * fy);
        nextButton_->setPosition(10000 * fx, 10000 * fy);
    }
    pageSize_ = fit_.visible;
    eng::gameLog("Final SubPanel_TotalItemCanAdjust  : %d", pageSize_);
    const float fromAnchor = L * background_->anchorPoint().x;
    eng::gameLog("GapBetweenTwoItem : %f", fit_.rawGap);
    eng::gameLog("CountMainPanelHieghtRefAnchorPoint : %f", fromAnchor);
    eng::gameLog("StartPosOfObject : %f", background_->position().x - fromAnchor);
    eng::gameLog("padding : %f", fit_.padding);
    const float y = background_->position().y + 60 * fy;
    // With nothing fitting on a page the labels stay at their far parking place.
    if (pageSize_ > 0)
        for (int j = 0; j < count_; ++j) {
            menus_[j]->setPosition(fit_.offset(j), y);
            eng::gameLog("Item Placed : %d", j);
        }
    for (int j = 0; j < count_; ++j) {
        // Labels of later pages get scale 0 and opacity 0 here; PanelObjectInEffect brings them in
        // when their page comes up.
        const bool shown = j < pageSize_;
        labels_[j]->setScale(shown ? fm : 0.0f);
        menus_[j]->setOpacity(shown ? 255 : 0);
        if (shown) eng::gameLog(" MainLabel[%d] wight :: %f ", j, menus_[j]->position().x);
    }

    // 8.
    eng::gameLog("Fixed_Items_No 123123 : %d", pageSize_);
    if (count_ > 0) eng::gameLog("wight :: %f ", menus_[0]->position().x);
    panels_.setPanelsReady(true);
    // Opacity 50 is more than a dimmed look: PrevAction accepts a press at exactly 255, so this
    // also switches the arrow off on page 0.
    prevMenu_->setOpacity(50);
}

// A press makes the previous arrow active, locks the panels, and then turns the page if another
// one follows. The page number is raised before the effects run, since they are given the new
// page.
void CategoryStrip::NextAction() {
    if (!panels_.panelsReady() || !nextMenu_ || nextMenu_->opacity() != 255) return;
    audio().playEffect(kTapSound);
    bounce(nextButton_);
    prevMenu_->setOpacity(255);
    panels_.lockPanels();
    // With 3 pages the last page_ is 2, and 3 > 3 fails, so the strip stays where it is.
    if (fit_.pages(count_) > page_ + 1) {
        eng::gameLog("Next");
        ++page_;
        MainPanelNextChangeObject(page_);
        eng::gameLog("Next :%d", page_);
        // For 10 labels and 4 per page: on page 1 there are 10 - 4 = 6 left, so the arrow stays
        // active; on page 2 there are 10 - 8 = 2, so it is dimmed and switched off.
        if (count_ - page_ * pageSize_ <= pageSize_) nextMenu_->setOpacity(50);
    } else {
        eng::gameLog("Next Stop :%d", page_);
    }
    // This has to come last, because both page effects stop the actions of the labels they touch
    // and would end a pulse started earlier.
    pulseLabel(panels_.currentCategory());
}

void CategoryStrip::PrevAction() {
    if (!panels_.panelsReady() || !prevMenu_ || prevMenu_->opacity() != 255) return;
    audio().playEffect(kTapSound);
    bounce(prevButton_);
    nextMenu_->setOpacity(255);
    panels_.lockPanels();
    // Page 0 has no page before it. When the step down reaches 0, the arrow is dimmed, which makes
    // further presses return at the opacity test.
    if (page_ >= 1) {
        eng::gameLog("Prev");
        --page_;
        MainPanelPrevChangeObject(page_);
        eng::gameLog("Prev :%d", page_);
        if (page_ == 0) prevMenu_->setOpacity(50);
    } else {
        eng::gameLog("Prev Stop :%d", page_);
    }
    pulseLabel(panels_.currentCategory());
}

void CategoryStrip::MainPanelNextChangeObject(int page) {
    eng::gameLog("whichPanel :%d", page);
    // page is the page now entered, so the one leaving is page - 1 here and page + 1 in the
    // backward case.
    PanelObjectOutEffect(page - 1);
    PanelObjectInEffect(page);
}

void CategoryStrip::MainPanelPrevChangeObject(int page) {
    PanelObjectOutEffect(page + 1);
    PanelObjectInEffect(page);
}

// Covers labels page * pageSize_ up to the page's end or count_, whichever comes first: with 6
// labels, 4 per page and page 1, that is labels 4 and 5. A negative page is refused, as it would
// index before the arrays.
void CategoryStrip::PanelObjectInEffect(int page) {
    if (pageSize_ <= 0 || page < 0) return;
    const float fm = designFactorMean();
    for (int j = page * pageSize_; j < (page + 1) * pageSize_ && j < count_; ++j) {
        eng::gameLog("PanelObjectInEffect : %d", j);
        labels_[j]->stopAllActions();
        labels_[j]->setScale(0);
        labels_[j]->runAction(eng::ScaleTo::create(0.5f, fm));
        menus_[j]->stopAllActions();
        // Show comes first because the out effect ends by hiding the menu, and a hidden menu would
        // fade in unseen.
        menus_[j]->runAction(eng::Sequence::create({eng::Show::create(), eng::FadeTo::create(0.5f, 255)}));
    }
}

void CategoryStrip::PanelObjectOutEffect(int page) {
    if (pageSize_ <= 0 || page < 0) return;
    const float fm = designFactorMean();
    for (int j = page * pageSize_; j < (page + 1) * pageSize_ && j < count_; ++j) {
        labels_[j]->stopAllActions();
        labels_[j]->setScale(0);
        // The label restarts from 0 and grows to 0.8 of mean scale while its menu fades. The
        // ScaleTo of zero length then puts it back to 0, ready for its next entry.
        labels_[j]->runAction(
            eng::Sequence::create({eng::ScaleTo::create(0.5f, 0.8f * fm), eng::ScaleTo::create(0, 0.0f)}));
        menus_[j]->stopAllActions();
        menus_[j]->runAction(eng::Sequence::create({eng::FadeTo::create(0.5f, 0), eng::Hide::create()}));
    }
    eng::gameLog("PanelObjectOutEffect : %d", page);
}

// label(j) gives null outside 0 to count_ - 1, so a current category of -1, meaning none chosen,
// is harmless.
void CategoryStrip::pulseLabel(int j) {
    eng::ImageButton* b = label(j);
    if (!b) return;
    const float fm = designFactorMean();
    b->stopAllActions();
    // One slow cycle lasts 1 s, so 500000 repeats run for more than five days.
    auto* slow = eng::Sequence::create({eng::ScaleTo::create(0.5f, 1.1f * fm), eng::ScaleTo::create(0.5f, fm)});
    b->runAction(eng::Sequence::create({eng::ScaleTo::create(0.1f, 1.1f * fm), eng::ScaleTo::create(0.1f, fm),
                                        eng::Repeat::create(slow, 500000)}));
}

void CategoryStrip::stopLabels() {
    for (int j = 0; j < count_; ++j) labels_[j]->stopAllActions();
}

// Reaches the labels of all pages, hidden ones included, but not the two arrows, which have their
// own menus.
void CategoryStrip::setLabelsEnabled(bool on) {
    for (int j = 0; j < count_; ++j) menus_[j]->setEnabled(on);
}
