// Renderer front end: handle tables with generations, target and scissor stacks, and
// batching of consecutive quads with equal texture + blend + shader into one backend draw.
#include "engine/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/image.h"
#include "engine/log.h"

namespace eng {
namespace {

// With 65535 slots the last index is 65534, and 65534 + 1 = 0xFFFF still fits. The value 0 in
// those bits is left to mean no slot.
constexpr uint32_t kMaxSlots = 0xFFFF;  // slot + 1 must fit the handle's low 16 bits
// Above this many queued quads (5 MB of vertices) the draws go out before the next sync point.
constexpr size_t kMaxQueuedQuads = 4 * kMaxQuadsPerDraw;

bool validSize(int w, int h) { return w > 0 && h > 0 && w <= kMaxTextureSide && h <= kMaxTextureSide; }

enum Warn : int { kWarnBlend = 0, kWarnNowhere, kWarnFeedback, kWarnScissorPop, kWarnTargetPop };

}  // namespace

// The accepted values are the OpenGL enums GL_ZERO, GL_ONE and the run from GL_SRC_COLOR (768) to
// GL_SRC_ALPHA_SATURATE (776).
bool isValidBlendFactor(int glEnum) { return glEnum == 0 || glEnum == 1 || (glEnum >= 768 && glEnum <= 776); }

// 776, the saturate factor, is accepted as a source factor but refused as a destination factor.
bool isValidBlendFunc(BlendFunc f) {
    return isValidBlendFactor(f.src) && isValidBlendFactor(f.dst) && f.dst != 776;
}

// True when neither term of the blend depends on the source. Destination factors 768 to 771 scale
// by source colour or alpha, so (0, 771) still needs the texel and gives false, while (0, 1) gives
// true.
bool ignoresSource(BlendFunc f) {
    switch (f.dst) {
        case 0: case 1: case 772: case 773: case 774: case 775: return f.src == 0;
        default: return false;
    }
}

Renderer::~Renderer() = default;

// Each Warn value owns one bit of warned_, so a mistake repeated for many quads logs a single
// line. The values must stay below 32 for the shift.
void Renderer::warnOnce(int which, const char* what) {
    const uint32_t bit = 1u << which;
    if (warned_ & bit) return;
    warned_ |= bit;
    ENG_LOGW("renderer: %s", what);
}

// --- handles ------------------------------------------------------------------------

int64_t Renderer::texSlot(TextureId id) const {
    const uint32_t index = (id.value & 0xFFFF);
    if (index == 0 || index > texSlots_.size()) return -1;
    const TexSlot& s = texSlots_[index - 1];
    return (s.alive && s.gen == (id.value >> 16)) ? int64_t(index - 1) : -1;
}

int64_t Renderer::targetSlot(TargetId id) const {
    const uint32_t index = (id.value & 0xFFFF);
    if (index == 0 || index > targetSlots_.size()) return -1;
    const TargetSlot& s = targetSlots_[index - 1];
    return (s.alive && s.gen == (id.value >> 16)) ? int64_t(index - 1) : -1;
}

// Takes the slot freed longest ago before growing the table, which spreads reuse over the slots
// and delays the return of a generation. The slot is not alive yet. Growing may move the table, so
// no TexSlot reference may be held across this call.
int64_t Renderer::allocTexSlot() {
    if (!freeTex_.empty()) {
        const uint32_t slot = freeTex_.front();
        freeTex_.pop_front();
        return slot;
    }
    if (texSlots_.size() >= kMaxSlots) return -1;
    texSlots_.emplace_back();
    return int64_t(texSlots_.size() - 1);
}

// Expects an alive slot whose width and height are still those counted at creation: a 256 x 256
// texture takes 262144 bytes off the total. Raising the generation is what turns outstanding
// handles stale.
void Renderer::releaseTexSlot(uint32_t slot) {
    TexSlot& s = texSlots_[slot];
    textureCount_ -= 1;
    textureBytes_ -= size_t(s.w) * size_t(s.h) * 4;
    s.alive = false;
    s.gen = nextGen(s.gen);
    s.ownerTarget = 0;
    freeTex_.push_back(slot);
    // A new texture in this slot is a different one, so its first draw must count as a bind again.
    if (lastBoundTex_ == slot) lastBoundTex_ = kNoTexture;
}

bool Renderer::isValid(TextureId id) const { return texSlot(id) >= 0; }
bool Renderer::isValid(TargetId id) const { return targetSlot(id) >= 0; }

int Renderer::textureWidth(TextureId id) const {
    const int64_t s = texSlot(id);
    return s < 0 ? 0 : texSlots_[size_t(s)].w;
}

int Renderer::textureHeight(TextureId id) const {
    const int64_t s = texSlot(id);
    return s < 0 ? 0 : texSlots_[size_t(s)].h;
}

TextureId Renderer::createTexture(int width, int height, const uint8_t* rgba) {
    if (!validSize(width, height)) {
        ENG_LOGE("renderer: refused texture of %d x %d", width, height);
        return {};
    }
    const int64_t slot = allocTexSlot();
    if (slot < 0) {
        ENG_LOGE("renderer: no texture slot left");
        return {};
    }
    // The slot is marked alive and the totals grow after the backend has succeeded, so a failure
    // has only the slot to give back.
    if (!backendCreateTexture(uint32_t(slot), width, height, rgba)) {
        ENG_LOGE("renderer: texture of %d x %d could not be created", width, height);
        freeTex_.push_front(uint32_t(slot));  // unused: the generation stays
        return {};
    }
    TexSlot& s = texSlots_[size_t(slot)];
    s.alive = true;
    s.w = width;
    s.h = height;
    s.ownerTarget = 0;
    textureCount_ += 1;
    textureBytes_ += size_t(width) * size_t(height) * 4;
    const TextureId id{makeHandle(uint32_t(slot), s.gen)};
    // Textures made without pixels, such as those of render targets, are not queued. The list is
    // drawn and emptied by the next accepted beginFrame.
    if (warmNew_ && rgba) toWarm_.push_back(id);
    return id;
}

bool Renderer::updateTexture(TextureId id, int x, int y, int width, int height, const uint8_t* rgba) {
    const int64_t slot = texSlot(id);
    if (slot < 0 || !rgba) return false;
    const TexSlot& s = texSlots_[size_t(slot)];
    // Comparing with s.w - x rather than adding x + width keeps large arguments from overflowing.
    // For a texture 256 wide, x = 200 and width = 100 give 100 > 56 and are refused.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || width > s.w - x || height > s.h - y) {
        ENG_LOGW("renderer: update (%d, %d, %d x %d) outside a %d x %d texture", x, y, width, height,
                 s.w, s.h);
        return false;
    }
    // Quads queued earlier must be drawn with the old pixels, so they go out before the upload.
    // Without a queued use the batch is left alone.
    if (batchUses(uint32_t(slot))) submit();
    backendUpdateTexture(uint32_t(slot), x, y, width, height, rgba);
    return true;
}

