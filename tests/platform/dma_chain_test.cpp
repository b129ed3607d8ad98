// DMA controller: source-chain tags, the scratchpad bit, TTE, bounded chains, D_STAT and the
// scratchpad channels, checked on the GIF stream a recording tap sees.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dma/dma.h"
#include "ee/memory.h"
#include "ee/timer.h"
#include "support/gif_recorder.h"
#include "support/hardware.h"
#include "vif/vif.h"

namespace {

using dma::Tag;

// A block of EE memory addressed in quadwords.
struct Mem {
  std::unique_ptr<u128[]> q{new u128[256]()};
  u32 Addr(u32 i) const { return ee::Addr(&q[i]); }
  void SetTag(u32 i, dma::TagId id, u32 qwc, u32 addr = 0, bool irq = false, u64 hi = 0) {
    q[i] = {Tag::Make(id, qwc, addr, irq), hi};
  }
  void SetData(u32 i, u64 marker) { q[i] = {marker, ~marker}; }
};

class DmaTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ResetHardware(); }
  void TearDown() override { testsupport::ResetHardware(); }
  testsupport::GifRecorder gif;
};

struct ChainCase {
  const char* name;
  std::function<void(Mem&)> build;  // the chain starts at quadword 0
  std::vector<u64> expect;
};

TEST_F(DmaTest, GifChainsDeliverTheirDataInOrder) {
  const ChainCase cases[] = {
      {"cnt then end",
       [](Mem& m) {
         m.SetTag(0, dma::kCnt, 2);
         m.SetData(1, 0xA1);
         m.SetData(2, 0xA2);
         m.SetTag(3, dma::kEnd, 1);
         m.SetData(4, 0xA3);
         m.SetData(5, 0xBAD);  // past the end
       },
       {0xA1, 0xA2, 0xA3}},
      {"next jumps to its address",
       [](Mem& m) {
         m.SetTag(0, dma::kNext, 1, m.Addr(10));
         m.SetData(1, 0xB1);
         m.SetTag(2, dma::kEnd, 1);
         m.SetData(3, 0xBAD);
         m.SetTag(10, dma::kEnd, 1);
         m.SetData(11, 0xB2);
       },
       {0xB1, 0xB2}},
      {"ref and refs read elsewhere, refe ends",
       [](Mem& m) {
         m.SetTag(0, dma::kRef, 2, m.Addr(20));
         m.SetTag(1, dma::kRefs, 1, m.Addr(30));
         m.SetTag(2, dma::kRefe, 1, m.Addr(40));
         m.SetTag(3, dma::kEnd, 1);
         m.SetData(4, 0xBAD);
         m.SetData(20, 0xC1);
         m.SetData(21, 0xC2);
         m.SetData(30, 0xC3);
         m.SetData(40, 0xC4);
       },
       {0xC1, 0xC2, 0xC3, 0xC4}},
      {"call returns after its data",
       [](Mem& m) {
         m.SetTag(0, dma::kCall, 1, m.Addr(20));
         m.SetData(1, 0xD1);
         m.SetTag(2, dma::kEnd, 1);
         m.SetData(3, 0xD4);
         m.SetTag(20, dma::kCnt, 1);
         m.SetData(21, 0xD2);
         m.SetTag(22, dma::kRet, 1);
         m.SetData(23, 0xD3);
       },
       {0xD1, 0xD2, 0xD3, 0xD4}},
      {"call two levels deep",
       [](Mem& m) {
         m.SetTag(0, dma::kCall, 0, m.Addr(20));
         m.SetTag(1, dma::kEnd, 1);
         m.SetData(2, 0xE5);
         m.SetTag(20, dma::kCall, 1, m.Addr(40));
         m.SetData(21, 0xE1);
         m.SetTag(22, dma::kRet, 1);
         m.SetData(23, 0xE4);
         m.SetTag(40, dma::kCnt, 1);
         m.SetData(41, 0xE2);
         m.SetTag(42, dma::kRet, 1);
         m.SetData(43, 0xE3);
       },
       {0xE1, 0xE2, 0xE3, 0xE4, 0xE5}},
      {"ret at level zero ends the chain",
       [](Mem& m) {
         m.SetTag(0, dma::kRet, 1);
         m.SetData(1, 0xF1);
         m.SetTag(2, dma::kEnd, 1);
         m.SetData(3, 0xBAD);
       },
       {0xF1}},
      {"store-buffer shape: call slot 2, end",
       [](Mem& m) {
         m.SetTag(0, dma::kCall, 0, m.Addr(2));
         m.SetTag(1, dma::kEnd, 0);
         m.SetTag(2, dma::kRef, 1, m.Addr(30));
         m.SetTag(3, dma::kCall, 0, m.Addr(40));
         m.SetTag(4, dma::kRet, 0);
         m.SetData(30, 0x11);
         m.SetTag(40, dma::kCnt, 1);
         m.SetData(41, 0x12);
         m.SetTag(42, dma::kRet, 0);
       },
       {0x11, 0x12}},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mem m;
    c.build(m);
    gif.Clear();
    dma::StartChain(dma::Channel::kGif, m.Addr(0));
    EXPECT_STREQ(dma::LastFault(), "");
    EXPECT_FALSE(dma::Busy(dma::Channel::kGif));
    EXPECT_EQ(gif.Lows(3), c.expect);
    for (const auto& chunk : gif.Chunks()) EXPECT_EQ(chunk.path, 3);
  }
}

