// EasyMulti vertex chunk readers: one parameterised reader for vertex types 41 and 42 in their
// plain and depth-fade forms (a row per reader) and the weighted stages of type 44. Each
// transforms, lights (the multi-light store's sum) and projects its records into 32-byte
// vertex-buffer entries, returns the number of records nearer than depth 1 and leaves the
// guard-band status in the xy-clip status word.
#include <cstring>

#include "quova/qvCnkEasyMulti.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvDevice.h"
#include "qvCnkKit.h"

namespace {

struct ReaderRow {
  u32 record_bytes;
  bool packed;  // colour word at byte 24 (B, G, R, A in memory) scales the sum by 1/128
  bool fade;    // depth fade into a
};

constexpr ReaderRow kVN{24, false, false}, kVND8{28, true, false}, kVNDQ{24, false, true},
    kVND8DQ{28, true, true}, kVNNF{28, false, false}, kVNNFDQ{28, false, true};

using cnk::Rd;
using cnk::V4;

// Row-vector transform by the environment's matrix: a point takes the translation row.
V4 Mul(const QVS_CNK_EASYMULTI_VU0& e, const u8* rec, u32 first, bool point) {
  const f32 x = Rd(rec, first), y = Rd(rec, first + 1), z = Rd(rec, first + 2), t = point ? 1.0f : 0.0f;
  const QVS_VU0_VEC* m = e.m;
  return {x * m[0].x + y * m[1].x + z * m[2].x + t * m[3].x, x * m[0].y + y * m[1].y + z * m[2].y + t * m[3].y,
          x * m[0].z + y * m[1].z + z * m[2].z + t * m[3].z, 0.0f};
}

// Projects view position P and lights it with normal N into `out`; returns 1 when nearer than
// the near distance (strictly). `status` gains the four guard bits unless it is null.
int Project(const QVS_CNK_EASYMULTI_VU0& e, const ReaderRow& row, const V4& P, const V4& N, const u8* rec,
            QVS_EASYMULTI_VERTEX& out, s32* status) {
  const f32 d = P.z * e.proj.z;
  const f32 q = cnk::Vu0Div(1.0f, d);
  QVS_EASYMULTI_VERTEX v{};
  v.x = P.x * e.proj.x * q + e.centre.x;
  v.y = P.y * e.proj.y * q + e.centre.y;
  v.ooz = q;
  v.z = d;
  if (status != nullptr) {
    const f32 g = e.proj.w;
    *status += (v.x > g ? 1 : 0) + (v.x < -g ? 2 : 0) + (v.y > g ? 4 : 0) + (v.y < -g ? 8 : 0);
  }
  const f32 p[3] = {P.x, P.y, P.z}, n[3] = {N.x, N.y, N.z};
  f32 s[3] = {0.0f, 0.0f, 0.0f};
  cnk::MultiLightSum(_qv_cnk_easy_multilight_buffer_, p, n, s);
  f32 a = 1.0f;
  if (row.fade) {
    const QVS_VU0_VEC& k = e.dq;
    a = (d - k.x <= 0.0f) ? 1.0f : (k.y - d < 0.0f ? 0.0f : 1.0f - (d - k.x) * k.z);
  }
  v.r = s[0], v.g = s[1], v.b = s[2], v.a = a;
  if (row.packed) {
    u32 c;
    std::memcpy(&c, rec + 24, 4);
    const f32 k = e.offset.w;
    v.r *= f32((c >> 16) & 0xFF) * k, v.g *= f32((c >> 8) & 0xFF) * k, v.b *= f32(c & 0xFF) * k;
    v.a *= f32(c >> 24) * k;
  }
  out = v;
  return d < e.centre.z ? 1 : 0;
}

void LoadEnv(const ReaderRow& row) {
  qvCnkSetEasyMultiEnvVu0();
  if (row.fade) _qv_easymulti_vu0_.dq = {_qv_depth_near_, _qv_depth_far_, _qv_depth_range_, 0.0f};
}

int Read(const ReaderRow& row, QVS_CNK_VERTEX_JOB* p) {
  LoadEnv(row);
  const QVS_CNK_EASYMULTI_VU0& e = _qv_easymulti_vu0_;
  const u8* rec = static_cast<const u8*>(p->vertex);
  auto* out = static_cast<QVS_EASYMULTI_VERTEX*>(p->vbuf);
  s32 status = 0;
  int near = 0;
  for (s32 k = 0; k < p->n; ++k, rec += row.record_bytes)
    near += Project(e, row, Mul(e, rec, 0, true), Mul(e, rec, 3, false), rec, out[k], &status);
  _qv_cnk_vu0_vi13_ = status & 0xFFFF;
  return near;
}

// Weighted vertices: stage 0 starts each named entry with its weighted view position (x, y, ooz)
// and normal (r, g, b), stage 1 adds, stage 2 adds and lights and projects the entry (the fade
// only there); other stages write nothing. No guard status is reported.
int ReadWeighted(const ReaderRow& row, QVS_CNK_VERTEX_JOB* p, u32 vtype) {
  const u32 stage = (vtype >> 8) & 0xFF;
  LoadEnv(stage == 2 ? row : kVNNF);
  _qv_cnk_vu0_vi13_ = 0;
  if (stage > 2) return 0;
  const QVS_CNK_EASYMULTI_VU0& e = _qv_easymulti_vu0_;
  const f32 scale = _qv_envelope_wait_value_;
  const u8* rec = static_cast<const u8*>(p->vertex);
  auto* base = static_cast<QVS_EASYMULTI_VERTEX*>(p->vbuf);
  int near = 0;
  for (s32 k = 0; k < p->n; ++k, rec += row.record_bytes) {
    u32 link;
    std::memcpy(&link, rec + 24, 4);
    const f32 w = f32(link >> 16) * scale;
    QVS_EASYMULTI_VERTEX& E = base[link & 0xFFFF];
    const V4 P = Mul(e, rec, 0, true), N = Mul(e, rec, 3, false);
    const V4 from_p = stage == 0 ? V4{} : V4{E.x, E.y, E.ooz, 0.0f};
    const V4 from_n = stage == 0 ? V4{} : V4{E.r, E.g, E.b, 0.0f};
    const V4 sp{from_p.x + w * P.x, from_p.y + w * P.y, from_p.z + w * P.z, 0.0f};
    const V4 sn{from_n.x + w * N.x, from_n.y + w * N.y, from_n.z + w * N.z, 0.0f};
    if (stage == 2) {
      near += Project(e, row, sp, sn, rec, E, nullptr);
    } else {
      E.x = sp.x, E.y = sp.y, E.ooz = sp.z;
      E.r = sn.x, E.g = sn.y, E.b = sn.z;
    }
  }
  return near;
}

}  // namespace

int qvCnkEasyMultiVertexVN(QVS_CNK_VERTEX_JOB* p, f32*) { return Read(kVN, p); }
int qvCnkEasyMultiVertexVND8(QVS_CNK_VERTEX_JOB* p, f32*) { return Read(kVND8, p); }
int qvCnkEasyMultiVertexVNDepthQueue(QVS_CNK_VERTEX_JOB* p, f32*) { return Read(kVNDQ, p); }
int qvCnkEasyMultiVertexVND8DepthQueue(QVS_CNK_VERTEX_JOB* p, f32*) { return Read(kVND8DQ, p); }
int qvCnkEasyMultiVertexVNNF(QVS_CNK_VERTEX_JOB* p, u32 vtype, f32*) { return ReadWeighted(kVNNF, p, vtype); }
int qvCnkEasyMultiVertexVNNFDepthQueue(QVS_CNK_VERTEX_JOB* p, u32 vtype, f32*) {
  return ReadWeighted(kVNNFDQ, p, vtype);
}
