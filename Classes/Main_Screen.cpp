// The title screen.
#include "Main_Screen.h"

#include <algorithm>

#include "GameGlobals.h"
#include "GameHelpers.h"
#include "GoogleAnalytics.h"
#include "HostBridge.h"
#include "NoxMultiLanguageString.h"
#include "SceneRoutes.h"
#include "demoClass.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/particles.h"

namespace {

// Runs the title screen from its fly-in to the fade into the activity selection. init() resets the
// saved outfit choices, builds the buttons and one of three kinds of title, and sets timers that
// start sound, the Back key and touch one after another. onTouchesBegan() sends a tap to a sound
// switch, the chooser, Play or the title, and turns touch off until a timer or the chooser's
// callback restores it. Only one of pictureTitle_, englishTitleLayer_ and labelTitleLayer_ is
// filled, and later code tells the kinds apart by which pointer is set.
constexpr const char* kButtonSound = "Other button.mp3";
constexpr const char* kTitleVoice = "TOVI MAREBEL FROND NOOK.mp3";
// Labels wider than this are drawn with a smaller font.
constexpr float kLabelFitWidth = 650;

// EaseBackOut runs slightly past the target and comes back, which gives the fly-ins their springy
// stop.
eng::ActionInterval* backOutMove(float seconds, eng::Vec2 to) {
    return eng::EaseBackOut::create(eng::MoveTo::create(seconds, to));
}

// The title's answer to a tap, after 0.1 s: squash wide, stretch narrow, hop once, settle.
// (kx, ky) multiply the scales: the design factors for a design-scaled picture, 1 for a
// layer.
void titleSquash(eng::Node* title, float kx, float ky) {
    // Lasts 0.1 + 4 x 0.2 = 0.9 s. The scales are absolute, so with kx = 0.5 the width goes 0.6,
    // 0.425, 0.5, and the last step restores the normal size whatever scale it started from. The
    // jump has no offset and lands where it began.
    title->runAction(eng::Sequence::create({
        eng::DelayTime::create(0.1f),
        eng::ScaleTo::create(0.2f, 1.2f * kx, 0.9f * ky),
        eng::ScaleTo::create(0.2f, 0.85f * kx, 1.0f * ky),
        eng::JumpBy::create(0.2f, {0, 0}, 25 * designFactorY(), 1),
        eng::ScaleTo::create(0.2f, kx, ky),
    }));
}

// The idle title animation, 7 s long: two pulses, a hop in place three times, a rock.
void titleIdle(eng::Node* title, float kx, float ky) {
    // Scales and angles are absolute targets and the jump has no offset, so a completed run ends
    // upright at scale (kx, ky).
    title->runAction(eng::Sequence::create({
        eng::DelayTime::create(2),
        eng::ScaleTo::create(0.2f, 0.9f * kx, 0.9f * ky),
        eng::ScaleTo::create(0.2f, kx, ky),
        eng::ScaleTo::create(0.2f, 0.9f * kx, 0.9f * ky),
        eng::ScaleTo::create(0.2f, kx, ky),
        eng::DelayTime::create(0.2f),
        eng::JumpBy::create(1, {0, 0}, 10, 3),
        eng::RotateTo::create(1, -5),
        eng::RotateTo::create(1, 5),
        eng::RotateTo::create(1, 0),
    }));
}

void wobble(eng::Node* button, float degrees) {
    // Takes 1 + 1 = 2 s, matching the interval at which btns_ideal_effect() is scheduled, so one
    // wobble follows the other.
    button->runAction(eng::Sequence::create({eng::RotateTo::create(1, degrees), eng::RotateTo::create(1, 0)}));
}

// Font size becomes the integer part of size x width / (text width) when that is smaller.
void shrinkToFit(eng::Label* label, float width) {
    // At size 70 and width 650, a text 910 wide gives 70 x 650 / 910 = 50, so the font becomes 50.
    // A text 500 wide gives 91, which is larger, and the font stays at 70.
    const float textWidth = label->contentSize().width;
    // An empty text has no width; leaving here avoids dividing by zero.
    if (textWidth <= 0) return;
    const int fitted = static_cast<int>(label->fontSize() * width / textWidth);
    // The lower bound of 1 keeps an extremely long text from ending up with font size 0.
    if (static_cast<float>(fitted) < label->fontSize()) label->setFontSize(static_cast<float>(std::max(1, fitted)));
}

}  // namespace

