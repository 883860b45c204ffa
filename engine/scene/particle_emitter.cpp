// The emitter simulation: birth from the config with eng::random draws in a fixed order
// (so a seed repeats every particle), gravity-mode integration, radial-mode orbits,
// linear size / colour / spin over the life, emission by rate with an accumulator.
#include <algorithm>
#include <cmath>

#include "engine/particles.h"
#include "engine/random.h"

namespace eng {
namespace {

// Simulates the particles of one config. Each step() ages and moves the living, squeezes out the
// dead, then turns elapsed time into births through an accumulator. emit() draws all random values
// of a particle at birth, and advance() is deterministic from then on. Positions are offsets from
// the particle's origin, which is fixed at birth in whatever space the caller uses.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
// Below this distance from the birth point the radial direction is undefined: no push.
constexpr float kMinRadialDistance = 1e-4f;
// Tolerance of the accumulator against rounding (30 steps of 1/60 s at 60/s give 30).
constexpr double kEmitEpsilon = 1e-6;

// Consumes one draw even when the variance is 0, so the number of draws does not depend on the
// variances. Base 10 with variance 2 spans 8 to 12.
float vary(float base, float variance) { return base + variance * random::minus1to1(); }
float clamp01(float v) { return std::fmin(1.0f, std::fmax(0.0f, v)); }

Color4F varyColor(const Color4F& base, const Color4F& var) {
    Color4F c;
    // Separate statements fix the draw order as red, green, blue, alpha.
    c.r = clamp01(vary(base.r, var.r));
    c.g = clamp01(vary(base.g, var.g));
    c.b = clamp01(vary(base.b, var.b));
    c.a = clamp01(vary(base.a, var.a));
    return c;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// The config must not be null, as it is read at once. The fallback rate serves configs that did
// not come from parseConfig(), which always sets a positive one.
ParticleEmitter::ParticleEmitter(std::shared_ptr<const ParticleConfig> config) : config_(std::move(config)) {
    rate_ = config_->emissionRate > 0 ? config_->emissionRate
                                      : static_cast<float>(config_->maxParticles) /
                                            std::fmax(ParticleConfig::kMinLifespan, config_->lifespan);
    // Large systems reserve only 256 places up front and grow when they need more.
    particles_.reserve(std::min<size_t>(capacity(), 256));
}

void ParticleEmitter::start() {
    // Living particles are kept; reset() is the call that clears them first.
    active_ = true;
    elapsed_ = 0;
    accumulator_ = 0;
}

void ParticleEmitter::stop() {
    // Ends births only. step() goes on ageing and moving the particles that remain.
    active_ = false;
    accumulator_ = 0;
}

void ParticleEmitter::reset() {
    particles_.clear();
    start();
}

void ParticleEmitter::transformOrigins(const Affine& t) {
    // p.pos is an offset and stays untouched, so only the birth points change space.
    for (Particle& p : particles_) p.origin = t.apply(p.origin);
}

void ParticleEmitter::step(float dt, Vec2 origin) {
    if (!(dt > 0)) return;  // also refuses NaN

    // Age and move the live particles, keeping birth order.
    size_t kept = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.life) continue;
        advance(p, dt);
        // kept never exceeds i, so no unread particle is overwritten. If the second of four dies,
        // the third moves to slot 1, the fourth to slot 2, and the resize leaves three.
        if (kept != i) particles_[kept] = p;
        ++kept;
    }
    particles_.resize(kept);

