// Motion records and their node entries.
#include "support/formats/motion_builder.h"

#include "ee/memory.h"

namespace fixture {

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

}  // namespace fixture
