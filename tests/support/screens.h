// Every screen of the game by the road that builds it, for the tests and benchmarks that
// walk all screens (soak, leaks, draw batching, scene set-up times). A road whose screen
// is not built yet gives no scene and is skipped, so each screen is picked up as it lands.
// Header-only: the benchmarks use it without the test harness.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include "SceneRoutes.h"
#include "SplashScreen.h"
#include "engine/layer.h"

namespace salon::testing {

struct ScreenRoad {
    const char* name;
    eng::Scene* (*make)();  // nullptr when the screen is not built
};

inline const std::vector<ScreenRoad>& screenRoads() {
    static const std::vector<ScreenRoad> roads = {
        {"splash", &SplashScreen::scene},
        {"title", &routes::titleScreen},
        {"activity selection", &routes::activitySelection},
        {"hair-style selection", &routes::hairStyleSelection},
        {"hair styling", &routes::hairStyling},
        {"face spa", &routes::faceSpa},
        {"makeup", &routes::makeup},
        {"dress-up", &routes::dressUp},
    };
    return roads;
}

// What a scene shows, for reports: the class of its first child (the screen's layer).
inline std::string screenOf(const eng::Scene* s) {
    if (!s || s->children().empty()) return s ? "empty scene" : "none";
    const eng::Node* n = s->children().front();
    std::string name = typeid(*n).name();
    // Itanium names of plain classes are "<length><name>".
    size_t i = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    return i > 0 && i < name.size() ? name.substr(i) : name;
}

}  // namespace salon::testing
