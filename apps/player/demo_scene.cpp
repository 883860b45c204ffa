// The engine demo: everything drawn here is made in code, so it shows the engine's
// facilities on a fresh build with no asset pack: pictures made from pixels, transforms
// and actions, labels in several scripts, a nine-slice box, a render target painted and
// erased, a particle system and touch. It is a demo of the engine, not the game.
#include <cmath>

#include "content.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/label.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/particles.h"
#include "engine/plist.h"
#include "engine/render_texture.h"
#include "engine/sprite.h"

namespace salon::player {
namespace {

// A filled disc (or ring) of `c`, with a soft edge.
eng::Image disc(int size, eng::Color3B c, bool ring) {
    eng::Image img;
    img.width = img.height = size;
    img.rgba.resize(static_cast<size_t>(size) * size * 4);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances are taken from pixel centres, hence the 0.5; this keeps the disc
            // symmetrical for even and odd sizes.
            const float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            // Opacity falls from 1 to 0 over the last unit before the rim: with size 96, r is 48,
            // so d = 47.5 gives 0.5.
            float a = std::clamp(r - d, 0.0f, 1.0f);
            // The hole gets the same one-unit soft edge. With r = 48 it is clear up to 28.8 and
            // reaches full opacity at 29.8.
            if (ring) a *= std::clamp(d - r * 0.6f, 0.0f, 1.0f);
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = c.r;
            // Green rises from 60 % in row 0 to almost 100 % in the last row, which shades the
            // disc: 120 becomes 72 in row 0.
            p[1] = static_cast<uint8_t>(c.g * (0.6f + 0.4f * y / size));
            p[2] = c.b;
            p[3] = static_cast<uint8_t>(a * 255);
        }
    return img;
}

// A rounded box for the nine-slice demo.
eng::Image roundBox(int size) {
    eng::Image img;
    img.width = img.height = size;
    img.rgba.resize(static_cast<size_t>(size) * size * 4);
    const float k = size / 4.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // dx and dy measure how far the pixel lies outside the inner square that is k in from
            // each side; inside it both are 0. With size 48, k is 12, and x = 0 gives 11.5.
            const float dx = std::max({k - x - 0.5f, x + 0.5f - (size - k), 0.0f});
            const float dy = std::max({k - y - 0.5f, y + 0.5f - (size - k), 0.0f});
            // Rounds the corners by the distance to that square: pixel (0, 0) is about 16.3 away,
            // beyond 12, so it is clear, while the middle of a side is 11.5 away and gets 0.5.
            const float a = std::clamp(k - std::hypot(dx, dy), 0.0f, 1.0f);
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = 250;
            p[1] = 240;
            p[2] = 255;
            p[3] = static_cast<uint8_t>(a * 230);
        }
    return img;
}

// The text is parsed only when the layer is set up, so a mistake in it shows at run time. The
// variances spread values to both sides: lifetimes run from 0.8 to 1.6 s, angles from 30 to 150
// and speeds from 120 to 200.
const char* kSparkle = R"(<plist version="1.0"><dict>
<key>maxParticles</key><real>120</real><key>particleLifespan</key><real>1.2</real>
<key>particleLifespanVariance</key><real>0.4</real><key>angle</key><real>90</real>
<key>angleVariance</key><real>60</real><key>speed</key><real>160</real><key>speedVariance</key><real>40</real>
<key>gravityy</key><real>-120</real><key>startParticleSize</key><real>26</real>
<key>finishParticleSize</key><real>4</real><key>startColorRed</key><real>1</real>
<key>startColorGreen</key><real>0.5</real><key>startColorBlue</key><real>0.8</real>
<key>startColorAlpha</key><real>1</real><key>finishColorAlpha</key><real>0</real>
<key>blendFuncSource</key><integer>1</integer><key>blendFuncDestination</key><integer>1</integer>
<key>duration</key><real>-1</real></dict></plist>)";

