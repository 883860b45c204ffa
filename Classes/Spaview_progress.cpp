// The spa's progression: the per-frame update in which the shower washes the masks and
// the cucumbers off and wets the face, the check of the sixteen steps, paging through the
// eight tool pages, the spoken praise (one at a time), the eye blink, the opening line,
// the Back key and the finale.
#include "GameGlobals.h"
#include "GameHelpers.h"
#include "ParticleSetup.h"
#include "SceneRoutes.h"
#include "SettingPanel.h"
#include "Spaview.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/random.h"

namespace {

// Parking spot far off the layer: a washed-off cucumber is kept as a node for reuse, so it is
// moved here instead of being removed.
constexpr eng::Vec2 kPark1{10000, 10000};

}  // namespace

// --- per frame ------------------------------------------------------------------------------

void Spaview::update(float) {
    if (s_.currentPage >= 0 && s_.currentPage <= 2) {
        washPage(s_.currentPage);
    } else if (s_.currentPage == 3) {
        washCucumbers();
    }
    // The latch keeps the finale from being scheduled again on later frames, since all sixteen
    // flags stay true once set.
    if (!s_.completeLatch) {
        bool all = true;
        for (bool done : s_.stepDone) all = all && done;
        if (all) {
            s_.completeLatch = true;
            scheduleOnce("viewComplite", 2.0f, [this] { viewComplite(); });
        }
    }
}

// Pages 0-2: the shower over the face washes the page's mask off (3 opacity steps a
// frame, 85 frames from full), or only wets the face when nothing was painted.
void Spaview::washPage(int page) {
    // These flags are shared with paint(), which tests them before its own burst, and with
    // towelWipe(), where the page's towel bursts only after its flag here is set.
    static constexpr int kBurstFlag[3] = {0, 2, 4};
    static constexpr int kWashStep[3] = {kStepSoapWashed, kStepPurpleCreamWashed, kStepIceCreamWashed};
    if (!p_.showerTarget->boundingBox().intersects(p_.faceZone->boundingBox())) return;
    eng::Sprite* mask = p_.mask[page];
    eng::Sprite* dirt = p_.dirt[page];

    if (s_.maskApplied) {
        if (mask->opacity() == 0) {
            // Partial painting also sets maskApplied and is washed off, but the step counts only
            // if all 41 rub points were reached, which is what the dirt tag records.
            if (dirt->tag() == kDirtPainted) {
                if (!s_.burstGiven[kBurstFlag[page]]) burst(379, 579);
                s_.burstGiven[kBurstFlag[page]] = true;
                markStep(kWashStep[page]);
                dirt->setScale(0);  // gone for good
            }
            // The shower is put back before the clean-up. maskApplied stays 1 on purpose:
            // towelWipe() needs it to mark the towel step and resets it itself.
            TouchEndMethod();
            if (page == 1) praise(5, 0.2f);
            if (page == 2) praise(10, 0.1f);
            // clear() also stops the per-frame update, but this call still returns into update(),
            // so the step just marked is included in that frame's completion check.
            clear();
            showDrops();
            lightTowelIcon(page);
        } else {
            // The test against 3 keeps the unsigned byte from wrapping: 255 falls by 3 to 3 after
            // 84 frames, then goes to 0 on the 85th. The branch above runs on the next frame.
            mask->setOpacity(static_cast<uint8_t>(mask->opacity() > 3 ? mask->opacity() - 3 : 0));
            if (dirt->tag() == kDirtPainted)
                dirt->setOpacity(static_cast<uint8_t>(dirt->opacity() > 3 ? dirt->opacity() - 3 : 0));
            // Marks the snapshot as no longer on show, which is the condition under which reset()
            // may take a new one.
            p_.snapshot->setTag(kSnapshotIdle);
        }
    } else if (s_.dropsShown == 0) {
        s_.dropsShown = 1;
        showDrops();
        lightTowelIcon(page);
    }
}