void Renderer::destroyTexture(TextureId id) {
    const int64_t slot = texSlot(id);
    if (slot < 0) return;
    if (texSlots_[size_t(slot)].ownerTarget != 0) {
        ENG_LOGW("renderer: a render target's texture is destroyed with its target only");
        return;
    }
    // Queued commands name the slot, not the handle, so they have to be drawn before the backend
    // texture goes away.
    if (batchUses(uint32_t(slot))) submit();
    backendDestroyTexture(uint32_t(slot));
    releaseTexSlot(uint32_t(slot));
}

TargetId Renderer::createTarget(int width, int height) {
    if (!validSize(width, height)) {
        ENG_LOGE("renderer: refused render target of %d x %d", width, height);
        return {};
    }
    int64_t slot = -1;
    if (!freeTargets_.empty()) {
        slot = freeTargets_.front();
        freeTargets_.pop_front();
    } else if (targetSlots_.size() < kMaxSlots) {
        targetSlots_.emplace_back();
        slot = int64_t(targetSlots_.size() - 1);
    }
    if (slot < 0) {
        ENG_LOGE("renderer: no render target slot left");
        return {};
    }
    // The target's colour texture is an ordinary slot with a handle of its own, which lets it be
    // sampled like any other texture.
    const TextureId tex = createTexture(width, height, nullptr);
    if (!tex || !backendCreateTarget(uint32_t(slot), uint32_t(texSlot(tex)), width, height)) {
        ENG_LOGE("renderer: render target of %d x %d could not be created", width, height);
        if (tex) {
            // texSlot finds the slot only while the texture is alive, so the backend is called
            // before the release.
            backendDestroyTexture(uint32_t(texSlot(tex)));
            releaseTexSlot(uint32_t(texSlot(tex)));
        }
        // The slot was never handed out, so it returns to the front with its generation unchanged.
        freeTargets_.push_front(uint32_t(slot));
        return {};
    }
    TargetSlot& t = targetSlots_[size_t(slot)];
    t.alive = true;
    t.w = width;
    t.h = height;
    t.texture = tex;
    const TargetId id{makeHandle(uint32_t(slot), t.gen)};
    // The owner mark makes destroyTexture refuse this texture, so a target cannot lose its storage
    // while it is alive.
    texSlots_[size_t(texSlot(tex))].ownerTarget = id.value;
    return id;
}

