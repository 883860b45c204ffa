// CharSet: pages of 256 bits behind a per-page slot table.
#include "engine/font_source.h"

namespace eng {
namespace text {

namespace {
constexpr uint32_t kMaxCodepoint = 0x10FFFF;
}

// Slots hold the leaf's index plus one, so 0 can mean that the page has no leaf yet. Both mutators
// that take outside values cap the page at 0x10FF, so at most 4352 leaves exist and the count fits
// in 16 bits.
std::array<uint64_t, 4>& CharSet::leaf(uint32_t page) {
    if (page >= slot_.size()) slot_.resize(page + 1, 0);
    if (slot_[page] == 0) {
        leaves_.push_back({});
        slot_[page] = static_cast<uint16_t>(leaves_.size());
    }
    return leaves_[slot_[page] - 1u];
}

void CharSet::add(uint32_t cp) {
    if (cp > kMaxCodepoint) return;
    // For 0x4E9F the page is 0x4E, the word is 2 and the bit is 31.
    leaf(cp >> 8)[(cp >> 6) & 3u] |= uint64_t{1} << (cp & 63u);
}

void CharSet::addPage(uint32_t page, const uint32_t bits[8]) {
    if (page > (kMaxCodepoint >> 8)) return;
    bool any = false;
    for (int i = 0; i < 8; ++i) any = any || bits[i] != 0;
    // A blank page returns before leaf() would allocate storage for it.
    if (!any) return;
    auto& l = leaf(page);
    // Two 32-bit words fill one 64-bit word, low half first: bits[5] lands in the upper half of
    // l[2], code points 160 to 191 of the page.
    for (int i = 0; i < 8; ++i) l[static_cast<size_t>(i / 2)] |= static_cast<uint64_t>(bits[i]) << (32 * (i % 2));
}

void CharSet::merge(const CharSet& other) {
    for (size_t page = 0; page < other.slot_.size(); ++page) {
        if (other.slot_[page] == 0) continue;
        const auto& src = other.leaves_[other.slot_[page] - 1u];
        auto& dst = leaf(static_cast<uint32_t>(page));
        for (size_t i = 0; i < 4; ++i) dst[i] |= src[i];
    }
}

}  // namespace text
}  // namespace eng
