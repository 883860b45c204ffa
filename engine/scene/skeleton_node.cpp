// SkeletonNode: loads skeleton JSON and its atlas through the asset roots, plays tracks
// on the per-frame update and draws region attachments as premultiplied quads. The
// skeleton's own space is the node's space. Pages flagged premultiplied are uploaded as
// stored; other pages go through the texture cache (which premultiplies).
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/assets.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/skeleton.h"

namespace eng {
namespace {

uint8_t toByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

bool outside(const Quad& q, const Rect& view) {
    if (!(view.size.width > 0) || !(view.size.height > 0)) return false;  // no view: draw all
    const float x0 = std::min({q.bl.x, q.br.x, q.tl.x, q.tr.x});
    const float x1 = std::max({q.bl.x, q.br.x, q.tl.x, q.tr.x});
    const float y0 = std::min({q.bl.y, q.br.y, q.tl.y, q.tr.y});
    const float y1 = std::max({q.bl.y, q.br.y, q.tl.y, q.tr.y});
    return x1 < view.minX() || x0 > view.maxX() || y1 < view.minY() || y0 > view.maxY();
}

}  // namespace

SkeletonNode::~SkeletonNode() = default;

bool SkeletonNode::init(const std::string& jsonFile, const std::string& atlasFile, float scale) {
    if (!Node::init()) return false;
    std::unique_ptr<SkeletonData> data;
    if (const auto text = assets::read(jsonFile)) data = SkeletonData::parse(*text, scale, jsonFile);
    if (!data) data = SkeletonData::parse("{}");  // empty: the fault was logged above
    data_ = std::move(data);
    skeleton_ = std::make_unique<Skeleton>(data_);
    if (!atlasFile.empty()) loadAtlas(atlasFile);
    resolveAttachments(jsonFile);
    scheduleUpdate();
    return true;
}

void SkeletonNode::loadAtlas(const std::string& atlasFile) {
    const auto text = assets::read(atlasFile);
    if (!text) return;  // the asset lookup logged it
    std::string error;
    atlas_ = Atlas::parse(*text, &error);
    if (!atlas_) {
        ENG_LOGW("skeleton atlas '%s': %s; nothing is drawn", atlasFile.c_str(), error.c_str());
        return;
    }
    const size_t slash = atlasFile.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : atlasFile.substr(0, slash + 1);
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
        if (!tex)
            ENG_LOGW("skeleton atlas '%s': page picture '%s' is missing; its regions are not drawn",
                     atlasFile.c_str(), name.c_str());
        pages_.push_back(tex);
    }
}

