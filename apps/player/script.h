// Player scripts: one command a line, in design coordinates (origin lower-left):
//   wait S | tap X Y | down X Y | move X Y | up X Y | drag X1 Y1 X2 Y2 S | back |
//   banner N | shot NAME
// Blank lines and lines starting with '#' are ignored. The same format is written by
// --record from a live play, so any play can be replayed exactly.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace salon::player {

struct Command {
    enum class Kind { Wait, Tap, Down, Move, Up, Drag, Back, Banner, Shot } kind;
    float x = 0, y = 0, x2 = 0, y2 = 0;
    double seconds = 0;
    int number = 0;
    std::string name;
    int line = 0;
};

struct ParseResult {
    std::vector<Command> commands;
    std::string error;  // "line N: ..." when the script is refused
    bool ok() const { return error.empty(); }
};

ParseResult parseScript(const std::string& text);

// Turns a script into per-frame input: call `frame()` once per frame; it issues the
// events of this frame through the callbacks and returns false when the script ended.
class ScriptRunner {
public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void down(float x, float y) = 0;
        virtual void move(float x, float y) = 0;
        virtual void up(float x, float y) = 0;
        virtual void back() = 0;
        virtual void banner(int n) = 0;
        virtual void shot(const std::string& name) = 0;
    };

    ScriptRunner(std::vector<Command> commands, Sink& sink) : commands_(std::move(commands)), sink_(sink) {}
    bool frame();
    bool finished() const { return next_ >= commands_.size() && waitFrames_ == 0 && dragLeft_ == 0; }

private:
    std::vector<Command> commands_;
    Sink& sink_;
    size_t next_ = 0;
    int waitFrames_ = 0;
    int dragLeft_ = 0, dragTotal_ = 0;
    Command drag_{};
    bool pendingUp_ = false;
    float upX_ = 0, upY_ = 0;
};

// Writes a live play in the script format, with waits measured in frames.
class ScriptRecorder {
public:
    void frame() { ++frames_; }
    void event(const std::string& line);
    const std::string& text() const { return text_; }

private:
    std::string text_;
    long frames_ = 0;
};

}  // namespace salon::player
