// Emitter settings from a property-list dictionary, with the lenient value rules of the
// format: reals, integers and numeric strings are all numbers; anything else (template
// placeholders, wrong types, non-finite values) is absent. Faults are reported one line
// per kind per file per run (the first key named, with a count).
// Limits: magnitudes are clamped to 1e9 so later arithmetic stays finite; capacity is
// clamped to ParticleConfig::kMaxParticlesLimit.
#include <cmath>
#include <cstdio>

#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/particles.h"
#include "engine/plist.h"

namespace eng {
namespace {

// Turns a property-list dictionary into a ParticleConfig. Reader does the lookups, converts values
// and sends complaints to a FaultLog, so parseConfig() reads as a list of keys and defaults. Only
// a missing, unusable or too small maxParticles refuses the whole config; other bad values fall
// back to a default. Some reads depend on earlier ones: the finish colour defaults to the start
// colour, and the emission rate to capacity over lifespan.
constexpr double kMaxMagnitude = 1e9;

const char* typeName(PlistValue::Type t) {
    switch (t) {
        case PlistValue::Type::String: return "string";
        case PlistValue::Type::Integer: return "integer";
        case PlistValue::Type::Real: return "real";
        case PlistValue::Type::Boolean: return "boolean";
        case PlistValue::Type::Data: return "data";
        case PlistValue::Type::Date: return "date";
        case PlistValue::Type::Array: return "array";
        case PlistValue::Type::Dict: return "dict";
    }
    return "value";
}

// Both ends of the range are included, so 767 and 777 are refused. Everything accepted fits the
// uint16_t that readBlendFactor() returns.
bool isBlendFactor(long v) {
    return v == 0 || v == 1 || (v >= 768 && v <= 776);
}

// Holds references only, so the dictionary, the name and the log must outlive it. get() and
// integer() both go through number() and share its clamping and reporting.
class Reader {
public:
    Reader(const PlistDict& d, const std::string& what, FaultLog& faults) : dict_(d), what_(what), faults_(faults) {}

    // The key's number, or nullopt when absent or unusable (warned unless `quiet`).
    std::optional<double> number(const char* key, bool quiet = false) const {
        const PlistValue* v = dict_.find(key);
        // A missing key is normal and stays silent; only a key that is present but unusable is
        // reported.
        if (!v) return std::nullopt;
        const std::optional<double> n = v->toNumber();
        // Infinities and NaN fail the test and count as unusable, while large finite values are
        // clamped: 5e12 becomes 1e9.
        if (n && std::isfinite(*n)) return std::fmax(-kMaxMagnitude, std::fmin(kMaxMagnitude, *n));
        if (quiet) return std::nullopt;
        const std::string shown = v->isString() ? logQuote(v->asString(), 40) : std::string("a ") + typeName(v->type());
        fault("a key holds no number; its default is used", "\"" + std::string(key) + "\" (" + shown + ")");
        return std::nullopt;
    }

    float get(const char* key, float fallback) const {
        const std::optional<double> n = number(key);
        return n ? static_cast<float>(*n) : fallback;
    }

    // An enum-like key: rounded to an integer.
    std::optional<long> integer(const char* key) const {
        // Halves round away from zero: 0.4 gives 0, 0.5 gives 1 and -0.5 gives -1.
        const std::optional<double> n = number(key);
        if (!n) return std::nullopt;
        return std::lround(*n);  // |n| <= 1e9 fits a long
    }

    // An empty result stands for a missing key, a wrong type or a truly empty string; callers
    // cannot tell them apart.
    std::string text(const char* key) const {
        const PlistValue* v = dict_.find(key);
        if (!v) return {};
        if (v->isString()) return v->asString();
        fault("a key holds no text; it is ignored", "\"" + std::string(key) + "\" (a " + typeName(v->type()) + ")");
        return {};
    }

