// The whole face-spa treatment played as a player would, page after page, with every
// drag computed from the tools' icons and the face's targets: the sixteen steps come in
// page order, and 2 s after the last one the finale shows the phase-complete burst, pulses
// the toolbar's next button and, 2 s later, says one of the three closing phrases.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GameGlobals.h"
#include "ParticleSetup.h"
#include "SettingPanel.h"
#include "Spaview.h"
#include "engine/assets.h"
#include "engine/particles.h"
#include "harness.h"
#include "spa_player.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;
using salon::testing::SpaPlayer;

namespace {

class SpaTreatment : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        My_ScreenSize = eng::Size(768, 1024);
        h = std::make_unique<Harness>(HarnessOptions{});
        ASSERT_TRUE(eng::assets::exists("MV_Character.png")) << "the asset pack is not made";
        h->run(Spaview::scene());
        h->frames(1);
        spa = h->find<Spaview>();
        ASSERT_NE(spa, nullptr);
        player = std::make_unique<SpaPlayer>(*h, spa);
    }
    void TearDown() override {
        player.reset();
        h.reset();
        resetGameGlobals();
    }

    // Appends the steps finished since the last call, in index order.
    void note() {
        for (int i = 0; i < Spaview::kSteps; ++i)
            if (spa->state().stepDone[static_cast<size_t>(i)] && std::find(order.begin(), order.end(), i) == order.end())
                order.push_back(i);
    }
    size_t phaseBursts() const {
        size_t n = 0;
        for (eng::Node* c : spa->parts().bursts->children())
            if (dynamic_cast<eng::ParticleSystem*>(c) && c->localZOrder() == ParticleSetup::kPhaseCompleteZ) ++n;
        return n;
    }
    size_t finalePhrases() const {
        size_t n = 0;
        for (int i = 14; i <= 16; ++i) n += h->audio().effectCount(Spaview::kPraiseTable[i].sound);
        return n;
    }

    std::unique_ptr<Harness> h;
    std::unique_ptr<SpaPlayer> player;
    Spaview* spa = nullptr;
    std::vector<int> order;
};

TEST_F(SpaTreatment, TheWholeTreatmentEarnsAllSixteenStepsInPageOrderAndTheFinale) {
    const Spaview::State& st = spa->state();

    player->playWholeTreatment([this] { note(); });
    EXPECT_EQ(st.currentPage, 7);

    const std::vector<int> pageOrder = {0, 3, 1, 4, 2, 5, 6, 7, 9, 8, 10, 11, 12, 14, 13, 15};
    EXPECT_EQ(order, pageOrder);
    ASSERT_TRUE(st.completeLatch);

    // viewComplite 2 s after the last step's frame.
    h->up(st.touchPoint);
    h->seconds(1.9);
    EXPECT_EQ(phaseBursts(), 0u);
    h->seconds(0.15);
    EXPECT_EQ(phaseBursts(), 1u);
    EXPECT_EQ(h->audio().effectCount("particle 2.mp3"), 1u);
    eng::Node* phase = nullptr;
    for (eng::Node* c : spa->parts().bursts->children())
        if (c->localZOrder() == ParticleSetup::kPhaseCompleteZ) phase = c;
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->position(), eng::Vec2(512, 384));
    eng::ImageButton* next = spa->parts().settings->button(SettingPanel::kNext);
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next->runningActionCount(), 0u);
    h->seconds(0.3);
    EXPECT_LT(next->scale(), designFactorMean());  // pulsing below its size

    // The closing phrase 2 s after the finale, said once.
    EXPECT_EQ(finalePhrases(), 0u);
    h->seconds(1.9);
    EXPECT_EQ(finalePhrases(), 1u);
    h->seconds(5.0);
    EXPECT_EQ(finalePhrases(), 1u);
    EXPECT_EQ(phaseBursts(), 1u);  // the latch holds: one finale

    // Every picture, sound and particle definition the treatment asked for exists.
    EXPECT_TRUE(eng::assets::missing().empty()) << eng::assets::missing().front();
}

}  // namespace
