// Store buffers: halves and tag slots, sends through the scratchpad copy or straight to the GIF,
// register settings and data calls, depth sorting, reservations, room checks, and whole frames
// started on the GIF and VIF1 channels with the GIF stream checked quadword by quadword.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dma/dma.h"
#include "ee/memory.h"
#include "gs/gif.h"
#include "quova/qvStoreBuffer.h"
#include "quova/zgPS2.h"

namespace {

std::uintptr_t U(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

constexpr u32 kZbp = 0x8C, kZpsm = 1;  // the Z buffer of the double-buffer set-up
constexpr u32 kRegXyz2 = 0x05, kRegTest1 = 0x47;

// One call of the tap. Keeping the chunks apart lets a test count transfers and check the path of
// each, while Stream() joins them when only the order of quadwords matters.
struct GifChunk {
  int path;
  std::vector<u128> q;
};

bool Same(const u128& a, const u128& b) { return a.lo == b.lo && a.hi == b.hi; }

// A display list in the scratchpad: END tag, then a PACKED GIF tag of `verts` XYZ2 quadwords with
// ADC set (no drawing kick). X is the packet's id and the last vertex's Z its sort key.
u32 BuildPacket(u32 verts, u32 id, u32 key) {
  // Each build starts at the scratchpad's first byte and overwrites the packet before it. A sender
  // must therefore wait for the copy to finish, and a test must save the payload it wants to
  // compare, before building again.
  auto* q = static_cast<u128*>(ee::Scratchpad());
  // The count covers the GIF tag and the vertices but not the DMA tag: 2 vertices give 3, and the
  // whole packet takes 4 quadwords or 64 bytes.
  const u32 qwc = verts + 1;
  q[0] = u128{dma::Tag::Make(dma::kEnd, qwc), 0};
  // NLOOP is the vertex count in the low 15 bits, bit 15 is EOP and bit 60 sets NREG to 1. The
  // zero FLG field means PACKED, and the upper half names the one register.
  q[1] = u128{(verts & 0x7FFF) | u64{1} << 15 | u64{1} << 60, kRegXyz2};
  for (u32 i = 0; i < verts; ++i) {
    // Only the last vertex carries the key, so a sort that read any other vertex of a longer
    // packet would see 0.
    const u32 z = i + 1 == verts ? key : 0;
    // X sits in the low bits, Y (the vertex index) from bit 32, Z in the low word of the upper
    // half, and bit 47 of that half is ADC.
    q[2 + i] = u128{id | u64{i} << 32, z | u64{1} << 47};
  }
  return qwc;
}

// Skips the DMA tag, which does not reach the GIF, and returns a copy that outlives the next
// BuildPacket.
std::vector<u128> ScratchPayload(u32 qwc) {
  const auto* q = static_cast<const u128*>(ee::Scratchpad());
  return std::vector<u128>(q + 1, q + 1 + qwc);
}

// Base fixture: two closed store buffer records and a tap that records what the GIF receives.
// Tests open the buffers they need with Open(), build packets in the scratchpad, send them, and
// then look at the slots of the current half or at the recorded stream.
class StoreBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    dma::Reset();
    gs::SetGifTap(&Tap, this);
    // The Z-mask packets checked in the frame test carry this image, with only the mask bit added.
    ZPS.db.draw0.zbuf1.v = ZgZbufImage();
    _qv_punchthrough_mode_ = 0;
    qvInitStoreBuffer(rec_, 2);
  }
  // The tap holds a pointer to this fixture, so it is removed before the fixture goes away. The
  // punch-through flag is a global and is cleared here as well, so that a test leaving early
  // cannot pass it on to the next one.
  void TearDown() override {
    gs::SetGifTap(nullptr, nullptr);
    qvExitStoreBuffer();
    _qv_punchthrough_mode_ = 0;
  }
  // ZBUF value with the base in the low bits, the format from bit 24 and the mask bit 32 clear,
  // which means Z writes are on.
  static u64 ZgZbufImage() { return kZbp | u64{kZpsm} << 24; }

  // Static because the tap takes a plain function and a user pointer. The quadwords are copied, so
  // later writes to the source memory do not change the record.
  static void Tap(int path, const u128* q, u32 n, void* user) {
    auto* self = static_cast<StoreBufferTest*>(user);
    self->gif_.push_back(GifChunk{path, std::vector<u128>(q, q + n)});
  }
  // Joins the chunks so that a comparison does not depend on how a transfer was split up.
  std::vector<u128> Stream() const {
    std::vector<u128> s;
    for (const GifChunk& c : gif_) s.insert(s.end(), c.q.begin(), c.q.end());
    return s;
  }

  // Opens buffer n over its own block, 8 bytes past a 64-byte boundary.
  void Open(int n, u32 nvert, u32 nstrip, u32 db = 2) {
    const u32 size = qvStoreBufferWorkSize(nvert, nstrip, db);
    // The 0xCD fill makes a tag word that opening fails to write show up as a wrong value rather
    // than as a lucky zero.
    mem_[n].assign(size + 64, 0xCD);
    u8* at = reinterpret_cast<u8*>((U(mem_[n].data()) + 63) & ~std::uintptr_t{63}) + 8;
    ASSERT_EQ(qvOpenStoreBuffer(n, at, nvert, nstrip, db, size), 0);
  }
  // The half is looked up at the time of the call. A reference kept from here stays on that half
  // after a flip changes dbIndex.
  QVS_STOREBUFFER1& Cur(int n) { return rec_[n].db[rec_[n].dbIndex]; }
  // Slots count from the start of the tag area. The first stored entry lands in slot 3, so entry n
  // of a half is at slot 3 + n.
  QVS_DMATAG& Slot(int n, u32 i) { return Cur(n).tagTop[i]; }

