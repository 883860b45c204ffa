// SkeletonNode: loads skeleton JSON and its atlas through the asset roots, plays tracks
// on the per-frame update and draws region and mesh attachments as premultiplied quads
// (mesh triangles paired into quads), clipped where clipping attachments say. The
// skeleton's own space is the node's space. Pages flagged premultiplied are uploaded as
// stored; other pages go through the texture cache (which premultiplies).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "engine/assets.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/skeleton.h"

namespace eng {
namespace {

// Turns a posed skeleton into batches of textured quads. init resolves the attachments against the
// atlas pages once, so drawing finds ready corners and texture coordinates by attachment index.
// update moves the track clocks and applyTracks writes the pose into skeleton_, which the drawing
// side reads. forEachDrawn walks the draw order and fills the shared positions_ buffer before it
// calls a sink; draw and skeletonBounds hand it different sinks, so what is painted and what is
// measured come from the same walk. loadAtlas has to run before resolveAttachments, which reads
// atlas_ and pages_.
uint8_t toByte(float v) {
    // Written as a negated test so that NaN, which fails every comparison, also ends as 0 instead
    // of reaching the integer conversion.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Compares the bounding box of the four corners with the view, so a rotated quad near a corner may
// be kept though no pixel shows. Touching an edge counts as inside: with a view 0 to 800 wide, a
// quad from 800 to 850 is kept and one from 810 to 850 is dropped.
bool outside(const Quad& q, const Rect& view) {
    if (!(view.size.width > 0) || !(view.size.height > 0)) return false;  // no view: draw all
    const float x0 = std::min({q.bl.x, q.br.x, q.tl.x, q.tr.x});
    const float x1 = std::max({q.bl.x, q.br.x, q.tl.x, q.tr.x});
    const float y0 = std::min({q.bl.y, q.br.y, q.tl.y, q.tr.y});
    const float y1 = std::max({q.bl.y, q.br.y, q.tl.y, q.tr.y});
    return x1 < view.minX() || x0 > view.maxX() || y1 < view.minY() || y0 > view.maxY();
}

// The asset's text when it is a regular file of at most `limit` bytes (its size is
// checked before it is read); nullopt with one log line otherwise.
std::optional<std::string> readBounded(const std::string& name, size_t limit, const char* what) {
    const auto path = assets::resolve(name);  // regular files only; logs what it refuses
    if (!path) return std::nullopt;
    std::error_code ec;
    const auto size = std::filesystem::file_size(*path, ec);
    if (ec || size > limit) {
        ENG_LOGW("%s '%s': %s; nothing is loaded", what, name.c_str(),
                 ec ? "its size cannot be read" : ("longer than " + std::to_string(limit) + " bytes").c_str());
        return std::nullopt;
    }
    return assets::read(name);
}

}  // namespace

SkeletonNode::~SkeletonNode() = default;

bool SkeletonNode::init(const std::string& jsonFile, const std::string& atlasFile, float scale) {
    if (!Node::init()) return false;
    std::unique_ptr<SkeletonData> data;
    if (const auto text = readBounded(jsonFile, SkeletonData::kMaxJsonBytes, "skeleton"))
        data = SkeletonData::parse(*text, scale, jsonFile);
    if (!data) data = SkeletonData::parse("{}");  // empty: the fault was logged above
    data_ = std::move(data);
    skeleton_ = std::make_unique<Skeleton>(data_);
    if (!atlasFile.empty()) loadAtlas(atlasFile);
    resolveAttachments(jsonFile);
    scheduleUpdate();
    return true;
}

void SkeletonNode::loadAtlas(const std::string& atlasFile) {
    const auto text = readBounded(atlasFile, Atlas::kMaxBytes, "skeleton atlas");
    if (!text) return;  // logged
    std::string error;
    atlas_ = Atlas::parse(*text, &error);
    if (!atlas_) {
        ENG_LOGW("skeleton atlas '%s': %s; nothing is drawn", atlasFile.c_str(), error.c_str());
        return;
    }
    const size_t slash = atlasFile.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : atlasFile.substr(0, slash + 1);
    FaultLog faults("skeleton atlas '" + atlasFile + "'");
    for (const AtlasPage& page : atlas_->pages()) {
        const std::string name = dir + page.name;
        RefPtr<Texture> tex;
        if (page.pma) {
            // Stored premultiplied: upload as is instead of premultiplying again.
            if (const auto bytes = assets::read(name)) {
                if (auto img = image::decode(bytes->data(), bytes->size(), name.c_str())) {
                    img->premultiplied = true;
                    tex = Texture::fromImage(*img, name);
                }
            }
        } else {
            tex = TextureCache::instance().get(name);
        }
        if (!tex) faults.add("a page picture is missing; its regions are not drawn", logQuote(name));
        pages_.push_back(tex);
    }
}

namespace {

// Pairs consecutive triangles that share an edge into one quad: (a, b, c) and a triangle
// holding b and c with a fourth vertex d draw as bl a, br b, tl c, tr d.
std::vector<std::array<uint16_t, 4>> pairTriangles(const std::vector<uint16_t>& t) {
    std::vector<std::array<uint16_t, 4>> quads;
    quads.reserve(t.size() / 3);
    size_t i = 0;
    // One or two indices left over at the end do not make a triangle and are ignored.
    while (i + 2 < t.size()) {
        const uint16_t tri[3] = {t[i], t[i + 1], t[i + 2]};
        bool paired = false;
        // Looks no further than the next triangle, so the triangles keep their order and
        // overlapping parts of a mesh still paint in the order they were listed.
        if (i + 5 < t.size()) {
            const uint16_t nxt[3] = {t[i + 3], t[i + 4], t[i + 5]};
            for (int r = 0; r < 3 && !paired; ++r) {
                // The edge tri[r+1] - tri[r+2], opposite tri[r], in the next triangle.
                const uint16_t a = tri[r], b = tri[(r + 1) % 3], c = tri[(r + 2) % 3];
                int hasB = -1, hasC = -1;
                for (int k = 0; k < 3; ++k) {
                    if (nxt[k] == b) hasB = k;
                    if (nxt[k] == c) hasC = k;
                }
                if (hasB < 0 || hasC < 0) continue;
                // The positions 0, 1 and 2 add up to 3, so taking away those of b and c leaves the
                // third corner. For {0,1,2, 2,1,3}, r = 0 gives b = 1 at position 1 and c = 2 at
                // position 0, so d is the entry at position 2, which is 3, and the quad is
                // {0,1,2,3}.
                const uint16_t d = nxt[3 - hasB - hasC];
                // A fourth vertex equal to one of the first three would mean a repeated or
                // collapsed triangle; such a pair is not joined on this edge.
                if (d == a || d == b || d == c) continue;
                quads.push_back({a, b, c, d});
                paired = true;
            }
        }
        if (paired) {
            i += 6;
        } else {
            // An unpaired triangle repeats its last corner, which makes the quad's second half
            // empty. The clipped path in draw recognises that half by its equal indices and skips
            // it.
            quads.push_back({tri[0], tri[1], tri[2], tri[2]});
            i += 3;
        }
    }
    return quads;
}

}  // namespace

void SkeletonNode::resolveAttachments(const std::string& what) {
    const auto& atts = data_->attachments();
    resolved_.assign(atts.size(), Resolved{});
    if (!atlas_) return;  // the missing atlas was logged once; no line per attachment
    FaultLog faults("skeleton '" + what + "'");
    for (size_t i = 0; i < atts.size(); ++i) {
        const AttachmentData& att = atts[i];
        if (att.type != AttachmentType::Region && att.type != AttachmentType::Mesh) continue;  // never drawn
        if (att.type == AttachmentType::Mesh && !att.geometry) continue;  // a broken link, logged
        Resolved& res = resolved_[i];
        const int frames = att.sequence ? att.sequence->count : 1;
        res.frames.resize(size_t(frames));
        for (int f = 0; f < frames; ++f) {
            const std::string path = att.sequence ? att.sequence->framePath(att.path, f) : att.path;
            const AtlasRegion* region = atlas_->find(path);
            if (!region) {
                faults.add("an attachment names a region the atlas lacks", logQuote(att.key) + " (region " + logQuote(path) + ")");
                continue;
            }
            const Texture* tex = pages_[size_t(region->page)].get();
            if (!tex) continue;  // the missing page was logged
            const AtlasPage& page = atlas_->pages()[size_t(region->page)];
            const float pw = page.width > 0 ? float(page.width) : float(tex->width());
            const float ph = page.height > 0 ? float(page.height) : float(tex->height());
            // The page may itself sit inside a shared texture: map into its rectangle.
            auto inTexture = [&](Vec2 uv) {
                return Vec2{tex->u0() + uv.x * (tex->u1() - tex->u0()), tex->v0() + uv.y * (tex->v1() - tex->v0())};
            };
            Frame& fr = res.frames[size_t(f)];
            fr.page = region->page;
            if (att.type == AttachmentType::Region) {
                fr.corners = regionAttachmentCorners(att, region);
                fr.uvs = atlasCornerUVs(*region, pw, ph);
                for (Vec2& uv : fr.uvs) uv = inTexture(uv);
            } else {
                const std::vector<float>& uvs = att.geometry->uvs;
                fr.meshUVs.resize(uvs.size() / 2);
                for (size_t k = 0; k < fr.meshUVs.size(); ++k)
                    fr.meshUVs[k] = inTexture(atlasPointUV(*region, pw, ph, uvs[k * 2], uvs[k * 2 + 1]));
            }
        }
        if (att.type == AttachmentType::Mesh) res.quads = pairTriangles(att.geometry->triangles);
    }
}

// --- tracks -----------------------------------------------------------------------------

bool SkeletonNode::setAnimation(int track, const std::string& name, bool loop) {
    if (track < 0 || track >= kMaxTracks) {
        ENG_LOGW("skeleton: track %d is out of range 0..%d", track, kMaxTracks - 1);
        return false;
    }
    const AnimationData* anim = data_->findAnimation(name);
    if (!anim) {
        ENG_LOGW("skeleton: no animation named '%s'", name.c_str());
        return false;
    }
    const auto it = tracks_.find(track);
    const bool same = it != tracks_.end() && it->second.anim == anim && it->second.time == 0;
    tracks_[track] = Track{anim, loop, 0};
    if (!same) skeleton_->resetPhysics();
    // Show the start of the animation at once, before the first update.
    applyTracks();
    return true;
}

bool SkeletonNode::setTrackTime(int track, double seconds) {
    const auto it = tracks_.find(track);
    if (it == tracks_.end() || !std::isfinite(seconds)) return false;
    Track& t = it->second;
    if (!t.loop) seconds = std::clamp(seconds, 0.0, double(t.anim->duration));
    if (seconds == t.time) return true;
    t.time = seconds;
    t.started = true;  // the keys skipped over do not fire
    skeleton_->resetPhysics();
    applyTracks();
    return true;
}

// Removing a track stops its writes but does not undo them: the pose stays as last applied until
// another track or a setup-pose call changes it.
void SkeletonNode::clearTrack(int track) { tracks_.erase(track); }
void SkeletonNode::clearTracks() { tracks_.clear(); }

std::string SkeletonNode::trackAnimation(int track) const {
    const auto it = tracks_.find(track);
    return it == tracks_.end() ? std::string() : it->second.anim->name;
}

// Gives the running clock, not the place in the loop. A looping animation of 2 seconds that has
// run for 5 reports 5, while the pose is taken at 1.
double SkeletonNode::trackTime(int track) const {
    const auto it = tracks_.find(track);
    return it == tracks_.end() ? 0.0 : it->second.time;
}

// Zero freezes the tracks and a negative scale runs them backwards; NaN or infinity falls back to
// normal speed.
void SkeletonNode::setTimeScale(float s) { timeScale_ = std::isfinite(s) ? s : 1.0f; }

// Tracks are applied one after another without blending, so where two key the same property the
// later one in the iteration wins. The world transforms are computed once at the end, when the
// local poses are final.
void SkeletonNode::applyTracks() {
    for (auto& [index, t] : tracks_) {
        const double d = t.anim->duration;
        double at = 0;
        if (d > 0) {
            if (t.loop) {
                at = std::fmod(t.time, d);
                // fmod keeps the sign of the time, so a clock running backwards needs one duration
                // added: -0.5 in a 2 second loop becomes 1.5.
                if (at < 0) at += d;
            } else {
                at = std::clamp(t.time, 0.0, d);
            }
        }
        skeleton_->apply(*t.anim, static_cast<float>(at));
    }
    skeleton_->updateWorldTransform();
}

namespace {

// Calls f(key) for each of `keys` (by time, time(key) giving it) that a track moving from
// `from` to `to` passes: its time, in each pass of a loop, after `from` and at or before
// `to`; before the first update (`started` false) the start itself counts.
template <class Key, class Time, class F>
void forEachPassed(const std::vector<Key>& keys, Time time, double duration, bool loop, bool started, double from,
                   double to, F&& f) {
    if (keys.empty() || !(to >= from)) return;
    auto passes = [&](double at) { return (at > from || (!started && at >= from)) && at <= to; };
    if (!loop || !(duration > 0)) {
        for (const Key& k : keys)
            if (passes(time(k))) f(k);
        return;
    }
    double first = std::floor(from / duration);
    const double last = std::floor(to / duration);
    if (last - first > 64) first = last - 64;  // a huge step: the latest passes only
    for (double pass = first; pass <= last; ++pass)
        for (const Key& k : keys)
            if (passes(pass * duration + time(k))) f(k);
}

}  // namespace

void SkeletonNode::collectEvents(int track, const Track& t, double from, double to) {
    const double d = t.anim->duration;
    forEachPassed(t.anim->events, [](const EventKey& k) { return double(k.time); }, d, t.loop, t.started, from, to,
                  [&](const EventKey& k) {
                      const EventData& e = data_->events()[size_t(k.event)];
                      pending_.push_back(
                          {track, t.anim, &e, k.time, k.intValue, k.floatValue, k.stringValue, k.volume, k.balance});
                  });
    forEachPassed(t.anim->physicsResets, [](const std::pair<int, float>& k) { return double(k.second); }, d, t.loop,
                  t.started, from, to, [&](const std::pair<int, float>& k) { skeleton_->resetPhysics(k.first); });
}

void SkeletonNode::update(float dt) {
    const double step = double(dt) * timeScale_;
    if (!std::isfinite(step)) return;
    pending_.clear();
    for (auto& entry : tracks_) {
        Track& t = entry.second;
        const double from = t.time;
        t.time += step;
        // A finished track holds its last pose; keep its clock from running away.
        if (!t.loop) t.time = std::clamp(t.time, 0.0, double(t.anim->duration));
        else if (!std::isfinite(t.time)) t.time = 0;
        collectEvents(entry.first, t, from, t.time);
        t.started = true;
    }
    // The node's own motion: carried, the physics follow it; teleported, they restart.
    if (!data_->physicsConstraints().empty()) trackOrigin();
    if (step > 0) skeleton_->advancePhysics(float(step));
    applyTracks();
    if (pending_.empty() || !listener_) return;
    // The listener may change the tracks (or this list): call it from a copy.
    const std::vector<SkeletonEvent> fired = std::move(pending_);
    pending_.clear();
    const EventListener listener = listener_;
    for (const SkeletonEvent& e : fired) listener(e);
}

void SkeletonNode::trackOrigin() {
    const Affine toWorld = nodeToWorldTransform();
    const Vec2 origin{toWorld.tx, toWorld.ty};
    if (lastOrigin_) {
        const float dx = origin.x - lastOrigin_->x, dy = origin.y - lastOrigin_->y;
        if (std::hypot(dx, dy) > kPhysicsJump) {
            skeleton_->resetPhysics();
        } else if (dx != 0 || dy != 0) {
            const Affine toNode = toWorld.inverse();  // its linear part maps the motion
            skeleton_->translatePhysics(toNode.a * dx + toNode.c * dy, toNode.b * dx + toNode.d * dy);
        }
    }
    lastOrigin_ = origin;
}

std::string SkeletonNode::hitTest(Vec2 p) const {
    const auto& order = skeleton_->drawOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (skeleton_->boxContains(*it, p)) return skeleton_->slots()[size_t(*it)].attachment;
    return {};
}

bool SkeletonNode::hitTest(const std::string& name, Vec2 p) const {
    const int slot = data_->findSlot(name);
    if (slot >= 0 && skeleton_->boxContains(slot, p)) return true;
    const auto& slots = skeleton_->slots();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].attachment == name && skeleton_->boxContains(int(i), p)) return true;
    return false;
}

