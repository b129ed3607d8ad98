// Renderer primitive packets as built in the store buffer: sub-batches with their DMA/VIF words,
// the vertex flags of lists, a packet per texture for particles, colour conversion and refused
// handles.
#include <gtest/gtest.h>

#include <vector>

#include "gravenor/gv_prim.h"
#include "env_fixture.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_primitive.h"

namespace {

using veldratest::EnvTest;
using veldratest::PrintCapture;

class PrimitivePacket : public EnvTest {};

const GvVuMem& Q(const GvpPacket* p, u32 i) { return p->top[i]; }

TEST_F(PrimitivePacket, TwentyTwoPolygonVerticesFillOneSubBatchAndTheEndGoesToASecond) {
  std::vector<VdPolygonVertex> v(22, VdPolygonVertex{1.0f, 2.0f, -3.0f, VdColor{255, 255, 255, 255}});
  GvpDrawHandle* h = GvpStartDraw(GVP_PRIM_TYPE_POLYGON3D, 0);
  ASSERT_NE(h, nullptr);
  GvpSetVdPolygonVertex(h, v.data(), 22, 22);
  const unsigned size = GvpEndDraw(h);
  const GvpPacket* p = h->packet_top;
  EXPECT_EQ(p->next, nullptr);
  EXPECT_EQ(p->pb_count, 1u);
  // First sub-batch: CNT of 66 quadwords, VIF NOP, UNPACK V4-32 of 66 with FLG.
  EXPECT_EQ(Q(p, 0).w[0], 0x10000000u | 66);
  EXPECT_EQ(Q(p, 0).w[2], 0u);
  EXPECT_EQ(Q(p, 0).w[3], 0x6C008000u | 66 << 16);
  // The 22nd vertex ends the sub-batch's packet, the strip and, at the end, its block.
  EXPECT_EQ(Q(p, 1 + 21 * 3).w[3], 8u | 0x9000 | 0xA000 | 0x8800);
  EXPECT_EQ(Q(p, 1 + 20 * 3).w[3], 8u);
  // Second sub-batch: continue, the PRMODECONT register block and the empty last block.
  EXPECT_EQ(Q(p, 67).w[0], 0x10000003u);
  EXPECT_EQ(Q(p, 67).w[2], 0x17000000u);
  EXPECT_EQ(Q(p, 67).w[3], 0x6C038000u);
  EXPECT_EQ(Q(p, 68).w[3], 0x8801u);
  EXPECT_EQ(Q(p, 69).lo(), 1u);
  EXPECT_EQ(Q(p, 69).hi(), 0x1Au);  // PRMODECONT
  EXPECT_EQ(Q(p, 70).w[3], 0x9800u);
  // RET with continue and FLUSHE.
  EXPECT_EQ(Q(p, 71).w[0], 0x60000000u);
  EXPECT_EQ(Q(p, 71).w[2], 0x17000000u);
  EXPECT_EQ(Q(p, 71).w[3], 0x10000000u);
  EXPECT_EQ(size, 72u + GVP_PACKET_HEADER_QWORDS);
}

TEST_F(PrimitivePacket, ListOfTrianglesFlagsTheFirstTwoAndEndsEachStripAtItsThirdVertex) {
  std::vector<VdTextureVertex> v(6, VdTextureVertex{0, 0, -1, 0.25f, 0.75f, VdColor{}});
  GvpDrawHandle* h = GvpStartDraw(GVP_PRIM_TYPE_TEXTURE3D, 1);
  GvpSetVdTextureVertex(h, v.data(), 6, 3);
  GvpEndDraw(h);
  const GvpPacket* p = h->packet_top;
  EXPECT_EQ(p->buffer_mode, GV_BUFFER_TRANS);
  const u32 expected[6] = {0x4000, 0x4000, 0xA000, 0x4000, 0x4000, 0xA000};
  for (u32 i = 0; i < 6; ++i) {
    const u32 w = Q(p, 1 + i * 3).w[3];
    EXPECT_EQ(w & 0xF, 8u) << i;
    EXPECT_EQ(w & 0xE000, expected[i]) << i;
    EXPECT_EQ(Q(p, 2 + i * 3).w[0], __builtin_bit_cast(u32, 0.25f));
    EXPECT_EQ(Q(p, 2 + i * 3).w[1], __builtin_bit_cast(u32, 0.75f));
  }
}

TEST_F(PrimitivePacket, ChannelsBecomeIntegersOver4096) {
  const VdPolygonVertex v = {0, 0, -1, VdColor{0, 255, 127, 1}};
  GvpDrawHandle* h = GvpStartDraw(GVP_PRIM_TYPE_POLYGON2D, 0);
  GvpSetVdPolygonVertex(h, &v, 1, 1);
  GvpEndDraw(h);
  const GvVuMem& c = Q(h->packet_top, 3);
  EXPECT_EQ(c.w[0], 4096u);  // R 255
  EXPECT_EQ(c.w[1], 2048u);  // G 127
  EXPECT_EQ(c.w[2], 32u);    // B 1
  EXPECT_EQ(c.w[3], 0u);     // A 0
  EXPECT_EQ(Q(h->packet_top, 1).w[3] & 0xF, 9u);  // 2D block
}

TEST_F(PrimitivePacket, ParticlesStartANewPacketWhenTheirTextureChanges) {
  VdParticleVertex v[3] = {};
  const u32 tex[3] = {3, 3, 5};
  for (int i = 0; i < 3; ++i) {
    v[i].z = -10;
    v[i].w = v[i].h = 1;
    v[i].tex = tex[i];
  }
  v[0].rz = 16384;
  GvpDrawHandle* h = GvpStartDraw(GVP_PRIM_TYPE_PARTICLE, 0);
  GvpSetVdParticleVertex(h, v, 3);
  const unsigned size = GvpEndDraw(h);
  const GvpPacket* first = h->packet_top;
  ASSERT_NE(first->next, nullptr);
  const GvpPacket* second = first->next;
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(first->texture_id, 3u);
  EXPECT_EQ(second->texture_id, 5u);
  // Two particles of 4 quadwords, closed with 0x9C00 on the last, CNT, RET.
  EXPECT_EQ(first->qwc, 1u + 8 + 1);
  EXPECT_EQ(Q(first, 5).w[3], 8u | 0x9C00);
  EXPECT_EQ(Q(first, 0).w[0], 0x10000008u);
  EXPECT_EQ(Q(first, 9).w[0], 0x60000000u);
  EXPECT_EQ(second->total_qwc, first->qwc + GVP_PACKET_HEADER_QWORDS);
  EXPECT_EQ(reinterpret_cast<const GvVuMem*>(second), &Q(first, first->qwc));
  EXPECT_EQ(size, second->qwc + GVP_PACKET_HEADER_QWORDS + second->total_qwc);
  // w, h, cos rz, sin rz of a quarter turn.
  EXPECT_NEAR(__builtin_bit_cast(f32, Q(first, 2).w[2]), 0.0f, 1e-6f);
  EXPECT_NEAR(__builtin_bit_cast(f32, Q(first, 2).w[3]), 1.0f, 1e-6f);
}

TEST_F(PrimitivePacket, AHandleWithAWrongTagIsRefused) {
  const VdPolygonVertex v = {0, 0, -1, VdColor{}};
  GvpDrawHandle* h = GvpStartDraw(GVP_PRIM_TYPE_POLYGON3D, 0);
  h->packet->tag = 0;
  PrintCapture out;
  EXPECT_EQ(GvpSetVdPolygonVertex(h, &v, 1, 1), 0u);
  EXPECT_EQ(GvpChangeTexture(h, 2), 0u);
  EXPECT_NE(out.Text().find("GvPrim: Illegal Handle"), std::string::npos);
  EXPECT_EQ(GvpEndDraw(h), 0u);
  EXPECT_NE(out.Text().find("Illegal Primitive Output"), std::string::npos);
}

}  // namespace
