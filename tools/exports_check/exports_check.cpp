// Loads one exported file the way the game would and prints one tab-separated summary
// line: a particle property list is parsed, simulated for a few seconds and drawn into
// the null renderer; a skeleton JSON (with its atlas, or with an atlas made up from the
// skeleton's own attachment names when --made-up-atlas is given) is posed at a few times
// of every animation and drawn. Log lines written meanwhile are counted and the first
// ones quoted. Meant to be run by a script over a folder of exports, one process per
// file, under a timeout and the sanitizers.
//
//   exports_check particle FILE.plist
//   exports_check plist FILE.plist
//   exports_check skeleton FILE.json [FILE.atlas | --made-up-atlas]
//
// With EXPORTS_CHECK_PNG=OUT.png in the environment (and a GL build), the last pose
// (the middle of the last animation, or a particle system after a second) is also drawn
// with the GLES2 renderer into a headless frame, saved there, and its lit pixels counted.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/assets.h"
#include "engine/director.h"
#ifdef EXPORTS_CHECK_GL
#include <GLES2/gl2.h>

#include "engine/gles2_renderer.h"
#include "engine/headless_gl.h"
#endif
#include "engine/image.h"
#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/particles.h"
#include "engine/plist.h"
#include "engine/ref.h"
#include "engine/renderer.h"
#include "engine/skeleton.h"
#include "engine/texture.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

long peakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}
void resetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}
std::string oneLine(std::string s, size_t max = 160) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    if (s.size() > max) s = s.substr(0, max) + "...";
    return s;
}
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Report {
    std::string kind, file, status = "ok", detail;
    std::map<std::string, std::string> fields;
    void set(const std::string& k, const std::string& v) { fields[k] = v; }
    void set(const std::string& k, double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%g", v);
        fields[k] = b;
    }
};

void printReport(const Report& r, const LogCapture& log, double ms, long peakKb) {
    std::printf("%s\t%s\t%s\tms=%.1f\tpeak_kb=%ld\tlog_lines=%zu", r.kind.c_str(), r.file.c_str(),
                r.status.c_str(), ms, peakKb, log.lines().size());
    for (const auto& [k, v] : r.fields) std::printf("\t%s=%s", k.c_str(), oneLine(v, 300).c_str());
    if (!r.detail.empty()) std::printf("\tdetail=%s", oneLine(r.detail, 300).c_str());
    size_t shown = 0;
    for (const auto& l : log.lines()) {
        if (shown++ == 4) break;
        std::printf("\tlog%zu=%s%s", shown, logLevelLetter(l.level), (": " + oneLine(l.text)).c_str());
    }
    std::printf("\n");
}

// With a GL frame (EXPORTS_CHECK_PNG), draws `n` as posed into it, saves it and counts the
// pixels that are not the clear colour.
struct GlFrame {
#ifdef EXPORTS_CHECK_GL
    std::unique_ptr<HeadlessGl> gl;
#endif
    std::string out;
};
GlFrame g_gl;

