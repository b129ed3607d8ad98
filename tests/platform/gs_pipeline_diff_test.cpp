// The specialised GS pipeline against the reference rasteriser: seeded random batches of
// register writes (drawing states over every field, every primitive type, vertices inside and
// across the scissor at 12.4 positions, degenerate and huge triangles, texture uploads, CLUT
// loads and drawing into texture pages) run through both from the same GS state, and local
// memory must come out byte for byte the same. GS_DIFF_BATCHES sets a longer run, and
// GS_DIFF_SEED another seed for the random batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/gs_internal.h"

namespace {

using gs::detail::g;

struct Rng {
  u64 s;
  u32 Next() {  // xorshift64*
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return u32((s * 0x2545f4914f6cdd1dull) >> 32);
  }
  u32 Below(u32 n) { return Next() % n; }
  bool Chance(u32 percent) { return Below(100) < percent; }
  template <size_t N>
  u32 Pick(const u32 (&v)[N]) { return v[Below(N)]; }
};

struct Write {
  u32 reg;
  u64 value;
};

constexpr u32 kFramePsms[] = {gs::PSMCT32, gs::PSMCT32, gs::PSMCT32, gs::PSMCT32, gs::PSMCT24, gs::PSMCT24,
                              gs::PSMCT16, gs::PSMCT16,   gs::PSMCT16S, gs::PSMCT16S, gs::PSMZ32, gs::PSMT8};
constexpr u32 kTexPsms[] = {gs::PSMCT32, gs::PSMCT24, gs::PSMCT16, gs::PSMCT16S, gs::PSMT8, gs::PSMT8,
                            gs::PSMT4, gs::PSMT4, gs::PSMT8H, gs::PSMT4HL, gs::PSMT4HH, gs::PSMZ32, gs::PSMZ16};
constexpr u32 kClutPsms[] = {gs::PSMCT32, gs::PSMCT24, gs::PSMCT16, gs::PSMCT16S};
// Buffer bases in pages: frames and Z buffers overlap each other now and then, textures
// usually lie apart from them.
constexpr u32 kFramePages[] = {0, 0, 60, 120};
constexpr u32 kZPages[] = {120, 180, 180, 60};
constexpr u32 kTexPages[] = {240, 280, 320, 360, 400, 440, 0, 60};

u64 Bits(u32 lo, u32 n, u64 v) { return (v & ((u64{1} << n) - 1)) << lo; }
// The bits of an f32, as ST and RGBAQ's Q hold them.
u64 F32Bits(f32 v) {
  u32 b;
  std::memcpy(&b, &v, 4);
  return u64{b};
}
// A textured vertex of colour `rgba`: by STQ (Q 1, S and T given) when `st`, else by UV.
void PushTexturedVertex(std::vector<Write>& w, bool st, u32 rgba, f32 s, f32 t, u32 u, u32 v, u32 x, u32 y, u32 z) {
  if (st) {
    w.push_back({gs::RGBAQ, rgba | (F32Bits(1.0f) << 32)});
    w.push_back({gs::ST, F32Bits(s) | (F32Bits(t) << 32)});
  } else {
    w.push_back({gs::RGBAQ, rgba});
    w.push_back({gs::UV, Bits(0, 14, u) | Bits(16, 14, v)});
  }
  w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, z)});
}

// A drawing state for context `k`: every register the pixel pipeline reads.
void RandomState(Rng& r, u32 k, std::vector<Write>* out) {
  auto put = [&](u32 reg, u64 v) { out->push_back({reg, v}); };
  u32 fbw = r.Chance(80) ? 4 : 1 + r.Below(10);
  put(gs::FRAME_1 + k, Bits(0, 9, r.Pick(kFramePages)) | Bits(16, 6, fbw) | Bits(24, 6, r.Pick(kFramePsms)) |
                           (r.Chance(15) ? Bits(32, 32, r.Next()) : 0));
  put(gs::ZBUF_1 + k, Bits(0, 9, r.Pick(kZPages)) | Bits(24, 4, r.Chance(90) ? r.Below(3) : r.Below(16)) |
                          Bits(32, 1, r.Chance(25)));
  put(gs::TEST_1 + k, Bits(0, 1, r.Chance(30)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) | Bits(12, 2, r.Below(4)) |
                          Bits(14, 1, r.Chance(15)) | Bits(15, 1, r.Below(2)) | Bits(16, 1, r.Chance(70)) |
                          Bits(17, 2, r.Chance(90) ? 1 + r.Below(3) : 0));
  put(gs::ALPHA_1 + k, Bits(0, 2, r.Below(4)) | Bits(2, 2, r.Below(4)) | Bits(4, 2, r.Below(4)) | Bits(6, 2, r.Below(4)) |
                           Bits(32, 8, r.Next()));
  u32 psm = r.Pick(kTexPsms);
  u32 tbp = r.Chance(20) ? r.Below(16384) : r.Pick(kTexPages) * 32 + r.Below(4) * 32;
  put(gs::TEX0_1 + k, Bits(0, 14, tbp) | Bits(14, 6, 1 + r.Below(4)) | Bits(20, 6, psm) |
                          Bits(26, 4, r.Chance(95) ? 2 + r.Below(6) : r.Below(16)) |
                          Bits(30, 4, r.Chance(95) ? 2 + r.Below(6) : r.Below(16)) | Bits(34, 1, r.Below(2)) |
                          Bits(35, 2, r.Below(4)) | Bits(37, 14, r.Pick(kTexPages) * 32 + r.Below(32)) |
                          Bits(51, 4, r.Pick(kClutPsms)) | Bits(55, 1, r.Chance(15)) | Bits(56, 5, r.Below(32)) |
                          Bits(61, 3, r.Chance(70) ? 1 : r.Below(8)));
  // The level of detail from Q (LCM 0) with K near 0 often, so that Q around 1 magnifies
  // some pixels of a primitive and minifies others.
  put(gs::TEX1_1 + k, Bits(0, 1, r.Chance(45)) | Bits(2, 3, r.Chance(85) ? 0 : r.Below(8)) | Bits(5, 1, r.Below(2)) |
                          Bits(6, 3, r.Chance(70) ? r.Below(2) : r.Below(8)) | Bits(19, 2, r.Below(4)) |
                          Bits(32, 12, r.Chance(45) ? 0 : r.Chance(50) ? r.Below(64) - 32 : r.Next()));
  put(gs::MIPTBP1_1 + k, Bits(0, 14, r.Below(16384)) | Bits(14, 6, 1) | Bits(20, 14, r.Below(16384)) |
                             Bits(34, 6, 1) | Bits(40, 14, r.Below(16384)) | Bits(54, 6, 1));
  put(gs::CLAMP_1 + k, Bits(0, 2, r.Below(4)) | Bits(2, 2, r.Below(4)) | Bits(4, 10, r.Below(r.Chance(80) ? 8 : 1024)) |
                           Bits(14, 10, r.Below(r.Chance(80) ? 8 : 1024)) |
                           Bits(24, 10, r.Below(r.Chance(80) ? 8 : 1024)) |
                           Bits(34, 10, r.Below(r.Chance(80) ? 8 : 1024)));
  u32 x0 = r.Below(64), y0 = r.Below(64);
  put(gs::SCISSOR_1 + k, Bits(0, 11, x0) | Bits(16, 11, x0 + (r.Chance(70) ? 300 : r.Below(250))) | Bits(32, 11, y0) |
                             Bits(48, 11, y0 + (r.Chance(70) ? 300 : r.Below(r.Chance(10) ? 400 : 200))));
  put(gs::XYOFFSET_1 + k, Bits(0, 16, (2048 - (r.Chance(80) ? 0 : r.Below(64))) << 4) |
                              Bits(32, 16, (2048 - (r.Chance(80) ? 0 : r.Below(64))) << 4));
  put(gs::FBA_1 + k, r.Chance(20));
  put(gs::TEXA, Bits(0, 8, r.Next()) | Bits(15, 1, r.Below(2)) | Bits(32, 8, r.Next()));
  put(gs::FOGCOL, Bits(0, 24, r.Next()));
  put(gs::DIMX, (u64{r.Next()} << 32) | r.Next());
  put(gs::DTHE, r.Chance(50));
  put(gs::COLCLAMP, r.Chance(70));
  put(gs::PABE, r.Chance(20));
  put(gs::SCANMSK, r.Chance(85) ? 0 : r.Below(4));
  put(gs::PRMODECONT, r.Chance(85));
  put(gs::PRMODE, Bits(3, 8, r.Next()));
}

// The bits of an ST write with S and T within -1 .. 3.
u64 RandomSt(Rng& r) {
  const f32 s = f32(r.Below(4096)) / 1024.0f - 1.0f, t = f32(r.Below(4096)) / 1024.0f - 1.0f;
  u32 sb, tb;
  std::memcpy(&sb, &s, 4);
  std::memcpy(&tb, &t, 4);
  return sb | (u64{tb} << 32);
}

// One vertex: colour, texture coordinates, then the position kick.
void RandomVertex(Rng& r, u32 cx, u32 cy, u32 radius, std::vector<Write>* out) {
  auto put = [&](u32 reg, u64 v) { out->push_back({reg, v}); };
  // Mostly 0.5 to 4, now and then -0.5 to -4, 0 or any bits.
  u32 q = r.Chance(5) ? r.Next() : r.Chance(3) ? 0 : (r.Chance(5) ? 0xbf000000u : 0x3f000000u) + r.Below(1u << 25);
  put(gs::RGBAQ, r.Next() | (u64{q} << 32));
  if (r.Chance(50)) put(gs::ST, RandomSt(r));
  if (r.Chance(60)) put(gs::UV, Bits(0, 14, r.Below(1u << 14)) | Bits(16, 14, r.Below(1u << 14)));
  // Positions around the scissor area in 12.4, some on whole or half pixels.
  u32 x = (cx + r.Below(2 * radius + 1) - radius) * 16 + (r.Chance(30) ? 0 : r.Chance(30) ? 8 : r.Below(16));
  u32 y = (cy + r.Below(2 * radius + 1) - radius) * 16 + (r.Chance(30) ? 0 : r.Chance(30) ? 8 : r.Below(16));
  u32 z = r.Chance(10) ? 0xffffffffu : r.Next();
  switch (r.Below(6)) {
    case 0: put(gs::XYZF2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 24, z) | Bits(56, 8, r.Next())); break;
    case 1: put(gs::XYZ3, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, z)); break;
    default: put(gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, z)); break;
  }
}

// A small host-to-local upload, a local copy, or a CLUT reload: writes that must reach the
// decoded textures.
void RandomUpload(Rng& r, std::vector<Write>* out) {
  auto put = [&](u32 reg, u64 v) { out->push_back({reg, v}); };
  u32 psm = r.Pick(kTexPsms);
  u32 w = 1 + r.Below(16), h = 1 + r.Below(16);
  put(gs::BITBLTBUF, Bits(0, 14, r.Pick(kTexPages) * 32) | Bits(16, 6, 2) | Bits(24, 6, psm) |
                         Bits(32, 14, r.Pick(kTexPages) * 32 + r.Below(8) * 32) | Bits(48, 6, 1 + r.Below(4)) |
                         Bits(56, 6, psm));
  put(gs::TRXPOS, Bits(0, 11, r.Below(64)) | Bits(16, 11, r.Below(64)) | Bits(32, 11, r.Below(128)) |
                      Bits(48, 11, r.Below(128)));
  put(gs::TRXREG, Bits(0, 12, w) | Bits(32, 12, h));
  if (r.Chance(30)) {
    put(gs::TRXDIR, 2);
    return;
  }
  put(gs::TRXDIR, 0);
  u32 words = (w * h * gs::detail::TransferBits(psm) + 63) / 64;
  for (u32 i = 0; i < words; ++i) put(gs::HWREG, (u64{r.Next()} << 32) | r.Next());
}

std::vector<Write> RandomBatch(Rng& r, u32 prims) {
  std::vector<Write> w;
  for (u32 i = 0; i < prims; ++i) {
    if (i % 8 == 0) {
      RandomState(r, 0, &w);
      RandomState(r, 1, &w);
    } else if (r.Chance(30)) {  // a few fields change between primitives of one state
      RandomState(r, r.Below(2), &w);
      w.resize(w.size() - r.Below(20));
    }
    if (r.Chance(8)) RandomUpload(r, &w);
    constexpr u32 kTypes[] = {gs::kPoint, gs::kLine, gs::kLineStrip, gs::kTriangle, gs::kTriangle, gs::kTriStrip,
                              gs::kTriFan, gs::kSprite, gs::kSprite, 7};
    u32 type = r.Pick(kTypes);
    w.push_back({gs::PRIM, Bits(0, 3, type) | Bits(3, 8, r.Next() & 0x1ff)});
    // Small primitives mostly; some large, a few far beyond the scissor.
    u32 radius = r.Chance(65) ? 1 + r.Below(12) : r.Chance(90) ? 1 + r.Below(100) : 1 + r.Below(2000);
    u32 cx = 2048 + 16 + r.Below(300), cy = 2048 + 16 + r.Below(300);
    u32 kicks = 1 + r.Below(6);
    for (u32 k = 0; k < kicks; ++k) RandomVertex(r, cx, cy, radius, &w);
  }
  return w;
}

// Not registers: a write of CSR, and a reset of the whole GS.
constexpr u32 kCsrWrite = 0x1000, kGsReset = 0x1001;
// Not a register either: the specialised pipeline's copy that draws from then on (value 1 the
// baseline one); the reference run ignores it.
constexpr u32 kSwitchCopy = 0x1002;
// Not registers either: the AVX2 copy's lanes from then on (value 1 without its AVX-512 forms),
// and the reference rasteriser drawing everything from then on (value 1) or not; the reference
// run keeps drawing everything through the reference.
constexpr u32 kSwitchLanes = 0x1004, kSwitchReference = 0x1005;
bool g_reference_run = false;

// Not a register: the transfer of GIF packets g_gif_transfers[value] on path 3.
constexpr u32 kGifTransfer = 0x1003;
std::vector<std::vector<u128>> g_gif_transfers;
// A quadword of A+D data writing v to register reg, and a GIF tag, for those packets.
u128 AdQuadword(u32 reg, u64 v) { return u128{v, reg}; }
u128 PacketTag(u32 nloop, u32 flg, u32 nreg, u64 regs, bool pre = false, u64 prim = 0) {
  return gs::MakeGifTag(nloop, false, pre, prim, flg, nreg, regs);
}

void Apply(const std::vector<Write>& batch) {
  for (const Write& w : batch) {
    if (w.reg == kCsrWrite) gs::WriteCsr(w.value);
    else if (w.reg == kGsReset) gs::Reset();
    else if (w.reg == kSwitchCopy) gs::detail::ForceSsePipeline(w.value != 0);
    else if (w.reg == kSwitchLanes) gs::detail::ForceAvx2Lanes(w.value != 0);
    else if (w.reg == kSwitchReference) gs::detail::UseReferenceRasteriser(g_reference_run || w.value != 0);
    else if (w.reg == kGifTransfer)
      gs::GifTransfer(3, g_gif_transfers[w.value].data(), u32(g_gif_transfers[w.value].size()));
    else gs::WriteRegister(w.reg, w.value);
  }
}

// Each case runs on both copies of the specialised pipeline: the baseline SSE one and, where
// the processor has AVX2, the AVX2 one.
enum class Copy { kSse, kAvx2 };

class GsPipelineDiff : public testing::TestWithParam<Copy> {
 protected:
  void SetUp() override {
    if (GetParam() == Copy::kAvx2 && !gs::detail::Avx2PipelineChosen()) GTEST_SKIP() << "AVX2 copy not in use";
    gs::detail::ForceSsePipeline(GetParam() == Copy::kSse);
    gs::Reset();
  }
  void TearDown() override {
    gs::detail::UseReferenceRasteriser(false);
    gs::detail::ForceSsePipeline(false);
    gs::detail::ForceAvx2Lanes(false);
    gs::Reset();
  }
};

// Runs `batch` through the reference rasteriser and then, from the same GS state and local
// memory, through the fast one; returns the first byte where the two memories differ
// (kLocalMemorySize when none), with the reference's byte in *expected; the pixels each wrote
// are added to *drawn and *fast_drawn.
u32 FirstDifference(const std::vector<Write>& batch, u8* expected, u64* drawn, u64* fast_drawn = nullptr) {
  static std::vector<u8> before(gs::kLocalMemorySize), reference(gs::kLocalMemorySize);
  auto state = g;
  std::memcpy(before.data(), gs::LocalMemory(), gs::kLocalMemorySize);
  gs::detail::UseReferenceRasteriser(true);
  g_reference_run = true;
  u64 start = gs::detail::g_pixels_written;
  Apply(batch);
  g_reference_run = false;
  *drawn += gs::detail::g_pixels_written - start;
  std::memcpy(reference.data(), gs::LocalMemory(), gs::kLocalMemorySize);
  g = state;
  std::memcpy(gs::LocalMemory(), before.data(), gs::kLocalMemorySize);
  gs::detail::UseReferenceRasteriser(false);
  start = gs::detail::g_pixels_written;
  Apply(batch);
  if (fast_drawn) *fast_drawn += gs::detail::g_pixels_written - start;
  const u8* fast = gs::LocalMemory();
  u32 diff = 0;
  while (diff < gs::kLocalMemorySize && fast[diff] == reference[diff]) ++diff;
  if (diff < gs::kLocalMemorySize) *expected = reference[diff];
  return diff;
}

// Runs `batch` as FirstDifference does and expects identical memories, and more than
// `min_drawn` pixels written.
// Whether drawing `batch` leaves local memory as the reference rasteriser leaves it (else the
// first byte that differs); adds the reference's drawn pixels to *drawn.
testing::AssertionResult SameAsReference(const std::vector<Write>& batch, u64* drawn) {
  u8 expected = 0;
  const u32 diff = FirstDifference(batch, &expected, drawn);
  if (diff == gs::kLocalMemorySize) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "byte " << diff << " is " << u32(gs::LocalMemory()[diff]) << ", reference "
                                     << u32(expected);
}

void ExpectDrawnAsReference(const std::vector<Write>& batch, u64 min_drawn) {
  u64 drawn = 0;
  EXPECT_TRUE(SameAsReference(batch, &drawn));
  EXPECT_GT(drawn, min_drawn);
}

// ExpectDrawnAsReference twice: the AVX2 copy with its AVX-512 forms (where the processor has
// them), then without; left with them. The second run draws over the first's memory, or with
// `from_one_start` from the same GS state and memory as the first (for batches whose depth
// tests would fail over their own writes).
void ExpectDrawnAsReferenceEitherLanes(const std::vector<Write>& batch, u64 min_drawn, bool from_one_start = false) {
  static std::vector<u8> start(gs::kLocalMemorySize);
  const auto state = g;
  std::memcpy(start.data(), gs::LocalMemory(), gs::kLocalMemorySize);
  for (const bool avx2_lanes : {false, true}) {
    if (avx2_lanes && from_one_start) {
      g = state;
      std::memcpy(gs::LocalMemory(), start.data(), gs::kLocalMemorySize);
    }
    gs::detail::ForceAvx2Lanes(avx2_lanes);
    ExpectDrawnAsReference(batch, min_drawn);
  }
  gs::detail::ForceAvx2Lanes(false);
}

void FillRandom(Rng& r) {
  u8* mem = gs::LocalMemory();
  for (u32 i = 0; i < gs::kLocalMemorySize; i += 4) {
    u32 v = r.Next();
    std::memcpy(mem + i, &v, 4);
  }
}

// Batches of a seeded case: `least`, or a longer run's GS_DIFF_BATCHES over `divisor`.
u32 Batches(u32 least, u32 divisor) {
  const char* env = std::getenv("GS_DIFF_BATCHES");
  return env ? std::max(least, u32(std::strtoul(env, nullptr, 10)) / divisor) : least;
}

// Runs seeded batches through both pipelines and reports the first byte that differs.
// The GIF's vertex loops draw through the copy ForceSsePipeline picks, so that the cases below
// run each copy behind the GIF too.
TEST(GsPipelineCopies, GifLoopsDrawThroughTheForcedCopy) {
  if (!gs::detail::Avx2PipelineChosen()) GTEST_SKIP() << "AVX2 copy not in use";
  gs::detail::ForceSsePipeline(true);
  const gs::detail::DrawPrimitiveFn sse = gs::detail::g_draw_primitive;
  gs::detail::ForceSsePipeline(false);
  const gs::detail::DrawPrimitiveFn avx2 = gs::detail::g_draw_primitive;
  EXPECT_NE(sse, avx2);
  EXPECT_NE(sse, &gs::detail::DrawPrimitive);
  EXPECT_NE(avx2, &gs::detail::DrawPrimitive);
}

TEST_P(GsPipelineDiff, RandomBatchesLeaveIdenticalLocalMemory) {
  u32 batches = 100;
  if (const char* env = std::getenv("GS_DIFF_BATCHES")) batches = u32(std::strtoul(env, nullptr, 10));
  // GS_DIFF_SEED runs other batches than the fixed seed's (any nonzero number).
  u64 seed = 0x9e3779b97f4a7c15ull;
  if (const char* env = std::getenv("GS_DIFF_SEED")) seed = std::max<u64>(1, std::strtoull(env, nullptr, 0));
  Rng r{seed};
  FillRandom(r);
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    ASSERT_TRUE(SameAsReference(RandomBatch(r, 100), &drawn)) << "batch " << b;
  }
  EXPECT_GT(drawn, 100000u);  // the batches really draw
}

// RandomBatch's writes carried to values its states leave out: textures of every storage mode
// (Z24 and Z16S, the reserved modes) up to 1024 texels across and 0 to 3 wide in memory, their
// region bounds within the texture; frames 0 pages wide; Z16S buffers; FOG written between
// vertices; TEXCLUT anywhere before the CLUT loads; the mipmap bases of levels 4 to 6.
void WidenBatch(Rng& r, std::vector<Write>* batch) {
  constexpr u32 kPsms[] = {gs::PSMCT32, gs::PSMCT24, gs::PSMCT16, gs::PSMCT16S, gs::PSMZ32, gs::PSMZ24, gs::PSMZ16,
                           gs::PSMZ16S, gs::PSMT8,   gs::PSMT4,   gs::PSMT8H,  gs::PSMT4HL, gs::PSMT4HH, 0x03, 0x3f};
  std::vector<Write> out;
  out.reserve(batch->size() * 5 / 4);
  u32 width[2] = {4, 4}, height[2] = {4, 4};  // each context's texture as last written
  for (Write w : *batch) {
    const u32 k = w.reg & 1;
    switch (w.reg) {
      case gs::TEX0_1: case gs::TEX0_2: {
        gs::Tex0Reg t{w.value};
        u32 tw = t.TW(), th = t.TH();
        if (r.Chance(10)) tw = 8 + r.Below(3);
        if (r.Chance(10)) th = 8 + r.Below(3);
        w.value = (w.value & ~(Bits(14, 6, 63) | Bits(20, 6, 63) | Bits(26, 8, 255))) |
                  Bits(14, 6, r.Chance(30) ? r.Below(4) : t.TBW()) | Bits(20, 6, r.Chance(40) ? r.Pick(kPsms) : t.PSM()) |
                  Bits(26, 4, tw) | Bits(30, 4, th);
        width[k] = 1u << std::min(tw, 10u);
        height[k] = 1u << std::min(th, 10u);
        if (r.Chance(30)) out.push_back({gs::TEXCLUT, Bits(0, 6, r.Below(64)) | Bits(6, 6, r.Below(64)) |
                                                          Bits(12, 10, r.Below(1024))});
        break;
      }
      case gs::CLAMP_1: case gs::CLAMP_2:
        if (r.Chance(50))
          w.value = (w.value & 15) | Bits(4, 10, r.Below(width[k])) | Bits(14, 10, r.Below(width[k])) |
                    Bits(24, 10, r.Below(height[k])) | Bits(34, 10, r.Below(height[k]));
        break;
      case gs::FRAME_1: case gs::FRAME_2:
        if (r.Chance(10)) w.value &= ~Bits(16, 6, 63);
        break;
      case gs::ZBUF_1: case gs::ZBUF_2:
        if (r.Chance(15)) w.value = (w.value & ~Bits(24, 4, 15)) | Bits(24, 4, gs::PSMZ16S & 15);
        break;
      case gs::MIPTBP1_1: case gs::MIPTBP1_2:
        out.push_back({w.reg + 2, (u64{r.Next()} << 32) | r.Next()});
        break;
      case gs::RGBAQ:
        if (r.Chance(20)) out.push_back({gs::FOG, Bits(56, 8, r.Next())});
        break;
      default: break;
    }
    out.push_back(w);
  }
  *batch = std::move(out);
}

// RandomBatchesLeaveIdenticalLocalMemory's batches widened by WidenBatch.
TEST_P(GsPipelineDiff, RandomBatchesOverWiderRangesLeaveIdenticalLocalMemory) {
  const u32 batches = Batches(80, 2);
  Rng r{0x2545f4914f6cdd1dull};
  FillRandom(r);
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    std::vector<Write> w = RandomBatch(r, 100);
    WidenBatch(r, &w);
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
  }
  EXPECT_GT(drawn, 100000u);  // the batches really draw
}

// Seeded batches whose register writes fall between the kicks of a primitive's vertices, not
// only between primitives: a few fields of either context's state, PRMODE and PRMODECONT (the
// drawing context and attributes switched inside a strip or fan), TEX2 with its CLUT load, a
// word written again after another (the state back to words decoded before), and uploads;
// every primitive type, strips and fans of up to ten kicks.
TEST_P(GsPipelineDiff, RegisterWritesBetweenKicksDrawAsReference) {
  const u32 batches = Batches(60, 10);
  Rng r{0x510e527fade682d1ull};
  FillRandom(r);
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    std::vector<Write> w;
    RandomState(r, 0, &w);
    RandomState(r, 1, &w);
    for (u32 i = 0; i < 40; ++i) {
      constexpr u32 kTypes[] = {gs::kPoint, gs::kLine, gs::kLineStrip, gs::kTriangle, gs::kTriStrip, gs::kTriFan,
                                gs::kTriStrip, gs::kTriFan, gs::kSprite, gs::kSprite};
      w.push_back({gs::PRIM, Bits(0, 3, r.Pick(kTypes)) | Bits(3, 8, r.Next())});
      const u32 radius = r.Chance(80) ? 1 + r.Below(12) : 1 + r.Below(100);
      const u32 cx = 2048 + 16 + r.Below(300), cy = 2048 + 16 + r.Below(300);
      for (u32 k = 1 + r.Below(10); k-- > 0;) {
        RandomVertex(r, cx, cy, radius, &w);
        if (!r.Chance(35)) continue;
        switch (r.Below(6)) {
          case 0: case 1: {  // a few fields of one context's state
            std::vector<Write> state;
            RandomState(r, r.Below(2), &state);
            for (u32 n = 1 + r.Below(3); n-- > 0;) w.push_back(state[r.Below(u32(state.size()))]);
            break;
          }
          case 2:
            w.push_back({gs::PRMODE, Bits(3, 8, r.Next())});
            if (r.Chance(30)) w.push_back({gs::PRMODECONT, r.Below(2)});
            break;
          case 3: {  // a word written before, again
            const Write& again = w[r.Below(u32(w.size()))];
            if (again.reg != gs::PRIM && again.reg != gs::TRXDIR && again.reg != gs::HWREG) w.push_back(again);
            break;
          }
          case 4:
            w.push_back({r.Chance(50) ? gs::TEX2_1 : gs::TEX2_2,
                         Bits(20, 6, r.Pick(kTexPsms)) | Bits(37, 14, r.Pick(kTexPages) * 32 + r.Below(32)) |
                             Bits(51, 4, r.Pick(kClutPsms)) | Bits(55, 1, r.Chance(15)) | Bits(56, 5, r.Below(32)) |
                             Bits(61, 3, r.Below(6))});
            break;
          default: RandomUpload(r, &w); break;
        }
      }
    }
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
  }
  EXPECT_GT(drawn, 400000u);  // the batches really draw
}

// Batches of textured and untextured primitives of the specialised pipeline whose frame, Z
// buffer, textures and CLUT lie in a few pages, so that primitives draw into the textures
// others read again soon after, now and then with an upload between; the two copies of the
// pipeline draw in turn, switching anywhere between register writes, each keeping its own
// decoded state and texture across the other's draws.
TEST_P(GsPipelineDiff, TexturesDrawnIntoByEitherCopyDrawAsReference) {
  const u32 batches = Batches(300, 10);
  Rng r{0x3c6ef372fe94f82bull};
  FillRandom(r);
  const bool two = gs::detail::Avx2PipelineChosen();
  constexpr u32 kPages[] = {0, 1, 2, 3};
  constexpr u32 kPsms[] = {gs::PSMCT32, gs::PSMCT32, gs::PSMCT16, gs::PSMT8, gs::PSMT4};
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    std::vector<Write> w = {{gs::SCISSOR_1, Bits(16, 11, 127) | Bits(48, 11, 63)},
                            {gs::XYOFFSET_1, 0},
                            {gs::TEX1_1, 1},
                            {gs::CLAMP_1, 0},
                            {gs::PRMODECONT, 1},
                            {gs::TEST_1, 0},
                            {gs::ALPHA_1, 0}};
    for (u32 i = 0; i < 60; ++i) {
      if (two && r.Chance(5)) w.push_back({kSwitchCopy, r.Below(2)});
      if (i == 0 || r.Chance(25))
        w.push_back({gs::TEX0_1, Bits(0, 14, r.Pick(kPages) * 32 + (r.Chance(80) ? 0 : r.Below(32))) | Bits(14, 6, 1) |
                                     Bits(20, 6, r.Pick(kPsms)) | Bits(26, 4, 3 + r.Below(2)) | Bits(30, 4, 3 + r.Below(2)) |
                                     Bits(34, 1, 1) | Bits(35, 2, r.Below(4)) | Bits(37, 14, r.Pick(kPages) * 32 + r.Below(32)) |
                                     Bits(61, 3, r.Chance(20))});
      if (i == 0 || r.Chance(25))
        w.push_back({gs::FRAME_1, Bits(0, 9, r.Pick(kPages)) | Bits(16, 6, 1 + r.Below(2)) |
                                      Bits(24, 6, r.Chance(70) ? gs::PSMCT32 : gs::PSMCT16)});
      if (i == 0 || r.Chance(10)) {
        w.push_back({gs::ZBUF_1, Bits(0, 9, r.Pick(kPages)) | Bits(24, 4, r.Below(3)) | Bits(32, 1, r.Chance(30))});
        w.push_back({gs::TEST_1, Bits(16, 1, r.Chance(50)) | Bits(17, 2, 1)});
      }
      if (r.Chance(3)) w.push_back({gs::TEXA, Bits(0, 8, r.Next()) | Bits(32, 8, r.Next())});
      if (r.Chance(4)) RandomUpload(r, &w);
      const bool sprite = r.Chance(50), tme = r.Chance(60);
      w.push_back({gs::PRIM, (sprite ? gs::kSprite : gs::kTriangle) | (tme ? 1 << 4 : 0) | (1 << 8)});
      const u32 cx = r.Below(128), cy = r.Below(64);
      for (u32 k = 0; k < (sprite ? 2u : 3u); ++k) {
        w.push_back({gs::RGBAQ, r.Next()});
        w.push_back({gs::UV, Bits(0, 14, r.Below(16 * 16)) | Bits(16, 14, r.Below(16 * 16))});
        const u32 x = std::min(cx + r.Below(24), 127u), y = std::min(cy + r.Below(24), 63u);
        w.push_back({gs::XYZ2, Bits(0, 16, x * 16 + r.Below(16)) | Bits(16, 16, y * 16 + r.Below(16)) | (u64{r.Next()} << 32)});
      }
    }
    w.push_back({kSwitchCopy, GetParam() == Copy::kSse});
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
  }
  EXPECT_GT(drawn, 100000u);
}

// A texture read (and cached) by one triangle, then overwritten by a small triangle drawn under
// another texture, its frame or its Z buffer in the first texture's page, then read again by
// two triangles covering it: the second reading sees the written texels, as the reference's.
TEST_P(GsPipelineDiff, TexturesWrittenUnderAnotherTextureDrawAsReference) {
  constexpr u32 kTexPage = 2, kOtherTexPage = 3, kFramePage = 0, kZPage = 1;
  Rng r{0x5be0cd19137e2179ull};
  FillRandom(r);
  // A 64 x 32 texture filling one page, decal, read at UV (position) with nearest sampling.
  const auto tex0 = [](u32 page) {
    return Bits(0, 14, page * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) | Bits(30, 4, 5) |
           Bits(34, 1, 1) | Bits(35, 2, 1);
  };
  const auto triangle = [](std::vector<Write>* w, const s32 (&xy)[3][2], u32 z) {
    w->push_back({gs::PRIM, gs::kTriangle | (1 << 4) | (1 << 8)});
    for (const auto& p : xy) {
      w->push_back({gs::RGBAQ, 0x80808080u});
      w->push_back({gs::UV, Bits(0, 14, u32(p[0]) * 16 + 8) | Bits(16, 14, u32(p[1]) * 16 + 8)});
      w->push_back({gs::XYZ2, Bits(0, 16, u32(p[0]) * 16) | Bits(16, 16, u32(p[1]) * 16) | (u64{z} << 32)});
    }
  };
  // Frame and Z buffer of a drawing: pages, PSMCT32 and PSMZ32, 64 pixels wide, Z always written.
  const auto buffers = [](std::vector<Write>* w, u32 frame_page, u32 z_page) {
    w->push_back({gs::FRAME_1, Bits(0, 9, frame_page) | Bits(16, 6, 1) | Bits(24, 6, gs::PSMCT32)});
    w->push_back({gs::ZBUF_1, Bits(0, 9, z_page) | Bits(24, 4, 0)});
  };
  for (const bool z_writes : {false, true}) {
    SCOPED_TRACE(z_writes ? "Z buffer over the texture" : "frame over the texture");
    std::vector<Write> w = {{gs::SCISSOR_1, Bits(16, 11, 63) | Bits(48, 11, 31)},
                            {gs::XYOFFSET_1, 0},
                            {gs::PRMODECONT, 1},
                            {gs::TEX1_1, 1},
                            {gs::CLAMP_1, 0},
                            {gs::ALPHA_1, 0},
                            {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, 1)}};  // Z test, always passing
    buffers(&w, kFramePage, kZPage);
    w.push_back({gs::TEX0_1, tex0(kTexPage)});
    triangle(&w, {{0, 0}, {8, 0}, {0, 8}}, 1);  // reads the texture
    // Drawn under the other texture, writing the texture's page: a small triangle, in one page.
    buffers(&w, z_writes ? kFramePage : kTexPage, z_writes ? kTexPage : kZPage);
    w.push_back({gs::TEX0_1, tex0(kOtherTexPage)});
    triangle(&w, {{0, 0}, {63, 0}, {0, 31}}, 0x12345678);
    buffers(&w, kFramePage, kZPage);
    w.push_back({gs::TEX0_1, tex0(kTexPage)});
    triangle(&w, {{0, 0}, {64, 0}, {0, 32}}, 2);
    triangle(&w, {{64, 0}, {64, 32}, {0, 32}}, 2);
    ExpectDrawnAsReference(w, 2048);
  }
}

