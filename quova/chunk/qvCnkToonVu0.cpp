// Toon renderer's vector-unit side: the transform environment (matrix, projection, light brought
// into model space), the strip environments of the Toon and outline passes, the per-strip render
// state, the vertex readers for types 34, 41 and 44 that write band flag and shade value, and the
// outline readers that push each vertex along its normal.
#include <cstring>

#include "quova/qvCnkToon.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "quova/xpsContext.h"
#include "qvCnkKit.h"

QVS_TOON_VU0 _qv_toon_vu0_ = {};
u32 _qv_toon_strip_flag = 0;
u32 _qv_toon_ps2_prim_flag_ = 0;
f32 _qv_toon_env_val_ = 0.0f;

namespace {

// GS TEX0 TFX by strip flag bits 1-3: 3 HIGHLIGHT2, 0 MODULATE.
constexpr int DTBL[8] = {3, 0, 3, 0, 0, 0, 3, 0};
// GS TEST: depth GEQUAL; with alpha test alpha > 0 for blended strips.
constexpr u64 test_tbl[2] = {0x50002, 0x5000D};

namespace loader {

void vu0_set_matrix(const f32* m) { std::memcpy(_qv_toon_vu0_.m, m, sizeof _qv_toon_vu0_.m); }
void vu0_set_light(const QVS_VU0_VEC& l) { _qv_toon_vu0_.light = l; }
void vu0_set_projection_helper() {
  _qv_toon_vu0_.proj = {_qv_screen_.xad, _qv_screen_.yad, -1.0f, 0.0f};
  _qv_toon_vu0_.centre = {_qv_screen_.cx, _qv_screen_.cy, 1.0f, 0.0f};
  _qv_toon_vu0_.threshold = 0.0f;
}
// Screen offset, scale and bounds of the strip writers; y halves in interlaced frame mode.
void vu0_set_vertex_helper() {
  const bool frame = (_qv_display_mode_ & 4) != 0 && _qv_field_mode_ == 0;
  _qv_toon_vu0_.offset = {2048.0f - _qv_screen_.w / 2.0f, 2048.0f - (frame ? _qv_screen_.h / 4.0f : _qv_screen_.h / 2.0f),
                          _qv_zbias_3d_, 0.0f};
  _qv_toon_vu0_.scale = {1.0f, frame ? 0.5f : 1.0f, _qv_zmult_3d_, 0.0f};
  _qv_toon_vu0_.upper = {4000.0f, 4000.0f, 0.0f, 0.0f};
  _qv_toon_vu0_.lower = {100.0f, 100.0f, 0.0f, 0.0f};
}
void vu0_set_shade_helper() {
  std::memcpy(_qv_toon_vu0_.colour, _qv_toon_shade, sizeof _qv_toon_vu0_.colour);
  _qv_toon_vu0_.split = {_qv_screen_.cx, _qv_screen_.cy, -1.0f, 0.0f};
  _qv_toon_vu0_.split_proj = {_qv_screen_.xad, _qv_screen_.yad, 0.0f, 0.0f};
}
}  // namespace loader
using namespace loader;

void LoadFog() {
  const f32 fog[4] = {1.0f, 255.0f, _qv_fog_fa_, _qv_fog_fb_};
  qvCnkSetToonVu0Fog(fog);
}

using cnk::Rd;
using cnk::V4;

// M (x, y, z, 1).
V4 Transform(f32 x, f32 y, f32 z) {
  const QVS_VU0_VEC* m = _qv_toon_vu0_.m;
  return {x * m[0].x + y * m[1].x + z * m[2].x + m[3].x, x * m[0].y + y * m[1].y + z * m[2].y + m[3].y,
          x * m[0].z + y * m[1].z + z * m[2].z + m[3].z, 1.0f};
}

// n . L' (model space).
f32 Light(const u8* rec) {
  const QVS_VU0_VEC& l = _qv_toon_vu0_.light;
  return Rd(rec, 3) * l.x + Rd(rec, 4) * l.y + Rd(rec, 5) * l.z;
}

// A view point projected like the readers do: screen position with the centre added, 1 / depth
// and depth; `near` is 1 when the depth is below 1 (tested before the division).
struct Projected {
  f32 sx, sy, q, depth;
  int near;
};
Projected Project(f32 vx, f32 vy, f32 vz) {
  const QVS_TOON_VU0& e = _qv_toon_vu0_;
  const f32 depth = vz * e.proj.z;
  const f32 q = cnk::Vu0Div(e.centre.z, depth);
  return {e.centre.x + e.proj.x * vx * q, e.centre.y + e.proj.y * vy * q, q, depth, depth - e.centre.z < 0.0f ? 1 : 0};
}

// Projects view point v with shade I into `out`; returns 1 when its depth is below 1.
int Finish(f32 vx, f32 vy, f32 vz, f32 shade, QVS_TOON_VBUF* out) {
  const Projected p = Project(vx, vy, vz);
  out->sx = p.sx;
  out->sy = p.sy;
  out->ooz = p.q;
  out->inten = shade > _qv_toon_vu0_.threshold ? 1 : 0;
  out->x = vx;
  out->y = vy;
  out->z = p.depth;
  out->shade = shade;
  return p.near;
}

// The outline entry of view point v; returns 1 when its depth is below 1.
int FinishEdge(f32 vx, f32 vy, f32 vz, QVS_TOON_EDGE_VBUF* out) {
  const Projected p = Project(vx, vy, vz);
  *out = {p.sx, p.sy, p.q, p.depth};
  return p.near;
}

// Types 34 and 41: `normals` false gives shade 1 (lit); true gives n . L' + 2a.
int Read(QVS_TOON_WORK* p, u32 record_bytes, bool normals) {
  const u8* rec = static_cast<const u8*>(p->vertex);
  int near = 0;
  for (s32 k = 0; k < p->n; ++k, rec += record_bytes) {
    const V4 v = Transform(Rd(rec, 0), Rd(rec, 1), Rd(rec, 2));
    const f32 shade = normals ? Light(rec) + 2.0f * _qv_toon_vu0_.light.w : 1.0f;
    near += Finish(v.x, v.y, v.z, shade, p->vbuf + k);
  }
  return near;
}

// M (P + rate x N); records without a normal (`normals` false) are not moved.
V4 Pushed(const u8* rec, bool normals, f32 rate) {
  if (!normals) return Transform(Rd(rec, 0), Rd(rec, 1), Rd(rec, 2));
  return Transform(Rd(rec, 0) + rate * Rd(rec, 3), Rd(rec, 1) + rate * Rd(rec, 4), Rd(rec, 2) + rate * Rd(rec, 5));
}

// Outline types 34 and 41 into consecutive 16-byte entries.
int ReadEdge(QVS_TOON_WORK* p, u32 record_bytes, bool normals, f32 rate) {
  auto* out = reinterpret_cast<QVS_TOON_EDGE_VBUF*>(p->vbuf);
  const u8* rec = static_cast<const u8*>(p->vertex);
  int near = 0;
  for (s32 k = 0; k < p->n; ++k, rec += record_bytes) {
    const V4 v = Pushed(rec, normals, rate);
    near += FinishEdge(v.x, v.y, v.z, out + k);
  }
  return near;
}

// Weighted records (type 44) over entries of type Entry: the opening chunk starts each named
// entry's first quadword with w x add(rec), the middle adds, the closing adds and hands the sum to
// close(sum, entry); other statuses read nothing.
template <class Entry, class Add, class Close>
int Weighted(QVS_TOON_WORK* p, u32 vtype, f32 scale, Add&& add, Close&& close) {
  const u32 status = (vtype >> 8) & 0x7F;
  if (status > 2) return 0;
  auto* base = reinterpret_cast<Entry*>(p->vbuf);
  const u8* rec = static_cast<const u8*>(p->vertex);
  int near = 0;
  for (s32 k = 0; k < p->n; ++k, rec += 28) {
    u32 skin;
    std::memcpy(&skin, rec + 24, 4);
    const f32 w = static_cast<f32>(skin >> 16) * scale;
    Entry* entry = base + (skin & 0xFFFF);
    const V4 a = add(rec);
    const f32 part[4] = {w * a.x, w * a.y, w * a.z, w * a.w};
    f32 acc[4];
    if (status == 0) {
      std::memcpy(entry, part, sizeof part);
      continue;
    }
    std::memcpy(acc, entry, sizeof acc);
    for (int i = 0; i < 4; ++i) acc[i] += part[i];
    if (status == 1) std::memcpy(entry, acc, sizeof acc);
    else near += close(acc, entry);
  }
  return near;
}

}  // namespace

