// Skeleton animation: a text atlas of packed pictures, skeleton data read from JSON
// (editor versions 3.0-4.2), the posed skeleton, and the node that plays and draws it.
//
// Skeleton space is y up with angles in degrees counter-clockwise; the node maps it into
// its own space unchanged (the skeleton's origin is the node's origin), so the node's
// position, scale and clockwise rotation apply on top.
//
// Supported: bones with the five inheritance modes, slots (draw order, colour, setup
// attachment, blend), skins in both JSON forms with the default skin as fallback; region
// and mesh attachments (weighted or not, linked meshes, picture sequences), clipping,
// bounding-box, point and path attachments; IK constraints (one and two bones),
// transform constraints (world or local, absolute or relative), path constraints and
// physics constraints, applied in the file's constraint order by
// Skeleton::updateWorldTransform(); bone timelines rotate/translate/scale/shear and their
// single-axis 4.x forms, slot attachment and colour timelines, deform, draw-order,
// sequence, IK, transform, path, physics and event timelines; linear/stepped/Bezier curves in
// the three spellings, Bezier segments sampled at ten steps of their parameter and read
// piecewise linearly, as the format's editors play them. Not supported (skipped, listed
// in one log line per file): mixing between animations (a new animation on a track takes
// over at once). Slots with two-colour tint (SlotPose::dark) draw through the renderer's
// two-colour shader while their dark colour is not black.
//
// Faults in a file (a bone without a name, a mesh naming a missing bone, ...) are logged
// one line per kind per file per run (engine/log_quote.h), with a count.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/texture.h"

namespace eng {

// ======================================================================================
// Atlas
// ======================================================================================

struct AtlasPage {
    std::string name;            // picture file, relative to the atlas file's folder
    int width = 0, height = 0;   // `size:`; 0 when absent (the picture's size is used)
    std::string format;          // as written ("RGBA8888"), empty when absent
    std::string minFilter, magFilter, repeat;
    bool pma = false;            // pixels are stored premultiplied (`pma: true` or "-pma" name)
};

struct AtlasRegion {
    std::string name;
    int page = 0;                 // index into Atlas::pages()
    int x = 0, y = 0;             // top-left of the stored pixels in the page, y down
    int width = 0, height = 0;    // packed size in the picture's unrotated orientation
    int degrees = 0;              // 0, 90, 180, 270: stored turned this far counter-clockwise
    float offsetX = 0, offsetY = 0;  // packed pixels' distance from the original's left, bottom
    int originalWidth = 0, originalHeight = 0;  // untrimmed size (defaults: packed size)
    int index = -1;               // frame index; -1 = not a frame
    std::optional<std::array<int, 4>> split, pad;  // nine-patch (left, right, top, bottom)

    // Width x height the region covers in the page (swapped when turned 90 or 270).
    int storedWidth() const { return degrees % 180 ? height : width; }
    int storedHeight() const { return degrees % 180 ? width : height; }
};

// Texture coordinates (0..1 over a page of pageW x pageH, v down) of the original picture's
// corners in the order bottom-left, bottom-right, top-left, top-right, undoing the turn.
std::array<Vec2, 4> atlasCornerUVs(const AtlasRegion& r, float pageW, float pageH);

class Atlas {
public:
    // Parses both the old (xy/size/orig/offset) and the new (bounds/offsets) syntax.
    // Lenient: unknown keys are ignored, a malformed property keeps its default. nullopt
    // (with the reason in `error`) when the text holds no page at all, is longer than
    // kMaxBytes, holds more than kMaxValues values (each line and each value after a
    // comma counts) or more than kMaxNames pages and regions together (lines without
    // ':'), all checked before anything is built: a parse builds at most about 250 bytes
    // per name plus the text.
    static std::optional<Atlas> parse(std::string_view text, std::string* error = nullptr);
    static constexpr size_t kMaxValues = size_t(1) << 22;
    static constexpr size_t kMaxNames = size_t(1) << 16;
    static constexpr size_t kMaxBytes = size_t(64) << 20;

