// Constraints of the posed skeleton: IK (one bone aims, two bones bend by the law of
// cosines, with softness, compress and stretch) and transform constraints (world or
// local, absolute or relative). Each works on the bones' world transforms and their
// applied local values; the bones below the ones it moved are recomputed after it.
// Bounding-box hit tests and point attachments' world positions live here too.
#include <algorithm>
#include <cmath>

#include "engine/skeleton.h"

namespace eng {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// Wraps degrees into [-180, 180).
double wrap180(double deg) {
    if (!std::isfinite(deg)) return 0;
    return deg - 360.0 * std::floor((deg + 180.0) / 360.0);
}

// Narrows to float for storing in a pose. The clamp stays just under the largest float, so the
// cast can't overflow; NaN and infinity become 0 and don't spread to the bones below.
float fin(double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, -3.4e38, 3.4e38)) : 0.0f; }

// A 2x2 matrix [a b; c d] (columns: x axis, y axis).
struct M2 {
    double a = 1, b = 0, c = 0, d = 1;
    double det() const { return a * d - b * c; }
    // Solves M v = (x, y); false when singular.
    bool solve(double x, double y, double& ox, double& oy) const {
        // Cramer's rule. On failure ox and oy are left unwritten, so a caller has to test the
        // result before reading them.
        const double dt = det();
        if (std::fabs(dt) < 1e-12) return false;
        ox = (d * x - b * y) / dt;
        oy = (a * y - c * x) / dt;
        return true;
    }
};

M2 rotation(double deg) {
    const double r = deg * kDegToRad;
    return {std::cos(r), -std::sin(r), std::sin(r), std::cos(r)};
}

// The product p * q, so q acts first on a vector. The order matters in parentFrame, where the turn
// is undone on the right-hand side.
M2 mul(const M2& p, const M2& q) {
    return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d, p.c * q.a + p.d * q.c, p.c * q.b + p.d * q.d};
}

}  // namespace

// The frame the bone's local rotation and scale are taken in: world = frame * local
// (exact for normal inheritance and translation only; for the no-scale modes the
// parent's turn without its scale, which the bone's own values then act in).
static M2 parentFrame(const std::vector<BonePose>& bones, const BoneData& data) {
    if (data.parent < 0) return {};
    const BoneWorld& pw = bones[size_t(data.parent)].world;
    const M2 p{pw.a, pw.b, pw.c, pw.d};
    switch (data.inherit) {
        case BoneInherit::Normal: return p;
        case BoneInherit::OnlyTranslation: return {};
        // The y axis is rebuilt square to the x axis with length |det| / |x axis|, which drops
        // shear and mirroring. Turning back on the right then leaves the parent's scale acting
        // along its own turned axes. A parent turned 90 degrees with scales 2 and 1 gives diag(1,
        // 2): its doubled x axis points along world y.
        case BoneInherit::NoRotationOrReflection: {
            const double s = p.a * p.a + p.c * p.c;
            // The x axis is shorter than 0.01 here; its direction is unreliable and the division
            // below would blow up, so the parent counts as having no influence.
            if (s <= 0.0001) return {};
            const double k = std::fabs(p.det()) / s;
            const M2 kept{p.a, -p.c * k, p.c, p.a * k};
            return mul(kept, rotation(-std::atan2(p.c, p.a) * kRadToDeg));
        }
        case BoneInherit::NoScale:
        case BoneInherit::NoScaleOrReflection: {
            M2 r = rotation(std::atan2(p.c, p.a) * kRadToDeg);
            // The turn is read from the x axis, so a mirrored parent shows up as a flipped y axis.
            // NoScale keeps that flip, NoScaleOrReflection drops it.
            if (data.inherit == BoneInherit::NoScale && p.det() < 0) {
                r.b = -r.b;
                r.d = -r.d;
            }
            return r;
        }
    }
    return p;
}

void Skeleton::updateActive() {
    const auto& order = data_->constraintOrder();
    // One flag per entry of constraintOrder(), in the same order. Constraints that don't ask for a
    // skin keep the 1 set here.
    active_.assign(order.size(), 1);
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t c = size_t(order[k].index);
        bool required = false;
        switch (order[k].kind) {
            case ConstraintKind::Ik: required = data_->ikConstraints()[c].skinRequired; break;
            case ConstraintKind::Transform: required = data_->transformConstraints()[c].skinRequired; break;
            case ConstraintKind::Path: required = data_->pathConstraints()[c].skinRequired; break;
            case ConstraintKind::Physics: required = data_->physicsConstraints()[c].skinRequired; break;
        }
        if (!required) continue;
        bool listed = false;
        // With no skin selected nothing can list the constraint, so one that requires a skin is
        // switched off. Kind and index are both compared, since each kind numbers its constraints
        // from 0.
        if (skin_ >= 0)
            for (const ConstraintRef& r : data_->skins()[size_t(skin_)].constraints)
                listed = listed || (r.kind == order[k].kind && size_t(r.index) == c);
        active_[k] = listed;
    }
}

void Skeleton::prepareConstraints() {
    updateActive();
    const auto& bd = data_->bones();
    const auto& order = data_->constraintOrder();
    // after_[k] holds the bones to recompute after constraint k: descendants of the bones it sets,
    // without those bones themselves, whose results a recompute would overwrite.
    after_.assign(order.size(), {});
    std::vector<char> moved(bones_.size()), below(bones_.size());
    for (size_t k = 0; k < order.size(); ++k) {
        std::fill(moved.begin(), moved.end(), 0);
        const size_t c = size_t(order[k].index);
        switch (order[k].kind) {
            case ConstraintKind::Ik:
                for (const int b : data_->ikConstraints()[c].bones) moved[size_t(b)] = 1;
                break;
            case ConstraintKind::Transform:
                for (const int b : data_->transformConstraints()[c].bones) moved[size_t(b)] = 1;
                break;
            case ConstraintKind::Path:
                for (const int b : data_->pathConstraints()[c].bones) moved[size_t(b)] = 1;
                break;
            case ConstraintKind::Physics: moved[size_t(data_->physicsConstraints()[c].bone)] = 1; break;
        }
        // A single pass is enough because a parent must have a lower index than its children. The
        // same order lets below go uncleared between constraints: each parent's entry has been
        // rewritten before a child reads it. In a chain 0-1-2-3 where IK moves 1 and 2, below is
        // set for 2 and 3, and the list holds just 3.
        for (size_t i = 0; i < bones_.size(); ++i) {
            const int p = bd[i].parent;
            below[i] = p >= 0 && (moved[size_t(p)] || below[size_t(p)]);
            if (below[i] && !moved[i]) after_[k].push_back(int(i));
        }
    }
}

