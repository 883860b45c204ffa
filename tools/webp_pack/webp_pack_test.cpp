// The pack converter on a tiny staged folder: what shrinks becomes WebP drawing the same
// pixels, what does not stays PNG, groups.json then describes the served bytes, and a
// fault leaves the folder as it was.
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/image.h"
#include "sha256.h"
#include "webp_pack.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeBytes(const fs::path& p, const std::string& b) {
    std::ofstream(p, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}

std::string asString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Flat art with soft edges and fully transparent corners (whose RGB is not zero): what the
// generator draws, and what lossless WebP packs well.
eng::Image flatArt(int w, int h) {
    eng::Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = std::abs(x - w / 2) + std::abs(y - h / 2);
            const uint8_t a = d < w / 3 ? 255 : d < w / 3 + 4 ? uint8_t(255 - (d - w / 3) * 60) : 0;
            img.rgba.insert(img.rgba.end(), {uint8_t(x < w / 2 ? 240 : 30), 90, uint8_t(y * 2), a});
        }
    return img;
}

// Pseudo-random bytes: neither PNG nor lossless WebP compresses them.
eng::Image noise(int w, int h) {
    eng::Image img;
    img.width = w;
    img.height = h;
    uint32_t s = 12345;
    for (int i = 0; i < w * h * 4; ++i) {
        s = s * 1664525u + 1013904223u;
        img.rgba.push_back(uint8_t(s >> 24));
    }
    return img;
}

// The simple lossless encoder (the colour under alpha 0 left to it).
std::string losslessWebp(const eng::Image& img) {
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeLosslessRGBA(img.rgba.data(), img.width, img.height, img.width * 4, &out);
    std::string b(reinterpret_cast<const char*>(out), n);
    WebPFree(out);
    return b;
}

json entry(const std::string& name, const std::string& bytes) {
    return {{"name", name}, {"bytes", bytes.size()}, {"sha256", packhash::sha256(bytes)}};
}

struct StagedPack : ::testing::Test {
    fs::path dir;
    std::string art, rough, sound;

    void SetUp() override {
        char tmpl[] = "/tmp/webp_pack_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "sub");
        art = asString(eng::image::encodePng(flatArt(96, 64)));
        rough = asString(eng::image::encodePng(noise(24, 16)));
        sound = std::string("ID3\x04\0\0\0\0\0\0fake sound", 21);
        writeBytes(dir / "sub/art.png", art);
        writeBytes(dir / "rough.png", rough);
        writeBytes(dir / "tap.mp3", sound);
        json groups = json::array();
        groups.push_back({{"name", "title"}, {"bytes", 0}, {"sha256", ""},
                          {"files", {entry("sub/art.png", art), entry("tap.mp3", sound)}}});
        groups.push_back({{"name", "words"}, {"bytes", 0}, {"sha256", ""}, {"files", {entry("rough.png", rough)}}});
        json root = {{"format", 1}, {"groups", groups}, {"screens", {{"title", {"title"}}}},
                     {"languages", {{"en", {{"id", 13}, {"bytes", 0}, {"files", {entry("sub/art.png", art)}}}}}}};
        writeBytes(dir / "groups.json", root.dump() + "\n");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    json manifest() const { return json::parse(readBytes(dir / "groups.json")); }
};

}  // namespace

