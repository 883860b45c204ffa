// Draw calls of every screen: a frame's backend draws are never more than its changes of
// texture, blend or shader in draw order (plus the points where drawing must stop: a
// render target or scissor change, a texture update, and a batch full at
// kMaxQuadsPerDraw). A renderer that keeps bookkeeping only, as the null one does, logs
// every draw and every such point; each screen plays a few seconds with taps on its own
// nodes, and every frame is walked. The figures of each screen are printed.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/texture.h"
#include "GameGlobals.h"
#include "harness.h"
#include "screens.h"

using salon::testing::Harness;

namespace {

// Draws nothing; logs the draws the front end hands over and the points between them
// where the backend's state changed.
class SubmissionLog final : public eng::Renderer {
public:
    struct Event {
        bool sync = false;  // a point where drawing had to stop; the fields below are for draws
        uint32_t texture = 0;
        eng::BlendFunc blend;
        eng::Shader shader = eng::Shader::TextureColor;
        uint32_t count = 0;
    };
    std::vector<Event> events;
    bool drawsPixels() const override { return false; }

protected:
    void sync() {
        Event e;
        e.sync = true;
        events.push_back(e);
    }
    bool backendCreateTexture(uint32_t, int, int, const uint8_t*) override { return true; }
    void backendUpdateTexture(uint32_t, int, int, int, int, const uint8_t*) override { sync(); }
    void backendDestroyTexture(uint32_t) override {}
    bool backendCreateTarget(uint32_t, uint32_t, int, int) override { return true; }
    void backendDestroyTarget(uint32_t) override {}
    bool backendReadTarget(uint32_t, int, int, uint8_t*) override {
        sync();
        return true;
    }
    bool backendReadFrame(int, int, uint8_t*) override { return true; }
    void backendBegin() override { sync(); }
    void backendEnd() override { sync(); }
    void backendBindTarget(uint32_t, eng::Size, int, int, std::optional<eng::Color4F>) override { sync(); }
    void backendScissor(int, int, int, int) override { sync(); }
    void backendDraw(const DrawCmd* cmds, size_t n, const eng::Quad*, size_t) override {
        for (size_t i = 0; i < n; ++i) {
            Event e;
            e.texture = cmds[i].textureSlot;
            e.blend = cmds[i].blend;
            e.shader = cmds[i].shader;
            e.count = cmds[i].count;
            events.push_back(e);
        }
    }
    void backendContextLost() override {}
};

struct FrameCost {
    int draws = 0;
    int changes = 0;  // texture, blend or shader changes between consecutive draws
    int stops = 0;    // draws that follow a stop point or a full batch
    int wasted = 0;   // draws that could have joined the one before
    uint32_t quads = 0;
};

FrameCost walk(const std::vector<SubmissionLog::Event>& events) {
    FrameCost c;
    const SubmissionLog::Event* prev = nullptr;
    bool stopped = true;
    for (const auto& e : events) {
        if (e.sync) {
            stopped = true;
            continue;
        }
        ++c.draws;
        c.quads += e.count;
        if (prev && !stopped && prev->count < eng::kMaxQuadsPerDraw) {
            if (e.texture != prev->texture || e.blend != prev->blend || e.shader != prev->shader)
                ++c.changes;
            else
                ++c.wasted;
        } else {
            ++c.stops;
        }
        prev = &e;
        stopped = false;
    }
    return c;
}

}  // namespace

TEST(DrawBatching, EveryScreenDrawsOncePerStateChange) {
    SubmissionLog log;  // outlives the harness, which tears the scene down on it
    Harness h;
    eng::TextureCache::instance().setRenderer(&log);  // textures are made on it
    h.director().setRenderer(&log);
    My_ScreenSize = eng::Size(768, 1024);
    int screens = 0;
    for (const salon::testing::ScreenRoad& road : salon::testing::screenRoads()) {
        SCOPED_TRACE(road.name);
        eng::Scene* scene = road.make();
        if (!scene) continue;
        ++screens;
        const eng::RefPtr<eng::Scene> shown(scene);
        h.director().replaceScene(scene);
        h.frames(2);
        std::mt19937 rng(5);
        std::vector<FrameCost> costs;
        for (int f = 0; f < 360; ++f) {
            if (f % 45 == 44) {
                // A tap on one of the screen's own nodes: bursts, tools, page turns.
                std::vector<eng::Vec2> spots;
                if (eng::Scene* s = h.director().runningScene())
                    s->forEachDescendant([&](eng::Node* n) {
                        const eng::Size sz = n->contentSize();
                        if (n->isVisible() && sz.width > 0 && sz.width < 700)
                            spots.push_back(n->convertToWorldSpace({sz.width / 2, sz.height / 2}));
                    });
                if (!spots.empty()) {
                    const eng::Vec2 p = spots[rng() % spots.size()];
                    const eng::Vec2 v = h.director().designToView(p);
                    h.director().queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchBegan, 1, {v.x, v.y}));
                    h.director().queueInput(eng::InputEvent::touch(eng::InputEvent::Kind::TouchEnded, 1, {v.x, v.y}));
                }
            }
            log.events.clear();
            h.frames(1);
            const FrameCost c = walk(log.events);
            // Figures only while the screen is on show (the splash leaves by itself).
            if (h.director().runningScene() == shown.get()) costs.push_back(c);
            ASSERT_EQ(c.wasted, 0) << "frame " << f << ": " << c.draws << " draws for " << c.changes
                                   << " state changes and " << c.stops << " stops";
            ASSERT_LE(c.draws, c.changes + c.stops);
        }
        if (costs.empty()) continue;
        auto median = [&](int FrameCost::*field) {
            std::vector<int> v;
            for (const FrameCost& c : costs) v.push_back(c.*field);
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        int most = 0;
        for (const FrameCost& c : costs) most = std::max(most, c.draws);
        std::printf("[ draws ] %-22s median %d draws a frame (%d state changes, %d stops), at most %d, over %zu frames\n",
                    road.name, median(&FrameCost::draws), median(&FrameCost::changes), median(&FrameCost::stops), most,
                    costs.size());
    }
    EXPECT_GE(screens, 1);
    h.director().reset();
}
