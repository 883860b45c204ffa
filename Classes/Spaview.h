// The face-spa play scene: a girl's face over a tray of eight tool pages. Tools are
// dragged from the tray over the face (soap, creams and masks painted on through a face
// snapshot, a shower washing them off, towels drying water drops, cucumbers on the eyes,
// a plucker, scissors, a steamer, a cream, a glow applier and a powder) until sixteen
// treatment steps are done; then the finale praises the player and the toolbar's next
// button pulses.
//
// The class is split by concern over four sources:
//   Spaview.cpp           set-up, the face snapshot (reset, clear), shared helpers
//   Spaview_tools.cpp     touches: picking, dragging and returning the tools
//   Spaview_effects.cpp   what a held tool does to the face on each move
//   Spaview_progress.cpp  the per-frame washing, paging, praise, blink, Back key, finale
//
// Node tags carry state: 10 untouched / 20 done for pimples, brow hairs, rub points and
// water drops (a drop with 20 is shown and waits for the towel); the snapshot carries 1
// (no snapshot pending) or 2 (one on show); a cucumber 10 on the left eye, 20 on the
// right one, 0 off the eyes. Nodes that must vanish are parked at far-away points or
// scaled to 0 instead of being removed. Every pimple pop and every burst adds a particle
// system that stays until the scene is replaced (finished systems draw nothing).
//
// Limits: one finger drives the spa; further simultaneous touches are ignored.
#pragma once

#include <array>
#include <vector>

#include "engine/layer.h"
#include "engine/menu.h"
#include "engine/particles.h"
#include "engine/render_texture.h"
#include "engine/sprite.h"

class SettingPanel;
class ParticleSetup;

class Spaview final : public eng::Layer {
public:
    // --- fixed numbers ------------------------------------------------------------------
    static constexpr int kOwnerTag = 50002;  // the toolbar recognises the spa by it
    static constexpr int kPages = 8;
    static constexpr int kTools = 20;  // tool numbers 1..20
    static constexpr int kSteps = 16;
    static constexpr int kPimples = 8;
    static constexpr int kDrops = 15;
    static constexpr int kRubPoints = 41;
    static constexpr int kTowelIcons = 5;
    static constexpr int kShowerIcons = 4;
    static constexpr int kBurstFlags = 6;
    static constexpr int kPraises = 16;

    // Tag values that carry state.
    static constexpr int kTagUntouched = 10;
    static constexpr int kTagDone = 20;
    static constexpr int kDirtPainted = 10;  // its mask was painted over all 41 rub points
    static constexpr int kSnapshotIdle = 1;
    static constexpr int kSnapshotOnShow = 2;
    static constexpr int kCucumberOnLeftEye = 10;
    static constexpr int kCucumberOnRightEye = 20;
    static constexpr int kCucumberOffEyes = 0;

    // The treatment steps (indices of State::stepDone).
    enum Step {
        kStepSoapWashed = 0,
        kStepPurpleCreamWashed = 1,
        kStepIceCreamWashed = 2,
        kStepTowelPage0 = 3,
        kStepTowelPage1 = 4,
        kStepTowelPage2 = 5,
        kStepLeftCucumber = 6,
        kStepRightCucumber = 7,
        kStepTowelPage3 = 8,
        kStepCucumbersWashed = 9,
        kStepPimples = 10,
        kStepEyebrows = 11,
        kStepSteam = 12,
        kStepGlow = 13,
        kStepCream = 14,
        kStepPowder = 15,
    };

    // The sound of each praise (index 1..16) and the delay after which the next praise
    // may start.
    struct Praise {
        const char* sound;
        float rearm;
    };
    static const Praise kPraiseTable[kPraises + 1];  // entry 0 unused

    // Every node that carries state or is moved. Pointers into the layer's child lists
    // (or a page layer's); nullptr only where an asset could not be loaded.
    struct Parts {
        SettingPanel* settings = nullptr;
        ParticleSetup* bursts = nullptr;
        eng::Sprite* background = nullptr;
        eng::Sprite* tray = nullptr;
        std::array<eng::Layer*, kPages> page{};
        eng::ImageButton* prevButton = nullptr;
        eng::Menu* prevMenu = nullptr;
        eng::ImageButton* nextButton = nullptr;
        eng::Menu* nextMenu = nullptr;