void Renderer::destroyTarget(TargetId id) {
    const int64_t slot = targetSlot(id);
    if (slot < 0) return;
    TargetSlot& t = targetSlots_[size_t(slot)];
    const int64_t tex = texSlot(t.texture);
    // Quads waiting for another target may sample this one's texture and must be drawn while it
    // exists.
    if (tex >= 0 && batchUses(uint32_t(tex))) submit();
    // A target still on the stack stops receiving draws; its endTarget stays balanced.
    for (TargetFrame& f : targets_) {
        if (f.slot == uint32_t(slot)) {
            // Pending quads belong to the top of the stack, since beginTarget submits before it
            // pushes. For a frame further down there is nothing left to send.
            if (&f == &targets_.back()) submit();
            f.drawable = false;
            f.slot = kFrameSlot;  // names no live target any more
        }
    }
    backendDestroyTarget(uint32_t(slot));
    if (tex >= 0) {
        backendDestroyTexture(uint32_t(tex));
        releaseTexSlot(uint32_t(tex));
    }
    t.alive = false;
    t.gen = nextGen(t.gen);
    t.texture = {};
    freeTargets_.push_back(uint32_t(slot));
}

TextureId Renderer::targetTexture(TargetId id) const {
    const int64_t slot = targetSlot(id);
    return slot < 0 ? TextureId{} : targetSlots_[size_t(slot)].texture;
}

bool Renderer::readTarget(TargetId id, Image& out) {
    const int64_t slot = targetSlot(id);
    if (slot < 0) return false;
    // Queued quads may be meant for this target, so they are drawn before the pixels are read.
    submit();
    const TargetSlot& t = targetSlots_[size_t(slot)];
    // Reading into a separate buffer leaves out untouched when the backend fails.
    std::vector<uint8_t> px(size_t(t.w) * size_t(t.h) * 4, 0);
    if (!backendReadTarget(uint32_t(slot), t.w, t.h, px.data())) return false;
    out.width = t.w;
    out.height = t.h;
    out.premultiplied = true;
    out.rgba = std::move(px);
    return true;
}

bool Renderer::readFrame(Image& out) {
    // The size is the one kept from the last accepted beginFrame, so reading before any frame
    // fails.
    if (frameW_ <= 0 || frameH_ <= 0) return false;
    submit();
    std::vector<uint8_t> px(size_t(frameW_) * size_t(frameH_) * 4, 0);
    if (!backendReadFrame(frameW_, frameH_, px.data())) return false;
    out.width = frameW_;
    out.height = frameH_;
    out.premultiplied = true;
    out.rgba = std::move(px);
    return true;
}