std::optional<SkeletonNode::PointPose> SkeletonNode::pointAttachment(const std::string& slot) const {
    PointPose out;
    if (!skeleton_->pointWorld(data_->findSlot(slot), out.position, out.rotation)) return std::nullopt;
    return out;
}

// --- pose -------------------------------------------------------------------------------

void SkeletonNode::resetPhysics() {
    skeleton_->resetPhysics();
    skeleton_->updateWorldTransform();
}

void SkeletonNode::setToSetupPose() {
    skeleton_->setToSetupPose();
    skeleton_->updateWorldTransform();
}
void SkeletonNode::setBonesToSetupPose() {
    skeleton_->setBonesToSetupPose();
    skeleton_->updateWorldTransform();
}
// No world transform update here: colours, attachments and draw order do not move bones.
void SkeletonNode::setSlotsToSetupPose() { skeleton_->setSlotsToSetupPose(); }

bool SkeletonNode::setSkin(const std::string& name) {
    const bool ok = skeleton_->setSkin(name);
    if (!ok) ENG_LOGW("skeleton: no skin named '%s'; the default skin is used", name.c_str());
    return ok;
}

// The result tells whether the slot exists. A key that no skin has still returns true and leaves
// the slot with nothing to draw.
bool SkeletonNode::setAttachment(const std::string& slot, const std::string& key) {
    const int s = data_->findSlot(slot);
    if (s < 0) return false;
    skeleton_->setAttachment(s, key);
    return true;
}

