// Particle systems: the lenient reader of emitter property lists (our own whole exports in
// tests/fixtures/particles, the shared real samples where they are present, broken files),
// the embedded picture chain, the simulation (rate, capacity, duration, both modes against
// hand computation, determinism) and the node (position types, one draw call per system,
// finished systems).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "gzip_bytes.h"
#include "recording_renderer.h"

#include "engine/texture.h"
#include "engine/assets.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/layer.h"
#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/particles.h"
#include "engine/plist.h"
#include "engine/random.h"
#include "harness.h"

using namespace eng;
namespace fs = std::filesystem;
using salon::testing::gzipBytes;

namespace {

constexpr float kDt = 1.0f / 60;
// Our own definitions in the samples' shape (tests/fixtures/particles/generate.py writes
// them): puff a gzip'd TIFF, spark a raw TIFF in wrapped base64, glow a gzip'd PNG, dust
// a raw PNG; flame and flash only name a picture that is not there; flash is radial.
const char* const kFixtures[] = {"dust.plist", "flame.plist", "flash.plist",
                                 "glow.plist", "puff.plist",  "spark.plist"};

std::string samplePath(const std::string& name) {
    return salon::testing::samplesDir() + "/particles/" + name;
}
std::string fixturePath(const std::string& name) {
    return salon::testing::fixturesDir() + "/particles/" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

PlistDict dictAt(const std::string& path) {
    std::optional<PlistDict> d = plist::parseDict(readFile(path), path.c_str());
    EXPECT_TRUE(d) << path;
    return d ? *d : PlistDict();
}
PlistDict sampleDict(const std::string& name) { return dictAt(samplePath(name)); }
PlistDict fixtureDict(const std::string& name) { return dictAt(fixturePath(name)); }

// The picture the fixtures embed, straight alpha: pixel(x, y, w, h) of generate.py.
Image fixturePicture(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = 2 * x - (w - 1), dy = 2 * y - (h - 1);
            const int d2 = dx * dx * h * h + dy * dy * w * w;
            img.rgba.push_back(255);
            img.rgba.push_back(static_cast<uint8_t>(128 + 127 * x / (w - 1)));
            img.rgba.push_back(static_cast<uint8_t>(255 - 255 * y / (h - 1)));
            img.rgba.push_back(static_cast<uint8_t>(std::max(0, 255 - 255 * d2 / (w * w * h * h))));
        }
    return img;
}

size_t warningsAndErrors(const LogCapture& log) {
    size_t n = 0;
    for (const LogLine& l : log.lines())
        if (l.level >= LogLevel::Warning) ++n;
    return n;
}

// A small emitter with no randomness at all, for hand computation.
ParticleConfig plainConfig() {
    ParticleConfig c;
    c.maxParticles = 600;
    c.lifespan = 10;
    c.emissionRate = 60;  // one particle per 1/60 s step
    c.startSize = 10;
    return c;
}

ParticleEmitter makeEmitter(const ParticleConfig& c) {
    return ParticleEmitter(std::make_shared<const ParticleConfig>(c));
}

void run(ParticleEmitter& e, int steps, Vec2 origin = {}) {
    for (int i = 0; i < steps; ++i) e.step(kDt, origin);
}

std::string base64(const std::vector<uint8_t>& bytes) { return plist::encodeBase64(bytes.data(), bytes.size()); }

Image checker(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        img.rgba[i * 4 + 0] = 200;
        img.rgba[i * 4 + 1] = 100;
        img.rgba[i * 4 + 2] = 50;
        img.rgba[i * 4 + 3] = (i % 2) ? 255 : 128;
    }
    return img;
}

}  // namespace

// --- reading the settings -----------------------------------------------------------------

struct FileCase {
    const char* file;
    EmitterMode mode;
    int maxParticles;
    BlendFunc blend;  // as written
    float duration;
    bool embedded;
};

// A whole export reads without a warning, with its settings as written.
void expectReadsAsWritten(const std::string& path, const FileCase& c) {
    SCOPED_TRACE(c.file);
    LogCapture log;
    const std::optional<ParticleConfig> cfg = particles::parseConfig(dictAt(path), c.file);
    ASSERT_TRUE(cfg);
    EXPECT_EQ(warningsAndErrors(log), 0u);
    EXPECT_EQ(cfg->mode, c.mode);
    EXPECT_EQ(cfg->maxParticles, c.maxParticles);
    EXPECT_EQ(cfg->blend, c.blend);
    EXPECT_FLOAT_EQ(cfg->duration, c.duration);
    EXPECT_TRUE(cfg->yCoordFlipped);
    EXPECT_GE(cfg->lifespan, ParticleConfig::kMinLifespan);
    EXPECT_FLOAT_EQ(cfg->emissionRate, cfg->maxParticles / cfg->lifespan);
    EXPECT_EQ(!cfg->textureImageData.empty(), c.embedded);
    EXPECT_FALSE(cfg->textureFileName.empty());
}

TEST(ParticleConfigRead, EveryFixtureFileReadsWithItsSettings) {
    const FileCase cases[] = {
        {"dust.plist", EmitterMode::Gravity, 150, {770, 771}, 0.1f, true},
        {"flame.plist", EmitterMode::Gravity, 500, {770, 1}, -1, false},
        {"flash.plist", EmitterMode::Radial, 10, {1, 1}, 0.2f, false},
        {"glow.plist", EmitterMode::Gravity, 1500, {770, 772}, -1, true},
        {"puff.plist", EmitterMode::Gravity, 600, {1, 771}, 0.2f, true},
        {"spark.plist", EmitterMode::Gravity, 300, {1, 772}, 0.5f, true},
    };
    for (const FileCase& c : cases) expectReadsAsWritten(fixturePath(c.file), c);
    // flame writes numbers as strings and integers and keeps radial-mode keys it does not use.
    const std::optional<ParticleConfig> flame = particles::parseConfig(fixtureDict("flame.plist"), "flame");
    ASSERT_TRUE(flame);
    EXPECT_FLOAT_EQ(flame->gravity.y, 650.5f);
    EXPECT_FLOAT_EQ(flame->tangentialAcceleration, 144.5f);
    EXPECT_FLOAT_EQ(flame->tangentialAccelVariance, 92);
    EXPECT_FLOAT_EQ(flame->speedVariance, 190);
    EXPECT_FLOAT_EQ(flame->rotatePerSecond, 270);
    EXPECT_EQ(flame->sourcePosition, Vec2(160, 240));
    EXPECT_EQ(flame->drawBlend(), (BlendFunc{1, 1}));  // SRC_ALPHA on premultiplied -> ONE
    const std::optional<ParticleConfig> flash = particles::parseConfig(fixtureDict("flash.plist"), "flash");
    ASSERT_TRUE(flash);
    EXPECT_FLOAT_EQ(flash->maxRadius, 4);
    EXPECT_FLOAT_EQ(flash->maxRadiusVariance, 4);
    EXPECT_FLOAT_EQ(flash->startColorVariance.a, 0.25f);
    EXPECT_FLOAT_EQ(flash->finishColor.a, 0);
    // puff has no canvas position, a spawn box and spin.
    const std::optional<ParticleConfig> puff = particles::parseConfig(fixtureDict("puff.plist"), "puff");
    ASSERT_TRUE(puff);
    EXPECT_EQ(puff->sourcePosition, Vec2(0, 0));
    EXPECT_EQ(puff->sourcePositionVariance, Vec2(24, 24));
    EXPECT_FLOAT_EQ(puff->rotationEnd, 180);
    EXPECT_FLOAT_EQ(puff->rotationEndVariance, 120);
    EXPECT_FLOAT_EQ(puff->finishColorVariance.a, 1);
    EXPECT_FLOAT_EQ(puff->lifespan, 0.05f);
}

