// The scrolling list: layout, dragging, coasting, spring-back, the bar, taps, clipping.
#include "VEScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/actions.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace {

// Shared by every list, kept from one list to the next.
bool g_barAnchorFlag = true;

// A tap moves less than this between its start and its end.
constexpr float kTapSlop = 10;
// The bar is never shorter than this.
constexpr int kMinBarLength = 30;

// Cuts toward zero: 75.9 gives 75 and -0.9 gives 0.
int integerPart(float v) { return static_cast<int>(v); }

}  // namespace

// True means the bar is anchored at its left or top end, false at its right or bottom end.
// update() flips the flag as the content passes the middle of its range.
bool VEScrollView::barAnchorFlag() { return g_barAnchorFlag; }
void VEScrollView::setBarAnchorFlag(bool flag) { g_barAnchorFlag = flag; }

VEScrollView::~VEScrollView() = default;

bool VEScrollView::init() {
    if (!eng::Layer::init()) return false;
    scrollType_ = 0;
    dragging_ = false;
    overscroll_ = 0;
    barRatio_ = 0;
    scrollBar_ = nullptr;
    scrollContentSize_ = eng::Size(0, 0);
    // Must exist before setTouchEnabled below, which calls reArrange, and that walks the
    // container's children.
    container_ = eng::Node::create();
    addChild(container_);
    scheduleUpdate();
    setTouchEnabled(true);
    clickTarget_ = nullptr;
    clickHandler_ = nullptr;
    return true;
}

void VEScrollView::logWrongType() const { eng::gameLog("wrong scroll type"); }

// --- cells -----------------------------------------------------------------------------------

void VEScrollView::addCell(eng::Node* cell) {
    if (!cell) return;
    container_->addChild(cell);
    // Cells are laid out in the container's child order, and each add or remove lays out the whole
    // list again.
    reArrange();
}

void VEScrollView::removeCell(eng::Node* cell) {
    // A node that isn't a cell of this list is ignored.
    if (!cell || cell->parent() != container_) return;
    container_->removeChild(cell, true);
    reArrange();
}

void VEScrollView::removeAllCells() { container_->removeAllChildren(true); }

// This is the container's live child list, so don't add or remove cells while looping over it.
const std::vector<eng::Node*>& VEScrollView::getAllCells() const { return container_->children(); }

// --- geometry --------------------------------------------------------------------------------

void VEScrollView::setViewSize(eng::Size size) {
    // Set the size before adding cells: reArrange lays them out from the view's edges, and it
    // isn't called here. Only the vertical offset returns to 0.
    viewSize_ = size;
    setContentSize(size);
    container_->setPositionY(0);
}

eng::Vec2 VEScrollView::getContentOffset() const { return container_->position(); }

// The offset isn't limited here; update() eases a position beyond the ends back into range.
void VEScrollView::setContentOffset(eng::Vec2 offset) {
    container_->setPosition(offset);
    reArrange();
}

eng::Rect VEScrollView::boundingBox() const {
    if (scaleX() == 0 || scaleY() == 0) return {position().x, position().y, 0, 0};
    const float w = viewSize_.width, h = viewSize_.height;
    // The view is centred on the node's origin, so a 200 by 300 view covers x from -100 to 100 and
    // y from -150 to 150.
    return nodeToParentTransform().applyRect({-w / 2, -h / 2, w, h});
}

void VEScrollView::setTouchEnabled(bool on) {
    // Switching touches off also freezes coasting, spring-back and the bar, since update() returns
    // at once while this is false.
    scrollEnabled_ = on;
    eng::Layer::setTouchEnabled(on);
    reArrange();
}

void VEScrollView::reArrange() {
    const float viewW = viewSize_.width, viewH = viewSize_.height;
    const eng::Size window = eng::Director::instance().winSize();
    const bool portrait = window.width <= window.height;
    // Cell sizes are in design units, 768 by 1024 in portrait and swapped in landscape; a square
    // window counts as portrait. In a 1536 by 2048 window a cell 100 high takes up 200. Only the
    // spacing is scaled here, not the cell itself.
    const float kx = window.width / (portrait ? 768.0f : 1024.0f);
    const float ky = window.height / (portrait ? 1024.0f : 768.0f);

    // Layout starts at the view's left and top edges. In a view 300 high, y starts at 150, so two
    // cells of 100 (at factor 1) are centred at 100 and 0.
    float x = -viewW / 2, y = viewH / 2;
    for (eng::Node* cell : container_->children()) {
        const float w = cell->contentSize().width * kx;
        const float h = cell->contentSize().height * ky;
        cell->setAnchorPoint({0.5f, 0.5f});
        // Only the coordinate along the scroll direction is set; the other keeps the value the
        // caller gave the cell.
        if (scrollType_ == kScrollHorizontal) {
            cell->setPositionX(x + w / 2);
            x += w;
        } else if (scrollType_ == kScrollVertical) {
            cell->setPositionY(y - h / 2);
            y -= h;
        } else {
            logWrongType();
        }
    }
    if (scrollType_ == kScrollHorizontal) {
        scrollContentSize_ = eng::Size(static_cast<float>(std::abs(integerPart(x + viewW / 2))), viewH);
    } else if (scrollType_ == kScrollVertical) {
        // The distance y has travelled, without its fraction: from 150 down to -50 gives a content
        // height of 200.
        scrollContentSize_ = eng::Size(viewW, static_cast<float>(std::abs(integerPart(y - viewH / 2))));
    } else {
        logWrongType();
    }
}

