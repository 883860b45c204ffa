// Hashing, random numbers, colours and atomic file writes for the asset generator.
#include "util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace assetgen {

// Repeatable building blocks: a 64-bit FNV-1a style hash, a random source whose sequence follows
// from its state alone, colour arithmetic and whole-file input and output. Text is hashed byte by
// byte, then its length goes through the integer overload, which takes eight bytes lowest first
// and so gives the same result on any machine. Files are written under a temporary name and then
// renamed, so a reader finds the old content or the new, not a part.
void Hasher::add(std::string_view bytes) {
    for (unsigned char c : bytes) {
        h_ ^= c;
        h_ *= 1099511628211ull;
    }
    // Length separates "ab"+"c" from "a"+"bc".
    add(static_cast<uint64_t>(bytes.size()));
}

void Hasher::add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h_ ^= (v >> (i * 8)) & 0xffu;
        h_ *= 1099511628211ull;
    }
}

std::string Hasher::hex() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h_));
    return buf;
}

uint64_t hashOf(std::string_view bytes) {
    Hasher h;
    h.add(bytes);
    return h.value();
}

// SplitMix64: the state advances by an odd constant, so it visits all 2^64 values before
// repeating, and the shifts and multiplications scramble a copy. Unsigned wrap-around is intended.
uint64_t Rng::next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The top 53 bits fit a double exactly; scaling by 2^-53 gives 0 up to, but not including, 1.
double Rng::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

double Rng::range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

// For n of 0 or less nothing is drawn, so the sequence does not advance.
int Rng::below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Rgba parseColour(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        throw EntryError("colour \"" + text + "\" is not #rrggbb or #rrggbbaa");
    // Alpha starts at 1, so the six-digit form is opaque: "#ff8000" gives 1, 128/255, 0 and 1.
    double parts[4] = {0, 0, 0, 1};
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int hi = hexDigit(text[1 + i * 2]);
        const int lo = hexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0) throw EntryError("colour \"" + text + "\" has a non-hex digit");
        parts[i] = (hi * 16 + lo) / 255.0;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
Rgba mix(const Rgba& a, const Rgba& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// The white target carries c's own alpha, so blending leaves transparency unchanged.
Rgba lighter(const Rgba& c, double t) { return mix(c, {1, 1, 1, c.a}, t); }
Rgba darker(const Rgba& c, double t) { return mix(c, {0, 0, 0, c.a}, t); }
Rgba withAlpha(const Rgba& c, double a) { return {c.r, c.g, c.b, a}; }

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // Only a read error counts as failure; an empty file gives an empty string, not nullopt.
    if (in.bad()) return std::nullopt;
    return ss.str();
}

// "out/a.png" becomes "out/.tmp-a.png". Staying in the same directory keeps the later rename
// within one file system. The name is fixed, so two writers of one path must not overlap.
std::string tempPathFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "/.tmp-" + base;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* err) {
    const std::string tmp = tempPathFor(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (err) *err = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may accept fewer bytes than asked, so the loop continues from what was taken.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = "cannot write " + tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Close comes first because it can report a late write error; the rename is then skipped and
    // the old file stays.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        if (err) *err = "cannot finish " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace assetgen
