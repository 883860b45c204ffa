// Skeleton JSON reader for editor versions 3.0-4.2. The version string decides the two
// things the spellings cannot tell apart: whether a curve array is normalised (3.x) or in
// absolute units (4.x), and whether rotation keys turn the short way (3.x) or follow the
// stored numbers (4.x). Everything else is read leniently in either spelling (deform
// timelines under "deform" / "ffd" or, from 4.1, under "attachments"). Wrong types take
// defaults; faults are logged one line per kind per file per run, with a count;
// unsupported items are counted and listed in a single line per file. What hangs on a
// bone or slot that was skipped for a fault (its slots, skin entries, timelines) goes
// with it without more lines.
//
// Exceptions: none are thrown here. The JSON is read with nlohmann-json's non-throwing
// parse (a malformed file is a discarded value), every value's type is checked before it
// is read, and containers are searched with find(), never at(). Only a failed allocation
// can end the program, as everywhere in the engine.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/skeleton.h"

namespace eng {

using nlohmann::json;

namespace {

// Narrows a double to float without leaving float's range, since casting a finite double that does
// not fit is undefined behaviour. Infinity and NaN become `def`, while a finite 1e300 becomes
// FLT_MAX. The arithmetic done on the result afterwards can therefore assume it starts from a
// finite number, provided `def` is finite.
float toFloat(double d, float def) {
    if (!std::isfinite(d)) return def;
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

// Reads an optional number. A missing key, a non-object `o` and a value of another type all give
// `def`, so the text "5" in quotes is not converted. Integers and floats both pass is_number() and
// are read as double first, so the range check in toFloat sees the full value.
float num(const json& o, const char* key, float def) {
    if (!o.is_object()) return def;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return def;
    return toFloat(it->get<double>(), def);
}

// Tells whether the key is written at all, whatever its type: a key holding null still counts. It
// is used to pick between two spellings; the typed readers decide afterwards whether the value is
// usable.
bool has(const json& o, const char* key) { return o.is_object() && o.find(key) != o.end(); }

std::string str(const json& o, const char* key, const std::string& def = {}) {
    if (!o.is_object()) return def;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return def;
    return it->get<std::string>();
}

// Accepts JSON true and false alone. A file that writes 0 or 1 gets `def`, because numbers are not
// booleans here.
bool boolean(const json& o, const char* key, bool def) {
    if (!o.is_object()) return def;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_boolean()) return def;
    return it->get<bool>();
}

// Returns a pointer into the parsed document rather than a copy, so it stays valid only while that
// document lives unchanged. A key holding null gives a non-null pointer to a null value, which is
// why callers still test the type.
const json* member(const json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Returns -1 for anything that is not a hex digit; parseHexColor relies on the sign to reject the
// whole string.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "RRGGBBAA" or "RRGGBB" (alpha 1); nullopt otherwise.
std::optional<Color4F> parseHexColor(const std::string& s) {
    if (s.size() != 8 && s.size() != 6) return std::nullopt;
    // Alpha starts at 1 and is overwritten only by an eight-digit string. "80FF00" fills three
    // channels as 128/255, 1 and 0, and leaves the fourth at 1.
    float ch[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < s.size() / 2; ++i) {
        const int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        ch[i] = float(hi * 16 + lo) / 255.0f;
    }
    return Color4F{ch[0], ch[1], ch[2], ch[3]};
}

// A missing, non-text or malformed colour gives `def`. One bad digit therefore discards the whole
// colour instead of a single channel.
Color4F colorOf(const json& o, const char* key, Color4F def = {}) {
    const auto c = parseHexColor(str(o, key));
    return c ? *c : def;
}

// A keyframe's curve as written, before the next key is known.
struct RawCurve {
    // The kind says which of the two stores below holds data: `n` for Normalized, `abs` for
    // Absolute. Linear and Stepped use neither.
    enum Kind { Linear, Stepped, Normalized, Absolute } kind = Linear;
    float n[4] = {0, 0, 1, 1};  // normalised cx1, cy1, cx2, cy2
    // Values in here have already been multiplied by the value scale in readCurve, unlike `n`,
    // which is a pair of fractions and takes its units from the key values it is applied to.
    std::vector<float> abs;     // absolute t1, v1, t2, v2 per channel
};

// The curve of one channel of a segment from (t0, v0) to (t3, v3).
Curve curveOf(const RawCurve& r, int channel, float t0, float v0, float t3, float v3) {
    // A default Curve is the linear result, so the cases below that break without touching `out`
    // mean a straight line between the two keys.
    Curve out;
    switch (r.kind) {
        case RawCurve::Linear: break;
        case RawCurve::Stepped: out.type = CurveType::Stepped; break;
        case RawCurve::Normalized:
            out.type = CurveType::Bezier;
            // Fractions are stretched over the segment. With times 1 to 3 and values 10 to 20, a
            // control point of (0.25, 0.5) lands at time 1 + 0.25 * 2 = 1.5 and value 10 + 0.5 *
            // 10 = 15. The same four fractions serve every channel, each with its own end values.
            out.t1 = t0 + r.n[0] * (t3 - t0);
            out.v1 = v0 + r.n[1] * (v3 - v0);
            out.t2 = t0 + r.n[2] * (t3 - t0);
            out.v2 = v0 + r.n[3] * (v3 - v0);
            break;
        case RawCurve::Absolute: {
            // An absolute array holds four numbers per channel, one channel after the other, so
            // channel 1 reads entries 4 to 7. An array with six entries gives channel 0 its Bezier
            // and leaves channel 1 linear.
            const size_t g = size_t(channel) * 4;
            if (r.abs.size() < g + 4) break;  // too short for this channel: linear
            out.type = CurveType::Bezier;
            out.t1 = r.abs[g];
            out.v1 = r.abs[g + 1];
            out.t2 = r.abs[g + 2];
            out.v2 = r.abs[g + 3];
            break;
        }
    }
    return out;
}

// Whole numbers from a JSON number within [lo, hi]; nullopt otherwise.
std::optional<long> wholeNumber(const json& v, long lo, long hi) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // The comparison is written so that NaN fails it. The range is checked on the double before
    // rounding, which keeps lround within what long can hold; since both limits are whole,
    // rounding cannot leave the range either.
    if (!(d >= double(lo) && d <= double(hi))) return std::nullopt;
    // Fractions are rounded, not refused, and halves go away from zero: 2.4 reads as 2 and 2.5 as
    // 3.
    return std::lround(d);
}

// Counts the values of a JSON text without building them, to refuse a file that would
// build too much before building anything.
struct JsonCounter {
    size_t values = 0;
    size_t limit = 0;
    bool tooMany = false;
    // Returning false tells the SAX parser to stop, so counting ends at the first value over the
    // limit. Exactly `limit` values still pass. `tooMany` separates this stop from one caused by
    // bad syntax.
    bool count() {
        if (++values <= limit) return true;
        tooMany = true;
        return false;
    }
    bool null() { return count(); }
    bool boolean(bool) { return count(); }
    bool number_integer(json::number_integer_t) { return count(); }
    bool number_unsigned(json::number_unsigned_t) { return count(); }
    bool number_float(json::number_float_t, const json::string_t&) { return count(); }
    bool string(json::string_t&) { return count(); }
    bool binary(json::binary_t&) { return count(); }
    bool start_object(std::size_t) { return count(); }
    // Keys are not counted, since the value that follows each key is. An object with two numbers
    // in it counts as three.
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return count(); }
    bool end_array() { return true; }
    // A syntax error stops the count but leaves `tooMany` false. The real parse that follows meets
    // the same error and reports it.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// With at most 65535 vertices the highest index is 65534, so the cast to uint16_t in
// readAttachment cannot wrap.
constexpr int kMaxVertices = 65535;         // triangle indices are 16-bit
// Bounds both the frame count of a sequence and the frame index its timeline keys may name.
constexpr int kMaxSequenceFrames = 4096;
constexpr int kMaxClipVertices = 256;         // the outline is cut into triangles each frame

}  // namespace

// Reads one file into SkeletonData; a friend so it can fill the private tables.
class SkeletonJsonReader {
public:
    // Keeps a reference to `d`, which has to outlive the reader. `scale` multiplies lengths and
    // positions; angles, scale factors, shears and mixes are left as written.
    SkeletonJsonReader(SkeletonData& d, float scale, const std::string& what)
        : d_(d), scale_(scale), faults_("skeleton '" + what + "'") {}

    // The order of these steps matters, because names are turned into indices as soon as they are
    // met. The version decides spellings, slots look up bones, skins look up slots, path
    // constraints look up slots, and animations look up everything before them. Moving a reader
    // ahead of what it looks up would turn good names into faults.
    void read(const json& root) {
        if (const json* sk = member(root, "skeleton")) d_.version_ = str(*sk, "spine");
        readVersion();
        if (const json* b = member(root, "bones")) readBones(*b);
        if (const json* s = member(root, "slots")) readSlots(*s);
        if (const json* s = member(root, "skins")) readSkins(*s);
        // Waits until all skins are read, because a linked mesh may name a parent in a skin that
        // comes later in the file. It must also run before animations, since deform keys are sized
        // by the geometry a linked mesh receives here.
        resolveLinkedMeshes();
        if (const json* c = member(root, "ik")) readIk(*c);
        if (const json* c = member(root, "transform")) readTransforms(*c);
        if (const json* c = member(root, "path")) readPaths(*c);
        if (const json* c = member(root, "physics")) readPhysics(*c);
        // Needs the four constraint lists complete, as it stores indices into them.
        orderConstraints();
        // Skins are read before constraints, so the names they gave were set aside in
        // skinConstraints_ and can be looked up only now.
        resolveSkinConstraints();
        if (const json* e = member(root, "events")) readEvents(*e);
        if (const json* a = member(root, "animations")) readAnimations(*a);
        finish();
    }

private:
    // Counts an item this runtime does not support. Nothing is logged until finish() joins the
    // counts into one line, so the text passed in doubles as the key that groups equal items.
    void skip(const std::string& what, int n = 1) { skipped_[what] += n; }
    // `kind` is the fixed wording that groups repeats, and `detail` carries the name involved.
    // Names put into `kind` would give each one a group of its own.
    void fault(const char* kind, const std::string& detail = {}) { faults_.add(kind, detail); }
    static std::string q(const std::string& s) { return logQuote(s, 60); }

    void readVersion() {
        const std::string& v = d_.version_;
        // Reads the leading "major.minor" by hand and ignores what follows, so "4.1.23" gives 4
        // and 1. The tests against 1000 stop the digit loops early and keep a long run of digits
        // from overflowing int.
        int major = 0, minor = 0;
        size_t i = 0;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9' && major < 1000) major = major * 10 + (v[i++] - '0');
        // A version without a dot, such as "4", keeps minor 0.
        if (i < v.size() && v[i] == '.') {
            ++i;
            while (i < v.size() && v[i] >= '0' && v[i] <= '9' && minor < 1000) minor = minor * 10 + (v[i++] - '0');
        }
        if (major == 0) {
            // No usable version string: read as the 3.8 spelling, the middle ground.
            major = 3;
            minor = 8;
        }
        d_.major_ = major;
        d_.minor_ = minor;
        // The switch the rest of the reader consults for 4.x rules. It has to be set before bones,
        // constraints and animations are read.
        v4_ = major >= 4;
    }

    // --- constraints -------------------------------------------------------------------