TEST(PackHash, KnownDigests) {
    EXPECT_EQ(packhash::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(packhash::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks: the padding spills into a second one.
    EXPECT_EQ(packhash::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST_F(StagedPack, ConvertsWhatShrinksAndRewritesTheManifest) {
    // The fixture's premise: the noise does not shrink as lossless WebP.
    ASSERT_GE(losslessWebp(noise(24, 16)).size(), rough.size());

    webppack::Summary s;
    std::string error;
    ASSERT_TRUE(webppack::convertPack(dir.string(), webppack::Options{2, ""}, s, error)) << error;
    EXPECT_EQ(s.pictures, 2u);
    EXPECT_EQ(s.converted, 1u);
    EXPECT_EQ(s.notSmaller, 1u);
    EXPECT_EQ(s.bytesBefore, art.size() + rough.size());

    const std::string served = readBytes(dir / "sub/art.png");
    ASSERT_GE(served.size(), 12u);
    EXPECT_EQ(served.substr(0, 4), "RIFF");
    EXPECT_EQ(served.substr(8, 4), "WEBP");
    EXPECT_LT(served.size(), art.size());
    EXPECT_EQ(s.bytesAfter, served.size() + rough.size());
    EXPECT_EQ(readBytes(dir / "rough.png"), rough);
    EXPECT_EQ(readBytes(dir / "tap.mp3"), sound);

    // The same premultiplied pixels as the PNG (the transparent corners' RGB may differ).
    auto want = eng::image::decode(art.data(), art.size());
    auto got = eng::image::decode(served.data(), served.size());
    ASSERT_TRUE(want && got);
    want->premultiply();
    got->premultiply();
    EXPECT_EQ(got->rgba, want->rgba);

    // Every entry of the file, in its group and in the language, and the totals.
    const json m = manifest();
    const json& title = m["groups"][0];
    EXPECT_EQ(title["files"][0], entry("sub/art.png", served));
    EXPECT_EQ(title["files"][1], entry("tap.mp3", sound));
    EXPECT_EQ(title["bytes"], served.size() + sound.size());
    EXPECT_EQ(title["sha256"], packhash::sha256("sub/art.png" + std::string(1, '\0') + packhash::sha256(served) +
                                                "\ntap.mp3" + std::string(1, '\0') + packhash::sha256(sound) + "\n"));
    EXPECT_EQ(m["groups"][1]["files"][0], entry("rough.png", rough));
    EXPECT_EQ(m["groups"][1]["bytes"], rough.size());
    EXPECT_EQ(m["languages"]["en"]["files"][0], entry("sub/art.png", served));
    EXPECT_EQ(m["languages"]["en"]["bytes"], served.size());
    EXPECT_EQ(m["screens"], json({{"title", {"title"}}}));

    // A second run finds nothing to do and leaves the manifest as it is.
    const std::string once = readBytes(dir / "groups.json");
    ASSERT_TRUE(webppack::convertPack(dir.string(), {}, s, error)) << error;
    EXPECT_EQ(s.converted, 0u);
    EXPECT_EQ(s.alreadyWebp, 1u);
    EXPECT_EQ(readBytes(dir / "groups.json"), once);
}

TEST_F(StagedPack, FaultsLeaveTheFolderUnchanged) {
    struct Case {
        const char* name;
        std::function<void(StagedPack&)> spoil;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"stale size", [](StagedPack& p) { writeBytes(p.dir / "rough.png", p.rough + "x"); }, "groups.json says"},
        {"missing file", [](StagedPack& p) { fs::remove(p.dir / "rough.png"); }, "cannot read"},
        {"not a picture",
         [](StagedPack& p) {
             writeBytes(p.dir / "rough.png", std::string(p.rough.size(), 'x'));
         },
         "not a PNG"},
        {"damaged PNG",
         [](StagedPack& p) {
             std::string bad = p.rough;
             bad[bad.size() / 2] ^= 0x55;
             writeBytes(p.dir / "rough.png", bad);
         },
         "does not decode"},
        {"bad manifest", [](StagedPack& p) { writeBytes(p.dir / "groups.json", "{\"groups\": 3}"); }, "groups file"},
        {"escaping name",
         [](StagedPack& p) {
             json m = p.manifest();
             m["groups"][1]["files"][0]["name"] = "../rough.png";
             writeBytes(p.dir / "groups.json", m.dump());
         },
         "outside the pack"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.spoil(*this);
        const std::string manifestBefore = readBytes(dir / "groups.json");
        webppack::Summary s;
        std::string error;
        EXPECT_FALSE(webppack::convertPack(dir.string(), {}, s, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
        EXPECT_EQ(readBytes(dir / "sub/art.png"), art) << c.name;
        EXPECT_EQ(readBytes(dir / "groups.json"), manifestBefore) << c.name;
    }
}

// The cache gives the same outcome without encoding, and an entry that no longer draws the
// PNG's pixels is encoded again rather than served.
TEST_F(StagedPack, TheCacheServesOnlyWhatStillDrawsThePicture) {
    webppack::Options options;
    options.cacheDir = (dir / "cache").string();
    const std::string stage = (dir / "stage").string();
    auto restage = [&] {
        fs::remove_all(stage);
        fs::create_directories(stage + "/sub");
        for (const char* f : {"groups.json", "sub/art.png", "rough.png", "tap.mp3"}) fs::copy_file(dir / f, stage + "/" + f);
    };
    restage();
    webppack::Summary s;
    std::string error;
    ASSERT_TRUE(webppack::convertPack(stage, options, s, error)) << error;
    EXPECT_EQ(s.fromCache, 0u);
    const std::string served = readBytes(stage + "/sub/art.png");
    const std::string manifestOnce = readBytes(stage + "/groups.json");
    // One entry per picture: the WebP of the art, an empty one for the noise (keep the PNG).
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(options.cacheDir)) entries.push_back(e.path());
    ASSERT_EQ(entries.size(), 2u);

    restage();
    ASSERT_TRUE(webppack::convertPack(stage, options, s, error)) << error;
    EXPECT_EQ(s.fromCache, 2u);
    EXPECT_EQ(s.converted, 1u);
    EXPECT_EQ(readBytes(stage + "/sub/art.png"), served);
    EXPECT_EQ(readBytes(stage + "/groups.json"), manifestOnce);

    // A damaged entry: the picture is encoded again and the entry repaired.
    for (const auto& e : entries)
        if (fs::file_size(e) > 0) {
            std::string bad = readBytes(e);
            bad[bad.size() - 3] ^= 0x40;
            writeBytes(e, bad);
        }
    restage();
    ASSERT_TRUE(webppack::convertPack(stage, options, s, error)) << error;
    EXPECT_EQ(s.fromCache, 1u);
    EXPECT_EQ(s.converted, 1u);
    EXPECT_EQ(readBytes(stage + "/sub/art.png"), served);
    EXPECT_EQ(readBytes(stage + "/groups.json"), manifestOnce);
    for (const auto& e : entries) {
        if (fs::file_size(e) > 0) {
            EXPECT_EQ(readBytes(e), served);
        }
    }
}

// A page that a skeleton atlas says is stored premultiplied is uploaded as it is: its
// colour under alpha 0 is drawn (additive light), so its WebP keeps every pixel exactly.
TEST_F(StagedPack, PremultipliedAtlasPagesKeepTheirColourUnderAlphaZero) {
    const eng::Image glowPixels = flatArt(96, 64);  // transparent corners with colour
    // The fixture's premise: left to the encoder, that colour changes.
    {
        const std::string loose = losslessWebp(glowPixels);
        const auto back = eng::image::decode(loose.data(), loose.size());
        ASSERT_TRUE(back);
        ASSERT_NE(back->rgba, glowPixels.rgba);
    }
    const std::string glow = asString(eng::image::encodePng(glowPixels));
    writeBytes(dir / "sub/glow.png", glow);
    writeBytes(dir / "sub/glow.atlas", "\nglow.png\nsize: 96,64\nformat: RGBA8888\npma: true\nspark\n  bounds: 0,0,8,8\n");
    json m = manifest();
    m["groups"][1]["files"].push_back(entry("sub/glow.png", glow));
    m["groups"][1]["files"].push_back(entry("sub/glow.atlas", readBytes(dir / "sub/glow.atlas")));
    writeBytes(dir / "groups.json", m.dump());

    webppack::Summary s;
    std::string error;
    ASSERT_TRUE(webppack::convertPack(dir.string(), {}, s, error)) << error;
    EXPECT_EQ(s.converted, 2u);
    const std::string served = readBytes(dir / "sub/glow.png");
    ASSERT_EQ(served.substr(0, 4), "RIFF");
    const auto got = eng::image::decode(served.data(), served.size());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->rgba, glowPixels.rgba);
}
