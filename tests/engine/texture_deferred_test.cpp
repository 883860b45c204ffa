// Deferred pictures: asked for, a picture is only sized and placed; prepare() reads the
// waiting ones within its budget in the order asked for, a draw reads one at once, and
// what the scene took ends up exactly as a picture read when asked. Pictures that nobody
// holds any more are never read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "harness.h"

using namespace eng;
using salon::testing::Harness;

namespace {

// A w x h picture, opaque red; `border` pixels around it transparent.
Image picture(int w, int h, int border) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    for (int y = border; y < h - border; ++y)
        for (int x = border; x < w - border; ++x) {
            uint8_t* p = &img.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = 255;
            p[3] = 255;
        }
    return img;
}

struct Pic {
    const char* name;
    int w, h, border;
};
// Shared and own, opaque and not, with and without a coverage.
const Pic kPics[] = {
    {"small.png", 16, 16, 0}, {"edged.png", 40, 20, 4}, {"big.png", 300, 300, 40}, {"strip.png", 300, 40, 0}};

// What drawing reads of a texture.
struct Facts {
    int w, h;
    bool shared, opaque;
    float u0, v0, u1, v1;
    std::vector<int> boxes;  // every coverage box's corners, solid ones first
    bool operator==(const Facts& o) const {
        return w == o.w && h == o.h && shared == o.shared && opaque == o.opaque && u0 == o.u0 && v0 == o.v0 &&
               u1 == o.u1 && v1 == o.v1 && boxes == o.boxes;
    }
};

Facts facts(const Texture& t) {
    Facts f{t.width(), t.height(), t.shared(), t.opaque(), t.u0(), t.v0(), t.u1(), t.v1(), {}};
    if (const Coverage* c = t.coverage()) {
        for (const auto* list : {&c->solid, &c->boxes})
            for (const Coverage::Box& b : *list) f.boxes.insert(f.boxes.end(), {b.x0, b.y0, b.x1, b.y1});
        f.boxes.push_back(-1);
    }
    return f;
}

class DeferredPictures : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = h.dataDir() + "/pics";
        std::filesystem::create_directories(dir);
        for (const Pic& p : kPics) ASSERT_TRUE(image::savePng(picture(p.w, p.h, p.border), dir + "/" + p.name));
        dir_ = dir;
        assets::setRoots({dir});
        h.frames(1);  // launches the harness's application: the cache has its renderer
        cache().clear();
    }
    void TearDown() override {
        cache().setDeferred(false);
        cache().clear();
    }
    static TextureCache& cache() { return TextureCache::instance(); }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }

    Harness h;
    std::string dir_;
};

TEST_F(DeferredPictures, PreparedOverSeveralCallsInTheOrderAskedAndEqualToPicturesReadAtOnce) {
    std::vector<Facts> atOnce;
    for (const Pic& p : kPics) {
        Texture* t = cache().get(p.name);
        ASSERT_NE(t, nullptr) << p.name;
        atOnce.push_back(facts(*t));
    }
    ASSERT_TRUE(atOnce[0].opaque && atOnce[0].shared);
    ASSERT_FALSE(atOnce[2].boxes.empty());  // the big one has a coverage
    cache().clear();

    cache().setDeferred(true);
    Scene* scene = Scene::create();
    std::vector<Sprite*> sprites;
    for (const Pic& p : kPics) {
        sprites.push_back(Sprite::create(p.name));
        ASSERT_NE(sprites.back(), nullptr) << p.name;
        scene->addChild(sprites.back());
        const Texture& t = *sprites.back()->texture();
        EXPECT_FALSE(t.prepared()) << p.name;
        // Size and place are known before the pixels.
        EXPECT_EQ(t.width(), p.w);
        EXPECT_EQ(t.height(), p.h);
        EXPECT_EQ(t.shared(), atOnce[&p - kPics].shared);
        EXPECT_EQ(t.u1(), atOnce[&p - kPics].u1);
    }
    EXPECT_EQ(cache().waiting(), std::size(kPics));

    // A zero budget reads one picture per call, in the order they were asked for.
    for (size_t i = 0; i < std::size(kPics); ++i) {
        EXPECT_EQ(cache().prepare(0), std::size(kPics) - i - 1);
        for (size_t j = 0; j < std::size(kPics); ++j)
            EXPECT_EQ(sprites[j]->texture()->prepared(), j <= i) << "after call " << i << ", picture " << j;
    }
    for (size_t i = 0; i < std::size(kPics); ++i) {
        // The scene's sprite has the cache's texture: the one asked for again.
        EXPECT_EQ(cache().get(kPics[i].name), sprites[i]->texture());
        EXPECT_TRUE(facts(*sprites[i]->texture()) == atOnce[i]) << kPics[i].name;
        EXPECT_TRUE(h.renderer().isValid(sprites[i]->texture()->id())) << kPics[i].name;
    }
    // A generous budget reads everything in one call; a byte budget stops after the
    // picture that reaches it.
    cache().clear();
    for (const Pic& p : kPics) scene->addChild(Sprite::create(p.name));
    EXPECT_EQ(cache().prepare(60.0), 0u);
    cache().clear();
    for (const Pic& p : kPics) scene->addChild(Sprite::create(p.name));
    EXPECT_EQ(cache().prepare(60.0, 16 * 16 * 4 + 1), std::size(kPics) - 2) << "16 x 16, then 40 x 20";
    EXPECT_EQ(cache().prepare(60.0, 1), std::size(kPics) - 3);
}

