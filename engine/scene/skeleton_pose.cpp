// The posed skeleton: keyframe sampling (linear, stepped, Bezier read from ten samples of
// its parameter), applying an animation's timelines over the setup pose (bones, slot
// colours and attachments, deforms, sequences, draw order), bone world transforms for the
// five inheritance modes and mesh vertices through their bones. Skeleton space: y up,
// degrees counter-clockwise. Computed in double, stored in float.
#include <algorithm>
#include <cmath>

#include "engine/skeleton.h"

namespace eng {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// Bernstein form of a cubic: s = 0 gives exactly p0 and s = 1 exactly p3, while p1 and p2 only
// pull the curve and are not in general touched by it.
double cubic(double p0, double p1, double p2, double p3, double s) {
    const double u = 1 - s;
    return u * u * u * p0 + 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * p3;
}

// std::clamp hands NaN back unchanged, because its comparisons are false, so NaN is caught first
// and becomes 0.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

BlendFunc blendFuncFor(SlotBlend b) {
    switch (b) {
        case SlotBlend::Additive: return BlendFunc{1, 1};      // ONE, ONE
        case SlotBlend::Multiply: return BlendFunc{774, 771};  // DST_COLOR, ONE_MINUS_SRC_ALPHA
        case SlotBlend::Screen: return BlendFunc{1, 769};      // ONE, ONE_MINUS_SRC_COLOR
        // Normal leaves the switch instead of returning, so a value outside the enum ends up with
        // the premultiplied function too.
        case SlotBlend::Normal: break;
    }
    return BlendFunc::premultiplied();
}

float bezierValue(float t0, float v0, const Curve& c, float t3, float v3, float t) {
    // The negated comparison also catches NaN key times. Past these two tests t lies strictly
    // inside the segment, which the search below relies on.
    if (!(t3 > t0) || t >= t3) return v3;
    if (t <= t0) return v0;
    // Ten straight pieces through the curve at parameters 0.1 ... 0.9; the control points
    // are used as written, so a handle past the segment bends the pieces as the editors do.
    double prevT = t0, prevV = v0;
    // The tenth piece ends on the key itself rather than on a computed point, so the curve meets
    // v3 without rounding error.
    for (int k = 1; k <= 10; ++k) {
        double sT = t3, sV = v3;
        if (k < 10) {
            const double s = k / 10.0;
            sT = cubic(t0, c.t1, c.t2, t3, s);
            sV = cubic(v0, c.v1, c.v2, v3, s);
        }
        // Handles can make the piece times run backwards; the first piece whose end reaches t
        // wins. The tenth is always accepted, so a NaN handle time, which fails every earlier
        // comparison, ends here with a span that is not positive and yields v3.
        if (sT >= t || k == 10) {
            const double span = sT - prevT;
            const double v = span > 0 ? prevV + (t - prevT) / span * (sV - prevV) : sV;
            // Casting a double beyond float range is undefined, so the value is clamped just
            // inside it first; NaN and infinity become the end key's value.
            return std::isfinite(v) ? static_cast<float>(std::clamp(v, -3.4e38, 3.4e38)) : v3;
        }
        prevT = sT;
        prevV = sV;
    }
    return v3;
}

// Values and curves are interleaved by key: with 2 channels, channel 1 of key 3 is at index 3 * 2
// + 1 = 7. The curve stored with a key shapes the segment that starts there. Before the first key
// the first value holds, after the last key the last one.
float KeyedValues::sample(int channel, float time) const {
    const size_t n = times.size();
    const size_t ch = size_t(channels);
    // Arrays too short for the key count give 0, as does a channel the timeline lacks; apply()
    // relies on the latter when it samples channel 1 of a one-channel timeline.
    if (n == 0 || channel < 0 || size_t(channel) >= ch || values.size() < n * ch || curves.size() < n * ch)
        return 0;
    const size_t c = size_t(channel);
    // Besides holding the first value, this ensures at least one key is not later than time, so
    // the subtraction below cannot wrap around. NaN time also ends here.
    if (!(time > times[0])) return values[c];
    // upper_bound finds the first key later than time, so a key exactly on time already counts.
    // With keys at 0, 1, 1, 2 and time 1 it returns 3 and i is 2, the later of the two equal keys.
    const size_t i = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
    if (i + 1 >= n) return values[(n - 1) * ch + c];
    const float t0 = times[i], t3 = times[i + 1];
    const float v0 = values[i * ch + c], v3 = values[(i + 1) * ch + c];
    const Curve& curve = curves[i * ch + c];
    switch (curve.type) {
        case CurveType::Stepped: return v0;
        case CurveType::Bezier: return bezierValue(t0, v0, curve, t3, v3, time);
        case CurveType::Linear: break;
    }
    if (!(t3 > t0)) return v3;
    const double f = (double(time) - t0) / (double(t3) - t0);
    return static_cast<float>(v0 + (double(v3) - v0) * f);
}

// Corners come out in the order (x0, y0), (x1, y0), (x0, y1), (x1, y1), still in the bone's space.
// Example: a width of 100 over 50 original pixels gives unitX 2; with 40 packed pixels at offset
// 5, x runs from -50 + 10 = -40 to -40 + 80 = 40.
std::array<Vec2, 4> regionAttachmentCorners(const AttachmentData& att, const AtlasRegion* region) {
    double origW = att.width, origH = att.height, packW = att.width, packH = att.height;
    double offX = 0, offY = 0, unitX = 1, unitY = 1;  // unit: skeleton units per atlas pixel
    // Without a region, or with an original size of zero, the quad covers the whole attachment and
    // the unit stays 1, which also avoids dividing by zero.
    if (region && region->originalWidth > 0 && region->originalHeight > 0) {
        origW = region->originalWidth;
        origH = region->originalHeight;
        packW = region->width;
        packH = region->height;
        offX = region->offsetX;
        offY = region->offsetY;
        unitX = att.width / origW;
        unitY = att.height / origH;
    }
    const double sx = att.scaleX, sy = att.scaleY;
    // The original picture is centred on (x, y); the packed pixels sit inside it.
    const double x0 = -att.width / 2.0 * sx + offX * unitX * sx;
    const double y0 = -att.height / 2.0 * sy + offY * unitY * sy;
    const double x1 = x0 + packW * unitX * sx;
    const double y1 = y0 + packH * unitY * sy;
    // Scale is already in the corner coordinates, so the turn comes second and the shift by (x, y)
    // last; another order would skew the picture or swing it around the bone.
    const double r = att.rotation * kDegToRad, cs = std::cos(r), sn = std::sin(r);
    const double px[4] = {x0, x1, x0, x1}, py[4] = {y0, y0, y1, y1};
    std::array<Vec2, 4> out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = {static_cast<float>(cs * px[i] - sn * py[i] + att.x),
                  static_cast<float>(sn * px[i] + cs * py[i] + att.y)};
    return out;
}

// Pads the frame number with zeros: start 8, index 2 and 4 digits append "0010". A number longer
// than digits is kept whole.
std::string SequenceData::framePath(const std::string& path, int index) const {
    std::string n = std::to_string(start + index);
    const bool negative = !n.empty() && n[0] == '-';
    // The sign comes off before padding and goes back in front, so -3 with 3 digits becomes "-003"
    // and not "0-3".
    if (negative) n.erase(0, 1);
    if (int(n.size()) < digits) n.insert(0, size_t(digits) - n.size(), '0');
    return path + (negative ? "-" : "") + n;
}

// Counts the whole delays elapsed, adds them to the starting index and folds the sum into 0 ...
// count - 1 as the mode asks. Loop from index 2 with 4 frames, delay 0.1 and elapsed 0.35 gives
// step 3, i = 5 and frame 1.
int sequenceFrame(SequenceMode mode, int index, float delay, float elapsed, int count) {
    if (count <= 0) return 0;
    long step = 0;
    if (delay > 0 && elapsed > 0) {
        // A little slack so a time exactly on a frame boundary shows the new frame.
        const double f = std::floor(double(elapsed) / delay + 0.0001);
        // The cap keeps the conversion to long defined when a tiny delay makes the quotient huge
        // or infinite.
        step = f < 1e9 ? long(f) : long(1e9);
    }
    // A ping-pong shows each end frame once per round, hence 2 * last: four frames run 0 1 2 3 2 1
    // and repeat after 6.
    const long i = long(std::max(index, 0)) + step, last = count - 1, cycle = 2 * last;
    switch (mode) {
        // Hold ignores the elapsed time and stays on the key's own index, limited to the last
        // frame.
        case SequenceMode::Hold: return std::min(index, count - 1);
        case SequenceMode::Once: return int(std::min(i, last));
        case SequenceMode::Loop: return int(i % count);
        case SequenceMode::Pingpong: {
            // A single frame makes the cycle 0, and the modulo below would divide by zero.
            if (cycle == 0) return 0;
            const long p = i % cycle;
            // The second half of the cycle counts back down: with last 3 and cycle 6, p = 4 shows
            // frame 2.
            return int(p <= last ? p : cycle - p);
        }
        case SequenceMode::OnceReverse: return int(std::max(last - i, 0L));
        case SequenceMode::LoopReverse: return int(last - i % count);
        case SequenceMode::PingpongReverse: {
            if (cycle == 0) return 0;
            // With four frames, i = 0, 1, 2, 3, 4 gives p = 3, 4, 5, 0, 1 and so frames 3, 2, 1,
            // 0, 1.
            const long p = (i + last) % cycle;  // starts at the last frame, going down
            return int(p <= last ? p : cycle - p);
        }
    }
    return 0;
}

// Gives the share of key i + 1 to blend into key i. The last key has no successor and returns 0,
// as does a missing curve.
float DeformTimeline::mix(size_t i, float time) const {
    if (i + 1 >= times.size() || i >= curves.size()) return 0;
    const float t0 = times[i], t3 = times[i + 1];
    const Curve& c = curves[i];
    switch (c.type) {
        case CurveType::Stepped: return 0;
        // The curve runs from 0 to 1, so its handle values are in that scale. The result is not
        // clamped: a handle above 1 lets the deform overshoot the next key.
        case CurveType::Bezier: return bezierValue(t0, 0, c, t3, 1, time);
        case CurveType::Linear: break;
    }
    if (!(t3 > t0)) return 1;
    return std::clamp((time - t0) / (t3 - t0), 0.0f, 1.0f);
}

// Pose entry i belongs to data entry i throughout, so the arrays get their sizes from the data
// first. World transforms come last because they are built from the local pose.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
    bones_.resize(data_->bones().size());
    slots_.resize(data_->slots().size());
    drawOrder_.resize(slots_.size());
    ik_.resize(data_->ikConstraints().size());
    transforms_.resize(data_->transformConstraints().size());
    paths_.resize(data_->pathConstraints().size());
    physics_.resize(data_->physicsConstraints().size());
    physicsState_.resize(physics_.size());
    prepareConstraints();
    setToSetupPose();
    updateWorldTransform();
}

