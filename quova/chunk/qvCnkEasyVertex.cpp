// Easy vertex chunk readers: one parameterised reader for vertex types 34, 36, 35, 42, 41 and 43
// (a row per type) and the weighted passes of type 44. Each transforms, projects and lights its
// records into 16-byte vertex-buffer entries, returns the number of records nearer than depth 1
// and leaves the guard-band status sum in the xy-clip status word. The end pass of type 44 gets
// the guard test of type 41; its other passes leave the status 0 (their vertices count as inside).
#include <cstring>

#include "quova/qvCnkEasy.h"
#include "quova/qvDevice.h"
#include "quova/sy.h"
#include "qvCnkKit.h"

u32 _qv_easy_vertexv_time_ = 0;
u32 _qv_easy_vertexvn_time_ = 0;
u32 _qv_easy_vertexvnnf_time_ = 0;
namespace easy {
u32 _vn_time[1024] = {}, _vn_called = 0;
u32 _vnnf_time[1024] = {}, _vnnf_called = 0;
}  // namespace easy

namespace {

enum class Inten : u8 { kWLane, kPacked, kLit };

struct ReaderRow {
  u32 record_bytes;
  Inten inten;
  u32 colour_offset;  // byte offset of the packed colour word
  bool xy_before_division;
};

constexpr ReaderRow kV{12, Inten::kWLane, 0, true};
constexpr ReaderRow kV1{16, Inten::kWLane, 0, true};
constexpr ReaderRow kVD8{16, Inten::kPacked, 12, false};
constexpr ReaderRow kVND8{28, Inten::kPacked, 24, false};
constexpr ReaderRow kVN{24, Inten::kLit, 0, false};
constexpr ReaderRow kVN1{28, Inten::kLit, 0, true};
constexpr ReaderRow kVNNF{28, Inten::kLit, 0, false};

using cnk::Rd;
using cnk::V4;

// x . row 0 + y . row 1 + z . row 2 + row 3, all four lanes.
V4 Transform(const QVS_CNK_EASY_VU0& e, const u8* rec) {
  const f32 x = Rd(rec, 0), y = Rd(rec, 1), z = Rd(rec, 2);
  const QVS_VU0_VEC* m = e.m;
  return {x * m[0].x + y * m[1].x + z * m[2].x + m[3].x, x * m[0].y + y * m[1].y + z * m[2].y + m[3].y,
          x * m[0].z + y * m[1].z + z * m[2].z + m[3].z, x * m[0].w + y * m[1].w + z * m[2].w + m[3].w};
}

// ambient + N . light: the normal as stored, unclamped.
f32 Light(const QVS_CNK_EASY_VU0& e, const u8* rec) {
  return e.light.w + Rd(rec, 3) * e.light.x + Rd(rec, 4) * e.light.y + Rd(rec, 5) * e.light.z;
}

u32 GuardMask(f32 x, f32 y, f32 g) {
  return (x > g ? 1u : 0u) + (x < -g ? 2u : 0u) + (y > g ? 4u : 0u) + (y < -g ? 8u : 0u);
}

// Projects view position v into `out` with intensity word `inten`; returns 1 when near and adds
// the guard mask to `status` (before or after the division, by the row).
int Project(const QVS_CNK_EASY_VU0& e, const ReaderRow& row, V4 v, u32 inten, QVS_EASY_VERTEX* out,
            s32& status) {
  v.x *= e.scale.x;
  v.y *= e.scale.y;
  const f32 d = v.z * e.scale.z;
  const int near = (d - e.proj.w < 0.0f) ? 1 : 0;
  const f32 q = cnk::Vu0Div(e.proj.z, d);
  QVS_EASY_VERTEX r;
  r.x = v.x * q + e.proj.x;
  r.y = v.y * q + e.proj.y;
  r.ooz = q;
  std::memcpy(&r.inten, &inten, 4);
  status += s32(row.xy_before_division ? GuardMask(v.x, v.y, e.scale.w) : GuardMask(r.x, r.y, e.scale.w));
  *out = r;
  return near;
}

u32 IntensityWord(const QVS_CNK_EASY_VU0& e, const ReaderRow& row, const u8* rec, const V4& v) {
  u32 w = 0;
  switch (row.inten) {
    case Inten::kWLane: w = cnk::Bits(v.w); break;
    case Inten::kPacked: std::memcpy(&w, rec + row.colour_offset, 4); break;
    case Inten::kLit: w = cnk::Bits(std::max(Light(e, rec), e.light.w)); break;
  }
  return w;
}

int Read(const ReaderRow& row, QVS_CNK_EASY_WORK* p) {
  qvCnkSetEasyEnvVu0(p);
  const QVS_CNK_EASY_VU0& e = _qv_easy_vu0_;
  return cnk::ReadRecords(p, row.record_bytes, [&](const u8* rec, QVS_EASY_VERTEX* out, s32& status) {
    const V4 v = Transform(e, rec);
    return Project(e, row, v, IntensityWord(e, row, rec, v), out, status);
  });
}

// Time of one reader call in microseconds, and its ring entry when it has a ring.
template <class Fn>
int Timed(u32& last, u32* ring, u32* called, Fn&& fn) {
  const u32 t0 = syTmrGetCount();
  const int near = fn();
  last = syTmrCountToMicro(syTmrDiffCount(t0, syTmrGetCount()));
  if (ring != nullptr) {
    ring[*called] = last;
    *called = (*called + 1) & 0x3FF;
  }
  return near;
}

// Weighted records: pass 0 starts each named entry with its weighted view-space point and
// intensity, pass 1 adds, pass 2 adds and projects; other passes read and write nothing.
int ReadWeighted(QVS_CNK_EASY_WORK* p, u32 vtype) {
  qvCnkSetEasyEnvVu0(p);
  const QVS_CNK_EASY_VU0& e = _qv_easy_vu0_;
  return cnk::ReadWeightedRecords(
      p, vtype, kVNNF.record_bytes, [&](const u8* rec, QVS_EASY_VERTEX* entry, f32 t, u32 pass, s32& status) {
        const V4 v = Transform(e, rec);
        const f32 I = Light(e, rec);
        V4 sum{t * v.x, t * v.y, t * v.z, t * I};
        if (pass > 0) {
          sum.x += entry->x;
          sum.y += entry->y;
          sum.z += entry->ooz;
          sum.w += entry->inten;
        }
        if (pass < 2) {
          *entry = QVS_EASY_VERTEX{sum.x, sum.y, sum.z, sum.w};
          return 0;
        }
        return Project(e, kVNNF, sum, cnk::Bits(std::max(sum.w, e.light.w)), entry, status);
      });
}

}  // namespace

int qvCnkEasyVertexV(QVS_CNK_EASY_WORK* p) {
  return Timed(_qv_easy_vertexv_time_, nullptr, nullptr, [p] { return Read(kV, p); });
}
int qvCnkEasyVertexV1(QVS_CNK_EASY_WORK* p) { return Read(kV1, p); }
int qvCnkEasyVertexVD8(QVS_CNK_EASY_WORK* p) { return Read(kVD8, p); }
int qvCnkEasyVertexVND8(QVS_CNK_EASY_WORK* p) { return Read(kVND8, p); }
int qvCnkEasyVertexVN(QVS_CNK_EASY_WORK* p) {
  return Timed(_qv_easy_vertexvn_time_, easy::_vn_time, &easy::_vn_called, [p] { return Read(kVN, p); });
}
int qvCnkEasyVertexVN1(QVS_CNK_EASY_WORK* p) { return Read(kVN1, p); }
int qvCnkEasyVertexVNNF(QVS_CNK_EASY_WORK* p, u32 vtype) {
  return Timed(_qv_easy_vertexvnnf_time_, easy::_vnnf_time, &easy::_vnnf_called,
               [p, vtype] { return ReadWeighted(p, vtype); });
}
