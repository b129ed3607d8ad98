// VU program runtime: MPG uploads matched to registered native programs, MSCAL/MSCNT with TOP
// double buffering, XGKICK on PATH1, stream order across the GIF paths, and the faults for
// unknown code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dma/dma.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "gs/gs.h"
#include "support/gif_recorder.h"
#include "support/hardware.h"
#include "vif/vif.h"
#include "vu/vu.h"

namespace {

using dma::Tag;
using vif::Code;

// The microcode images the test programs replace (what their MPG commands upload).
alignas(16) const u32 kTriCode[8] = {0x54524931, 0x0000000A, 0x54524932, 0x0000000B,
                                     0x54524933, 0x0000000C, 0x54524934, 0x0000000D};
alignas(16) const u32 kOtherCode[8] = {0x4F544831, 0, 0x4F544832, 0, 0x4F544833, 0, 0x4F544834, 0};

enum : u32 { kEntry = 0, kPiece = 2 };
constexpr u32 kOut = 100;  // output packet, relative to TOP

std::vector<u32> g_tops;

u64 GifTagLo(u32 nloop, bool eop, u32 prim, u32 nreg) {
  return u64{nloop} | (eop ? u64{1} << 15 : 0) | (prim ? (u64{1} << 46) | (u64{prim} << 47) : 0) | (u64{nreg} << 60);
}

// Draws one triangle per piece: three vertices at TOP (x, y, z as floats, then r, g, b, a as
// floats), emitted as PACKED RGBAQ + XYZ2 under a TRIANGLE tag and kicked on PATH1.
u32 TriangleProgram(vu::Vu& vu, u32 pc) {
  if (pc == kEntry) {
    vu.vi[1] = 0;
    return kPiece;
  }
  u32 top = vu.Top();
  g_tops.push_back(top);
  u128* out = &vu.Qw(top + kOut);
  out[0] = {GifTagLo(3, true, 3, 2), 0x51};  // RGBAQ, XYZ2
  for (u32 i = 0; i < 3; ++i) {
    const f32* p = vu.F(top + 2 * i);
    const f32* c = vu.F(top + 2 * i + 1);
    u32 rgba = static_cast<u32>(c[0]) | static_cast<u32>(c[1]) << 8 | static_cast<u32>(c[2]) << 16 |
               static_cast<u32>(c[3]) << 24;
    u32 x = static_cast<u32>((p[0] + 2048.0f) * 16.0f), y = static_cast<u32>((p[1] + 2048.0f) * 16.0f);
    out[1 + 2 * i] = {u64{rgba & 0xFF} | u64{(rgba >> 8) & 0xFF} << 32, u64{(rgba >> 16) & 0xFF} | u64{rgba >> 24} << 32};
    out[2 + 2 * i] = {u64{x} | u64{y} << 32, static_cast<u64>(p[2])};
  }
  vu.Xgkick(top + kOut);
  ++vu.vi[1];
  return kPiece;
}

u32 OtherProgram(vu::Vu& vu, u32) {
  vu.vi[2] = 0x77;
  return 0;
}

// Builds DMA chains for VIF1 with TTE in EE memory.
struct Chain {
  std::vector<u128> q;
  Chain() { q.reserve(512); }
  u32 Addr(u32 i) const { return ee::Addr(&q[i]); }
  u32 Tag(dma::TagId id, u32 qwc, u32 code0 = 0, u32 code1 = 0, u32 addr = 0) {
    q.push_back({Tag::Make(id, qwc, addr), u64{code0} | u64{code1} << 32});
    return static_cast<u32>(q.size() - 1);
  }
  void Words(const u32* w, u32 n) {
    for (u32 i = 0; i < n; i += 4) q.push_back({u64{w[i]} | u64{w[i + 1]} << 32, u64{w[i + 2]} | u64{w[i + 3]} << 32});
  }
  void Floats(std::initializer_list<f32> f) {
    std::vector<u32> w;
    for (f32 v : f) { u32 b; std::memcpy(&b, &v, 4); w.push_back(b); }
    Words(w.data(), static_cast<u32>(w.size()));
  }
  // The program block: BASE/OFFSET, the upload, MSCAL 0.
  void Program(const u32* code, u32 bytes, u32 base, u32 offset) {
    Tag(dma::kCnt, 0, Code::Make(vif::kBase, 0, base), Code::Make(vif::kOffset, 0, offset));
    Tag(dma::kCnt, bytes / 16, Code::Make(vif::kNop), Code::Make(vif::kMpg, bytes / 8, 0));
    Words(code, bytes / 4);
    Tag(dma::kCnt, 0, Code::Make(vif::kNop), Code::Make(vif::kMscal, 0, kEntry));
  }
  // One triangle unpacked into the current input buffer (FLG), then MSCNT.
  void Piece(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, u32 r, u32 g, u32 b) {
    Tag(dma::kCnt, 6, Code::Make(vif::kStcycl, 0, 0x0101), Code::Unpack(3, 0, 6, 0, false, true));
    const f32 rf = static_cast<f32>(r), gf = static_cast<f32>(g), bf = static_cast<f32>(b);
    Floats({x0, y0, 0, 1, rf, gf, bf, 128, x1, y1, 0, 1, rf, gf, bf, 128, x2, y2, 0, 1, rf, gf, bf, 128});
    Tag(dma::kCnt, 0, Code::Make(vif::kFlush), Code::Make(vif::kMscnt));
  }
  void End() { Tag(dma::kEnd, 0); }
  bool Run() {
    dma::ClearFault();
    dma::StartChain(dma::Channel::kVif1, Addr(0), true);
    return dma::LastFault()[0] == 0;
  }
};

class VuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetHardware();
    g_tops.clear();
  }
  void TearDown() override { testsupport::ResetHardware(); }
  testsupport::GifRecorder gif;
};

