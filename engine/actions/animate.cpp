// Sprite-frame animation: frame i is on show from i * delay to (i + 1) * delay; the
// picture is replaced only when the frame changes, and the last one stays.
#include <algorithm>
#include <cmath>

#include "engine/actions.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/texture.h"

namespace eng {

bool Animate::init(std::vector<std::string> frames, float delay) {
    if (frames.empty()) {
        ENG_LOGE("action: animation without frames");
        return false;
    }
    for (std::string& f : frames) frames_.push_back({std::move(f), nullptr});
    setSpan(static_cast<double>(delay > 0 ? delay : 0) * static_cast<double>(frames_.size()));
    return true;
}

bool Animate::init(std::vector<Texture*> frames, float delay) {
    if (frames.empty()) {
        ENG_LOGE("action: animation without frames");
        return false;
    }
    for (Texture* t : frames) frames_.push_back({std::string(), RefPtr<Texture>(t)});
    setSpan(static_cast<double>(delay > 0 ? delay : 0) * static_cast<double>(frames_.size()));
    return true;
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    sprite_ = dynamic_cast<Sprite*>(target);
    if (!sprite_) ENG_LOGW("action: animation run on a node that is not a sprite; it only waits");
    shown_ = -1;
}

void Animate::update(float t) {
    if (!sprite_) return;
    const int n = static_cast<int>(frames_.size());
    // A hair of slack so that a frame boundary reached in float steps shows the new frame.
    int i = static_cast<int>(std::floor(t * static_cast<float>(n) + 1e-4f));
    i = std::clamp(i, 0, n - 1);
    if (i == shown_) return;
    shown_ = i;
    const Frame& f = frames_[static_cast<size_t>(i)];
    if (f.texture)
        sprite_->setTexture(f.texture.get());
    else if (!f.name.empty())
        sprite_->setTexture(f.name);
    else
        sprite_->setTexture(static_cast<Texture*>(nullptr));
}

}  // namespace eng
