// The TIFF decoder behind image::decode (image_tiff.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/image.h"

namespace eng::image::detail {

// Sides of a decodable picture: 1 to kMaxSide.
inline bool sideOk(uint64_t w, uint64_t h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

// Straight-alpha RGBA of a TIFF held in memory; nullopt with one log line naming `what`.
std::optional<Image> decodeTiff(const uint8_t* data, size_t size, const char* what);

}  // namespace eng::image::detail