// Seeded batches of 40 primitives, each written by `primitive` after a random state (every
// 8 primitives) that it narrows, through both pipelines, every other batch drawn without the
// AVX-512 lanes; fails at the first byte that differs, or when they write no more than
// `min_drawn` pixels.
template <class Fn>
void RunNarrowedBatches(u64 seed, Fn primitive, u64 min_drawn = 100000) {
  const u32 batches = Batches(60, 10);
  Rng r{seed};
  FillRandom(r);
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    std::vector<Write> w;
    for (u32 i = 0; i < 40; ++i) {
      if (i % 8 == 0) RandomState(r, 0, &w);
      primitive(r, &w);
    }
    gs::detail::ForceAvx2Lanes(b % 2 != 0);
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b << (b % 2 != 0 ? " (without the AVX-512 lanes)" : "");
  }
  gs::detail::ForceAvx2Lanes(false);
  EXPECT_GT(drawn, min_drawn);  // the batches really draw
}

// Primitives whose pixels go straight into a plain, unblended 32-bit frame with no depth
// buffer to read or write (2D screens, fonts, fills): the random states narrowed to that case,
// flat and Gouraud triangles, untextured sprites, and UV sprites drawn at their texture's
// scale, mirrored, scaled or skewed, in every wrap mode, with fragment colours of 128 (MODULATE
// then leaves the texel as it is) or one away from it in one channel.
TEST_P(GsPipelineDiff, DirectlyStoredPrimitivesDrawAsReference) {
  RunNarrowedBatches(0x7f4a7c159e3779b9ull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    const u32 fbw = r.Chance(80) ? 4 : 1 + r.Below(10);
    w.push_back({gs::FRAME_1, Bits(0, 9, r.Pick(kFramePages)) | Bits(16, 6, fbw) | Bits(24, 6, gs::PSMCT32)});
    // No depth test, or one that always passes and writes nothing; the alpha test always passes.
    w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(20)) | Bits(1, 3, 1) | Bits(16, 1, r.Chance(30)) | Bits(17, 2, 1)});
    w.push_back({gs::ZBUF_1, Bits(0, 9, r.Pick(kZPages)) | Bits(32, 1, 1)});
    if (r.Chance(70)) w.push_back({gs::TEX1_1, 0});  // nearest
    const bool sprite = r.Chance(60);
    const bool tme = r.Chance(sprite ? 80 : 30);
    w.push_back({gs::PRIM, Bits(0, 3, sprite ? gs::kSprite : gs::kTriangle) | Bits(3, 1, r.Chance(70)) |
                               Bits(4, 1, tme) | Bits(5, 1, r.Chance(20)) | Bits(8, 1, r.Chance(85))});
    w.push_back({gs::PRMODECONT, 1});
    const u32 cx = 2048 + 16 + r.Below(300), cy = 2048 + 16 + r.Below(300);
    const u32 width = 1 + r.Below(r.Chance(80) ? 40 : 300), height = 1 + r.Below(r.Chance(80) ? 40 : 300);
    const u32 colour = r.Chance(50) ? 0x80808080u ^ (r.Chance(50) ? 1u << (8 * r.Below(4)) : 0u) : r.Next();
    // Texel steps: the texture's scale, mirrored, twice, half, or any.
    const u32 u0 = r.Below(1u << 14), v0 = r.Below(1u << 14);
    const s32 du[] = {s32(width), s32(width), -s32(width), 2 * s32(width), s32(width) / 2, s32(r.Below(2048)) - 1024};
    const s32 dv[] = {s32(height), -s32(height), s32(r.Below(2048)) - 1024};
    const s32 su = du[r.Below(6)], sv = dv[r.Below(3)];
    for (u32 v = 0; v < (sprite ? 2u : 3u); ++v) {
      const u32 x = (cx + (v == 1 ? width : 0)) * 16 + (r.Chance(50) ? 0 : r.Below(16));
      const u32 y = (cy + (v == 0 ? 0 : height)) * 16 + (r.Chance(50) ? 0 : r.Below(16));
      const u32 u = u32(s32(u0) + (v == 1 ? su * 16 : 0)) & 0x3fff, vv = u32(s32(v0) + (v == 0 ? 0 : sv * 16)) & 0x3fff;
      w.push_back({gs::RGBAQ, r.Chance(50) ? colour : r.Next()});
      w.push_back({gs::UV, Bits(0, 14, u) | Bits(16, 14, vv)});
      w.push_back({gs::XYZF2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 24, r.Next()) | Bits(56, 8, r.Next())});
    }
  });
}

// A state of context 0 that primitives are written four pixels at a time in: a 32-bit frame
// (now and then masked, now and then 0 to 10 pages wide, width 0 folding every row of pages
// onto the first) with a Z32, Z24 or no depth buffer, at times on the frame's own pages,
// every alpha test and failure mode, the destination alpha test, unblended or under the
// (Cs - Cd) As + Cd blend.
void GroupWriterState(Rng& r, std::vector<Write>* out) {
  std::vector<Write>& w = *out;
  const u32 fbp = r.Pick(kFramePages);
  w.push_back({gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, r.Chance(80) ? 4 : r.Below(11)) |
                                Bits(24, 6, gs::PSMCT32) | (r.Chance(15) ? Bits(32, 32, r.Next()) : 0)});
  w.push_back({gs::ZBUF_1, Bits(0, 9, r.Chance(10) ? fbp : r.Pick(kZPages)) | Bits(24, 4, r.Below(2)) |
                               Bits(32, 1, r.Chance(20))});
  w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(40)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) |
                               Bits(12, 2, r.Below(4)) | Bits(14, 1, r.Chance(20)) | Bits(15, 1, r.Below(2)) |
                               Bits(16, 1, r.Chance(85)) | Bits(17, 2, 1 + r.Below(3))});
  w.push_back({gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1) | Bits(32, 8, r.Next())});  // (Cs - Cd) As + Cd
  w.push_back({gs::PABE, 0});
  w.push_back({gs::PRMODECONT, 1});
}

// Triangles into a 32-bit frame with a Z32, Z24 or no depth buffer, unblended or under the
// (Cs - Cd) As + Cd blend, are written four pixels at a time: the random states narrowed to
// that case, with every alpha test and its failure modes, the destination alpha test, frame
// masks, FBA and the colour clamp, Z values around 2^31, spans starting and ending at every
// pixel of a group (short ones across two groups), and Z buffers on the frame's own pages.
TEST_P(GsPipelineDiff, TrianglesWrittenFourPixelsAtOnceDrawAsReference) {
  RunNarrowedBatches(0x3c6ef372fe94f82bull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    GroupWriterState(r, &w);
    w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(80)) | Bits(4, 1, r.Chance(60)) |
                               Bits(5, 1, r.Chance(15)) | Bits(6, 1, r.Chance(60)) | Bits(8, 1, r.Chance(50))});
    const u32 radius = r.Chance(80) ? 1 + r.Below(12) : 1 + r.Below(100);
    const u32 cx = 2048 + 16 + r.Below(300), cy = 2048 + 16 + r.Below(300);
    for (u32 v = 0; v < 3; ++v) {
      RandomVertex(r, cx, cy, radius, &w);
      if (r.Chance(30)) {  // Z around 2^31 and at the ends of its range
        Write& xyz = w.back();
        const u32 z = r.Pick({0x7fffff00u, 0x80000000u, 0x80000100u, 0xffffffffu, 0u, 0xffffffu});
        xyz.value = (xyz.value & 0xffffffffull) | (u64{z} << 32);
        if (xyz.reg == gs::XYZF2) xyz.reg = gs::XYZ2;
      }
    }
  });
}

// A vertex of a triangle written four pixels at a time: colour and Q from 0.5 up, UV or ST,
// and an XYZ2 or XYZF2 kick at 12.4 position (x, y), its Z now and then at the ends of its
// range or around 2^31.
void PackedTriangleVertex(Rng& r, bool uv, u32 x, u32 y, std::vector<Write>* out) {
  std::vector<Write>& w = *out;
  w.push_back({gs::RGBAQ, r.Next() | (u64{0x3f000000u + r.Below(1u << 24)} << 32)});
  if (uv) {
    w.push_back({gs::UV, Bits(0, 14, r.Below(1u << 14)) | Bits(16, 14, r.Below(1u << 14))});
  } else {
    w.push_back({gs::ST, RandomSt(r)});
  }
  const u32 z = r.Chance(30) ? r.Pick({0x7fffff00u, 0x80000000u, 0xffffffffu, 0u, 0xffffffu}) : r.Next();
  if (r.Chance(50)) w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, z)});
  else w.push_back({gs::XYZF2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 24, z) | Bits(56, 8, r.Next())});
}

// Small triangles are written four pixels at a time with their covered pixels packed across
// rows, each lane at its own row: groups spanning two or more rows (thin slivers with rows of
// no pixel among them), a last group partly filled, frame and Z buffers apart, on the same
// pages, one page wide, 0 wide (rows 32 apart sharing their words) or wrapping past the end of
// local memory, boxes cut by the scissor on any side, flat and Gouraud, textured and fogged,
// under every state TrianglesWrittenFourPixelsAtOnce draws with.
TEST_P(GsPipelineDiff, SmallTrianglesPackedAcrossRowsDrawAsReference) {
  struct Buffers {
    u32 fbp, zbp, fbw;
  };
  static constexpr Buffers kBuffers[] = {
      {0, 60, 4},     // apart
      {0, 0, 4},      // Z on the frame's pages
      {40, 40, 1},    // one page wide, on the same pages
      {60, 61, 1},    // one page wide, Z a page on
      {0, 2, 0},      // width 0: every row of pages on the first
      {511, 510, 2},  // past the end of local memory
  };
  RunNarrowedBatches(0x1f83d9abfb41bd6bull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    GroupWriterState(r, &w);
    const Buffers& b = kBuffers[r.Below(std::size(kBuffers))];
    w.push_back({gs::FRAME_1, Bits(0, 9, b.fbp) | Bits(16, 6, b.fbw) | Bits(24, 6, gs::PSMCT32) |
                                  (r.Chance(15) ? Bits(32, 32, r.Next()) : 0)});
    w.push_back({gs::ZBUF_1, Bits(0, 9, b.zbp) | Bits(24, 4, r.Below(2)) | Bits(32, 1, r.Chance(20))});
    w.push_back({gs::XYOFFSET_1, 0});
    const s32 cx = s32(16 + r.Below(300)), cy = s32(16 + r.Below(300));
    // The whole area, or a scissor whose edges cut near the triangle's first vertex.
    const bool cut = r.Chance(40);
    const s32 near = s32(r.Below(9)) - 4;
    w.push_back({gs::SCISSOR_1, Bits(0, 11, cut && r.Chance(50) ? u32(cx + near) : 0) |
                                    Bits(16, 11, cut && r.Chance(50) ? u32(cx + near + 3) : 2047) |
                                    Bits(32, 11, cut && r.Chance(50) ? u32(cy + near) : 0) |
                                    Bits(48, 11, cut && r.Chance(50) ? u32(cy + near + 5) : 2047)});
    const bool uv = r.Chance(50);
    w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(75)) | Bits(4, 1, r.Chance(60)) |
                               Bits(5, 1, r.Chance(15)) | Bits(6, 1, r.Chance(60)) | Bits(8, 1, uv)});
    // Vertex offsets from (cx, cy) in 12.4: a compact triangle up to 34 pixels across (packed
    // up to 32), a thin sliver up to 100 rows tall and at most a few pixels wide, or a flat one
    // up to 34 pixels wide.
    s32 dx[3] = {0, 0, 0}, dy[3] = {0, 0, 0};
    const u32 shape = r.Below(10);
    for (u32 v = 0; v < 3; ++v) {
      if (shape < 5) {
        const s32 radius = s32(1 + r.Below(r.Chance(70) ? 8 : 17)) * 16;
        dx[v] = s32(r.Below(u32(2 * radius + 1))) - radius;
        dy[v] = s32(r.Below(u32(2 * radius + 1))) - radius;
      } else if (shape < 8) {
        dx[v] = v == 0 ? 0 : s32(r.Below(65)) - 32;
        dy[v] = v == 0 ? 0 : s32(8 + r.Below(r.Chance(50) ? 40 : 100)) * 16 + s32(r.Below(16));
      } else {
        dx[v] = v == 0 ? 0 : s32(r.Below(34 * 16));
        dy[v] = v == 0 ? 0 : s32(r.Below(4 * 16));
      }
    }
    for (u32 v = 0; v < 3; ++v) PackedTriangleVertex(r, uv, u32(cx * 16 + dx[v]), u32(cy * 16 + dy[v]), &w);
  }, 10000);
}

// Small triangles whose listed pixels are all depth-tested before any is coloured, only those
// that pass then coloured and written: triangles overlapping around a few places with Z from a
// few values (each passing in part against the others' Z, ties included, or below the size
// tested first), GEQUAL and GREATER over Z32 and Z24, Z written or masked, every alpha test and
// failure mode, the destination alpha test and frame masks, Z on the frame's pages or apart.
// And blended slivers of one Z, 30 to 34 rows tall and a pixel or so wide at their top and
// bottom rows, over buffers 0 wide (rows 32 apart sharing their words), drawn over a Z rising
// down 32 rows so that they pass at their first rows and again 32 rows below, the rows between
// failing: with Z written
// a pixel 32 rows below another must test the Z that one wrote (under GREATER it then fails),
// and with Z written or not the two blend onto one frame word in turn.
TEST_P(GsPipelineDiff, PackedTrianglesTestedDepthFirstDrawAsReference) {
  RunNarrowedBatches(0x6a09e667f3bcc909ull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    GroupWriterState(r, &w);
    const bool sliver = r.Chance(35), z24 = r.Chance(50);
    const u32 fbw = sliver || r.Chance(50) ? 0 : 4, zbp = r.Pick({0u, 2u, 60u});
    const u32 zbuf = Bits(0, 9, zbp) | Bits(24, 4, z24);
    const auto zvalue = [&](u32 z32) { return z24 ? z32 >> 8 : z32; };
    w.push_back({gs::FRAME_1,
                 Bits(16, 6, fbw) | Bits(24, 6, gs::PSMCT32) | (r.Chance(15) ? Bits(32, 32, r.Next()) : 0)});
    w.push_back({gs::XYOFFSET_1, 0});
    w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
    if (sliver) w.push_back({gs::SCANMSK, 0});
    const s32 cx = s32(r.Pick({40u, 46u})), cy = s32(r.Pick({40u, 47u}));
    // Vertices in 12.4 with their Z.
    const auto draw = [&](const s32 (&x)[3], const s32 (&y)[3], const u32 (&z)[3], bool uv) {
      for (u32 v = 0; v < 3; ++v) {
        PackedTriangleVertex(r, uv, u32(x[v]), u32(y[v]), &w);
        Write& xyz = w.back();
        if (z[v] > 0xffffff) xyz.reg = gs::XYZ2, xyz.value &= 0xffffffffull;  // XYZF2 holds 24 bits
        const u64 zbits = u64{xyz.reg == gs::XYZF2 ? 0xffffffu : 0xffffffffu} << 32;
        xyz.value = (xyz.value & ~zbits) | (u64{z[v]} << 32);
      }
    };
    if (sliver) {  // rows cy .. cy + 31 of Z 2^29 at row cy, up by 2^24 a row, written unconditionally
      w.push_back({gs::ZBUF_1, zbuf});
      w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, 1)});
      w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, 1)});
      const s32 left = (cx - 8) * 16, right = (cx + 32) * 16, top = cy * 16 - 8, bottom = (cy + 32) * 16 - 8;
      const u32 ztop = zvalue(0x1f800000u), zbottom = zvalue(0x3f800000u);
      draw({left, right, left}, {top, top, bottom}, {ztop, ztop, zbottom}, true);
      draw({right, left, right}, {top, bottom, bottom}, {ztop, zbottom, zbottom}, true);
    }
    w.push_back({gs::ZBUF_1, zbuf | Bits(32, 1, r.Chance(40))});
    w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(40)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) |
                                 Bits(12, 2, r.Below(4)) | Bits(14, 1, r.Chance(20)) | Bits(15, 1, r.Below(2)) |
                                 Bits(16, 1, 1) | Bits(17, 2, 2 + r.Below(2))});
    const bool uv = r.Chance(50);
    w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(75)) | Bits(4, 1, r.Chance(60)) |
                               Bits(5, 1, r.Chance(15)) | Bits(6, 1, sliver || r.Chance(60)) | Bits(8, 1, uv)});
    s32 x[3], y[3];
    u32 z[3];
    if (sliver) {  // rows cy .. cy + rows - 1 of column cx, and at most a few pixels right of it in the rows 32 apart
      const s32 rows = s32(30 + r.Below(5)), reach = s32(20 + r.Below(9));
      x[0] = x[1] = cx * 16 - 8, x[2] = x[0] + reach * 16;
      y[0] = cy * 16 - 8, y[1] = y[0] + rows * 16, y[2] = y[0] + rows * 8;
      z[0] = z[1] = z[2] = zvalue(0x20800000u + r.Below(3) * 0x01000000u);  // passing 1 to 3 rows in 32
    } else {
      const s32 radius = s32(3 + r.Below(8)) * 16;
      const bool flat_z = r.Chance(60);
      for (u32 v = 0; v < 3; ++v) {
        x[v] = cx * 16 + s32(r.Below(u32(2 * radius + 1))) - radius;
        y[v] = cy * 16 + s32(r.Below(u32(2 * radius + 1))) - radius;
        z[v] = zvalue(r.Pick({0x40000000u, 0x80000000u, 0xc0000000u}));
        if (flat_z) z[v] = z[0];
      }
    }
    draw(x, y, z, uv);
  }, 4000);
}

// A packed triangle, flat or Gouraud, textured `tme` and fogged `fge` per cent of the time,
// its vertices within a box 3 to `sizes` + 2 pixels across (in 12.4) at one of two places
// `overlap` per cent of the time (so that triangles fall over one another's Z), else anywhere.
void PackedTriangleAtTwoPlaces(Rng& r, u32 tme, u32 fge, u32 overlap, u32 sizes, std::vector<Write>* out) {
  std::vector<Write>& w = *out;
  const bool uv = r.Chance(50);
  w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(75)) | Bits(4, 1, r.Chance(tme)) |
                             Bits(5, 1, r.Chance(fge)) | Bits(6, 1, r.Chance(60)) | Bits(8, 1, uv)});
  const bool two_places = r.Chance(overlap);
  const u32 cx = (two_places ? r.Pick({40u, 43u}) : 16 + r.Below(300)) * 16;
  const u32 cy = (two_places ? r.Pick({40u, 42u}) : 16 + r.Below(300)) * 16, size = (3 + r.Below(sizes)) * 16;
  for (u32 v = 0; v < 3; ++v) PackedTriangleVertex(r, uv, cx + r.Below(size + 1), cy + r.Below(size + 1), &w);
}

// Packed triangles of a few listed pixels up to about twenty, which the AVX2 copy colours two
// groups at a time: a second group partly filled or empty, either group or both failing the
// depth test (some triangles over one another's Z around two places), depth-first lists ending
// within a group, fogged or not, and now and then the filter chosen per pixel (LCM 0, K 0,
// MMAG and MMIN apart) with Q from 0.5 to 2 over the triangle, so that some pixels of a group
// of eight are magnified and others minified.
TEST_P(GsPipelineDiff, PackedTrianglesColouredEightPixelsAtOnceDrawAsReference) {
  RunNarrowedBatches(0x510e527fade682d1ull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    GroupWriterState(r, &w);
    if (r.Chance(50)) {
      const bool mag_linear = r.Chance(50);
      w.push_back({gs::TEX1_1, Bits(5, 1, mag_linear) | Bits(6, 3, !mag_linear)});
    }
    w.push_back({gs::XYOFFSET_1, 0});
    w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
    PackedTriangleAtTwoPlaces(r, 85, 30, 30, 6, &w);
  }, 1000);
}

// Packed Gouraud triangles whose alpha is the same at all three vertices (0, 1, 127, 128, 255
// or any), so that every pixel's is the first vertex's, or at two of them lined up on a row or
// a column, so that it varies along one axis alone; now and then r, g and b the same too. Small
// and larger boxes (coloured a group at a time or depth-tested first), every writer state.
TEST_P(GsPipelineDiff, PackedTrianglesOfConstantAlphaDrawAsReference) {
  RunNarrowedBatches(0x3c6ef372fe94f82bull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    GroupWriterState(r, &w);
    w.push_back({gs::XYOFFSET_1, 0});
    w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
    const bool uv = r.Chance(50);
    w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, 1) | Bits(4, 1, r.Chance(70)) |
                               Bits(5, 1, r.Chance(20)) | Bits(6, 1, r.Chance(70)) | Bits(8, 1, uv)});
    const u32 cx = (16 + r.Below(300)) * 16, cy = (16 + r.Below(300)) * 16, size = (3 + r.Below(8)) * 16;
    u32 x[3], y[3];
    for (u32 v = 0; v < 3; ++v) x[v] = cx + r.Below(size + 1), y[v] = cy + r.Below(size + 1);
    const u32 lined = r.Below(3);  // all alphas equal, or vertices 0 and 1 on a row or a column
    if (lined == 1) y[1] = y[0];
    if (lined == 2) x[1] = x[0];
    const u32 alpha = r.Pick({0u, 1u, 127u, 128u, 255u, r.Below(256)});
    const u32 rgb = r.Next() & 0xffffff;
    const bool same_rgb = r.Chance(20);
    for (u32 v = 0; v < 3; ++v) {
      PackedTriangleVertex(r, uv, x[v], y[v], &w);
      Write& rgbaq = w[w.size() - 3];
      const u32 a = lined != 0 && v == 2 ? r.Below(256) : alpha;
      rgbaq.value = (rgbaq.value & ~u64{0xffffffffu}) | (same_rgb ? rgb : r.Next() & 0xffffff) | u64{a} << 24;
    }
  }, 2000);
}

// Packed STQ triangles whose Q is 0 at some or all of their pixels, where S/Q and T/Q must come
// out 0 (not infinite): Q 0 (or -0) at every vertex, so at every pixel, or rising from -1 to 1
// across a box nine pixels wide, exactly 0 down its middle column, so that the pixels of one
// group of eight (or four) divide by Q or take 0 in turn; nearest, bilinear, or the filter
// chosen per pixel (Q 0 taking MMAG), fogged or not; tested depth first, tested a group at a
// time, or without a depth buffer under the blend.
TEST_P(GsPipelineDiff, PackedTrianglesWithQOfZeroDrawAsReference) {
  struct Case {
    f32 q[3];  // at (x - 4, y), (x + 4, y), (x - 4, y + 8) pixels
  };
  static constexpr Case kCases[] = {
      {{0.0f, 0.0f, 0.0f}},    // every pixel
      {{-0.0f, -0.0f, -0.0f}},
      {{-1.0f, 1.0f, -1.0f}},  // the middle column
      {{1.0f, -1.0f, 1.0f}},
  };
  struct Depth {
    u64 test, zbuf;
    bool blend;
  };
  const Depth kDepths[] = {
      {Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal), Bits(0, 9, 120) | Bits(24, 4, 1), false},  // Z24, depth first
      {Bits(16, 1, 1) | Bits(17, 2, gs::kZAlways), Bits(0, 9, 120) | Bits(24, 4, 1), false},  // a group at a time
      {0, Bits(0, 9, 120), true},                                                             // no depth buffer
  };
  const u64 filters[] = {0, Bits(5, 1, 1) | Bits(6, 3, 1), Bits(5, 1, 1), Bits(6, 3, 1)};  // nearest, bilinear, per pixel
  Rng r{0x2545f4914f6cdd1dull};
  FillRandom(r);
  std::vector<Write> w = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
      {gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 5) | Bits(30, 4, 5) |
                       Bits(34, 1, 1)},
      {gs::CLAMP_1, Bits(0, 2, 1) | Bits(2, 2, 1)},  // clamped: 0 and a saturated 2^20 apart (repeated, alike)
      {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},  // (Cs - Cd) As + Cd
      {gs::PABE, 0},
      {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
      {gs::XYOFFSET_1, 0},
      {gs::PRMODECONT, 1},
  };
  u32 at = 0;
  for (const Case& k : kCases) {
    for (const Depth& d : kDepths) {
      for (const u64 filter : filters) {
        for (const bool fog : {false, true}) {
          w.push_back({gs::TEST_1, d.test});
          w.push_back({gs::ZBUF_1, d.zbuf});
          w.push_back({gs::TEX1_1, filter});
          w.push_back({gs::PRIM, gs::kTriangle | (1 << 3) | (1 << 4) | Bits(5, 1, fog) | Bits(6, 1, d.blend)});
          const u32 x = 16 + (at % 12) * 16, y = 16 + (at / 12) * 12;  // a place of its own
          ++at;
          const u32 xs[3] = {x - 4, x + 4, x - 4}, ys[3] = {y, y, y + 8};
          for (u32 v = 0; v < 3; ++v) {
            const f32 s = f32(r.Below(64)) / 16.0f - 2.0f, t = f32(r.Below(64)) / 16.0f - 2.0f;
            w.push_back({gs::RGBAQ, r.Next() | (F32Bits(k.q[v]) << 32)});
            w.push_back({gs::ST, F32Bits(s) | (F32Bits(t) << 32)});
            w.push_back({gs::XYZF2, Bits(0, 16, xs[v] * 16) | Bits(16, 16, ys[v] * 16) | Bits(32, 24, 0xffff00) |
                                        Bits(56, 8, r.Next())});
          }
        }
      }
    }
  }
  ExpectDrawnAsReference(w, 2000u);
}

// Coverage of small triangles packed across rows at its edges, against the reference's edge
// functions tested pixel by pixel: vertices on pixel centres or halfway between, so that edges
// of every slope run through pixel centres (the top-left rule deciding); triangles at negative
// window coordinates cut by the scissor's left and top; triangles up to the whole 12.4 range
// across (edge values far beyond 2^31 at the pixels) seen through a scissor window up to 32 x 32
// pixels; all under SCANMSK drawing every row, the odd rows or the even rows.
TEST_P(GsPipelineDiff, PackedTriangleCoverageAtEdgesDrawsAsReference) {
  RunNarrowedBatches(0x5be0cd19137e2179ull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    GroupWriterState(r, &w);
    w.push_back({gs::SCANMSK, r.Pick({0u, 0u, 2u, 3u})});
    const bool uv = r.Chance(50);
    w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(75)) | Bits(4, 1, r.Chance(60)) |
                               Bits(5, 1, r.Chance(15)) | Bits(6, 1, r.Chance(60)) | Bits(8, 1, uv)});
    u32 x[3], y[3];
    switch (r.Below(3)) {
      case 0: {  // on pixel centres or halfway between, up to 8 pixels from (cx, cy)
        w.push_back({gs::XYOFFSET_1, 0});
        w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
        const u32 cx = 16 + r.Below(300), cy = 16 + r.Below(300);
        for (u32 v = 0; v < 3; ++v) {
          const u32 step = r.Chance(70) ? 16 : 8;
          x[v] = cx * 16 - 128 + r.Below(256 / step + 1) * step;
          y[v] = cy * 16 - 128 + r.Below(256 / step + 1) * step;
        }
        break;
      }
      case 1: {  // within 10 pixels of the window's origin, the scissor from column and row 0 to 2
        constexpr u32 kOrigin = 1024 * 16;
        w.push_back({gs::XYOFFSET_1, Bits(0, 16, kOrigin) | Bits(32, 16, kOrigin)});
        w.push_back({gs::SCISSOR_1, Bits(0, 11, r.Below(3)) | Bits(16, 11, 2047) | Bits(32, 11, r.Below(3)) |
                                        Bits(48, 11, 2047)});
        for (u32 v = 0; v < 3; ++v) {
          x[v] = kOrigin - 160 + r.Below(20) * 16 + (r.Chance(40) ? 0 : r.Chance(30) ? 8 : r.Below(16));
          y[v] = kOrigin - 160 + r.Below(20) * 16 + (r.Chance(40) ? 0 : r.Chance(30) ? 8 : r.Below(16));
        }
        break;
      }
      default: {  // the first vertex in the scissor window, the others anywhere
        constexpr u32 kOrigin = 2048 * 16;
        w.push_back({gs::XYOFFSET_1, Bits(0, 16, kOrigin) | Bits(32, 16, kOrigin)});
        const u32 sx = r.Below(2016), sy = r.Below(2016);
        w.push_back({gs::SCISSOR_1, Bits(0, 11, sx) | Bits(16, 11, sx + r.Below(32)) | Bits(32, 11, sy) |
                                        Bits(48, 11, sy + r.Below(32))});
        x[0] = kOrigin + (sx + r.Below(32)) * 16 + r.Below(16);
        y[0] = kOrigin + (sy + r.Below(32)) * 16 + r.Below(16);
        for (u32 v = 1; v < 3; ++v) {
          x[v] = r.Below(1u << 16);
          y[v] = r.Below(1u << 16);
        }
        break;
      }
    }
    for (u32 v = 0; v < 3; ++v) PackedTriangleVertex(r, uv, x[v], y[v], &w);
  }, 10000);
}

// Packed triangles at the ends of the box widths whose coverage is worked out in steps of
// eight columns: boxes 1, 7, 8 (one step a row), 9, 16, 17, 31, 32 (the widest packed) and 33
// columns wide (drawn a row at a time), 1 to 40 rows tall, inside a page, over the last columns
// and rows of a page (rows crossing a block row and a row of pages), or at negative window
// coordinates cut by the scissor at column and row 0; each box filled by a pair of triangles,
// by one triangle from corner to corner either way round (edges through pixel centres, the
// top-left rule deciding), and by a sliver, plus a triangle of no area; boxes of one pixel
// covered or not; every row, the odd rows or the even rows under SCANMSK.
TEST_P(GsPipelineDiff, PackedTriangleBoxWidthsDrawAsReference) {
  struct Box {
    s32 w, h;
  };
  static constexpr Box kBoxes[] = {{1, 1},  {1, 9},   {7, 3},   {8, 1},  {8, 8},  {8, 33},  {9, 2},  {9, 9},
                                   {16, 5}, {17, 17}, {31, 4},  {32, 1}, {32, 32}, {33, 6}, {33, 31}, {5, 40}};
  struct Place {
    s32 x, y;  // window coordinates of the box's top-left pixel
  };
  static constexpr Place kPlaces[] = {{3, 5}, {60, 28}, {57, 30}, {-4, -3}, {-12, -20}};
  constexpr s32 kOrigin = 1024 * 16;
  Rng r{0x6a09e667f3bcc908ull};
  FillRandom(r);
  for (const u32 scanmsk : {0u, 2u, 3u}) {
    std::vector<Write> w;
    for (const Box& box : kBoxes) {
      for (const Place& at : kPlaces) {
        RandomState(r, 0, &w);
        GroupWriterState(r, &w);
        w.push_back({gs::SCANMSK, scanmsk});
        w.push_back({gs::XYOFFSET_1, Bits(0, 16, kOrigin) | Bits(32, 16, kOrigin)});
        w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
        const bool uv = r.Chance(50);
        w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(75)) | Bits(4, 1, r.Chance(60)) |
                                   Bits(5, 1, r.Chance(15)) | Bits(6, 1, r.Chance(60)) | Bits(8, 1, uv)});
        // 12.4 positions of the box's first and last pixel centres.
        const s32 a = kOrigin + at.x * 16, b = a + (box.w - 1) * 16;
        const s32 c = kOrigin + at.y * 16, d = c + (box.h - 1) * 16;
        const s32 shapes[][6] = {
            {a - 8, c - 8, b + 8, c - 8, a - 8, d + 8},  // the box's pixels in two triangles
            {b + 8, c - 8, b + 8, d + 8, a - 8, d + 8},
            {a, c, b, c, b, d},                          // corner to corner
            {a, c, b, d, a, d},
            {a, c + 7, b + 8, d, b, d + 8},              // a sliver
            {a, c, b + 8, d + 8, (a + b) / 2 + 4, (c + d) / 2 + 4},  // no area
        };
        for (const auto& s : shapes)
          for (u32 v = 0; v < 3; ++v) PackedTriangleVertex(r, uv, u32(s[2 * v]), u32(s[2 * v + 1]), &w);
      }
    }
    ExpectDrawnAsReference(w, 5000);
  }
}

// The first writes of a batch of packed triangles: a 32-bit frame at page fbp, fbw pages wide,
// the window's origin at `origin` (12.4) on both axes, SCANMSK, the (Cs - Cd) As + Cd blend.
std::vector<Write> PackedBuffersBatchStart(u32 fbp, u32 fbw, u32 origin, u32 scanmsk) {
  return {
      {gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, fbw) | Bits(24, 6, gs::PSMCT32)},
      {gs::XYOFFSET_1, Bits(0, 16, origin) | Bits(32, 16, origin)},
      {gs::SCANMSK, scanmsk},
      {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},  // (Cs - Cd) As + Cd
      {gs::PABE, 0},
      {gs::PRMODECONT, 1},
  };
}