// Returns a copy in skeleton space, as of the last world transform update; an unknown bone gives
// an empty optional.
std::optional<BoneWorld> SkeletonNode::boneWorld(const std::string& bone) const {
    const int b = data_->findBone(bone);
    if (b < 0) return std::nullopt;
    return skeleton_->bones()[size_t(b)].world;
}

std::optional<std::string> SkeletonNode::slotAttachment(const std::string& slot) const {
    const int s = data_->findSlot(slot);
    if (s < 0) return std::nullopt;
    return skeleton_->slots()[size_t(s)].attachment;
}

std::optional<Color4F> SkeletonNode::slotColor(const std::string& slot) const {
    const int s = data_->findSlot(slot);
    if (s < 0) return std::nullopt;
    return skeleton_->slots()[size_t(s)].color;
}

std::optional<Color4F> SkeletonNode::slotDarkColor(const std::string& slot) const {
    const int s = data_->findSlot(slot);
    if (s < 0 || !data_->slots()[size_t(s)].dark) return std::nullopt;
    return skeleton_->slots()[size_t(s)].dark;
}

// --- drawing ----------------------------------------------------------------------------

const SkeletonNode::Frame* SkeletonNode::frameOf(size_t slot) const {
    const int a = skeleton_->slots()[slot].attachmentIndex;
    if (a < 0) return nullptr;
    const Resolved& r = resolved_[size_t(a)];
    if (r.frames.empty()) return nullptr;
    // Keeps the frame number inside the resolved list, so the last frame is shown if the pose asks
    // for a later one.
    const size_t f = std::min(size_t(skeleton_->sequenceFrameOf(int(slot))), r.frames.size() - 1);
    return r.frames[f].page >= 0 ? &r.frames[f] : nullptr;
}

