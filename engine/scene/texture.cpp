// Textures of pictures and their cache. Without a renderer that draws (logic tests) only
// the picture's size is read, from the PNG header.
#include "engine/texture.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace eng {
namespace {

// Textures made from pixels outside the cache, so a lost context can upload them again.
std::unordered_set<Texture*>& standalone() {
    static auto* s = new std::unordered_set<Texture*>();
    return *s;
}

Renderer* cacheRenderer() { return TextureCache::instance().renderer(); }

Renderer* drawingRenderer() {
    Renderer* r = cacheRenderer();
    return r && r->drawsPixels() ? r : nullptr;
}

bool allOpaque(const Image& img) {
    for (size_t i = 3; i < img.rgba.size(); i += 4)
        if (img.rgba[i] != 255) return false;
    return true;
}

}  // namespace

void Texture::inspect(const Image& img) {
    opaque_ = allOpaque(img);
    coverage_ = opaque_ ? nullptr : computeCoverage(img);
}

void Texture::settle() const { TextureCache::instance().finish(const_cast<Texture&>(*this)); }

Texture::~Texture() {
    standalone().erase(this);
    Renderer* r = cacheRenderer();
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
    Renderer* r = cacheRenderer();
    auto pixels = std::make_shared<Image>(img);
    pixels->premultiply();
    if (r && ownsId_ && id_ && r->isValid(id_)) r->destroyTexture(id_);
    width_ = img.width;
    height_ = img.height;
    inspect(*pixels);
    u0_ = v0_ = 0;
    u1_ = v1_ = 1;
    ownsId_ = true;
    id_ = r ? r->createTexture(width_, height_, pixels->rgba.data()) : TextureId{};
    pixels_ = std::move(pixels);
    standalone().insert(this);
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

void TextureCache::setRenderer(Renderer* r) {
    if (r == renderer_) return;
    clear();
    renderer_ = r;
}

Texture* TextureCache::get(const std::string& name) {
    auto it = byName_.find(name);
    if (it != byName_.end()) {
        Texture* t = it->second.get();
        // Skipped by prepare() while nobody held it: wanted again now.
        if (t->pending_ && t->refCount() == 1) waiting_.push_back(name);
        return t;
    }
    if (failed_.count(name)) return nullptr;  // told already

    auto* t = new Texture();
    t->name_ = name;
    if (drawingRenderer()) {
        std::optional<std::pair<int, int>> size;
        if (deferred_) size = image::assetHeaderSize(name);
        if (size) {
            // Sized and placed now; the pixels come in prepare() or at the first draw.
            t->width_ = size->first;
            t->height_ = size->second;
            t->fromAsset_ = true;
            t->pending_ = true;
            place(*t);
            waiting_.push_back(name);
        } else {
            // The pixels live on the GPU side only; a lost context decodes them again (from
            // the decoded-picture cache), so a picture is not held twice in memory.
            std::optional<Image> img = image::loadAssetUncached(name);
            if (!img) {
                failed_.insert(name);
                t->release();
                return nullptr;
            }
            t->width_ = img->width;
            t->height_ = img->height;
            t->inspect(*img);
            t->fromAsset_ = true;
            upload(*t, *img);
        }
    } else {
        auto size = image::assetSize(name);
        if (!size) {
            failed_.insert(name);
            t->release();
            return nullptr;
        }
        t->width_ = size->first;
        t->height_ = size->second;
        Renderer* any = cacheRenderer();
        if (any) {
            // A renderer that keeps only bookkeeping still hands out real handles.
            t->id_ = any->createTexture(t->width_, t->height_, nullptr);
        }
    }
    byName_.emplace(name, RefPtr<Texture>(t));
    order_.push_back(name);
    t->release();  // the cache holds the one reference
    return t;
}

void TextureCache::place(Texture& t) {
    // Small pictures share pages, so that consecutive sprites batch into one draw.
    t.shared_ = false;
    t.ownsId_ = true;
    t.id_ = {};
    t.u0_ = t.v0_ = 0;
    t.u1_ = t.v1_ = 1;
    if (t.width_ > kAtlasMaxSide || t.height_ > kAtlasMaxSide) return;
    Renderer* r = cacheRenderer();
    auto spot = packer_.insert(t.width_, t.height_);
    if (!spot) return;
    const AtlasPacker::Options& o = packer_.options();
    while (static_cast<int>(pages_.size()) <= spot->page) {
        TextureId page = r->createTexture(o.pageWidth, o.pageHeight, nullptr);
        if (!page) return;
        pages_.push_back(page);
    }
    const float pw = static_cast<float>(o.pageWidth), ph = static_cast<float>(o.pageHeight);
    t.id_ = pages_[static_cast<size_t>(spot->page)];
    t.shared_ = true;
    t.ownsId_ = false;
    t.pageX_ = spot->x;
    t.pageY_ = spot->y;
    t.u0_ = spot->x / pw;
    t.v0_ = spot->y / ph;
    t.u1_ = (spot->x + t.width_) / pw;
    t.v1_ = (spot->y + t.height_) / ph;
}

void TextureCache::finish(Texture& t) {
    if (!t.pending_) return;
    t.pending_ = false;
    Renderer* r = cacheRenderer();
    if (!r) return;
    std::optional<Image> img = image::loadAssetUncached(t.name_);
    if (img && (img->width != t.width_ || img->height != t.height_)) {
        ENG_LOGW("%s: the picture is %d x %d, its header said %d x %d", t.name_.c_str(), img->width,
                 img->height, t.width_, t.height_);
        img.reset();
    }
    if (!img) {
        // Drawn transparent: its atlas spot is clear, a texture of its own is made clear.
        if (!t.shared_) t.id_ = r->createTexture(t.width_, t.height_, nullptr);
        return;
    }
    t.inspect(*img);
    fill(t, *img);
}

void TextureCache::setDeferred(bool on) {
    deferred_ = on;
    if (on) return;
    for (const std::string& name : order_)
        if (auto it = byName_.find(name); it != byName_.end()) finish(*it->second);
    waiting_.clear();
    tellPrepared();
}

void TextureCache::whenPrepared(std::function<void()> done) {
    onPrepared_ = std::move(done);
    if (waiting_.empty()) tellPrepared();
}

void TextureCache::tellPrepared() {
    if (!onPrepared_) return;
    std::function<void()> done = std::move(onPrepared_);
    onPrepared_ = nullptr;
    done();
}

size_t TextureCache::prepare(double budgetSeconds, size_t budgetBytes) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    bool first = true;
    size_t bytes = 0;
    while (!waiting_.empty()) {
        auto it = byName_.find(waiting_.front());
        if (it == byName_.end() || !it->second->pending_ || it->second->refCount() == 1) {
            waiting_.pop_front();  // gone, drawn already, or held by nobody any more
            continue;
        }
        if (!first && (bytes >= budgetBytes ||
                       std::chrono::duration<double>(Clock::now() - start).count() >= budgetSeconds))
            break;
        waiting_.pop_front();
        Texture& t = *it->second;
        finish(t);
        bytes += size_t(t.width_) * size_t(t.height_) * 4;
        first = false;
    }
    if (waiting_.empty()) tellPrepared();
    return waiting_.size();
}

