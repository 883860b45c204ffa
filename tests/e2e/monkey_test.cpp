// The whole game under random play: launched through the host entry points (the factory,
// the first surface), then seeded random taps (on the scene's own nodes and anywhere),
// drags, two-finger touches and Back presses, with the graphics context lost and the
// surface created again every few thousand frames, and the process "restarted" (shut
// down, launched again) now and then and at dead ends. Fails on a crash or a sanitizer
// report (the suite also runs under ASan + LSan + UBSan), and on memory or engine objects
// not coming back:
// - at every restart, the engine's counts (Ref objects, textures and their bytes, timers,
//   updates, actions) are back where they were before the first launch;
// - the heap in use at the restarts after warm-up (every button of every screen pressed
//   once, then a quarter of the frames) exceeds the highest of warm-up by less than 2 MB;
// - every screen, left for an empty scene, gives back every object it made, visit after
//   visit (counts equal to those after the first visit).
//
// SALON_SOAK_FRAMES sets the number of frames of the null-renderer run (default 20,000;
// scripts/soak runs 216,000, an hour of game time).
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "AppDelegate.h"
#include "GameGlobals.h"
#include "engine/application.h"
#include "engine/particles.h"
#include "engine/random.h"
#include "engine/ref.h"
#include "engine/texture.h"
#include "harness.h"
#include "screens.h"

using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

constexpr float kDt = 1.0f / 60;
constexpr long kMaxHeapGrowth = 2 << 20;

// Engine objects alive now.
struct Counts {
    size_t refs = 0, textures = 0, textureBytes = 0, timers = 0, updates = 0, actions = 0;
    bool operator==(const Counts& o) const {
        return refs == o.refs && textures == o.textures && textureBytes == o.textureBytes && timers == o.timers &&
               updates == o.updates && actions == o.actions;
    }
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{refs " << c.refs << ", textures " << c.textures << " (" << c.textureBytes << " bytes), timers "
              << c.timers << ", updates " << c.updates << ", actions " << c.actions << "}";
}

Counts countsNow(Harness& h) {
    eng::Director& d = h.director();
    const eng::Renderer* r = h.host().renderer();  // none once the host is down
    return {eng::Ref::liveCount(), r ? r->textureCount() : 0, r ? r->textureBytes() : 0, d.scheduler().timerCount(),
            d.scheduler().updateCount(), d.actionManager().total()};
}

#if defined(__SANITIZE_ADDRESS__)
#define MONKEY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MONKEY_ASAN 1
#endif
#endif
#ifdef MONKEY_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the program holds on the heap now (freed memory not counted, whatever the
// allocator keeps for reuse), from the sanitizer's allocator when it runs.
size_t heapInUse() {
#ifdef MONKEY_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// Anonymous resident memory (heap, not mapped font or library files), in kB; reported.
long anonRssKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    return -1;
}

// The middles of the visible nodes of a scene, smaller than the playfield: where its
// buttons, tools and tiles are.
std::vector<eng::Vec2> targets(eng::Scene* s) {
    std::vector<eng::Vec2> spots;
    if (!s) return spots;
    s->forEachDescendant([&](eng::Node* n) {
        const eng::Size c = n->contentSize();
        if (c.width <= 0 || c.height <= 0 || c.width >= 700) return;
        for (const eng::Node* a = n; a; a = a->parent())
            if (!a->isVisible()) return;
        spots.push_back(n->convertToWorldSpace({c.width / 2, c.height / 2}));
    });
    return spots;
}

// Seeded random input through the host entry points, one decision at a time.
class Monkey {
public:
    Monkey(Harness& h, uint32_t seed) : h_(h), rng_(seed) {}

