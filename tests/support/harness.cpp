// Test harness: a headless engine with a null (or GLES2) renderer, recording audio, a
// temporary writable directory and a log capture.
#include "harness.h"

#include <cstdlib>
#include <filesystem>

#include "engine/assets.h"
#include "engine/log_quote.h"
#include "engine/image.h"
#include "engine/random.h"
#include "engine/texture.h"
#if ENGINE_HAVE_GL
#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#endif

namespace salon::testing {

namespace fs = std::filesystem;

std::string assetPackDir() { return SALON_ASSET_PACK_DIR; }
std::string assetSourceDir() { return SALON_ASSET_SRC_DIR; }
std::string samplesDir() { return SALON_SAMPLES_DIR; }
std::string fixturesDir() { return SALON_FIXTURES_DIR; }

// The error_code overload of exists() reports trouble instead of throwing, so a path that cannot
// be examined counts as missing and gives the message rather than ending the test with an
// exception.
std::string missingSample(const std::string& relative) {
    const std::string path = samplesDir() + "/" + relative;
    std::error_code ec;
    if (fs::exists(path, ec)) return "";
    return "needs the shared sample " + relative + ", not found in " + samplesDir() +
           " (configure with -DSALON_SAMPLES_DIR=... to point at the samples)";
}

// Without ENGINE_HAVE_GL this struct is empty and gl_ stays null, so the header and hasGl() are
// the same in both builds.
struct Harness::Gl {
#if ENGINE_HAVE_GL
    std::unique_ptr<eng::HeadlessGl> context;
#endif
};

// Director, TextureCache and the asset roots belong to the process, so the constructor resets them
// and points them at this harness. Use one harness at a time: the destructor of one clears the
// director's renderer, audio and settings even if another has set them since.
Harness::Harness(HarnessOptions options) : options_(options) {
    log_ = std::make_unique<eng::LogCapture>();
    char tmpl[] = "/tmp/salon-test-XXXXXX";
    // mkdtemp fills in the X's of tmpl in place, or returns null; /tmp itself then serves as the
    // data directory.
    const char* dir = mkdtemp(tmpl);
    dataDir_ = dir ? dir : "/tmp";
    eng::assets::setRoots({assetPackDir(), assetSourceDir()});
    // Shared by every test process of the build; never written into the pack.
    if (std::filesystem::is_directory(assetPackDir())) eng::image::setDecodedCacheDir(SALON_DECODED_CACHE_DIR);
    eng::assets::setWritableDir(dataDir_);
    eng::assets::clearMissing();
    eng::FaultLog::forgetReported();  // each harness is a run of its own: faults are told again
    eng::random::seed(options_.seed);

    eng::Director& d = eng::Director::instance();
    d.reset();
    eng::TextureCache::instance().clear();
    if (options_.gl) {
#if ENGINE_HAVE_GL
        gl_ = std::make_unique<Gl>();
        gl_->context = eng::HeadlessGl::create(options_.frameWidth, options_.frameHeight);
        // The renderer is created only once a context exists. If either fails, gl_ ends up null,
        // so hasGl() tells a test that it runs on the null renderer.
        if (gl_->context) renderer_ = eng::createGles2Renderer();
        if (!renderer_) gl_.reset();
#endif
    }
    if (!renderer_) renderer_ = eng::createNullRenderer();
    audio_ = std::make_unique<eng::RecordingAudio>(options_.checkAudioFiles);
    // The path comes from the writable directory, so setWritableDir has to run before this.
    settings_ = std::make_unique<eng::Settings>(eng::assets::writablePath("settings.txt"));
    d.setRenderer(renderer_.get());
    d.setAudio(audio_.get());
    d.setSettings(settings_.get());
    d.setFrameSize(options_.frameWidth, options_.frameHeight);
}

// Teardown goes from the users to what they use: the director and textures let go while the
// renderer and context still exist, then the director's raw pointers are cleared, and the renderer
// goes before the context it draws with.
Harness::~Harness() {
    eng::Director& d = eng::Director::instance();
    d.reset();
    eng::TextureCache::instance().clear();
    eng::drainAutoreleasePool();
    d.setRenderer(nullptr);
    d.setAudio(nullptr);
    d.setSettings(nullptr);
    eng::image::clearCache();
    renderer_.reset();
    gl_.reset();
    std::error_code ec;
    // rfind at position 0 is a starts-with test. It keeps the plain /tmp fallback from being
    // deleted.
    if (dataDir_.rfind("/tmp/salon-test-", 0) == 0) fs::remove_all(dataDir_, ec);
}

void Harness::run(eng::Scene* scene) { director().runWithScene(scene); }

// The step is fixed at 1/60 s, so game time does not depend on how fast the test runs.
void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) director().step(1.0f / 60);
}

void Harness::seconds(double s) { frames(framesFor(s)); }

void Harness::down(eng::Vec2 p, int id) {
    const eng::Vec2 v = director().designToView(p);
    director().touchDown(id, v.x, v.y);
    frames(1);
}

void Harness::move(eng::Vec2 p, int id) {
    const eng::Vec2 v = director().designToView(p);
    director().touchMove(id, v.x, v.y);
    frames(1);
}

void Harness::up(eng::Vec2 p, int id) {
    const eng::Vec2 v = director().designToView(p);
    director().touchUp(id, v.x, v.y);
    frames(1);
}

void Harness::tap(eng::Vec2 p, int id) {
    down(p, id);
    up(p, id);
}

void Harness::drag(eng::Vec2 from, eng::Vec2 to, double secs, int id) {
    down(from, id);
    // At least one move is made, even for 0 seconds. The default 0.3 s gives 18 moves, 20 frames
    // with the down and the up.
    const int n = std::max(1, framesFor(secs));
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / n;
        move(from + (to - from) * t, id);
    }
    up(to, id);
}

// A single point is just a tap. Four points at 8 moves per segment take 24 moves, 26 frames with
// the down and the up.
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
    director().backKey();
    frames(1);
}

eng::Scene* Harness::scene() const { return eng::Director::instance().currentScene(); }

// The pointers are a snapshot and own nothing, so fetch them again after stepping frames that may
// remove nodes. Without a scene the list is empty, and find() and sprite() give null.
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

void Harness::loseContext() {
#if ENGINE_HAVE_GL
    // The new context has to be there before the director is told, since restoring the graphics
    // needs it.
    if (gl_ && gl_->context) gl_->context->recreateContext();
#endif
    director().graphicsContextLost();
}

// The Settings object stays the same, so the pointer held by the director remains valid.
void Harness::reopenSettings() { settings_->reload(); }

bool Harness::screenshot(const std::string& path) {
    if (!gl_) return false;
    eng::Image img;
    if (!renderer_->readFrame(img)) return false;
    return eng::image::savePng(img, path);
}

}  // namespace salon::testing
