// Read-ahead of a streamed file from the disc volume: the middleware keeps a read of whole
// sectors in flight into its EE buffer (it completes at the next v-blank) and collects the
// arrived bytes in a window the decoder reads from.
#include <algorithm>
#include <cstring>

#include "cri_media.h"

namespace cri {
namespace {
// Bytes already read that the window keeps before dropping them (the decoder never goes back).
constexpr u64 kKeepBehind = 64 * 1024;
}  // namespace

bool DiscStream::Open(const char* name, u8* buffer, u32 sectors) {
  Close();
  file_ = ADXF_Open(name, nullptr);
  if (file_ == nullptr) return false;
  buffer_ = buffer;
  sectors_ = sectors;
  size_ = file_->fsize;
  return true;
}

void DiscStream::Close() {
  if (file_ != nullptr) ADXF_Close(file_);  // cancels a pending read: the buffer is not written
  file_ = nullptr;
  pending_ = false;
  pending_sectors_ = 0;
  size_ = received_ = window_start_ = pos_ = 0;
  window_.clear();
  window_.shrink_to_fit();
}

bool DiscStream::Pump(u32 ahead) {
  if (file_ == nullptr) return false;
  if (pending_) {
    const int stat = ADXF_GetStat(file_);
    if (stat == ADXF_STAT_READING) return true;
    pending_ = false;
    if (stat != ADXF_STAT_READEND) return false;
    const u64 bytes = std::min<u64>(u64{pending_sectors_} * kAdxfSectorSize, size_ - received_);
    window_.insert(window_.end(), buffer_, buffer_ + bytes);
    received_ += bytes;
  }
  if (Complete() || Waiting() >= ahead) return true;
  const u64 left = (size_ - received_ + kAdxfSectorSize - 1) / kAdxfSectorSize;
  const int want = static_cast<int>(std::min<u64>(sectors_, left));
  const int got = ADXF_ReadNw(file_, want, buffer_);
  if (got < 0) return false;
  if (got == 0) {
    // The volume has no more sectors than it told: treat the file as ending here.
    size_ = received_;
    return true;
  }
  pending_ = true;
  pending_sectors_ = static_cast<u32>(got);
  return true;
}

int DiscStream::Read(u8* dst, int n) {
  if (n <= 0) return 0;
  const u64 waiting = Waiting();
  if (waiting == 0) return Complete() ? 0 : -1;
  const u64 take = std::min<u64>(waiting, static_cast<u64>(n));
  std::memcpy(dst, window_.data() + (pos_ - window_start_), take);
  pos_ += take;
  // Drop what lies well behind the read position.
  if (pos_ - window_start_ > 2 * kKeepBehind) {
    const u64 drop = pos_ - window_start_ - kKeepBehind;
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(drop));
    window_start_ += drop;
  }
  return static_cast<int>(take);
}

const u8* DiscStream::Head(u32 n) const {
  if (window_start_ != 0 || window_.size() < n) return nullptr;
  return window_.data();
}

}  // namespace cri