// Packed triangles, whose Z words are worked out from their frame words, on buffers at the
// edges of that: Z's pages after or before the frame's, the Z buffer wrapping past the end of
// local memory where the frame does not and the other way round, widths of 0, 1, 2, 32 and
// 63 pages, Z32 and Z24; boxes 1 to 32 columns wide and 1 to 40 rows tall (tested depth first
// up to 32 rows) across the last columns and rows of a page and at the far end of the window,
// every row or every other under SCANMSK; and triangles of vertices thousands of pixels apart
// cut by a scissor as small as such a box (their rows' spans worked out one at a time).
TEST_P(GsPipelineDiff, PackedTrianglesOnEdgeBuffersDrawAsReference) {
  struct Buffers {
    u32 fbp, zbp, fbw;
  };
  static constexpr Buffers kBuffers[] = {
      {0, 511, 1},    // Z on the last page, its next page page 0; the frame not wrapping
      {511, 0, 1},    // the frame wrapping, Z not, Z's start below the frame's
      {510, 511, 0},  // width 0
      {500, 3, 63},   // wide rows of pages
      {3, 500, 32},
      {100, 100, 2},  // Z on the frame's pages
      {7, 6, 1},
  };
  struct Place {
    s32 x, y;  // window coordinates the boxes lie around
  };
  static constexpr Place kPlaces[] = {{56, 24}, {60, 28}, {120, 60}, {2016, 2016}, {2040, 2030}, {1000, 1990}};
  constexpr s32 kOrigin = 1024;  // XYOFFSET in pixels: window coordinates -1024 to 3071
  Rng r{0x510e527fade682d1ull};
  FillRandom(r);
  for (const Buffers& b : kBuffers) {
    for (const u32 zpsm : {0u, 1u}) {  // Z32, Z24
      for (const u32 scanmsk : {0u, 2u, 3u}) {
        std::vector<Write> w = PackedBuffersBatchStart(b.fbp, b.fbw, kOrigin * 16, scanmsk);
        for (const Place& at : kPlaces) {
          for (u32 k = 0; k < 8; ++k) {
            w.push_back({gs::ZBUF_1, Bits(0, 9, b.zbp) | Bits(24, 4, zpsm) | Bits(32, 1, r.Chance(20))});
            w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(30)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) |
                                         Bits(12, 2, r.Below(4)) | Bits(14, 1, r.Chance(15)) | Bits(15, 1, r.Below(2)) |
                                         Bits(16, 1, 1) | Bits(17, 2, r.Chance(80) ? 2 + r.Below(2) : 1)});
            const bool uv = r.Chance(50);
            w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(75)) | Bits(4, 1, r.Chance(50)) |
                                       Bits(5, 1, r.Chance(15)) | Bits(6, 1, r.Chance(50)) | Bits(8, 1, uv)});
            const s32 bw = s32(1 + r.Below(32)), bh = s32(1 + r.Below(40));
            const s32 x0 = at.x - bw / 2 + s32(r.Below(8)), y0 = at.y - bh / 2 + s32(r.Below(8));
            const bool huge = k % 4 == 3;
            w.push_back({gs::SCISSOR_1, huge ? Bits(0, 11, u32(std::max(x0, 0))) |
                                                   Bits(16, 11, u32(std::min(x0 + bw - 1, 2047))) |
                                                   Bits(32, 11, u32(std::max(y0, 0))) |
                                                   Bits(48, 11, u32(std::min(y0 + bh - 1, 2047)))
                                             : Bits(16, 11, 2047) | Bits(48, 11, 2047)});
            // 12.4 positions of the box's first and last pixel centres.
            const s32 a = (kOrigin + x0) * 16, c = (kOrigin + y0) * 16, e = a + (bw - 1) * 16, d = c + (bh - 1) * 16;
            s32 xs[3], ys[3];
            if (huge) {  // from inside the box to 2060 pixels away, across and down
              const s32 far = 2060 * 16, sx = x0 + 2060 <= 3071 - kOrigin ? 1 : -1, sy = y0 + 2060 <= 3071 - kOrigin ? 1 : -1;
              xs[0] = a + s32(r.Below(u32(bw * 16))), ys[0] = c + s32(r.Below(u32(bh * 16)));
              xs[1] = xs[0] + sx * far, ys[1] = ys[0] + s32(r.Below(64 * 16)) - 32 * 16;
              xs[2] = xs[0] + s32(r.Below(64 * 16)) - 32 * 16, ys[2] = ys[0] + sy * far;
            } else {
              const s32 shapes[][6] = {
                  {a - 8, c - 8, e + 8, c - 8, a - 8, d + 8},  // half the box's pixels
                  {e + 8, c - 8, e + 8, d + 8, a - 8, d + 8},  // the other half
                  {a, c, e, d, a, d},                          // corner to corner
                  {a - 8 + s32(r.Below(u32(bw * 16))), c - 8, e + 8, d + 8 - s32(r.Below(u32(bh * 16))), a - 8, d + 8},
              };
              const s32* s = shapes[r.Below(4)];
              for (u32 v = 0; v < 3; ++v) xs[v] = s[2 * v], ys[v] = s[2 * v + 1];
            }
            const bool flat_z = r.Chance(50);
            u32 z = 0;
            for (u32 v = 0; v < 3; ++v) {
              if (v == 0 || !flat_z) z = r.Pick({0x40000000u, 0x80000000u, 0xc0000000u, r.Next()}) >> (zpsm ? 8 : 0);
              PackedTriangleVertex(r, uv, u32(xs[v]), u32(ys[v]), &w);
              Write& xyz = w.back();
              xyz.reg = gs::XYZ2, xyz.value = (xyz.value & 0xffffffffull) | (u64{z} << 32);
            }
          }
        }
        ExpectDrawnAsReference(w, 500);
      }
    }
  }
}

// The first writes of a batch of bilinear textured primitives: a 32-bit frame 256 pixels wide
// at page 0, scissored to 256 x 256, no offset.
std::vector<Write> BilinearBatchStart() {
  return {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
      {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
      {gs::XYOFFSET_1, 0},
      {gs::TEX1_1, Bits(5, 1, 1) | Bits(6, 3, 1)},  // bilinear
      {gs::PRMODECONT, 1},
  };
}

// Bilinear textured triangles written four pixels at a time, whose texel pairs reach past
// the texture's edges: every pair of U and V wrap modes (repeat, clamp, region clamp, region
// repeat; U and V often in different ones), textures 1 to 64 texels wide and tall, texture
// coordinates from below the first texel centre to past the last, MODULATE and DECAL, over a
// Z32 or Z24 buffer tested GEQUAL or GREATER, blended and not; with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, BilinearTexelPairsAtTextureEdgesDrawAsReference) {
  Rng r{0x1f83d9abfb41bd6bull};
  FillRandom(r);
  std::vector<Write> w = BilinearBatchStart();
  const u32 sizes[] = {0, 1, 2, 3, 6};  // log2 of the texture's width and height
  for (u32 wms = 0; wms < 4; ++wms) {
    for (u32 wmt = 0; wmt < 4; ++wmt) {
      for (u32 k = 0; k < 4; ++k) {
        const u32 tw = sizes[r.Below(5)], th = sizes[r.Below(5)], width = 1u << tw, height = 1u << th;
        // Region bounds within the texture: clamp to [1, size - 2], repeat (x & (size/2 - 1)) | size/2.
        auto lo = [&](u32 mode, u32 size) { return mode == 2 ? std::min(1u, size - 1) : size / 2 ? size / 2 - 1 : 0; };
        auto hi = [&](u32 mode, u32 size) { return mode == 2 ? (size > 2 ? size - 2 : size - 1) : size / 2; };
        w.push_back({gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, tw) |
                                     Bits(30, 4, th) | Bits(34, 1, r.Chance(70)) | Bits(35, 2, r.Below(2))});
        w.push_back({gs::CLAMP_1, Bits(0, 2, wms) | Bits(2, 2, wmt) | Bits(4, 10, lo(wms, width)) |
                                      Bits(14, 10, hi(wms, width)) | Bits(24, 10, lo(wmt, height)) |
                                      Bits(34, 10, hi(wmt, height))});
        w.push_back({gs::ZBUF_1, Bits(0, 9, 120) | Bits(24, 4, r.Below(2))});  // Z32 or Z24
        w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, 2 + r.Below(2))});
        w.push_back({gs::PRIM, gs::kTriangle | (1 << 3) | (1 << 4) | Bits(6, 1, r.Chance(60)) | (1 << 8)});
        const u32 cx = 16 + r.Below(224), cy = 16 + r.Below(224);
        for (u32 v = 0; v < 3; ++v) {
          // U and V in 1/16 texels, from 0 (half a texel before the first centre) to two sizes past.
          const u32 u = r.Below(2 * width * 16 + 32), vv = r.Below(2 * height * 16 + 32);
          const u32 x = (cx + (v == 1 ? 12 : 0) - r.Below(4)) * 16 + r.Below(16);
          const u32 y = (cy + (v == 2 ? 12 : 0) - r.Below(4)) * 16 + r.Below(16);
          const u32 z = r.Chance(20) ? r.Pick({0x7fffffffu, 0x80000000u, 0xffffffffu, 0xffffffu, 0u}) : r.Next();
          w.push_back({gs::RGBAQ, r.Next()});
          w.push_back({gs::UV, Bits(0, 14, u) | Bits(16, 14, vv)});
          w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, z)});
        }
      }
    }
  }
  ExpectDrawnAsReferenceEitherLanes(w, 2000u, true);
}

// Packed bilinear triangles whose texel pairs lie at the ends of the columns and rows their
// wrap mode leaves as they are, or just past them: repeat over textures 1 to 64 texels wide
// and tall, clamp, REGION_CLAMP within the texture (MIN at or below MAX), REGION_REPEAT with an
// AND value of a power of two less one and an OR value beside it or over it; coordinates at
// the first or last texel centre of that range, 1/16 texel either side, every pixel of a
// triangle at one coordinate or the coordinates running across such an end, by UV or by STQ
// (there also a hair below the first centre, and below 0); with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, BilinearCoordinatesAtTheEndsOfTheUnwrappedTexelsDrawAsReference) {
  Rng r{0x5851f42d4c957f2dull};
  FillRandom(r);
  std::vector<Write> w = BilinearBatchStart();
  const u32 sizes[] = {0, 1, 3, 6};  // log2 of the texture's width and height
  for (u32 wms = 0; wms < 4; ++wms) {
    for (u32 wmt = 0; wmt < 4; ++wmt) {
      for (u32 k = 0; k < 6; ++k) {
        const u32 tw = sizes[r.Below(4)], th = sizes[r.Below(4)];
        // MIN and MAX of a coordinate in `mode` over `size` texels, and its texels at the ends
        // of the range left alone (the texture's ends when it repeats or clamps whole).
        struct Axis {
          u32 mn, mx, ends[4];
        };
        const auto axis = [&](u32 mode, u32 size) {
          Axis a{0, 0, {0, size - 1, 0, size - 1}};
          if (mode == 2) {
            a.mn = r.Below(size), a.mx = a.mn + r.Below(size - a.mn);
            a.ends[2] = a.mn, a.ends[3] = a.mx;
          } else if (mode == 3) {
            const u32 span = 1u << r.Below(u32(__builtin_ctz(size)) + 1);  // AND value span - 1
            a.mn = span - 1;
            a.mx = r.Chance(75) ? r.Below(size / span) * span : r.Below(size);  // beside the AND bits, or any
            a.ends[2] = a.mx, a.ends[3] = a.mx + span - 1;
          }
          return a;
        };
        const Axis u = axis(wms, 1u << tw), v = axis(wmt, 1u << th);
        w.push_back({gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, tw) |
                                     Bits(30, 4, th) | Bits(34, 1, r.Chance(70)) | Bits(35, 2, r.Below(2))});
        w.push_back({gs::CLAMP_1, Bits(0, 2, wms) | Bits(2, 2, wmt) | Bits(4, 10, u.mn) | Bits(14, 10, u.mx) |
                                      Bits(24, 10, v.mn) | Bits(34, 10, v.mx)});
        w.push_back({gs::ZBUF_1, Bits(0, 9, 120) | Bits(24, 4, r.Below(2))});  // Z32 or Z24
        w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, 2 + r.Below(2))});
        for (u32 tri = 0; tri < 8; ++tri) {
          const bool st = r.Chance(30), one_coordinate = r.Chance(40);
          w.push_back({gs::PRIM, gs::kTriangle | (1 << 3) | (1 << 4) | Bits(6, 1, r.Chance(60)) | Bits(8, 1, !st)});
          // A texel end's centre, in 1/16 texels, and 1/16 texel either side.
          const auto near_end = [&](const Axis& a) { return a.ends[r.Below(4)] * 16 + 7 + r.Below(3); };
          u32 cu = near_end(u), cv = near_end(v);
          const u32 cx = 16 + r.Below(224), cy = 16 + r.Below(224), size = 4 + r.Below(10);
          for (u32 vtx = 0; vtx < 3; ++vtx) {
            if (!one_coordinate && vtx) cu = near_end(u), cv = near_end(v);
            const u32 x = (cx + (vtx == 1 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
            const u32 y = (cy + (vtx == 2 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
            // S and T for Q 1, some a hair below the first texel centre or below 0.
            const f32 below[] = {0.0f, -0.001f, -0.6f, -3.0f};
            const f32 su = st && r.Chance(20) ? 0.5f + below[r.Below(4)] : f32(cu) / 16;
            const f32 sv = st && r.Chance(20) ? 0.5f + below[r.Below(4)] : f32(cv) / 16;
            const u32 rgba = r.Next(), z = r.Next();
            PushTexturedVertex(w, st, rgba, su / f32(1u << tw), sv / f32(1u << th), cu, cv, x, y, z);
          }
        }
      }
    }
  }
  ExpectDrawnAsReferenceEitherLanes(w, 5000u);
}

// Packed bilinear triangles on textures 1024 texels wide or tall (TW or TH 10, or above 10,
// which sample as 1024) and one or two the other way, their texel pairs at the last columns or
// rows the wrap mode leaves as they are, or just past them: repeat, clamp, REGION_CLAMP up to
// the last texel, REGION_REPEAT keeping the upper half or the whole texture; every pixel of a
// triangle at one coordinate, by UV or by STQ; with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, BilinearPairsAtTheEndsOfWideTexturesDrawAsReference) {
  Rng r{0x3c6ef372fe94f82bull};
  FillRandom(r);
  std::vector<Write> w = BilinearBatchStart();
  struct Size {
    u32 tw, th;  // TW and TH as written
  };
  static constexpr Size kSizes[] = {{10, 0}, {12, 1}, {15, 0}, {0, 10}, {1, 11}, {11, 1}};
  for (const Size& s : kSizes) {
    const u32 width = 1u << std::min(s.tw, 10u), height = 1u << std::min(s.th, 10u);
    for (u32 wms = 0; wms < 4; ++wms) {
      for (u32 wmt = 0; wmt < 4; ++wmt) {
        // MIN and MAX of a coordinate in `mode` over `size` texels, and the ends of the texels
        // the wrap leaves alone.
        struct Axis {
          u32 mn, mx, ends[2];
        };
        const auto axis = [&](u32 mode, u32 size) {
          const u32 last = size - 1;
          if (mode == 2 && size > 2) {
            const u32 mn[] = {0, size / 2, size - 24};
            const u32 a = mn[r.Below(3)];
            return Axis{a, last, {a, last}};
          }
          if (mode == 3 && size > 2) return r.Chance(50) ? Axis{size / 2 - 1, size / 2, {size / 2, last}} : Axis{last, 0, {0, last}};
          return Axis{0, last, {0, last}};
        };
        const Axis u = axis(wms, width), v = axis(wmt, height);
        w.push_back({gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, std::max(1u, width / 64)) |
                                     Bits(20, 6, gs::PSMCT32) | Bits(26, 4, s.tw) | Bits(30, 4, s.th) |
                                     Bits(34, 1, r.Chance(70)) | Bits(35, 2, r.Below(2))});
        w.push_back({gs::CLAMP_1, Bits(0, 2, wms) | Bits(2, 2, wmt) | Bits(4, 10, u.mn) | Bits(14, 10, u.mx) |
                                      Bits(24, 10, v.mn) | Bits(34, 10, v.mx)});
        for (u32 tri = 0; tri < 6; ++tri) {
          const bool st = r.Chance(30);
          w.push_back({gs::PRIM, gs::kTriangle | (1 << 3) | (1 << 4) | Bits(6, 1, r.Chance(50)) | Bits(8, 1, !st)});
          // A texel end's centre, in 1/16 texels, and 1/16 texel either side (the last end
          // mostly, where the pair's second texel would lie past the texture).
          const auto near_end = [&](const Axis& a) { return a.ends[r.Chance(75) ? 1 : 0] * 16 + 7 + r.Below(3); };
          const u32 cu = near_end(u), cv = near_end(v);
          const u32 cx = 16 + r.Below(224), cy = 16 + r.Below(224), size = 4 + r.Below(10);
          for (u32 vtx = 0; vtx < 3; ++vtx) {
            const u32 x = (cx + (vtx == 1 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
            const u32 y = (cy + (vtx == 2 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
            const u32 rgba = r.Next(), z = r.Next();
            PushTexturedVertex(w, st, rgba, f32(cu) / 16 / f32(width), f32(cv) / 16 / f32(height), cu, cv, x, y, z);
          }
        }
      }
    }
  }
  ExpectDrawnAsReferenceEitherLanes(w, 5000u);
}

// Textured triangles written four pixels at a time under the region wrap modes at the ends of
// their bounds: REGION_CLAMP with MIN and MAX both the first or the last texel, MIN above MAX
// (MIN past the texture too), or the whole texture; REGION_REPEAT with its AND and OR values
// each 0 or the last texel, or any within the texture; the other coordinate in any mode;
// textures 1, 2 or 1024 texels wide and 1, 8 or 1024 tall; nearest and bilinear, coordinates
// anywhere in the UV range; with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, RegionWrapBoundsAtTheirEndsDrawAsReference) {
  Rng r{0x9b05688c2b3e6c20ull};
  FillRandom(r);
  std::vector<Write> w = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
      {gs::ZBUF_1, Bits(0, 9, 120)},
      {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, 2)},
      {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
      {gs::XYOFFSET_1, 0},
      {gs::PRMODECONT, 1},
  };
  struct Size {
    u32 tw, th;  // log2 of the width and height
  };
  static constexpr Size kSizes[] = {{0, 0}, {0, 10}, {10, 0}, {1, 3}, {10, 3}, {10, 6}, {1, 1}};
  for (const Size& s : kSizes) {
    const u32 width = 1u << s.tw, height = 1u << s.th;
    // MIN/MAX (clamp) or AND/OR (repeat) of a coordinate in `mode` over `size` texels.
    const auto bounds = [&](u32 mode, u32 size) {
      const u32 last = size - 1;
      const u32 clamp[][2] = {{0, 0}, {last, last}, {last, 0}, {1023, last}, {0, last}, {r.Below(size), r.Below(size)}};
      const u32 repeat[][2] = {{0, 0}, {last, 0}, {0, last}, {last, last}, {r.Below(size), r.Below(size)}};
      const u32* mn_mx = mode == 2 ? clamp[r.Below(6)] : repeat[r.Below(5)];
      return Bits(0, 10, mn_mx[0]) | Bits(10, 10, mn_mx[1]);
    };
    for (u32 wms = 0; wms < 4; ++wms) {
      for (u32 wmt = 0; wmt < 4; ++wmt) {
        if (wms < 2 && wmt < 2) continue;
        for (u32 k = 0; k < 3; ++k) {
          w.push_back({gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, std::max(1u, width / 64)) |
                                       Bits(20, 6, gs::PSMCT32) | Bits(26, 4, s.tw) | Bits(30, 4, s.th) |
                                       Bits(34, 1, r.Chance(70)) | Bits(35, 2, r.Below(2))});
          w.push_back({gs::TEX1_1, r.Chance(50) ? Bits(5, 1, 1) | Bits(6, 3, 1) : 0});  // bilinear or nearest
          w.push_back({gs::CLAMP_1, Bits(0, 2, wms) | Bits(2, 2, wmt) | Bits(4, 20, bounds(wms, width)) |
                                        Bits(24, 20, bounds(wmt, height))});
          w.push_back({gs::PRIM, gs::kTriangle | Bits(3, 1, r.Chance(60)) | (1 << 4) | Bits(6, 1, r.Chance(40)) | (1 << 8)});
          const u32 cx = 16 + r.Below(200), cy = 16 + r.Below(200), size = 6 + r.Below(20);
          for (u32 v = 0; v < 3; ++v) {
            const u32 x = (cx + (v == 1 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
            const u32 y = (cy + (v == 2 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
            w.push_back({gs::RGBAQ, r.Next()});
            w.push_back({gs::UV, Bits(0, 14, r.Below(1u << 14)) | Bits(16, 14, r.Below(1u << 14))});
            w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, r.Next())});
          }
        }
      }
    }
  }
  ExpectDrawnAsReferenceEitherLanes(w, 5000u);
}

// The (Cs - Cd) As + Cd blend of triangles written four pixels at a time at the ends of its
// range: vertex colours and alphas of 0, 1, 127, 128, 129, 254 and 255 (flat or Gouraud) over
// frame words whose channels are 0, 255 or any value, the colour clamped or wrapped, over a
// Z24 buffer tested GEQUAL, GREATER or always; small triangles and wider ones.
TEST_P(GsPipelineDiff, BlendedGroupsAtColourExtremesDrawAsReference) {
  Rng r{0x5be0cd19137e2179ull};
  u8* mem = gs::LocalMemory();
  for (u32 i = 0; i < gs::kLocalMemorySize; ++i) mem[i] = u8(r.Pick({0u, 255u, r.Next()}));
  std::vector<Write> w = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
      {gs::ZBUF_1, Bits(0, 9, 120) | Bits(24, 4, 1)},  // Z24
      {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
      {gs::XYOFFSET_1, 0},
      {gs::ALPHA_1, Bits(0, 2, 0) | Bits(2, 2, 1) | Bits(4, 2, 0) | Bits(6, 2, 1)},  // (Cs - Cd) As + Cd
      {gs::PRMODECONT, 1},
  };
  const u32 levels[] = {0, 1, 127, 128, 129, 254, 255};
  for (u32 i = 0; i < 400; ++i) {
    if (i % 20 == 0) {
      w.push_back({gs::COLCLAMP, r.Below(2)});
      w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, r.Pick({1u, 2u, 3u}))});
    }
    w.push_back({gs::PRIM, gs::kTriangle | Bits(3, 1, r.Chance(60)) | (1 << 6)});
    const u32 size = r.Chance(75) ? 12 : 48, cx = 16 + r.Below(180), cy = 16 + r.Below(180);
    for (u32 v = 0; v < 3; ++v) {
      const u64 rgba = Bits(0, 8, r.Pick(levels)) | Bits(8, 8, r.Pick(levels)) | Bits(16, 8, r.Pick(levels)) |
                       Bits(24, 8, r.Pick(levels));
      const u32 x = (cx + (v == 1 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
      const u32 y = (cy + (v == 2 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
      w.push_back({gs::RGBAQ, rgba});
      w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, r.Next())});
    }
  }
  ExpectDrawnAsReference(w, 10000u);
}

// Small textured triangles written four pixels at a time under each writer state taken in
// one straight run (Z32 or Z24 written, unblended or under (Cs - Cd) As + Cd with the colour
// clamp) and its neighbours that are not (Z masked, FBA, the colour wrapped): vertex colours
// and alphas, texels and frame words of 0, 0x80, 0xff or any value, MODULATE or DECAL, with or
// without the texture's alpha, nearest or bilinear, every pair of U and V wrap modes.
TEST_P(GsPipelineDiff, TexturedGroupsOfEveryWriterStateDrawAsReference) {
  Rng r{0x6a09e667f3bcc909ull};
  u8* mem = gs::LocalMemory();
  for (u32 i = 0; i < gs::kLocalMemorySize; ++i) mem[i] = u8(r.Pick({0u, 0x80u, 0xffu, r.Next()}));
  std::vector<Write> w = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
      {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
      {gs::XYOFFSET_1, 0},
      {gs::ALPHA_1, Bits(0, 2, 0) | Bits(2, 2, 1) | Bits(4, 2, 0) | Bits(6, 2, 1)},  // (Cs - Cd) As + Cd
      {gs::PRMODECONT, 1},
  };
  const u32 levels[] = {0, 0x80, 0xff};
  for (u32 state = 0; state < 64; ++state) {
    const bool z24 = state & 1, zmsk = state & 2, blend = state & 4, colclamp = !(state & 8), fba = state & 16,
               bilinear = state & 32;
    w.push_back({gs::ZBUF_1, Bits(0, 9, 120) | Bits(24, 4, z24) | Bits(32, 1, zmsk)});
    w.push_back({gs::COLCLAMP, colclamp});
    w.push_back({gs::FBA_1, fba});
    w.push_back({gs::TEX1_1, bilinear ? Bits(5, 1, 1) | Bits(6, 3, 1) : 0});
    for (u32 k = 0; k < 12; ++k) {
      const u32 tw = r.Below(7), th = r.Below(7), wms = r.Below(4), wmt = r.Below(4);
      const u32 width = 1u << tw, height = 1u << th;
      w.push_back({gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, tw) |
                                   Bits(30, 4, th) | Bits(34, 1, r.Chance(70)) | Bits(35, 2, r.Chance(20))});
      w.push_back({gs::CLAMP_1, Bits(0, 2, wms) | Bits(2, 2, wmt) | Bits(4, 10, r.Below(width)) |
                                    Bits(14, 10, r.Below(width)) | Bits(24, 10, r.Below(height)) |
                                    Bits(34, 10, r.Below(height))});
      w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, r.Pick({1u, 2u, 3u}))});
      w.push_back({gs::PRIM, gs::kTriangle | Bits(3, 1, r.Chance(70)) | (1 << 4) | Bits(6, 1, blend) | (1 << 8)});
      const u32 size = r.Chance(75) ? 6 + r.Below(8) : 40, cx = 16 + r.Below(180), cy = 16 + r.Below(180);
      for (u32 v = 0; v < 3; ++v) {
        const u64 rgba = Bits(0, 8, r.Pick(levels)) | Bits(8, 8, r.Pick(levels)) | Bits(16, 8, r.Pick(levels)) |
                         Bits(24, 8, r.Pick(levels));
        const u32 x = (cx + (v == 1 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
        const u32 y = (cy + (v == 2 ? size : 0) - r.Below(4)) * 16 + r.Below(16);
        const u32 u = r.Below(2 * width * 16 + 32), vv = r.Below(2 * height * 16 + 32);
        w.push_back({gs::RGBAQ, rgba});
        w.push_back({gs::UV, Bits(0, 14, u) | Bits(16, 14, vv)});
        w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, r.Next())});
      }
    }
  }
  ExpectDrawnAsReference(w, 10000u);
}

// Sprites into a 32-bit frame with a Z32, Z24 or no depth buffer, unblended or under the
// (Cs - Cd) As + Cd blend, are written four pixels at a time as such triangles are: the random
// states narrowed to that case (every alpha test and its failure modes, the destination alpha
// test, frame masks, FBA, the colour clamp, the scissor), untextured and textured sprites
// (nearest UV over several rows, which read their texels by column, one row, ST, bilinear),
// left and right edges at every pixel of a group, one pixel wide or tall, Z values around 2^31
// and at the ends of its range, and Z buffers on the frame's own pages.
TEST_P(GsPipelineDiff, SpritesWrittenFourPixelsAtOnceDrawAsReference) {
  RunNarrowedBatches(0x510e527fade682d1ull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    GroupWriterState(r, &w);
    if (r.Chance(60)) w.push_back({gs::TEX1_1, 0});  // nearest
    const bool uv = r.Chance(70);
    w.push_back({gs::PRIM, Bits(0, 3, gs::kSprite) | Bits(4, 1, r.Chance(60)) | Bits(5, 1, r.Chance(15)) |
                               Bits(6, 1, r.Chance(60)) | Bits(8, 1, uv)});
    const u32 cx = 2048 + 16 + r.Below(300), cy = 2048 + 16 + r.Below(300);
    const u32 width = r.Below(r.Chance(80) ? 24 : 200), height = r.Chance(20) ? r.Below(2) : r.Below(r.Chance(80) ? 12 : 100);
    const u32 u0 = r.Below(1u << 14), v0 = r.Below(1u << 14);
    const s32 su = r.Chance(60) ? s32(width) : s32(r.Below(512)) - 256, sv = s32(r.Below(512)) - 256;
    const u32 z = r.Chance(30) ? r.Pick({0x7fffff00u, 0x80000000u, 0x80000100u, 0xffffffffu, 0u, 0xffffffu}) : r.Next();
    for (u32 v = 0; v < 2; ++v) {
      const u32 x = (cx + v * width) * 16 + (r.Chance(50) ? 0 : r.Below(16));
      const u32 y = (cy + v * height) * 16 + (r.Chance(50) ? 0 : r.Below(16));
      w.push_back({gs::RGBAQ, r.Next() | (u64{0x3f800000u + r.Below(1u << 22)} << 32)});
      if (uv) {
        w.push_back({gs::UV, Bits(0, 14, u32(s32(u0) + s32(v) * su * 16)) | Bits(16, 14, u32(s32(v0) + s32(v) * sv * 16))});
      } else {
        w.push_back({gs::ST, RandomSt(r)});
      }
      w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, v == 1 ? z : r.Next())});
    }
  });
}

// Untextured sprites whose pixels all leave the same word, or the same word under a constant
// mask, in the frame and Z buffers (clears of Z alone, of alpha alone through a frame mask, of
// both, plain fills): the random states narrowed to the ones that decide what each pixel
// writes — 32- and 24-bit frames (now and then a 16-bit one), frame masks keeping the colour,
// the alpha or everything, Z32 and Z24 written with the depth test always passing or not
// written, at times on the frame's own pages, every alpha test and failure mode, the
// destination alpha test, FBA, blends with PABE, fog, SCANMSK and narrow buffer widths — over
// sprites starting and ending at every pixel of a block's column, across block rows and pages.
TEST_P(GsPipelineDiff, UntexturedSpriteFillsDrawAsReference) {
  RunNarrowedBatches(0x1f83d9abfb41bd6bull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    const u32 fbp = r.Pick(kFramePages);
    const u32 fpsm = r.Chance(90) ? r.Pick({gs::PSMCT32, gs::PSMCT32, gs::PSMCT24}) : gs::PSMCT16;
    const u32 fbmsk = r.Pick({0u, 0u, 0u, 0x00ffffffu, 0xff000000u, 0xffffffffu, r.Next()});
    w.push_back({gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, r.Chance(80) ? 4 : 1 + r.Below(10)) | Bits(24, 6, fpsm) |
                                  Bits(32, 32, fbmsk)});
    w.push_back({gs::ZBUF_1, Bits(0, 9, r.Chance(25) ? fbp : r.Pick(kZPages)) |
                                 Bits(24, 4, r.Chance(90) ? r.Below(2) : 2) | Bits(32, 1, r.Chance(20))});
    w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(60)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) |
                                 Bits(12, 2, r.Below(4)) | Bits(14, 1, r.Chance(25)) | Bits(15, 1, r.Below(2)) |
                                 Bits(16, 1, r.Chance(70)) | Bits(17, 2, r.Chance(85) ? 1 : 1 + r.Below(3))});
    w.push_back({gs::PABE, r.Chance(30)});
    w.push_back({gs::PRMODECONT, 1});
    w.push_back({gs::PRIM, Bits(0, 3, gs::kSprite) | Bits(3, 1, r.Chance(50)) | Bits(5, 1, r.Chance(15)) |
                               Bits(6, 1, r.Chance(25)) | Bits(7, 1, r.Chance(5))});
    const u32 cx = 2048 + 16 + r.Below(300), cy = 2048 + 16 + r.Below(300);
    const u32 width = r.Below(r.Chance(80) ? 24 : 200), height = r.Chance(20) ? r.Below(2) : r.Below(r.Chance(80) ? 20 : 100);
    const u32 alpha = r.Pick({0x00u, 0x7fu, 0x80u, 0xffu, r.Below(256)});
    for (u32 v = 0; v < 2; ++v) {
      const u32 x = (cx + v * width) * 16 + (r.Chance(50) ? 0 : r.Below(16));
      const u32 y = (cy + v * height) * 16 + (r.Chance(50) ? 0 : r.Below(16));
      const u32 z = r.Chance(30) ? r.Pick({0x7fffff00u, 0x80000000u, 0xffffffffu, 0u, 0xffffffu}) : r.Next();
      w.push_back({gs::RGBAQ, (r.Next() & 0xffffff) | (alpha << 24)});
      w.push_back({gs::XYZF2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 24, z) | Bits(56, 8, r.Next())});
    }
  });
}

// Buffer bases and widths at the edges of what a fill or a four-fragment write assumes: the
// last pages of local memory (a buffer's pages wrap to page 0), widths of 0 to 3 pages (pixels
// past the width land in the next row's pages), 32 and 63 pages, and a Z buffer on the frame's
// own pages, the next ones, or anywhere.
void EdgeBuffers(Rng& r, u32* fbp, u32* fbw, u32* zbp) {
  *fbp = r.Chance(50) ? 500 + r.Below(12) : r.Below(512);
  *fbw = r.Pick({0u, 1u, 2u, 3u, 4u, 32u, 63u});
  *zbp = r.Chance(35) ? *fbp : r.Chance(50) ? (*fbp + r.Below(3)) & 511 : r.Below(512);
}