  // Two records are handed to qvInitStoreBuffer, so 0 and 1 are the valid buffer numbers in these
  // tests.
  QVS_STOREBUFFER rec_[2];
  // Owns the work areas. The records point into these blocks, so they must stay in place while a
  // buffer is in use.
  std::vector<u8> mem_[2];
  std::vector<GifChunk> gif_;
};

// The last two arguments are the tag's two VIF words. The second shares its place with sortkey,
// which is why a sort has to put the VIF word back when it is done.
void ExpectTag(const QVS_DMATAG& t, u8 id, u16 qwc, u32 addr, u32 vif0, u32 vif1) {
  EXPECT_EQ(t.id, id);
  EXPECT_EQ(t.qwc, qwc);
  EXPECT_EQ(t.addr, addr);
  EXPECT_EQ(t.reserved, vif0);
  EXPECT_EQ(t.sortkey, vif1);
}

TEST_F(StoreBufferTest, OpenLaysOutTwoHalves) {
  const u32 nvert = 0x1000, nstrip = 0x800;
  Open(0, nvert, nstrip);
  // 48 bytes per vertex, 16 bytes for each of nstrip + 17 tag slots (0x800 + 17 = 0x811), and
  // 0x440 bytes of context: 196608 + 33040 + 1088 = 230736.
  const u32 half = 0x1000 * 48 + 0x811 * 16 + 0x440;
  EXPECT_EQ(qvStoreBufferHalfSize(nvert, nstrip), half);
  const QVS_STOREBUFFER& r = rec_[0];
  EXPECT_EQ(r.used, 1u);
  EXPECT_EQ(r.type, 2u);
  EXPECT_EQ(r.enable, 1u);
  EXPECT_EQ(r.zWriteMode, 1u);
  EXPECT_EQ(r.sortMode, 0u);
  EXPECT_EQ(r.maxStrips, nstrip);
  EXPECT_EQ(r.maxVertices, nvert);
  const std::uintptr_t aligned = (U(mem_[0].data()) + 63) & ~std::uintptr_t{63};
  EXPECT_EQ(U(r.db[0].tagTop), aligned + 64);  // 8 bytes past a boundary, raised to the next
  // The second half follows directly, without being aligned again: 230736 is 16 more than a
  // multiple of 64, so this half starts 16 bytes past a boundary.
  EXPECT_EQ(U(r.db[1].tagTop), U(r.db[0].tagTop) + half);
  for (const QVS_STOREBUFFER1& h : r.db) {
    EXPECT_EQ(U(h.bufTop), U(h.tagTop) + 0x811 * 16);
    EXPECT_EQ(h.bufPtr, h.bufTop);
    EXPECT_EQ(U(h.ctxTop), U(h.bufTop) + 0x1000 * 48);
    EXPECT_EQ(h.ctxPtr, h.ctxTop);
    // bufSize is the rest of the half after the tags, so it counts the context area too: 196608 +
    // 1088 here, not the vertex room alone.
    EXPECT_EQ(h.bufSize, half - 0x811 * 16);
    EXPECT_EQ(h.numStrips, 0u);
    // The chain enters at slot 0 and calls the list from slot 2 on. A CALL returns to the tag
    // behind it, so a RET in the list comes back to the END in slot 1.
    ExpectTag(h.tagTop[0], QVS_DMATAG_CALL, 0, ee::Addr(&h.tagTop[2]), 0, 0);
    ExpectTag(h.tagTop[1], QVS_DMATAG_END, 0, 0, 0, 0);
  }
  // A single buffer has one half.
  Open(1, 4, 4, 1);
  EXPECT_EQ(rec_[1].type, 1u);
  EXPECT_EQ(rec_[1].db[1].tagTop, nullptr);
}

