// libFuzzer target: bytes as skeleton JSON -> data -> the setup pose, every skin, and up
// to eight animations posed at a few times (before, inside, at and past their end), with
// world transforms through every constraint (physics stepped by uneven frame times, and
// reset), mesh vertices (deformed), sequence frames, the draw order, clipping polygons
// cutting a triangle, bounding-box hit tests, point attachments and attachment corners. Looks for crashes, sanitizer
// faults and unbounded work on malformed files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<const eng::SkeletonData> d = eng::SkeletonData::parse(text, 1.5f, "fuzz");
    if (!d) return 0;
    eng::Skeleton s(d);
    float sink = 0;
    for (const eng::SkinData& skin : d->skins()) s.setSkin(skin.name);
    size_t n = 0;
    for (const eng::AnimationData& a : d->animations()) {
        if (++n > 8) break;
        for (float f : {-0.5f, 0.0f, 0.37f, 1.0f, 1.5f}) {
            s.apply(a, a.duration * f);
            s.advancePhysics(0.013f + f * 0.05f);
            s.updateWorldTransform();
        }
        s.advancePhysics(100);  // a stall
        s.updateWorldTransform();
        for (const eng::BonePose& b : s.bones()) sink += b.world.a + b.world.worldY;
        std::vector<eng::Vec2> vertices;
        eng::TriangleClipper clipper;
        std::vector<eng::TriangleClipper::Point> clipped;
        for (const int slot : s.drawOrder()) {
            vertices.clear();
            sink += float(s.sequenceFrameOf(slot));
            sink += s.boxContains(slot, {1, 2}) ? 1.0f : 0.0f;
            eng::Vec2 point;
            float rotation = 0;
            if (s.pointWorld(slot, point, rotation)) sink += point.x + rotation;
            if (!s.meshVertices(slot, vertices)) continue;
            for (const eng::Vec2& v : vertices) sink += v.x;
            if (clipper.setPolygon(vertices))
                clipper.clip({{-50, -50}, {0, 1}}, {{50, -50}, {1, 1}}, {{0, 50}, {0.5f, 0}}, clipped);
        }
        sink += float(clipped.size());
    }
    s.resetPhysics();
    s.setToSetupPose();
    s.updateWorldTransform();
    for (const eng::AttachmentData& att : d->attachments()) sink += eng::regionAttachmentCorners(att, nullptr)[3].x;
    volatile float keep = sink;
    (void)keep;
    return 0;
}
