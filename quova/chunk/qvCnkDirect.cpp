// Direct drawing: renderer settings, the per-draw environment packet, the bounding-sphere cull,
// the store-buffer calls of a compiled model, the multi-light conversion and the texture lists.
#include <cstdio>
#include <cstring>

#include "quova/qvChunk.h"
#include "quova/qvCnkDirect.h"
#include "quova/qvCnkDirectPacket.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvView.h"
#include "quova/xpsContext.h"

// Turns per-draw state into a DMA packet and queues a compiled model's lists behind it. The
// setters only store values in globals; qvDirectDrawObjectPS2 reads them when it encodes the
// environment packet into env, so they must run before the draw they are meant for.
// qvDirectSetStoreBuffer comes after the draw and relies on the head and flag left in env to
// decide what to queue.
u32 _qv_direct_debug_ = 1;
u32 _qv_control_direct_ = 0;
u32 _qv_direct_light_mode_ = 0;
// Limit on screen x and y relative to the GS centre. VU1 adds 2048 and scales by 16, so 2047 gives
// 4095 * 16 = 65520, which still fits the 16-bit vertex field.
f32 _qv_direct_clipxy_ = 2047.0f;
u32 _qv_direct_send_objects_ = 0;
u32 _qv_direct_send_vertices_ = 0;
u32 _qv_direct_send_polygons_ = 0;
u32 _qv_direct_multilight_buffer_[28 * 4];

