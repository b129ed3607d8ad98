// Device set-up: library defaults, the game's double-buffered display and what is derived from
// it, GS memory map figures, the vertex buffer and its lists, punch-through switching, and the
// cleared buffer reaching the software GS's display.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "support/quova/immediate_gs.h"
#include "quova/qv_graphics_ex.h"
#include "support/display_check.h"
#include "dma/dma.h"
#include "ee/kernel.h"
#include "gs/gs.h"
#include "gs/libgraph.h"
#include "quova/qvChunk.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvTexMem.h"
#include "quova/qvView.h"
#include "quova/xpsContext.h"
#include "quova/zgPS2.h"

namespace {

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::ResetKernel();
    dma::Reset();
    gs::Reset();
    sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
    sceGsSetDefDBuff(&db_, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGREATER, SCE_GS_PSMZ24, SCE_GS_CLEAR);
    qvInitDevice();
  }
  // The game's call.
  void GameDisplay() { qvSetSceGsDBuff(&db_, 1, 2, 1, 640, 224, 0, 49); }

  static sceGsDBuff db_;
};
sceGsDBuff Device::db_;

TEST_F(Device, InitGlobalDefaults) {
  qvControl3D(0x4000);
  qvSetContextSendModePS2(1);
  _qv_motion_callback_ = [](cnkobj*) {};
  _qv_context_[2]._TSP = 0;
  qvInitGlobal();
  EXPECT_EQ(_qv_screen_.dist, 500.0f);
  EXPECT_EQ(_qv_screen_.xad, 500.0f);
  EXPECT_EQ(_qv_screen_.yad, -500.0f);
  EXPECT_EQ(_qv_screen_.ooyad, -1.0f / 500.0f);
  EXPECT_EQ(_qv_screen_.aspect, 1.0f);
  EXPECT_EQ(_qv_aspect_2d_.ay, 1.0f);
  EXPECT_EQ(_qv_ps2_adjx2_, 2048.0f);
  EXPECT_EQ(_qv_ps2_adjy2_, 2048.0f);
  EXPECT_EQ(_qv_control_3d_flag_, 0u);
  EXPECT_EQ(_qv_motion_callback_, nullptr);
  EXPECT_EQ(_qv_clip_.f_clip, 60000.0f);
  EXPECT_EQ(_qv_clip_.n_clip, 1.0f);
  EXPECT_EQ(std::bit_cast<u32>(_qv_envelope_wait_value_), 0x37800080u);
  EXPECT_EQ(_qv_context_[2]._TSP, 0x949004C0u);
  EXPECT_EQ(_qv_ctx_send_always_, 0u);
  for (const QVS_CNK_MULTILIGHT* store :
       {&_qv_cnk_easy_multilight_buffer_, &_qv_cnk_simple_multilight_buffer_}) {
    f32 buf[48];
    std::memcpy(buf, store, sizeof(buf));
    EXPECT_EQ(buf[2], -1.0f);
    EXPECT_EQ(buf[13], 0.2f);
    EXPECT_EQ(std::bit_cast<u32>(buf[16]), 3u);  // the integer 3 over the third row's first float
    EXPECT_EQ(buf[19], 1.0f);
    EXPECT_EQ(buf[28], 65535.0f);
    EXPECT_EQ(buf[47], 1.0f);
  }
}

