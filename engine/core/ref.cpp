// Reference counting and the per-frame autorelease pool.
#include "engine/ref.h"

#include <vector>

namespace eng {
namespace {
std::vector<Ref*>& pool() {
    static std::vector<Ref*> p;
    return p;
}
size_t g_live = 0;  // one thread, as every Ref
}  // namespace

Ref::Ref() { ++g_live; }
Ref::~Ref() { --g_live; }
size_t Ref::liveCount() { return g_live; }

void Ref::release() {
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    pool().push_back(this);
    return this;
}

void drainAutoreleasePool() {
    // Releasing may destroy objects whose destructors autorelease more; loop until empty.
    std::vector<Ref*> batch;
    while (!pool().empty()) {
        batch.swap(pool());
        for (Ref* r : batch) r->release();
        batch.clear();
    }
}

size_t autoreleasePoolSize() { return pool().size(); }

}  // namespace eng