// Resets the local bone values and the constraint settings. World transforms keep their old values
// until updateWorldTransform() runs.
void Skeleton::setBonesToSetupPose() {
    const auto& bd = data_->bones();
    for (size_t i = 0; i < bones_.size(); ++i) {
        BonePose& p = bones_[i];
        const BoneData& b = bd[i];
        p.x = b.x;
        p.y = b.y;
        p.rotation = b.rotation;
        p.scaleX = b.scaleX;
        p.scaleY = b.scaleY;
        p.shearX = b.shearX;
        p.shearY = b.shearY;
    }
    const auto& ik = data_->ikConstraints();
    for (size_t i = 0; i < ik_.size(); ++i)
        ik_[i] = {ik[i].mix, ik[i].softness, ik[i].bendDirection, ik[i].compress, ik[i].stretch};
    const auto& tc = data_->transformConstraints();
    for (size_t i = 0; i < transforms_.size(); ++i)
        transforms_[i] = {tc[i].mixRotate, tc[i].mixX, tc[i].mixY, tc[i].mixScaleX, tc[i].mixScaleY, tc[i].mixShearY};
    const auto& pc = data_->pathConstraints();
    for (size_t i = 0; i < paths_.size(); ++i)
        paths_[i] = {pc[i].position, pc[i].spacing, pc[i].mixRotate, pc[i].mixX, pc[i].mixY};
    const auto& ph = data_->physicsConstraints();
    for (size_t i = 0; i < physics_.size(); ++i)
        physics_[i] = {ph[i].inertia, ph[i].strength, ph[i].damping, ph[i].massInverse, ph[i].wind, ph[i].gravity, ph[i].mix};
    // The jump to the setup pose is not a movement, so the remembered physics positions are
    // dropped instead of being compared with the new pose.
    resetPhysics();
}

