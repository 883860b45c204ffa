// The game's process-wide state: plain globals shared by every screen, with the names the
// screens use. They are not saved (every process starts from the initial values); what
// must survive a restart lives in the persistent settings under the keys listed below.
// One thread reads and writes them all; there are no accessors and no locks.
#pragma once

#include <cstdint>

#include "engine/geometry.h"

// --- process-wide variables ---------------------------------------------------------------
extern int music;                      // background music on (1) or off (0); initially 1
extern int effects;                    // sound effects and voice on (1) or off (0); initially 1
extern int LanguageID;                 // current language id, 0..54; initially 13 (English)
extern int whichHairStyle;             // hair style on show, 1..3; initially 1
extern float ScalePixels;              // last banner room from the host plus one; initially 100
extern bool isKeyBackAvailabel;        // the activity scene takes its Back key and share action
extern bool isFirstTime;               // the title screen showed its promotion popup already
extern bool isMainScreen;              // the title screen is the current screen
extern bool isMultiLanguagePopupOpen;  // the language chooser is on screen

constexpr int kItemCategories = 20;
extern int Default_Character_Item[kItemCategories];  // chosen makeup item per category, 0 = default
extern int Default_DressUp_Item[kItemCategories];    // chosen dress-up item per category, 0 = default

extern eng::Size My_ScreenSize;  // the design size: (0, 0) until launch, then (768, 1024)
extern bool isIphone5;           // tall-phone screen profile
extern bool isIphone6;           // larger tall-phone screen profile
extern int I5_Height;            // 44 on the tall portrait profiles, else 0

// One stroke of the hair styling scene's table.
struct HairObjectEntry {
    eng::Vec2 position;        // arrow centre in layer coordinates; (10000, 10000) ends a list
    bool changesHair = false;  // finishing this stroke advances the hair picture
    float angle = 0;           // rotation of arrow and comb, degrees clockwise
};
static_assert(sizeof(bool) == 1, "the stroke flag is one byte");
constexpr int kHairObjectCount = 50;
extern HairObjectEntry HairObject[kHairObjectCount];

// --- design factors -----------------------------------------------------------------------
// With (W, H) = My_ScreenSize: fx = W / (W < H ? 768 : 1024), fy = H / (W > H ? 768 : 1024),
// fm = (fx + fy) / 2. Computed from the current value at every call.
float designFactorX();
float designFactorY();
float designFactorMean();

// --- persistent settings keys ----------------------------------------------------------------
namespace settings_key {
constexpr const char* IsLocalAppLanguage = "IsLocalAppLanguage";        // bool: picked in the game
constexpr const char* MyMultiLanguageID = "MyMultiLanguageID";          // int: the picked id
constexpr const char* Scale_Ratio = "Scale_Ratio";                      // float: last vertical scale
constexpr const char* Ad_Gravity_Bottom = "Ad_Gravity_Bottom";          // bool: banner at the bottom
constexpr const char* isAdColonyAdAvailable = "isAdColonyAdAvailable";  // bool: rewarded video ready
}  // namespace settings_key

// Puts every variable back to its initial value (what a new process starts with; tests).
void resetGameGlobals();