    const std::vector<AtlasPage>& pages() const { return pages_; }
    const std::vector<AtlasRegion>& regions() const { return regions_; }
    // The region named `name`; index -1 takes the first of that name in file order.
    const AtlasRegion* find(const std::string& name, int index = -1) const;

private:
    std::vector<AtlasPage> pages_;
    std::vector<AtlasRegion> regions_;
    std::multimap<std::string, size_t> byName_;
};

// ======================================================================================
// Skeleton data (immutable once loaded)
// ======================================================================================

enum class BoneInherit : uint8_t {
    Normal,                  // parent's full transform
    OnlyTranslation,         // parent moves the bone; rotation/scale are the bone's own
    NoRotationOrReflection,  // parent's scale and shear but not its rotation or mirroring
    NoScale,                 // parent's rotation (and mirroring) but not its scale
    NoScaleOrReflection,     // parent's rotation only
};

enum class SlotBlend : uint8_t { Normal, Additive, Multiply, Screen };
// Premultiplied-alpha blend factors of a slot blend mode.
BlendFunc blendFuncFor(SlotBlend b);

struct BoneData {
    std::string name;
    int parent = -1;  // index of the parent (always before the child); -1 = root
    float length = 0;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    BoneInherit inherit = BoneInherit::Normal;
};

struct SlotData {
    std::string name;
    int bone = 0;
    Color4F color;           // 0..1, straight alpha
    std::string attachment;  // attachment key shown in the setup pose; empty = none
    SlotBlend blend = SlotBlend::Normal;
    // Two-colour tint: the colour the picture's dark parts take (alpha unused); none =
    // the slot tints with `color` alone.
    std::optional<Color4F> dark;
};

// A picture sequence: frame i shows the region `path` followed by the number start + i,
// written with at least `digits` digits ("left-wing" + 01 ... 09).
struct SequenceData {
    int count = 1, start = 1, digits = 0, setupIndex = 0;
    std::string framePath(const std::string& path, int index) const;
};

// Vertices of a mesh or a clipping polygon, in bone space. Unweighted: x, y per vertex
// in the slot's bone. Weighted: per vertex `bones` holds n then n bone indices, and
// `bind` / `weights` one x, y / weight per influence, each in that bone's space. A deform
// adds one x, y offset per entry of `bind`.
struct VertexData {
    int count = 0;
    std::vector<float> bind;
    std::vector<int> bones;
    std::vector<float> weights;
    bool weighted() const { return !bones.empty(); }
};

// A mesh's geometry, shared by the meshes linked to it.
struct MeshGeometry {
    VertexData vertices;
    std::vector<float> uvs;            // u, v per vertex over the original picture, v down
    std::vector<uint16_t> triangles;   // three vertex indices each
    int hull = 0;                      // the first `hull` vertices are the outline
};

// BoundingBox: a polygon in `geometry` for hit tests, never drawn. Point: a position and
// a direction (x, y, rotation) in its bone, never drawn. Path: cubic Bezier curves for
// path constraints, never drawn: `geometry` holds per point its incoming handle, the
// point and its outgoing handle (curve i runs from point i to point i + 1; a closed path
// also from the last point to the first).
enum class AttachmentType : uint8_t { Region, Mesh, Clipping, BoundingBox, Point, Path };

struct AttachmentData {
    AttachmentType type = AttachmentType::Region;
    std::string key;   // the name the slot and timelines use
    std::string path;  // atlas region name (a sequence appends the frame number)
    Color4F color;
    std::optional<SequenceData> sequence;
    // Region: placement of the picture in the bone's space. Point: x, y and rotation.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    // Mesh, clipping and bounding box: the vertices (and for meshes UVs and triangles).
    std::shared_ptr<const MeshGeometry> geometry;
    // The attachment whose deform and sequence timelines this one follows: itself, or
    // for a linked mesh that keeps its parent's timelines, the parent's.
    int timelineSource = -1;
    // Clipping: the last slot clipped (-1: to the end of the draw order).
    int endSlot = -1;
    // Path: closed, evenly paced by arc length (else by each curve's parameter, the
    // curves' lengths taken from `lengths`: the length up to the end of each curve).
    bool closed = false, constantSpeed = true;
    std::vector<float> lengths;
};

enum class ConstraintKind : uint8_t { Ik, Transform, Path, Physics };
struct ConstraintRef {
    ConstraintKind kind = ConstraintKind::Ik;
    int index = 0;  // into the kind's list
};

struct SkinData {
    std::string name;
    std::map<std::pair<int, std::string>, int> attachments;  // (slot, key) -> attachment
    std::vector<ConstraintRef> constraints;  // the skin-required constraints it turns on
    int find(int slot, const std::string& key) const;        // -1 when absent
};

// Bends the bones of a chain so its tip reaches the target bone: one bone turns to point
// at it; two bones (a parent and its child) bend at the child's joint by the law of
// cosines. `mix` blends from the animated rotation (0) to the solved one (1).
struct IkConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;  // applies only while a skin that lists it is set           // update order among all constraints (lower first)
    std::vector<int> bones;  // one bone, or a parent then its child
    int target = 0;
    float mix = 1;
    float softness = 0;      // two bones: distance before full reach at which they slow down
    int bendDirection = 1;   // two bones: +1 bends counter-clockwise in the parent, -1 the other way
    bool compress = false;   // one bone: shorten (scale x) to a nearer target
    bool stretch = false;    // lengthen (scale x of the bone, or the parent of two) to a farther one
    bool uniform = false;    // compress and stretch scale y too
};