    // For keys that accept more than one type, where the caller inspects the value and reports
    // faults itself.
    const PlistValue* raw(const char* key) const { return dict_.find(key); }
    const std::string& what() const { return what_; }
    void fault(std::string_view kind, std::string_view detail) const { faults_.add(kind, detail); }

private:
    const PlistDict& dict_;
    const std::string& what_;
    FaultLog& faults_;
};

// The fallback is a by-value copy that is overwritten channel by channel, so a partial colour
// keeps the rest. With a white fallback and only startColorRed = 0.5, the result is (0.5, 1, 1,
// 1).
Color4F readColor(const Reader& r, const char* prefix, Color4F fallback) {
    static const char* const kParts[4] = {"Red", "Green", "Blue", "Alpha"};
    float* out[4] = {&fallback.r, &fallback.g, &fallback.b, &fallback.a};
    char key[64];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(key, sizeof key, "%s%s", prefix, kParts[i]);
        *out[i] = r.get(key, *out[i]);
    }
    return fallback;
}

uint16_t readBlendFactor(const Reader& r, const char* key, uint16_t fallback) {
    const std::optional<long> v = r.integer(key);
    // Either the key is absent or integer() has already reported it, so nothing is logged here.
    if (!v) return fallback;
    if (!isBlendFactor(*v)) {
        r.fault("a blend factor is unknown; the default is used",
                "\"" + std::string(key) + "\" = " + std::to_string(*v) + ", using " + std::to_string(fallback));
        return fallback;
    }
    return static_cast<uint16_t>(*v);
}

}  // namespace

// Adjusts a copy, leaving the file's own factor in blend. White at alpha 0.5 is stored
// premultiplied as 0.5; a source factor of 770 would scale it again to 0.25.
BlendFunc ParticleConfig::drawBlend() const {
    BlendFunc b = blend;
    if (b.src == 770) b.src = 1;  // SRC_ALPHA on premultiplied colour would apply alpha twice
    return b;
}

namespace particles {

std::optional<ParticleConfig> parseConfig(const PlistDict& dict, const std::string& what) {
    FaultLog faults("particles: " + what);
    const Reader r(dict, what, faults);
    ParticleConfig c;

    const std::optional<double> maxP = r.number("maxParticles", true);  // one line below
    // Truncates before comparing, so 0.9 is refused and 1.9 passes as 1.
    if (!maxP || std::trunc(*maxP) < 1) {
        // A separate log, because a refusal is reported at error level, unlike the faults that
        // parsing survives.
        FaultLog refusal("particles: " + what, LogLevel::Error);
        char detail[64];
        std::snprintf(detail, sizeof detail, "%g", maxP ? *maxP : 0.0);
        if (maxP)
            refusal.add("maxParticles must be at least 1; not loaded", detail);
        else
            refusal.add("no usable maxParticles; not loaded");
        return std::nullopt;
    }
    // Compared as a double before the cast to int. Afterwards maxParticles lies between 1 and the
    // limit, the range ParticleSystem::init() insists on. The reported number has already been
    // clamped by number(), so 5e12 shows as 1e+09.
    if (*maxP > ParticleConfig::kMaxParticlesLimit) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%g, clamped to %d", *maxP, ParticleConfig::kMaxParticlesLimit);
        r.fault("maxParticles is above the limit", detail);
        c.maxParticles = ParticleConfig::kMaxParticlesLimit;
    } else {
        c.maxParticles = static_cast<int>(std::trunc(*maxP));
    }

    // The designer's first versions wrote the mode as `particleType`.
    const char* modeKey = dict.contains("emitterType") || !dict.contains("particleType") ? "emitterType" : "particleType";
    // emitterType wins when both keys exist. When neither does, the lookup finds nothing and
    // c.mode keeps its initial value.
    if (const std::optional<long> type = r.integer(modeKey)) {
        if (*type == 0 || *type == 1) {
            c.mode = static_cast<EmitterMode>(*type);
        } else {
            r.fault(modeKey[0] == 'e' ? "emitterType is unknown; gravity mode is used"
                                      : "particleType is unknown; gravity mode is used",
                    std::to_string(*type));
        }
    }

    c.duration = r.get("duration", -1);
    // All negative durations collapse to -1, which the emitter treats as endless. Zero stays zero,
    // and such an emitter stops in its first step without a birth.
    if (c.duration < 0) c.duration = -1;
    // The lower bound matters below, where the default emission rate divides by the lifespan.
    c.lifespan = std::fmax(ParticleConfig::kMinLifespan, r.get("particleLifespan", 1));
    c.lifespanVariance = r.get("particleLifespanVariance", 0);
    c.angle = r.get("angle", 0);
    c.angleVariance = r.get("angleVariance", 0);