TEST_F(VuTest, UploadedProgramRunsAndKicksOnPath1) {
  ASSERT_GT(vu::RegisterProgram({"triangle", 1, 0, kTriCode, sizeof kTriCode, 0, TriangleProgram}), 0);
  Chain c;
  c.Program(kTriCode, sizeof kTriCode, 0x280, 0xA0);
  c.Piece(-10, -10, 10, -10, 0, 10, 255, 0, 0);
  c.Piece(-20, -20, 20, -20, 0, 20, 0, 255, 0);
  c.Piece(-30, -30, 30, -30, 0, 30, 0, 0, 255);
  c.End();
  ASSERT_TRUE(c.Run()) << dma::LastFault();
  // MSCAL took TOP 0x280; the pieces alternate between 0x320 and 0x280 (BASE 0x280, OFFSET 0xA0).
  EXPECT_EQ(g_tops, (std::vector<u32>{0x320, 0x280, 0x320}));
  EXPECT_EQ(vu::Vu1().vi[1], 3);
  EXPECT_EQ(vu::Vu1().ResumePc(), kPiece);
  std::vector<u128> s = gif.Stream(1);
  ASSERT_EQ(s.size(), 21u);
  EXPECT_EQ(s[0].lo, GifTagLo(3, true, 3, 2));
  EXPECT_EQ(s[1].lo & 0xFF, 255u);                        // red
  EXPECT_EQ(s[2].lo & 0xFFFFFFFF, (2048u - 10) * 16);      // x of vertex 0
  EXPECT_EQ((s[7 + 1].lo >> 32) & 0xFF, 255u);            // green of the second triangle
  EXPECT_EQ(s[15].hi & 0xFF, 255u);                        // blue of the third
  for (const auto& ch : gif.Chunks()) EXPECT_EQ(ch.path, 1);
}

TEST_F(VuTest, PathsReachTheGifInStreamOrder) {
  vu::RegisterProgram({"triangle", 1, 0, kTriCode, sizeof kTriCode, 0, TriangleProgram});
  Chain c;
  c.Program(kTriCode, sizeof kTriCode, 0, 0x200);
  c.Tag(dma::kCnt, 1, Code::Make(vif::kNop), Code::Make(vif::kDirect, 0, 1));
  c.q.push_back({GifTagLo(0, true, 0, 1), 0xE});
  c.Piece(0, 0, 1, 0, 0, 1, 1, 2, 3);
  c.End();
  alignas(16) u128 p3[2] = {{Tag::Make(dma::kEnd, 1), 0}, {GifTagLo(0, true, 0, 1) | 0x8000, 0xE}};
  dma::StartChain(dma::Channel::kGif, ee::Addr(p3));
  ASSERT_TRUE(c.Run()) << dma::LastFault();
  std::vector<int> paths;
  for (const auto& ch : gif.Chunks()) paths.push_back(ch.path);
  EXPECT_EQ(paths, (std::vector<int>{3, 2, 1}));
}

TEST_F(VuTest, ProgramsAreMatchedByTheirUpload) {
  // Two programs at the same address; the bytes in micro memory decide which one runs.
  vu::RegisterProgram({"triangle", 1, 0, kTriCode, sizeof kTriCode, 0, TriangleProgram});
  vu::RegisterProgram({"other", 1, 0, nullptr, sizeof kOtherCode, vu::ImageKey(kOtherCode, sizeof kOtherCode),
                       OtherProgram});
  Chain c;
  c.Program(kOtherCode, sizeof kOtherCode, 0, 0x200);
  c.End();
  ASSERT_TRUE(c.Run()) << dma::LastFault();
  EXPECT_EQ(vu::Vu1().vi[2], 0x77);
  EXPECT_EQ(vu::Vu1().Runs(), 1u);
  EXPECT_EQ(std::memcmp(vu::Vu1().Micro(), kOtherCode, sizeof kOtherCode), 0);
}

