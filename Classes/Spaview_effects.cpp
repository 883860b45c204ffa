// What a held tool does to the face on each move, right after the held nodes were
// placed: painting a mask by wiping the face snapshot away along the stroke, towels
// drying the shown water drops, cucumbers laid on the eyes, the plucker popping pimples,
// the scissors snipping stray brow hairs, and the timed rubs of the steamer, cream, glow
// applier and powder. Finished effects set their step, ask for a burst and a praise and
// end the hold with TouchEndMethod.
#include "GameGlobals.h"
#include "GameHelpers.h"
#include "Spaview.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/random.h"

namespace {

constexpr eng::Vec2 kPark1{10000, 10000};

// The painting tools: mask (also the dirt layer, the rub area and the towel icon dimmed),
// brush point relative to the finger, the burst-given flag tested, the rubbing sound.
struct PaintTool {
    int tool;
    int mask;
    float dx, dy;
    int burstFlag;
    const char* sound;
    float soundSeconds;
};
constexpr PaintTool kPaintTools[] = {
    {1, 0, 0, 100, 0, "soap rub.mp3", 1.28f},
    {4, 1, -20, 143, 2, "mask spred.mp3", 1.02f},
    {7, 2, -10, 133, 4, "mask spred.mp3", 1.02f},
};

// The towels: their towel icon and rub-area mask.
struct TowelTool {
    int tool;
    int icon;
    int rubMask;
};
constexpr TowelTool kTowelToolRows[] = {{2, 0, 0}, {5, 1, 1}, {8, 2, 2}, {12, 3, 2}, {17, 4, 0}};

}  // namespace

void Spaview::applyHeldTool() {
    switch (s_.selectedTool) {
        case 1: case 4: case 7: paint(s_.selectedTool); break;
        case 2: case 5: case 8: case 12: case 17: towelWipe(s_.selectedTool); break;
        case 10: case 11: cucumberMove(s_.selectedTool - 10); break;
        case 14: pluck(); break;
        case 15: snip(); break;
        case 16: case 18: case 19: case 20: timedRub(s_.selectedTool); break;
        default: break;
    }
}

// --- painting -------------------------------------------------------------------------------

void Spaview::paint(int tool) {
    const PaintTool* pt = nullptr;
    for (const PaintTool& row : kPaintTools)
        if (row.tool == tool) pt = &row;
    if (!pt) return;
    const eng::Vec2 t = s_.touchPoint;
    eng::Sprite* dot = p_.eraserDot;

    // One eraser dot per unit of distance along the stroke, all in one batch.
    s_.brushTo = offset(t, pt->dx, pt->dy);
    const float d = s_.brushFrom.distance(s_.brushTo);
    if (d > 1) {
        const eng::Vec2 from = s_.brushFrom, step = s_.brushTo - s_.brushFrom;
        const int n = static_cast<int>(d);
        dot->setVisible(true);
        p_.snapshot->begin();
        for (int i = 0; i < n; ++i) {
            dot->setPosition(from + step * (static_cast<float>(i) / d));
            dot->setRotation(static_cast<float>(eng::random::rand31() % 360));
            p_.snapshot->visitInto(dot);
        }
        p_.snapshot->end();
        dot->setVisible(false);
        s_.brushFrom = s_.brushTo;
    }

    // Rub points under the dot where it was last drawn.
    const eng::Rect dotBox = dot->boundingBox();
    for (eng::Sprite* r : p_.rubPoint) {
        if (r->tag() == kTagUntouched && r->boundingBox().intersects(dotBox)) {
            r->setTag(kTagDone);
            ++s_.rubCount;
        }
    }

    // All 41 reached: the whole mask shows.
    if (s_.rubCount == kRubPoints) {
        p_.snapshot->setTag(kSnapshotIdle);
        s_.rubCount = 0;
        p_.dirt[pt->mask]->setTag(kDirtPainted);
        if (!s_.burstGiven[pt->burstFlag]) burst(379, 581);
        if (tool == 1) p_.icon[1]->setOpacity(150);
        emptySnapshot();
        TouchEndMethod();
    }

    // Rubbing over the mask: the face is dry again and the mask counts as applied.
    if (!s_.faceSoundBusy && p_.mask[pt->mask]->boundingBox().containsPoint(t)) {
        for (int k = 0; k < kDrops; ++k) dropReset(k);
        s_.wipedDrops = 0;
        towelIcon(pt->mask)->setOpacity(150);
        s_.maskApplied = 1;
        rubbingSound(pt->sound, pt->soundSeconds);
    }
}

