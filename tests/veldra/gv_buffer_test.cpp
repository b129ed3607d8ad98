// The renderer's buffer layer and GS register packets in the system buffer's store buffers.
#include <gtest/gtest.h>

#include "ee/memory.h"
#include "gravenor/gv_system.h"
#include "gs/gs_regs.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_system_buffer.h"

namespace {

using veldratest::FrameRunner;
using veldratest::FrameSetup;

// Checks how the renderer's buffer calls place data and DMA tags in the two store buffers, and the
// GS register and clear packets built on them. Each test begins a frame, issues calls, then takes
// the newest tag through Current and LastTag and follows its address with Data to the quadwords it
// refers to. Buffer 0 takes the opaque pass and buffer 1 the translucent one. Since LastTag sees
// only the newest tag, an expectation must come before another call appends to the same list.
QVS_STOREBUFFER1& Current(int n) {
  QVS_STOREBUFFER* r = _vdSystemBufferGetStoreBuffer(n);
  return r->db[r->dbIndex & 1];
}
// The last tag appended to list n.
const QVS_DMATAG& LastTag(int n) {
  // Three quadwords lead the tag area, so with one strip the last tag is tagTop[3]. The list must
  // not be empty: with numStrips 0 the index is 2, ahead of the first tag.
  const QVS_STOREBUFFER1& h = Current(n);
  return h.tagTop[3 + h.numStrips - 1];
}
const u128* Data(const QVS_DMATAG& t) { return ee::Ptr<const u128>(t.addr); }

TEST(RendererBuffer, ReservationsEndOn64ByteBoundaries) {
  FrameRunner runner;
  runner.Begin();
  auto* a = static_cast<u8*>(GvBufferAlloc(1, GV_BUFFER_OPAQUE));
  auto* b = static_cast<u8*>(GvBufferAlloc(5, GV_BUFFER_OPAQUE));
  auto* c = static_cast<u8*>(GvBufferAlloc(0, GV_BUFFER_OPAQUE));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ee::Addr(a) % 64, 0u);
  // One quadword is 16 bytes and takes a full 64; the five of b are 80 bytes and take 128.
  EXPECT_EQ(b - a, 64);
  EXPECT_EQ(c - b, 128);
  // BOTH reserves in store buffer 0.
  const u32 before = Current(1).numBytes;
  // The zero-quadword reservation before this one took no room, so this one starts at the same
  // address.
  auto* d = static_cast<u8*>(GvBufferAlloc(2, GV_BUFFER_BOTH));
  EXPECT_EQ(d, c);
  EXPECT_EQ(Current(1).numBytes, before);
  auto* t = static_cast<u8*>(GvBufferAlloc(2, GV_BUFFER_TRANS));
  EXPECT_GE(t, Current(1).bufTop);
}

TEST(RendererBuffer, ReferenceTagsCarryTheirVifCodes) {
  FrameRunner runner;
  runner.Begin();
  void* data = GvBufferAlloc(3, GV_BUFFER_BOTH);
  const u32 opaque = Current(0).numStrips, trans = Current(1).numStrips;
  GvBufferSetRefUnpack(32, data, 3, GV_BUFFER_BOTH);
  ASSERT_EQ(Current(0).numStrips, opaque + 1);
  ASSERT_EQ(Current(1).numStrips, trans + 1);
  // Both lists get their own tag, but the two tags point at the same data.
  for (int n : {0, 1}) {
    const QVS_DMATAG& t = LastTag(n);
    EXPECT_EQ(t.id, QVS_DMATAG_REF);
    EXPECT_EQ(t.qwc, 3);
    EXPECT_EQ(t.addr, ee::Addr(data));
    EXPECT_EQ(t.reserved, 0x01000101u);               // STCYCL 1, 1
    EXPECT_EQ(t.sortkey, 0x6C000000u | 3u << 16 | 32);  // UNPACK V4-32 of 3 to quadword 32
  }
  GvBufferSetRefDirect(data, 3, GV_BUFFER_TRANS);
  EXPECT_EQ(Current(0).numStrips, opaque + 1);
  EXPECT_EQ(LastTag(1).reserved, 0u);
  EXPECT_EQ(LastTag(1).sortkey, 0x51000003u);  // DIRECT of 3
}

TEST(RendererBuffer, StorePointerWritesAndReleases) {
  FrameRunner runner;
  runner.Begin();
  GvBufferAlloc(1, GV_BUFFER_TRANS);
  // h is a reference, so the checks after the release read the live counts, while strips and bytes
  // keep the earlier ones.
  QVS_STOREBUFFER1& h = Current(1);
  const u32 strips = h.numStrips, bytes = h.numBytes;
  GvStorePointer p;
  GvGetStorePointer(&p, GV_BUFFER_TRANS);
  EXPECT_EQ(p.mode, GV_BUFFER_TRANS);
  EXPECT_EQ(reinterpret_cast<u8*>(p.tag), reinterpret_cast<u8*>(h.tagTop) + 48 + strips * 16);
  EXPECT_EQ(ee::Addr(p.data) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<u8*>(p.data), h.bufTop + bytes);
  for (int i = 0; i < 3; ++i) *p.data++ = GvVuMem::Words(1, 2, 3, 4), ++p.num_data;
  *p.tag++ = GvVuMem::Words(0x60000000, 0, 0, 0), ++p.num_tag;
  GvReleaseStorePointer(&p);
  EXPECT_EQ(h.numStrips, strips + 1);
  EXPECT_EQ(h.numBytes, bytes + 64);  // three quadwords, padded to the next line
  EXPECT_EQ(h.bufPtr, h.bufTop + h.numBytes);
}