Main_Screen::~Main_Screen() = default;

eng::Scene* Main_Screen::scene() {
    eng::Scene* scene = eng::Scene::create();
    Main_Screen* layer = Main_Screen::create();
    // The layer is attached only when both were created; if just the layer failed, the scene comes
    // back empty.
    if (scene && layer) scene->addChild(layer);
    return scene;
}

const char* Main_Screen::titlePictureFor(int languageId) {
    // multi_lang() asks here first, so an id added to this list gets a picture title and never
    // reaches the other two kinds.
    switch (languageId) {
        case 2: return "Arabic.png";
        case 10: return "German.png";
        case 15: return "Spanish.png";
        case 19: return "French.png";
        case 21: return "Hindi.png";
        case 26: return "Japanese.png";
        case 29: return "Korean.png";
        case 34: return "Dutch.png";
        case 41: return "Russian.png";
        case 54: return "Chinese(SImplified).png";
        default: return nullptr;
    }
}

bool Main_Screen::init() {
    if (!eng::Layer::init()) return false;

    // Each new title screen starts from item 0 everywhere, so choices from an earlier round are
    // not carried over.
    std::fill(std::begin(Default_Character_Item), std::end(Default_Character_Item), 0);
    std::fill(std::begin(Default_DressUp_Item), std::end(Default_DressUp_Item), 0);
    GoogleAnalytics::sendScreen(kScreenName);
    isMainScreen = true;

    // By then Play (3.0 s), music (3.1 s) and voice (3.4 s) have reached their places; the
    // language button lands at 3.6 s.
    scheduleOnce("setTouch", 3.46f, [this] { setTouch(); });
    scheduleOnce("startVocal", 0.7f, [this] { startVocal(); });
    // Comes before startVocal() at 0.7 s, so the effect volume is set by the time the spoken title
    // starts.
    scheduleOnce("playBGSound", 0.3f, [this] { playBGSound(); });

    setKeypadEnabled(false);
    setTouchEnabled(false);

    background_ = eng::Sprite::create("Main_bgipad.png");
    background_->setPosition(0.5f * My_ScreenSize.width, 0.5f * My_ScreenSize.height);
    addChild(background_, 0);

    // Fills play_, music_, voice_ and language_, which the texture changes below, btn_entry() and
    // the idle wobble use without a null check.
    btns();
    multi_lang();

    girl_ = eng::SkeletonNode::create("Rosette.json", "Rosette.atlas", 1);
    girl_->setScale(designFactorX(), 0.8f * designFactorY());
    girl_->setAnimation(1, "Idle_EB", true);
    girl_->setSlotsToSetupPose();
    // Plays the looping idle animation at 80% of its speed.
    girl_->setTimeScale(0.8f);
    girl_->setPosition(211 * designFactorX(), -60 * designFactorY());
    addChild(girl_, 0);

    // btns() creates both switches with their "on" pictures, so a setting that is off has to be
    // shown here.
    if (music == 0) music_->setTexture("soundoff.png");
    if (effects == 0) {
        voice_->setTexture("micoff.png");
        audio().setEffectsVolume(0);
    }

    // The wobble changes only rotation, so it can run while the buttons are still flying in.
    schedule("btns_ideal_effect", 2.0f, [this] { btns_ideal_effect(); });
    btn_entry();
    return true;
}

void Main_Screen::btns() {
    const float fx = designFactorX(), fy = designFactorY(), fm = designFactorMean();
    // Positions are in design units and the mean factor keeps the buttons undistorted. Order 5
    // puts them above the background and the girl, which use 0.
    auto button = [&](const char* picture, float x, float y) {
        eng::Sprite* b = eng::Sprite::create(picture);
        b->setScale(fm);
        b->setPosition(x * fx, y * fy);
        addChild(b, 5);
        return b;
    };
    play_ = button("Play.png", 1000, 154);
    music_ = button("soundon.png", 1000, 347);
    voice_ = button("micon.png", -100, 976);
    // Voice and language start left of the screen and fly in directly, here; Play and music wait
    // for btn_entry().
    voice_->runAction(eng::Sequence::create({eng::DelayTime::create(2.7f), backOutMove(0.7f, {42 * fx, 976 * fy})}));
    language_ = button("Multi.png", -100, 976);
    language_->runAction(
        eng::Sequence::create({eng::DelayTime::create(2.9f), backOutMove(0.7f, {126 * fx, 976 * fy})}));
}

