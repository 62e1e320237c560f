// The default window icon's pixels: the picture of icons/32x32.png, 32 x 32, 4 bytes a pixel
// (red, green, blue, alpha; alpha not premultiplied). Written by icons/make-icons.sh.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pictorium::config {

inline constexpr std::uint32_t kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSize * kWindowIconSize * 4;
extern const std::uint8_t kWindowIconRgba[kWindowIconBytes];

}  // namespace pictorium::config
