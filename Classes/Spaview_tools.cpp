// The spa's touch shell: a touch that begins on a tool icon of the shown page picks the
// tool up, the tool and its companions follow the finger, and at the lift (or when the
// tool's step finishes) TouchEndMethod flies the tool back to its icon. The effect of a
// held tool on the face runs inside the move handling (Spaview_effects.cpp).
#include "GameGlobals.h"
#include "GameHelpers.h"
#include "Spaview.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"

namespace {

// Turns the touches of one finger into picking up, dragging and putting back spa tools.
// onTouchesBegan finds the icon under the finger, and pick() hides it and brings in the matching
// tool sprite. Each move then runs placeHeld and applyHeldTool, and TouchEndMethod sends the tool
// back and clears s_.selectedTool. pick, placeHeld and returnTool all switch on the tool number,
// so whatever a case brings out in the first must be put away in the last. Tool sprites and
// effects that are put away wait at kPark1, far off the screen.
constexpr eng::Vec2 kPark1{10000, 10000};

// Tools whose icon must be fully opaque to be picked: the soap (dimmed after its
// painting) and the towels (dimmed until the face is wet).
bool needsFullOpacity(int tool) {
    switch (tool) {
        case 1: case 2: case 5: case 8: case 12: case 17: return true;
        default: return false;
    }
}

}  // namespace

// --- touches ------------------------------------------------------------------------------

void Spaview::onTouchesBegan(const std::vector<eng::Touch>& touches) {
    if (touches.empty() || touchId_ != -1) return;  // one finger drives the spa
    // Until onTouchesEnded sets this back to -1, events whose front touch has another id are
    // ignored.
    touchId_ = touches.front().id;
    s_.touchPoint = convertToNodeSpace(touches.front().location);
    // Restart the update, which clear() may have stopped.
    unscheduleUpdate();
    scheduleUpdate();

    // A touch inside the boxes of both cucumber icons takes only one cucumber. Tool 10 wins
    // because the loop tests it before 11.
    bool leftCucumberTaken = false;
    for (int tool = 1; tool <= kTools; ++tool) {
        if (pageOfTool(tool) != s_.currentPage) continue;
        eng::Sprite* icon = p_.icon[tool];
        // pick() sets the icon's scale to 0, which shrinks this box to nothing. A tool that is out
        // or still flying home therefore can't be picked again until restoreIcon gives the scale
        // back.
        if (!icon->boundingBox().containsPoint(s_.touchPoint)) continue;
        if (needsFullOpacity(tool) && icon->opacity() != 255) continue;
        if (tool == 11 && leftCucumberTaken) continue;
        if (tool == 10) leftCucumberTaken = true;
        pick(tool);
    }
}

void Spaview::onTouchesMoved(const std::vector<eng::Touch>& touches) {
    if (touches.empty() || touches.front().id != touchId_) return;
    s_.touchPoint = convertToNodeSpace(touches.front().location);
    // A touch that picked nothing has selectedTool 0 and leaves the toolbar and page menus on
    // show.
    if (s_.selectedTool >= 1 && s_.selectedTool <= kTools) {
        hideToolbar();
        p_.nextMenu->setVisible(false);
        p_.prevMenu->setVisible(false);
    }
    // The tool is moved first, so applyHeldTool runs with the sprites already at this move's touch
    // point.
    placeHeld();
    applyHeldTool();
}

void Spaview::onTouchesEnded(const std::vector<eng::Touch>& touches) {
    if (touches.empty() || touches.front().id != touchId_) return;
    touchId_ = -1;
    s_.touchPoint = convertToNodeSpace(touches.front().location);
    // The timed rubs must be made within one touch.
    s_.steamRubs = s_.creamRubs = s_.glowRubs = s_.powderRubs = 0;
    // Also runs when no tool is held, for example when the step finished before the lift.
    // returnTool(0) then does nothing, but the toolbar still comes back.
    TouchEndMethod();
}

// --- picking --------------------------------------------------------------------------------

