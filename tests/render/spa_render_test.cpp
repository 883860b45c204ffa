// The face spa drawn by GLES2 on llvmpipe: a stroke wipes the face snapshot away in one
// draw call and the mask shows through where it went; finished particle systems (pimple
// pops, bursts) cost no drawing; screenshots of the spa at the start, mid-painting, with
// water drops, with cucumbers and at the end go to build/shots/spa/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "GameGlobals.h"
#include "ParticleSetup.h"
#include "Spaview.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "harness.h"
#include "spa_player.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;
using salon::testing::SpaPlayer;

namespace {

struct Pixels {
    eng::Image img;
    // Design point (origin lower-left) to the pixel (rows top to bottom) of a 768 x 1024 image.
    eng::Color4B at(eng::Vec2 p) const {
        const int x = static_cast<int>(p.x), y = img.height - 1 - static_cast<int>(p.y);
        const uint8_t* q = &img.rgba[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
        return {q[0], q[1], q[2], q[3]};
    }
};

int colourDistance(eng::Color4B a, eng::Color4B b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class SpaPixels : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, 1, /*gl=*/true});
        ASSERT_TRUE(h->hasGl());
        ASSERT_TRUE(eng::assets::exists("MV_Character.png")) << "the asset pack is not made";
        h->run(Spaview::scene());
        h->frames(1);
        spa = h->find<Spaview>();
        ASSERT_NE(spa, nullptr);
        player = std::make_unique<SpaPlayer>(*h, spa);
        std::filesystem::create_directories(shotDir());
    }
    void TearDown() override {
        player.reset();
        h.reset();
        resetGameGlobals();
    }
    static std::string shotDir() { return std::string(SALON_BINARY_DIR) + "/shots/spa"; }
    void shot(const std::string& name) { EXPECT_TRUE(h->screenshot(shotDir() + "/" + name + ".png")) << name; }
    Pixels frame() {
        Pixels p;
        EXPECT_TRUE(h->renderer().readFrame(p.img));
        return p;
    }
    Pixels snapshot() {
        Pixels p;
        EXPECT_TRUE(spa->parts().snapshot->readPixels(p.img));
        return p;
    }

    std::unique_ptr<Harness> h;
    std::unique_ptr<SpaPlayer> player;
    Spaview* spa = nullptr;
};

TEST_F(SpaPixels, AStrokeWipesTheSnapshotInOneDrawAndTheMaskShowsThrough) {
    h->frames(2);
    shot("01_start");
    const Pixels before = frame();

    player->pick(1);
    h->frames(1);
    // The snapshot is opaque where it shows the face.
    const eng::Vec2 cheek = spa->parts().rubPoint[29]->position();  // (494, 493): off every stroke
    EXPECT_EQ(snapshot().at(cheek).a, 255);

    // One horizontal 300-unit stroke of the brush across the face, handled directly so
    // the draws it costs can be counted on their own.
    const eng::Vec2 off = SpaPlayer::brushOffset(1);
    const eng::Vec2 from(230, 600), to(530, 600);
    h->move(from - off);
    const eng::RenderStats s0 = h->renderer().current();
    eng::Touch t;
    t.id = 1;
    t.location = to - off;
    spa->onTouchesMoved({t});
    const eng::RenderStats s1 = h->renderer().current();
    EXPECT_EQ(s1.drawCalls - s0.drawCalls, 1u);
    EXPECT_EQ(s1.quads - s0.quads, 300u);
    h->frames(2);

    const Pixels snap = snapshot();
    for (float x : {260.0f, 380.0f, 500.0f}) EXPECT_EQ(snap.at({x, 600}).a, 0) << x;  // wiped
    EXPECT_EQ(snap.at(cheek).a, 255);  // untouched
    const Pixels mid = frame();
    // On the stroke the soap mask shows; off it the face looks as it did.
    EXPECT_GT(colourDistance(mid.at({380, 600}), before.at({380, 600})), 30);
    EXPECT_LT(colourDistance(mid.at(cheek), before.at(cheek)), 12);
    // Below the mask the brush went from the tray to the face: nothing to uncover there.
    const eng::Vec2 belowMask(191, 250);
    ASSERT_LT(belowMask.y, spa->parts().mask[0]->boundingBox().minY());
    EXPECT_LT(colourDistance(mid.at(belowMask), before.at(belowMask)), 12);
    shot("02_mid_painting");

    // The 41st rub point clears the whole snapshot, where it was never rubbed too.
    for (int k = 0; k < Spaview::kRubPoints && spa->state().selectedTool == 1; ++k)
        h->move(spa->parts().rubPoint[k]->position() - off);
    ASSERT_EQ(spa->state().selectedTool, 0);
    EXPECT_EQ(snapshot().at(cheek).a, 0);
    EXPECT_EQ(snapshot().at({40, 980}).a, 0);
}

TEST_F(SpaPixels, DropsCucumbersAndTheEndOnShow) {
    player->shower(3, 20, /*liftAfter=*/false);  // the spray runs over the wet face
    h->seconds(1.0);
    shot("03_water_drops");
    int shown = 0;
    for (eng::Sprite* d : spa->parts().drop) shown += d->opacity() == 255;
    EXPECT_EQ(shown, Spaview::kDrops);
    player->lift();
    player->settle();

    player->goToPage(3);
    player->layCucumber(0, spa->state().leftEyeRect);
    player->settle();
    player->layCucumber(1, spa->state().rightEyeRect);
    h->seconds(1.0);
    shot("04_cucumbers");
    const Pixels withCucumbers = frame();
    const eng::Vec2 eye(spa->parts().cucumber[0]->position());
    const eng::Color4B green = withCucumbers.at(eye);
    EXPECT_GT(green.g, green.r);  // a cucumber lies on the left eye
    EXPECT_GT(green.g, green.b);
}

TEST_F(SpaPixels, FinishedParticleSystemsCostNoDrawing) {
    player->goToPage(4);
    player->pluckAll();  // eight pops and one burst
    ASSERT_EQ(spa->parts().pimplePops.size(), 8u);
    h->seconds(4.0);
    std::vector<eng::ParticleSystem*> finished(spa->parts().pimplePops.begin(), spa->parts().pimplePops.end());
    for (eng::Node* c : spa->parts().bursts->children())
        if (auto* ps = dynamic_cast<eng::ParticleSystem*>(c)) finished.push_back(ps);
    ASSERT_EQ(finished.size(), 9u);
    for (eng::ParticleSystem* ps : finished) ASSERT_TRUE(ps->isFinished());
    h->frames(1);
    const eng::RenderStats with = h->renderer().stats();
    h->frames(1);
    const eng::RenderStats again = h->renderer().stats();
    EXPECT_EQ(with.quads, again.quads);
    for (eng::ParticleSystem* ps : finished) ps->setVisible(false);
    h->frames(1);
    const eng::RenderStats without = h->renderer().stats();
    EXPECT_EQ(with.drawCalls, without.drawCalls);
    EXPECT_EQ(with.quads, without.quads);
}

TEST_F(SpaPixels, TheFinishedTreatment) {
    player->playWholeTreatment();
    ASSERT_TRUE(spa->state().completeLatch);
    h->seconds(2.5);  // the phase-complete burst is under way
    shot("05_end");
    size_t phase = 0;
    for (eng::Node* c : spa->parts().bursts->children())
        phase += c->localZOrder() == ParticleSetup::kPhaseCompleteZ;
    EXPECT_EQ(phase, 1u);
}

}  // namespace