TEST(ParticleConfigRead, EverySampleFileReadsWithItsSettings) {
    SALON_REQUIRE_SAMPLE("particles");
    const FileCase cases[] = {
        {"zame_duman-2.plist", EmitterMode::Gravity, 2000, {1, 771}, 0.2f, true},
        {"zame_dust.plist", EmitterMode::Gravity, 150, {770, 771}, 0.1f, false},
        {"zame_ex.plist", EmitterMode::Gravity, 343, {1, 772}, 0.5f, true},
        {"zame_fire.plist", EmitterMode::Gravity, 500, {770, 1}, -1, false},
        {"zame_hyperflash.plist", EmitterMode::Radial, 10, {1, 1}, 0.2f, false},
        {"zame_sun.plist", EmitterMode::Gravity, 2000, {770, 772}, -1, false},
    };
    for (const FileCase& c : cases) expectReadsAsWritten(samplePath(c.file), c);
    // Values spot-checked against the files.
    const std::optional<ParticleConfig> fire = particles::parseConfig(sampleDict("zame_fire.plist"), "fire");
    ASSERT_TRUE(fire);
    EXPECT_FLOAT_EQ(fire->gravity.y, 671.05f);
    EXPECT_FLOAT_EQ(fire->tangentialAcceleration, 144.74f);
    EXPECT_EQ(fire->drawBlend(), (BlendFunc{1, 1}));  // SRC_ALPHA on premultiplied -> ONE
    const std::optional<ParticleConfig> flash = particles::parseConfig(sampleDict("zame_hyperflash.plist"), "flash");
    ASSERT_TRUE(flash);
    EXPECT_FLOAT_EQ(flash->maxRadius, 3);
    EXPECT_FLOAT_EQ(flash->startColorVariance.a, 0.2363014f);
}

// A dictionary of the keys every case shares; cases replace or remove some.
PlistDict baseDict() {
    PlistDict d;
    d.set("maxParticles", PlistValue::real(100));
    d.set("particleLifespan", PlistValue::real(2));
    d.set("speed", PlistValue::real(50));
    d.set("startColorRed", PlistValue::real(0.25));
    d.set("startColorAlpha", PlistValue::real(0.5));
    return d;
}

TEST(ParticleConfigRead, NumbersAreLenientAcrossTypes) {
    PlistDict d = baseDict();
    d.set("blendFuncSource", PlistValue::string("770"));
    d.set("blendFuncDestination", PlistValue::real(1.0));
    d.set("gravityy", PlistValue::string("-3000.00"));
    d.set("duration", PlistValue::integer(-1));
    d.set("emitterType", PlistValue::real(1.0));
    d.set("maxParticles", PlistValue::real(664.8));
    d.set("yCoordFlipped", PlistValue::boolean(true));
    LogCapture log;
    const std::optional<ParticleConfig> c = particles::parseConfig(d, "lenient");
    ASSERT_TRUE(c);
    EXPECT_EQ(warningsAndErrors(log), 0u);
    EXPECT_EQ(c->blend, (BlendFunc{770, 1}));
    EXPECT_FLOAT_EQ(c->gravity.y, -3000);
    EXPECT_EQ(c->duration, -1);
    EXPECT_EQ(c->mode, EmitterMode::Radial);
    EXPECT_EQ(c->maxParticles, 664);  // truncated
    EXPECT_TRUE(c->yCoordFlipped);
    // Absent keys take their defaults; the finish colour defaults to the start colour.
    EXPECT_FLOAT_EQ(c->finishColor.r, 0.25f);
    EXPECT_FLOAT_EQ(c->finishColor.a, 0.5f);
    EXPECT_FLOAT_EQ(c->finishColor.g, 1);
    EXPECT_EQ(c->finishSize, -1);
    EXPECT_EQ(c->angle, 0);
}

// Files of the designer's first versions name the emitter type `particleType`: a swirl
// (radii and a turn rate, nothing for gravity mode) with particleType 1 is radial. The
// newer key wins where both are present.
TEST(ParticleConfigRead, OlderParticleTypeKeyNamesTheMode) {
    struct Case {
        const char* name;
        std::optional<double> particleType, emitterType;
        EmitterMode want;
    };
    const Case cases[] = {
        {"particleType 1 alone", 1.0, std::nullopt, EmitterMode::Radial},
        {"particleType 0 alone", 0.0, std::nullopt, EmitterMode::Gravity},
        {"emitterType wins", 1.0, 0.0, EmitterMode::Gravity},
        {"neither", std::nullopt, std::nullopt, EmitterMode::Gravity},
    };
    for (const Case& k : cases) {
        PlistDict d = baseDict();
        d.set("maxRadius", PlistValue::real(135.79));
        d.set("minRadius", PlistValue::real(3.16));
        d.set("rotatePerSecond", PlistValue::real(234.47));
        if (k.particleType) d.set("particleType", PlistValue::real(*k.particleType));
        if (k.emitterType) d.set("emitterType", PlistValue::real(*k.emitterType));
        LogCapture log;
        const std::optional<ParticleConfig> c = particles::parseConfig(d, k.name);
        ASSERT_TRUE(c) << k.name;
        EXPECT_EQ(c->mode, k.want) << k.name;
        EXPECT_EQ(warningsAndErrors(log), 0u) << k.name;
    }
}

struct BrokenKey {
    const char* name;
    const char* key;
    PlistValue value;
    std::function<void(const ParticleConfig&)> check;
};