// Time piles up over several calls until updateWorldTransform() sets it back to zero. Letting one
// NaN in would spoil the whole sum until then.
void Skeleton::advancePhysics(float seconds) {
    if (std::isfinite(seconds) && seconds > 0) physicsTime_ += seconds;
}

void Skeleton::translatePhysics(float dx, float dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return;
    // Where the bones were seen last, moved back by as much: the next steps see the motion.
    for (PhysicsState& st : physicsState_) {
        if (st.reset) continue;
        // Frame and step positions, base and tip, all shift by the same amount, so their distances
        // to one another stay; only the distance to the bones grows. With dx = 5, a bone last seen
        // at 100 now counts as seen at 95.
        st.frameX -= dx;
        st.stepX -= dx;
        st.frameTipX -= dx;
        st.stepTipX -= dx;
        st.frameY -= dy;
        st.stepY -= dy;
        st.frameTipY -= dy;
        st.stepTipY -= dy;
    }
}

// A negative index resets every constraint; one past the end matches nothing.
void Skeleton::resetPhysics(int constraint) {
    for (size_t i = 0; i < physicsState_.size(); ++i)
        if (constraint < 0 || size_t(constraint) == i) physicsState_[i] = PhysicsState{};
}

void Skeleton::setSlotsToSetupPose() {
    const auto& sd = data_->slots();
    for (size_t i = 0; i < slots_.size(); ++i) {
        drawOrder_[i] = static_cast<int>(i);
        slots_[i].color = sd[i].color;
        slots_[i].dark = sd[i].dark.value_or(Color4F{0, 0, 0, 1});
        // setAttachment() returns early when the slot already shows this key, leaving frame and
        // deform as they were. That is why both are cleared explicitly afterwards.
        setAttachment(static_cast<int>(i), sd[i].attachment);
        slots_[i].sequenceIndex = -1;
        slots_[i].deform.clear();
    }
}

// An empty name selects no skin and succeeds. An unknown name returns false but still takes
// effect: the former skin is dropped and lookups use the default skin alone.
bool Skeleton::setSkin(const std::string& name) {
    int skin = -1;
    bool ok = true;
    if (!name.empty()) {
        skin = data_->findSkin(name);
        ok = skin >= 0;
    }
    skin_ = skin;
    updateActive();
    // Slots keep their keys and only the index is looked up again. A key without a match gets -1
    // but is remembered, so a later skin that has it brings the attachment back.
    for (size_t i = 0; i < slots_.size(); ++i)
        slots_[i].attachmentIndex = findAttachment(static_cast<int>(i), slots_[i].attachment);
    return ok;
}

