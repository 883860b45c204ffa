// The posed skeleton: keyframe sampling (linear, stepped, Bezier solved for its curve
// parameter), applying an animation's timelines over the setup pose, and bone world
// transforms for the five inheritance modes. Skeleton space: y up, degrees
// counter-clockwise. Computed in double, stored in float.
#include <algorithm>
#include <cmath>

#include "engine/skeleton.h"

namespace eng {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

double cubic(double p0, double p1, double p2, double p3, double s) {
    const double u = 1 - s;
    return u * u * u * p0 + 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * p3;
}

float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

BlendFunc blendFuncFor(SlotBlend b) {
    switch (b) {
        case SlotBlend::Additive: return BlendFunc{1, 1};      // ONE, ONE
        case SlotBlend::Multiply: return BlendFunc{774, 771};  // DST_COLOR, ONE_MINUS_SRC_ALPHA
        case SlotBlend::Screen: return BlendFunc{1, 769};      // ONE, ONE_MINUS_SRC_COLOR
        case SlotBlend::Normal: break;
    }
    return BlendFunc::premultiplied();
}

float bezierValue(float t0, float v0, const Curve& c, float t3, float v3, float t) {
    if (!(t3 > t0) || t >= t3) return v3;
    if (t <= t0) return v0;
    // Control times inside the segment keep the time curve monotonic, so bisection finds
    // the one parameter whose time is t.
    const double t1 = std::clamp(double(c.t1), double(t0), double(t3));
    const double t2 = std::clamp(double(c.t2), double(t0), double(t3));
    double lo = 0, hi = 1;
    for (int i = 0; i < 48; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (cubic(t0, t1, t2, t3, mid) < t) lo = mid;
        else hi = mid;
    }
    const double s = 0.5 * (lo + hi);
    const double v = cubic(v0, c.v1, c.v2, v3, s);
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, -3.4e38, 3.4e38)) : v3;
}

float KeyedValues::sample(int channel, float time) const {
    const size_t n = times.size();
    const size_t ch = size_t(channels);
    if (n == 0 || channel < 0 || size_t(channel) >= ch || values.size() < n * ch || curves.size() < n * ch)
        return 0;
    const size_t c = size_t(channel);
    if (!(time > times[0])) return values[c];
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

std::array<Vec2, 4> regionAttachmentCorners(const RegionAttachmentData& att,
                                            const AtlasRegion* region) {
    double origW = att.width, origH = att.height, packW = att.width, packH = att.height;
    double offX = 0, offY = 0, unitX = 1, unitY = 1;  // unit: skeleton units per atlas pixel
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
    const double r = att.rotation * kDegToRad, cs = std::cos(r), sn = std::sin(r);
    const double px[4] = {x0, x1, x0, x1}, py[4] = {y0, y0, y1, y1};
    std::array<Vec2, 4> out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = {static_cast<float>(cs * px[i] - sn * py[i] + att.x),
                  static_cast<float>(sn * px[i] + cs * py[i] + att.y)};
    return out;
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
    bones_.resize(data_->bones().size());
    slots_.resize(data_->slots().size());
    setToSetupPose();
    updateWorldTransform();
}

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
}

void Skeleton::setSlotsToSetupPose() {
    const auto& sd = data_->slots();
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].color = sd[i].color;
        setAttachment(static_cast<int>(i), sd[i].attachment);
    }
}

bool Skeleton::setSkin(const std::string& name) {
    int skin = -1;
    bool ok = true;
    if (!name.empty()) {
        skin = data_->findSkin(name);
        ok = skin >= 0;
    }
    skin_ = skin;
    for (size_t i = 0; i < slots_.size(); ++i)
        slots_[i].attachmentIndex = findAttachment(static_cast<int>(i), slots_[i].attachment);
    return ok;
}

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
    if (s.attachment == key && (s.attachmentIndex >= 0 || key.empty())) return;
    s.attachment = key;
    s.attachmentIndex = findAttachment(slot, key);
}

