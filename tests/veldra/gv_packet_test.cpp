// VU1 packets: block merging, event marks, the closed DMA/VIF form, the texture block, and the
// per-buffer residency of the VU1 program blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "gravenor/gv_packet.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_vucode.h"
#include "support/kd_death.h"

namespace {

// Checks the VU1 packet builder and the sending of VU1 program blocks by comparing the quadwords
// they write with expected words. A packet is opened, filled with registers, matrices, contexts or
// textures, and closed, which marks the last block and completes the DMA/VIF quadwords at both
// ends. Neighbouring entries of one kind can share a block, while a change of kind starts another
// and marks the one before. The program tests send blocks through store pointers instead, and
// depend on the global _current_vu1_code, which records per buffer what is resident.
constexpr u32 kNextMark = 0x8800, kLastMark = 0x9800;

// Gives each test an open packet in a zeroed buffer. The 256 quadwords hold the largest packet
// closed here, 162, and also the one built too long on purpose.
class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = _gvSystemContext;
    buf_.assign(256, GvVuMem{});
    GvPacketOpen(P());
  }
  // The texture tests write stencil_switch and alpha_threshold into the global context, so it is
  // put back for the tests that follow.
  void TearDown() override { _gvSystemContext = saved_; }
  GvVuMem* P() { return buf_.data(); }
  static GvVuMem Ad(u64 v, u64 reg) { return GvVuMem::Pair(v, reg); }
  // Element i is k + i, so the first word of a stored matrix tells which one it is.
  static GvMatrix Matrix(f32 k) {
    GvMatrix m{};
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = k + static_cast<f32>(i);
    return m;
  }
  std::vector<GvVuMem> buf_;
  GvSystemContext saved_;
};

TEST_F(PacketTest, RegisterMatrixRegisterGivesThreeMarkedBlocks) {
  const GvVuMem a = Ad(0x11, 0x42), b = Ad(0x22, 0x08);
  const GvMatrix m = Matrix(1);
  // The returned size already counts the leading tag and the closing quadword: tag, block header,
  // one register and the closing quadword make 4. That is why closing later returns the same 12 as
  // the last add.
  EXPECT_EQ(GvPacketAddRegister(P(), &a), 4u);
  EXPECT_EQ(GvPacketAddMatrix(P(), 2, &m), 10u);
  EXPECT_EQ(GvPacketAddRegister(P(), &b), 12u);
  EXPECT_EQ(GvPacketClose(P()), 12u);
  const GvVuMem* q = P();
  // Register block at 1, matrix block at 3, register block at 9.
  EXPECT_EQ(q[1].w[0], 1u);
  // The low bits of w[3] give the block's kind, 1 for registers, 2 for contexts, 3 for matrices
  // and 4 for textures, with the mark or-ed on top.
  EXPECT_EQ(q[1].w[3], 1u | kNextMark);
  EXPECT_EQ(q[2].lo(), 0x11u);
  EXPECT_EQ(q[3].w[3], 3u | kNextMark);
  EXPECT_EQ(q[4].w[0], 8u);  // slot 2: VU1 960 + 8
  EXPECT_EQ(q[5].w[0], __builtin_bit_cast(u32, 1.0f));
  EXPECT_EQ(q[9].w[3], 1u | kLastMark);
  EXPECT_EQ(q[10].hi(), 0x08u);
  // DMA CNT of the 10 data quadwords, STCYCL 1 1, UNPACK V4-32 of 10 with FLG to 0.
  EXPECT_EQ(q[0].w[0], 0x10000000u | 10);
  EXPECT_EQ(q[0].w[1], 0u);
  EXPECT_EQ(q[0].w[2], 0x01000101u);
  EXPECT_EQ(q[0].w[3], 0x6C008000u | 10u << 16);
  // RET, continue the program.
  EXPECT_EQ(q[11].w[0], 0x60000000u);
  EXPECT_EQ(q[11].w[2], 0x17000000u);
  EXPECT_EQ(q[11].w[3], 0u);
}

