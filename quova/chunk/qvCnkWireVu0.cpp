// Wire environment set-ups (six rows of one loader) and vertex readers: plain positions with
// their skip, weighted positions in three stages, and the normal display's vertex and normal tip
// (plain and weighted). Every point is stored with its true depth in w; points behind the near
// plane are counted, never rejected.
#include <cstring>

#include "ee/memory.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "qvCnkWireEnv.h"

namespace wire {
// Loads a shared wire environment and turns model-space vertex records into projected points. A
// set-up copies the current matrix, screen and fog state into g_env; the readers then use only
// that copy, so a set-up has to run before them and again after the matrix or screen changes. A
// reader transforms each record, flips the sign of z to get depth, and hands the result to
// wire::Project. Weighted vertices first gather in the output buffer as view-space sums, in the
// order first, middle, final, and the final stage projects them in place.
Env g_env = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
             0, 0, 1.0f, 1.0f,
             2048.0f, 2048.0f, 0, 0,
             0, 0, -1.0f, 2000.0f,
             1.0f, 1.0f, 0, 0,
             {}, false,
             0, 0,
             0, 0,
             1.0f, 0.5f,
             1.0f, 255.0f, 0, 0};
}  // namespace wire

namespace {

using cnk::Rd;
using cnk::V4;
using wire::g_env;

// What a set-up writes beyond the records every set-up writes.
struct SetupRow {
  bool fog;        // fog segment tag and the fog record
  bool times_r;    // half-width (ay x r, ax x r); else (ay, ax)
  bool recip;      // reciprocal scale
  bool len_width;  // normal length and width factor
};

// near_read is not written here, so the readers' near test uses whatever value g_env already
// holds.
void LoadEnv(const SetupRow& row) {
  const QVS_SCREEN& s = _qv_screen_ps2_;
  std::memcpy(g_env.m, _qv_current_matrix_ptr_, sizeof g_env.m);
  g_env.cx = s.cx;
  g_env.cy = s.cy;
  g_env.zbias = _qv_zbias_3d_;
  g_env.xad = s.xad;
  g_env.yad = s.yad;
  g_env.zsign = -1.0f;
  g_env.clipxy = _qv_wire_clipxy;
  g_env.zmult = _qv_zmult_3d_;
  g_env.fog = row.fog;
  // Primitive type and register list both switch on row.fog and must stay paired: the fog form
  // sends XYZF2, which carries a fog value with the position.
  g_env.seg_tag = cnk::WriteGifTag(1, false, row.fog ? wire::kPrimFog : wire::kPrimPlain, 4,
                                   row.fog ? wire::kRegsXyzf2 : wire::kRegsXyz2);
  // Without times_r the half-widths stay unscaled, and those rows pass the radius separately
  // through g_env.r.
  const f32 r = row.times_r ? _qv_wire_r_ : 1.0f;
  g_env.hx = s.ay * r;
  g_env.hy = s.ax * r;
  // The optional fields below keep the values of an earlier set-up when the row does not ask for
  // them.
  if (row.recip) {
    g_env.ooxad = s.ooxad;
    g_env.ooyad = s.ooyad;
  }
  if (row.len_width) {
    g_env.len = _qv_wire_normal_;
    g_env.r = _qv_wire_r_;
  }
  if (row.fog) {
    g_env.fa = _qv_fog_fa_;
    g_env.fb = _qv_fog_fb_;
  }
}

// x . row 0 + y . row 1 + z . row 2 (+ row 3 for a position), all four lanes.
V4 Turn(const f32* v, bool position) {
  const auto& m = g_env.m;
  // A normal takes t = 0, so the translation in row 3 moves positions but not directions.
  const f32 t = position ? 1.0f : 0.0f;
  return {v[0] * m[0][0] + v[1] * m[1][0] + v[2] * m[2][0] + t * m[3][0],
          v[0] * m[0][1] + v[1] * m[1][1] + v[2] * m[2][1] + t * m[3][1],
          v[0] * m[0][2] + v[1] * m[1][2] + v[2] * m[2][2] + t * m[3][2],
          v[0] * m[0][3] + v[1] * m[1][3] + v[2] * m[2][3] + t * m[3][3]};
}
V4 Position(const u8* rec) {
  const f32 p[3] = {Rd(rec, 0), Rd(rec, 1), Rd(rec, 2)};
  return Turn(p, true);
}
V4 Normal(const u8* rec) {
  const f32 n[3] = {Rd(rec, 3), Rd(rec, 4), Rd(rec, 5)};
  return Turn(n, false);
}

// The comparison is strict: a depth equal to near_read is not counted, and neither is a NaN.
int Behind(f32 d) { return d < g_env.near_read ? 1 : 0; }

// Stores view position p as a point; returns 1 when it lies behind the near plane.
int StorePoint(const V4& p, QVS_WIRE_POINT* out) {
  // View space looks down negative z, so with zsign -1 a point at z = -5 has depth 5.
  const f32 d = p.z * g_env.zsign;
  *out = wire::Project(p.x, p.y, d);
  return Behind(d);
}

// Stores the vertex point and the tip P + L x N of a normal-display entry; counts both.
int StoreNormal(const V4& p, const V4& n, QVS_WIRE_POINT* out) {
  const f32 d = p.z * g_env.zsign;
  const f32 L = g_env.len;
  // The tip's depth is built from the flipped normal z so that it matches d. With p.z = -10, n.z =
  // 1 and L = 2, d is 10 and t is 10 - 2 = 8, the same as negating -10 + 2. The normal is not
  // renormalised, so matrix scale and weights change the drawn length.
  const f32 tx = p.x + L * n.x, ty = p.y + L * n.y, t = d + L * (n.z * g_env.zsign);
  out[0] = wire::Project(p.x, p.y, d);
  out[1] = wire::Project(tx, ty, t);
  // Yields 0 to 2 per vertex, since base and tip are tested separately.
  return Behind(d) + Behind(t);
}

V4 Scaled(const V4& v, f32 g) { return {g * v.x, g * v.y, g * v.z, g * v.w}; }
// Leaves e[3] alone; w keeps what the first stage stored.
void Add(f32* e, const V4& v, f32 g) {
  e[0] += g * v.x;
  e[1] += g * v.y;
  e[2] += g * v.z;
}

// Weighted records: 28 bytes, the weight word at byte 24 (entry index low, weight high).
struct Weighted {
  f32* entry;
  f32 g;
};
Weighted Weight(const u8* rec, f32* vbuf, u32 entry_floats, f32 val) {
  u32 w;
  std::memcpy(&w, rec + 24, 4);
  // A word of 0x00800003 with 4 floats per entry selects vbuf + 12 and gives the weight 128 x val.
  // The index is not checked against the buffer size.
  return {vbuf + (w & 0xFFFF) * entry_floats, f32(w >> 16) * val};
}

// The values equal the stage number held in bits 8 to 14 of vtype, so the dispatchers can switch
// on them directly.
enum Stage { kFirst = 0, kMiddle = 1, kFinal = 2 };

// The normal at bytes 12 to 23 of each record is skipped. The return value is 0 except in the
// final stage, where depths are known.
int WeightedPass(int stage, float* vtx, float* vbuf, int Count, float val) {
  const u8* rec = reinterpret_cast<const u8*>(vtx);
  int near = 0;
  for (int k = 0; k < Count; ++k, rec += 28) {
    const Weighted w = Weight(rec, vbuf, 4, val);
    const V4 p = Position(rec);
    if (stage == kFirst) {
      const V4 s = Scaled(p, w.g);
      // The first stage overwrites the entry, which clears sums left by an earlier model. The w
      // stored is the unweighted one.
      const f32 e[4] = {s.x, s.y, s.z, p.w};
      std::memcpy(w.entry, e, sizeof e);
      continue;
    }
    Add(w.entry, p, w.g);
    // Projection replaces the sum, so an entry may occur only once in the final stage: a second
    // occurrence would add to a projected point. Entries the final stage does not name stay
    // unprojected.
    if (stage == kFinal) near += StorePoint({w.entry[0], w.entry[1], w.entry[2], w.entry[3]},
                                            reinterpret_cast<QVS_WIRE_POINT*>(w.entry));
  }
  return near;
}

// Entries are 8 floats, position sum then normal sum, and the final stage writes vertex and tip
// points over them.
int WeightedExPass(int stage, float* vtx, float* vbuf, int Count, const float* env_val) {
  const u8* rec = reinterpret_cast<const u8*>(vtx);
  int near = 0;
  for (int k = 0; k < Count; ++k, rec += 28) {
    const Weighted w = Weight(rec, vbuf, 8, *env_val);
    const V4 p = Position(rec), n = Normal(rec);
    if (stage == kFirst) {
      const V4 a = Scaled(p, w.g), b = Scaled(n, w.g);
      std::memcpy(w.entry, &a, 16);
      std::memcpy(w.entry + 4, &b, 16);
      continue;
    }
    Add(w.entry, p, w.g);
    Add(w.entry + 4, n, w.g);
    if (stage == kFinal) {
      // Both sums are copied out before StoreNormal writes its points over the same memory.
      const V4 sp{w.entry[0], w.entry[1], w.entry[2], w.entry[3]};
      const V4 sn{w.entry[4], w.entry[5], w.entry[6], w.entry[7]};
      near += StoreNormal(sp, sn, reinterpret_cast<QVS_WIRE_POINT*>(w.entry));
    }
  }
  return near;
}

// dat holds the source address, the output address and, in word 3, the record count; word 2 is not
// read.
int NormalRecords(unsigned int* dat, u32 stride) {
  const u8* rec = ee::Ptr<const u8>(dat[0]);
  auto* out = ee::Ptr<QVS_WIRE_POINT>(dat[1]);
  int near = 0;
  for (u32 k = 0; k < dat[3]; ++k, rec += stride, out += 2) near += StoreNormal(Position(rec), Normal(rec), out);
  return near;
}

}  // namespace