// World transform -> the local values that give it (rotation, scales and shear y; no
// shear x), through the bone's parent frame.
void Skeleton::updateApplied(size_t i) {
    BonePose& bone = bones_[i];
    const BoneData& data = data_->bones()[i];
    const BoneWorld& w = bone.world;
    // Works on a copy, so a frame that can't be inverted leaves the stored values as they were,
    // position included.
    BoneLocal l = bone.applied;
    M2 local{w.a, w.b, w.c, w.d};
    if (data.parent < 0) {
        l.x = w.worldX;
        l.y = w.worldY;
    } else {
        const BoneWorld& pw = bones_[size_t(data.parent)].world;
        const M2 p{pw.a, pw.b, pw.c, pw.d};
        double x, y;
        // Position is solved through the parent's full matrix, since the joint follows it in every
        // inherit mode. Rotation and scale go through parentFrame below, which depends on the
        // mode. A flattened parent has no inverse, and x and y then keep their old values.
        if (p.solve(w.worldX - pw.worldX, w.worldY - pw.worldY, x, y)) {
            l.x = fin(x);
            l.y = fin(y);
        }
        const M2 f = parentFrame(bones_, data);
        double ax, ac, bx, bc;
        if (!f.solve(w.a, w.c, ax, ac) || !f.solve(w.b, w.d, bx, bc)) return;  // keep the old values
        local = {ax, bx, ac, bc};
    }
    // Decomposes the matrix starting from the x axis, so scaleX comes out as a length and is not
    // negative. A mirror is carried by scaleY instead.
    const double sx = std::hypot(local.a, local.c);
    l.shearX = 0;
    if (sx < 1e-9) {
        l.scaleX = 0;
        return;
    }
    const double rot = std::atan2(local.c, local.a) * kRadToDeg;
    const double ylen = std::hypot(local.b, local.d);
    // A negative determinant means mirrored axes. For x axis (-1, 0) and y axis (0, 1) the result
    // is rotation 180, scaleX 1, scaleY -1 and shear y 0: a different set of values from scaleX -1
    // but the same matrix.
    const double sy = local.det() < 0 ? -ylen : ylen;
    l.rotation = fin(rot);
    l.scaleX = fin(sx);
    l.scaleY = fin(sy);
    l.shearY = 0;
    // Dividing by the signed sy takes the mirror out before the angle is measured, so shear y is
    // what remains after rotation plus 90 degrees. A y axis of no length has no angle, and its
    // shear stays 0.
    if (ylen > 1e-9) {
        const double yAngle = std::atan2(local.d / sy, local.b / sy) * kRadToDeg;
        l.shearY = fin(wrap180(yAngle - rot - 90.0));
    }
    bone.applied = l;
}

// Two bones under a parent scaled unevenly (sx != sy): the parent turned by r maps its
// own space onto the frame by R(r) diag(sx, sy), so the target at distance `reach` and
// angle `toTarget` is, in the parent's unscaled space, q(phi) = (reach cos phi / sx,
// reach sin phi / sy) with r = toTarget - phi. The child reaches it where q(phi) is
// `childLength` from the child's joint: those phi are found by sampling and halving, the
// one bending the way asked is taken (else the nearest approach). Rotations in degrees.
static void unevenTwoBone(double sx, double sy, const BoneLocal& child, double childLength, double toTarget,
                          double reach, int bendDirection, double& parentRot, double& childRot) {
    const double cx = child.x, cy = child.y;
    auto qAt = [&](double phi, double& qx, double& qy) {
        qx = reach * std::cos(phi) / sx;
        qy = reach * std::sin(phi) / sy;
    };
    // Signed distance of the target from the circle the child's tip can reach: positive outside,
    // negative inside. A sign change between two samples therefore encloses a solution.
    auto gap = [&](double phi) {
        double qx, qy;
        qAt(phi, qx, qy);
        return std::hypot(qx - cx, qy - cy) - childLength;
    };
    // The cross product of the joint's direction and the child's direction: 1 when the child bends
    // counter-clockwise in the parent's unscaled space, with a straight chain counted as 1 too.
    auto bendOf = [&](double phi) {
        double qx, qy;
        qAt(phi, qx, qy);
        return cx * (qy - cy) - cy * (qx - cx) >= 0 ? 1 : -1;
    };
    // Steps of 5 degrees over the full circle. Two solutions inside one step cancel out in the
    // sign test and go unseen; the nearest sample then serves as the starting point.
    constexpr int kSamples = 72;
    double best = 0, bestGap = INFINITY, chosen = NAN, other = NAN;
    double prevPhi = -kPi, prevGap = gap(prevPhi);
    for (int k = 1; k <= kSamples; ++k) {
        const double phi = -kPi + 2 * kPi * k / kSamples, g = gap(phi);
        if (std::fabs(g) < bestGap) {
            bestGap = std::fabs(g);
            best = phi;
        }
        // Halving keeps the sign change between lo and hi. Forty rounds shrink the 5 degree step
        // by 2^40, far below what a float rotation can hold.
        if ((prevGap <= 0) != (g <= 0)) {
            double lo = prevPhi, hi = phi, glo = prevGap;
            for (int i = 0; i < 40; ++i) {
                const double mid = (lo + hi) / 2, gm = gap(mid);
                if ((gm <= 0) == (glo <= 0)) {
                    lo = mid;
                    glo = gm;
                } else {
                    hi = mid;
                }
            }
            const double root = (lo + hi) / 2;
            // The first root found for each bend side is kept, so with several candidates the one
            // with the smallest phi wins.
            if (bendOf(root) == bendDirection) {
                if (std::isnan(chosen)) chosen = root;
            } else if (std::isnan(other)) {
                other = root;
            }
        }
        prevPhi = phi;
        prevGap = g;
    }
    // Reaching the target comes before bending the requested way: a root on the wrong side is
    // still preferred to a mere nearest approach.
    double phi = !std::isnan(chosen) ? chosen : !std::isnan(other) ? other : best;
    if (std::isnan(chosen) && std::isnan(other)) {
        // No reach: refine the nearest approach between its neighbouring samples.
        double lo = phi - 2 * kPi / kSamples, hi = phi + 2 * kPi / kSamples;
        // A ternary search on the absolute gap, which assumes a single minimum between the two
        // neighbouring samples. Each round drops a third of the 10 degree range, leaving about a
        // millionth of a degree after forty.
        for (int i = 0; i < 40; ++i) {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (std::fabs(gap(m1)) < std::fabs(gap(m2))) hi = m2;
            else lo = m1;
        }
        phi = (lo + hi) / 2;
    }
    parentRot = (toTarget - phi) * kRadToDeg;
    double qx, qy;
    qAt(phi, qx, qy);
    double vx = qx - cx, vy = qy - cy;
    // With a negative scaleX the child's bone points against its rotated x axis, so the axis has
    // to face away from the target for the bone to face it.
    if (child.scaleX < 0) {
        vx = -vx;
        vy = -vy;
    }
    // Shear x turns the x axis on top of the rotation, so it is taken off to leave the rotation
    // that gives this direction.
    childRot = std::atan2(vy, vx) * kRadToDeg - child.shearX;
}