void Skeleton::apply(const AnimationData& anim, float time) {
    const auto& bd = data_->bones();
    for (const BoneTimeline& tl : anim.bones) {
        if (tl.bone < 0 || size_t(tl.bone) >= bones_.size()) continue;  // another skeleton's
        BonePose& p = bones_[size_t(tl.bone)];
        const BoneData& setup = bd[size_t(tl.bone)];
        // Before the first key the property shows its setup value.
        const bool before = tl.keys.times.empty() || time < tl.keys.times.front();
        const float v0 = before ? 0 : tl.keys.sample(0, time);
        const float v1 = before ? 0 : tl.keys.sample(1, time);
        switch (tl.property) {
            case BoneProperty::Rotate: p.rotation = setup.rotation + v0; break;
            case BoneProperty::Translate: p.x = setup.x + v0; p.y = setup.y + v1; break;
            case BoneProperty::TranslateX: p.x = setup.x + v0; break;
            case BoneProperty::TranslateY: p.y = setup.y + v0; break;
            case BoneProperty::Scale:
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
    const auto& sd = data_->slots();
    for (const SlotColorTimeline& tl : anim.colors) {
        if (tl.slot < 0 || size_t(tl.slot) >= slots_.size()) continue;
        Color4F& c = slots_[size_t(tl.slot)].color;
        const Color4F& setup = sd[size_t(tl.slot)].color;
        const bool before = tl.keys.times.empty() || time < tl.keys.times.front();
        auto at = [&](int ch, float def) { return before ? def : clamp01(tl.keys.sample(ch, time)); };
        switch (tl.channels) {
            case ColorChannels::Rgba:
                c = {at(0, setup.r), at(1, setup.g), at(2, setup.b), at(3, setup.a)};
                break;
            case ColorChannels::Rgb: c.r = at(0, setup.r); c.g = at(1, setup.g); c.b = at(2, setup.b); break;
            case ColorChannels::Alpha: c.a = at(0, setup.a); break;
        }
    }
    for (const AttachmentTimeline& tl : anim.attachments) {
        if (tl.times.empty() || tl.names.size() != tl.times.size()) continue;
        if (tl.slot < 0 || size_t(tl.slot) >= slots_.size()) continue;
        if (time < tl.times.front()) {
            setAttachment(tl.slot, sd[size_t(tl.slot)].attachment);
            continue;
        }
        const size_t i = size_t(std::upper_bound(tl.times.begin(), tl.times.end(), time) - tl.times.begin()) - 1;
        setAttachment(tl.slot, tl.names[i]);
    }
}

void Skeleton::updateWorldTransform() {
    const auto& bd = data_->bones();
    for (size_t i = 0; i < bones_.size(); ++i) {
        BonePose& p = bones_[i];
        const BoneData& data = bd[i];
        const double rot = p.rotation, sx = p.scaleX, sy = p.scaleY;
        const double rx = (rot + p.shearX) * kDegToRad, ry = (rot + 90.0 + p.shearY) * kDegToRad;
        double la = std::cos(rx) * sx, lb = std::cos(ry) * sy;
        double lc = std::sin(rx) * sx, ld = std::sin(ry) * sy;
        double a, b, c, d, wx, wy;
        if (data.parent < 0) {
            a = la; b = lb; c = lc; d = ld;
            wx = p.x; wy = p.y;
        } else {
            const BoneWorld& pw = bones_[size_t(data.parent)].world;
            double pa = pw.a, pb = pw.b, pc = pw.c, pd = pw.d;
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
                    if (s > 0.0001) {
                        s = std::fabs(pa * pd - pb * pc) / s;
                        pb = pc * s;
                        pd = pa * s;
                        prx = std::atan2(pc, pa) * kRadToDeg;
                    } else {
                        pa = 0;
                        pc = 0;
                        prx = 90.0 - std::atan2(pd, pb) * kRadToDeg;
                    }
                    const double qx = (rot + p.shearX - prx) * kDegToRad;
                    const double qy = (rot + p.shearY - prx + 90.0) * kDegToRad;
                    la = std::cos(qx) * sx; lb = std::cos(qy) * sy;
                    lc = std::sin(qx) * sx; ld = std::sin(qy) * sy;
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
                    if (s > 0.00001) {
                        za /= s;
                        zc /= s;
                        s = 1;
                    }
                    if (data.inherit == BoneInherit::NoScale && pa * pd - pb * pc < 0) s = -s;
                    const double yr = 3.14159265358979323846 / 2 + std::atan2(zc, za);
                    const double zb = std::cos(yr) * s, zd = std::sin(yr) * s;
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
        auto f = [](double v) {
            return std::isfinite(v) ? static_cast<float>(std::clamp(v, -3.4e38, 3.4e38)) : 0.0f;
        };
        p.world = {f(a), f(b), f(c), f(d), f(wx), f(wy)};
    }
}

}  // namespace eng
