// Definitions and initial values of the game's process-wide state.
#include "GameGlobals.h"

// Start values stand twice, here and in resetGameGlobals(), so a changed default or a new variable
// must be entered in both. The design factors store nothing: they follow My_ScreenSize from the
// next call on.
int music = 1;
int effects = 1;
int LanguageID = 13;
int whichHairStyle = 1;
float ScalePixels = 100.0f;
bool isKeyBackAvailabel = false;
bool isFirstTime = false;
bool isMainScreen = false;
bool isMultiLanguagePopupOpen = false;

int Default_Character_Item[kItemCategories] = {};
int Default_DressUp_Item[kItemCategories] = {};

eng::Size My_ScreenSize(0, 0);
bool isIphone5 = false;
bool isIphone6 = false;
int I5_Height = 0;

HairObjectEntry HairObject[kHairObjectCount] = {};

float designFactorX() {
    const float w = My_ScreenSize.width, h = My_ScreenSize.height;
    // The shorter side is measured against 768, the longer against 1024: 1536 x 2048 gives 1536 /
    // 768 = 2. A square size divides by 1024 on both axes, and the initial (0, 0) gives factor 0.
    return w / (w < h ? 768.0f : 1024.0f);
}

float designFactorY() {
    const float w = My_ScreenSize.width, h = My_ScreenSize.height;
    return h / (w > h ? 768.0f : 1024.0f);
}

float designFactorMean() { return (designFactorX() + designFactorY()) / 2; }

void resetGameGlobals() {
    music = 1;
    effects = 1;
    LanguageID = 13;
    whichHairStyle = 1;
    ScalePixels = 100.0f;
    isKeyBackAvailabel = false;
    isFirstTime = false;
    isMainScreen = false;
    isMultiLanguagePopupOpen = false;
    for (int& v : Default_Character_Item) v = 0;
    for (int& v : Default_DressUp_Item) v = 0;
    My_ScreenSize = eng::Size(0, 0);
    isIphone5 = false;
    isIphone6 = false;
    I5_Height = 0;
    for (HairObjectEntry& e : HairObject) e = HairObjectEntry{};
}