void qvCnkSetToonEnvVu0(const QVS_TOON_WORK* p) {
  qvCnkSetToonEdgeEnvVu0();
  QVS_VU0_VEC l{};
  f32* li = &l.x;
  const QVS_POINT3 dir = {p->lx, p->ly, p->lz};
  for (int i = 0; i < 3; ++i) {
    const QVS_POINT3 row = {_qv_toon_vu0_.m[i].x, _qv_toon_vu0_.m[i].y, _qv_toon_vu0_.m[i].z};
    li[i] = qvInnerProduct(&dir, &row) * p->diff;
  }
  l.w = p->ambi;
  loader::vu0_set_light(l);
}

void qvCnkSetToonEdgeEnvVu0() {
  vu0_set_projection_helper();
  loader::vu0_set_matrix(_qv_current_matrix_ptr_);
}

void qvCnkSetToonPlistEnvVu0() {
  vu0_set_vertex_helper();
  vu0_set_shade_helper();
}

void qvCnkSetToonPlistFogEnvVu0() {
  qvCnkSetToonPlistEnvVu0();
  LoadFog();
}

void qvCnkSetToonEdgePlistEnvVu0() { vu0_set_vertex_helper(); }

void qvCnkSetToonEdgeFogPlistEnvVu0() {
  vu0_set_vertex_helper();
  LoadFog();
}