// Page 3: the shower over the eyes washes the cucumbers off, and wets the face.
void Spaview::washCucumbers() {
    const float fx = designFactorX(), fy = designFactorY();
    const eng::Vec2 tp = p_.showerTarget->position();
    // A box of 100 by 100 design units centred on the shower target. The eye zone spans x 223 to
    // 553 and y 568 to 718, so a target at (180, 600) reaches it (130 to 230), while one at (170,
    // 600) stops short at 220.
    const eng::Rect catchRect(tp.x - 50 * fx, tp.y - 50 * fy, 100 * fx, 100 * fy);
    const eng::Rect eyeZone(223 * fx, 568 * fy, 330 * fx, 150 * fy);
    const bool overEyes = catchRect.intersects(eyeZone);
    // cucumberPlaced survives the washing, unlike cucumberOnEye, because towel 12 later needs both
    // flags for its burst.
    const bool bothPlaced = s_.cucumberPlaced[0] && s_.cucumberPlaced[1];

    auto washOff = [&](int k) {
        eng::Sprite* c = p_.cucumber[k];
        s_.cucumberOnEye[k] = false;
        c->runAction(eng::Sequence::create({eng::MoveTo::create(0.5f, at(416, 343)), eng::Place::create(kPark1)}));
        restoreIcon(p_.icon[10 + k]);
        // The tag decides, not k, since either cucumber can lie on either eye. cucumberMove()
        // moved that eye's rect far away; without the reset no cucumber could be laid there again.
        if (c->tag() == kCucumberOnLeftEye) resetEyeRect(0);
        if (c->tag() == kCucumberOnRightEye) resetEyeRect(1);
        c->setTag(kCucumberOffEyes);
        markStep(kStepCucumbersWashed);
        eyesOpen();
    };
    if (s_.cucumberOnEye[0] && overEyes) {
        audio().playEffect("EYE MASK.mp3");
        if (bothPlaced) burst(379, 579);
        washOff(0);
    }
    if (s_.cucumberOnEye[1] && overEyes) {
        audio().playEffect("EYE MASK.mp3");
        burst(390, 684);
        if (bothPlaced) burst(379, 579);  // replaces the request just made
        washOff(1);
    }
    if (p_.showerTarget->boundingBox().intersects(p_.mask[2]->boundingBox()) && s_.dropsShown == 0) {
        s_.dropsShown = 1;
        showDrops();
        lightTowelIcon(3);
    }
}

// --- paging -----------------------------------------------------------------------------------

// What both arrows do to the face: the painting ends, the face is dry, the cucumbers are
// off the eyes. Finished steps stay.
void Spaview::leavePage() {
    // Old actions are stopped first, or a page still waiting to scale up would reappear. Callers
    // must start the new page's action after this call, or it would be stopped too; their 0.2 s
    // delay outlasts the 0.1 s shrink.
    for (eng::Layer* page : p_.page) {
        page->stopAllActions();
        page->runAction(eng::ScaleTo::create(0.1f, 0));
    }
    clear();
    for (int k = 0; k < kTowelIcons; ++k) {
        // Stops a pending lighting of the icon, which would otherwise undo the dimming and make a
        // towel pickable on a dry face.
        towelIcon(k)->stopAllActions();
        towelIcon(k)->setOpacity(150);
    }
    for (int k = 0; k < kDrops; ++k) dropReset(k);
    // towelWipe() compares this count with 15, so a leftover 9 would let the next towel finish
    // after only 6 drops.
    s_.wipedDrops = 0;
    takeCucumbersOff();
}

// The menu is disabled for 0.5 s so that a quick second tap cannot advance the page again during
// the change. The index itself has no bounds check here.
void Spaview::Next() {
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();
    p_.nextMenu->setEnabled(false);
    audio().playEffect("Tap button.mp3");
    schedule("eyeBlink", 4.0f, [this] { eyeBlink(); });
    runAction(eng::Sequence::create({eng::DelayTime::create(0.5f), eng::CallFunc::create([this] { NextEnable(); })}));
    p_.closedEyes->setVisible(false);
    p_.eyelashes->setVisible(true);

    leavePage();
    // A tag other than 10 means not painted, so a later wash marks its step only after a new full
    // painting.
    for (eng::Sprite* d : p_.dirt) d->setTag(0);
    s_.maskApplied = 0;

    p_.nextButton->stopAllActions();
    p_.nextButton->setScale(0);
    ++s_.currentPage;
    auto nextComesBack = [&] {
        p_.nextButton->runAction(
            eng::Sequence::create({eng::DelayTime::create(0.5f), eng::ScaleTo::create(0.1f, fx, fy)}));
    };
    // The previous arrow is hidden on page 0 and first appears here. On page 7 neither branch
    // runs, so the next arrow stays at scale 0.
    if (s_.currentPage == 1) {
        nextComesBack();
        p_.prevButton->runAction(eng::ScaleTo::create(0.5f, fm));
    } else if (s_.currentPage >= 2 && s_.currentPage <= 6) {
        nextComesBack();
    }
    if (s_.currentPage >= 1 && s_.currentPage <= 7)
        p_.page[s_.currentPage]->runAction(
            eng::Sequence::create({eng::DelayTime::create(0.2f), eng::ScaleTo::create(0.2f, 1)}));
}

