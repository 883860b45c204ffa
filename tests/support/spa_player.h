// Plays the face spa through the harness as a finger would: every point it touches is
// computed from the scene's own nodes (the tools' icons, the rub points, the shown water
// drops, the pimples and hairs, the eye rects, the face zone), so the play holds whatever
// the pictures' sizes are. Header-only; used by the spa's logic, treatment and GL tests.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "Spaview.h"
#include "engine/geometry.h"
#include "harness.h"

namespace salon::testing {

class SpaPlayer {
public:
    SpaPlayer(Harness& h, Spaview* spa) : h_(h), spa_(spa) {}

    Spaview* spa() const { return spa_; }
    const Spaview::Parts& parts() const { return spa_->parts(); }
    const Spaview::State& state() const { return spa_->state(); }

    // Where a painting tool's brush sits relative to the finger during moves.
    static eng::Vec2 brushOffset(int tool) {
        switch (tool) {
            case 1: return {0, 100};
            case 4: return {-20, 143};
            case 7: return {-10, 133};
            default: return {0, 0};
        }
    }
    // The page whose painting tool, towel and shower are used for mask p.
    static int paintTool(int page) { return page == 0 ? 1 : page == 1 ? 4 : 7; }
    static int towelTool(int page) {
        static constexpr int kTowels[] = {2, 5, 8, 12, 0, 17};
        return kTowels[page];
    }
    static int showerTool(int page) { return page == 0 ? 3 : page == 1 ? 6 : page == 2 ? 9 : 13; }

    // A point inside tool t's icon (as laid out on its page) that is also on the screen.
    eng::Vec2 iconPoint(int tool) const {
        const eng::Rect b = parts().icon[tool]->boundingBox();
        const float y = std::min(std::max(b.midY(), std::max(b.minY() + 2, 2.0f)), b.maxY() - 1);
        return {b.midX(), y};
    }
    // Puts the finger down on tool t's icon (one frame).
    void pick(int tool) { h_.down(iconPoint(tool)); }
    void moveTo(eng::Vec2 p) { h_.move(p); }
    // Lifts the finger where it is (one frame).
    void lift() { h_.up(state().touchPoint); }

    // The centre of the rub area of a mask.
    eng::Vec2 maskCentre(int m) const {
        const eng::Rect b = parts().mask[m]->boundingBox();
        return {b.midX(), b.midY()};
    }

    // Taps the tray's next (or previous) arrow and waits until the new page is in.
    void next() { tapArrow(parts().nextButton); }
    void prev() { tapArrow(parts().prevButton); }
    void goToPage(int page) {
        while (state().currentPage < page) next();
        while (state().currentPage > page) prev();
    }

    // Paints with tool 1, 4 or 7 over the first `points` rub points, one move per point
    // (starting with a move over the mask's centre, so the mask counts as applied), then
    // lifts. Stops early when the tool was returned (all 41 points reached).
    void paint(int tool, int points = Spaview::kRubPoints) {
        pick(tool);
        const eng::Vec2 off = brushOffset(tool);
        moveTo(maskCentre(tool == 1 ? 0 : tool == 4 ? 1 : 2));
        for (int k = 0; k < points && state().selectedTool == tool; ++k) moveTo(parts().rubPoint[k]->position() - off);
        lift();
    }

    // The finger point that puts the shower target's centre at `target`.
    static eng::Vec2 showerFingerFor(eng::Vec2 target) { return target - eng::Vec2(-160, 250); }
    // Holds the shower of `tool` with its target over the face zone for `frames` frames
    // (the first of them is the move there); `liftAfter` ends the touch.
    void shower(int tool, int frames, bool liftAfter = true) {
        pick(tool);
        const eng::Rect z = parts().faceZone->boundingBox();
        moveTo(showerFingerFor({z.midX(), z.midY()}));
        if (frames > 1) h_.frames(frames - 1);
        if (liftAfter) lift();
    }

    // Dries every shown drop with towel `tool`: one move per drop still shown, the towel
    // (100 units above the finger) over the drop.
    void dryDrops(int tool) {
        pick(tool);
        for (int k = 0; k < Spaview::kDrops && state().selectedTool == tool; ++k) {
            eng::Sprite* d = parts().drop[k];
            if (d->tag() != Spaview::kTagDone) continue;
            moveTo(d->position() - eng::Vec2(0, 100));
        }
        h_.up(state().touchPoint);
    }