TEST_F(Device, GameDisplayDerivesScreenClipZAndAspect) {
  GameDisplay();
  EXPECT_EQ(_qv_display_mode_, 4);
  EXPECT_EQ(_qv_field_mode_, 0);
  EXPECT_EQ(_qv_frame_size_w, 640);
  EXPECT_EQ(_qv_frame_size_h, 224);
  EXPECT_EQ(_qv_screen_.w, 640.0f);
  EXPECT_EQ(_qv_screen_.h, 480.0f);
  EXPECT_EQ(_qv_screen_.cx, 320.0f);
  EXPECT_EQ(_qv_screen_.cy, 240.0f);
  EXPECT_EQ(_qv_clip_.d[0].x, 0.0f);
  EXPECT_EQ(_qv_clip_.d[0].y, 0.0f);
  EXPECT_EQ(_qv_clip_.d[1].x, 639.0f);
  EXPECT_EQ(_qv_clip_.d[1].y, 479.0f);
  EXPECT_EQ(_qv_clip_.x1, 319.0f);
  EXPECT_EQ(_qv_clip_.x0, -320.0f);
  EXPECT_EQ(_qv_clip_.y1, 239.0f);
  EXPECT_EQ(_qv_clip_.y0, -240.0f);
  EXPECT_EQ(_qv_zbuffer_mode_, 1);
  EXPECT_EQ(std::bit_cast<u32>(_qv_zmult_3d_), 0x4B7FFFFFu);
  EXPECT_EQ(std::bit_cast<u32>(_qv_zmult_2d_), 0x4B7FFFFFu);
  EXPECT_EQ(_qv_zbias_3d_, 0.0f);
  EXPECT_EQ(_qv_zbias_2d_, 0.0f);
  EXPECT_EQ(_qv_aspect_2d_.ax, 1.0f);
  EXPECT_EQ(_qv_aspect_2d_.ay, 0.5f);
  EXPECT_EQ(_qv_aspect_2d_.aspect, 0.5f);
  // Interlaced frames: the console screen halves its vertical scale.
  EXPECT_EQ(_qv_screen_ps2_.ay, 0.5f);
  // Default fog planes.
  EXPECT_EQ(_qv_fog_near_, 1.0f);
  EXPECT_EQ(_qv_fog_far_, 2000.0f);
  EXPECT_EQ(_qv_fog_mode_, 1);
  // The record is copied whole; the frame-buffer records come from it.
  EXPECT_EQ(std::memcmp(&ZPS.db, &db_, sizeof(db_)), 0);
  EXPECT_EQ(_qv_fbw_, 10);
  EXPECT_EQ(_qv_fb_bitdepth_, 0);
  // The GS context was set up.
  EXPECT_EQ(gs::ReadRegister(0x42), 0x44u);
  EXPECT_EQ(xpsGetTestAddr(), 0u);
}

TEST_F(Device, RecordIsCopiedFromAnyAddress) {
  alignas(16) static u8 raw[sizeof(sceGsDBuff) + 16];
  u8* const odd = raw + 4;  // the game's record need not sit on a quadword boundary
  std::memcpy(odd, &db_, sizeof(db_));
  std::memset(static_cast<void*>(&ZPS.db), 0xCD, sizeof(ZPS.db));
  qvSetSceGsDBuff(odd, 1, 2, 1, 640, 224, 0, 49);
  EXPECT_EQ(std::memcmp(&ZPS.db, &db_, sizeof(db_)), 0);
}

TEST_F(Device, DisplayModesAndZFormats) {
  qvSetSceGsDBuff(&db_, 0, 2, 1, 640, 224, 0, 49);
  EXPECT_EQ(_qv_display_mode_, 0);
  EXPECT_EQ(_qv_screen_.h, 240.0f);
  EXPECT_EQ(_qv_screen_.cy, 120.0f);
  EXPECT_EQ(_qv_aspect_2d_.ay, 1.0f);
  EXPECT_EQ(_qv_aspect_2d_.aspect, 1.0f);

  qvSetSceGsDBuff(&db_, 1, 2, 0, 640, 224, 0, 49);  // the GS renders fields
  EXPECT_EQ(_qv_field_mode_, 1);
  EXPECT_EQ(_qv_aspect_2d_.ay, 1.0f);
  qvSetSceGsDBuff(&db_, 1, 2, 7, 640, 224, 0, 49);
  EXPECT_EQ(_qv_field_mode_, 0);

  const struct {
    int zbmode;
    s32 mode;
    u32 mult;
  } z[] = {{0x3A, 0, 0x477FFF00}, {0x32, 0, 0x477FFF00}, {0x31, 1, 0x4B7FFFFF},
           {0x30, 2, 0x4B7FFFFF}, {0x12, 1, 0x4B7FFFFF}};
  for (const auto& c : z) {
    qvSetSceGsDBuff(&db_, 1, 2, 1, 640, 224, 0, c.zbmode);
    EXPECT_EQ(_qv_zbuffer_mode_, c.mode) << c.zbmode;
    EXPECT_EQ(std::bit_cast<u32>(_qv_zmult_3d_), c.mult) << c.zbmode;
    EXPECT_EQ(_qv_zmult_2d_, _qv_zmult_3d_);
  }
  EXPECT_EQ(_qv_zmult_3d_, 16777215.0f);
}

