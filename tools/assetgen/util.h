// Small helpers of the asset generator: hashing, a seeded random source, colours,
// whole-file reads and writes that never leave a half-written file behind.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace assetgen {

// Error in one manifest entry or while making it; the message names the reason.
class EntryError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 64-bit FNV-1a; good enough to notice any change of an input.
class Hasher final {
public:
    void add(std::string_view bytes);
    void add(uint64_t v);
    uint64_t value() const { return h_; }
    std::string hex() const;

private:
    uint64_t h_ = 1469598103934665603ull;
};
uint64_t hashOf(std::string_view bytes);

// Deterministic random numbers (splitmix64), seeded from an entry's name so that the
// same manifest always draws the same pictures and sounds.
class Rng final {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next();
    double uniform();                         // [0, 1)
    double range(double lo, double hi);       // [lo, hi)
    int below(int n);                         // [0, n)

private:
    uint64_t s_;
};

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};
// "#rrggbb" or "#rrggbbaa"; throws EntryError on anything else.
Rgba parseColour(const std::string& text);
Rgba mix(const Rgba& a, const Rgba& b, double t);
Rgba lighter(const Rgba& c, double t);   // towards white
Rgba darker(const Rgba& c, double t);    // towards black
Rgba withAlpha(const Rgba& c, double a);

std::optional<std::string> readFile(const std::string& path);
// Writes to "<dir>/.tmp-<base>" first and renames over `path`; the temporary is
// removed on failure. Returns false with `err` set.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* err);
// Temporary name used for `path` while it is being made (same folder, hidden).
std::string tempPathFor(const std::string& path);

}  // namespace assetgen
