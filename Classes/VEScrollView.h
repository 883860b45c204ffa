// The game's scrolling list: a clipped rectangle, centred on the list's position, in which
// a row (horizontal) or a column (vertical) of cells is dragged with the finger. Released,
// the content coasts with a speed that falls by one unit per frame; pulled past an end it
// springs back by 20 % of the remaining distance per frame (snapped within 0.1); a scroll
// bar shows while it is touched and fades out over 1 s from each release; a touch that
// moves less than 10 units between its start and its end is a tap on the cell under it.
//
// Motion is in fixed per-frame steps, so its timing follows the frame rate (60 per
// second). Cells are laid out again only when cells are added or removed, the offset is
// set or the touch switch changes, never per frame.
//
// Coordinates: the list's origin is the centre of the view, which spans x from -viewW/2 to
// +viewW/2 and y from -viewH/2 to +viewH/2. The container (the cells' parent) moves; its
// position is the content offset: a vertical list shows its first cell at the top at
// offset 0 and its last one at the bottom at offset contentH - viewH.
#pragma once

#include <functional>
#include <vector>

#include "engine/geometry.h"
#include "engine/layer.h"
#include "engine/nine_slice.h"

class VEScrollView : public eng::Layer {
public:
    static constexpr int kScrollHorizontal = 1;
    static constexpr int kScrollVertical = 2;

    // Called on the click target with the tapped cell.
    using ClickHandler = std::function<void(eng::Node* target, eng::Node* cell)>;

    static VEScrollView* create() { return eng::create<VEScrollView>(); }
    bool init() override;

    // --- set by the owner right after creation ------------------------------------------
    // 1 horizontal, 2 vertical; any other value is invalid ("wrong scroll type" is logged
    // wherever the type matters, and the per-frame update stops).
    void setScrollType(int type) { scrollType_ = type; }
    int scrollType() const { return scrollType_; }
    // The handler runs only when both a target and a handler are set. The target is not
    // owned: it must outlive the list (the owner is usually the list's parent).
    void setClickTarget(eng::Node* target) { clickTarget_ = target; }
    void setClickHandler(ClickHandler handler) { clickHandler_ = std::move(handler); }
    // Both at once, from a member function of the target's class.
    template <class T>
    void setClickTarget(T* target, void (T::*handler)(eng::Node* cell)) {
        clickTarget_ = target;
        clickHandler_ = [handler](eng::Node* t, eng::Node* cell) { (static_cast<T*>(t)->*handler)(cell); };
    }

    // --- cells -----------------------------------------------------------------------------
    void addCell(eng::Node* cell);     // adds to the container, then lays out again
    void removeCell(eng::Node* cell);  // removes (with cleanup), then lays out again
    void removeAllCells();             // removes every cell; no new layout
    const std::vector<eng::Node*>& getAllCells() const;

    // --- geometry --------------------------------------------------------------------------
    // Stores the view size, makes it the layer's content size and puts the container at y 0.
    void setViewSize(eng::Size size);
    eng::Size viewSize() const { return viewSize_; }
    eng::Vec2 getContentOffset() const;
    void setContentOffset(eng::Vec2 offset);  // then lays out again
    // Total extent of the cells, as the last layout computed it.
    eng::Size scrollContentSize() const { return scrollContentSize_; }
    // The view rectangle through the node-to-parent transform (the parent's space).
    eng::Rect boundingBox() const override;

    // The touch switch: scroll enabled, touch input of the layer, then a new layout.
    void setTouchEnabled(bool on) override;
    bool isScrollEnabled() const { return scrollEnabled_; }

    // Fades the bar (when there is one) out in 1 s.
    void fadeScrollBar();
    // Moves the container's coordinate along the scroll axis 20 % of the way to `target`;
    // within 0.1 of it, sets it to `target` exactly and returns true.
    bool easing(float target);
    // The first cell (child order) under `worldPoint`; calls the click handler with it.
    eng::Node* touchCheck(eng::Vec2 worldPoint);

    // Lays the cells out along the scroll axis from the view's top (vertical) or left
    // (horizontal) edge and computes the content size.
    virtual void reArrange();
    // Sizes the bar for the view-to-content ratio (at least 30 units long) and shows it at
    // full opacity; hides it when the content fits in the view.
    virtual void makeScrollBar();

    // Per-touch handling; the multi-touch handlers pass one touch of the set.
    virtual void onTouchBegan(const eng::Touch& touch);
    virtual void onTouchMoved(const eng::Touch& touch);
    virtual void onTouchEnded(const eng::Touch& touch);
    void onTouchesBegan(const std::vector<eng::Touch>& touches) override;
    void onTouchesMoved(const std::vector<eng::Touch>& touches) override;
    void onTouchesEnded(const std::vector<eng::Touch>& touches) override;

    // Coasting, spring-back and the bar (only while scroll is enabled).
    void update(float dt) override;
    // Draws the list and its cells clipped to the view.
    void visit(eng::RenderContext& ctx, const eng::Affine& parentToWorld, uint8_t parentOpacity,
               eng::Color3B parentColor) override;

    // --- state, for the owner and tests ------------------------------------------------------
    eng::Node* container() const { return container_; }
    bool isDragging() const { return dragging_; }
    float speed() const { return speed_; }
    int direction() const { return direction_; }
    float overscroll() const { return overscroll_; }
    eng::NineSlice* scrollBar() const { return scrollBar_; }
    float barRatio() const { return barRatio_; }
    eng::Size barSize() const { return barSize_; }

    // The bar-anchor flag every list shares, kept from one list to the next (true at start:
    // the bar hangs from its leading end).
    static bool barAnchorFlag();
    static void setBarAnchorFlag(bool flag);

protected:
    VEScrollView() = default;
    ~VEScrollView() override;
    ENG_CREATE_FRIEND;

private:
    void logWrongType() const;

    int scrollType_ = 0;
    eng::Node* container_ = nullptr;  // owned by the child list
    eng::Size viewSize_;
    eng::Size scrollContentSize_;
    bool dragging_ = false;
    bool scrollEnabled_ = false;
    float speed_ = 0;
    int direction_ = 1;
    float overscroll_ = 0;
    eng::NineSlice* scrollBar_ = nullptr;  // owned by the child list; none before the first touch
    float barRatio_ = 0;
    eng::Size barSize_;
    eng::Node* clickTarget_ = nullptr;
    ClickHandler clickHandler_;
};
