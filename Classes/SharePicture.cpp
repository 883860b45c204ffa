// The share picture: one capture for both shares.
#include "SharePicture.h"

#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/ref.h"
#include "engine/render_texture.h"

namespace share_picture {

// The steps run in a fixed order: hide, squeeze, draw, restore, and only then write the file. A
// failed write therefore returns false with the owner and the hidden nodes already back as they
// were.
bool capture(eng::Node* owner, float scaleY, std::initializer_list<eng::Node*> hidden) {
    if (!owner) {
        eng::gameLog("share picture: no layer to capture");
        return false;
    }
    eng::RefPtr<eng::RenderTexture> target(eng::RenderTexture::create(kWidth, kHeight));
    if (!target) {
        eng::gameLog("share picture: no render target");
        return false;
    }
    target->setPosition(kWidth / 2.0f, kHeight / 2.0f);

    // Null entries are skipped. List each node once: a second entry would record the false set by
    // the first and, being restored last, leave the node hidden.
    std::vector<std::pair<eng::Node*, bool>> shown;
    for (eng::Node* n : hidden)
        if (n) {
            shown.emplace_back(n, n->isVisible());
            n->setVisible(false);
        }
    const eng::Vec2 anchor = owner->anchorPoint();
    const float ownScaleY = owner->scaleY();
    owner->setScaleY(scaleY);
    target->beginWithClear({0, 0, 0, 0});
    target->visitInto(owner);
    target->end();
    owner->setScaleY(ownScaleY);
    owner->setAnchorPoint(anchor);
    for (const auto& [n, visible] : shown) n->setVisible(visible);

    // The pixels are already in the target, so nothing from here on depends on the owner.
    const std::string path = eng::assets::writablePath(kFile);
    if (!target->saveToFile(path, eng::image::PngCompression::Fast)) {
        eng::gameLog("share picture: \"%s\" could not be written", path.c_str());
        return false;
    }
    return true;
}

}  // namespace share_picture