// --- the bar ---------------------------------------------------------------------------------

void VEScrollView::makeScrollBar() {
    const bool horizontal = scrollType_ == kScrollHorizontal;
    if (!horizontal && scrollType_ != kScrollVertical) {
        logWrongType();
        return;
    }
    const float v = horizontal ? viewSize_.width : viewSize_.height;
    const float c = horizontal ? scrollContentSize_.width : scrollContentSize_.height;
    // No content (c = 0) counts as content that fits: no ratio, no bar.
    const float r = c > 0 ? v / c : 1.0f;
    // Opacity 0 is also how update() knows that there is no bar to move.
    if (r >= 1) {
        if (scrollBar_) scrollBar_->setOpacity(0);
        return;
    }
    // The bar takes the same share of the view as the view takes of the content: a view of 300
    // over content of 1200 gives 75.
    const float length = v * r;
    const int n = length < kMinBarLength ? kMinBarLength : integerPart(length);
    // A bar stretched to the minimum has less room to travel, so the ratio shrinks to match. With
    // a view of 300 and content of 6000 the length is 15, raised to 30, and the ratio falls from
    // 0.05 to 0.0475. The full scroll of 5700 then moves the bar about 271, close to the 270 left;
    // at 0.05 it would run 285.
    barRatio_ = r - static_cast<float>(n - integerPart(length)) / c;

    // The bar is made on first need and then reused. If its image can't be loaded it stays null,
    // which the other methods allow for, and the next touch tries again.
    if (!scrollBar_) {
        const float viewW = viewSize_.width, viewH = viewSize_.height;
        if (horizontal) {
            scrollBar_ = eng::NineSlice::create("scrollbar_horizontal.png", {5, 5, 1, 1});
            if (!scrollBar_) return;
            addChild(scrollBar_, 2);
            scrollBar_->setAnchorPoint({0, 0.5f});
            scrollBar_->setPosition(-viewW / 2, -viewH / 2 + 6);
        } else {
            scrollBar_ = eng::NineSlice::create("scrollbar_vertical.png", {5, 5, 1, 1});
            if (!scrollBar_) return;
            addChild(scrollBar_, 2);
            scrollBar_->setAnchorPoint({0.5f, 1});
            scrollBar_->setPosition(viewW / 2 - 6, viewH);
        }
    }
    const eng::Size own = scrollBar_->contentSize();
    scrollBar_->setContentSize(horizontal ? eng::Size(static_cast<float>(n), own.height)
                                          : eng::Size(own.width, static_cast<float>(n)));
    barSize_ = scrollBar_->contentSize();
    scrollBar_->setVisible(true);
    if (scrollBar_->isRunning()) {
        // A fade left over from the last touch must be stopped first, or it would go on dimming
        // the bar after the opacity is restored.
        scrollBar_->stopAllActions();
        scrollBar_->setOpacity(255);
    }
}

void VEScrollView::fadeScrollBar() {
    if (scrollBar_) scrollBar_->runAction(eng::FadeOut::create(1.0f));
}

// --- motion ----------------------------------------------------------------------------------

bool VEScrollView::easing(float target) {
    // Each call covers a fifth of the remaining distance: from 50 toward 0 it gives 40, 32, 25.6.
    // Within 0.1 it snaps to the target, as it would otherwise only creep closer.
    eng::Vec2 p = container_->position();
    float& q = scrollType_ == kScrollHorizontal ? p.x : p.y;
    if (scrollType_ != kScrollHorizontal && scrollType_ != kScrollVertical) return false;
    const float from = q;
    q = from + (target - from) * 0.2f;
    const bool arrived = std::fabs(target - from) < 0.1f;
    if (arrived) q = target;
    container_->setPosition(p);
    return arrived;
}