    c.speed = r.get("speed", 0);
    c.speedVariance = r.get("speedVariance", 0);
    c.gravity = {r.get("gravityx", 0), r.get("gravityy", 0)};
    c.radialAcceleration = r.get("radialAcceleration", 0);
    c.radialAccelVariance = r.get("radialAccelVariance", 0);
    c.tangentialAcceleration = r.get("tangentialAcceleration", 0);
    c.tangentialAccelVariance = r.get("tangentialAccelVariance", 0);

    c.maxRadius = r.get("maxRadius", 0);
    c.maxRadiusVariance = r.get("maxRadiusVariance", 0);
    c.minRadius = r.get("minRadius", 0);
    c.minRadiusVariance = r.get("minRadiusVariance", 0);
    c.rotatePerSecond = r.get("rotatePerSecond", 0);
    c.rotatePerSecondVariance = r.get("rotatePerSecondVariance", 0);

    c.sourcePosition = {r.get("sourcePositionx", 0), r.get("sourcePositiony", 0)};
    c.sourcePositionVariance = {r.get("sourcePositionVariancex", 0), r.get("sourcePositionVariancey", 0)};

    c.startSize = r.get("startParticleSize", 0);
    c.startSizeVariance = r.get("startParticleSizeVariance", 0);
    // -1 is a marker rather than a size: the emitter then ends each particle at its own start
    // size.
    c.finishSize = r.get("finishParticleSize", -1);
    c.finishSizeVariance = r.get("finishParticleSizeVariance", 0);
    c.rotationStart = r.get("rotationStart", 0);
    c.rotationStartVariance = r.get("rotationStartVariance", 0);
    c.rotationEnd = r.get("rotationEnd", 0);
    c.rotationEndVariance = r.get("rotationEndVariance", 0);

    c.startColor = readColor(r, "startColor", {1, 1, 1, 1});
    c.startColorVariance = readColor(r, "startColorVariance", {0, 0, 0, 0});
    // Must follow the startColor read, whose result is the default for each missing channel. A
    // file with no finish colour therefore keeps its start colour, apart from variance.
    c.finishColor = readColor(r, "finishColor", c.startColor);
    c.finishColorVariance = readColor(r, "finishColorVariance", {0, 0, 0, 0});

    c.blend.src = readBlendFactor(r, "blendFuncSource", 770);
    c.blend.dst = readBlendFactor(r, "blendFuncDestination", 771);
    // Tests the rounded number, so 0.4 counts as false and -1 as true. An absent key leaves the
    // member's default.
    if (const std::optional<long> flip = r.integer("yCoordFlipped")) c.yCoordFlipped = *flip != 0;

    // Births at this rate replace particles about as fast as they die: 100 particles living 2 s
    // need 50 per second.
    const float lifeRate = static_cast<float>(c.maxParticles) / c.lifespan;
    c.emissionRate = lifeRate;
    if (const std::optional<double> rate = r.number("emissionRate")) {
        // Zero or a negative rate does not switch emission off; the derived rate stays in place.
        if (*rate > 0) c.emissionRate = static_cast<float>(*rate);
    }

    c.textureFileName = r.text("textureFileName");
    // A string is kept as undecoded text and a data value as raw bytes, so at most one of the two
    // members is filled. Decoding is left to loadTexture(), which looks at the bytes first.
    if (const PlistValue* data = r.raw("textureImageData")) {
        if (data->isString()) {
            c.textureImageData = data->asString();
        } else if (data->type() == PlistValue::Type::Data) {
            c.textureImageBytes = data->asData();
        } else {
            // Uses the same kind text as Reader::text(), so both are counted together in one log
            // line.
            r.fault("a key holds no text; it is ignored", std::string("\"textureImageData\" (a ") + typeName(data->type()) + ")");
        }
    }
    return c;
}

}  // namespace particles
}  // namespace eng
