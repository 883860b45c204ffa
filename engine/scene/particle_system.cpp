// ParticleSystem: the scene node around a ParticleEmitter. Files are parsed once per
// asset name and their picture made once (shared by every system of that file, so bursts
// of one file batch and cost no new upload); embedded pictures keep their pixels so a
// lost context only costs an upload at the next draw. Particles live in world, parent or own space
// by position type; drawing maps them into the node's space, then through the visit's
// transform, so the node's scale and rotation apply and render targets work.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/plist.h"
#include "engine/texture.h"

namespace eng {
namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// A parsed file. Pictures from files are looked up in the TextureCache by name at each
// creation (so clearing that cache never leaves a system with a dropped texture); pictures
// of our own (embedded, the dot) are kept here with their pixels.
struct CacheEntry {
    std::shared_ptr<const ParticleConfig> config;
    PictureSource own;
    std::string textureName;
};

// Never destroyed: textures must not be released after the renderer is gone at exit.
std::unordered_map<std::string, CacheEntry>& fileCache() {
    static auto* cache = new std::unordered_map<std::string, CacheEntry>();
    return *cache;
}
PictureSource& defaultDotSlot() {
    static auto* dot = new PictureSource();
    return *dot;
}

// A white dot with a soft edge, for systems whose picture is missing.
PictureSource defaultDot() {
    PictureSource& slot = defaultDotSlot();
    if (!slot.texture) {
        constexpr int kSide = 32;
        Image img;
        img.width = img.height = kSide;
        img.rgba.resize(size_t{kSide} * kSide * 4);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float a = std::fmax(0.0f, std::fmin(1.0f, (1.0f - d) * 2.0f));
                const auto v = static_cast<uint8_t>(std::lround(a * 255));
                uint8_t* px = &img.rgba[(size_t{static_cast<size_t>(y)} * kSide + x) * 4];
                px[0] = px[1] = px[2] = px[3] = v;  // premultiplied white
            }
        }
        img.premultiplied = true;
        slot.texture = Texture::fromImage(img, "particle default dot");
        slot.pixels = std::make_shared<const Image>(std::move(img));
    }
    return slot;
}

bool hasText(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
    });
}

// The picture of a config: the embedded image, else the file (relative to `dir`), else
// the default dot. Each failure logs one line; falling back to the dot after a logged
// failure adds none.
PictureSource loadTexture(const ParticleConfig& c, const std::string& dir, const std::string& what,
                          std::string* fileName = nullptr) {
    bool logged = false;
    std::optional<Image> img;
    if (!c.textureImageBytes.empty()) {
        img = particles::decodeImageBytes(c.textureImageBytes.data(), c.textureImageBytes.size(), what);
        logged = !img;
    } else if (hasText(c.textureImageData)) {
        img = particles::decodeEmbeddedImage(c.textureImageData, what);
        logged = !img;
    }
    if (img) {
        PictureSource p;
        p.texture = Texture::fromImage(*img, what + " (embedded picture)");
        p.pixels = std::make_shared<const Image>(std::move(*img));
        return p;
    }
    if (!c.textureFileName.empty()) {
        // The texture cache uploads its pictures again after a lost context itself.
        if (Texture* t = TextureCache::instance().get(dir + c.textureFileName)) {
            if (fileName) *fileName = dir + c.textureFileName;
            return {t, nullptr};
        }
        logged = true;  // the texture cache named the missing file
    }
    if (!logged) ENG_LOGW("particles: %s: no picture; drawing a plain dot", what.c_str());
    return defaultDot();
}

uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255.0f));
}

}  // namespace

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::clearCache() {
    fileCache().clear();
    defaultDotSlot() = PictureSource();
}

bool ParticleSystem::init(const std::string& plistFile) {
    std::unordered_map<std::string, CacheEntry>& cache = fileCache();
    auto it = cache.find(plistFile);
    if (it == cache.end()) {
        const std::optional<PlistDict> dict = plist::loadDict(plistFile);
        if (!dict) return false;  // the loader logged why
        std::optional<ParticleConfig> cfg = particles::parseConfig(*dict, plistFile);
        if (!cfg) return false;
        const size_t slash = plistFile.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : plistFile.substr(0, slash + 1);
        std::string textureName;
        PictureSource picture = loadTexture(*cfg, dir, plistFile, &textureName);
        if (!textureName.empty()) picture = PictureSource();
        // The picture is decoded: the shared config need not keep its text.
        cfg->textureImageData.clear();
        cfg->textureImageData.shrink_to_fit();
        cfg->textureImageBytes.clear();
        cfg->textureImageBytes.shrink_to_fit();
        it = cache.emplace(plistFile, CacheEntry{std::make_shared<const ParticleConfig>(std::move(*cfg)), std::move(picture), textureName}).first;
    }
    const CacheEntry& e = it->second;
    PictureSource picture = e.own;
    if (!e.textureName.empty()) {
        Texture* t = TextureCache::instance().get(e.textureName);
        picture = t ? PictureSource{t, nullptr} : defaultDot();
    }
    if (!init(e.config, picture.texture.get())) return false;
    picture_ = std::move(picture);
    return true;
}