void VEScrollView::update(float) {
    // Steps are per frame and the elapsed time is ignored, so coasting and spring-back depend on
    // the frame rate.
    if (!scrollEnabled_) return;
    const float viewW = viewSize_.width, viewH = viewSize_.height;
    const float contentW = scrollContentSize_.width, contentH = scrollContentSize_.height;
    // How far the content can scroll: 200 for content of 500 in a view of 300, and 0 when it fits.
    // The valid offset runs from -m.width to 0 across, but from 0 to m.height upward.
    const eng::Size m(std::max(0.0f, contentW - viewW), std::max(0.0f, contentH - viewH));

    // While the finger is down, onTouchMoved alone sets the position.
    if (!dragging_) {
        const eng::Vec2 p = container_->position();
        if (scrollType_ == kScrollHorizontal) {
            if (p.x > 0) {
                easing(0);
                // The remaining speed is dropped so that coasting doesn't work against the
                // spring-back.
                speed_ = 0;
            }
            if (p.x < -m.width) {
                easing(-m.width);
                speed_ = 0;
            }
            if (speed_ != 0) {
                // Speed is a plain magnitude that loses 1 per frame, with the sign in direction_.
                // A speed of 5 coasts 4 + 3 + 2 + 1 = 10 units.
                speed_ = std::max(0.0f, speed_ - 1);
                container_->setPositionX(container_->position().x + static_cast<float>(direction_) * speed_);
            }
        } else if (scrollType_ == kScrollVertical) {
            if (p.y < 0) {
                easing(0);
                speed_ = 0;
            }
            if (p.y > m.height) {
                easing(m.height);
                speed_ = 0;
            }
            if (speed_ != 0) {
                speed_ = std::max(0.0f, speed_ - 1);
                container_->setPositionY(container_->position().y + static_cast<float>(direction_) * speed_);
            }
        } else {
            logWrongType();
            // Stops the wrong-type message from being logged every frame. Only init() schedules
            // the update here, so the scroll type must be set before the first one runs.
            unscheduleUpdate();
            return;
        }
    }

    if (!scrollBar_ || scrollBar_->opacity() == 0) return;
    const eng::Vec2 q = container_->position();
    // The bar's place follows the limited offset, while the raw offset q is kept for the squeeze
    // below.
    const eng::Vec2 p(std::clamp(q.x, -m.width, 0.0f), std::clamp(q.y, 0.0f, m.height));
    const eng::Size bar = scrollBar_->contentSize();
    if (scrollType_ == kScrollHorizontal) {
        const float half = -m.width / 2;
        // The anchor moves to the end the content is nearer to, so a squeezed bar shrinks against
        // that edge of the view. Exactly at the middle the flag keeps its value.
        if (p.x < half && g_barAnchorFlag) {
            g_barAnchorFlag = false;
            scrollBar_->setAnchorPoint({1, 0.5f});
        } else if (p.x > half && !g_barAnchorFlag) {
            g_barAnchorFlag = true;
            scrollBar_->setAnchorPoint({0, 0.5f});
        }
        scrollBar_->setPositionX(-viewW / 2 - p.x * barRatio_ + (g_barAnchorFlag ? 0 : bar.width));
        // Pulling past an end shortens the bar by the pull's share of the view: 50 in a view of
        // 200 gives a scale of 0.75.
        float sx = 1;
        if (q.x > 0)
            sx = 1 - q.x / viewW;
        else if (q.x < -(contentW - viewW))
            sx = 1 - std::fabs(q.x + contentW - viewW) / viewW;
        scrollBar_->setScaleX(sx);
    } else if (scrollType_ == kScrollVertical) {
        const float half = m.height / 2;
        if (p.y > half && g_barAnchorFlag) {
            g_barAnchorFlag = false;
            scrollBar_->setAnchorPoint({0.5f, 0});
        } else if (p.y < half && !g_barAnchorFlag) {
            g_barAnchorFlag = true;
            scrollBar_->setAnchorPoint({0.5f, 1});
        }
        // The bar's own height is taken off when it is anchored at the bottom. With a view of 300,
        // a ratio of 0.25 and a bar of 75, offset 0 puts the top at 150, and offset 900 puts the
        // bottom at 150 - 225 - 75 = -150, the view's lower edge.
        scrollBar_->setPositionY(viewH / 2 - p.y * barRatio_ - (g_barAnchorFlag ? 0 : bar.height));
        float sy = 1;
        if (q.y < 0)
            sy = 1 - std::fabs(q.y) / viewH;
        else if (q.y > contentH - viewH)
            sy = 1 - (q.y - contentH + viewH) / viewH;
        scrollBar_->setScaleY(sy);
    }
}

// --- touches ---------------------------------------------------------------------------------

void VEScrollView::onTouchBegan(const eng::Touch& touch) {
    // The touch is in world space and the box in the parent's: the list's parent is
    // expected to sit unscaled at the origin, as every owner of a list places it.
    if (!boundingBox().containsPoint(touch.location)) return;
    // A touch catches a coasting list and stops it.
    speed_ = 0;
    overscroll_ = 0;
    dragging_ = true;
    // Done at each touch, so the bar's length takes in cells added or removed since the last one.
    makeScrollBar();
}

