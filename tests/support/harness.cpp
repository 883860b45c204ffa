// Test harness: one eng::Host with a null (or GLES2) renderer, recording audio, a
// temporary writable directory, and a log capture.
#include "harness.h"

#include <cstdlib>
#include <filesystem>

#include "engine/assets.h"
#include "engine/log_quote.h"
#include "engine/image.h"
#include "engine/random.h"
#include "engine/texture.h"
#if ENGINE_HAVE_HEADLESS_GL
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#endif

namespace salon::testing {

namespace fs = std::filesystem;

// Runs a test through one eng::Host. The constructor clears the process-wide engine state, then
// builds the host from describe(), which restart() calls again for the next host. Stepping, input
// and run() go through ensureSurface(), so whichever comes first launches an application that
// builds nothing, unless launch() came before. A drag or tap breaks down into touch() calls, each
// one input event followed by one frame. The lookups walk the current scene's nodes afresh on each
// call.
std::string assetPackDir() { return SALON_ASSET_PACK_DIR; }
std::string assetSourceDir() { return SALON_ASSET_SRC_DIR; }
std::string samplesDir() { return SALON_SAMPLES_DIR; }
std::string fixturesDir() { return SALON_FIXTURES_DIR; }

// The error_code overload keeps a file system error from throwing; such an error counts as a
// missing sample.
std::string missingSample(const std::string& relative) {
    const std::string path = samplesDir() + "/" + relative;
    std::error_code ec;
    if (fs::exists(path, ec)) return "";
    return "needs the shared sample " + relative + ", not found in " + samplesDir() +
           " (configure with -DSALON_SAMPLES_DIR=... to point at the samples)";
}

// Defined in every build so that gl_ can be a member. Without headless GL it stays empty and gl_
// is never set, which is what hasGl() reports.
struct Harness::Gl {
#if ENGINE_HAVE_HEADLESS_GL
    std::unique_ptr<eng::HeadlessGl> context;
#endif
};

namespace {

// What a harness launches when the test runs scenes of its own: builds nothing.
class BareApplication final : public eng::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

}  // namespace

Harness::Harness(HarnessOptions options, AssetGroupsFactory assetGroups)
    : options_(options), assetGroups_(std::move(assetGroups)) {
    log_ = std::make_unique<eng::LogCapture>();
    // mkdtemp replaces the X's in place, so the template must be a writable array. If it fails,
    // the data folder is /tmp itself, which the destructor's prefix test leaves alone.
    char tmpl[] = "/tmp/salon-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    dataDir_ = dir ? dir : "/tmp";
    eng::assets::clearMissing();
    eng::FaultLog::forgetReported();  // each harness is a run of its own: faults are told again
    eng::random::seed(options_.seed);
    eng::Director::instance().reset();
    eng::TextureCache::instance().clear();

    // Must come before describe(), which picks the GLES2 renderer by gl_. When no context can be
    // made, gl_ is dropped again and the test runs without GL.
    if (options_.gl) {
#if ENGINE_HAVE_HEADLESS_GL
        gl_ = std::make_unique<Gl>();
        gl_->context = eng::HeadlessGl::create(options_.frameWidth, options_.frameHeight);
        if (!gl_->context) gl_.reset();
#endif
    }
    host_ = std::make_unique<eng::Host>(describe(true));
    eng::Director::instance().setFrameSize(options_.frameWidth, options_.frameHeight);
}

eng::HostDesc Harness::describe(bool first) {
    eng::HostDesc desc;
    desc.organisation = "salon";
    desc.name = "salon";
    if (first) {  // a restart keeps the folders the test has set since
        desc.assetRoots = {assetPackDir(), assetSourceDir()};
        desc.writableDir = dataDir_;
    }
    // Shared by every test process of the build; never written into the pack.
    if (std::filesystem::is_directory(assetPackDir())) desc.cacheDir = SALON_DECODED_CACHE_DIR;
#if ENGINE_HAVE_HEADLESS_GL
    if (gl_) desc.renderer = eng::createGles2Renderer();
#endif
    if (assetGroups_) desc.assetGroups = assetGroups_();
    // The raw pointer is taken before ownership moves to the host, so audio_ is valid only as long
    // as that host. Each call replaces it.
    auto audio = std::make_unique<eng::RecordingAudio>(options_.checkAudioFiles);
    audio_ = audio.get();
    desc.audio = std::move(audio);
    return desc;
}

// The old host is gone before the new one is described. References got earlier from host(),
// audio(), renderer() or settings() dangle afterwards, while the log capture, GL context and data
// folder live on. The new host has no surface until launch() or the first step.
void Harness::restart() {
    host_->shutdown();
    host_.reset();
    host_ = std::make_unique<eng::Host>(describe(false));
}

Harness::~Harness() {
    host_->shutdown();  // while the GL context is current
    host_.reset();
    gl_.reset();
    std::error_code ec;
    if (dataDir_.rfind("/tmp/salon-test-", 0) == 0) fs::remove_all(dataDir_, ec);
}

// Each size falls back by itself: a width of 480 with height 0 gives 480 by the options' frame
// height.
void Harness::launch(eng::Application::Factory application, int width, int height) {
    eng::HostDesc more;
    more.application = std::move(application);
    host_->give(std::move(more));
    host_->surfaceCreated(width > 0 ? width : options_.frameWidth, height > 0 ? height : options_.frameHeight);
}

// Takes the director's frame size rather than the options', so a size the test set on the director
// before the first step is used.
void Harness::ensureSurface() {
    if (!host_->isLaunched()) launch([] { return std::make_unique<BareApplication>(); },
                                     static_cast<int>(director().frameSize().width),
                                     static_cast<int>(director().frameSize().height));
}

void Harness::run(eng::Scene* scene) {
    ensureSurface();
    director().runWithScene(scene);
}

void Harness::frames(int n) {
    ensureSurface();
    for (int i = 0; i < n; ++i) host_->frame(1.0f / 60);
}

// Rounds to whole frames: 0.7 s gives 42, and 0.005 s gives none.
void Harness::seconds(double s) { frames(framesFor(s)); }

void Harness::touch(eng::InputEvent::Kind kind, eng::Vec2 p, int id) {
    ensureSurface();
    host_->input(eng::InputEvent::touch(kind, id, director().designToView(p)));
    frames(1);
}

void Harness::down(eng::Vec2 p, int id) { touch(eng::InputEvent::Kind::TouchBegan, p, id); }
void Harness::move(eng::Vec2 p, int id) { touch(eng::InputEvent::Kind::TouchMoved, p, id); }
void Harness::up(eng::Vec2 p, int id) { touch(eng::InputEvent::Kind::TouchEnded, p, id); }

void Harness::tap(eng::Vec2 p, int id) {
    down(p, id);
    up(p, id);
}

// With 0.3 s there are 18 moves at t = 1/18 to 18/18, so 20 frames with the down and the up. Zero
// seconds still makes one move, straight to the end point.
void Harness::drag(eng::Vec2 from, eng::Vec2 to, double secs, int id) {
    down(from, id);
    const int n = std::max(1, framesFor(secs));
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / n;
        move(from + (to - from) * t, id);
    }
    up(to, id);
}

