// Software GS throughput: a 640x448 scene of small textured, bilinear, alpha-blended,
// depth-tested triangles and one of large Gouraud triangles, fed through the GIF. Reports
// pixels per second (the covered area of the triangles).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "gs/gif.h"
#include "gs/gs.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 448;
constexpr u32 kZbp = 140;         // pages after the 640x448 frame
constexpr u32 kTexBlock = 280 * 32;

struct Rng {
  u32 s = 1;
  f32 Next() {  // [0, 1)
    s = s * 1664525u + 1013904223u;
    return f32(s >> 8) / f32(1u << 24);
  }
};

void SetUpTarget() {
  gs::Reset();
  gs::WriteRegister(gs::FRAME_1, u64{kWidth / 64} << 16);
  gs::WriteRegister(gs::ZBUF_1, kZbp);
  gs::WriteRegister(gs::SCISSOR_1, (u64{kWidth - 1} << 16) | (u64{kHeight - 1} << 48));
  gs::WriteRegister(gs::XYOFFSET_1, (u64{2048 - kWidth / 2} << 4) | (u64{2048 - kHeight / 2} << 36));
  gs::WriteRegister(gs::COLCLAMP, 1);
  // 64x64 texture with a checker of two translucent colours.
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x)
      gs::WritePixel(gs::PSMCT32, kTexBlock, 1, x, y, ((x ^ y) & 8) ? 0x80c08040u : 0x604080c0u);
}

// Packet of triangles as PACKED RGBAQ/UV/XYZ2 triples, and the covered area in pixels.
struct Scene {
  std::vector<u128> packet;
  f64 area = 0;
};

Scene BuildScene(u32 count, f32 min_size, f32 max_size, bool textured) {
  Scene s;
  Rng rng;
  u32 nreg = textured ? 9 : 6;  // per triangle: (RGBAQ [UV] XYZ2) x 3
  u64 regs = 0;
  for (u32 v = 0, i = 0; v < 3; ++v) {
    regs |= u64{gs::RGBAQ} << (4 * i++);
    if (textured) regs |= u64{gs::UV} << (4 * i++);
    regs |= u64{gs::XYZ2} << (4 * i++);
  }
  u32 prim = gs::kTriangle | (1 << 3) | (textured ? (1 << 4) | (1 << 6) | (1 << 8) : 0);
  s.packet.push_back(gs::MakeGifTag(count, true, true, prim, gs::kPacked, nreg, regs));
  for (u32 t = 0; t < count; ++t) {
    f32 size = min_size + (max_size - min_size) * rng.Next();
    f32 cx = rng.Next() * (kWidth - size) + size / 2, cy = rng.Next() * (kHeight - size) + size / 2;
    f32 xs[3], ys[3];
    for (u32 v = 0; v < 3; ++v) {
      f32 a = f32(v) * 2.0944f + rng.Next() * 0.5f;
      xs[v] = cx + std::cos(a) * size / 2;
      ys[v] = cy + std::sin(a) * size / 2;
    }
    s.area += std::fabs((xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0])) / 2;
    u32 z = u32(rng.Next() * 0xffffff);
    for (u32 v = 0; v < 3; ++v) {
      u32 c = u32(rng.Next() * 0xffffff);
      s.packet.push_back(u128{(c & 0xff) | (u64{(c >> 8) & 0xff} << 32), ((c >> 16) & 0xff) | (u64{0x80} << 32)});
      if (textured) s.packet.push_back(u128{u64(xs[v] * 16) % 1024 | (u64(u64(ys[v] * 16) % 1024) << 32), 0});
      u64 x = u64((xs[v] + 2048 - kWidth / 2) * 16), y = u64((ys[v] + 2048 - kHeight / 2) * 16);
      s.packet.push_back(u128{x | (y << 32), z});
    }
  }
  return s;
}

void Run(benchmark::State& state, const Scene& scene) {
  for (auto _ : state) gs::GifTransfer(3, scene.packet.data(), u32(scene.packet.size()));
  state.counters["pixels_per_s"] = benchmark::Counter(scene.area * f64(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SmallTexturedBlendedTriangles(benchmark::State& state) {
  SetUpTarget();
  gs::WriteRegister(gs::TEX0_1, kTexBlock | (u64{1} << 14) | (u64{6} << 26) | (u64{6} << 30) | (u64{1} << 34));
  gs::WriteRegister(gs::TEX1_1, 1 | (1 << 5) | (1 << 6));  // bilinear
  gs::WriteRegister(gs::ALPHA_1, 0 | (1 << 2) | (0 << 4) | (1 << 6));  // (Cs - Cd) * As + Cd
  gs::WriteRegister(gs::TEST_1, (u64{1} << 16) | (u64{2} << 17));     // Z GEQUAL
  static const Scene scene = BuildScene(20000, 6.0f, 14.0f, true);
  Run(state, scene);
}
BENCHMARK(BM_SmallTexturedBlendedTriangles)->Unit(benchmark::kMillisecond);

void BM_LargeGouraudTriangles(benchmark::State& state) {
  SetUpTarget();
  gs::WriteRegister(gs::TEST_1, (u64{1} << 16) | (u64{1} << 17));  // Z always
  gs::WriteRegister(gs::ZBUF_1, kZbp | (u64{1} << 32));
  static const Scene scene = BuildScene(2000, 150.0f, 300.0f, false);
  Run(state, scene);
}
BENCHMARK(BM_LargeGouraudTriangles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