    // Issues this frame's events (queued for the next step).
    void frame() {
        if (--wait_ > 0) return;
        if (dragLeft_ > 0) {
            const float t = 1.0f - float(--dragLeft_) / dragFrames_;
            const eng::Vec2 p = from_ + (to_ - from_) * t;
            touch(Kind::TouchMoved, 1, p);
            if (twoFingers_) touch(Kind::TouchMoved, 2, p2_);
            if (dragLeft_ == 0) {
                touch(Kind::TouchEnded, 1, to_);
                if (twoFingers_) touch(Kind::TouchEnded, 2, p2_);
                wait_ = pick(1, 20);
            } else {
                wait_ = 1;
            }
            return;
        }
        const int roll = pick(0, 99);
        if (roll < 40) {
            tap(target());
        } else if (roll < 55) {
            tap(anywhere());
        } else if (roll < 75) {
            startDrag(roll < 70 ? target() : anywhere(), anywhere(), false);
        } else if (roll < 80) {
            startDrag(target(), anywhere(), true);
        } else if (roll < 85) {
            h_.host().input(eng::InputEvent::back());
            ++backs;
        } else {
            wait_ = pick(30, 240);  // let animations and timers run out
            return;
        }
        wait_ = pick(1, 30);
    }

    int taps = 0, drags = 0, backs = 0;

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    eng::Vec2 anywhere() { return {float(pick(-20, 788)), float(pick(-20, 1044))}; }
    eng::Vec2 target() {
        const std::vector<eng::Vec2> spots = targets(h_.director().runningScene());
        if (spots.empty()) return anywhere();
        return spots[size_t(pick(0, int(spots.size()) - 1))];
    }
    void touch(eng::InputEvent::Kind kind, int id, eng::Vec2 design) {
        h_.host().input(eng::InputEvent::touch(kind, id, h_.director().designToView(design)));
    }
    void tap(eng::Vec2 p) {
        touch(Kind::TouchBegan, 1, p);
        touch(Kind::TouchEnded, 1, p);  // the same frame: a quick tap
        ++taps;
    }
    void startDrag(eng::Vec2 from, eng::Vec2 to, bool twoFingers) {
        from_ = from;
        to_ = to;
        twoFingers_ = twoFingers;
        p2_ = anywhere();
        dragFrames_ = dragLeft_ = pick(4, 40);
        touch(Kind::TouchBegan, 1, from);
        if (twoFingers) touch(Kind::TouchBegan, 2, p2_);
        ++drags;
    }

    using Kind = eng::InputEvent::Kind;
    Harness& h_;
    std::mt19937 rng_;
    int wait_ = 1;
    int dragLeft_ = 0, dragFrames_ = 1;
    bool twoFingers_ = false;
    eng::Vec2 from_, to_, p2_;
};

// The game launched as a host launches it, torn down at the end.
class Game {
public:
    explicit Game(HarnessOptions o) : h(o) {
        resetGameGlobals();
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        eng::ParticleSystem::clearCache();
        eng::TextureCache::instance().clear();
        eng::drainAutoreleasePool();
        before = countsNow(h);
        launch();
    }
    // The first surface of a new process: a new host that starts from the initial globals
    // and reads the settings the last one wrote.
    void launch() {
        h.restart();
        resetGameGlobals();
        h.launch(AppDelegate::factory());
    }
    ~Game() {
        shutdown();
        resetGameGlobals();
        eng::logSetConsoleLevel(eng::LogLevel::Debug);
    }
    // Ends the game and drops what the engine caches; then every count is as before.
    // The renderer's textures are counted while it lives: the scenes and caches go first,
    // then the host's teardown takes the rest.
    Counts shutdown() {
        if (!h.host().renderer()) return countsNow(h);  // already down
        h.director().reset();
        eng::drainAutoreleasePool();
        eng::ParticleSystem::clearCache();
        eng::TextureCache::instance().clear();
        eng::drainAutoreleasePool();
        const Counts drawn = countsNow(h);
        h.host().shutdown();
        eng::drainAutoreleasePool();
        Counts c = countsNow(h);
        c.textures = drawn.textures;
        c.textureBytes = drawn.textureBytes;
        return c;
    }