void Main_Screen::btn_entry() {
    const float fx = designFactorX(), fy = designFactorY();
    // Moves run from 0.5 to 1.2 s, 1.4 to 2.1 s and 2.3 to 3.0 s, with short rests at two stops on
    // the way.
    play_->runAction(eng::Sequence::create({
        eng::DelayTime::create(0.5f),
        backOutMove(0.7f, {626 * fx, 466 * fy}),
        eng::DelayTime::create(0.2f),
        backOutMove(0.7f, {470 * fx, 347 * fy}),
        eng::DelayTime::create(0.2f),
        backOutMove(0.7f, {570 * fx, 154 * fy}),
    }));
    // Starts 1 s after Play and takes the same first two stops. Play leaves the second at 2.3 s
    // and music sets off for it at 2.4 s, so music ends on the place Play has just cleared.
    music_->runAction(eng::Sequence::create({
        eng::DelayTime::create(1.5f),
        backOutMove(0.7f, {626 * fx, 466 * fy}),
        eng::DelayTime::create(0.2f),
        backOutMove(0.7f, {470 * fx, 347 * fy}),
    }));
}

void Main_Screen::multi_lang() {
    const float fx = designFactorX(), fy = designFactorY();

    if (const char* picture = titlePictureFor(LanguageID)) {
        pictureTitle_ = eng::Sprite::create(picture);
        pictureTitle_->setPosition(483 * fx, 1500 * fy);
        pictureTitle_->setScale(fx, fy);
        addChild(pictureTitle_, 20);
        // Lands at 0.7 + 0.7 = 1.4 s, before the first idle run at 2 s.
        pictureTitle_->runAction(
            eng::Sequence::create({eng::DelayTime::create(0.7f), backOutMove(0.7f, {483 * fx, 830 * fy})}));
        schedule("Other_title_ideal", 2.0f, [this] { Other_title_ideal(); });
        return;
    }

    // The layer itself keeps scale 1 while its pictures carry the design factors. That is why
    // title_ideal() and the tap animate the layer with factors 1 and 1.
    if (LanguageID == 13) {
        englishTitleLayer_ = eng::Layer::create();
        addChild(englishTitleLayer_, 20);
        // Rows are in drawing order, the back plate first. The last two rows fill index 2 before
        // index 1, so the index follows the order of the words, not of the rows.
        struct Part {
            const char* picture;
            float x, endY;
            eng::Sprite** field;
        } parts[] = {{"back.png", 483, 830, &englishBack_},
                     {"tovi.png", 499, 929, &englishWords_[0]},
                     {"Frond_nook.png", 498, 758, &englishWords_[2]},
                     {"Marebel.png", 494, 833, &englishWords_[1]}};
        for (const Part& p : parts) {
            eng::Sprite* s = eng::Sprite::create(p.picture);
            s->setScale(fx, fy);
            s->setPosition(p.x * fx, 1500 * fy);
            englishTitleLayer_->addChild(s, 20);
            s->runAction(
                eng::Sequence::create({eng::DelayTime::create(0.7f), backOutMove(0.7f, {p.x * fx, p.endY * fy})}));
            *p.field = s;
        }
        schedule("title_ideal", 2.0f, [this] { title_ideal(); });
        return;
    }

    // Reached for ids with neither a picture nor the composed title. No idle animation is
    // scheduled for this kind.
    labelTitleLayer_ = eng::Layer::create();
    addChild(labelTitleLayer_, 0);
    struct Word {
        const char* key;
        float x, y;
    } words[] = {{"Tovi", 459, 938}, {"Marebel", 451, 870}, {"Frond Nook", 448, 802}};
    for (int i = 0; i < 3; ++i) {
        eng::Label* label = eng::Label::create(NoxMultiLanguageString(words[i].key), "Arial", 70);
        label->setTextColor({255, 0, 0});
        label->setPosition(words[i].x * fx, words[i].y * fy);
        // Starts invisible; the action below lets it grow to (fx, fy) between 0.7 and 1.2 s.
        label->setScale(0);
        labelTitleLayer_->addChild(label, 20);
        // Each word is fitted by itself, so a long one can end up smaller than its neighbours.
        shrinkToFit(label, kLabelFitWidth);
        label->runAction(eng::Sequence::create({eng::DelayTime::create(0.7f), eng::ScaleTo::create(0.5f, fx, fy)}));
        titleLabels_[i] = label;
    }
}