// Moves bones toward (absolute) or by (relative) the target bone's transform, per
// channel, in world space or in the bones' local values. Offsets are added to the
// target's values first (rotation and shear in degrees, x and y in the target's space
// for world constraints).
struct TransformConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;  // applies only while a skin that lists it is set
    std::vector<int> bones;
    int target = 0;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool local = false, relative = false;
};

// Places bones along the path attachment a slot shows: the first at `position` (a length,
// or a fraction of the path's length), each next one `spacing` further (added to the
// bone's length, a length, a fraction of the path, or the path shared in proportion to
// the bones' lengths), turned along the path's tangent or toward the next bone's place
// (and scaled to reach it: chain scale). An open path continues straight past its ends;
// a closed one wraps.
enum class PathPositionMode : uint8_t { Fixed, Percent };
enum class PathSpacingMode : uint8_t { Length, Fixed, Percent, Proportional };
enum class PathRotateMode : uint8_t { Tangent, Chain, ChainScale };
struct PathConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;  // applies only while a skin that lists it is set
    std::vector<int> bones;
    int targetSlot = 0;
    PathPositionMode positionMode = PathPositionMode::Percent;
    PathSpacingMode spacingMode = PathSpacingMode::Length;
    PathRotateMode rotateMode = PathRotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0;
    float mixRotate = 1, mixX = 1, mixY = 1;
};

// Lets a bone lag behind its animated motion and spring back: the bone's world position
// (weights x, y), its turn (rotate), stretch (scaleX) and x-axis shear (shearX) each
// carry an offset that the bone's motion pushes against (inertia), a spring pulls back
// (strength), `damping` (the share of speed kept per 1/60 s) slows, `wind` (+x) and
// `gravity` (-y) push, all divided by the mass; `limit` caps the motion taken in per
// second. Stepped at `step` seconds whatever the frame's time; the same frames give the
// same pose.
struct PhysicsConstraintData {
    std::string name;
    int order = 0;
    bool skinRequired = false;  // applies only while a skin that lists it is set
    int bone = 0;
    float x = 0, y = 0, rotate = 0, scaleX = 0, shearX = 0;
    float limit = 5000, step = 1.0f / 60;
    float inertia = 1, strength = 100, damping = 1, massInverse = 1, wind = 0, gravity = 0, mix = 1;
    // Per PhysicsProperty (bit 1 << property): the timelines for every physics constraint
    // (named "") set this one's value too.
    uint8_t global = 0;
};


// An event the animations can fire, with its default values.
struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    std::string audio;
    float volume = 1, balance = 0;
};

// One keyframe curve per channel, in absolute units: the segment from this key (time,
// value) to the next is the cubic Bezier through (t1, v1) and (t2, v2).
enum class CurveType : uint8_t { Linear, Stepped, Bezier };
struct Curve {
    CurveType type = CurveType::Linear;
    float t1 = 0, v1 = 0, t2 = 0, v2 = 0;
};

// Keyframes with `channels` values each; times ascend.
struct KeyedValues {
    int channels = 1;
    std::vector<float> times;
    std::vector<float> values;  // times.size() * channels
    std::vector<Curve> curves;  // times.size() * channels; the curve of key i leads to i+1

    // Value of `channel` at `time`; before the first key that key's value.
    float sample(int channel, float time) const;
};
// The value at time `t` on the Bezier segment from (t0, v0) to (t3, v3) with the control
// points of `c`, as the format's editors play it: the curve is sampled at parameters
// 0.1, 0.2 ... 0.9 (control points used as written, even past the segment), and the value
// is read on the line through the first sample at or after `t` and the one before it
// (the key itself before the first sample, the next key after the last).
float bezierValue(float t0, float v0, const Curve& c, float t3, float v3, float t);

enum class BoneProperty : uint8_t { Rotate, Translate, TranslateX, TranslateY, Scale, ScaleX,
                                    ScaleY, Shear, ShearX, ShearY };
struct BoneTimeline {
    int bone = 0;
    BoneProperty property = BoneProperty::Rotate;
    KeyedValues keys;  // one channel, or x and y for Translate/Scale/Shear
};