// --- frame and targets -----------------------------------------------------------------

void Renderer::beginFrame(int pixelW, int pixelH, Size design, Color4F clear) {
    if (inFrame_) {
        ENG_LOGW("renderer: beginFrame inside a frame; the open frame ends first");
        endFrame();
    }
    // Outside a frame endTarget may pop the last entry, so this loop ends with an empty stack and
    // the frame becomes its bottom entry.
    while (!targets_.empty()) {
        ENG_LOGW("renderer: a render target was left open before the frame");
        endTarget();
    }
    // A refused frame leaves inFrame_ false and the stack empty, so quads that follow are counted
    // as skipped until a target or frame opens.
    if (pixelW <= 0 || pixelH <= 0) {
        ENG_LOGE("renderer: refused frame of %d x %d pixels", pixelW, pixelH);
        return;
    }
    frameW_ = pixelW;
    frameH_ = pixelH;
    // Design is the size of the frame in points. With 960 x 540 on 1920 x 1080 pixels one point
    // covers two pixels; without a positive design size one point is one pixel.
    design_ = (design.width > 0 && design.height > 0) ? design : Size(float(pixelW), float(pixelH));
    inFrame_ = true;
    lastBoundTex_ = kNoTexture;
    backendBegin();
    targets_.push_back({kFrameSlot, true, {}, design_, pixelW, pixelH, scissors_.size()});
    bindTop(clear);
    // Warming draws quads, so it has to wait until the frame is on the stack and bound.
    if (!toWarm_.empty()) warmNewTextures();
}

void Renderer::warmNewTextures() {
    std::vector<TextureId> ids;
    // Swapping empties the member first, so a texture is warmed once. Handles that went stale
    // since creation are skipped below.
    ids.swap(toWarm_);
    Quad q{};
    const Vertex corners[4] = {{0, 0, 0, 1, 0, 0, 0, 0}, {1, 0, 1, 1, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0},
                               {1, 1, 1, 0, 0, 0, 0, 0}};
    q.bl = corners[0];
    q.br = corners[1];
    q.tl = corners[2];
    q.tr = corners[3];
    // Transparent colour under the premultiplied blend: the destination stays as it is.
    for (TextureId id : ids)
        if (texSlot(id) >= 0) drawQuads(id, BlendFunc::premultiplied(), Shader::TextureColor, &q, 1);
}

// Quads are submitted while their target is still on top, then targets left open are closed down
// to the frame itself.
void Renderer::endFrame() {
    if (!inFrame_) return;
    submit();
    while (targets_.size() > 1) {
        ENG_LOGW("renderer: a render target was left open at the end of the frame");
        endTarget();
    }
    targets_.clear();
    scissors_.clear();
    inFrame_ = false;
    backendEnd();
    // Published counters are those of the last finished frame. They also include target work done
    // outside a frame since the one before, because current_ is reset here and not in beginFrame.
    stats_ = current_;
    current_ = {};
}

void Renderer::beginTarget(TargetId target, std::optional<Color4F> clear) {
    // Pending quads belong to the enclosing target and must be drawn before the binding changes.
    submit();
    const int64_t slot = targetSlot(target);
    // With no frame open, the first target opens the backend itself. The endTarget that empties
    // the stack makes the matching backendEnd call.
    if (targets_.empty()) {
        lastBoundTex_ = kNoTexture;
        backendBegin();
    }
    if (slot < 0) {
        ENG_LOGW("renderer: drawing into a stale render target draws nothing");
        // An undrawable entry is pushed so that the caller's endTarget still has something to pop.
        // Until then admit skips the quads.
        targets_.push_back({kFrameSlot, false, {}, {}, 0, 0, scissors_.size()});
        return;
    }
    const TargetSlot& t = targetSlots_[size_t(slot)];
    // Points equal pixels inside a target. Storing the current scissor count as the base hides the
    // enclosing target's scissors, which are in other coordinates.
    targets_.push_back({uint32_t(slot), true, t.texture, Size(float(t.w), float(t.h)), t.w, t.h,
                        scissors_.size()});
    bindTop(clear);
}

