// Render context: six context records in the parameter-word layout, the modes that set their
// fields, fog coefficients, the background colour, and the vertex-list and chunk-attribute
// entries of the chunk renderers. The GS registers are derived from these words by xpsContext.
#include "quova/qvContext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "quova/qvChunk.h"
#include "quova/qvDevice.h"
#include "quova/qvStoreBuffer.h"
#include "quova/xemal2.h"
#include "quova/xpsContext.h"
#include "quova/zgPS2.h"

QVS_CONTEXT _qv_context_[kQvContextCount];
QVS_CONTEXT* _qv_current_ctx_ = &_qv_context_[0];

// Instruction codes of blending modes 2 to 11; modes 0 and 1 set both fields at once.
const u32 dwBlendTBL[12] = {0, 0, 6, 2, 7, 3, 5, 3, 4, 2, 1, 0};

f32 _qv_fog_near_ = 0.0f;
f32 _qv_fog_far_ = 0.0f;
f32 _qv_fog_min_ = 0.0f;
f32 _qv_fog_max_ = 0.0f;
f32 _qv_fog_fa_ = 0.0f;
f32 _qv_fog_fb_ = 0.0f;
s32 _qv_fog_mode_ = 0;

u32 _qv_ctx_send_always_ = 0;
u32 _qv_cnk_blend_mode_ = 0;
u8** _qv_listtype_ = nullptr;

namespace {

constexpr int kListOpaque = 0;
constexpr int kListTrans = 2;

// The manage record of entry n of the current texture list, or null when the list is missing,
// n lies past its end (reported), or the entry is not linked to a manage record in use.
QVS_TEXMANAGE* TextureEntry(const char* caller, u32 n) {
  const QVS_TEXLIST* list = _qv_current_ctx_->_TEXLIST;
  if (list == nullptr || list->textures.get() == nullptr) return nullptr;
  if (n >= list->nbTexture) {
    std::printf("%s : texture number %u out of range (%u textures). Ignored.\n", caller, n,
                list->nbTexture);
    return nullptr;
  }
  return qvLinkedTexManage(list->textures.get()[n]);
}

// Selects a texture: returns false when it was already the selected one.
bool SelectTexture(QVS_TEXMANAGE* mng) {
  QVS_CONTEXT* c = _qv_current_ctx_;
  if (c->_TEX == mng->texsys->globalIndex && c->_BANK == mng->bank) return false;
  c->_TEX = mng->texsys->globalIndex;
  c->_BANK = mng->bank;
  c->_TSP = (c->_TSP & ~QV_TSP_SIZE_MASK) | (mng->tspparam & QV_TSP_SIZE_MASK);
  c->_TCW = mng->texparam;
  return true;
}

void RebuildTexture(QVS_TEXMANAGE* mng) {
  xpsSetTextureCxt(&mng->texsys->texsurface, _qv_current_ctx_->_TSP, _qv_current_ctx_->_TCW, 0);
}

// Writes a list's header and returns where its vertices go; null when no lists are laid out.
void* StartList(int list, u32 tsp) {
  if (_qv_vertex_buffer_.pCurrentPtr == nullptr) {
    _qv_listtype_ = nullptr;
    return nullptr;
  }
  u8** wp = reinterpret_cast<u8**>(&_qv_vertex_buffer_.pCurrentPtr->pListBase[list]);
  u32* head = reinterpret_cast<u32*>(*wp);
  const QVS_CONTEXT* c = _qv_current_ctx_;
  head[0] = c->_PCW;
  head[1] = c->_ISP;
  head[2] = tsp;
  head[3] = c->_TCW;
  _qv_listtype_ = wp;
  return *wp + 32;
}

}  // namespace

void qvSetCurrentContext(int ctx) {
  // Only the six records exist: another number is ignored.
  if (ctx < 0 || ctx >= kQvContextCount) {
    std::printf("qvSetCurrentContext() : context %d out of range. Ignored.\n", ctx);
    return;
  }
  _qv_current_ctx_ = &_qv_context_[ctx];
}