// Rgba2 and Rgb2 key the light colour (4 or 3 channels) then the dark one (3).
enum class ColorChannels : uint8_t { Rgba, Rgb, Alpha, Rgba2, Rgb2 };
struct SlotColorTimeline {
    int slot = 0;
    ColorChannels channels = ColorChannels::Rgba;
    KeyedValues keys;  // 4, 3, 1, 7 or 6 channels in 0..1
};

struct AttachmentTimeline {
    int slot = 0;
    std::vector<float> times;
    std::vector<std::string> names;  // "" hides the attachment
};

// Vertex offsets of one mesh or clipping attachment in one slot: at each key one x, y
// offset per entry of the attachment's VertexData::bind; between keys they blend by the
// key's curve (its values run from 0 to 1).
struct DeformTimeline {
    int slot = 0;
    int attachment = 0;
    std::vector<float> times;
    std::vector<float> offsets;  // times.size() * the attachment's bind.size()
    std::vector<Curve> curves;   // per key
    // The blend from key i to key i+1 at `time` (0 at key i, 1 at key i+1).
    float mix(size_t i, float time) const;
};

// Draw orders: at each key the slot indices in draw order (empty: the setup order).
struct DrawOrderTimeline {
    std::vector<float> times;
    std::vector<std::vector<int>> orders;
};

enum class SequenceMode : uint8_t { Hold, Once, Loop, Pingpong, OnceReverse, LoopReverse, PingpongReverse };
struct SequenceTimeline {
    int slot = 0;
    int attachment = 0;
    std::vector<float> times;
    std::vector<SequenceMode> modes;
    std::vector<int> indices;   // the frame shown at the key
    std::vector<float> delays;  // seconds per frame after the key (0: the key's frame holds)
};
// The frame a sequence of `count` frames shows `elapsed` seconds after a key.
int sequenceFrame(SequenceMode mode, int index, float delay, float elapsed, int count);

// IK keys: channels mix and softness; bend, compress and stretch hold from each key.
struct IkTimeline {
    int constraint = 0;
    KeyedValues keys;  // 2 channels: mix, softness
    std::vector<int8_t> bends;
    std::vector<uint8_t> compress, stretch;
};

enum class PhysicsProperty : uint8_t { Inertia, Strength, Damping, Mass, Wind, Gravity, Mix };
struct PhysicsTimeline {
    int constraint = -1;  // -1: every physics constraint whose `global` has the property
    PhysicsProperty property = PhysicsProperty::Mix;
    KeyedValues keys;  // 1 channel (mass keys hold the inverse of the mass)
};

enum class PathProperty : uint8_t { Position, Spacing, Mix };
struct PathTimeline {
    int constraint = 0;
    PathProperty property = PathProperty::Position;
    KeyedValues keys;  // 1 channel, or mixRotate, mixX, mixY
};

// Transform keys: mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY.
struct TransformTimeline {
    int constraint = 0;
    KeyedValues keys;  // 6 channels
};

// An event key: the event's values as this key sets them.
struct EventKey {
    float time = 0;
    int event = 0;  // into SkeletonData::events()
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    float volume = 1, balance = 0;
};

struct AnimationData {
    std::string name;
    float duration = 0;  // the largest key time
    std::vector<BoneTimeline> bones;
    std::vector<IkTimeline> ik;
    std::vector<TransformTimeline> transforms;
    std::vector<PathTimeline> paths;
    std::vector<PhysicsTimeline> physics;
    // Physics resets: (constraint or -1 for all, time), by time.
    std::vector<std::pair<int, float>> physicsResets;
    std::vector<EventKey> events;  // by time; equal times keep the file's order
    std::vector<SlotColorTimeline> colors;
    std::vector<AttachmentTimeline> attachments;
    std::vector<DeformTimeline> deforms;
    std::vector<SequenceTimeline> sequences;
    std::optional<DrawOrderTimeline> drawOrder;
};

class SkeletonData {
public:
    // Reads skeleton JSON. `scale` multiplies lengths and positions (bones, attachments,
    // translations, deforms). `what` names the file in log lines. nullptr (one log line)
    // when the text is not a JSON object or holds more than kMaxJsonValues values (counted
    // before anything is built); otherwise the usable part, each kind of fault logged once.
    static std::unique_ptr<SkeletonData> parse(std::string_view json, float scale = 1,
                                               const std::string& what = "skeleton");
    static constexpr size_t kMaxJsonValues = 2000000;
    // SkeletonNode reads no skeleton file longer than this (its size is checked first).
    static constexpr size_t kMaxJsonBytes = size_t(64) << 20;

