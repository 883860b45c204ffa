// Bad assets in a running scene: a missing picture, sound, particle file and property
// list; a truncated PNG; a PNG that claims 100000 x 100000 pixels; a gzip bomb as a
// particle texture; a skeleton whose slot names a bone that does not exist. Each gives
// one clear warning or error line, leaves a node made or refused cleanly, keeps the
// Director stepping and drawing, and grows the peak resident memory by less than 50 MB.
//
// The fixtures are made at test time in a folder that becomes the first asset root. The
// scene draws with GLES2 (llvmpipe), so pictures are really decoded.
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "engine/plist.h"
#include "engine/skeleton.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "harness.h"

namespace fs = std::filesystem;
using salon::testing::Harness;
using salon::testing::HarnessOptions;

namespace {

constexpr long kMaxPeakGrowthKb = 50 * 1024;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

long peakRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void putBe32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

void pngChunk(std::string& out, const char* type, const std::string& data) {
    putBe32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    putBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A well-formed PNG header (signature, IHDR with right CRC) claiming w x h RGBA pixels,
// with a small IDAT: only the claim is absurd.
std::string pngClaiming(uint32_t w, uint32_t h) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putBe32(ihdr, w);
    putBe32(ihdr, h);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    pngChunk(png, "IHDR", ihdr);
    const std::string zeros(4096, '\0');
    uLongf n = compressBound(zeros.size());
    std::string idat(n, '\0');
    compress(reinterpret_cast<Bytef*>(&idat[0]), &n, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
    idat.resize(n);
    pngChunk(png, "IDAT", idat);
    pngChunk(png, "IEND", "");
    return png;
}

std::string noisyPng(int side) {
    eng::Image img;
    img.width = img.height = side;
    img.rgba.resize(size_t(side) * side * 4);
    uint32_t x = 12345;
    for (uint8_t& b : img.rgba) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    const std::vector<uint8_t> png = eng::image::encodePng(img);
    return std::string(png.begin(), png.end());
}

// gzip of `megabytes` MiB of zeros, made a chunk at a time so that making it does not
// raise the peak memory the test measures.
std::string gzipBomb(int megabytes) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::string out;
    std::vector<uint8_t> buf(1 << 16);
    for (int i = 0; i < megabytes; ++i) {
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(zeros.size());
        const int flush = i + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

std::string base64(const std::string& in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += k[(v >> s) & 63];
    }
    if (i < in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= uint8_t(in[i + 1]) << 8;
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The fixtures: one folder, the first asset root.
class BadAssets : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/salon-bad-assets-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        writeFile(dir_ + "/good.png", noisyPng(32));
        const std::string whole = noisyPng(64);
        writeFile(dir_ + "/truncated.png", whole.substr(0, whole.size() / 2));
        writeFile(dir_ + "/huge.png", pngClaiming(100000, 100000));
        writeFile(dir_ + "/not_a_picture.png", "plain text where a picture should be\n");

        // A real particle definition whose picture is an embedded gzip bomb.
        std::string plist = readFile(salon::testing::assetSourceDir() + "/Shiner.plist");
        const std::string key = "<key>textureImageData</key>";
        const size_t at = plist.find(key);
        ASSERT_NE(at, std::string::npos);
        const size_t open = plist.find("<string>", at), close = plist.find("</string>", at);
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos);
        plist.replace(open, close - open, "<string>" + base64(gzipBomb(256)));
        writeFile(dir_ + "/bomb.plist", plist);

        // A skeleton whose second slot hangs on a bone that does not exist.
        const std::string skel = salon::testing::fixturesDir() + "/skeleton";
        std::string json = readFile(skel + "/rig-3.7.json");
        const std::string slot = R"({ "name": "hand", "bone": "lower")";
        const size_t s = json.find(slot);
        ASSERT_NE(s, std::string::npos);
        json.replace(s, slot.size(), R"({ "name": "hand", "bone": "ghost")");
        writeFile(dir_ + "/ghost-bone.json", json);
        // And one whose bone hangs on a parent that does not exist.
        json = readFile(skel + "/rig-3.7.json");
        const std::string bone = R"({ "name": "lower", "parent": "upper")";
        const size_t b = json.find(bone);
        ASSERT_NE(b, std::string::npos);
        json.replace(b, bone.size(), R"({ "name": "lower", "parent": "ghost")");
        writeFile(dir_ + "/ghost-parent.json", json);
        fs::copy_file(skel + "/parts.atlas", dir_ + "/parts.atlas");
        fs::copy_file(skel + "/parts.png", dir_ + "/parts.png");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void SetUp() override {
        h = std::make_unique<Harness>(HarnessOptions{768, 1024, 1, /*gl=*/GetParam()});
        if (GetParam()) {
            ASSERT_TRUE(h->hasGl()) << "no EGL/GLES2 context: pictures would not be decoded";
        }
        eng::assets::setRoots({dir_, salon::testing::assetPackDir(), salon::testing::assetSourceDir()});
        eng::ParticleSystem::clearCache();
    }
    void TearDown() override {
        eng::ParticleSystem::clearCache();
        h.reset();
    }

    // Warning and error lines since the capture was cleared.
    std::vector<std::string> faults() const {
        std::vector<std::string> out;
        for (const eng::LogLine& l : h->log().lines())
            if (l.level >= eng::LogLevel::Warning) out.push_back(l.text);
        return out;
    }

    static std::string dir_;
    std::unique_ptr<Harness> h;
};
std::string BadAssets::dir_;

// The skeleton plays its animation with what is left of it.
bool addSkeleton(eng::Scene* s, const char* json) {
    eng::SkeletonNode* k = eng::SkeletonNode::create(json, "parts.atlas");
    if (!k) return false;
    k->setPosition(400, 400);
    s->addChild(k);
    k->setAnimation(0, "swing", true);
    return true;
}

struct Case {
    const char* what;
    const char* named;  // the one fault line names this
    // Loads the asset into (or next to) the scene; true when a node was made.
    std::function<bool(eng::Scene*, Harness&)> load;
    bool nodeMade;
    // Found only by decoding the pixels: a renderer that keeps bookkeeping only reads the
    // header, makes a sized node and logs nothing.
    bool pixelsOnly = false;
};

const Case kCases[] = {
    {"missing picture", "no_such_picture.png",
     [](eng::Scene* s, Harness&) {
         eng::Sprite* sp = eng::Sprite::create("no_such_picture.png");
         if (sp) s->addChild(sp);
         return sp != nullptr && sp->contentSize().width == 0;
     },
     true},
    {"missing sound", "no_such_sound.mp3",
     [](eng::Scene*, Harness& h) { return h.audio().playEffect("no_such_sound.mp3") != 0; }, false},
    {"missing music", "no_such_music.mp3",
     [](eng::Scene*, Harness& h) {
         h.audio().playMusic("no_such_music.mp3", true);
         return false;
     },
     false},
    {"missing particle file", "no_such_particles.plist",
     [](eng::Scene* s, Harness&) {
         eng::ParticleSystem* p = eng::ParticleSystem::create("no_such_particles.plist");
         if (p) s->addChild(p);
         return p != nullptr;
     },
     false},
    {"missing property list", "no_such_list.plist",
     [](eng::Scene*, Harness&) { return eng::plist::load("no_such_list.plist").has_value(); }, false},
    {"truncated PNG", "truncated.png",
     [](eng::Scene* s, Harness& h) {
         eng::Sprite* sp = eng::Sprite::create("truncated.png");
         if (sp) s->addChild(sp);
         const float expectedWidth = h.renderer().drawsPixels() ? 0 : 64;
         return sp != nullptr && sp->contentSize().width == expectedWidth;
     },
     true, true},
    {"PNG claiming 100000 x 100000", "huge.png",
     [](eng::Scene* s, Harness&) {
         eng::Sprite* sp = eng::Sprite::create("huge.png");
         if (sp) s->addChild(sp);
         return sp != nullptr && sp->contentSize().width == 0;
     },
     true},
    {"gzip bomb as particle texture", "bomb.plist",
     [](eng::Scene* s, Harness&) {
         eng::ParticleSystem* p = eng::ParticleSystem::create("bomb.plist");
         if (p) s->addChild(p);
         // Made with the built-in dot instead of the picture.
         return p != nullptr && p->texture() != nullptr && p->texture()->width() <= 64;
     },
     true},
    {"skeleton slot on a missing bone", "ghost",
     [](eng::Scene* s, Harness&) { return addSkeleton(s, "ghost-bone.json"); }, true},
    {"skeleton bone on a missing parent", "ghost",
     [](eng::Scene* s, Harness&) { return addSkeleton(s, "ghost-parent.json"); }, true},
};

}  // namespace

TEST_P(BadAssets, EachFaultIsOneLineAndTheSceneGoesOn) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        eng::Scene* scene = eng::Scene::create();
        eng::Sprite* sentinel = eng::Sprite::create("good.png");
        ASSERT_NE(sentinel, nullptr);
        sentinel->setPosition(100, 100);
        scene->addChild(sentinel);
        h->log().clear();
        const long peakBefore = peakRssKb();
        const bool made = c.load(scene, *h);
        const long growth = peakRssKb() - peakBefore;