void Spaview::pick(int tool) {
    const eng::Vec2 t = s_.touchPoint;
    s_.selectedTool = tool;
    // The icon is hidden by scale, not by visibility, so restoreIcon has to set the scale again.
    p_.icon[tool]->setScale(0);
    audio().playEffect("Tap button.mp3");

    // The effect pointers may be null, so both helpers skip a missing one. reset() is needed
    // because parkEffect stopped the system after its last use.
    auto startEffect = [](eng::ParticleSystem* ps) {
        if (!ps) return;
        ps->reset();
        ps->setVisible(true);
    };
    auto placeEffect = [](eng::ParticleSystem* ps, eng::Vec2 at) {
        if (ps) ps->setPosition(at);
    };

    switch (tool) {
        case 1:
            eyesClose();
            p_.soapPuff->setPosition(t);
            // The stroke's starting point is set afresh at each pick, so painting doesn't continue
            // from where an earlier touch ended.
            s_.brushFrom = offset(t, 0, 100);
            raiseMask(0);
            reset();
            praise(1, 0.2f);
            break;
        case 2:
            eyesClose();
            p_.towel->setPosition(t);
            break;
        case 3: case 6: case 9: case 13:
            // Placed cucumbers count for tool 13 only as a pair: {true, false} becomes {false,
            // false}, while {true, true} is kept.
            if (tool == 13 && !(s_.cucumberPlaced[0] && s_.cucumberPlaced[1]))
                s_.cucumberPlaced = {false, false};
            eyesClose();
            p_.showerHead->setPosition(t);
            p_.showerTarget->setPosition(offset(t, -166, -45));
            placeEffect(p_.spray, offset(t, -43, 350));
            startEffect(p_.spray);
            // The id is kept so that TouchEndMethod can stop the sound.
            s_.showerSound = audio().playEffect("Shower.mp3", true);
            if (tool == 3) praise(2, 0.2f);
            break;
        case 4:
            eyesClose();
            p_.purpleApplier->setPosition(t);
            s_.brushFrom = offset(t, -10, 53);
            raiseMask(1);
            reset();
            break;
        // One towel sprite serves all the towel tools. Only the tool number tells returnTool which
        // icon it flies back to.
        case 5: case 8: case 12: case 17:
            eyesClose();
            p_.towel->setPosition(offset(t, 0, 100));
            break;
        case 7:
            eyesClose();
            p_.iceApplier->setPosition(t);
            s_.brushFrom = offset(t, -10, 53);
            raiseMask(2);
            reset();
            break;
        case 10: case 11: {
            // Tool 10 is cucumber 0 and tool 11 is cucumber 1; the same index is used for
            // cucumberPlaced and cucumberOnEye.
            const int k = tool - 10;
            eyesClose();
            p_.cucumber[k]->setPosition(offset(t, 0, 100));
            p_.cucumber[k]->setLocalZOrder(211);
            // A cucumber taken up again no longer counts as placed.
            s_.cucumberPlaced[k] = false;
            break;
        }
        case 14:
            // This tool leaves the eyes as they are, and its case in returnTool does too.
            p_.plucker->setPosition(t);
            for (eng::Sprite* m : p_.pimpleMark) m->setVisible(true);
            break;
        case 15: {
            eyesClose();
            p_.scissors->setPosition(t);
            // True while at least one of a brow's two hairs still has the untouched tag. A brow
            // with one hair done keeps its mark, and a brow with both done gets none.
            auto untouched = [](const std::array<eng::Sprite*, 2>& hairs) {
                return hairs[0]->tag() == kTagUntouched || hairs[1]->tag() == kTagUntouched;
            };
            if (untouched(p_.leftBrowHair)) p_.browMark[0]->setVisible(true);
            if (untouched(p_.rightBrowHair)) p_.browMark[1]->setVisible(true);
            break;
        }
        case 16:
            p_.steamer->setPosition(t);
            placeEffect(p_.steam, offset(t, 41, 172));
            s_.steamRubs = 0;
            startEffect(p_.steam);
            break;
        case 18:
            p_.creamTube->setPosition(t);
            placeEffect(p_.creamSparkle, offset(t, 0, 108));
            s_.creamRubs = 0;
            startEffect(p_.creamSparkle);
            break;
        case 19:
            eyesClose();
            p_.glowApplier->setPosition(t);
            placeEffect(p_.glowDust, offset(t, 0, 100));
            s_.glowRubs = 0;
            startEffect(p_.glowDust);
            break;
        case 20:
            p_.powderApplier->setPosition(t);
            placeEffect(p_.powderDust, offset(t, 0, 100));
            s_.powderRubs = 0;
            startEffect(p_.powderDust);
            break;
        default:
            break;
    }
}