    const std::string& version() const { return version_; }  // editor version, may be empty
    int versionMajor() const { return major_; }
    int versionMinor() const { return minor_; }

    const std::vector<BoneData>& bones() const { return bones_; }
    const std::vector<SlotData>& slots() const { return slots_; }
    const std::vector<SkinData>& skins() const { return skins_; }
    const std::vector<AttachmentData>& attachments() const { return attachments_; }
    const std::vector<AnimationData>& animations() const { return animations_; }
    const std::vector<IkConstraintData>& ikConstraints() const { return ik_; }
    const std::vector<TransformConstraintData>& transformConstraints() const { return transforms_; }
    const std::vector<PathConstraintData>& pathConstraints() const { return paths_; }
    const std::vector<PhysicsConstraintData>& physicsConstraints() const { return physics_; }
    // Every constraint in the order they apply: by `order`, then IK, transform, path,
    // physics, in file order.
    const std::vector<ConstraintRef>& constraintOrder() const { return constraintOrder_; }
    const std::vector<EventData>& events() const { return events_; }
    int findIk(const std::string& name) const;
    int findTransform(const std::string& name) const;
    int findPath(const std::string& name) const;
    int findPhysics(const std::string& name) const;
    int findEvent(const std::string& name) const;
    int findBone(const std::string& name) const;   // -1 when absent
    int findSlot(const std::string& name) const;
    int findSkin(const std::string& name) const;
    const AnimationData* findAnimation(const std::string& name) const;
    int defaultSkin() const { return defaultSkin_; }  // -1 when the file has none
    // What the loader left out ("path attachment x3, ik constraint x1"); empty = nothing.
    const std::string& skipped() const { return skipped_; }

private:
    friend class SkeletonJsonReader;
    std::string version_;
    int major_ = 0, minor_ = 0;
    std::vector<BoneData> bones_;
    std::vector<SlotData> slots_;
    std::vector<SkinData> skins_;
    std::vector<AttachmentData> attachments_;
    std::vector<AnimationData> animations_;
    std::vector<IkConstraintData> ik_;
    std::vector<TransformConstraintData> transforms_;
    std::vector<PathConstraintData> paths_;
    std::vector<PhysicsConstraintData> physics_;
    std::vector<ConstraintRef> constraintOrder_;
    std::vector<EventData> events_;
    std::map<std::string, int> ikIndex_, transformIndex_, pathIndex_, physicsIndex_, eventIndex_;
    std::map<std::string, int> boneIndex_, slotIndex_, skinIndex_, animationIndex_;
    int defaultSkin_ = -1;
    std::string skipped_;
};

// ======================================================================================
// The posed skeleton
// ======================================================================================

// A bone's transform to skeleton space: p' = (a*x + b*y + worldX, c*x + d*y + worldY).
struct BoneWorld {
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + b * p.y + worldX, c * p.x + d * p.y + worldY}; }
};

// A bone's local values: position in the parent, rotation and shears in degrees.
struct BoneLocal {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

struct BonePose : BoneLocal {
    BoneWorld world;
    // The local values the world transform was last computed from, or for a bone a
    // constraint moved in world space, the local values that give its world transform
    // (what later constraints read as the bone's local pose). Kept only when the data
    // has constraints.
    BoneLocal applied;
};

struct IkPose {
    float mix = 1, softness = 0;
    int bendDirection = 1;
    bool compress = false, stretch = false;
};

struct TransformPose {
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
};

struct PathPose {
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

struct PhysicsPose {
    float inertia = 1, strength = 100, damping = 1, massInverse = 1, wind = 0, gravity = 0, mix = 1;
};

struct SlotPose {
    Color4F color;
    Color4F dark{0, 0, 0, 1};  // the two-colour tint's dark colour (slots with one: SlotData::dark)
    std::string attachment;  // current key; empty = none
    int attachmentIndex = -1;  // into SkeletonData::attachments(); -1 = none or unknown
    int sequenceIndex = -1;    // frame of the attachment's sequence; -1 = its setup frame
    std::vector<float> deform; // offsets of the attachment's bind entries; empty = none
};

class Skeleton {
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    const SkeletonData& data() const { return *data_; }
    const std::vector<BonePose>& bones() const { return bones_; }
    const std::vector<SlotPose>& slots() const { return slots_; }
    const std::vector<IkPose>& ikPoses() const { return ik_; }
    const std::vector<TransformPose>& transformPoses() const { return transforms_; }
    const std::vector<PathPose>& pathPoses() const { return paths_; }
    const std::vector<PhysicsPose>& physicsPoses() const { return physics_; }
    // Slot indices in the order they draw (back first).
    const std::vector<int>& drawOrder() const { return drawOrder_; }