// --- scheduled callbacks ---------------------------------------------------------------------

void Main_Screen::setTouch() { setTouchEnabled(true); }

void Main_Screen::startVocal() {
    setKeypadEnabled(true);
    audio().playEffect(kTitleVoice);
}

void Main_Screen::playBGSound() {
    audio().playMusic("main screen.mp3", true);
    // A setting other than 1 mutes effects.
    audio().setEffectsVolume(effects == 1 ? 1.0f : 0.0f);
    // isFirstTime turns true at the first title screen, which shows the promotion at once. Later
    // ones show it through CallPopup() 1.2 s later, about 1.5 s after init().
    if (!isFirstTime) {
        isFirstTime = true;
        demoClass::NOXPromotion_ShowHomeScreenPopup(true);
        demoClass::NOXPromotion_ShowMoreButton();
    } else {
        scheduleOnce("CallPopup", 1.2f, [this] { CallPopup(); });
    }
}

void Main_Screen::CallPopup() {
    demoClass::NOXPromotion_ShowHomeScreenPopup(true);
    demoClass::NOXPromotion_ShowMoreButton();
}

void Main_Screen::btns_ideal_effect() {
    wobble(voice_, 5);
    wobble(language_, -5);
    wobble(music_, -5);
    wobble(play_, 5);
}

void Main_Screen::title_ideal() {
    if (englishTitleLayer_) titleIdle(englishTitleLayer_, 1, 1);
}

void Main_Screen::Other_title_ideal() {
    if (pictureTitle_) titleIdle(pictureTitle_, designFactorX(), designFactorY());
}

void Main_Screen::play_tap() {
    // Undoes the flag that init() set, just before the screen is left.
    isMainScreen = false;
    demoClass::NOXPromotion_HideMoreButton();
    demoClass::NOXPromotion_ShowHomeScreenPopup(false);
    eng::Director::instance().replaceScene(routes::fade(1.5f, routes::activitySelection()));
}

// --- input -------------------------------------------------------------------------------------

bool Main_Screen::isChooserOpen() const { return chooser_ && chooser_->parent() == this; }

void Main_Screen::onTouchesBegan(const std::vector<eng::Touch>& touches) {
    if (touches.empty()) return;
    const eng::Vec2 world = touches.front().location;
    touchPoint_ = convertToNodeSpace(world);
    // touchPoint_ is already updated here; with the popup flag set, only the reaction is skipped.
    if (isMultiLanguagePopupOpen) return;
    const eng::Vec2 p = touchPoint_;

    if (hits(music_, p)) {
        // Touch stays off for 1 s, so a quick double tap does not flip the setting twice.
        setTouchEnabled(false);
        scheduleOnce("setTouch", 1, [this] { setTouch(); });
        buttonPop(music_);
        audio().playEffect(kButtonSound);
        // The return value of the switch picks the picture, so the button shows the state after
        // the tap.
        music_->setTexture(switchMusic() ? "soundon.png" : "soundoff.png");
        return;
    }
    if (hits(voice_, p)) {
        setTouchEnabled(false);
        scheduleOnce("setTouch", 1, [this] { setTouch(); });
        buttonPop(voice_);
        // The click starts before switchEffects() changes the setting.
        audio().playEffect(kButtonSound);
        voice_->setTexture(switchEffects() ? "micon.png" : "micoff.png");
        return;
    }
    if (hits(language_, p)) {
        openLanguageChooser();
        return;
    }
    if (hits(play_, p)) {
        pressPlay();
        return;
    }
    if (hits(pictureTitle_, p)) {
        setTouchEnabled(false);
        scheduleOnce("setTouch", 3, [this] { setTouch(); });
        // Ends a running idle animation, which would otherwise work on the same scale as the
        // squash.
        pictureTitle_->stopAllActions();
        // The idle may have been stopped in mid-rock, and titleSquash() restores the scale but not
        // the angle.
        pictureTitle_->setRotation(0);
        titleSquash(pictureTitle_, designFactorX(), designFactorY());
        audio().playEffect(kTitleVoice);
        return;
    }
    if (englishTitleLayer_) {
        // The pictures are hit where they are drawn, in the (moving) title layer's space.
        const eng::Vec2 q = englishTitleLayer_->convertToNodeSpace(world);
        // A tap on the back plate or on one of the three words counts as a tap on the title.
        if (hits(englishBack_, q) || hits(englishWords_[0], q) || hits(englishWords_[1], q) ||
            hits(englishWords_[2], q)) {
            setTouchEnabled(false);
            audio().playEffect(kTitleVoice);
            scheduleOnce("setTouch", 3, [this] { setTouch(); });
            englishTitleLayer_->stopAllActions();
            englishTitleLayer_->setRotation(0);
            titleSquash(englishTitleLayer_, 1, 1);
            return;
        }
    }
    if (labelTitleLayer_) {
        const eng::Vec2 q = labelTitleLayer_->convertToNodeSpace(world);
        if (hits(titleLabels_[0], q) || hits(titleLabels_[1], q) || hits(titleLabels_[2], q)) {
            audio().playEffect(kTitleVoice);
            setTouchEnabled(false);
            scheduleOnce("setTouch", 3, [this] { setTouch(); });
            // The rotation needs no reset here, since this layer is never given the rocking idle
            // animation.
            labelTitleLayer_->stopAllActions();
            titleSquash(labelTitleLayer_, 1, 1);
        }
    }
}