// Each segment starts at i = 1 because the finger is already on its first point. Four points at 8
// moves each give 24 moves, and the last lands exactly on the final point. A single point is a
// tap; an empty path sends nothing.
void Harness::dragPath(const std::vector<eng::Vec2>& points, int framesPerSegment, int id) {
    if (points.empty()) return;
    down(points.front(), id);
    for (size_t s = 1; s < points.size(); ++s)
        for (int i = 1; i <= framesPerSegment; ++i) {
            const float t = static_cast<float>(i) / framesPerSegment;
            move(points[s - 1] + (points[s] - points[s - 1]) * t, id);
        }
    up(points.back(), id);
}

void Harness::back() {
    ensureSurface();
    host_->input(eng::InputEvent::back());
    frames(1);
}

eng::Scene* Harness::scene() const { return eng::Director::instance().currentScene(); }

// The pointers are a snapshot and don't own the nodes; a later frame may remove some of them.
// Empty when there is no scene.
std::vector<eng::Node*> Harness::nodes() const {
    std::vector<eng::Node*> out;
    if (eng::Scene* s = scene()) s->forEachDescendant([&](eng::Node* n) { out.push_back(n); });
    return out;
}

std::vector<eng::Sprite*> Harness::sprites(const std::string& file) const {
    std::vector<eng::Sprite*> out;
    for (eng::Node* n : nodes())
        if (auto* s = dynamic_cast<eng::Sprite*>(n); s && s->textureName() == file) out.push_back(s);
    return out;
}

eng::Sprite* Harness::sprite(const std::string& file) const {
    auto all = sprites(file);
    return all.empty() ? nullptr : all.front();
}

// The context is replaced first, so that the host already has the new one when surfaceCreated()
// arrives. Without GL only the host's side is exercised.
void Harness::loseContext() {
#if ENGINE_HAVE_HEADLESS_GL
    if (gl_ && gl_->context) gl_->context->recreateContext();
#endif
    ensureSurface();
    host_->surfaceCreated(static_cast<int>(director().frameSize().width),
                          static_cast<int>(director().frameSize().height));
}

void Harness::reopenSettings() { settings().reload(); }

// Also false when the frame can't be read back or the PNG can't be saved.
bool Harness::screenshot(const std::string& path) {
    if (!gl_) return false;
    eng::Image img;
    if (!renderer().readFrame(img)) return false;
    return eng::image::savePng(img, path);
}

}  // namespace salon::testing