namespace {

f32 g_light_vec[3];
f32 g_light_color[3];
f32 g_inten;  // stored negated
f32 g_ambi;
f32 g_u_scroll, g_v_scroll;
f32 g_mtx[16];

constexpr u32 kEnvPacketOffset = 16;  // ret tag; the packet follows
// Covers 0x3F0 to 0x3FE and stops short of 0x3FF, where VU1 reads the strip commands.
constexpr u32 kEnvQw = 15;
// One quadword for the count, one for the ambient colour and four for each of six lights: 2 + 4 *
// 6 = 26.
constexpr u32 kMultiQw = 26;
constexpr u32 kMultiFirstQw = 2;  // VU1 0x1D0 is the buffer's third quadword
constexpr u32 kVuEnv = 0x3F0;
constexpr u32 kVuMulti = 0x1D0;
constexpr u32 kAllBits = 0xFFFFFFFF;

u32 W(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Writes the four words of one quadword.
void Qw(u32* q, u32 x, u32 y, u32 z, u32 w) {
  q[0] = x;
  q[1] = y;
  q[2] = z;
  q[3] = w;
}
void QwF(u32* q, f32 x, f32 y, f32 z, f32 w) { Qw(q, W(x), W(y), W(z), W(w)); }
void UnpackCode(u32* q, u32 num, u32 addr) {
  Qw(q, 0, 0, 0, vif::Code::Unpack(3, 0, num, addr));
}

// The 15 draw-environment quadwords for VU1 0x3F0.
void WriteDrawEnv(u32* q) {
  const QVS_SCREEN& s = _qv_screen_ps2_;
  const bool scroll = _qv_control_direct_ & QV_DIRECT_CTRL_UV_SCROLL;
  QwF(q + 0, s.cx, s.cy, 1.0f, 0.0f);
  QwF(q + 4, 2048.0f, 2048.0f, _qv_zbias_3d_, 1.0f / 128.0f);
  QwF(q + 8, s.xad, s.yad, -1.0f, _qv_direct_clipxy_);
  std::memcpy(q + 12, g_mtx, sizeof(g_mtx));
  QwF(q + 28, g_light_color[0], g_light_color[1], g_light_color[2], 1.0f);
  QwF(q + 32, 0.0f, 255.0f, _qv_fog_fa_, _qv_fog_fb_);
  QwF(q + 36, scroll ? g_u_scroll : 0.0f, scroll ? g_v_scroll : 0.0f, _qv_screen_.dist, 128.0f);
  QwF(q + 40, 0.5f, -0.5f, 1.0f / 255.0f, 0.5f);
  QwF(q + 44, 1.0f, 1.0f, _qv_zmult_3d_, 0.0f);
  f32 rot[3];
  for (int r = 0; r < 3; ++r) {
    const f32* row = g_mtx + 4 * r;
    // Dotting the light with the matrix rows equals transforming the normal and then dotting it
    // with the light, so VU1 can use untransformed normals. The quadword after this one keeps the
    // unrotated vector for environment-mapped strips, which light with view-space normals.
    rot[r] = g_inten * (g_light_vec[0] * row[0] + g_light_vec[1] * row[1] + g_light_vec[2] * row[2]);
  }
  QwF(q + 48, rot[0], rot[1], rot[2], g_ambi);
  QwF(q + 52, g_inten * g_light_vec[0], g_inten * g_light_vec[1], g_inten * g_light_vec[2], g_ambi);
  // With x = 0 the programs without xy clipping drop triangles that cross the near plane instead
  // of clipping them. VU1 ANDs z with the context's normal mask to choose the light routine.
  Qw(q + 56, (_qv_control_direct_ & QV_DIRECT_CTRL_NO_SCISSOR) ? 0u : 1u,
     (_qv_control_direct_ & QV_DIRECT_CTRL_ENV_FLAG) ? 1u : 0u, _qv_direct_light_mode_, kAllBits);
}

// Environment packet after the ret tag; returns its quadword count.
u32 PrepareEnv(u32* p) {
  UnpackCode(p, kEnvQw, kVuEnv);
  WriteDrawEnv(p + 4);
  u32 qw = 1 + kEnvQw;
  if (_qv_direct_light_mode_ == QV_DIRECT_LIGHT_MULTI) {
    UnpackCode(p + 4 * qw, kMultiQw, kVuMulti);
    std::memcpy(p + 4 * (qw + 1), _qv_direct_multilight_buffer_ + 4 * kMultiFirstQw, 16 * kMultiQw);
    qw += 1 + kMultiQw;
  }
  // A closing quadword of VIF NOPs, included in the count: 17 quadwords in all, or 44 with the
  // multi-light block.
  Qw(p + 4 * qw, 0, 0, 0, 0);
  return qw + 1;
}

// Rewrites a list start's ref tag into cnt, QWC 0, ADDR 0; its VIF codes stay.
void ListStartToCnt(void* start) {
  const u64 tag = dma::Tag::Make(dma::kCnt, 0);
  std::memcpy(start, &tag, 8);
}

}  // namespace

void qvSetDirectLight(f32 x, f32 y, f32 z) {
  g_light_vec[0] = x;
  g_light_vec[1] = y;
  g_light_vec[2] = z;
}
void qvSetDirectLightIntensity(f32 inten, f32 ambient) {
  // With the sign flipped, a view normal (0, 0, 1) and a light vector (0, 0, -1) at intensity 1
  // give +1. VU1 uses the ambient value as a floor for that product, not as an addend.
  g_inten = -inten;
  g_ambi = ambient;
}
void qvSetDirectLightColor(f32 r, f32 g, f32 b) {
  g_light_color[0] = r;
  g_light_color[1] = g;
  g_light_color[2] = b;
}
void qvSetDirectLightMode(u32 mode) { _qv_direct_light_mode_ = mode; }
void qvSetDirectUvScroll(f32 u, f32 v) {
  g_u_scroll = u;
  g_v_scroll = v;
}
// Replaces the whole word; any nonzero value also turns on the sphere cull in
// qvDirectDrawObjectPS2.
void qvControlDirect(u32 flag) { _qv_control_direct_ = flag; }

void qvSetDirectMatrix(f32* m) {
  std::memcpy(g_mtx, m ? m : _qv_current_matrix_ptr_, sizeof(g_mtx));
}

void qvDirectConvertMultiLight(u32* dst, const QVS_CNK_MULTILIGHT* src) {
  u32* block = dst + 4 * kMultiFirstQw;
  std::memcpy(block + 4, src->ambi, 16);
  for (int i = 0; i < QV_CNK_MULTILIGHT_LIGHTS; ++i) {
    u32* rec = block + 8 + 16 * i;
    rec[0] = 0;
    std::memcpy(rec + 4, &src->work[i], sizeof(QVS_CNK_MULTILIGHT_WORK));
  }
  u32 flag = src->flag;
  u32 groups = 0;
  // Each light takes three bits of flag, and groups also counts lights that are off, whose type
  // stays 0. Light 0 with ON and light 1 with ON, POINT and LAST give types 1 and 2 and a count of
  // 2.
  while (groups < QV_CNK_MULTILIGHT_LIGHTS) {
    if (flag & QV_CNK_LIGHT_ON) block[8 + 16 * groups] = (flag & QV_CNK_LIGHT_POINT) ? 2 : 1;
    ++groups;
    if (flag & QV_CNK_LIGHT_LAST) break;
    flag >>= 3;
  }
  block[0] = groups;
}

int qvDirectModelClip(QVS_DIRECT_ENV* env) {
  const QVS_DIRECT_HEAD* h = env->head;
  // Set first so that every early return leaves the model marked as culled.
  env->flag = 1;
  if (h == nullptr) return 1;  // nothing to draw
  QVS_POINT3 c{};
  qvCalcPoint(nullptr, &h->center, &c);
  const f32 d = -c.z;
  const f32 r = h->r;
  const QVS_CLIP& clip = _qv_clip_;
  if (d + r <= clip.n_clip || d - r > clip.f_clip) return 1;
  const f32 sx = _qv_screen_ps2_.xad;
  const f32 sy = _qv_screen_ps2_.yad;
  // Scaling the limits by the depth of the sphere's far side avoids a divide and, when x0 < 0 <
  // x1, gives the loosest bound. With sx 500, x1 320, d 10 and r 2 the limit is 3840: c.x = 9
  // gives 3500 and stays, c.x = 10 gives 4000 and is culled.
  const f32 far_side = d + r;
  if ((c.x - r) * sx > clip.x1 * far_side || (c.x + r) * sx < clip.x0 * far_side) return 1;
  if ((-c.y - r) * -sy > clip.y1 * far_side || (-c.y + r) * -sy < clip.y0 * far_side) return 1;
  env->flag = 0;
  return 0;
}

void qvDirectDrawObjectPS2(QVS_DIRECT_ENV* env, QVS_DIRECT_HEAD* model, f32* matrix, void* light) {
  if (model == nullptr || model->version != QV_DIRECT_VERSION) return;
  env->head = model;
  if (_qv_control_direct_ != 0 && qvDirectModelClip(env)) return;
  qvSetDirectMatrix(matrix);
  if (_qv_direct_light_mode_ == QV_DIRECT_LIGHT_MULTI) {
    const auto* src = light ? static_cast<const QVS_CNK_MULTILIGHT*>(light)
                            : &_qv_cnk_simple_multilight_buffer_;
    qvDirectConvertMultiLight(_qv_direct_multilight_buffer_, src);
  }
  auto* bytes = reinterpret_cast<u8*>(env);
  u32* packet = reinterpret_cast<u32*>(bytes + kEnvPacketOffset + 16);
  const u32 qwc = PrepareEnv(packet);
  // The tag is written last because its QWC is known only once the packet is built.
  cnk::direct::PutQw(bytes + kEnvPacketOffset, dma::Tag::Make(dma::kRet, qwc), 0);
  ListStartToCnt(model->opaque);
  ListStartToCnt(model->trans);
}

void qvDirectSetStoreBuffer(QVS_DIRECT_ENV* env, u32 flag) {
  QVS_DIRECT_HEAD* h = env->head;
  if (!h || h->flag == 0 || env->flag != 0) return;
  qvSetStoreBufferDataCall(reinterpret_cast<u8*>(env) + kEnvPacketOffset, flag);
  if ((flag & 2) && (h->flag & QV_DIRECT_HAS_OPAQUE)) {
    // Counted with the opaque list only, so a model queued for both passes counts once.
    _qv_direct_send_objects_ += 1;
    _qv_direct_send_vertices_ += h->nvert;
    _qv_direct_send_polygons_ += h->npolygon;
    qvSetStoreBufferDataCall(static_cast<u8*>(h->opaque.get()) + 16, 2);
  }
  if ((flag & 4) && (h->flag & QV_DIRECT_HAS_TRANS))
    qvSetStoreBufferDataCall(static_cast<u8*>(h->trans.get()) + 16, 4);
}

int qvDirectTextureCompile(void* dst, QVS_TEXLIST* list, u32 flag) {
  auto* out = static_cast<QVS_DIRECT_TEXLIST*>(dst);
  if (out == nullptr || list == nullptr) return 0;
  QVS_TEXLIST* const saved = _qv_current_ctx_->_TEXLIST;
  const bool mipmap = (flag & 0x60) == 0x40;
  // Both limits fill 32 quadwords, 16 * 2 or 32 * 1, which is the whole gap between the texture
  // table at VU1 0x3D0 and the environment at 0x3F0.
  const u32 limit = mipmap ? 16 : 32;
  u32 n = list->nbTexture;
  if (n > limit) {
    if (_qv_direct_debug_) std::printf("qvDirectTextureCompile() : Too many textures(%d). Truncated.\n", n);
    n = limit;
  }
  cnk::direct::WriteTexListTag(out, mipmap ? 2 * n : n);
  _qv_current_ctx_->_TEXLIST = list;
  const XPS_GSREG* reg = xps_current_ctx_main->reg;
  for (u32 i = 0; i < n; ++i) {
    qvSetxkTextureNum(i);
    if (mipmap) {
      out->texname.mipmap[i] = {reg[XPS_REG_TEX0].data, reg[XPS_REG_TEX1].data,
                                reg[XPS_REG_MIPTBP1].data, reg[XPS_REG_MIPTBP2].data};
    } else {
      out->texname.plain[i] = {reg[XPS_REG_TEX0].data, reg[XPS_REG_TEX1].data};
    }
  }
  _qv_current_ctx_->_TEXLIST = saved;
  return static_cast<int>(n);
}