void SkeletonNode::resolveAttachments(const std::string& what) {
    const auto& atts = data_->attachments();
    resolved_.assign(atts.size(), Resolved{});
    if (!atlas_) return;  // the missing atlas was logged once; no line per attachment
    std::set<std::string> reported;
    for (size_t i = 0; i < atts.size(); ++i) {
        const RegionAttachmentData& att = atts[i];
        const AtlasRegion* region = atlas_->find(att.path);
        if (!region) {
            if (reported.insert(att.path).second)
                ENG_LOGW("skeleton '%s': attachment '%s' names region '%s', which the atlas lacks",
                         what.c_str(), att.key.c_str(), att.path.c_str());
            continue;
        }
        const Texture* tex = pages_[size_t(region->page)].get();
        if (!tex) continue;  // the missing page was logged
        const AtlasPage& page = atlas_->pages()[size_t(region->page)];
        const float pw = page.width > 0 ? float(page.width) : float(tex->width());
        const float ph = page.height > 0 ? float(page.height) : float(tex->height());
        Resolved& r = resolved_[i];
        r.page = region->page;
        r.corners = regionAttachmentCorners(att, region);
        r.uvs = atlasCornerUVs(*region, pw, ph);
        // The page may itself sit inside a shared texture: map into its rectangle.
        for (Vec2& uv : r.uvs)
            uv = {tex->u0() + uv.x * (tex->u1() - tex->u0()), tex->v0() + uv.y * (tex->v1() - tex->v0())};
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
    tracks_[track] = Track{anim, loop, 0};
    // Show the start of the animation at once, before the first update.
    applyTracks();
    return true;
}

void SkeletonNode::clearTrack(int track) { tracks_.erase(track); }
void SkeletonNode::clearTracks() { tracks_.clear(); }

std::string SkeletonNode::trackAnimation(int track) const {
    const auto it = tracks_.find(track);
    return it == tracks_.end() ? std::string() : it->second.anim->name;
}

double SkeletonNode::trackTime(int track) const {
    const auto it = tracks_.find(track);
    return it == tracks_.end() ? 0.0 : it->second.time;
}

void SkeletonNode::setTimeScale(float s) { timeScale_ = std::isfinite(s) ? s : 1.0f; }

void SkeletonNode::applyTracks() {
    for (auto& [index, t] : tracks_) {
        const double d = t.anim->duration;
        double at = 0;
        if (d > 0) {
            if (t.loop) {
                at = std::fmod(t.time, d);
                if (at < 0) at += d;
            } else {
                at = std::clamp(t.time, 0.0, d);
            }
        }
        skeleton_->apply(*t.anim, static_cast<float>(at));
    }
    skeleton_->updateWorldTransform();
}

void SkeletonNode::update(float dt) {
    const double step = double(dt) * timeScale_;
    if (!std::isfinite(step)) return;
    for (auto& entry : tracks_) {
        Track& t = entry.second;
        t.time += step;
        // A finished track holds its last pose; keep its clock from running away.
        if (!t.loop) t.time = std::clamp(t.time, 0.0, double(t.anim->duration));
        else if (!std::isfinite(t.time)) t.time = 0;
    }
    applyTracks();
}

// --- pose -------------------------------------------------------------------------------

void SkeletonNode::setToSetupPose() {
    skeleton_->setToSetupPose();
    skeleton_->updateWorldTransform();
}
void SkeletonNode::setBonesToSetupPose() {
    skeleton_->setBonesToSetupPose();
    skeleton_->updateWorldTransform();
}
void SkeletonNode::setSlotsToSetupPose() { skeleton_->setSlotsToSetupPose(); }

bool SkeletonNode::setSkin(const std::string& name) {
    const bool ok = skeleton_->setSkin(name);
    if (!ok) ENG_LOGW("skeleton: no skin named '%s'; the default skin is used", name.c_str());
    return ok;
}

bool SkeletonNode::setAttachment(const std::string& slot, const std::string& key) {
    const int s = data_->findSlot(slot);
    if (s < 0) return false;
    skeleton_->setAttachment(s, key);
    return true;
}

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

// --- drawing ----------------------------------------------------------------------------

template <class F>
void SkeletonNode::forEachDrawn(F&& f) const {
    const auto& slots = skeleton_->slots();
    const auto& slotData = data_->slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        const int a = slots[i].attachmentIndex;
        if (a < 0 || resolved_[size_t(a)].page < 0) continue;
        const BoneWorld& bone = skeleton_->bones()[size_t(slotData[i].bone)].world;
        f(i, size_t(a), resolved_[size_t(a)], bone);
    }
}

void SkeletonNode::draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {
    drawnQuads_ = 0;
    if (!ctx.renderer) return;
    scratch_.clear();
    TextureId runTex;
    BlendFunc runBlend;
    auto flush = [&] {
        if (scratch_.empty()) return;
        ctx.renderer->drawQuads(runTex, runBlend, Shader::TextureColor, scratch_.data(), scratch_.size());
        drawnQuads_ += scratch_.size();
        scratch_.clear();
    };
    const float nodeR = color.r / 255.0f, nodeG = color.g / 255.0f, nodeB = color.b / 255.0f;
    const float nodeA = opacity / 255.0f;
    forEachDrawn([&](size_t slot, size_t att, const Resolved& r, const BoneWorld& bone) {
        const Color4F& sc = skeleton_->slots()[slot].color;
        const Color4F& ac = data_->attachments()[att].color;
        const float a = sc.a * ac.a * nodeA;
        if (!(a > 0)) return;
        const uint8_t cr = toByte(sc.r * ac.r * nodeR * a), cg = toByte(sc.g * ac.g * nodeG * a);
        const uint8_t cb = toByte(sc.b * ac.b * nodeB * a), ca = toByte(a);
        Quad q;
        Vertex* v[4] = {&q.bl, &q.br, &q.tl, &q.tr};
        for (size_t k = 0; k < 4; ++k) {
            const Vec2 p = world.apply(bone.apply(r.corners[k]));
            *v[k] = Vertex{p.x, p.y, r.uvs[k].x, r.uvs[k].y, cr, cg, cb, ca};
        }
        if (outside(q, ctx.viewport)) return;
        const TextureId tex = pages_[size_t(r.page)]->id();
        const BlendFunc blend = blendFuncFor(data_->slots()[slot].blend);
        if (!scratch_.empty() && (tex != runTex || blend != runBlend)) flush();
        runTex = tex;
        runBlend = blend;
        scratch_.push_back(q);
    });
    flush();
}

Rect SkeletonNode::skeletonBounds() const {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    forEachDrawn([&](size_t, size_t, const Resolved& r, const BoneWorld& bone) {
        for (const Vec2& c : r.corners) {
            const Vec2 p = bone.apply(c);
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
        }
    });
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect SkeletonNode::boundingBox() const { return nodeToParentTransform().applyRect(skeletonBounds()); }

}  // namespace eng
