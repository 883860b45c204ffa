// Skeleton animation costs on a character-sized rig made here (64 bones in a tree, 48
// region slots, every bone keyed with Bezier rotation, linear translation and stepped
// scale over 2 s, 8 colour timelines): reading the JSON, posing one frame (timelines +
// world transforms), and one node frame (update + draw into the null renderer), also with
// every other slot two-colour tinted. Beside it
// a weighted-mesh rig made here (30 bones, five meshes of 300 vertices each bound to two
// bones, 1,500 vertices, a deform on one mesh; target: a node frame within 0.3 ms on one
// core) and the title screen's region-only character from the asset pack. And a
// constrained walker made here (23 bones: two-bone IK on both legs toward keyed feet
// targets, a six-bone spine on a path constraint of a weighted, animated path, six hair
// bones with physics; 24 region slots; target: a node frame within 0.3 ms on one core).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/assets.h"
#include "engine/director.h"
#include "engine/image.h"
#include "engine/ref.h"
#include "engine/renderer.h"
#include "engine/skeleton.h"
#include "engine/texture.h"

namespace {

// Slot i hangs on bone i + kBones - kSlots, here 16 to 63, so kSlots must not exceed kBones. With
// keys 0.5 s apart, kKeys = 5 ends the rotation and translation at 2 s, the same time at which the
// scale and colour keys written as literals end.
constexpr int kBones = 64, kSlots = 48, kKeys = 5;

// `tinted`: every other slot has a dark colour (two-colour tint), so the runs alternate
// between the two kinds of quads: the most draws the tint can cost.
std::string rigJson(bool tinted = false) {
    // The bones array is left open after b0, which has no parent; the loop can then put a comma
    // before each bone it adds.
    std::string j = R"({"skeleton":{"spine":"3.8.99"},"bones":[{"name":"b0"})";
    // Parents follow the numbering of a binary heap: b5 hangs on b2, b63 on b31. A parent's index
    // is lower than its child's, so parents are declared first, as the format requires, and the
    // deepest chain is six links below b0.
    for (int i = 1; i < kBones; ++i)
        j += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 2) +
             "\",\"x\":" + std::to_string(10 + i % 7) + ",\"rotation\":" + std::to_string(i * 11 % 360) + "}";
    j += "],\"slots\":[";
    for (int i = 0; i < kSlots; ++i)
        j += std::string(i ? "," : "") + "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" +
             std::to_string(i + kBones - kSlots) + "\",\"attachment\":\"r" + std::to_string(i % 4) + "\"" +
             (tinted && i % 2 == 0 ? ",\"dark\":\"203040\"}" : "}");
    j += "],\"skins\":[{\"name\":\"default\",\"attachments\":{";
    // Each slot gets all four regions in the skin although its set-up attachment names just one of
    // them, r(i % 4). Attachments are looked up by slot and name, so a region missing here would
    // leave its slot with nothing to draw.
    for (int i = 0; i < kSlots; ++i) {
        j += std::string(i ? "," : "") + "\"s" + std::to_string(i) + "\":{";
        for (int r = 0; r < 4; ++r)
            j += std::string(r ? "," : "") + "\"r" + std::to_string(r) +
                 "\":{\"x\":8,\"rotation\":15,\"width\":30,\"height\":20}";
        j += "}";
    }
    j += "}}],\"animations\":{\"idle\":{\"bones\":{";
    for (int i = 0; i < kBones; ++i) {
        j += std::string(i ? "," : "") + "\"b" + std::to_string(i) + "\":{\"rotate\":[";
        // The angle alternates -10, 10, -10, 10, -10, so the last key equals the first and the
        // loop has no jump in rotation. The curve is in the 3.8 style, with control points as
        // fractions of the segment; c2 and c4 are left out and take the format's defaults, 0 and
        // 1.
        for (int k = 0; k < kKeys; ++k)
            j += std::string(k ? "," : "") + "{\"time\":" + std::to_string(k * 0.5) + ",\"angle\":" +
                 std::to_string((k % 2) * 20 - 10) + ",\"curve\":0.25,\"c3\":0.75}";
        j += "],\"translate\":[";
        for (int k = 0; k < kKeys; ++k)
            j += std::string(k ? "," : "") + "{\"time\":" + std::to_string(k * 0.5) + ",\"x\":" +
                 std::to_string(k % 3) + ",\"y\":1}";
        // Omitted fields take the format's defaults, time 0 and scale 1. The first key therefore
        // holds 1 until time 1, where x becomes 1.1; that key has no curve, so x runs linearly
        // back to 1 at time 2.
        j += "],\"scale\":[{\"curve\":\"stepped\"},{\"time\":1,\"x\":1.1},{\"time\":2}]}";
    }
    j += "},\"slots\":{";
    for (int i = 0; i < 8; ++i)
        j += std::string(i ? "," : "") + "\"s" + std::to_string(i) +
             "\":{\"color\":[{\"color\":\"ffffffff\"},{\"time\":2,\"color\":\"ff8080c0\"}]}";
    // Closes, from the inside out, the animation's slots, idle, animations and the root object;
    // the bones object was closed before the slots were opened.
    j += "}}}}";
    return j;
}

