// The share picture "Image_Save.png": an activity layer drawn into a 768 x 1024 target
// (fixed, whatever the frame) and written to the writable directory for the host's share
// sheet. Both shares use it: the toolbar's (SettingPanel) and the dress-up scene's own
// Share button (DressupView).
//
// The capture changes nothing on screen: the owner's vertical scale is the capture's own
// only while it is drawn, then the owner has the scale and anchor it had before; the
// banner-room squeeze lives on the running scene (demoClass::ScaleMyView_Global), which
// the capture neither draws nor touches.
#pragma once

#include <initializer_list>

namespace eng {
class Node;
}

namespace share_picture {

constexpr int kWidth = 768;
constexpr int kHeight = 1024;
constexpr const char* kFile = "Image_Save.png";

// Draws `owner` and its subtree into a kWidth x kHeight target placed at (384, 512),
// with the owner at vertical scale `scaleY` (about its own anchor) and the nodes of
// `hidden` invisible; then gives the owner its scale and anchor and each hidden node its
// visibility back, exactly as they were. The picture is written upright with alpha,
// atomically, as kFile in the writable directory, with the fast PNG compression (a
// bigger file, several times quicker to write: the player waits for the share sheet).
// False, with one log line, when there is no owner, no target, or the write failed.
bool capture(eng::Node* owner, float scaleY, std::initializer_list<eng::Node*> hidden = {});

}  // namespace share_picture