    // A constraint's place in the update order (whole numbers; others clamp or read 0).
    static int orderOf(const json& c) {
        const json* o = member(c, "order");
        if (!o || !o->is_number()) return 0;
        const double d = o->get<double>();
        // NaN is unequal to itself, and clamp would hand it on to the int cast, where it is
        // undefined. The clamp to a billion either way keeps that cast in range; a fraction is cut
        // off, so 2.7 sorts as 2.
        if (!(d == d)) return 0;
        return int(std::clamp(d, -1e9, 1e9));
    }

    // The bones and target of a constraint; false (one fault) when one is missing.
    bool constraintBones(const json& c, const char* kind, const std::string& name, std::vector<int>& bones, int& target) {
        // On failure `bones` may already hold some indices. The callers drop the whole record in
        // that case, so the partial list goes no further. An empty bone list counts as a failure.
        const json* list = member(c, "bones");
        bool ok = list && list->is_array() && !list->empty();
        if (ok) {
            for (const json& b : *list) {
                const int bone = b.is_string() ? d_.findBone(b.get<std::string>()) : -1;
                if (bone < 0) ok = false;
                else bones.push_back(bone);
            }
        }
        target = d_.findBone(str(c, "target"));
        if (!ok || target < 0) {
            fault(kind, q(name));
            return false;
        }
        return true;
    }

    void readIk(const json& list) {
        if (!list.is_array()) return;
        for (const json& c : list) {
            IkConstraintData ik;
            ik.name = str(c, "name");
            // Names have to be unique within a constraint kind because timelines and skins refer
            // to constraints by name. The first one keeps the name and later ones are dropped.
            if (ik.name.empty() || d_.ikIndex_.count(ik.name)) {
                fault("an IK constraint without a name of its own is skipped", q(ik.name));
                continue;
            }
            if (!constraintBones(c, "an IK constraint names a missing bone or target and is skipped", ik.name, ik.bones,
                                 ik.target))
                continue;
            // A two-bone chain must be listed parent first. With a forearm whose parent is the
            // upper arm, [upper arm, forearm] passes and the reverse is skipped, as is a pair with
            // another bone between them.
            if (ik.bones.size() > 2 ||
                (ik.bones.size() == 2 && d_.bones_[size_t(ik.bones[1])].parent != ik.bones[0])) {
                fault("an IK constraint is not one bone or a parent and its child and is skipped", q(ik.name));
                continue;
            }
            ik.order = orderOf(c);
            ik.skinRequired = boolean(c, "skin", false);
            ik.mix = num(c, "mix", 1);
            // Softness is a length and follows the skeleton's scale, unlike the mix, which is a
            // ratio.
            ik.softness = num(c, "softness", 0) * scale_;
            // The flag becomes a sign, 1 or -1. readIkTimelines stores its keys in the same form.
            ik.bendDirection = boolean(c, "bendPositive", true) ? 1 : -1;
            ik.compress = boolean(c, "compress", false);
            ik.stretch = boolean(c, "stretch", false);
            ik.uniform = boolean(c, "uniform", false);
            // The index is the list's size before the push, so the two lines have to stay in this
            // order. The other constraint readers use the same pattern.
            d_.ikIndex_.emplace(ik.name, int(d_.ik_.size()));
            d_.ik_.push_back(std::move(ik));
        }
    }

    void readTransforms(const json& list) {
        if (!list.is_array()) return;
        for (const json& c : list) {
            TransformConstraintData t;
            t.name = str(c, "name");
            if (t.name.empty() || d_.transformIndex_.count(t.name)) {
                fault("a transform constraint without a name of its own is skipped", q(t.name));
                continue;
            }
            if (!constraintBones(c, "a transform constraint names a missing bone or target and is skipped", t.name,
                                 t.bones, t.target))
                continue;
            t.order = orderOf(c);
            t.skinRequired = boolean(c, "skin", false);
            // The newer names are also accepted in a 3.x file if one of the two marker keys is
            // present. The whole record is then read in that spelling; the two sets are not mixed.
            if (v4_ || has(c, "mixRotate") || has(c, "mixX")) {
                t.mixRotate = num(c, "mixRotate", 1);
                t.mixX = num(c, "mixX", 1);
                // Y follows X when it is not written: mixX 0.5 without mixY gives 0.5 for both,
                // not 1. This is why mixX has to be read first; the scale pair works the same way.
                t.mixY = num(c, "mixY", t.mixX);
                t.mixScaleX = num(c, "mixScaleX", 1);
                t.mixScaleY = num(c, "mixScaleY", t.mixScaleX);
                t.mixShearY = num(c, "mixShearY", 1);
            } else {
                t.mixRotate = num(c, "rotateMix", 1);
                // The 3.x spelling has one value for both axes, so it is copied to X and Y.
                t.mixX = t.mixY = num(c, "translateMix", 1);
                t.mixScaleX = t.mixScaleY = num(c, "scaleMix", 1);
                t.mixShearY = num(c, "shearMix", 1);
            }
            t.offsetRotation = num(c, "rotation", 0);
            t.offsetX = num(c, "x", 0) * scale_;
            t.offsetY = num(c, "y", 0) * scale_;
            // These are offsets added on top, so a missing one is 0, unlike a bone's own scale,
            // which defaults to 1.
            t.offsetScaleX = num(c, "scaleX", 0);
            t.offsetScaleY = num(c, "scaleY", 0);
            t.offsetShearY = num(c, "shearY", 0);
            t.local = boolean(c, "local", false);
            t.relative = boolean(c, "relative", false);
            d_.transformIndex_.emplace(t.name, int(d_.transforms_.size()));
            d_.transforms_.push_back(std::move(t));
        }
    }

    void readPaths(const json& list) {
        if (!list.is_array()) return;
        for (const json& c : list) {
            PathConstraintData p;
            p.name = str(c, "name");
            if (p.name.empty() || d_.pathIndex_.count(p.name)) {
                fault("a path constraint without a name of its own is skipped", q(p.name));
                continue;
            }
            // This `list` is the constraint's own bone list and hides the parameter of the same
            // name inside the loop. constraintBones is not used here because the target of a path
            // constraint is a slot, not a bone.
            const json* list = member(c, "bones");
            bool ok = list && list->is_array() && !list->empty();
            // `ok` is tested first in the condition, so a missing or non-array list is not
            // dereferenced. The loop ends at the first bone that cannot be found.
            for (size_t i = 0; ok && i < list->size(); ++i) {
                const json& b = (*list)[i];
                const int bone = b.is_string() ? d_.findBone(b.get<std::string>()) : -1;
                if (bone < 0) ok = false;
                else p.bones.push_back(bone);
            }
            p.targetSlot = d_.findSlot(str(c, "target"));
            if (!ok || p.targetSlot < 0) {
                fault("a path constraint names a missing bone or slot and is skipped", q(p.name));
                continue;
            }
            p.order = orderOf(c);
            p.skinRequired = boolean(c, "skin", false);
            const std::string position = str(c, "positionMode", "percent");
            const std::string spacing = str(c, "spacingMode", "length");
            const std::string rotate = str(c, "rotateMode", "tangent");
            p.positionMode = position == "fixed" ? PathPositionMode::Fixed : PathPositionMode::Percent;
            // "length" and unknown words match no branch and leave the mode that
            // PathConstraintData starts with. The rotate mode below treats "tangent" the same way.
            if (spacing == "fixed") p.spacingMode = PathSpacingMode::Fixed;
            else if (spacing == "percent") p.spacingMode = PathSpacingMode::Percent;
            else if (spacing == "proportional") p.spacingMode = PathSpacingMode::Proportional;
            if (rotate == "chain") p.rotateMode = PathRotateMode::Chain;
            else if (rotate == "chainScale") p.rotateMode = PathRotateMode::ChainScale;
            p.offsetRotation = num(c, "rotation", 0);
            p.position = num(c, "position", 0);
            // A fixed position is a distance along the path and is scaled; a percent position is a
            // fraction of it and must not be. The mode therefore has to be known before the value
            // is adjusted.
            if (p.positionMode == PathPositionMode::Fixed) p.position *= scale_;
            p.spacing = num(c, "spacing", 0);
            // The same rule for spacing: length and fixed are distances, percent and proportional
            // are ratios. readPathTimelines repeats this choice for keyed values, and the two have
            // to agree.
            if (p.spacingMode == PathSpacingMode::Length || p.spacingMode == PathSpacingMode::Fixed) p.spacing *= scale_;
            if (v4_ || has(c, "mixRotate") || has(c, "mixX")) {
                p.mixRotate = num(c, "mixRotate", 1);
                p.mixX = num(c, "mixX", 1);
                p.mixY = num(c, "mixY", p.mixX);
            } else {
                p.mixRotate = num(c, "rotateMix", 1);
                p.mixX = p.mixY = num(c, "translateMix", 1);
            }
            d_.pathIndex_.emplace(p.name, int(d_.paths_.size()));
            d_.paths_.push_back(std::move(p));
        }
    }

    void readPhysics(const json& list) {
        if (!list.is_array()) return;
        for (const json& c : list) {
            PhysicsConstraintData p;
            p.name = str(c, "name");
            if (p.name.empty() || d_.physicsIndex_.count(p.name)) {
                fault("a physics constraint without a name of its own is skipped", q(p.name));
                continue;
            }
            p.bone = d_.findBone(str(c, "bone"));
            if (p.bone < 0) {
                fault("a physics constraint names a missing bone and is skipped", q(p.name));
                continue;
            }
            p.order = orderOf(c);
            p.skinRequired = boolean(c, "skin", false);
            p.x = num(c, "x", 0);
            p.y = num(c, "y", 0);
            p.rotate = num(c, "rotate", 0);
            p.scaleX = num(c, "scaleX", 0);
            p.shearX = num(c, "shearX", 0);
            // The default passes through the scale too: at scale 0.5 an absent limit becomes 2500.
            // A negative limit becomes 0.
            p.limit = std::max(0.0f, num(c, "limit", 5000) * scale_);
            const float fps = num(c, "fps", 60);
            // Stores the duration of one step rather than a rate. Rates outside 1 to 1000 fall
            // back to 1/60, which rules out a division by zero and steps that are extremely long
            // or short.
            p.step = fps >= 1 && fps <= 1000 ? 1 / fps : 1.0f / 60;
            p.inertia = num(c, "inertia", 1);
            p.strength = num(c, "strength", 100);
            p.damping = num(c, "damping", 1);
            const float mass = num(c, "mass", 1);
            // Mass is kept as its inverse, so 2 is stored as 0.5. A zero or negative mass has no
            // usable inverse and is stored as 1. Mass timelines are converted by the same rule in
            // readPhysicsTimelines.
            p.massInverse = mass > 0 ? 1 / mass : 1;
            p.wind = num(c, "wind", 0);
            p.gravity = num(c, "gravity", 0);
            p.mix = num(c, "mix", 1);
            // The position in this array is the bit number in `global`: inertia sets 1, strength
            // 2, damping 4, and so on up to mix with 64. Reordering the names would change what
            // the stored bits mean.
            const char* globals[] = {"inertiaGlobal", "strengthGlobal", "dampingGlobal", "massGlobal",
                                     "windGlobal",    "gravityGlobal",  "mixGlobal"};
            for (int bit = 0; bit < 7; ++bit)
                if (boolean(c, globals[bit], false)) p.global = uint8_t(p.global | (1 << bit));
            d_.physicsIndex_.emplace(p.name, int(d_.physics_.size()));
            d_.physics_.push_back(std::move(p));
        }
    }

