// The roads between screens. Screens ask here for the scene to go to instead of naming
// each other's classes, so each screen's files stand alone; a road whose screen is not
// built yet gives nullptr (with a log line), which replaceScene ignores.
//
// A screen is built only when its files are in (eng::AssetGroups): a Road leaves at once
// where every file is on the device, and otherwise keeps the current screen running until
// the screen's groups have come in. While the texture cache defers pictures (the browser),
// a screen shown without a fade (the title) waits in the same way until its pictures are
// read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace eng {
class AssetGroups;
class Scene;
}

namespace routes {

eng::Scene* titleScreen();         // Main_Screen
eng::Scene* activitySelection();   // Level_Screen
eng::Scene* hairStyleSelection();  // HairLevelScreen
eng::Scene* hairStyling();         // HairSpaView
eng::Scene* faceSpa();             // Spaview
eng::Scene* makeup();              // MakeUpView
eng::Scene* dressUp();             // DressupView

// Wraps `next` in a round fade of `seconds`; nullptr when `next` is nullptr.
eng::Scene* fade(float seconds, eng::Scene* next);

// A road to a screen whose files are not in yet gives nullptr, and the screen that asked
// plays on: once they are in, the scene changes as asked (through the fade given with
// the road), unless the game has moved to another scene meanwhile. Asking for another
// road replaces the wait. True while a change waits.
bool waitingForFiles();

// The screens by the names of the pack's groups manifest.
namespace screens {
constexpr const char* kSelection = "selection";
constexpr const char* kHairStyles = "hair-styles";
constexpr const char* kHairStyling = "hair-styling";
constexpr const char* kFaceSpa = "face-spa";
constexpr const char* kMakeup = "makeup";
constexpr const char* kDressUp = "dress-up";
}  // namespace screens

// Asks for the files of `screen` ahead of everything asked before (nothing when they are in).
void prepare(const std::string& screen);

// One way out of a screen that waits, when it must, for the files of the next one.
class Road {
public:
    Road() = default;
    ~Road();  // cancel()
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // Calls `go` now and returns true when every file of `screen` is in. Otherwise asks for
    // them first, returns false and calls `go` once when they have come in; a failed
    // group keeps it waiting (the host tries again). A new take replaces the wait.
    bool take(const std::string& screen, std::function<void()> go);
    // No more waiting; `go` is not called.
    void cancel();
    bool waiting() const { return listenId_ != 0; }
    const std::string& screen() const { return screen_; }

private:
    eng::AssetGroups* groups_ = nullptr;
    uint64_t generation_ = 0;  // of groups_: a road may outlive the service
    int listenId_ = 0;
    std::string screen_;
    std::function<void()> go_;
};

}  // namespace routes