TEST_F(DmaTest, TagWordsReachTheRegisters) {
  Mem m;
  m.SetTag(0, dma::kCnt, 1);
  m.SetData(1, 1);
  m.SetTag(2, dma::kEnd, 0, 0, true);
  // CHCR: DIR, chain, TIE, STR; the channel holds the last tag's upper 16 bits afterwards.
  dma::Write32(dma::D2_BASE + dma::D_QWC, 0);
  dma::Write32(dma::D2_BASE + dma::D_TADR, m.Addr(0));
  dma::Write32(dma::D2_BASE + dma::D_CHCR, 0x185);
  u32 chcr = dma::Read32(dma::D2_BASE + dma::D_CHCR);
  EXPECT_EQ(chcr & 0x100, 0u);
  EXPECT_EQ(chcr >> 16, 0x7000u | 0x8000u);
  EXPECT_EQ(dma::Read32(dma::D2_BASE + dma::D_QWC), 0u);
  EXPECT_EQ(dma::Read32(dma::D_STAT) & 4u, 4u);
  EXPECT_EQ(ee::Read32(dma::D_STAT), dma::Read32(dma::D_STAT));  // one register space
  // D_STAT: channel bits clear by writing 1; mask bits toggle.
  dma::Write32(dma::D_STAT, 4);
  EXPECT_EQ(dma::Read32(dma::D_STAT) & 4u, 0u);
  dma::Write32(dma::D_STAT, 1u << 18);
  EXPECT_EQ(dma::Read32(dma::D_STAT), 1u << 18);
  dma::Write32(dma::D_STAT, 1u << 18);
  EXPECT_EQ(dma::Read32(dma::D_STAT), 0u);
}

TEST_F(DmaTest, TagInterruptStopsTheChainOnlyWithTie) {
  Mem m;
  m.SetTag(0, dma::kCnt, 1, 0, true);
  m.SetData(1, 0x51);
  m.SetTag(2, dma::kEnd, 1);
  m.SetData(3, 0x52);
  dma::Write32(dma::D2_BASE + dma::D_TADR, m.Addr(0));
  dma::Write32(dma::D2_BASE + dma::D_CHCR, 0x185);  // TIE
  EXPECT_EQ(gif.Lows(), (std::vector<u64>{0x51}));
  EXPECT_EQ(dma::Read32(dma::D2_BASE + dma::D_TADR), m.Addr(2));
  gif.Clear();
  dma::StartChain(dma::Channel::kGif, m.Addr(0));  // no TIE
  EXPECT_EQ(gif.Lows(), (std::vector<u64>{0x51, 0x52}));
}

TEST_F(DmaTest, ScratchpadBitReadsTagsAndDataFromTheScratchpad) {
  u128* spr = static_cast<u128*>(ee::Scratchpad());
  Mem m;
  // Chain in the scratchpad (TADR bit 31), a REF into main memory and a REF back into the
  // scratchpad through the tag's SPR bit (bit 63).
  spr[0] = {Tag::Make(dma::kCnt, 1), 0};
  spr[1] = {0x61, 0};
  spr[2] = {Tag::Make(dma::kRef, 1, m.Addr(50)), 0};
  spr[3] = {Tag::Make(dma::kRef, 1, 0x100) | (u64{1} << 63), 0};
  spr[4] = {Tag::Make(dma::kEnd, 1), 0};
  spr[5] = {0x64, 0};
  spr[0x10] = {0x63, 0};
  m.SetData(50, 0x62);
  dma::StartChain(dma::Channel::kGif, 0xF0000000u);
  EXPECT_STREQ(dma::LastFault(), "");
  EXPECT_EQ(gif.Lows(), (std::vector<u64>{0x61, 0x62, 0x63, 0x64}));
  // The console address of the scratchpad with bit 31, as the graphics library writes it.
  gif.Clear();
  dma::StartChain(dma::Channel::kGif, ee::Addr(ee::Scratchpad()) | 0x80000000u);
  EXPECT_EQ(gif.Lows().size(), 4u);
}

struct FaultCase {
  const char* name;
  std::function<void(Mem&)> build;
  const char* fault;  // part of the reported text
  std::vector<u64> sent;
};