    void resolveSkinConstraints() {
        for (const SkinConstraint& sc : skinConstraints_) {
            ConstraintRef ref;
            int index = -1;
            // `kind` is a C string, so it is wrapped in std::string to compare the text; a plain
            // == would compare pointers. The last branch needs no test because readSkins stores
            // four kinds and three are handled before it.
            if (sc.kind == std::string("ik")) ref.kind = ConstraintKind::Ik, index = d_.findIk(sc.name);
            else if (sc.kind == std::string("transform")) ref.kind = ConstraintKind::Transform, index = d_.findTransform(sc.name);
            else if (sc.kind == std::string("path")) ref.kind = ConstraintKind::Path, index = d_.findPath(sc.name);
            else ref.kind = ConstraintKind::Physics, index = d_.findPhysics(sc.name);
            // The missing constraint is left out of the skin's list, and the rest of the skin is
            // kept. A constraint that was skipped for a fault of its own also ends up here.
            if (index < 0) {
                fault("a skin names a missing constraint", q(d_.skins_[size_t(sc.skin)].name) + " (" + q(sc.name) + ")");
                continue;
            }
            ref.index = index;
            d_.skins_[size_t(sc.skin)].constraints.push_back(ref);
        }
    }

    void orderConstraints() {
        // Pairs each constraint's order number with a kind and an index, so that four separate
        // lists can be sorted as one update sequence.
        std::vector<std::pair<int, ConstraintRef>> all;
        for (size_t i = 0; i < d_.ik_.size(); ++i) all.push_back({d_.ik_[i].order, {ConstraintKind::Ik, int(i)}});
        for (size_t i = 0; i < d_.transforms_.size(); ++i)
            all.push_back({d_.transforms_[i].order, {ConstraintKind::Transform, int(i)}});
        for (size_t i = 0; i < d_.paths_.size(); ++i) all.push_back({d_.paths_[i].order, {ConstraintKind::Path, int(i)}});
        for (size_t i = 0; i < d_.physics_.size(); ++i)
            all.push_back({d_.physics_[i].order, {ConstraintKind::Physics, int(i)}});
        // The sort is stable, so equal order numbers keep the sequence in which they were
        // gathered: IK, transform, path, physics, and file order within a kind. An IK and a path
        // at 1 with a transform at 0 give transform, IK, path.
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& e : all) d_.constraintOrder_.push_back(e.second);
    }

    void readEvents(const json& events) {
        if (!events.is_object()) return;
        // nlohmann's default object type keeps its keys sorted, so the event indices follow the
        // alphabet and not the file. The same holds wherever this reader walks an object.
        for (auto it = events.begin(); it != events.end(); ++it) {
            const json& e = it.value();
            EventData ev;
            ev.name = it.key();
            // A missing "int" is passed on as a null value, which wholeNumber refuses, so it ends
            // as 0 just like a value of the wrong type or out of int range.
            ev.intValue = int(wholeNumber(member(e, "int") ? *member(e, "int") : json(), INT_MIN, INT_MAX).value_or(0));
            ev.floatValue = num(e, "float", 0);
            ev.stringValue = str(e, "string");
            ev.audio = str(e, "audio");
            ev.volume = num(e, "volume", 1);
            // The fields read here are the defaults for event keys: readEventKeys falls back to
            // them for whatever a key leaves out.
            ev.balance = num(e, "balance", 0);
            d_.eventIndex_.emplace(ev.name, int(d_.events_.size()));
            d_.events_.push_back(std::move(ev));
        }
    }

    // Bones: parents normally come first; a parent listed later is waited for, a parent
    // that never appears (or a cycle) drops the bone. Meshes name bones by their place in
    // the file's list, kept in fileBones_.
    void readBones(const json& bones) {
        if (!bones.is_array()) return;
        // Pairs a bone's JSON with its names and its place in the file. The pointers aim into the
        // parsed document, which does not change during the read.
        struct Raw {
            const json* obj;
            std::string name, parent;
            size_t fileIndex;
        };
        std::vector<Raw> raw;
        std::map<std::string, size_t> declared;
        // Sized by the file's list, skipped entries included, so that mesh data can index it
        // directly. If the second of three root bones has no name, the result is 0, -1, 1.
        fileBones_.assign(bones.size(), -1);
        for (size_t fi = 0; fi < bones.size(); ++fi) {
            const json& b = bones[fi];
            std::string name = str(b, "name");
            if (name.empty()) {
                fault("a bone without a name is skipped");
                continue;
            }
            if (declared.count(name)) {
                fault("a bone declared twice is skipped the second time", q(name));
                continue;
            }
            // This copies the name and must come before the next line, which moves it away. The
            // first bone with a name wins; a second keeps -1 in fileBones_.
            declared.emplace(name, raw.size());
            raw.push_back({&b, std::move(name), str(b, "parent"), fi});
        }
        std::multimap<std::string, size_t> waiting;  // parent name -> raw bones waiting for it
        std::vector<bool> placed(raw.size(), false);
        // Places a bone and then the bones that were waiting for it, using an explicit stack so
        // that a long chain of children does not deepen the call stack. For a file listing C
        // (parent B), B (parent A), A, the bones come out as A, B, C and fileBones_ holds 2, 1, 0.
        auto place = [&](size_t first) {
            std::vector<size_t> stack{first};
            while (!stack.empty()) {
                const size_t i = stack.back();
                stack.pop_back();
                // A bone is added after its parent, so in bones_ a parent's index is lower than
                // its children's. Code that walks the list from front to back can rely on the
                // parent having been visited.
                fileBones_[raw[i].fileIndex] = addBone(*raw[i].obj, raw[i].name, raw[i].parent);
                placed[i] = true;
                auto [b, e] = waiting.equal_range(raw[i].name);
                std::vector<size_t> kids;
                for (auto it = b; it != e; ++it) kids.push_back(it->second);
                // The waiting children are copied to `kids` before the erase, which invalidates
                // the iterators. Removing them here means a bone is placed once.
                waiting.erase(b, e);
                // Reverse so the first waiting child is placed first.
                stack.insert(stack.end(), kids.rbegin(), kids.rend());
            }
        };
        auto missingParent = [&](const Raw& r) {
            fault("a bone names a missing parent and is skipped", q(r.name) + " (parent " + q(r.parent) + ")");
            // Remembering the name lets slots, timelines and child bones that refer to it be
            // dropped without a log line of their own.
            droppedBones_.insert(r.name);
        };
        for (size_t i = 0; i < raw.size(); ++i) {
            const Raw& r = raw[i];
            // Three cases: a root or a bone whose parent is already placed goes in now, one whose
            // parent is declared but not placed waits, and the others have no parent to wait for.
            // A bone naming itself falls in the last group, since it would wait for itself
            // forever.
            if (r.parent.empty() || d_.boneIndex_.count(r.parent)) {
                place(i);
            } else if (declared.count(r.parent) && r.parent != r.name) {
                waiting.emplace(r.parent, i);
            } else {
                missingParent(r);
            }
        }
        // Bones still waiting hang on a skipped bone (already logged: they go with it), or
        // are part of a cycle (each counted).
        auto waits = [&](size_t i) {
            // True for a bone that is still unplaced although its parent is declared, and that has
            // not been dropped yet. A self-parented bone is excluded because the main loop has
            // already reported it.
            return !placed[i] && !raw[i].parent.empty() && declared.count(raw[i].parent) && raw[i].parent != raw[i].name &&
                   !droppedBones_.count(raw[i].name);
        };
        // Repeats until a pass drops nothing, because a child may be listed before its parent. If
        // X is dropped, Y hangs on X and Z on Y, and the file lists Z first, the first pass drops
        // Y and the second drops Z.
        for (bool more = true; more;) {
            more = false;
            for (size_t i = 0; i < raw.size(); ++i)
                if (waits(i) && droppedBones_.count(raw[i].parent)) {
                    droppedBones_.insert(raw[i].name);
                    more = true;
                }
        }
        // What still waits now depends on a cycle. Two bones naming each other as parent give two
        // faults; the test looks at a bone's own name, so dropping the first does not silence the
        // second.
        for (size_t i = 0; i < raw.size(); ++i)
            if (waits(i)) missingParent(raw[i]);
    }

    int addBone(const json& b, const std::string& name, const std::string& parent) {
        BoneData bone;
        bone.name = name;
        const auto p = d_.boneIndex_.find(parent);
        // -1 marks a root. readBones calls this once the parent is placed or when there is none,
        // so a named parent is found here.
        bone.parent = parent.empty() || p == d_.boneIndex_.end() ? -1 : p->second;
        bone.length = num(b, "length", 0) * scale_;
        bone.x = num(b, "x", 0) * scale_;
        bone.y = num(b, "y", 0) * scale_;
        bone.rotation = num(b, "rotation", 0);
        bone.scaleX = num(b, "scaleX", 1);
        bone.scaleY = num(b, "scaleY", 1);
        bone.shearX = num(b, "shearX", 0);
        bone.shearY = num(b, "shearY", 0);
        // "inherit" wins over the older key "transform" when both are written. The two older
        // switches further down are consulted only if neither gives a word.
        std::string mode = str(b, "inherit");
        if (mode.empty()) mode = str(b, "transform");
        if (!mode.empty()) {
            if (mode == "normal") bone.inherit = BoneInherit::Normal;
            else if (mode == "onlyTranslation") bone.inherit = BoneInherit::OnlyTranslation;
            else if (mode == "noRotationOrReflection") bone.inherit = BoneInherit::NoRotationOrReflection;
            else if (mode == "noScale") bone.inherit = BoneInherit::NoScale;
            else if (mode == "noScaleOrReflection") bone.inherit = BoneInherit::NoScaleOrReflection;
            else skip("inheritance mode '" + mode.substr(0, 40) + "'");
        } else {
            // Before 3.5 two switches said what a bone takes from its parent.
            const bool rot = boolean(b, "inheritRotation", true), sc = boolean(b, "inheritScale", true);
            // Rotation on and scale off becomes NoScale, the reverse becomes
            // NoRotationOrReflection, and both off leaves only the translation. With both on, the
            // default mode stays.
            if (rot && !sc) bone.inherit = BoneInherit::NoScale;
            else if (!rot && sc) bone.inherit = BoneInherit::NoRotationOrReflection;
            else if (!rot && !sc) bone.inherit = BoneInherit::OnlyTranslation;
        }
        const int index = static_cast<int>(d_.bones_.size());
        d_.boneIndex_.emplace(name, index);
        d_.bones_.push_back(std::move(bone));
        return index;
    }