    Harness h;
    Counts before;
};

struct SoakReport {
    int frames = 0, losses = 0, changes = 0, restarts = 0, warmScreens = 0, warmPresses = 0;
    std::map<std::string, int> visits;  // scene changes into each screen
    // Heap in use with the game shut down (no scene, caches kept): the highest during
    // warm-up and the highest later.
    size_t heapWarm = 0, heapLater = 0;
    long anonFirstKb = 0, anonLastKb = 0;  // resident anonymous memory, start and end
};

// A scene shown this long without a change counts as a dead end (a road that is not
// built yet leaves the game on a screen whose input is off): the host then ends the
// process and starts it again. It also does so now and then in any case.
constexpr int kStuckFrames = 3600;
constexpr int kRestartEvery = 6000;

// Before memory is watched, every screen that exists is shown (with a lost context in the
// middle) and each of its buttons
// (every node it shows, up to kMaxTargets) is pressed once on a fresh copy of the screen,
// 4 s after it opened; then the game is shut down. What the game loads once (pictures'
// sizes, property lists, particle settings, the font faces of every script) is then in
// memory. `thorough` false: one visit of each screen only.
constexpr size_t kMaxTargets = 80;
std::pair<int, int> warmUp(Game& g, bool thorough) {
    int presses = 0, screens = 0;
    for (const salon::testing::ScreenRoad& road : salon::testing::screenRoads()) {
        eng::Scene* scene = road.make();
        if (!scene) continue;
        ++screens;
        g.h.director().replaceScene(scene);
        g.h.seconds(2);
        // The surface is created again on every screen: its textures and targets come back.
        g.h.loseContext();
        g.h.seconds(2);
        if (!thorough) continue;
        std::vector<eng::Vec2> spots = targets(g.h.director().runningScene());
        if (spots.size() > kMaxTargets) spots.resize(kMaxTargets);
        for (const eng::Vec2 p : spots) {
            if (eng::Scene* again = road.make()) g.h.director().replaceScene(again);
            g.h.seconds(4);
            g.h.tap(p);
            g.h.seconds(1);
            ++presses;
        }
    }
    const Counts c = g.shutdown();
    EXPECT_EQ(c, g.before) << "objects outlive the game after the warm-up";
    return {screens, presses};
}

// Plays `frames` frames with a lost context every `lossEvery`. After every restart the
// engine's counts are back to their baseline.
SoakReport soak(Game& g, int frames, uint32_t seed, int lossEvery, bool thoroughWarmUp) {
    SoakReport r;
    const int warmFrames = std::max(frames / 4, 3000);
    r.anonFirstKb = anonRssKb();
    std::tie(r.warmScreens, r.warmPresses) = warmUp(g, thoroughWarmUp);
    r.heapWarm = heapInUse();
    g.launch();
    Monkey monkey(g.h, seed);
    const eng::Scene* last = nullptr;
    int sinceChange = 0;
    // Ends the game, checks what is left and starts it again.
    auto restart = [&](int f) {
        const Counts c = g.shutdown();
        EXPECT_EQ(c, g.before) << "objects outlive the game at restart " << r.restarts;
        size_t& heap = f <= warmFrames ? r.heapWarm : r.heapLater;
        heap = std::max(heap, heapInUse());
        g.launch();
        ++r.restarts;
        last = nullptr;  // the new process's first scene may sit where the last one was
        sinceChange = 0;
    };
    for (int f = 1; f <= frames; ++f) {
        monkey.frame();
        g.h.host().frame(kDt);
        if (const eng::Scene* now = g.h.director().runningScene(); now != last) {
            last = now;
            sinceChange = 0;
            ++r.changes;
            ++r.visits[salon::testing::screenOf(g.h.director().currentScene())];
        } else if (++sinceChange >= kStuckFrames || f % kRestartEvery == 0) {
            restart(f);
        }
        if (f % lossEvery == 0) {
            g.h.loseContext();
            ++r.losses;
        }
        if (f % 500 == 0) {
            // The log capture and the recording audio keep everything: they would grow.
            g.h.log().clear();
            g.h.audio().clear();
        }
        if (::testing::Test::HasFatalFailure()) break;
    }
    restart(frames + 1);
    r.anonLastKb = anonRssKb();
    r.frames = frames;
    std::printf("[ soak  ] warm-up: %d screens shown (a lost context on each), %d buttons pressed\n", r.warmScreens,
                r.warmPresses);
    std::printf(
        "[ soak  ] %d frames, %d taps, %d drags, %d Back presses, %d lost contexts, %d scene changes, %d restarts\n",
        frames, monkey.taps, monkey.drags, monkey.backs, r.losses, r.changes, r.restarts);
    for (const auto& [screen, n] : r.visits) std::printf("[ soak  ]   %-20s %d\n", screen.c_str(), n);
    if (r.heapLater > 0)
        std::printf("[ soak  ] heap in use between launches: %zu kB after warm-up, at most %zu kB later (%+ld kB)\n",
                    r.heapWarm / 1024, r.heapLater / 1024, (long(r.heapLater) - long(r.heapWarm)) / 1024);
    std::printf("[ soak  ] resident anonymous memory: %ld kB at the start, %ld kB at the end\n", r.anonFirstKb,
                r.anonLastKb);
    return r;
}

// SALON_SOAK_SEED replaces the seed of the random play.
uint32_t seed(uint32_t fallback) {
    const char* v = std::getenv("SALON_SOAK_SEED");
    return v && *v ? uint32_t(std::strtoul(v, nullptr, 10)) : fallback;
}

int soakFrames() {
    const char* v = std::getenv("SALON_SOAK_FRAMES");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 20000;
}

void expectSoakHealthy(const SoakReport& r) {
    // The play went past the first screens.
    EXPECT_GE(r.visits.size(), 3u) << "the random play never left the first screens";
    EXPECT_LT(long(r.heapLater) - long(r.heapWarm), kMaxHeapGrowth) << "the heap grew after warm-up";
}

}  // namespace