// The selected skin goes first and the default skin fills its gaps. -1 means nothing is shown.
int Skeleton::findAttachment(int slot, const std::string& key) const {
    if (key.empty()) return -1;
    const auto& skins = data_->skins();
    if (skin_ >= 0) {
        const int a = skins[size_t(skin_)].find(slot, key);
        if (a >= 0) return a;
    }
    const int def = data_->defaultSkin();
    return def >= 0 ? skins[size_t(def)].find(slot, key) : -1;
}

void Skeleton::setAttachment(int slot, const std::string& key) {
    if (slot < 0 || size_t(slot) >= slots_.size()) return;
    SlotPose& s = slots_[size_t(slot)];
    // A repeated key keeps its deform and frame, which matters because apply() calls this each
    // time it runs. A key that found nothing before is looked up again, while an empty key is
    // settled at once.
    if (s.attachment == key && (s.attachmentIndex >= 0 || key.empty())) return;
    s.attachment = key;
    const int before = s.attachmentIndex;
    s.attachmentIndex = findAttachment(slot, key);
    // The indices are compared, not the keys: two keys that lead to the same attachment keep the
    // deform.
    if (s.attachmentIndex != before) {
        // Another attachment: the old one's deform and frame do not apply to it.
        s.sequenceIndex = -1;
        s.deform.clear();
    }
}