TEST_F(PacketTest, FiveMatricesMakeBlocksOfFourAndOneTheFirstUnmarked) {
  std::vector<GvMatrix> ms;
  for (int i = 0; i < 5; ++i) ms.push_back(Matrix(10.0f * i));
  unsigned size = 0;
  for (u32 i = 0; i < 5; ++i) size = GvPacketAddMatrix(P(), i + 3, &ms[i]);
  // A matrix block has two header quadwords and four per matrix. The leading tag and closing
  // quadword add 2, so the total is 2 + 18 + 6 = 26.
  EXPECT_EQ(size, 2u + (2 + 16) + (2 + 4));
  GvPacketClose(P());
  const GvVuMem* q = P();
  EXPECT_EQ(q[1].w[0], 4u);
  EXPECT_EQ(q[1].w[3], 3u);  // full matrix block followed by another: no mark
  // The second header quadword holds one destination per matrix, slot times four: slots 3 to 6
  // give 12, 16, 20 and 24.
  EXPECT_EQ(q[2].w[0], 12u);
  EXPECT_EQ(q[2].w[3], 24u);
  for (u32 i = 0; i < 4; ++i)
    EXPECT_EQ(q[3 + 4 * i].w[0], __builtin_bit_cast(u32, 10.0f * i)) << i;
  EXPECT_EQ(q[19].w[0], 1u);
  EXPECT_EQ(q[19].w[3], 3u | kLastMark);
  EXPECT_EQ(q[20].w[0], 28u);
  EXPECT_EQ(q[21].w[0], __builtin_bit_cast(u32, 40.0f));
}

TEST_F(PacketTest, ContextsFillThreeReservedSlotsThenStartAnotherBlock) {
  const GvVuMem c[4] = {GvVuMem::Words(1, 0, 0, 0), GvVuMem::Words(2, 0, 0, 0), GvVuMem::Words(3, 0, 0, 0),
                        GvVuMem::Words(4, 0, 0, 0)};
  // The first context reserves all three places at once: leading tag, header, three slots and
  // closing quadword make 6.
  EXPECT_EQ(GvPacketAddContext(P(), 7, &c[0]), 6u);
  EXPECT_EQ(GvPacketAddContext(P(), 9, &c[1]), 6u);  // reserved slot: no growth
  EXPECT_EQ(GvPacketAddContext(P(), 12, &c[2]), 6u);
  EXPECT_EQ(GvPacketAddContext(P(), 14, &c[3]), 10u);
  GvPacketClose(P());
  const GvVuMem* q = P();
  EXPECT_EQ(q[1].w[0], 7u);
  EXPECT_EQ(q[1].w[1], 9u);
  EXPECT_EQ(q[1].w[2], 12u);
  // Unlike a full matrix block, a full context block is marked even when another of its kind
  // follows.
  EXPECT_EQ(q[1].w[3], 2u | kNextMark);
  EXPECT_EQ(q[3].w[0], 2u);
  EXPECT_EQ(q[5].w[0], 14u);
  // An unused place keeps index 0 in the header.
  EXPECT_EQ(q[5].w[1], 0u);
  EXPECT_EQ(q[5].w[3], 2u | kLastMark);
  EXPECT_EQ(q[6].w[0], 4u);
}