// One primitive of Plain16BitFramesDrawAsReference; with `edge`, on EdgeBuffers anywhere in
// the whole window.
void Plain16Primitive(Rng& r, bool edge, std::vector<Write>* out) {
  std::vector<Write>& w = *out;
  if (edge) {
    u32 fbp, fbw, zbp;
    EdgeBuffers(r, &fbp, &fbw, &zbp);
    w.push_back({gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, fbw) | Bits(24, 6, r.Pick({gs::PSMCT16, gs::PSMCT16S}))});
    w.push_back({gs::ZBUF_1, Bits(0, 9, zbp) | Bits(24, 4, r.Pick({0u, 1u, 2u, 10u})) | Bits(32, 1, r.Chance(20))});
    w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
    w.push_back({gs::XYOFFSET_1, 0});
  } else {
    const u32 fbp = r.Pick(kFramePages);
    w.push_back({gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, r.Chance(80) ? 4 : 1 + r.Below(10)) |
                                  Bits(24, 6, r.Pick({gs::PSMCT16, gs::PSMCT16S}))});
    w.push_back({gs::ZBUF_1, Bits(0, 9, r.Chance(30) ? fbp : r.Pick(kZPages)) | Bits(24, 4, r.Below(3)) |
                                 Bits(32, 1, r.Chance(20))});
  }
  w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(20)) | Bits(1, 3, gs::kAlways) | Bits(16, 1, r.Chance(70)) |
                               Bits(17, 2, 1 + r.Below(3))});
  w.push_back({gs::ALPHA_1, r.Chance(80) ? Bits(2, 2, 1) | Bits(6, 2, 1) : Bits(0, 8, r.Next()) | Bits(32, 8, r.Next())});
  w.push_back({gs::PABE, r.Chance(10)});
  w.push_back({gs::DTHE, r.Chance(70)});
  w.push_back({gs::PRMODECONT, 1});
  const bool sprite = r.Chance(30);
  w.push_back({gs::PRIM, Bits(0, 3, sprite ? gs::kSprite : gs::kTriangle) | Bits(3, 1, r.Chance(70)) |
                             Bits(4, 1, r.Chance(30)) | Bits(6, 1, r.Chance(60)) | Bits(8, 1, r.Chance(50))});
  const u32 radius = r.Chance(80) ? 1 + r.Below(16) : 1 + r.Below(100);
  const u32 cx = edge ? 160 + r.Below(1700) : 2048 + 16 + r.Below(300);
  const u32 cy = edge ? 160 + r.Below(1700) : 2048 + 16 + r.Below(300);
  for (u32 v = 0; v < (sprite ? 2u : 3u); ++v) RandomVertex(r, cx, cy, radius, &w);
}

// Plain 16-bit frames (no alpha or destination alpha test, no frame mask), unblended or under
// the (Cs - Cd) As + Cd blend, whose fragments are written four at a time: the random states
// narrowed to that case, dithered or not, the colour clamped or wrapped, FBA, with no depth
// buffer or a Z32, Z24 or Z16 one tested and written (at times on the frame's pages, where the
// pixels go one at a time), flat and Gouraud triangles and sprites, textured or not, with
// spans starting and ending at every pixel of a group.
TEST_P(GsPipelineDiff, Plain16BitFramesDrawAsReference) {
  RunNarrowedBatches(0x5be0cd19137e2179ull, [](Rng& r, std::vector<Write>* out) { Plain16Primitive(r, false, out); });
}

// The same on EdgeBuffers: the four fragments written at once where the early depth test
// finds the Z pages distinct, one at a time where they fold together.
TEST_P(GsPipelineDiff, Plain16BitFramesOnEdgeBuffersDrawAsReference) {
  RunNarrowedBatches(0xa54ff53a5f1d36f1ull, [](Rng& r, std::vector<Write>* out) { Plain16Primitive(r, true, out); });
}

// UntexturedSpriteFillsDrawAsReference on EdgeBuffers, over the whole 2048 x 2048 window:
// sprites up to its full width, across the pages of a block row wherever they lie.
TEST_P(GsPipelineDiff, SpriteFillsOnEdgeBuffersDrawAsReference) {
  RunNarrowedBatches(0x3c6ef372fe94f82bull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    u32 fbp, fbw, zbp;
    EdgeBuffers(r, &fbp, &fbw, &zbp);
    const u32 fbmsk = r.Pick({0u, 0u, 0x00ffffffu, 0xff000000u, r.Next()});
    w.push_back({gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, fbw) |
                                  Bits(24, 6, r.Pick({gs::PSMCT32, gs::PSMCT32, gs::PSMCT24})) | Bits(32, 32, fbmsk)});
    w.push_back({gs::ZBUF_1, Bits(0, 9, zbp) | Bits(24, 4, r.Below(2)) | Bits(32, 1, r.Chance(20))});
    w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(40)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) |
                                 Bits(12, 2, r.Below(4)) | Bits(14, 1, r.Chance(40)) | Bits(15, 1, r.Below(2)) |
                                 Bits(16, 1, r.Chance(70)) | Bits(17, 2, gs::kZAlways)});
    w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
    w.push_back({gs::XYOFFSET_1, 0});
    w.push_back({gs::FBA_1, r.Chance(30)});
    w.push_back({gs::PRMODECONT, 1});
    w.push_back({gs::PRIM, Bits(0, 3, gs::kSprite) | Bits(3, 1, r.Chance(50))});
    const u32 width = r.Below(r.Chance(50) ? 200 : 2048), height = r.Below(r.Chance(80) ? 40 : 300);
    const u32 x0 = r.Below(2048 - width), y0 = r.Below(2048 - height);
    for (u32 v = 0; v < 2; ++v) {
      w.push_back({gs::RGBAQ, r.Next()});
      w.push_back({gs::XYZ2, Bits(0, 16, (x0 + v * width) * 16 + r.Below(16)) |
                                 Bits(16, 16, (y0 + v * height) * 16 + r.Below(16)) | Bits(32, 32, r.Next())});
    }
  });
}

// Runs `batch` as FirstDifference does, expects identical memories and the same pixels
// counted written by both pipelines (the case `name`), and returns the reference's count.
u64 ExpectDrawnAndCountedAsReference(const std::vector<Write>& batch, const char* name) {
  u8 expected = 0;
  u64 drawn = 0, fast_drawn = 0;
  const u32 diff = FirstDifference(batch, &expected, &drawn, &fast_drawn);
  EXPECT_EQ(diff, gs::kLocalMemorySize) << name << ": byte " << diff << " is " << u32(gs::LocalMemory()[diff])
                                        << ", reference " << u32(expected);
  EXPECT_EQ(fast_drawn, drawn) << name;
  return drawn;
}

// Packed triangles count the pixels they write as the reference counts them: under the common
// states written two groups at a time (a plain 32-bit frame, Z32 or Z24 written and tested
// ALWAYS, GEQUAL or GREATER, unblended or under the clamped (Cs - Cd) As + Cd blend) and under
// every writer state; lists of one pixel to several groups, tested depth-first or a group at a
// time, over one another's Z at two places, so that either group of eight, both or neither
// fails the depth test, and listed pixels fail it beside ones that pass.
TEST_P(GsPipelineDiff, PackedTrianglesCountTheirPixelsAsReference) {
  Rng r{0x9b05688c2b3e6c1full};
  FillRandom(r);
  u64 drawn = 0;
  for (u32 b = 0; b < 60; ++b) {
    std::vector<Write> w;
    for (u32 i = 0; i < 40; ++i) {
      if (i % 8 == 0) {
        RandomState(r, 0, &w);
        GroupWriterState(r, &w);
        if (r.Chance(70)) {
          const u32 fbp = r.Pick(kFramePages);
          w.push_back({gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, r.Chance(80) ? 4 : r.Below(11)) |
                                        Bits(24, 6, gs::PSMCT32)});
          w.push_back({gs::ZBUF_1, Bits(0, 9, r.Chance(20) ? fbp : r.Pick(kZPages)) | Bits(24, 4, r.Below(2))});
          w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, r.Pick({1u, 2u, 2u, 3u, 3u}))});
          w.push_back({gs::FBA_1, 0});
          w.push_back({gs::COLCLAMP, 1});
        }
        w.push_back({gs::XYOFFSET_1, 0});
        w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
      }
      PackedTriangleAtTwoPlaces(r, 60, 20, 60, 14, &w);
    }
    drawn += ExpectDrawnAndCountedAsReference(w, "packed triangles");
    if (HasFailure()) break;
  }
  EXPECT_GT(drawn, 10000u);
}

// The fills' edges, state by state: sprites starting at every pixel of a block's column and
// every row of a block, one pixel to several pages wide and tall, across block rows and page
// edges, some cut by the scissor, over random memory (so that the destination alpha test
// passes some pixels and fails others); the last one, over the others, with a known Z. Both
// pipelines count the same pixels written.
TEST_P(GsPipelineDiff, SpriteFillEdgesDrawAsReference) {
  const u64 kZAlways = Bits(16, 1, 1) | Bits(17, 2, gs::kZAlways);
  const u64 kAlphaNever = Bits(0, 1, 1) | Bits(1, 3, gs::kNever);
  struct Case {
    const char* name;
    u64 frame, zbuf, test;
    u32 fba, scanmsk;
    u64 min_drawn;  // pixels reaching the frame write, or with z_alone none
    bool z_alone;
  };
  const u64 ct32 = Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32), z24 = Bits(0, 9, 60) | Bits(24, 4, gs::PSMZ24 & 15);
  const u64 z32 = Bits(0, 9, 60) | Bits(24, 4, gs::PSMZ32 & 15);
  const Case cases[] = {
      {"Z24 alone (alpha test never, Z only)", ct32, z24, kAlphaNever | Bits(12, 2, gs::kZbOnly) | kZAlways, 0, 0, 0, true},
      {"alpha alone (frame mask)", ct32 | Bits(32, 32, 0x00ffffff), z24, 0, 0, 0, 10000, false},
      {"frame and Z24", ct32, z24, kZAlways, 0, 0, 10000, false},
      {"frame and Z32 on the frame's pages", ct32, Bits(24, 4, gs::PSMZ32 & 15), kZAlways, 0, 0, 10000, false},
      {"frame and Z32 one page wide, on the frame's pages", Bits(16, 6, 1) | Bits(24, 6, gs::PSMCT32),
       Bits(24, 4, gs::PSMZ32 & 15), kZAlways, 0, 0, 10000, false},
      {"24-bit frame with FBA and Z32", Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT24), z32, kZAlways, 1, 0, 10000, false},
      {"destination alpha test, Z24 written", ct32, z24, Bits(14, 1, 1) | kZAlways, 0, 0, 1000, false},
      {"destination alpha test, frame masked whole", ct32 | Bits(32, 32, 0xffffffff), z24,
       Bits(14, 1, 1) | Bits(15, 1, 1), 0, 0, 1000, false},
      {"RGB only on alpha failure, FBA", ct32, z24, kAlphaNever | Bits(12, 2, gs::kRgbOnly) | kZAlways, 1, 0, 10000, false},
      {"frame only on alpha failure, odd rows", ct32 | Bits(32, 32, 0x0000ff00), z32,
       kAlphaNever | Bits(12, 2, gs::kFbOnly) | kZAlways, 0, 2, 5000, false},
      {"Z24 alone, even rows", ct32, z24, kAlphaNever | Bits(12, 2, gs::kZbOnly) | kZAlways, 0, 3, 0, true},
  };
  Rng r{0x428a2f98d728ae22ull};
  const u32 widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 130};
  const u32 heights[] = {1, 2, 3, 7, 8, 9, 31, 33, 70};
  for (const Case& k : cases) {
    FillRandom(r);
    std::vector<Write> w = {
        {gs::FRAME_1, k.frame},   {gs::ZBUF_1, k.zbuf},    {gs::TEST_1, k.test},
        {gs::FBA_1, k.fba},       {gs::SCANMSK, k.scanmsk}, {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},      {gs::PRIM, gs::kSprite},
    };
    for (u32 i = 0; i < 64; ++i) {
      // Every fourth sprite under a scissor cutting into a block's column and rows.
      w.push_back({gs::SCISSOR_1, i % 4 == 3 ? Bits(0, 11, 61) | Bits(16, 11, 131) | Bits(32, 11, 30) | Bits(48, 11, 97)
                                             : Bits(16, 11, 255) | Bits(48, 11, 255)});
      const u32 x = 56 + i % 8, y = 24 + (i * 3) % 8, width = widths[i % 13], height = heights[i % 9];
      for (u32 v = 0; v < 2; ++v) {
        w.push_back({gs::RGBAQ, r.Next()});
        w.push_back({gs::XYZ2, Bits(0, 16, (x + v * width) * 16) | Bits(16, 16, (y + v * height) * 16) | Bits(32, 32, r.Next())});
      }
    }
    w.push_back({gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)});
    w.push_back({gs::RGBAQ, 0x40302010});
    w.push_back({gs::XYZ2, 0});
    w.push_back({gs::XYZ2, Bits(0, 16, 200 * 16) | Bits(16, 16, 100 * 16) | Bits(32, 32, 0x123456)});
    const u64 drawn = ExpectDrawnAndCountedAsReference(w, k.name);
    if (k.z_alone) {
      EXPECT_EQ(drawn, 0u) << k.name;
      EXPECT_EQ(gs::ReadPixel(gs::PSMZ24, 60 * 32, 4, 4, 4), 0x123456u) << k.name;
    } else {
      EXPECT_GT(drawn, k.min_drawn) << k.name;
    }
  }
}

// UV sprites stored straight into a 32-bit frame (no depth buffer, no masks), as fonts and 2D
// screens draw: at their texture's scale (a block's eight pixels reading consecutive texels)
// with any sub-pixel offset, and mirrored, at half or twice the scale now and then, on
// textures 64, 16 and 4 texels wide; starting at every pixel of a block's column and every
// row of a block, one pixel to several pages wide and tall, the texture repeating or clamped
// within a row, every fourth sprite under a scissor cutting into a block's column and rows,
// with SCANMSK, FBA, TCC off, and texels stored as they are (DECAL, MODULATE by 128) or
// coloured. Both pipelines count the same pixels written.
TEST_P(GsPipelineDiff, DirectUvSpriteEdgesDrawAsReference) {
  struct Case {
    const char* name;
    u32 fbw, size_log2, tcc, tfx, wrap, fba, scanmsk;
    bool copy_colour;  // the fragment colour 128 throughout, else random
  };
  const Case cases[] = {
      {"DECAL, repeated 64x64", 4, 6, 1, 1, 0, 0, 0, false},
      {"DECAL, TCC off, FBA", 4, 6, 0, 1, 0, 1, 0, false},
      {"MODULATE by 128, clamped", 4, 6, 1, 0, 1, 0, 0, true},
      {"MODULATE by 128, TCC off, region repeat", 4, 6, 0, 0, 3, 0, 0, true},
      {"MODULATE, region clamp, FBA", 4, 6, 1, 0, 2, 1, 0, false},
      {"HIGHLIGHT, repeated 16x16, odd rows", 4, 4, 1, 2, 0, 0, 2, false},
      {"DECAL, repeated 16x16, even rows, one page wide", 1, 4, 1, 1, 0, 0, 3, false},
      {"MODULATE by 128, repeated 4x4", 4, 2, 1, 0, 0, 0, 0, true},
  };
  Rng r{0x3956c25bf348b538ull};
  const u32 widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 130};
  const u32 heights[] = {1, 2, 3, 7, 8, 9, 31, 33, 70};
  for (const Case& k : cases) {
    FillRandom(r);
    const u32 n = 1u << k.size_log2;
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(16, 6, k.fbw) | Bits(24, 6, gs::PSMCT32)},
        {gs::ZBUF_1, Bits(0, 9, 180) | Bits(32, 1, 1)},
        {gs::TEST_1, 0},
        {gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, k.size_log2) |
                         Bits(30, 4, k.size_log2) | Bits(34, 1, k.tcc) | Bits(35, 2, k.tfx)},
        {gs::TEX1_1, 0},
        {gs::CLAMP_1, Bits(0, 2, k.wrap) | Bits(2, 2, k.wrap) | Bits(4, 10, k.wrap == 3 ? n - 4 : 3) |
                          Bits(14, 10, k.wrap == 3 ? 2 : n - 3) | Bits(24, 10, k.wrap == 3 ? n - 2 : 1) |
                          Bits(34, 10, k.wrap == 3 ? 1 : n - 2)},
        {gs::FBA_1, k.fba},
        {gs::SCANMSK, k.scanmsk},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
        {gs::PRIM, gs::kSprite | (1 << 4) | (1 << 8)},
    };
    for (u32 i = 0; i < 64; ++i) {
      w.push_back({gs::SCISSOR_1, i % 4 == 3 ? Bits(0, 11, 61) | Bits(16, 11, 131) | Bits(32, 11, 30) | Bits(48, 11, 97)
                                             : Bits(16, 11, 255) | Bits(48, 11, 255)});
      const u32 x = 56 + i % 8, y = 24 + (i * 3) % 8, width = widths[i % 13], height = heights[i % 9];
      const u32 sub = i % 5 == 4 ? 0 : r.Below(16);  // the same offset in X and U: texels at the pixels' scale
      const s32 scale = i % 11 == 10 ? -2 : i % 7 == 6 ? 4 : i % 6 == 5 ? 1 : 2;  // in halves
      const u32 u0 = 512 + r.Below(n) * 16, v0 = r.Below(n) * 16;
      for (u32 v = 0; v < 2; ++v) {
        w.push_back({gs::RGBAQ, k.copy_colour ? 0x80808080u : r.Next()});
        w.push_back({gs::UV, Bits(0, 14, u32(s32(u0 + sub) + s32(v * width * 8) * scale)) |
                                 Bits(16, 14, v0 + v * height * 16)});
        w.push_back({gs::XYZ2, Bits(0, 16, (x + v * width) * 16 + sub) | Bits(16, 16, (y + v * height) * 16)});
      }
    }
    const u64 drawn = ExpectDrawnAndCountedAsReference(w, k.name);
    EXPECT_GT(drawn, k.scanmsk ? 5000u : 10000u) << k.name;
  }
}

// Direct UV sprites at the edges of their texture and of local memory: textures 1 to 1024
// texels wide under every wrap mode (regions ending at the last column or anywhere), sprites
// reading the texture's first or last columns and last rows at its scale, mirrored, at half,
// twice or three times it; frames on the last pages of local memory whose rows of pages wrap
// to its start, sprites ending at the last column of the coordinate range, under SCANMSK now
// and then, every texture function, TCC and FBA.
TEST_P(GsPipelineDiff, DirectUvSpritesAtTextureAndMemoryEdgesDrawAsReference) {
  Rng r{0x6a09e667f3bcc908ull};
  constexpr s32 kScales[] = {2, -2, 1, 4, 6, -4};  // in halves
  constexpr u32 kEndPages[] = {511, 508, 500}, kFrameWidths[] = {1, 4, 20, 32};
  for (u32 tw = 0; tw <= 10; ++tw) {
    FillRandom(r);
    const u32 n = 1u << tw, th = std::min(tw, 3u), h = 1u << th;
    for (u32 wrap = 0; wrap < 4; ++wrap) {
      // Region clamp: from anywhere to the last column or short of it, all rows; region
      // repeat: any mask and fixed bits.
      u32 minu = r.Below(n), maxu = r.Below(n), minv = r.Below(h), maxv = r.Below(h);
      if (wrap == 2) {
        maxu = n - 1 - (n > 1 ? r.Below(2) : 0), minu = r.Below(maxu + 1);
        maxv = h - 1;
      }
      std::vector<Write> w = {
          {gs::FRAME_1, Bits(0, 9, r.Pick(kEndPages)) | Bits(16, 6, r.Pick(kFrameWidths)) | Bits(24, 6, gs::PSMCT32)},
          {gs::ZBUF_1, Bits(0, 9, 180) | Bits(32, 1, 1)},
          {gs::TEST_1, 0},
          {gs::TEX1_1, 0},
          {gs::CLAMP_1, Bits(0, 2, wrap) | Bits(2, 2, wrap) | Bits(4, 10, minu) | Bits(14, 10, maxu) |
                            Bits(24, 10, minv) | Bits(34, 10, maxv)},
          {gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)},
          {gs::XYOFFSET_1, 0},
          {gs::PRMODECONT, 1},
          {gs::PRIM, gs::kSprite | (1 << 4) | (1 << 8)},
      };
      for (u32 i = 0; i < 24; ++i) {
        w.push_back({gs::TEX0_1, Bits(0, 14, 400 * 32) | Bits(14, 6, std::max(n / 64, 1u)) | Bits(20, 6, gs::PSMCT32) |
                                     Bits(26, 4, tw) | Bits(30, 4, th) | Bits(34, 1, r.Below(2)) | Bits(35, 2, r.Below(4))});
        w.push_back({gs::FBA_1, r.Below(2)});
        w.push_back({gs::SCANMSK, r.Chance(20) ? 2 + r.Below(2) : 0});
        const u32 width = 1 + r.Below(i % 3 == 0 ? 90 : 20), height = 2 + r.Below(20);
        const u32 x = i % 4 == 0 ? 2048 - width : r.Below(2049 - width), y = r.Below(64 - height);
        const u32 sub = r.Below(16);
        const s32 scale = kScales[i % 6], span = s32(width) * 8 * scale;
        // Anchored at the texture's right edge (or a little either side of it) or its left one.
        const bool right = r.Chance(70);
        const s32 anchor = right ? s32(n * 16) - 64 + s32(r.Below(128)) : s32(r.Below(64));
        const s32 u0 = right == (scale > 0) ? anchor - span : anchor, u1 = u0 + span;
        const s32 v0 = s32(r.Below(h * 16)), v1 = v0 + s32(height) * 16 - 8 + s32(r.Below(16));
        const u32 colour = r.Chance(40) ? 0x80808080u : r.Next();
        const s32 us[2] = {u0, u1}, vs[2] = {v0, v1};
        for (u32 v = 0; v < 2; ++v) {
          w.push_back({gs::RGBAQ, colour});
          w.push_back({gs::UV, Bits(0, 14, u32(std::clamp(us[v], 0, 16383))) | Bits(16, 14, u32(std::clamp(vs[v], 0, 16383)))});
          w.push_back({gs::XYZ2, Bits(0, 16, (x + v * width) * 16 + sub) | Bits(16, 16, (y + v * height) * 16)});
        }
      }
      const std::string name = "texture " + std::to_string(n) + " wide, wrap " + std::to_string(wrap);
      const u64 drawn = ExpectDrawnAndCountedAsReference(w, name.c_str());
      EXPECT_GT(drawn, 1000u) << name;
    }
  }
}

// Gouraud triangles stored straight into a 32-bit frame: slanted edges start and end the
// rows' spans at every pixel of a block row and across page columns, under scissors cut at
// every offset, with alpha varying along x or not and FBA on and off; and each triangle is
// followed by, or follows, one with the same first vertex and colour gradients over twice the
// box (its edges and colour differences doubled).
TEST_P(GsPipelineDiff, GouraudSpansDrawAsReference) {
  Rng r{0x3c6ef372fe94f82bull};
  FillRandom(r);
  std::vector<Write> w = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
      {gs::TEST_1, 0},
      {gs::XYOFFSET_1, 0},
      {gs::PRMODECONT, 1},
      {gs::PRIM, gs::kTriangle | (1 << 3)},
  };
  for (u32 k = 0; k < 32; ++k) {
    w.push_back({gs::SCISSOR_1, Bits(0, 11, 40 + k % 8) | Bits(16, 11, 200 - k / 4) | Bits(48, 11, 255)});
    w.push_back({gs::FBA_1, k & 1});
    const u32 x0 = (30 + r.Below(40)) * 16 + r.Below(16), y0 = (8 + r.Below(100)) * 16 + r.Below(16);
    const s32 ax = s32(40 + r.Below(60)) * 16 + s32(r.Below(16)), ay = s32(r.Below(60)) * 16 - 480;
    const s32 bx = s32(r.Below(40)) * 16 - 320, by = s32(30 + r.Below(30)) * 16;
    u32 c0[4];
    s32 d1[4], d2[4];
    for (u32 ch = 0; ch < 4; ++ch) {
      const bool flat_alpha = ch == 3 && (k & 4);
      c0[ch] = 64 + r.Below(128);
      d1[ch] = flat_alpha ? 0 : s32(r.Below(64)) - 32;
      d2[ch] = flat_alpha ? 0 : s32(r.Below(64)) - 32;
    }
    for (s32 scale : (k & 2) ? std::vector<s32>{1, 2} : std::vector<s32>{2, 1}) {
      for (u32 v = 0; v < 3; ++v) {
        u64 rgba = 0;
        for (u32 ch = 0; ch < 4; ++ch)
          rgba |= u64(u32(s32(c0[ch]) + scale * (v == 1 ? d1[ch] : v == 2 ? d2[ch] : 0))) << (8 * ch);
        const s32 x = s32(x0) + scale * (v == 1 ? ax : v == 2 ? bx : 0);
        const s32 y = s32(y0) + scale * (v == 1 ? ay : v == 2 ? by : 0);
        w.push_back({gs::RGBAQ, rgba});
        w.push_back({gs::XYZ2, Bits(0, 16, u32(x)) | Bits(16, 16, u32(y))});
      }
    }
  }
  ExpectDrawnAsReferenceEitherLanes(w, 100000u);
}

// Large Gouraud triangles stored straight into a 32-bit frame, their rows' spans stepped from
// row to row: vertices far beyond the scissor, flat top or bottom edges, steep and shallow
// ones, under SCANMSK, into frames 1 to 20 pages wide whose rows of pages run past the end of
// local memory and wrap to its start, with alpha varying along x or not and FBA on and off;
// the AVX2 copy with and without its AVX-512 forms.
TEST_P(GsPipelineDiff, LargeGouraudTrianglesDrawAsReference) {
  Rng r{0x243f6a8885a308d3ull};
  FillRandom(r);
  std::vector<Write> w = {{gs::XYOFFSET_1, 0}, {gs::PRMODECONT, 1}, {gs::PRIM, gs::kTriangle | (1 << 3)}};
  constexpr u32 kPages[] = {0, 60, 500, 508}, kWidths[] = {1, 4, 10, 20};
  for (u32 k = 0; k < 48; ++k) {
    if (k % 4 == 0) {
      w.push_back({gs::FRAME_1, Bits(0, 9, r.Pick(kPages)) | Bits(16, 6, r.Pick(kWidths)) | Bits(24, 6, gs::PSMCT32)});
      // No depth test, or one that always passes and writes nothing.
      w.push_back({gs::TEST_1, Bits(16, 1, r.Chance(50)) | Bits(17, 2, 1)});
      w.push_back({gs::ZBUF_1, Bits(0, 9, 120) | Bits(32, 1, 1)});
      w.push_back({gs::SCANMSK, r.Chance(50) ? 0 : 2 + r.Below(2)});
      const u32 sx0 = r.Below(100), sy0 = r.Below(100);
      w.push_back({gs::SCISSOR_1, Bits(0, 11, sx0) | Bits(16, 11, sx0 + 100 + r.Below(1200)) | Bits(32, 11, sy0) |
                                      Bits(48, 11, sy0 + 50 + r.Below(300))});
    }
    w.push_back({gs::FBA_1, r.Below(2)});
    const s32 cx = 200 + s32(r.Below(600)), cy = 100 + s32(r.Below(200));
    const s32 radius = r.Chance(70) ? 20 + s32(r.Below(300)) : 300 + s32(r.Below(1700));
    s32 xs[3], ys[3];
    for (u32 v = 0; v < 3; ++v) {
      xs[v] = std::clamp(cx * 16 + s32(r.Below(2 * radius * 16)) - radius * 16, 0, 0xffff);
      ys[v] = std::clamp(cy * 16 + s32(r.Below(2 * radius * 16)) - radius * 16, 0, 0xffff);
    }
    if (r.Chance(30)) ys[1] = ys[0];           // a flat edge
    else if (r.Chance(20)) xs[2] = xs[1];      // an upright one
    const u32 alpha = r.Next() & 0xff;
    for (u32 v = 0; v < 3; ++v) {
      const u32 rgb = r.Next() & 0xffffff;
      w.push_back({gs::RGBAQ, rgb | (k & 2 ? u64(r.Next() & 0xff) : u64(alpha)) << 24});
      w.push_back({gs::XYZ2, Bits(0, 16, u32(xs[v])) | Bits(16, 16, u32(ys[v]))});
    }
  }
  ExpectDrawnAsReferenceEitherLanes(w, 200000u);
}

// Large Gouraud triangles stored straight into a 32-bit frame whose edges run through pixel
// centres at whole steps (an edge's value is zero on every few rows, where a span gains or
// loses that pixel), and whose flat edges lie on a row of pixel centres: one vertex up to
// 4095 pixels away, window coordinates negative as well as positive (XYOFFSET in the middle
// of the range or at its end), rows thousands of rows from the first vertex.
TEST_P(GsPipelineDiff, GouraudEdgesThroughPixelCentresDrawAsReference) {
  Rng r{0x452821e638d01377ull};
  FillRandom(r);
  std::vector<Write> w = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
      {gs::TEST_1, 0},
      {gs::SCISSOR_1, Bits(0, 11, 3) | Bits(16, 11, 250) | Bits(32, 11, 2) | Bits(48, 11, 120)},
      {gs::PRMODECONT, 1},
      {gs::PRIM, gs::kTriangle | (1 << 3)},
  };
  constexpr u32 kOffsets[] = {0, 0x8000, 0xffff - 255 * 16};
  for (u32 k = 0; k < 96; ++k) {
    const u32 ofx = r.Pick(kOffsets), ofy = r.Pick(kOffsets);
    w.push_back({gs::XYOFFSET_1, Bits(0, 16, ofx) | Bits(32, 16, ofy)});
    // Pixel centres in window coordinates: one inside the scissor, the others a whole number
    // of small steps (sx, sy) away from it, so that each edge meets a pixel centre every
    // sy rows; a flat edge on the third of them now and then.
    const s32 cx = 20 + s32(r.Below(210)), cy = 10 + s32(r.Below(100));
    s32 xs[3] = {cx, 0, 0}, ys[3] = {cy, 0, 0};
    for (u32 v = 1; v < 3; ++v) {
      const s32 sx = s32(r.Below(9)) - 4, sy = s32(r.Below(5)) - 2;
      const s32 n = r.Chance(30) ? 1 + s32(r.Below(1000)) : 1 + s32(r.Below(60));
      xs[v] = xs[v - 1] + sx * n + (v == 2 ? s32(r.Below(3)) - 1 : 0);
      ys[v] = ys[v - 1] + sy * n + (v == 2 ? s32(r.Below(3)) - 1 : 0);
    }
    if (r.Chance(25)) ys[2] = ys[r.Below(2)];  // a flat edge on a row of pixel centres
    for (u32 v = 0; v < 3; ++v) {
      // Kept inside the coordinate range: the window position moved by whole pixels.
      const s64 x = std::clamp<s64>(s64(ofx) + s64(xs[v]) * 16, 0, 0xfff0);
      const s64 y = std::clamp<s64>(s64(ofy) + s64(ys[v]) * 16, 0, 0xfff0);
      w.push_back({gs::RGBAQ, r.Next()});
      w.push_back({gs::XYZ2, Bits(0, 16, u32(x)) | Bits(16, 16, u32(y))});
    }
  }
  ExpectDrawnAsReferenceEitherLanes(w, 20000u);
}

// Spans stored straight into the last column of local memory (the frame's last page, its
// last block, its odd line), starting and ending at every pixel of the line: flat and
// Gouraud triangles with edges slanted across it, and UV sprites copying their texels.
TEST_P(GsPipelineDiff, DirectSpansAtTheEndOfLocalMemoryDrawAsReference) {
  Rng r{0x9b05688c2b3e6c1full};
  FillRandom(r);
  std::vector<Write> w = {
      {gs::FRAME_1, Bits(0, 9, 511) | Bits(16, 6, 1) | Bits(24, 6, gs::PSMCT32)},
      {gs::TEST_1, 0},
      {gs::SCISSOR_1, Bits(16, 11, 63) | Bits(48, 11, 31)},
      {gs::XYOFFSET_1, 0},
      {gs::PRMODECONT, 1},
  };
  for (u32 k = 0; k < 64; ++k) {
    w.push_back({gs::PRIM, gs::kTriangle | (k & 1) << 3});  // flat, then Gouraud
    // A wedge whose row 31 runs from about 56 + k / 8 to 56 + k % 8.
    const u32 x0 = (56 + k / 8) * 16 + r.Below(16), x1 = (56 + k % 8) * 16 + r.Below(16);
    const u32 xs[3] = {x0, std::max(x0, x1) + 16, x1}, ys[3] = {24 * 16, 24 * 16, 32 * 16 - 1 - r.Below(8)};
    for (u32 v = 0; v < 3; ++v) {
      w.push_back({gs::RGBAQ, r.Next()});
      w.push_back({gs::XYZ2, Bits(0, 16, xs[v]) | Bits(16, 16, ys[v])});
    }
  }
  // Compared before the sprites below draw over the same pixels; the AVX2 copy with and
  // without its AVX-512 lines.
  ExpectDrawnAsReferenceEitherLanes(w, 500u);
  w.clear();
  // A 64x64 PSMCT32 texture at page 0, decal, sampled at a fixed level of detail, nearest.
  w.push_back({gs::TEX0_1, Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) | Bits(30, 4, 6) | Bits(35, 2, 1)});
  w.push_back({gs::TEX1_1, 1});
  for (u32 k = 0; k < 64; ++k) {
    w.push_back({gs::PRIM, gs::kSprite | 1 << 4 | 1 << 8});  // textured by UV
    // Rows 24 to 31, pixels 56 + k / 8 to 56 + k % 8 (or the other way round).
    const u32 x0 = 56 + k / 8, x1 = 57 + k % 8;
    for (u32 v = 0; v < 2; ++v) {
      w.push_back({gs::UV, Bits(0, 14, (v ? x1 : x0) * 16) | Bits(16, 14, (v ? 32 : 24) * 16)});
      w.push_back({gs::XYZ2, Bits(0, 16, (v ? x1 : x0) * 16) | Bits(16, 16, (v ? 32 : 24) * 16)});
    }
  }
  ExpectDrawnAsReference(w, 500u);
}