TEST(ParticleConfigRead, UnusableValuesAreAbsentWithOneWarningNamingTheKey) {
    const BrokenKey cases[] = {
        {"placeholder", "gravityx", PlistValue::string("__grav_x__"),
         [](const ParticleConfig& c) { EXPECT_EQ(c.gravity.x, 0); }},
        {"array for a number", "speed", PlistValue::array({}),
         [](const ParticleConfig& c) { EXPECT_EQ(c.speed, 0); }},
        {"date for a number", "angle", PlistValue::date(0),
         [](const ParticleConfig& c) { EXPECT_EQ(c.angle, 0); }},
        {"not a number", "particleLifespan", PlistValue::real(NAN),
         [](const ParticleConfig& c) { EXPECT_EQ(c.lifespan, 1); }},
        {"infinite", "duration", PlistValue::real(INFINITY),
         [](const ParticleConfig& c) { EXPECT_EQ(c.duration, -1); }},
        {"unknown blend factor", "blendFuncSource", PlistValue::integer(123),
         [](const ParticleConfig& c) { EXPECT_EQ(c.blend.src, 770); }},
        {"huge blend factor", "blendFuncDestination", PlistValue::real(1e300),
         [](const ParticleConfig& c) { EXPECT_EQ(c.blend.dst, 771); }},
        {"unknown mode", "emitterType", PlistValue::integer(7),
         [](const ParticleConfig& c) { EXPECT_EQ(c.mode, EmitterMode::Gravity); }},
        {"capacity beyond the limit", "maxParticles", PlistValue::real(1e12),
         [](const ParticleConfig& c) { EXPECT_EQ(c.maxParticles, ParticleConfig::kMaxParticlesLimit); }},
        {"number for the file name", "textureFileName", PlistValue::integer(3),
         [](const ParticleConfig& c) { EXPECT_TRUE(c.textureFileName.empty()); }},
    };
    for (const BrokenKey& bc : cases) {
        SCOPED_TRACE(bc.name);
        PlistDict d = baseDict();
        d.set(bc.key, bc.value);
        FaultLog::forgetReported();  // each case reports afresh under the same file name
        LogCapture log;
        const std::optional<ParticleConfig> c = particles::parseConfig(d, "broken.plist");
        ASSERT_TRUE(c);
        EXPECT_EQ(warningsAndErrors(log), 1u);
        EXPECT_EQ(log.count(bc.key), 1u);
        EXPECT_EQ(log.count("broken.plist"), 1u);
        bc.check(*c);
        EXPECT_FLOAT_EQ(c->startColor.r, 0.25f);  // the rest is read as usual
    }
}

TEST(ParticleConfigRead, CapacityAboveZeroIsRequired) {
    const std::pair<const char*, std::optional<PlistValue>> cases[] = {
        {"zero", PlistValue::integer(0)},
        {"fraction below one", PlistValue::real(0.9)},
        {"negative", PlistValue::string("-5")},
        {"placeholder", PlistValue::string("__max__")},
        {"absent", std::nullopt},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        PlistDict d;
        if (value) d.set("maxParticles", *value);
        d.set("speed", PlistValue::real(10));
        FaultLog::forgetReported();
        LogCapture log;
        EXPECT_FALSE(particles::parseConfig(d, "empty.plist"));
        EXPECT_EQ(warningsAndErrors(log), 1u);
        EXPECT_EQ(log.count("maxParticles"), 1u);
    }
}

TEST(ParticleConfigRead, ZeroLifespanIsClampedNotRefused) {
    PlistDict d = baseDict();
    d.set("particleLifespan", PlistValue::real(0));
    LogCapture log;
    const std::optional<ParticleConfig> c = particles::parseConfig(d, "zero life");
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->lifespan, ParticleConfig::kMinLifespan);
    EXPECT_FLOAT_EQ(c->emissionRate, 100 / ParticleConfig::kMinLifespan);
    // Every particle still lives a positive time, and capacity bounds the count.
    ParticleEmitter e = makeEmitter(*c);
    for (int i = 0; i < 30; ++i) {
        e.step(kDt, {});
        ASSERT_LE(e.count(), e.capacity());
        for (const Particle& p : e.particles()) ASSERT_GT(p.life, 0);
    }
    EXPECT_EQ(e.count(), 100u);
}

TEST(ParticleConfigRead, BlendFactorsDrawnWithPremultipliedTextures) {
    const std::pair<BlendFunc, BlendFunc> cases[] = {
        {{770, 771}, {1, 771}}, {{770, 1}, {1, 1}},     {{1, 771}, {1, 771}},
        {{1, 1}, {1, 1}},       {{770, 772}, {1, 772}}, {{774, 0}, {774, 0}},
    };
    for (const auto& [file, drawn] : cases) {
        ParticleConfig c;
        c.blend = file;
        EXPECT_EQ(c.drawBlend(), drawn) << file.src << "/" << file.dst;
    }
}

// --- the embedded picture -----------------------------------------------------------------

// Every embedded picture of the fixtures decodes to the picture generate.py drew,
// premultiplied: a gzip'd big-endian TIFF, a raw one in base64 wrapped over lines, a
// gzip'd PNG and a raw one; sizes need not be powers of two.
TEST(ParticleImage, FixturePicturesDecodePremultipliedPixelForPixel) {
    struct Case {
        const char* file;
        int width, height;
    };
    const Case cases[] = {{"puff.plist", 37, 23}, {"spark.plist", 24, 24}, {"glow.plist", 19, 19}, {"dust.plist", 12, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        const std::optional<Image> img =
            particles::decodeEmbeddedImage(fixtureDict(c.file).stringOr("textureImageData"), c.file);
        ASSERT_TRUE(img);
        EXPECT_EQ(warningsAndErrors(log), 0u);
        ASSERT_EQ(img->width, c.width);
        ASSERT_EQ(img->height, c.height);
        EXPECT_TRUE(img->premultiplied);
        Image want = fixturePicture(c.width, c.height);
        want.premultiply();
        EXPECT_EQ(img->rgba, want.rgba);
    }
}

TEST(ParticleImage, SampleTiffsDecodeWithAndWithoutGzip) {
    SALON_REQUIRE_SAMPLE("particles");
    struct Case {
        const char* file;
        int width, height;
    };
    // duman-2 holds a gzip'd TIFF, ex a raw one; both straight alpha.
    for (const Case& c : {Case{"zame_duman-2.plist", 193, 139}, Case{"zame_ex.plist", 64, 64}}) {
        SCOPED_TRACE(c.file);
        const PlistDict d = sampleDict(c.file);
        LogCapture log;
        const std::optional<Image> img = particles::decodeEmbeddedImage(d.stringOr("textureImageData"), c.file);
        ASSERT_TRUE(img);
        EXPECT_EQ(warningsAndErrors(log), 0u);
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
        EXPECT_TRUE(img->premultiplied);
        size_t visible = 0;
        for (size_t i = 0; i < img->rgba.size(); i += 4) {
            const uint8_t a = img->rgba[i + 3];
            ASSERT_LE(img->rgba[i], a);
            ASSERT_LE(img->rgba[i + 1], a);
            ASSERT_LE(img->rgba[i + 2], a);
            visible += a > 0;
        }
        EXPECT_GT(visible, 0u);
    }
}

TEST(ParticleImage, PngEmbeddedPlainOrGzipped) {
    const std::vector<uint8_t> png = image::encodePng(checker(5, 3));
    for (bool zipped : {false, true}) {
        SCOPED_TRACE(zipped);
        const std::optional<Image> img =
            particles::decodeEmbeddedImage(base64(zipped ? gzipBytes(png) : png), "png");
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 5);
        EXPECT_EQ(img->height, 3);
        // Premultiplied: the half-transparent pixel 0 has half its colour.
        EXPECT_NEAR(img->rgba[0], 200 * 128 / 255, 1);
        EXPECT_EQ(img->rgba[4], 200);
    }
}

