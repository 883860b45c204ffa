// UTF-8 decoding for text layout: never fails; ill-formed input becomes U+FFFD.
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

}  // namespace detail
}  // namespace text
}  // namespace eng
