// Shared set-up of the menu tests: a headless harness (null renderer, recording audio), a
// recording host, a device language of the test's choosing, and asset roots with
// generated pictures of sizes the tests know, in front of tests/fixtures/menus (language
// tables, particle definitions, the girl's skeleton) and the real asset roots.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "GameGlobals.h"
#include "HostBridge.h"
#include "SceneRoutes.h"
#include "SplashScreen.h"
#include "VEScrollView.h"
#include "engine/application.h"
#include "engine/assets.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/particles.h"
#include "fades.h"
#include "harness.h"

namespace menus_testing {

using salon::testing::Harness;
using salon::testing::HarnessOptions;

struct Picture {
    std::string name;
    int w, h;
};

// Every picture the menus load, with the sizes the tests' hit points rely on.
inline std::vector<Picture> menuPictures() {
    std::vector<Picture> p = {
        {"splash_corvanta.png", 16, 16},
        // title screen
        {"Main_bgipad.png", 16, 16},  {"Play.png", 160, 120},     {"soundon.png", 100, 100},
        {"soundoff.png", 100, 100},   {"micon.png", 70, 70},      {"micoff.png", 70, 70},
        {"Multi.png", 70, 70},        {"back.png", 400, 200},     {"tovi.png", 150, 60},
        {"Marebel.png", 250, 60},     {"Frond_nook.png", 300, 60},
        // activity selection
        {"level_bgipad.png", 16, 16}, {"ipadbuidling.png", 16, 16}, {"tree.png", 60, 120},
        {"back_btn.png", 70, 70},     {"Lvl1_bg.png", 200, 260},    {"lvl2_bg.png", 200, 260},
        {"Lvl3_bg.png", 200, 260},    {"lvl4Bg.png", 200, 260},     {"Lvl1_ch1.png", 16, 16},
        {"Lvl1_ch2.png", 16, 16},     {"Lvl1_Hand.png", 16, 16},    {"lvl2_Open_Eyes.png", 16, 16},
        {"lvl2_Close_Eyes.png", 16, 16}, {"lvl2_dirtymask.png", 16, 16}, {"lvl2_bluemask.png", 16, 16},
        {"lvl2_hand1.png", 16, 16},   {"lvl2_Handshopwer.png", 16, 16}, {"Lvl3_ch1.png", 16, 16},
        {"Lvl3_ch2.png", 16, 16},     {"Lvl3_hand1.png", 16, 16},   {"Lvl3_Hand2.png", 16, 16},
        {"Open_Eyes.png", 16, 16},    {"Close_Eyes.png", 16, 16},   {"lvl4bag.png", 16, 16},
        // chooser and list
        {"Complete_PopupBg.png", 700, 900}, {"PopUp_Box.png", 600, 500}, {"PopUp_Close.png", 80, 80},
        {"RoundBox.png", 560, 80},    {"scrollbar_vertical.png", 12, 40}, {"scrollbar_horizontal.png", 40, 12},
    };
    for (const char* t : {"Arabic.png", "German.png", "Spanish.png", "French.png", "Hindi.png", "Japanese.png",
                          "Korean.png", "Dutch.png", "Russian.png", "Chinese(SImplified).png"})
        p.push_back({t, 420, 180});
    for (int i = 1; i <= 55; ++i) p.push_back({"FlagNo_" + std::to_string(i) + ".png", 60, 40});
    return p;
}

// A folder of the generated pictures, made once per test program and removed at exit.
class PictureRoot {
public:
    static const std::string& path() {
        static PictureRoot root;
        return root.dir_;
    }

private:
    PictureRoot() {
        char tmpl[] = "/tmp/salon-menus-pictures-XXXXXX";
        const char* d = mkdtemp(tmpl);
        dir_ = d ? d : "/tmp";
        for (const Picture& p : menuPictures()) {
            eng::Image img;
            img.width = p.w;
            img.height = p.h;
            img.rgba.assign(static_cast<size_t>(p.w) * p.h * 4, 200);
            eng::image::savePng(img, dir_ + "/" + p.name);
        }
    }
    ~PictureRoot() {
        std::error_code ec;
        if (dir_.rfind("/tmp/salon-menus-pictures-", 0) == 0) std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

inline std::string menuFixtures() { return salon::testing::fixturesDir() + "/menus"; }

// A headless game with the menu assets; `deviceCode` is the device language.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGameGlobals();
        VEScrollView::setBarAnchorFlag(true);
        SplashScreen::nextScene = &routes::titleScreen;
        harness = std::make_unique<Harness>(options());
        useRoots({});
        eng::ParticleSystem::clearCache();
        bridge = std::make_unique<ScopedHostBridge>(host);
        eng::Application::setLanguageCodeProvider([this] { return deviceCode; });
        My_ScreenSize = eng::Size(768, 1024);
    }
    void TearDown() override {
        harness->host().shutdown();
        eng::Application::setLanguageCodeProvider({});
        bridge.reset();
        harness.reset();
        eng::ParticleSystem::clearCache();
        resetGameGlobals();
    }
    virtual HarnessOptions options() const { return HarnessOptions{}; }

    // Asset roots: `first` (when given), the generated pictures, the menu fixtures, the
    // real asset roots.
    void useRoots(std::vector<std::string> first) {
        first.push_back(PictureRoot::path());
        first.push_back(menuFixtures());
        first.push_back(salon::testing::assetPackDir());
        first.push_back(salon::testing::assetSourceDir());
        eng::assets::setRoots(first);
    }

    // The first layer of type T of the scene the game is on.
    template <class T>
    T* screen() const {
        eng::Scene* s = eng::Director::instance().currentScene();
        if (!s) return nullptr;
        for (eng::Node* c : s->children())
            if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    // The first layer of type T of the scene on show (none during a transition).
    template <class T>
    T* running() const {
        eng::Scene* s = eng::Director::instance().runningScene();
        if (!s || dynamic_cast<eng::TransitionFade*>(s)) return nullptr;
        for (eng::Node* c : s->children())
            if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    // A round fade of `seconds` into a scene holding a T is running.
    template <class T>
    ::testing::AssertionResult fadingInto(float seconds) const {
        return salon::testing::fadingInto<T>(seconds);
    }
    // Host calls since the last clear, as "name" or "name(text)".
    std::vector<std::string> calls() const { return host.names(); }
    bool called(const std::string& name) const {
        for (const std::string& n : host.names())
            if (n == name) return true;
        return false;
    }
    size_t callCount(const std::string& name) const {
        size_t k = 0;
        for (const std::string& n : host.names()) k += n == name;
        return k;
    }
    size_t effectCount(const std::string& file) { return harness->audio().effectCount(file); }
    bool audioCalled(const std::string& op, float value) {
        for (const auto& c : harness->audio().calls())
            if (c.op == op && c.value == value) return true;
        return false;
    }
    static eng::Vec2 centreOf(const eng::Node* n) { return salon::testing::centreOf(n); }

    std::unique_ptr<Harness> harness;
    RecordingHostBridge host;
    std::unique_ptr<ScopedHostBridge> bridge;
    std::string deviceCode = "en";
};

}  // namespace menus_testing
