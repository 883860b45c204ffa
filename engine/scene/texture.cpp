// Textures of pictures and their cache. Without a renderer that draws (logic tests) only
// the picture's size is read, from the PNG header.
#include "engine/texture.h"

#include "engine/director.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace eng {
namespace {

Renderer* drawingRenderer() {
    Renderer* r = Director::instance().renderer();
    return r && r->drawsPixels() ? r : nullptr;
}

bool allOpaque(const Image& img) {
    for (size_t i = 3; i < img.rgba.size(); i += 4)
        if (img.rgba[i] != 255) return false;
    return true;
}

}  // namespace

Texture::~Texture() {
    Renderer* r = Director::instance().renderer();
    if (r && ownsId_ && id_ && r->isValid(id_)) r->destroyTexture(id_);
}

Texture* Texture::fromImage(const Image& img, const std::string& name) {
    auto* t = new Texture();
    t->name_ = name;
    t->setImage(img);
    t->autorelease();
    return t;
}

void Texture::setImage(const Image& img) {
    Renderer* r = Director::instance().renderer();
    auto pixels = std::make_shared<Image>(img);
    pixels->premultiply();
    if (r && ownsId_ && id_ && r->isValid(id_)) r->destroyTexture(id_);
    width_ = img.width;
    height_ = img.height;
    opaque_ = allOpaque(*pixels);
    u0_ = v0_ = 0;
    u1_ = v1_ = 1;
    ownsId_ = true;
    id_ = r ? r->createTexture(width_, height_, pixels->rgba.data()) : TextureId{};
    pixels_ = std::move(pixels);
}

Texture* Texture::fromTarget(TextureId id, int w, int h) {
    auto* t = new Texture();
    t->id_ = id;
    t->width_ = w;
    t->height_ = h;
    t->ownsId_ = false;  // the render target owns it
    t->autorelease();
    return t;
}

TextureCache& TextureCache::instance() {
    static TextureCache* c = new TextureCache();
    return *c;
}

Texture* TextureCache::get(const std::string& name) {
    auto it = byName_.find(name);
    if (it != byName_.end()) return it->second.get();

    auto* t = new Texture();
    t->name_ = name;
    if (Renderer* r = drawingRenderer()) {
        std::shared_ptr<const Image> img = image::loadAsset(name);
        if (!img) {
            t->release();
            return nullptr;
        }
        t->width_ = img->width;
        t->height_ = img->height;
        t->opaque_ = allOpaque(*img);
        t->id_ = r->createTexture(img->width, img->height, img->rgba.data());
        t->pixels_ = std::move(img);
    } else {
        auto size = image::assetSize(name);
        if (!size) {
            t->release();
            return nullptr;
        }
        t->width_ = size->first;
        t->height_ = size->second;
        Renderer* any = Director::instance().renderer();
        if (any) {
            // A renderer that keeps only bookkeeping still hands out real handles.
            t->id_ = any->createTexture(t->width_, t->height_, nullptr);
        }
    }
    byName_.emplace(name, RefPtr<Texture>(t));
    t->release();  // the cache holds the one reference
    return t;
}

void TextureCache::removeUnused() {
    for (auto it = byName_.begin(); it != byName_.end();) {
        if (it->second->refCount() == 1)
            it = byName_.erase(it);
        else
            ++it;
    }
}

void TextureCache::clear() { byName_.clear(); }

void TextureCache::reloadAll() {
    Renderer* r = Director::instance().renderer();
    if (!r) return;
    for (auto& [name, tex] : byName_) {
        const uint8_t* px = tex->pixels_ ? tex->pixels_->rgba.data() : nullptr;
        tex->id_ = r->createTexture(tex->width_, tex->height_, px);
    }
}

}  // namespace eng