TEST(Monkey, RandomPlayOnTheNullRenderer) {
    Game g(HarnessOptions{});
    const SoakReport r = soak(g, soakFrames(), seed(20240611), 3000, true);
    expectSoakHealthy(r);
}

TEST(Monkey, RandomPlayOnGles2) {
    Game g(HarnessOptions{768, 1024, 7, /*gl=*/true});
    ASSERT_TRUE(g.h.hasGl()) << "no EGL/GLES2 context";
    const SoakReport r = soak(g, 2400, seed(7), 700, false);
    EXPECT_GE(r.losses, 3);
}

// Each screen, entered and then replaced by an empty scene, gives back every object it
// made: the counts after each later visit equal those after the first (which fills the
// engine's caches), and the renderer's textures come back to the same number and bytes.
// Three visits on the null renderer, two on GLES2.
TEST(Monkey, EveryScreenGivesBackWhatItMade) {
    for (const bool gl : {false, true}) {
        Game g(HarnessOptions{768, 1024, 3, gl});
        if (gl) {
            ASSERT_TRUE(g.h.hasGl()) << "no EGL/GLES2 context";
        }
        g.h.seconds(0.1);
        int screens = 0;
        for (const salon::testing::ScreenRoad& road : salon::testing::screenRoads()) {
            SCOPED_TRACE(std::string(road.name) + (gl ? " on GLES2" : " on the null renderer"));
            Counts first;
            for (int visit = 0; visit < (gl ? 2 : 3); ++visit) {
                eng::random::seed(99);
                std::mt19937 rng(99);
                eng::Scene* scene = road.make();
                if (!scene) break;  // not built yet
                if (visit == 0) ++screens;
                g.h.director().replaceScene(scene);
                // A little play: the same taps on every visit.
                g.h.seconds(2.2);
                for (int i = 0; i < 5; ++i) {
                    g.h.tap({float(rng() % 768), float(rng() % 1024)});
                    g.h.seconds(0.3);
                }
                g.h.director().replaceScene(eng::Scene::create());
                g.h.frames(3);
                eng::drainAutoreleasePool();
                eng::TextureCache::instance().removeUnused();
                eng::ParticleSystem::clearCache();
                const Counts now = countsNow(g.h);
                if (visit == 0)
                    first = now;
                else
                    EXPECT_EQ(now, first) << "visit " << visit;
            }
        }
        EXPECT_GE(screens, 1);
        std::printf("[ leaks ] %d screens visited %d times each (%s)\n", screens, gl ? 2 : 3, gl ? "GLES2" : "null renderer");
    }
}
