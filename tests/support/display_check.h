// Checks on the GS display read-out shared by the display tests.
#pragma once
#include <cstddef>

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

}  // namespace testsupport