void qvCnkSetToonVu0Fog(const void* fog) { std::memcpy(&_qv_toon_vu0_.fog, fog, sizeof _qv_toon_vu0_.fog); }

void qvCnkSetToonVu0EnvVal(const void* env_val) { std::memcpy(&_qv_toon_env_val_, env_val, sizeof(f32)); }

void qvCnkToonVu0StartVertex(u32 data) {
  _qv_toon_strip_flag = data;
  _qv_toon_ps2_prim_flag_ = ((data & 0x08) ? 0x40u : 0u) | ((data & 0x20) ? 0u : 0x08u);
  xpsSetTextureFunction(DTBL[(data >> 1) & 7]);
  const bool blend = (data & 0x08) != 0;
  if (_qv_control_3d_flag_ & QV_CTL_PUNCH_THROUGH) xpsSetTest(_qv_ps2_cnk_test_table_[blend ? 3 : 2]);
  else xpsSetTest(test_tbl[blend ? 1 : 0]);
}

int qvCnkToonVertexV(QVS_TOON_WORK* p) { return Read(p, 12, false); }
int qvCnkToonVertexVN(QVS_TOON_WORK* p) { return Read(p, 24, true); }

// Weighted vertices: the first quadword of each named entry accumulates the weighted view x, y, z
// and shade (n . L' + a, the ambient level once per weight) until the closing chunk projects it.
int qvCnkToonVertexVNNF(QVS_TOON_WORK* p, u32 vtype) {
  const f32 a = _qv_toon_vu0_.light.w;
  return Weighted<QVS_TOON_VBUF>(
      p, vtype, _qv_envelope_wait_value_,
      [a](const u8* rec) {
        const V4 v = Transform(Rd(rec, 0), Rd(rec, 1), Rd(rec, 2));
        return V4{v.x, v.y, v.z, Light(rec) + a};
      },
      [](const f32* s, QVS_TOON_VBUF* e) { return Finish(s[0], s[1], s[2], s[3], e); });
}

int qvCnkToonEdgeVertexV(QVS_TOON_WORK* p) { return ReadEdge(p, 12, false, 0.0f); }
int qvCnkToonEdgeVertexVN(QVS_TOON_WORK* p, f32 rate) { return ReadEdge(p, 24, true, rate); }

// Weighted outline vertices: each contribution is pushed along its own normal before the weighted
// sum, so the outline offset is the weighted sum of the offsets.
int qvCnkToonEdgeVertexVNNF(QVS_TOON_WORK* p, u32 vtype, f32 rate) {
  qvCnkSetToonVu0EnvVal(&_qv_envelope_wait_value_);
  return Weighted<QVS_TOON_EDGE_VBUF>(
      p, vtype, _qv_toon_env_val_, [rate](const u8* rec) { return Pushed(rec, true, rate); },
      [](const f32* s, QVS_TOON_EDGE_VBUF* e) { return FinishEdge(s[0], s[1], s[2], e); });
}