// Writes the pose at this time outright, without blending it with the current one; a property
// without a timeline keeps its value. World transforms are not touched, so updateWorldTransform()
// has to follow. Attachments are set before deforms and sequences, because those apply only to the
// attachment the slot then shows.
void Skeleton::apply(const AnimationData& anim, float time) {
    const auto& bd = data_->bones();
    for (const BoneTimeline& tl : anim.bones) {
        if (tl.bone < 0 || size_t(tl.bone) >= bones_.size()) continue;  // another skeleton's
        BonePose& p = bones_[size_t(tl.bone)];
        const BoneData& setup = bd[size_t(tl.bone)];
        // Before the first key the property shows its setup value.
        const bool before = tl.keys.times.empty() || time < tl.keys.times.front();
        const float v0 = before ? 0 : tl.keys.sample(0, time);
        // On a one-channel timeline sample() returns 0 here, and the single-axis cases below do
        // not read it.
        const float v1 = before ? 0 : tl.keys.sample(1, time);
        switch (tl.property) {
            // Keys are offsets from the setup pose: setup 45 with key 30 gives 90 - 15 = 75
            // degrees.
            case BoneProperty::Rotate: p.rotation = setup.rotation + v0; break;
            case BoneProperty::Translate: p.x = setup.x + v0; p.y = setup.y + v1; break;
            case BoneProperty::TranslateX: p.x = setup.x + v0; break;
            case BoneProperty::TranslateY: p.y = setup.y + v0; break;
            case BoneProperty::Scale:
                // Scale keys are factors, so the neutral value before the first key is 1, not 0.
                // Setup 2 with key 1.5 gives 3.
                p.scaleX = setup.scaleX * (before ? 1 : v0);
                p.scaleY = setup.scaleY * (before ? 1 : v1);
                break;
            case BoneProperty::ScaleX: p.scaleX = setup.scaleX * (before ? 1 : v0); break;
            case BoneProperty::ScaleY: p.scaleY = setup.scaleY * (before ? 1 : v0); break;
            case BoneProperty::Shear: p.shearX = setup.shearX + v0; p.shearY = setup.shearY + v1; break;
            case BoneProperty::ShearX: p.shearX = setup.shearX + v0; break;
            case BoneProperty::ShearY: p.shearY = setup.shearY + v0; break;
        }
    }
    const auto& ikData = data_->ikConstraints();
    for (const IkTimeline& tl : anim.ik) {
        if (tl.constraint < 0 || size_t(tl.constraint) >= ik_.size() || tl.keys.times.empty()) continue;
        IkPose& p = ik_[size_t(tl.constraint)];
        const IkConstraintData& setup = ikData[size_t(tl.constraint)];
        if (time < tl.keys.times.front()) {
            p = {setup.mix, setup.softness, setup.bendDirection, setup.compress, setup.stretch};
            continue;
        }
        // Time is at or past the first key here, so upper_bound returns at least 1 and the index
        // cannot wrap. The same reasoning holds for the other searches in this method.
        const size_t i = size_t(std::upper_bound(tl.keys.times.begin(), tl.keys.times.end(), time) - tl.keys.times.begin()) - 1;
        // Constraint keys hold absolute values that replace the setup ones, unlike bone keys,
        // which are relative to them.
        p.mix = tl.keys.sample(0, time);
        p.softness = tl.keys.sample(1, time);
        // Direction and flags cannot be interpolated and hold from key to key. Only the length of
        // bends is checked, so compress and stretch must be as long.
        if (i < tl.bends.size()) {
            p.bendDirection = tl.bends[i];
            p.compress = tl.compress[i] != 0;
            p.stretch = tl.stretch[i] != 0;
        }
    }
    const auto& tcData = data_->transformConstraints();
    for (const TransformTimeline& tl : anim.transforms) {
        if (tl.constraint < 0 || size_t(tl.constraint) >= transforms_.size() || tl.keys.times.empty()) continue;
        TransformPose& p = transforms_[size_t(tl.constraint)];
        const TransformConstraintData& c = tcData[size_t(tl.constraint)];
        if (time < tl.keys.times.front()) {
            p = {c.mixRotate, c.mixX, c.mixY, c.mixScaleX, c.mixScaleY, c.mixShearY};
            continue;
        }
        // The order of these pointers is the channel order of the timeline: channel 0 is
        // mixRotate, channel 5 is mixShearY.
        float* out[6] = {&p.mixRotate, &p.mixX, &p.mixY, &p.mixScaleX, &p.mixScaleY, &p.mixShearY};
        for (int ch = 0; ch < 6; ++ch) *out[ch] = tl.keys.sample(ch, time);
    }
    const auto& pcData = data_->pathConstraints();
    for (const PathTimeline& tl : anim.paths) {
        if (tl.constraint < 0 || size_t(tl.constraint) >= paths_.size() || tl.keys.times.empty()) continue;
        PathPose& p = paths_[size_t(tl.constraint)];
        const PathConstraintData& c = pcData[size_t(tl.constraint)];
        const bool before = time < tl.keys.times.front();
        switch (tl.property) {
            case PathProperty::Position: p.position = before ? c.position : tl.keys.sample(0, time); break;
            case PathProperty::Spacing: p.spacing = before ? c.spacing : tl.keys.sample(0, time); break;
            case PathProperty::Mix:
                p.mixRotate = before ? c.mixRotate : tl.keys.sample(0, time);
                p.mixX = before ? c.mixX : tl.keys.sample(1, time);
                p.mixY = before ? c.mixY : tl.keys.sample(2, time);
                break;
        }
    }
    const auto& phData = data_->physicsConstraints();
    for (const PhysicsTimeline& tl : anim.physics) {
        if (tl.keys.times.empty()) continue;
        const bool before = time < tl.keys.times.front();
        // Sampled once outside the loop, since one timeline may feed several constraints with the
        // same value.
        const float v = before ? 0 : tl.keys.sample(0, time);
        for (size_t i = 0; i < physics_.size(); ++i) {
            const PhysicsConstraintData& c = phData[i];
            // A timeline with an index drives that constraint alone. A negative index drives each
            // constraint whose global mask has the property's bit: property number 2 tests 1 << 2
            // = 4.
            if (tl.constraint >= 0 ? size_t(tl.constraint) != i : !(c.global & (1 << int(tl.property)))) continue;
            PhysicsPose& p = physics_[i];
            switch (tl.property) {
                case PhysicsProperty::Inertia: p.inertia = before ? c.inertia : v; break;
                case PhysicsProperty::Strength: p.strength = before ? c.strength : v; break;
                case PhysicsProperty::Damping: p.damping = before ? c.damping : v; break;
                case PhysicsProperty::Mass: p.massInverse = before ? c.massInverse : v; break;
                case PhysicsProperty::Wind: p.wind = before ? c.wind : v; break;
                case PhysicsProperty::Gravity: p.gravity = before ? c.gravity : v; break;
                case PhysicsProperty::Mix: p.mix = before ? c.mix : v; break;
            }
        }
    }
    const auto& sd = data_->slots();
    for (const SlotColorTimeline& tl : anim.colors) {
        if (tl.slot < 0 || size_t(tl.slot) >= slots_.size()) continue;
        Color4F& c = slots_[size_t(tl.slot)].color;
        const Color4F& setup = sd[size_t(tl.slot)].color;
        const bool before = tl.keys.times.empty() || time < tl.keys.times.front();
        // Bezier handles can carry a colour past its keys, so keyed values are clamped to 0 ... 1.
        // Setup colours pass through as they are.
        auto at = [&](int ch, float def) { return before ? def : clamp01(tl.keys.sample(ch, time)); };
        switch (tl.channels) {
            case ColorChannels::Rgba:
                c = {at(0, setup.r), at(1, setup.g), at(2, setup.b), at(3, setup.a)};
                break;
            case ColorChannels::Rgb: c.r = at(0, setup.r); c.g = at(1, setup.g); c.b = at(2, setup.b); break;
            case ColorChannels::Alpha: c.a = at(0, setup.a); break;
            case ColorChannels::Rgba2:
            case ColorChannels::Rgb2: {
                const bool rgba = tl.channels == ColorChannels::Rgba2;
                c.r = at(0, setup.r);
                c.g = at(1, setup.g);
                c.b = at(2, setup.b);
                if (rgba) c.a = at(3, setup.a);
                // The dark colour follows the light one: channels 4 to 6 after four light
                // channels, 3 to 5 after three. Without the alpha channel the slot's alpha is left
                // alone.
                const int d0 = rgba ? 4 : 3;
                const Color4F setupDark = sd[size_t(tl.slot)].dark.value_or(Color4F{0, 0, 0, 1});
                Color4F& dark = slots_[size_t(tl.slot)].dark;
                dark = {at(d0, setupDark.r), at(d0 + 1, setupDark.g), at(d0 + 2, setupDark.b), 1};
                break;
            }
        }
    }
    for (const AttachmentTimeline& tl : anim.attachments) {
        // Names are picked by key index, so both lists must have the same length; otherwise the
        // timeline is skipped.
        if (tl.times.empty() || tl.names.size() != tl.times.size()) continue;
        if (tl.slot < 0 || size_t(tl.slot) >= slots_.size()) continue;
        if (time < tl.times.front()) {
            setAttachment(tl.slot, sd[size_t(tl.slot)].attachment);
            continue;
        }
        const size_t i = size_t(std::upper_bound(tl.times.begin(), tl.times.end(), time) - tl.times.begin()) - 1;
        setAttachment(tl.slot, tl.names[i]);
    }
    const auto& atts = data_->attachments();
    // The attachment a slot shows, as deform and sequence timelines name it.
    auto keyedBy = [&](int slot, int attachment) {
        if (slot < 0 || size_t(slot) >= slots_.size()) return false;
        const int a = slots_[size_t(slot)].attachmentIndex;
        return a >= 0 && size_t(a) < atts.size() && atts[size_t(a)].timelineSource == attachment;
    };
    for (const DeformTimeline& tl : anim.deforms) {
        if (!keyedBy(tl.slot, tl.attachment) || tl.times.empty()) continue;
        std::vector<float>& deform = slots_[size_t(tl.slot)].deform;
        // All keys' offsets lie in one flat array, n floats each: 12 floats over 3 keys make n =
        // 4, and key 2 starts at 8.
        const size_t n = tl.offsets.size() / tl.times.size();
        if (time < tl.times.front()) {
            // An empty deform means the undeformed mesh, because meshVertices() ignores a deform
            // whose size does not match.
            deform.clear();
            continue;
        }
        const size_t i = size_t(std::upper_bound(tl.times.begin(), tl.times.end(), time) - tl.times.begin()) - 1;
        const float* a = tl.offsets.data() + i * n;
        deform.assign(a, a + n);
        // The last key has no next block to read and simply holds.
        if (i + 1 < tl.times.size()) {
            const float m = tl.mix(i, time);
            const float* b = a + n;
            for (size_t k = 0; k < n; ++k) deform[k] += (b[k] - a[k]) * m;
        }
    }
    for (const SequenceTimeline& tl : anim.sequences) {
        if (!keyedBy(tl.slot, tl.attachment) || tl.times.empty()) continue;
        SlotPose& slot = slots_[size_t(tl.slot)];
        const auto& seq = atts[size_t(slot.attachmentIndex)].sequence;
        if (!seq || time < tl.times.front()) {
            // -1 stands for the attachment's own setup frame, which sequenceFrameOf() fills in.
            slot.sequenceIndex = -1;
            continue;
        }
        const size_t i = size_t(std::upper_bound(tl.times.begin(), tl.times.end(), time) - tl.times.begin()) - 1;
        // Elapsed time counts from the key, so each key starts its own run. Modes, indices and
        // delays are read by key index and need an entry for every time.
        slot.sequenceIndex = sequenceFrame(tl.modes[i], tl.indices[i], tl.delays[i], time - tl.times[i], seq->count);
    }
    if (anim.drawOrder && !anim.drawOrder->times.empty()) {
        const DrawOrderTimeline& tl = *anim.drawOrder;
        const std::vector<int>* order = nullptr;
        if (time >= tl.times.front()) {
            const size_t i = size_t(std::upper_bound(tl.times.begin(), tl.times.end(), time) - tl.times.begin()) - 1;
            order = &tl.orders[i];
        }
        // Before the first key, or when the order's length differs from the slot count, the slots
        // return to their natural order. An animation without draw order keys leaves the current
        // order alone.
        if (order && order->size() == drawOrder_.size()) {
            drawOrder_ = *order;
        } else {
            for (size_t i = 0; i < drawOrder_.size(); ++i) drawOrder_[i] = static_cast<int>(i);
        }
    }
}

