// Play-script events (design coordinates, apps/player/script.h) into a host through the
// view-pixel path, one finger, as the headless player feeds them: the page's test mode and
// the native side of the browser benchmark replay scripts the same way. Shots are the
// user's to take.
#pragma once

#include <string>

#include "AndroidJNI.h"
#include "engine/director.h"
#include "engine/host.h"
#include "script.h"

namespace salon::web {

class HostScriptInput : public salon::player::ScriptRunner::Sink {
public:
    explicit HostScriptInput(eng::Host& host) : host_(host) {}
    void down(float x, float y) override { touch('d', x, y); }
    void move(float x, float y) override { touch('m', x, y); }
    void up(float x, float y) override { touch('u', x, y); }
    void back() override { host_.backKey(); }
    void banner(int n) override { AndroidJNI::ScaleMyView(std::to_string(n)); }

protected:
    eng::Host& host_;

private:
    void touch(char kind, float x, float y) {
        const eng::Vec2 v = eng::Director::instance().designToView({x, y});
        if (kind == 'd') host_.touchDown(1, v.x, v.y);
        if (kind == 'm') host_.touchMove(1, v.x, v.y);
        if (kind == 'u') host_.touchUp(1, v.x, v.y);
    }
};

}  // namespace salon::web