// The depth test may run before a pixel is coloured only while nothing else the primitive
// writes can change that pixel's Z: Gouraud triangles and sprites over one another, with
// their Z buffer on the frame's own pages (each pixel's Z word is another pixel's frame word)
// or folded onto itself by a buffer one page wide, draw exactly as the reference draws them.
TEST_P(GsPipelineDiff, DepthBufferSharingPagesDrawsAsReference) {
  struct Case {
    const char* name;
    u32 fbp, zbp, fbw, zpsm;
  };
  const Case cases[] = {
      {"Z32 on the frame's pages", 0, 0, 4, gs::PSMZ32},
      {"Z16 on the frame's pages", 0, 0, 4, gs::PSMZ16},
      {"Z24 one page wide", 40, 80, 1, gs::PSMZ24},
      {"Z32 one page wide on the frame", 40, 40, 1, gs::PSMZ32},
      {"separate Z24", 0, 60, 4, gs::PSMZ24},
  };
  Rng r{0x2545f4914f6cdd1dull};
  for (const Case& k : cases) {
    FillRandom(r);
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(0, 9, k.fbp) | Bits(16, 6, k.fbw) | Bits(24, 6, gs::PSMCT32)},
        {gs::ZBUF_1, Bits(0, 9, k.zbp) | Bits(24, 4, k.zpsm & 15)},
        {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal)},
        {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
        {gs::PRIM, gs::kTriangle | (1 << 3)},
    };
    for (u32 t = 0; t < 32; ++t) {
      if (t == 24) w.push_back({gs::PRIM, gs::kSprite});
      u32 cx = 16 + r.Below(224), cy = 16 + r.Below(224), radius = 8 + r.Below(120);
      u32 z = r.Next() >> (r.Below(2) * 16);
      for (u32 v = 0; v < (t < 24 ? 3u : 2u); ++v) {
        w.push_back({gs::RGBAQ, r.Next()});
        u32 x = (cx + r.Below(2 * radius) - radius) & 0x3ff, y = (cy + r.Below(2 * radius) - radius) & 0x3ff;
        w.push_back({gs::XYZ2, Bits(0, 16, x * 16 + r.Below(16)) | Bits(16, 16, y * 16 + r.Below(16)) | Bits(32, 32, z)});
      }
    }
    u64 drawn = 0;
    EXPECT_TRUE(SameAsReference(w, &drawn)) << k.name;
    EXPECT_GT(drawn, 1000u) << k.name;
  }
}

// The pages a primitive writes are found from its box: small triangles and sprites inside one
// page of the frame and of the Z buffer, across a page edge in x, in y or both, large sprites
// over more pages than are listed one by one (3 by 3 and 5 by 2), zero-area triangles and
// triangles outside the scissor or cut by it, with frame and Z pages of one size or of two,
// the Z buffer on the frame's own pages, not written, buffers one page wide (whose next
// column of pages is their next row: a box across a corner folds its pages together), and
// buffers wrapping past the end of local memory; textured primitives (whose texture lies on frame pages now and then, which the
// pipeline must leave to the reference) alternate with untextured ones drawing into the
// texture's pages, which the next textured primitive must see.
TEST_P(GsPipelineDiff, PrimitivesOnPageEdgesDrawAsReference) {
  struct Case {
    const char* name;
    u32 fpsm, zpsm, fbp, zbp, fbw;
    bool zmsk;
  };
  const Case cases[] = {
      {"32-bit frame, Z24 apart", gs::PSMCT32, gs::PSMZ24, 0, 60, 4, false},
      {"32-bit frame, Z16 pages of another size", gs::PSMCT32, gs::PSMZ16, 0, 60, 4, false},
      {"16-bit frame, Z16 apart", gs::PSMCT16, gs::PSMZ16, 0, 60, 4, false},
      {"16-bit frame, Z16 on the frame's pages", gs::PSMCT16, gs::PSMZ16, 20, 20, 4, false},
      {"16-bit frame, Z32 on the frame's pages", gs::PSMCT16, gs::PSMZ32, 20, 20, 4, false},
      {"32-bit frame, Z32 on the frame's pages", gs::PSMCT32, gs::PSMZ32, 20, 20, 4, false},
      {"32-bit frame, Z24 not written", gs::PSMCT32, gs::PSMZ24, 0, 60, 4, true},
      {"32-bit frame one page wide", gs::PSMCT32, gs::PSMZ24, 0, 60, 1, false},
      {"16-bit frame one page wide", gs::PSMCT16, gs::PSMZ16, 0, 60, 1, false},
      {"buffers wrapping past the end of memory", gs::PSMCT32, gs::PSMZ24, 500, 490, 4, false},
  };
  Rng r{0x1f83d9abfb41bd6bull};
  for (const Case& k : cases) {
   // The texture, as wide as the buffers: apart from them, or on the frame's or the Z buffer's
   // second and third rows of pages.
   for (const u32 tex_page : {240u, k.fbp + k.fbw, k.zbp + k.fbw}) {
    SCOPED_TRACE(k.name);
    SCOPED_TRACE(tex_page);
    FillRandom(r);
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(0, 9, k.fbp) | Bits(16, 6, k.fbw) | Bits(24, 6, k.fpsm)},
        {gs::ZBUF_1, Bits(0, 9, k.zbp) | Bits(24, 4, k.zpsm & 15) | Bits(32, 1, k.zmsk)},
        {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal)},
        {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},  // (Cs - Cd) As + Cd
        {gs::TEX0_1, Bits(0, 14, tex_page * 32) | Bits(14, 6, k.fbw) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 8) |
                         Bits(30, 4, 6) | Bits(34, 1, 1)},
        {gs::TEX1_1, Bits(5, 1, 1) | Bits(6, 3, 1)},
        {gs::SCISSOR_1, Bits(0, 11, 2) | Bits(16, 11, 253) | Bits(32, 11, 2) | Bits(48, 11, 189)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
    };
    for (u32 i = 0; i < 300; ++i) {
      const bool textured = r.Chance(50), blended = r.Chance(50);
      // Shapes: 0-5 small triangles, 6 a small sprite, 7 a sprite over many pages, 8 a
      // zero-area triangle, 9 a triangle outside the scissor.
      const u32 shape = r.Below(10);
      const bool sprite = shape == 6 || shape == 7;
      w.push_back({gs::PRIM, (sprite ? gs::kSprite : gs::kTriangle) | (1 << 3) | (textured ? 1 << 4 : 0) |
                                 (blended ? 1 << 6 : 0) | (1 << 8)});
      // Around a corner of 64 x 32 pages (64 x 64 ones have a corner at every other one),
      // anywhere, or on the scissor's first column.
      u32 cx = 64 * (1 + r.Below(3)) + r.Below(9) - 4, cy = 32 * (1 + r.Below(5)) + r.Below(9) - 4;
      if (r.Chance(30)) cx = 16 + r.Below(240), cy = 16 + r.Below(176);
      if (r.Chance(5)) cx = 2 + r.Below(3);
      if (shape == 9) cx = 264 + r.Below(64);
      const u32 z = r.Next() >> 8;
      u32 xs[3], ys[3];  // 12.4
      for (u32 v = 0; v < (sprite ? 2u : 3u); ++v) {
        u32& x = xs[v];
        u32& y = ys[v];
        x = cx * 16 + r.Below(5 * 16) - 2 * 16, y = cy * 16 + r.Below(5 * 16) - 2 * 16;
        if (shape == 7) x = (v ? 8 + 64 * (3 + r.Below(2)) : 8) * 16, y = (v ? 8 + 32 * (2 + r.Below(3)) : 8) * 16;
        if (shape == 8 && v == 2) {  // on vertex 0, or on the line through vertices 0 and 1
          const bool same = r.Chance(50);
          x = same ? xs[0] : 2 * xs[1] - xs[0];
          y = same ? ys[0] : 2 * ys[1] - ys[0];
        }
        w.push_back({gs::RGBAQ, r.Next()});
        w.push_back({gs::UV, Bits(0, 14, r.Below(256 * 16)) | Bits(16, 14, r.Below(64 * 16))});
        w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, z)});
      }
      // A triangle across the edge of two rows of pages, untextured, then 96 rows lower,
      // textured, sampling at 1:1 the texels a 32-bit texture holds at the first one's pixels
      // when it lies on the frame's second and third rows of pages (32 rows down): it shows
      // what was just written there.
      if (r.Chance(20)) {
        const u32 tx = 8 + r.Below(240), ty = 32 * (1 + r.Below(3)) + r.Below(5) - 2;
        for (u32 v = 0; v < 3; ++v) xs[v] = tx * 16 + r.Below(13 * 16) - 6 * 16, ys[v] = ty * 16 + r.Below(13 * 16) - 6 * 16;
        w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZAlways)});
        for (u32 pass = 0; pass < 2; ++pass) {
          w.push_back({gs::PRIM, gs::kTriangle | (pass ? 1 << 4 : 0) | (1 << 8)});
          for (u32 v = 0; v < 3; ++v) {
            w.push_back({gs::RGBAQ, 0x80808080u});
            w.push_back({gs::UV, Bits(0, 14, xs[v]) | Bits(16, 14, ys[v] - 32 * 16)});
            w.push_back({gs::XYZ2, Bits(0, 16, xs[v]) | Bits(16, 16, ys[v] + pass * 96 * 16) | Bits(32, 32, z + 1)});
          }
        }
        w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal)});
      }
    }
    u64 drawn = 0;
    EXPECT_TRUE(SameAsReference(w, &drawn));
    EXPECT_GT(drawn, 100u);  // a Z buffer on the frame's pages fails most depth tests
   }
  }
}

// Triangles at the ends of the 12.4 coordinate range: XYOFFSET 0, 0x7fff or 0xffff with
// vertices at 0 or 0xffff, so window coordinates run from -65535 to 65535 (edge values at
// (0, 0) beyond 2^32), one vertex at or near a scissor window at column and row 0, at 2040 to
// 2047, a single pixel at either end, or an empty window (first column past the last); the
// other vertices far off, near, on the same column or row as another (ties of x and y, edges
// of every direction for the top-left rule), on it or on the line through two (no area), in
// either winding.
TEST_P(GsPipelineDiff, TrianglesAtTheEndsOfTheCoordinateRangeDrawAsReference) {
  struct Window {
    u32 ofx, ofy;  // XYOFFSET in 12.4
    u32 x0, x1, y0, y1;
  };
  static constexpr Window kWindows[] = {
      {0, 0, 0, 7, 0, 7},                     {0xffff, 0xffff, 0, 7, 0, 7}, {0, 0xffff, 0, 7, 0, 7},
      {0, 0, 2040, 2047, 2040, 2047},         {0x7fff, 0x7fff, 2040, 2047, 2040, 2047},
      {0, 0, 0, 0, 0, 0},                     {0, 0, 2047, 2047, 2047, 2047},
      {0x7fff, 0, 2047, 2047, 0, 0},          {0, 0, 5, 4, 0, 7},
  };
  RunNarrowedBatches(0x510e527fade682d1ull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    if (r.Chance(60)) GroupWriterState(r, &w);
    const Window& k = kWindows[r.Below(std::size(kWindows))];
    w.push_back({gs::XYOFFSET_1, Bits(0, 16, k.ofx) | Bits(32, 16, k.ofy)});
    w.push_back({gs::SCISSOR_1, Bits(0, 11, k.x0) | Bits(16, 11, k.x1) | Bits(32, 11, k.y0) | Bits(48, 11, k.y1)});
    const bool uv = r.Chance(50);
    w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(75)) | Bits(4, 1, r.Chance(50)) |
                               Bits(6, 1, r.Chance(50)) | Bits(8, 1, uv)});
    const auto clamp = [](s64 v) { return u32(std::clamp<s64>(v, 0, 0xffff)); };
    // Within two pixels of the window's columns lo to hi, in 12.4 at XYOFFSET `of`.
    const auto near = [&](u32 lo, u32 hi, u32 of) {
      const s64 px = s64(lo) + s64(r.Below((hi >= lo ? hi - lo : 0) + 5)) - 2;
      return clamp(s64(of) + px * 16 + r.Pick({0u, 8u, r.Below(16)}));
    };
    u32 x[3], y[3];
    const u32 anchor = r.Below(3);
    x[anchor] = near(k.x0, k.x1, k.ofx);
    y[anchor] = near(k.y0, k.y1, k.ofy);
    for (u32 i = 1; i < 3; ++i) {
      const u32 v = (anchor + i) % 3, prev = (anchor + i - 1) % 3;
      const u32 far_x = r.Pick({0u, 0xffffu}), far_y = r.Pick({0u, 0xffffu});
      const u32 near_x = clamp(s64(x[prev]) + s64(r.Below(97)) - 48), near_y = clamp(s64(y[prev]) + s64(r.Below(97)) - 48);
      switch (r.Below(6)) {
        case 0: x[v] = far_x, y[v] = far_y; break;
        case 1: x[v] = near_x, y[v] = near_y; break;
        case 2: x[v] = x[prev], y[v] = r.Chance(50) ? far_y : near_y; break;  // an edge along a column
        case 3: x[v] = r.Chance(50) ? far_x : near_x, y[v] = y[prev]; break;  // along a row
        case 4: x[v] = r.Chance(50) ? far_x : near_x, y[v] = r.Chance(50) ? far_y : near_y; break;
        default:  // on the previous vertex, or on the line through the two before (when within range)
          if (i == 2 && r.Chance(70)) {
            x[v] = clamp(2 * s64(x[prev]) - x[anchor]);
            y[v] = clamp(2 * s64(y[prev]) - y[anchor]);
          } else {
            x[v] = x[prev], y[v] = y[prev];
          }
          break;
      }
    }
    for (u32 v = 0; v < 3; ++v) PackedTriangleVertex(r, uv, x[v], y[v], &w);
  }, 500);
}

// Primitives inside one page of the frame whose Z buffer lies on that same page, under states
// not written four pixels at a time (16- and 24-bit frames, a blend other than the common one):
// each pixel's frame write lands on another pixel's Z word, so the depth test must not run
// ahead of the writes; a Z buffer on the next page, the pages apart, draws with it. Primitives
// over two by two pages whose Z buffer starts a page or a row of pages before the frame have
// the Z words of their right or lower pages on the frame words of their left or upper ones.
TEST_P(GsPipelineDiff, PrimitivesInOnePageOfASharedDepthBufferDrawAsReference) {
  struct Case {
    const char* name;
    u32 fpsm, zpsm;
    s32 zpage;  // the Z buffer's base page, the frame's at 0
    u32 page_w, page_h;
    u64 alpha;
    u32 span = 1;  // the primitives lie within span by span pages
  };
  const u64 common = Bits(2, 2, 1) | Bits(6, 2, 1);                          // (Cs - Cd) As + Cd
  const u64 additive = Bits(2, 2, 2) | Bits(4, 2, 2) | Bits(6, 2, 1) | Bits(32, 8, 0x60);  // Cs FIX + Cd
  const Case cases[] = {
      {"16-bit frame, Z16", gs::PSMCT16, gs::PSMZ16, 0, 64, 64, common},
      {"16-bit frame, Z16S", gs::PSMCT16S, gs::PSMZ16S, 0, 64, 64, common},
      {"24-bit frame, Z24", gs::PSMCT24, gs::PSMZ24, 0, 64, 32, common},
      {"32-bit frame, Z32, additive blend", gs::PSMCT32, gs::PSMZ32, 0, 64, 32, additive},
      {"32-bit frame, Z24 on the next page", gs::PSMCT32, gs::PSMZ24, 1, 64, 32, additive},
      {"32-bit frame, Z32 a page before, two by two pages", gs::PSMCT32, gs::PSMZ32, -1, 64, 32, additive, 2},
      {"32-bit frame, Z32 a row of pages before, two by two pages", gs::PSMCT32, gs::PSMZ32, -4, 64, 32, additive, 2},
      {"16-bit frame, Z16 a page before, two by two pages", gs::PSMCT16, gs::PSMZ16, -1, 64, 64, common, 2},
  };
  Rng r{0x9b05688c2b3e6c1full};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FillRandom(r);
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(0, 9, 40) | Bits(16, 6, 4) | Bits(24, 6, k.fpsm)},
        {gs::ZBUF_1, Bits(0, 9, u32(40 + k.zpage)) | Bits(24, 4, k.zpsm & 15)},
        {gs::ALPHA_1, k.alpha},
        {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
    };
    for (u32 i = 0; i < 200; ++i) {
      w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, r.Chance(50) ? gs::kZGequal : gs::kZGreater)});
      const bool sprite = r.Chance(20);
      w.push_back({gs::PRIM, (sprite ? gs::kSprite : gs::kTriangle) | (1 << 3) | Bits(6, 1, r.Chance(70))});
      // Inside pages (px, py) to (px + span - 1, py + span - 1) of the frame's first two rows
      // of pages.
      const u32 px = r.Below(5 - k.span) & ~(k.span - 1), py = r.Below(3 - k.span);
      const u32 w16 = k.span * k.page_w * 16 - 15, h16 = k.span * k.page_h * 16 - 15;
      const u32 z = r.Next() >> (r.Below(2) * 16);
      for (u32 v = 0; v < (sprite ? 2u : 3u); ++v) {
        w.push_back({gs::RGBAQ, r.Next()});
        const u32 x = (px * k.page_w) * 16 + r.Below(w16), y = (py * k.page_h) * 16 + r.Below(h16);
        w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, z + v * r.Below(4096))});
      }
    }
    u64 drawn = 0;
    EXPECT_TRUE(SameAsReference(w, &drawn));
    EXPECT_GT(drawn, 1000u);
  }
}

// Textured primitives over two by two pages whose texture is one of the pages they write, its
// frame page or its Z page at each place of the two by two but the first: the texels a pixel
// reads were written by the primitive's earlier pixels, as the reference reads them.
TEST_P(GsPipelineDiff, PrimitivesOverTwoByTwoPagesWritingTheirTextureDrawAsReference) {
  constexpr u32 kFrame = 40, kZ = 200;  // base pages of the frame and Z buffer, 4 pages wide
  struct Case {
    const char* name;
    u32 tex_page;  // the box is pages (1, 0) to (2, 1) of the buffers
  };
  const Case cases[] = {
      {"Z page right", kZ + 2}, {"Z page below", kZ + 5}, {"Z page right below", kZ + 6}, {"frame page right below", kFrame + 6},
  };
  Rng r{0x1f83d9abfb41bd6bull};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FillRandom(r);
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(0, 9, kFrame) | Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
        {gs::ZBUF_1, Bits(0, 9, kZ) | Bits(24, 4, gs::PSMZ32 & 15)},
        {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, 1)},  // depth test ALWAYS, Z written
        // The 64x32 PSMCT32 texture on the page, decal, nearest, repeated.
        {gs::TEX0_1, Bits(0, 14, k.tex_page * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) |
                         Bits(30, 4, 5) | Bits(34, 1, 1) | Bits(35, 2, 1)},
        {gs::TEX1_1, 0},
        {gs::CLAMP_1, 0},
        {gs::ALPHA_1, 0},
        {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 127)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
    };
    for (u32 i = 0; i < 100; ++i) {
      const bool sprite = r.Chance(30);
      w.push_back({gs::PRIM, (sprite ? gs::kSprite : gs::kTriangle) | (1 << 4) | (1 << 8)});
      for (u32 v = 0; v < (sprite ? 2u : 3u); ++v) {
        w.push_back({gs::UV, Bits(0, 14, r.Below(64 * 16)) | Bits(16, 14, r.Below(32 * 16))});
        const u32 x = 64 * 16 + r.Below(128 * 16 - 15), y = r.Below(64 * 16 - 15);
        w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, r.Next())});
      }
    }
    ExpectDrawnAsReference(w, 10000);
  }
}

// Primitives drawn under one state share its decoded form: a single register the pipeline
// reads, written between two sprites drawn over one another, changes the second as it
// changes the reference's.
TEST_P(GsPipelineDiff, RegisterWrittenBetweenPrimitivesReachesTheNext) {
  const std::vector<Write> base = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT16)},
      {gs::ZBUF_1, Bits(0, 9, 60) | Bits(24, 4, gs::PSMZ24 & 15)},
      {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal)},
      {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},
      {gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT16) | Bits(26, 4, 6) | Bits(30, 4, 6)},
      {gs::TEX1_1, 0},
      {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
      {gs::XYOFFSET_1, 0},
      {gs::FOGCOL, 0x204060},
      {gs::TEXA, 0x80},
      {gs::DIMX, 0x1357026413570264ull},
      {gs::PRMODECONT, 1},
      {gs::PRIM, gs::kSprite | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 8)},
  };
  const Write changes[] = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT16) | Bits(32, 32, 0x00ff)},
      {gs::ZBUF_1, Bits(0, 9, 60) | Bits(24, 4, gs::PSMZ24 & 15) | Bits(32, 1, 1)},
      {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZAlways)},
      {gs::ALPHA_1, Bits(0, 2, 1) | Bits(2, 2, 0) | Bits(4, 2, 2) | Bits(6, 2, 2) | Bits(32, 8, 0x30)},
      {gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT16) | Bits(26, 4, 6) | Bits(30, 4, 6) |
                       Bits(35, 2, 1)},
      {gs::TEX1_1, Bits(5, 1, 1) | Bits(6, 3, 1)},
      {gs::CLAMP_1, Bits(0, 2, 1) | Bits(2, 2, 1)},
      {gs::TEXA, 0x10 | (u64{0x7f} << 32) | (1 << 15)},
      {gs::FOGCOL, 0xc0a080},
      {gs::DIMX, 0x3333333333333333ull},
      {gs::SCISSOR_1, Bits(16, 11, 20) | Bits(48, 11, 255)},
      {gs::PABE, 1},
      {gs::COLCLAMP, 1},
      {gs::FBA_1, 1},
      {gs::DTHE, 1},
      {gs::SCANMSK, 2},
      {gs::PRMODECONT, 0},
  };
  Rng r{0x51ed2701a3b4c5d6ull};
  for (const Write& change : changes) {
    FillRandom(r);
    std::vector<Write> w = base;
    for (u32 sprite = 0; sprite < 2; ++sprite) {
      if (sprite == 1) w.push_back(change);
      const u32 z = 0x800000 + sprite * 0x1000;
      for (u32 v = 0; v < 2; ++v) {
        w.push_back({gs::RGBAQ, r.Next()});
        w.push_back({gs::UV, Bits(0, 14, 16 + v * 512) | Bits(16, 14, 32 + v * 512)});
        w.push_back({gs::XYZF2, Bits(0, 16, (8 + v * 40) * 16) | Bits(16, 16, (8 + v * 40) * 16) | Bits(32, 24, z) |
                                    Bits(56, 8, 0x60 + v)});
      }
    }
    u64 drawn = 0;
    EXPECT_TRUE(SameAsReference(w, &drawn)) << "register " << change.reg;
    EXPECT_GT(drawn, 500u) << "register " << change.reg;
  }
}

// A texture drawn by a sprite, then by a second sprite of the same state after a CLUT load
// through the other context's TEX0 or TEX2 changed the entries its texels look up: the second
// reads the new entries, as the reference's. Every format whose texels go through the CLUT (8-
// and 4-bit indices, their high-bit forms, and the reserved modes, whose whole words index
// it), CLUTs of 32 and 16 bits, stored as 16 x 16 or as a row at TEXCLUT's place.
TEST_P(GsPipelineDiff, ClutLoadsBetweenPrimitivesOfOneStateReachTheNext) {
  constexpr u32 kPsms[] = {gs::PSMT8, gs::PSMT4, gs::PSMT8H, gs::PSMT4HL, gs::PSMT4HH, 0x03, 0x0b, 0x3f};
  constexpr u32 kCbp[] = {20 * 32, 21 * 32};
  Rng r{0x3c6ef372fe94f82bull};
  for (const u32 psm : kPsms)
    for (const u32 cpsm : {gs::PSMCT32, gs::PSMCT16})
      for (const u32 csm : {0u, 1u})
        for (const u32 loader : {gs::TEX0_2, gs::TEX2_2}) {
          SCOPED_TRACE(testing::Message() << "psm " << psm << " cpsm " << cpsm << " csm " << csm << " loader " << loader);
          FillRandom(r);
          const u32 csa = r.Below(32);
          const u64 clut = Bits(51, 4, cpsm) | Bits(55, 1, csm) | Bits(56, 5, csa) | Bits(61, 3, 1);
          std::vector<Write> w = {
              {gs::FRAME_1, Bits(16, 6, 1) | Bits(24, 6, gs::PSMCT32)},
              {gs::SCISSOR_1, Bits(16, 11, 63) | Bits(48, 11, 31)},
              {gs::XYOFFSET_1, 0},
              {gs::TEXCLUT, Bits(0, 6, 2) | Bits(6, 6, r.Below(4)) | Bits(12, 10, r.Below(64))},
              {gs::TEXA, Bits(0, 8, r.Next()) | Bits(32, 8, r.Next())},
              // The texture, 8 x 8 texels stored as they are (DECAL), with its CLUT loaded.
              {gs::TEX0_1, Bits(0, 14, 10 * 32) | Bits(14, 6, 1) | Bits(20, 6, psm) | Bits(26, 4, 3) | Bits(30, 4, 3) |
                               Bits(34, 1, 1) | Bits(35, 2, 1) | Bits(37, 14, kCbp[0]) | clut},
              {gs::TEX0_2, Bits(20, 6, gs::PSMT8) | Bits(37, 14, kCbp[0]) | clut},
              {gs::PRIM, gs::kSprite | Bits(4, 1, 1) | Bits(8, 1, 1)},
          };
          for (u32 sprite = 0; sprite < 2; ++sprite) {
            if (sprite == 1) {  // the other CLUT, loaded by context 2's register
              const u64 tex0 = Bits(20, 6, gs::PSMT8) | Bits(37, 14, kCbp[1]) | clut;
              w.push_back({loader, tex0});
            }
            for (u32 v = 0; v < 2; ++v) {
              w.push_back({gs::UV, Bits(0, 14, v * 128) | Bits(16, 14, v * 128)});
              w.push_back({gs::XYZ2, Bits(0, 16, (sprite * 16 + v * 8) * 16) | Bits(16, 16, v * 8 * 16)});
            }
          }
          ExpectDrawnAsReference(w, 127);
        }
}

// A GS reset, through CSR or whole, between two primitives returns every register to
// power-on: the second primitive, written with nothing but PRIM and its vertices, draws under
// the reset state (a 32-bit frame at page 0 and a one-pixel scissor), not under the first one's.
TEST_P(GsPipelineDiff, ResetBetweenPrimitivesReachesTheNext) {
  const Write resets[] = {{kCsrWrite, u64{1} << 9}, {kGsReset, 0}};
  Rng r{0x6a09e667f3bcc908ull};
  for (const Write& reset : resets) {
    SCOPED_TRACE(reset.reg == kCsrWrite ? "CSR reset" : "GS reset");
    FillRandom(r);
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT16)},
        {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
        {gs::XYOFFSET_1, 0},
        {gs::PRIM, gs::kSprite},
    };
    for (u32 sprite = 0; sprite < 2; ++sprite) {
      if (sprite == 1) {
        w.push_back(reset);
        w.push_back({gs::PRIM, gs::kSprite});
      }
      w.push_back({gs::RGBAQ, 0x80102030u + sprite});
      w.push_back({gs::XYZ2, 0});
      w.push_back({gs::XYZ2, Bits(0, 16, 40 * 16) | Bits(16, 16, 40 * 16)});
    }
    u64 drawn = 0;
    EXPECT_TRUE(SameAsReference(w, &drawn));
    EXPECT_EQ(drawn, 40u * 40u + 1u);  // the first sprite whole, one pixel of the second
    EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, 0, 1, 0, 0), 0x80102031u);
  }
}

// Triangles of one run whose drawing choices (FST, TME, whether Q is read, whether Z is
// written) change between them: by PRIM alone (no other register written, the decoded state's
// serial kept), under PRMODECONT 1 and 0, by PRMODE, ZBUF, TEST or TEX1, or where nothing but
// the pipeline copy, the AVX2 copy's lanes or the reference rasteriser is switched between two
// triangles of one decoded state; each draws under the present choices, through register writes
// and the GIF alike.
TEST_P(GsPipelineDiff, TrianglesAfterSwitchesBetweenThemDrawAsReference) {
  enum Event { kNone, kPrim, kPrmodecont, kPrmode, kZbuf, kTest, kTex1, kCopy, kLanes, kReference, kEvents };
  const bool two = gs::detail::Avx2PipelineChosen();
  Rng r{0xa54ff53a510e527full};
  FillRandom(r);
  for (u32 batch = 0; batch < 24; ++batch) {
    const bool z24 = r.Chance(50);
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
        {gs::ZBUF_1, Bits(0, 9, 60) | Bits(24, 4, z24)},
        {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal)},
        {gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) | Bits(30, 4, 6) |
                         Bits(34, 1, r.Below(2)) | Bits(35, 2, r.Below(4))},
        {gs::TEX1_1, Bits(5, 1, 1) | Bits(6, 3, 1)},  // bilinear
        {gs::CLAMP_1, 0},
        {gs::ALPHA_1, r.Chance(50) ? Bits(2, 2, 1) | Bits(6, 2, 1) : Bits(2, 2, 2) | Bits(6, 2, 2)},
        {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
        {gs::PRMODE, 0},
        {gs::PRIM, gs::kTriangle | (1 << 3) | (1 << 4) | (1 << 8)},
    };
    // Attributes IIP, TME, FGE, ABE and FST: textured UV mostly, STQ or untextured now and then.
    const auto attributes = [&] {
      return Bits(3, 1, r.Chance(70)) | Bits(4, 1, r.Chance(80)) | Bits(5, 1, r.Chance(20)) | Bits(6, 1, r.Chance(50)) |
             Bits(8, 1, r.Chance(70));
    };
    for (u32 i = 0; i < 150; ++i) {
      switch (Event(r.Below(kEvents))) {
        case kNone: break;
        case kPrim: w.push_back({gs::PRIM, gs::kTriangle | attributes()}); break;
        case kPrmodecont: w.push_back({gs::PRMODECONT, r.Below(2)}); break;
        case kPrmode: w.push_back({gs::PRMODE, attributes()}); break;
        case kZbuf: w.push_back({gs::ZBUF_1, Bits(0, 9, 60) | Bits(24, 4, z24) | Bits(32, 1, r.Chance(40))}); break;
        case kTest:
          w.push_back({gs::TEST_1, Bits(16, 1, r.Chance(80)) | Bits(17, 2, r.Pick({gs::kZAlways, gs::kZGequal, gs::kZGreater}))});
          break;
        case kTex1:  // bilinear, nearest, or each pixel's filter by its level of detail (Q read)
          w.push_back({gs::TEX1_1, r.Pick({0x60u, 0u, 0x20u, 0x40u})});
          break;
        case kCopy: if (two) w.push_back({kSwitchCopy, r.Below(2)}); break;
        case kLanes: w.push_back({kSwitchLanes, r.Below(2)}); break;
        case kReference: w.push_back({kSwitchReference, r.Chance(30)}); break;
        default: break;
      }
      // A small triangle mostly (packed and coloured sixteen pixels at a time), now and then
      // a larger one.
      const u32 size = r.Chance(80) ? 4 + r.Below(6) : 8 + r.Below(40);
      const u32 cx = 8 + r.Below(200), cy = 8 + r.Below(200);
      for (u32 v = 0; v < 3; ++v) {
        w.push_back({gs::RGBAQ, r.Next() | (u64{0x3f000000u + r.Below(1u << 24)} << 32)});
        w.push_back({gs::ST, RandomSt(r)});
        w.push_back({gs::UV, Bits(0, 14, r.Below(64 * 16)) | Bits(16, 14, r.Below(64 * 16))});
        const u32 x = (cx + r.Below(size)) * 16 + r.Below(16), y = (cy + r.Below(size)) * 16 + r.Below(16);
        w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, z24 ? r.Next() >> 8 : r.Next())});
      }
    }
    w.push_back({kSwitchCopy, GetParam() == Copy::kSse});
    w.push_back({kSwitchReference, 0});
    w.push_back({kSwitchLanes, 0});
    SCOPED_TRACE(batch);
    ExpectDrawnAsReferenceEitherLanes(w, 400u);
  }
}

// Packed triangles of one run on either side of register writes that change what the pipeline
// decodes once for them: the frame's and the Z buffer's bases, the frame's width, whether Z is
// read and written (tested, not tested, or passed and masked) and the rows SCANMSK draws. Those
// after the writes draw under the new state, with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, PackedTrianglesAcrossStateWritesDrawAsReference) {
  const auto frame = [](u32 fbp, u32 fbw) { return Write{gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, fbw) | Bits(24, 6, gs::PSMCT32)}; };
  const auto zbuf = [](u32 zbp, bool masked) { return Write{gs::ZBUF_1, Bits(0, 9, zbp) | Bits(24, 4, gs::PSMZ24 & 15) | Bits(32, 1, masked)}; };
  const auto test = [](bool zte, u32 ztst) { return Write{gs::TEST_1, Bits(16, 1, zte) | Bits(17, 2, ztst)}; };
  struct Case {
    const char* what;
    std::vector<Write> before, after;
  };
  const Case cases[] = {
      {"odd rows", {{gs::SCANMSK, 0}}, {{gs::SCANMSK, 3}}},
      {"even rows", {{gs::SCANMSK, 3}}, {{gs::SCANMSK, 2}}},
      {"every row", {{gs::SCANMSK, 2}}, {{gs::SCANMSK, 0}}},
      {"Z no longer tested", {test(true, gs::kZGequal)}, {test(false, gs::kZGequal)}},
      {"Z tested", {test(false, gs::kZGequal)}, {test(true, gs::kZGequal)}},
      {"Z passed and masked", {test(true, gs::kZGequal)}, {test(true, gs::kZAlways), zbuf(60, true)}},
      {"Z base", {zbuf(60, false)}, {zbuf(150, false)}},
      {"frame base", {frame(4, 4)}, {frame(100, 4)}},
      {"frame width", {frame(4, 4)}, {frame(4, 8)}},
  };
  Rng r{0x3c6ef372fe94f82bull};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillRandom(r);
    std::vector<Write> w = {
        frame(4, 4),
        zbuf(60, false),
        test(true, gs::kZGequal),
        {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},  // (Cs - Cd) As + Cd: written in groups
        {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
        {gs::XYOFFSET_1, 0},
        {gs::SCANMSK, 0},
        {gs::PRMODECONT, 1},
        {gs::PRIM, gs::kTriangle | (1 << 3) | (1 << 6)},
    };
    w.insert(w.end(), c.before.begin(), c.before.end());
    for (u32 i = 0; i < 120; ++i) {
      if (i == 60) w.insert(w.end(), c.after.begin(), c.after.end());
      // Boxes of up to 12 by 12 pixels; Z mostly in the top quarter of its range, passing.
      const u32 size = 4 + r.Below(9), cx = 8 + r.Below(230), cy = 8 + r.Below(230);
      for (u32 v = 0; v < 3; ++v) {
        w.push_back({gs::RGBAQ, r.Next()});
        const u32 x = (cx + r.Below(size)) * 16 + r.Below(16), y = (cy + r.Below(size)) * 16 + r.Below(16);
        w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, 0xc00000u | r.Below(1u << 22))});
      }
    }
    ExpectDrawnAsReferenceEitherLanes(w, 250u);
  }
}