// The frame to draw for the slot, within the sequence's range. A slot without an attachment or a
// sequence gives 0.
int Skeleton::sequenceFrameOf(int slot) const {
    if (slot < 0 || size_t(slot) >= slots_.size()) return 0;
    const SlotPose& s = slots_[size_t(slot)];
    if (s.attachmentIndex < 0) return 0;
    const auto& seq = data_->attachments()[size_t(s.attachmentIndex)].sequence;
    if (!seq) return 0;
    const int i = s.sequenceIndex < 0 ? seq->setupIndex : s.sequenceIndex;
    return std::clamp(i, 0, seq->count - 1);
}

// Appends skeleton-space positions to out, so several meshes can be gathered in one vector; when
// it returns false, out is unchanged. It reads the bones' world transforms, so
// updateWorldTransform() must have run for the current pose.
bool Skeleton::meshVertices(int slot, std::vector<Vec2>& out) const {
    if (slot < 0 || size_t(slot) >= slots_.size()) return false;
    const SlotPose& s = slots_[size_t(slot)];
    if (s.attachmentIndex < 0) return false;
    const AttachmentData& att = data_->attachments()[size_t(s.attachmentIndex)];
    if (!att.geometry) return false;
    const VertexData& v = att.geometry->vertices;
    // A deform counts only when it has one float for every bind float; an empty one, or one of
    // another size, is ignored as a whole.
    const bool deformed = s.deform.size() == v.bind.size();
    const float* d = deformed ? s.deform.data() : nullptr;
    const size_t base = out.size();
    out.resize(base + size_t(v.count));
    // The pointer is taken after the resize, which may move the storage.
    Vec2* o = out.data() + base;
    if (!v.weighted()) {
        const BoneWorld& w = bones_[size_t(data_->slots()[size_t(slot)].bone)].world;
        for (int i = 0; i < v.count; ++i) {
            float x = v.bind[size_t(i) * 2], y = v.bind[size_t(i) * 2 + 1];
            // Offsets are added in the bone's space, before the world transform, so they turn and
            // scale with the bone.
            if (d) {
                x += d[size_t(i) * 2];
                y += d[size_t(i) * 2 + 1];
            }
            o[i] = w.apply({x, y});
        }
        return true;
    }
    // Weighted: each vertex is the weighted sum of its bind positions through their bones.
    size_t b = 0, e = 0;
    for (int i = 0; i < v.count; ++i) {
        // The bone list holds a count and then that many bone indices, while bind positions and
        // weights have one entry per influence. A vertex stored as 2, 5, 7 therefore moves b by
        // three and e by two.
        const int n = v.bones[b++];
        double x = 0, y = 0;
        for (int k = 0; k < n; ++k, ++b, ++e) {
            const BoneWorld& w = bones_[size_t(v.bones[b])].world;
            double bx = v.bind[e * 2], by = v.bind[e * 2 + 1];
            // Here the deform has an offset pair for each influence, not for each vertex, so it is
            // indexed by e.
            if (d) {
                bx += d[e * 2];
                by += d[e * 2 + 1];
            }
            // The sum is not divided by the total weight, so a vertex's weights must add up to 1
            // or it is drawn towards or away from the origin.
            const double weight = v.weights[e];
            x += (w.a * bx + w.b * by + w.worldX) * weight;
            y += (w.c * bx + w.d * by + w.worldY) * weight;
        }
        o[i] = {static_cast<float>(x), static_cast<float>(y)};
    }
    return true;
}

