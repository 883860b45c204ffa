// The splash hand-over, the title screen and the activity selection, played headless:
// set-up and layout, their timelines to the frame (60 frames per second), the input gates,
// the title forms by language, the label fit, the switches, the promotion calls, the
// language chooser over each screen, the tile bursts and the roads out of each screen.
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Level_Screen.h"
#include "Main_Screen.h"
#include "engine/text.h"
#include "menus_fixtures.h"

namespace menus_testing {
namespace {

// Runs frames until each condition holds and records the frame it first held on.
class Timeline {
public:
    // Registers a condition under a name, with -1 as its first frame until it holds. The condition
    // is kept and called during run(), so anything it captures, such as a screen pointer or a
    // local lambda, must live until run() returns.
    void add(const std::string& what, std::function<bool()> cond) { events_.push_back({what, std::move(cond), -1}); }
    // Steps one frame at a time and tests the pending conditions after each step, so a recorded
    // frame is the first one at whose end the condition was true. A condition that already holds
    // before the first step is recorded for the first frame run. Once recorded, an event is not
    // evaluated again, so a condition that later turns false keeps its frame.
    void run(Harness& h, int frames) {
        for (int i = 0; i < frames; ++i) {
            h.frames(1);
            const int frame = static_cast<int>(h.director().frameCount());
            for (Event& e : events_)
                if (e.first < 0 && e.cond()) e.first = frame;
        }
    }
    // Keys the results by name, which lets a test compare one whole map and see all timing
    // differences at once. The order of the add() calls does not matter, a condition that never
    // held shows as -1, and two events with the same name would collapse into the later one.
    std::map<std::string, int> firstFrames() const {
        std::map<std::string, int> out;
        for (const Event& e : events_) out[e.what] = e.first;
        return out;
    }

private:
    struct Event {
        std::string what;
        std::function<bool()> cond;
        // Director frame count when the condition first held, or -1 while it has not. Zero cannot
        // mark "not yet", since run() tests for a negative value.
        int first;
    };
    std::vector<Event> events_;
};

// The count is turned into a signed int because tests subtract it from target frames and hand the
// difference to frames().
int frameNow(Harness& h) { return static_cast<int>(h.director().frameCount()); }

// --- splash -----------------------------------------------------------------------------------

TEST_F(MenuTest, TheSplashHandsOverToTheTitleScreenAtOnceAfterOneAndAHalfSeconds) {
    harness->launch(AppDelegate::factory());
    eng::Director& d = eng::Director::instance();
    harness->frames(89);
    EXPECT_NE(screen<SplashScreen>(), nullptr) << "1.48 s: still the splash";
    harness->frames(1);  // frame 90: RunMyScene asks for the title screen, shown from the next frame
    // The splash is looked up through the running scene's first child, which shows that frame 90
    // itself still displays it. The request made on that frame takes effect one frame later.
    ASSERT_NE(d.runningScene(), nullptr);
    ASSERT_FALSE(d.runningScene()->children().empty());
    EXPECT_NE(dynamic_cast<SplashScreen*>(d.runningScene()->children().front()), nullptr);
    harness->frames(1);
    ASSERT_NE(screen<Main_Screen>(), nullptr);
    EXPECT_EQ(dynamic_cast<eng::TransitionFade*>(d.runningScene()), nullptr) << "without a transition";
    EXPECT_EQ(callCount("sendScreen(tovimarebelfrondnook_MainScreen)"), 1u);
}

// --- title screen ---------------------------------------------------------------------------------

class Title : public MenuTest {
protected:
    // Set globals such as LanguageID, music or effects before calling this: the screen reads them
    // while it is being built, so a later change would not alter the pictures already chosen.
    Main_Screen* open() {
        harness->run(Main_Screen::scene());
        return screen<Main_Screen>();
    }
    // Frames until touch input is on (3.46 s).
    void untilTouchOn() { harness->frames(208 - frameNow(*harness)); }
};

TEST_F(Title, SetUpClearsTheItemTablesAndBuildsTheLayoutWithInputOff) {
    // Filling both tables with 7 first makes the zeros below meaningful; tables that were zero
    // from the start would pass even if the set-up never touched them.
    for (int i = 0; i < kItemCategories; ++i) Default_Character_Item[i] = Default_DressUp_Item[i] = 7;
    Main_Screen* t = open();
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < kItemCategories; ++i) {
        EXPECT_EQ(Default_Character_Item[i], 0);
        EXPECT_EQ(Default_DressUp_Item[i], 0);
    }
    EXPECT_TRUE(isMainScreen);
    // Comparing the whole list also proves that the promotion calls are not made during set-up;
    // they come with the music at 0.3 s.
    EXPECT_EQ(calls(), std::vector<std::string>{"sendScreen(tovimarebelfrondnook_MainScreen)"});
    EXPECT_FALSE(t->isTouchEnabled());
    EXPECT_FALSE(t->isKeypadEnabled());
    // These are the delayed steps of the screen, looked up by name. title_ideal belongs to the
    // composed English title; a picture title schedules Other_title_ideal instead, and a label
    // title neither.
    for (const char* timer : {"setTouch", "startVocal", "playBGSound", "btns_ideal_effect", "title_ideal"})
        EXPECT_TRUE(t->isScheduled(timer)) << timer;

    EXPECT_EQ(t->background()->textureName(), "Main_bgipad.png");
    EXPECT_EQ(t->background()->position(), eng::Vec2(384, 512));
    EXPECT_EQ(t->background()->localZOrder(), 0);

    struct Button {
        eng::Sprite* sprite;
        const char* picture;
        eng::Vec2 start;
    } buttons[] = {{t->playButton(), "Play.png", {1000, 154}},
                   {t->musicButton(), "soundon.png", {1000, 347}},
                   {t->voiceButton(), "micon.png", {-100, 976}},
                   {t->languageButton(), "Multi.png", {-100, 976}}};
    // The buttons wait beside the picture at x 1000 or -100 but already at their final height, so
    // they slide in horizontally. Play, for example, goes from (1000, 154) to (570, 154).
    for (const Button& b : buttons) {
        ASSERT_NE(b.sprite, nullptr) << b.picture;
        EXPECT_EQ(b.sprite->textureName(), b.picture);
        EXPECT_EQ(b.sprite->position(), b.start) << b.picture;
        EXPECT_EQ(b.sprite->scaleX(), 1.0f) << b.picture;
        EXPECT_EQ(b.sprite->localZOrder(), 5) << b.picture;
        EXPECT_EQ(b.sprite->parent(), t);
    }