// Texture coordinates the sampler must saturate: S/Q and T/Q infinite, not a number (0 times
// infinity), far beyond the texture and on texel edges, sampled nearest and bilinear, clamped
// and repeated, on triangles and sprites.
TEST_P(GsPipelineDiff, TextureCoordinatesOutOfRangeDrawAsReference) {
  const f32 kDenormal = 1e-42f, kHuge = 3e38f;
  struct Corner {
    f32 s, t, q;
  };
  const Corner corners[][3] = {
      {{0.0f, 0.5f, kDenormal}, {0.0f, 1.0f, kDenormal}, {0.0f, 0.25f, -kDenormal}},  // NaN and infinities
      {{kHuge, -kHuge, 1.0f}, {-kHuge, kHuge, 1.0f}, {kHuge, kHuge, 0.5f}},           // far outside
      {{1e6f, -1e6f, 1.0f}, {-1e6f, 1e6f, 2.0f}, {2e6f, 3e6f, 1.0f}},                 // around 2^20 texels
      {{0.0f, 0.0f, 0.0f}, {0.25f, 0.75f, 0.0f}, {0.5f, 0.5f, 1.0f}},                 // Q of zero
  };
  Rng r{0x7f4a7c159e3779b9ull};
  FillRandom(r);
  std::vector<Write> w = {
      {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
      {gs::TEST_1, 0},
      {gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)},
      {gs::XYOFFSET_1, 0},
      {gs::PRMODECONT, 1},
  };
  for (u32 filter = 0; filter < 2; ++filter) {
    for (u32 wrap = 0; wrap < 2; ++wrap) {
      w.push_back({gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 5) |
                                   Bits(30, 4, 5) | Bits(34, 1, 1)});
      w.push_back({gs::TEX1_1, Bits(5, 1, filter) | Bits(6, 3, filter)});
      w.push_back({gs::CLAMP_1, Bits(0, 2, wrap) | Bits(2, 2, wrap)});
      for (const auto& tri : corners) {
        for (u32 type : {gs::kTriangle, gs::kSprite}) {
          w.push_back({gs::PRIM, type | (1 << 3) | (1 << 4)});  // Gouraud, textured, STQ
          for (u32 v = 0; v < (type == gs::kSprite ? 2u : 3u); ++v) {
            const Corner& k = tri[type == gs::kSprite ? v + 1 : v];
            w.push_back({gs::RGBAQ, r.Next() | (F32Bits(k.q) << 32)});
            w.push_back({gs::ST, F32Bits(k.s) | (F32Bits(k.t) << 32)});
            const u32 x = (8 + (v == 1 ? 60 : 0)) * 16 + r.Below(16), y = (8 + (v == 2 ? 60 : 0)) * 16 + r.Below(16);
            w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, type == gs::kSprite && v == 1 ? 60 * 16 : y)});
          }
        }
      }
    }
  }
  ExpectDrawnAsReference(w, 10000u);
}

// Triangles of one Z, or of Z rising by 1 from their first vertex (fractional in between), over
// a Z buffer just filled with that Z, one less or one more (each case in its own place, so
// that the Z words written stay to be compared), written four pixels at a time:
// Z32 at 0, 2^31 - 1, 2^31, 2^31 + 1 and 2^32 - 1 (the ends of the unsigned comparison and of
// the conversion from f64), Z24 at the ends of its 24 bits over words whose top byte must be
// kept; GEQUAL and GREATER (ties included), Z written or masked, blended or not, with no alpha
// test, one that fails every pixel under each failure mode (groups whose words all go back as
// they were) or one that fails some; small triangles packed across rows (tested a group at a
// time or depth first), and wide ones written by spans from every pixel of a group. Each case
// drawn with the AVX-512 lanes and again without.
TEST_P(GsPipelineDiff, GroupDepthAtTheEndsOfTheZRangeDrawsAsReference) {
  struct Case {
    u32 zpsm, z;
  };
  static constexpr Case kCases[] = {
      {gs::PSMZ32, 0},           {gs::PSMZ32, 1},          {gs::PSMZ32, 0x7fffffffu}, {gs::PSMZ32, 0x80000000u},
      {gs::PSMZ32, 0x80000001u}, {gs::PSMZ32, 0xfffffffeu}, {gs::PSMZ32, 0xffffffffu}, {gs::PSMZ24, 0},
      {gs::PSMZ24, 0x7fffff},    {gs::PSMZ24, 0x800000},    {gs::PSMZ24, 0xfffffe},    {gs::PSMZ24, 0xffffff},
  };
  // TEST's alpha fields: no test; NEVER under KEEP, FB_ONLY, ZB_ONLY and RGB_ONLY; GEQUAL 0x80.
  const u64 kAlphaTests[] = {0, 1, 1 | Bits(12, 2, 1), 1 | Bits(12, 2, 2), 1 | Bits(12, 2, 3),
                             1 | Bits(1, 3, 5) | Bits(4, 8, 0x80)};
  // Vertices in whole pixels from the case's place: packed boxes of about 6 and 20 pixels and a sliver,
  // then triangles over 32 columns wide, one of them a few rows tall.
  static constexpr s32 kShapes[][6] = {{0, 0, 3, 0, 0, 3},     {8, 0, 14, 2, 9, 6},       {17, 0, 19, 20, 18, 21},
                                       {0, 8, 50, 9, 4, 16},   {1, 22, 60, 23, 2, 25},    {45, 0, 62, 20, 30, 21}};
  Rng r{0xbb67ae8584caa73bull};
  for (const Case& k : kCases) {
    FillRandom(r);
    const u32 zmax = k.zpsm == gs::PSMZ32 ? 0xffffffffu : 0xffffffu;
    std::vector<Write> w = {{gs::FRAME_1, Bits(16, 6, 11) | Bits(24, 6, gs::PSMCT32)},
                            {gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)},
                            {gs::XYOFFSET_1, 0},
                            {gs::PRMODECONT, 1},
                            {gs::SCANMSK, 0},
                            {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)}};  // (Cs - Cd) As + Cd
    u32 place = 0;
    for (const s64 delta : {-1, 0, 1}) {
      const s64 zb = s64(k.z) + delta;
      if (zb < 0 || zb > zmax) continue;
      for (const u32 ztst : {gs::kZGequal, gs::kZGreater}) {
        for (const u64 alpha : kAlphaTests) {
          for (const bool zmsk : {false, true}) {
            // The Z buffer filled with zb under the place's area.
            const u32 px = 20 + place % 8 * 72, py = 20 + place / 8 * 32;
            ++place;
            w.push_back({gs::ZBUF_1, Bits(0, 9, 200) | Bits(24, 4, k.zpsm & 15)});
            w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZAlways)});
            w.push_back({gs::PRIM, gs::kSprite});
            w.push_back({gs::XYZ2, Bits(0, 16, (px - 4) * 16) | Bits(16, 16, (py - 4) * 16) | Bits(32, 32, u64(zb))});
            w.push_back({gs::XYZ2, Bits(0, 16, (px + 66) * 16) | Bits(16, 16, (py + 26) * 16) | Bits(32, 32, u64(zb))});
            w.push_back({gs::ZBUF_1, Bits(0, 9, 200) | Bits(24, 4, k.zpsm & 15) | Bits(32, 1, zmsk)});
            w.push_back({gs::TEST_1, alpha | Bits(16, 1, 1) | Bits(17, 2, ztst)});
            for (const auto& s : kShapes) {
              const bool rising = r.Chance(50) && k.z < zmax;
              w.push_back({gs::PRIM, gs::kTriangle | Bits(3, 1, r.Chance(50)) | Bits(6, 1, r.Chance(50))});
              for (u32 v = 0; v < 3; ++v) {
                const u32 x = (px + u32(s[2 * v])) * 16 + r.Below(16), y = (py + u32(s[2 * v + 1])) * 16 + r.Below(16);
                w.push_back({gs::RGBAQ, r.Next()});
                w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, k.z + (rising && v > 0))});
              }
            }
          }
        }
      }
    }
    // With the AVX-512 lanes (their Z converted as unsigned) and without.
    for (const bool avx2_lanes : {false, true}) {
      gs::detail::ForceAvx2Lanes(avx2_lanes);
      u64 drawn = 0;
      EXPECT_TRUE(SameAsReference(w, &drawn)) << "Z " << k.z << (avx2_lanes ? " (without the AVX-512 lanes)" : "");
      EXPECT_GT(drawn, 10000u) << "Z " << k.z;
    }
    gs::detail::ForceAvx2Lanes(false);
  }
}

// Packed triangles whose listed pixels are all given and whose passing ones are chosen one by
// one: each box filled by one triangle cut by a scissor on the box (so that exactly its pixels
// are listed, row by row), 1 to 33 listed in one row or over several, at a page's inside, across
// a page's last column and row, and a block row; the Z words under the box uploaded beforehand
// so that the first 1, 8, 9, 16 or 17, the last 1 or 8, every other, none, all or about a third of
// the listed pixels pass (ties among them under GEQUAL, and failing under GREATER), Z32 and Z24,
// Z written or masked; textured, fogged or flat now and then; every row, the odd or the even rows
// under SCANMSK; each batch drawn with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, PackedTrianglesOfChosenPassingPixelsDrawAsReference) {
  struct Box {
    u32 w, h;
  };
  static constexpr Box kBoxes[] = {{1, 1},  {7, 1},  {8, 1},  {9, 1},  {12, 1}, {16, 1}, {17, 1}, {24, 1},
                                   {32, 1}, {4, 3},  {6, 3},  {8, 2},  {16, 2}, {5, 7},  {9, 4},  {32, 2}};
  struct Place {
    u32 x, y;
  };
  static constexpr Place kPlaces[] = {{8, 9}, {50, 30}, {61, 6}, {120, 60}};
  enum Pattern { kFirst1, kFirst8, kFirst9, kFirst16, kFirst17, kLast1, kLast8, kEveryOther, kNone, kAll, kThird };
  // The triangles' Z, within Z24's range. Each pattern has a depth buffer of its own (12 pages
  // each, from page 60 on), so that the Z words a triangle writes are not uploaded over by the
  // next pattern's at the same place before the memories are compared.
  constexpr u32 kZPage = 60, kZBufferPages = 12, kZ = 0x800000;
  Rng r{0x9b05688c2b3e6c1full};
  FillRandom(r);
  for (const u32 scanmsk : {0u, 2u, 3u}) {
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
        {gs::SCANMSK, scanmsk},
        {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},  // (Cs - Cd) As + Cd
        {gs::PABE, 0},
        {gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) |
                         Bits(30, 4, 6) | Bits(34, 1, 1)},
        {gs::TEX1_1, Bits(5, 1, 1) | Bits(6, 3, 1)},  // bilinear
        {gs::CLAMP_1, 0},
    };
    for (const Box& box : kBoxes) {
      for (const Place& at : kPlaces) {
        for (u32 pattern = kFirst1; pattern <= kThird; ++pattern) {
          const u32 n = box.w * box.h;
          const bool z24 = r.Chance(50), greater = r.Chance(40);
          // The Z words under the box: those of the chosen pixels pass, the others fail.
          const u32 zpage = kZPage + kZBufferPages * pattern;
          w.push_back({gs::BITBLTBUF, Bits(32, 14, zpage * 32) | Bits(48, 6, 4) | Bits(56, 6, gs::PSMZ32)});
          w.push_back({gs::TRXPOS, Bits(32, 11, at.x) | Bits(48, 11, at.y)});
          w.push_back({gs::TRXREG, Bits(0, 12, box.w) | Bits(32, 12, box.h)});
          w.push_back({gs::TRXDIR, 0});
          u64 pair = 0;
          for (u32 k = 0; k < n; ++k) {
            bool pass;
            switch (pattern) {
              case kFirst1: pass = k < 1; break;
              case kFirst8: pass = k < 8; break;
              case kFirst9: pass = k < 9; break;
              case kFirst16: pass = k < 16; break;
              case kFirst17: pass = k < 17; break;
              case kLast1: pass = k + 1 == n; break;
              case kLast8: pass = k + 8 >= n; break;
              case kEveryOther: pass = k % 2 == 0; break;
              case kNone: pass = false; break;
              case kAll: pass = true; break;
              default: pass = r.Chance(33); break;
            }
            u32 z = pass ? (!greater && r.Chance(25) ? kZ : r.Below(kZ)) : (greater && r.Chance(25) ? kZ : kZ + 1 + r.Below(1u << 30));
            if (z24) z |= r.Next() & 0xff000000u;  // the byte Z24 neither tests nor writes
            pair = k % 2 ? pair | u64{z} << 32 : z;
            if (k % 2 || k + 1 == n) w.push_back({gs::HWREG, pair});
          }
          w.push_back({gs::ZBUF_1, Bits(0, 9, zpage) | Bits(24, 4, z24) | Bits(32, 1, r.Chance(25))});
          w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(20)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) |
                                       Bits(12, 2, r.Below(4)) | Bits(16, 1, 1) |
                                       Bits(17, 2, greater ? gs::kZGreater : gs::kZGequal)});
          w.push_back({gs::SCISSOR_1, Bits(0, 11, at.x) | Bits(16, 11, at.x + box.w - 1) | Bits(32, 11, at.y) |
                                          Bits(48, 11, at.y + box.h - 1)});
          w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(80)) | Bits(4, 1, r.Chance(85)) |
                                     Bits(5, 1, r.Chance(20)) | Bits(6, 1, r.Chance(70)) | Bits(8, 1, 1)});
          // A triangle over the whole box, with room around it.
          const u32 xs[3] = {at.x * 16 - 24, (at.x + 2 * box.w + 2) * 16, at.x * 16 - 24};
          const u32 ys[3] = {at.y * 16 - 24, at.y * 16 - 24, (at.y + 2 * box.h + 2) * 16};
          for (u32 v = 0; v < 3; ++v) {
            w.push_back({gs::RGBAQ, r.Next() | u64{0x3f800000u} << 32});
            w.push_back({gs::UV, Bits(0, 14, r.Below(64 * 16)) | Bits(16, 14, r.Below(64 * 16))});
            w.push_back({gs::XYZ2, Bits(0, 16, xs[v]) | Bits(16, 16, ys[v]) | Bits(32, 32, kZ)});
          }
        }
      }
    }
    ExpectDrawnAsReferenceEitherLanes(w, 2000u);
  }
}

// Packed bilinear UV triangles whose listed pixels all pass the depth test but the first 1 to
// 32, so that sixteen at a time (AVX-512) colours every count of pixels of a last sixteen,
// eight or fewer alone: a box 8 by 4 filled by a triangle cut by a scissor on the box, the Z
// words under it uploaded beforehand. Each count under every texture function with and without
// TCC, fogged or not, blended or not, Z32 and Z24, Gouraud, flat, of constant alpha or of
// constant colour; texture coordinates inside the texture (every texel pair where the wrap
// leaves it) or across its edges under each wrap mode; each batch drawn with the AVX-512 lanes
// and without.
TEST_P(GsPipelineDiff, PackedTrianglesColouredSixteenPixelsAtOnceDrawAsReference) {
  struct Colours {
    bool gouraud, same_alpha, same_colour;
  };
  static constexpr Colours kColours[] = {{true, false, false}, {true, true, false}, {true, true, true}, {false, false, false}};
  struct Coords {
    u32 wrap;     // CLAMP's WMS and WMT: repeat, clamp, region clamp, region repeat
    u32 lo, hi;   // texels the triangle's coordinates span
  };
  static constexpr Coords kCoords[] = {{0, 8, 40}, {0, 0, 3}, {0, 60, 66}, {1, 61, 70}, {1, 0, 2},
                                       {2, 1, 9},  {2, 58, 63}, {3, 30, 34}, {3, 40, 60}};
  constexpr u32 kZPage = 60, kZ = 0x800000, kBoxW = 8, kBoxH = 4;
  Rng r{0x1f83d9ab5be0cd19ull};
  FillRandom(r);
  for (u32 batch = 0; batch < 4; ++batch) {
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
        {gs::COLCLAMP, 1},
        {gs::PABE, 0},
        {gs::FOGCOL, r.Next() & 0xffffff},
        {gs::TEX1_1, Bits(5, 1, 1) | Bits(6, 3, 1)},  // bilinear
    };
    for (u32 passing = 1; passing <= kBoxW * kBoxH; ++passing) {
      for (u32 tfx = 0; tfx < 4; ++tfx) {
        const u32 x0 = 8 + (passing % 4) * 16 + tfx * 60, y0 = 9 + batch * 40 + (passing / 4) * 6;
        const bool z24 = r.Chance(50), blend = r.Chance(60);
        const Colours& colours = kColours[r.Below(std::size(kColours))];
        const Coords& coords = kCoords[r.Below(std::size(kCoords))];
        // The Z words under the box: the first `passing` pass, the others fail.
        const u32 zpage = kZPage + batch * 12;
        w.push_back({gs::BITBLTBUF, Bits(32, 14, zpage * 32) | Bits(48, 6, 4) | Bits(56, 6, gs::PSMZ32)});
        w.push_back({gs::TRXPOS, Bits(32, 11, x0) | Bits(48, 11, y0)});
        w.push_back({gs::TRXREG, Bits(0, 12, kBoxW) | Bits(32, 12, kBoxH)});
        w.push_back({gs::TRXDIR, 0});
        for (u32 k = 0; k < kBoxW * kBoxH; k += 2) {
          const auto z = [&](u32 i) { return u64{(i < passing ? r.Below(kZ + 1) : kZ + 1 + r.Below(1u << 20)) |
                                                 (z24 ? r.Next() & 0xff000000u : 0)}; };
          w.push_back({gs::HWREG, z(k) | z(k + 1) << 32});
        }
        w.push_back({gs::ZBUF_1, Bits(0, 9, zpage) | Bits(24, 4, z24)});
        w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal)});
        w.push_back({gs::ALPHA_1, blend ? Bits(2, 2, 1) | Bits(6, 2, 1) : Bits(0, 2, 0) | Bits(2, 2, 2) | Bits(6, 2, 2)});
        w.push_back({gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) |
                                     Bits(30, 4, 6) | Bits(34, 1, r.Below(2)) | Bits(35, 2, tfx)});
        w.push_back({gs::CLAMP_1, Bits(0, 2, coords.wrap) | Bits(2, 2, coords.wrap) |
                                      (coords.wrap == 3 ? Bits(4, 10, 31) | Bits(14, 10, 32) | Bits(24, 10, 31) | Bits(34, 10, 32)
                                                        : Bits(4, 10, 2) | Bits(14, 10, 60) | Bits(24, 10, 2) | Bits(34, 10, 60))});
        w.push_back({gs::SCISSOR_1, Bits(0, 11, x0) | Bits(16, 11, x0 + kBoxW - 1) | Bits(32, 11, y0) |
                                        Bits(48, 11, y0 + kBoxH - 1)});
        const bool fog = r.Chance(40);
        w.push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, colours.gouraud) | Bits(4, 1, 1) |
                                   Bits(5, 1, fog) | Bits(6, 1, 1) | Bits(8, 1, 1)});
        // A triangle over the whole box, with room around it.
        const u32 xs[3] = {x0 * 16 - 24, (x0 + 2 * kBoxW + 2) * 16, x0 * 16 - 24};
        const u32 ys[3] = {y0 * 16 - 24, y0 * 16 - 24, (y0 + 2 * kBoxH + 2) * 16};
        const u32 rgba = r.Next();
        for (u32 v = 0; v < 3; ++v) {
          u32 c = colours.same_colour ? rgba : r.Next();
          if (colours.same_alpha) c = (c & 0xffffff) | (rgba & 0xff000000u);
          w.push_back({gs::RGBAQ, c | u64{0x3f800000u} << 32});
          const auto coord = [&] { return coords.lo * 16 + r.Below((coords.hi - coords.lo) * 16 + 1); };
          w.push_back({gs::UV, Bits(0, 14, coord()) | Bits(16, 14, coord())});
          if (fog) w.push_back({gs::XYZF2, Bits(0, 16, xs[v]) | Bits(16, 16, ys[v]) | Bits(32, 24, kZ) | Bits(56, 8, r.Next())});
          else w.push_back({gs::XYZ2, Bits(0, 16, xs[v]) | Bits(16, 16, ys[v]) | Bits(32, 32, kZ)});
        }
      }
    }
    ExpectDrawnAsReferenceEitherLanes(w, 1000u);
  }
}

// PackedBuffersBatchStart, then a 64 by 64 texture at page 240 sampled bilinear, repeated.
std::vector<Write> PackedBilinearBatchStart(u32 fbp, u32 fbw, s32 origin, u32 scanmsk) {
  std::vector<Write> w = PackedBuffersBatchStart(fbp, fbw, u32(origin), scanmsk);
  w.insert(w.end(), {
      {gs::TEX0_1, Bits(0, 14, 240 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) |
                       Bits(30, 4, 6) | Bits(34, 1, 1)},
      {gs::TEX1_1, Bits(5, 1, 1) | Bits(6, 3, 1)},  // bilinear
      {gs::CLAMP_1, 0},
  });
  return w;
}
// A triangle's vertices, x and y of each in 12.4.
struct BoxTriangle {
  s32 v[6];
};
// The PRIM of a bilinear UV triangle (Gouraud, fogged and blended at random) on the box of w by
// h pixels from window pixel (x0, y0) (the window at `origin`, 12.4), and its vertices: half the
// box's pixels or the other half, corner to corner through pixel centres either way, or edges
// between centres; or `over` per cent of the time a triangle far over the box, which a scissor
// on the box cuts (else the scissor is the whole window).
BoxTriangle PackedTriangleOnBox(Rng& r, s32 origin, s32 x0, s32 y0, s32 w, s32 h, u32 over, std::vector<Write>* out) {
  out->push_back({gs::PRIM, Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(75)) | Bits(4, 1, 1) |
                                Bits(5, 1, r.Chance(20)) | Bits(6, 1, r.Chance(60)) | Bits(8, 1, 1)});
  const s32 a = origin + x0 * 16, c = origin + y0 * 16, e = a + (w - 1) * 16, d = c + (h - 1) * 16;
  const BoxTriangle shapes[] = {
      {{a - 8, c - 8, e + 8, c - 8, a - 8, d + 8}},
      {{e + 8, c - 8, e + 8, d + 8, a - 8, d + 8}},
      {{a, c, e, d, a, d}},
      {{e, c, a, d, e, d}},
      {{a + 3, c - 5, e + 5, (c + d) / 2, (a + e) / 2 - 7, d + 6}},
  };
  const BoxTriangle shape = shapes[r.Below(std::size(shapes))];
  const bool cut = r.Chance(over);
  out->push_back({gs::SCISSOR_1, cut ? Bits(0, 11, u32(x0)) | Bits(16, 11, u32(x0 + w - 1)) | Bits(32, 11, u32(y0)) |
                                           Bits(48, 11, u32(y0 + h - 1))
                                     : Bits(16, 11, 2047) | Bits(48, 11, 2047)});
  return cut ? BoxTriangle{{a - 40 * 16, c - 8 * 16, e + 50 * 16, c - 16, a - 24, d + 40 * 16}} : shape;
}

// A triangle of 12.4 vertices s[0..5] with bilinear UV drawn twice: first at Z z0 (its third
// vertex now and then 2^20 above) over the Z below it, mostly passing, then over its own Z, at
// it (ties) or 2^12 above or below; Z shifted right by `zshift` for the buffer's format, and
// sent with a fog value by XYZF2 where `xyzf` (Z then within 24 bits), else by XYZ2.
void DrawTwiceOverOwnZ(Rng& r, const s32* s, u32 zshift, bool xyzf, std::vector<Write>* out) {
  std::vector<Write>& w = *out;
  const u32 z0 = r.Pick({0x80000000u, 0xc0000000u, 0xffff0000u, r.Next()});
  for (u32 pass = 0; pass < 2; ++pass) {
    const u32 dz = pass == 0 ? 0 : r.Pick({0u, 0x1000u, 0u - 0x1000u});
    for (u32 v = 0; v < 3; ++v) {
      const u32 z = (z0 + dz + (v == 2 ? r.Pick({0u, 0x100000u}) : 0)) >> zshift;
      w.push_back({gs::RGBAQ, r.Next() | u64{0x3f800000u} << 32});
      w.push_back({gs::UV, Bits(0, 14, r.Below(64 * 16)) | Bits(16, 14, r.Below(64 * 16))});
      const u64 xy = Bits(0, 16, u32(s[2 * v])) | Bits(16, 16, u32(s[2 * v + 1]));
      if (xyzf) w.push_back({gs::XYZF2, xy | Bits(32, 24, z) | Bits(56, 8, r.Next())});
      else w.push_back({gs::XYZ2, xy | Bits(32, 32, z)});
    }
  }
}

// Packed bilinear UV triangles tested depth first, against the columns of the 32-bit layouts
// (eight pixels of two rows, one 64-byte line in frame and Z): boxes starting at every column
// modulo 8 and on either row parity, 1 to 32 columns wide and 1 to 33 rows tall (31 and 32, the
// tallest tested depth first, and 33), covering from one pixel to the whole box, with edges
// through pixel centres (the top-left rule deciding) or between, or far over the box and cut to
// it by the scissor; across the last columns and rows of a page; frames 640, 192, 64 and 0
// pixels wide, columns past the end of local memory for the frame or for Z, Z on the frame's
// pages; Z32 and Z24 under GEQUAL and GREATER, each triangle drawn twice over Z that lets part
// of it pass (ties included), unblended or under the blend; every row, the odd or the even rows
// under SCANMSK; each batch with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, PackedTrianglesAtEveryColumnOfABlockDrawAsReference) {
  struct Buffers {
    u32 fbp, zbp, fbw;
  };
  static constexpr Buffers kBuffers[] = {
      {0, 60, 10},    // 640 wide
      {0, 61, 3},     // 192 wide
      {40, 41, 1},    // one page wide, Z on the next page
      {511, 508, 2},  // the frame's second page of each row past the end of local memory
      {508, 511, 2},  // Z's
      {5, 5, 0},      // Z on the frame's pages, width 0
  };
  struct Box {
    s32 w, h;
  };
  static constexpr Box kBoxes[] = {{1, 1}, {1, 2}, {3, 5},  {6, 1},   {8, 2},   {9, 3},   {13, 7},
                                   {16, 4}, {17, 12}, {31, 20}, {20, 31}, {25, 32}, {32, 32}, {4, 33}};
  constexpr s32 kOrigin = 1024 * 16;
  Rng r{0x9b05688c2b3e6c20ull};
  FillRandom(r);
  for (const Buffers& b : kBuffers) {
    for (const u32 zpsm : {0u, 1u}) {  // Z32, Z24
      for (const u32 scanmsk : {0u, 2u, 3u}) {
        std::vector<Write> w = PackedBilinearBatchStart(b.fbp, b.fbw, kOrigin, scanmsk);
        for (const Box& box : kBoxes) {
          for (s32 column = 0; column < 8; ++column) {
            // Window coordinates of the box's top-left pixel: starting at `column` modulo 8 and
            // on either row parity, inside a page or over its last columns and rows.
            const s32 x0 = (r.Chance(50) ? 8 : 56) + column, y0 = (r.Chance(50) ? 4 : 24 + s32(r.Below(8))) + s32(r.Below(2));
            const bool greater = r.Chance(40);
            w.push_back({gs::ZBUF_1, Bits(0, 9, b.zbp) | Bits(24, 4, zpsm) | Bits(32, 1, r.Chance(10))});
            w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(10)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) |
                                         Bits(16, 1, 1) | Bits(17, 2, greater ? gs::kZGreater : gs::kZGequal)});
            const BoxTriangle s = PackedTriangleOnBox(r, kOrigin, x0, y0, box.w, box.h, 30, &w);
            DrawTwiceOverOwnZ(r, s.v, zpsm ? 8 : 0, false, &w);
          }
        }
        ExpectDrawnAsReferenceEitherLanes(w, 200u);
      }
    }
  }
}

// Packed bilinear UV triangles around the bounds of the depth-first pass and of a sixteen-lane row:
// boxes 16 and 17 columns wide, one column wide (rows of one pixel), 31 to 33 rows tall, and boxes
// filled whole by a triangle cut to them by the scissor whose drawn pixels number 11, 12 or 13 (the
// fewest tested depth first is 12), every row or (under SCANMSK) every other; triangles with edges
// through pixel centres or between them; at every column of a line of a block (the Z words of a row
// lie in up to three lines); Z32, Z24 and Z16 under GEQUAL, GREATER and ALWAYS, Z written or
// masked; frames apart from Z, on Z's pages 0 wide (rows 32 apart sharing their words) or past the
// end of local memory; each triangle drawn twice over Z that lets part of it pass (ties included),
// blended or not, fogged or not; each batch with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, PackedTrianglesAroundTheDepthFirstBoundsDrawAsReference) {
  struct Buffers {
    u32 fbp, zbp, fbw;
  };
  static constexpr Buffers kBuffers[] = {{0, 60, 10}, {5, 5, 0}, {511, 508, 2}, {508, 511, 2}};
  struct Box {
    s32 w, h;
  };
  static constexpr Box kBoxes[] = {{16, 1}, {17, 1}, {16, 5},  {17, 3},  {16, 31}, {16, 32}, {16, 33}, {1, 31},
                                   {11, 1}, {12, 1}, {13, 1},  {1, 11},  {1, 12},  {1, 13},  {4, 3},   {6, 2},
                                   {11, 2}, {12, 2}, {13, 2},  {6, 4},   {4, 6},   {1, 24},  {1, 26},  {9, 7},
                                   {15, 9}, {3, 4},  {14, 14}, {8, 16}};
  constexpr s32 kOrigin = 1024 * 16;
  Rng r{0x71374491b5c0fbcfull};
  FillRandom(r);
  for (const Buffers& b : kBuffers) {
    for (const u32 scanmsk : {0u, 2u, 3u}) {
      std::vector<Write> w = PackedBilinearBatchStart(b.fbp, b.fbw, kOrigin, scanmsk);
      w.push_back({gs::FOGCOL, r.Next() & 0xffffff});
      for (const Box& box : kBoxes) {
        for (u32 k = 0; k < 8; ++k) {
          // The box's top-left pixel at column k of a line of a block (or past it), inside a
          // page or over its last columns and rows.
          const s32 x0 = (r.Chance(50) ? 8 : 48) + s32(k) + s32(r.Below(2)) * 8, y0 = 2 + s32(r.Below(24));
          const u32 zpsm = r.Pick({0u, 0u, 1u, 1u, 2u});  // Z32, Z24, Z16
          const u32 ztst = r.Chance(10) ? gs::kZAlways : r.Chance(40) ? gs::kZGreater : gs::kZGequal;
          w.push_back({gs::ZBUF_1, Bits(0, 9, b.zbp) | Bits(24, 4, zpsm) | Bits(32, 1, r.Chance(10))});
          w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, ztst)});
          // The whole box half the time (its pixels 11, 12 or 13 where it has that many).
          const BoxTriangle s = PackedTriangleOnBox(r, kOrigin, x0, y0, box.w, box.h, 50, &w);
          DrawTwiceOverOwnZ(r, s.v, zpsm == 0 ? 0 : zpsm == 1 ? 8 : 16, zpsm != 0, &w);
        }
      }
      ExpectDrawnAsReferenceEitherLanes(w, 200u);
    }
  }
}