    void readSlots(const json& slots) {
        if (!slots.is_array()) return;
        for (const json& s : slots) {
            SlotData slot;
            slot.name = str(s, "name");
            const std::string bone = str(s, "bone");
            if (slot.name.empty()) {
                fault("a slot without a name is skipped");
                continue;
            }
            if (d_.slotIndex_.count(slot.name)) {
                fault("a slot declared twice is skipped the second time", q(slot.name));
                continue;
            }
            const auto b = d_.boneIndex_.find(bone);
            if (b == d_.boneIndex_.end()) {
                // A slot on a bone that was dropped goes quietly, since that bone has been logged.
                // A bone name that was not declared is a fault of its own.
                if (!droppedBones_.count(bone))
                    fault("a slot names a missing bone and is skipped", q(slot.name) + " (bone " + q(bone) + ")");
                // Recorded in both cases, so skin entries and timelines for this slot add no
                // further lines.
                droppedSlots_.insert(slot.name);
                continue;
            }
            slot.bone = b->second;
            slot.color = colorOf(s, "color");
            slot.attachment = str(s, "attachment");
            const std::string blend = str(s, "blend", "normal");
            if (blend == "additive") slot.blend = SlotBlend::Additive;
            else if (blend == "multiply") slot.blend = SlotBlend::Multiply;
            else if (blend == "screen") slot.blend = SlotBlend::Screen;
            // The dark colour is set only when the text parses, so a slot without one stays
            // distinguishable from a slot with black. Any alpha written in it is replaced by 1.
            if (const auto dark = parseHexColor(str(s, "dark"))) slot.dark = Color4F{dark->r, dark->g, dark->b, 1};
            d_.slotIndex_.emplace(slot.name, static_cast<int>(d_.slots_.size()));
            d_.slots_.push_back(std::move(slot));
        }
    }

    // 3.0-3.7: { skinName: { slot: { key: {...} } } }; 3.8+: [ { name, attachments } ].
    void readSkins(const json& skins) {
        if (skins.is_object()) {
            // In this older form the skins arrive in alphabetical order, because the object's keys
            // are sorted.
            for (auto it = skins.begin(); it != skins.end(); ++it) readSkin(it.key(), it.value());
        } else if (skins.is_array()) {
            for (const json& s : skins) {
                const std::string name = str(s, "name");
                if (name.empty()) continue;
                // A skin without attachments is still registered, with an empty object, so that
                // its constraints and the timelines naming it can be matched.
                if (const json* a = member(s, "attachments")) readSkin(name, *a);
                else readSkin(name, json::object());
                // The constraints only this skin turns on, resolved once they are read.
                const int skin = d_.findSkin(name);
                // SkinConstraint stores these pointers as they are. They point to string literals,
                // which last for the whole run; text read from the JSON could not be stored this
                // way.
                for (const char* kind : {"ik", "transform", "path", "physics"}) {
                    const json* list = member(s, kind);
                    if (skin < 0 || !list || !list->is_array()) continue;
                    for (const json& c : *list)
                        if (c.is_string()) skinConstraints_.push_back({skin, kind, c.get<std::string>()});
                }
            }
        }
    }

    void readSkin(const std::string& name, const json& slots) {
        if (d_.skinIndex_.count(name)) {
            fault("a skin declared twice is skipped the second time", q(name));
            return;
        }
        SkinData skin;
        skin.name = name;
        if (slots.is_object()) {
            for (auto s = slots.begin(); s != slots.end(); ++s) {
                // The slot lookup makes the skin's keys a pair of slot index and attachment name,
                // so the same name may be used in different slots.
                const int slot = d_.findSlot(s.key());
                if (slot < 0) {
                    if (!droppedSlots_.count(s.key()))
                        fault("a skin names a missing slot", q(name) + " (slot " + q(s.key()) + ")");
                    continue;
                }
                if (!s.value().is_object()) continue;
                for (auto a = s.value().begin(); a != s.value().end(); ++a) {
                    const int index = readAttachment(a.key(), a.value(), slot);
                    // An attachment that was refused returns -1 and gets no entry, so a lookup for
                    // it later reports it as missing.
                    if (index >= 0) skin.attachments[{slot, a.key()}] = index;
                }
            }
        }
        // The skin is added after its attachments are read. Linked meshes found meanwhile carry
        // their skin's name, not an index, and are resolved later.
        const int index = static_cast<int>(d_.skins_.size());
        d_.skinIndex_.emplace(name, index);
        if (name == "default") d_.defaultSkin_ = index;
        d_.skins_.push_back(std::move(skin));
    }

    std::optional<SequenceData> readSequence(const json& a, const std::string& key) {
        const json* s = member(a, "sequence");
        if (!s) return std::nullopt;
        SequenceData seq;
        // A "sequence" that is not an object has no readable count either, so the null passed here
        // covers that case as well as a missing or out-of-range count.
        const auto count = wholeNumber(member(*s, "count") ? *member(*s, "count") : json(), 1, kMaxSequenceFrames);
        if (!count || !s->is_object()) {
            fault("a sequence without a usable frame count shows its base picture", q(key));
            return std::nullopt;
        }
        seq.count = int(*count);
        const json* start = member(*s, "start");
        const json* digits = member(*s, "digits");
        const json* setup = member(*s, "setup");
        // Values out of range fall back to the defaults, 1 for start and 0 for digits, and are not
        // clamped to the nearest limit.
        seq.start = start ? int(wholeNumber(*start, -1000000, 1000000).value_or(1)) : 1;
        seq.digits = digits ? int(wholeNumber(*digits, 0, 9).value_or(0)) : 0;
        // The setup frame counts from 0, so with 5 frames it may be 0 to 4; 5 or more reads as 0.
        seq.setupIndex = setup ? int(wholeNumber(*setup, 0, seq.count - 1).value_or(0)) : 0;
        return seq;
    }

    // Numbers of a JSON array, or nullopt when it is none or holds anything else.
    static std::optional<std::vector<float>> numbers(const json* a, size_t limit) {
        // The size is compared with the limit before memory is reserved. One entry that is not a
        // number refuses the whole array, because leaving it out would shift the numbers after it.
        if (!a || !a->is_array() || a->size() > limit) return std::nullopt;
        std::vector<float> out;
        out.reserve(a->size());
        for (const json& v : *a) {
            if (!v.is_number()) return std::nullopt;
            out.push_back(toFloat(v.get<double>(), 0));
        }
        return out;
    }

    // The "vertices" of a mesh, clipping polygon or the like for `count` vertices: x, y
    // pairs, or per vertex a bone count then (bone, x, y, weight) per bone.
    bool readVertices(const json* a, int count, VertexData& out) {
        // The limit allows for the largest weighted form: 64 bones per vertex at four numbers
        // each, with the `count * 2` part leaving room for the bone counts themselves.
        const std::optional<std::vector<float>> v = numbers(a, size_t(count) * 2 + size_t(count) * 4 * 64);
        if (!v) return false;
        out.count = count;
        // The length alone tells the two forms apart. A weighted vertex takes at least five
        // numbers, a bone count and one group of four, so weighted data for 4 vertices has 20 or
        // more entries and cannot be mistaken for 8 plain coordinates.
        if (v->size() == size_t(count) * 2) {
            out.bind = *v;
            for (float& x : out.bind) x *= scale_;
            return true;
        }
        size_t i = 0;
        for (int vertex = 0; vertex < count; ++vertex) {
            if (i >= v->size()) return false;
            const float nf = (*v)[i++];
            // The bone count is a float at this point, so it has to be proved whole and within 1
            // to 64 before it becomes an int used for bounds and loops.
            if (!(nf >= 1 && nf <= 64) || nf != std::floor(nf)) return false;
            const int n = int(nf);
            if (i + size_t(n) * 4 > v->size()) return false;
            // Weighted data is split over three lists. A vertex written as 2, then (0, 10, 0,
            // 0.75) and (3, 5, 5, 0.25), adds 2 and the two bone indices to `bones`, the scaled
            // 10, 0, 5, 5 to `bind` and 0.75, 0.25 to `weights`. The plain form leaves `bones` and
            // `weights` empty.
            out.bones.push_back(n);
            for (int k = 0; k < n; ++k, i += 4) {
                const float bf = (*v)[i];
                if (!(bf >= 0 && bf < float(fileBones_.size())) || bf != std::floor(bf)) return false;
                // The file numbers bones by its own list, which differs from bones_ when bones
                // were skipped or reordered, so the number is translated here.
                const int bone = fileBones_[size_t(bf)];
                if (bone < 0) return false;  // a skipped bone
                out.bones.push_back(bone);
                out.bind.push_back((*v)[i + 1] * scale_);
                out.bind.push_back((*v)[i + 2] * scale_);
                out.weights.push_back((*v)[i + 3]);
            }
        }
        // Numbers left over mean that the data and the vertex count disagree, and the attachment
        // is refused. After a false return `out` may be half filled; the callers discard the
        // geometry.
        return i == v->size();
    }