    eng::SkeletonNode* girl = t->girl();
    ASSERT_NE(girl, nullptr);
    EXPECT_EQ(girl->position(), eng::Vec2(211, -60));
    EXPECT_EQ(girl->scaleX(), 1.0f);
    // The girl is squeezed in height only: the horizontal scale stays exactly 1. The 0.8 time
    // scale is a separate setting that slows her animation and has nothing to do with her size.
    EXPECT_FLOAT_EQ(girl->scaleY(), 0.8f);
    EXPECT_FLOAT_EQ(girl->timeScale(), 0.8f);
    EXPECT_EQ(girl->trackAnimation(1), "Idle_EB");
    EXPECT_EQ(girl->localZOrder(), 0);
}

TEST_F(Title, TimelineToTheFrame) {
    Main_Screen* t = open();
    Timeline tl;
    // Music is matched by operation, file and loop flag together, so a one-shot play of the same
    // file would not count.
    auto playedMusic = [this] {
        for (const auto& c : harness->audio().calls())
            if (c.op == "playMusic" && c.file == "main screen.mp3" && c.loop) return true;
        return false;
    };
    // All three parts must hold, so the frame recorded is that of the last one to happen. Frame 18
    // therefore means that none of them came later than 0.3 s.
    tl.add("music and promotion", [&] { return playedMusic() && called("mainScreenTrue") && called("showMore"); });
    tl.add("Back key on", [t] { return t->isKeypadEnabled(); });
    tl.add("spoken title", [this] { return effectCount("TOVI MAREBEL FROND NOOK.mp3") == 1; });
    // Exact equality is deliberate: a move passes through other positions and reaches its end
    // value on its last frame, so the first match marks the end of the slide.
    tl.add("title in place", [t] { return t->englishTitleBack()->position() == eng::Vec2(483, 830); });
    tl.add("Play in place", [t] { return t->playButton()->position() == eng::Vec2(570, 154); });
    tl.add("music in place", [t] { return t->musicButton()->position() == eng::Vec2(470, 347); });
    tl.add("voice in place", [t] { return t->voiceButton()->position() == eng::Vec2(42, 976); });
    tl.add("language in place", [t] { return t->languageButton()->position() == eng::Vec2(126, 976); });
    // Touch comes on at frame 208, eight frames before the language button reaches its place at
    // 216. Both are expected, so the two delays must not be assumed to follow each other.
    tl.add("touch on", [t] { return t->isTouchEnabled(); });
    tl.run(*harness, 230);
    EXPECT_EQ(tl.firstFrames(), (std::map<std::string, int>{{"music and promotion", 18},  // 0.3 s
                                                            {"Back key on", 42},          // 0.7 s
                                                            {"spoken title", 42},
                                                            {"title in place", 84},     // 0.7 + 0.7 s
                                                            {"Play in place", 180},     // 3.0 s
                                                            {"music in place", 186},    // 3.1 s
                                                            {"voice in place", 204},    // 3.4 s
                                                            {"language in place", 216}, // 3.6 s
                                                            {"touch on", 208}}));       // 3.46 s
    EXPECT_TRUE(audioCalled("effectsVolume", 1.0f)) << "effects on: volume 1 with the music";
}

TEST_F(Title, ATouchBeforeThreePointFourSixSecondsIsIgnored) {
    open();
    // A tap takes two frames, one for the press and one for the release, and input is delivered
    // before the timers of the same frame. The first press thus meets touch still off on frame
    // 208, while the second press on frame 210 is accepted.
    harness->frames(207);
    harness->tap({570, 154});  // its touch begins on frame 208, before the timer turns touch on
    EXPECT_EQ(effectCount("play button.mp3"), 0u);
    harness->tap({570, 154});
    EXPECT_EQ(effectCount("play button.mp3"), 1u);
}

TEST_F(Title, TheBackKeyBeforeZeroPointSevenSecondsIsIgnoredAndThenGoesToTheHost) {
    open();
    // A Back key press takes one frame. The first falls on frame 42, where input comes before the
    // 0.7 s timer, and the second on frame 43, when the key is on.
    harness->frames(41);
    host.clear();
    harness->back();  // frame 42, before startVocal
    EXPECT_TRUE(calls().empty());
    harness->back();
    EXPECT_EQ(calls(), std::vector<std::string>{"getInstance"}) << "the host's business, nothing else";
    EXPECT_NE(screen<Main_Screen>(), nullptr);
}

// --- title forms ------------------------------------------------------------------------------------

enum class Form { English, Picture, Labels };

// One row per way of showing the title. The picture name is set for Form::Picture and null for the
// other two forms.
struct FormCase {
    const char* name;
    const char* device;  // device language: the label title looks its texts up
    int languageId;
    Form form;
    const char* picture;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class TitleForm : public Title, public ::testing::WithParamInterface<FormCase> {};

TEST_P(TitleForm, FollowsTheLanguageId) {
    const FormCase c = GetParam();
    // Device language and LanguageID are set as a matching pair, because looking up the label
    // texts can set LanguageID again from the device. Both must be in place before open() builds
    // the title.
    deviceCode = c.device;
    LanguageID = c.languageId;
    Main_Screen* t = open();
    EXPECT_EQ(t->englishTitleLayer() != nullptr, c.form == Form::English);
    EXPECT_EQ(t->pictureTitle() != nullptr, c.form == Form::Picture);
    EXPECT_EQ(t->labelTitleLayer() != nullptr, c.form == Form::Labels);
    // The idle timer depends on the form: composed English and picture titles have one each under
    // different names, and label titles have neither, so both checks are false for labels.
    EXPECT_EQ(t->isScheduled("title_ideal"), c.form == Form::English);
    EXPECT_EQ(t->isScheduled("Other_title_ideal"), c.form == Form::Picture);

    if (c.form == Form::English) {
        eng::Layer* layer = t->englishTitleLayer();
        EXPECT_EQ(layer->localZOrder(), 20);
        std::vector<std::string> order;
        // The child order is also the drawing order, with Marebel.png last and so on top. The
        // start and end tables below use the same indexes, so a change of order shifts every
        // comparison. The cast is unchecked and relies on the layer holding nothing but sprites.
        for (eng::Node* n : layer->children()) order.push_back(static_cast<eng::Sprite*>(n)->textureName());
        EXPECT_EQ(order, (std::vector<std::string>{"back.png", "tovi.png", "Frond_nook.png", "Marebel.png"}));
        const eng::Vec2 starts[] = {{483, 1500}, {499, 1500}, {498, 1500}, {494, 1500}};
        const eng::Vec2 ends[] = {{483, 830}, {499, 929}, {498, 758}, {494, 833}};
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(layer->children()[i]->position(), starts[i]) << order[i];
        // The four pictures fall different distances, for example 1500 to 929 and 1500 to 758, yet
        // land together on frame 84: 0.7 s of waiting and 0.7 s of movement at 60 frames per
        // second.
        harness->frames(84);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(layer->children()[i]->position(), ends[i]) << order[i];
    } else if (c.form == Form::Picture) {
        eng::Sprite* title = t->pictureTitle();
        EXPECT_EQ(title->textureName(), c.picture);
        EXPECT_EQ(title->localZOrder(), 20);
        EXPECT_EQ(title->position(), eng::Vec2(483, 1500));
        // Checking frame 83 as well as 84 pins the landing to one frame; a title that arrived
        // early would fail the first check.
        harness->frames(83);
        EXPECT_NE(title->position(), eng::Vec2(483, 830));
        harness->frames(1);
        EXPECT_EQ(title->position(), eng::Vec2(483, 830));
    } else {
        // Here the layer stays at z 0 and the labels inside carry the 20, whereas the English form
        // gives the 20 to its layer.
        EXPECT_EQ(t->labelTitleLayer()->localZOrder(), 0);
        const char* texts[] = {"Tovi 0", "Marebel 0", "Frond Nook Frond Nook Frond Nook Frond Nook"};
        const eng::Vec2 at[] = {{459, 938}, {451, 870}, {448, 802}};
        for (int i = 0; i < 3; ++i) {
            eng::Label* l = t->titleLabel(i);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->string(), texts[i]);
            EXPECT_EQ(l->fontName(), "Arial");
            EXPECT_EQ(l->color(), (eng::Color3B{255, 0, 0}));
            EXPECT_EQ(l->position(), at[i]);
            EXPECT_EQ(l->localZOrder(), 20);
            // Labels do not drop in. They stand at their final positions from the start with scale
            // 0 and grow, which is why position is checked at once and scale after the delay.
            EXPECT_EQ(l->scaleX(), 0.0f);
        }
        // The growth ends on frame 72, which is 42 frames of waiting plus 30 of scaling. One frame
        // earlier the scale must still be below 1.
        harness->frames(71);
        EXPECT_LT(t->titleLabel(0)->scaleX(), 1.0f);
        harness->frames(1);  // 0.7 s wait + 0.5 s, no easing
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t->titleLabel(i)->scaleY(), 1.0f);
        // Five seconds would be long enough for at least two starts of a two-second idle timer, so
        // an action count of 0 shows that none exists for this form.
        harness->seconds(5);
        EXPECT_EQ(t->labelTitleLayer()->runningActionCount(), 0u) << "no idle animation";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TitleForm,
    ::testing::Values(FormCase{"English", "en", 13, Form::English, nullptr},
                      FormCase{"French", "fr", 19, Form::Picture, "French.png"},
                      FormCase{"Catalan", "ad", 0, Form::Labels, nullptr},
                      FormCase{"Chinese", "zh", 54, Form::Picture, "Chinese(SImplified).png"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Title, EveryLanguageHasOneTitleAndEveryTitlePictureIsInThePack) {
    int pictures = 0;
    for (int id = 0; id < AppDelegate::kLanguageCount; ++id) {
        SCOPED_TRACE("language " + std::to_string(id));
        deviceCode = AppDelegate::languageCode(id);  // the label title's lookups agree with the id
        LanguageID = id;
        // The screen is created but not run, so this checks what set-up alone chooses and no
        // frames are needed for each language.
        Main_Screen* t = Main_Screen::create();
        ASSERT_NE(t, nullptr);
        // Each comparison gives 0 or 1, so a sum of 1 means exactly one form was built: 0 would be
        // a screen without a title, 2 or 3 titles on top of each other.
        EXPECT_EQ((t->englishTitleLayer() != nullptr) + (t->pictureTitle() != nullptr) + (t->labelTitleLayer() != nullptr), 1);
        EXPECT_EQ(t->englishTitleLayer() != nullptr, id == AppDelegate::kEnglish);
        if (eng::Sprite* title = t->pictureTitle()) {
            ++pictures;
            // titlePictureFor() can return null, and comparing a string with a null pointer is
            // undefined. The empty string stands in, so a missing entry becomes an ordinary failed
            // comparison.
            EXPECT_EQ(title->textureName(), Main_Screen::titlePictureFor(id) ? Main_Screen::titlePictureFor(id) : "");
            // The real asset folders are searched only for this existence check. The roots are
            // replaced again before the next language is created, since the label titles expect
            // the fixture's texts.
            eng::assets::setRoots({salon::testing::assetPackDir(), salon::testing::assetSourceDir()});
            EXPECT_TRUE(eng::assets::exists(title->textureName())) << title->textureName() << " is not in the pack";
            useRoots({});
        } else if (t->labelTitleLayer()) {
            ASSERT_NE(t->titleLabel(0), nullptr);
            // The fixture's texts carry the language number, such as "Tovi 7" for id 7, so a
            // lookup that fell back to another language is caught.
            EXPECT_EQ(t->titleLabel(0)->string(), "Tovi " + std::to_string(id));
            EXPECT_EQ(Main_Screen::titlePictureFor(id), nullptr);
        }
    }
    EXPECT_EQ(pictures, 10) << "ten languages have a one-picture title, English its composed one";

    deviceCode = "en";
    // Language 54 still has a title picture, so 55 tests the first step past it. No title form
    // claims that id, which leaves the labels.
    LanguageID = 55;  // outside the table: the label title, whose lookups fix the id again
    Main_Screen* t = Main_Screen::create();
    EXPECT_NE(t->labelTitleLayer(), nullptr);
    EXPECT_EQ(LanguageID, 13) << "the English device language";
}

TEST_F(Title, APictureTitleStartsAnIdleAnimationEveryTwoSecondsAndTheyOverlap) {
    LanguageID = 19;
    Main_Screen* t = open();
    eng::Sprite* title = t->pictureTitle();
    struct Check {
        int frame;
        size_t actions;
    } checks[] = {{119, 0}, {121, 1}, {241, 2}, {481, 4}, {539, 4}, {541, 3}};  // 7 s each, one per 2 s
    // The frames are absolute, so each step runs only the difference. Animations start at frames
    // 120, 240, 360 and 480, giving four at 481. The first lasts 420 frames and ends at 540, which
    // leaves three at 541.
    for (const Check& c : checks) {
        harness->frames(c.frame - frameNow(*harness));
        EXPECT_EQ(title->runningActionCount(), c.actions) << "frame " << c.frame;
    }
    // Overlapping animations all write the scale of the same sprite, so the old screen cannot show
    // one pulse by itself. On a new screen only the first animation is running at the time
    // measured.
    harness->run(Main_Screen::scene());  // a fresh screen to time the first pulse
    harness->frames(1);
    title = screen<Main_Screen>()->pictureTitle();
    const int start = frameNow(*harness);
    // The count starts after the screen's first frame and should stop one frame before the low
    // point, hence the minus 2. The next single step reaches start + 251, which is the screen's
    // own frame 252, or 4.2 s.
    harness->frames(120 + 120 + 12 - 2);  // timer at 2 s, wait 2 s, scale for 0.2 s
    const float falling = title->scaleX();
    harness->frames(1);
    // 0.9 fx at 4.2 s, where the next pulse part starts with the frame's time left over.
    EXPECT_GT(falling, title->scaleX());
    EXPECT_NEAR(title->scaleX(), 0.9f, 1e-6);
    EXPECT_NEAR(title->scaleY(), 0.9f, 1e-6);
    EXPECT_EQ(frameNow(*harness) - start, 251);
    harness->frames(1);
    EXPECT_GT(title->scaleX(), 0.905f) << "growing back";
}

TEST_F(Title, ALabelWiderThanSixHundredFiftyIsDrawnWithASmallerFont) {
    deviceCode = "ad";
    LanguageID = 0;
    Main_Screen* t = open();
    eng::Label* wide = t->titleLabel(2);
    ASSERT_NE(wide, nullptr);
    // Measures the same text at the unshrunk size 70, so the expected size is computed from the
    // real width and does not depend on a hard-coded number for the font.
    const float width70 = eng::text::measure(wide->string(), {"Arial", 70, ""}).width;
    ASSERT_GT(width70, 650) << "the fixture text is wide at size 70";
    // The expected size is scaled by 650 over the measured width and cut down to a whole number. A
    // text 1000 wide at size 70 gives 45.5 and so size 45; rounding up could make it wider than
    // the limit.
    EXPECT_EQ(wide->fontSize(), static_cast<float>(static_cast<int>(70 * 650 / width70)));
    EXPECT_LT(wide->fontSize(), 70);
    // The upper bound leaves one unit for rounding in the measured width. The lower bound of 600
    // makes sure the text is shrunk only as far as needed and not to some small fixed size.
    EXPECT_LE(wide->contentSize().width, 651);
    EXPECT_GT(wide->contentSize().width, 600);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(t->titleLabel(i)->fontSize(), 70) << "narrow: kept";
        EXPECT_LT(t->titleLabel(i)->contentSize().width, 650);
    }
}

// --- switches -------------------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    bool music;  // the music button, else the voice button
    // State of the switch before the tap, 1 for on and 0 for off. The picture and volume in the
    // same row are those expected after the tap has flipped it.
    int before;
    const char* picture;
    const char* volumeOp;
    float volume;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class Switches : public Title, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, ToggleTheirSoundAndPictureAndLockTouchForASecond) {
    const SwitchCase c = GetParam();
    (c.music ? music : effects) = c.before;
    Main_Screen* t = open();
    untilTouchOn();
    // Set-up and the music start also set volumes. Without clearing them, one of those calls could
    // satisfy the volume check below even if the tap did nothing.
    harness->audio().clear();
    eng::Sprite* button = c.music ? t->musicButton() : t->voiceButton();
    harness->tap(centreOf(button));
    EXPECT_EQ(c.music ? music : effects, 1 - c.before);
    EXPECT_EQ(button->textureName(), c.picture);
    EXPECT_TRUE(audioCalled(c.volumeOp, c.volume));
    // The click is requested once in all four cases, including the one that turns effects off:
    // there the volume is 0 but the play call is still made.
    EXPECT_EQ(effectCount("Other button.mp3"), 1u);
    EXPECT_LT(button->scaleX(), 0.2f) << "the pop starts from scale 0";
    EXPECT_FALSE(t->isTouchEnabled());
    // The tap used frames 209 and 210, so 58 more reach 268, the last frame with touch off. The
    // lock is counted from the press and not from the release.
    harness->frames(58);  // the touch began on frame 209: setTouch after 1 s is frame 269
    EXPECT_FALSE(t->isTouchEnabled());
    harness->frames(1);
    EXPECT_TRUE(t->isTouchEnabled());
    EXPECT_EQ(button->scaleX(), 1.0f) << "popped back to scale 1";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Switches,
    ::testing::Values(SwitchCase{"MusicOff", true, 1, "soundoff.png", "musicVolume", 0},
                      SwitchCase{"MusicOn", true, 0, "soundon.png", "musicVolume", 1},
                      SwitchCase{"VoiceOff", false, 1, "micoff.png", "effectsVolume", 0},
                      SwitchCase{"VoiceOn", false, 0, "micon.png", "effectsVolume", 1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Title, SwitchesTurnedOffShowOnEveryLaterTitleScreen) {
    music = 0;
    effects = 0;
    Main_Screen* t = open();
    EXPECT_EQ(t->musicButton()->textureName(), "soundoff.png");
    EXPECT_EQ(t->voiceButton()->textureName(), "micoff.png");
    EXPECT_TRUE(audioCalled("effectsVolume", 0));
    harness->audio().clear();
    // The music starts on frame 18 and sets the effects volume again. The log was cleared above,
    // so the checks see that second call and not the one from set-up.
    harness->frames(18);
    EXPECT_TRUE(audioCalled("effectsVolume", 0)) << "the music start keeps effects silent";
    EXPECT_FALSE(audioCalled("effectsVolume", 1));
}

// --- promotion --------------------------------------------------------------------------------------

TEST_F(Title, OnlyTheFirstTitleScreenOfAProcessShowsThePromotionAtZeroPointThree) {
    struct Case {
        bool firstTimeBefore;
        int popupFrame;
    } cases[] = {{false, 18}, {true, 90}};  // 0.3 s; 0.3 + 1.2 s
    for (const Case& c : cases) {
        // Sets the flag by hand to stand for a first or a later title screen of the process. Its
        // value before the screen starts decides between 0.3 s and 1.5 s.
        isFirstTime = c.firstTimeBefore;
        harness->run(Main_Screen::scene());
        harness->frames(1);
        host.clear();
        // The frame count keeps running across both cases, so the popup is measured from the count
        // before this screen's first frame. The difference is then the screen's own frame number,
        // 18 or 90.
        const int start = frameNow(*harness) - 1;
        Timeline tl;
        tl.add("popup", [this] { return called("mainScreenTrue") && called("showMore"); });
        tl.run(*harness, 100);
        EXPECT_EQ(tl.firstFrames().at("popup") - start, c.popupFrame) << c.firstTimeBefore;
        EXPECT_TRUE(isFirstTime);
        // A total of one call within about 100 frames also shows that the late case does not show
        // the promotion at 0.3 s and again at 1.5 s.
        EXPECT_EQ(callCount("mainScreenTrue"), 1u);
    }
}

// --- Play ------------------------------------------------------------------------------------------

TEST_F(Title, PlayBurstsWaitsASecondAndFadesIntoTheActivitySelection) {
    Main_Screen* t = open();
    untilTouchOn();
    host.clear();
    harness->audio().clear();
    // Only the press is sent, so the checks below see the state on the very frame of the touch,
    // before a release or a later frame can change it.
    harness->down({570, 154});
    const int tapped = frameNow(*harness);

    eng::ParticleSystem* burst = nullptr;
    // The burst is a direct child of the title screen. The loop keeps the last particle system
    // found, which is the newest one if several share the same z order.
    for (eng::Node* n : t->children())
        if (auto* p = dynamic_cast<eng::ParticleSystem*>(n)) burst = p;
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->position(), eng::Vec2(570, 154));
    EXPECT_EQ(burst->localZOrder(), 500);
    ASSERT_GE(harness->audio().calls().size(), 2u);
    // Sounds are stopped before the new one is played. In the opposite order the stop would cut
    // off the button's own sound.
    EXPECT_EQ(harness->audio().calls()[0].op, "stopAllEffects");
    EXPECT_EQ(harness->audio().effectsPlayed(), std::vector<std::string>{"play button.mp3"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"mainScreenFalse", "hideMore"}));
    EXPECT_FALSE(t->isTouchEnabled());
    EXPECT_FALSE(t->isKeypadEnabled());
    EXPECT_TRUE(isMainScreen);

    harness->up({570, 154});
    // Releasing the finger used up a frame, so the wait is computed from the press. tapped + 59 is
    // the last frame before the one-second delay is over.
    harness->frames(tapped + 59 - frameNow(*harness));
    EXPECT_TRUE(isMainScreen) << "not before 1 s";
    harness->frames(1);
    EXPECT_FALSE(isMainScreen);
    // The road builds the selection at once (its set-up records its screen view).
    EXPECT_EQ(calls(), (std::vector<std::string>{"mainScreenFalse", "hideMore", "hideMore", "mainScreenFalse",
                                                 "sendScreen(tovimarebelfrondnook_LevelSelection)"}));
    harness->frames(1);
    EXPECT_TRUE(fadingInto<Level_Screen>(1.5f));
    // The fade was first seen one frame ago. With these 88 frames and the one after them it covers
    // 90 frames, which is 1.5 s.
    harness->frames(88);
    EXPECT_TRUE(eng::Director::instance().inTransition());
    harness->frames(1);
    EXPECT_FALSE(eng::Director::instance().inTransition());
    EXPECT_NE(screen<Level_Screen>(), nullptr);
}

// --- title taps -------------------------------------------------------------------------------------

struct TitleTapCase {
    const char* name;
    const char* device;
    int languageId;
    eng::Vec2 at;
    Form form;
};

void PrintTo(const TitleTapCase& c, std::ostream* os) { *os << c.name; }

class TitleTap : public Title, public ::testing::WithParamInterface<TitleTapCase> {};

TEST_P(TitleTap, SpeaksTheTitleSquashesItAndLocksTouchForThreeSeconds) {
    const TitleTapCase c = GetParam();
    deviceCode = c.device;
    LanguageID = c.languageId;
    Main_Screen* t = open();
    untilTouchOn();
    harness->audio().clear();
    harness->down(c.at);
    EXPECT_EQ(harness->audio().effectsPlayed(), std::vector<std::string>{"TOVI MAREBEL FROND NOOK.mp3"});
    EXPECT_FALSE(t->isTouchEnabled());
    // The casts to Node are required because the three branches have different pointer types and a
    // conditional expression needs one common type. The node squashed is the whole layer for
    // English and labels, but the sprite itself for a picture title.
    eng::Node* squashed = c.form == Form::Picture   ? static_cast<eng::Node*>(t->pictureTitle())
                          : c.form == Form::English ? static_cast<eng::Node*>(t->englishTitleLayer())
                                                    : static_cast<eng::Node*>(t->labelTitleLayer());
    EXPECT_EQ(squashed->rotation(), 0);
    // The single action left is the squash. An idle animation still running would write the same
    // scale and spoil the exact values checked below.
    EXPECT_EQ(squashed->runningActionCount(), 1u) << "the idle animations were stopped";
    harness->frames(18);  // 0.1 s wait, 0.2 s squash
    EXPECT_FLOAT_EQ(squashed->scaleX(), 1.2f);
    EXPECT_FLOAT_EQ(squashed->scaleY(), 0.9f);
    harness->frames(48);
    EXPECT_EQ(squashed->scaleX(), 1.0f);
    EXPECT_EQ(squashed->scaleY(), 1.0f);
    // The lock is counted from the press: 18 and 48 frames have passed, and this brings the total
    // to 179, one short of 3 s. The squash is over after 66 frames, so touch stays locked well
    // beyond it.
    harness->frames(180 - 18 - 48 - 1);
    EXPECT_FALSE(t->isTouchEnabled());
    harness->frames(1);
    EXPECT_TRUE(t->isTouchEnabled());
}

INSTANTIATE_TEST_SUITE_P(Forms, TitleTap,
                         ::testing::Values(TitleTapCase{"Picture", "fr", 19, {483, 830}, Form::Picture},
                                           TitleTapCase{"English", "en", 13, {494, 833}, Form::English},
                                           TitleTapCase{"Labels", "ad", 0, {448, 802}, Form::Labels}),
                         [](const auto& i) { return std::string(i.param.name); });

// --- the chooser over the title ---------------------------------------------------------------------

TEST_F(Title, TheLanguageButtonOpensTheChooserAndTheBackKeyClosesIt) {
    Main_Screen* t = open();
    untilTouchOn();
    host.clear();
    harness->audio().clear();
    // The button is still sliding on this frame and reaches (126, 976) on frame 216, but it is
    // already close enough for a press at its end point to hit it.
    harness->tap({126, 976});
    LanguageSelection* chooser = t->languageChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->parent(), t);
    EXPECT_EQ(chooser->localZOrder(), 100);
    EXPECT_TRUE(isMultiLanguagePopupOpen);
    EXPECT_FALSE(t->isTouchEnabled());
    EXPECT_EQ(calls(), (std::vector<std::string>{"hideMore", "mainScreenFalse", "hideMore"}));
    EXPECT_EQ(harness->audio().calls().front().op, "stopAllEffects");
    EXPECT_EQ(harness->audio().effectsPlayed(), std::vector<std::string>{"Other button.mp3"});

