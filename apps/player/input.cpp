// The player's input (see input.h).
#include "input.h"

#include <cstdio>

#include "engine/director.h"
#include "engine/host.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace salon::player {

// Passes keys, banner changes and touches on to the host, writing a script line to the recorder
// first. Touches are recorded in design coordinates, so a recording does not depend on the view's
// size. Screenshots are deferred: shot only notes a path, and afterFrame writes the picture once a
// renderer is at hand.
void Input::back() {
    recorder.event("back");
    host_.backKey();
}

void Input::banner(int n) {
    recorder.event("banner " + std::to_string(n));
    if (banner_) banner_(n);
}

void Input::shot(const std::string& name) {
    if (shots_.empty()) return;
    // "title" and "title.png" give the same file. A second request before the next frame replaces
    // the first.
    pendingShot_ = shots_ + "/" + name + (name.size() > 4 && name.substr(name.size() - 4) == ".png" ? "" : ".png");
}

void Input::afterFrame(eng::Renderer& r) {
    if (pendingShot_.empty()) return;
    saveFrame(r, pendingShot_);
    // Cleared after a failure too, so a lost picture is counted but not tried again.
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

void Input::viewTouch(char kind, int id, float px, float py) {
    const eng::Vec2 d = eng::Director::instance().viewToDesign({px, py});
    touch(kind, id, d.x, d.y);
}

void Input::touch(char kind, int id, float x, float y) {
    if (kind == 'd') {
        // Only a finger that lands while no other is down is recorded. If 1 and 2 are down and 1
        // lifts, 2 stays unrecorded, and so does a new 3 until all are up.
        if (down_.empty()) recorded_ = id;
        down_.insert(id);
    }
    // A cancelled touch leaves no line in the recording, though the host is still told.
    if (id == recorded_ && kind != 'c') {
        char line[96];
        std::snprintf(line, sizeof line, "%s %.1f %.1f", kind == 'd' ? "down" : kind == 'm' ? "move" : "up", x, y);
        recorder.event(line);
    }
    // This must follow the recording step, or the "up" line would be lost.
    if (kind == 'u' || kind == 'c') {
        down_.erase(id);
        if (id == recorded_) recorded_ = -1;
    }
    const eng::Vec2 v = eng::Director::instance().designToView({x, y});
    if (kind == 'd') host_.touchDown(id, v.x, v.y);
    if (kind == 'm') host_.touchMove(id, v.x, v.y);
    if (kind == 'u') host_.touchUp(id, v.x, v.y);
    if (kind == 'c') host_.touchCancel(id, v.x, v.y);
}

}  // namespace salon::player