void Main_Screen::openLanguageChooser() {
    // Unlike the button branches above, no timer brings touch back.
    setTouchEnabled(false);
    audio().stopAllEffects();
    audio().playEffect(kButtonSound);
    buttonPop(language_);
    demoClass::NOXPromotion_HideMoreButton();
    // Touch stays off until the chooser closes and calls setTouch.
    chooser_ = LanguageSelection::create([this] { setTouch(); });
    if (chooser_) addChild(chooser_.get(), 100);
}

void Main_Screen::pressPlay() {
    // Must precede buttonPop(), whose animation it would otherwise stop. It also ends a wobble or
    // fly-in still running on Play.
    play_->stopAllActions();
    if (eng::ParticleSystem* burst = eng::ParticleSystem::create("Tap_on_number_particale.plist")) {
        burst->setScale(designFactorMean());
        burst->setPosition(play_->position());
        addChild(burst, 500);
    }
    audio().stopAllEffects();
    audio().playEffect("play button.mp3");
    setTouchEnabled(false);
    // Back is off as well, so during the 1 s before play_tap() it cannot ask the host to leave the
    // game.
    setKeypadEnabled(false);
    scheduleOnce("setTouch", 2, [this] { setTouch(); });
    buttonPop(play_);
    // The delay leaves time for the burst and the button's pop to be seen before the fade starts.
    scheduleOnce("play_tap", 1, [this] { play_tap(); });
    demoClass::NOXPromotion_ShowHomeScreenPopup(false);
    demoClass::NOXPromotion_HideMoreButton();
}

void Main_Screen::onTouchesMoved(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) touchPoint_ = convertToNodeSpace(touches.front().location);
}

void Main_Screen::onTouchesEnded(const std::vector<eng::Touch>& touches) {
    if (!touches.empty()) touchPoint_ = convertToNodeSpace(touches.front().location);
}

void Main_Screen::onKeyBack() {
    // An open chooser takes the key first; the host is asked only when none is showing.
    if (isChooserOpen()) {
        closeLanguageChooserByBack();
        return;
    }
    HostBridge::current().call(HostMethod::getInstance);
}

void Main_Screen::closeLanguageChooserByBack() {
    isMultiLanguagePopupOpen = false;
    // onKeyBack() calls this only after isChooserOpen() has confirmed that chooser_ is set and
    // attached. The reference is kept, and losing its parent is what marks the chooser as closed.
    chooser_->removeFromParent();
    demoClass::NOXPromotion_ShowHomeScreenPopup(true);
    demoClass::NOXPromotion_ShowMoreButton();
    // Needed here because openLanguageChooser() turned touch off without a timer.
    setTouchEnabled(true);
}
