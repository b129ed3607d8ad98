// Software GS throughput on 640x448 scenes fed through the GIF: small textured, bilinear,
// alpha-blended, depth-tested triangles (32-bit, 8-bit CLUT and 4-bit CLUT textures), 6-pixel
// triangles, large Gouraud triangles, textured sprites, a dithered 16-bit frame, fogged
// triangles, and screen clears by untextured sprites (frame and Z, Z alone, alpha alone). Each scene also runs through the reference rasteriser in the same process and
// reports the speed ratio fast / reference. pixels_per_s counts the triangles' covered area
// (pixels the Z test rejects included); drawn_per_s counts pixels written to the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "ee/memory.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/gs_internal.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 448;
constexpr u32 kZbp = 140;  // pages after the 640x448 frame
constexpr u32 kTex32 = 280 * 32, kTex8 = 284 * 32, kTex4 = 288 * 32, kClut = 292 * 32;

struct Rng {
  u32 s = 1;
  f32 Next() {  // [0, 1)
    s = s * 1664525u + 1013904223u;
    return f32(s >> 8) / f32(1u << 24);
  }
};

u64 Tex0(u32 tbp, u32 psm, bool clut) {
  return tbp | (u64{1} << 14) | (u64{psm} << 20) | (u64{6} << 26) | (u64{6} << 30) | (u64{1} << 34) |
         (clut ? (u64{kClut} << 37) | (u64{1} << 61) : 0);
}

void SetUpTarget(u32 fpsm) {
  gs::Reset();
  gs::WriteRegister(gs::FRAME_1, (u64{kWidth / 64} << 16) | (u64{fpsm} << 24));
  gs::WriteRegister(gs::ZBUF_1, kZbp | (u64{1} << 24));  // Z24
  gs::WriteRegister(gs::SCISSOR_1, (u64{kWidth - 1} << 16) | (u64{kHeight - 1} << 48));
  gs::WriteRegister(gs::XYOFFSET_1, (u64{2048 - kWidth / 2} << 4) | (u64{2048 - kHeight / 2} << 36));
  gs::WriteRegister(gs::COLCLAMP, 1);
  // 64x64 textures with a checker of two translucent colours, as 32-bit texels and as 8-bit
  // and 4-bit indices into a 32-bit CLUT.
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) {
      bool odd = (x ^ y) & 8;
      gs::WritePixel(gs::PSMCT32, kTex32, 1, x, y, odd ? 0x80c08040u : 0x604080c0u);
      gs::WritePixel(gs::PSMT8, kTex8, 1, x, y, odd ? 0x11 : 0x92);
      gs::WritePixel(gs::PSMT4, kTex4, 1, x, y, odd ? 0x3 : 0xc);
    }
  for (u32 i = 0; i < 256; ++i)
    gs::WritePixel(gs::PSMCT32, kClut, 1, i & 15, i >> 4, 0x60000000u | (i * 0x010305u & 0xffffff));
}

// Strips: sprites 64 pixels wide and as tall as the screen, side by side over it and again.
enum Shape { kTriangles, kSprites, kStrips };

// A packet of primitives as PACKED RGBAQ/[UV]/XYZ2 (or XYZF2) loops.
struct Scene {
  std::vector<u128> packet;
  f64 area = 0;
  u32 prims = 0;
};

constexpr u32 kBlended = 1 << 6;  // PRIM ABE

Scene BuildScene(Shape shape, u32 count, f32 min_size, f32 max_size, bool textured, bool fog, u32 flags) {
  Scene s;
  s.prims = count;
  Rng rng;
  u32 verts = shape == kTriangles ? 3 : 2;
  u32 per_vertex = textured ? 3 : 2;
  u32 nreg = verts * per_vertex;
  u64 regs = 0;
  for (u32 v = 0, i = 0; v < verts; ++v) {
    regs |= u64{gs::RGBAQ} << (4 * i++);
    if (textured) regs |= u64{gs::UV} << (4 * i++);
    regs |= u64{fog ? gs::XYZF2 : gs::XYZ2} << (4 * i++);
  }
  u32 prim = (shape == kTriangles ? gs::kTriangle : gs::kSprite) | (1 << 3) | (textured ? (1 << 4) | (1 << 8) : 0) |
             (fog ? 1 << 5 : 0) | flags;
  s.packet.push_back(gs::MakeGifTag(count, true, true, prim, gs::kPacked, nreg, regs));
  for (u32 t = 0; t < count; ++t) {
    f32 size = min_size + (max_size - min_size) * rng.Next();
    f32 cx = rng.Next() * (kWidth - size) + size / 2, cy = rng.Next() * (kHeight - size) + size / 2;
    f32 xs[3], ys[3];
    if (shape == kSprites) {
      xs[0] = cx - size / 2, ys[0] = cy - size / 2, xs[1] = cx + size / 2, ys[1] = cy + size / 2;
      s.area += f64(size) * size;
    } else if (shape == kStrips) {
      xs[0] = f32(t % (kWidth / 64) * 64), ys[0] = 0, xs[1] = xs[0] + 64, ys[1] = kHeight;
      s.area += 64.0 * kHeight;
    } else {
      for (u32 v = 0; v < 3; ++v) {
        f32 a = f32(v) * 2.0944f + rng.Next() * 0.5f;
        xs[v] = cx + std::cos(a) * size / 2;
        ys[v] = cy + std::sin(a) * size / 2;
      }
      s.area += std::fabs((xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0])) / 2;
    }
    u32 z = u32(rng.Next() * 0xffffff);
    for (u32 v = 0; v < verts; ++v) {
      u32 c = u32(rng.Next() * 0xffffff);
      u32 f = u32(rng.Next() * 255);
      s.packet.push_back(u128{(c & 0xff) | (u64{(c >> 8) & 0xff} << 32), ((c >> 16) & 0xff) | (u64{0x80} << 32)});
      if (textured) s.packet.push_back(u128{u64(xs[v] * 16) % 1024 | (u64(u64(ys[v] * 16) % 1024) << 32), 0});
      u64 x = u64((xs[v] + 2048 - kWidth / 2) * 16), y = u64((ys[v] + 2048 - kHeight / 2) * 16);
      u64 hi = fog ? (u64{z} << 4) | (u64{f} << 36) : z;
      s.packet.push_back(u128{x | (y << 32), hi});
    }
  }
  return s;
}