// The world transform of bone i from `local` (kept as its applied values) and its
// parent's world transform. Inlined into the per-frame loop over every bone.
// Without constraints (`keep` false) nothing reads the applied values: they are not kept.
template <bool keep = true>
[[gnu::always_inline]] static inline void boneWorld(std::vector<BonePose>& bones, const BoneData& data, size_t i,
                                                    const BoneLocal& local) {
    // The matrix has the bone's x axis in (a, c) and its y axis in (b, d). The parent's world
    // transform must already be up to date, so parents have to be computed before their children.
    BonePose& bone = bones[i];
    if (keep) bone.applied = local;
    const BoneLocal& p = local;
    {
        const double rot = p.rotation, sx = p.scaleX, sy = p.scaleY;
        // Each axis has its own angle, which is how shear enters. Rotation 90 with unit scale and
        // no shear puts x at 90 and y at 180 degrees: a = 0, c = 1, b = -1, d = 0.
        const double rx = (rot + p.shearX) * kDegToRad, ry = (rot + 90.0 + p.shearY) * kDegToRad;
        double la = std::cos(rx) * sx, lb = std::cos(ry) * sy;
        double lc = std::sin(rx) * sx, ld = std::sin(ry) * sy;
        double a, b, c, d, wx, wy;
        if (data.parent < 0) {
            a = la; b = lb; c = lc; d = ld;
            wx = p.x; wy = p.y;
        } else {
            const BoneWorld& pw = bones[size_t(data.parent)].world;
            double pa = pw.a, pb = pw.b, pc = pw.c, pd = pw.d;
            // The position goes through the parent's full matrix in every mode; inheritance only
            // changes the axes.
            wx = pa * p.x + pb * p.y + pw.worldX;
            wy = pc * p.x + pd * p.y + pw.worldY;
            switch (data.inherit) {
                case BoneInherit::Normal:
                    a = pa * la + pb * lc; b = pa * lb + pb * ld;
                    c = pc * la + pd * lc; d = pc * lb + pd * ld;
                    break;
                case BoneInherit::OnlyTranslation:
                    a = la; b = lb; c = lc; d = ld;
                    break;
                case BoneInherit::NoRotationOrReflection: {
                    // Keep the parent's x axis length and its area, drop its turn and mirror:
                    // the parent becomes its x axis plus a perpendicular y axis.
                    double s = pa * pa + pc * pc, prx;
                    // s is the squared length of the parent's x axis, then becomes the factor that
                    // gives the perpendicular axis the parent's area. For a parent with pa = 2 and
                    // pd = -3 it is 6 / 4 = 1.5, so pd becomes 3 and the mirroring is gone.
                    if (s > 0.0001) {
                        s = std::fabs(pa * pd - pb * pc) / s;
                        pb = pc * s;
                        pd = pa * s;
                        prx = std::atan2(pc, pa) * kRadToDeg;
                    } else {
                        // An x axis this short has no dependable direction, so the angle comes
                        // from the y axis and the x axis counts as zero.
                        pa = 0;
                        pc = 0;
                        prx = 90.0 - std::atan2(pd, pb) * kRadToDeg;
                    }
                    // The parent's angle is taken off here because the product below puts it back.
                    // Under a parent turned 30 degrees, a bone at 10 gets qx = -20 and ends at 10.
                    const double qx = (rot + p.shearX - prx) * kDegToRad;
                    const double qy = (rot + p.shearY - prx + 90.0) * kDegToRad;
                    la = std::cos(qx) * sx; lb = std::cos(qy) * sy;
                    lc = std::sin(qx) * sx; ld = std::sin(qy) * sy;
                    // The minus signs belong to the rebuilt parent, whose y axis is (-pb, pd), at
                    // a right angle to (pa, pc).
                    a = pa * la - pb * lc; b = pa * lb - pb * ld;
                    c = pc * la + pd * lc; d = pc * lb + pd * ld;
                    break;
                }
                case BoneInherit::NoScale:
                case BoneInherit::NoScaleOrReflection: {
                    // The bone's own direction through the parent, normalised; y axis at a
                    // right angle to it (mirrored when the parent mirrors, for NoScale).
                    const double r = rot * kDegToRad;
                    double za = pa * std::cos(r) + pb * std::sin(r);
                    double zc = pc * std::cos(r) + pd * std::sin(r);
                    double s = std::sqrt(za * za + zc * zc);
                    // From here s is the length of the new y axis. Under a parent scaled by 4 the
                    // direction has length 4 and is cut back to 1; one too short to normalise
                    // keeps its tiny length.
                    if (s > 0.00001) {
                        za /= s;
                        zc /= s;
                        s = 1;
                    }
                    if (data.inherit == BoneInherit::NoScale && pa * pd - pb * pc < 0) s = -s;
                    const double yr = 3.14159265358979323846 / 2 + std::atan2(zc, za);
                    const double zb = std::cos(yr) * s, zd = std::sin(yr) * s;
                    // Rotation is already in the z axes, so the local matrix carries only shear
                    // and scale; adding it again would turn the bone twice.
                    const double shx = p.shearX * kDegToRad, shy = (90.0 + p.shearY) * kDegToRad;
                    la = std::cos(shx) * sx; lb = std::cos(shy) * sy;
                    lc = std::sin(shx) * sx; ld = std::sin(shy) * sy;
                    a = za * la + zb * lc; b = za * lb + zb * ld;
                    c = zc * la + zd * lc; d = zc * lb + zd * ld;
                    break;
                }
                default:
                    a = la; b = lb; c = lc; d = ld;
                    break;
            }
        }
        // Keeps the stored matrix finite, so one bad value does not spread NaN to the children:
        // NaN and infinity become 0, and large values are clamped so that the cast stays defined.
        auto f = [](double v) {
            return std::isfinite(v) ? static_cast<float>(std::clamp(v, -3.4e38, 3.4e38)) : 0.0f;
        };
        bone.world = {f(a), f(b), f(c), f(d), f(wx), f(wy)};
    }
}