// The regions take different paths through the atlas reader: r1 is stored rotated, so its 30 x 20
// picture fills 20 x 30 pixels of the page from (32, 0), and r2 is trimmed to 28 x 18 inside a 30
// x 20 original. The page name and the 64 x 64 size must match the PNG that the benchmarks write
// beside it.
const char* kAtlas =
    "\nrig.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "r0\n  xy: 0, 0\n  size: 30, 20\nr1\n  rotate: true\n  xy: 32, 0\n  size: 30, 20\n"
    "r2\n  xy: 0, 32\n  size: 28, 18\n  orig: 30, 20\n  offset: 1, 1\nr3\n  xy: 32, 32\n  size: 30, 20\n";

// The weighted-mesh rig: 30 bones in a tree, five 20 x 15 vertex grids (1,500 vertices),
// each vertex bound to two bones, every bone keyed with a Bezier rotation, mesh 0 deformed.
constexpr int kMeshBones = 30, kMeshes = 5, kGridW = 20, kGridH = 15;

std::string meshRigJson() {
    // This rig uses the 4.x key style: rotation keys carry "value" instead of "angle", and curve
    // control points are absolute times and values, not fractions as in rigJson.
    std::string j = R"({"skeleton":{"spine":"4.2.40"},"bones":[{"name":"b0"})";
    for (int i = 1; i < kMeshBones; ++i)
        j += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 2) +
             "\",\"x\":" + std::to_string(8 + i % 5) + ",\"rotation\":" + std::to_string(i * 7 % 40) + "}";
    j += "],\"slots\":[";
    // The slots all sit on b0, but that does not place the meshes: a weighted vertex takes its
    // position from the bones it is bound to.
    for (int m = 0; m < kMeshes; ++m)
        j += std::string(m ? "," : "") + "{\"name\":\"s" + std::to_string(m) + "\",\"bone\":\"b0\",\"attachment\":\"m" +
             std::to_string(m) + "\"}";
    j += "],\"skins\":[{\"name\":\"default\",\"attachments\":{";
    const int n = kGridW * kGridH;
    for (int m = 0; m < kMeshes; ++m) {
        std::string uvs, verts, tris;
        for (int gy = 0; gy < kGridH; ++gy)
            for (int gx = 0; gx < kGridW; ++gx) {
                // Vertices are numbered row by row, 0 to 299. The triangles and the deform offsets
                // rely on this order.
                const int v = gy * kGridW + gx;
                uvs += std::string(v ? "," : "") + std::to_string(gx / double(kGridW - 1)) + "," +
                       std::to_string(gy / double(kGridH - 1));
                // The indices stay within the 30 bones: b1 runs from 1 to 29 and b2 from 0 to 29.
                // Vertex 25, for example, gets bones 26 and 2. Neighbouring vertices thus follow
                // different bones, which spreads the skinning over the whole tree.
                const int b1 = v % (kMeshBones - 1) + 1, b2 = (v + 7) % kMeshBones;
                // A weighted vertex is written as its bone count, then bone index, x, y and weight
                // for each bone, with x and y in that bone's own space. The weights 0.6 and 0.4
                // add up to 1, as they must for the mesh to keep its size.
                verts += std::string(v ? "," : "") + "2," + std::to_string(b1) + "," + std::to_string(gx * 5) + "," +
                         std::to_string(gy * 5) + ",0.6," + std::to_string(b2) + "," + std::to_string(gx * 5 - 3) + "," +
                         std::to_string(gy * 5 + 2) + ",0.4";
                // The last column and the last row start no cell, since c and d would fall outside
                // the grid. That leaves 19 x 14 = 266 cells, or 532 triangles for each mesh.
                if (gx + 1 < kGridW && gy + 1 < kGridH) {
                    // The cell is split along the diagonal b-c into a, b, c and c, b, d. For
                    // vertex 0 these are 0, 1, 20 and 20, 1, 21.
                    const int a = v, b = v + 1, c = v + kGridW, d = v + kGridW + 1;
                    tris += std::string(tris.empty() ? "" : ",") + std::to_string(a) + "," + std::to_string(b) + "," +
                            std::to_string(c) + "," + std::to_string(c) + "," + std::to_string(b) + "," + std::to_string(d);
                }
            }
        j += std::string(m ? "," : "") + "\"s" + std::to_string(m) + "\":{\"m" + std::to_string(m) +
             "\":{\"type\":\"mesh\",\"uvs\":[" + uvs + "],\"triangles\":[" + tris + "],\"vertices\":[" + verts +
             "],\"hull\":4}}";
    }
    j += "}}],\"animations\":{\"wave\":{\"bones\":{";
    for (int i = 0; i < kMeshBones; ++i) {
        j += std::string(i ? "," : "") + "\"b" + std::to_string(i) + "\":{\"rotate\":[";
        for (int k = 0; k < 4; ++k) {
            // v1 repeats the value the next key will have, because the curve needs both ends of
            // its segment. The control points lie 0.15 s inside the segment at the values of its
            // ends, so the motion eases in and out: key 1 goes from 10 at 0.5 s to -10 at 1 s
            // through (0.65, 10) and (0.85, -10).
            const int v0 = (k % 2) * 20 - 10, v1 = ((k + 1) % 2) * 20 - 10;
            const double t0 = k * 0.5, t1 = t0 + 0.5;
            j += std::string(k ? "," : "") + "{\"time\":" + std::to_string(t0) + ",\"value\":" + std::to_string(v0) +
                 ",\"curve\":[" + std::to_string(t0 + 0.15) + "," + std::to_string(v0) + "," + std::to_string(t1 - 0.15) + "," +
                 std::to_string(v1) + "]}";
        }
        // The closing key has no curve, as no segment follows it, and returns to the -10 of the
        // first key so that the loop is seamless.
        j += ",{\"time\":2,\"value\":-10}]}";
    }
    std::string offsets;
    // Deform offsets of a weighted mesh are stored per bone binding, not per vertex: 300 vertices
    // x 2 bones x 2 coordinates = 1,200 numbers, from -3 to 3. A change in the number of bones per
    // vertex must change the factor 4 too.
    for (int i = 0; i < n * 4; ++i) offsets += std::string(i ? "," : "") + std::to_string(i % 7 - 3);
    // The first and last keys have no vertices, which means no offset, so mesh 0 swells into the
    // deformed shape at 1 s and is back at its set-up shape at 2 s.
    j += "},\"attachments\":{\"default\":{\"s0\":{\"m0\":{\"deform\":[{},{\"time\":1,\"vertices\":[" + offsets +
         "]},{\"time\":2}]}}}}}}}";
    return j;
}