// --- towels ---------------------------------------------------------------------------------

void Spaview::towelWipe(int tool) {
    const TowelTool* tt = nullptr;
    for (const TowelTool& row : kTowelToolRows)
        if (row.tool == tool) tt = &row;
    if (!tt) return;
    const float fx = designFactorX(), fy = designFactorY();
    const eng::Vec2 c = p_.towel->position();
    const eng::Rect wipe(c.x - 30 * fx, c.y - 30 * fy, 60 * fx, 60 * fy);

    for (int k = 0; k < kDrops; ++k) {
        eng::Sprite* d = p_.drop[k];
        if (d->tag() != kTagDone || !d->boundingBox().intersects(wipe)) continue;
        ++s_.wipedDrops;
        d->setTag(kTagUntouched);
        rehomeDrop(k);
        d->runAction(eng::FadeOut::create(0.2f));
    }

    if (s_.wipedDrops == kDrops) {
        if (tool != 17) s_.dropsShown = 0;
        s_.wipedDrops = 0;
        switch (tool) {
            case 2:
                if (s_.maskApplied) {
                    if (!s_.burstGiven[1] && s_.burstGiven[0]) {
                        burst(379, 581);
                        s_.burstGiven[1] = true;
                    }
                    s_.maskApplied = 0;
                    markStep(kStepTowelPage0);
                }
                break;
            case 5:
                if (s_.maskApplied) {
                    if (!s_.burstGiven[3]) {
                        if (s_.burstGiven[2]) {
                            burst(379, 581);
                            s_.burstGiven[3] = true;
                        }
                        markStep(kStepTowelPage1);
                    }
                    s_.maskApplied = 0;
                }
                break;
            case 8:
                if (s_.maskApplied) {
                    if (!s_.burstGiven[5] && s_.burstGiven[4]) {
                        burst(379, 581);
                        s_.burstGiven[5] = true;
                    }
                    markStep(kStepTowelPage2);
                    s_.maskApplied = 0;
                }
                break;
            case 12:
                if (s_.cucumberPlaced[0] && s_.cucumberPlaced[1]) {
                    s_.cucumberPlaced = {false, false};
                    burst(373, 594);
                }
                markStep(kStepTowelPage3);
                break;
            case 17:
                burst(379, 581);
                s_.maskApplied = 0;
                break;
            default:
                break;
        }
        towelIcon(tt->icon)->setOpacity(150);
        TouchEndMethod();
    }

    if (p_.mask[tt->rubMask]->boundingBox().containsPoint(s_.touchPoint)) rubbingSound("towel.mp3", 0.7f);
}

// --- cucumbers ------------------------------------------------------------------------------

void Spaview::cucumberMove(int k) {
    if (s_.cucumberOnEye[k]) return;
    eng::Sprite* c = p_.cucumber[k];
    auto catchRect = [c] {
        const float fx = designFactorX(), fy = designFactorY();
        const eng::Vec2 p = c->position();
        return eng::Rect(p.x - 50 * fx, p.y - 50 * fy, 100 * fx, 100 * fy);
    };
    auto layOn = [&](eng::Rect& eye, const eng::Rect& away, int tag) {
        c->setPosition(eye.midX(), eye.midY());
        eye = away;
        s_.cucumberOnEye[k] = true;
        c->setTag(tag);
        audio().playEffect("EYE MASK.mp3");
        s_.cucumberPlaced[k] = true;
        burstAt(c->position());
        eyesClose();
        markStep(k == 0 ? kStepLeftCucumber : kStepRightCucumber);
    };
    // An eye that holds a cucumber has its rect moved far away until the shower frees it.
    if (s_.leftEyeRect.intersects(catchRect())) layOn(s_.leftEyeRect, eng::Rect(55555, 55555, 1, 1), kCucumberOnLeftEye);
    if (s_.rightEyeRect.intersects(catchRect()))
        layOn(s_.rightEyeRect, eng::Rect(100000000, 100000000, 1, 1), kCucumberOnRightEye);

    if (p_.mask[2]->boundingBox().containsPoint(s_.touchPoint)) {
        s_.dropsShown = 0;
        for (int d = 0; d < kDrops; ++d) dropReset(d);
        s_.wipedDrops = 0;
        towelIcon(3)->setOpacity(150);
    }
}

// --- plucker and scissors -------------------------------------------------------------------

