// Runs the rendering layer's frames on the console stand-in as the game's start-up and frame
// loop drive them: double-buffered GS, system timer, VdSystemInit and the system buffer.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ee/types.h"
#include "gs/libgraph.h"
#include "quova/qvDevice.h"
#include "quova/qvView.h"
#include "quova/qv_texture.h"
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

// The texture system on the graphics library's texture manager (64 entries, textures from GS byte
// 0x300000, palettes from 0x2F0000 unless given), finished when it goes.
class TextureSystemRun {
 public:
  explicit TextureSystemRun(u32 texture_addr = 0x300000, u32 palette_addr = 0x2F0000);
  ~TextureSystemRun();
  TextureSystemRun(const TextureSystemRun&) = delete;
  TextureSystemRun& operator=(const TextureSystemRun&) = delete;
  bool Ok() const { return ok_; }

 private:
  std::vector<QVS_TEXMANAGE> manage_ = std::vector<QVS_TEXMANAGE>(64);
  std::vector<QVS_TEXSYSTEM> system_ = std::vector<QVS_TEXSYSTEM>(64);
  bool ok_ = false;
};

// The graphics library's 2D mapping as the game's start-up leaves it for 224-line frames of a
// 640 x 448 screen: screen (x, y) lands on drawing-buffer pixel (x, y / 2). Restores the mapping
// it found when it goes.
class Screen2D {
 public:
  Screen2D();
  ~Screen2D();
  Screen2D(const Screen2D&) = delete;
  Screen2D& operator=(const Screen2D&) = delete;

 private:
  QVS_ASPECT2D aspect_;
  QVS_SCREEN screen_, screen_ps2_;
  f32 adjx2_, adjy2_;
};

// One vertex of a 2D strip as the GS receives it: position in pixels from the drawing buffer's
// origin (X and Y less the last XYOFFSET_1), texture coordinates (S/Q, T/Q; 1 when untextured),
// vertex colour (R in the low byte).
struct Vertex2D {
  f32 x, y, u, v;
  u32 rgba;
};
// A strip of a PACKED packet, textured (ST, RGBAQ, XYZ2 or XYZF2 per vertex, with the TEX0_1 set
// before it) or not (RGBAQ, XYZ2 or XYZF2).
struct Strip2D {
  bool textured = false;
  u64 tex0 = 0;
  std::vector<Vertex2D> vertices;
};
// The 2D strips of a GIF stream, in order.
std::vector<Strip2D> Strips2D(const std::vector<u128>& stream);

}  // namespace veldratest