// Recomputes one bone and keeps the local values as its applied ones. Its children are not
// updated; the caller has to do that.
void Skeleton::computeWorld(size_t i, const BoneLocal& local) { boneWorld(bones_, data_->bones()[i], i, local); }

void Skeleton::updateWorldTransform() {
    const BoneData* bd = data_->bones().data();
    const auto& order = data_->constraintOrder();
    if (order.empty()) {
        for (size_t i = 0; i < bones_.size(); ++i) boneWorld<false>(bones_, bd[i], i, bones_[i]);
        // Time is used up on this path too; otherwise it would pile up for as long as there are no
        // constraints.
        physicsTime_ = 0;
        return;
    }
    // Every bone gets its unconstrained transform before the first constraint runs, so a
    // constraint can read bones anywhere in the list. This also overwrites the applied values left
    // by the previous update.
    for (size_t i = 0; i < bones_.size(); ++i) boneWorld(bones_, bd[i], i, bones_[i]);
    struct ConsumeTime {
        double& t;
        // The destructor clears the time only once the loop is over, so it is still there for each
        // constraint, and it is cleared even if one throws.
        ~ConsumeTime() { t = 0; }
    } consume{physicsTime_};
    for (size_t k = 0; k < order.size(); ++k) {
        // active_ and after_ run parallel to the constraint order and take k, whereas the apply
        // methods take the index within their own kind.
        if (!active_[k]) continue;
        switch (order[k].kind) {
            case ConstraintKind::Ik: applyIk(size_t(order[k].index)); break;
            case ConstraintKind::Transform: applyTransform(size_t(order[k].index)); break;
            case ConstraintKind::Path: applyPath(size_t(order[k].index)); break;
            case ConstraintKind::Physics: applyPhysics(size_t(order[k].index)); break;
        }
        // Bones that depend on what the constraint moved are rebuilt from their local pose, before
        // the next constraint looks at them. The list must name parents before children, since
        // each bone reads its parent's new world transform.
        for (const int b : after_[k]) computeWorld(size_t(b), bones_[size_t(b)]);
    }
}

}  // namespace eng
