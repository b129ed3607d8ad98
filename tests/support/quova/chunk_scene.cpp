// Scene set-up for the chunk-renderer tests (see chunk_scene.h).
#include "support/quova/chunk_scene.h"

#include <cstring>

#include "gs/gs.h"
#include "quova/qvCnkEasy.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qv_graphics_ex.h"
#include "quova/zgPS2.h"

namespace chunktest {

namespace {
// Brings the renderer library's global state to known values for each chunk test. The constructor
// sets up the GS frame, then hands the library a matrix stack and vertex buffer owned by the
// scene; OpenStoreBuffers optionally collects the drawing in two buffers, which Flush then draws.
// These records are shared by all scenes, so a scene with open buffers must be destroyed before
// another opens its own.
QVS_STOREBUFFER g_records[2];
}

ChunkScene::ChunkScene() {
  // Must come first: it resets the hardware, which would undo the register write at the end.
  immtest::SetUpGs();
  qvInitMatrix(stack_.data(), 32);
  qvInit3D(vbuf_.data());
  // In bytes, 32 * 1024 = 32768, the true length of vbuf_.
  qvSetLineVertexBufSize(static_cast<u32>(vbuf_.size()));
  std::memset(_qv_cnk_polygon_cache_tbl_, 0, sizeof _qv_cnk_polygon_cache_tbl_);
  _qv_cnk_plist_stack_cnt_ = 0;
  _qv_cnk_clip_num_ = _qv_cnk_clip_vtx_ = _qv_cnk_clip_num_xy_ = 0;
  _qv_cnk_vu0_vi13_ = 0;
  _qv_flat_model_flag_ = 0;
  _qv_uv_scroll_u_ = _qv_uv_scroll_v_ = 0;
  _qv_lcolor_simple = {1, 1, 1, 1};
  _qv_simple_lcolor_vec = {1, 1, 1, 1};
  _qv_simple_lspec_vec = {0, 0, 0, 0};
  bump_tex = 0;
  simple_vert_col_flag = 0;
  qvCnkSetSimpleLight(0, 0, 1);
  qvCnkSetSimpleLightIntensity(1, 0);
  qvCnkSetSimpleLightColor(1, 1, 1);
  _qv_lcolor_easy = {1, 1, 1, 1};
  _qv_easy_lcolor_vec = {1, 1, 1, 1};
  _qv_easy_lspec_vec = {0, 0, 0, 0};
  _qv_easy_spec256 = {0, 0, 0, 0};
  qvCnkSetEasyLight(0, 0, 1);
  qvCnkSetEasyLightIntensity(1, 0);
  _qv_cnk_simple_multilight_buffer_ = QVS_CNK_MULTILIGHT{};
  _qv_simplemulti_lcolor_vec = {1, 1, 1, 1};
  _qv_depth_near_ = _qv_depth_far_ = _qv_depth_range_ = 0;
  _qv_depth_enable_ = 0;
  _qv_ctx_send_always_ = 0;
  _qv_punchthrough_mode_ = 0;
  _qv_envelope_wait_value_ = 1.5259022e-5f;  // as the library's start-up sets it
  gs::WriteRegister(gs::TEST_1, 0x30000);
}

ChunkScene::~ChunkScene() {
  // Buffers are disposed of only if they were opened, and each before the store buffer system
  // exits.
  if (open_) {
    qvDisposeStoreBuffer(0);
    qvDisposeStoreBuffer(1);
    qvExitStoreBuffer();
  }
  qvSetLineVertexBufSize(0x100000);
  qvControl3D(0);
  _qv_uv_scroll_u_ = _qv_uv_scroll_v_ = 0;
  _qv_depth_near_ = _qv_depth_far_ = _qv_depth_range_ = 0;
  _qv_depth_enable_ = 0;
  _qv_ctx_send_always_ = 0;
}

void ChunkScene::OpenStoreBuffers() {
  qvInitStoreBuffer(g_records, 2);
  const u32 half = qvStoreBufferWorkSize(2048, 256, 2);
  // One block serves both buffers, the second starting at half. It is sized before any pointer is
  // taken, since assign may move the storage.
  store_.assign(2 * half, 0);
  qvOpenStoreBuffer(0, store_.data(), 2048, 256, 2, half);
  qvOpenStoreBuffer(1, store_.data() + half, 2048, 256, 2, half);
  qvSetCurrentStoreBuffer(0, 1);
  ZPS.db.draw0.zbuf1.v = 1;  // Z buffer at page 1, 32-bit, writes on
  open_ = true;
}

void ChunkScene::Flush() {
  // Opaque goes first so that translucent pixels blend over the finished picture.
  qvDrawStoreBuffer(0);
  qvDrawStoreBuffer(1);
}

void ChunkScene::Fog(f32 fog_near, f32 fog_far, u32 fogcol) {
  qvSetVertexFogParam(fog_near, fog_far, 0.0f, 255.0f);
  qvFogEnable();
  // Written straight to the GS, not through the library's context.
  gs::WriteRegister(gs::FOGCOL, fogcol);
}

void ChunkScene::Translate(f32 x, f32 y, f32 z) {
  // Starting from the unit matrix keeps calls from adding up: z -10 and then z -15 leaves -15, not
  // -25.
  qvUnitMatrix(nullptr);
  qvTranslate(nullptr, x, y, z);
}

}  // namespace chunktest