        EXPECT_EQ(made, c.nodeMade);
        EXPECT_LT(growth, kMaxPeakGrowthKb) << "peak resident memory grew by " << growth << " kB";
        const std::vector<std::string> lines = faults();
        std::string all;
        for (const std::string& l : lines) all += "\n  " + l;
        const size_t expectedLines = c.pixelsOnly && !h->renderer().drawsPixels() ? 0 : 1;
        EXPECT_EQ(lines.size(), expectedLines) << "fault lines:" << all;
        if (!lines.empty()) {
            EXPECT_NE(lines.front().find(c.named), std::string::npos) << lines.front();
        }

        // The scene runs and draws: the sentinel is drawn every frame.
        h->run(scene);
        const uint64_t frames = h->director().frameCount();
        for (int i = 0; i < 30; ++i) {
            h->frames(1);
            ASSERT_GE(h->renderer().stats().quads, 1u) << "frame " << i << " drew nothing";
        }
        EXPECT_EQ(h->director().frameCount(), frames + 30);
        EXPECT_EQ(faults().size(), expectedLines) << "the fault repeats while the scene runs";
        h->director().reset();
        std::printf("[ fault ] %-34s %s (peak +%ld kB)\n", c.what, lines.empty() ? "-" : lines.front().c_str(), growth);
    }
}