std::string meshRigAtlas() {
    std::string a = "\nmeshrig.png\nsize: 256,256\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    // Region names match the attachment names in meshRigJson. The pictures start 50 pixels apart,
    // so the fifth ends at 248 of 256; a sixth would run from 250 past the edge of the page.
    for (int m = 0; m < kMeshes; ++m)
        a += "m" + std::to_string(m) + "\n  xy: " + std::to_string(m * 50) + ", 0\n  size: 48, 48\n";
    return a;
}

// The constrained walker: legs with two-bone IK, a spine along a path, hair with physics.
std::string walkerJson() {
    // The order of these three bones matters: the path's vertices name hips and rail by index, 1
    // and 2. A bone put before them would bind the path to the wrong ones.
    std::string j = R"({"skeleton":{"spine":"4.2.40"},"bones":[{"name":"root"},{"name":"hips","parent":"root","y":100},)"
                    R"({"name":"rail","parent":"root","y":100})";
    // Slots, skin and constraints are gathered apart while j still holds the open bones array, and
    // are joined once the last bone has been added.
    std::string slots, skin, ik, physics;
    // Appends straight to j, so a bone's parent must have been added before it.
    auto bone = [&](const std::string& name, const std::string& parent, double x, double rot, double len) {
        j += ",{\"name\":\"" + name + "\",\"parent\":\"" + parent + "\",\"x\":" + std::to_string(x) +
             ",\"rotation\":" + std::to_string(rot) + ",\"length\":" + std::to_string(len) + "}";
    };
    auto slot = [&](const std::string& name, const std::string& b) {
        // slots.size() is the length of the text so far, not a count of slots. The region picked
        // is the same on each run but does not simply go round r0 to r3; any remainder works,
        // since the skin entry below defines all four names.
        slots += std::string(slots.empty() ? "" : ",") + "{\"name\":\"" + name + "\",\"bone\":\"" + b +
                 "\",\"attachment\":\"r" + std::to_string(slots.size() % 4) + "\"}";
        skin += std::string(skin.empty() ? "" : ",") + "\"" + name + "\":{";
        for (int r = 0; r < 4; ++r)
            skin += std::string(r ? "," : "") + "\"r" + std::to_string(r) + "\":{\"x\":8,\"width\":30,\"height\":20}";
        skin += "}";
    };
    for (const char* side : {"l", "r"}) {
        const std::string s = side;
        bone(s + "-thigh", "hips", 0, -90, 45);
        bone(s + "-shin", s + "-thigh", 45, 0, 45);
        bone(s + "-foot", s + "-shin", 45, 90, 15);
        // The target hangs on the root, not on the leg or the hips, so it moves by its own keys
        // and the leg has to be solved toward it.
        bone(s + "-target", "root", s == "l" ? -15 : 15, 0, 0);
        for (const char* part : {"-thigh", "-shin", "-foot"}) slot(s + part, s + part);
        // The IK bones are listed parent first, thigh then shin, as a two-bone constraint expects.
        ik += std::string(ik.empty() ? "" : ",") + "{\"name\":\"" + s + "-leg\",\"bones\":[\"" + s + "-thigh\",\"" + s +
              "-shin\"],\"target\":\"" + s + "-target\",\"bendPositive\":false,\"softness\":4}";
    }
    std::string spine = "\"bones\":[";
    // The first spine bone turns 90 degrees to point up from the hips; each later one starts at
    // 15, the tip of the bone before it, and keeps its direction.
    for (int i = 0; i < 6; ++i) {
        bone("spine" + std::to_string(i), i ? "spine" + std::to_string(i - 1) : "hips", i ? 15 : 0, i ? 0 : 90, 15);
        slot("spine" + std::to_string(i), "spine" + std::to_string(i));
        spine += std::string(i ? "," : "") + "\"spine" + std::to_string(i) + "\"";
    }
    spine += "]";
    // The six bones form three strands of two. Even ones grow from spine5 at 160, 180 and 200
    // degrees, odd ones start at the tip (12) of the bone before. This must come after the spine
    // loop, which declares spine5.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "hair" + std::to_string(i);
        bone(name, i % 2 ? "hair" + std::to_string(i - 1) : "spine5", i % 2 ? 12 : 4, i % 2 ? 0 : 160 + 10 * i, 12);
        slot(name, name);
        physics += std::string(physics.empty() ? "" : ",") + "{\"name\":\"" + name + "\",\"bone\":\"" + name +
                   "\",\"x\":0.5,\"y\":0.5,\"rotate\":1,\"damping\":0.85,\"gravity\":40}";
    }
    // Brings the region slots to 24: six on the legs, six on the spine, six on the hair and these
    // six.
    for (int i = 0; i < 6; ++i) slot("extra" + std::to_string(i), "hips");
    // The path the spine follows: four points, each vertex weighted to the hips and the rail.
    std::string path;
    // The points come in threes: handle in, knot, handle out. The knots are (0, 0), (5, 30), (-5,
    // 60) and (0, 90), joined by three curves, which is why "lengths" below holds three running
    // totals.
    const int pts[12][2] = {{0, -10}, {0, 0}, {0, 10}, {5, 20}, {5, 30}, {5, 40},
                            {-5, 50}, {-5, 60}, {-5, 70}, {0, 80}, {0, 90}, {0, 100}};
    // Both bindings use the same coordinates because hips and rail share one set-up position. In
    // the animation the path then takes half of the hips' bob and half of the rail's sway.
    for (int v = 0; v < 12; ++v)
        path += std::string(v ? "," : "") + "2,1," + std::to_string(pts[v][0]) + "," + std::to_string(pts[v][1]) +
                ",0.5,2," + std::to_string(pts[v][0]) + "," + std::to_string(pts[v][1]) + ",0.5";
    slots += ",{\"name\":\"path\",\"bone\":\"root\",\"attachment\":\"path\"}";
    skin += ",\"path\":{\"path\":{\"type\":\"path\",\"vertexCount\":12,\"lengths\":[30,60,90],\"vertices\":[" + path + "]}}";
    // `spine` already holds its own "bones" key and array, so it is inserted whole as a member of
    // the path constraint. The constraint's target is the slot named path, not a bone.
    j += "],\"slots\":[" + slots + "],\"ik\":[" + ik + "],\"path\":[{\"name\":\"spine\"," + spine +
         ",\"target\":\"path\",\"rotateMode\":\"chain\"}],\"physics\":[" + physics + "]";
    j += ",\"skins\":[{\"name\":\"default\",\"attachments\":{" + skin + "}}]";
    // A walk: the feet targets step, the hips bob and the rail sways.
    auto keys = [](double a, double b) {
        // Makes five keys over one second. x goes a, b, a, b, a, so the loop closes, and y is 12
        // at 0.25 s and 0 at the other keys. Swapping a and b gives the two feet opposite phases;
        // (0, 0) for the hips leaves just the bob.
        std::string k;
        for (int i = 0; i <= 4; ++i)
            k += std::string(i ? "," : "") + "{\"time\":" + std::to_string(i * 0.25) + ",\"x\":" +
                 std::to_string(i % 2 ? b : a) + ",\"y\":" + std::to_string(i % 4 == 1 ? 12 : 0) + "}";
        return k;
    };
    j += ",\"animations\":{\"walk\":{\"bones\":{\"l-target\":{\"translate\":[" + keys(-30, 30) +
         "]},\"r-target\":{\"translate\":[" + keys(30, -30) + "]},\"hips\":{\"translate\":[" + keys(0, 0) +
         "]},\"rail\":{\"rotate\":[{\"value\":-5},{\"time\":0.5,\"value\":5},{\"time\":1,\"value\":-5}]}}}}}";
    return j;
}

