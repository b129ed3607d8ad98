// Simple vertex chunk readers: one parameterised reader for vertex types 34, 35, 36, 41, 42 and
// 43 (a row per type) and the weighted passes of type 44. Each transforms, projects and lights its
// records into 32-byte vertex-buffer entries, returns the number of records nearer than depth 1
// and leaves the guard-band status sum in the xy-clip status word.
#include <cstring>

#include "quova/qvCnkSimple.h"
#include "quova/qvDevice.h"
#include "qvCnkKit.h"

namespace {

enum class Colour : u8 { kUnlit, kLit, kPacked };
enum class Spec : u8 { kZero, kLit, kOne };
enum class Normal : u8 { kNone, kRotated, kProjected };  // nx, ny: none, the normal, view x/y x scale

struct ReaderRow {
  u32 record_bytes;
  bool has_normal;
  Colour colour;
  Spec spec;
  Normal nxny;
  u32 colour_offset;  // byte offset of the packed colour word
};

constexpr ReaderRow kV{12, false, Colour::kUnlit, Spec::kZero, Normal::kNone, 0};
constexpr ReaderRow kVD8{16, false, Colour::kPacked, Spec::kZero, Normal::kProjected, 12};
constexpr ReaderRow kV1{16, false, Colour::kUnlit, Spec::kZero, Normal::kNone, 0};
constexpr ReaderRow kVN{24, true, Colour::kLit, Spec::kLit, Normal::kRotated, 0};
constexpr ReaderRow kVND8{28, true, Colour::kPacked, Spec::kOne, Normal::kRotated, 24};
constexpr ReaderRow kVN1{28, true, Colour::kLit, Spec::kLit, Normal::kRotated, 0};
constexpr ReaderRow kVNNF{28, true, Colour::kLit, Spec::kLit, Normal::kRotated, 0};

using cnk::Rd;
using cnk::V4;

// x . M0 + y . M1 + z . M2 (+ M3 for a point).
V4 Transform(const QVS_CNK_SIMPLE_VU0& e, f32 x, f32 y, f32 z, bool point) {
  V4 r{};
  const QVS_VU0_VEC* m = e.m;
  r.x = x * m[0].x + y * m[1].x + z * m[2].x + (point ? m[3].x : 0.0f);
  r.y = x * m[0].y + y * m[1].y + z * m[2].y + (point ? m[3].y : 0.0f);
  r.z = x * m[0].z + y * m[1].z + z * m[2].z + (point ? m[3].z : 0.0f);
  r.w = x * m[0].w + y * m[1].w + z * m[2].w + (point ? m[3].w : 0.0f);
  return r;
}

// ((((i^2)^2)^2)^2) x i, clamped to 0..1.
f32 Specular(f32 i) {
  const f32 i2 = i * i, i4 = i2 * i2, i8 = i4 * i4, i16 = i8 * i8;
  return cnk::Clamp(i16 * i, 0.0f, 1.0f);
}

// Projects view position P and lights normal N into entry `out`; returns 1 when near and adds the
// guard-band nibble to `status`.
int Finish(const QVS_CNK_SIMPLE_VU0& e, const ReaderRow& row, const V4& P, const V4& N, const u8* rec,
           QVS_CNK_VBUF* out, s32& status) {
  const f32 X = P.x * e.cliplim.x, Y = P.y * e.cliplim.y, D = P.z * e.cliplim.z;
  const int near = (D - e.proj.z < 0.0f) ? 1 : 0;
  const f32 q = cnk::Vu0Div(e.proj.z, D);
  const f32 sx = X * q + e.proj.x, sy = Y * q + e.proj.y;
  const f32 g = e.cliplim.w;
  status += (sx > g ? 1 : 0) + (sx < -g ? 2 : 0) + (sy > g ? 4 : 0) + (sy < -g ? 8 : 0);
  QVS_CNK_VBUF v{};
  v.x = sx;
  v.y = sy;
  v.ooz = e.proj.z * q;
  v.z = D;
  f32 inten = 1.0f;
  if (row.has_normal) inten = std::max(0.0f, N.x * e.light.x + N.y * e.light.y + N.z * e.light.z);
  switch (row.colour) {
    case Colour::kUnlit: v.inten = 1.0f; break;
    case Colour::kLit: v.inten = inten; break;
    case Colour::kPacked: std::memcpy(&v.inten, rec + row.colour_offset, 4); break;
  }
  switch (row.nxny) {
    case Normal::kNone: break;
    case Normal::kRotated: v.nx = N.x; v.ny = -N.y; break;
    case Normal::kProjected: v.nx = X; v.ny = Y; break;
  }
  switch (row.spec) {
    case Spec::kZero: v.spec = std::max(0.0f, e.offset.w); break;
    case Spec::kLit: v.spec = Specular(inten); break;
    case Spec::kOne: v.spec = Specular(P.w); break;
  }
  *out = v;
  return near;
}

int Read(const ReaderRow& row, QVS_CNK_SIMPLE_WORK* p) {
  qvCnkSetSimpleEnvVu0(p);
  const QVS_CNK_SIMPLE_VU0& e = _qv_simple_vu0_;
  return cnk::ReadRecords(p, row.record_bytes, [&](const u8* rec, QVS_CNK_VBUF* out, s32& status) {
    const V4 P = Transform(e, Rd(rec, 0), Rd(rec, 1), Rd(rec, 2), true);
    const V4 N = row.has_normal ? Transform(e, Rd(rec, 3), Rd(rec, 4), Rd(rec, 5), false) : V4{};
    return Finish(e, row, P, N, rec, out, status);
  });
}

}  // namespace

