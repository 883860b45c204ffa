// The engine demo: sprites turning, scaling and fading, timers and touch, on a plain
// background with a caption-less layout. It exists to show the engine works where the
// game's screens are not built; it is not the game.
#include <cmath>

#include "content.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/sprite.h"

namespace salon::player {
namespace {

class DemoLayer final : public eng::Layer {
public:
    bool init() override {
        if (!Layer::init()) return false;
        setTouchEnabled(true);
        // Whatever pictures the pack has: the demo only needs a few.
        const char* pictures[] = {"Play.png", "soundon.png", "micon.png", "Multi.png", "tree.png"};
        for (int i = 0; i < 40; ++i) {
            eng::Sprite* s = eng::Sprite::create(pictures[i % 5]);
            s->setPosition(60.0f + (i % 8) * 92.0f, 120.0f + (i / 8) * 180.0f);
            addChild(s, i % 3);
            sprites_.push_back(s);
        }
        scheduleUpdate();
        schedule("report", 2.0f, [] { ENG_LOGI("demo: frame %llu", static_cast<unsigned long long>(eng::Director::instance().frameCount())); });
        return true;
    }
    void update(float dt) override {
        t_ += dt;
        for (size_t i = 0; i < sprites_.size(); ++i) {
            eng::Sprite* s = sprites_[i];
            s->setRotation(static_cast<float>(std::fmod(t_ * 40.0 * ((i % 2) ? 1 : -1), 360.0)));
            s->setScale(0.6f + 0.25f * static_cast<float>(std::sin(t_ * 2 + i)));
            s->setOpacity(static_cast<uint8_t>(160 + 95 * std::sin(t_ + i * 0.3)));
        }
    }
    void onTouchesBegan(const std::vector<eng::Touch>& t) override {
        // A tap pulls the nearest sprite to the finger.
        eng::Sprite* best = nullptr;
        float bestD = 1e9f;
        for (eng::Sprite* s : sprites_)
            if (float d = s->position().distance(t[0].location); d < bestD) {
                bestD = d;
                best = s;
            }
        if (best) best->setPosition(t[0].location);
    }

private:
    ENG_CREATE_FRIEND;
    DemoLayer() = default;
    std::vector<eng::Sprite*> sprites_;
    double t_ = 0;
};

}  // namespace

void runDemoScene() {
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(eng::create<DemoLayer>());
    eng::Director::instance().runWithScene(scene);
}

}  // namespace salon::player