void Skeleton::applyIk(size_t index) {
    const IkConstraintData& c = data_->ikConstraints()[index];
    const IkPose& pose = ik_[index];
    const float mix = pose.mix;
    // A mix of 0 leaves the pose alone. NaN passes the first test, as it compares unequal to 0,
    // and is caught by the second.
    if (!(mix != 0) || !std::isfinite(mix)) return;
    const BoneWorld& target = bones_[size_t(c.target)].world;
    const auto& bd = data_->bones();

    // Aims one bone at the target: its x axis through the target, scaled to reach or not.
    auto aim = [&](size_t b, bool compress, bool stretch) {
        const BonePose& bone = bones_[b];
        const BoneLocal& ap = bone.applied;
        const M2 f = parentFrame(bones_, bd[b]);
        double tx, ty;
        // The offset to the target is brought into the frame the bone's rotation is taken in, so
        // the angle and distance measured below compare directly with its local values.
        if (!f.solve(target.worldX - bone.world.worldX, target.worldY - bone.world.worldY, tx, ty)) return;
        double rot = std::atan2(ty, tx) * kRadToDeg - ap.shearX;
        if (ap.scaleX < 0) rot += 180;
        BoneLocal out = ap;
        // The difference is wrapped before mixing, so the bone takes the short way: from 170
        // towards -170 at mix 0.5 it turns +10 to 180 rather than swinging back through 0.
        out.rotation = fin(ap.rotation + wrap180(rot - ap.rotation) * mix);
        if (compress || stretch) {
            const double len = std::fabs(double(bd[b].length) * ap.scaleX), dist = std::hypot(tx, ty);
            if (len > 0.0001 && ((compress && dist < len) || (stretch && dist > len))) {
                // Mixes the factor that would make the bone exactly as long as the distance. A
                // length of 100 with the target at 150 and mix 0.5 gives 0.5 * 0.5 + 1 = 1.25.
                const double s = (dist / len - 1) * mix + 1;
                out.scaleX = fin(out.scaleX * s);
                if (c.uniform) out.scaleY = fin(out.scaleY * s);
            }
        }
        computeWorld(b, out);
    };

    if (c.bones.size() == 1) {
        aim(size_t(c.bones[0]), pose.compress, pose.stretch);
        return;
    }
    // The order in the list is significant: the first bone is solved as the parent and the second
    // as its child.
    const size_t pi = size_t(c.bones[0]), ci = size_t(c.bones[1]);
    const BoneLocal pa = bones_[pi].applied, ca = bones_[ci].applied;
    const M2 frame = parentFrame(bones_, bd[pi]);
    double dx, dy;  // the target from the parent's origin, in the parent's frame
    if (!frame.solve(target.worldX - bones_[pi].world.worldX, target.worldY - bones_[pi].world.worldY, dx, dy)) return;
    const double psx = pa.scaleX, psy = pa.scaleY;
    // The child's joint and its bone in the parent's scaled (unturned) space.
    const double jx = psx * ca.x, jy = psy * ca.y;
    const double l1 = std::hypot(jx, jy);
    const double cr = (double(ca.rotation) + ca.shearX) * kDegToRad;
    // The child's bone as a vector after the parent's scale. Under an even scale its length l2
    // doesn't depend on the child's rotation. Under an uneven one it holds for the current
    // rotation, and here it then serves just to set the full reach for stretch and softness.
    const double vx = psx * std::cos(cr) * ca.scaleX * bd[ci].length, vy = psy * std::sin(cr) * ca.scaleX * bd[ci].length;
    const double l2 = std::hypot(vx, vy);
    // The law of cosines divides by l1 * l2, so a chain with a bone of almost no length is aimed
    // bone by bone. The child must be recomputed in between, because its joint moved with the
    // parent and aim reads the joint's world position.
    if (l1 < 0.0001 || l2 < 0.0001) {
        aim(pi, false, false);
        computeWorld(ci, ca);
        aim(ci, false, false);
        return;
    }
    const double dist = std::hypot(dx, dy);
    double reach = dist, stretchBy = 1;
    // The chain is solved fully straight and the parent's scale covers the rest. With a chain of
    // 200, a target at 300 and mix 0.5, stretchBy is 1.25. Within reach, or with stretch off,
    // softness applies instead.
    if (pose.stretch && dist > l1 + l2) {
        stretchBy = (dist / (l1 + l2) - 1) * mix + 1;
        reach = l1 + l2;
    } else if (pose.softness > 0) {
        // Within `soft` of full reach the chain eases: reach(e) = R - soft + e - e^2/(4 soft)
        // over an excess e of 0..2 soft, then holds at R (smooth at both ends).
        const double soft = double(pose.softness) * std::fabs(psx), full = l1 + l2;
        // e is how far the target lies past the start of the soft zone. For a full reach of 200
        // and soft 20, a target at 190 gives e = 10 and a reach of 180 + 10 - 100 / 80 = 188.75;
        // from 220 on the reach is 200.
        const double e = dist - (full - soft);
        if (e > 0) reach = e >= 2 * soft ? full : full - soft + e - e * e / (4 * soft);
    }
    double parentRot, childRot;
    // Compares magnitudes with a relative tolerance, so a mirrored but equally scaled parent takes
    // the closed form too: a mirror keeps lengths, and the bend sign below accounts for the
    // flipped turn.
    const bool evenScale = std::fabs(std::fabs(psx) - std::fabs(psy)) <= 1e-5 * std::max(std::fabs(psx), std::fabs(psy));
    if (evenScale) {
        // cosC belongs to the turn from the first bone to the second, not to the angle inside the
        // elbow. With both bones 100 and a reach of 100 it is -0.5, a turn of 120 degrees. The
        // clamp covers targets out of reach: 1 leaves the chain straight, -1 folds it back when
        // the target is too near.
        const double cosC = std::clamp((reach * reach - l1 * l1 - l2 * l2) / (2 * l1 * l2), -1.0, 1.0);
        // A turn counter-clockwise in the parent is clockwise in its frame when it mirrors.
        const double bend = pose.bendDirection * (psx * psy < 0 ? -1.0 : 1.0);
        const double t2 = std::acos(cosC) * bend;
        // The bent chain's tip lies off the first bone's line by the second atan2; subtracting
        // that puts the tip on the target's direction. In the example above, with the target at 0
        // degrees, phi1 is -60 and phi2 is 60.
        const double phi1 = std::atan2(dy, dx) - std::atan2(l2 * std::sin(t2), l1 + l2 * std::cos(t2));
        const double phi2 = phi1 + t2;
        // Parent: its turn brings the joint onto phi1.
        parentRot = (phi1 - std::atan2(jy, jx)) * kRadToDeg;
        // Child: its bone along phi2, seen from the solved parent's space.
        const double rel = phi2 - parentRot * kDegToRad;
        // Dividing by the parent's scales undoes what they will do to the child's direction,
        // mirrored axes included, since the child's rotation is taken before that scale.
        double ux = std::cos(rel) / psx, uy = std::sin(rel) / psy;
        if (ca.scaleX < 0) {
            ux = -ux;
            uy = -uy;
        }
        childRot = std::atan2(uy, ux) * kRadToDeg - ca.shearX;
    } else {
        // The child's length is passed without the parent's scale, because the search measures
        // distances in the parent's unscaled space.
        unevenTwoBone(psx, psy, ca, std::fabs(double(ca.scaleX)) * bd[ci].length, std::atan2(dy, dx), reach,
                      pose.bendDirection, parentRot, childRot);
    }
    BoneLocal po = pa;
    po.rotation = fin(pa.rotation + wrap180(parentRot - pa.rotation) * mix);
    // Both solvers treat the parent as a pure turn and scale, so any shear left on it would move
    // the joint away from the solved place.
    po.shearX = 0;
    po.shearY = 0;
    if (stretchBy != 1) {
        po.scaleX = fin(po.scaleX * stretchBy);
        if (c.uniform) po.scaleY = fin(po.scaleY * stretchBy);
    }
    // The parent goes first: the child's world transform is built on the parent's new one.
    computeWorld(pi, po);
    BoneLocal co = ca;
    co.rotation = fin(ca.rotation + wrap180(childRot - ca.rotation) * mix);
    computeWorld(ci, co);
}