// --- dragging -------------------------------------------------------------------------------

void Spaview::placeHeld() {
    // Runs only on moves, so pick() has to place the tool itself for a touch that never moves.
    // With selectedTool 0 nothing is placed.
    const eng::Vec2 t = s_.touchPoint;
    auto placeEffect = [](eng::ParticleSystem* ps, eng::Vec2 at) {
        if (ps) ps->setPosition(at);
    };
    switch (s_.selectedTool) {
        case 1: p_.soapPuff->setPosition(t); break;
        case 4: p_.purpleApplier->setPosition(t); break;
        case 7: p_.iceApplier->setPosition(t); break;
        case 2: case 5: case 8: case 12: case 17: p_.towel->setPosition(offset(t, 0, 100)); break;
        case 3: case 6: case 9: case 13:
            p_.showerHead->setPosition(t);
            p_.showerTarget->setPosition(offset(t, -160, 250));
            placeEffect(p_.spray, offset(t, -43, 350));
            break;
        case 10: case 11: {
            const int k = s_.selectedTool - 10;
            // Once the cucumber lies on the eye it stops following, even though the finger may
            // still be down.
            if (!s_.cucumberOnEye[k]) p_.cucumber[k]->setPosition(offset(t, 0, 100));
            break;
        }
        case 14:
            p_.plucker->setPosition(t);
            // pick() doesn't place toolTip, so it joins the plucker or the scissors at the first
            // move. returnTool parks it again.
            p_.toolTip->setPosition(offset(t, -132, 75));
            break;
        case 15:
            p_.scissors->setPosition(t);
            p_.toolTip->setPosition(offset(t, 211, -45));
            break;
        case 16:
            p_.steamer->setPosition(t);
            placeEffect(p_.steam, offset(t, 41, 172));
            break;
        case 18:
            p_.creamTube->setPosition(t);
            placeEffect(p_.creamSparkle, offset(t, 0, 108));
            break;
        case 19:
            p_.glowApplier->setPosition(t);
            placeEffect(p_.glowDust, offset(t, 0, 100));
            break;
        case 20:
            p_.powderApplier->setPosition(t);
            placeEffect(p_.powderDust, offset(t, 0, 100));
            break;
        default:
            break;
    }
}

// --- returning --------------------------------------------------------------------------------

void Spaview::TouchEndMethod() {
    // The 0.5 s delay equals the flight time in backToIcon, so the toolbar and menus return as the
    // tool lands.
    runAction(eng::Sequence::create({eng::DelayTime::create(0.5f), eng::CallFunc::create([this] { ShowSetting(); })}));
    startFaceSound();
    audio().stopEffect(s_.showerSound);
    returnTool(s_.selectedTool);
    // Cleared only after returnTool has used it. From here on, further moves of the same touch
    // place nothing, and a second call at the lift returns nothing.
    s_.selectedTool = 0;
}

// Runs half a second late, when a new tool may already be held. In that case the next move hides
// the toolbar and menus again.
void Spaview::ShowSetting() {
    showToolbar();
    p_.nextMenu->setVisible(true);
    p_.prevMenu->setVisible(true);
}

// Plays nothing itself; it only clears the busy flag.
void Spaview::startFaceSound() { s_.faceSoundBusy = false; }