TEST_F(PacketTest, NullTextureGivesElevenQuadwordsWithZeroRegistersAndTheTests) {
  _gvSystemContext.stencil_switch = 0;
  _gvSystemContext.alpha_threshold = 0x40;
  EXPECT_EQ(GvPacketAddTexture(P(), nullptr), 13u);
  GvPacketClose(P());
  const GvVuMem* q = P() + 1;
  // TEX0 carries only TCC and the function: MODULATE 0, HIGHLIGHT 2, HIGHLIGHT2 3.
  EXPECT_EQ(q[0].lo(), u64{1} << 34);
  // A texture block has no header quadword. Its kind and mark sit in w[3] of the first register,
  // beside the register address in w[2].
  EXPECT_EQ(q[0].w[2], 6u);
  EXPECT_EQ(q[0].w[3], 4u | kLastMark);
  EXPECT_EQ(q[1].lo(), u64{1} << 34 | u64{2} << 35);
  EXPECT_EQ(q[2].lo(), u64{1} << 34 | u64{3} << 35);
  // MMAG is bit 5 and MMIN starts at bit 6, so 1/4 is 0x20 | 0x100 = 0x120.
  const u64 filters[4] = {0x80, 0x120, 0xC0, 0x160};  // MMAG/MMIN 0/2, 1/4, 0/3, 1/5
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(q[3 + f].lo(), filters[f]) << f;
    EXPECT_EQ(q[3 + f].hi(), 0x14u);
  }
  // TEST with the Z test on and set to GEQUAL, and no alpha test.
  EXPECT_EQ(q[7].lo(), 0x50000u);
  // 0xB turns the alpha test on with GEQUAL, and the threshold goes in from bit 4: 0x40 gives
  // 0x5040B.
  EXPECT_EQ(q[8].lo(), 0x50000u | 0x40u << 4 | 0xB);
  EXPECT_EQ(q[8].hi(), 0x47u);
  EXPECT_EQ(q[9].lo(), 0u);
  EXPECT_EQ(q[9].hi(), 0x34u);
  EXPECT_EQ(q[10].lo(), 0u);
  EXPECT_EQ(q[10].hi(), 0x36u);
}