void Skeleton::applyTransform(size_t index) {
    const TransformConstraintData& c = data_->transformConstraints()[index];
    const TransformPose& m = transforms_[index];
    const BonePose& tb = bones_[size_t(c.target)];
    const BoneWorld& t = tb.world;
    if (c.local) {
        const BoneLocal& ta = tb.applied;
        for (const int b : c.bones) {
            // A target listed among its own bones is skipped, since it would otherwise follow
            // itself.
            if (b == c.target) continue;
            const BoneLocal& a = bones_[size_t(b)].applied;
            BoneLocal o = a;
            // Relative adds the target's own local values on top of the bone's, so a target at
            // rotation 30 adds 30 * mix. For scale, 1 is the neutral value: a target scale of 1.5
            // with no offset and mix 0.5 multiplies the bone's scale by 1.25.
            if (c.relative) {
                o.rotation = fin(a.rotation + (double(ta.rotation) + c.offsetRotation) * m.mixRotate);
                o.x = fin(a.x + (double(ta.x) + c.offsetX) * m.mixX);
                o.y = fin(a.y + (double(ta.y) + c.offsetY) * m.mixY);
                o.scaleX = fin(a.scaleX * ((double(ta.scaleX) - 1 + c.offsetScaleX) * m.mixScaleX + 1));
                o.scaleY = fin(a.scaleY * ((double(ta.scaleY) - 1 + c.offsetScaleY) * m.mixScaleY + 1));
                o.shearY = fin(a.shearY + (double(ta.shearY) + c.offsetShearY) * m.mixShearY);
            } else {
                // Absolute moves each value the mix's share of the way to target plus offset.
                // Rotation and shear y wrap their difference for the shorter turn. Shear x is not
                // constrained and keeps the bone's value.
                o.rotation = fin(a.rotation + wrap180(double(ta.rotation) + c.offsetRotation - a.rotation) * m.mixRotate);
                o.x = fin(a.x + (double(ta.x) + c.offsetX - a.x) * m.mixX);
                o.y = fin(a.y + (double(ta.y) + c.offsetY - a.y) * m.mixY);
                o.scaleX = fin(a.scaleX + (double(ta.scaleX) + c.offsetScaleX - a.scaleX) * m.mixScaleX);
                o.scaleY = fin(a.scaleY + (double(ta.scaleY) + c.offsetScaleY - a.scaleY) * m.mixScaleY);
                o.shearY = fin(a.shearY + wrap180(double(ta.shearY) + c.offsetShearY - a.shearY) * m.mixShearY);
            }
            computeWorld(size_t(b), o);
        }
        return;
    }
    // World space. The offsets turn the other way through a mirrored target.
    const bool mirrored = double(t.a) * t.d - double(t.b) * t.c < 0;
    const double offRot = mirrored ? -c.offsetRotation : c.offsetRotation;
    const double offShear = mirrored ? -c.offsetShearY : c.offsetShearY;
    // The target's rotation, scales and shear are measured once before the loop, so each bone is
    // pulled towards the same values.
    const double tRot = std::atan2(t.c, t.a) * kRadToDeg;
    const double tsx = std::hypot(t.a, t.c), tsy = std::hypot(t.b, t.d);
    const double tShear = wrap180(std::atan2(t.d, t.b) * kRadToDeg - tRot - 90.0);
    const Vec2 tp = t.apply({c.offsetX, c.offsetY});
    for (const int b : c.bones) {
        if (b == c.target) continue;
        BoneWorld& w = bones_[size_t(b)].world;
        double a = w.a, bb = w.b, cc = w.c, d = w.d, x = w.worldX, y = w.worldY;
        if (m.mixRotate != 0) {
            // Relative turns by the target's whole world angle; absolute turns by what still
            // separates the bone from it.
            const double r = c.relative ? wrap180(tRot + offRot) : wrap180(tRot + offRot - std::atan2(cc, a) * kRadToDeg);
            const double turn = r * m.mixRotate * kDegToRad, cs = std::cos(turn), sn = std::sin(turn);
            // Both axes go through the same turn about the bone's origin, which leaves their
            // lengths and the angle between them unchanged.
            const double na = cs * a - sn * cc, nc = sn * a + cs * cc, nb = cs * bb - sn * d, nd = sn * bb + cs * d;
            a = na; cc = nc; bb = nb; d = nd;
        }
        // Relative adds the target's world point, offset included, scaled by the mix; absolute
        // moves the bone towards that point and reaches it at mix 1.
        if (c.relative) {
            x += tp.x * double(m.mixX);
            y += tp.y * double(m.mixY);
        } else {
            x += (tp.x - x) * double(m.mixX);
            y += (tp.y - y) * double(m.mixY);
        }
        // One world axis (its column p, q) scaled toward the target's scale on that axis.
        const auto scaleAxis = [&](double& p, double& q, double target, double offset, double mix) {
            if (mix == 0) return;
            const double s = std::hypot(p, q);
            double k = 1;
            // Both forms produce a factor for the axis. With a target scale of 2, no offset and
            // mix 0.5, relative gives 1.5 whatever the bone's size. An absolute bone of scale 1
            // and target 3 gets 2. An axis of almost no length has no direction to grow along and
            // keeps factor 1.
            if (c.relative) k = (target - 1 + offset) * mix + 1;
            else if (s > 0.00001) k = (s + (target - s + offset) * mix) / s;
            p *= k;
            q *= k;
        };
        scaleAxis(a, cc, tsx, c.offsetScaleX, m.mixScaleX);
        scaleAxis(bb, d, tsy, c.offsetScaleY, m.mixScaleY);
        if (m.mixShearY != 0) {
            // Measured after the rotation step, so the shear is taken against the x axis as
            // already turned. The y axis alone moves, keeping its length.
            const double xAngle = std::atan2(cc, a) * kRadToDeg;
            const double shear = wrap180(std::atan2(d, bb) * kRadToDeg - xAngle - 90.0);
            const double by = c.relative ? (tShear + offShear) * m.mixShearY
                                         : wrap180(tShear + offShear - shear) * m.mixShearY;
            const double len = std::hypot(bb, d), yAngle = (xAngle + 90.0 + shear + by) * kDegToRad;
            bb = std::cos(yAngle) * len;
            d = std::sin(yAngle) * len;
        }
        // Here the world transform is set directly and the local values are derived from it, the
        // reverse of the local branch. Bones below and later constraints read both, so the two
        // must agree.
        w = {fin(a), fin(bb), fin(cc), fin(d), fin(x), fin(y)};
        updateApplied(size_t(b));
    }
}

