// The front end's 2D drawing on a running rendering layer: a task tree to hang screen tasks on and a
// texture set of two 16 x 16 surfaces, a checker of 4 x 4-texel cells and a plain grey one.
// Screen (x, y) lands on frame pixel x, GS line y / 2.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tl/tl_task.h"
#include "veldra/primitive_fixture.h"

namespace gametest {

inline constexpr u32 kBackground = 0x204060;
inline constexpr u32 kGrey = 0x505050;
// Colour of checker cell (x, y), R in the low byte.
inline u32 Texel(u32 x, u32 y) { return 0x0C0C0Cu * (y * 4 + x + 1) | 0x01u << (8 * (x % 3)); }

class Screen2D : public veldratest::PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    std::vector<u32> checker(256), grey(256, 0x80000000u | kGrey);
    for (u32 y = 0; y < 16; ++y) {
      for (u32 x = 0; x < 16; ++x) checker[y * 16 + x] = 0x80000000u | Texel(x / 4, y / 4);
    }
    ASSERT_EQ(checker_.Create(16, 16, 2, checker.data(), nullptr, 0), 1);
    ASSERT_EQ(grey_.Create(16, 16, 2, grey.data(), nullptr, 0), 1);
    const VdTextureSurface* list[2] = {&checker_, &grey_};
    ASSERT_EQ(set_.Create(list, 2), 1);
    system_ = std::make_unique<TlTaskSystem>();
    root_ = new TlTask(system_.get());
  }
  void TearDown() override {
    system_.reset();
    // The set and surfaces go before the texture system and the rendering layer's heaps: freed
    // afterwards, their buffers would go back to heaps that are no longer there.
    set_.Destroy();
    checker_.Destroy();
    grey_.Destroy();
    PrimitiveScene::TearDown();
  }
  // Draws the recorded frame over the background, the Z buffer cleared as each game frame does.
  void Show(u32 background) { DrawFrame(background, 1); }
  // Pixel of screen point (x, y) in the last drawn frame.
  u32 ScreenPixel(u32 x, u32 y) const { return Pixel(x, y / 2); }

  VdTextureSurface checker_, grey_;
  VdTexture set_;
  std::unique_ptr<TlTaskSystem> system_;
  TlTask* root_ = nullptr;
};

}  // namespace gametest