Texture* TextureCache::getOrMake(const std::string& key, const std::function<Image()>& make) {
    auto it = byName_.find(key);
    if (it != byName_.end()) return it->second.get();
    auto img = std::make_shared<Image>(make());
    if (img->empty()) return nullptr;
    img->premultiply();
    auto* t = new Texture();
    t->name_ = key;
    t->width_ = img->width;
    t->height_ = img->height;
    // As in get(): without a renderer that draws, a picture is only sized (a label's is
    // a blank of its size), so its pixels are not inspected and it counts as drawn.
    if (drawingRenderer()) t->inspect(*img);
    t->pixels_ = img;
    if (cacheRenderer()) upload(*t, *img);
    byName_.emplace(key, RefPtr<Texture>(t));
    order_.push_back(key);
    t->release();
    return t;
}

void TextureCache::upload(Texture& t, const Image& img) {
    place(t);
    fill(t, img);
}

void TextureCache::fill(Texture& t, const Image& img) {
    Renderer* r = cacheRenderer();
    if (t.shared_ && r->updateTexture(t.id_, t.pageX_, t.pageY_, img.width, img.height, img.rgba.data())) return;
    t.shared_ = false;
    t.ownsId_ = true;
    t.u0_ = t.v0_ = 0;
    t.u1_ = t.v1_ = 1;
    t.id_ = r->createTexture(img.width, img.height, img.rgba.data());
}

void TextureCache::removeUnused() {
    // Pictures of their own go; atlas pictures keep their place (pages are not repacked).
    for (auto it = byName_.begin(); it != byName_.end();) {
        if (it->second->refCount() == 1 && !it->second->shared()) {
            order_.erase(std::remove(order_.begin(), order_.end(), it->first), order_.end());
            it = byName_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::trim(size_t budgetBytes) {
    Renderer* r = cacheRenderer();
    if (!r || r->textureBytes() <= budgetBytes) return;
    removeUnused();
    image::trimCache();
}

void TextureCache::clear() {
    failed_.clear();
    waiting_.clear();
    onPrepared_ = nullptr;
    // A pending picture that outlives the cache draws nothing: its place is gone.
    for (auto& [name, tex] : byName_) tex->pending_ = false;
    byName_.clear();
    order_.clear();
    Renderer* r = cacheRenderer();
    for (TextureId page : pages_)
        if (r && r->isValid(page)) r->destroyTexture(page);
    pages_.clear();
    packer_.clear();
}

void TextureCache::reloadAll() {
    Renderer* r = cacheRenderer();
    if (!r) return;
    // The old pages died with the context: pack everything again in load order.
    pages_.clear();
    packer_.clear();
    for (Texture* t : standalone())
        if (t->pixels_ && t->ownsId_) t->id_ = r->createTexture(t->width_, t->height_, t->pixels_->rgba.data());
    for (const std::string& name : order_) {
        auto it = byName_.find(name);
        if (it == byName_.end()) continue;
        Texture& tex = *it->second;
        if (tex.pending_) {
            place(tex);  // still waiting: only its place is made again
        } else if (tex.pixels_) {
            upload(tex, *tex.pixels_);
        } else if (tex.fromAsset_ && r->drawsPixels()) {
            if (std::optional<Image> img = image::loadAssetUncached(name))
                upload(tex, *img);
            else
                tex.id_ = r->createTexture(tex.width_, tex.height_, nullptr);
        } else {
            tex.id_ = r->createTexture(tex.width_, tex.height_, nullptr);
        }
    }
}

}  // namespace eng
