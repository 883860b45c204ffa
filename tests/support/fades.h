// The one check of a scene change through a round fade: the running scene is a fade of
// `seconds` into the wanted scene, given itself or by the type of a layer it holds.
//
//     EXPECT_TRUE(fadingInto<Level_Screen>(1.0f));
//     EXPECT_TRUE(fadingInto(1.5f, expectedScene));
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "engine/director.h"

namespace salon::testing {

// The fade test itself; `holds` says whether the incoming scene is the wanted one.
inline ::testing::AssertionResult fadingIntoScene(float seconds, const std::function<bool(const eng::Scene*)>& holds,
                                                  const char* wanted) {
    auto* fade = dynamic_cast<eng::TransitionFade*>(eng::Director::instance().runningScene());
    if (!fade) return ::testing::AssertionFailure() << "no fade is running";
    if (fade->duration() != seconds)
        return ::testing::AssertionFailure() << "a fade of " << fade->duration() << " s, not " << seconds << " s";
    if (!fade->incoming() || !holds(fade->incoming()))
        return ::testing::AssertionFailure() << "the fade leads elsewhere than " << wanted;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult fadingInto(float seconds, const eng::Scene* scene) {
    return fadingIntoScene(seconds, [scene](const eng::Scene* in) { return in == scene; }, "the scene asked for");
}

template <class T>
::testing::AssertionResult fadingInto(float seconds) {
    return fadingIntoScene(
        seconds,
        [](const eng::Scene* in) {
            for (const eng::Node* c : in->children())
                if (dynamic_cast<const T*>(c)) return true;
            return false;
        },
        "a scene of the screen asked for");
}

}  // namespace salon::testing