    // Lays cucumber k (0 left icon, 1 right icon) on an eye: the cucumber (100 units
    // above the finger) over the centre of `eye`.
    void layCucumber(int k, const eng::Rect& eye) {
        pick(10 + k);
        moveTo(eng::Vec2(eye.midX(), eye.midY()) - eng::Vec2(0, 100));
        h_.up(state().touchPoint);
    }

    // The plucker's tip over every pimple still there.
    void pluckAll() {
        pick(14);
        for (eng::Sprite* p : parts().pimple) {
            if (state().selectedTool != 14) break;
            if (p->tag() != Spaview::kTagUntouched) continue;
            moveTo(p->position() - eng::Vec2(-132, 75));
        }
        h_.up(state().touchPoint);
    }

    // The scissors' tip over every stray hair still there.
    void snipAll() {
        pick(15);
        for (int i = 0; i < 2; ++i)
            for (eng::Sprite* hair : {parts().leftBrowHair[i], parts().rightBrowHair[i]}) {
                if (state().selectedTool != 15) break;
                if (hair->tag() != Spaview::kTagUntouched) continue;
                moveTo(hair->position() - eng::Vec2(211, -45));
            }
        h_.up(state().touchPoint);
    }

    // `moves` moves of a timed-rub tool, to and fro inside the rub area of mask `m`;
    // `liftAfter` ends the touch.
    void rub(int tool, int m, int moves, bool liftAfter = true) {
        pick(tool);
        const eng::Vec2 c = maskCentre(m);
        for (int i = 0; i < moves && state().selectedTool == tool; ++i) moveTo(c + eng::Vec2(i % 2 ? 4.0f : -4.0f, 0));
        if (liftAfter) h_.up(state().touchPoint);
    }

    // Waits for a returned tool to be back in the tray and the toolbar to show.
    void settle() { h_.seconds(0.6); }

    // The whole treatment, page by page; `after` runs after every action that may finish
    // a step. Ends with the finger still down on the powder's last move.
    void playWholeTreatment(const std::function<void()>& after = [] {}) {
        // Pages 0-2: paint the mask, wash it off, dry the face.
        for (int page = 0; page <= 2; ++page) {
            if (page > 0) next();
            paint(paintTool(page));
            settle();
            shower(showerTool(page), 100);
            after();
            h_.seconds(1.1);  // the towel icon lights up
            dryDrops(towelTool(page));
            after();
            settle();
        }
        // Page 3: a cucumber on each eye; the shower washes them off and wets the face;
        // the towel dries it.
        next();
        layCucumber(0, state().leftEyeRect);
        settle();
        layCucumber(1, state().rightEyeRect);
        settle();
        after();
        pick(13);
        const eng::Rect eyes(223, 568, 330, 150);
        moveTo(showerFingerFor({eyes.midX(), eyes.midY()}));
        h_.frames(2);
        lift();
        after();
        h_.seconds(1.1);
        dryDrops(12);
        after();
        settle();
        // Page 4: the plucker, then the scissors.
        next();
        pluckAll();
        after();
        settle();
        snipAll();
        after();
        settle();
        // Page 5: the steamer wets the face, the towel dries it (no step of its own).
        next();
        rub(16, 2, 201);
        after();
        h_.seconds(1.1);
        dryDrops(17);
        settle();
        // Page 6: the cream tube and the glow applier; page 7: the powder.
        next();
        rub(18, 0, 201);
        after();
        settle();
        rub(19, 0, 201);
        after();
        settle();
        next();
        h_.seconds(1.0);
        rub(20, 0, 201, /*liftAfter=*/false);
        after();
    }

private:
    void tapArrow(eng::ImageButton* b) {
        const eng::Rect box = b->boundingBox();
        const eng::Vec2 centre = b->parent()->convertToWorldSpace({box.midX(), box.midY()});
        h_.tap(centre);
        h_.seconds(0.7);
    }

    Harness& h_;
    Spaview* spa_;
};

}  // namespace salon::testing