    // Waiting first makes sure a delayed timer does not give the buttons back while the chooser is
    // open; a tap straight away would only test the lock set by the button itself.
    harness->seconds(2);
    harness->tap({570, 154});
    EXPECT_EQ(effectCount("play button.mp3"), 0u) << "the screen below does nothing";

    host.clear();
    harness->back();
    EXPECT_EQ(chooser->parent(), nullptr);
    EXPECT_FALSE(isMultiLanguagePopupOpen);
    // The chooser uses up the key press. Without it the title screen passes the Back key to the
    // host, which would appear here as getInstance.
    EXPECT_EQ(calls(), (std::vector<std::string>{"mainScreenTrue", "showMore"})) << "no getInstance";
    EXPECT_TRUE(t->isTouchEnabled());
    harness->tap({570, 154});
    EXPECT_EQ(effectCount("play button.mp3"), 1u) << "the buttons respond again";
}

// --- activity selection ----------------------------------------------------------------------------

class Selection : public MenuTest {
protected:
    Level_Screen* open() {
        harness->run(Level_Screen::scene());
        return screen<Level_Screen>();
    }
    // Touch comes on at frame 120, and waiting until 121 puts the next press safely past that
    // timer. Like the title's helper, it needs a screen opened at frame 0.
    void untilTouchOn() { harness->frames(121 - frameNow(*harness)); }
    // The tile's activity was asked for: its road says it is not built yet, or the game
    // is on its way to another screen.
    bool leftFor(const std::string& road) const {
        // Either sign is enough because the two outcomes look different: a road that only logs
        // leaves the selection on show, while a real road replaces it.
        return harness->log().contains("route: the " + road + " screen is not built") ||
               screen<Level_Screen>() == nullptr;
    }
};