namespace {

// One cubic Bezier of a path: from (x0, y0) with handles 1 and 2 to (x3, y3).
struct Bezier {
    double x0, y0, x1, y1, x2, y2, x3, y3;
    // Gives the point at t in 0..1 and the direction of travel there, in radians.
    void at(double t, double& x, double& y, double& angle) const {
        const double u = 1 - t;
        x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
        y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
        double dx = 3 * u * u * (x1 - x0) + 6 * u * t * (x2 - x1) + 3 * t * t * (x3 - x2);
        double dy = 3 * u * u * (y1 - y0) + 6 * u * t * (y2 - y1) + 3 * t * t * (y3 - y2);
        // A handle lying on its point makes the derivative zero at that end, and atan2 would give
        // a meaningless angle.
        if (std::fabs(dx) + std::fabs(dy) < 1e-9) {  // handles on their points: the chord
            dx = x3 - x0;
            dy = y3 - y0;
        }
        angle = std::atan2(dy, dx);
    }
};

constexpr int kPathSegments = 10;  // straight pieces per curve for lengths along it

}  // namespace

void Skeleton::applyPath(size_t index) {
    const PathConstraintData& c = data_->pathConstraints()[index];
    const PathPose& pose = paths_[index];
    if (pose.mixRotate == 0 && pose.mixX == 0 && pose.mixY == 0) return;
    const int a = slots_[size_t(c.targetSlot)].attachmentIndex;
    if (a < 0) return;
    const AttachmentData& att = data_->attachments()[size_t(a)];
    if (att.type != AttachmentType::Path) return;
    pathScratch_.clear();
    // The vertices come out as world positions, so the curves and lengths built from them can be
    // compared with the bones' world transforms directly.
    if (!meshVertices(c.targetSlot, pathScratch_)) return;
    const std::vector<Vec2>& v = pathScratch_;
    const size_t n = v.size(), points = n / 3;
    // Each path point takes three vertices: incoming handle, point, outgoing handle. A closed path
    // has one curve more, from the last point back to the first. With no points the subtraction
    // wraps round, and the next check rejects that before the count is used.
    const size_t curveCount = att.closed ? points : points - 1;
    if (points < 1 || curveCount < 1) return;
    thread_local std::vector<Bezier> curves;
    curves.clear();
    for (size_t i = 0; i < curveCount; ++i) {
        // The modulo joins a closed path's end to its start: with 9 vertices the third curve uses
        // 7, 8, 0 and 1. An open path leaves its first and last handles unused.
        const Vec2 p0 = v[3 * i + 1], h1 = v[3 * i + 2], h2 = v[(3 * i + 3) % n], p3 = v[(3 * i + 4) % n];
        curves.push_back({p0.x, p0.y, h1.x, h1.y, h2.x, h2.y, p3.x, p3.y});
    }
    // Lengths: per curve the length up to its end, and with constant speed per piece.
    std::vector<double>& w = pathWork_;
    // One buffer for both tables: curveCount running ends, then ten piece lengths per curve. The
    // two pointers below stay valid because the buffer isn't resized after this.
    w.assign(curveCount * (kPathSegments + 1), 0.0);
    double* ends = w.data();                    // curveCount
    double* pieces = w.data() + curveCount;     // curveCount * kPathSegments, cumulative in each curve
    // Lengths are measured when constant speed is asked for, and also when the attachment stores
    // fewer lengths than there are curves.
    const bool even = att.constantSpeed || att.lengths.size() < curveCount;
    double total = 0;
    for (size_t i = 0; i < curveCount; ++i) {
        double px = curves[i].x0, py = curves[i].y0, run = 0, ang;
        for (int k = 1; k <= kPathSegments; ++k) {
            double x, y;
            curves[i].at(double(k) / kPathSegments, x, y, ang);
            run += std::hypot(x - px, y - py);
            pieces[i * kPathSegments + size_t(k - 1)] = run;
            px = x;
            py = y;
        }
        // Stored lengths are running totals. The max keeps ends from decreasing, which the binary
        // search in locate relies on.
        total = even ? total + run : std::max(total, double(att.lengths[i]));
        ends[i] = total;
    }
    if (!(total > 0.00001)) return;

    // Where a length along the path lies, and the path's direction there.
    auto locate = [&](double at, double& x, double& y, double& angle) {
        // A closed path wraps round in both directions: on a length of 100, -10 becomes 90. An
        // open one continues in a straight line past either end, along the direction it has there.
        if (att.closed) {
            at = std::fmod(at, total);
            if (at < 0) at += total;
        } else if (at < 0 || at > total) {
            const bool before = at < 0;
            const Bezier& b = before ? curves.front() : curves.back();
            double ex, ey;
            b.at(before ? 0 : 1, ex, ey, angle);
            const double by = before ? at : at - total;
            x = ex + std::cos(angle) * by;
            y = ey + std::sin(angle) * by;
            return;
        }
        // Finds the first curve whose end is not before the length. The cap after it covers a
        // search that runs off the table.
        size_t i = size_t(std::lower_bound(ends, ends + curveCount, at) - ends);
        if (i >= curveCount) i = curveCount - 1;
        const double start = i ? ends[i - 1] : 0, span = ends[i] - start;
        double t = span > 0 ? (at - start) / span : 0;
        // A curve's t doesn't advance evenly with length, so the piece table corrects it. With
        // pieces of 10 each and a local length of 25, k is 2 and t is (2 + 5 / 10) / 10 = 0.25.
        if (even) {
            const double local = at - start;
            const double* pc = pieces + i * kPathSegments;
            size_t k = size_t(std::lower_bound(pc, pc + kPathSegments, local) - pc);
            if (k >= size_t(kPathSegments)) k = kPathSegments - 1;
            const double p0 = k ? pc[k - 1] : 0, len = pc[k] - p0;
            t = (double(k) + (len > 0 ? (local - p0) / len : 0)) / kPathSegments;
        }
        curves[i].at(std::clamp(t, 0.0, 1.0), x, y, angle);
    };

    const auto& bd = data_->bones();
    const size_t count = c.bones.size();
    thread_local std::vector<double> lengths, at;
    // thread_local keeps the memory between calls. at has one entry more than there are bones:
    // entry i is where bone i starts, i + 1 the point it heads for.
    lengths.resize(count);
    at.resize(count + 1);
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const BoneWorld& bw = bones_[size_t(c.bones[i])].world;
        // The bone's length as it appears in the world. All lengths are taken before the loop that
        // moves bones, so spacing doesn't depend on results made along the way.
        lengths[i] = double(bd[size_t(c.bones[i])].length) * std::hypot(bw.a, bw.c);
        sum += lengths[i];
    }
    at[0] = c.positionMode == PathPositionMode::Percent ? double(pose.position) * total : pose.position;
    for (size_t i = 0; i < count; ++i) {
        double space = 0;
        switch (c.spacingMode) {
            case PathSpacingMode::Length: space = lengths[i] + pose.spacing; break;
            case PathSpacingMode::Fixed: space = pose.spacing; break;
            case PathSpacingMode::Percent: space = double(pose.spacing) * total; break;
            // Shares the spaced length out by bone length: bones of 10 and 30 on a path of 200
            // with spacing 1 get 50 and 150.
            case PathSpacingMode::Proportional: space = sum > 0 ? lengths[i] / sum * pose.spacing * total : 0; break;
        }
        at[i + 1] = at[i] + space;
    }
    const BoneWorld& slotBone = bones_[size_t(data_->slots()[size_t(c.targetSlot)].bone)].world;
    // A mirrored slot bone turns the offset the other way, as applyTransform does for a mirrored
    // target.
    const double offset = (double(slotBone.a) * slotBone.d - double(slotBone.b) * slotBone.c < 0 ? -1 : 1) *
                          double(c.offsetRotation) * kDegToRad;
    double px, py, pangle;
    locate(at[0], px, py, pangle);
    for (size_t i = 0; i < count; ++i) {
        const size_t b = size_t(c.bones[i]);
        BoneWorld& bw = bones_[b].world;
        const double x = bw.worldX + (px - bw.worldX) * pose.mixX;
        const double y = bw.worldY + (py - bw.worldY) * pose.mixY;
        double nx, ny, nangle;
        locate(at[i + 1], nx, ny, nangle);
        double a0 = bw.a, b0 = bw.b, c0 = bw.c, d0 = bw.d;
        if (pose.mixRotate != 0) {
            double want = pangle;
            if (c.rotateMode != PathRotateMode::Tangent) {
                // Measured from the bone's mixed position, not from its path point, so it aims at
                // the next point even when the translation mix is partial. If the two coincide,
                // the path's direction stands in.
                const double dx = nx - x, dy = ny - y;
                if (std::fabs(dx) + std::fabs(dy) > 1e-9) want = std::atan2(dy, dx);
                if (c.rotateMode == PathRotateMode::ChainScale && lengths[i] > 0.00001) {
                    // Scales the x axis so the bone's tip lands on the next point at full mix: a
                    // length of 50 and a distance of 60 give 1.2, or 1.1 at mix 0.5.
                    const double k = (std::hypot(dx, dy) / lengths[i] - 1) * pose.mixRotate + 1;
                    a0 *= k;
                    c0 *= k;
                }
            }
            // Converted to degrees and back just to use wrap180, which gives the shorter turn
            // before the mix is applied.
            const double turn = wrap180((want + offset - std::atan2(c0, a0)) * kRadToDeg) * pose.mixRotate * kDegToRad;
            const double cs = std::cos(turn), sn = std::sin(turn);
            const double na = cs * a0 - sn * c0, nc = sn * a0 + cs * c0, nb = cs * b0 - sn * d0, nd = sn * b0 + cs * d0;
            a0 = na;
            c0 = nc;
            b0 = nb;
            d0 = nd;
        }
        bw = {fin(a0), fin(b0), fin(c0), fin(d0), fin(x), fin(y)};
        updateApplied(b);
        // The next point becomes the following bone's start, so each spot on the path is located
        // once.
        px = nx;
        py = ny;
        pangle = nangle;
    }
}

