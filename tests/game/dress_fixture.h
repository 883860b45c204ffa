// Shared set-up of the makeup and dress-up tests: a process-wide folder of generated
// pictures (solid colours of chosen sizes, so the fitting arithmetic and hit tests see
// real sizes, and the capture tests see real pixels), the configuration and particle
// fixtures of tests/fixtures/dress/<case>, and helpers to find where a node is on the
// playfield so a test can tap it as a player would.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "GameGlobals.h"
#include "engine/assets.h"
#include "engine/image.h"
#include "engine/node.h"
#include "harness.h"

namespace dress_fixture {

// Colours the capture tests look for.
constexpr eng::Color4B kTop{200, 40, 40, 255};      // upper half of the backgrounds
constexpr eng::Color4B kBottom{40, 40, 200, 255};   // lower half of the backgrounds
constexpr eng::Color4B kShare{0, 255, 0, 255};
constexpr eng::Color4B kLevel{255, 0, 255, 255};
constexpr eng::Color4B kBody{250, 220, 60, 255};

// Picture sizes the layouts of the fixtures rely on.
constexpr int kPanelW = 200, kPanelH = 600;  // "MV_SubPanel.png"
constexpr int kThumb = 150;                  // thumbnails, square
constexpr int kStripW = 768, kStripH = 120;  // "MV_MainPanel.png"
constexpr int kLabelW = 100, kLabelH = 80;   // "MV_MainPanel_Obj_%d.png"

// A picture of w x h: `top` over the upper half, `bottom` over the lower half.
inline void writePicture(const std::string& dir, const std::string& name, int w, int h, eng::Color4B top,
                         eng::Color4B bottom) {
    eng::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const eng::Color4B c = y < h / 2 ? top : bottom;
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    eng::image::savePng(img, dir + "/" + name);
}

inline void writePicture(const std::string& dir, const std::string& name, int w, int h, eng::Color4B c) {
    writePicture(dir, name, w, h, c, c);
}

inline std::string numbered(const char* fmt, int a, int b = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// A folder removed when the process that made it ends.
struct TempFolder {
    std::string path;
    pid_t owner = ::getpid();
    ~TempFolder() {
        std::error_code ec;
        if (owner == ::getpid() && path.rfind("/tmp/salon-", 0) == 0) std::filesystem::remove_all(path, ec);
    }
};

// Every picture both scenes ask for, made once per process.
inline const std::string& picturesDir() {
    static const TempFolder dir{[] {
        char tmpl[] = "/tmp/salon-dress-pictures-XXXXXX";
        const char* d = mkdtemp(tmpl);
        const std::string out = d ? d : "/tmp";
        const eng::Color4B grey{128, 128, 128, 255};
        auto tint = [](int a, int b) {
            return eng::Color4B{static_cast<uint8_t>(60 + 20 * a), static_cast<uint8_t>(90 + 10 * b), 150, 255};
        };
        for (const char* bg : {"MV_Bg_Ipad.png", "MV_Bg_I5.png", "Dressup_Background.png", "Dressup_Bg_I5.png"})
            writePicture(out, bg, 768, 1024, kTop, kBottom);
        writePicture(out, "MV_character_eye_back.png", 60, 40, {255, 255, 255, 255});
        writePicture(out, "MV_Character.png", 300, 600, kBody);
        writePicture(out, "MV_SubPanel.png", kPanelW, kPanelH, {230, 200, 230, 255});
        for (const char* arrow : {"MV_SubPanel_PrevButton.png", "MV_SubPanel_NextButton.png"})
            writePicture(out, arrow, 60, 40, grey);
        writePicture(out, "SubPanelClose.png", 50, 50, {0, 0, 0, 255});
        writePicture(out, "MV_MainPanel.png", kStripW, kStripH, {180, 120, 60, 255});
        for (const char* arrow : {"MV_MainPanel_PrevButton.png", "MV_MainPanel_NextButton.png"})
            writePicture(out, arrow, 40, 60, grey);
        writePicture(out, "DRESSUP_WHITE_PART_1.png", 60, 40, {255, 255, 255, 255});
        writePicture(out, "Dressup_BACK EYE_Right.png", 60, 40, {255, 255, 255, 255});
        writePicture(out, "Dressup_Body.png", 300, 700, kBody);
        writePicture(out, "Done.png", 120, 60, {255, 128, 0, 255});
        writePicture(out, "Share.png", 120, 60, kShare);
        writePicture(out, "Level.png", 120, 60, kLevel);
        // The toolbar's buttons.
        for (const char* b : {"Setting_setting.png", "Setting_menu.png", "MainScreen_sound-on.png",
                              "MainScreen_sound-off.png", "MainScreen_vocal-on.png", "MainScreen_vocal-off.png",
                              "Setting_share.png", "Setting_pre.png", "Setting_next.png"})
            writePicture(out, b, 80, 80, {90, 160, 90, 255});
        for (int c = 1; c <= 7; ++c) {
            writePicture(out, numbered("MV_MainPanel_Obj_%d.png", c), kLabelW, kLabelH, tint(c, 0));
            writePicture(out, numbered("Dressup_Button%d.png", c), 90, 90, tint(c, 1));
            writePicture(out, numbered("Dressup_Button%d.png", c * 10), 90, 90, tint(c, 2));
            for (int k = 0; k <= 12; ++k) {
                writePicture(out, numbered("MV_BigImage_%d_Iteam_%d.png", c, k), 80, 80, tint(c, k));
                writePicture(out, numbered("DV_BigImage_%d_Iteam_%d.png", c, k), 80, 80, tint(c, k));
                if (k > 0) {
                    writePicture(out, numbered("MV_ThumbImage_%d_Iteam_%d.png", c, k), kThumb, kThumb, tint(c, k));
                    writePicture(out, numbered("DV_ThumbImage_%d_Iteam_%d.png", c, k), kThumb, kThumb, tint(c, k));
                }
            }
        }
        for (int k = 0; k <= 12; ++k) {
            writePicture(out, numbered("DV_EyeBall_%d.png", k), 20, 20, tint(2, k));
            writePicture(out, numbered("DV_EyeShadow_%d.png", k), 90, 20, tint(5, k));
            writePicture(out, numbered("DV_EyeLash_%d.png", k), 90, 10, tint(6, k));
            writePicture(out, numbered("DV_Hair_%d.png", k), 320, 200, tint(1, k));
            writePicture(out, numbered("DV_Lip_%d.png", k), 40, 20, tint(3, k));
            writePicture(out, numbered("DV_EyeBlush_%d.png", k), 120, 30, tint(4, k));
        }
        return out;
    }()};
    return dir.path;
}

inline std::string caseDir(const std::string& name) { return salon::testing::fixturesDir() + "/dress/" + name; }

// Writes MakeUpConfig.plist and DressUpConfig.plist of `categories` categories, each of
// `items` items, 3 per page, into `dir` (for the bounds of the scenes' tables).
inline void writeOversizedConfigs(const std::string& dir, int categories, int items) {
    auto point = [](const char* key, int x, int y) {
        return std::string("<key>") + key + "</key><dict><key>PositionX</key><string>" + std::to_string(x) +
               "</string><key>PositionY</key><string>" + std::to_string(y) + "</string></dict>";
    };
    std::string labels;
    for (int i = 0; i < categories; ++i)
        labels += "<key>Label" + std::to_string(i) + "</key><dict><key>TotalObject</key><string>" +
                  std::to_string(items) + "</string><key>AtATimeVisible</key><string>3</string>" +
                  point("Position", 384, 500) + point("ButtonPosition", 70, 200 + 10 * i) + "</dict>";
    const std::string panel = point("SubPanelPosition", 650, 600) + point("SubNextButtonPosition", 650, 270) +
                              point("SubPrevButtonPosition", 650, 930) + point("SubCloseButtonPosition", 740, 930) +
                              "<key>Labels</key><dict>" + labels + "</dict>";
    const std::string count = "<key>TotalObject</key><string>" + std::to_string(categories) + "</string>";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
    std::ofstream(dir + "/MakeUpConfig.plist")
        << head << "<key>MainLabel</key><dict>" << count << "<key>AtATimeVisible</key><string>5</string>"
        << point("Main\x10PanelPosition", 384, 110) << "</dict><key>SubLabel</key><dict>" << panel
        << "</dict></dict></plist>";
    std::ofstream(dir + "/DressUpConfig.plist")
        << head << "<key>MainPanel</key><dict>" << count << "</dict><key>SubPanel</key><dict>" << panel
        << "</dict></dict></plist>";
}

// Asset roots: the generated pictures, then the fixture folder `name` (configuration
// and particle definitions; an absolute path is used as it is). Also fixes the design size, as launch does.
inline void useAssets(const std::string& name) {
    eng::assets::setRoots({picturesDir(), name.rfind('/', 0) == 0 ? name : caseDir(name)});
    My_ScreenSize = eng::Size(768, 1024);
}

using salon::testing::centreOf;

}  // namespace dress_fixture