    void setToSetupPose() { setBonesToSetupPose(); setSlotsToSetupPose(); }
    // The bones' local values and every constraint's mixes.
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    // Switches the skin attachments are looked up in (the default skin fills gaps); an
    // empty name or an unknown one selects the default skin only (false when unknown).
    bool setSkin(const std::string& name);
    // Shows attachment `key` in `slot` ("" hides); resolved through the active skin.
    void setAttachment(int slot, const std::string& key);
    int findAttachment(int slot, const std::string& key) const;

    // Poses the keyed properties of `anim` (an animation of this skeleton's data) at `time`
    // (seconds, within its duration). Unkeyed properties keep their current values; a
    // property before its first key shows its setup value.
    void apply(const AnimationData& anim, float time);
    // Computes every bone's world transform from the local poses (parents first), then
    // applies each constraint in the data's constraint order, each followed by the bones
    // below the ones it moved. Physics constraints take the time given to
    // advancePhysics() since the last call in their fixed steps (none: the offsets as
    // they are).
    void updateWorldTransform();
    // Time for the physics to step through at the next updateWorldTransform(); the
    // bones' motion over it is taken as even between the two poses.
    void advancePhysics(float seconds);
    // Drops the physics' motion: the next update starts from rest at the pose it finds
    // (constraint -1: all).
    void resetPhysics(int constraint = -1);
    // The whole skeleton moved by (dx, dy) of its own space in the world since the last
    // update (its node was carried): the physics take every bone as moved by as much on
    // top of its own motion, so a carried character's hair trails behind.
    void translatePhysics(float dx, float dy);

    // Skeleton-space positions of the vertices of the mesh or clipping attachment shown
    // in `slot`, with the slot's deform (appended to `out`). False when the slot shows no
    // such attachment.
    bool meshVertices(int slot, std::vector<Vec2>& out) const;
    // The frame of the attachment's sequence that `slot` shows.
    int sequenceFrameOf(int slot) const;

    // True when `slot` shows a bounding box whose polygon (posed, even-odd rule) holds
    // the skeleton-space point `p`.
    bool boxContains(int slot, Vec2 p) const;
    // The skeleton-space position and direction (degrees counter-clockwise) of the point
    // attachment `slot` shows; false when it shows none.
    bool pointWorld(int slot, Vec2& position, float& rotation) const;

private:
    void computeWorld(size_t bone, const BoneLocal& local);
    void updateApplied(size_t bone);
    void applyIk(size_t constraint);
    void applyTransform(size_t constraint);
    void applyPath(size_t constraint);
    void applyPhysics(size_t constraint);
    void prepareConstraints();

