// Particle systems of the widely used emitter property-list format (docs/FORMATS.md):
// the settings (ParticleConfig, parsed leniently from a PlistDict), the embedded picture
// (base64 -> optional gzip -> PNG/TIFF), the simulation (ParticleEmitter, no scene graph,
// driven by eng::random so a seed repeats it) and the scene node (ParticleSystem) that
// steps it every frame and draws every live particle in one batch.
//
// Choices where the format leaves room:
// - Units are the system node's own points: the node's scale and rotation apply to the
//   whole effect. `sourcePositionx/y` (the designer's canvas position) is kept in the
//   config but not used: the game places the emitter node itself.
// - y is up, as in the designer's canvas. `yCoordFlipped` 1 (every sample) marks that
//   convention, which loaders for y-down screens convert from; here it needs no change
//   (fire with gravity +y rises, dust with gravity -y falls), so the flag is kept only.
// - The mode is `emitterType`; files of the designer's first versions name it
//   `particleType` (read when `emitterType` is absent).
// - Radial mode: the radius goes linearly from the birth radius (maxRadius +- var) to the
//   death radius (minRadius +- var) over the particle's life; the angle turns at
//   rotatePerSecond +- var; position = centre - r (cos a, sin a), the centre being the
//   emitter at birth (the spawn box does not apply). Angle and radius are computed from
//   the particle's age, not integrated, so they are exact at any frame rate.
// - Gravity mode integrates velocity then position once per step (semi-implicit Euler).
// - Emission: rate = maxParticles / particleLifespan (or a positive `emissionRate` key
//   when a file has one), accumulated over time; a step first ages and moves the live
//   particles, then emits the ones due (born at age 0 at the emitter's current place),
//   never beyond capacity. A duration >= 0 ends emission after that many seconds (a
//   step that crosses the end emits only for its part before the end).
// - Blend: textures are premultiplied, so a source factor of SRC_ALPHA (770) is drawn as
//   ONE (the colour is already multiplied by alpha; applying alpha again would darken
//   every soft edge). All other factors are used as written (1/771 is then normal
//   alpha, 770/1 becomes 1/1, an additive glow that still fades with alpha).
// - Pictures: the embedded image when the text is not blank, else textureFileName
//   (relative to the plist's folder, through the TextureCache); when both fail (or there
//   is none) one log line and a built-in soft white dot, so the effect still shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/renderer.h"
#include "engine/texture.h"

namespace eng {

class PlistDict;
struct Image;

enum class EmitterMode : uint8_t { Gravity = 0, Radial = 1 };

// Where live particles live when the emitter (or its ancestors) move.
enum class ParticlePositionType : uint8_t {
    Free,      // in world space: emitted particles stay where they were emitted (default)
    Relative,  // in the parent's space: they stay when the emitter moves, follow its parent
    Grouped,   // in the emitter's space: they move with the emitter
};

// The settings of one emitter, as in the file (see docs/FORMATS.md for each key).
struct ParticleConfig {
    // Capacity is clamped to this: a malformed file must not allocate without bound, and
    // every system fits one draw.
    static constexpr int kMaxParticlesLimit = static_cast<int>(kMaxQuadsPerDraw);
    // Particle lives are clamped to at least this many seconds.
    static constexpr float kMinLifespan = 0.01f;

    EmitterMode mode = EmitterMode::Gravity;
    int maxParticles = 0;  // > 0 in every parsed config
    float duration = -1;   // seconds of emission; < 0 = forever
    float emissionRate = 0;  // particles per second; derived when the file has none
    float lifespan = 1, lifespanVariance = 0;
    float angle = 0, angleVariance = 0;  // degrees, 0 = +x, counter-clockwise

    // Gravity mode.
    float speed = 0, speedVariance = 0;
    Vec2 gravity;
    float radialAcceleration = 0, radialAccelVariance = 0;
    float tangentialAcceleration = 0, tangentialAccelVariance = 0;