void drawWithGl(Node* n, Renderer& renderer, const Affine& at, Report& r) {
#ifdef EXPORTS_CHECK_GL
    if (!g_gl.gl) return;
    renderer.beginFrame(768, 1024, {768, 1024});
    RenderContext ctx{&renderer, Rect(0, 0, 768, 1024)};
    n->visit(ctx, at, 255, Color3B::white());
    renderer.endFrame();
    Image img;
    img.width = 768;
    img.height = 1024;
    img.rgba.resize(size_t{768} * 1024 * 4);
    glReadPixels(0, 0, 768, 1024, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    size_t lit = 0;
    for (size_t k = 0; k < img.rgba.size(); k += 4)
        lit += img.rgba[k] || img.rgba[k + 1] || img.rgba[k + 2];
    for (int y = 0; y < 512; ++y)  // GL rows run bottom to top
        std::swap_ranges(img.rgba.begin() + y * 768 * 4, img.rgba.begin() + (y + 1) * 768 * 4,
                         img.rgba.begin() + (1023 - y) * 768 * 4);
    image::savePng(img, g_gl.out, image::PngCompression::Fast);
    r.set("gl_lit_pixels", static_cast<double>(lit));
#else
    (void)n;
    (void)renderer;
    (void)at;
    (void)r;
#endif
}

int runPlist(const std::string& path, Report& r) {
    const std::string text = readFile(path);
    auto v = plist::parse(text, path.c_str());
    if (!v) {
        r.status = "refused";
        return 0;
    }
    r.set("type", static_cast<double>(static_cast<int>(v->type())));
    return 0;
}

int runParticle(const std::string& path, Report& r, Renderer& renderer) {
    const fs::path p(path);
    assets::setRoots({p.parent_path().string()});
    const std::string text = readFile(path);
    auto dict = plist::parseDict(text, path.c_str());
    if (!dict) {
        r.status = "refused";
        r.detail = "property list";
        return 0;
    }
    auto cfg = particles::parseConfig(*dict, path);
    if (!cfg) {
        r.status = "refused";
        r.detail = "particle settings";
        return 0;
    }
    r.set("mode", cfg->mode == EmitterMode::Radial ? "radial" : "gravity");
    r.set("max", cfg->maxParticles);
    r.set("rate", cfg->emissionRate);
    r.set("life", cfg->lifespan);
    r.set("duration", cfg->duration);
    ParticleSystem* sys = ParticleSystem::create(p.filename().string());
    if (!sys) {
        r.status = "refused";
        r.detail = "system";
        return 0;
    }
    sys->retain();
    size_t peak = 0, drawn = 0;
    for (int frame = 0; frame < 60 * 4; ++frame) {
        sys->update(1.0f / 60);
        peak = std::max(peak, sys->particleCount());
        if (frame % 10 == 9) {
            renderer.beginFrame(768, 1024, {768, 1024});
            RenderContext ctx{&renderer, Rect(-2000, -2000, 4000, 4000)};
            sys->visit(ctx, Affine{1, 0, 0, 1, 384, 512}, 255, Color3B::white());
            renderer.endFrame();
            ++drawn;
        }
    }
    r.set("peak_particles", static_cast<double>(peak));
    r.set("frames_drawn", static_cast<double>(drawn));
    r.set("finished", sys->isFinished() ? "yes" : "no");
    drawWithGl(sys, renderer, Affine{1, 0, 0, 1, 384, 512}, r);
    if (peak == 0) r.status = "empty";
    sys->release();
    return 0;
}

// An atlas naming every region the skeleton's region and mesh attachments look up (each
// frame of a sequence too), 16 x 16 cells on one made-up page, and that page.
std::string madeUpAtlas(const SkeletonData& data, const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& a : data.attachments()) {
        if (a.type != AttachmentType::Region && a.type != AttachmentType::Mesh) continue;  // not drawn
        if (a.sequence)
            for (int i = 0; i < a.sequence->count && i < 4096; ++i) names.insert(a.sequence->framePath(a.path, i));
        else
            names.insert(a.path);
    }
    std::ostringstream out;
    out << "madeup.png\nsize: 1024,1024\nfilter: Linear,Linear\n";
    int i = 0;
    for (const auto& n : names) {
        if (i >= 4096) break;
        out << n << "\n  bounds: " << (i % 64) * 16 << "," << (i / 64) * 16 << ",16,16\n";
        ++i;
    }
    Image img;
    img.width = img.height = 1024;
    img.rgba.assign(size_t{1024} * 1024 * 4, 0);
    for (size_t k = 0; k < img.rgba.size(); k += 4) {
        const size_t px = k / 4, x = px % 1024, y = px / 1024;
        img.rgba[k] = static_cast<uint8_t>(x * 4);
        img.rgba[k + 1] = static_cast<uint8_t>(y * 4);
        img.rgba[k + 2] = 128;
        img.rgba[k + 3] = 255;
    }
    image::savePng(img, (dir / "madeup.png").string(), image::PngCompression::Fast);
    return out.str();
}