void qvInitContext(QVS_CONTEXT* ctx) {
  ctx->_PCW = 0x808C0000;
  ctx->_ISP = 0xC8000000;
  ctx->_TSP = 0x949004C0;
  ctx->_TCW = 0;
  ctx->_TSP2 = 0x949004C0;
  ctx->_TCW2 = 0;
  ctx->_COL = 0x00080012;
  ctx->_TEX = 0xFFFFFFFF;
  ctx->_BANK = 0xFFFFFFFF;
  ctx->_ISPM = 0x20000000;
  ctx->_TEXLIST = nullptr;
}

void qvTextureFilterMode(int mode) {
  QVS_CONTEXT* c = _qv_current_ctx_;
  c->_TSP = (c->_TSP & ~QV_TSP_FILTER_MASK) | (static_cast<u32>(mode) & QV_TSP_FILTER_MASK);
}

void qvTextureClampMode(int mode) {
  QVS_CONTEXT* c = _qv_current_ctx_;
  c->_TSP = (c->_TSP & ~QV_TSP_CLAMP_MASK) | (static_cast<u32>(mode) & QV_TSP_CLAMP_MASK);
}

void qvTextureFlipMode(int mode) {
  QVS_CONTEXT* c = _qv_current_ctx_;
  c->_TSP = (c->_TSP & ~QV_TSP_FLIP_MASK) | (static_cast<u32>(mode) & QV_TSP_FLIP_MASK);
}

void qvFogMode(int mode) {
  QVS_CONTEXT* c = _qv_current_ctx_;
  c->_TSP = (c->_TSP & ~QV_TSP_FOG_MASK) | (static_cast<u32>(mode) & QV_TSP_FOG_MASK);
}

void qvColorBlendingMode(int target, int mode) {
  // Only modes 0 to 11 are defined: another value is ignored.
  if (mode < 0 || mode > XK_ZERO) {
    std::printf("qvColorBlendingMode() : blending mode %d out of range. Ignored.\n", mode);
    return;
  }
  QVS_CONTEXT* c = _qv_current_ctx_;
  if (mode == XK_BOTHINVSRCALPHA) {
    c->_TSP = (c->_TSP & 0x03FFFFFF) | 0xB0000000;
  } else if (mode == XK_BOTHSRCALPHA) {
    c->_TSP = (c->_TSP & 0x03FFFFFF) | 0x94000000;
  } else {
    const u32 code = dwBlendTBL[mode];
    if (target == 0) {
      c->_TSP = (c->_TSP & 0x1FFFFFFF) | (code << 29);
    } else {
      c->_TSP = (c->_TSP & 0xE3FFFFFF) | (code << 26);
    }
  }
  xpsSetAlphaBlend(static_cast<int>(c->_TSP));
}

int qvIsFogEnable() { return (_qv_current_ctx_->_TSP & QV_TSP_FOG_MASK) == 0 ? 1 : 0; }

void qvSetContextSendModePS2(u32 flg) { _qv_ctx_send_always_ = flg; }

void qvFogEnable() { qvFogMode(0); }
void qvFogDisable() { qvFogMode(0x800000); }

void qvSetFogColor(u32 c) {
  const u64 fcr = (c >> 16) & 0xFF;
  const u64 fcg = (c >> 8) & 0xFF;
  const u64 fcb = c & 0xFF;
  qvSetStoreBufferContext(kGsRegFogcol, fcr | (fcg << 8) | (fcb << 16));
}

void qvSetFogMode(int mode) { _qv_fog_mode_ = mode; }

void qvSetVertexFogParam(f32 FogNear, f32 FogFar, f32 Fmin, f32 Fmax) {
  const f32 n = -FogNear;
  const f32 f = -FogFar;
  _qv_fog_near_ = n;
  _qv_fog_far_ = f;
  _qv_fog_min_ = Fmin;
  _qv_fog_max_ = Fmax;
  _qv_fog_fa_ = ((Fmin + Fmax) + (Fmin - Fmax) * (f + n) / (f - n)) / 2.0f;
  _qv_fog_fb_ = f * n * (Fmax - Fmin) / (f - n);
}

