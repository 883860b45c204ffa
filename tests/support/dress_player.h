// Plays the makeup and dress-up scenes through the harness as a finger would: pages the
// category strip or taps the category button, pages the item panel and taps thumbnails,
// every point taken from the scene's own nodes. Header-only; used by the GL screenshot
// test and the whole-visit test.
#pragma once

#include <algorithm>

#include "CategoryStrip.h"
#include "DressupView.h"
#include "ItemPanels.h"
#include "MakeUpView.h"
#include "harness.h"

namespace salon::testing {

// Pages `panel` until item k (1-based) shows; false when the panel has no page.
inline bool pageTo(Harness& h, ItemPanels& panel, int k) {
    if (panel.pageSize() <= 0) return false;
    while ((k - 1) / panel.pageSize() > panel.page()) {
        h.tap(centreOf(panel.nextButton()));
        h.seconds(0.6);
    }
    while ((k - 1) / panel.pageSize() < panel.page()) {
        h.tap(centreOf(panel.prevButton()));
        h.seconds(0.6);
    }
    return true;
}

// Pages `panel` to item k (1-based) and taps its thumbnail; false when there is no page.
inline bool chooseItem(Harness& h, ItemPanels& panel, int k) {
    if (!pageTo(h, panel, k)) return false;
    h.tap(centreOf(panel.thumbnail(k - 1)));
    h.seconds(0.8);
    return true;
}

// Pages the strip to the label of category c and taps it, then waits for its panel.
inline bool openCategory(Harness& h, CategoryStrip& s, int c) {
    if (s.pageSize() <= 0) return false;
    while (c / s.pageSize() > s.page()) {
        h.tap(centreOf(s.nextButton()));
        h.seconds(0.6);
    }
    while (c / s.pageSize() < s.page()) {
        h.tap(centreOf(s.prevButton()));
        h.seconds(0.6);
    }
    h.tap(centreOf(s.label(c)));
    h.seconds(1.1);
    return true;
}

// Applies item k of every makeup category (the first seven), opening each from the strip.
inline bool applyAllMakeup(Harness& h, MakeUpView* view, int k) {
    for (int c = 0; c < std::min(view->categoryCount(), 7); ++c) {
        if (c > 0 && !openCategory(h, view->strip(), c)) return false;
        if (!chooseItem(h, view->panels(), k)) return false;
    }
    return true;
}

// Puts on item k of each of the seven dress-up categories, and waits for them to land.
inline bool dressAll(Harness& h, DressupView* view, int k) {
    for (int c = 0; c < 7; ++c) {
        if (c > 0) {
            h.tap(centreOf(view->categoryButton(c)));
            h.seconds(1.0);
        }
        if (!chooseItem(h, view->panels(), k)) return false;
    }
    h.seconds(1.5);
    return true;
}

}  // namespace salon::testing