    std::shared_ptr<const SkeletonData> data_;
    std::vector<BonePose> bones_;
    std::vector<SlotPose> slots_;
    std::vector<IkPose> ik_;
    std::vector<TransformPose> transforms_;
    std::vector<PathPose> paths_;
    std::vector<PhysicsPose> physics_;
    struct PhysicsState {
        bool reset = true;
        double remaining = 0;                 // time short of the next step
        double frameX = 0, frameY = 0, frameTipX = 0, frameTipY = 0;  // at the last update
        double stepX = 0, stepY = 0, stepTipX = 0, stepTipY = 0;      // at the last step
        double ox = 0, oy = 0, vx = 0, vy = 0;       // position offset and speed
        double turn = 0, turnSpeed = 0;              // radians
        double stretch = 0, stretchSpeed = 0;        // share of the length
    };
    std::vector<PhysicsState> physicsState_;
    double physicsTime_ = 0;
    mutable std::vector<Vec2> pathScratch_;
    std::vector<double> pathWork_;
    // Per entry of the constraint order: the bones to recompute after it (below the bones
    // it moved, not moved by it), ascending.
    std::vector<std::vector<int>> after_;
    std::vector<char> active_;  // per entry of the constraint order: applied (skin-required ones only with their skin)
    void updateActive();
    std::vector<int> drawOrder_;
    int skin_ = -1;
};

// Corners of a region attachment in its bone's space (bottom-left, bottom-right, top-left,
// top-right of the original picture), taking the region's trim into account; `region`
// may be null (the attachment's own width and height, untrimmed).
std::array<Vec2, 4> regionAttachmentCorners(const AttachmentData& att, const AtlasRegion* region);
// Page texture coordinates of a point (u, v over the original picture, v down) of a
// region, through its trim and turn; `pageW` x `pageH` as in atlasCornerUVs.
Vec2 atlasPointUV(const AtlasRegion& r, float pageW, float pageH, float u, float v);

// Clips triangles to a polygon (skeleton space, either winding, convex or not). Each
// output triangle carries texture coordinates interpolated from its input triangle.
class TriangleClipper {
public:
    // False (clipping everything away) for a polygon of fewer than three vertices or no area.
    bool setPolygon(const std::vector<Vec2>& polygon);
    struct Point {
        Vec2 p, uv;
    };
    // Appends the parts of triangle (a, b, c) inside the polygon to `out`, as triangles.
    void clip(const Point& a, const Point& b, const Point& c, std::vector<Point>& out) const;

private:
    std::vector<std::array<Vec2, 3>> pieces_;  // the polygon as counter-clockwise triangles
    mutable std::vector<Vec2> work_, next_;
};

// ======================================================================================
// The node
// ======================================================================================

// An event an animation fired: which track and animation, the event's name and the
// values its key set (the event's defaults where the key sets none).
struct SkeletonEvent {
    int track = 0;
    const AnimationData* animation = nullptr;
    const EventData* data = nullptr;
    float time = 0;  // the key's time in the animation
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    float volume = 1, balance = 0;
};

class SkeletonNode : public Node {
public:
    // Loads `jsonFile` and `atlasFile` (asset names; page pictures are found beside the
    // atlas); a file longer than SkeletonData::kMaxJsonBytes or Atlas::kMaxBytes is
    // refused from its size, before it is read. Never returns nullptr for a missing,
    // oversized or broken file: the node is then empty
    // (nothing to draw, no animation) and the fault has one log line, as sprites do. A
    // missing atlas or page picture leaves the skeleton posed but undrawn there.
    static SkeletonNode* create(const std::string& jsonFile, const std::string& atlasFile,
                                float scale = 1) {
        return eng::create<SkeletonNode>(jsonFile, atlasFile, scale);
    }
    bool init(const std::string& jsonFile, const std::string& atlasFile, float scale);
    using Node::init;

    // Plays animation `name` on `track` (0..kMaxTracks-1) from its start, replacing what
    // the track played. Tracks apply in ascending order each update; a later track wins
    // where both key a property. Looping wraps; otherwise the last pose holds. False (one
    // log line) for an unknown name or a bad track. Unless the track already showed that
    // animation at its start, the pose jumps: the physics restart from rest at the new pose.
    bool setAnimation(int track, const std::string& name, bool loop);
    // Moves `track` to `seconds` into its animation at once (looping wraps, otherwise
    // clamped), firing no event key it skips; a jump of the pose, so the physics restart
    // from rest at the new pose (a time equal to the current one changes nothing). False
    // for a track that plays nothing or a time that is not finite.
    bool setTrackTime(int track, double seconds);
    void clearTrack(int track);
    void clearTracks();
    static constexpr int kMaxTracks = 16;
    // Name of what `track` plays; empty when nothing.
    std::string trackAnimation(int track) const;
    double trackTime(int track) const;  // seconds since the animation started (scaled)

    // Called for each event key a track passes during update(), in track order then time
    // order, once per pass (a looping track fires its keys again after each wrap; a key at
    // the start fires on the first update). The listener may change the node's tracks;
    // the change applies from the next update.
    using EventListener = std::function<void(const SkeletonEvent&)>;
    void setEventListener(EventListener listener) { listener_ = std::move(listener); }

    // Playback speed of every track (1 = as authored; 0 = frozen).
    void setTimeScale(float s);
    float timeScale() const { return timeScale_; }

    // The setup pose (the bones' and constraints' values); the physics restart from rest.
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    // Drops the physics' motion, as after a jump of the pose (a teleport, a new scene):
    // they start from rest at the current pose. Physics reset keys do the same.
    void resetPhysics();
    bool setSkin(const std::string& name);
    // Shows attachment `key` in slot `slot` ("" hides); false when the slot is unknown.
    bool setAttachment(const std::string& slot, const std::string& key);

