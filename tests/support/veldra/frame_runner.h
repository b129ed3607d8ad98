// Runs the rendering layer's frames on the console stand-in as the game's start-up and frame
// loop drive them: double-buffered GS, system timer, VdSystemInit and the system buffer.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ee/types.h"
#include "gs/libgraph.h"
#include "veldra/vd_system.h"
#include "veldra/vd_system_buffer.h"

namespace veldratest {

// The game's budget: 8000/2000 opaque and 8500/2500 translucent vertices/strips, 128 KiB of draw work.
inline constexpr VdSystemBufferParam kGameBudget = {8000, 2000, 8500, 2500, 131072};

struct FrameSetup {
  f32 width = 640.0f;
  f32 height = 448.0f;
  VdSystemFrameBufferMode mode = VD_FRAME_BUFFER_MODE_FRAME;
  VdSystemBufferParam budget = kGameBudget;
};

class FrameRunner {
 public:
  explicit FrameRunner(const FrameSetup& setup = FrameSetup{});
  ~FrameRunner();
  FrameRunner(const FrameRunner&) = delete;
  FrameRunner& operator=(const FrameRunner&) = delete;

  // Opens the next frame (frame counts 1, 2, ...) with the runner's double-buffer record.
  int Begin();
  int End();
  // One draw order of an environment render (frame registers, the saved XY offset and the whole
  // screen's scissor in both lists) whose one entry runs `body`; no entry without one.
  void Render(const std::function<void()>& body = {});
  // A whole frame: Begin, the renders, End.
  void Frame(int renders);

  sceGsDBuff& DBuff() { return dbuff_; }
  unsigned FrameCount() const { return frame_; }
  u8* Block() const { return block_; }

 private:
  // The graphics library's matrix stack, as the game's start-up sets it.
  static constexpr u32 kMatrixStackSize = 32;
  alignas(64) u8 matrix_stack_[64 * kMatrixStackSize + 64];
  sceGsDBuff dbuff_{};
  unsigned frame_ = 0;
  u8* block_ = nullptr;
};

// Collects the system library's printed lines while alive.
class PrintCapture {
 public:
  PrintCapture();
  ~PrintCapture();
  PrintCapture(const PrintCapture&) = delete;
  PrintCapture& operator=(const PrintCapture&) = delete;
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

// GS register writes (address, value) of a GIF stream in order: A+D pairs and PACKED PRIM of
// PACKED packets; the vertices of REGLIST packets are skipped.
std::vector<std::pair<u32, u64>> RegisterWrites(const std::vector<u128>& stream);

}  // namespace veldratest