void Renderer::endTarget() {
    // Inside a frame the bottom entry is the frame itself, which only endFrame may remove.
    const size_t floor = inFrame_ ? 1 : 0;
    if (targets_.size() <= floor) {
        warnOnce(kWarnTargetPop, "endTarget without beginTarget");
        return;
    }
    submit();
    // Drops scissors pushed inside the target and never popped, so they cannot leak into the
    // enclosing one.
    scissors_.resize(targets_.back().scissorBase);
    targets_.pop_back();
    if (targets_.empty()) {
        backendEnd();
        return;
    }
    // Re-bind the enclosing target (or the frame) without clearing it and restore its scissor.
    const TargetFrame& top = targets_.back();
    if (top.drawable) {
        bindTop(std::nullopt);
        applyScissor();
    }
}

void Renderer::bindTop(std::optional<Color4F> clear) {
    const TargetFrame& top = targets_.back();
    backendBindTarget(top.slot, top.points, top.pixelW, top.pixelH, clear);
    // A negative size records that no scissor is in force. A caller returning to a target with
    // scissors pushed has to call applyScissor afterwards, as endTarget does.
    scissorPx_ = {0, 0, -1, -1};
    current_.targetSwitches += 1;
}

// --- scissor -----------------------------------------------------------------------------

void Renderer::pushScissor(const Rect& pointsRect) {
    if (targets_.empty()) {
        warnOnce(kWarnNowhere, "scissor or quads with no frame or target open");
        return;
    }
    // The scissor applies to whole submissions, so quads queued under the old one must go out
    // first.
    submit();
    Rect r = pointsRect;
    if (!(r.size.width > 0)) r.size.width = 0;  // negative or NaN: empty
    if (!(r.size.height > 0)) r.size.height = 0;
    // Nested scissors can only shrink within one target. An outer range 0 to 100 and a new one 50
    // to 150 leave 50 to 100; ranges that do not meet give size 0, which clips everything.
    if (scissors_.size() > targets_.back().scissorBase) {
        const Rect& outer = scissors_.back();
        const float x0 = std::max(r.minX(), outer.minX()), y0 = std::max(r.minY(), outer.minY());
        const float x1 = std::min(r.maxX(), outer.maxX()), y1 = std::min(r.maxY(), outer.maxY());
        r = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    }
    scissors_.push_back(r);
    applyScissor();
}

void Renderer::popScissor() {
    // The base check keeps a target from popping a scissor that belongs to the one around it.
    if (targets_.empty() || scissors_.size() <= targets_.back().scissorBase) {
        warnOnce(kWarnScissorPop, "popScissor without pushScissor");
        return;
    }
    submit();
    scissors_.pop_back();
    applyScissor();
}

void Renderer::applyScissor() {
    const TargetFrame& top = targets_.back();
    if (!top.drawable) return;
    // Size -1 turns clipping off, whereas size 0 would let nothing through.
    if (scissors_.size() <= top.scissorBase) {
        scissorPx_ = {0, 0, -1, -1};
        backendScissor(0, 0, -1, -1);
        return;
    }
    const Rect& r = scissors_.back();
    const double sx = double(top.pixelW) / double(top.points.width);
    const double sy = double(top.pixelH) / double(top.points.height);
    auto px = [](double v, int limit) {
        if (!(v > 0)) return 0;  // NaN too
        return int(std::min<double>(limit, std::lround(v)));
    };
    // Edges are rounded, not sizes, so rectangles that touch in points also touch in pixels. At
    // 1.5 pixels per point, 1 to 3 becomes 2 to 5 and 3 to 5 becomes 5 to 8, with no gap or
    // overlap.
    const int x0 = px(r.minX() * sx, top.pixelW), x1 = px(r.maxX() * sx, top.pixelW);
    const int y0 = px(r.minY() * sy, top.pixelH), y1 = px(r.maxY() * sy, top.pixelH);
    scissorPx_ = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    backendScissor(scissorPx_[0], scissorPx_[1], scissorPx_[2], scissorPx_[3]);
}