TEST_F(PacketTest, TextureContextKeepsItsFieldsAndStencilAddsDestinationAlpha) {
  _gvSystemContext.stencil_switch = 1;
  _gvSystemContext.alpha_threshold = 0x80;
  // TEX0 with TCC 0, TFX 1 (DECAL) and a CBP; TEX1 with MMAG 1, MMIN 5, LCM and K.
  const GvTextureContext ctx{0x0000'0020'0000'1234ull | u64{1} << 35, 0x1'0000'0161ull, 0xAAA, 0xBBB};
  const GvVuMem r = Ad(1, 2);
  GvPacketAddRegister(P(), &r);
  GvPacketAddTexture(P(), &ctx);
  GvPacketAddTexture(P(), &ctx);
  GvPacketClose(P());
  const GvVuMem* q = P();
  EXPECT_EQ(q[1].w[3], 1u | kNextMark);
  EXPECT_EQ(q[3].w[3], 4u);  // texture after texture: no mark
  // Each texture block is 11 quadwords long, so the second starts at 3 + 11 = 14.
  EXPECT_EQ(q[14].w[3], 4u | kLastMark);
  const GvVuMem* t = q + 3;
  // The function in bits 35-36 is replaced, here DECAL by MODULATE, and TCC is set whatever the
  // context held; the other TEX0 fields pass through.
  EXPECT_EQ(t[0].lo(), 0x0000'0020'0000'1234ull | u64{1} << 34);
  EXPECT_EQ(t[1].lo(), 0x0000'0020'0000'1234ull | u64{1} << 34 | u64{2} << 35);
  EXPECT_EQ(t[3].lo(), 0x1'0000'0081ull);  // LCM and K kept, MMAG 0, MMIN 2
  EXPECT_EQ(t[6].lo(), 0x1'0000'0161ull);
  // The stencil switch adds 0xC000 to the plain 0x50000: bit 14 enables the destination alpha test
  // and bit 15 makes it pass where that alpha bit is 1.
  EXPECT_EQ(t[7].lo(), 0x5C000u);
  EXPECT_EQ(t[8].lo(), 0x5C000u | 0x80u << 4 | 0xB);
  EXPECT_EQ(t[9].lo(), 0xAAAu);
  EXPECT_EQ(t[10].lo(), 0xBBBu);
}

TEST_F(PacketTest, EmptyPacketClosesToTwoQuadwords) {
  EXPECT_EQ(GvPacketClose(P()), 2u);
  EXPECT_EQ(P()[0].w[0], 0x10000000u);
  EXPECT_EQ(P()[0].w[3], 0x6C008000u);
  EXPECT_EQ(P()[1].w[0], 0x60000000u);
}

TEST_F(PacketTest, PacketFillingTheInputBufferClosesAndOneMoreStops) {
  // 1 + 80 registers, 2 + 4 for a matrix, 1 + 72 registers: 160 quadwords exactly.
  const GvVuMem r = Ad(1, 0x42);
  GvMatrix m = Matrix(0);
  for (int i = 0; i < 80; ++i) GvPacketAddRegister(P(), &r);
  GvPacketAddMatrix(P(), 0, &m);
  for (int i = 0; i < 72; ++i) GvPacketAddRegister(P(), &r);
  // 160 data quadwords plus the leading and closing ones.
  EXPECT_EQ(GvPacketClose(P()), 162u);
  EXPECT_EQ(P()[0].w[3], 0x6C008000u | 160u << 16);

  GvPacketOpen(P());
  // The block header comes on top of the 160 registers, so the data passes 160 quadwords. The adds
  // themselves go through; the stop comes at the close.
  for (int i = 0; i < 160; ++i) GvPacketAddRegister(P(), &r);
  EXPECT_KD_DEATH(GvPacketClose(P()), "");
}

// Store pointer over a local tag area, as the draws get one from a store buffer.
struct FakeStore {
  GvVuMem tags[8]{};
  GvStorePointer p{};
  // p.tag points into this object's own tags, so a copy would still write to the original's array.
  explicit FakeStore(GvBufferMode mode) {
    p.mode = mode;
    p.tag = tags;
  }
  u32 CallTarget(int i) const {
    // DMA CALL, whose target address is in the second word.
    EXPECT_EQ(tags[i].w[0], 0x50000000u);
    return tags[i].w[1];
  }
};

// Residency is global, so it is reset on both sides of each test: a program left resident would
// turn a first send into a restart.
class VuCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { GvInitVuCode(); }
  void TearDown() override { GvInitVuCode(); }
};

TEST_F(VuCodeTest, SecondSendOfOneBlockRestartsTheResidentProgram) {
  FakeStore op(GV_BUFFER_OPAQUE), tr(GV_BUFFER_TRANS);
  const u32 block = ee::Addr(&_gvmDraw_VPCT_N_Enter), reinit = ee::Addr(&_gvVuPacketReInit);
  GvSendVuCode(&op.p, &_gvmDraw_VPCT_N_Enter);
  GvSendVuCode(&op.p, &_gvmDraw_VPCT_N_Enter);
  GvSendVuCode(&tr.p, &_gvmDraw_VPCT_N_Enter);
  EXPECT_EQ(op.p.num_tag, 2u);
  EXPECT_EQ(op.p.tag, op.tags + 2);
  EXPECT_EQ(op.CallTarget(0), block);
  EXPECT_EQ(op.CallTarget(1), reinit);
  EXPECT_EQ(tr.CallTarget(0), block);  // each buffer keeps its own residency

  // Only the opaque entry is forgotten, so the next opaque send uploads again while the
  // translucent one still restarts.
  GvInvalidateVuCode(GV_BUFFER_OPAQUE);
  GvSendVuCode(&op.p, &_gvmDraw_VPCT_N_Enter);
  GvSendVuCode(&tr.p, &_gvmDraw_VPCT_N_Enter);
  EXPECT_EQ(op.CallTarget(2), block);
  EXPECT_EQ(tr.CallTarget(1), reinit);

  // Another program replaces the resident one.
  GvSendVuCode(&tr.p, &_gvmDraw_VPCT_C_Enter);
  EXPECT_EQ(tr.CallTarget(2), ee::Addr(&_gvmDraw_VPCT_C_Enter));
  GvInvalidateVuCode(GV_BUFFER_BOTH);
  EXPECT_EQ(_current_vu1_code[0], 0u);
  EXPECT_EQ(_current_vu1_code[1], 0u);
}

TEST_F(VuCodeTest, StorePointerOfBothBuffersStops) {
  FakeStore both(GV_BUFFER_BOTH);
  // Residency is kept separately for buffers 0 and 1, and a pointer for both names no single entry
  // to check.
  EXPECT_KD_DEATH(GvSendVuCode(&both.p, &_gvmDraw_VPT_N_Enter), "");
}

TEST(VuProgramBlock, UploadsConstantsAndCodeThenStartsAtZero) {
  const GvVuProgramBlock* blocks[] = {&_gvmDraw_VNPCT_N_Enter, &_gvmDraw_VNPT_N_Enter,   &_gvmDraw_VPCT_N_Enter,
                                      &_gvmDraw_VPT_N_Enter,   &_gvmDraw_VNPCT_C_Enter,  &_gvmDraw_VNPT_C_Enter,
                                      &_gvmDraw_VPCT_C_Enter,  &_gvmDraw_VPT_C_Enter,    &_gvmDrawEnter_VPCT_N_10,
                                      &_gvmDrawEnter_VPCT_C_10, &_gvmDrawEnter_VPCT_N_11, &_gvmDrawEnter_VPCT_C_11};
  for (const GvVuProgramBlock* b : blocks) {
    EXPECT_EQ(b->base.w[0], 0x10000000u);
    EXPECT_EQ(b->base.w[2], 0x03000280u);  // BASE
    // 0xA0 is 160 quadwords, the data limit the packet tests reach. From BASE 640 the two input
    // halves start at 640 and 800 and end at 960, where the matrix slots begin.
    EXPECT_EQ(b->base.w[3], 0x020000A0u);  // OFFSET
    EXPECT_EQ(b->constants_tag.w[0], 0x10000020u);
    EXPECT_EQ(b->constants_tag.w[3], 0x6C200000u);  // UNPACK V4-32, 32 to 0
    EXPECT_EQ(b->code_tag.w[3] >> 24, 0x4Au);     // MPG to 0
    EXPECT_EQ(b->code_tag.w[3] & 0xFFFF, 0u);
    EXPECT_EQ(b->ret.w[0], 0x60000000u);
    EXPECT_EQ(b->ret.w[3], 0x14000000u);  // MSCAL 0
    // The strip template: NREG 3, PRE, TRIANGLE_STRIP, REGS ST RGBAQ XYZF2.
    const GvVuMem& strip = b->constants[GV_VU_ROW_GIFTAG_STRIP];
    EXPECT_EQ(strip.lo() >> 60, 3u);
    EXPECT_EQ((strip.lo() >> 47) & 7, 4u);
    // REGS is read from the lowest nibble up: 2 is ST, 1 is RGBAQ and 4 is XYZF2.
    EXPECT_EQ(strip.hi(), 0x412u);
  }
  // Every program uploads its own code.
  for (const GvVuProgramBlock* a : blocks)
    for (const GvVuProgramBlock* b : blocks)
      if (a != b) {
        EXPECT_NE(std::memcmp(a->code, b->code, sizeof a->code), 0);
      }
  // The restart block ends in the same MSCAL 0 as a full program block, so a resident program
  // starts again from address 0.
  EXPECT_EQ(_gvVuPacketReInit.ret.w[3], 0x14000000u);
  EXPECT_EQ(_gvmDrawTerminate.cnt.w[0], 0x10000003u);
  EXPECT_EQ(_gvmDrawTerminate.cnt.w[3], 0x6C038000u);
  // A register block of the packet form above, with kind 1 and the next mark 0x8800.
  EXPECT_EQ(_gvmDrawTerminate.packet[0].w[3], 0x8801u);
  EXPECT_EQ(_gvmDrawTerminate.packet[1].lo(), 1u);
  EXPECT_EQ(_gvmDrawTerminate.packet[1].hi(), 0x1Au);  // PRMODECONT
  // A block of kind 0 that carries only the last mark and so ends the packet.
  EXPECT_EQ(_gvmDrawTerminate.packet[2].w[3], 0x9800u);
  EXPECT_EQ(_gvmDrawTerminate.ret.w[2], 0x17000000u);
  // FLUSHE after the continue makes the VIF wait until the VU1 program has ended.
  EXPECT_EQ(_gvmDrawTerminate.ret.w[3], 0x10000000u);  // FLUSHE
}

}  // namespace