TEST_F(Selection, SetUpPlacesEveryPictureAndStartsTheMusic) {
    Level_Screen* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(calls(), std::vector<std::string>{"sendScreen(tovimarebelfrondnook_LevelSelection)"});
    ASSERT_FALSE(harness->audio().calls().empty());
    // The music is the first audio call and is made during set-up, unlike on the title screen,
    // where it waits 0.3 s.
    EXPECT_EQ(harness->audio().calls()[0].op, "playMusic");
    EXPECT_EQ(harness->audio().calls()[0].file, "Level Screen.mp3");
    EXPECT_TRUE(harness->audio().calls()[0].loop);
    EXPECT_FALSE(s->isKeypadEnabled());
    EXPECT_FALSE(s->isTouchEnabled());

    enum Parent { Screen, Content };
    // One row per picture that occurs once on the screen. The hands have their anchor at the
    // bottom centre (0.5, 0), so their position is the lower edge and they turn or stretch around
    // it; the other pictures are placed by their centre.
    struct Placed {
        const char* picture;
        eng::Vec2 at;
        Parent parent;
        int z;
        eng::Vec2 anchor;
        float scale;
    } placed[] = {
        {"level_bgipad.png", {384, 512}, Screen, 0, {0.5f, 0.5f}, 1},
        {"ipadbuidling.png", {384, 512}, Content, 2, {0.5f, 0.5f}, 1},
        {"Lvl1_bg.png", {238, 600}, Content, 0, {0.5f, 0.5f}, 1},
        {"Lvl1_ch1.png", {255, 570}, Content, 0, {0.5f, 0.5f}, 1},
        {"Lvl1_Hand.png", {163, 389}, Content, 0, {0.5f, 0}, 1},
        {"lvl2_bg.png", {528, 592}, Content, 0, {0.5f, 0.5f}, 1},
        {"lvl2_Open_Eyes.png", {527, 581}, Content, 0, {0.5f, 0.5f}, 1},
        {"lvl2_dirtymask.png", {527, 581}, Content, 0, {0.5f, 0.5f}, 1},
        {"lvl2_bluemask.png", {527, 581}, Content, 0, {0.5f, 0.5f}, 1},
        {"lvl2_hand1.png", {460, 417}, Content, 0, {0.5f, 0}, 1},
        {"lvl2_Handshopwer.png", {575, 408}, Content, 0, {0.5f, 0}, 1},
        {"Lvl3_bg.png", {251, 230}, Content, 0, {0.5f, 0.5f}, 1},
        {"Lvl3_ch1.png", {251, 230}, Content, 0, {0.5f, 0.5f}, 1},
        {"Lvl3_hand1.png", {298, 62}, Content, 0, {0.5f, 0}, 1},
        {"Lvl3_Hand2.png", {195, 75}, Content, 0, {0.5f, 0}, 1},
        {"lvl4Bg.png", {523, 230}, Content, 0, {0.5f, 0.5f}, 1},
        {"Open_Eyes.png", {506, 238}, Content, 0, {0.5f, 0.5f}, 1},
        {"lvl4bag.png", {466, 234}, Content, 0, {0.5f, 0.5f}, 1},
        {"back_btn.png", {-100, 976}, Screen, 5, {0.5f, 0.5f}, 1},
        {"Multi.png", {-100, 976}, Screen, 5, {0.5f, 0.5f}, 1},
    };
    for (const Placed& p : placed) {
        eng::Sprite* sp = harness->sprite(p.picture);
        ASSERT_NE(sp, nullptr) << p.picture;
        EXPECT_EQ(sp->position(), p.at) << p.picture;
        // Screen pictures hang directly on the selection, while tiles and building belong to the
        // content layer. The parent matters since positions are relative to it.
        EXPECT_EQ(sp->parent(), p.parent == Screen ? static_cast<eng::Node*>(s) : s->contentLayer()) << p.picture;
        EXPECT_EQ(sp->localZOrder(), p.z) << p.picture;
        EXPECT_EQ(sp->anchorPoint(), p.anchor) << p.picture;
        EXPECT_EQ(sp->scaleX(), p.scale) << p.picture;
    }
    // Both trees use the same picture, so a lookup by name cannot tell them apart. They are
    // fetched as a list, left tree first.
    const auto trees = harness->sprites("tree.png");
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(trees[0]->position(), eng::Vec2(56, 28));
    EXPECT_EQ(trees[1]->position(), eng::Vec2(705, 28));
    for (eng::Sprite* tree : trees) {
        EXPECT_EQ(tree->scaleX(), 0.0f);
        EXPECT_EQ(tree->localZOrder(), 3);
        EXPECT_EQ(tree->anchorPoint(), eng::Vec2(0.5f, 0));
    }
    // Draw order in the content layer: the tiles in the order written, then the building.
    std::vector<std::string> order;
    for (eng::Node* n : s->contentLayer()->children()) order.push_back(static_cast<eng::Sprite*>(n)->textureName());
    // The 19 children are 16 tile pictures at z 0, the building at z 2 and two trees at z 3.
    // Indexes 15 to 18 are the borders between those groups, so a wrong z or an extra picture
    // shows up there.
    ASSERT_EQ(order.size(), 19u);
    EXPECT_EQ(order.front(), "Lvl1_bg.png");
    EXPECT_EQ(order[15], "lvl4bag.png");
    EXPECT_EQ(order[16], "ipadbuidling.png");
    EXPECT_EQ(order[17], "tree.png");
    EXPECT_EQ(order[18], "tree.png");
}