// --- quads ---------------------------------------------------------------------------------

bool Renderer::admit(TextureId tex, BlendFunc& blend, Shader& shader, size_t n, uint32_t& slot, bool& writeClear) {
    if (targets_.empty() || !targets_.back().drawable) {
        if (targets_.empty()) warnOnce(kWarnNowhere, "scissor or quads with no frame or target open");
        current_.skippedQuads += uint32_t(n);
        return false;
    }
    // A blend with a ZERO source factor and a destination factor that reads no source
    // gives the same pixels whatever the texture holds (the eraser's ZERO, ZERO): such
    // quads skip the texture fetch.
    if (shader != Shader::Color && ignoresSource(blend)) shader = Shader::Color;
    // ZERO, ZERO makes every covered pixel transparent black: the same as writing
    // transparent black without blending, which spares the rasteriser reading the target.
    writeClear = blend == BlendFunc::erase();
    if (writeClear) blend = BlendFunc::disabled();
    slot = kNoTexture;
    // Colour-only quads need no texture, so a stale handle does not stop them. They keep
    // kNoTexture as slot and batch together whatever texture was passed.
    if (shader != Shader::Color) {
        const int64_t s = texSlot(tex);
        if (s < 0) {
            current_.skippedQuads += uint32_t(n);
            return false;
        }
        if (tex == targets_.back().texture) {
            warnOnce(kWarnFeedback, "a render target cannot sample its own texture while drawn into");
            current_.skippedQuads += uint32_t(n);
            return false;
        }
        slot = uint32_t(s);
    }
    if (!isValidBlendFunc(blend)) {
        warnOnce(kWarnBlend, "invalid blend function drawn as premultiplied alpha");
        blend = BlendFunc::premultiplied();
    }
    return true;
}

// openFirst_ counts into the tinted or the plain array depending on batchShader_, so the shader
// may change only after the open batch is closed.
size_t Renderer::openSize() const {
    return (batchShader_ == Shader::TextureTwoColor ? tintQuads_.size() : quads_.size()) - openFirst_;
}

void Renderer::openBatch(uint32_t slot, BlendFunc blend, Shader shader) {
    if (slot != batchTexSlot_ || blend != batchBlend_ || shader != batchShader_) {
        // closeBatch records the command from the old key, so the key is replaced after it.
        // openFirst_ is then set again, because the new shader may use the other array.
        closeBatch();
        batchTexSlot_ = slot;
        batchBlend_ = blend;
        batchShader_ = shader;
        openFirst_ = shader == Shader::TextureTwoColor ? tintQuads_.size() : quads_.size();
    }
}