TEST_F(StoreBufferTest, DebugReport) {
  _qv_storebuffer_debug_ = 1;
  testing::internal::CaptureStdout();
  // Opened with one half, so the report says Single and lists DB0 alone.
  Open(0, 0x10, 0x20, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  _qv_storebuffer_debug_ = 0;
  char want[512];
  const QVS_STOREBUFFER1& h = rec_[0].db[0];
  const u32 wk = qvStoreBufferWorkSize(0x10, 0x20, 1);
  // The Address line shows the aligned tag area, not the pointer given to the open call, and
  // therefore matches the Tag Address. The KByte figure is an integer division and drops the
  // remainder.
  std::snprintf(want, sizeof want,
                "******** Store Buffer Information ********\n"
                "  Type         : Single\n"
                "  Address      : %08X\n"
                "  Max Vertices : 00000010(16)\n"
                "  Max Strips   : 00000020(32)\n"
                "  Buffer Size  : %08X(%dKBytes)\n"
                "  DB0:\n"
                "   Tag Address     : %08X\n"
                "   Buffer  Address : %08X\n"
                "   Context Address : %08X\n"
                "******************************************\n",
                ee::Addr(h.tagTop), wk, static_cast<int>(wk / 1024), ee::Addr(h.tagTop), ee::Addr(h.bufTop),
                ee::Addr(h.ctxTop));
  EXPECT_EQ(out, want);
}

TEST_F(StoreBufferTest, OpenRefusesNumbersAndHalfCounts) {
  std::vector<u8> m(qvStoreBufferWorkSize(4, 4, 2));
  // With two records, 2 is the first number out of range.
  EXPECT_EQ(qvOpenStoreBuffer(2, m.data(), 4, 4, 2, static_cast<u32>(m.size())), -1);
  EXPECT_EQ(qvOpenStoreBuffer(-1, m.data(), 4, 4, 2, static_cast<u32>(m.size())), -1);
  testing::internal::CaptureStderr();
  // Three halves are refused with a message, and the record must stay unused.
  EXPECT_EQ(qvOpenStoreBuffer(0, m.data(), 4, 4, 3, static_cast<u32>(m.size())), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
  EXPECT_EQ(rec_[0].used, 0u);

  // The halves must fit the work area from the address raised to 64 bytes.
  struct Fit {
    const char* name;
    u32 offset;  // past a 64-byte boundary
    u32 nvert, nstrip, db;
    s64 slack;   // bytes given beyond the need
    int result;
  };
  // 48 x 0x0AAAAAAB is 2^33 + 16, which leaves 16 in 32 bits. The work size cut to 32 bits is then
  // 16 + 336 + 1088 = 1440 bytes, which a 32-bit sum in the open call would accept.
  const u32 big = 0x0AAAAAAB;  // 48 x big wraps past 32 bits
  const Fit kFits[] = {
      {"exact, aligned", 0, 4, 4, 2, 0, 0},
      {"exact, 8 bytes past a boundary", 8, 4, 4, 2, 0, 0},
      {"one byte short, aligned", 0, 4, 4, 2, -1, -1},
      {"alignment not covered", 8, 4, 4, 1, -1, -1},
      {"vertex room past 32 bits", 0, big, 4, 1, 0, -1},
  };
  std::vector<u8> w(qvStoreBufferWorkSize(4, 4, 2) + 64);
  for (const Fit& f : kFits) {
    SCOPED_TRACE(f.name);
    u8* at = reinterpret_cast<u8*>((U(w.data()) + 63) & ~std::uintptr_t{63}) + f.offset;
    // Counts the bytes lost in front of the first half and then the halves. For 4 vertices and 4
    // strips a half is 192 + 336 + 1088 = 1616 bytes, so two halves at offset 8 need 56 + 3232 =
    // 3288.
    const u64 need = (f.offset ? 64 - f.offset : 0) +
                     (u64{f.nvert} * 48 + (u64{f.nstrip} + 17) * 16 + 0x440) * f.db;
    const u32 wk = static_cast<u32>(static_cast<s64>(need) + f.slack);
    // Closes what the previous row may have opened, so that the used flag checked below comes from
    // this row.
    qvCloseStoreBuffer(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(qvOpenStoreBuffer(0, at, f.nvert, f.nstrip, f.db, wk), f.result);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("too small") != std::string::npos, f.result != 0);
    EXPECT_EQ(rec_[0].used, f.result == 0 ? 1u : 0u);
  }
}

TEST_F(StoreBufferTest, SendsAreCopiedIntoTheCurrentHalf) {
  Open(0, 64, 16);
  Open(1, 64, 16);
  qvSetCurrentStoreBuffer(0, 1);
  const u32 a = BuildPacket(2, 0xA, 0);
  const std::vector<u128> pa = ScratchPayload(a);
  qvSendDisplayList(ee::Scratchpad(), 0);
  // The copy out of the scratchpad must be finished before the next BuildPacket overwrites the
  // source.
  qvWaitDisplayList(0);
  const u32 b = BuildPacket(1, 0xB, 0);
  // Sent to the other buffer between the two opaque packets, to show that the entries of buffer 0
  // still follow each other without a gap.
  qvSendDisplayList(ee::Scratchpad(), 1);
  qvWaitDisplayList(1);
  const u32 c = BuildPacket(3, 0xC, 0);
  const std::vector<u128> pc = ScratchPayload(c);
  qvSendDisplayList(ee::Scratchpad(), 0);
  qvWaitDisplayList(0);
  EXPECT_TRUE(gif_.empty());  // nothing reaches the GS before the start

  QVS_STOREBUFFER1& h = Cur(0);
  EXPECT_EQ(h.numStrips, 2u);
  // The DMA tag of each packet is copied and counted as well: (4 + 5) x 16 = 144 bytes for 2 and 3
  // vertices.
  EXPECT_EQ(h.numBytes, (a + 1 + c + 1) * 16);
  // The reference points 16 bytes into the copy, past the copied DMA tag, and the VIF word repeats
  // the quadword count in its low bits. The second packet starts at byte 64, so its reference is
  // at 80.
  ExpectTag(h.tagTop[3], QVS_DMATAG_REF, static_cast<u16>(a), ee::Addr(h.bufTop + 16), 0, 0x51000000 | a);
  ExpectTag(h.tagTop[4], QVS_DMATAG_REF, static_cast<u16>(c), ee::Addr(h.bufTop + (a + 1) * 16 + 16), 0,
            0x51000000 | c);
  // The fromSPR copy holds the tag and the payload.
  const auto* copy = reinterpret_cast<const u128*>(h.bufTop);
  for (u32 i = 0; i < a; ++i) EXPECT_TRUE(Same(copy[1 + i], pa[i])) << i;
  const auto* copy_c = copy + a + 1;
  for (u32 i = 0; i < c; ++i) EXPECT_TRUE(Same(copy_c[1 + i], pc[i])) << i;
  // Two entries fill slots 3 and 4, so the next free slot is 5.
  EXPECT_EQ(qvGetStoreBufferTagPtr(0), &h.tagTop[5]);
  EXPECT_EQ(Cur(1).numStrips, 1u);
  EXPECT_EQ(Cur(1).numBytes, (b + 1) * 16);

  // A packet of no quadwords is ignored.
  auto* t = static_cast<u128*>(ee::Scratchpad());
  t[0] = u128{dma::Tag::Make(dma::kEnd, 0), 0};
  qvSendDisplayList(ee::Scratchpad(), 0);
  EXPECT_EQ(h.numStrips, 2u);
}

TEST_F(StoreBufferTest, WithoutAnEnabledBufferPacketsGoStraightToTheGif) {
  Open(0, 64, 16);
  qvCloseStoreBuffer(0);
  struct Case {
    const char* name;
    // Buffer numbers for the two current buffers, where -1 means none. The flag picks the one a
    // send goes to: 0 opaque, 1 translucent.
    int opaque, trans;
    u32 trans_flag;
  };
  const Case kCases[] = {
      {"no current buffer", -1, -1, 0},
      {"no translucent buffer", 0, -1, 1},
      {"current buffer closed", 0, 0, 0},
      {"buffer number past the records", 5, 5, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    gif_.clear();
    qvSetCurrentStoreBuffer(c.opaque, c.trans);
    const u32 n = BuildPacket(3, 0x77, 0);
    const std::vector<u128> payload = ScratchPayload(n);
    qvSendDisplayList(ee::Scratchpad(), c.trans_flag);
    qvWaitDisplayList(c.trans_flag);
    // One transfer on PATH3 with the payload alone. The DMA tag steers the channel and is not part
    // of the data.
    ASSERT_EQ(gif_.size(), 1u);
    EXPECT_EQ(gif_[0].path, 3);
    ASSERT_EQ(gif_[0].q.size(), payload.size());
    for (size_t i = 0; i < payload.size(); ++i) EXPECT_TRUE(Same(gif_[0].q[i], payload[i]));
  }
  EXPECT_EQ(rec_[0].db[0].numStrips, 0u);
  EXPECT_STREQ(dma::LastFault(), "");
}

TEST_F(StoreBufferTest, PunchThroughSendsAndWaitsAsOpaque) {
  Open(0, 64, 16);
  Open(1, 64, 16);
  qvSetCurrentStoreBuffer(0, 1);
  _qv_punchthrough_mode_ = 1;
  BuildPacket(1, 1, 0);
  // Flagged translucent, yet it must land in buffer 0, because punch-through mode turns the send
  // into an opaque one.
  qvSendDisplayList(ee::Scratchpad(), 1);
  EXPECT_EQ(Cur(0).numStrips, 1u);
  EXPECT_EQ(Cur(1).numStrips, 0u);

  // With no translucent buffer, a translucent wait in punch-through mode waits for the opaque
  // buffer's copy, not for the GS paths: a held GIF transfer does not make it time out.
  qvSetCurrentStoreBuffer(0, -1);
  auto* q = static_cast<u128*>(ee::Scratchpad());
  q[0] = u128{dma::Tag::Make(dma::kEnd, 0), 0};
  // The mask must be set before the transfer starts. Otherwise the chain could finish at once and
  // leave nothing for the wait below to get stuck on.
  dma::SetPath3Masked(true);
  dma::StartChain(dma::Channel::kGif, ee::kScratchpadBase | 0x80000000u);
  testing::internal::CaptureStderr();
  qvWaitDisplayList(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  _qv_punchthrough_mode_ = 0;
  testing::internal::CaptureStderr();
  qvWaitDisplayList(1);  // now translucent: the GS paths, held
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  dma::SetPath3Masked(false);
}

// Adds two open buffers with buffer 1 as the translucent one. Sends go there, and each packet
// carries an id by which its place after a sort can be read back.
class StoreSortTest : public StoreBufferTest {
 protected:
  void SetUp() override {
    StoreBufferTest::SetUp();
    Open(0, 256, 32);
    Open(1, 256, 32);
    qvSetCurrentStoreBuffer(0, 1);
  }
  void Send(u32 id, u32 key, u32 verts = 2) {
    BuildPacket(verts, id, key);
    qvSendDisplayList(ee::Scratchpad(), 1);
    qvWaitDisplayList(1);
  }
  // The packet id (X of the first vertex) of the reference in slot i of the translucent half.
  u32 IdAt(u32 i) {
    // The reference points at the GIF tag, so index 1 is the first vertex. Its X holds the id, and
    // the mask drops everything above it.
    const QVS_DMATAG& t = Slot(1, i);
    EXPECT_EQ(t.id, QVS_DMATAG_REF);
    return static_cast<u32>(ee::Ptr<const u128>(t.addr)[1].lo & 0xFFFF);
  }
};

TEST_F(StoreSortTest, SortsByDepthKeepingTheFirstEntry) {
  qvSetStoreBufferSortMode(1, 1, 0);
  // Taken while the half is empty, so it points at slot 3 and the sort covers each packet sent
  // below.
  QVS_DMATAG* from = qvGetStoreBufferTagPtr(1);
  const u32 keys[5] = {9, 5, 3, 5, 1};
  // Vertex counts alternate between 1 and 2, which gives the tags different quadword counts. A VIF
  // word left with the wrong tag after the sort is then noticed.
  for (u32 i = 0; i < 5; ++i) Send(10 + i, keys[i], 1 + i % 2);
  qvSortStoreBuffer(1, from);
  const u32 expect[5] = {10, 14, 12, 11, 13};  // first stays; 1, 3, 5, 5 with the 5s in order
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(IdAt(3 + i), expect[i]) << i;
    // The field must hold the VIF word for this tag's own count again, not a depth.
    EXPECT_EQ(Slot(1, 3 + i).sortkey, 0x51000000u | Slot(1, 3 + i).qwc);
  }
}

TEST_F(StoreSortTest, SortModeZeroAndTheOpaqueBufferStayUnsorted) {
  // Out of order behind the first entry, so a sort that did run would change the bytes.
  const u32 keys[4] = {1, 9, 5, 3};
  QVS_DMATAG* from = qvGetStoreBufferTagPtr(1);
  for (u32 i = 0; i < 4; ++i) Send(20 + i, keys[i]);
  std::vector<u8> before(reinterpret_cast<u8*>(from), reinterpret_cast<u8*>(from + 4));
  qvSortStoreBuffer(1, from);  // sort mode 0
  EXPECT_EQ(std::memcmp(before.data(), from, before.size()), 0);
  qvSetStoreBufferSortMode(1, 1, 0);
  // The sort mode is now on, so only the rule that the current opaque buffer is left alone can
  // keep the order.
  qvSetCurrentStoreBuffer(1, 1);  // buffer 1 is now the current opaque buffer
  qvSortStoreBuffer(1, from);
  EXPECT_EQ(std::memcmp(before.data(), from, before.size()), 0);
  qvSortStoreBuffer(1, nullptr);  // nothing to sort from
  // The four entries end at slot 6. Slot 40 is behind them but still inside the 49 slots of the
  // tag area.
  qvSortStoreBuffer(1, Cur(1).tagTop + 40);  // past the entries
  EXPECT_EQ(std::memcmp(before.data(), from, before.size()), 0);
}

TEST_F(StoreSortTest, SettingsAndCallsStayInPlace) {
  qvSetStoreBufferSortMode(1, 1, 0);
  // Static and aligned to a quadword because the list stores its address and DMA tags must lie on
  // 16-byte boundaries.
  alignas(16) static u128 called[2] = {{dma::Tag::Make(dma::kRet, 0), 0}, {0, 0}};
  QVS_DMATAG* from = qvGetStoreBufferTagPtr(1);
  Send(30, 8);  // slot 3: stays first
  Send(31, 6);
  Send(32, 5);
  qvSetStoreBufferContextEx(kRegTest1, 0x30000, 4);  // slots 6-8
  Send(33, 7);
  Send(34, 2);
  qvSetStoreBufferDataCall(called, 4);  // slot 11
  Send(35, 4);
  Send(36, 1);
  // numStrips counts slots, not packets: seven packets, three slots for the register setting and
  // one for the call.
  ASSERT_EQ(Cur(1).numStrips, 11u);
  // The setting and the call split the list into runs that are sorted separately, so no packet
  // moves across a state change. Behind the fixed first entry, keys 6 5 | 7 2 | 4 1 become 5 6 | 2
  // 7 | 1 4.
  qvSortStoreBuffer(1, from);
  EXPECT_EQ(IdAt(3), 30u);
  EXPECT_EQ(IdAt(4), 32u);
  EXPECT_EQ(IdAt(5), 31u);
  ExpectTag(Slot(1, 6), QVS_DMATAG_CNT, 2, 0, 0, 0x51000002);
  // The CNT tag carries its two quadwords in the following slots. Slots 7 and 8 are therefore
  // data, and a walk over the tags has to step over them.
  const auto* inl = reinterpret_cast<const u128*>(&Slot(1, 7));
  EXPECT_TRUE(Same(inl[0], zgGifTagAD(1)));
  EXPECT_TRUE(Same(inl[1], u128{0x30000, kRegTest1}));
  EXPECT_EQ(IdAt(9), 34u);
  EXPECT_EQ(IdAt(10), 33u);
  ExpectTag(Slot(1, 11), QVS_DMATAG_CALL, 0, ee::Addr(called), 0, 0);
  EXPECT_EQ(IdAt(12), 36u);
  EXPECT_EQ(IdAt(13), 35u);
}

TEST_F(StoreBufferTest, AllocKeepsSixtyFourByteAlignment) {
  Open(0, 64, 16);
  qvSetCurrentStoreBuffer(0, 1);
  QVS_STOREBUFFER1& h = Cur(0);
  // The payload area follows the tag slots, so it starts off a 64-byte boundary here.
  BuildPacket(2, 1, 0);
  qvSendDisplayList(ee::Scratchpad(), 0);
  u8* const before = h.bufPtr;
  const u32 bytes = h.numBytes;
  // 33 tag slots take 528 bytes, so the payload area starts 16 bytes past a boundary, and a
  // 64-byte packet leaves it there.
  ASSERT_NE(U(before) % 64, 0u);
  const std::uintptr_t boundary = (U(before) + 63) & ~std::uintptr_t{63};
  void* p = qvAllocStoreBuffer(0, 5);  // 8 quadwords at the next boundary
  EXPECT_EQ(U(p), boundary);
  EXPECT_EQ(U(h.bufPtr), U(p) + 8 * 16);
  // Both the gap and the rounded size are counted: 64 + 48 + 128 = 240 bytes.
  EXPECT_EQ(h.numBytes, bytes + (boundary - U(before)) + 8 * 16);
  EXPECT_EQ(h.numStrips, 1u);  // no entry
  // A request for nothing returns the current position, whereas a negative count or a bad buffer
  // number gives null.
  EXPECT_EQ(qvAllocStoreBuffer(0, 0), h.bufPtr);
  EXPECT_EQ(qvAllocStoreBuffer(0, -1), nullptr);
  EXPECT_EQ(qvAllocStoreBuffer(7, 4), nullptr);
}

TEST_F(StoreBufferTest, RegisterSettings) {
  Open(0, 64, 16);
  Open(1, 64, 16);
  // One row sets the current buffers, the call to use and the outcome: the slots expected in each
  // buffer, and whether the register is also written straight to the GS.
  struct Case {
    const char* name;
    int opaque, trans;
    bool ex;
    u32 flag;
    u32 opaque_strips, trans_strips;
    bool direct;
    int disabled = -1;  // a buffer whose packets go straight to the GS
  };
  // In the Ex flag, 2 selects the opaque and 4 the translucent buffer. Each bit is handled on its
  // own, so 6 with one buffer in both roles stores 3 + 3 slots, while the plain call notices the
  // shared buffer and stores 3.
  const Case kCases[] = {
      {"both current buffers the same: once", 0, 0, false, 0, 3, 0, false},
      {"both buffers", 0, 1, false, 0, 3, 3, false},
      {"Ex flag 6 on one buffer: twice", 0, 0, true, 6, 6, 0, false},
      {"Ex opaque only", 0, 1, true, 2, 3, 0, false},
      {"Ex translucent only", 0, 1, true, 4, 0, 3, false},
      {"no buffers: written at once", -1, -1, false, 0, 0, 0, true},
      {"no translucent buffer: stored and written at once", 0, -1, false, 0, 3, 0, true},
      {"Ex to a missing buffer: written at once", -1, 1, true, 2, 0, 0, true},
      {"disabled translucent buffer: stored in both and written at once", 0, 1, false, 0, 3, 3, true, 1},
      {"Ex to a disabled opaque buffer: stored and written at once", 0, 1, true, 2, 3, 0, true, 0},
      {"disabled buffer current for both: stored once, written at once", 0, 0, false, 0, 3, 0, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Disposing empties a half that was filled and flips to the other. Setting dbIndex back to 0
    // afterwards makes each row start on the same empty half.
    qvDisposeStoreBuffer(0);
    qvDisposeStoreBuffer(1);
    rec_[0].dbIndex = rec_[1].dbIndex = 0;
    rec_[0].enable = rec_[1].enable = 1;
    if (c.disabled >= 0) rec_[c.disabled].enable = 0;
    gif_.clear();
    qvSetCurrentStoreBuffer(c.opaque, c.trans);
    if (c.ex) {
      qvSetStoreBufferContextEx(kRegTest1, 0x1234, c.flag);
    } else {
      qvSetStoreBufferContext(kRegTest1, 0x1234);
    }
    EXPECT_EQ(Cur(0).numStrips, c.opaque_strips);
    EXPECT_EQ(Cur(1).numStrips, c.trans_strips);
    if (Cur(0).numStrips) {
      ExpectTag(Slot(0, 3), QVS_DMATAG_CNT, 2, 0, 0, 0x51000002);
      const auto* inl = reinterpret_cast<const u128*>(&Slot(0, 4));
      // NLOOP 1, EOP in bit 15 and NREG 1 in bit 60, with the A+D descriptor 0xE: one register
      // write whose address travels beside the data.
      EXPECT_EQ(inl[0].lo, 0x1000000000008001u);
      EXPECT_EQ(inl[0].hi, 0xEu);
      EXPECT_TRUE(Same(inl[1], u128{0x1234, kRegTest1}));
    }
    if (c.direct) {
      // A single transfer is expected even when both roles lack an enabled buffer, so the register
      // is not written twice.
      ASSERT_EQ(gif_.size(), 1u);
      ASSERT_EQ(gif_[0].q.size(), 2u);
      EXPECT_TRUE(Same(gif_[0].q[0], zgGifTagAD(1)));
      EXPECT_TRUE(Same(gif_[0].q[1], u128{0x1234, kRegTest1}));
    } else {
      EXPECT_TRUE(gif_.empty());
    }
  }
}

TEST_F(StoreBufferTest, DataCalls) {
  Open(0, 64, 16);
  Open(1, 64, 16);
  alignas(64) static u8 packet[64];
  qvSetCurrentStoreBuffer(0, 1);
  // Bit 0 moves the call target 32 bytes on, while 2 and 4 choose the buffer as in the Ex register
  // call.
  qvSetStoreBufferDataCall(packet, 2 | 1);  // opaque, past a 32-byte header
  qvSetStoreBufferDataCall(packet, 4);
  ExpectTag(Slot(0, 3), QVS_DMATAG_CALL, 0, ee::Addr(packet + 32), 0, 0);
  ExpectTag(Slot(1, 3), QVS_DMATAG_CALL, 0, ee::Addr(packet), 0, 0);
  qvSetCurrentStoreBuffer(-1, 1);
  // Unlike a register setting, a call for a missing buffer is dropped and not sent directly. Only
  // the translucent count goes up, and the GIF sees nothing.
  qvSetStoreBufferDataCall(packet, 6);  // no opaque buffer: only the translucent one
  EXPECT_EQ(Cur(0).numStrips, 1u);
  EXPECT_EQ(Cur(1).numStrips, 2u);
  EXPECT_TRUE(gif_.empty());
}

TEST_F(StoreBufferTest, EmptyHalvesAreNeitherStartedNorFlipped) {
  Open(0, 64, 16);
  qvSetCurrentStoreBuffer(0, -1);
  // With no entries the draw does nothing at all: not even the Z-mask packets go out, and the
  // peaks and the flush time stay 0.
  qvDrawStoreBuffer(0);
  EXPECT_TRUE(gif_.empty());
  EXPECT_EQ(rec_[0].peakStrips, 0u);
  EXPECT_EQ(rec_[0].peakBytes, 0u);
  EXPECT_EQ(rec_[0].flushTime, 0u);
  // An empty half is kept, so the index does not move.
  qvDisposeStoreBuffer(0);
  EXPECT_EQ(rec_[0].dbIndex, 0u);
  qvDrawStoreBuffer(2);  // past the records: ignored
  qvDisposeStoreBuffer(-1);
  qvCloseStoreBuffer(9);
}

TEST_F(StoreBufferTest, RoomIsCheckedBeforeEveryWrite) {
  // Two tag slots and 96 bytes of payload per half.
  Open(0, 2, 2);
  qvSetCurrentStoreBuffer(0, 0);
  QVS_STOREBUFFER1& h = Cur(0);
  // The context area lies directly behind the payload, so a write past the payload limit would
  // change these bytes. They are compared again at the end.
  const std::vector<u8> ctx_before(h.ctxTop, h.ctxTop + kQvStoreBufferContextBytes);

  testing::internal::CaptureStderr();
  qvSetStoreBufferContext(kRegTest1, 1);  // three slots: refused
  EXPECT_NE(testing::internal::GetCapturedStderr().find("tag area full"), std::string::npos);
  EXPECT_EQ(h.numStrips, 0u);
  EXPECT_TRUE(gif_.empty());  // refused, not sent elsewhere

  BuildPacket(2, 1, 0);  // 64 bytes
  qvSendDisplayList(ee::Scratchpad(), 0);
  // 64 bytes are used and 64 more would make 128, over the 96 available. The refused packet must
  // leave both counters as they were.
  BuildPacket(2, 2, 0);  // 64 more: past the payload area
  testing::internal::CaptureStderr();
  qvSendDisplayList(ee::Scratchpad(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("payload area full"), std::string::npos);
  EXPECT_EQ(h.numStrips, 1u);
  EXPECT_EQ(h.numBytes, 64u);
  testing::internal::CaptureStderr();
  // The payload pointer is 48 bytes past a boundary here, so the request would reach 64 + 16 + 64
  // = 144 bytes.
  EXPECT_EQ(qvAllocStoreBuffer(0, 1), nullptr);  // 4 quadwords at the next boundary
  EXPECT_NE(testing::internal::GetCapturedStderr().find("payload area full"), std::string::npos);
  EXPECT_EQ(h.numBytes, 64u);
  EXPECT_NE(qvAllocStoreBuffer(0, 0), nullptr);  // nothing reserved still fits

  alignas(16) static u128 called[1] = {{dma::Tag::Make(dma::kRet, 0), 0}};
  qvSetStoreBufferDataCall(called, 2);  // second slot
  EXPECT_EQ(h.numStrips, 2u);
  // Both entries are in slots 3 and 4, so slot 5 is where a third would go. The copy shows whether
  // the refused call touched it.
  const QVS_DMATAG slot5 = h.tagTop[5];
  testing::internal::CaptureStderr();
  qvSetStoreBufferDataCall(called, 2);  // no third slot
  EXPECT_NE(testing::internal::GetCapturedStderr().find("tag area full"), std::string::npos);
  EXPECT_EQ(h.numStrips, 2u);
  EXPECT_EQ(std::memcmp(&slot5, &h.tagTop[5], sizeof slot5), 0);
  EXPECT_EQ(std::memcmp(ctx_before.data(), h.ctxTop, ctx_before.size()), 0);
}

TEST_F(StoreBufferTest, PacketsRunningPastTheScratchpadAreRefused) {
  // Room for 0x200 vertices is 24576 bytes, more than the largest packet below, so a refusal can
  // only come from the scratchpad limit.
  Open(0, 0x200, 8);
  qvSetCurrentStoreBuffer(0, 0);
  QVS_STOREBUFFER1& h = Cur(0);
  struct Case {
    const char* name;
    u32 offset;  // of the tag in the scratchpad
    u32 qwc;
    bool taken;
  };
  // The tag takes a quadword too. From 0x3FC0, a count of 3 ends exactly at 0x4000 and a count of
  // 4 at 0x4010, as does a count of 0x400 from offset 0.
  const Case kCases[] = {
      {"ends at the last quadword", 0x4000 - 16 * 4, 3, true},
      {"one quadword past the end", 0x4000 - 16 * 4, 4, false},
      {"count larger than the scratchpad", 0, 0x400, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    u8* src = static_cast<u8*>(ee::Scratchpad()) + c.offset;
    const u128 tag{dma::Tag::Make(dma::kEnd, c.qwc), 0};
    // Only the tag is written, because the test looks at counters and messages and not at the
    // payload.
    std::memcpy(src, &tag, sizeof tag);
    const u32 strips = h.numStrips, bytes = h.numBytes;
    testing::internal::CaptureStderr();
    qvSendDisplayList(src, 0);
    qvWaitDisplayList(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.numStrips, strips + (c.taken ? 1 : 0));
    EXPECT_EQ(h.numBytes, bytes + (c.taken ? (c.qwc + 1) * 16 : 0));
    EXPECT_EQ(err.find("past the scratchpad") == std::string::npos, c.taken);
    EXPECT_STREQ(dma::LastFault(), "");
  }
}

// A frame: opaque and translucent buffers filled with packets, a register setting and a data call,
// then started on each channel; the GIF receives the half's chain in order between Z-mask packets.
TEST_F(StoreBufferTest, FramesReachTheGifInChainOrder) {
  // Channel 2 is the GIF and channel 1 is VIF1. Both must deliver the same quadwords.
  for (int ch : {2, 1}) {
    SCOPED_TRACE(ch);
    // The first round leaves buffer 1 on its second half. Setting the records up again puts both
    // buffers back on half 0, which the flip checks below rely on.
    qvInitStoreBuffer(rec_, 2);
    qvSetStoreBufferDmaChannel(ch);
    Open(0, 64, 16);
    Open(1, 64, 16);
    // The last argument becomes the Z write setting: 1 for the opaque buffer, and 0 for the
    // translucent one, whose list then runs with the mask bit set.
    qvSetStoreBufferSortMode(0, 0, 1);
    qvSetStoreBufferSortMode(1, 0, 0);
    qvSetCurrentStoreBuffer(0, 1);
    gif_.clear();

    // A prepared packet called from the list: one register setting, then RET.
    alignas(16) static u128 prepared[4];
    // The VIF word in the top 32 bits of the tag hands the two quadwords to the GIF when the list
    // runs on VIF1, so one prepared packet serves both channels.
    prepared[0] = u128{dma::Tag::Make(dma::kCnt, 2), u64{0x51000002} << 32};
    prepared[1] = zgGifTagAD(1);
    prepared[2] = u128{0x50000, kRegTest1};
    prepared[3] = u128{dma::Tag::Make(dma::kRet, 0), 0};

    const u32 a = BuildPacket(2, 0xA1, 0);
    const std::vector<u128> pa = ScratchPayload(a);
    qvSendDisplayList(ee::Scratchpad(), 0);
    qvWaitDisplayList(0);
    qvSetStoreBufferContextEx(kGsRegFogcol, 0x332211, 2);
    qvSetStoreBufferDataCall(prepared, 2);
    const u32 b = BuildPacket(1, 0xB2, 0);
    const std::vector<u128> pb = ScratchPayload(b);
    qvSendDisplayList(ee::Scratchpad(), 0);
    qvWaitDisplayList(0);
    const u32 c = BuildPacket(3, 0xC3, 0);
    const std::vector<u128> pc = ScratchPayload(c);
    qvSendDisplayList(ee::Scratchpad(), 1);
    qvWaitDisplayList(1);
    ASSERT_TRUE(gif_.empty());

    // Bit 32 is the mask bit of ZBUF, so 1 stops Z writes and 0 allows them.
    auto zmask = [](u32 m) { return u128{kZbp | u64{kZpsm} << 24 | u64{m} << 32, kGsRegZbuf1}; };
    std::vector<u128> want;
    want.push_back(zgGifTagAD(1));
    want.push_back(zmask(0));  // opaque: Z writes on
    want.insert(want.end(), pa.begin(), pa.end());
    want.push_back(zgGifTagAD(1));
    want.push_back(u128{0x332211, kGsRegFogcol});
    // Only the two data quadwords of the called packet are expected. Its CNT and RET tags are
    // consumed by the DMA channel.
    want.push_back(prepared[1]);
    want.push_back(prepared[2]);
    want.insert(want.end(), pb.begin(), pb.end());
    want.push_back(zgGifTagAD(1));
    want.push_back(zmask(0));
    // Read before the draw, since the peak must match the bytes stored by the sends.
    const u32 opaque_bytes = Cur(0).numBytes;
    qvDrawStoreBuffer(0);
    EXPECT_STREQ(dma::LastFault(), "");
    std::vector<u128> got = Stream();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(Same(got[i], want[i])) << i;
    // Data sent through VIF1 arrives on PATH2, and data from the GIF channel on PATH3.
    for (const GifChunk& g : gif_) EXPECT_EQ(g.path, ch == 1 ? 2 : 3);
    EXPECT_EQ(rec_[0].peakStrips, 7u);  // two packets, three setting slots, a call, the closing reference
    EXPECT_EQ(rec_[0].peakBytes, opaque_bytes);

    gif_.clear();
    want.clear();
    want.push_back(zgGifTagAD(1));
    want.push_back(zmask(1));  // translucent: Z writes masked while it runs
    want.insert(want.end(), pc.begin(), pc.end());
    want.push_back(zgGifTagAD(1));
    // Z writes come back on after the translucent list, so the mask does not leak into what is
    // drawn next.
    want.push_back(zmask(0));
    qvDrawStoreBufferEx(1, 0);
    got = Stream();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(Same(got[i], want[i])) << i;

    // Flipping empties the half and switches to the other; the next frame fills that one.
    QVS_STOREBUFFER1* first = &Cur(0);
    qvDisposeStoreBuffer(0);
    qvDisposeStoreBuffer(1);
    EXPECT_EQ(rec_[0].dbIndex, 1u);
    EXPECT_EQ(rec_[1].dbIndex, 1u);
    EXPECT_EQ(first->numStrips, 0u);
    EXPECT_EQ(first->numBytes, 0u);
    EXPECT_EQ(first->bufPtr, first->bufTop);
    BuildPacket(1, 0xD4, 0);
    qvSendDisplayList(ee::Scratchpad(), 0);
    EXPECT_EQ(rec_[0].db[1].numStrips, 1u);
    EXPECT_EQ(first->numStrips, 0u);
    gif_.clear();
    qvDrawStoreBuffer(0);
    EXPECT_EQ(Stream().size(), 2u + 2u + 2u);  // Z mask, GIF tag and one vertex, Z mask
    // A second flip returns to half 0, so the index alternates between the two.
    qvDisposeStoreBuffer(0);
    EXPECT_EQ(rec_[0].dbIndex, 0u);
  }
}

}  // namespace