// ---- environment set-ups ----

void qvCnkSetWireEnvVu0() { LoadEnv({false, true, false, false}); }
void qvCnkSetWireFogEnvVu0() { LoadEnv({true, true, false, false}); }
void qvCnkSetWireClipEnvVu0() { LoadEnv({false, true, true, true}); }
void qvCnkSetWireClipFogEnvVu0() { LoadEnv({true, true, true, true}); }
void qvCnkSetWireExEnvVu0() { LoadEnv({false, false, false, true}); }
void qvCnkSetWireExFogEnvVu0() { LoadEnv({true, false, false, true}); }

// ---- readers ----

int qvCnkWireVertexVu0(float* vtx, float* vbuf, int Count, int Skip) {
  const u8* rec = reinterpret_cast<const u8*>(vtx);
  auto* out = reinterpret_cast<QVS_WIRE_POINT*>(vbuf);
  int near = 0;
  // Skip is in bytes on top of the 12 of the position: 12 gives a stride of 24. Output points stay
  // contiguous whatever the skip.
  for (int k = 0; k < Count; ++k, rec += 12 + Skip) near += StorePoint(Position(rec), out + k);
  return near;
}
int qvCnkWireVertex(float* vtx, float* vbuf, int Count, int Skip) { return qvCnkWireVertexVu0(vtx, vbuf, Count, Skip); }

