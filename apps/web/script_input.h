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
    void down(float x, float y) override { touch(eng::InputEvent::Kind::TouchBegan, x, y); }
    void move(float x, float y) override { touch(eng::InputEvent::Kind::TouchMoved, x, y); }
    void up(float x, float y) override { touch(eng::InputEvent::Kind::TouchEnded, x, y); }
    void back() override { host_.input(eng::InputEvent::back()); }
    void banner(int n) override { AndroidJNI::ScaleMyView(std::to_string(n)); }

protected:
    eng::Host& host_;

private:
    void touch(eng::InputEvent::Kind kind, float x, float y) {
        host_.input(eng::InputEvent::touch(kind, 1, eng::Director::instance().designToView({x, y})));
    }
};

}  // namespace salon::web