TEST_F(DeferredPictures, TheFirstDrawReadsAWaitingPictureAndTheFrameMatches) {
    auto drawScene = [&] {
        Scene* scene = Scene::create();
        for (const Pic& p : kPics) {
            Sprite* s = Sprite::create(p.name);
            s->setPosition(150, 150);
            scene->addChild(s);
        }
        if (Director::instance().runningScene())
            Director::instance().replaceScene(scene);
        else
            h.run(scene);
        h.frames(1);
        return scene;
    };
    drawScene();
    const RenderStats atOnce = h.renderer().stats();
    cache().clear();

    cache().setDeferred(true);
    Scene* scene = drawScene();
    for (Node* n : scene->children()) EXPECT_TRUE(static_cast<Sprite*>(n)->texture()->prepared());
    const RenderStats deferred = h.renderer().stats();
    // An atlas page written while a draw of it waits splits that batch: the same quads,
    // maybe one more draw call; the next frame is the same as with pictures read at once.
    EXPECT_EQ(deferred.quads, atOnce.quads);  // the big one's coverage boxes are drawn alike
    EXPECT_EQ(deferred.skippedQuads, 0u);
    h.frames(1);
    EXPECT_EQ(h.renderer().stats().drawCalls, atOnce.drawCalls);
    EXPECT_EQ(h.renderer().stats().quads, atOnce.quads);
    EXPECT_EQ(cache().prepare(0), 0u);        // nothing left to read
}

TEST_F(DeferredPictures, PicturesTheSceneNoLongerHoldsAreNotReadAndGoWithTheUnused) {
    cache().setDeferred(true);
    bool told = false;
    {
        Scene* scene = Scene::create();
        scene->retain();
        for (const Pic& p : kPics) scene->addChild(Sprite::create(p.name));
        cache().whenPrepared([&] { told = true; });
        EXPECT_FALSE(told);
        EXPECT_EQ(cache().prepare(0), std::size(kPics) - 1);  // the first is read
        scene->release();  // the child went elsewhere before the others were read
    }
    h.frames(1);  // the autorelease pool lets the sprites go
    EXPECT_EQ(cache().prepare(60.0), 0u);
    EXPECT_TRUE(told);
    // Only the first picture was read; the big one (a texture of its own) goes as unused,
    // having never held pixels.
    EXPECT_FALSE(cache().has("big.png") && cache().get("big.png")->prepared());
    cache().removeUnused();
    EXPECT_FALSE(cache().has("big.png"));
    EXPECT_FALSE(cache().has("strip.png"));
    // Asked for again, a skipped picture waits again and is read.
    Sprite* again = Sprite::create("edged.png");
    again->retain();
    EXPECT_FALSE(again->texture()->prepared());
    EXPECT_EQ(cache().prepare(60.0), 0u);
    EXPECT_TRUE(again->texture()->prepared());
    again->release();
}

