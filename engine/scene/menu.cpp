// Menus of image buttons: hit testing and the press / release cycle.
#include "engine/menu.h"

#include "engine/director.h"

namespace eng {

bool Menu::init(std::vector<ImageButton*> buttons) {
    setIgnoreAnchorForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::instance().designSize());
    setCascadeOpacity(true);
    for (ImageButton* b : buttons) addChild(b);
    return true;
}

Menu::~Menu() { Director::instance().unregisterMenu(this); }

void Menu::onEnter() {
    Node::onEnter();
    Director::instance().registerMenu(this);
}

void Menu::onExit() {
    Director::instance().unregisterMenu(this);
    Node::onExit();
}

// Finds the button under a world point, or null. A disabled or stopped menu gives none, nor does
// one with itself or an ancestor hidden. Children are tried from last to first, so where two
// buttons overlap the later one in the list wins.
ImageButton* Menu::buttonAt(Vec2 world) const {
    if (!enabled_ || !isRunning()) return nullptr;
    for (const Node* n = this; n; n = n->parent())
        if (!n->isVisible()) return nullptr;
    const auto& kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* b = dynamic_cast<ImageButton*>(*it);
        if (b && b->isVisible() && b->isEnabled() && b->hit(world)) return b;
    }
    return nullptr;
}

bool ImageButton::init(const std::string& normal, const std::string& pressed, Callback cb) {
    if (!Sprite::init(normal)) return false;
    // Must come before setPressedImage, which falls back to normal_ when the pressed name is
    // empty.
    normal_ = texture_;
    setPressedImage(pressed);
    callback_ = std::move(cb);
    return true;
}

void ImageButton::setNormalImage(const std::string& file) {
    normal_ = TextureCache::instance().get(file);
    // While the button is held, the new picture is only stored; unselect shows it.
    if (!selected_) setTexture(normal_.get());  // a new normal picture sets the box
}

void ImageButton::setPressedImage(const std::string& file) {
    pressed_ = file.empty() ? normal_ : RefPtr<Texture>(TextureCache::instance().get(file));
    if (selected_) setTexture(pressed_.get());
}

// The pressed picture is shown in the normal picture's box: pressing does not move or
// resize the button.
void ImageButton::select() {
    selected_ = true;
    // Setting a texture can change the content size, so the box is saved first and put back after.
    const Size keep = contentSize();
    if (pressed_) setTexture(pressed_.get());
    setContentSize(keep);
}

void ImageButton::unselect() {
    selected_ = false;
    const Size keep = contentSize();
    if (normal_) setTexture(normal_.get());
    setContentSize(keep);
}

void ImageButton::activate() {
    if (!enabled_ || !callback_) return;
    RefPtr<ImageButton> keep(this);  // the callback may remove the button
    // Calling a copy keeps the running function alive even if callback_ is replaced during the
    // call.
    Callback cb = callback_;
    cb(this);
}

// Takes the point back into the button's own space, so scale and rotation need no special case.
// With scale 2 and origin (100, 50), world point (150, 70) becomes (25, 10), which is inside a 40
// by 20 button.
bool ImageButton::hit(Vec2 world) const {
    const Size s = contentSize();
    const Affine toWorld = nodeToWorldTransform();
    // A zero determinant has no inverse, so this test must precede the inverse call.
    if (toWorld.a * toWorld.d - toWorld.b * toWorld.c == 0) return false;  // scaled to nothing
    const Vec2 local = toWorld.inverse().apply(world);
    return Rect(0, 0, s.width, s.height).containsPoint(local);
}

}  // namespace eng