bool ParticleSystem::init(std::shared_ptr<const ParticleConfig> config, Texture* texture) {
    if (!config || config->maxParticles < 1 || config->maxParticles > ParticleConfig::kMaxParticlesLimit) {
        ENG_LOGE("particles: a config needs maxParticles from 1 to %d; not created",
                 ParticleConfig::kMaxParticlesLimit);
        return false;
    }
    if (!Node::init()) return false;
    picture_ = texture ? PictureSource{texture, nullptr} : loadTexture(*config, std::string(), "particle config");
    emitter_ = std::make_unique<ParticleEmitter>(std::move(config));
    scheduleUpdate();
    return true;
}

void ParticleSystem::setTexture(Texture* t) { picture_ = t ? PictureSource{t, nullptr} : defaultDot(); }

void ParticleSystem::setPositionType(ParticlePositionType t) {
    if (t == positionType_) return;
    if (emitter_ && emitter_->count() > 0) {
        // Keep every live particle where it is drawn now: old space -> node -> new space.
        emitter_->transformOrigins(spaceToNode(t).inverse() * spaceToNode(positionType_));
    }
    positionType_ = t;
}

Vec2 ParticleSystem::originIn(ParticlePositionType type) const {
    switch (type) {
        case ParticlePositionType::Free: return nodeToWorldTransform().apply({0, 0});
        case ParticlePositionType::Relative: return nodeToParentTransform().apply({0, 0});
        case ParticlePositionType::Grouped: break;
    }
    return {0, 0};
}

Affine ParticleSystem::spaceToNode(ParticlePositionType type) const {
    switch (type) {
        case ParticlePositionType::Free: return worldToNodeTransform();
        case ParticlePositionType::Relative: return parentToNodeTransform();
        case ParticlePositionType::Grouped: break;
    }
    return Affine::identity();
}

Vec2 ParticleSystem::particlePosition(size_t i) const {
    const Particle& p = emitter_->particles().at(i);
    return spaceToNode(positionType_).apply(p.origin) + p.pos;
}

void ParticleSystem::update(float dt) {
    emitter_->step(dt, originIn(positionType_));
    if (autoRemove_ && emitter_->isFinished() && parent()) {
        // Survive the removal until the end of the frame: the caller is still in us.
        retain();
        autorelease();
        removeFromParent(true);
    }
}

void ParticleSystem::draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {
    const std::vector<Particle>& ps = emitter_->particles();
    if (ps.empty() || !ctx.renderer) return;

    const Affine toNode = spaceToNode(positionType_);
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    TextureId tex;
    if (Texture* t = picture_.texture.get()) {
        // A picture of our own whose upload was lost with the context (or made on another
        // renderer) is uploaded again from its pixels.
        if (picture_.pixels && !ctx.renderer->isValid(t->id())) t->setImage(*picture_.pixels);
        tex = t->id();
        u0 = t->u0();
        v0 = t->v0();
        u1 = t->u1();
        v1 = t->v1();
    }
    const float op = opacity / 255.0f;
    const float tr = color.r / 255.0f, tg = color.g / 255.0f, tb = color.b / 255.0f;

    quads_.resize(ps.size());
    for (size_t i = 0; i < ps.size(); ++i) {
        const Particle& p = ps[i];
        const Vec2 c = toNode.apply(p.origin) + p.pos;
        const float h = p.size * 0.5f;
        // Spin is clockwise, as node rotation.
        const float rad = p.rotation * kDegToRad;
        const float cs = std::cos(rad) * h, sn = std::sin(rad) * h;
        // Corner (sx, sy) in {-1, 1}^2 rotated clockwise: (sx*cs + sy*sn, -sx*sn + sy*cs).
        auto corner = [&](float sx, float sy) {
            return world.apply({c.x + sx * cs + sy * sn, c.y - sx * sn + sy * cs});
        };
        const float a = p.color.a * op;
        const uint8_t r8 = toByte(p.color.r * tr * a), g8 = toByte(p.color.g * tg * a),
                      b8 = toByte(p.color.b * tb * a), a8 = toByte(a);
        Quad& q = quads_[i];
        const Vec2 bl = corner(-1, -1), br = corner(1, -1), tl = corner(-1, 1), trc = corner(1, 1);
        q.bl = {bl.x, bl.y, u0, v1, r8, g8, b8, a8};
        q.br = {br.x, br.y, u1, v1, r8, g8, b8, a8};
        q.tl = {tl.x, tl.y, u0, v0, r8, g8, b8, a8};
        q.tr = {trc.x, trc.y, u1, v0, r8, g8, b8, a8};
    }
    ctx.renderer->drawQuads(tex, drawBlend(), Shader::TextureColor, quads_.data(), quads_.size());
}

}  // namespace eng