// A bad picture asked for again and again (a screen built 42 times in a visit) is told
// once in a run; the next run (a new renderer, the texture cache emptied) tells it again.
TEST_P(BadAssets, ABadPictureIsToldOncePerRun) {
    struct Picture {
        const char* name;
        bool pixelsOnly;  // as in the cases above
    } pictures[] = {
        {"no_such_picture.png", false}, {"truncated.png", true}, {"huge.png", false}, {"not_a_picture.png", false}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const size_t once = p.pixelsOnly && !h->renderer().drawsPixels() ? 0 : 1;
        auto told = [&] {
            size_t n = 0;
            for (const std::string& l : faults()) n += l.find(p.name) != std::string::npos;
            return n;
        };
        h->log().clear();
        eng::Scene* scene = eng::Scene::create();
        for (int i = 0; i < 42; ++i) {
            eng::Sprite* sp = eng::Sprite::create(p.name);
            ASSERT_NE(sp, nullptr);
            EXPECT_EQ(sp->contentSize().width, p.pixelsOnly && !h->renderer().drawsPixels() ? 64 : 0);
            scene->addChild(sp);
        }
        h->run(scene);
        h->frames(3);
        EXPECT_EQ(told(), once);
        h->director().reset();
        eng::TextureCache::instance().clear();
        eng::Sprite::create(p.name);
        EXPECT_EQ(told(), 2 * once);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, BadAssets, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Gles2" : "Null"; });