TEST(ParticleImage, DamagedPicturesAreRefusedWithOneLine) {
    const std::string puff = fixtureDict("puff.plist").stringOr("textureImageData");
    const std::optional<std::vector<uint8_t>> gz = plist::decodeBase64(puff);  // gzip'd TIFF
    const std::optional<std::vector<uint8_t>> tiff =  // raw TIFF, its directory after the pixels
        plist::decodeBase64(fixtureDict("spark.plist").stringOr("textureImageData"));
    ASSERT_TRUE(gz && tiff);
    ASSERT_EQ(tiff->size(), 8u + 24 * 24 * 4 + 2 + 16 * 12 + 4 + 32);
    auto cut = [](const std::vector<uint8_t>& b, size_t keep) {
        return base64(std::vector<uint8_t>(b.begin(), b.begin() + long(keep)));
    };
    const std::vector<uint8_t> zeros((size_t{20} << 20), 0);  // inflates beyond the cap
    const std::vector<uint8_t> png = image::encodePng(checker(4, 4));
    const std::pair<const char*, std::string> cases[] = {
        {"truncated gzip stream", cut(*gz, gz->size() / 2)},
        {"gzip stream without its trailer", cut(*gz, gz->size() - 8)},
        {"raw TIFF cut in its pixels", cut(*tiff, 8 + 24 * 24 * 2)},
        {"raw TIFF cut in its directory", cut(*tiff, 8 + 24 * 24 * 4 + 60)},
        {"base64 cut inside a quad", puff.substr(0, puff.size() - 5)},
        {"not base64", "@@@@"},
        {"gzip bomb", base64(gzipBytes(zeros))},
        {"just over the cap", base64(gzipBytes(std::vector<uint8_t>(particles::kMaxInflatedBytes + 1, 0)))},
        {"gzip of text", base64(gzipBytes({'h', 'e', 'l', 'l', 'o'}))},
        {"neither PNG nor TIFF", base64({'G', 'I', 'F', '8', '9', 'a', 0, 0})},
        {"PNG cut short", base64(std::vector<uint8_t>(png.begin(), png.begin() + 40))},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_FALSE(particles::decodeEmbeddedImage(text, "broken.plist"));
        EXPECT_EQ(warningsAndErrors(log), 1u);
    }
}

TEST(ParticleEmitterSim, EmissionFollowsTheRate) {
    ParticleConfig c = plainConfig();
    c.maxParticles = 1000;
    c.emissionRate = 0;  // derived: 1000 / 10 s = 100 per second
    c.lifespan = 10;
    ParticleEmitter e = makeEmitter(c);
    EXPECT_FLOAT_EQ(e.rate(), 100);
    run(e, 60);
    EXPECT_EQ(e.emittedTotal(), 100u);
    run(e, 90);
    EXPECT_EQ(e.emittedTotal(), 250u);
    EXPECT_EQ(e.count(), 250u);  // nobody died yet
}

TEST(ParticleEmitterSim, CapacityIsNeverExceeded) {
    ParticleConfig c = plainConfig();
    c.maxParticles = 50;
    c.lifespan = 0.3f;
    c.lifespanVariance = 0.2f;
    c.emissionRate = 100000;
    ParticleEmitter e = makeEmitter(c);
    random::seed(3);
    size_t peak = 0;
    for (int i = 0; i < 200; ++i) {
        e.step(kDt, {});
        ASSERT_LE(e.count(), 50u);
        peak = std::max(peak, e.count());
    }
    EXPECT_EQ(peak, 50u);
    // Dying particles are replaced at once, never in bulk beyond capacity.
    EXPECT_GT(e.emittedTotal(), 500u);
}

TEST(ParticleEmitterSim, DurationEndsEmissionThenTheSystemFinishes) {
    ParticleConfig c = plainConfig();
    c.duration = 0.5f;
    c.lifespan = 0.5f;
    ParticleEmitter e = makeEmitter(c);
    run(e, 29);
    EXPECT_TRUE(e.isActive());
    run(e, 1);
    EXPECT_FALSE(e.isActive());
    EXPECT_EQ(e.emittedTotal(), 30u);  // 0.5 s at 60 per second
    int steps = 0;
    while (!e.isFinished() && steps < 600) {
        e.step(kDt, {});
        ++steps;
    }
    EXPECT_EQ(e.emittedTotal(), 30u);
    EXPECT_GE(steps, 28);  // the last particle lives its 0.5 s
    EXPECT_LE(steps, 31);

    // A duration that ends inside a step emits for the part of the step before its end:
    // 0.255 s at 60 per second is 15 particles, though 16 steps start before 0.255 s.
    ParticleConfig odd = plainConfig();
    odd.duration = 0.255f;
    ParticleEmitter o = makeEmitter(odd);
    run(o, 30);
    EXPECT_EQ(o.emittedTotal(), 15u);

    ParticleConfig forever = plainConfig();
    forever.lifespan = 0.1f;
    ParticleEmitter f = makeEmitter(forever);
    run(f, 6000);
    EXPECT_TRUE(f.isActive());
    EXPECT_EQ(f.emittedTotal(), 6000u);
}

TEST(ParticleEmitterSim, StopStartAndReset) {
    ParticleEmitter e = makeEmitter(plainConfig());
    run(e, 10);
    ASSERT_EQ(e.count(), 10u);
    e.stop();
    run(e, 10);
    EXPECT_EQ(e.count(), 10u);  // live particles go on; none is added
    EXPECT_FALSE(e.isActive());
    EXPECT_FALSE(e.isFinished());
    e.start();
    run(e, 5);
    EXPECT_EQ(e.count(), 15u);
    e.reset();
    EXPECT_EQ(e.count(), 0u);
    EXPECT_TRUE(e.isActive());
    run(e, 3);
    EXPECT_EQ(e.count(), 3u);
    for (const Particle& p : e.particles()) EXPECT_LT(p.age, 3 * kDt);

    ParticleConfig burst = plainConfig();
    burst.duration = 0.1f;
    ParticleEmitter b = makeEmitter(burst);
    run(b, 12);
    EXPECT_FALSE(b.isActive());
    b.reset();  // a finished burst plays again from its start
    run(b, 6);
    EXPECT_EQ(b.count(), 6u);
    EXPECT_FALSE(b.isActive());
}

// Every fixture, in both modes, bursts and endless ones: the same seed gives the same
// particles at every moment, another seed others.
TEST(ParticleEmitterSim, SameSeedSameParticles) {
    for (const char* file : kFixtures) {
        SCOPED_TRACE(file);
        std::optional<ParticleConfig> c = particles::parseConfig(fixtureDict(file), file);
        ASSERT_TRUE(c);
        c->sourcePositionVariance = {20, 10};
        // The live particles every 10 steps over 1.5 s (a burst's last ones die in it).
        auto runWith = [&](uint32_t seed) {
            random::seed(seed);
            ParticleEmitter e = makeEmitter(*c);
            std::vector<std::vector<Particle>> shots;
            for (int i = 0; i < 9; ++i) {
                run(e, 10, {5, 7});
                shots.push_back(e.particles());
            }
            return shots;
        };
        const auto a = runWith(11), b = runWith(11), other = runWith(12);
        ASSERT_FALSE(a[0].empty());
        for (size_t shot = 0; shot < a.size(); ++shot) {
            ASSERT_EQ(a[shot].size(), b[shot].size()) << shot;
            for (size_t i = 0; i < a[shot].size(); ++i) {
                const Particle &p = a[shot][i], &q = b[shot][i];
                ASSERT_EQ(p.pos, q.pos) << shot << " " << i;
                ASSERT_EQ(p.velocity, q.velocity) << shot << " " << i;
                ASSERT_EQ(p.size, q.size) << shot << " " << i;
                ASSERT_EQ(p.rotation, q.rotation) << shot << " " << i;
                ASSERT_EQ(p.color.a, q.color.a) << shot << " " << i;
                ASSERT_EQ(p.life, q.life) << shot << " " << i;
            }
        }
        ASSERT_FALSE(other[0].empty());
        EXPECT_NE(a[0][0].pos, other[0][0].pos);
    }
}

