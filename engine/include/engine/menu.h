// Menus of image buttons. A menu claims a touch that begins on one of its enabled,
// visible buttons before any layer sees it; the button's callback runs when the touch
// ends over it. A menu passes its opacity on to its buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/sprite.h"

namespace eng {

class ImageButton;

class Menu : public Node {
public:
    // A menu holding the given buttons (nullptr-terminated lists are not needed).
    static Menu* create(std::vector<ImageButton*> buttons = {}) { return eng::create<Menu>(std::move(buttons)); }
    bool init(std::vector<ImageButton*> buttons);

    void setEnabled(bool on) { enabled_ = on; }  // touch switch of the menu
    bool isEnabled() const { return enabled_; }

    // Hit test: the enabled, visible button whose own content rectangle holds the world
    // point, topmost first; nullptr when none.
    ImageButton* buttonAt(Vec2 world) const;

    void onEnter() override;
    void onExit() override;

protected:
    Menu() = default;
    ~Menu() override;
    ENG_CREATE_FRIEND;

private:
    bool enabled_ = true;
};

class ImageButton : public Sprite {
public:
    using Callback = std::function<void(ImageButton*)>;
    static ImageButton* create(const std::string& normal, const std::string& pressed, Callback cb) {
        return eng::create<ImageButton>(normal, pressed, std::move(cb));
    }
    bool init(const std::string& normal, const std::string& pressed, Callback cb);

    void setNormalImage(const std::string& file);
    void setPressedImage(const std::string& file);
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    void setCallback(Callback cb) { callback_ = std::move(cb); }

    // Input of the menu: press shows the pressed picture, release over it fires.
    void select();
    void unselect();
    void activate();

    // True when the world point lies in the button's own content rectangle.
    bool hit(Vec2 world) const;

protected:
    ImageButton() = default;
    ENG_CREATE_FRIEND;

private:
    RefPtr<Texture> normal_, pressed_;
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

}  // namespace eng