void qvSetBackColor(u32 col1, u32 /*col2*/, u32 /*col3*/) {
  _tagXKBACKGROUNDVERTEX vertex{};
  vertex.uBaseRGB.dwPacked = col1;
  void* vertices[1] = {&vertex};
  xkSetBackGroundPlane(vertices);
}

void* qvStartVertexTexOpaque() {
  const u32 tsp = (_qv_current_ctx_->_TSP & ~(QV_TSP_BLEND_MASK | QV_TSP_USE_ALPHA)) | (1u << 29);
  return StartList(kListOpaque, tsp);
}

void* qvStartVertexTexTrans() { return StartList(kListTrans, _qv_current_ctx_->_TSP); }

void* qvStartVertexNonTexSpriteOpaque() { return nullptr; }

void qvEndVertex(void* p) {
  if (_qv_listtype_ != nullptr) *_qv_listtype_ = static_cast<u8*>(p);
}

void qvSetxkColorMode(u32 mode) {
  QVS_CONTEXT* c = _qv_current_ctx_;
  c->_PCW = (c->_PCW & 0xFDFFFF00) | (mode & 0x020000FF);
  c->_TSP = (c->_TSP & ~QV_TSP_USE_ALPHA) | (mode & QV_TSP_USE_ALPHA);
  bool bit7 = false;
  if (_qv_control_3d_flag_ & QV_CTL_FORCE_PCW7) {
    bit7 = true;
  } else if (_qv_control_3d_flag_ & QV_CTL_PCW7_UNLESS_ALPHA) {
    bit7 = (mode & 0x02100000) == 0;
  }
  c->_PCW = bit7 ? (c->_PCW | 0x80) : (c->_PCW & ~0x80u);
  c->_COL = mode;
}

int qvSetxkTextureNum(u32 n) {
  // A number past the end of the list, or an entry that was never linked, is ignored.
  QVS_TEXMANAGE* mng = TextureEntry("qvSetxkTextureNum()", n);
  if (mng == nullptr) return 0;
  if (SelectTexture(mng)) RebuildTexture(mng);
  return 1;
}

int qvSetxkCnkTextureNum(u32 attr, u32 n) {
  QVS_TEXMANAGE* mng = TextureEntry("qvSetxkCnkTextureNum()", n & 0x1FFF);
  if (mng == nullptr) return 0;
  SelectTexture(mng);
  QVS_CONTEXT* c = _qv_current_ctx_;
  c->_TSP = (c->_TSP & 0xFFF800FF) | ((attr & 0xF000) << 3) | (attr & 0x0F00) |
            ((n & 0x2000) >> 1) | ((n & 0xC000) >> 1);
  RebuildTexture(mng);
  return static_cast<int>(mng->texsys->texsurface.Type >> 16);
}

void qvSetxkCnkBlendMode(u32 attr) {
  if (_qv_control_3d_flag_ & QV_CTL_CNK_BLEND_FORCE) attr = _qv_cnk_blend_mode_;
  QVS_CONTEXT* c = _qv_current_ctx_;
  c->_TSP = (c->_TSP & 0x00FFFFFF) | ((attr << 18) & 0xFC000000) | ((attr << 10) & 0x03000000);
}

void qvSetCnkBlendMode(u32 attr) { _qv_cnk_blend_mode_ = attr; }

void fsca(u32 ang, f32* sin_val, f32* cos_val) {
  *sin_val = qvSin(static_cast<int>(ang));
  *cos_val = qvCos(static_cast<int>(ang));
}

f32 fsrra(f32 f) { return 1.0f / std::sqrt(f); }

void prefetch() {}

void ld_ext(const f32* mx) { std::memcpy(_qv_current_matrix_ptr_, mx, 64); }

void st_ext(f32* mx) { std::memcpy(mx, _qv_current_matrix_ptr_, 64); }