TEST(ParticleEmitterSim, GravityModeMatchesHandComputation) {
    ParticleConfig c = plainConfig();
    c.speed = 100;
    c.angle = 90;
    c.gravity = {0, -50};
    ParticleEmitter e = makeEmitter(c);
    const Vec2 origin{200, 300};
    run(e, 61, origin);
    // The first particle was born at the end of step 1 and has moved 60 steps since:
    // v_k = v0 + g k dt, p_n = sum v_k dt = v0 n dt + g dt^2 n (n + 1) / 2.
    const Particle& p = e.particles().front();
    const double n = 60, dt = kDt;
    EXPECT_EQ(p.origin, origin);
    EXPECT_NEAR(p.pos.x, 0, 1e-3);
    EXPECT_NEAR(p.pos.y, 100 * n * dt - 50 * dt * dt * n * (n + 1) / 2, 1e-3);  // 74.583
    EXPECT_NEAR(p.age, 1.0, 1e-5);
    // The newest particle sits at its birth place.
    EXPECT_EQ(e.particles().back().pos, Vec2(0, 0));
}

TEST(ParticleEmitterSim, RadialAndTangentialAccelerationDirections) {
    struct Case {
        float radial, tangential;
        std::function<void(Vec2)> check;
    };
    // Launched along +x at 60 px/s; after 0.5 s without acceleration it is at (30, 0).
    const Case cases[] = {
        {100, 0, [](Vec2 p) { EXPECT_GT(p.x, 31); EXPECT_NEAR(p.y, 0, 1e-3); }},
        {-100, 0, [](Vec2 p) { EXPECT_LT(p.x, 29); }},
        {0, 100, [](Vec2 p) { EXPECT_GT(p.y, 1); }},   // counter-clockwise
        {0, -100, [](Vec2 p) { EXPECT_LT(p.y, -1); }},
        {0, 0, [](Vec2 p) { EXPECT_NEAR(p.x, 30, 1e-3); EXPECT_EQ(p.y, 0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.radial << " " << k.tangential);
        ParticleConfig c = plainConfig();
        c.speed = 60;
        c.radialAcceleration = k.radial;
        c.tangentialAcceleration = k.tangential;
        ParticleEmitter e = makeEmitter(c);
        run(e, 31);
        k.check(e.particles().front().pos);
    }
}

TEST(ParticleEmitterSim, RadialModeMatchesHandComputation) {
    ParticleConfig c = plainConfig();
    c.mode = EmitterMode::Radial;
    c.lifespan = 1;
    c.angle = 30;
    c.maxRadius = 100;
    c.minRadius = 20;
    c.rotatePerSecond = 90;
    ParticleEmitter e = makeEmitter(c);
    const Vec2 origin{400, 500};
    run(e, 31, origin);
    ASSERT_EQ(e.count(), 31u);
    const double kRad = 3.14159265358979323846 / 180;
    // Born at radius 100, angle 30 deg: centre - r (cos a, sin a).
    const Particle& young = e.particles().back();
    EXPECT_NEAR(young.pos.x, -100 * std::cos(30 * kRad), 1e-3);
    EXPECT_NEAR(young.pos.y, -100 * std::sin(30 * kRad), 1e-3);
    // Half its life later: angle 30 + 90 * 0.5 = 75 deg, radius 100 + (20 - 100) * 0.5 = 60.
    const Particle& old = e.particles().front();
    EXPECT_EQ(old.origin, origin);
    EXPECT_NEAR(old.pos.x, -60 * std::cos(75 * kRad), 1e-3);
    EXPECT_NEAR(old.pos.y, -60 * std::sin(75 * kRad), 1e-3);
}

// A radial file with a death radius of 0 and no turning: every particle keeps its direction
// and its distance falls linearly with age from its birth radius (maxRadius +- variance).
void expectShrinksTowardsItsCentre(const std::optional<ParticleConfig>& c) {
    ASSERT_TRUE(c);
    ASSERT_EQ(c->mode, EmitterMode::Radial);
    ASSERT_EQ(c->minRadius, 0);
    ASSERT_EQ(c->minRadiusVariance, 0);
    ASSERT_EQ(c->rotatePerSecond, 0);
    ASSERT_EQ(c->rotatePerSecondVariance, 0);
    random::seed(21);
    ParticleEmitter e = makeEmitter(*c);
    run(e, 2);  // about 53 per second: the first is born in the second step
    ASSERT_GT(e.count(), 0u);
    const std::vector<Particle> born = e.particles();
    run(e, 3);
    size_t followed = 0;
    for (const Particle& b : born) {
        EXPECT_LE(b.pos.length(), c->maxRadius + c->maxRadiusVariance + 1e-4f);
        for (const Particle& p : e.particles()) {
            if (p.life != b.life || p.radius0 != b.radius0) continue;
            ++followed;
            const float expected = std::fabs(b.radius0) * (1 - p.age / p.life);
            EXPECT_NEAR(p.pos.length(), expected, 1e-3);
            // Same direction (both on the same ray from the centre).
            EXPECT_NEAR(p.pos.x * b.pos.y - p.pos.y * b.pos.x, 0, 1e-3);
        }
    }
    EXPECT_GT(followed, 0u);
}

TEST(ParticleEmitterSim, RadialFileShrinksTowardsItsCentre) {
    expectShrinksTowardsItsCentre(particles::parseConfig(fixtureDict("flash.plist"), "flash"));
}

TEST(ParticleEmitterSim, RadialSampleShrinksTowardsItsCentre) {
    SALON_REQUIRE_SAMPLE("particles");
    expectShrinksTowardsItsCentre(particles::parseConfig(sampleDict("zame_hyperflash.plist"), "hyperflash"));
}

TEST(ParticleEmitterSim, SizeColourAndSpinMoveLinearlyOverLife) {
    ParticleConfig c = plainConfig();
    c.lifespan = 1;
    c.startSize = 10;
    c.finishSize = 30;
    c.startColor = {1, 0, 0, 1};
    c.finishColor = {0, 0, 1, 0};
    c.rotationStart = 0;
    c.rotationEnd = 90;
    ParticleEmitter e = makeEmitter(c);
    run(e, 31);
    const Particle& p = e.particles().front();  // half-way through its life
    EXPECT_NEAR(p.size, 20, 1e-3);
    EXPECT_NEAR(p.rotation, 45, 1e-3);
    EXPECT_NEAR(p.color.r, 0.5, 1e-4);
    EXPECT_NEAR(p.color.b, 0.5, 1e-4);
    EXPECT_NEAR(p.color.a, 0.5, 1e-4);

    c.finishSize = -1;  // keeps the start size
    c.startSizeVariance = 20;  // sizes would go negative without the clamp
    c.startColor = {0.9f, 0.9f, 0.9f, 0.9f};
    c.startColorVariance = {0.5f, 0.5f, 0.5f, 0.5f};
    random::seed(4);
    ParticleEmitter v = makeEmitter(c);
    run(v, 60);
    for (const Particle& q : v.particles()) {
        EXPECT_GE(q.size0, 0);
        EXPECT_EQ(q.size1, q.size0);
        EXPECT_NEAR(q.size, q.size0, 1e-4);
        for (float comp : {q.color0.r, q.color0.g, q.color0.b, q.color0.a}) {
            EXPECT_GE(comp, 0);
            EXPECT_LE(comp, 1);
        }
    }
}

// --- the node -----------------------------------------------------------------------------

class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParticleSystem::clearCache();
        assets::setRoots({salon::testing::fixturesDir() + "/particles"});
        h_.log().clear();
    }
    // Files are looked up among the shared samples instead.
    static void useSamples() { assets::setRoots({salon::testing::samplesDir() + "/particles"}); }

    // Each file creates a system that runs within its capacity; `sizes` lists the size of
    // every file's picture (the built-in dot is 32 x 32).
    void expectEachCreatesAndRuns(const std::vector<std::tuple<const char*, int, int>>& sizes) {
        for (const auto& [file, width, height] : sizes) {
            SCOPED_TRACE(file);
            ParticleSystem* ps = ParticleSystem::create(file);
            ASSERT_NE(ps, nullptr);
            ASSERT_NE(ps->texture(), nullptr);
            EXPECT_EQ(ps->texture()->width(), width);
            EXPECT_EQ(ps->texture()->height(), height);
            size_t peak = 0;
            for (int i = 0; i < 120; ++i) {
                ps->update(kDt);
                ASSERT_LE(ps->particleCount(), ps->capacity());
                peak = std::max(peak, ps->particleCount());
            }
            EXPECT_GT(peak, 0u);
        }
    }
    void TearDown() override { ParticleSystem::clearCache(); }

    // A running scene with one layer at the origin.
    Layer* stage() {
        Scene* s = Scene::create();
        Layer* l = Layer::create();
        s->addChild(l);
        h_.run(s);
        h_.frames(1);
        return l;
    }

    salon::testing::Harness h_;
};

