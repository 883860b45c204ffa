// The title is shown without a fade. While the texture cache defers pictures (the
// browser's frame loop), the screen that asked for it plays on until the title's pictures
// are read, so the title's first frame reads none; given to a fade, or without deferral
// (tests, shots, the native players), it comes at once as always.
#include <gtest/gtest.h>

#include <functional>

#include "GameGlobals.h"
#include "Main_Screen.h"
#include "SceneRoutes.h"
#include "engine/texture.h"
#include "harness.h"

namespace {

using salon::testing::Harness;

class TitlePictures : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);
        before = eng::Scene::create();
        h.run(before);
        h.frames(1);
    }
    void TearDown() override {
        eng::TextureCache::instance().setDeferred(false);
        resetGameGlobals();
    }
    // Every sprite under `n` shows a picture that is read.
    static bool allPrepared(eng::Node* n) {
        if (auto* s = dynamic_cast<eng::Sprite*>(n); s && s->texture() && !s->texture()->prepared()) return false;
        for (eng::Node* c : n->children())
            if (!allPrepared(c)) return false;
        return true;
    }

    Harness h;
    eng::Scene* before = nullptr;
};

TEST_F(TitlePictures, WithDeferredPicturesTheScreenBeforePlaysOnUntilTheTitlesAreRead) {
    eng::TextureCache& cache = eng::TextureCache::instance();
    cache.setDeferred(true);
    eng::Director& director = eng::Director::instance();
    director.replaceScene(routes::titleScreen());
    EXPECT_TRUE(routes::waitingForFiles());
    ASSERT_GT(cache.waiting(), 1u);
    h.frames(2);
    EXPECT_EQ(director.runningScene(), before) << "no picture was read yet";

    int calls = 0;
    while (!h.find<Main_Screen>() && calls < 1000) {
        cache.prepare(0);  // one picture a call
        ++calls;
        h.frames(1);
    }
    ASSERT_NE(h.find<Main_Screen>(), nullptr);
    EXPECT_GT(calls, 1) << "read over several frames";
    EXPECT_EQ(cache.waiting(), 0u);
    EXPECT_FALSE(routes::waitingForFiles());
    EXPECT_TRUE(allPrepared(director.runningScene()));
}

TEST_F(TitlePictures, AFadeOrNoDeferralTakesTheTitleAtOnce) {
    eng::TextureCache& cache = eng::TextureCache::instance();
    cache.setDeferred(true);
    eng::Scene* faded = routes::fade(1.0f, routes::titleScreen());
    ASSERT_NE(faded, nullptr) << "the fade's first half gives the time";
    EXPECT_FALSE(routes::waitingForFiles());
    eng::Director::instance().replaceScene(faded);
    h.seconds(0.6);  // past the midpoint: the title is drawn, its pictures read
    EXPECT_TRUE(allPrepared(eng::Director::instance().runningScene()));

    cache.setDeferred(false);
    eng::Scene* title = routes::titleScreen();
    EXPECT_NE(title, nullptr);
    EXPECT_FALSE(routes::waitingForFiles());
    EXPECT_TRUE(allPrepared(title));
}

}  // namespace