    int readAttachment(const std::string& key, const json& a, int slot) {
        if (!a.is_object()) return -1;
        std::string type = str(a, "type", "region");
        if (type == "skinnedmesh" || type == "weightedmesh") type = "mesh";  // 2.x-3.1 names
        AttachmentData att;
        att.key = key;
        // The picture path falls back to "name" and then to the attachment's key in the skin.
        att.path = str(a, "path", str(a, "name", key));
        att.color = colorOf(a, "color");
        // The index is taken in advance and used by links_ and timelineSource. It stays right
        // because nothing adds to attachments_ before the push at the end of this function.
        const int index = static_cast<int>(d_.attachments_.size());
        // An attachment starts as its own source of timelines. resolveLinkedMeshes redirects this
        // for linked meshes that follow their parent.
        att.timelineSource = index;
        if (type == "region") {
            att.x = num(a, "x", 0) * scale_;
            att.y = num(a, "y", 0) * scale_;
            att.rotation = num(a, "rotation", 0);
            att.scaleX = num(a, "scaleX", 1);
            att.scaleY = num(a, "scaleY", 1);
            att.width = num(a, "width", 32) * scale_;  // normally written; 32 when absent
            att.height = num(a, "height", 32) * scale_;
            att.sequence = readSequence(a, key);
        } else if (type == "mesh") {
            att.type = AttachmentType::Mesh;
            att.width = num(a, "width", 0) * scale_;
            att.height = num(a, "height", 0) * scale_;
            att.sequence = readSequence(a, key);
            auto g = std::make_shared<MeshGeometry>();
            const std::optional<std::vector<float>> uvs = numbers(member(a, "uvs"), size_t(kMaxVertices) * 2);
            // Six numbers are three vertices, the fewest that make a triangle. The number of UV
            // pairs then sets how many vertices are expected below.
            if (!uvs || uvs->size() % 2 || uvs->size() < 6) {
                fault("a mesh without usable UVs is skipped", q(key));
                return -1;
            }
            g->uvs = *uvs;
            const int count = int(uvs->size() / 2);
            if (!readVertices(member(a, "vertices"), count, g->vertices)) {
                fault("a mesh whose vertices do not match its UVs or bones is skipped", q(key));
                return -1;
            }
            const json* tris = member(a, "triangles");
            const std::optional<std::vector<float>> t = numbers(tris, size_t(kMaxVertices) * 6);
            bool ok = t && t->size() % 3 == 0 && !t->empty();
            for (size_t i = 0; ok && i < t->size(); ++i) {
                const float f = (*t)[i];
                // The index is proved to be whole and below the vertex count before it is narrowed
                // to 16 bits. The loop stops at the first bad index, and the mesh is then skipped
                // as a whole.
                ok = f >= 0 && f < float(count) && f == std::floor(f);
                if (ok) g->triangles.push_back(uint16_t(f));
            }
            if (!ok) {
                fault("a mesh whose triangles name missing vertices is skipped", q(key));
                return -1;
            }
            const json* hull = member(a, "hull");
            g->hull = hull ? int(wholeNumber(*hull, 0, count).value_or(0)) : 0;
            // The geometry is shared rather than owned, so that linked meshes can point to the
            // same vertices, UVs and triangles.
            att.geometry = std::move(g);
        } else if (type == "linkedmesh") {
            att.type = AttachmentType::Mesh;
            att.width = num(a, "width", 0) * scale_;
            att.height = num(a, "height", 0) * scale_;
            att.sequence = readSequence(a, key);
            // 4.x says "timelines", 3.x "deform": whether the parent's timelines apply.
            const bool follows = has(a, "timelines") ? boolean(a, "timelines", true) : boolean(a, "deform", true);
            // The parent may not have been read yet, so the link is noted by name and `geometry`
            // stays empty until resolveLinkedMeshes fills it. This branch has no early return
            // after this line, so the noted index does get its attachment.
            links_.push_back({index, slot, str(a, "parent"), str(a, "skin", "default"), follows});
        } else if (type == "clipping") {
            att.type = AttachmentType::Clipping;
            const json* vc = member(a, "vertexCount");
            const std::optional<long> count = vc ? wholeNumber(*vc, 3, kMaxClipVertices) : std::nullopt;
            auto g = std::make_shared<MeshGeometry>();
            if (!count || !readVertices(member(a, "vertices"), int(*count), g->vertices)) {
                fault("a clipping polygon without usable vertices is skipped", q(key));
                return -1;
            }
            att.geometry = std::move(g);
            const std::string end = str(a, "end");
            // -1 means that no slot ends the clipping. A name that cannot be found gives the same
            // -1, with a fault, and the polygon is kept.
            att.endSlot = end.empty() ? -1 : d_.findSlot(end);
            if (!end.empty() && att.endSlot < 0)
                fault("a clipping polygon names a missing end slot and clips to the end", q(key) + " (end " + q(end) + ")");
        } else if (type == "boundingbox") {
            att.type = AttachmentType::BoundingBox;
            const json* vc = member(a, "vertexCount");
            const std::optional<long> count = vc ? wholeNumber(*vc, 3, kMaxVertices) : std::nullopt;
            auto g = std::make_shared<MeshGeometry>();
            if (!count || !readVertices(member(a, "vertices"), int(*count), g->vertices)) {
                fault("a bounding box without usable vertices is skipped", q(key));
                return -1;
            }
            att.geometry = std::move(g);
        } else if (type == "path") {
            att.type = AttachmentType::Path;
            const json* vc = member(a, "vertexCount");
            const long count = vc ? wholeNumber(*vc, 3, kMaxVertices).value_or(0) : 0;
            auto g = std::make_shared<MeshGeometry>();
            // Path vertices come in threes, so 6 or 9 pass and 7 is refused. A missing or unusable
            // count has become 0 and fails the first test.
            if (count < 3 || count % 3 || !readVertices(member(a, "vertices"), int(count), g->vertices)) {
                fault("a path without usable vertices is skipped", q(key));
                return -1;
            }
            att.geometry = std::move(g);
            att.closed = boolean(a, "closed", false);
            att.constantSpeed = boolean(a, "constantSpeed", true);
            // The lengths are optional and not tied to the vertex count here; without a usable
            // array the attachment keeps an empty list. They are distances and follow the scale.
            if (auto lengths = numbers(member(a, "lengths"), size_t(kMaxVertices))) {
                att.lengths = std::move(*lengths);
                for (float& l : att.lengths) l *= scale_;
            }
        } else if (type == "point") {
            att.type = AttachmentType::Point;
            att.x = num(a, "x", 0) * scale_;
            att.y = num(a, "y", 0) * scale_;
            att.rotation = num(a, "rotation", 0);
        } else {
            // An unknown type is counted as unsupported, not logged as a fault, and the skin gets
            // no entry for it.
            skip(type.substr(0, 40) + " attachment");
            return -1;
        }
        d_.attachments_.push_back(std::move(att));
        return index;
    }

    // A linked mesh takes its parent's geometry (the parent found in its skin and slot);
    // links may name other links, so they resolve in rounds.
    void resolveLinkedMeshes() {
        std::vector<Link> pending = std::move(links_);
        // A link can be resolved once its parent has geometry. If C links to B and B to the mesh
        // A, with C listed first, the first round settles B and the second settles C. A round
        // without progress ends the loop, so links that name each other in a circle do not run on.
        for (bool progress = true; progress && !pending.empty();) {
            progress = false;
            for (auto it = pending.begin(); it != pending.end();) {
                const int skin = d_.findSkin(it->skin);
                const int parent = skin >= 0 ? d_.skins_[size_t(skin)].find(it->slot, it->parent) : -1;
                const AttachmentData* p = parent >= 0 ? &d_.attachments_[size_t(parent)] : nullptr;
                if (p && p->type == AttachmentType::Mesh && p->geometry) {
                    AttachmentData& linked = d_.attachments_[size_t(it->index)];
                    linked.geometry = p->geometry;
                    // Takes the parent's source, not the parent's index. Along a chain of links
                    // that follow, each ends up with the mesh at the root. The parent's own value
                    // is final here, because a link without geometry is passed over above.
                    if (it->follows) linked.timelineSource = p->timelineSource;
                    it = pending.erase(it);
                    progress = true;
                } else {
                    ++it;
                }
            }
        }
        // These keep their place in attachments_ and in the skin but have no geometry, so code
        // using a mesh attachment has to check for that.
        for (const Link& l : pending)
            fault("a linked mesh names a missing parent mesh and is not drawn",
                  q(d_.attachments_[size_t(l.index)].key) + " (parent " + q(l.parent) + ")");
    }

    // --- animations -------------------------------------------------------------------

    void readAnimations(const json& anims) {
        if (!anims.is_object()) return;
        for (auto it = anims.begin(); it != anims.end(); ++it) {
            if (!it.value().is_object()) continue;
            AnimationData anim;
            anim.name = it.key();
            // Shared by the timeline readers, which raise it to their last key. It is reset per
            // animation, or a short animation would inherit the length of a longer one before it.
            duration_ = 0;
            const json& a = it.value();
            if (const json* b = member(a, "bones")) readBoneTimelines(*b, anim);
            if (const json* s = member(a, "slots")) readSlotTimelines(*s, anim);
            // Both spellings are tried whatever the version is, and a file containing both has
            // both read into the same list.
            for (const char* k : {"deform", "ffd"})
                if (const json* d = member(a, k)) readAttachmentTimelines(*d, anim, /*nested=*/false);
            if (const json* d = member(a, "attachments")) readAttachmentTimelines(*d, anim, /*nested=*/true);
            for (const char* k : {"drawOrder", "draworder"})
                if (const json* d = member(a, k)) readDrawOrder(*d, anim);
            if (const json* t = member(a, "ik")) readIkTimelines(*t, anim);
            if (const json* t = member(a, "transform")) readTransformTimelines(*t, anim);
            if (const json* t = member(a, "events")) readEventKeys(*t, anim);
            if (const json* t = member(a, "path")) readPathTimelines(*t, anim);
            if (const json* t = member(a, "physics")) readPhysicsTimelines(*t, anim);
            // Taken after the last timeline reader has run, so it covers events and physics resets
            // as well as value keys.
            anim.duration = duration_;
            if (d_.animationIndex_.count(anim.name)) continue;
            d_.animationIndex_.emplace(anim.name, static_cast<int>(d_.animations_.size()));
            d_.animations_.push_back(std::move(anim));
        }
    }

