// Player scripts: parsing, replay frame by frame, and recording.
#include "script.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine/log_quote.h"

namespace salon::player {
namespace {

// Has to match the player's fixed step of 1/60 s: durations in scripts become frame counts with
// it.
constexpr double kFps = 60.0;
// Also keeps frame counts within an int: 86400 s is 5184000 frames.
constexpr double kMaxWait = 24 * 3600.0;  // a script is a play, not a daemon
constexpr float kMaxCoord = 100000.0f;

bool finiteCoord(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoord; }

}  // namespace

// All or nothing: the first bad line clears the commands read so far, so a refused script never
// plays in part. Line numbers in errors count blank and comment lines too.
ParseResult parseScript(const std::string& text) {
    ParseResult r;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        std::istringstream ls(line);
        std::string word;
        if (!(ls >> word) || word[0] == '#') continue;
        Command c{};
        c.line = n;
        auto fail = [&](const char* why) {
            // Quoted for a terminal: the line may hold any bytes.
            r.error = "line " + std::to_string(n) + ": " + why + ": " + eng::logQuote(line);
            r.commands.clear();
        };
        bool good = true;
        if (word == "wait") {
            c.kind = Command::Kind::Wait;
            // A failed read short-circuits the range checks, here and in the branches below.
            good = static_cast<bool>(ls >> c.seconds) && c.seconds >= 0 && c.seconds <= kMaxWait;
        } else if (word == "tap" || word == "down" || word == "move" || word == "up") {
            c.kind = word == "tap"    ? Command::Kind::Tap
                     : word == "down" ? Command::Kind::Down
                     : word == "move" ? Command::Kind::Move
                                      : Command::Kind::Up;
            good = static_cast<bool>(ls >> c.x >> c.y) && finiteCoord(c.x) && finiteCoord(c.y);
        } else if (word == "drag") {
            c.kind = Command::Kind::Drag;
            good = static_cast<bool>(ls >> c.x >> c.y >> c.x2 >> c.y2 >> c.seconds) && finiteCoord(c.x) &&
                   finiteCoord(c.y) && finiteCoord(c.x2) && finiteCoord(c.y2) && c.seconds > 0 &&
                   c.seconds <= kMaxWait;
        } else if (word == "back") {
            c.kind = Command::Kind::Back;
        } else if (word == "banner") {
            c.kind = Command::Kind::Banner;
            good = static_cast<bool>(ls >> c.number);
        } else if (word == "shot") {
            c.kind = Command::Kind::Shot;
            good = static_cast<bool>(ls >> c.name);
            // A bare file name: the shot goes into the --shots folder and nowhere else.
            good = good && c.name.find('/') == std::string::npos && c.name != "." && c.name != "..";
        } else {
            fail("unknown command");
            return r;
        }
        std::string extra;
        // Anything left on the line must be a comment: "tap 10 20 # door" passes, "tap 10 20 30"
        // doesn't. This also catches half-read numbers, as in "banner 12x", where "x" remains.
        if (!good || (ls >> extra && extra[0] != '#')) {
            fail("bad arguments");
            return r;
        }
        r.commands.push_back(c);
    }
    return r;
}

// Work left over from an earlier command comes first: a pending up, then drag moves, then waiting.
// Each of these uses up the whole frame, so a new command is fetched only when none is left.
bool ScriptRunner::frame() {
    if (pendingUp_) {
        sink_.up(upX_, upY_);
        pendingUp_ = false;
        return true;
    }
    if (dragLeft_ > 0) {
        // Runs from 1/dragTotal_ to exactly 1. A 0.5 s drag has 30 steps, so t goes from 1/30 to
        // 30/30; with the down before and the up after it takes 32 frames.
        const float t = static_cast<float>(dragTotal_ - dragLeft_ + 1) / static_cast<float>(dragTotal_);
        const float x = drag_.x + (drag_.x2 - drag_.x) * t, y = drag_.y + (drag_.y2 - drag_.y) * t;
        sink_.move(x, y);
        if (--dragLeft_ == 0) {
            // The up waits for the next frame so that the final move gets a frame of its own.
            pendingUp_ = true;
            upX_ = drag_.x2;
            upY_ = drag_.y2;
        }
        return true;
    }
    if (waitFrames_ > 0) {
        --waitFrames_;
        return true;
    }
    // Instant commands run in the same frame until one takes time.
    while (next_ < commands_.size()) {
        const Command& c = commands_[next_++];
        switch (c.kind) {
            case Command::Kind::Wait:
                // Rounded to the nearest frame: "wait 0.5" is 30 frames, while "wait 0.008" is
                // 0.48 of a frame, becomes 0 and falls through to the next command in this same
                // frame.
                waitFrames_ = static_cast<int>(std::lround(c.seconds * kFps));
                if (waitFrames_ > 0) {
                    // This frame is the first of the wait, so 30 frames leave 29 for later calls.
                    --waitFrames_;
                    return true;
                }
                break;
            case Command::Kind::Tap:
                // Down and up land in different frames, so the game steps once with the finger
                // down.
                sink_.down(c.x, c.y);
                pendingUp_ = true;
                upX_ = c.x;
                upY_ = c.y;
                return true;
            case Command::Kind::Down: sink_.down(c.x, c.y); return true;
            case Command::Kind::Move: sink_.move(c.x, c.y); return true;
            case Command::Kind::Up: sink_.up(c.x, c.y); return true;
            case Command::Kind::Drag:
                sink_.down(c.x, c.y);
                drag_ = c;
                // At least one step, so even the shortest drag sends a move to its end point
                // before the up.
                dragTotal_ = dragLeft_ = std::max(1, static_cast<int>(std::lround(c.seconds * kFps)));
                return true;
            case Command::Kind::Back: sink_.back(); return true;
            // Takes no frame: the next command is issued in this same call.
            case Command::Kind::Banner: sink_.banner(c.number); break;
            case Command::Kind::Shot:
                // The picture is taken after this frame is drawn: later commands wait for
                // the next frame so they cannot change what it shows.
                sink_.shot(c.name);
                return true;
        }
    }
    // Reached only when the list runs out without a command that takes the frame, for example
    // after a final banner; the result is then false.
    return !finished();
}

void ScriptRecorder::event(const std::string& line) {
    // Replaying an event takes its own frame: wait for the frames in between.
    if (frames_ > 1) {
        char buf[64];
        // One frame is left out because the event before used it: a count of 31 writes "wait
        // 0.5000", which replays as 30 frames. Four decimals are off by at most 0.003 of a frame,
        // so rounding restores the count.
        std::snprintf(buf, sizeof buf, "wait %.4f\n", (frames_ - 1) / kFps);
        text_ += buf;
        frames_ = 0;
    }
    text_ += line;
    text_ += '\n';
}

}  // namespace salon::player
