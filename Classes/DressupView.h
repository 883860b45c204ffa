// The dress-up activity: the girl wears the makeup chosen in the makeup scene; category
// buttons slide in from the left; a category's item panel shows thumbnails; a tapped
// thumbnail sends a small copy of the item flying onto the girl, where it replaces the
// category's picture with a sound and a sparkle. With all seven categories dressed the
// Done button pulses; Done clears the stage and brings in Share (captures the playfield
// into "Image_Save.png" and opens the host's share sheet) and Level (back to the
// activity selection).
//
// Choices live in Default_DressUp_Item; dress-up category 0 and makeup entry 6 are one
// shared choice in Default_Character_Item[6]. Layout comes from "DressUpConfig.plist"
// (gameConfigDressup2). The layer is tagged 50004, the toolbar's owner tag of this
// scene; it hides its own controls around the toolbar's capture (ShareCaptureHooks).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "EyeFollow.h"
#include "ItemPanels.h"
#include "SettingPanel.h"
#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/sprite.h"

namespace eng {
class ParticleSystem;
}

class DressupView final : public EyeFollowLayer, public ShareCaptureHooks {
public:
    static constexpr int kOwnerTag = 50004;
    static constexpr int kCompletionCategories = 7;
    static constexpr const char* kScreenName = "tovimarebelfrondnook_Dressupview";

    // A scene holding one DressupView layer, tagged kOwnerTag.
    static eng::Scene* scene();
    static DressupView* create() { return eng::create<DressupView>(); }
    bool init() override;

    void instruction_Sound();  // 1.5 s after set-up: the instruction phrase
    // 3 s after set-up: touches and Back key on, Done active, the category buttons slide
    // to their places, category 0's panel opens.
    void EntryEffect();

    // A category button was tapped (category = tag).
    void MainPanelAction(eng::ImageButton* button);
    // Opens the panel of `category`; nothing at all for the current category.
    void CreateSubPanel(int category);
    void SubPrevAction() { panels_->SubPrevAction(); }
    void SubNextAction() { panels_->SubNextAction(); }
    void SubPanelCloseAction() { panels_->SubPanelCloseAction(); }
    void setPanelAvailable() { panels_->setPanelAvailable(); }

    // A thumbnail was tapped (item = tag - 2000) in the current category.
    void subLabelAction(eng::ImageButton* thumbnail);
    // A flying picture landed (category = its tag - 3001) with item `item`.
    void SetImage(eng::Node* flyingPicture, int item);
    // Random spoken praise by lrand48() mod 20 (other sounds keep playing).
    void Appriciation();

    // The end of the activity.
    void DoneAction();
    void ClickPhoto();  // 1.5 s after Done: every control on again, the burst hidden
    void ShareAction();
    void isDSKeyBackAvailabelON();
    void LevelAction();
    // Captures the layer (without Share and Level, at vertical scale 1) into the share
    // picture (share_picture::capture); the layer keeps its scale and anchor; Share and
    // Level take touches again. False (one log line) when the picture could not be made
    // or written.
    bool CapturePicture();

    // Touches of the layer, of the open panel, the category buttons and Done, Share and
    // Level off / on.
    void AllDisable();
    void allEnable();
    // Around the toolbar's capture: category buttons, the panel's background and arrows,
    // and Done hidden / shown (those that exist).
    void HideAll() override;
    void ShowAll() override;

    void onKeyBack() override;

    // --- for tests --------------------------------------------------------------------
    ItemPanels& panels() { return *panels_; }
    eng::Node* characterLayer() const { return characterLayer_; }
    int categoryCount() const { return categories_; }
    eng::Sprite* categoryPicture(int c) const;
    eng::ImageButton* categoryButton(int c) const;
    eng::Menu* categoryMenu(int c) const;
    // Makeup pictures by makeup entry: 0 hair, 2 lips, 3 blush, 4 eye shadow, 5 lashes.
    eng::Sprite* makeupPicture(int entry) const;
    eng::ImageButton* doneButton() const { return done_; }
    eng::ImageButton* shareButton() const { return share_; }
    eng::ImageButton* levelButton() const { return level_; }
    eng::Menu* doneMenu() const { return doneMenu_; }
    eng::Menu* shareMenu() const { return shareMenu_; }
    eng::Menu* levelMenu() const { return levelMenu_; }
    eng::ParticleSystem* completionBurst() const { return burst_; }
    bool applied(int c) const { return c >= 0 && c < kCompletionCategories && applied_[c]; }
    SettingPanel* settingPanel() const { return panel_; }

protected:
    DressupView();
    ~DressupView() override;
    ENG_CREATE_FRIEND;

private:
    eng::Sprite* addPicture(const std::string& file, eng::Vec2 at, int z);
    void applyCategory6Rule();
    void setCategoryPicture(int c, int item);
    void setControlsEnabled(bool on);
    void setDrawingOrders();

    std::unique_ptr<ItemPanels> panels_;

    // Nodes below are owned by the child lists.
    eng::Sprite* background_ = nullptr;
    eng::Layer* characterLayer_ = nullptr;
    eng::Sprite* body_ = nullptr;
    std::array<eng::Sprite*, 6> makeup_{};  // by makeup entry; entry 1 (eyeballs) unused
    std::array<eng::Sprite*, ItemPanels::kMaxCategories> pictures_{};
    std::array<eng::ImageButton*, ItemPanels::kMaxCategories> buttons_{};
    std::array<eng::Menu*, ItemPanels::kMaxCategories> buttonMenus_{};
    eng::ImageButton* done_ = nullptr;
    eng::ImageButton* share_ = nullptr;
    eng::ImageButton* level_ = nullptr;
    eng::Menu* doneMenu_ = nullptr;
    eng::Menu* shareMenu_ = nullptr;
    eng::Menu* levelMenu_ = nullptr;
    eng::ParticleSystem* burst_ = nullptr;
    SettingPanel* panel_ = nullptr;

    int categories_ = 0;
    std::array<bool, kCompletionCategories> applied_{};
};