void Renderer::drawQuadsChecked(TextureId tex, BlendFunc blend, Shader shader, const Quad* quads, size_t n) {
    if (n == 0 || quads == nullptr) return;
    // Plain quads carry no dark colour: black, which is texture times colour.
    if (shader == Shader::TextureTwoColor) shader = Shader::TextureColor;
    // Kept because admit changes blend in place; the comparison at the end needs the caller's
    // value.
    const BlendFunc asked = blend;
    uint32_t slot = kNoTexture;
    bool writeClear = false;
    if (!admit(tex, blend, shader, n, slot, writeClear)) return;
    openBatch(slot, blend, shader);
    current_.quads += uint32_t(n);
    // Splits long runs at the draw limit. With an empty batch and room in the queue, 2.5 times
    // kMaxQuadsPerDraw quads become two full commands and a half-filled batch that stays open for
    // the next call.
    while (n > 0) {
        if (quads_.size() - openFirst_ >= kMaxQuadsPerDraw) closeBatch();
        // submit keeps the batch key and resets openFirst_ to 0, so the loop carries on in the
        // same batch. The size must be read again after it, which is why take is computed below.
        if (quads_.size() + tintQuads_.size() >= kMaxQueuedQuads) submit();
        const size_t take = std::min(n, kMaxQuadsPerDraw - (quads_.size() - openFirst_));
        quads_.insert(quads_.end(), quads, quads + take);
        // Blending is off for these quads, so the vertex colour itself reaches the target and has
        // to be zero. The queued copies are changed, not the caller's quads.
        if (writeClear) {
            for (auto q = quads_.end() - static_cast<ptrdiff_t>(take); q != quads_.end(); ++q)
                for (Vertex* v : {&q->bl, &q->br, &q->tl, &q->tr}) v->r = v->g = v->b = v->a = 0;
        }
        quads += take;
        n -= take;
    }
    // Later calls with the same arguments may skip the checks until the batch closes.
    // An invalid blend function keeps taking this path (it differs from the batch's).
    keyOpen_ = asked == blend;
    keyTex_ = tex.value;
}

void Renderer::drawTintQuadsChecked(TextureId tex, BlendFunc blend, const TintQuad* quads, size_t n) {
    if (n == 0 || quads == nullptr) return;
    const BlendFunc asked = blend;
    Shader shader = Shader::TextureTwoColor;
    uint32_t slot = kNoTexture;
    bool writeClear = false;
    if (!admit(tex, blend, shader, n, slot, writeClear)) return;
    if (shader != Shader::TextureTwoColor) {
        // The blend ignores the source: the colour-only path, without the dark colour.
        std::vector<Quad> plain(n);
        for (size_t i = 0; i < n; ++i) {
            const TintVertex* in = &quads[i].bl;
            Vertex* out = &plain[i].bl;
            for (int k = 0; k < 4; ++k)
                out[k] = {in[k].x, in[k].y, in[k].u, in[k].v, in[k].r, in[k].g, in[k].b, in[k].a};
        }
        // Passes the blend as asked, not the one admit rewrote, so that the second admit detects
        // the ZERO, ZERO case again and the colours are cleared.
        drawQuadsChecked(tex, asked, Shader::Color, plain.data(), n);
        return;
    }
    openBatch(slot, blend, shader);
    current_.quads += uint32_t(n);
    while (n > 0) {
        // The same splitting as for plain quads, measured on the tinted array. The queue limit
        // counts both arrays together.
        if (tintQuads_.size() - openFirst_ >= kMaxQuadsPerDraw) closeBatch();
        if (quads_.size() + tintQuads_.size() >= kMaxQueuedQuads) submit();
        const size_t take = std::min(n, kMaxQuadsPerDraw - (tintQuads_.size() - openFirst_));
        tintQuads_.insert(tintQuads_.end(), quads, quads + take);
        quads += take;
        n -= take;
    }
    tintKeyOpen_ = asked == blend;
    keyTex_ = tex.value;
}

// Looks at the open batch as well as the closed commands, since both wait for submit. Colour-only
// batches hold kNoTexture and so match no real slot.
bool Renderer::batchUses(uint32_t slot) const {
    if (openSize() > 0 && batchTexSlot_ == slot) return true;
    for (const DrawCmd& c : cmds_)
        if (c.textureSlot == slot) return true;
    return false;
}

void Renderer::flush() { submit(); }

