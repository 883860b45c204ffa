// The makeup activity: a girl in the middle of the playfield, a paged strip of category
// labels along the bottom and the item panel of the chosen category. Tapping a thumbnail
// puts the item's picture on the girl (spoken praise, a sound and a sparkle); tapping it
// again puts the category's default picture back. Category 1 is the eye colour: its own
// picture stays invisible and both eyeballs wear it. The eyes follow the finger and glance
// around by themselves. When all seven categories have received an item in one visit, a
// completion burst plays and the toolbar's next button pulses.
//
// Choices live in Default_Character_Item (kept for the process's life, shared with the
// dress-up scene); the applied flags and the completion start afresh with each visit.
// Layout comes from "MakeUpConfig.plist" (gameConfigMakeup). The layer is tagged 50003,
// the toolbar's owner tag of this scene.
#pragma once

#include <array>
#include <memory>

#include "CategoryStrip.h"
#include "EyeFollow.h"
#include "ItemPanels.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/sprite.h"

class SettingPanel;
namespace eng {
class ParticleSystem;
}

class MakeUpView final : public EyeFollowLayer {
public:
    static constexpr int kOwnerTag = 50003;
    static constexpr int kCompletionCategories = 7;  // categories 0 to 6 count
    static constexpr const char* kScreenName = "tovimarebelfrondnook_Makeupview";

    // A scene holding one MakeUpView layer, tagged kOwnerTag.
    static eng::Scene* scene();
    static MakeUpView* create() { return eng::create<MakeUpView>(); }
    bool init() override;

    // 1.5 s after set-up: touches, the Back key and isKeyBackAvailabel on; the greeting.
    void touch_On();

    // The panels (shared machinery; see ItemPanels and CategoryStrip).
    void CreateMainPanel();
    void CreateSubPanel(int category) { panels_->CreateSubPanel(category); }
    void PrevAction() { strip_->PrevAction(); }
    void NextAction() { strip_->NextAction(); }
    void SubPrevAction() { panels_->SubPrevAction(); }
    void SubNextAction() { panels_->SubNextAction(); }
    void SubPanelCloseAction() { panels_->SubPanelCloseAction(); }
    void setPanelAvailable() { panels_->setPanelAvailable(); }

    // A category label was tapped (category = tag - 1001): pulse it, and open its panel
    // unless it is the category opened last.
    void mainLabelAction(eng::ImageButton* label);
    // An item thumbnail was tapped (item = tag - 2000) in the current category.
    void subLabelAction(eng::ImageButton* thumbnail);
    // Random spoken praise: cuts every effect, then r = lrand48(); r mod 20 picks one of
    // nine phrases for 0..9 (none for 3 and 10..19).
    void Appriciation();
    // Touches of the layer, of the open item panel and of every label off.
    void AllDisable();

    void onKeyBack() override;

    // --- for tests --------------------------------------------------------------------
    ItemPanels& panels() { return *panels_; }
    CategoryStrip& strip() { return *strip_; }
    eng::Node* characterLayer() const { return characterLayer_; }
    int categoryCount() const { return categories_; }
    eng::Sprite* categoryPicture(int c) const;  // null outside 0 .. count - 1
    bool applied(int c) const { return c >= 0 && c < kCompletionCategories && applied_[c]; }
    bool completionGiven() const { return completionGiven_; }
    int lastOpenedCategory() const { return lastOpened_; }
    SettingPanel* settingPanel() const { return panel_; }

protected:
    MakeUpView();
    ~MakeUpView() override;
    ENG_CREATE_FRIEND;

private:
    void setCategoryPicture(int c, int item);
    void skinEyeBalls();
    void addBurst(const char* file, eng::Node* parent, eng::Vec2 at, int z);

    std::unique_ptr<ItemPanels> panels_;
    std::unique_ptr<CategoryStrip> strip_;

    // Nodes below are owned by the child lists.
    eng::Sprite* background_ = nullptr;
    eng::Layer* characterLayer_ = nullptr;
    eng::Sprite* character_ = nullptr;
    std::array<eng::Sprite*, ItemPanels::kMaxCategories> pictures_{};
    SettingPanel* panel_ = nullptr;

    int categories_ = 0;
    int stripPageSize_ = 0;
    std::array<bool, kCompletionCategories> applied_{};
    bool completionGiven_ = false;
    int lastOpened_ = 0;
};