    // Keys of `channels` values each, as `values(key, out)` reads them.
    template <class F>
    bool readValueKeys(const json& keys, KeyedValues& kv, int channels, float valueScale, F&& values) {
        if (!keys.is_array() || keys.empty()) return false;
        kv.channels = channels;
        std::vector<RawCurve> curves;
        float last = -FLT_MAX;
        std::vector<float> v(size_t(channels), 0.0f);
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            // Times are forced not to run backwards: 0, 0.5, 0.3 become 0, 0.5, 0.5. A key without
            // a time counts as 0 and so lands on the time of the key before it.
            last = std::max(last, num(k, "time", 0));
            kv.times.push_back(last);
            // Times, values and curves grow together for each accepted key, and an entry that is
            // not an object is passed over in all three. Callbacks that fill lists of their own,
            // as the IK one does, stay in step for the same reason.
            values(k, v.data());
            kv.values.insert(kv.values.end(), v.begin(), v.end());
            curves.push_back(readCurve(k, channels, valueScale));
        }
        if (kv.times.empty()) return false;
        // Curves need the value and time of the following key, so they are finished after the
        // loop. On a false return before this the caller throws the timeline away.
        finishCurves(kv, curves);
        duration_ = std::max(duration_, last);
        return true;
    }

    void readIkTimelines(const json& list, AnimationData& anim) {
        if (!list.is_object()) return;
        for (auto it = list.begin(); it != list.end(); ++it) {
            const int c = d_.findIk(it.key());
            if (c < 0) {
                fault("a timeline names a missing IK constraint", q(it.key()));
                continue;
            }
            IkTimeline tl;
            tl.constraint = c;
            const float softScale = scale_;
            // The value scale is 1 because the channels differ: mix is a ratio and softness a
            // length. Softness is scaled in the callback, and its 4.x curves are corrected below.
            const bool ok = readValueKeys(it.value(), tl.keys, 2, 1, [&](const json& k, float* out) {
                out[0] = num(k, "mix", 1);
                out[1] = num(k, "softness", 0) * softScale;
                tl.bends.push_back(boolean(k, "bendPositive", true) ? 1 : -1);
                tl.compress.push_back(boolean(k, "compress", false));
                tl.stretch.push_back(boolean(k, "stretch", false));
            });
            // 4.x curves hold absolute values, read unscaled: scale the softness channel's.
            if (ok && v4_)
                for (size_t i = 1; i < tl.keys.curves.size(); i += 2) {
                    tl.keys.curves[i].v1 *= scale_;
                    tl.keys.curves[i].v2 *= scale_;
                }
            if (ok) anim.ik.push_back(std::move(tl));
        }
    }

    void readTransformTimelines(const json& list, AnimationData& anim) {
        if (!list.is_object()) return;
        for (auto it = list.begin(); it != list.end(); ++it) {
            const int c = d_.findTransform(it.key());
            if (c < 0) {
                fault("a timeline names a missing transform constraint", q(it.key()));
                continue;
            }
            TransformTimeline tl;
            tl.constraint = c;
            const bool v4 = v4_;
            // The six channels are rotate, X, Y, scale X, scale Y and shear Y, in that order.
            // Absolute curve arrays in 4.x are split by the same order, so it cannot change on its
            // own.
            const bool ok = readValueKeys(it.value(), tl.keys, 6, 1, [&](const json& k, float* out) {
                if (v4) {
                    out[0] = num(k, "mixRotate", 1);
                    out[1] = num(k, "mixX", 1);
                    // As in the setup data, a missing Y takes this key's X value, not that of the
                    // key before.
                    out[2] = num(k, "mixY", out[1]);
                    out[3] = num(k, "mixScaleX", 1);
                    out[4] = num(k, "mixScaleY", out[3]);
                    out[5] = num(k, "mixShearY", 1);
                } else {
                    out[0] = num(k, "rotateMix", 1);
                    out[1] = out[2] = num(k, "translateMix", 1);
                    out[3] = out[4] = num(k, "scaleMix", 1);
                    out[5] = num(k, "shearMix", 1);
                }
            });
            if (ok) anim.transforms.push_back(std::move(tl));
        }
    }

    void readPathTimelines(const json& list, AnimationData& anim) {
        if (!list.is_object()) return;
        for (auto it = list.begin(); it != list.end(); ++it) {
            const int c = d_.findPath(it.key());
            if (c < 0) {
                fault("a timeline names a missing path constraint", q(it.key()));
                continue;
            }
            if (!it.value().is_object()) continue;
            // The units of keyed values depend on the modes in the constraint's setup data, which
            // is why constraints are read before animations.
            const PathConstraintData& pc = d_.paths_[size_t(c)];
            for (auto t = it.value().begin(); t != it.value().end(); ++t) {
                PathTimeline tl;
                tl.constraint = c;
                bool ok = false;
                const bool v4 = v4_;
                if (t.key() == "position" || t.key() == "spacing") {
                    const bool position = t.key() == "position";
                    tl.property = position ? PathProperty::Position : PathProperty::Spacing;
                    const bool lengthUnits = position ? pc.positionMode == PathPositionMode::Fixed
                                                      : pc.spacingMode == PathSpacingMode::Length ||
                                                            pc.spacingMode == PathSpacingMode::Fixed;
                    const float unit = lengthUnits ? scale_ : 1.0f;
                    const char* old = position ? "position" : "spacing";
                    ok = readValueKeys(t.value(), tl.keys, 1, unit, [&](const json& k, float* out) {
                        // A key may use "value" or the property's own name. `unit` scales the
                        // value here and is also passed to readValueKeys, so that absolute curve
                        // values get the same treatment.
                        out[0] = num(k, has(k, "value") ? "value" : old, 0) * unit;
                    });
                } else if (t.key() == "mix") {
                    tl.property = PathProperty::Mix;
                    ok = readValueKeys(t.value(), tl.keys, 3, 1, [&](const json& k, float* out) {
                        if (v4) {
                            out[0] = num(k, "mixRotate", 1);
                            out[1] = num(k, "mixX", 1);
                            out[2] = num(k, "mixY", out[1]);
                        } else {
                            out[0] = num(k, "rotateMix", 1);
                            out[1] = out[2] = num(k, "translateMix", 1);
                        }
                    });
                } else {
                    skip(t.key().substr(0, 40) + " timeline");
                    continue;
                }
                if (ok) anim.paths.push_back(std::move(tl));
            }
        }
    }

    // { constraint (or "" for all): { property: keys, "reset": [ { time } ] } }
    void readPhysicsTimelines(const json& list, AnimationData& anim) {
        if (!list.is_object()) return;
        static const std::map<std::string, PhysicsProperty> kProperties = {
            {"inertia", PhysicsProperty::Inertia}, {"strength", PhysicsProperty::Strength},
            {"damping", PhysicsProperty::Damping}, {"mass", PhysicsProperty::Mass},
            {"wind", PhysicsProperty::Wind},       {"gravity", PhysicsProperty::Gravity},
            {"mix", PhysicsProperty::Mix}};
        for (auto it = list.begin(); it != list.end(); ++it) {
            // -1 stands for all physics constraints when the name is empty. A name that is not
            // found also gives -1, so the next test must refuse it, or a misspelt name would drive
            // every constraint.
            const int c = it.key().empty() ? -1 : d_.findPhysics(it.key());
            if (!it.key().empty() && c < 0) {
                fault("a timeline names a missing physics constraint", q(it.key()));
                continue;
            }
            if (!it.value().is_object()) continue;
            for (auto t = it.value().begin(); t != it.value().end(); ++t) {
                if (t.key() == "reset") {
                    if (!t.value().is_array()) continue;
                    for (const json& k : t.value()) {
                        if (!k.is_object()) continue;
                        const float time = std::max(0.0f, num(k, "time", 0));
                        // A reset has no value, only a constraint (or -1 for all) and a time. A
                        // negative time is moved to 0.
                        anim.physicsResets.push_back({c, time});
                        duration_ = std::max(duration_, time);
                    }
                    continue;
                }
                const auto prop = kProperties.find(t.key());
                if (prop == kProperties.end()) {
                    skip(t.key().substr(0, 40) + " timeline");
                    continue;
                }
                PhysicsTimeline tl;
                tl.constraint = c;
                tl.property = prop->second;
                const bool ok = readValueKeys(t.value(), tl.keys, 1, 1, [&](const json& k, float* out) {
                    // A missing mix means full effect, 1; the other properties read 0.
                    out[0] = num(k, "value", prop->second == PhysicsProperty::Mix ? 1 : 0);
                });
                if (!ok) continue;
                if (tl.property == PhysicsProperty::Mass) {
                    // Keys hold the inverse mass, like the constraint's own massInverse: 2 becomes
                    // 0.5, and 0 or less becomes 1.
                    for (float& v : tl.keys.values) v = v > 0 ? 1 / v : 1;
                    for (Curve& cv : tl.keys.curves)  // a Bezier of the mass: linear in its inverse
                        if (cv.type == CurveType::Bezier) cv = Curve{};
                }
                anim.physics.push_back(std::move(tl));
            }
        }
        // Resets were gathered constraint by constraint, so they are sorted into time order here.
        // Resets at the same time keep the order in which they were read.
        std::stable_sort(anim.physicsResets.begin(), anim.physicsResets.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    }

    void readEventKeys(const json& keys, AnimationData& anim) {
        if (!keys.is_array()) return;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            const int e = d_.findEvent(str(k, "name"));
            if (e < 0) {
                fault("an event key names a missing event", q(str(k, "name")));
                continue;
            }
            const EventData& ev = d_.events_[size_t(e)];
            EventKey key;
            key.time = std::max(0.0f, num(k, "time", 0));
            key.event = e;
            const json* i = member(k, "int");
            // What a key leaves out is taken from the event's definition, and so is a value that
            // is out of range or of the wrong type.
            key.intValue = i ? int(wholeNumber(*i, INT_MIN, INT_MAX).value_or(ev.intValue)) : ev.intValue;
            key.floatValue = num(k, "float", ev.floatValue);
            key.stringValue = str(k, "string", ev.stringValue);
            key.volume = num(k, "volume", ev.volume);
            key.balance = num(k, "balance", ev.balance);
            duration_ = std::max(duration_, key.time);
            anim.events.push_back(std::move(key));
        }
        // Event keys are sorted by time, where the value timelines raise a late-listed time to the
        // one before it. Keys at the same time stay in file order.
        std::stable_sort(anim.events.begin(), anim.events.end(),
                         [](const EventKey& a, const EventKey& b) { return a.time < b.time; });
    }

    void readBoneTimelines(const json& bones, AnimationData& anim) {
        if (!bones.is_object()) return;
        for (auto b = bones.begin(); b != bones.end(); ++b) {
            const int bone = d_.findBone(b.key());
            if (bone < 0) {
                // A bone that was not declared is counted as skipped instead of being logged as a
                // fault, and one dropped earlier is passed over silently.
                if (!droppedBones_.count(b.key())) skip("timeline of a missing bone");
                continue;
            }
            if (!b.value().is_object()) continue;
            for (auto t = b.value().begin(); t != b.value().end(); ++t) {
                const std::string& name = t.key();
                BoneTimeline tl;
                tl.bone = bone;
                bool ok = true;
                if (name == "rotate") {
                    tl.property = BoneProperty::Rotate;
                    // The key's name is the one for the file's version, with the other as a
                    // fallback. In 3.x the angles are also unwrapped, so that interpolation takes
                    // the short way; in 4.x the stored numbers stand, so a step from 0 to 720
                    // keeps its two turns.
                    ok = readKeys(t.value(), tl.keys, {v4_ ? "value" : "angle"}, {0}, 1,
                                  v4_ ? "angle" : "value", /*shortWay=*/!v4_);
                } else if (name == "translate" || name == "scale" || name == "shear") {
                    const bool sc = name == "scale";
                    tl.property = sc ? BoneProperty::Scale : name == "shear" ? BoneProperty::Shear
                                                                             : BoneProperty::Translate;
                    // A missing axis means no change: 1 for scale, 0 for translate and shear. Only
                    // translation is a length and takes the skeleton's scale.
                    const float def = sc ? 1.0f : 0.0f;
                    ok = readKeys(t.value(), tl.keys, {"x", "y"}, {def, def},
                                  name == "translate" ? scale_ : 1.0f);
                } else if (name == "translatex" || name == "translatey" || name == "scalex" ||
                           name == "scaley" || name == "shearx" || name == "sheary") {
                    static const std::map<std::string, BoneProperty> single = {
                        {"translatex", BoneProperty::TranslateX}, {"translatey", BoneProperty::TranslateY},
                        {"scalex", BoneProperty::ScaleX},         {"scaley", BoneProperty::ScaleY},
                        {"shearx", BoneProperty::ShearX},         {"sheary", BoneProperty::ShearY}};
                    // The lookup is used without a check because the condition above admits just
                    // the six names in the table. A new name has to be added in both places.
                    const auto found = single.find(name);
                    tl.property = found->second;
                    // Two letters are needed because "scalex" and "shearx" begin alike and have
                    // different defaults.
                    const bool sc = name[0] == 's' && name[1] == 'c';
                    ok = readKeys(t.value(), tl.keys, {"value"}, {sc ? 1.0f : 0.0f},
                                  name[0] == 't' ? scale_ : 1.0f);
                } else {
                    skip(name.substr(0, 40) + " timeline");
                    continue;
                }
                if (ok) anim.bones.push_back(std::move(tl));
            }
        }
    }

    void readSlotTimelines(const json& slots, AnimationData& anim) {
        if (!slots.is_object()) return;
        for (auto s = slots.begin(); s != slots.end(); ++s) {
            const int slot = d_.findSlot(s.key());
            if (slot < 0) {
                if (!droppedSlots_.count(s.key())) skip("timeline of a missing slot");
                continue;
            }
            if (!s.value().is_object()) continue;
            for (auto t = s.value().begin(); t != s.value().end(); ++t) {
                const std::string& name = t.key();
                if (name == "attachment") {
                    readAttachmentKeys(t.value(), slot, anim);
                    continue;
                }
                SlotColorTimeline tl;
                tl.slot = slot;
                // Names the colour text in a key. It stays null for "alpha", which tells
                // readColorKeys to read a plain number from "value" instead.
                const char* field = nullptr;
                if (name == "color" || name == "rgba") {
                    tl.channels = ColorChannels::Rgba;
                    field = "color";
                } else if (name == "twoColor" || name == "rgba2") {
                    tl.channels = ColorChannels::Rgba2;
                    field = "light";
                } else if (name == "rgb") {
                    tl.channels = ColorChannels::Rgb;
                    field = "color";
                } else if (name == "rgb2") {
                    tl.channels = ColorChannels::Rgb2;
                    field = "light";
                } else if (name == "alpha") {
                    tl.channels = ColorChannels::Alpha;
                } else {
                    skip(name.substr(0, 40) + " timeline");
                    continue;
                }
                if (readColorKeys(t.value(), tl, field)) anim.colors.push_back(std::move(tl));
            }
        }
    }

    void readAttachmentKeys(const json& keys, int slot, AnimationData& anim) {
        if (!keys.is_array() || keys.empty()) return;
        AttachmentTimeline tl;
        tl.slot = slot;
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            tl.times.push_back(last);
            // A key whose name is null or missing is kept with an empty name, so it still marks a
            // change at its time.
            tl.names.push_back(str(k, "name"));
        }
        if (tl.times.empty()) return;
        duration_ = std::max(duration_, last);
        anim.attachments.push_back(std::move(tl));
    }

    // { skin: { slot: { attachment: keys } } } (deform, 3.x-4.0), or with `nested`
    // { skin: { slot: { attachment: { "deform": keys, "sequence": keys } } } } (4.1+).
    void readAttachmentTimelines(const json& skins, AnimationData& anim, bool nested) {
        if (!skins.is_object()) return;
        for (auto sk = skins.begin(); sk != skins.end(); ++sk) {
            const int skin = d_.findSkin(sk.key());
            if (skin < 0) {
                fault("a timeline names a missing skin", q(sk.key()));
                continue;
            }
            if (!sk.value().is_object()) continue;
            for (auto sl = sk.value().begin(); sl != sk.value().end(); ++sl) {
                const int slot = d_.findSlot(sl.key());
                if (slot < 0) {
                    if (!droppedSlots_.count(sl.key())) skip("timeline of a missing slot");
                    continue;
                }
                if (!sl.value().is_object()) continue;
                for (auto at = sl.value().begin(); at != sl.value().end(); ++at) {
                    // The attachment is looked up in the skin the timeline names, so the same slot
                    // and key in two skins can have separate timelines.
                    const int att = d_.skins_[size_t(skin)].find(slot, at.key());
                    if (att < 0) {
                        fault("a timeline names a missing attachment", q(sl.key()) + " / " + q(at.key()));
                        continue;
                    }
                    if (!nested) {
                        readDeform(at.value(), slot, att, anim);
                        continue;
                    }
                    if (!at.value().is_object()) continue;
                    for (auto t = at.value().begin(); t != at.value().end(); ++t) {
                        if (t.key() == "deform") readDeform(t.value(), slot, att, anim);
                        else if (t.key() == "sequence") readSequenceKeys(t.value(), slot, att, anim);
                        else skip(t.key().substr(0, 40) + " timeline");
                    }
                }
            }
        }
    }

    void readDeform(const json& keys, int slot, int att, AnimationData& anim) {
        if (!keys.is_array() || keys.empty()) return;
        const AttachmentData& a = d_.attachments_[size_t(att)];
        // Meshes, clipping polygons, bounding boxes and paths carry geometry. A linked mesh has it
        // too by now if its parent was found.
        if (!a.geometry) {
            fault("a deform timeline keys an attachment without vertices", q(a.key));
            return;
        }
        // Counts the numbers in `bind`, not the vertices. A plain mesh of 4 vertices has 8; in a
        // weighted mesh a vertex with 3 bones contributes 6, since each bone has its own x and y.
        const size_t n = a.geometry->vertices.bind.size();
        DeformTimeline tl;
        tl.slot = slot;
        tl.attachment = att;
        std::vector<RawCurve> curves;
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            tl.times.push_back(last);
            const size_t base = tl.offsets.size();
            // The offsets of all keys lie in one flat list, `n` per key, with key i starting at i
            // * n. They begin as zeros because a key writes only the stretch that moves.
            tl.offsets.resize(base + n, 0.0f);
            const json* off = member(k, "offset");
            const long offset = off ? wholeNumber(*off, 0, long(n)).value_or(0) : 0;
            if (const std::optional<std::vector<float>> v = numbers(member(k, "vertices"), n)) {
                if (size_t(offset) + v->size() > n) fault("a deform key runs past its vertices; the rest is dropped", q(a.key));
                // Copies the written stretch to its place. With n = 8, offset 2 and four values,
                // entries 2 to 5 are filled and the rest stay 0. The second test cuts off what
                // would run into the next key.
                for (size_t j = 0; j < v->size() && size_t(offset) + j < n; ++j)
                    tl.offsets[base + size_t(offset) + j] = (*v)[j] * scale_;
            } else if (member(k, "vertices")) {
                // Reached when "vertices" is written but unusable: no array, an entry that is not
                // a number, or more than `n` values. A key without "vertices" also keeps its
                // zeros, but that is a normal way to write the setup shape and is not logged.
                fault("a deform key without usable vertices shows the setup vertices", q(a.key));
            }
            curves.push_back(readCurve(k, 1, 1));
        }
        if (tl.times.empty()) return;
        tl.curves.assign(tl.times.size(), Curve{});
        // A deform key has one curve for all its vertices, so the curve runs from 0 to 1 as the
        // share of the way to the next key. The last key has no next one and keeps the default
        // curve.
        for (size_t i = 0; i + 1 < tl.times.size(); ++i)
            tl.curves[i] = curveOf(curves[i], 0, tl.times[i], 0, tl.times[i + 1], 1);
        duration_ = std::max(duration_, last);
        anim.deforms.push_back(std::move(tl));
    }

    void readSequenceKeys(const json& keys, int slot, int att, AnimationData& anim) {
        if (!keys.is_array() || keys.empty()) return;
        if (!d_.attachments_[size_t(att)].sequence) {
            fault("a sequence timeline keys an attachment without a sequence", q(d_.attachments_[size_t(att)].key));
            return;
        }
        static const std::map<std::string, SequenceMode> kModes = {
            {"hold", SequenceMode::Hold},
            {"once", SequenceMode::Once},
            {"loop", SequenceMode::Loop},
            {"pingpong", SequenceMode::Pingpong},
            {"onceReverse", SequenceMode::OnceReverse},
            {"loopReverse", SequenceMode::LoopReverse},
            {"pingpongReverse", SequenceMode::PingpongReverse}};
        SequenceTimeline tl;
        tl.slot = slot;
        tl.attachment = att;
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            tl.times.push_back(last);
            const std::string mode = str(k, "mode", "hold");
            const auto m = kModes.find(mode);
            if (m == kModes.end()) fault("a sequence key has an unknown mode and holds its frame", q(mode));
            tl.modes.push_back(m == kModes.end() ? SequenceMode::Hold : m->second);
            const json* index = member(k, "index");
            // The index is checked against the general frame limit, not against the count of this
            // attachment's sequence, so whoever plays it has to bring it within that count.
            tl.indices.push_back(index ? int(wholeNumber(*index, 0, kMaxSequenceFrames).value_or(0)) : 0);
            tl.delays.push_back(std::max(0.0f, num(k, "delay", 0)));
        }
        if (tl.times.empty()) return;
        duration_ = std::max(duration_, last);
        anim.sequences.push_back(std::move(tl));
    }

    // Keys of slot offsets from the setup order: listed slots move by their offset,
    // the others fill the free places in setup order.
    void readDrawOrder(const json& keys, AnimationData& anim) {
        if (!keys.is_array() || keys.empty()) return;
        DrawOrderTimeline tl;
        const int n = int(d_.slots_.size());
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            tl.times.push_back(last);
            std::vector<int> order;
            const json* offsets = member(k, "offsets");
            if (offsets && offsets->is_array() && !offsets->empty()) {
                // `order` maps a place to a slot, with -1 for a free place. `moved` is the reverse
                // view, marking the slots that already have one.
                order.assign(size_t(n), -1);
                std::vector<bool> moved(size_t(n), false);
                bool ok = true;
                for (const json& o : *offsets) {
                    const int slot = d_.findSlot(str(o, "slot"));
                    const json* by = member(o, "offset");
                    const std::optional<long> delta = by ? wholeNumber(*by, -n, n) : std::nullopt;
                    const long to = slot >= 0 && delta ? slot + *delta : -1;
                    // The tests run from left to right, and `to` is -1 when the slot is unknown,
                    // so neither vector is indexed with a bad number. Two slots sent to one place,
                    // or one slot listed twice, also end here.
                    if (to < 0 || to >= n || order[size_t(to)] >= 0 || moved[size_t(slot)]) {
                        // An entry for a slot that was dropped earlier is ignored and leaves the
                        // key usable. Other misfits spoil the whole key.
                        if (slot >= 0 || !droppedSlots_.count(str(o, "slot"))) ok = false;
                        continue;
                    }
                    order[size_t(to)] = slot;
                    moved[size_t(slot)] = true;
                }
                // Fills the free places with the unmoved slots in setup order. With four slots and
                // slot 3 moved by -3, `order` starts as 3, -1, -1, -1 and becomes 3, 0, 1, 2. Each
                // accepted entry took one place and one slot, so the free places and the unmoved
                // slots are equal in number.
                int next = 0;
                for (int& place : order) {
                    if (place >= 0) continue;
                    while (next < n && moved[size_t(next)]) ++next;
                    place = next++;
                }
                if (!ok) {
                    fault("a draw order key that does not fit the slots shows the setup order");
                    // An empty order stands for the setup order, the same form a key without
                    // offsets gets.
                    order.clear();
                }
            }
            tl.orders.push_back(std::move(order));
        }
        if (tl.times.empty()) return;
        duration_ = std::max(duration_, last);
        anim.drawOrder = std::move(tl);
    }

    bool readColorKeys(const json& keys, SlotColorTimeline& tl, const char* field) {
        if (!keys.is_array() || keys.empty()) return false;
        int ch = 1;
        switch (tl.channels) {
            case ColorChannels::Rgba: ch = 4; break;
            case ColorChannels::Rgb: ch = 3; break;
            case ColorChannels::Alpha: ch = 1; break;
            case ColorChannels::Rgba2: ch = 7; break;
            case ColorChannels::Rgb2: ch = 6; break;
        }
        // With 7 channels the first 4 are the light colour and with 6 the first 3; the remaining
        // three are the dark colour. Otherwise all channels are light and no dark colour is read.
        const int light = ch == 7 ? 4 : ch == 6 ? 3 : ch;  // channels of the light colour
        KeyedValues& kv = tl.keys;
        kv.channels = ch;
        std::vector<RawCurve> curves;
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            kv.times.push_back(last);
            if (field) {
                const Color4F c = colorOf(k, field);
                const float all[4] = {c.r, c.g, c.b, c.a};
                // For the RGB kinds the loop stops before alpha, so an alpha written in the text
                // is dropped there.
                for (int i = 0; i < light; ++i) kv.values.push_back(all[i]);
                if (ch > light) {  // the dark colour, RRGGBB
                    const Color4F dark = colorOf(k, "dark", Color4F{0, 0, 0, 1});
                    kv.values.push_back(dark.r);
                    kv.values.push_back(dark.g);
                    kv.values.push_back(dark.b);
                }
            } else {
                kv.values.push_back(num(k, "value", 1));
            }
            curves.push_back(readCurve(k, ch, 1));
        }
        if (kv.times.empty()) return false;
        finishCurves(kv, curves);
        duration_ = std::max(duration_, last);
        return true;
    }

    // Keys with one value per field; `alt` is the other version's spelling of a single field.
    bool readKeys(const json& keys, KeyedValues& kv, std::vector<const char*> fields,
                  std::vector<float> defaults, float valueScale, const char* alt = nullptr,
                  bool shortWay = false) {
        if (!keys.is_array() || keys.empty()) return false;
        const int ch = static_cast<int>(fields.size());
        kv.channels = ch;
        std::vector<RawCurve> curves;
        float last = -FLT_MAX;
        for (const json& k : keys) {
            if (!k.is_object()) continue;
            last = std::max(last, num(k, "time", 0));
            kv.times.push_back(last);
            for (int i = 0; i < ch; ++i) {
                const char* f = fields[size_t(i)];
                // The other spelling is used only if the expected one is absent, and the choice is
                // made per key, so one timeline may mix both.
                if (alt && !has(k, f) && has(k, alt)) f = alt;
                // The default is scaled along with the value. That does no harm here because a
                // non-1 scale is passed only for translation, whose default is 0.
                kv.values.push_back(num(k, f, defaults[size_t(i)]) * valueScale);
            }
            curves.push_back(readCurve(k, ch, valueScale));
        }
        if (kv.times.empty()) return false;
        if (shortWay) turnShortWay(kv);  // before the curves take their end values
        finishCurves(kv, curves);
        duration_ = std::max(duration_, last);
        return true;
    }

    RawCurve readCurve(const json& k, int channels, float valueScale) {
        RawCurve c;
        const json* curve = member(k, "curve");
        if (!curve) return c;
        if (curve->is_string()) {
            // Any other word leaves the curve linear.
            if (curve->get<std::string>() == "stepped") c.kind = RawCurve::Stepped;
        } else if (curve->is_number()) {
            // 3.8: "curve": cx1, "c2": cy1, "c3": cx2, "c4": cy2
            c.kind = RawCurve::Normalized;
            c.n[0] = toFloat(curve->get<double>(), 0);
            // The three companion fields are optional; left out, they read as 0, 1 and 1.
            c.n[1] = num(k, "c2", 0);
            c.n[2] = num(k, "c3", 1);
            c.n[3] = num(k, "c4", 1);
        } else if (curve->is_array()) {
            if (!v4_) {
                // In 3.x an array with fewer than four entries leaves the curve linear, and
                // entries past the fourth are ignored.
                if (curve->size() >= 4) {
                    c.kind = RawCurve::Normalized;
                    for (size_t i = 0; i < 4; ++i)
                        c.n[i] = (*curve)[i].is_number() ? toFloat((*curve)[i].get<double>(), 0) : 0;
                }
            } else {
                c.kind = RawCurve::Absolute;
                // Takes at most four numbers per channel. A shorter array is kept as it is, and
                // curveOf decides channel by channel whether enough is there.
                const size_t n = std::min(curve->size(), size_t(4) * size_t(channels));
                c.abs.reserve(n);
                for (size_t i = 0; i < n; ++i) {
                    float v = (*curve)[i].is_number() ? toFloat((*curve)[i].get<double>(), 0) : 0;
                    if (i % 2 == 1) v *= valueScale;  // odd entries are values, even are times
                    c.abs.push_back(v);
                }
            }
        }
        return c;
    }

    // Turns each key's curve into absolute control points now that the next key is known.
    static void finishCurves(KeyedValues& kv, const std::vector<RawCurve>& raw) {
        const int ch = kv.channels;
        const size_t n = kv.times.size();
        // Laid out like the values: key index times channel count plus channel. With 2 channels,
        // the curve of key 3 on channel 1 is entry 7. The last key's curves stay at the default
        // since no segment follows it.
        kv.curves.assign(n * size_t(ch), Curve{});
        for (size_t i = 0; i + 1 < n; ++i)
            for (int c = 0; c < ch; ++c)
                kv.curves[i * size_t(ch) + size_t(c)] =
                    curveOf(raw[i], c, kv.times[i], kv.values[i * size_t(ch) + size_t(c)], kv.times[i + 1],
                            kv.values[(i + 1) * size_t(ch) + size_t(c)]);
    }

    // 3.x turns the short way between keyed angles: make each step at most half a turn.
    static void turnShortWay(KeyedValues& kv) {
        // Compares neighbouring entries, so it fits timelines with a single channel, which is how
        // rotation uses it. Each step is measured from the previous angle after its own
        // correction, so the shifts carry along the whole timeline.
        for (size_t i = 1; i < kv.values.size(); ++i) {
            const double prev = kv.values[i - 1];
            double delta = double(kv.values[i]) - prev;
            // Brings the step into -180 up to but not including 180. From 10 to 350 the step is
            // 340; floor(520 / 360) is 1, so it becomes -20 and the key is stored as -10. A step
            // of exactly 180 turns into -180.
            delta -= 360.0 * std::floor((delta + 180.0) / 360.0);
            kv.values[i] = toFloat(prev + delta, kv.values[i]);
        }
    }

    // Joins the counters into one text such as "a x2, b x1", sorted by name because they sit in a
    // map. The text is stored in the data as well as logged, and it stays empty when nothing was
    // skipped. It must run after the last reader that can call skip().
    void finish() {
        std::string line;
        for (const auto& [what, n] : skipped_) {
            if (!line.empty()) line += ", ";
            line += what + " x" + std::to_string(n);
        }
        d_.skipped_ = line;
        if (!line.empty()) faults_.add("skipped what this runtime does not support", line);
    }

    // A linked mesh waiting for its parent: its own index in attachments_, the slot both share,
    // and the parent's key and skin by name. `follows` says whether the parent's timelines apply
    // to it too.
    struct Link {
        int index, slot;
        std::string parent, skin;
        bool follows;
    };

    SkeletonData& d_;
    float scale_;
    FaultLog faults_;
    bool v4_ = false;
    float duration_ = 0;
    std::map<std::string, int> skipped_;
    // Declared, then skipped for a fault that was logged.
    std::set<std::string> droppedBones_, droppedSlots_;
    std::vector<int> fileBones_;  // the file's bone list -> bones_ index (-1: skipped)
    // Filled by readAttachment and emptied by resolveLinkedMeshes, which moves it out.
    std::vector<Link> links_;
    // A constraint named by a skin, held by name until the constraints are read.
    struct SkinConstraint {
        int skin;
        const char* kind;
        std::string name;
    };
    std::vector<SkinConstraint> skinConstraints_;
};

