// libFuzzer target: bytes as an emitter property list -> settings -> a system (embedded
// picture decoded) -> a second of simulation in a few steps -> one draw on the null
// renderer. Looks for crashes, sanitizer faults and unbounded work on malformed files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/texture.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/plist.h"
#include "engine/random.h"
#include "engine/ref.h"
#include "engine/renderer.h"

namespace {

eng::Renderer& renderer() {
    static std::unique_ptr<eng::Renderer> r = [] {
        eng::logSetConsoleLevel(eng::LogLevel::Error);
        auto made = eng::createNullRenderer();
        eng::TextureCache::instance().setRenderer(made.get());  // textures are made on it
        eng::Director::instance().setRenderer(made.get());
        return made;
    }();
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::Renderer& r = renderer();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<eng::PlistDict> dict = eng::plist::parseDict(text, "fuzz");
    if (!dict) return 0;
    std::optional<eng::ParticleConfig> cfg = eng::particles::parseConfig(*dict, "fuzz");
    if (!cfg) return 0;
    eng::random::seed(static_cast<uint32_t>(size));
    if (eng::ParticleSystem* ps = eng::ParticleSystem::createWithConfig(*cfg)) {
        ps->setPosition(100, 200);
        for (int i = 0; i < 12; ++i) ps->update(1.0f / 12);
        if (size % 2) ps->setPositionType(eng::ParticlePositionType::Grouped);
        ps->stop();
        ps->update(0.25f);
        r.beginFrame(768, 1024, {768, 1024});
        eng::RenderContext ctx{&r, eng::Rect(0, 0, 768, 1024)};
        ps->visit(ctx, eng::Affine::identity(), 255, eng::Color3B::white());
        r.endFrame();
    }
    eng::drainAutoreleasePool();
    return 0;
}