// Mirror of Next(): on page 0 no branch restores the previous arrow, so it stays at scale 0.
void Spaview::Prev() {
    const float fx = designFactorX(), fy = designFactorY();
    p_.prevMenu->setEnabled(false);
    s_.maskApplied = 0;
    runAction(eng::Sequence::create({eng::DelayTime::create(0.5f), eng::CallFunc::create([this] { PrevEnable(); })}));
    audio().playEffect("Tap button.mp3");
    schedule("eyeBlink", 4.0f, [this] { eyeBlink(); });
    p_.closedEyes->setVisible(false);
    p_.eyelashes->setVisible(true);

    leavePage();

    p_.prevButton->stopAllActions();
    p_.prevButton->setScale(0);
    --s_.currentPage;
    auto prevComesBack = [&] {
        p_.prevButton->runAction(
            eng::Sequence::create({eng::DelayTime::create(0.5f), eng::ScaleTo::create(0.1f, fx, fy)}));
    };
    if (s_.currentPage >= 1 && s_.currentPage <= 5) {
        // Coming from page 7, the next arrow is still at scale 0 and has to be brought back as
        // well.
        prevComesBack();
    } else if (s_.currentPage == 6) {
        p_.nextButton->runAction(eng::ScaleTo::create(0.5f, fx, fy));
        prevComesBack();
    }
    if (s_.currentPage >= 0 && s_.currentPage <= 6)
        p_.page[s_.currentPage]->runAction(
            eng::Sequence::create({eng::DelayTime::create(0.2f), eng::ScaleTo::create(0.2f, 1)}));
}

void Spaview::NextEnable() { p_.nextMenu->setEnabled(true); }
void Spaview::PrevEnable() { p_.prevMenu->setEnabled(true); }

// --- praise, blink, opening line, finale -----------------------------------------------------

void Spaview::APPRECIATION() {
    if (s_.appreciationReady != 1) return;  // one is playing: this request is lost
    const int i = s_.appreciationIndex;
    // Entry 0 of the table is unused and 16 is the last, so an index outside 1 to 16 is ignored
    // without using up the ready flag.
    if (i < 1 || i > kPraises) return;
    s_.appreciationReady = 0;
    audio().playEffect(kPraiseTable[i].sound);
    scheduleOnce("startAPPRECIATION", kPraiseTable[i].rearm, [this] { startAPPRECIATION(); });
}

void Spaview::startAPPRECIATION() { s_.appreciationReady = 1; }

void Spaview::viewComplite() {
    // Picks one of the closing praises 14, 15 or 16; a draw of 7 leaves remainder 1 and gives 15.
    // It is spoken 2 s later, and is dropped if another praise is still playing then.
    s_.appreciationIndex = 14 + static_cast<int>(eng::random::next32() % 3);
    scheduleOnce("APPRECIATION", 2.0f, [this] { APPRECIATION(); });
    if (p_.settings) p_.settings->NextScalingEffect();
    if (p_.bursts) p_.bursts->ResetParticle(true, {1, 1}, 0);
}

void Spaview::startKeyBack() {
    setKeypadEnabled(true);
    isKeyBackAvailabel = true;
    audio().playEffect("I NEED SPA TREATMENT BEFORE THE PARTY.mp3");
}

void Spaview::onKeyBack() {
    // The flag is cleared below, so a second press during the 1 s fade cannot start another scene
    // change.
    if (!isKeyBackAvailabel) return;
    hideToolbar();
    stopAllActions();
    setTouchEnabled(false);
    setKeypadEnabled(false);
    isKeyBackAvailabel = false;
    // Pending callbacks go before the sounds are stopped, so that no scheduled praise or blink
    // fires while the scene fades out.
    unscheduleAllCallbacks();
    audio().stopAllEffects();
    eng::Director::instance().replaceScene(routes::fade(1.0f, routes::activitySelection()));
}