// Embedded pictures become textures of their own size; the pictures flame and flash name
// are not beside them, so those draw the built-in dot after one line each (once in a run,
// however often a file asks for them).
TEST_F(ParticleSystemTest, EveryFixtureCreatesAndRuns) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(salon::testing::fixturesDir() + "/particles"))
        files += entry.path().extension() == ".plist";
    EXPECT_EQ(files, std::size(kFixtures));  // a new fixture joins the list of every-file tests
    expectEachCreatesAndRuns({{"dust.plist", 12, 10},
                              {"flame.plist", 32, 32},
                              {"flash.plist", 32, 32},
                              {"glow.plist", 19, 19},
                              {"puff.plist", 37, 23},
                              {"spark.plist", 24, 24}});
    ParticleSystem::clearCache();
    ParticleSystem* flame = ParticleSystem::create("flame.plist");
    ASSERT_NE(flame, nullptr);
    EXPECT_EQ(flame->texture()->width(), 32);
    EXPECT_EQ(h_.log().count("flame.png"), 1u);
    EXPECT_EQ(h_.log().count("flash.png"), 1u);
    EXPECT_EQ(warningsAndErrors(h_.log()), 2u);
}

TEST_F(ParticleSystemTest, EverySampleCreatesAndRuns) {
    SALON_REQUIRE_SAMPLE("particles");
    useSamples();
    expectEachCreatesAndRuns({{"zame_duman-2.plist", 193, 139},
                              {"zame_dust.plist", 32, 32},
                              {"zame_ex.plist", 64, 64},
                              {"zame_fire.plist", 32, 32},
                              {"zame_hyperflash.plist", 32, 32},
                              {"zame_sun.plist", 32, 32}});
    ParticleSystem::clearCache();
    ParticleSystem* fire = ParticleSystem::create("zame_fire.plist");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(h_.log().count("fire.png"), 1u);
    EXPECT_EQ(fire->texture()->width(), 32);
}

TEST_F(ParticleSystemTest, FilesAreParsedOncePerName) {
    ParticleSystem* a = ParticleSystem::create("puff.plist");
    ParticleSystem* b = ParticleSystem::create("puff.plist");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->texture(), b->texture());  // one upload, and bursts of one file batch
    EXPECT_EQ(&a->config(), &b->config());
    EXPECT_TRUE(a->config().textureImageData.empty());  // the text is dropped once decoded
}

TEST_F(ParticleSystemTest, MissingAndBrokenFilesRefuseWithALine) {
    {
        LogCapture log;
        EXPECT_EQ(ParticleSystem::create("no such file.plist"), nullptr);
        EXPECT_GE(warningsAndErrors(log), 1u);
    }
    {
        LogCapture log;
        EXPECT_EQ(ParticleSystem::create("../particles/flame.plist"), nullptr);
        EXPECT_GE(warningsAndErrors(log), 1u);
    }
    ParticleConfig bad = plainConfig();
    bad.maxParticles = 0;
    LogCapture log;
    EXPECT_EQ(ParticleSystem::createWithConfig(bad), nullptr);
    EXPECT_EQ(warningsAndErrors(log), 1u);
}

// A whole file as text, from the keys of a fixture with one value replaced.
std::string fileWith(const std::string& fixture, const std::string& key, const std::string& valueXml) {
    std::string xml = readFile(fixturePath(fixture));
    const std::string k = "<key>" + key + "</key>";
    const size_t at = xml.find(k);
    if (at == std::string::npos) {
        ADD_FAILURE() << fixture << " has no key " << key;
        return xml;
    }
    const size_t start = xml.find('<', at + k.size());
    size_t end = xml.find('>', start);
    if (xml[end - 1] != '/') {
        const std::string tag = xml.substr(start + 1, xml.find_first_of(" >", start) - start - 1);
        end = xml.find("</" + tag + ">", start) + tag.size() + 2;
    }
    return xml.substr(0, start) + valueXml + xml.substr(end + 1);
}

