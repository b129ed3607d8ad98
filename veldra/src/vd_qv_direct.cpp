// Chunk models compiled as graphics-library direct objects, and their drawing: the direct
// environment and texture packet in the store buffer, the direct VU1 program, a closing flush.
#include <cstring>

#include "gravenor/gv_vucode.h"
#include "kaldo/kd_heap.h"
#include "quova/qvChunk.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvStoreBuffer.h"
#include "veldra/vd_qv_chunk.h"
#include "veldra/vd_system.h"
#include "veldra/vd_system_buffer.h"
#include "veldra/vd_texture.h"

namespace {

constexpr int kDirectEnvQwc = 50;
constexpr u32 kDirectEnvBytes = 784;
constexpr int kDirectTextureQwc = 34;
constexpr u32 kStoreBoth = 6;

// DMA RET with VIF NOP and VIF FLUSH: waits for the direct program's GIF output to end.
alignas(16) u32 g_flush_block[4] = {0x60000000u, 0, 0, 0x11000000u};

}  // namespace

void* _vdQvCompileDirectObject(cnkobj* object, VdTexture* texture, KdHeap* heap, int flag) {
  qvControl3D(0);
  const u32 size = qvCnkDirectObjectCompileSizePS2(object, 0);
  void* block = heap ? heap->Alloc(size, 0) : KdHeapAlloc(size, 0);
  if (block == nullptr) {
    KdErrorPrint("direct compile failed.");
    return nullptr;
  }
  if (texture) texture->_setup(1);
  qvCnkDirectObjectCompilePS2(object, block, flag ? 0x50 : 0x10);
  return block;
}

void _vdQvDrawDirectObject(void* direct, VdTexture* texture, int flag, f32 u, f32 v) {
  QVS_TEXLIST* list = nullptr;
  if (texture) {
    texture->_setup(1);
    list = texture->_vd_tl;
  }
  auto* env = static_cast<QVS_DIRECT_ENV*>(_vdQvAllocStoreBuffer(0, kDirectEnvQwc));
  if (env == nullptr) return;
  std::memset(env, 0, kDirectEnvBytes);
  void* tex = nullptr;
  if (flag) {
    tex = _vdQvAllocStoreBuffer(0, kDirectTextureQwc);
    if (tex == nullptr) return;
    qvDirectTextureCompile(tex, list, 64);
  }
  qvControlDirect(0x80000);
  qvSetDirectUvScroll(u, v);
  qvDirectDrawObjectPS2(env, static_cast<QVS_DIRECT_HEAD*>(direct), nullptr, nullptr);
  u128* program;
  if (_vdSystemGetContext()->enable_fog) program = flag ? _qv_ps2_vu1_code_fog_ : _qv_ps2_vu1_code_fog_xy_;
  else program = flag ? _qv_ps2_vu1_code_ : _qv_ps2_vu1_code_xy_;
  qvSetStoreBufferDataCall(program, kStoreBoth);
  if (flag) qvSetStoreBufferDataCall(tex, kStoreBoth);
  qvDirectSetStoreBuffer(env, kStoreBoth);
  qvSetStoreBufferDataCall(g_flush_block, kStoreBoth);
  GvInvalidateVuCode(GV_BUFFER_BOTH);
}