TEST_F(DeferredPictures, TurningDeferralOffReadsEveryWaitingPicture) {
    cache().setDeferred(true);
    Scene* scene = Scene::create();
    scene->retain();
    for (const Pic& p : kPics) scene->addChild(Sprite::create(p.name));
    bool told = false;
    cache().whenPrepared([&] { told = true; });
    cache().setDeferred(false);
    EXPECT_TRUE(told);
    EXPECT_EQ(cache().waiting(), 0u);
    for (Node* n : scene->children()) EXPECT_TRUE(static_cast<Sprite*>(n)->texture()->prepared());
    // Without deferral a picture is read when asked for, as always.
    cache().clear();
    EXPECT_TRUE(cache().get("big.png")->prepared());
    scene->release();
}

TEST_F(DeferredPictures, ALostContextPlacesWaitingPicturesAgain) {
    cache().setDeferred(true);
    Scene* scene = Scene::create();
    scene->retain();
    for (const Pic& p : kPics) scene->addChild(Sprite::create(p.name));
    cache().prepare(0);  // one read, the others waiting
    h.renderer().contextLost();
    cache().reloadAll();
    EXPECT_EQ(cache().prepare(60.0), 0u);
    for (Node* n : scene->children()) {
        const Texture* t = static_cast<Sprite*>(n)->texture();
        EXPECT_TRUE(t->prepared());
        EXPECT_TRUE(h.renderer().isValid(t->id())) << t->name();
    }
    scene->release();
}

// Sizes come from the file's first bytes (PNG, the three WebP kinds); a picture whose body
// does not decode is drawn transparent; a file that is no picture at all is refused when
// asked for, as without deferral.
TEST_F(DeferredPictures, SizesFromHeadersAndPicturesThatDoNotDecode) {
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xff);
        return s;
    };
    const std::string riff = "RIFF" + le(100, 4) + "WEBP";
    std::string png(std::istreambuf_iterator<char>(std::ifstream(dir_ + "/big.png", std::ios::binary).rdbuf()), {});
    struct Case {
        const char* name;
        std::string bytes;
        int w, h;
    } cases[] = {
        {"cut.png", png.substr(0, 60), 300, 300},  // a header, then the file stops
        {"lossless.webp", riff + "VP8L" + le(20, 4) + "\x2f" + le((123 - 1) | (45 - 1) << 14, 4) + std::string(8, '\0'), 123, 45},
        // A key frame, shown, its first partition empty.
        {"lossy.webp", riff + "VP8 " + le(20, 4) + std::string("\x10\0\0", 3) + "\x9d\x01\x2a" + le(640, 2) + le(480, 2) + std::string(4, '\0'), 640, 480},
        {"extended.webp", riff + "VP8X" + le(10, 4) + le(0, 4) + le(1000 - 1, 3) + le(700 - 1, 3) + std::string(4, '\0'), 1000, 700},
    };
    cache().setDeferred(true);
    Scene* scene = Scene::create();
    scene->retain();
    for (const Case& c : cases) {
        write(c.name, c.bytes);
        Texture* t = cache().get(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->width(), c.w) << c.name;
        EXPECT_EQ(t->height(), c.h) << c.name;
        scene->addChild(Sprite::createWithTexture(t));
    }
    EXPECT_EQ(cache().prepare(60.0), 0u);
    for (Node* n : scene->children()) {
        const Texture* t = static_cast<Sprite*>(n)->texture();
        EXPECT_TRUE(t->prepared()) << t->name();
        EXPECT_FALSE(t->opaque()) << t->name();  // transparent, not a stale page's pixels
        EXPECT_TRUE(h.renderer().isValid(t->id())) << t->name();
    }
    scene->release();

    write("notes.png", "not a picture at all, long enough to fill a header's thirty bytes");
    EXPECT_EQ(cache().get("notes.png"), nullptr);
}

}  // namespace
