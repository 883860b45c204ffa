// The makeup scene's category strip: a horizontal row of category labels over a strip
// background, paged by its own previous and next arrows with in and out effects, laid out
// by the fitting arithmetic (PanelFitting, strip axis). Label j is an image button alone
// in its own menu, tag 1001 + j. The strip shares the item panel's "panels ready" lock:
// an arrow press of either locks both for 0.5 s.
//
// The scene owns this object (a member); the nodes are children of the owner layer.
// At most ItemPanels::kMaxCategories labels are built; a larger count is cut with a log.
#pragma once

#include <array>
#include <functional>

#include "ItemPanels.h"
#include "PanelFitting.h"

namespace eng {
class ImageButton;
class Layer;
class Menu;
class Sprite;
}  // namespace eng

class CategoryStrip final {
public:
    using LabelTap = std::function<void(eng::ImageButton*)>;

    CategoryStrip(eng::Layer* owner, ItemPanels& panels, LabelTap onLabel);
    CategoryStrip(const CategoryStrip&) = delete;
    CategoryStrip& operator=(const CategoryStrip&) = delete;

    // Builds the strip of `labels` categories, `pageSize` per page (read from the
    // makeup reader before), at the reader's strip points lowered by I5_Height.
    void CreateMainPanel(int labels, int pageSize);
    // Arrow presses (ignored unless ready and active); either ends with the label pulse
    // of the item panel's current category.
    void NextAction();
    void PrevAction();
    void MainPanelNextChangeObject(int page);
    void MainPanelPrevChangeObject(int page);
    void PanelObjectInEffect(int page);
    void PanelObjectOutEffect(int page);

    // The label pulse: 1.1 x mean scale and back in 0.1 s each way, then in 0.5 s each
    // way, repeated 500000 times. Out-of-range labels are ignored.
    void pulseLabel(int j);
    void stopLabels();  // stops every label's actions
    void setLabelsEnabled(bool on);  // touches of every label menu

    int labelCount() const { return count_; }
    int pageSize() const { return pageSize_; }
    int page() const { return page_; }
    const PanelFit& fit() const { return fit_; }
    eng::Sprite* background() const { return background_; }
    eng::Menu* prevMenu() const { return prevMenu_; }
    eng::Menu* nextMenu() const { return nextMenu_; }
    eng::ImageButton* prevButton() const { return prevButton_; }
    eng::ImageButton* nextButton() const { return nextButton_; }
    eng::ImageButton* label(int j) const { return j >= 0 && j < count_ ? labels_[j] : nullptr; }
    eng::Menu* labelMenu(int j) const { return j >= 0 && j < count_ ? menus_[j] : nullptr; }

private:
    eng::Layer* owner_;
    ItemPanels& panels_;
    LabelTap onLabel_;
    int count_ = 0;
    int pageSize_ = 0;
    int page_ = 0;
    PanelFit fit_;
    eng::Sprite* background_ = nullptr;
    eng::Menu* prevMenu_ = nullptr;
    eng::Menu* nextMenu_ = nullptr;
    eng::ImageButton* prevButton_ = nullptr;
    eng::ImageButton* nextButton_ = nullptr;
    std::array<eng::ImageButton*, ItemPanels::kMaxCategories> labels_{};
    std::array<eng::Menu*, ItemPanels::kMaxCategories> menus_{};
};