TEST_F(Device, PaletteAndTextureAddresses) {
  EXPECT_EQ(qvCalcPaletteAddr(1, 640, 224, 0, 0x31), 0x1A4000u);
  EXPECT_EQ(qvCalcTexAddr(1, 640, 224, 0, 0x31), 0x1A8000u);
  // 16-bit buffers raise 224 lines to 256.
  EXPECT_EQ(qvCalcPaletteAddr(1, 640, 224, 0x02, 0x32), 256u * 640 * 4 + 256u * 640 * 2);
  EXPECT_EQ(qvCalcPaletteAddr(0, 640, 224, 0x0A, 0x3A), 256u * 640 * 4 + 256u * 640 * 2);
  EXPECT_EQ(qvCalcPaletteAddr(0, 512, 448, 0x01, 0x30), 448u * 512 * 8 + 448u * 512 * 4);
}

QVS_VERTEXBUF_INFO Info(void* buf, u32 size) {
  QVS_VERTEXBUF_INFO info{};
  info.pVertexBuffer = buf;
  info.nVertexBufferSize = size;
  info.nTextureMemorySize = 0x1000;
  info.nNumOfMaxPass = 1;
  info.nNumOfTextures = 1024;
  info.nNumOfSmallVQ = 3;
  return info;
}

// 1024 textures and three 64x64 mipmapped small-VQ textures need 24996 bytes of work area.
constexpr u32 kWork = 25024;

TEST_F(Device, VertexBufferSize) {
  QVS_VERTEXBUF_INFO info = Info(nullptr, 0);
  EXPECT_EQ(qvCalcVertexBufferSize(&info), kWork);
  info.sPassInfo[0] = {0, {100, -5, 50, 0, 10}};  // negative sizes add nothing
  EXPECT_EQ(qvCalcVertexBufferSize(&info), (24996u + 640 + 31) & ~31u);
  info.sPassInfo[1] = {1, {8, 0, 0, 0, 0}};
  EXPECT_EQ(qvCalcVertexBufferSize(&info), (24996u + 640 + 31) & ~31u);  // only one pass counted
  info.nNumOfMaxPass = 2;
  EXPECT_EQ(qvCalcVertexBufferSize(&info), (24996u + 640 + 32 + 31) & ~31u);
}

