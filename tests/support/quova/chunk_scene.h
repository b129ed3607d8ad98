// Scene set-up for the chunk-renderer tests: the 64x32 frame and Z buffer of immediate_gs.h, a
// matrix stack, a vertex work buffer of known size, reset chunk bookkeeping and renderer state,
// optional store buffers (opaque 0, translucent 1) drawn on Flush(), fog, and pixel read-out.
#pragma once
#include <vector>

#include "ee/types.h"
#include "quova/qvChunk.h"
#include "support/quova/immediate_gs.h"

namespace chunktest {

inline constexpr u32 kVbufEntries = 1024;

class ChunkScene {
 public:
  ChunkScene();
  ~ChunkScene();
  ChunkScene(const ChunkScene&) = delete;
  ChunkScene& operator=(const ChunkScene&) = delete;

  // Opens store buffer 0 (opaque) and 1 (translucent) and makes them current.
  void OpenStoreBuffers();
  // Draws the open store buffers into the frame (opaque first).
  void Flush();
  // Fog on with the vertex fog parameters and FOGCOL (0xBBGGRR).
  void Fog(f32 fog_near, f32 fog_far, u32 fogcol);
  // Current matrix: the unit matrix, translated by (x, y, z).
  void Translate(f32 x, f32 y, f32 z);
  void* Vbuf() { return vbuf_.data(); }
  static u32 Pixel(u32 x, u32 y) { return immtest::Pixel(x, y); }

 private:
  std::vector<u8> stack_ = std::vector<u8>(64 * 32 + 31);
  std::vector<u8> vbuf_ = std::vector<u8>(32 * kVbufEntries);
  std::vector<u8> store_;
  bool open_ = false;
};

}  // namespace chunktest