// Waits out the tool's 0.5 s flight, then sets the scale in one step. The full size of an icon is
// the design factors, not 1.
void Spaview::restoreIcon(eng::Sprite* icon) {
    icon->runAction(eng::Sequence::create(
        {eng::DelayTime::create(0.5f), eng::ScaleTo::create(0.0f, designFactorX(), designFactorY())}));
}

// Flies the node to the icon in 0.5 s and then jumps it to the parking spot, just as the icon
// reappears. The icon's position is used unconverted, so node and icon must share one coordinate
// space.
void Spaview::backToIcon(eng::Node* node, eng::Sprite* icon) {
    node->runAction(eng::Sequence::create({eng::MoveTo::create(0.5f, icon->position()), eng::Place::create(kPark1)}));
    restoreIcon(icon);
}

// Hiding the system at once also removes the particles still in the air, which would otherwise
// jump or linger as it is parked.
void Spaview::parkEffect(eng::ParticleSystem* ps) {
    if (!ps) return;
    ps->stop();
    ps->setVisible(false);
    ps->setPosition(kPark1);
}

void Spaview::returnTool(int tool) {
    switch (tool) {
        case 1:
            eyesOpen();
            // The soap flies to a fixed point instead of its icon's position, so it can't use
            // backToIcon and must call restoreIcon itself. If the icon is moved, this point has to
            // be changed too.
            p_.soapPuff->runAction(
                eng::Sequence::create({eng::MoveTo::create(0.5f, at(176, 125)), eng::Place::create(kPark1)}));
            restoreIcon(p_.icon[1]);
            if (s_.maskApplied) praise(3, 0.2f);
            break;
        case 2: case 5: case 8: case 12: case 17:
            eyesOpen();
            backToIcon(p_.towel, p_.icon[tool]);
            break;
        case 3: case 6: case 9: case 13:
            if (tool != 13) eyesOpen();  // the cucumbers may still lie on the eyes
            // The target is parked at once, while the shower head is still flying home.
            p_.showerTarget->setPosition(kPark1);
            parkEffect(p_.spray);
            backToIcon(p_.showerHead, p_.icon[tool]);
            break;
        case 4:
            eyesOpen();
            backToIcon(p_.purpleApplier, p_.icon[4]);
            if (s_.maskApplied) praise(4, 0.2f);
            break;
        case 7:
            eyesOpen();
            backToIcon(p_.iceApplier, p_.icon[7]);
            if (s_.maskApplied) praise(9, 0.1f);
            break;
        case 10: case 11: {
            const int k = tool - 10;
            if (s_.cucumberOnEye[k]) break;  // it stays on the eye until washed off
            backToIcon(p_.cucumber[k], p_.icon[tool]);
            // The eyes open only if the other cucumber isn't on its eye. If tool 10 is dropped
            // while cucumberOnEye[1] is true, they stay closed.
            if (!s_.cucumberOnEye[1 - k]) eyesOpen();
            break;
        }
        case 14:
            backToIcon(p_.plucker, p_.icon[14]);
            p_.toolTip->setPosition(kPark1);
            for (eng::Sprite* m : p_.pimpleMark) m->setVisible(false);
            break;
        case 15:
            backToIcon(p_.scissors, p_.icon[15]);
            p_.toolTip->setPosition(kPark1);
            // Both marks are hidden without checking which of them pick() had shown.
            for (eng::Sprite* m : p_.browMark) m->setVisible(false);
            eyesOpen();
            break;
        case 16:
            backToIcon(p_.steamer, p_.icon[16]);
            parkEffect(p_.steam);
            eyesOpen();
            break;
        case 18:
            backToIcon(p_.creamTube, p_.icon[18]);
            parkEffect(p_.creamSparkle);
            eyesOpen();
            break;
        case 19:
            backToIcon(p_.glowApplier, p_.icon[19]);
            parkEffect(p_.glowDust);
            eyesOpen();
            break;
        case 20:
            backToIcon(p_.powderApplier, p_.icon[20]);
            parkEffect(p_.powderDust);
            eyesOpen();
            break;
        default:
            break;
    }
}