TEST_F(Selection, TimelineToTheFrame) {
    Level_Screen* s = open();
    Timeline tl;
    // The condition compares the full list of host calls, so it also fixes their order: the
    // promotion comes before the advert, and nothing else is called up to frame 48.
    tl.add("promotion and advert",
           [this] { return calls() == std::vector<std::string>{"sendScreen(tovimarebelfrondnook_LevelSelection)",
                                                               "showMore", "showInterstitialAd"}; });
    tl.add("back button in place", [s] { return s->backButton()->position() == eng::Vec2(42, 976); });
    tl.add("touch on", [s] { return s->isTouchEnabled(); });
    tl.add("Back key on", [s] { return s->isKeypadEnabled(); });
    tl.add("language button in place", [s] { return s->languageButton()->position() == eng::Vec2(126, 976); });
    // Both trees must have reached full size, so frame 180 is that of the later one.
    tl.add("trees grown", [s] { return s->leftTree()->scaleX() == 1.0f && s->rightTree()->scaleX() == 1.0f; });
    tl.run(*harness, 200);
    EXPECT_EQ(tl.firstFrames(), (std::map<std::string, int>{{"promotion and advert", 48},      // 0.8 s
                                                            {"back button in place", 102},     // 1 + 0.7 s
                                                            {"touch on", 120},                 // 2 s
                                                            {"Back key on", 120},
                                                            {"language button in place", 132},  // 1.5 + 0.7 s
                                                            {"trees grown", 180}}));           // 3 s
}