        // icon[t] is the tray icon that picks tool t (index 0 unused).
        std::array<eng::Sprite*, kTools + 1> icon{};
        std::vector<eng::Sprite*> decorations;  // icons that never react

        // Dragged nodes.
        eng::Sprite* soapPuff = nullptr;
        eng::Sprite* purpleApplier = nullptr;
        eng::Sprite* iceApplier = nullptr;
        eng::Sprite* steamer = nullptr;
        eng::ParticleSystem* steam = nullptr;
        eng::Sprite* towel = nullptr;
        eng::ParticleSystem* spray = nullptr;
        eng::Sprite* showerHead = nullptr;
        eng::Sprite* showerTarget = nullptr;  // its box is the shower's hit area
        std::array<eng::Sprite*, 2> cucumber{};
        eng::Sprite* plucker = nullptr;
        eng::Sprite* toolTip = nullptr;  // hit area of the plucker and the scissors
        eng::Sprite* scissors = nullptr;
        eng::Sprite* creamTube = nullptr;
        eng::ParticleSystem* creamSparkle = nullptr;
        eng::Sprite* glowApplier = nullptr;
        eng::ParticleSystem* glowDust = nullptr;
        eng::Sprite* powderApplier = nullptr;
        eng::ParticleSystem* powderDust = nullptr;

        // The face.
        eng::Sprite* eyeWhites = nullptr;
        eng::Sprite* eyeballs = nullptr;
        eng::Sprite* character = nullptr;
        eng::Sprite* eyeShadow = nullptr;
        eng::Sprite* eyelashes = nullptr;
        eng::Sprite* closedEyes = nullptr;
        eng::Sprite* headTowel = nullptr;
        std::array<eng::Sprite*, 3> dirt{};
        std::array<eng::Sprite*, 3> mask{};
        eng::Sprite* faceZone = nullptr;  // the shower's target on pages 0-2
        std::array<eng::Sprite*, kPimples> pimple{};
        std::array<eng::Sprite*, kPimples> pimpleMark{};
        std::array<eng::Sprite*, 2> leftBrowHair{};
        std::array<eng::Sprite*, 2> rightBrowHair{};
        std::array<eng::Sprite*, 2> browMark{};  // 0 left, 1 right
        std::array<eng::Sprite*, kDrops> drop{};
        std::array<eng::Sprite*, kRubPoints> rubPoint{};
        eng::Sprite* eraserDot = nullptr;
        eng::RenderTexture* snapshot = nullptr;
        std::vector<eng::ParticleSystem*> pimplePops;  // kept until the scene ends
    };

    // The values that carry the treatment's progress.
    struct State {
        eng::Vec2 touchPoint;
        int currentPage = 0;
        int selectedTool = 0;
        eng::Vec2 brushFrom, brushTo;
        int rubCount = 0;
        int steamRubs = 0, creamRubs = 0, glowRubs = 0, powderRubs = 0;
        int maskApplied = 0;
        int dropsShown = 0;
        int wipedDrops = 0;
        int pluckedPimples = 0;
        int pluckedHairs = 0;
        bool faceSoundBusy = false;
        unsigned showerSound = 0;
        int appreciationReady = 0;
        int appreciationIndex = 0;
        bool completeLatch = false;
        std::array<bool, 2> cucumberPlaced{};
        std::array<bool, 2> cucumberOnEye{};
        std::array<bool, kBurstFlags> burstGiven{};
        std::array<bool, kSteps> stepDone{};
        eng::Rect leftEyeRect, rightEyeRect;
    };

    // A new scene holding one Spaview layer (tag 50002).
    static eng::Scene* scene();
    static Spaview* create() { return eng::create<Spaview>(); }
    bool init() override;

    // --- the face snapshot --------------------------------------------------------------
    // Takes the snapshot before a painting tool starts; only when none is on show.
    void reset();
    // Throws a snapshot and the painted masks away; stops the per-frame update.
    void clear();