// Drawing state of a scene after SetUpTarget.
enum Setup { kTexturedBlended, kClut8, kClut4, kGouraudZAlways, kSpriteCopy, kDithered16, kFogged, kFullClear, kZClear,
             kAlphaClear };

void ApplySetup(Setup setup) {
  SetUpTarget(setup == kDithered16 ? gs::PSMCT16 : gs::PSMCT32);
  const u64 blend = 0 | (1 << 2) | (0 << 4) | (1 << 6);  // (Cs - Cd) * As + Cd
  const u64 z_gequal = (u64{1} << 16) | (u64{2} << 17);
  const u64 bilinear = 1 | (1 << 5) | (1 << 6);
  switch (setup) {
    case kTexturedBlended: case kClut8: case kClut4:
      gs::WriteRegister(gs::TEX0_1, setup == kClut8   ? Tex0(kTex8, gs::PSMT8, true)
                                    : setup == kClut4 ? Tex0(kTex4, gs::PSMT4, true)
                                                      : Tex0(kTex32, gs::PSMCT32, false));
      gs::WriteRegister(gs::TEX1_1, bilinear);
      gs::WriteRegister(gs::ALPHA_1, blend);
      gs::WriteRegister(gs::TEST_1, z_gequal);
      break;
    case kGouraudZAlways:
      gs::WriteRegister(gs::TEST_1, (u64{1} << 16) | (u64{1} << 17));
      gs::WriteRegister(gs::ZBUF_1, kZbp | (u64{1} << 32));
      break;
    case kSpriteCopy:
      gs::WriteRegister(gs::TEX0_1, Tex0(kTex32, gs::PSMCT32, false) | (u64{1} << 35));  // DECAL
      gs::WriteRegister(gs::TEX1_1, 1);
      gs::WriteRegister(gs::ZBUF_1, kZbp | (u64{1} << 32));
      break;
    case kDithered16:
      gs::WriteRegister(gs::DTHE, 1);
      gs::WriteRegister(gs::DIMX, 0x1357026413570264ull);
      gs::WriteRegister(gs::ALPHA_1, blend);
      gs::WriteRegister(gs::TEST_1, z_gequal);
      break;
    case kFogged:
      gs::WriteRegister(gs::TEX0_1, Tex0(kTex32, gs::PSMCT32, false));
      gs::WriteRegister(gs::TEX1_1, bilinear);
      gs::WriteRegister(gs::FOGCOL, 0x406080);
      gs::WriteRegister(gs::TEST_1, z_gequal);
      break;
    case kFullClear:  // the depth test always passing, Z24 and frame written
      gs::WriteRegister(gs::TEST_1, (u64{1} << 16) | (u64{1} << 17));
      break;
    case kZClear:  // the alpha test never passing, failing pixels writing Z alone
      gs::WriteRegister(gs::TEST_1, 1 | (u64{2} << 12) | (u64{1} << 16) | (u64{1} << 17));
      break;
    case kAlphaClear:  // no depth test, a frame mask keeping the colour
      gs::WriteRegister(gs::FRAME_1, (u64{kWidth / 64} << 16) | (u64{0x00ffffff} << 32));
      break;
  }
}

// CPU time of this thread: other work on a shared machine does not count.
f64 CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return f64(ts.tv_sec) + f64(ts.tv_nsec) * 1e-9;
}

void Draw(const Scene& scene) { gs::GifTransfer(3, scene.packet.data(), u32(scene.packet.size())); }