int qvCnkSimpleVertexV(QVS_CNK_SIMPLE_WORK* p) { return Read(kV, p); }
int qvCnkSimpleVertexVD8(QVS_CNK_SIMPLE_WORK* p) { return Read(kVD8, p); }
int qvCnkSimpleVertexV1(QVS_CNK_SIMPLE_WORK* p) { return Read(kV1, p); }
int qvCnkSimpleVertexVN(QVS_CNK_SIMPLE_WORK* p) { return Read(kVN, p); }
int qvCnkSimpleVertexVND8(QVS_CNK_SIMPLE_WORK* p) { return Read(kVND8, p); }
int qvCnkSimpleVertexVN1(QVS_CNK_SIMPLE_WORK* p) { return Read(kVN1, p); }

// Skinned vertices: pass 0 starts each named entry with its weighted contribution, pass 1 adds,
// pass 2 adds and finishes the entry; other passes write nothing.
int qvCnkSimpleVertexVNNF(QVS_CNK_SIMPLE_WORK* p, u32 vtype) {
  qvCnkSetSimpleEnvVu0(p);
  const QVS_CNK_SIMPLE_VU0& e = _qv_simple_vu0_;
  return cnk::ReadWeightedRecords(
      p, vtype, kVNNF.record_bytes, [&](const u8* rec, QVS_CNK_VBUF* entry, f32 w, u32 pass, s32& status) {
        V4 P = Transform(e, Rd(rec, 0), Rd(rec, 1), Rd(rec, 2), true);
        V4 N = Transform(e, Rd(rec, 3), Rd(rec, 4), Rd(rec, 5), false);
        f32* acc = &entry->x;
        if (pass == 0) {
          const f32 init[8] = {w * P.x, w * P.y, w * P.z, P.w, w * N.x, w * N.y, w * N.z, N.w};
          std::memcpy(acc, init, sizeof init);
          return 0;
        }
        if (pass == 1) {
          acc[0] += w * P.x, acc[1] += w * P.y, acc[2] += w * P.z, acc[3] = P.w;
          acc[4] += w * N.x, acc[5] += w * N.y, acc[6] += w * N.z, acc[7] = N.w;
          return 0;
        }
        P = {acc[0] + w * P.x, acc[1] + w * P.y, acc[2] + w * P.z, P.w};
        N = {acc[4] + w * N.x, acc[5] + w * N.y, acc[6] + w * N.z, N.w};
        return Finish(e, kVNNF, P, N, rec, entry, status);
      });
}

// Readers and col flags of vertex types 32..50.
const QVS_CNK_VERTEX_FUNC _qvCnkVertexFuncTableS[19] = {
    {nullptr, 0},                {nullptr, 1},             {qvCnkSimpleVertexV, 1},  {qvCnkSimpleVertexVD8, 0},
    {qvCnkSimpleVertexV1, 1},    {nullptr, 1},             {nullptr, 0},             {nullptr, 0},
    {nullptr, 0},                {qvCnkSimpleVertexVN, 1}, {qvCnkSimpleVertexVND8, 0}, {qvCnkSimpleVertexVN1, 1},
    {nullptr, 1},  // 44: qvCnkSimpleVertexVNNF, entered with its pass
    {nullptr, 0},                {nullptr, 0},             {nullptr, 0},             {nullptr, 1},
    {nullptr, 0},                {nullptr, 1},
};