    // Radial mode.
    float maxRadius = 0, maxRadiusVariance = 0;
    float minRadius = 0, minRadiusVariance = 0;
    float rotatePerSecond = 0, rotatePerSecondVariance = 0;

    Vec2 sourcePosition;          // kept, not used (see above)
    Vec2 sourcePositionVariance;  // half-extent of the spawn box

    float startSize = 0, startSizeVariance = 0;
    float finishSize = -1, finishSizeVariance = 0;  // -1 = the start size
    float rotationStart = 0, rotationStartVariance = 0;  // degrees, clockwise
    float rotationEnd = 0, rotationEndVariance = 0;

    Color4F startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    Color4F finishColor{1, 1, 1, 1}, finishColorVariance{0, 0, 0, 0};

    BlendFunc blend{770, 771};  // as written in the file (validated)
    bool yCoordFlipped = false;

    std::string textureFileName;   // relative to the plist's folder
    std::string textureImageData;  // base64 text; may be empty
    std::vector<uint8_t> textureImageBytes;  // the same already decoded, when stored as <data>

    // The blend function drawn with premultiplied textures (SRC_ALPHA source -> ONE).
    BlendFunc drawBlend() const;
};

namespace particles {

// Decoded pictures larger than this (after gunzip) are refused.
constexpr size_t kMaxInflatedBytes = size_t{16} << 20;

// Reads emitter settings from a property-list dictionary, leniently: numbers may be
// reals, integers or numeric strings; a value that is no number (a placeholder such as
// "__grav_x__", a wrong type) counts as absent, with one warning naming the key.
// Refused (nullopt, one log line): maxParticles absent or not above 0. `what` names the
// file in log lines.
std::optional<ParticleConfig> parseConfig(const PlistDict& dict, const std::string& what);

// The picture of a `textureImageData` value: base64, gunzip when it starts with 1F 8B,
// then a PNG or TIFF file; premultiplied. nullopt with one log line naming `what`.
std::optional<Image> decodeEmbeddedImage(std::string_view base64, const std::string& what);
// The same from the bytes after base64.
std::optional<Image> decodeImageBytes(const uint8_t* bytes, size_t size, const std::string& what);

}  // namespace particles

// One live particle. Positions are in the emitter's points, relative to `origin`.
struct Particle {
    Vec2 origin;  // emitter position at birth, in the space of the position type
    Vec2 pos;     // current position relative to origin
    Vec2 velocity;  // gravity mode
    float radialAccel = 0, tangentialAccel = 0;  // gravity mode
    float theta0 = 0, thetaSpeed = 0;            // radial mode: degrees, degrees/s
    float radius0 = 0, radius1 = 0;              // radial mode: at birth, at death
    float size = 0, size0 = 0, size1 = 0;        // current, birth, death (>= 0)
    float rotation = 0, rotation0 = 0, rotation1 = 0;
    Color4F color, color0, color1;  // components 0..1
    float age = 0, life = 1;        // seconds
};

// The simulation of one emitter, without the scene graph: the caller passes the emitter's
// current position (in the space the particles live in) with every step.
class ParticleEmitter {
public:
    explicit ParticleEmitter(std::shared_ptr<const ParticleConfig> config);

    // Ages and moves the live particles by dt, drops the dead, then emits the particles
    // due during dt at `origin`.
    void step(float dt, Vec2 origin);

    // Starts a new emission period (duration counted from now); live particles stay.
    void start();
    // Ends emission; live particles finish their lives.
    void stop();
    // Removes every particle and starts emitting from the beginning.
    void reset();
    // Maps every live particle's origin through `t` (when the space they live in changes).
    void transformOrigins(const Affine& t);

