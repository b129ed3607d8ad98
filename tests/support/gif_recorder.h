// Records every GIF stream (path and quadwords, in order) through the GIF tap, for tests.
#pragma once
#include <vector>

#include "ee/types.h"

namespace testsupport {

struct GifChunk {
  int path;
  std::vector<u128> qwords;
};

class GifRecorder {
 public:
  GifRecorder();   // installs the tap
  ~GifRecorder();  // removes it
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  const std::vector<GifChunk>& Chunks() const { return chunks_; }
  // Every quadword of one path (or of all paths with path 0), in stream order.
  std::vector<u128> Stream(int path = 0) const;
  // Low 64 bits of each quadword of Stream(path): handy for marker data.
  std::vector<u64> Lows(int path = 0) const;
  void Clear() { chunks_.clear(); }

 private:
  std::vector<GifChunk> chunks_;
};

}  // namespace testsupport