TEST_F(Device, VertexBufferListsAndPunchThrough) {
  qvSetTexAddr(0x1A8000);
  alignas(32) static u8 buffer[kWork + 0x8000];
  QVS_VERTEXBUF_INFO info = Info(buffer, sizeof(buffer));
  info.bNoWaitVsync = 1;
  info.sPassInfo[0] = {1, {0x1000, 0, 0x800, 0, -1}};
  qvSetCurrentContext(4);
  qvInitVertexBufferEx(&info);

  const _tagXKSYSTEMCONFIGSTRUCT& cfg = _qv_SystemConfigStruct_;
  EXPECT_EQ(cfg.dwSize, 0x1F8u);
  EXPECT_EQ(cfg.flags, 0x100000u | 0x20u | 0x10u);
  EXPECT_EQ(cfg.pBufferDesc, &_qv_vertex_buffer_);
  EXPECT_EQ(cfg.nPassDepth, 1u);
  EXPECT_EQ(cfg.nNumOfVertexBank, 2u);
  EXPECT_EQ(cfg.nNumOfTextureStruct, 1032u);
  EXPECT_EQ(cfg.nNumOfSmallVQStruct, 3u);
  EXPECT_EQ(cfg.pTextureWork, buffer);
  EXPECT_EQ(cfg.nTextureMemorySize, 0x4000u);
  EXPECT_EQ(cfg.nVertexBufferSize, 0x8000u);
  EXPECT_EQ(cfg.pVertexBuffer, buffer + kWork);
  EXPECT_EQ(cfg.Pass[0].nDirectTransferList, 4u);
  EXPECT_EQ(cfg.Pass[0].dwRegionArrayFlag, 1u);
  EXPECT_EQ(cfg.Pass[0].fBufferSize[0], 50.0f);
  EXPECT_EQ(cfg.Pass[0].fBufferSize[2], 25.0f);
  EXPECT_EQ(cfg.Pass[0].fBufferSize[4], 0.0f);
  EXPECT_EQ(_qv_multi_pass_._max_pass_, 1u);
  EXPECT_EQ(_qv_multi_pass_._vertex_buffer_[0][0], 0x4000u);
  EXPECT_EQ(_qv_multi_pass_._vertex_buffer_[0][4], 0u);
  EXPECT_EQ(_qv_current_ctx_, &_qv_context_[0]);
  EXPECT_EQ(_qv_tex_max_free_size, 0x400000u - 0x1A8000u);

  // The lists follow one another from the vertex buffer, each taking its share.
  void** lists = _qv_vertex_buffer_.pCurrentPtr->pListBase;
  u8* vb = buffer + kWork;
  EXPECT_EQ(lists[0], vb);
  EXPECT_EQ(lists[1], vb + 0x4000);
  EXPECT_EQ(lists[2], vb + 0x4000);
  EXPECT_EQ(lists[3], vb + 0x6000);
  EXPECT_EQ(lists[4], vb + 0x6000);

  // An opaque list header: source one, no destination or alpha bit.
  QVS_CONTEXT& c = *_qv_current_ctx_;
  c._TCW = 0x1234;
  c._TSP |= 0x00100000;
  u8* p = static_cast<u8*>(qvStartVertexTexOpaque());
  EXPECT_EQ(p, vb + 32);
  const u32* head = reinterpret_cast<const u32*>(vb);
  EXPECT_EQ(head[0], c._PCW);
  EXPECT_EQ(head[1], c._ISP);
  EXPECT_EQ(head[2], (c._TSP & 0x03EFFFFFu) | 0x20000000u);
  EXPECT_EQ(head[3], 0x1234u);
  qvEndVertex(p + 64);
  EXPECT_EQ(lists[0], vb + 96);
  EXPECT_EQ(qvStartVertexNonTexSpriteOpaque(), nullptr);

  // Punch-through: translucent data goes to the punch-through list while the mode is on.
  qvSetPunchThroughMode(1);
  qvSetPunchThroughMode(1);
  EXPECT_EQ(lists[2], vb + 0x6000);
  EXPECT_EQ(lists[4], vb + 0x4000);
  p = static_cast<u8*>(qvStartVertexTexTrans());
  EXPECT_EQ(p, vb + 0x6000 + 32);
  EXPECT_EQ(reinterpret_cast<const u32*>(vb + 0x6000)[2], c._TSP);
  qvEndVertex(p);
  EXPECT_EQ(lists[2], vb + 0x6020);
  qvSetPunchThroughMode(0);
  EXPECT_EQ(lists[2], vb + 0x4000);
  EXPECT_EQ(lists[4], vb + 0x6020);

  // Ending the frame turns punch-through off and advances the scene.
  qvSetPunchThroughMode(1);
  const s32 scene = _qv_sys_fr_;
  EXPECT_EQ(qvRender(), 0);
  EXPECT_EQ(_qv_punchthrough_mode_, 0);
  EXPECT_EQ(_qv_sys_fr_, scene + 1);
  EXPECT_EQ(cfg.flags & 0x20u, 0x20u);
  info.bNoWaitVsync = 0;
  qvInitVertexBufferEx(&info);
  EXPECT_EQ(qvRender(), 0);
  EXPECT_EQ(cfg.flags & 0x20u, 0u);  // set only for the call
}

TEST_F(Device, PassCountOutsideTheRecordIsBounded) {
  alignas(32) static u8 buffer[kWork + 0x1000];
  QVS_VERTEXBUF_INFO info = Info(buffer, sizeof(buffer));
  info.nNumOfMaxPass = 12;
  for (auto& p : info.sPassInfo) p = {0, {4, 4, 4, 4, 4}};
  EXPECT_EQ(qvCalcVertexBufferSize(&info), (24996u + 8 * 5 * 16 + 31) & ~31u);
  qvInitVertexBufferEx(&info);
  EXPECT_EQ(_qv_multi_pass_._max_pass_, 8u);
  // A buffer smaller than the work area leaves no vertex room instead of wrapping.
  info = Info(buffer, 100);
  qvInitVertexBufferEx(&info);
  EXPECT_EQ(_qv_SystemConfigStruct_.nVertexBufferSize, 0u);
}