TEST_F(Selection, TouchesAndTheBackKeyInTheFirstTwoSecondsAreIgnored) {
    open();
    harness->frames(119);
    harness->tap({238, 600});  // begins on frame 120, before setTouch
    EXPECT_EQ(effectCount("particle.mp3"), 0u);
    harness->frames(1);
    EXPECT_FALSE(eng::Director::instance().inTransition());
    harness->tap({238, 600});
    EXPECT_EQ(effectCount("particle.mp3"), 1u);
}

TEST_F(Selection, TheBackKeyGoesToTheTitleScreenWithAOneSecondFade) {
    Level_Screen* s = open();
    harness->frames(119);
    harness->back();  // frame 120: ignored
    EXPECT_EQ(screen<Level_Screen>(), s);
    host.clear();
    harness->back();
    // The second entry is made by the title screen's own set-up, which shows that it is built
    // during the key press, before the fade begins on the next frame.
    EXPECT_EQ(calls(), (std::vector<std::string>{"hideMore", "sendScreen(tovimarebelfrondnook_MainScreen)"}));
    EXPECT_FALSE(s->isTouchEnabled());
    EXPECT_EQ(harness->audio().calls().back().op, "stopAllEffects");
    harness->frames(1);
    EXPECT_TRUE(fadingInto<Main_Screen>(1.0f));
    harness->frames(60);
    EXPECT_FALSE(eng::Director::instance().inTransition());
    EXPECT_NE(screen<Main_Screen>(), nullptr);
}

