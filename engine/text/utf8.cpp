// UTF-8 decoding with U+FFFD replacement of each maximal ill-formed subsequence.
#include "text/utf8.h"

namespace eng {
namespace text {
namespace detail {

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

Decoded decodeUtf8(const std::string& utf8, size_t maxCodepoints) {
    Decoded out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    out.codepoints.reserve(n < maxCodepoints ? n : maxCodepoints);
    out.offsets.reserve(out.codepoints.capacity());
    size_t i = 0;
    while (i < n) {
        if (out.codepoints.size() >= maxCodepoints) {
            out.truncated = true;
            break;
        }
        const size_t start = i;
        const unsigned char b = s[i++];
        uint32_t cp = 0xFFFD;
        int more = 0;
        // The valid range of the second byte depends on the first (no overlongs,
        // surrogates or values above U+10FFFF).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F;
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            more = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            more = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.invalid = true;  // continuation byte or a lead byte never valid
            cp = 0xFFFD;
        }
        bool ok = true;
        for (int k = 0; k < more; ++k) {
            if (i >= n || s[i] < lo || s[i] > hi) {
                ok = false;  // the bytes consumed so far form one ill-formed subsequence
                break;
            }
            cp = (cp << 6) | (s[i] & 0x3F);
            ++i;
            lo = 0x80;
            hi = 0xBF;
        }
        if (!ok) {
            cp = 0xFFFD;
            out.invalid = true;
        }
        out.codepoints.push_back(cp);
        out.offsets.push_back(static_cast<uint32_t>(start));
    }
    return out;
}

}  // namespace detail
}  // namespace text
}  // namespace eng