namespace {

// A slot list that names slots with folders ("body/arm") while the skins or animations
// name them without ("arm") cannot be matched up by any documented rule. The first such
// pair, or nullopt.
std::optional<std::pair<std::string, std::string>> folderNamedSlots(const json& root) {
    const json* slots = member(root, "slots");
    if (!slots || !slots->is_array()) return std::nullopt;
    std::set<std::string> names;
    std::map<std::string, std::string> byLastPart;
    for (const json& s : *slots) {
        const std::string name = str(s, "name");
        // All slot names are collected before anything is checked, so that a key matching a slot
        // exactly is accepted even if another slot ends in the same word.
        names.insert(name);
        const size_t slash = name.rfind('/');
        // Indexes a slot by the text after its last slash: "a/b/arm" is filed under "arm". If two
        // slots share that part, the first in the file is kept, which is enough for a message.
        if (slash != std::string::npos) byLastPart.emplace(name.substr(slash + 1), name);
    }
    // Without a slash in the slot list there can be no such mismatch, and the walk over skins and
    // animations is saved.
    if (byLastPart.empty()) return std::nullopt;
    std::optional<std::pair<std::string, std::string>> found;
    auto check = [&](const json& bySlot) {
        if (found || !bySlot.is_object()) return;
        for (auto it = bySlot.begin(); it != bySlot.end() && !found; ++it) {
            // Only a key that names no slot and equals the last part of a folder name counts as a
            // mismatch. Other unknown keys are left for the reader to report.
            if (names.count(it.key())) continue;
            const auto m = byLastPart.find(it.key());
            if (m != byLastPart.end()) found = std::make_pair(m->second, it.key());
        }
    };
    if (const json* skins = member(root, "skins")) {
        if (skins->is_array()) {
            for (const json& sk : *skins)
                if (const json* a = member(sk, "attachments")) check(*a);
        } else if (skins->is_object()) {
            for (auto it = skins->begin(); it != skins->end(); ++it) check(it.value());
        }
    }
    if (const json* anims = member(root, "animations"); anims && anims->is_object())
        for (auto it = anims->begin(); it != anims->end(); ++it)
            if (const json* s = member(it.value(), "slots")) check(*s);
    return found;
}

}  // namespace

