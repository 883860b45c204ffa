// The player's input (see input.h).
#include "input.h"

#include <cstdio>

#include "engine/director.h"
#include "engine/host.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace salon::player {

void Input::back() {
    recorder.event("back");
    host_.input(eng::InputEvent::back());
}

void Input::banner(int n) {
    recorder.event("banner " + std::to_string(n));
    if (banner_) banner_(n);
}

// Only notes the path; afterFrame writes the file once the frame is drawn, so a second shot in the
// same frame replaces the first. "a" becomes "a.png", while "a.png" stays as it is.
void Input::shot(const std::string& name) {
    if (shots_.empty()) return;
    pendingShot_ = shots_ + "/" + name + (name.size() > 4 && name.substr(name.size() - 4) == ".png" ? "" : ".png");
}

void Input::afterFrame(eng::Renderer& r) {
    if (pendingShot_.empty()) return;
    saveFrame(r, pendingShot_);
    // Cleared even when the save failed: a lost shot is counted in lostShots_, not tried again.
    pendingShot_.clear();
}

void Input::saveFrame(eng::Renderer& r, const std::string& path) {
    eng::Image img;
    if (r.readFrame(img) && eng::image::savePng(img, path)) {
        std::printf("shot: %s\n", path.c_str());
    } else {
        ENG_LOGE("player: cannot save the screenshot %s", path.c_str());
        ++lostShots_;
    }
}

void Input::viewTouch(const eng::InputEvent& e) {
    record(e.kind, e.id, eng::Director::instance().viewToDesign(e.view));
    host_.input(e);
}

void Input::scriptTouch(Kind kind, float x, float y) {
    record(kind, kScriptPointer, {x, y});
    host_.input(eng::InputEvent::touch(kind, kScriptPointer, eng::Director::instance().designToView({x, y})));
}

// With pointer 1 down and then 2, only 1 is followed; once 1 lifts, nobody is followed until 2 has
// lifted as well and a new down finds down_ empty.
void Input::record(Kind kind, int id, eng::Vec2 d) {
    if (kind == Kind::TouchBegan) {
        if (down_.empty()) recorded_ = id;
        down_.insert(id);
    }
    if (id == recorded_ && kind != Kind::TouchCancelled) {
        const char* word = kind == Kind::TouchBegan ? "down" : kind == Kind::TouchMoved ? "move" : "up";
        char line[96];
        std::snprintf(line, sizeof line, "%s %.1f %.1f", word, d.x, d.y);
        recorder.event(line);
    }
    // Comes after the line is written, because resetting recorded_ earlier would drop the "up"
    // from the recording.
    if (kind == Kind::TouchEnded || kind == Kind::TouchCancelled) {
        down_.erase(id);
        if (id == recorded_) recorded_ = -1;
    }
}

}  // namespace salon::player
