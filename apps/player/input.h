// The player's input: script commands (design coordinates) and live pointers from the
// window (view pixels) go to the host as touches, and the play is recorded in the script
// format. The script format knows one pointer: of live pointers the recording follows the
// one that went down while no other was (the others still reach the game).
#pragma once

#include <functional>
#include <set>
#include <string>

#include "engine/touch.h"
#include "script.h"

namespace eng {
class Host;
class Renderer;
}  // namespace eng

namespace salon::player {

class Input final : public ScriptRunner::Sink {
public:
    // The pointer id of script commands (the mouse's in the window).
    static constexpr int kScriptPointer = 1;

    // Screenshots go into `shotsDir` ("" = none); `banner` sends the host's banner callback.
    Input(std::string shotsDir, eng::Host& host, std::function<void(int)> banner)
        : shots_(std::move(shotsDir)), host_(host), banner_(std::move(banner)) {}
    ScriptRecorder recorder;

    void down(float x, float y) override { scriptTouch(Kind::TouchBegan, x, y); }
    void move(float x, float y) override { scriptTouch(Kind::TouchMoved, x, y); }
    void up(float x, float y) override { scriptTouch(Kind::TouchEnded, x, y); }
    void back() override;
    void banner(int n) override;
    void shot(const std::string& name) override;

    // Saves a screenshot asked for during this frame, after it was drawn.
    void afterFrame(eng::Renderer& r);
    void saveFrame(eng::Renderer& r, const std::string& path);
    int lostShots() const { return lostShots_; }

    // A live pointer in view pixels of the frame the engine sees, handed to the host as
    // it is. A cancel is not recorded (a script has no cancel; a later down of the same
    // pointer replaces the stale one).
    void viewTouch(const eng::InputEvent& e);

private:
    using Kind = eng::InputEvent::Kind;
    void scriptTouch(Kind kind, float x, float y);
    // Records the event (design coordinates `d`) when it is the followed pointer's.
    void record(Kind kind, int id, eng::Vec2 d);
    std::string shots_;
    eng::Host& host_;
    std::function<void(int)> banner_;
    std::string pendingShot_;
    int lostShots_ = 0;
    std::set<int> down_;    // live pointers down
    int recorded_ = -1;     // the pointer the recording follows, -1 when none
};

}  // namespace salon::player