TEST_F(VuTest, UnknownCodeIsAFault) {
  vu::RegisterProgram({"triangle", 1, 0, kTriCode, sizeof kTriCode, 0, TriangleProgram});
  struct Row {
    const char* name;
    const u32* code;
    u32 call;
  } rows[] = {
      {"an address no upload covers", kTriCode, 0x40},
      {"an upload whose bytes were not registered", kOtherCode, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testsupport::ResetHardware();
    vu::RegisterProgram({"triangle", 1, 0, kTriCode, sizeof kTriCode, 0, TriangleProgram});
    Chain c;
    c.Tag(dma::kCnt, 2, Code::Make(vif::kNop), Code::Make(vif::kMpg, 4, 0));
    c.Words(r.code, 8);
    c.Tag(dma::kCnt, 0, Code::Make(vif::kMscal, 0, r.call), Code::Make(vif::kMark, 0, 0x55));
    c.End();
    EXPECT_FALSE(c.Run());
    EXPECT_NE(std::string(dma::LastFault()).find("no native program"), std::string::npos) << dma::LastFault();
    EXPECT_FALSE(dma::Busy(dma::Channel::kVif1));
    EXPECT_TRUE(dma::Read32(dma::D_STAT) & dma::D_STAT_BEIS);
    EXPECT_NE(vif::Vif1().Mark(), 0x55u);  // the transfer stopped at the fault
  }
}

u32 Vu0Program(vu::Vu& vu, u32 pc) {
  // Doubles the vector at ITOP into the next quadword.
  f32* in = vu.F(vu.Itop());
  f32* out = vu.F(vu.Itop() + 1);
  for (int i = 0; i < 4; ++i) out[i] = in[i] * 2;
  vu.vi[3] = static_cast<u16>(pc);
  return pc;
}

TEST_F(VuTest, Vif0RunsVu0ProgramsWithItop) {
  vu::RegisterProgram({"vu0 double", 0, 8, kOtherCode, sizeof kOtherCode, 0, Vu0Program});
  alignas(16) u32 w[] = {
      vif::Code::Make(vif::kNop), vif::Code::Make(vif::kMpg, 4, 8), kOtherCode[0], kOtherCode[1],
      kOtherCode[2], kOtherCode[3], kOtherCode[4], kOtherCode[5],
      kOtherCode[6], kOtherCode[7], vif::Code::Make(vif::kItop, 0, 0x20), Code::Unpack(3, 0, 1, 0x20),
      0x3F800000, 0x40000000, 0x40400000, 0x40800000,  // 1, 2, 3, 4
      vif::Code::Make(vif::kMscal, 0, 10), 0, 0, 0,
  };
  dma::StartNormal(dma::Channel::kVif0, ee::Addr(w), sizeof w / 16);
  ASSERT_STREQ(dma::LastFault(), "");
  EXPECT_EQ(vu::Vu0().Itop(), 0x20u);
  EXPECT_EQ(vu::Vu0().vi[3], 10);
  EXPECT_EQ(vu::Vu0().F(0x21)[3], 8.0f);
  EXPECT_EQ(vu::Vu1().Runs(), 0u);
}

TEST_F(VuTest, RegistrationIsValidated) {
  EXPECT_EQ(vu::RegisterProgram({"no code", 1, 0, kTriCode, sizeof kTriCode, 0, nullptr}), -1);
  EXPECT_EQ(vu::RegisterProgram({"odd size", 1, 0, kTriCode, 12, 0, TriangleProgram}), -1);
  EXPECT_EQ(vu::RegisterProgram({"past micro memory", 0, 511, kTriCode, 16, 0, TriangleProgram}), -1);
  EXPECT_EQ(vu::RegisterProgram({"bad unit", 2, 0, kTriCode, 16, 0, TriangleProgram}), -1);
  int id = vu::RegisterProgram({"ok", 0, 510, kTriCode, 16, 0, TriangleProgram});
  EXPECT_GT(id, 0);
  EXPECT_TRUE(vu::UnregisterProgram(id));
  EXPECT_FALSE(vu::UnregisterProgram(id));
}

TEST_F(VuTest, XgkickRefusesAPacketWithoutEnd) {
  for (u32 i = 0; i < vu::kVu1DataQwords; ++i) vu::Vu1().Qw(i) = {GifTagLo(0, false, 0, 1), 0};
  EXPECT_FALSE(vu::Vu1().Xgkick(0));
  EXPECT_NE(std::string(dma::LastFault()).find("EOP"), std::string::npos);
  EXPECT_TRUE(gif.Chunks().empty());
  // A packet that wraps past the end of data memory is sent whole.
  vu::Vu1().Qw(0x3FF) = {GifTagLo(2, true, 0, 1), 0};
  vu::Vu1().Qw(0) = {0xA, 0};
  vu::Vu1().Qw(1) = {0xB, 0};
  EXPECT_TRUE(vu::Vu1().Xgkick(0x3FF));
  EXPECT_EQ(gif.Lows(1), (std::vector<u64>{GifTagLo(2, true, 0, 1), 0xA, 0xB}));
}

TEST_F(VuTest, ProgramDrawsATriangleOnTheSoftwareGs) {
  // A 64x64 PSMCT32 frame at page 0; the program's coordinates are offset by 2048.
  gs::Reset();
  alignas(16) u128 setup[] = {
      {Tag::Make(dma::kEnd, 6), 0},
      {GifTagLo(5, true, 0, 1), 0xE},
      {u64{1} << 16, gs::FRAME_1},
      {u64{1} << 32, gs::ZBUF_1},
      {(u64{63} << 16) | (u64{63} << 48), gs::SCISSOR_1},
      {u64{2048 << 4} | (u64{2048 << 4} << 32), gs::XYOFFSET_1},
      {0, gs::TEST_1},
  };
  dma::StartChain(dma::Channel::kGif, ee::Addr(setup));
  vu::RegisterProgram({"triangle", 1, 0, kTriCode, sizeof kTriCode, 0, TriangleProgram});
  Chain c;
  c.Program(kTriCode, sizeof kTriCode, 0x280, 0xA0);
  c.Piece(4, 4, 40, 4, 4, 40, 0x20, 0x40, 0x60);
  c.End();
  ASSERT_TRUE(c.Run()) << dma::LastFault();
  auto px = [](u32 x, u32 y) { return gs::ReadPixel(gs::PSMCT32, 0, 1, x, y); };
  const u32 kColour = 0x20 | (0x40 << 8) | (0x60 << 16) | (0x80u << 24);
  EXPECT_EQ(px(5, 5), kColour);
  EXPECT_EQ(px(20, 20), kColour);
  EXPECT_EQ(px(38, 5), kColour);
  EXPECT_EQ(px(30, 30), 0u);  // beyond the hypotenuse
  EXPECT_EQ(px(2, 2), 0u);
  EXPECT_EQ(px(50, 50), 0u);
}

int g_finish_calls = 0;
int CountFinish(int, void*, void*) {
  ++g_finish_calls;
  return 0;
}

TEST_F(VuTest, GsFinishInterruptRespectsImr) {
  gs::Reset();
  g_finish_calls = 0;
  AddIntcHandler2(INTC_GS, CountFinish, 0, nullptr);
  EnableIntc(INTC_GS);
  // A PATH3 list that ends with a FINISH register write.
  alignas(16) u128 list[] = {
      {Tag::Make(dma::kEnd, 2), 0},
      {GifTagLo(1, true, 0, 1), 0xE},
      {0, gs::FINISH},
  };
  auto kick = [&] { dma::StartChain(dma::Channel::kGif, ee::Addr(list)); };
  kick();  // IMR masks FINISH after reset: recorded in CSR only
  EXPECT_EQ(g_finish_calls, 0);
  EXPECT_TRUE(gs::ReadCsr() & gs::CSR_FINISH);
  gs::WriteCsr(gs::CSR_FINISH);  // arm: clear the previous event, then unmask
  sceGsPutIMR(sceGsGetIMR() & ~u64{0x200});
  EXPECT_EQ(g_finish_calls, 0);
  kick();
  EXPECT_EQ(g_finish_calls, 1);
  // With CPU interrupts off the event waits for EIntr.
  gs::WriteCsr(gs::CSR_FINISH);
  DIntr();
  kick();
  EXPECT_EQ(g_finish_calls, 1);
  EIntr();
  EXPECT_EQ(g_finish_calls, 2);
  // Masked again: no interrupt; unmasked while the event is still set, it interrupts then.
  sceGsPutIMR(sceGsGetIMR() | 0x200);
  gs::WriteCsr(gs::CSR_FINISH);
  kick();
  EXPECT_EQ(g_finish_calls, 2);
  sceGsPutIMR(sceGsGetIMR() & ~u64{0x200});
  EXPECT_EQ(g_finish_calls, 3);
}

}  // namespace