// Packed bilinear UV triangles tested depth first at the ends of the Z range: each drawn over Z
// it writes itself under ALWAYS, then again at other vertex Z. Z24 with vertex Z above 2^24 - 1
// (clamped to it: ties under GEQUAL, passing under GREATER only over lower words), whose words
// keep their top bytes; Z32 across 2^31 (an unsigned test and conversion) and up to 2^32 - 1.
// Boxes of 12 to about 190 listed pixels, lists ending at every place within a step of eight;
// each batch with the AVX-512 lanes and without.
TEST_P(GsPipelineDiff, PackedTrianglesTestedDepthFirstAtTheEndsOfZDrawAsReference) {
  struct Case {
    u32 zpsm, ztst;
    u32 under[3], over[3];  // vertex Z of the first drawing (ALWAYS) and of the second
  };
  static constexpr Case kCases[] = {
      {1, gs::kZGequal, {0xffffff, 0xffffff, 0xffffff}, {0x1000000, 0xffffffff, 0x2000000}},
      {1, gs::kZGreater, {0xfffff0, 0xffffff, 0xfffff8}, {0x1000000, 0xffffffff, 0x2000000}},
      {1, gs::kZGreater, {0xffffff, 0xffffff, 0xffffff}, {0x1000000, 0xffffff, 0xfffffe}},
      {0, gs::kZGequal, {0x80000000u, 0x80000000u, 0x80000000u}, {0x7fff0000u, 0x80010000u, 0x7fffffffu}},
      {0, gs::kZGreater, {0x7fffffffu, 0x80000000u, 0x7fffffffu}, {0x80000000u, 0x7ffffff0u, 0x80000010u}},
      {0, gs::kZGreater, {0xfffffffeu, 0xfffffffeu, 0xffffff00u}, {0xffffffffu, 0xffffffffu, 0xfffffff0u}},
      {0, gs::kZGequal, {0, 0x100, 0}, {0xffffffffu, 0xffffffffu, 0xffffffffu}},
  };
  struct Box {
    s32 w, h;
  };
  static constexpr Box kBoxes[] = {{4, 6}, {5, 5}, {6, 5}, {7, 4}, {5, 8}, {9, 7}, {12, 12}, {16, 8}, {13, 15}, {14, 14}};
  constexpr s32 kOrigin = 1024 * 16;
  Rng r{0x923f82a4ab1c5ed5ull};
  FillRandom(r);
  for (const Case& c : kCases) {
    std::vector<Write> w = PackedBilinearBatchStart(0, 10, kOrigin, 0);
    for (const Box& box : kBoxes) {
      for (u32 k = 0; k < 3; ++k) {
        const s32 x0 = 8 + s32(r.Below(40)), y0 = 2 + s32(r.Below(40));
        const BoxTriangle s = PackedTriangleOnBox(r, kOrigin, x0, y0, box.w, box.h, 0, &w);
        for (const bool second : {false, true}) {
          w.push_back({gs::ZBUF_1, Bits(0, 9, 60) | Bits(24, 4, c.zpsm)});
          w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, second ? c.ztst : gs::kZAlways)});
          for (u32 v = 0; v < 3; ++v) {
            w.push_back({gs::RGBAQ, r.Next() | u64{0x3f800000u} << 32});
            w.push_back({gs::UV, Bits(0, 14, r.Below(64 * 16)) | Bits(16, 14, r.Below(64 * 16))});
            w.push_back({gs::XYZ2, Bits(0, 16, u32(s.v[2 * v])) | Bits(16, 16, u32(s.v[2 * v + 1])) |
                                       Bits(32, 32, second ? c.over[v] : c.under[v])});
          }
        }
      }
    }
    ExpectDrawnAsReferenceEitherLanes(w, 200u);
  }
}

// Textures read by the specialised pipeline (and decoded for it), then rewritten by transfers,
// then drawn again: host-to-local data from HWREG writes or from IMAGE packets split over
// several GIF transfers with an A+D register write between them, and local-to-local copies in
// each TRXPOS direction over overlapping areas, in every storage mode (the texture's own or
// another sharing its words), rectangles wrapping at coordinate 2048, crossing the buffer width
// and the end of local memory, where the textures also lie. The second drawing must show the
// new texels, as the reference's does.
TEST_P(GsPipelineDiff, TexturesRewrittenByTransfersDrawAsReference) {
  Rng r{0x1b873593cc9e2d51ull};
  FillRandom(r);
  u64 drawn = 0;
  for (u32 b = 0; b < 30; ++b) {
    g_gif_transfers.clear();
    std::vector<Write> w;
    auto put = [&](u32 reg, u64 v) { w.push_back({reg, v}); };
    const u32 psm = r.Pick(kTexPsms), tbw = 1 + r.Below(4), tw = 3 + r.Below(4), th = 3 + r.Below(4);
    // The texture's base: its last pages past the end of local memory at times.
    const u32 tbp = r.Chance(50) ? (16384 - 32 * (1 + r.Below(4)) + r.Below(4) * 4) & 16383 : r.Pick(kTexPages) * 32;
    const bool no_z = r.Chance(70);
    put(gs::FRAME_1, Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32));
    put(gs::ZBUF_1, Bits(0, 9, 180) | Bits(24, 4, 0) | Bits(32, 1, no_z));
    put(gs::TEST_1, Bits(16, 1, !no_z) | Bits(17, 2, gs::kZAlways));
    put(gs::ALPHA_1, 0);
    put(gs::TEX1_1, 1);  // level 0, nearest
    put(gs::CLAMP_1, 0);
    put(gs::TEXA, Bits(0, 8, 0x40) | Bits(32, 8, 0xc0));
    put(gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255));
    put(gs::XYOFFSET_1, 0);
    put(gs::PRMODECONT, 1);
    put(gs::TEX0_1, Bits(0, 14, tbp) | Bits(14, 6, tbw) | Bits(20, 6, psm) | Bits(26, 4, tw) | Bits(30, 4, th) |
                        Bits(34, 1, 1) | Bits(35, 2, r.Chance(70) ? gs::kDecal : gs::kModulate) |
                        Bits(37, 14, 440 * 32) | Bits(51, 4, gs::PSMCT32) | Bits(61, 3, 1));
    for (u32 round = 0; round < 8; ++round) {
      // The texture drawn whole by a sprite (several rows or one) or by two triangles.
      const u32 x = r.Below(150), y = r.Below(150), tu = 1u << tw, tv = 1u << th;
      const u32 rgba = 0x80808080u;
      if (r.Chance(60)) {
        put(gs::PRIM, Bits(0, 3, gs::kSprite) | Bits(4, 1, 1) | Bits(8, 1, 1));
        PushTexturedVertex(w, false, rgba, 0, 0, 0, 0, x * 16, y * 16, 0);
        PushTexturedVertex(w, false, rgba, 0, 0, tu * 16, r.Chance(10) ? 16 : tv * 16, (x + tu) * 16,
                           (y + (r.Chance(10) ? 1 : tv)) * 16, 0);
      } else {
        put(gs::PRIM, Bits(0, 3, gs::kTriStrip) | Bits(4, 1, 1) | Bits(8, 1, 1));
        for (u32 v = 0; v < 4; ++v)
          PushTexturedVertex(w, false, rgba, 0, 0, (v & 1) * tu * 16, (v >> 1) * tv * 16, (x + (v & 1) * tu) * 16,
                             (y + (v >> 1) * tv) * 16, 0);
      }
      // A transfer over the texture's texels, in its storage mode or another one on its pages.
      const u32 dpsm = r.Chance(50) ? psm : r.Pick(kTexPsms);
      const u32 dbw = r.Chance(70) ? tbw : r.Below(5);
      const u32 rw = 1 + r.Below(r.Chance(80) ? 24 : 90), rh = 1 + r.Below(24);
      const auto at = [&](u32 extent) { return r.Chance(15) ? 2048 - 1 - r.Below(16) : r.Below(extent); };
      const u32 dx = at(1u << tw), dy = at(1u << th);
      const u32 kind = r.Below(3);
      if (kind == 2) {  // local to local, the source overlapping the destination or elsewhere
        const bool overlap = r.Chance(70);
        const u32 spsm = r.Chance(80) ? dpsm : r.Pick(kTexPsms);
        const u32 sbp = overlap ? tbp : r.Pick(kTexPages) * 32;
        const u32 sx = overlap ? (dx + r.Below(9) - 4) & 2047 : r.Below(64);
        const u32 sy = overlap ? (dy + r.Below(9) - 4) & 2047 : r.Below(64);
        put(gs::BITBLTBUF, Bits(0, 14, sbp) | Bits(16, 6, dbw) | Bits(24, 6, spsm) | Bits(32, 14, tbp) |
                               Bits(48, 6, dbw) | Bits(56, 6, dpsm));
        put(gs::TRXPOS, Bits(0, 11, sx) | Bits(16, 11, sy) | Bits(32, 11, dx) | Bits(48, 11, dy) | Bits(59, 2, r.Below(4)));
        put(gs::TRXREG, Bits(0, 12, rw) | Bits(32, 12, rh));
        put(gs::TRXDIR, 2);
        continue;
      }
      put(gs::BITBLTBUF, Bits(32, 14, tbp) | Bits(48, 6, dbw) | Bits(56, 6, dpsm));
      put(gs::TRXPOS, Bits(32, 11, dx) | Bits(48, 11, dy));
      put(gs::TRXREG, Bits(0, 12, rw) | Bits(32, 12, rh));
      put(gs::TRXDIR, 0);
      const u32 words = (rw * rh * gs::detail::TransferBits(dpsm) + 63) / 64;
      if (kind == 0) {
        for (u32 i = 0; i < words; ++i) put(gs::HWREG, (u64{r.Next()} << 32) | r.Next());
        continue;
      }
      // IMAGE packets: the data split at a random quadword, the two parts in separate GIF
      // transfers, a PACKED A+D write of a register the transfer does not read between them.
      const u32 qwords = (words + 1) / 2, first = r.Below(qwords + 1);
      std::vector<u128> t1, t2;
      t1.push_back(PacketTag(first, gs::kImage, 0, 0));
      for (u32 i = 0; i < first; ++i) t1.push_back(u128{(u64{r.Next()} << 32) | r.Next(), (u64{r.Next()} << 32) | r.Next()});
      t1.push_back(PacketTag(1, gs::kPacked, 1, gs::kDescAD));
      t1.push_back(AdQuadword(r.Chance(50) ? gs::TEXFLUSH : gs::FOGCOL, r.Next()));
      t2.push_back(PacketTag(qwords - first, gs::kImage, 0, 0));
      for (u32 i = first; i < qwords; ++i) t2.push_back(u128{(u64{r.Next()} << 32) | r.Next(), (u64{r.Next()} << 32) | r.Next()});
      w.push_back({kGifTransfer, g_gif_transfers.size()});
      g_gif_transfers.push_back(std::move(t1));
      w.push_back({kGifTransfer, g_gif_transfers.size()});
      g_gif_transfers.push_back(std::move(t2));
    }
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
  }
  EXPECT_GT(drawn, 50000u);
}

// 16-bit frames under the states Plain16BitFramesDrawAsReference leaves out, on EdgeBuffers:
// the destination alpha test on the frame's alpha bit, frame masks (on the bits a 16-bit pixel
// keeps or not), every alpha test and failure mode, every blend with PABE, FBA, dithering
// through any DIMX matrix, the colour clamped or wrapped; untextured and textured sprites and
// triangles, flat and Gouraud, with no depth buffer or a Z32, Z24 or Z16 one.
TEST_P(GsPipelineDiff, SixteenBitFramesUnderEveryWriterStateDrawAsReference) {
  RunNarrowedBatches(0x510e527fade682d1ull, [](Rng& r, std::vector<Write>* out) {
    std::vector<Write>& w = *out;
    u32 fbp, fbw, zbp;
    EdgeBuffers(r, &fbp, &fbw, &zbp);
    const u32 fbmsk = r.Pick({0u, 0u, 0x80000000u, 0x7fffffffu, 0x00f8f8f8u, 0x07070707u, r.Next()});
    w.push_back({gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, fbw) | Bits(24, 6, r.Pick({gs::PSMCT16, gs::PSMCT16S})) |
                                  Bits(32, 32, fbmsk)});
    w.push_back({gs::ZBUF_1, Bits(0, 9, zbp) | Bits(24, 4, r.Pick({0u, 1u, 2u, 10u})) | Bits(32, 1, r.Chance(20))});
    w.push_back({gs::TEST_1, Bits(0, 1, r.Chance(40)) | Bits(1, 3, r.Below(8)) | Bits(4, 8, r.Next()) |
                                 Bits(12, 2, r.Below(4)) | Bits(14, 1, r.Chance(50)) | Bits(15, 1, r.Below(2)) |
                                 Bits(16, 1, r.Chance(60)) | Bits(17, 2, 1 + r.Below(3))});
    w.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
    w.push_back({gs::XYOFFSET_1, 0});
    w.push_back({gs::FBA_1, r.Chance(30)});
    w.push_back({gs::PABE, r.Chance(40)});
    w.push_back({gs::DTHE, r.Chance(70)});
    w.push_back({gs::PRMODECONT, 1});
    const bool sprite = r.Chance(40);
    w.push_back({gs::PRIM, Bits(0, 3, sprite ? gs::kSprite : gs::kTriangle) | Bits(3, 1, r.Chance(60)) |
                               Bits(4, 1, r.Chance(30)) | Bits(5, 1, r.Chance(15)) | Bits(6, 1, r.Chance(70)) |
                               Bits(8, 1, r.Chance(50))});
    const u32 radius = r.Chance(80) ? 1 + r.Below(16) : 1 + r.Below(100);
    const u32 cx = 160 + r.Below(1700), cy = 160 + r.Below(1700);
    for (u32 v = 0; v < (sprite ? 2u : 3u); ++v) RandomVertex(r, cx, cy, radius, &w);
  });
}

// Triangle lists, strips and fans sent through the GIF as PACKED vertex loops: overlapping
// triangles (later ones depth-tested against the Z of earlier ones, ties included), some large or
// drawing into their own texture's pages (drawn by other paths in the same loop), some kicks with
// ADC; each loop followed in the same transfer by an A+D write of the depth test or the frame, an
// upload of IMAGE data over the triangles, a sprite or a line, or nothing; local memory is compared
// as soon as the last transfer returns.
TEST_P(GsPipelineDiff, TrianglesOfGifVertexLoopsDrawAsReference) {
  const u32 batches = Batches(40, 20);
  Rng r{0x5be0cd19137e2179ull};
  FillRandom(r);
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    g_gif_transfers.clear();
    std::vector<Write> w;
    for (u32 segment = 0; segment < 6; ++segment) {
      std::vector<Write> state;
      RandomState(r, 0, &state);
      GroupWriterState(r, &state);
      state.push_back({gs::XYOFFSET_1, 0});
      state.push_back({gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)});
      std::vector<u128> t;
      t.push_back(PacketTag(u32(state.size()), gs::kPacked, 1, gs::kDescAD));
      for (const Write& s : state) t.push_back(AdQuadword(s.reg, s.value));
      // The loop: a group of RGBAQ, UV or ST, XYZ2 or XYZF2 per vertex.
      const bool uv = r.Chance(50), fog = r.Chance(30);
      const u32 type = r.Chance(70) ? gs::kTriangle : r.Chance(50) ? gs::kTriStrip : gs::kTriFan;
      const u64 prim = Bits(0, 3, type) | Bits(3, 1, r.Chance(80)) | Bits(4, 1, r.Chance(70)) | Bits(5, 1, fog) |
                       Bits(6, 1, r.Chance(60)) | Bits(8, 1, uv);
      const u32 vertices = 3 * (2 + r.Below(30));
      const u32 xyz = fog ? gs::XYZF2 : gs::XYZ2;
      t.push_back(PacketTag(vertices, gs::kPacked, 3, gs::RGBAQ | u64{uv ? gs::UV : gs::ST} << 4 | u64{xyz} << 8, true, prim));
      const u32 cx = 40 + r.Below(200), cy = 40 + r.Below(200);
      const u32 zs[] = {0x1000, 0x800000, 0x800001, r.Next(), 0xffffffffu};
      for (u32 v = 0; v < vertices; ++v) {
        // Around one place, a few pixels across; now and then far larger (drawn by spans).
        const u32 radius = (r.Chance(8) ? 60 : 2 + r.Below(10)) * 16;
        const u32 x = cx * 16 + r.Below(2 * radius) - radius, y = cy * 16 + r.Below(2 * radius) - radius;
        const u32 z = r.Pick(zs);
        const u64 adc = r.Chance(4) ? u64{1} << 47 : 0;
        t.push_back(u128{r.Below(256) | u64{r.Below(256)} << 32, r.Below(256) | u64{r.Below(256)} << 32});
        if (uv) t.push_back(u128{r.Below(1u << 14) | u64{r.Below(1u << 14)} << 32, 0});
        else t.push_back(u128{RandomSt(r), 0x3f800000u + r.Below(1u << 23)});
        if (fog) t.push_back(u128{x | u64{y} << 32, u64{z & 0xffffff} << 4 | u64{r.Below(256)} << 36 | adc});
        else t.push_back(u128{x | u64{y} << 32, z | adc});
      }
      switch (r.Below(5)) {
        case 0:  // the depth test or the frame changed
          t.push_back(PacketTag(1, gs::kPacked, 1, gs::kDescAD));
          if (r.Chance(50)) t.push_back(AdQuadword(gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, r.Below(4))));
          else t.push_back(AdQuadword(gs::FRAME_1, Bits(0, 9, r.Pick(kFramePages)) | Bits(16, 6, 4) | Bits(24, 6, gs::PSMCT32)));
          break;
        case 1: {  // 8 x 4 pixels of IMAGE data over the triangles' place in the frame
          u64 fbp = 0;  // the last FRAME_1 written
          for (const Write& s : state)
            if (s.reg == gs::FRAME_1) fbp = s.value & 511;
          t.push_back(PacketTag(4, gs::kPacked, 1, gs::kDescAD));
          t.push_back(AdQuadword(gs::BITBLTBUF, Bits(32, 14, fbp * 32) | Bits(48, 6, 4) | Bits(56, 6, gs::PSMCT32)));
          t.push_back(AdQuadword(gs::TRXPOS, Bits(32, 11, cx - 4) | Bits(48, 11, cy - 2)));
          t.push_back(AdQuadword(gs::TRXREG, Bits(0, 12, 8) | Bits(32, 12, 4)));
          t.push_back(AdQuadword(gs::TRXDIR, 0));
          t.push_back(PacketTag(8, gs::kImage, 0, 0));
          for (u32 q = 0; q < 8; ++q) t.push_back(u128{(u64{r.Next()} << 32) | r.Next(), (u64{r.Next()} << 32) | r.Next()});
          break;
        }
        case 2:    // a sprite or a line over them
        case 3: {
          t.push_back(PacketTag(4, gs::kPacked, 1, gs::kDescAD));
          t.push_back(AdQuadword(gs::PRIM, r.Chance(50) ? gs::kSprite : gs::kLine));
          t.push_back(AdQuadword(gs::RGBAQ, r.Next() | u64{0x3f800000u} << 32));
          t.push_back(AdQuadword(gs::XYZ2, Bits(0, 16, (cx - 5) * 16) | Bits(16, 16, (cy - 3) * 16) | Bits(32, 32, r.Pick(zs))));
          t.push_back(AdQuadword(gs::XYZ2, Bits(0, 16, (cx + 5) * 16) | Bits(16, 16, (cy + 4) * 16) | Bits(32, 32, r.Pick(zs))));
          break;
        }
        default: break;
      }
      w.push_back({kGifTransfer, g_gif_transfers.size()});
      g_gif_transfers.push_back(std::move(t));
    }
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
  }
  EXPECT_GT(drawn, 20000u);  // the loops really draw
}

// Vertex loops of small overlapping triangles, each transfer compared with the reference on its own
// as soon as it returns (every triangle of it written by then): loops one after the other in a
// transfer under PRIM attributes their tags switch (textured or not, UV or STQ, blended, fogged:
// the state decoded again between loops, no A+D between them); small triangles drawn into the page
// of a texture the next loops may read (their frame on either texture's page); and after the
// transfer a FINISH, SIGNAL (acknowledged) or LABEL write, a switch of the copy, of the AVX2 copy's
// lanes or to the reference rasteriser, or a reset.
TEST_P(GsPipelineDiff, GifVertexLoopsWrittenBeforeWhatFollowsAsReference) {
  const u32 batches = Batches(120, 10);
  const bool two = gs::detail::Avx2PipelineChosen();
  Rng r{0x1f83d9abfb41bd6bull};
  FillRandom(r);
  constexpr u32 kTexPages[] = {200, 201};  // two 64 x 32 textures, a page each
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    g_gif_transfers.clear();
    std::vector<u128> t;
    const u32 fbp = r.Chance(60) ? 0 : r.Pick(kTexPages), tbp = r.Pick(kTexPages);
    const std::vector<Write> state = {
        {gs::FRAME_1, Bits(0, 9, fbp) | Bits(16, 6, 1) | Bits(24, 6, gs::PSMCT32)},
        {gs::ZBUF_1, Bits(0, 9, 100) | Bits(24, 4, r.Below(2)) | Bits(32, 1, r.Chance(20))},
        {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, r.Pick({gs::kZAlways, gs::kZGequal, gs::kZGequal, gs::kZGreater}))},
        {gs::TEX0_1, Bits(0, 14, tbp * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) | Bits(30, 4, 5) |
                         Bits(34, 1, 1) | Bits(35, 2, r.Below(4))},
        {gs::TEX1_1, r.Pick({0x60u, 0u})},
        {gs::CLAMP_1, 0},
        {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},
        {gs::FOGCOL, r.Next() & 0xffffff},
        {gs::SCISSOR_1, Bits(16, 11, 63) | Bits(48, 11, 31)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
    };
    t.push_back(PacketTag(u32(state.size()), gs::kPacked, 1, gs::kDescAD));
    for (const Write& s : state) t.push_back(AdQuadword(s.reg, s.value));
    const u32 cx = 4 + r.Below(56), cy = 4 + r.Below(24);
    for (u32 loop = 1 + r.Below(3); loop-- > 0;) {
      const bool uv = r.Chance(60), fog = r.Chance(25);
      const u64 prim = gs::kTriangle | Bits(3, 1, r.Chance(80)) | Bits(4, 1, r.Chance(70)) | Bits(5, 1, fog) |
                       Bits(6, 1, r.Chance(60)) | Bits(8, 1, uv);
      const u32 vertices = 3 * (1 + r.Below(12));
      t.push_back(PacketTag(vertices, gs::kPacked, 3,
                      gs::RGBAQ | u64{uv ? gs::UV : gs::ST} << 4 | u64{fog ? gs::XYZF2 : gs::XYZ2} << 8, true, prim));
      for (u32 v = 0; v < vertices; ++v) {
        // Triangles of a few pixels, over one another around one place.
        const u32 x = (cx - 3) * 16 + r.Below(6 * 16), y = (cy - 3) * 16 + r.Below(6 * 16);
        const u32 z = r.Pick({0x1000u, 0x800000u, 0x800001u, r.Next()});
        t.push_back(u128{r.Below(256) | u64{r.Below(256)} << 32, r.Below(256) | u64{r.Below(256)} << 32});
        if (uv) t.push_back(u128{r.Below(64 * 16) | u64{r.Below(32 * 16)} << 32, 0});
        else t.push_back(u128{RandomSt(r), 0x3f800000u + r.Below(1u << 23)});
        if (fog) t.push_back(u128{x | u64{y} << 32, u64{z & 0xffffff} << 4 | u64{r.Below(256)} << 36});
        else t.push_back(u128{x | u64{y} << 32, z});
      }
    }
    enum After { kNothing, kFinish, kSignal, kLabel, kCopy, kLanes, kReference, kReset, kAfters };
    const After after = After(r.Below(kAfters));
    if (after == kFinish || after == kSignal || after == kLabel) {
      t.push_back(PacketTag(1, gs::kPacked, 1, gs::kDescAD));
      t.push_back(AdQuadword(after == kFinish ? gs::FINISH : after == kSignal ? gs::SIGNAL : gs::LABEL, r.Next()));
    }
    std::vector<Write> w = {{kGifTransfer, 0}};
    g_gif_transfers.push_back(std::move(t));
    if (after == kSignal) w.push_back({kCsrWrite, gs::CSR_SIGNAL});
    if (after == kCopy && two) w.push_back({kSwitchCopy, GetParam() != Copy::kSse});
    if (after == kLanes) w.push_back({kSwitchLanes, 1});
    if (after == kReference) w.push_back({kSwitchReference, 1});
    if (after == kReset) w.push_back({kGsReset, 0});
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
    if (after == kReset) FillRandom(r);
    gs::detail::ForceSsePipeline(GetParam() == Copy::kSse);
    gs::detail::ForceAvx2Lanes(false);
    gs::detail::UseReferenceRasteriser(false);
  }
  EXPECT_GT(drawn, 1500u);  // the loops really draw
}

// Textures of every storage mode, drawn by the specialised pipeline from their decoded images
// and by the reference texel by texel: the 32-, 24- and 16-bit colour and Z modes (Z24 and
// Z16S among them) under TEXA with AEM on and off, and the indexed modes through CLUTs of 32,
// 16 and 16S bits loaded as 16 x 16 (8 x 2) images or as a row at TEXCLUT's place anywhere in
// a buffer up to 63 wide; texture widths of 0 (every row of pages on the first), 1, 2 and 3
// (half a row of pages for the 8- and 4-bit modes); textures and CLUTs on blocks inside a
// page and on the last blocks of local memory, their pages wrapping to its start; nearest and
// bilinear, UV and STQ, every wrap mode, every texture function; sprites and triangles into a
// 32-bit frame stored directly, blended over a Z24 buffer, or into a 16-bit frame.
TEST_P(GsPipelineDiff, TexturesOfEveryStorageModeDrawAsReference) {
  constexpr u32 kPsms[] = {gs::PSMCT32, gs::PSMCT24, gs::PSMCT16, gs::PSMCT16S, gs::PSMZ32, gs::PSMZ24, gs::PSMZ16,
                           gs::PSMZ16S, gs::PSMT8,   gs::PSMT4,   gs::PSMT8H,  gs::PSMT4HL, gs::PSMT4HH};
  constexpr u32 kCpsms[] = {gs::PSMCT32, gs::PSMCT16, gs::PSMCT16S};
  struct Place {
    u32 tbp, tbw, cbp;  // texture base and width, CLUT base
  };
  constexpr Place kPlaces[] = {
      {240 * 32, 1, 300 * 32},          // pages apart from the frame's and Z's
      {240 * 32 + 5, 0, 300 * 32 + 7},  // width 0, blocks inside a page
      {16383, 3, 16383},                // the last block: the pages wrap to the start
      {16384 - 64, 2, 16384 - 1},       // the last two pages
  };
  constexpr u32 kFramePage = 100, kZPage = 170, kCell = 32;
  Rng r{0xd1b54a32d192ed03ull};
  for (const u32 psm : kPsms) {
    SCOPED_TRACE(testing::Message() << "psm " << psm);
    FillRandom(r);
    std::vector<Write> w = {
        {gs::XYOFFSET_1, 0},  {gs::PRMODECONT, 1}, {gs::SCISSOR_1, Bits(16, 11, 511) | Bits(48, 11, 255)},
        {gs::COLCLAMP, 1},    {gs::DTHE, 0},       {gs::FOGCOL, r.Next()},
        {gs::ALPHA_1, Bits(0, 2, 0) | Bits(2, 2, 1) | Bits(4, 2, 0) | Bits(6, 2, 1)},
    };
    u32 cell = 0;
    for (const Place& place : kPlaces)
      for (const u32 cpsm : kCpsms)
        for (u32 csm = 0; csm < 2; ++csm) {
          // The writer: 0 a 32-bit frame stored directly, 1 blended over Z24 tested GEQUAL, 2 a
          // 16-bit frame.
          const u32 writer = r.Below(3);
          w.push_back({gs::FRAME_1, Bits(0, 9, kFramePage) | Bits(16, 6, 8) |
                                        Bits(24, 6, writer == 2 ? gs::PSMCT16 : gs::PSMCT32)});
          w.push_back({gs::ZBUF_1, Bits(0, 9, kZPage) | Bits(24, 4, gs::PSMZ24 & 15)});
          w.push_back({gs::TEST_1, writer == 1 ? Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal) : 0});
          w.push_back({gs::TEXCLUT, Bits(0, 6, r.Below(64)) | Bits(6, 6, r.Below(64)) | Bits(12, 10, r.Below(1024))});
          w.push_back({gs::TEXA, Bits(0, 8, r.Next()) | Bits(15, 1, r.Below(2)) | Bits(32, 8, r.Next())});
          const u32 tw = r.Chance(10) ? 10 : 3 + r.Below(4), th = 3 + r.Below(4);
          const u32 width = 1u << tw, height = 1u << th;
          w.push_back({gs::TEX0_1, Bits(0, 14, place.tbp) | Bits(14, 6, place.tbw) | Bits(20, 6, psm) |
                                       Bits(26, 4, tw) | Bits(30, 4, th) | Bits(34, 1, r.Below(2)) |
                                       Bits(35, 2, r.Below(4)) | Bits(37, 14, place.cbp) | Bits(51, 4, cpsm) |
                                       Bits(55, 1, csm) | Bits(56, 5, r.Below(32)) | Bits(61, 3, 1)});
          const u32 filter = r.Below(2);
          w.push_back({gs::TEX1_1, Bits(5, 1, filter) | Bits(6, 3, filter)});
          // Region bounds inside the texture, as the region modes are drawn by the pipeline.
          w.push_back({gs::CLAMP_1, Bits(0, 2, r.Below(4)) | Bits(2, 2, r.Below(4)) | Bits(4, 10, r.Below(width)) |
                                        Bits(14, 10, r.Below(width)) | Bits(24, 10, r.Below(height)) |
                                        Bits(34, 10, r.Below(height))});
          const u64 abe = writer == 1 ? 1 << 6 : 0;
          for (const u32 kind : {0u, 1u, 2u}) {  // a UV sprite, a UV triangle, an STQ triangle
            const u32 x0 = (cell % 16) * kCell, y0 = (cell / 16) * kCell;
            ++cell;
            const bool st = kind == 2;
            w.push_back({gs::PRIM, (kind == 0 ? gs::kSprite : gs::kTriangle) | (1 << 3) | (1 << 4) |
                                       Bits(5, 1, r.Below(2)) | abe | (st ? 0 : 1 << 8)});
            const u32 corners[3][2] = {{0, 0}, {kCell, kind == 0 ? kCell : 4}, {4, kCell}};
            for (u32 v = 0; v < (kind == 0 ? 2u : 3u); ++v) {
              w.push_back({gs::FOG, Bits(56, 8, r.Next())});
              PushTexturedVertex(w, st, r.Next(), f32(r.Below(384)) / 128.0f - 1.0f,
                                 f32(r.Below(384)) / 128.0f - 1.0f, r.Below(width * 32), r.Below(height * 32),
                                 (x0 + corners[v][0]) * 16 + r.Below(16), (y0 + corners[v][1]) * 16 + r.Below(16),
                                 r.Next());
            }
          }
        }
    const u64 decoded = gs::detail::g_textures_decoded;
    ExpectDrawnAsReference(w, 10000u);
    EXPECT_GE(gs::detail::g_textures_decoded - decoded, 12u);  // the specialised pipeline drew from its images
  }
}