void BM_ReadSkeletonJson(benchmark::State& state) {
    // The text is built outside the loop, so the time is that of parsing and of freeing the
    // result; its size turns the iterations into a byte rate below.
    const std::string json = rigJson();
    for (auto _ : state) {
        auto d = eng::SkeletonData::parse(json);
        benchmark::DoNotOptimize(d.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json.size()));
}
BENCHMARK(BM_ReadSkeletonJson)->Unit(benchmark::kMicrosecond);

void BM_PoseFrame(benchmark::State& state) {
    std::shared_ptr<const eng::SkeletonData> d = eng::SkeletonData::parse(rigJson());
    eng::Skeleton s(d);
    // The reference points into the data held by d, which has to outlive the loop. The name must
    // be one that rigJson writes, since the result is dereferenced unchecked.
    const eng::AnimationData& anim = *d->findAnimation("idle");
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        // One subtraction is enough because a step of 1/60 s is far shorter than the 2 s
        // animation; it keeps the remainder, so the sampled times drift across the keys instead of
        // restarting at 0.
        if (t > anim.duration) t -= anim.duration;
        // apply sets the bones' local pose and updateWorldTransform turns it into world
        // transforms, so the order is fixed. Reading the last bone, a leaf of the tree, keeps the
        // compiler from dropping the work.
        s.apply(anim, t);
        s.updateWorldTransform();
        benchmark::DoNotOptimize(s.bones().back().world.worldX);
    }
}
BENCHMARK(BM_PoseFrame)->Unit(benchmark::kMicrosecond);