int runSkeleton(const std::string& path, const std::string& atlasArg, Report& r, Renderer& renderer) {
    const fs::path p(path);
    const std::string json = readFile(path);
    auto data = SkeletonData::parse(json, 1, path);
    if (!data) {
        r.status = "refused";
        return 0;
    }
    r.set("version", data->version());
    r.set("bones", static_cast<double>(data->bones().size()));
    r.set("slots", static_cast<double>(data->slots().size()));
    r.set("attachments", static_cast<double>(data->attachments().size()));
    r.set("animations", static_cast<double>(data->animations().size()));
    if (!data->skipped().empty()) r.set("skipped", data->skipped());
    size_t meshes = 0, clips = 0, seqs = 0;
    for (const auto& a : data->attachments()) {
        meshes += a.type == AttachmentType::Mesh;
        clips += a.type == AttachmentType::Clipping;
        seqs += a.sequence.has_value();
    }
    r.set("meshes", static_cast<double>(meshes));
    r.set("clips", static_cast<double>(clips));
    r.set("sequences", static_cast<double>(seqs));
    r.set("ik", static_cast<double>(data->ikConstraints().size()));
    r.set("transform", static_cast<double>(data->transformConstraints().size()));
    r.set("path", static_cast<double>(data->pathConstraints().size()));
    r.set("physics", static_cast<double>(data->physicsConstraints().size()));
    size_t events = 0;
    for (const auto& a : data->animations()) events += a.events.size();
    r.set("event_keys", static_cast<double>(events));

    // The node reads both files through the asset lookup: put them in one folder.
    const fs::path work = fs::temp_directory_path() / ("exports_check_" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::copy_file(p, work / "skeleton.json", fs::copy_options::overwrite_existing);
    std::string atlasName = "skeleton.atlas";
    if (atlasArg == "--made-up-atlas") {
        std::ofstream(work / atlasName) << madeUpAtlas(*data, work);
        r.set("atlas", "made-up");
    } else if (!atlasArg.empty()) {
        fs::copy_file(atlasArg, work / atlasName, fs::copy_options::overwrite_existing);
        r.set("atlas", fs::path(atlasArg).filename().string());
        // Page pictures are rarely published beside the files: make up the missing ones
        // at the page's size, so the regions' own geometry is drawn.
        if (auto atlas = Atlas::parse(readFile(atlasArg))) {
            size_t madeUp = 0;
            for (const auto& page : atlas->pages()) {
                if (fs::exists(fs::path(atlasArg).parent_path() / page.name)) {
                    fs::create_directories((work / page.name).parent_path());
                    fs::copy_file(fs::path(atlasArg).parent_path() / page.name, work / page.name,
                                  fs::copy_options::overwrite_existing);
                    continue;
                }
                Image img;
                img.width = std::clamp(page.width > 0 ? page.width : 1024, 1, 4096);
                img.height = std::clamp(page.height > 0 ? page.height : 1024, 1, 4096);
                img.rgba.assign(size_t(img.width) * size_t(img.height) * 4, 200);
                fs::create_directories((work / page.name).parent_path());
                image::savePng(img, (work / page.name).string(), image::PngCompression::Fast);
                ++madeUp;
            }
            r.set("pages_made_up", static_cast<double>(madeUp));
        }
    } else {
        atlasName = "none.atlas";
        r.set("atlas", "none");
    }
    assets::setRoots({work.string()});
    SkeletonNode* node = SkeletonNode::create("skeleton.json", atlasName);
    node->retain();
    size_t minQuads = SIZE_MAX, maxQuads = 0, poses = 0;
    auto drawOnce = [&] {
        renderer.beginFrame(768, 1024, {768, 1024});
        RenderContext ctx{&renderer, Rect(-100000, -100000, 200000, 200000)};
        node->visit(ctx, Affine{1, 0, 0, 1, 384, 300}, 255, Color3B::white());
        renderer.endFrame();
        minQuads = std::min(minQuads, node->drawnQuads());
        maxQuads = std::max(maxQuads, node->drawnQuads());
        ++poses;
    };
    node->update(0);
    drawOnce();  // setup pose
    std::string badBounds;
    for (const auto& anim : data->animations()) {
        node->setToSetupPose();
        node->setAnimation(0, anim.name, true);
        const float d = std::max(anim.duration, 0.001f);
        float at = 0;
        for (float f : {0.0f, 0.13f, 0.37f, 0.5f, 0.71f, 0.99f, 1.3f}) {
            node->update(f * d - at);
            at = f * d;
            drawOnce();
            const Rect b = node->skeletonBounds();
            if (!std::isfinite(b.origin.x) || !std::isfinite(b.size.width) || b.size.width > 1e6f)
                badBounds = anim.name;
        }
    }
    if (!data->animations().empty()) {
        node->setToSetupPose();
        node->setAnimation(0, data->animations().back().name, true);
        node->update(data->animations().back().duration / 2);
    }
    {
        // Fit the drawn bounds into the frame.
        const Rect b = node->skeletonBounds();
        const float s = std::min({1.0f, 700 / std::max(b.size.width, 1.0f), 950 / std::max(b.size.height, 1.0f)});
        drawWithGl(node, renderer, Affine{s, 0, 0, s, 384 - s * (b.origin.x + b.size.width / 2), 512 - s * (b.origin.y + b.size.height / 2)}, r);
    }
    r.set("poses", static_cast<double>(poses));
    r.set("quads_min", static_cast<double>(minQuads == SIZE_MAX ? 0 : minQuads));
    r.set("quads_max", static_cast<double>(maxQuads));
    if (!badBounds.empty()) r.set("bad_bounds", badBounds);
    if (maxQuads == 0) r.status = "undrawn";
    node->release();
    drainAutoreleasePool();
    TextureCache::instance().clear();
    fs::remove_all(work);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: exports_check particle|plist|skeleton FILE [ATLAS|--made-up-atlas]\n");
        return 2;
    }
    logSetConsoleLevel(LogLevel::Error);
    logSetSink([](const LogLine&) {});
    std::unique_ptr<Renderer> renderer;
#ifdef EXPORTS_CHECK_GL
    if (const char* out = std::getenv("EXPORTS_CHECK_PNG"); out && *out) {
        g_gl.gl = HeadlessGl::create(768, 1024);
        g_gl.out = out;
        if (g_gl.gl) renderer = createGles2Renderer();
    }
#endif
    if (!renderer) renderer = createNullRenderer();
    eng::TextureCache::instance().setRenderer(renderer.get());  // textures are made on it
    Director::instance().setRenderer(renderer.get());
    Report r;
    r.kind = argv[1];
    r.file = argv[2];
    LogCapture log;
    resetPeakRss();
    const auto t0 = std::chrono::steady_clock::now();
    if (r.kind == "plist") runPlist(r.file, r);
    else if (r.kind == "particle") runParticle(r.file, r, *renderer);
    else if (r.kind == "skeleton") runSkeleton(r.file, argc > 3 ? argv[3] : "", r, *renderer);
    else return 2;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    drainAutoreleasePool();
    eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
    Director::instance().setRenderer(nullptr);
    TextureCache::instance().clear();
    drainAutoreleasePool();
    printReport(r, log, ms, peakRssKb());
    renderer.reset();
#ifdef EXPORTS_CHECK_GL
    g_gl.gl.reset();  // before the headless platform's own statics go
#endif
    return 0;
}