TEST_F(ParticleSystemTest, BrokenFilesLoadOrRefuseWithOneLineNeverCrash) {
    // Pictures named by the cases exist, so only the case's own fault is logged.
    const fs::path root = fs::path(h_.dataDir()) / "assets";
    fs::create_directories(root);
    const std::vector<uint8_t> png = image::encodePng(checker(4, 4));
    std::ofstream(root / "ok.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    assets::setRoots({root.string()});

    const std::string puff = fixtureDict("puff.plist").stringOr("textureImageData");  // gzip'd TIFF
    const size_t whole = puff.size() / 8 * 4;  // about half, whole base64 quads
    const std::vector<uint8_t> zeros((size_t{20} << 20), 0);
    struct Case {
        const char* name;
        std::string xml;
        bool loads;
        size_t lines;
        bool withFile = true;  // the picture file name is usable
    };
    const Case cases[] = {
        {"string placeholder", fileWith("flame.plist", "gravityx", "<string>__grav_x__</string>"), true, 1},
        {"array for a number", fileWith("flame.plist", "speed", "<array/>"), true, 1},
        // Real files with zero life exist: clamped, no complaint.
        {"zero lifespan", fileWith("flame.plist", "particleLifespan", "<real>0</real>"), true, 0},
        // Present but empty: the file name is used.
        {"empty texture data", fileWith("dust.plist", "textureImageData", "<string></string>"), true, 0},
        {"empty texture data, no file", fileWith("dust.plist", "textureImageData", "<string>\n\t</string>"),
         true, 1, false},
        // Not base64 (a broken quad): one line, then the file name.
        {"truncated base64", fileWith("puff.plist", "textureImageData",
                                      "<string>" + puff.substr(0, whole + 1) + "</string>"), true, 1},
        // Base64, but of half a gzip stream: one line, then the dot.
        {"truncated base64, no file", fileWith("puff.plist", "textureImageData",
                                               "<string>" + puff.substr(0, whole) + "</string>"), true, 1, false},
        {"gzip bomb", fileWith("puff.plist", "textureImageData",
                               "<string>" + base64(gzipBytes(zeros)) + "</string>"), true, 1},
        {"no capacity", fileWith("glow.plist", "maxParticles", "<integer>0</integer>"), false, 1},
        {"not a plist", "<html>", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::optional<PlistDict> dict = plist::parseDict(c.xml, c.name);
        std::optional<ParticleConfig> cfg;
        if (dict) cfg = particles::parseConfig(*dict, c.name);
        if (cfg) cfg->textureFileName = c.withFile ? "ok.png" : "";
        ParticleSystem* ps = cfg ? ParticleSystem::createWithConfig(*cfg) : nullptr;
        EXPECT_EQ(ps != nullptr, c.loads);
        EXPECT_EQ(warningsAndErrors(log), c.lines);
        if (ps) {
            ASSERT_NE(ps->texture(), nullptr);
            EXPECT_EQ(ps->texture()->width(), c.withFile ? 4 : 32);  // the file, or the dot
            for (int i = 0; i < 30; ++i) ps->update(kDt);
            EXPECT_LE(ps->particleCount(), ps->capacity());
        }
    }
}

TEST_F(ParticleSystemTest, UnfilledRealPlaceholderNeverCrashes) {
    // A real export holds <real>__grav_x__</real>: the property list keeps the text as a
    // string, and the particle reader takes the key as absent with one warning naming it.
    const std::string xml = fileWith("flame.plist", "gravityx", "<real>__grav_x__</real>");
    LogCapture log;
    std::optional<PlistDict> dict = plist::parseDict(xml, "placeholder.plist");
    ASSERT_TRUE(dict);
    std::optional<ParticleConfig> cfg = particles::parseConfig(*dict, "placeholder.plist");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->gravity.x, 0);
    EXPECT_EQ(log.count("gravityx"), 1u);
    EXPECT_EQ(warningsAndErrors(log), 1u);
}

TEST_F(ParticleSystemTest, TextureFileIsFoundBesideThePlist) {
    const fs::path root = fs::path(h_.dataDir()) / "assets";
    fs::create_directories(root / "fx");
    const std::vector<uint8_t> png = image::encodePng(checker(6, 9));
    std::ofstream(root / "fx" / "spark.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::string xml = fileWith("flame.plist", "textureFileName", "<string>spark.png</string>");
    std::ofstream(root / "fx" / "spark.plist") << xml;
    assets::setRoots({root.string()});
    LogCapture log;
    ParticleSystem* ps = ParticleSystem::create("fx/spark.plist");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(warningsAndErrors(log), 0u);
    EXPECT_EQ(ps->texture()->width(), 6);
    EXPECT_EQ(ps->texture()->height(), 9);
    // The picture comes from the texture cache each time: after the cache is cleared, a
    // new system of the same file gets the new upload, not the dropped one.
    TextureCache::instance().clear();
    ParticleSystem* again = ParticleSystem::create("fx/spark.plist");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->texture(), TextureCache::instance().get("fx/spark.png"));
}

TEST_F(ParticleSystemTest, FreeParticlesStayWhereTheyWereEmitted) {
    struct Case {
        ParticlePositionType type;
        bool moveParent;       // else the emitter moves
        bool particleFollows;  // the first particle moves along with the change
    };
    const Case cases[] = {
        {ParticlePositionType::Free, false, false},     {ParticlePositionType::Free, true, false},
        {ParticlePositionType::Relative, false, false}, {ParticlePositionType::Relative, true, true},
        {ParticlePositionType::Grouped, false, true},   {ParticlePositionType::Grouped, true, true},
    };
    Layer* layer = stage();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " parent " << c.moveParent);
        Node* holder = Node::create();
        layer->addChild(holder);
        ParticleConfig cfg = plainConfig();  // still particles: no speed, no gravity
        ParticleSystem* ps = ParticleSystem::createWithConfig(cfg);
        ps->setPositionType(c.type);
        ps->setPosition(100, 100);
        holder->addChild(ps);
        h_.frames(3);
        ASSERT_GE(ps->particleCount(), 2u);
        const Vec2 before = ps->convertToWorldSpace(ps->particlePosition(0));
        EXPECT_NEAR(before.x, 100, 1e-3);
        EXPECT_NEAR(before.y, 100, 1e-3);
        if (c.moveParent)
            holder->setPosition(0, 250);
        else
            ps->setPosition(300, 100);
        h_.frames(3);
        const Vec2 after = ps->convertToWorldSpace(ps->particlePosition(0));
        const Vec2 shift = c.moveParent ? Vec2(0, 250) : Vec2(200, 0);
        const Vec2 expected = c.particleFollows ? before + shift : before;
        EXPECT_NEAR(after.x, expected.x, 1e-3);
        EXPECT_NEAR(after.y, expected.y, 1e-3);
        // New particles are born at the emitter's new place whatever the type.
        const Vec2 newest = ps->convertToWorldSpace(ps->particlePosition(ps->particleCount() - 1));
        EXPECT_NEAR(newest.x, 100 + shift.x, 1e-3);
        EXPECT_NEAR(newest.y, 100 + shift.y, 1e-3);
        holder->removeFromParent();
    }
}

TEST_F(ParticleSystemTest, ChangingThePositionTypeKeepsParticlesInPlace) {
    Layer* layer = stage();
    ParticleSystem* ps = ParticleSystem::createWithConfig(plainConfig());
    ps->setPosition(50, 60);
    layer->addChild(ps);
    h_.frames(2);
    const Vec2 before = ps->convertToWorldSpace(ps->particlePosition(0));
    ps->setPositionType(ParticlePositionType::Grouped);
    EXPECT_EQ(ps->convertToWorldSpace(ps->particlePosition(0)), before);
    ps->setPosition(80, 60);
    EXPECT_NEAR(ps->convertToWorldSpace(ps->particlePosition(0)).x, before.x + 30, 1e-3);
}