// init builds the whole picture once; afterwards the actions and the particle system animate it,
// and touches change only the canvas. The canvas and the brush are kept as members because paint
// needs them after init has returned.
class DemoLayer final : public eng::Layer {
public:
    bool init() override {
        if (!Layer::init()) return false;
        setTouchEnabled(true);
        eng::Texture* pink = eng::Texture::fromImage(disc(96, {255, 120, 190}, false), "demo-disc");
        eng::Texture* ring = eng::Texture::fromImage(disc(96, {120, 200, 255}, true), "demo-ring");

        // Background band and a nine-slice card.
        eng::NineSlice* card = eng::NineSlice::createWithTexture(eng::Texture::fromImage(roundBox(48), "demo-box"),
                                                                 {16, 16, 16, 16});
        // The box's rounding is 12 pixels, within its 16-pixel corner pieces, so stretching it to
        // 700 by 300 leaves the corners in shape.
        card->setContentSize({700, 300});
        card->setPosition(384, 820);
        card->setColor({255, 230, 245});
        addChild(card, -1);

        const char* words[] = {"Engine demo", "Français", "العربية", "日本語", "हिन्दी", "Ελληνικά"};
        // The bound is written by hand and must follow the number of words.
        for (int i = 0; i < 6; ++i) {
            eng::Label* l = eng::Label::create(words[i], i == 0 ? "Arial Bold" : "Arial", i == 0 ? 48.0f : 34.0f);
            l->setColor(i == 0 ? eng::Color3B{200, 40, 120} : eng::Color3B{60, 60, 90});
            // Word 0 is the centred title; the others fill rows of three. Word 4 gives column 0
            // and row 1, so it lands at (150, 760).
            l->setPosition(i == 0 ? 384.0f : 150.0f + ((i - 1) % 3) * 235.0f, i == 0 ? 910.0f : 820.0f - ((i - 1) / 3) * 60.0f);
            addChild(l, 1);
        }

        // Sprites with actions: spin, pulse, orbit, fade.
        for (int i = 0; i < 8; ++i) {
            eng::Sprite* s = eng::Sprite::createWithTexture(i % 2 ? ring : pink);
            s->setPosition(90.0f + i * 84.0f, 520.0f);
            s->setScale(0.7f);
            addChild(s);
            // The delay is inside the repeated sequence, so it counts in every round: sprite 0
            // takes 2.6 s and sprite 7 takes 3.3 s, and they drift out of step. Each round ends at
            // scale 0.7 and opacity 255, and the jump lands where it began, so rounds join without
            // a visible break.
            s->runAction(eng::RepeatForever::create(eng::Sequence::create(
                {eng::DelayTime::create(0.1f * i), eng::EaseBackOut::create(eng::ScaleTo::create(0.5f, 1.0f)),
                 eng::JumpBy::create(0.8f, {0, 0}, 60, 1), eng::ScaleTo::create(0.5f, 0.7f),
                 eng::FadeTo::create(0.4f, 120), eng::FadeTo::create(0.4f, 255)})));
        }

        // A render target painted with discs, then erased along a line with (0, 0) dots.
        canvas_ = eng::RenderTexture::create(300, 200);
        canvas_->setPosition(384, 300);
        addChild(canvas_);
        // Neither sprite is added to the scene; they appear only where visitInto draws them, at
        // positions in the canvas's own coordinates.
        eng::Sprite* brush = eng::Sprite::createWithTexture(pink);
        eng::Sprite* eraser = eng::Sprite::createWithTexture(ring);
        eraser->setBlendFunc(eng::BlendFunc::erase());
        eraser->setScale(0.3f);
        canvas_->beginWithClear({0.2f, 0.1f, 0.3f, 1});
        for (int i = 0; i < 12; ++i) {
            // The centres run from x = 25 to 278 and stay between y = 40 and 160, inside the 300
            // by 200 canvas.
            brush->setPosition(25.0f + i * 23.0f, 100 + 60 * std::sin(i * 0.8f));
            canvas_->visitInto(brush);
        }
        // Steps of 2 are much smaller than the eraser's dot, so the dots merge into one slanting
        // stroke.
        for (int x = 0; x < 300; x += 2) {
            eraser->setPosition(static_cast<float>(x), 40 + x / 4.0f);
            canvas_->visitInto(eraser);
        }
        canvas_->end();
        brush->retain();  // keep the brush for taps on the canvas
        brush_ = brush;

        // Each stage may yield nothing; the demo then simply runs without particles.
        if (auto cfg = eng::plist::parseDict(kSparkle, "demo particles"))
            if (auto pc = eng::particles::parseConfig(*cfg, "demo particles"))
                if (eng::ParticleSystem* ps = eng::ParticleSystem::createWithConfig(*pc, pink)) {
                    // Only the first leg starts here. Later rounds travel between (650, 160) and
                    // (120, 160), 1.5 s each way.
                    ps->setPosition(384, 120);
                    addChild(ps, 2);
                    ps->runAction(eng::RepeatForever::create(eng::Sequence::create(
                        {eng::MoveTo::create(1.5f, {650, 160}), eng::MoveTo::create(1.5f, {120, 160})})));
                }
        schedule("report", 2.0f, [] {
            eng::Director& d = eng::Director::instance();
            ENG_LOGI("demo: frame %llu", static_cast<unsigned long long>(d.frameCount()));
        });
        return true;
    }
    ~DemoLayer() override {
        // brush_ is still null when init stopped early, hence the test; otherwise this balances
        // the retain in init.
        if (brush_) brush_->release();
    }
    // Only the first touch of the set paints, and the list must not be empty.
    void onTouchesBegan(const std::vector<eng::Touch>& t) override { paint(t[0].location); }
    void onTouchesMoved(const std::vector<eng::Touch>& t) override { paint(t[0].location); }

private:
    ENG_CREATE_FRIEND;
    DemoLayer() = default;
    // Stamps the brush at a touch point given in world coordinates, at a smaller scale than the
    // discs painted by init.
    void paint(eng::Vec2 at) {
        // Touches on the canvas paint into it.
        const eng::Vec2 local = canvas_->convertToNodeSpace(at);
        // The rectangle repeats the size passed to RenderTexture::create, so both must change
        // together.
        if (!eng::Rect(0, 0, 300, 200).containsPoint(local)) return;
        brush_->setPosition(local);
        brush_->setScale(0.4f);
        // Unlike beginWithClear in init, this keeps what is already painted, so strokes add up.
        canvas_->begin();
        canvas_->visitInto(brush_);
        canvas_->end();
    }
    eng::RenderTexture* canvas_ = nullptr;
    eng::Sprite* brush_ = nullptr;
};

}  // namespace

void runDemoScene() {
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(eng::create<DemoLayer>());
    eng::Director::instance().setClearColor({0.95f, 0.88f, 0.93f, 1});
    eng::Director::instance().runWithScene(scene);
}

}  // namespace salon::player
