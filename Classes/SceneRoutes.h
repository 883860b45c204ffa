// The roads between screens. Screens ask here for the scene to go to instead of naming
// each other's classes, so each screen's files stand alone; a road whose screen is not
// built yet gives nullptr (with a log line), which replaceScene ignores.
#pragma once

namespace eng {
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

}  // namespace routes
