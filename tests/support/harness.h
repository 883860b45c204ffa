// Test harness: runs the engine headless at a chosen frame size with a seed, through the
// same door as the products - one eng::Host built with test services (null or GLES2
// renderer, recording audio, a temporary writable folder) - steps frames or seconds,
// taps, drags and presses Back at design coordinates (as view-pixel input events, the
// path a real touch takes), and reads what the scene, the recording audio backend and the
// log received. Tests read like the play they check:
//
//     Harness h;
//     h.run(MyScreen::scene());
//     h.seconds(1.0);
//     h.tap({570, 154});
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/asset_groups.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/settings.h"
#include "engine/sprite.h"

namespace salon::testing {

struct HarnessOptions {
    int frameWidth = 768;
    int frameHeight = 1024;
    uint32_t seed = 1;
    bool gl = false;           // draw with GLES2 on EGL (llvmpipe) instead of the null renderer
    bool checkAudioFiles = true;  // a sound that is not in the asset roots plays nothing
};

class Harness {
public:
    // Makes the host's asset groups' readiness (on every start, restarts too).
    using AssetGroupsFactory = std::function<std::unique_ptr<eng::AssetGroups>()>;
    // Without `assetGroups`: the engine's default, every group ready.
    explicit Harness(HarnessOptions options = {}, AssetGroupsFactory assetGroups = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // --- running --------------------------------------------------------------------------
    // The host's first surface with `application` (the frame size of the options unless
    // given): the game is made and launched as on a device. Without it, the first of
    // run(), frames() or an input launches an application of the harness's own that
    // builds nothing, so a test can run scenes of its own.
    void launch(eng::Application::Factory application, int width = 0, int height = 0);
    void run(eng::Scene* scene);  // runWithScene, no frame stepped
    // A new process: the host is shut down and a new one made with the same services (a
    // new renderer in the same GL context, new recording audio, the same writable folder).
    void restart();
    void frames(int n);
    // Steps the whole number of frames nearest to `s` seconds at 60 frames per second.
    void seconds(double s);
    // Steps frames until `done()` holds or `maxSeconds` pass; true when it held.
    template <class F>
    bool until(F done, double maxSeconds = 10) {
        for (int i = 0, n = framesFor(maxSeconds); i < n; ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    static int framesFor(double s) { return static_cast<int>(s * 60.0 + 0.5); }

    // --- input, in design coordinates (origin lower-left) -------------------------------------
    void down(eng::Vec2 p, int id = 1);
    void move(eng::Vec2 p, int id = 1);
    void up(eng::Vec2 p, int id = 1);
    // down, one frame, up, one frame.
    void tap(eng::Vec2 p, int id = 1);
    // down at `from`, moves along the straight line over `seconds` (one move per frame),
    // up at `to`; a frame is stepped after each event.
    void drag(eng::Vec2 from, eng::Vec2 to, double seconds = 0.3, int id = 1);
    // Moves through the points in order, `framesPerSegment` moves per segment.
    void dragPath(const std::vector<eng::Vec2>& points, int framesPerSegment = 8, int id = 1);
    void back();  // the device Back key, then one frame

    // --- looking ------------------------------------------------------------------------------
    eng::Director& director() { return eng::Director::instance(); }
    eng::Host& host() { return *host_; }
    eng::Scene* scene() const;  // the scene the game is on (the incoming one during a fade)
    std::vector<eng::Node*> nodes() const;  // every node of scene(), depth first
    template <class T>
    T* find() const {
        for (eng::Node* n : nodes())
            if (auto* t = dynamic_cast<T*>(n)) return t;
        return nullptr;
    }
    // The first sprite (in depth-first order) showing the picture `file`.
    eng::Sprite* sprite(const std::string& file) const;
    std::vector<eng::Sprite*> sprites(const std::string& file) const;

    eng::RecordingAudio& audio() { return *audio_; }
    eng::LogCapture& log() { return *log_; }
    eng::Renderer& renderer() { return *host_->renderer(); }
    eng::Settings& settings() { return *host_->settings(); }
    const std::string& dataDir() const { return dataDir_; }
    // Re-opens the settings store from disk, as a restarted process would.
    void reopenSettings();

    // The surface is re-created with a new context (GL: the old context and its objects
    // are destroyed), then the host is told, as the platforms tell it.
    void loseContext();

    // GL only: writes the last drawn frame as PNG. False without GL.
    bool screenshot(const std::string& path);
    bool hasGl() const { return gl_ != nullptr; }

private:
    struct Gl;
    eng::HostDesc describe(bool first);
    void ensureSurface();
    void touch(eng::InputEvent::Kind kind, eng::Vec2 design, int id);
    HarnessOptions options_;
    AssetGroupsFactory assetGroups_;
    std::string dataDir_;
    std::unique_ptr<eng::LogCapture> log_;
    std::unique_ptr<Gl> gl_;
    eng::RecordingAudio* audio_ = nullptr;  // the host's
    std::unique_ptr<eng::Host> host_;
};

// Where the centre of a node's content is in world (design) coordinates: the point a
// finger taps.
inline eng::Vec2 centreOf(const eng::Node* n) {
    const eng::Size s = n->contentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
}

// Paths of the asset roots and fixtures, from the build.
std::string assetPackDir();
std::string assetSourceDir();
std::string samplesDir();
std::string fixturesDir();
// "" when the shared sample `relative` (a file or folder under samplesDir()) is there,
// else a message naming it and where it was looked for.
std::string missingSample(const std::string& relative);

}  // namespace salon::testing

// Skips the running test (from its body or SetUp) unless the shared sample is there: a
// plain checkout has no samples, and its suite must pass without them.
#define SALON_REQUIRE_SAMPLE(relative)                                                   \
    do {                                                                                 \
        const std::string salon_missing_sample_ = ::salon::testing::missingSample(relative); \
        if (!salon_missing_sample_.empty()) GTEST_SKIP() << salon_missing_sample_;       \
    } while (0)