    // --- tools ----------------------------------------------------------------------------
    void onTouchesBegan(const std::vector<eng::Touch>& touches) override;
    void onTouchesMoved(const std::vector<eng::Touch>& touches) override;
    void onTouchesEnded(const std::vector<eng::Touch>& touches) override;
    // Returns the held tool to its icon; afterwards no tool is held.
    void TouchEndMethod();
    // The toolbar and both arrows visible again.
    void ShowSetting();
    // A new rubbing sound may start.
    void startFaceSound();

    // --- progression ------------------------------------------------------------------
    // Per frame: the shower washes masks and cucumbers off and wets the face; all sixteen
    // steps schedule the finale.
    void update(float dt) override;
    void Next();
    void Prev();
    void NextEnable();
    void PrevEnable();
    // Says the praise of the current index unless one is playing (then it is dropped).
    void APPRECIATION();
    void startAPPRECIATION();
    void viewComplite();
    void eyeBlink();
    void startKeyBack();
    void onKeyBack() override;

    // --- finishing operations of the timed rubs -------------------------------------------
    void steamDoen();
    void faceCream();
    void faceGlow();
    void facePower();

    // --- inspection (tests, tools) -------------------------------------------------------
    const Parts& parts() const { return p_; }
    const State& state() const { return s_; }
    // The page (0-7) whose tray shows the icon of tool t (1-20); -1 otherwise.
    static int pageOfTool(int tool);

protected:
    Spaview() = default;
    ~Spaview() override;
    ENG_CREATE_FRIEND;

private:
    class FaceSnapshot;

    // Design units to layer points: (x, y) stands for (x·fx, y·fy).
    static eng::Vec2 at(float x, float y);
    static eng::Vec2 offset(eng::Vec2 p, float dx, float dy);

    // Set-up parts (Spaview.cpp).
    void buildTray();
    void buildFace();
    void buildDraggedNodes();

    // Shared helpers (Spaview.cpp).
    void eyesClose();
    void eyesOpen();
    void dropReset(int k);
    void rehomeDrop(int k);  // stops its actions, puts it home with a new bob
    void showDrops();  // each drop fades in over 1 s and gets tag 20
    void lightTowelIcon(int k);  // opaque (pickable) after 1 s
    void burst(float x, float y);        // a step burst at a design point
    void burstAt(eng::Vec2 layerPoint);  // a step burst at a layer point
    void showToolbar();
    void hideToolbar();
    void praise(int index, float delay);
    void rubbingSound(const char* file, float seconds);
    void markStep(int step) { s_.stepDone[static_cast<size_t>(step)] = true; }
    eng::Sprite* towelIcon(int k) const;
    void resetRubPoints();
    // Nodes behind the background (z-order -1) and the snapshot while it is empty are
    // also made invisible: they would only cost fill, never show.
    void raiseMask(int i);       // to z-order 150, shown; the snapshot is drawn over it
    void emptySnapshot();        // cleared to transparent, not drawn
    void resetEyeRect(int which);  // 0 left, 1 right
    void takeCucumbersOff();       // paging: both cucumbers parked, rects back

    // Tools (Spaview_tools.cpp).
    void pick(int tool);
    void placeHeld();
    void returnTool(int tool);
    void backToIcon(eng::Node* node, eng::Sprite* icon);
    void restoreIcon(eng::Sprite* icon);  // scale fx by fy again after 0.5 s
    void parkEffect(eng::ParticleSystem* ps);

    // Effects (Spaview_effects.cpp).
    void applyHeldTool();
    void paint(int tool);
    void towelWipe(int tool);
    void cucumberMove(int k);
    void pluck();
    void snip();
    void timedRub(int tool);
    void snipHair(eng::Sprite* hair, int side);

    // Progression (Spaview_progress.cpp).
    void washPage(int page);
    void washCucumbers();
    void leavePage();  // what Next and Prev both do to the face

    Parts p_;
    State s_;
    FaceSnapshot* faceSnapshot_ = nullptr;  // p_.snapshot
    int touchId_ = -1;  // the finger that drives the spa, -1 when none is down
};