// f(slot, attachment, frame, positions, quads): positions in skeleton space; quads index
// them (a region is one quad of its four corners). clip(polygon) starts clipping at a
// clipping attachment, unclip() ends it after its end slot.
template <class F>
void SkeletonNode::forEachDrawn(F&& f) const {
    static const std::vector<std::array<uint16_t, 4>> kRegionQuad = {{0, 1, 2, 3}};
    const auto& slotData = data_->slots();
    const auto& atts = data_->attachments();
    int clipEnd = -2;  // -2: not clipping; -1: to the end; else the end slot
    for (const int slot : skeleton_->drawOrder()) {
        const int a = skeleton_->slots()[size_t(slot)].attachmentIndex;
        if (a >= 0) {
            const AttachmentData& att = atts[size_t(a)];
            if (att.type == AttachmentType::Clipping) {
                // While one clip is active, a further clipping attachment is passed over, so the
                // first polygon stays in force until its end slot.
                if (clipEnd == -2) {
                    clipPolygon_.clear();
                    skeleton_->meshVertices(slot, clipPolygon_);
                    f.clip(clipPolygon_);
                    clipEnd = att.endSlot;
                }
                continue;  // the end slot is looked for after the clipping slot: naming
                           // the clipping slot itself clips to the end of the draw order
            } else if (const Frame* fr = frameOf(size_t(slot))) {
                positions_.clear();
                if (att.type == AttachmentType::Region) {
                    // Region corners were stored relative to the bone, so just the slot's bone is
                    // applied here. Mesh vertices come back from meshVertices already in skeleton
                    // space.
                    const BoneWorld& bone = skeleton_->bones()[size_t(slotData[size_t(slot)].bone)].world;
                    for (const Vec2& c : fr->corners) positions_.push_back(bone.apply(c));
                    f.draw(size_t(slot), att, fr->uvs.data(), kRegionQuad);
                } else if (skeleton_->meshVertices(slot, positions_)) {
                    f.draw(size_t(slot), att, fr->meshUVs.data(), resolved_[size_t(a)].quads);
                }
            }
        }
        // Tested outside the attachment check, so an end slot that shows nothing still ends the
        // clip, after its own drawing if it has some.
        if (clipEnd >= -1 && clipEnd == slot) {
            f.unclip();
            clipEnd = -2;
        }
    }
    // Covers a clip that runs to the end and one whose end slot came earlier in the draw order, so
    // the sink gets a closing call for each clip.
    if (clipEnd != -2) f.unclip();
}