    // Advances the tracks by dt * timeScale (the physics by as much), poses the skeleton
    // and its world transforms. The node's own motion in the world since the last update
    // (from its first update on) moves the physics too (its translation, in the
    // skeleton's space; turning or scaling the node does not); a motion of more
    // than kPhysicsJump points in one update is a teleport and restarts them from rest.
    void update(float dt) override;
    // A third of the 768-point design width in one update: even at 30 frames a second
    // that is ten screen widths a second, far beyond any motion a character is carried
    // through on screen, yet below a move to another place in the scene or a re-parenting.
    static constexpr float kPhysicsJump = 256;
    // Every visible region and mesh attachment in draw order (a mesh as quads of its
    // triangle pairs, a lone triangle as a quad with two equal corners), clipped where a
    // clipping attachment says, one batch per run of equal texture and blend.
    void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) override;
    // Bounds of the drawn attachments through the node-to-parent transform.
    Rect boundingBox() const override;
    // Bounds of the drawn attachments in the node's own space (unclipped); zero at the
    // origin if none.
    Rect skeletonBounds() const;

    // Hit tests in the node's own space (the skeleton's) against the bounding boxes of the
    // current pose. hitTest(p): the key of the front-most shown box holding p, or empty.
    // hitTest(name, p): whether the box `name` (an attachment key or a slot name) is shown
    // and holds p.
    std::string hitTest(Vec2 p) const;
    bool hitTest(const std::string& name, Vec2 p) const;
    // Position and direction (degrees counter-clockwise) in the node's space of the point
    // attachment shown in `slot`; nullopt when it shows none.
    struct PointPose {
        Vec2 position;
        float rotation = 0;
    };
    std::optional<PointPose> pointAttachment(const std::string& slot) const;

    // --- for tests and tools ----------------------------------------------------------
    std::optional<BoneWorld> boneWorld(const std::string& bone) const;
    // Key of the slot's current attachment; empty when none; nullopt for an unknown slot.
    std::optional<std::string> slotAttachment(const std::string& slot) const;
    std::optional<Color4F> slotColor(const std::string& slot) const;
    // The slot's posed dark colour; nullopt for an unknown slot or one without two-colour tint.
    std::optional<Color4F> slotDarkColor(const std::string& slot) const;
    const Skeleton* skeleton() const { return skeleton_.get(); }
    const Atlas* atlas() const { return atlas_ ? &*atlas_ : nullptr; }
    // Quads the last draw submitted.
    size_t drawnQuads() const { return drawnQuads_; }

protected:
    SkeletonNode() = default;
    ~SkeletonNode() override;
    ENG_CREATE_FRIEND;

private:
    struct Track {
        const AnimationData* anim = nullptr;
        bool loop = false;
        double time = 0;
        bool started = false;  // an update has passed the start (its keys at 0 fired)
    };
    void collectEvents(int track, const Track& t, double from, double to);
    // One picture of an attachment resolved against the atlas (one per sequence frame).
    struct Frame {
        int page = -1;                  // -1 = not drawable
        std::array<Vec2, 4> corners{};  // region: in the bone's space
        std::array<Vec2, 4> uvs{};      // region: page coordinates of the corners
        std::vector<Vec2> meshUVs;      // mesh: page coordinates per vertex
    };
    struct Resolved {
        std::vector<Frame> frames;
        // Mesh: its triangles paired into quads where two in a row share an edge (bl, br,
        // tl, tr vertex indices; a lone triangle repeats its last vertex).
        std::vector<std::array<uint16_t, 4>> quads;
    };
    void loadAtlas(const std::string& atlasFile);
    void resolveAttachments(const std::string& what);
    void applyTracks();
    void trackOrigin();  // the node's motion since the last update into the physics
    const Frame* frameOf(size_t slot) const;
    // Calls f(slot, frame, positions, uvs, quads) per drawn slot in draw order, the
    // positions in skeleton space; clipping attachments call clip(slot, polygon) and end(slot).
    template <class F>
    void forEachDrawn(F&& f) const;

    std::shared_ptr<const SkeletonData> data_;
    std::unique_ptr<Skeleton> skeleton_;
    std::optional<Atlas> atlas_;
    std::vector<RefPtr<Texture>> pages_;  // per atlas page; null when the picture is missing
    std::vector<Resolved> resolved_;      // per SkeletonData attachment
    std::map<int, Track> tracks_;
    float timeScale_ = 1;
    std::optional<Vec2> lastOrigin_;  // the node's world origin at the last update
    size_t drawnQuads_ = 0;
    EventListener listener_;
    std::vector<SkeletonEvent> pending_;
    std::vector<Quad> scratch_;
    std::vector<TintQuad> tintScratch_;  // the open run's two-colour quads
    mutable std::vector<Vec2> positions_, clipPolygon_;
    std::vector<TriangleClipper::Point> clipped_;
    TriangleClipper clipper_;
};

}  // namespace eng