TEST_F(DmaTest, BadChainsStopWithAFault) {
  const FaultCase cases[] = {
      {"call three levels deep",
       [](Mem& m) {
         m.SetTag(0, dma::kCall, 0, m.Addr(10));
         m.SetTag(10, dma::kCall, 1, m.Addr(20));
         m.SetData(11, 0x71);
         m.SetTag(20, dma::kCall, 0, m.Addr(30));
         m.SetTag(30, dma::kEnd, 1);
         m.SetData(31, 0xBAD);
       },
       "deeper than two levels", {0x71}},
      {"endless chain",
       [](Mem& m) { m.SetTag(0, dma::kNext, 0, m.Addr(0)); },
       "chain longer than", {}},
      {"reference outside EE memory",
       [](Mem& m) {
         m.SetTag(0, dma::kCnt, 1);
         m.SetData(1, 0x72);
         m.SetTag(2, dma::kRef, 4, 0x00001000);
         m.SetTag(3, dma::kEnd, 0);
       },
       "outside EE memory", {0x72}},
      {"next to a tag outside EE memory",
       [](Mem& m) { m.SetTag(0, dma::kNext, 0, 0x7FFFFFF0); },
       "tag address", {}},
      {"reference running past the scratchpad",
       [](Mem& m) {
         m.SetTag(0, dma::kRef, 2, 0x3FF0 | 0x80000000u);
         m.SetTag(1, dma::kEnd, 0);
       },
       "outside EE memory", {}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ResetHardware();
    Mem m;
    c.build(m);
    gif.Clear();
    dma::StartChain(dma::Channel::kGif, m.Addr(0));
    EXPECT_NE(std::string(dma::LastFault()).find(c.fault), std::string::npos) << dma::LastFault();
    EXPECT_FALSE(dma::Busy(dma::Channel::kGif));
    EXPECT_TRUE(dma::Read32(dma::D_STAT) & dma::D_STAT_BEIS);
    EXPECT_EQ(dma::Read32(dma::D_STAT) & 4u, 0u);
    EXPECT_EQ(gif.Lows(), c.sent);
  }
}

// A NEXT tag that points to itself and carries the most data a tag can (65,535 quadwords of NOPs
// and empty GIF tags) stops once the chain has moved its bound, on the VIF1 and the GIF channel.
TEST(DmaLoopTest, ALoopingTagWithDataStopsAtTheQuadwordBound) {
  constexpr u32 kQwc = 0xFFFF;
  std::unique_ptr<u128[]> loop(new u128[kQwc + 1]());
  const u32 at = ee::Addr(&loop[0]);
  loop[0] = {Tag::Make(dma::kNext, kQwc, at), 0};
  for (dma::Channel ch : {dma::Channel::kVif1, dma::Channel::kGif}) {
    SCOPED_TRACE(static_cast<int>(ch));
    testsupport::ResetHardware();
    dma::StartChain(ch, at);
    EXPECT_NE(std::string(dma::LastFault()).find("chain moves more than 16777216 quadwords"), std::string::npos)
        << dma::LastFault();
    EXPECT_FALSE(dma::Busy(ch));
    EXPECT_TRUE(dma::Read32(dma::D_STAT) & dma::D_STAT_BEIS);
    EXPECT_EQ(dma::Read32(dma::D_STAT) & (1u << static_cast<int>(ch)), 0u);
  }
  testsupport::ResetHardware();
}

TEST_F(DmaTest, Vif1TagTransferPassesTheTagCodesFirst) {
  Mem m;
  // Each tag's upper half carries NOP / DIRECT n, so its data goes to the GIF on PATH2;
  // a MARK in the second tag reaches the VIF register.
  m.SetTag(0, dma::kCnt, 2, 0, false, u64{vif::Code::Make(vif::kDirect, 0, 2)} << 32);
  m.SetData(1, 0x81);
  m.SetData(2, 0x82);
  m.SetTag(3, dma::kRef, 1, m.Addr(40),  false,
           vif::Code::Make(vif::kMark, 0, 0x1234) | (u64{vif::Code::Make(vif::kDirecthl, 0, 1)} << 32));
  m.SetData(40, 0x83);
  m.SetTag(4, dma::kEnd, 0);
  dma::StartChain(dma::Channel::kVif1, m.Addr(0), true);
  EXPECT_STREQ(dma::LastFault(), "");
  EXPECT_EQ(gif.Lows(2), (std::vector<u64>{0x81, 0x82, 0x83}));
  EXPECT_EQ(vif::Vif1().Mark(), 0x1234u);
  EXPECT_TRUE(vif::Vif1().Idle());
  EXPECT_EQ(dma::Read32(dma::D_STAT) & 2u, 2u);
}

TEST_F(DmaTest, VifCommandDataMaySpanTags) {
  Mem m;
  // Without TTE the VIF sees only the data: a DIRECT in the first data quadword takes its three
  // quadwords from this tag and the next.
  m.SetTag(0, dma::kCnt, 2);
  m.q[1] = {0, u64{vif::Code::Make(vif::kDirect, 0, 3)} << 32};
  m.SetData(2, 0x91);
  m.SetTag(3, dma::kRef, 2, m.Addr(20));
  m.SetData(20, 0x92);
  m.SetData(21, 0x93);
  m.SetTag(4, dma::kEnd, 0);
  dma::StartChain(dma::Channel::kVif1, m.Addr(0));
  EXPECT_EQ(gif.Lows(2), (std::vector<u64>{0x91, 0x92, 0x93}));
  EXPECT_TRUE(vif::Vif1().Idle());
}

TEST_F(DmaTest, ScratchpadChannelsCopy) {
  u8* spr = static_cast<u8*>(ee::Scratchpad());
  Mem m;
  for (u32 i = 0; i < 4; ++i) m.SetData(i, 0x100 + i);
  // toSPR: main memory to scratchpad offset 0x200.
  dma::Write32(dma::D9_BASE + dma::D_MADR, m.Addr(0));
  dma::Write32(dma::D9_BASE + dma::D_SADR, 0x200);
  dma::Write32(dma::D9_BASE + dma::D_QWC, 4);
  dma::Write32(dma::D9_BASE + dma::D_CHCR, 0x100);
  EXPECT_EQ(std::memcmp(spr + 0x200, &m.q[0], 64), 0);
  EXPECT_EQ(dma::Read32(dma::D9_BASE + dma::D_MADR), m.Addr(4));
  EXPECT_EQ(dma::Read32(dma::D_STAT) & (1u << 9), 1u << 9);
  // fromSPR: the packet and its tag back out to main memory, as the store buffers copy them.
  dma::Write32(dma::D8_BASE + dma::D_QWC, 3);
  dma::Write32(dma::D8_BASE + dma::D_SADR, 0x70000210);
  dma::Write32(dma::D8_BASE + dma::D_MADR, m.Addr(100));
  dma::Write32(dma::D8_BASE + dma::D_CHCR, 0x100);
  EXPECT_FALSE(dma::Busy(dma::Channel::kFromSpr));
  EXPECT_EQ(m.q[100].lo, 0x101u);
  EXPECT_EQ(m.q[102].lo, 0x103u);
  // A copy that would run past the scratchpad's end is refused.
  dma::StartNormal(dma::Channel::kFromSpr, m.Addr(0), 2);
  dma::Write32(dma::D8_BASE + dma::D_SADR, 0x3FF0);
  dma::Write32(dma::D8_BASE + dma::D_QWC, 2);
  dma::Write32(dma::D8_BASE + dma::D_CHCR, 0x100);
  EXPECT_NE(std::string(dma::LastFault()).find("scratchpad"), std::string::npos);
}

TEST_F(DmaTest, NormalModeAndControllerEnable) {
  Mem m;
  m.SetData(0, 0x301);
  m.SetData(1, 0x302);
  dma::Write32(dma::D_CTRL, 0);  // controller off: the transfer waits
  dma::StartNormal(dma::Channel::kGif, m.Addr(0), 2);
  EXPECT_TRUE(dma::Busy(dma::Channel::kGif));
  EXPECT_TRUE(gif.Lows().empty());
  dma::Write32(dma::D_CTRL, 1);
  EXPECT_FALSE(dma::Busy(dma::Channel::kGif));
  EXPECT_EQ(gif.Lows(3), (std::vector<u64>{0x301, 0x302}));
}

TEST_F(DmaTest, MaskedPath3HoldsTheGifChannel) {
  Mem m;
  m.SetTag(0, dma::kEnd, 1);
  m.SetData(1, 0x401);
  // VIF1 MSKPATH3 on.
  alignas(16) u32 on[4] = {vif::Code::Make(vif::kMskpath3, 0, 0x8000), 0, 0, 0};
  ASSERT_TRUE(vif::Vif1().Feed(reinterpret_cast<const u128*>(on), 1));
  dma::StartChain(dma::Channel::kGif, m.Addr(0));
  EXPECT_TRUE(dma::Busy(dma::Channel::kGif));
  EXPECT_EQ(sceGsSyncPath(1, 0), -1);
  alignas(16) u32 off[4] = {vif::Code::Make(vif::kMskpath3, 0, 0), 0, 0, 0};
  ASSERT_TRUE(vif::Vif1().Feed(reinterpret_cast<const u128*>(off), 1));
  EXPECT_FALSE(dma::Busy(dma::Channel::kGif));
  EXPECT_EQ(gif.Lows(3), (std::vector<u64>{0x401}));
  EXPECT_EQ(sceGsSyncPath(0, 0), 0);
}

}  // namespace