void Spaview::pluck() {
    const eng::Rect tip = p_.toolTip->boundingBox();
    for (int k = 0; k < kPimples; ++k) {
        eng::Sprite* pm = p_.pimple[k];
        if (pm->tag() != kTagUntouched || !pm->boundingBox().intersects(tip)) continue;
        if (eng::ParticleSystem* pop = eng::ParticleSystem::create("pimpleParticle.plist")) {
            pop->setPosition(pm->position());
            pop->setScale(designFactorMean());
            addChild(pop, 200);
            p_.pimplePops.push_back(pop);
        }
        pm->setTag(kTagDone);
        pm->setScale(0);
        ++s_.pluckedPimples;
        audio().playEffect("pimple remove.mp3");
        p_.pimpleMark[k]->setPosition(kPark1);
    }
    if (s_.pluckedPimples == kPimples) {
        markStep(kStepPimples);
        s_.pluckedPimples = 0;
        burst(379, 581);
        TouchEndMethod();
        praise(7, 0.1f);
    }
}

void Spaview::snipHair(eng::Sprite* hair, int side) {
    if (hair->tag() != kTagUntouched || !hair->boundingBox().intersects(p_.toolTip->boundingBox())) return;
    p_.browMark[side]->setVisible(false);
    // The snip: the open picture at once, the closed one 0.1 s later.
    p_.scissors->runAction(eng::Animate::create({"panal_seasior2.png"}, 0.1f));
    p_.scissors->runAction(eng::Sequence::create(
        {eng::DelayTime::create(0.1f), eng::Animate::create({"panal_seasior1.png"}, 0.1f)}));
    hair->setTag(kTagDone);
    const float fy = designFactorY();
    hair->runAction(eng::Sequence::create(
        {eng::Spawn::create({eng::RotateBy::create(0.5f, 360), eng::MoveBy::create(0.5f, {0, 200 * fy})}),
         eng::MoveBy::create(1.0f, {0, -1000 * fy})}));
    ++s_.pluckedHairs;
    audio().playEffect("eyebrow hair pick.mp3");
}

void Spaview::snip() {
    for (int i = 0; i < 2; ++i) {
        snipHair(p_.leftBrowHair[i], 0);
        snipHair(p_.rightBrowHair[i], 1);
    }
    if (s_.pluckedHairs == 4) {
        markStep(kStepEyebrows);
        s_.pluckedHairs = 0;
        burst(379, 581);
        TouchEndMethod();
        praise(8, 0.1f);
    }
}

// --- timed rubs -----------------------------------------------------------------------------

void Spaview::timedRub(int tool) {
    int* counter = nullptr;
    int area = 0;
    const char* sound = "spray.mp3";
    float seconds = 0.3f;
    void (Spaview::*finish)() = nullptr;
    switch (tool) {
        case 16: counter = &s_.steamRubs; area = 2; sound = "steam machine.mp3"; seconds = 1.88f; finish = &Spaview::steamDoen; break;
        case 18: counter = &s_.creamRubs; finish = &Spaview::faceCream; break;
        case 19: counter = &s_.glowRubs; finish = &Spaview::faceGlow; break;
        case 20: counter = &s_.powderRubs; finish = &Spaview::facePower; break;
        default: return;
    }
    if (!p_.mask[area]->boundingBox().containsPoint(s_.touchPoint)) return;
    rubbingSound(sound, seconds);
    const int n = *counter;
    *counter = n + 1;
    // The 201st qualifying move of one touch finishes; 1000 keeps it from firing again.
    if (n >= 200 && n <= 398) {
        *counter = 1000;
        (this->*finish)();
    }
}

void Spaview::steamDoen() {
    if (p_.steamer->boundingBox().intersects(p_.mask[1]->boundingBox()) && s_.dropsShown == 0) {
        markStep(kStepSteam);
        s_.dropsShown = 1;
        showDrops();
        lightTowelIcon(4);
        praise(6, 0.1f);
    }
    TouchEndMethod();
    burst(379, 579);
}

void Spaview::faceCream() {
    TouchEndMethod();
    burst(379, 579);
    markStep(kStepCream);
    praise(12, 0.1f);
}

void Spaview::faceGlow() {
    TouchEndMethod();
    burst(379, 579);
    markStep(kStepGlow);
    praise(11, 0.1f);
}

void Spaview::facePower() {
    TouchEndMethod();
    burst(379, 579);
    markStep(kStepPowder);
    praise(13, 0.1f);
}