    if (!active_) return;
    const ParticleConfig& c = *config_;
    double window = dt;
    // Only time inside the duration yields births. With duration 1, elapsed 0.95 and dt 0.1, the
    // window is 0.05, which at 60 per second adds 3 rather than 6.
    if (c.duration >= 0) window = std::max(0.0, std::min(window, static_cast<double>(c.duration) - elapsed_));
    accumulator_ += window * rate_;
    elapsed_ += dt;
    while (accumulator_ + kEmitEpsilon >= 1.0 && particles_.size() < capacity()) {
        // Newborns come after the movement loop, so they are first shown at age 0, exactly where
        // they were born.
        emit(origin);
        accumulator_ -= 1.0;
    }
    // A full system does not bank births for later: at most the next one is waiting.
    if (accumulator_ > 1.0) accumulator_ = 1.0;
    // Checked after the births, because stop() discards what the accumulator still holds.
    if (c.duration >= 0 && elapsed_ >= c.duration) stop();
}

void ParticleEmitter::emit(Vec2 origin) {
    const ParticleConfig& c = *config_;
    Particle p;
    p.origin = origin;
    // The floor keeps a large variance from giving a zero or negative life, which advance()
    // divides by.
    p.life = std::fmax(ParticleConfig::kMinLifespan, vary(c.lifespan, c.lifespanVariance));
    const float angle = vary(c.angle, c.angleVariance);

    if (c.mode == EmitterMode::Gravity) {
        // Braced initialisers evaluate left to right, so x is always drawn before y.
        p.pos = {c.sourcePositionVariance.x * random::minus1to1(),
                 c.sourcePositionVariance.y * random::minus1to1()};
        const float speed = vary(c.speed, c.speedVariance);
        p.velocity = {speed * std::cos(angle * kDegToRad), speed * std::sin(angle * kDegToRad)};
        p.radialAccel = vary(c.radialAcceleration, c.radialAccelVariance);
        p.tangentialAccel = vary(c.tangentialAcceleration, c.tangentialAccelVariance);
    } else {
        p.theta0 = angle;
        p.thetaSpeed = vary(c.rotatePerSecond, c.rotatePerSecondVariance);
        p.radius0 = vary(c.maxRadius, c.maxRadiusVariance);
        p.radius1 = vary(c.minRadius, c.minRadiusVariance);
        // The same formula as advance() at age 0, so the first move does not jump. Angle 0 with
        // radius 50 starts at (-50, 0).
        p.pos = {-p.radius0 * std::cos(angle * kDegToRad), -p.radius0 * std::sin(angle * kDegToRad)};
    }

    p.size0 = std::fmax(0.0f, vary(c.startSize, c.startSizeVariance));
    // Drawn even when the next line ignores it, so the values that follow in the sequence do not
    // shift.
    const float finishDraw = vary(c.finishSize, c.finishSizeVariance);
    p.size1 = std::fabs(c.finishSize + 1.0f) < 1e-6f ? p.size0 : std::fmax(0.0f, finishDraw);
    p.size = p.size0;
    p.rotation0 = vary(c.rotationStart, c.rotationStartVariance);
    p.rotation1 = vary(c.rotationEnd, c.rotationEndVariance);
    p.rotation = p.rotation0;
    p.color0 = varyColor(c.startColor, c.startColorVariance);
    p.color1 = varyColor(c.finishColor, c.finishColorVariance);
    p.color = p.color0;
    particles_.push_back(p);
    ++emitted_;
}

void ParticleEmitter::advance(Particle& p, float dt) const {
    const float t = std::fmin(1.0f, p.age / p.life);
    if (config_->mode == EmitterMode::Gravity) {
        const float dist = p.pos.length();
        Vec2 dir;
        if (dist > kMinRadialDistance) dir = p.pos * (1.0f / dist);
        const Vec2 radial = dir * p.radialAccel;
        // The outward direction turned a quarter counter-clockwise: (1, 0) becomes (0, 1).
        const Vec2 tangential = Vec2(-dir.y, dir.x) * p.tangentialAccel;
        // Velocity changes first and the new value moves the particle. From rest with gravity -10
        // and dt 0.5, velocity is -5 and the move is -2.5.
        p.velocity += (config_->gravity + radial + tangential) * dt;
        p.pos += p.velocity * dt;
    } else {
        // Computed from the age rather than accumulated, so orbits do not drift with the step
        // size.
        const float theta = (p.theta0 + p.thetaSpeed * p.age) * kDegToRad;
        const float r = lerp(p.radius0, p.radius1, t);
        p.pos = {-r * std::cos(theta), -r * std::sin(theta)};
    }
    p.size = std::fmax(0.0f, lerp(p.size0, p.size1, t));
    p.rotation = lerp(p.rotation0, p.rotation1, t);
    p.color = {lerp(p.color0.r, p.color1.r, t), lerp(p.color0.g, p.color1.g, t),
               lerp(p.color0.b, p.color1.b, t), lerp(p.color0.a, p.color1.a, t)};
}

}  // namespace eng