int qvCnkWireVertexVNNFVu0Case0(float* vtx, float* vbuf, int Count, float val) {
  return WeightedPass(kFirst, vtx, vbuf, Count, val);
}
int qvCnkWireVertexVNNFVu0Case1(float* vtx, float* vbuf, int Count, float val) {
  return WeightedPass(kMiddle, vtx, vbuf, Count, val);
}
int qvCnkWireVertexVNNFVu0Case2(float* vtx, float* vbuf, int Count, float val) {
  return WeightedPass(kFinal, vtx, vbuf, Count, val);
}
int qvCnkWireVertexVNNF(float* vtx, float* vbuf, int Count, unsigned int vtype) {
  // Bit 15 is masked off, so 0x0100 and 0x8100 both select the middle stage. A stage above 2
  // returns 0 and leaves vbuf untouched.
  switch ((vtype >> 8) & 0x7F) {
    case kFirst: return qvCnkWireVertexVNNFVu0Case0(vtx, vbuf, Count, _qv_envelope_wait_value_);
    case kMiddle: return qvCnkWireVertexVNNFVu0Case1(vtx, vbuf, Count, _qv_envelope_wait_value_);
    case kFinal: return qvCnkWireVertexVNNFVu0Case2(vtx, vbuf, Count, _qv_envelope_wait_value_);
    default: return 0;
  }
}

int qvCnkWireVertexExVu0(unsigned int* dat) { return NormalRecords(dat, 24); }
int qvCnkWireVertexEx(unsigned int* dat) { return qvCnkWireVertexExVu0(dat); }
// The 28-byte stride steps over one extra word after the normal.
int qvCnkWireVertexD8Ex(unsigned int* dat) { return NormalRecords(dat, 28); }

int vu0_wire_ex_vlist_vnnf_start(float* vtx, float* vbuf, int Count, float* env_val) {
  return WeightedExPass(kFirst, vtx, vbuf, Count, env_val);
}
int vu0_wire_ex_vlist_vnnf_middle(float* vtx, float* vbuf, int Count, float* env_val) {
  return WeightedExPass(kMiddle, vtx, vbuf, Count, env_val);
}
int vu0_wire_ex_vlist_vnnf_end(float* vtx, float* vbuf, int Count, float* env_val) {
  return WeightedExPass(kFinal, vtx, vbuf, Count, env_val);
}
int qvCnkWireVertexVNNFEx(unsigned int* dat, unsigned int vtype) {
  // The stage functions take the weight scale by address, hence the local copy.
  float val = _qv_envelope_wait_value_;
  float* vtx = ee::Ptr<float>(dat[0]);
  float* vbuf = ee::Ptr<float>(dat[1]);
  const int n = int(dat[3]);
  switch ((vtype >> 8) & 0x7F) {
    case kFirst: return vu0_wire_ex_vlist_vnnf_start(vtx, vbuf, n, &val);
    case kMiddle: return vu0_wire_ex_vlist_vnnf_middle(vtx, vbuf, n, &val);
    case kFinal: return vu0_wire_ex_vlist_vnnf_end(vtx, vbuf, n, &val);
    default: return 0;
  }
}