// Lists that outgrow the buffer are refused by the low-level layer; the refusal reaches the
// caller and leaves no vertex lists to write into, not even those of the earlier layout.
TEST_F(Device, ALayoutTheBufferCannotHoldIsRefused) {
  alignas(32) static u8 buffer[kWork + 0x1000];
  QVS_VERTEXBUF_INFO info = Info(buffer, sizeof(buffer));
  info.sPassInfo[0] = {0, {0x100, 0, 0x100, 0, 0}};
  ASSERT_EQ(qvInitVertexBufferEx(&info), XKSTATUS_SUCCESS);
  ASSERT_NE(_qv_vertex_buffer_.pCurrentPtr, nullptr);
  EXPECT_EQ(qvStartVertexTexOpaque(), buffer + kWork + 32);

  info.sPassInfo[0] = {0, {0x800, 0, 0, 0, 0}};  // 8 KB for list 0 in a 4 KB buffer
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(qvInitVertexBufferEx(&info), XKSTATUS_OUT_OF_RANGE);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("qvInitVertexBufferEx() : vertex lists do not fit"),
            std::string::npos);
  EXPECT_EQ(_qv_vertex_buffer_.pCurrentPtr, nullptr);
  EXPECT_EQ(qvStartVertexTexOpaque(), nullptr);
  EXPECT_EQ(qvStartVertexTexTrans(), nullptr);
  qvEndVertex(buffer);  // nothing started: nothing moves
  qvSetPunchThroughMode(1);
  qvSetPunchThroughMode(0);
}

TEST_F(Device, ClearedBufferIsDisplayedAfterTheSwap) {
  GameDisplay();
  qvSetBackColor(0xFF204060, 0, 0);
  // Id 0 shows buffer 0 and clears buffer 1; id 1 then shows the cleared buffer.
  sceGsSwapDBuff(&ZPS.db, 0);
  gs::Image image;
  ASSERT_TRUE(gs::ReadDisplay(&image));
  EXPECT_EQ(image.rgba[0], 0u);
  sceGsSwapDBuff(&ZPS.db, 1);
  ASSERT_TRUE(gs::ReadDisplay(&image));
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 448u);
  EXPECT_EQ(testsupport::PixelsNotOfColour(image, 0x20, 0x40, 0x60), 0u);
}

TEST_F(Device, InertEntries) {
  EXPECT_EQ(set_imask(15), 15);
  EXPECT_EQ(get_imask(), 0);
  qvSetWaitVsyncCount(3);
  EXPECT_EQ(_qv_waitvsync_count, 3);
  qvSetZParam3D(1.0f, 2.0f);
  EXPECT_EQ(_qv_zbias_3d_, 1.0f);
  EXPECT_EQ(_qv_zmult_3d_, 2.0f);
  // The 2D depth is bias + z * scale, truncated, in the vertices the 2D builder sends.
  immtest::SetUpGs();
  qvSetZParam2D(3.0f, 4.0f);
  QVS_POLYGON_VTX v[3] = {{10, 10, 2.0f, 0}, {20, 10, 2.6f, 0}, {10, 20, 0.5f, 0}};
  testsupport::GifRecorder rec;
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, 3);
  qvDrawPolygon2DExEnd();
  const std::vector<immtest::Packet> p = immtest::Packets(rec);
  ASSERT_EQ(p.size(), 1u);
  const u32 z[3] = {11, 13, 5};  // 3 + 8, 3 + 10.4, 3 + 2
  for (int j = 0; j < 3; ++j) EXPECT_EQ(immtest::Word(p[0].prims.at(0).data[2 * j + 1], 2), z[j]) << j;
  qvExitSystem();
  EXPECT_EQ(_qv_zmult_2d_, 4.0f);  // settings stay
}

}  // namespace
