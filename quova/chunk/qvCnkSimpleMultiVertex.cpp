// SimpleMulti vertex chunk readers: one parameterised reader for vertex types 41 and 42 in their
// plain and depth-queue forms (a row per reader) and the weighted passes of type 44. Each
// transforms, projects and lights its records with the sum of the multi-light store into 64-byte
// vertex-buffer entries, returns the number of records nearer than depth 1 and leaves the
// guard-band status sum in the xy-clip status word.
#include <cstring>

#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvDevice.h"
#include "qvCnkKit.h"

namespace {

struct ReaderRow {
  u32 record_bytes;
  bool packed;       // colour word at byte 24 scales the light sum
  bool depth_queue;  // distance fade factor into a
};

constexpr ReaderRow kVN{24, false, false};
constexpr ReaderRow kVND8{28, true, false};
constexpr ReaderRow kVNDQ{24, false, true};
constexpr ReaderRow kVND8DQ{28, true, true};
constexpr ReaderRow kVNNF{28, false, false};
constexpr ReaderRow kVNNFDQ{28, false, true};

using cnk::Rd;
using cnk::V4;

// x . m0 + y . m1 + z . m2 (+ m3 for a point), all four lanes.
V4 Transform(const QVS_CNK_SIMPLEMULTI_VU0& e, f32 x, f32 y, f32 z, bool point) {
  const QVS_VU0_VEC* m = e.m;
  const f32 t = point ? 1.0f : 0.0f;
  return {x * m[0].x + y * m[1].x + z * m[2].x + t * m[3].x, x * m[0].y + y * m[1].y + z * m[2].y + t * m[3].y,
          x * m[0].z + y * m[1].z + z * m[2].z + t * m[3].z, x * m[0].w + y * m[1].w + z * m[2].w + t * m[3].w};
}

// Projects and lights view position P with normal N into entry `out`; returns 1 when near and
// adds the guard-band bits to `status`.
int Finish(const QVS_CNK_SIMPLEMULTI_VU0& e, const ReaderRow& row, const V4& P, const V4& N, const u8* rec,
           QVS_CNK_MULTI_VBUF* out, s32& status) {
  const f32 d = P.z * e.cliplim.z;
  const int near = (d - e.proj.z < 0.0f) ? 1 : 0;
  const f32 ooz = cnk::Vu0Div(e.proj.z, d);
  const f32 sx = e.proj.x + e.cliplim.x * P.x * ooz, sy = e.proj.y + e.cliplim.y * P.y * ooz;
  const f32 g = e.cliplim.w;
  status += (sx > g ? 1 : 0) + (sx < -g ? 2 : 0) + (sy > g ? 4 : 0) + (sy < -g ? 8 : 0);
  const f32 p[3] = {P.x, P.y, P.z}, n[3] = {N.x, N.y, N.z};
  f32 s[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  cnk::MultiLightSum(_qv_cnk_simple_multilight_buffer_, p, n, s);
  if (row.depth_queue) {
    const QVS_VU0_VEC& q = e.dq;
    s[3] = d <= q.x ? 1.0f : (d > q.y ? e.scale.w : 1.0f - (d - q.x) * q.z);
  }
  if (row.packed) {
    u32 c;
    std::memcpy(&c, rec + 24, 4);
    const f32 bytes[4] = {f32((c >> 16) & 0xFF), f32((c >> 8) & 0xFF), f32(c & 0xFF), f32(c >> 24)};
    for (int k = 0; k < 4; ++k) s[k] = s[k] * bytes[k] * e.offset.w;
  }
  QVS_CNK_MULTI_VBUF v{};
  v.sx = sx;
  v.sy = sy;
  v.ooz = ooz;
  v.spec = e.scale.w;
  v.r = s[0];
  v.g = s[1];
  v.b = s[2];
  v.a = s[3];
  v.x = P.x;
  v.y = P.y;
  v.z = d;
  v.dummy0 = P.w;
  v.nx = N.x;
  v.ny = -N.y;
  v.nz = N.z;
  *out = v;
  return near;
}

// The depth-queue state vector of the depth-queue forms.
void LoadDepthQueue(const ReaderRow& row) {
  if (row.depth_queue) _qv_simplemulti_vu0_.dq = {_qv_depth_near_, _qv_depth_far_, _qv_depth_range_, 0.0f};
}

int Read(const ReaderRow& row, QVS_CNK_VERTEX_JOB* p) {
  qvCnkSetSimpleMultiEnvVu0();
  LoadDepthQueue(row);
  const QVS_CNK_SIMPLEMULTI_VU0& e = _qv_simplemulti_vu0_;
  const u8* rec = static_cast<const u8*>(p->vertex);
  auto* out = static_cast<QVS_CNK_MULTI_VBUF*>(p->vbuf);
  s32 status = 0;
  int near = 0;
  for (s32 k = 0; k < p->n; ++k, rec += row.record_bytes) {
    const V4 P = Transform(e, Rd(rec, 0), Rd(rec, 1), Rd(rec, 2), true);
    const V4 N = Transform(e, Rd(rec, 3), Rd(rec, 4), Rd(rec, 5), false);
    near += Finish(e, row, P, N, rec, out + k, status);
  }
  _qv_cnk_vu0_vi13_ = status & 0xFFFF;
  return near;
}

// Skinned vertices: pass 0 starts each named entry with its weighted view position and normal,
// pass 1 adds, pass 2 adds, lights and projects the entry; other passes write nothing.
int ReadWeighted(const ReaderRow& row, QVS_CNK_VERTEX_JOB* p, u32 vtype) {
  qvCnkSetSimpleMultiEnvVu0();
  const u32 pass = (vtype >> 8) & 0xFF;
  _qv_cnk_vu0_vi13_ = 0;
  if (pass > 2) return 0;
  if (pass == 2) LoadDepthQueue(row);
  const QVS_CNK_SIMPLEMULTI_VU0& e = _qv_simplemulti_vu0_;
  const f32 env_val[4] = {_qv_envelope_wait_value_, 0.0f, 0.0f, 0.0f};
  const u8* rec = static_cast<const u8*>(p->vertex);
  auto* base = static_cast<QVS_CNK_MULTI_VBUF*>(p->vbuf);
  s32 status = 0;
  int near = 0;
  for (s32 k = 0; k < p->n; ++k, rec += row.record_bytes) {
    u32 skin;
    std::memcpy(&skin, rec + 24, 4);
    const f32 w = static_cast<f32>(skin >> 16) * env_val[0];
    QVS_CNK_MULTI_VBUF* E = base + (skin & 0xFFFF);
    V4 P = Transform(e, Rd(rec, 0), Rd(rec, 1), Rd(rec, 2), true);
    V4 N = Transform(e, Rd(rec, 3), Rd(rec, 4), Rd(rec, 5), false);
    if (pass == 0) {
      E->x = w * P.x, E->y = w * P.y, E->z = w * P.z, E->dummy0 = P.w;
      E->nx = w * N.x, E->ny = w * N.y, E->nz = w * N.z;
    } else if (pass == 1) {
      E->x += w * P.x, E->y += w * P.y, E->z += w * P.z, E->dummy0 = P.w;
      E->nx += w * N.x, E->ny += w * N.y, E->nz += w * N.z;
    } else {
      P = {E->x + w * P.x, E->y + w * P.y, E->z + w * P.z, 1.0f};
      N = {E->nx + w * N.x, E->ny + w * N.y, E->nz + w * N.z, 0.0f};
      near += Finish(e, row, P, N, rec, E, status);
    }
  }
  _qv_cnk_vu0_vi13_ = status & 0xFFFF;
  return near;
}

}  // namespace

int qvCnkSimpleMultiVertexVN(QVS_CNK_VERTEX_JOB* p, f32*) { return Read(kVN, p); }
int qvCnkSimpleMultiVertexVND8(QVS_CNK_VERTEX_JOB* p, f32*) { return Read(kVND8, p); }
int qvCnkSimpleMultiVertexVNDepthQueue(QVS_CNK_VERTEX_JOB* p, f32*) { return Read(kVNDQ, p); }
int qvCnkSimpleMultiVertexVND8DepthQueue(QVS_CNK_VERTEX_JOB* p, f32*) { return Read(kVND8DQ, p); }
int qvCnkSimpleMultiVertexVNNF(QVS_CNK_VERTEX_JOB* p, u32 vtype, f32*) { return ReadWeighted(kVNNF, p, vtype); }
int qvCnkSimpleMultiVertexVNNFDepthQueue(QVS_CNK_VERTEX_JOB* p, u32 vtype, f32*) {
  return ReadWeighted(kVNNFDQ, p, vtype);
}
