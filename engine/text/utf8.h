// UTF-8 decoding for text layout (never fails; ill-formed input becomes U+FFFD) and the
// one UTF-8 encoder of the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng {
namespace text {
namespace detail {

struct Decoded {
    std::vector<uint32_t> codepoints;
    std::vector<uint32_t> offsets;  // byte offset of each code point's first byte
    bool truncated = false;         // stopped at the code point limit
    bool invalid = false;           // some input was replaced by U+FFFD
};

// Decodes up to `maxCodepoints` code points. Each maximal ill-formed subsequence (an
// unexpected byte, a truncated sequence, an overlong form, a surrogate or a value past
// U+10FFFF) becomes one U+FFFD, as the Unicode standard recommends.
Decoded decodeUtf8(const std::string& utf8, size_t maxCodepoints);

// Appends the code point as UTF-8: one to four bytes. A value past U+10FFFF is U+FFFD. A
// surrogate (U+D800..U+DFFF) is written in its three-byte form, as the modified UTF-8 of
// a JVM wants it; callers that write standard UTF-8 never pass one.
void appendUtf8(std::string& out, uint32_t codepoint);

}  // namespace detail
}  // namespace text
}  // namespace eng
