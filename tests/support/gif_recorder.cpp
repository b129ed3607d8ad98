// GIF tap recorder for tests.
#include "support/gif_recorder.h"

#include "gs/gif.h"

namespace testsupport {

// Copies each GIF transfer the tap reports and joins the copies again by path. The tap holds this
// object's address, so the recorder must outlive its installation; destruction clears the tap and
// does not put back an earlier one.
GifRecorder::GifRecorder() {
  gs::SetGifTap(
      [](int path, const u128* q, u32 qwc, void* user) {
        static_cast<GifRecorder*>(user)->chunks_.push_back({path, std::vector<u128>(q, q + qwc)});
      },
      this);
}

GifRecorder::~GifRecorder() { gs::SetGifTap(nullptr, nullptr); }

std::vector<u128> GifRecorder::Stream(int path) const {
  std::vector<u128> out;
  for (const GifChunk& c : chunks_) {
    if (path == 0 || c.path == path) out.insert(out.end(), c.qwords.begin(), c.qwords.end());
  }
  return out;
}

std::vector<u64> GifRecorder::Lows(int path) const {
  std::vector<u64> out;
  for (const u128& q : Stream(path)) out.push_back(q.lo);
  return out;
}

}  // namespace testsupport