void rigNodeFrames(benchmark::State& state, bool tinted) {
    namespace fs = std::filesystem;
    // The process id keeps benchmark processes running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("skeleton-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the node reads it.
    std::ofstream(dir / "rig.json") << rigJson(tinted);
    std::ofstream(dir / "rig.atlas") << kAtlas;
    eng::Image page;
    page.width = page.height = 64;
    page.rgba.assign(64 * 64 * 4, 200);
    eng::image::savePng(page, (dir / "rig.png").string());
    eng::assets::setRoots({dir.string()});
    auto renderer = eng::createNullRenderer();
    // The renderer has to be in place before the node is created, because loading the atlas makes
    // its texture on it.
    eng::TextureCache::instance().setRenderer(renderer.get());  // textures are made on it
    eng::Director::instance().setRenderer(renderer.get());
    {
        // The inner scope releases the node before the texture cache is emptied and the renderer
        // goes.
        eng::RefPtr<eng::SkeletonNode> node = eng::SkeletonNode::create("rig.json", "rig.atlas");
        node->setAnimation(0, "idle", true);
        node->setPosition(384, 300);
        eng::RenderContext ctx{renderer.get(), eng::Rect(0, 0, 768, 1024)};
        for (auto _ : state) {
            node->update(1.0f / 60);
            renderer->beginFrame(768, 1024, {768, 1024});
            node->visit(ctx, eng::Affine::identity(), 255, eng::Color3B::white());
            renderer->endFrame();
        }
        state.counters["quads"] = double(node->drawnQuads());
        state.counters["draws"] = double(renderer->stats().drawCalls);
    }
    // Teardown order matters: textures go while their renderer still exists, then the singletons
    // drop their pointers to it. The renderer is a local, so a pointer left behind would dangle in
    // the next benchmark.
    eng::TextureCache::instance().clear();
    eng::drainAutoreleasePool();
    eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
    eng::Director::instance().setRenderer(nullptr);
    eng::assets::setRoots({});
    fs::remove_all(dir);
}
void BM_NodeFrame(benchmark::State& state) { rigNodeFrames(state, false); }
BENCHMARK(BM_NodeFrame)->Unit(benchmark::kMicrosecond);
// The same rig with half its slots (alternate ones) drawn with two-colour tint.
void BM_TintedNodeFrame(benchmark::State& state) { rigNodeFrames(state, true); }
BENCHMARK(BM_TintedNodeFrame)->Unit(benchmark::kMicrosecond);