void SkeletonNode::draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {
    drawnQuads_ = 0;
    if (!ctx.renderer) return;
    scratch_.clear();
    tintScratch_.clear();
    TextureId runTex;
    BlendFunc runBlend;
    bool runTint = false;  // the run is of two-colour quads (tintScratch_)
    auto flush = [&] {
        if (!tintScratch_.empty()) {
            ctx.renderer->drawQuads(runTex, runBlend, tintScratch_.data(), tintScratch_.size());
            drawnQuads_ += tintScratch_.size();
            tintScratch_.clear();
        }
        if (scratch_.empty()) return;
        ctx.renderer->drawQuads(runTex, runBlend, Shader::TextureColor, scratch_.data(), scratch_.size());
        drawnQuads_ += scratch_.size();
        scratch_.clear();
    };
    const float nodeR = color.r / 255.0f, nodeG = color.g / 255.0f, nodeB = color.b / 255.0f;
    const float nodeA = opacity / 255.0f;
    bool clipping = false;
    struct Sink {
        SkeletonNode& n;
        RenderContext& ctx;
        const Affine& world;
        bool& clipping;
        TextureId& runTex;
        BlendFunc& runBlend;
        bool& runTint;
        const decltype(flush)& flushRun;
        float r, g, b, a;

        void clip(const std::vector<Vec2>& polygon) { clipping = true, n.clipper_.setPolygon(polygon); }
        void unclip() { clipping = false; }
        void draw(size_t slot, const AttachmentData& att, const Vec2* uvs, const std::vector<std::array<uint16_t, 4>>& quads) {
            const Color4F& sc = n.skeleton_->slots()[slot].color;
            const float alpha = sc.a * att.color.a * a;
            if (!(alpha > 0)) return;
            const uint8_t cr = toByte(sc.r * att.color.r * r * alpha), cg = toByte(sc.g * att.color.g * g * alpha);
            const uint8_t cb = toByte(sc.b * att.color.b * b * alpha), ca = toByte(alpha);
            const int slotIndex = int(slot);
            const Frame* fr = n.frameOf(slot);
            const TextureId tex = n.pages_[size_t(fr->page)]->id();
            const SlotData& sd = n.data_->slots()[size_t(slotIndex)];
            const BlendFunc blend = blendFuncFor(sd.blend);
            // A dark colour of black tints as texture times colour does: such slots (and
            // slots without one) keep the one-colour path and its batches.
            const Color4F& dark = n.skeleton_->slots()[slot].dark;
            const bool tint = sd.dark && (dark.r > 0 || dark.g > 0 || dark.b > 0);
            if ((!n.scratch_.empty() || !n.tintScratch_.empty()) &&
                (tex != runTex || blend != runBlend || tint != runTint))
                flushRun();
            runTex = tex;
            runBlend = blend;
            runTint = tint;
            const size_t firstQuad = n.scratch_.size();
            emit(uvs, quads, cr, cg, cb, ca);
            if (!tint) return;
            // Two-colour: the quads just made move to the two-colour run with the dark
            // colour, which takes the light alpha (the node's opacity included) but not the
            // node's colour (that tints the light colour only).
            const uint8_t dr = toByte(dark.r * alpha), dg = toByte(dark.g * alpha), db = toByte(dark.b * alpha);
            for (size_t i = firstQuad; i < n.scratch_.size(); ++i) {
                const Vertex* in = &n.scratch_[i].bl;
                TintQuad t;
                TintVertex* out = &t.bl;
                for (int k = 0; k < 4; ++k)
                    out[k] = {in[k].x, in[k].y, in[k].u, in[k].v, in[k].r, in[k].g, in[k].b, in[k].a, dr, dg, db, 255};
                n.tintScratch_.push_back(t);
            }
            n.scratch_.resize(firstQuad);
        }
        // Appends the quads of positions_ (clipped where clipping is on) to scratch_, in
        // the world, with the premultiplied colour cr, cg, cb, ca.
        void emit(const Vec2* uvs, const std::vector<std::array<uint16_t, 4>>& quads, uint8_t cr, uint8_t cg,
                  uint8_t cb, uint8_t ca) {
            const std::vector<Vec2>& pos = n.positions_;
            auto vertex = [&](Vec2 p, Vec2 uv) {
                const Vec2 w = world.apply(p);
                return Vertex{w.x, w.y, uv.x, uv.y, cr, cg, cb, ca};
            };
            if (!clipping) {
                for (const auto& q : quads) {
                    Quad out{vertex(pos[q[0]], uvs[q[0]]), vertex(pos[q[1]], uvs[q[1]]), vertex(pos[q[2]], uvs[q[2]]),
                             vertex(pos[q[3]], uvs[q[3]])};
                    if (!outside(out, ctx.viewport)) n.scratch_.push_back(out);
                }
                return;
            }
            // Clipped: each triangle of each quad on its own.
            for (const auto& q : quads) {
                const uint16_t tris[2][3] = {{q[0], q[1], q[2]}, {q[2], q[1], q[3]}};
                for (const auto& t : tris) {
                    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
                    n.clipped_.clear();
                    n.clipper_.clip({pos[t[0]], uvs[t[0]]}, {pos[t[1]], uvs[t[1]]}, {pos[t[2]], uvs[t[2]]}, n.clipped_);
                    for (size_t k = 0; k + 2 < n.clipped_.size(); k += 3) {
                        const auto& c = n.clipped_;
                        const Vertex v2 = vertex(c[k + 2].p, c[k + 2].uv);
                        Quad out{vertex(c[k].p, c[k].uv), vertex(c[k + 1].p, c[k + 1].uv), v2, v2};
                        if (!outside(out, ctx.viewport)) n.scratch_.push_back(out);
                    }
                }
            }
        }
    } sink{*this, ctx, world, clipping, runTex, runBlend, runTint, flush, nodeR, nodeG, nodeB, nodeA};
    forEachDrawn(sink);
    flush();
}

// Measures the attachments in the current pose without regard to clipping or transparency, so a
// fully transparent slot still counts. With nothing to draw the result is an empty rectangle at
// the origin.
Rect SkeletonNode::skeletonBounds() const {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    struct Sink {
        const SkeletonNode& n;
        bool& any;
        float &x0, &y0, &x1, &y1;
        void clip(const std::vector<Vec2>&) {}
        void unclip() {}
        void draw(size_t, const AttachmentData&, const Vec2*, const std::vector<std::array<uint16_t, 4>>&) {
            for (const Vec2& p : n.positions_) {
                // The first point sets all four limits. Starting from the zeros instead would pull
                // the origin into the bounds of a skeleton that lies away from it.
                if (!any) {
                    x0 = x1 = p.x;
                    y0 = y1 = p.y;
                    any = true;
                }
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
        }
    } sink{*this, any, x0, y0, x1, y1};
    forEachDrawn(sink);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect SkeletonNode::boundingBox() const { return nodeToParentTransform().applyRect(skeletonBounds()); }

}  // namespace eng