void Skeleton::applyPhysics(size_t index) {
    const PhysicsConstraintData& c = data_->physicsConstraints()[index];
    const PhysicsPose& p = physics_[index];
    PhysicsState& st = physicsState_[index];
    const size_t bi = size_t(c.bone);
    BoneWorld& w = bones_[bi].world;
    const double length = data_->bones()[bi].length;
    // Turning and stretching are driven by the tip's motion, so they need a bone with some length
    // and at least one channel that uses them.
    const bool turns = length > 0.0001 && (c.rotate != 0 || c.scaleX != 0 || c.shearX != 0);
    // Position and tip as posed, before physics. The simulated offsets are added on top of these
    // at the end and don't feed back into the next update's input.
    const double x = w.worldX, y = w.worldY;
    const double tipX = w.a * length + w.worldX, tipY = w.c * length + w.worldY;
    // Starts at rest on the current pose. Recording the current place as both the last update's
    // and the last step's keeps the jump to it from counting as motion.
    if (st.reset) {
        st = PhysicsState{};
        st.reset = false;
        st.frameX = st.stepX = x;
        st.frameY = st.stepY = y;
        st.frameTipX = st.stepTipX = tipX;
        st.frameTipY = st.stepTipY = tipY;
    } else if (physicsTime_ > 0) {
        const double step = c.step, dt = physicsTime_, r0 = st.remaining;
        // Time is used up in fixed steps, with the rest carried over in remaining. With 0.01 left,
        // 0.05 new and a step of 0.02, three steps are due; the small addition keeps rounding from
        // turning 2.9999999 into 2.
        double steps = std::floor((r0 + dt) / step + 1e-6);
        // A long stall: step the last second only, the bone's motion taken as before it.
        const double maxSteps = std::ceil(1.0 / step);
        double skipped = 0;
        // With a step of 0.25 at most 4 steps run. If 10 are due, 6 are skipped, and the first
        // step run is placed at the seventh step's time.
        if (steps > maxSteps) {
            skipped = steps - maxSteps;
            steps = maxSteps;
        }
        // Damping is the share of speed kept per 1/60 second. The power converts it to this step,
        // so a step of 1/30 applies it squared and motion dies down at the same rate for any step.
        const double damp = std::pow(std::clamp(double(p.damping), 0.0, 1.0), 60.0 * step);
        const double inertia = p.inertia, strength = p.strength, massInverse = p.massInverse;
        // Forces are in world axes, with gravity pulling towards negative y. The limit is a speed,
        // and times the step it becomes the farthest motion one step may count.
        const double fx = p.wind, fy = -double(p.gravity), limit = double(c.limit) * step;
        for (double k = 1; k <= steps; ++k) {
            // Where the bone was at this step's time, even between the two updates.
            const double f = std::clamp(((k + skipped) * step - r0) / dt, 0.0, 1.0);
            // Interpolates between the last update's pose and this one. With a step of 0.1, 0.05
            // carried over and 0.2 new, the two steps fall at f = 0.25 and 0.75, so the motion
            // doesn't depend on how updates line up with steps.
            const double sx = st.frameX + (x - st.frameX) * f, sy = st.frameY + (y - st.frameY) * f;
            const double stx = st.frameTipX + (tipX - st.frameTipX) * f, sty = st.frameTipY + (tipY - st.frameTipY) * f;
            double mx = sx - st.stepX, my = sy - st.stepY;
            const double moved = std::hypot(mx, my);
            if (moved > limit && moved > 0) {
                mx *= limit / moved;
                my *= limit / moved;
            }
            // The offset moves against the bone's own motion, so the drawn bone lags: at inertia 1
            // it stays where it was until the spring pulls it back, at 0 the motion has no effect.
            st.ox -= mx * inertia;
            st.oy -= my * inertia;
            // The speed is updated first and the offset then uses the new speed (semi-implicit
            // Euler), which keeps a spring steadier than using the old speed. Under a constant
            // force the offset settles where strength * offset equals the force.
            st.vx = (st.vx + (fx - strength * st.ox) * massInverse * step) * damp;
            st.vy = (st.vy + (fy - strength * st.oy) * massInverse * step) * damp;
            st.ox += st.vx * step;
            st.oy += st.vy * step;
            if (turns) {
                // The tip's motion across the bone turns it, along the bone stretches it.
                const double dx = stx - sx, dy = sty - sy, len = std::hypot(dx, dy);
                if (len > 0.0001) {
                    const double ux = dx / len, uy = dy / len;
                    double tx = stx - st.stepTipX, ty = sty - st.stepTipY;
                    const double tm = std::hypot(tx, ty);
                    if (tm > limit && tm > 0) {
                        tx *= limit / tm;
                        ty *= limit / tm;
                    }
                    // Cross and dot product with the bone's direction split the tip's motion.
                    // Divided by the length, the first is a small angle in radians and the second
                    // a share of the length.
                    const double across = ux * ty - uy * tx, along = ux * tx + uy * ty;
                    st.turn -= across / len * inertia;
                    st.stretch -= along / len * inertia;
                    // Wind and gravity are split the same way: the part across the bone swings it,
                    // the part along it stretches it.
                    const double torque = (ux * fy - uy * fx) / len, pull = (ux * fx + uy * fy) / len;
                    st.turnSpeed = (st.turnSpeed + (torque - strength * st.turn) * massInverse * step) * damp;
                    st.stretchSpeed = (st.stretchSpeed + (pull - strength * st.stretch) * massInverse * step) * damp;
                    st.turn += st.turnSpeed * step;
                    st.stretch += st.stretchSpeed * step;
                }
            }
            st.stepX = sx;
            st.stepY = sy;
            st.stepTipX = stx;
            st.stepTipY = sty;
            if (!std::isfinite(st.ox + st.oy + st.vx + st.vy + st.turn + st.turnSpeed + st.stretch + st.stretchSpeed))
                st = PhysicsState{};  // reset at the next update
        }
        // Skipped steps count as spent, so a stall isn't caught up on later. The max removes a
        // tiny negative rest that the rounding allowance above can leave.
        st.remaining = std::max(0.0, r0 + dt - (steps + skipped) * step);
        st.frameX = x;
        st.frameY = y;
        st.frameTipX = tipX;
        st.frameTipY = tipY;
    }
    const double mix = p.mix;
    // The simulation above has already advanced, so a mix that rises from 0 later picks up a
    // running state.
    if (mix == 0) return;
    double a = w.a, b = w.b, cc = w.c, d = w.d;
    if (turns) {
        const double r = st.turn * mix * c.rotate;
        if (r != 0) {
            const double cs = std::cos(r), sn = std::sin(r);
            const double na = cs * a - sn * cc, nc = sn * a + cs * cc, nb = cs * b - sn * d, nd = sn * b + cs * d;
            a = na; cc = nc; b = nb; d = nd;
        }
        // Uses the same simulated turn as the rotation. The y axis stays put, so the bone leans
        // instead of turning as a whole.
        const double sh = st.turn * mix * c.shearX;
        if (sh != 0) {  // the x axis alone
            const double cs = std::cos(sh), sn = std::sin(sh), na = cs * a - sn * cc, nc = sn * a + cs * cc;
            a = na;
            cc = nc;
        }
        const double s = 1 + st.stretch * mix * c.scaleX;
        a *= s;
        cc *= s;
    }
    // Both the offset and the mix are applied to the posed position x, y, so at rest the bone sits
    // exactly where the pose puts it.
    w = {fin(a), fin(b), fin(cc), fin(d), fin(x + st.ox * mix * c.x), fin(y + st.oy * mix * c.y)};
    updateApplied(bi);
}