// One node frame (update: timelines, world transforms, deform; draw: weighted vertices,
// quads into the null renderer) of `json` + `atlas` loaded from `dir`, playing `anim`.
void nodeFrames(benchmark::State& state, const std::vector<std::string>& roots, const std::string& json,
                const std::string& atlas, const std::string& anim, float x, float y) {
    eng::assets::setRoots(roots);
    auto renderer = eng::createNullRenderer();
    eng::TextureCache::instance().setRenderer(renderer.get());  // textures are made on it
    eng::Director::instance().setRenderer(renderer.get());
    {
        eng::RefPtr<eng::SkeletonNode> node = eng::SkeletonNode::create(json, atlas);
        // There is no return here: after an error raised before the loop, the range-for runs no
        // iterations and control falls through to the teardown, which still has to reset the
        // singletons.
        if (!node->setAnimation(0, anim, true)) state.SkipWithError("no such animation");
        node->setPosition(x, y);
        eng::RenderContext ctx{renderer.get(), eng::Rect(0, 0, 768, 1024)};
        for (auto _ : state) {
            node->update(1.0f / 60);
            renderer->beginFrame(768, 1024, {768, 1024});
            node->visit(ctx, eng::Affine::identity(), 255, eng::Color3B::white());
            renderer->endFrame();
        }
        state.counters["quads"] = double(node->drawnQuads());
        // The bone count shows which rig was measured; it is read inside the scope, while the node
        // is alive.
        state.counters["bones"] = double(node->skeleton()->bones().size());
    }
    eng::TextureCache::instance().clear();
    eng::drainAutoreleasePool();
    eng::TextureCache::instance().setRenderer(nullptr);  // textures are made on it
    eng::Director::instance().setRenderer(nullptr);
    eng::assets::setRoots({});
}

