// The item panel of the makeup and dress-up scenes: one category's background with a
// paged column of item thumbnails, a previous and a next arrow and a close button, built
// anew for each category; the paging with its in and out effects; and the short lock
// ("panels ready") that keeps one arrow press from overlapping the next.
//
// Every entry is an image button alone in its own menu. An arrow's menu opacity is its
// state: 255 active, 50 dimmed; arrows and the close button act only at 255 and only
// while the panels are ready. Thumbnail j has tag 2001 + j.
//
// The scene owns this object (a member) and the nodes it builds (in its child lists):
// `owner` is the scene layer (the lock's timer runs on it), `holder` the node that holds
// the background, the arrows and the close button. Tables are bounded: at most
// kMaxCategories categories and kMaxItems items in a category; a larger count from the
// configuration is cut to the bound with a log line.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "PanelFitting.h"
#include "engine/geometry.h"

namespace eng {
class ImageButton;
class Layer;
class Menu;
class Node;
class Sprite;
}  // namespace eng

// What differs between the two scenes' item panels.
struct ItemPanelStyle {
    bool dressUp = false;        // the dress-up entry animations and layout log
    const char* vocal = "";      // spoken introduction, formatted with category + 1
    const char* thumbnail = "";  // thumbnail picture, formatted with (category + 1, item + 1)
    float columnOffset = 30;     // thumbnail x = background width / 2 + this
    int zBackground = 0, zArrows = 0, zClose = 0;  // z-orders in the holder
};

// The configuration queries the panel reads (the static operations of a reader).
struct PanelReader {
    eng::Vec2 (*subPanelPosition)(std::string_view name) = nullptr;
    int (*totalObject)(int category) = nullptr;
    int (*atATimeVisible)(int category) = nullptr;
};

class ItemPanels final {
public:
    static constexpr int kMaxCategories = 20;
    static constexpr int kMaxItems = 100;
    using ThumbnailTap = std::function<void(eng::ImageButton*)>;

    ItemPanels(eng::Layer* owner, eng::Node* holder, ItemPanelStyle style, PanelReader reader,
               ThumbnailTap onThumbnail);
    ItemPanels(const ItemPanels&) = delete;
    ItemPanels& operator=(const ItemPanels&) = delete;

    // Builds the panel of `category` (0 .. kMaxCategories - 1; others are refused with a
    // log line): removes the open one, plays the category's vocal the first time in this
    // visit ("aaaa.mp3" afterwards), builds background, arrows, close button and
    // thumbnails, lays the column out and shows page 0.
    void CreateSubPanel(int category);
    // Arrow presses and the close button (ignored unless ready and active).
    void SubNextAction();
    void SubPrevAction();
    void SubPanelCloseAction();
    // Page changes: out effect on the page left, in effect on `page`.
    void SubPanelNextChangeObject(int page);
    void SubPanelPrevChangeObject(int page);
    void SubPanelObjectInEffect(int page);
    void SubPanelObjectOutEffect(int page);

    // The lock: lockPanels clears "panels ready" and sets it again 0.5 s later through
    // setPanelAvailable, a timer on the owner layer.
    void lockPanels();
    void setPanelAvailable() { ready_ = true; }
    bool panelsReady() const { return ready_; }
    void setPanelsReady(bool ready) { ready_ = ready; }

    // Touches of the open panel's thumbnail, arrow and close menus (those that exist).
    void setControlsEnabled(bool on);

    // --- state -------------------------------------------------------------------------
    bool isOpen() const { return open_; }
    int currentCategory() const { return current_; }
    void setCurrentCategory(int category) { current_ = category; }
    int itemCount() const { return count_; }      // items of the open (or last) panel
    int itemCountOf(int category) const;          // as stored when its panel was built
    int pageSize() const { return pageSize_; }    // v of the open panel
    int page() const { return page_; }
    bool vocalPlayed(int category) const;
    void setVocalPlayed(int category, bool played);
    unsigned vocalId() const { return vocalId_; }
    const PanelFit& fit() const { return fit_; }

    // --- nodes of the open panel (null when absent) -------------------------------------
    eng::Sprite* background() const { return background_; }
    eng::Menu* prevMenu() const { return prevMenu_; }
    eng::Menu* nextMenu() const { return nextMenu_; }
    eng::Menu* closeMenu() const { return closeMenu_; }
    eng::ImageButton* prevButton() const { return prevButton_; }
    eng::ImageButton* nextButton() const { return nextButton_; }
    eng::ImageButton* closeButton() const { return closeButton_; }
    int thumbnailCount() const { return thumbs_; }
    eng::ImageButton* thumbnail(int j) const;
    eng::Menu* thumbnailMenu(int j) const;

private:
    void removePanel();
    void layOut();
    void enterArrow(eng::Menu* menu, eng::ImageButton* button, eng::Vec2 at, float dressUpRise);
    void popIn(eng::ImageButton* button);

    eng::Layer* owner_;
    eng::Node* holder_;
    ItemPanelStyle style_;
    PanelReader reader_;
    ThumbnailTap onThumbnail_;

    bool ready_ = true;
    bool open_ = false;
    int current_ = 0;
    int count_ = 0;
    int pageSize_ = 0;
    int page_ = 0;
    unsigned vocalId_ = 0;
    PanelFit fit_;
    std::array<int, kMaxCategories> counts_{};
    std::array<bool, kMaxCategories> vocalPlayed_{};

    eng::Sprite* background_ = nullptr;
    eng::Menu* prevMenu_ = nullptr;
    eng::Menu* nextMenu_ = nullptr;
    eng::Menu* closeMenu_ = nullptr;
    eng::ImageButton* prevButton_ = nullptr;
    eng::ImageButton* nextButton_ = nullptr;
    eng::ImageButton* closeButton_ = nullptr;
    int thumbs_ = 0;  // thumbnails built for the open panel
    std::array<eng::ImageButton*, kMaxItems> thumbButtons_{};
    std::array<eng::Menu*, kMaxItems> thumbMenus_{};
};