// Drawing at the edges of what the registers can name, where nothing may read or write outside
// local memory or the CLUT buffer: mipmapped textures of 1024 x 1024 texels on the last block
// with every level's base on the last blocks too, widths 0 and 63, sampled by STQ of Q 0, -0,
// negative, denormal, huge, infinite and not a number, trilinear and nearest between levels;
// CLUTs loaded from the last block, as 16 x 16 images or as a row at the far end of a buffer 63
// wide; frames and Z buffers on the last page, 0 and 63 pages wide, under full-width sprites
// over the last rows of the window; and points, lines, strips, fans and sprites whose window
// coordinates run from -65535 to 65535. Each case is a batch of its own.
TEST_P(GsPipelineDiff, PrimitivesAtTheEdgesOfTheRegistersDrawAsReference) {
  const u32 kQs[] = {0x00000000u, 0x80000000u, 0xbf800000u, 0x00000001u, 0x7f7fffffu, 0x7f800000u, 0xff800000u,
                     0x7fc00000u, 0x3f800000u, 0x3e000000u};
  // The first writes of every case: a plain 32-bit frame at page 100 over the whole window.
  const auto start = [](std::vector<Write>& w) {
    w = {{gs::FRAME_1, Bits(0, 9, 100) | Bits(16, 6, 8)},
         {gs::ZBUF_1, Bits(0, 9, 300) | Bits(24, 4, 1)},
         {gs::TEST_1, 0},
         {gs::SCISSOR_1, Bits(16, 11, 2047) | Bits(48, 11, 2047)},
         {gs::XYOFFSET_1, 0},
         {gs::PRMODECONT, 1}};
  };
  struct Case {
    const char* name;
    void (*write)(Rng& r, const u32* qs, std::vector<Write>& w);
    u64 min_drawn;
  };
  const Case cases[] = {
      {"mipmap levels on the last blocks",
       [](Rng& r, const u32* qs, std::vector<Write>& w) {
         w.push_back({gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)});
         for (u32 k = 0; k < 24; ++k) {
           const u32 psm = k % 3 == 0 ? gs::PSMCT32 : k % 3 == 1 ? gs::PSMT8 : gs::PSMT4HH;
           w.push_back({gs::TEX0_1, Bits(0, 14, 16383 - r.Below(2)) | Bits(14, 6, r.Chance(50) ? 0 : 63) |
                                        Bits(20, 6, psm) | Bits(26, 4, 10 + r.Below(6)) | Bits(30, 4, 10 + r.Below(6)) |
                                        Bits(34, 1, 1) | Bits(35, 2, r.Below(4)) | Bits(37, 14, 16383) |
                                        Bits(56, 5, r.Below(32)) | Bits(61, 3, 1)});
           // LCM 0 or 1, MXL 6 or 7, MMIN of every mipmap kind, L 0 to 3, K anywhere.
           w.push_back({gs::TEX1_1, Bits(0, 1, r.Below(2)) | Bits(2, 3, 6 + r.Below(2)) | Bits(5, 1, r.Below(2)) |
                                        Bits(6, 3, 2 + r.Below(4)) | Bits(19, 2, r.Below(4)) | Bits(32, 12, r.Next())});
           for (const u32 reg : {gs::MIPTBP1_1, gs::MIPTBP2_1}) {
             u64 v = 0;
             for (u32 i = 0; i < 3; ++i)
               v |= Bits(20 * i, 14, 16384 - 1 - r.Below(4)) | Bits(20 * i + 14, 6, r.Chance(50) ? 0 : 63);
             w.push_back({reg, v});
           }
           w.push_back({gs::CLAMP_1, Bits(0, 2, r.Below(4)) | Bits(2, 2, r.Below(4)) | Bits(4, 40, u64{r.Next()} << 8 | r.Next())});
           w.push_back({gs::PRIM, (k % 4 == 3 ? gs::kSprite : gs::kTriangle) | (1 << 3) | (1 << 4)});
           const u32 x0 = (k % 6) * 40, y0 = (k / 6) * 40;
           const u32 corners[3][2] = {{0, 0}, {40, k % 4 == 3 ? 40u : 8u}, {8, 40}};
           for (u32 v = 0; v < 3; ++v) {
             const f32 st = f32(r.Below(4096)) / 256.0f - 8.0f;
             w.push_back({gs::RGBAQ, r.Next() | (u64{qs[r.Below(10)]} << 32)});
             w.push_back({gs::ST, F32Bits(st) | (F32Bits(r.Chance(10) ? -st * 1e30f : st) << 32)});
             w.push_back({gs::XYZ2, Bits(0, 16, (x0 + corners[v][0]) * 16) | Bits(16, 16, (y0 + corners[v][1]) * 16)});
           }
         }
       },
       20000},
      {"CLUTs loaded from the end of local memory",
       [](Rng& r, const u32*, std::vector<Write>& w) {
         w.push_back({gs::SCISSOR_1, Bits(16, 11, 255) | Bits(48, 11, 255)});
         w.push_back({gs::TEXCLUT, Bits(0, 6, 63) | Bits(6, 6, 63) | Bits(12, 10, 1023)});
         for (u32 k = 0; k < 32; ++k) {
           const u32 psm = k % 2 ? gs::PSMT8 : gs::PSMT4;
           const u32 cpsm = k % 4 < 2 ? gs::PSMCT32 : gs::PSMCT16S;
           w.push_back({gs::TEX0_1, Bits(0, 14, 200 * 32) | Bits(14, 6, 2) | Bits(20, 6, psm) | Bits(26, 4, 5) |
                                        Bits(30, 4, 5) | Bits(34, 1, 1) | Bits(35, 2, 1) |
                                        Bits(37, 14, 16384 - 1 - r.Below(3)) | Bits(51, 4, cpsm) |
                                        Bits(55, 1, k / 16) | Bits(56, 5, 31 - r.Below(2)) | Bits(61, 3, 1)});
           w.push_back({gs::TEX1_1, Bits(5, 1, k / 8 % 2) | Bits(6, 3, k / 8 % 2)});
           w.push_back({gs::PRIM, gs::kSprite | (1 << 4) | (1 << 8)});
           const u32 x0 = (k % 8) * 32, y0 = (k / 8) * 32;
           PushTexturedVertex(w, false, 0x80808080u, 0, 0, 0, 0, x0 * 16, y0 * 16, 0);
           PushTexturedVertex(w, false, 0x80808080u, 0, 0, 32 * 16, 32 * 16, (x0 + 32) * 16, (y0 + 32) * 16, 0);
         }
       },
       32 * 32 * 32 - 1},
      {"frames and Z buffers on the last page, 0 and 63 pages wide",
       [](Rng& r, const u32*, std::vector<Write>& w) {
         for (u32 k = 0; k < 8; ++k) {
           const u32 fbw = k % 2 ? 63 : 0;
           const u32 fpsm = k % 4 < 2 ? gs::PSMCT32 : gs::PSMCT16;
           w.push_back({gs::FRAME_1, Bits(0, 9, 511) | Bits(16, 6, fbw) | Bits(24, 6, fpsm)});
           w.push_back({gs::ZBUF_1, Bits(0, 9, 511 - r.Below(2)) | Bits(24, 4, k < 4 ? 0 : 2)});
           w.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, 1 + r.Below(3))});
           w.push_back({gs::PRIM, (k % 3 == 0 ? gs::kTriangle : gs::kSprite) | (1 << 3) | Bits(6, 1, k % 2)});
           const u32 y = 2047 - 8 * k;
           const u32 corners[3][2] = {{0, y - 8}, {2048, y + 1}, {0, y + 1}};
           for (const auto& at : corners) {
             w.push_back({gs::RGBAQ, r.Next()});
             w.push_back({gs::XYZ2, Bits(0, 16, at[0] * 16) | Bits(16, 16, at[1] * 16) | Bits(32, 32, r.Next())});
           }
         }
       },
       50000},
      {"window coordinates from -65535 to 65535",
       [](Rng& r, const u32*, std::vector<Write>& w) {
         constexpr u32 kEnds[] = {0, 1, 0x7fff, 0x8000, 0xfffe, 0xffff};
         for (u32 k = 0; k < 48; ++k) {
           const u32 off = k % 3 == 0 ? 0 : k % 3 == 1 ? 0x8000 : 0xffff;
           w.push_back({gs::XYOFFSET_1, Bits(0, 16, off) | Bits(32, 16, off)});
           // A scissor window of a few rows or columns somewhere, or the whole one.
           const u32 sx = r.Below(2048), sy = r.Below(2048);
           w.push_back({gs::SCISSOR_1, r.Chance(20) ? Bits(16, 11, 2047) | Bits(48, 11, 2047)
                                                    : Bits(0, 11, sx) | Bits(16, 11, std::min(2047u, sx + 40)) |
                                                          Bits(32, 11, sy) | Bits(48, 11, std::min(2047u, sy + 3))});
           w.push_back({gs::PRIM, Bits(0, 3, k % 7) | Bits(3, 1, r.Below(2)) | Bits(4, 1, r.Below(2)) |
                                      Bits(8, 1, r.Below(2))});
           w.push_back({gs::TEX0_1, Bits(0, 14, 16383) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 10) | Bits(30, 4, 10)});
           for (u32 v = 0; v < 4; ++v) {
             w.push_back({gs::RGBAQ, r.Next() | (F32Bits(1.0f) << 32)});
             w.push_back({gs::UV, Bits(0, 14, r.Next()) | Bits(16, 14, r.Next())});
             w.push_back({gs::ST, RandomSt(r)});
             const u32 x = r.Chance(50) ? r.Pick(kEnds) : r.Below(65536), y = r.Chance(50) ? r.Pick(kEnds) : r.Below(65536);
             w.push_back({gs::XYZ2, Bits(0, 16, x) | Bits(16, 16, y) | Bits(32, 32, r.Next())});
           }
         }
       },
       1000},
  };
  Rng r{0xa0761d6478bd642full};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FillRandom(r);
    std::vector<Write> w;
    start(w);
    k.write(r, kQs, w);
    ExpectDrawnAsReference(w, k.min_drawn);
  }
}

// GIF lists of separate small triangles, a triangle to a loop, where the drawing of each triangle
// sets up the next one of its list: runs of triangles whose last vertex carries ADC (not drawn, one to four in a row,
// at a list's start or end), triangles of no area (three points on a line, two points the same)
// and triangles outside the scissor among drawn ones; lists one after another in a transfer
// under PRIM attributes their tags switch, strips and fans between them; and between transfers
// an upload over the texture they read, a write of the scissor or the depth test, or nothing.
TEST_P(GsPipelineDiff, SeparateTrianglesOfGifListsDrawAsReference) {
  const u32 batches = Batches(60, 20);
  Rng r{0x6a09e667f3bcc908ull};
  FillRandom(r);
  constexpr u32 kTbp = 200;  // a 64 x 32 texture, one page
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    g_gif_transfers.clear();
    std::vector<Write> w;
    for (u32 transfer = 1 + r.Below(4); transfer-- > 0;) {
      std::vector<Write> state;
      if (w.empty()) {
        state = {{gs::FRAME_1, Bits(16, 6, 1) | Bits(24, 6, gs::PSMCT32)},
                 {gs::ZBUF_1, Bits(0, 9, 100) | Bits(24, 4, r.Below(2))},
                 {gs::TEX0_1, Bits(0, 14, kTbp * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) |
                                  Bits(30, 4, 5) | Bits(34, 1, 1)},
                 {gs::TEX1_1, r.Pick({0x60u, 0u})},
                 {gs::CLAMP_1, 0},
                 {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},
                 {gs::XYOFFSET_1, 0},
                 {gs::PRMODECONT, 1},
                 {gs::SCISSOR_1, Bits(16, 11, 63) | Bits(48, 11, 31)},
                 {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZGequal)}};
      }
      switch (r.Below(4)) {
        case 0:  // the scissor: all of the 64 x 32 frame, or part of it
          state.push_back({gs::SCISSOR_1, r.Chance(50) ? Bits(16, 11, 63) | Bits(48, 11, 31)
                                                       : Bits(0, 11, 8) | Bits(16, 11, 40) | Bits(32, 11, 4) |
                                                             Bits(48, 11, 24)});
          break;
        case 1:
          state.push_back({gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, r.Pick({gs::kZAlways, gs::kZGequal, gs::kZGreater}))});
          break;
        case 2: {  // 16 x 8 texels uploaded over the texture
          state.push_back({gs::BITBLTBUF, Bits(32, 14, kTbp * 32) | Bits(48, 6, 1) | Bits(56, 6, gs::PSMCT32)});
          state.push_back({gs::TRXPOS, Bits(32, 11, r.Below(48)) | Bits(48, 11, r.Below(24))});
          state.push_back({gs::TRXREG, Bits(0, 12, 16) | Bits(32, 12, 8)});
          state.push_back({gs::TRXDIR, 0});
          break;
        }
        default: break;
      }
      std::vector<u128> t;
      if (!state.empty()) t.push_back(PacketTag(u32(state.size()), gs::kPacked, 1, gs::kDescAD));
      for (const Write& s : state) t.push_back(AdQuadword(s.reg, s.value));
      if (!state.empty() && state.back().reg == gs::TRXDIR) {
        t.push_back(PacketTag(32, gs::kImage, 0, 0));
        for (u32 q = 0; q < 32; ++q) t.push_back(u128{(u64{r.Next()} << 32) | r.Next(), (u64{r.Next()} << 32) | r.Next()});
      }
      for (u32 list = 1 + r.Below(3); list-- > 0;) {
        const bool uv = r.Chance(60), fog = r.Chance(25);
        const u32 type = r.Chance(80) ? gs::kTriangle : r.Chance(50) ? gs::kTriStrip : gs::kTriFan;
        const u64 prim = Bits(0, 3, type) | Bits(3, 1, r.Chance(80)) | Bits(4, 1, r.Chance(70)) | Bits(5, 1, fog) |
                         Bits(6, 1, r.Chance(60)) | Bits(8, 1, uv);
        const u32 triangles = 1 + r.Below(12);
        // A loop per triangle: the vertex group of RGBAQ, UV or ST, XYZ2 or XYZF2 three times.
        const u64 group = gs::RGBAQ | u64{uv ? gs::UV : gs::ST} << 4 | u64{fog ? gs::XYZF2 : gs::XYZ2} << 8;
        t.push_back(PacketTag(triangles, gs::kPacked, 9, group | group << 12 | group << 24, true, prim));
        const u32 cx = 6 + r.Below(52), cy = 6 + r.Below(20);
        u32 adc_run = 0;  // triangles still to end with ADC
        for (u32 k = 0; k < triangles; ++k) {
          enum Kind { kDrawn, kNoArea, kSamePoints, kOutside };
          const Kind kind = Kind(r.Chance(70) ? 0u : 1 + r.Below(3));
          if (adc_run == 0 && r.Chance(15)) adc_run = 1 + r.Below(4);
          u32 xs[3], ys[3];
          for (u32 v = 0; v < 3; ++v) {  // a few pixels around one place, overlapping the others
            xs[v] = (cx - 4) * 16 + r.Below(8 * 16);
            ys[v] = (cy - 4) * 16 + r.Below(8 * 16);
          }
          if (kind == kNoArea) {  // the third point on the line of the first two
            xs[2] = 2 * xs[1] - xs[0];
            ys[2] = 2 * ys[1] - ys[0];
          } else if (kind == kSamePoints) {
            xs[2] = xs[0], ys[2] = ys[0];
          } else if (kind == kOutside) {  // right of and below the frame's scissor
            for (u32 v = 0; v < 3; ++v) xs[v] += 80 * 16, ys[v] += 40 * 16;
          }
          for (u32 v = 0; v < 3; ++v) {
            const u32 z = r.Pick({0x1000u, 0x800000u, 0x800001u, r.Next()});
            const u64 adc = v == 2 && adc_run != 0 ? u64{1} << 47 : 0;
            t.push_back(u128{r.Below(256) | u64{r.Below(256)} << 32, r.Below(256) | u64{r.Below(256)} << 32});
            if (uv) t.push_back(u128{r.Below(64 * 16) | u64{r.Below(32 * 16)} << 32, 0});
            else t.push_back(u128{RandomSt(r), 0x3f800000u + r.Below(1u << 23)});
            if (fog) t.push_back(u128{xs[v] | u64{ys[v]} << 32, u64{z & 0xffffff} << 4 | u64{r.Below(256)} << 36 | adc});
            else t.push_back(u128{xs[v] | u64{ys[v]} << 32, z | adc});
          }
          adc_run -= adc_run != 0;
        }
      }
      w.push_back({kGifTransfer, g_gif_transfers.size()});
      g_gif_transfers.push_back(std::move(t));
    }
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
  }
  EXPECT_GT(drawn, 2000u);  // the lists really draw
}

// GIF lists whose loops are whole triangles, the ones whose next triangle is set up while one
// draws: three vertices of RGBAQ and XYZ2 or XYZF2, with UV or ST before or after RGBAQ, or
// lists the vertex groups do not take (a loop of four vertices, a NOP or an A+D write in each
// loop); ADC on any vertex; triangles of a few pixels, some of no area or outside the scissor.
// The packets are cut into transfers at any quadword, mid-loop too, and between transfers
// registers change the drawing state (TEST, SCISSOR, XYOFFSET, TEX0, PRIM, an upload into the
// texture drawn), or the copy, the AVX2 copy's lanes or the reference rasteriser is switched.
TEST_P(GsPipelineDiff, TriangleLoopsCutAnywhereAmidStateChangesDrawAsReference) {
  const u32 batches = Batches(80, 20);
  const bool two = gs::detail::Avx2PipelineChosen();
  Rng r{0x3c6ef372fe94f82bull};
  FillRandom(r);
  constexpr u32 kTbp = 200;  // a 64 x 32 texture, one page
  const auto tex0 = [&r] {
    return Bits(0, 14, kTbp * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) | Bits(30, 4, 5) |
           Bits(34, 1, 1) | Bits(35, 2, r.Below(4));
  };
  const auto scissor = [&r] {
    return r.Chance(60) ? Bits(16, 11, 63) | Bits(48, 11, 31)
                        : Bits(0, 11, r.Below(16)) | Bits(16, 11, 20 + r.Below(44)) | Bits(32, 11, r.Below(8)) |
                              Bits(48, 11, 10 + r.Below(22));
  };
  const auto test = [&r] {
    return Bits(16, 1, 1) | Bits(17, 2, r.Pick({gs::kZAlways, gs::kZGequal, gs::kZGequal, gs::kZGreater}));
  };
  const auto prim = [&r](u32 type) {
    return Bits(0, 3, type) | Bits(3, 1, r.Chance(80)) | Bits(4, 1, r.Chance(70)) | Bits(5, 1, r.Chance(25)) |
           Bits(6, 1, r.Chance(60)) | Bits(8, 1, r.Chance(60));
  };
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    g_gif_transfers.clear();
    const std::vector<Write> start = {
        {gs::FRAME_1, Bits(0, 9, r.Chance(80) ? 0 : kTbp) | Bits(16, 6, 1) | Bits(24, 6, gs::PSMCT32)},
        {gs::ZBUF_1, Bits(0, 9, 100) | Bits(24, 4, r.Below(2)) | Bits(32, 1, r.Chance(15))},
        {gs::TEST_1, test()},
        {gs::TEX0_1, tex0()},
        {gs::TEX1_1, r.Pick({0x60u, 0u})},
        {gs::CLAMP_1, 0},
        {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},
        {gs::FOGCOL, r.Next() & 0xffffff},
        {gs::SCISSOR_1, scissor()},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
        {gs::PRIM, prim(gs::kTriangle)},
    };
    // The packets, one stream: the state, then lists and now and then an A+D packet of state;
    // `starts` where its loops start.
    std::vector<u128> s = {PacketTag(u32(start.size()), gs::kPacked, 1, gs::kDescAD)};
    std::vector<u32> starts;
    for (const Write& w : start) s.push_back(AdQuadword(w.reg, w.value));
    const u32 cx = 14 + r.Below(40), cy = 12 + r.Below(12);  // where the triangles overlap
    for (u32 list = 1 + r.Below(4); list-- > 0;) {
      if (r.Chance(30)) {
        s.push_back(PacketTag(1, gs::kPacked, 1, gs::kDescAD));
        switch (r.Below(4)) {
          case 0: s.push_back(AdQuadword(gs::TEST_1, test())); break;
          case 1: s.push_back(AdQuadword(gs::SCISSOR_1, scissor())); break;
          case 2: s.push_back(AdQuadword(gs::TEX0_1, tex0())); break;
          default: s.push_back(AdQuadword(gs::PRIM, prim(r.Chance(80) ? gs::kTriangle : gs::kTriStrip))); break;
        }
      }
      enum Layout { kUvOrSt, kStFirst, kNoUv, kFourVertices, kNop, kAd, kLayouts };
      const Layout layout = Layout(r.Chance(70) ? r.Below(3) : r.Below(kLayouts));
      const bool st = layout == kStFirst || r.Chance(40), fog = r.Chance(30);
      const u32 xyz = fog ? gs::XYZF2 : gs::XYZ2, tex = st ? gs::ST : gs::UV;
      u32 group[3];
      u32 per = 0;  // descriptors per vertex
      if (layout == kStFirst) group[per++] = gs::ST;
      group[per++] = gs::RGBAQ;
      if (layout != kStFirst && layout != kNoUv) group[per++] = tex;
      group[per++] = xyz;
      const u32 vertices = layout == kFourVertices ? 4 : 3;
      std::vector<u32> desc;
      for (u32 v = 0; v < vertices; ++v) desc.insert(desc.end(), group, group + per);
      if (layout == kNop) desc.insert(desc.begin() + r.Below(u32(desc.size()) + 1), gs::kDescNop);
      if (layout == kAd) desc.push_back(gs::kDescAD);
      u64 regs = 0;
      for (u32 d = 0; d < desc.size(); ++d) regs |= u64{desc[d]} << (4 * d);
      const u32 loops = 1 + r.Below(12);
      s.push_back(PacketTag(loops, gs::kPacked, u32(desc.size()), regs, r.Chance(85), prim(gs::kTriangle)));
      for (u32 loop = 0; loop < loops; ++loop) {
        starts.push_back(u32(s.size()));
        enum Kind { kDrawn, kNoArea, kOutside };
        const Kind kind = Kind(r.Chance(75) ? 0u : 1 + r.Below(2));
        u32 xs[4], ys[4];
        for (u32 v = 0; v < 4; ++v) {  // 3 to 12 pixels across
          xs[v] = (cx - 6) * 16 + r.Below(12 * 16);
          ys[v] = (cy - 6) * 16 + r.Below(12 * 16);
        }
        if (kind == kNoArea) {
          xs[2] = 2 * xs[1] - xs[0];
          ys[2] = 2 * ys[1] - ys[0];
        } else if (kind == kOutside) {
          for (u32 v = 0; v < 4; ++v) xs[v] += 70 * 16;
        }
        u32 v = 0;
        for (const u32 d : desc) {
          if (d == gs::RGBAQ) s.push_back(u128{r.Below(256) | u64{r.Below(256)} << 32, r.Below(256) | u64{r.Below(256)} << 32});
          else if (d == gs::UV) s.push_back(u128{r.Below(64 * 16) | u64{r.Below(32 * 16)} << 32, 0});
          else if (d == gs::ST) s.push_back(u128{RandomSt(r), 0x3f800000u + r.Below(1u << 23)});
          else if (d == gs::kDescNop) s.push_back(u128{r.Next(), r.Next()});
          else if (d == gs::kDescAD) s.push_back(AdQuadword(r.Chance(50) ? gs::TEST_1 : gs::XYOFFSET_1,
                                                            r.Chance(50) ? test() : Bits(0, 16, r.Below(8 * 16))));
          else {
            const u32 z = r.Pick({0x1000u, 0x800000u, 0x800001u, r.Next()});
            const u64 adc = r.Chance(12) ? u64{1} << 47 : 0;
            const u64 xy = xs[v] | u64{ys[v]} << 32;
            ++v;
            if (d == gs::XYZF2) s.push_back(u128{xy, u64{z & 0xffffff} << 4 | u64{r.Below(256)} << 36 | adc});
            else s.push_back(u128{xy, z | adc});
          }
        }
      }
    }
    // The stream in transfers cut at any quadword or where a loop starts; between them, register
    // writes and switches.
    starts.push_back(u32(s.size()));
    std::vector<Write> w;
    for (u32 at = 0; at < s.size();) {
      u32 n = std::min(u32(s.size()) - at, 1 + r.Below(r.Chance(50) ? 8 : 60));
      if (r.Chance(60)) {  // up to a loop's start a few loops on
        const auto e = std::upper_bound(starts.begin(), starts.end(), at);
        n = *std::min(e + r.Below(8), starts.end() - 1) - at;
      }
      w.push_back({kGifTransfer, g_gif_transfers.size()});
      g_gif_transfers.emplace_back(s.begin() + at, s.begin() + at + n);
      at += n;
      if (at == s.size() || r.Chance(40)) continue;
      switch (r.Below(9)) {
        case 0: w.push_back({gs::TEST_1, test()}); break;
        case 1: w.push_back({gs::SCISSOR_1, scissor()}); break;
        case 2: w.push_back({gs::XYOFFSET_1, Bits(0, 16, r.Below(8 * 16)) | Bits(32, 16, r.Below(4 * 16))}); break;
        case 3: w.push_back({gs::TEX0_1, tex0()}); break;
        case 4: w.push_back({gs::PRIM, prim(r.Chance(80) ? gs::kTriangle : gs::kTriFan)}); break;
        case 5: {  // 8 x 4 texels uploaded over the texture
          w.push_back({gs::BITBLTBUF, Bits(32, 14, kTbp * 32) | Bits(48, 6, 1) | Bits(56, 6, gs::PSMCT32)});
          w.push_back({gs::TRXPOS, Bits(32, 11, r.Below(56)) | Bits(48, 11, r.Below(28))});
          w.push_back({gs::TRXREG, Bits(0, 12, 8) | Bits(32, 12, 4)});
          w.push_back({gs::TRXDIR, 0});
          for (u32 i = 0; i < 16; ++i) w.push_back({gs::HWREG, (u64{r.Next()} << 32) | r.Next()});
          break;
        }
        case 6:
          if (two) w.push_back({kSwitchCopy, r.Below(2)});
          break;
        case 7: w.push_back({kSwitchLanes, r.Below(2)}); break;
        default: w.push_back({kSwitchReference, r.Chance(30)}); break;
      }
    }
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
    gs::detail::ForceSsePipeline(GetParam() == Copy::kSse);
    gs::detail::ForceAvx2Lanes(false);
    gs::detail::UseReferenceRasteriser(false);
  }
  EXPECT_GT(drawn, 3000u);  // the lists really draw
}

// GIF lists of tiny triangles packed into a few pixels, so that a triangle and the next one
// overlap often (the same pixels and words, or the next repeating the last's vertices): bilinear
// UV textured under each texture function, blended or not, tested GEQUAL or GREATER against Z24
// or Z32 with Z close enough to the words already there that of a triangle's pixels some pass
// and some fail, flat or Gouraud, alpha constant or varying, fogged or not; placed on a page
// edge or corner, with the Z buffer a page row after the frame or right after it, so that a
// triangle's frame page is often the next one's Z page; with and without the AVX-512 lanes.
TEST_P(GsPipelineDiff, OverlappingTinyTrianglesOfGifListsDrawAsReference) {
  const u32 batches = Batches(300, 10);
  Rng r{0x1f83d9abfb41bd6bull};
  FillRandom(r);
  constexpr u32 kTbp = 200;  // a 64 x 32 texture, one page
  u64 drawn = 0;
  for (u32 b = 0; b < batches; ++b) {
    g_gif_transfers.clear();
    const u32 fbw = 1 + r.Below(2);  // a row of one or two pages, 64 rows tall
    const bool z24 = r.Chance(50);
    const std::vector<Write> state = {
        {gs::FRAME_1, Bits(16, 6, fbw) | Bits(24, 6, gs::PSMCT32)},
        {gs::ZBUF_1, Bits(0, 9, fbw * r.Pick({1u, 1u, 2u, 3u})) | Bits(24, 4, z24)},
        {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, r.Chance(50) ? gs::kZGequal : gs::kZGreater)},
        {gs::TEX0_1, Bits(0, 14, kTbp * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) |
                         Bits(30, 4, 5) | Bits(34, 1, r.Chance(80)) | Bits(35, 2, r.Below(4))},
        {gs::TEX1_1, 0x60},
        {gs::CLAMP_1, 0},
        {gs::ALPHA_1, Bits(2, 2, 1) | Bits(6, 2, 1)},
        {gs::COLCLAMP, r.Chance(85)},
        {gs::FOGCOL, r.Next() & 0xffffff},
        {gs::SCISSOR_1, Bits(16, 11, 64 * fbw - 1) | Bits(48, 11, 63)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
    };
    std::vector<u128> t = {PacketTag(u32(state.size()), gs::kPacked, 1, gs::kDescAD)};
    for (const Write& s : state) t.push_back(AdQuadword(s.reg, s.value));
    for (u32 list = 1 + r.Below(3); list-- > 0;) {
      const bool fog = r.Chance(20), alpha_varies = r.Chance(30);
      const u64 prim = Bits(0, 3, gs::kTriangle) | Bits(3, 1, r.Chance(60)) | Bits(4, 1, 1) | Bits(5, 1, fog) |
                       Bits(6, 1, r.Chance(80)) | Bits(8, 1, 1);
      const u32 loops = 2 + r.Below(40);
      const u64 group = gs::RGBAQ | u64{gs::UV} << 4 | u64{fog ? gs::XYZF2 : gs::XYZ2} << 8;
      t.push_back(PacketTag(loops, gs::kPacked, 9, group | group << 12 | group << 24, true, prim));
      // A page edge or corner (x 64, y 32), or a place within a page.
      const u32 cx = fbw == 2 && r.Chance(50) ? 61 + r.Below(7) : 7 + r.Below(64 * fbw - 14);
      const u32 cy = r.Chance(50) ? 29 + r.Below(7) : 7 + r.Below(50);
      // Or every other triangle where the Z words of the others lie in the frame, with the Z
      // buffer a page row after it: the Z layout's blocks are the frame's XOR 24, 32 columns and
      // 16 rows away.
      const bool aliases = r.Chance(30);
      const u32 ax = 7 + r.Below(50), ay = 7 + r.Below(18);
      const u32 alpha = r.Below(256);
      // Z near the middle of the Z24 or the Z32 range (where about half of the random words lie
      // below it), or at a range's end.
      const u32 z0 = r.Pick({0x7ffc00u, 0x7ffffc00u, 0x80000000u, 0x800000u});
      u32 xs[3], ys[3];
      for (u32 loop = 0; loop < loops; ++loop) {
        if (loop == 0 || !r.Chance(20)) {  // else the last triangle's vertices again
          const u32 spread = r.Pick({6u, 10u, 10u, 13u});  // 3 to 13 pixels across, 8 or so listed
          const u32 x = !aliases ? cx : loop % 2 ? ax ^ 32 : ax, y = !aliases ? cy : loop % 2 ? (ay ^ 16) + 32 : ay;
          for (u32 v = 0; v < 3; ++v) {
            xs[v] = (x - spread / 2) * 16 + r.Below(spread * 16);
            ys[v] = (y - spread / 2) * 16 + r.Below(spread * 16);
          }
        }
        for (u32 v = 0; v < 3; ++v) {
          const u32 z = z0 + r.Below(z24 ? 0x800 : 0x8000000) - (z24 ? 0x400 : 0x4000000);
          t.push_back(u128{r.Below(256) | u64{r.Below(256)} << 32, r.Below(256) | u64{alpha_varies ? r.Below(256) : alpha} << 32});
          t.push_back(u128{r.Below(64 * 16) | u64{r.Below(32 * 16)} << 32, 0});
          const u64 xy = xs[v] | u64{ys[v]} << 32;
          if (fog) t.push_back(u128{xy, u64{z & 0xffffff} << 4 | u64{r.Below(256)} << 36});
          else t.push_back(u128{xy, z});
        }
      }
    }
    const std::vector<Write> w = {{kGifTransfer, 0}};
    g_gif_transfers.push_back(std::move(t));
    gs::detail::ForceAvx2Lanes(b % 2 != 0);
    ASSERT_TRUE(SameAsReference(w, &drawn)) << "batch " << b;
  }
  gs::detail::ForceAvx2Lanes(false);
  EXPECT_GT(drawn, 8000u);  // the lists really draw
}

// Triangles whose vertex attributes sit at the ends of their ranges, set up with the AVX-512
// lanes and without: Z words on either side of 2^31 and at 2^32 - 1 (Z32, always passing and
// written, so that Z's gradients reach memory), colour and alpha bytes 0 and 255, fog 0 and 255,
// U and V at 0 and 0x3fff, S, T and Q negative, tiny, huge and of either sign; UV and STQ
// texturing, fogged or not, Gouraud or flat; each triangle of three of the vertices drawn in
// both windings, small (a few pixels) and larger (spans).
TEST_P(GsPipelineDiff, TrianglesOfExtremeVertexAttributesDrawAsReference) {
  struct Attrs {
    u32 z, rgba, fog, u, v;
    f32 s, t, q;
  };
  static constexpr Attrs kVertices[] = {
      {0, 0x00000000, 0, 0, 0, 0.0f, 0.0f, 1.0f},
      {0x7fffffff, 0xffffffff, 255, 0x3fff, 0x3fff, -1.5f, 2.25f, 0.5f},
      {0x80000000, 0x80ff00ff, 128, 0x2000, 1, 1e-30f, -1e-30f, -2.0f},
      {0xffffffff, 0xff00ff00, 255, 1, 0x3fff, 1e30f, -1e30f, 1e-20f},
      {0x80000001, 0x7f7f7f7f, 1, 0x1fff, 0x2000, -0.0f, 65536.0f, 3.0e5f},
      {0xfffffffe, 0x01020304, 254, 0x3ffe, 0, 0.75f, -0.125f, -1e-3f},
  };
  // Corner offsets in 12.4 units of a small and a larger triangle; corners 1 and 2 exchanged
  // for the other winding.
  static constexpr s32 kShapes[][6] = {{0, 0, 40, 8, 10, 44}, {0, 0, 300, 40, 60, 330}};
  constexpr u32 kCount = std::size(kVertices);
  Rng r{0x510e527fade682d1ull};
  FillRandom(r);
  for (const u32 attributes : {(1u << 3) | (1u << 4) | (1u << 8), (1u << 3) | (1u << 4), (1u << 4) | (1u << 5) | (1u << 8),
                               (1u << 3) | (1u << 4) | (1u << 5), (1u << 3) | (1u << 5)}) {
    std::vector<Write> w = {
        {gs::FRAME_1, Bits(16, 6, 10) | Bits(24, 6, gs::PSMCT32)},
        {gs::ZBUF_1, Bits(0, 9, 200) | Bits(24, 4, gs::PSMZ32 & 15)},
        {gs::TEST_1, Bits(16, 1, 1) | Bits(17, 2, gs::kZAlways)},
        {gs::TEX0_1, Bits(0, 14, 400 * 32) | Bits(14, 6, 1) | Bits(20, 6, gs::PSMCT32) | Bits(26, 4, 6) | Bits(30, 4, 6) |
                         Bits(34, 1, 1)},
        {gs::TEX1_1, Bits(5, 1, 1) | Bits(6, 3, 1)},  // bilinear
        {gs::CLAMP_1, 0},
        {gs::FOGCOL, 0x205080},
        {gs::SCISSOR_1, Bits(16, 11, 639) | Bits(48, 11, 447)},
        {gs::XYOFFSET_1, 0},
        {gs::PRMODECONT, 1},
        {gs::PRIM, gs::kTriangle | attributes},
    };
    const bool st = !(attributes & (1u << 8));
    u32 place = 0;
    for (u32 i = 0; i < kCount; ++i) {
      for (u32 j = 0; j < kCount; ++j) {
        for (u32 k = 0; k < kCount; ++k) {
          if (i == j || j == k || i == k) continue;
          const auto& shape = kShapes[place % 2];
          const bool mirrored = place / 2 % 2;
          const u32 x0 = 4 + place % 16 * 38, y0 = 4 + place / 16 % 20 * 21;
          ++place;
          const u32 corners[3] = {i, j, k};
          for (u32 c = 0; c < 3; ++c) {
            const Attrs& a = kVertices[corners[c]];
            const u32 at = mirrored && c != 0 ? 3 - c : c;
            if (st) {
              w.push_back({gs::ST, F32Bits(a.s) | (F32Bits(a.t) << 32)});
              w.push_back({gs::RGBAQ, a.rgba | (F32Bits(a.q) << 32)});
            } else {
              w.push_back({gs::RGBAQ, a.rgba});
              w.push_back({gs::UV, Bits(0, 14, a.u) | Bits(16, 14, a.v)});
            }
            w.push_back({gs::FOG, Bits(56, 8, a.fog)});
            w.push_back({gs::XYZ2, Bits(0, 16, x0 * 16 + u32(shape[2 * at])) | Bits(16, 16, y0 * 16 + u32(shape[2 * at + 1])) |
                                       Bits(32, 32, a.z)});
          }
        }
      }
    }
    for (const bool avx2_lanes : {false, true}) {
      gs::detail::ForceAvx2Lanes(avx2_lanes);
      u64 drawn = 0;
      EXPECT_TRUE(SameAsReference(w, &drawn)) << "attributes " << attributes << (avx2_lanes ? " without the AVX-512 lanes" : "");
      EXPECT_GT(drawn, 5000u) << "attributes " << attributes;
    }
    gs::detail::ForceAvx2Lanes(false);
  }
}


INSTANTIATE_TEST_SUITE_P(Copies, GsPipelineDiff, testing::Values(Copy::kSse, Copy::kAvx2),
                         [](const testing::TestParamInfo<Copy>& info) {
                           return info.param == Copy::kSse ? "Sse" : "Avx2";
                         });

}  // namespace
