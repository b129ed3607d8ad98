// Whole frames of an interlaced display: a field of a still scene woven with the field before.
#include "whole_frame.h"

#include <cstring>
#include <utility>

#include "ee/kernel.h"

namespace host {

namespace {
// True when `earlier` was taken `fields` v-blanks before a field of `scan` and size `field`, with
// parity alternating in between.
bool FieldsBefore(const gs::Image& field, const FieldScan& scan, const gs::Image& earlier, const FieldScan& at,
                  u64 fields) {
  return at.interlaced && at.vblank + fields == scan.vblank && ((at.parity ^ scan.parity) & 1) == (fields & 1) &&
         earlier.width == field.width && earlier.height == field.height;
}
}  // namespace

void FieldWeave::Take(const gs::Image& field, const FieldScan& scan, gs::Image* whole) {
  const bool weave = scan.interlaced && last_.held && before_last_.held &&
                     FieldsBefore(field, scan, last_.picture, last_.scan, 1) &&
                     FieldsBefore(field, scan, before_last_.picture, before_last_.scan, 2) &&
                     before_last_.picture.rgba == field.rgba;
  *whole = field;
  if (weave) {
    const size_t row = size_t{field.width} * 4;
    for (u32 y = 1 - (scan.parity & 1); y < field.height; y += 2)
      std::memcpy(&whole->rgba[y * row], &last_.picture.rgba[y * row], row);
  }
  before_last_ = std::move(last_);
  last_ = Held{field, scan, true};
}

FieldScan CurrentFieldScan() {
  const gs::Smode2Reg smode2{gs::GetSmode2()};
  FieldScan scan;
  scan.interlaced = smode2.INT() && smode2.FFMD();
  scan.parity = (gs::ReadCsr() & gs::CSR_FIELD) ? 1 : 0;
  scan.vblank = ee::VBlankCount();
  return scan;
}

bool ReadWholeFrame(FieldWeave* weave, gs::Image* whole) {
  gs::Image field;
  if (!gs::ReadDisplay(&field)) {
    *whole = gs::Image{};
    return false;
  }
  weave->Take(field, CurrentFieldScan(), whole);
  return true;
}

}  // namespace host