    bool isActive() const { return active_; }  // emitting
    // Not emitting and no live particle.
    bool isFinished() const { return !active_ && particles_.empty(); }
    size_t count() const { return particles_.size(); }
    size_t capacity() const { return static_cast<size_t>(config_->maxParticles); }
    uint64_t emittedTotal() const { return emitted_; }
    double elapsed() const { return elapsed_; }  // seconds since the emission period began
    float rate() const { return rate_; }         // particles per second
    const std::vector<Particle>& particles() const { return particles_; }
    const ParticleConfig& config() const { return *config_; }

private:
    void emit(Vec2 origin);
    void advance(Particle& p, float dt) const;

    std::shared_ptr<const ParticleConfig> config_;
    std::vector<Particle> particles_;
    float rate_ = 0;
    double accumulator_ = 0;
    double elapsed_ = 0;
    uint64_t emitted_ = 0;
    bool active_ = true;
};

// A picture for particles, with its pixels when it is not a TextureCache entry (an
// embedded image, the built-in dot) so that it can be uploaded again.
struct PictureSource {
    RefPtr<Texture> texture;
    std::shared_ptr<const Image> pixels;
};

// A scene node that runs an emitter every frame (scheduleUpdate) and draws its live
// particles as one drawQuads call: premultiplied colours (particle colour x the node's
// displayed colour and opacity), the config's draw blend (or the node's own blend
// function when one was set). A system with no live particle submits nothing.
class ParticleSystem : public Node {
public:
    // From an asset property list (parsed once per name and shared). nullptr with one log
    // line when the file is missing or refused.
    static ParticleSystem* create(const std::string& plistFile) {
        return eng::create<ParticleSystem>(plistFile);
    }
    // From settings in memory. The picture is `texture` when given, else the config's
    // embedded image, else its textureFileName, else a built-in soft dot.
    static ParticleSystem* createWithConfig(const ParticleConfig& config, Texture* texture = nullptr) {
        return eng::create<ParticleSystem>(std::make_shared<const ParticleConfig>(config), texture);
    }
    bool init() override { return false; }  // a system needs its settings
    bool init(const std::string& plistFile);
    bool init(std::shared_ptr<const ParticleConfig> config, Texture* texture);

    // Emission control (see ParticleEmitter).
    void start() { emitter_->start(); }
    void stop() { emitter_->stop(); }
    void reset() { emitter_->reset(); }
    bool isActive() const { return emitter_->isActive(); }
    bool isFinished() const { return emitter_->isFinished(); }
    size_t particleCount() const { return emitter_->count(); }
    size_t capacity() const { return emitter_->capacity(); }

    // When set, a finished system removes itself from its parent. Off by default:
    // finished systems stay in the tree (and draw nothing).
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
    bool autoRemoveOnFinish() const { return autoRemove_; }

    // Live particles keep their drawn place at the change and then follow the new rule.
    void setPositionType(ParticlePositionType t);
    ParticlePositionType positionType() const { return positionType_; }

    Texture* texture() const { return picture_.texture.get(); }
    void setTexture(Texture* t);
    const ParticleConfig& config() const { return emitter_->config(); }
    const ParticleEmitter& emitter() const { return *emitter_; }
    // The blend function the particles are drawn with.
    BlendFunc drawBlend() const { return hasCustomBlend() ? blendFunc() : config().drawBlend(); }

    // Centre of live particle i in this node's own space as drawn now.
    Vec2 particlePosition(size_t i) const;

    void update(float dt) override;
    void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) override;

    // Forgets the parsed files and their pictures (tests).
    static void clearCache();

protected:
    ParticleSystem() = default;
    ~ParticleSystem() override;
    ENG_CREATE_FRIEND;

private:
    // Emitter position in the space of `type` now.
    Vec2 originIn(ParticlePositionType type) const;
    // Transform from the space of `type` to this node's space.
    Affine spaceToNode(ParticlePositionType type) const;

    std::unique_ptr<ParticleEmitter> emitter_;
    PictureSource picture_;
    std::vector<Quad> quads_;
    ParticlePositionType positionType_ = ParticlePositionType::Free;
    bool autoRemove_ = false;
};

}  // namespace eng
