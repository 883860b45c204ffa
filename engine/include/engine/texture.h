// Textures of pictures: uploaded once per name, shared by every sprite that shows the
// picture. Small pictures share atlas pages so consecutive sprites batch. After a lost
// context every texture is uploaded again in place, so sprites keep their Texture.
//
// Deferred pictures (TextureCache::setDeferred): a picture asked for is at first only
// sized (from its file's header) and given its place; its pixels are decoded, inspected
// and uploaded a few milliseconds per frame (TextureCache::prepare), or at once when
// something needs them first: its id, opacity or coverage, which every draw reads. A
// scene built at the start of a fade is thus ready by the fade's midpoint without one
// frame that decodes all of its pictures.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/atlas_packer.h"
#include "engine/coverage.h"
#include "engine/geometry.h"
#include "engine/ref.h"
#include "engine/renderer.h"

namespace eng {

struct Image;

class Texture final : public Ref {
public:
    // Size of the picture in pixels (= points at scale 1).
    Size size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    int width() const { return width_; }
    int height() const { return height_; }
    TextureId id() const {
        if (pending_) settle();
        return id_;
    }
    // Texture coordinates of the picture inside its page: u0,v0 = top-left.
    float u0() const { return u0_; }
    float v0() const { return v0_; }
    float u1() const { return u1_; }
    float v1() const { return v1_; }
    bool opaque() const {  // every pixel has alpha 255
        if (pending_) settle();
        return opaque_;
    }
    // Where a large picture has visible pixels (see coverage.h); null when it is drawn
    // whole: small or nearly full pictures, render targets, pictures only sized.
    const Coverage* coverage() const {
        if (pending_) settle();
        return coverage_.get();
    }
    // False while a deferred picture's pixels wait (its size and place are known).
    bool prepared() const { return !pending_; }
    bool shared() const { return shared_; }  // lives in an atlas page
    const std::string& name() const { return name_; }

    // A texture of its own from pixels (labels, generated pictures). Premultiplied RGBA.
    static Texture* fromImage(const Image& img, const std::string& name = {});
    // Replaces the pixels (same or new size).
    void setImage(const Image& img);
    // A texture that shows a render target's texture (see RenderTexture).
    static Texture* fromTarget(TextureId id, int w, int h);

private:
    Texture() = default;
    ~Texture() override;
    friend class TextureCache;

    std::string name_;
    TextureId id_;
    int width_ = 0, height_ = 0;
    float u0_ = 0, v0_ = 0, u1_ = 1, v1_ = 1;
    bool opaque_ = false;
    bool shared_ = false;
    bool ownsId_ = true;
    bool fromAsset_ = false;  // its pixels can be read again from the asset
    bool pending_ = false;    // deferred: sized and placed, pixels not read yet
    int pageX_ = 0, pageY_ = 0;  // its place in its atlas page (shared)
    std::shared_ptr<const Image> pixels_;  // kept for re-upload after a lost context
    std::shared_ptr<const Coverage> coverage_;
    // Reads what drawing needs to know of the pixels: opaque, coverage.
    void inspect(const Image& img);
    // Prepares a pending picture now (the cache's finish).
    void settle() const;
};

class TextureCache {
public:
    static TextureCache& instance();

    // The renderer textures and render targets are made on: the host's (eng::Host sets it
    // with the Director's). Textures belong to the renderer that made them, so a change
    // first clears the cache through the old one, which must still be alive.
    void setRenderer(Renderer* r);
    Renderer* renderer() const { return renderer_; }

    // The texture of an asset picture; nullptr when missing or broken, with one log line
    // the first time: the name is remembered as failed until clear() (the end of a run),
    // so a screen built again and again does not load and report it again.
    Texture* get(const std::string& name);
    bool has(const std::string& name) const { return byName_.count(name) != 0; }
    // A texture made from pixels, kept under `key` (labels key it by font, size and
    // text), so the same text drawn again reuses it; small ones join the atlas pages.
    // `make` gives premultiplied pixels and runs only on the first request.
    Texture* getOrMake(const std::string& key, const std::function<Image()>& make);

    // Drops textures no sprite uses any more (pictures in atlas pages keep their place).
    void removeUnused();
    // After a scene change: when the textures take more than `budgetBytes`, drops the
    // unused ones and the decoded pictures behind them, so a long visit stays bounded
    // while screens that come back soon (the menus) usually still find theirs.
    void trim(size_t budgetBytes);
    static constexpr size_t kTextureBudget = size_t{64} << 20;
    void clear();  // also forgets the pictures that failed
    // Uploads every texture again after the renderer's contextLost(): the cache's
    // pictures and every texture made from pixels (labels, generated pictures).
    void reloadAll();
    size_t size() const { return byName_.size(); }
    // Pictures up to this side join shared atlas pages.
    static constexpr int kAtlasMaxSide = 256;
    size_t atlasPages() const { return pages_.size(); }

    // Deferred pictures (see the top of this file). Off by default, and everywhere frames
    // must stay as they are (tests, shots, the native players): the browser's real frame
    // loop turns it on. Turning it off prepares every picture still waiting.
    void setDeferred(bool on);
    bool deferred() const { return deferred_; }
    // Prepares waiting pictures in the order they were asked for: at least one, then more
    // while less than `budgetSeconds` have gone and fewer than `budgetBytes` of pixels were
    // uploaded (checked before each picture, so a call overruns by one picture at most:
    // the bytes bound what the GPU side copies in one frame). A waiting picture no sprite
    // holds any more is skipped and stays unread (its place kept; asked for again, it is
    // read then). Returns how many still wait.
    size_t prepare(double budgetSeconds, size_t budgetBytes = SIZE_MAX);
    size_t waiting() const { return waiting_.size(); }
    // Calls `done` once no picture waits (from prepare() or setDeferred(false); at once
    // when none waits). A new call replaces one that has not run; clear() drops it.
    void whenPrepared(std::function<void()> done);

private:
    friend class Texture;
    // Decodes, inspects and uploads a pending picture into the place it was given. A
    // picture that no longer decodes stays transparent, reported once.
    void finish(Texture& t);
    // Gives a picture of `t`'s size its place: a spot in an atlas page (small pictures)
    // or a texture of its own, made when its pixels come (finish).
    void place(Texture& t);
    // Puts a decoded picture of `t`'s size into its place: its atlas spot, else (no spot,
    // or the page refused it) a texture of its own.
    void fill(Texture& t, const Image& img);
    // place() then fill(): a picture read at once.
    void upload(Texture& t, const Image& img);
    std::unordered_map<std::string, RefPtr<Texture>> byName_;
    std::vector<std::string> order_;  // load order, so a reload packs the pages the same way
    std::unordered_set<std::string> failed_;  // pictures that were missing or broken
    // 1024 x 1024 pages (4 MB each): the game's small pictures fill a few of them.
    AtlasPacker packer_{AtlasPacker::Options{1024, 1024, 2, kAtlasMaxSide, 16}};
    std::vector<TextureId> pages_;
    Renderer* renderer_ = nullptr;
    bool deferred_ = false;
    std::deque<std::string> waiting_;  // pending pictures, in the order asked for
    std::function<void()> onPrepared_;
    void tellPrepared();
};

}  // namespace eng
