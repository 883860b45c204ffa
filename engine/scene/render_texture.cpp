// RenderTexture: drawing into a target, showing it as a sprite, saving it.
#include "engine/render_texture.h"

#include "engine/texture.h"

#include <unordered_set>

#include "engine/log.h"
#include "engine/renderer.h"

namespace eng {
namespace {
// Owns an offscreen target whose texture the node shows as a sprite, and reads its pixels back for
// saving. Drawing runs begin or beginWithClear, then visitInto, then end; open_ links them, so a
// second begin, or a visitInto or end without an open pass, does nothing. The set holds each
// initialised object so that recreateAll can reach it, and is never freed, so destructors running
// at exit can still erase from it.
std::unordered_set<RenderTexture*>& live() {
    static auto* s = new std::unordered_set<RenderTexture*>();
    return *s;
}
}  // namespace

bool RenderTexture::init(int width, int height) {
    if (width <= 0 || height <= 0 || width > image::kMaxSide || height > image::kMaxSide) return false;
    w_ = width;
    h_ = height;
    setAnchorPoint({0.5f, 0.5f});
    live().insert(this);
    recreate();
    return true;
}

RenderTexture::~RenderTexture() {
    live().erase(this);
    Renderer* r = TextureCache::instance().renderer();
    if (r && target_ && r->isValid(target_)) r->destroyTarget(target_);
}

// Makes a new, separate target, so earlier drawing is not carried over. Without a renderer target_
// stays empty, and begin and readPixels then return early.
void RenderTexture::recreate() {
    Renderer* r = TextureCache::instance().renderer();
    target_ = r ? r->createTarget(w_, h_) : TargetId{};
    Texture* t = Texture::fromTarget(r && target_ ? r->targetTexture(target_) : TextureId{}, w_, h_);
    setTexture(t);
}

void RenderTexture::recreateAll() {
    for (RenderTexture* rt : live()) rt->recreate();
}

// A source factor of 770 is replaced by 1 for this draw only, then restored so that blendFunc()
// still reports the caller's setting.
void RenderTexture::draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) {
    const BlendFunc set = blendFunc();
    if (set.src != 770) {
        Sprite::draw(ctx, world, opacity, color);
        return;
    }
    setBlendFunc({1, set.dst});
    Sprite::draw(ctx, world, opacity, color);
    setBlendFunc(set);
}

void RenderTexture::begin() {
    Renderer* r = TextureCache::instance().renderer();
    if (!r || !target_ || open_) return;
    r->beginTarget(target_, std::nullopt);
    open_ = true;
}

void RenderTexture::beginWithClear(Color4F c) {
    Renderer* r = TextureCache::instance().renderer();
    if (!r || !target_ || open_) return;
    r->beginTarget(target_, c);
    open_ = true;
}

void RenderTexture::visitInto(Node* n) {
    Renderer* r = TextureCache::instance().renderer();
    if (!r || !open_ || !n) return;
    RenderContext ctx{r, Rect(0, 0, static_cast<float>(w_), static_cast<float>(h_))};
    // Starts from identity, full opacity and white: this node's own transform and tint do not
    // affect what is drawn into the target.
    n->visit(ctx, Affine::identity(), 255, Color3B::white());
}

void RenderTexture::end() {
    Renderer* r = TextureCache::instance().renderer();
    if (!r || !open_) return;
    r->endTarget();
    open_ = false;
}

void RenderTexture::clear(Color4F c) {
    beginWithClear(c);
    end();
}

bool RenderTexture::readPixels(Image& out) {
    Renderer* r = TextureCache::instance().renderer();
    if (!r || !target_) return false;
    return r->readTarget(target_, out);
}

bool RenderTexture::saveToFile(const std::string& path, image::PngCompression compression) {
    Image img;
    if (!readPixels(img)) {
        ENG_LOGE("render texture: cannot read the pixels for \"%s\"", path.c_str());
        return false;
    }
    return image::savePng(img, path, compression);
}

}  // namespace eng