// Times the fast pipeline in the benchmark loop, then the reference once on the same scene.
void Run(benchmark::State& state, Setup setup, const Scene& scene) {
  ApplySetup(setup);
  gs::detail::UseReferenceRasteriser(false);
  Draw(scene);  // warm the texture cache
  u64 written = gs::detail::g_pixels_written;
  f64 fast = 0;
  for (auto _ : state) {
    f64 t0 = CpuSeconds();
    Draw(scene);
    fast += CpuSeconds() - t0;
  }
  f64 iterations = f64(state.iterations());
  f64 drawn = f64(gs::detail::g_pixels_written - written) / iterations;
  fast /= iterations;
  ApplySetup(setup);
  gs::detail::UseReferenceRasteriser(true);
  Draw(scene);
  f64 reference = 1e30;
  for (int i = 0; i < 2; ++i) {
    f64 t0 = CpuSeconds();
    Draw(scene);
    reference = std::min(reference, CpuSeconds() - t0);
  }
  gs::detail::UseReferenceRasteriser(false);
  state.counters["pixels_per_s"] = benchmark::Counter(scene.area * iterations, benchmark::Counter::kIsRate);
  state.counters["drawn_per_s"] = benchmark::Counter(drawn * iterations, benchmark::Counter::kIsRate);
  state.counters["prims_per_s"] = benchmark::Counter(f64(scene.prims) * iterations, benchmark::Counter::kIsRate);
  state.counters["ref_pixels_per_s"] = scene.area / reference;
  state.counters["fast_over_ref"] = reference / fast;
}

struct SceneRow {
  const char* name;
  Setup setup;
  Shape shape;
  u32 count;
  f32 min_size, max_size;
  bool textured, fog;
  u32 flags;
};
const SceneRow kScenes[] = {
    {"SmallTexturedBlendedTriangles", kTexturedBlended, kTriangles, 20000, 6, 14, true, false, kBlended},
    {"SmallClut8Triangles", kClut8, kTriangles, 20000, 6, 14, true, false, kBlended},
    {"SmallClut4Triangles", kClut4, kTriangles, 20000, 6, 14, true, false, kBlended},
    {"SixPixelTexturedTriangles", kTexturedBlended, kTriangles, 30000, 5, 5, true, false, kBlended},
    {"LargeGouraudTriangles", kGouraudZAlways, kTriangles, 2000, 150, 300, false, false, 0},
    {"TexturedSprites", kSpriteCopy, kSprites, 5000, 8, 64, true, false, 0},
    {"Dithered16BitTriangles", kDithered16, kTriangles, 5000, 20, 60, false, false, kBlended},
    {"FoggedTexturedTriangles", kFogged, kTriangles, 20000, 6, 14, true, true, 0},
    {"FullClearSprites", kFullClear, kStrips, 40, 64, 64, false, false, 0},
    {"ZOnlyClearSprites", kZClear, kStrips, 40, 64, 64, false, false, 0},
    {"AlphaOnlyClearSprites", kAlphaClear, kStrips, 40, 64, 64, false, false, 0},
};

// Display read-out of a 640x448 picture: circuit 1 (32-bit, alpha from its pixels) blended over
// circuit 2 (a 16-bit buffer), as every dumped or shown frame is read.
void DisplayReadOut(benchmark::State& state) {
  gs::Reset();
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      gs::WritePixel(gs::PSMCT32, 0, kWidth / 64, x, y, ((x * 7 + y) & 0xff) << 24 | x * 0x010203u);
      gs::WritePixel(gs::PSMCT16, kZbp * 32, kWidth / 64, x, y, (x ^ y) & 0xffff);
    }
  auto dispfb = [](u32 fbp, u32 psm) { return u64{fbp} | (u64{kWidth / 64} << 9) | (u64{psm} << 15); };
  const u64 display = 636 | (u64{50} << 12) | (u64{3} << 23) | (u64{kWidth * 4 - 1} << 32) | (u64{kHeight - 1} << 44);
  gs::SetPmode(1 | 2);
  gs::SetDispfb(1, dispfb(0, gs::PSMCT32));
  gs::SetDisplay(1, display);
  gs::SetDispfb(2, dispfb(kZbp, gs::PSMCT16));
  gs::SetDisplay(2, display);
  gs::Image image;
  for (auto _ : state) {
    gs::ReadDisplay(&image);
    benchmark::DoNotOptimize(image.rgba.data());
  }
  state.counters["pixels_per_s"] =
      benchmark::Counter(f64(image.width) * image.height * f64(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  int status = 0;
  ee::RunOnEeStack([&] {
    std::vector<Scene> scenes;
    for (const SceneRow& row : kScenes)
      scenes.push_back(BuildScene(row.shape, row.count, row.min_size, row.max_size, row.textured, row.fog, row.flags));
    for (size_t i = 0; i < std::size(kScenes); ++i)
      benchmark::RegisterBenchmark(kScenes[i].name, [&scenes, i](benchmark::State& st) {
        Run(st, kScenes[i].setup, scenes[i]);
      })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DisplayReadOut", DisplayReadOut)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
      status = 1;
      return;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  });
  return status;
}
