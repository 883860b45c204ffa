// Reference counting for nodes, actions and textures. An object starts with one
// reference; `autorelease` hands that reference to the frame's pool, which drops it after
// the frame, so a freshly created object lives until the end of the frame unless someone
// (a parent, a running action, a RefPtr) retains it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace eng {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain() { ++refs_; }
    void release();
    Ref* autorelease();
    uint32_t refCount() const { return refs_; }

    // Objects made and not yet destroyed, of every Ref class (leak checks in tests: a
    // scene that is left and gone brings the count back to where it was).
    static size_t liveCount();

protected:
    Ref();
    virtual ~Ref();

private:
    uint32_t refs_ = 1;
};

// Drops every reference handed to the pool (the Director does this after each frame).
void drainAutoreleasePool();
size_t autoreleasePoolSize();

// Owning smart pointer over Ref objects.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }  // NOLINT: implicit by design
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~RefPtr() { if (p_) p_->release(); }
    RefPtr& operator=(RefPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const T* o) const { return p_ == o; }
    bool operator!=(const T* o) const { return p_ != o; }
    void reset() { RefPtr().swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};

// The create pattern: construct, run the set-up `init(args...)`; on failure destroy and
// return nullptr; on success hand the object to the autorelease pool.
template <class T, class... Args>
T* create(Args&&... args) {
    T* obj = new T();
    if (!obj->init(std::forward<Args>(args)...)) {
        delete obj;
        return nullptr;
    }
    obj->autorelease();
    return obj;
}

}  // namespace eng

// Lets eng::create construct a class whose constructor is protected.
#define ENG_CREATE_FRIEND \
    template <class T_, class... A_>  \
    friend T_* ::eng::create(A_&&...)
