// The menus end to end, through the host's entry points only: launch on a German device,
// the splash, the title, Play, the activity selection, its language button, scrolling the
// chooser by finger, picking French (row 19), the title in French, the pick stored, and a
// restart that starts in French although the device still says German.
#include <string>
#include <vector>

#include "LanguageSelection.h"
#include "Level_Screen.h"
#include "Main_Screen.h"
#include "menus_fixtures.h"

namespace menus_testing {
namespace {

class Road : public MenuTest {
protected:
    void launch() {
        harness->launch(AppDelegate::factory());
    }
    // Steps until a screen of type T is on show (no transition running).
    template <class T>
    T* until(double maxSeconds) {
        harness->until([this] { return running<T>() != nullptr; }, maxSeconds);
        return running<T>();
    }
};

TEST_F(Road, FromLaunchToAFrenchTitleThatSurvivesARestart) {
    deviceCode = "de";
    launch();
    EXPECT_EQ(LanguageID, 10);
    EXPECT_NE(screen<SplashScreen>(), nullptr);

    // Splash, then the title in German after 1.5 s.
    Main_Screen* title = until<Main_Screen>(1.6);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(harness->director().frameCount(), 91u);
    ASSERT_NE(title->pictureTitle(), nullptr);
    EXPECT_EQ(title->pictureTitle()->textureName(), "German.png");

    // Play, once touch is on.
    harness->frames(208);
    harness->tap({570, 154});
    Level_Screen* selection = until<Level_Screen>(3);
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(isMainScreen);

    // The language button, once the selection takes touches.
    harness->seconds(2);
    harness->tap({126, 976});
    LanguageSelection* chooser = selection->languageChooser();
    ASSERT_NE(chooser, nullptr);
    harness->seconds(0.6);

    // Scroll by finger until French is in the middle half of the view.
    VEScrollView* list = chooser->scrollView();
    eng::Node* french = list->container()->childByTag(LanguageSelection::kCellTagBase + 19);
    ASSERT_NE(french, nullptr);
    int drags = 0;
    for (; drags < 10; ++drags) {
        const float y = centreOf(french).y;
        if (y > 380 && y < 640) break;
        if (y < 512)
            harness->drag({384, 300}, {384, 600}, 0.5);  // content up
        else
            harness->drag({384, 600}, {384, 450}, 0.5);  // content down
        harness->seconds(1);                              // coasting ends
    }
    ASSERT_LT(drags, 10);
    EXPECT_GT(list->getContentOffset().y, 1000) << "the list moved under the finger";
    host.clear();
    harness->tap(centreOf(french));

    // The title in French, at once.
    title = until<Main_Screen>(0.1);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->pictureTitle(), nullptr);
    EXPECT_EQ(title->pictureTitle()->textureName(), "French.png");
    EXPECT_EQ(LanguageID, 19);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().front(), "call_multilang(19)");
    harness->reopenSettings();
    EXPECT_TRUE(harness->settings().getBool("IsLocalAppLanguage", false));
    EXPECT_EQ(harness->settings().getInt("MyMultiLanguageID", -1), 19);

    // A new process on the same (German) device.
    harness->restart();  // a new process
    resetGameGlobals();
    host.clear();
    launch();
    EXPECT_EQ(LanguageID, 19);
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().front(), "call_multilang(19)");
    title = until<Main_Screen>(1.6);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->pictureTitle(), nullptr);
    EXPECT_EQ(title->pictureTitle()->textureName(), "French.png");
}

}  // namespace
}  // namespace menus_testing
