// Motion records and their node entries.
#include "support/formats/motion_builder.h"

#include "ee/memory.h"

namespace fixture {

// Lays the collected rows out as a motion record in two forms. Build writes live addresses into
// data_ and record_, so its result lives no longer than the builder and the next Build overwrites
// it. Image writes the same layout into a separate buffer, with offsets in place of addresses. In
// both, a key or count that a row lacks becomes 0.
void* MotionBuilder::Build(u32 frames, bool spline) {
  data_.assign(rows_.size() * 2 * n_, 0);
  for (size_t r = 0; r < rows_.size(); ++r) {
    for (u32 e = 0; e < n_; ++e) {
      data_[r * 2 * n_ + e] = e < rows_[r].keys.size() ? ee::Addr(rows_[r].keys[e]) : 0;
      data_[r * 2 * n_ + n_ + e] = e < rows_[r].counts.size() ? rows_[r].counts[e] : 0;
    }
  }
  const u32 mdata = data_.empty() ? 0 : ee::Addr(data_.data());
  const u16 inp_fn = static_cast<u16>(n_ | (spline ? 0x40 : 0));
  std::memcpy(record_ + 0, &mdata, 4);
  std::memcpy(record_ + 4, &frames, 4);
  std::memcpy(record_ + 8, &type_, 2);
  std::memcpy(record_ + 10, &inp_fn, 2);
  return record_;
}

Bytes MotionBuilder::Image(u32 frames, bool spline) const {
  Bytes b;
  b.Offset(rows_.empty() ? 0 : 12);
  b.U32(frames);
  b.U16(type_);
  b.U16(static_cast<u16>(n_ | (spline ? 0x40 : 0)));
  // Key arrays follow the entries; each stored block is written once, where first named.
  std::vector<std::pair<const u8*, u32>> placed;
  // Positions of the non-null key fields in row and element order; the second pass must skip the
  // same elements, or field would patch the wrong one.
  std::vector<u32> fields;
  for (const Row& r : rows_) {
    for (u32 e = 0; e < n_; ++e) {
      if (e < r.keys.size() && r.keys[e]) fields.push_back(b.Offset(0));
      else b.U32(0);
    }
    for (u32 e = 0; e < n_; ++e) b.U32(e < r.counts.size() ? r.counts[e] : 0);
  }
  size_t field = 0;
  for (const Row& r : rows_) {
    for (u32 e = 0; e < n_ && e < r.keys.size(); ++e) {
      if (!r.keys[e]) continue;
      const u8* key = static_cast<const u8*>(r.keys[e]);
      u32 at = 0;
      bool found = false;
      for (const auto& [p, pos] : placed) {
        if (p == key) at = pos, found = true;
      }
      if (!found) {
        for (const std::vector<u8>& block : store_) {
          if (block.data() != key) continue;
          b.Align(4);
          at = b.Raw(block);
          placed.push_back({key, at});
          found = true;
        }
      }
      // A key array that did not come from Keys is not in store_, so its field gets 0.
      b.PatchOffset(fields[field++], found ? at : 0);
    }
  }
  return b;
}

}  // namespace fixture