void VEScrollView::onTouchMoved(const eng::Touch& touch) {
    // A touch that began outside the list never set dragging_, so its moves are ignored.
    if (!dragging_) return;
    const eng::Vec2 d = touch.location - touch.previousLocation;
    const eng::Vec2 p = container_->position();
    const float viewW = viewSize_.width, viewH = viewSize_.height;
    const float contentW = scrollContentSize_.width, contentH = scrollContentSize_.height;
    // Resistance grows with the pull past an end; from half the view on, the content no
    // longer follows the finger (k is held at 0 rather than turning the motion around).
    if (scrollType_ == kScrollHorizontal) {
        if (p.x > 0)
            overscroll_ = p.x;
        else if (p.x < -(contentW - viewW))
            overscroll_ = static_cast<float>(std::abs(integerPart(p.x + contentW - viewW)));
        const float k = overscroll_ > 0 ? std::max(0.0f, 1 - 2 * overscroll_ / viewW) : 1.0f;
        // During a drag the speed is signed and is the finger's last step, not slowed by k.
        // onTouchEnded splits it into direction_ and a magnitude.
        speed_ = d.x;
        container_->setPositionX(p.x + k * speed_);
    } else if (scrollType_ == kScrollVertical) {
        if (p.y < 0)
            overscroll_ = static_cast<float>(std::abs(integerPart(p.y)));
        else if (p.y > contentH - viewH)
            overscroll_ = p.y - contentH + viewH;
        // With a view of 300 and a pull of 75, k is 1 - 150 / 300 = 0.5, so a finger step of 10
        // moves the content by 5.
        const float k = overscroll_ > 0 ? std::max(0.0f, 1 - 2 * overscroll_ / viewH) : 1.0f;
        speed_ = d.y;
        container_->setPositionY(p.y + k * speed_);
    } else {
        logWrongType();
    }
}

void VEScrollView::onTouchEnded(const eng::Touch& touch) {
    if (!dragging_) return;
    fadeScrollBar();
    if (speed_ != 0) {
        direction_ = speed_ > 0 ? 1 : -1;
        speed_ = std::fabs(speed_);
    }
    dragging_ = false;
    // Only the start and end points are compared, so a drag that comes back to its start still
    // counts as a tap. The click handler runs last, after the drag state has been settled.
    if (touch.startLocation.distance(touch.location) < kTapSlop) touchCheck(touch.location);
}

// Only the first touch of an event drives the list; an empty event is ignored.
void VEScrollView::onTouchesBegan(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) onTouchBegan(touches.front());
}

void VEScrollView::onTouchesMoved(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) onTouchMoved(touches.front());
}

void VEScrollView::onTouchesEnded(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) onTouchEnded(touches.front());
}

eng::Node* VEScrollView::touchCheck(eng::Vec2 worldPoint) {
    if (container_->childCount() == 0) return nullptr;
    // Cell boxes are in the container's space, and converting the point into it also accounts for
    // the scroll offset.
    const eng::Vec2 local = container_->convertToNodeSpace(worldPoint);
    for (eng::Node* cell : container_->children()) {
        if (!cell->boundingBox().containsPoint(local)) continue;
        // Needs both a target and a handler; the cell is returned either way. The loop ends right
        // after the call, so a handler that changes the cells doesn't upset the iteration.
        if (clickTarget_ && clickHandler_) clickHandler_(clickTarget_, cell);
        return cell;
    }
    return nullptr;
}

// --- drawing ---------------------------------------------------------------------------------

void VEScrollView::visit(eng::RenderContext& ctx, const eng::Affine& parentToWorld, uint8_t parentOpacity,
                         eng::Color3B parentColor) {
    // Without a renderer there is nothing to clip with, so the children are simply visited.
    if (!ctx.renderer) {
        eng::Layer::visit(ctx, parentToWorld, parentOpacity, parentColor);
        return;
    }
    // The view's lower left corner in world space: a 200 by 100 list at (400, 300) under an
    // unmoved parent gives (300, 250). The width and height are passed on unscaled, so the clip
    // fits only while the list and its parents have scale 1.
    const eng::Vec2 corner =
        parentToWorld.apply(position() - eng::Vec2(viewSize_.width / 2, viewSize_.height / 2));
    ctx.renderer->pushScissor({corner.x, corner.y, viewSize_.width, viewSize_.height});
    eng::Layer::visit(ctx, parentToWorld, parentOpacity, parentColor);
    // Must match the push above, or whatever is drawn after the list would be clipped to it too.
    ctx.renderer->popScissor();
}