TEST_F(Selection, TheBackButtonGoesToTheTitleScreenWithAOneAndAHalfSecondFade) {
    Level_Screen* s = open();
    untilTouchOn();
    host.clear();
    harness->audio().clear();
    harness->down({42, 976});
    EXPECT_EQ(calls(), (std::vector<std::string>{"hideMore", "sendScreen(tovimarebelfrondnook_MainScreen)"}));
    EXPECT_EQ(harness->audio().effectsPlayed(), std::vector<std::string>{"Other button.mp3"});
    EXPECT_TRUE(s->isScheduled("setTouch")) << "scheduled again after every callback was unscheduled";
    harness->frames(1);
    EXPECT_TRUE(fadingInto<Main_Screen>(1.5f));
}

struct TileCase {
    int tile;
    // Name of the activity as it appears in the route log, where leftFor() searches for it. The
    // text must match the log exactly.
    const char* road;
    eng::Vec2 at;
};

void PrintTo(const TileCase& c, std::ostream* os) { *os << "tile " << c.tile; }

class Tiles : public Selection, public ::testing::WithParamInterface<TileCase> {};

TEST_P(Tiles, ABurstThenOneAndAHalfSecondsThenTheActivity) {
    const TileCase c = GetParam();
    Level_Screen* s = open();
    untilTouchOn();
    host.clear();
    harness->audio().clear();
    harness->down(c.at);
    const int tapped = frameNow(*harness);

    eng::ParticleSystem* burst = nullptr;
    for (eng::Node* n : s->contentLayer()->children())
        if (auto* p = dynamic_cast<eng::ParticleSystem*>(n)) burst = p;
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->position(), s->tile(c.tile)->position());
    EXPECT_EQ(burst->localZOrder(), 500);
    EXPECT_EQ(harness->audio().calls().front().op, "stopAllEffects");
    EXPECT_EQ(harness->audio().effectsPlayed(), std::vector<std::string>{"particle.mp3"});
    EXPECT_EQ(calls(), std::vector<std::string>{"hideMore"});
    EXPECT_FALSE(s->isTouchEnabled());
    EXPECT_FALSE(s->isKeypadEnabled());

    harness->up(c.at);
    // 1 + tile % 4 gives a different valid tile in every case: 1 leads to 2 and 4 leads back to 1.
    // A second choice or the Back key during the wait must not redirect the game.
    harness->tap(s->tile(1 + c.tile % 4)->position());  // further taps change nothing
    harness->back();
    // The release, the extra tap and the Back key have used several frames, so the wait is again
    // computed from the press. 89 frames after it is one frame short of 1.5 s.
    harness->frames(tapped + 89 - frameNow(*harness));
    EXPECT_FALSE(leftFor(c.road)) << "not before 1.5 s";
    harness->frames(1);
    EXPECT_TRUE(leftFor(c.road));
    // Zero is allowed because a road that opens a real screen logs no such message; more than one
    // would mean the ignored taps had started the activity again.
    EXPECT_LE(harness->log().count("route: the " + std::string(c.road)), 1u) << "one activity only";
    EXPECT_EQ(effectCount("particle.mp3"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Activities, Tiles,
                         ::testing::Values(TileCase{1, "hair-style selection", {238, 600}},
                                           TileCase{2, "face spa", {528, 592}},
                                           TileCase{3, "makeup", {251, 230}},
                                           TileCase{4, "dress-up", {523, 230}}));

TEST_F(Selection, NavigationToAnUnknownTileDoesNothing) {
    Level_Screen* s = open();
    untilTouchOn();
    // Navigation() is called directly because no touch can produce these numbers. 5 and 0 are the
    // neighbours of the valid range 1 to 4.
    s->Navigation(s->tile(1), 5);
    s->Navigation(s->tile(1), 0);
    // A requested scene is shown from the next frame, so two frames are enough for an unwanted
    // change to become visible.
    harness->frames(2);
    EXPECT_EQ(screen<Level_Screen>(), s);
    EXPECT_FALSE(harness->log().contains("route:"));
}

TEST_F(Selection, OnATallPhoneTheTopButtonsEndFortyFourHigher) {
    // Must be set before open(), because the start position already includes it: 976 + 44 = 1020.
    I5_Height = 44;
    Level_Screen* s = open();
    EXPECT_EQ(s->backButton()->position(), eng::Vec2(-100, 1020));
    harness->frames(140);
    EXPECT_EQ(s->backButton()->position(), eng::Vec2(42, 1020));
    EXPECT_EQ(s->languageButton()->position(), eng::Vec2(126, 1020));
}

TEST_F(Selection, EveryVisitAsksForAnInterstitialAdvert) {
    open();
    // 60 frames are past the advert at frame 48, so each visit gets as far as its request before
    // the next one begins.
    harness->frames(60);
    harness->run(Level_Screen::scene());
    harness->frames(60);
    EXPECT_EQ(callCount("showInterstitialAd"), 2u);
    EXPECT_EQ(callCount("sendScreen(tovimarebelfrondnook_LevelSelection)"), 2u);
}

TEST_F(Selection, WithTheChooserOpenTilesDoNothingAndTheBackKeyClosesIt) {
    Level_Screen* s = open();
    untilTouchOn();
    host.clear();
    harness->tap({126, 976});
    LanguageSelection* chooser = s->languageChooser();
    ASSERT_NE(chooser, nullptr);
    // On this screen the chooser hangs in the content layer and not on the screen itself, as it
    // does on the title. Its z of 100 puts it above the building at 2 and the trees at 3.
    EXPECT_EQ(chooser->parent(), s->contentLayer());
    EXPECT_EQ(chooser->localZOrder(), 100);
    EXPECT_TRUE(isMultiLanguagePopupOpen);
    EXPECT_EQ(calls(), (std::vector<std::string>{"hideMore", "mainScreenFalse", "hideMore"}));

    harness->seconds(2);  // the selection's touch is back on after 1.5 s
    // With touch on again, the silence of the tile below has to come from the open chooser and not
    // from the lock set by the language button.
    EXPECT_TRUE(s->isTouchEnabled());
    harness->tap({251, 200});  // tile 3, below the chooser's list
    EXPECT_EQ(effectCount("particle.mp3"), 0u);

    host.clear();
    harness->back();
    EXPECT_EQ(chooser->parent(), nullptr);
    EXPECT_FALSE(isMultiLanguagePopupOpen);
    // Closing over the selection brings back only the promotion. On the title screen the same key
    // also sends mainScreenTrue, which would be wrong here since the title is not on show.
    EXPECT_EQ(calls(), std::vector<std::string>{"showMore"});
    harness->frames(2);
    EXPECT_EQ(screen<Level_Screen>(), s) << "the selection stays";
    EXPECT_FALSE(eng::Director::instance().inTransition());
    // The same point now starts the tile, which proves that the earlier tap did hit it and was
    // ignored only because of the chooser.
    harness->tap({251, 200});
    EXPECT_EQ(effectCount("particle.mp3"), 1u);
}

}  // namespace
}  // namespace menus_testing