std::unique_ptr<SkeletonData> SkeletonData::parse(std::string_view text, float scale,
                                                  const std::string& what) {
    // A scale of NaN or infinity would spread into every length, so it is replaced by 1.
    if (!std::isfinite(scale)) scale = 1;
    JsonCounter counter;
    counter.limit = kMaxJsonValues;
    // The return value is not used: a count that stopped for bad syntax is left to the parse
    // below, and `tooMany` is the one result that matters here. The text is read twice so that an
    // oversized file is refused before its tree takes up memory.
    json::sax_parse(text.begin(), text.end(), &counter);
    if (counter.tooMany) {
        ENG_LOGW("skeleton '%s': more than %zu JSON values; nothing is loaded", what.c_str(), kMaxJsonValues);
        return nullptr;
    }
    // With exceptions turned off, a syntax error gives a discarded value, which the next test
    // catches together with a valid text that is not an object.
    json root = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object()) {
        ENG_LOGW("skeleton '%s': not a JSON object; nothing is loaded", what.c_str());
        return nullptr;
    }
    // Checked before building, because otherwise the skin entries would be dropped one by one and
    // leave a skeleton with missing parts instead of a clear refusal.
    if (const auto folders = folderNamedSlots(root)) {
        ENG_LOGW("skeleton '%s': slot %s is named with its folder in the slot list but %s in skins or animations, "
                 "which no rule matches up; nothing is loaded",
                 what.c_str(), logQuote(folders->first, 60).c_str(), logQuote(folders->second, 60).c_str());
        return nullptr;
    }
    auto data = std::make_unique<SkeletonData>();
    // The reader exists for this one statement, so its pointers into `root` do not outlive the
    // document. Faults inside do not stop the load: past this point the caller gets data, possibly
    // with items left out, and null comes only from the three checks above.
    SkeletonJsonReader(*data, scale, what).read(root);
    return data;
}

// Like the other index lookups here, gives -1 for an unknown name. The reader calls it while the
// tables are still being filled, so the answer covers just what has been read so far.
int SkeletonData::findBone(const std::string& name) const {
    const auto it = boneIndex_.find(name);
    return it == boneIndex_.end() ? -1 : it->second;
}
int SkeletonData::findSlot(const std::string& name) const {
    const auto it = slotIndex_.find(name);
    return it == slotIndex_.end() ? -1 : it->second;
}
int SkeletonData::findSkin(const std::string& name) const {
    const auto it = skinIndex_.find(name);
    return it == skinIndex_.end() ? -1 : it->second;
}
const AnimationData* SkeletonData::findAnimation(const std::string& name) const {
    const auto it = animationIndex_.find(name);
    // Points into the animations_ vector, so the pointer lasts only as long as the SkeletonData
    // and that vector stay unchanged. Unlike the lookups that return an index, a miss is null.
    return it == animationIndex_.end() ? nullptr : &animations_[size_t(it->second)];
}

int SkeletonData::findIk(const std::string& name) const {
    const auto it = ikIndex_.find(name);
    return it == ikIndex_.end() ? -1 : it->second;
}
int SkeletonData::findTransform(const std::string& name) const {
    const auto it = transformIndex_.find(name);
    return it == transformIndex_.end() ? -1 : it->second;
}
int SkeletonData::findPath(const std::string& name) const {
    const auto it = pathIndex_.find(name);
    return it == pathIndex_.end() ? -1 : it->second;
}
int SkeletonData::findPhysics(const std::string& name) const {
    const auto it = physicsIndex_.find(name);
    return it == physicsIndex_.end() ? -1 : it->second;
}
int SkeletonData::findEvent(const std::string& name) const {
    const auto it = eventIndex_.find(name);
    return it == eventIndex_.end() ? -1 : it->second;
}

// Looks up the slot index and key together and gives an index into the skeleton's attachments_, or
// -1. It searches this skin alone; falling back to the default skin is up to the caller.
int SkinData::find(int slot, const std::string& key) const {
    const auto it = attachments.find({slot, key});
    return it == attachments.end() ? -1 : it->second;
}

}  // namespace eng