void BM_WeightedMeshNodeFrame(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("skeleton-mesh-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "meshrig.json") << meshRigJson();
    std::ofstream(dir / "meshrig.atlas") << meshRigAtlas();
    eng::Image page;
    page.width = page.height = 256;
    page.rgba.assign(256 * 256 * 4, 200);
    eng::image::savePng(page, (dir / "meshrig.png").string());
    // nodeFrames returns with the asset roots cleared and the textures gone, so the directory can
    // be deleted afterwards.
    nodeFrames(state, {dir.string()}, "meshrig.json", "meshrig.atlas", "wave", 200, 300);
    state.counters["vertices"] = kMeshes * kGridW * kGridH;
    fs::remove_all(dir);
}
BENCHMARK(BM_WeightedMeshNodeFrame)->Unit(benchmark::kMicrosecond);

void BM_ConstrainedNodeFrame(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("skeleton-walker-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "walker.json") << walkerJson();
    // The walker's slots use the region names r0 to r3, so it borrows the first rig's atlas. Its
    // page must therefore be called rig.png and measure 64 x 64.
    std::ofstream(dir / "rig.atlas") << kAtlas;
    eng::Image page;
    page.width = page.height = 64;
    page.rgba.assign(64 * 64 * 4, 200);
    eng::image::savePng(page, (dir / "rig.png").string());
    nodeFrames(state, {dir.string()}, "walker.json", "rig.atlas", "walk", 384, 300);
    fs::remove_all(dir);
}
BENCHMARK(BM_ConstrainedNodeFrame)->Unit(benchmark::kMicrosecond);

// The title screen's character (regions only): its data from assets/, its page from the
// generated pack.
void BM_TitleCharacterNodeFrame(benchmark::State& state) {
    // Tested before anything is set up, so this early return has nothing to undo.
    if (!std::filesystem::exists(SALON_ASSET_PACK_DIR "/Rosette.png")) {
        state.SkipWithError("no asset pack (run assetgen)");
        return;
    }
    nodeFrames(state, {SALON_ASSET_SRC_DIR, SALON_ASSET_PACK_DIR}, "Rosette.json", "Rosette.atlas", "Idle_EB", 211, 60);
}
BENCHMARK(BM_TitleCharacterNodeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