TEST_F(ParticleSystemTest, OneDrawCallPerSystemAndNoneWhenFinished) {
    Layer* layer = stage();
    ParticleSystem* glow = ParticleSystem::create("glow.plist");  // endless, many particles
    ParticleSystem* dust = ParticleSystem::create("dust.plist");
    ASSERT_TRUE(glow && dust);
    dust->setTexture(ParticleSystem::create("spark.plist")->texture());  // a third picture
    ASSERT_NE(glow->texture(), dust->texture());
    glow->setPosition(-5000, -5000);  // far outside the view: still one batch
    layer->addChild(glow);
    layer->addChild(dust);
    h_.frames(5);
    ASSERT_GT(glow->particleCount(), 100u);
    ASSERT_GT(dust->particleCount(), 10u);
    RenderStats s = h_.renderer().stats();
    EXPECT_EQ(s.drawCalls, 2u);
    EXPECT_EQ(s.quads, glow->particleCount() + dust->particleCount());

    // dust lasts 0.1 s and its particles at most 0.55 s: finished, kept, drawing nothing.
    h_.seconds(1.0);
    EXPECT_TRUE(dust->isFinished());
    EXPECT_EQ(dust->parent(), layer);
    s = h_.renderer().stats();
    EXPECT_EQ(s.drawCalls, 1u);
    EXPECT_EQ(s.quads, glow->particleCount());

    glow->stop();  // its particles live at most 1.85 s
    h_.seconds(3.0);
    EXPECT_TRUE(glow->isFinished());
    EXPECT_EQ(h_.renderer().stats().drawCalls, 0u);
    EXPECT_EQ(h_.renderer().stats().quads, 0u);

    dust->reset();  // a finished system plays again
    h_.frames(2);
    EXPECT_GT(dust->particleCount(), 0u);
    EXPECT_EQ(h_.renderer().stats().drawCalls, 1u);
}

TEST_F(ParticleSystemTest, EmbeddedPicturesSurviveALostContext) {
    Layer* layer = stage();
    ParticleSystem* tiff = ParticleSystem::create("puff.plist");  // embedded gzip'd TIFF
    ParticleSystem* png = ParticleSystem::create("glow.plist");   // embedded gzip'd PNG
    ParticleSystem* dot = ParticleSystem::createWithConfig(plainConfig());  // the built-in dot
    ASSERT_TRUE(tiff && png && dot);
    for (ParticleSystem* ps : {tiff, png, dot}) layer->addChild(ps);
    h_.frames(3);
    ASSERT_EQ(h_.renderer().stats().skippedQuads, 0u);
    ASSERT_GT(h_.renderer().stats().quads, 0u);
    h_.renderer().contextLost();  // every handle is stale now
    h_.frames(1);
    const RenderStats s = h_.renderer().stats();
    EXPECT_EQ(s.skippedQuads, 0u);
    EXPECT_EQ(s.quads, tiff->particleCount() + png->particleCount() + dot->particleCount());
    for (ParticleSystem* ps : {tiff, png, dot}) EXPECT_TRUE(h_.renderer().isValid(ps->texture()->id()));
    EXPECT_EQ(tiff->texture()->width(), 37);
    EXPECT_EQ(png->texture()->width(), 19);
}

TEST_F(ParticleSystemTest, AutoRemoveOnFinishTakesTheSystemOut) {
    Layer* layer = stage();
    ParticleSystem* kept = ParticleSystem::create("flash.plist");
    ParticleSystem* gone = ParticleSystem::create("flash.plist");
    ASSERT_TRUE(kept && gone);
    EXPECT_FALSE(gone->autoRemoveOnFinish());
    gone->setAutoRemoveOnFinish(true);
    layer->addChild(kept);
    layer->addChild(gone);
    h_.seconds(1.0);  // 0.2 s of emission, lives up to 0.49 s
    EXPECT_EQ(layer->childCount(), 1u);
    EXPECT_EQ(layer->children().front(), kept);
    EXPECT_TRUE(kept->isFinished());
}

using salon::testing::RecordingRenderer;

TEST_F(ParticleSystemTest, QuadsCarryScaleSpinPremultipliedColourAndBlend) {
    RecordingRenderer rec;
    eng::TextureCache::instance().setRenderer(&rec);  // textures are made on it
    Director::instance().setRenderer(&rec);  // textures are made on the renderer in use
    ParticleConfig cfg = plainConfig();
    cfg.startSize = 10;
    cfg.rotationStart = cfg.rotationEnd = 90;
    cfg.startColor = cfg.finishColor = {1, 0.5f, 0, 0.5f};
    cfg.blend = {770, 771};
    RefPtr<ParticleSystem> ps = ParticleSystem::createWithConfig(cfg);
    ASSERT_TRUE(ps);
    ps->setPosition(200, 200);
    ps->setScale(2, 3);
    ps->setOpacity(128);
    ps->update(kDt);
    ASSERT_EQ(ps->particleCount(), 1u);

    auto drawOnce = [&] {
        rec.draws.clear();
        rec.beginFrame(768, 1024, {768, 1024});
        RenderContext ctx{&rec, Rect(0, 0, 768, 1024)};
        ps->visit(ctx, Affine::identity(), 255, Color3B::white());
        rec.endFrame();
    };
    drawOnce();
    ASSERT_EQ(rec.draws.size(), 1u);
    EXPECT_EQ(rec.draws[0].blend, (BlendFunc{1, 771}));
    EXPECT_EQ(rec.draws[0].shader, Shader::TextureColor);
    ASSERT_EQ(rec.draws[0].quads.size(), 1u);
    const Quad& q = rec.draws[0].quads[0];
    // Spun 90 degrees clockwise, the picture's bottom-left corner is at the top-left of
    // the 10 x 10 square, which the node scales to 20 x 30 about the emitter.
    EXPECT_NEAR(q.bl.x, 190, 1e-3);
    EXPECT_NEAR(q.bl.y, 215, 1e-3);
    EXPECT_NEAR(q.tr.x, 210, 1e-3);
    EXPECT_NEAR(q.tr.y, 185, 1e-3);
    EXPECT_NEAR(q.br.x, 190, 1e-3);
    EXPECT_NEAR(q.br.y, 185, 1e-3);
    // Alpha 0.5 x opacity 128/255, colour multiplied by it.
    EXPECT_EQ(q.bl.a, 64);
    EXPECT_EQ(q.bl.r, 64);
    EXPECT_EQ(q.bl.g, 32);
    EXPECT_EQ(q.bl.b, 0);
    EXPECT_EQ(q.tr.a, 64);

    ps->setBlendFunc(BlendFunc::additive());  // the node's own blend function wins
    drawOnce();
    ASSERT_EQ(rec.draws.size(), 1u);
    EXPECT_EQ(rec.draws[0].blend, BlendFunc::additive());

    ps->reset();
    drawOnce();
    EXPECT_TRUE(rec.draws.empty());
    ps.reset();
    ParticleSystem::clearCache();
    drainAutoreleasePool();
    eng::TextureCache::instance().setRenderer(&h_.renderer());  // textures are made on it
    Director::instance().setRenderer(&h_.renderer());
}
