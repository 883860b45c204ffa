// Plays the hair styling scene as a player would: take the comb where a finger can (on
// the comb, on screen, on no toolbar button) and follow the arrow from its top to its
// bottom, with the comb's hit area over each check point in turn. The drag is computed
// from the scene's own nodes, so it follows whatever sizes the pictures have.
#pragma once

#include <algorithm>
#include <vector>

#include "HairSpaView.h"
#include "engine/menu.h"
#include "harness.h"

namespace salon::testing {

class HairPlayer {
public:
    explicit HairPlayer(Harness& h) : h_(h) {}

    HairSpaView* view() const { return h_.find<HairSpaView>(); }

    // A world point inside the comb's box, on screen and on no enabled menu button;
    // the comb's box centre when there is none (the caller's check then fails).
    eng::Vec2 combGrip() const {
        HairSpaView* v = view();
        const eng::Rect box = v->comb()->boundingBox();
        std::vector<eng::Menu*> menus;
        for (eng::Node* n : h_.nodes())
            if (auto* m = dynamic_cast<eng::Menu*>(n)) menus.push_back(m);
        for (int j = 1; j < 10; ++j)
            for (int i = 1; i < 10; ++i) {
                const eng::Vec2 local(box.minX() + box.size.width * static_cast<float>(i) / 10,
                                      box.minY() + box.size.height * static_cast<float>(10 - j) / 10);
                const eng::Vec2 world = v->convertToWorldSpace(local);
                if (world.x < 0 || world.y < 0 || world.x > 768 || world.y > 1024) continue;
                const bool onButton = std::any_of(menus.begin(), menus.end(), [&](eng::Menu* m) {
                    return m->isEnabled() && m->buttonAt(world) != nullptr;
                });
                if (!onButton) return world;
            }
        return v->convertToWorldSpace({box.midX(), box.midY()});
    }

    // Where the finger has to be for the comb's hit area to lie on check point i.
    eng::Vec2 finger(int i) const {
        HairSpaView* v = view();
        return v->convertToWorldSpace(v->checkPoint(i)->position() - v->hitAreaOffset());
    }

    // A finger point beside the arrow, level with check point i: the hit area is off it.
    eng::Vec2 beside(int i) const {
        HairSpaView* v = view();
        const eng::Rect arrow = v->arrow()->boundingBox();
        const eng::Rect hit = v->combHitArea()->boundingBox();
        return {arrow.maxX() + hit.size.width + 40 - v->hitAreaOffset().x, finger(i).y};
    }

    // One stroke: take the comb and follow the arrow from its top to its bottom.
    void stroke(int framesPerSegment = 8) {
        h_.dragPath({combGrip(), finger(0), finger(1), finger(2)}, framesPerSegment);
    }

    // Waits (at most a second) for the touch lock of a finished stroke to end.
    bool waitForTouch() {
        return h_.until([&] { return view()->isTouchEnabled(); }, 1.0);
    }

private:
    Harness& h_;
};

}  // namespace salon::testing
