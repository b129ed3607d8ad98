// Checks on the GS display read-out shared by the display tests.
#pragma once
#include <cstddef>
#include <cstdlib>

#include "gs/gs.h"

namespace testsupport {

// Number of pixels of the displayed image whose colour is not (r, g, b).
inline std::size_t PixelsNotOfColour(const gs::Image& image, u8 r, u8 g, u8 b) {
  std::size_t wrong = 0;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    if (image.rgba[i] != r || image.rgba[i + 1] != g || image.rgba[i + 2] != b) ++wrong;
  }
  return wrong;
}

// Number of pixels of the displayed image within 2 of 0xRRGGBB on each channel (texture
// filtering and colour scaling leave a plain texel colour a step or two off).
inline std::size_t PixelsNear(const gs::Image& image, u32 colour) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    bool near = true;
    for (int c = 0; c < 3; ++c) {
      near = near && std::abs(image.rgba[i + c] - static_cast<int>(colour >> (16 - 8 * c) & 0xFF)) <= 2;
    }
    n += near ? 1 : 0;
  }
  return n;
}

}  // namespace testsupport