TEST(RendererGsRegister, BothModesGiveOnePacketPerBufferDifferingInZMask) {
  FrameRunner runner;
  runner.Begin();
  GvSetGsZbuf(GV_BUFFER_BOTH);
  const u128* op = Data(LastTag(0));
  const u128* tr = Data(LastTag(1));
  EXPECT_NE(op, tr);
  // GIF tag with NLOOP 1, EOP, one register per loop and descriptor 0xE (A+D), so the next
  // quadword holds a value in lo and a register address in hi.
  EXPECT_EQ(op[0].lo, 0x1000000000008001u);
  EXPECT_EQ(op[0].hi, 0xEu);
  EXPECT_EQ(op[1].hi, u64{gs::ZBUF_1});
  EXPECT_EQ(op[1].lo, 140u | 1u << 24);                // ZBP 140, PSMZ24, Z written
  EXPECT_EQ(tr[1].lo, 140u | 1u << 24 | u64{1} << 32);  // translucent pass: Z masked
  EXPECT_EQ(LastTag(0).sortkey, 0x51000002u);

  GvSetGsZbufRegister(0xFFFFFFFF00000123ull, GV_BUFFER_TRANS);
  // Of the value's upper half only bit 32, the Z mask, is left in the translucent packet.
  EXPECT_EQ(Data(LastTag(1))[1].lo, 0x123u | u64{1} << 32);
  GvSetGsScissor(GV_BUFFER_OPAQUE);
  EXPECT_EQ(Data(LastTag(0))[1].lo, _gvSystemContext.scissor_reg);
  EXPECT_EQ(Data(LastTag(0))[1].hi, u64{gs::SCISSOR_1});
}

struct ClearCase {
  f32 width;
  u32 columns;
};

TEST(RendererClear, DisplayWidthGivesSixtyFourPixelColumns) {
  for (const ClearCase& c : {ClearCase{640, 10}, ClearCase{641, 11}, ClearCase{64, 1}, ClearCase{65, 2}}) {
    SCOPED_TRACE(c.width);
    FrameSetup setup;
    setup.width = c.width;
    FrameRunner runner(setup);
    runner.Begin();
    GvClearZBuffer(GV_BUFFER_OPAQUE);
    // Six quadwords lead, each column adds one holding two XYZ2 corners, and two restore the Z
    // buffer register: width 640 gives 6 + 10 + 2 = 18.
    EXPECT_EQ(LastTag(0).qwc, 6 + c.columns + 2);
    const u128* q = Data(LastTag(0));
    EXPECT_EQ(q[5].lo, 0x2400000000000000u | c.columns);  // REGLIST XYZ2, XYZ2
    GvClearFBAlpha(GV_BUFFER_OPAQUE);
    EXPECT_EQ(LastTag(0).qwc, 8 + c.columns + 3);
    // Bit 15, EOP, is set here and clear in the Z clear's tag, which has a further GIF tag after
    // its columns.
    EXPECT_EQ(Data(LastTag(0))[7].lo, 0x2400000000008000u | c.columns);
  }
}

TEST(RendererClear, FrameModeClearsHalfTheLinesFromTheHalvedOffset) {
  // 448 lines with offset_y 1 in FRAME mode: 224 lines from 2048 - 112 + 0.
  FrameRunner runner;
  runner.Begin();
  GvSetScreenOffset(0.0f, 1.0f);
  GvClearZBuffer(GV_BUFFER_TRANS);
  const u128* q = Data(LastTag(1));
  const u64 first = q[6].lo, second = q[6].hi;
  // XYZ2 holds X in bits 0-15 and Y in bits 16-31, in sixteenths of a pixel, with Z above. The
  // left edge is 2048 - 320 = 1728, stored as 27648.
  EXPECT_EQ(first & 0xFFFF, (2048u - 320u) * 16u);
  EXPECT_EQ((first >> 16) & 0xFFFF, (2048u - 112u) * 16u);
  EXPECT_EQ(second & 0xFFFF, (2048u - 320u + 64u) * 16u);
  EXPECT_EQ((second >> 16) & 0xFFFF, (2048u + 112u) * 16u);
  EXPECT_EQ(first >> 32, 0u);  // Z 0
  // The translucent pass restores Z writes masked.
  EXPECT_EQ(q[6 + 10 + 1].lo, 140u | 1u << 24 | u64{1} << 32);
}

}  // namespace
