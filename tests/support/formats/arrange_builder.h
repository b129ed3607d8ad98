// Fixture builder for arrangement files (".est"): a "MAPA" chunk whose body holds the area id,
// the 120-byte elements and their parameter lists (pointers stored as offsets from the body),
// followed by a "POF0" chunk of steps from the body naming every pointer word.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/formats/chunk_builder.h"

namespace fixture {

struct ArrElementSpec {
  u16 id = 0;
  std::string name{};  // written with its length byte; up to 23 characters
  std::optional<std::vector<u32>> sight{}, pass{}, models{}, motions{}, etc{}, params{};
  std::array<f32, 3> position{};
  std::array<f32, 3> scale{1.0f, 1.0f, 1.0f};
  std::array<s32, 3> rotation{};
  u32 status = 0;
};

// The body's offsets of an element's fields.
inline constexpr u32 kArrElementsAt = 20;
inline constexpr u32 kArrElementSize = 120;
inline constexpr u32 kArrSightField = 32, kArrPassField = 36, kArrModelsField = 40, kArrMotionsField = 48,
                     kArrEtcField = 56, kArrParamsField = 60, kArrStatusField = 100, kArrLinkField = 112;

// The "MAPA" body; PointerFields() names its pointer words (offsets from the body).
Bytes ArrangeBody(u32 areaId, const std::vector<ArrElementSpec>& elements);
// "MAPA" with `body` followed by "POF0" with `pof0` (the step bytes, padded to a word).
ByteVec ArrangeFile(const Bytes& body, ByteVec pof0, u16 systemflag = 0);
// The whole file, its POF0 naming every pointer word of the body.
ByteVec ArrangeImage(u32 areaId, const std::vector<ArrElementSpec>& elements);

}  // namespace fixture