void Renderer::closeBatch() {
    // The shortcut flags are cleared even when no quad is open, so the next draw passes the full
    // checks again.
    keyOpen_ = tintKeyOpen_ = false;
    const size_t n = openSize();
    if (n == 0) return;
    // Counts a bind when the texture differs from that of the last textured command. Colour-only
    // commands leave lastBoundTex_ as it is, so texture A, plain colour, texture A counts one
    // bind.
    if (batchShader_ != Shader::Color && batchTexSlot_ != lastBoundTex_) {
        current_.textureBinds += 1;
        lastBoundTex_ = batchTexSlot_;
    }
    cmds_.push_back({batchTexSlot_, batchBlend_, batchShader_, uint32_t(openFirst_), uint32_t(n)});
    current_.drawCalls += 1;
    // The next batch starts where this one ends, and openSize becomes 0.
    openFirst_ += n;
}

// Sends the queued commands in order. They share one target and one scissor, so code that changes
// either must call this first, as must code that changes or frees a texture they use.
void Renderer::submit() {
    closeBatch();
    if (!cmds_.empty()) {
        if (tap_ && !targets_.empty()) {
            const TargetFrame& top = targets_.back();
            for (const DrawCmd& c : cmds_) {
                const Quad* quads = quads_.data() + c.first;
                const TintQuad* tint = nullptr;
                if (c.shader == Shader::TextureTwoColor) {
                    tint = tintQuads_.data() + c.first;
                    // The tap receives plain quads for two-colour commands too, with the tinted
                    // ones beside them. The scratch buffer is reused for the next such command, so
                    // the pointers hold only during the call.
                    tapScratch_.resize(c.count);
                    for (size_t i = 0; i < c.count; ++i) {
                        const TintVertex* in = &tint[i].bl;
                        Vertex* out = &tapScratch_[i].bl;
                        for (int k = 0; k < 4; ++k)
                            out[k] = {in[k].x, in[k].y, in[k].u, in[k].v, in[k].r, in[k].g, in[k].b, in[k].a};
                    }
                    quads = tapScratch_.data();
                }
                tap_({top.slot == kFrameSlot, top.points, top.pixelW, top.pixelH, scissorPx_, c.blend, c.shader,
                      quads, c.count, tint});
            }
        }
        // The tinted quads go first, because the commands in backendDraw index into them.
        if (!tintQuads_.empty()) backendTintQuads(tintQuads_.data(), tintQuads_.size());
        backendDraw(cmds_.data(), cmds_.size(), quads_.data(), quads_.size());
    }
    cmds_.clear();
    quads_.clear();
    tintQuads_.clear();
    openFirst_ = 0;
}

// --- context loss ----------------------------------------------------------------------------

void Renderer::contextLost() {
    toWarm_.clear();  // textures made again after the loss are warmed as new ones
    cmds_.clear();
    quads_.clear();
    tintQuads_.clear();
    openFirst_ = 0;
    keyOpen_ = tintKeyOpen_ = false;
    targets_.clear();
    scissors_.clear();
    inFrame_ = false;
    lastBoundTex_ = kNoTexture;
    freeTex_.clear();
    for (uint32_t i = 0; i < texSlots_.size(); ++i) {
        TexSlot& s = texSlots_[i];
        // Alive slots move to the next generation to invalidate their handles. Free slots already
        // moved on when they were released and keep theirs.
        const uint16_t gen = s.alive ? nextGen(s.gen) : s.gen;
        s = TexSlot();
        s.gen = gen;
        // Each slot is free now, so the list cleared above is rebuilt in index order with no slot
        // listed twice.
        freeTex_.push_back(i);
    }
    freeTargets_.clear();
    for (uint32_t i = 0; i < targetSlots_.size(); ++i) {
        TargetSlot& t = targetSlots_[i];
        // Targets follow the same rule as textures: resetting the slot must not reset its
        // generation, or an old handle could match a new target.
        const uint16_t gen = t.alive ? nextGen(t.gen) : t.gen;
        t = TargetSlot();
        t.gen = gen;
        freeTargets_.push_back(i);
    }
    textureCount_ = 0;
    textureBytes_ = 0;
    backendContextLost();
}

}  // namespace eng
