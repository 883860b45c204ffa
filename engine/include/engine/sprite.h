// Sprite: a node that shows a picture. Anchor (0.5, 0.5); content size = picture size.
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/texture.h"

namespace eng {

class Sprite : public Node {
public:
    // A sprite of an asset picture. A missing picture gives an empty sprite (size 0) and
    // a log line, so a screen still builds.
    static Sprite* create(const std::string& file) { return eng::create<Sprite>(file); }
    static Sprite* createWithTexture(Texture* tex) { return eng::create<Sprite>(tex); }
    static Sprite* createEmpty() { return eng::create<Sprite>(static_cast<Texture*>(nullptr)); }
    bool init(const std::string& file);
    bool init(Texture* tex);

    // Replaces the picture; anchor and position stay, content size follows the picture.
    void setTexture(const std::string& file);
    void setTexture(Texture* tex);
    Texture* texture() const { return texture_.get(); }
    const std::string& textureName() const;

    // Mirrors the picture inside its box.
    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    void draw(RenderContext& ctx, const Affine& world, uint8_t opacity, Color3B color) override;

protected:
    Sprite() = default;
    ENG_CREATE_FRIEND;

    // Appends the quad of this sprite (the picture over the content rectangle).
    void makeQuad(Quad& q, const Affine& world, uint8_t opacity, Color3B color) const;
    // Draws only the boxes of the picture that hold visible pixels, in the colour of
    // `whole` (the quad of the whole picture).
    void drawCovered(RenderContext& ctx, const Affine& world, const Coverage& cov, BlendFunc blend,
                     const Quad& whole) const;

    RefPtr<Texture> texture_;
    bool flipX_ = false, flipY_ = false;
};

// Fills a quad's colours with a premultiplied tint.
void setQuadColor(Quad& q, Color3B c, uint8_t opacity);
// True when a quad lies entirely outside `view`.
bool quadOutside(const Quad& q, const Rect& view);

}  // namespace eng