bool Skeleton::boxContains(int slot, Vec2 p) const {
    if (slot < 0 || size_t(slot) >= slots_.size()) return false;
    const int a = slots_[size_t(slot)].attachmentIndex;
    if (a < 0 || data_->attachments()[size_t(a)].type != AttachmentType::BoundingBox) return false;
    thread_local std::vector<Vec2> poly;
    poly.clear();
    if (!meshVertices(slot, poly) || poly.size() < 3) return false;
    // Even-odd rule: a ray from p towards positive x flips the state at each edge it crosses, so
    // concave outlines work and an overlapped area counts as outside.
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested first.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 u = poly[i], v = poly[j];
        // One end strictly above and the other not: a vertex exactly at p.y is counted for one
        // side, and level edges are skipped, which also keeps the division below from being by
        // zero.
        if ((u.y > p.y) != (v.y > p.y)) {
            const double x = u.x + (double(p.y) - u.y) * (double(v.x) - u.x) / (double(v.y) - u.y);
            if (p.x < x) inside = !inside;
        }
    }
    return inside;
}

bool Skeleton::pointWorld(int slot, Vec2& position, float& rotation) const {
    // position and rotation are written just when the result is true; on each false return they
    // keep the caller's values.
    if (slot < 0 || size_t(slot) >= slots_.size()) return false;
    const int a = slots_[size_t(slot)].attachmentIndex;
    if (a < 0) return false;
    const AttachmentData& att = data_->attachments()[size_t(a)];
    if (att.type != AttachmentType::Point) return false;
    const BoneWorld& w = bones_[size_t(data_->slots()[size_t(slot)].bone)].world;
    position = w.apply({att.x, att.y});
    // The point's direction is sent through the bone's matrix and its angle read afterwards.
    // Adding the bone's rotation instead would be wrong under uneven scale, shear or mirroring.
    const double r = att.rotation * kDegToRad;
    const double x = std::cos(r), y = std::sin(r);
    rotation = fin(std::atan2(w.c * x + w.d * y, w.a * x + w.b * y) * kRadToDeg);
    return true;
}

}  // namespace eng
