// The Direct VU1 programs: one engine that loads the draw environment and the context record
// at each MSCALF, then for every strip piece transforms, lights, textures and projects the
// vertices, clips against the near plane (and, in the xy programs, the guard band) and kicks
// the result down PATH1. The four program packets are the rows of one table: fog, xy clipping.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dma/dma.h"
#include "quova/qvCnkDirect.h"
#include "quova/qvCnkDirectPacket.h"
#include "quova/qvCnkRenderer.h"
#include "vif/vif.h"
#include "vu/vu.h"

namespace {

using cnk::direct::kLayouts;

// Program packet sizes: quadwords after the tag.
constexpr u32 kQwcPlain = 556, kQwcFog = 614, kQwcXy = 528, kQwcFogXy = 547;

}  // namespace

alignas(16) u128 _qv_ps2_vu1_code_[1 + kQwcPlain];
alignas(16) u128 _qv_ps2_vu1_code_fog_[1 + kQwcFog];
alignas(16) u128 _qv_ps2_vu1_code_xy_[1 + kQwcXy];
alignas(16) u128 _qv_ps2_vu1_code_fog_xy_[1 + kQwcFogXy];

namespace {

struct ProgramRow {
  const char* name;
  u128* packet;
  u32 instructions;
  u32 qwc;
  bool fog;
  bool xy;
};

constexpr ProgramRow kRows[] = {
    {"quova direct", _qv_ps2_vu1_code_, 1107, kQwcPlain, false, false},
    {"quova direct fog", _qv_ps2_vu1_code_fog_, 1224, kQwcFog, true, false},
    {"quova direct xy", _qv_ps2_vu1_code_xy_, 1051, kQwcXy, false, true},
    {"quova direct fog xy", _qv_ps2_vu1_code_fog_xy_, 1089, kQwcFogXy, true, true},
};
constexpr u32 kRowCount = sizeof kRows / sizeof kRows[0];

// Micro addresses (instruction units): MSCALF enters at 0 and stops at the dispatch; the first
// continue picks a strip routine, whose address is where every later continue resumes.
enum : u32 { kEntry = 0, kDispatch = 1, kRoutineBase = 2 };
enum Light : u32 { kNoLight = 0, kSingle = 1, kMulti = 2 };

// VU1 data addresses (quadwords).
constexpr u32 kVuMulti = 0x1D0;
constexpr u32 kVuContext = 0x1F0;
constexpr u32 kVuTexList = 0x3D0;
constexpr u32 kVuEnv = 0x3F0;
constexpr u32 kVuControl = 0x3FE;
constexpr u32 kVuCommands = 0x3FF;
constexpr u32 kEnvLoaded = 13;  // 0x3F0-0x3FC
// Offsets from TOP.
constexpr u32 kOutPacket = 112;
constexpr u32 kProjected = 192;
constexpr u32 kSubOut[2] = {224, 304};
constexpr u32 kMaxPiece = 26;

// The registers the programs keep: the environment in vf16-vf28; vi1 the swap mode, vi2 the
// environment-map switch, vi3 light mode AND normal mask, vi4 the vertex layout, vi5 the next
// sub-packet area.
constexpr u32 kVfEnv = 16;
enum : u32 { kViSwap = 1, kViEnvMap = 2, kViLight = 3, kViLayout = 4, kViSub = 5 };

u32 Bits(f32 f) { return __builtin_bit_cast(u32, f); }

// Float to an unsigned field by truncation, saturating; NaN gives 0.
u32 Sat(f32 f, u32 max) {
  if (!(f > 0.0f)) return 0;
  if (f >= static_cast<f32>(max)) return max;
  return static_cast<u32>(f);
}
f32 Clamp(f32 f, f32 lo, f32 hi) { return f < lo ? lo : (f > hi ? hi : f); }
f32 Dot3(const f32* a, const f32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Instruction words of a program's upload: they identify the program and nothing else.
void InstructionWords(u32 row, u32 i, u32 out[2]) {
  out[0] = 0x51440000u | (row << 12) | (i & 0xFFF);  // "QD", row, index
  out[1] = 0x8000033Cu ^ (i * 0x9E3779B9u) ^ (row << 28);
}

// The program packet: ret tag and NOP, then MPG chunks of 256 instructions at 0, 0x100, ...
// each MPG preceded by a NOP so its code starts on a 64-bit boundary.
void BuildPacket(u32 row, std::vector<u32>& code) {
  const ProgramRow& r = kRows[row];
  std::vector<u32> words(4 * (1 + r.qwc), 0);
  const u64 tag = dma::Tag::Make(dma::kRet, r.qwc);
  words[0] = static_cast<u32>(tag);
  words[1] = static_cast<u32>(tag >> 32);
  u32 at = 2;
  code.assign(2 * r.instructions, 0);
  for (u32 first = 0; first < r.instructions; first += 256) {
    const u32 n = std::min<u32>(256, r.instructions - first);
    words[at++] = 0;  // VIF NOP
    words[at++] = vif::Code::Make(0x4A, n & 0xFF, first);
    for (u32 i = first; i < first + n; ++i) {
      InstructionWords(row, i, &code[2 * i]);
      words[at++] = code[2 * i];
      words[at++] = code[2 * i + 1];
    }
  }
  std::memcpy(static_cast<void*>(r.packet), words.data(), 16 * (1 + r.qwc));
}

// A vertex before projection: view-space position and depth, texture coordinates times D
// (so that S = s·q etc.), colour after lighting.
struct Vert {
  f32 X, Y, D;
  f32 s, t, q;   // S·D, T·D, Q·D
  f32 col[4];
};

// A vertex in screen space: position relative to the GS centre, Z, texture, colour, fog.
struct Screen {
  f32 x, y, z;
  f32 s, t, q;
  f32 col[4];
  f32 fog;
};

// Linear interpolation of every field of a record made only of floats.
template <class T>
T Lerp(const T& a, const T& b, f32 t) {
  static_assert(sizeof(T) % sizeof(f32) == 0);
  constexpr u32 kN = sizeof(T) / sizeof(f32);
  f32 fa[kN], fb[kN];
  std::memcpy(fa, &a, sizeof a);
  std::memcpy(fb, &b, sizeof b);
  for (u32 k = 0; k < kN; ++k) fa[k] += (fb[k] - fa[k]) * t;
  T r;
  std::memcpy(&r, fa, sizeof r);
  return r;
}

class Engine {
 public:
  Engine(const ProgramRow& row, vu::Vu& vu) : row_(row), vu_(vu) {}

  // MSCALF 0: the environment into the registers, the context record to the GS, the strip
  // commands read.
  void Context() {
    for (u32 i = 0; i < kEnvLoaded; ++i) std::memcpy(vu_.vf[kVfEnv + i], vu_.F(kVuEnv + i), 16);
    const u32* cmd = vu_.W(kVuCommands);
    if (vu_.W(kVuContext)[1] != 1) {
      SwapTexture(cmd[1], vu_.W(kVuContext)[0]);
      vu_.Xgkick(kVuContext + 1);
    }
    vu_.vi[kViSwap] = static_cast<u16>(cmd[1]);
    vu_.vi[kViEnvMap] = static_cast<u16>(cmd[2] != 0);
    const u32 light = vu_.W(kVuControl)[2] & cmd[3];
    vu_.vi[kViLight] = static_cast<u16>(light == kNoLight ? kNoLight : light == kSingle ? kSingle : kMulti);
    vu_.vi[kViLayout] = static_cast<u16>(cmd[0] & 3);
  }

  // The routine the strip commands select: environment map × light.
  u32 Routine() const { return kRoutineBase + 3 * vu_.vi[kViEnvMap] + vu_.vi[kViLight]; }

  void Piece(u32 routine) {
    const u32 r = routine - kRoutineBase;
    envmap_ = r >= 3;
    light_ = r % 3;
    if (row_.xy && light_ == kMulti) return;  // the xy programs have no multi-light routines
    top_ = vu_.Top();
    const u32 num = std::min(vu_.W(top_)[0], kMaxPiece);
    vu_.vi[kViSub] = 0;
    behind_ = 0;
    outside_ = 0;
    for (u32 i = 0; i < num; ++i) Transform(i);
    WriteTag(top_ + kOutPacket, num, false);
    for (u32 i = 0; i < num; ++i) {
      const bool adc = !row_.xy && (out_[i] || (i >= 1 && out_[i - 1]) || (i >= 2 && out_[i - 2]));
      WriteVertex(top_ + kOutPacket + 1 + 3 * i, scr_[i], adc);
    }
    if (behind_ == 0 && (!row_.xy || outside_ == 0)) {
      vu_.Xgkick(top_ + kOutPacket);
      return;
    }
    if (behind_ == num) {  // nothing in front: an empty packet
      WriteTag(top_ + kOutPacket, 0, false);
      vu_.Xgkick(top_ + kOutPacket);
      return;
    }
    Clip(num);
  }

 private:
  const f32* Env(u32 addr) const { return vu_.vf[kVfEnv + (addr - kVuEnv)]; }

  // Texture swap: the entry of the context's texture number into the A+D pairs' data halves.
  // Entry addresses wrap within data memory as the hardware's do.
  void SwapTexture(u32 mode, u32 texnum) {
    auto put = [&](u32 pair, u32 entry_qw, u32 half) {
      u128& dst = vu_.Qw(kVuContext + 2 + pair);
      const u128& src = vu_.Qw(entry_qw);
      dst.lo = half == 0 ? src.lo : src.hi;
    };
    if (mode == 2) {
      const u32 e = kVuTexList + 2 * texnum;
      put(0, e, 0);
      put(1, e, 1);
      put(3, e + 1, 0);
      put(4, e + 1, 1);
    } else if (mode == 1 || mode == 3) {
      const u32 e = kVuTexList + texnum;
      put(0, e, 0);
      put(1, e, 1);
    }
  }

  // Steps of the vertex pipeline up to the values the output and the clippers need.
  void Transform(u32 i) {
    const cnk::direct::LayoutRow& lay = kLayouts[vu_.vi[kViLayout]];
    const u32 rec = top_ + 3 + i * lay.size;
    const f32* p = vu_.F(rec);
    const f32* m0 = Env(0x3F3);
    const f32* m1 = Env(0x3F4);
    const f32* m2 = Env(0x3F5);
    const f32* m3 = Env(0x3F6);
    f32 view[3];
    for (int k = 0; k < 3; ++k) view[k] = p[0] * m0[k] + p[1] * m1[k] + p[2] * m2[k] + m3[k];
    const f32* proj = Env(0x3F2);
    Vert& v = vert_[i];
    v.X = view[0] * proj[0];
    v.Y = view[1] * proj[1];
    v.D = -view[2];
    f32* pos = vu_.F(top_ + kProjected + i);
    pos[0] = v.X;
    pos[1] = v.Y;
    pos[2] = v.D;
    pos[3] = 1.0f;

    const f32 zero[4] = {0, 0, 0, 0};
    const f32* n = lay.normal ? vu_.F(rec + 1) : zero;
    f32 nv[3];
    for (int k = 0; k < 3; ++k) nv[k] = n[0] * m0[k] + n[1] * m1[k] + n[2] * m2[k];
    const f32 dist = Env(0x3F9)[2];
    if (envmap_) {
      v.s = (0.5f + 0.5f * nv[0]) * dist;
      v.t = (0.5f - 0.5f * nv[1]) * dist;
    } else {
      const f32* st = vu_.F(rec + lay.size - 1);
      v.s = (st[0] + Env(0x3F9)[0]) * dist;
      v.t = (st[1] + Env(0x3F9)[1]) * dist;
    }
    v.q = dist;

    const f32 white[4] = {128, 128, 128, 128};
    const f32* c = lay.colour ? vu_.F(rec + (lay.normal ? 2 : 1)) : white;
    Colour(c, envmap_ ? nv : n, nv, view, v.col);

    const bool behind = v.D < 1.0f;
    behind_ += behind ? 1 : 0;
    scr_[i] = Project(v);
    const f32 band = Env(0x3F2)[3];
    out_[i] = !(std::fabs(scr_[i].x) <= band && std::fabs(scr_[i].y) <= band);
    outside_ += out_[i] ? 1 : 0;
    behind_v_[i] = behind;
  }

  // Colour by the light mode: n the normal the single light uses, nv the view normal.
  void Colour(const f32* c, const f32* n, const f32* nv, const f32* view, f32 out[4]) {
    if (light_ == kNoLight) {
      std::memcpy(out, c, 16);
      return;
    }
    f32 sum[3];
    if (light_ == kSingle) {
      const f32* l = Env(envmap_ ? 0x3FD : 0x3FC);
      const f32 f = std::min(std::max(Dot3(n, l), l[3]), 1.0f);
      const f32* lc = Env(0x3F7);
      for (int k = 0; k < 3; ++k) sum[k] = f * lc[k];
    } else {
      MultiLight(view, nv, sum);
    }
    for (int k = 0; k < 3; ++k) out[k] = Clamp(c[k] * sum[k], 0.0f, 255.0f);
    out[3] = Clamp(c[3], 0.0f, 255.0f);
  }

  // The light block at 0x1D0: parallel and point lights over the walked slots, then ambient.
  void MultiLight(const f32* p, const f32* n, f32 sum[3]) {
    sum[0] = sum[1] = sum[2] = 0.0f;
    const u32 count = std::min<u32>(vu_.W(kVuMulti)[0], 6);
    for (u32 i = 0; i < count; ++i) {
      const u32 slot = kVuMulti + 2 + 4 * i;
      const u32 type = vu_.W(slot)[0];
      const f32* l = vu_.F(slot + 1);
      const f32* range = vu_.F(slot + 2);
      const f32* col = vu_.F(slot + 3);
      f32 c = 0.0f;
      if (type == 1) {
        const f32 t = Dot3(n, l);
        if (!(t < 0.0f)) continue;
        c = -t;
      } else if (type == 2) {
        const f32 d[3] = {l[0] - p[0], l[1] - p[1], l[2] - p[2]};
        c = std::max(Dot3(n, d), 0.0f);
        const f32 d2 = Dot3(d, d);
        if (!(d2 < range[0])) continue;
        c = c / std::sqrt(d2);
        if (d2 >= range[1]) c = c * range[1] / d2;
      } else {
        continue;
      }
      for (int k = 0; k < 3; ++k) sum[k] += col[k] * c;
    }
    const f32* amb = vu_.F(kVuMulti + 1);
    for (int k = 0; k < 3; ++k) sum[k] += amb[k];
  }

  // Perspective divide into screen space. Vertices at the near plane (D = 1) get q = 1.
  Screen Project(const Vert& v) const {
    const f32 q = 1.0f / v.D;
    const f32* centre = Env(0x3F0);
    Screen s;
    s.x = v.X * q + centre[0];
    s.y = v.Y * q + centre[1];
    s.z = Env(0x3FB)[2] * q + Env(0x3F1)[2];
    s.s = v.s * q;
    s.t = v.t * q;
    s.q = v.q * q;
    std::memcpy(s.col, v.col, 16);
    const f32* fog = Env(0x3F8);
    s.fog = row_.fog ? Clamp(fog[2] + fog[3] * q, 0.0f, 255.0f) : 0.0f;
    return s;
  }

  // The strip tag (with fog in the fog programs), NLOOP n and EOP; fans take the header's
  // fan word as high word.
  void WriteTag(u32 at, u32 n, bool fan) {
    u128 tag = vu_.Qw(top_ + (row_.fog ? 2 : 1));
    tag.lo = (tag.lo & ~u64{0xFFFF}) | (n & 0x7FFF) | 0x8000;
    if (fan) {
      const u32 high = vu_.W(top_)[row_.fog ? 3 : 2];
      tag.lo = (tag.lo & 0xFFFFFFFFull) | u64{high} << 32;
    }
    vu_.Qw(at) = tag;
  }

  void WriteVertex(u32 at, const Screen& s, bool adc) {
    u32* st = vu_.W(at);
    st[0] = Bits(s.s);
    st[1] = Bits(s.t);
    st[2] = Bits(s.q);
    st[3] = 0;
    u32* c = vu_.W(at + 1);
    for (int k = 0; k < 4; ++k) c[k] = Sat(s.col[k], 0xFFFF);
    u32* xyz = vu_.W(at + 2);
    xyz[0] = Sat((s.x + 2048.0f) * 16.0f, 0xFFFF);
    xyz[1] = Sat((s.y + 2048.0f) * 16.0f, 0xFFFF);
    xyz[2] = Sat(s.z, 0xFFFFFF) << 4;
    xyz[3] = Sat(s.fog, 255) << 4 | (adc ? 0x8000u : 0u);
  }

  // The next output area for a sub-strip or polygon, alternating between the two.
  u32 SubArea() {
    const u32 at = top_ + kSubOut[vu_.vi[kViSub] & 1];
    vu_.vi[kViSub] ^= 1;
    return at;
  }

  void KickSubStrip(u32 first, u32 count) {
    const u32 at = SubArea();
    WriteTag(at, count, false);
    for (u32 k = 0; k < count; ++k) {
      for (u32 j = 0; j < 3; ++j) vu_.Qw(at + 1 + 3 * k + j) = vu_.Qw(top_ + kOutPacket + 1 + 3 * (first + k) + j);
    }
    vu_.Xgkick(at);
  }

  bool Bad(u32 i) const { return behind_v_[i] || (row_.xy && out_[i]); }

  // Runs of good triangles as sub-strips; every other triangle through the clipper.
  void Clip(u32 num) {
    s32 open = -1;  // first vertex of the open sub-strip
    auto close = [&](u32 end) {  // end: one past its last vertex
      if (open >= 0) KickSubStrip(static_cast<u32>(open), end - static_cast<u32>(open));
      open = -1;
    };
    for (u32 i = 0; i + 2 < num; ++i) {
      if (!Bad(i) && !Bad(i + 1) && !Bad(i + 2)) {
        if (open < 0) open = static_cast<s32>(i);
        continue;
      }
      close(i + 2);
      if (row_.xy) {
        ClipPolygon(i);
      } else if (vu_.W(kVuControl)[0] != 0) {
        NearClip(i);
      }
    }
    close(num);
  }

  // Near clip of triangle (i, i+1, i+2): edges 2-0, 0-1, 1-2; D exactly 1 counts as behind.
  void NearClip(u32 i) {
    const u32 idx[3] = {i, i + 1, i + 2};
    Screen poly[4];
    u32 n = 0;
    for (u32 e = 0; e < 3; ++e) {
      const Vert& a = vert_[idx[(e + 2) % 3]];
      const Vert& b = vert_[idx[e]];
      const bool ain = a.D > 1.0f, bin = b.D > 1.0f;
      if (ain != bin) poly[n++] = Project(NearPoint(a, b));
      if (bin) poly[n++] = scr_[idx[e]];
    }
    if (n < 3) return;
    const u32 order[4] = {0, 1, 3, 2};
    const u32 at = SubArea();
    WriteTag(at, n, false);
    bool outs[4];
    for (u32 k = 0; k < n; ++k) {
      const Screen& s = poly[n == 4 ? order[k] : k];
      const f32 band = Env(0x3F2)[3];
      outs[k] = !(std::fabs(s.x) <= band && std::fabs(s.y) <= band);
      const bool adc = k >= 2 && (outs[k] || outs[k - 1] || outs[k - 2]);
      WriteVertex(at + 1 + 3 * k, s, adc);
    }
    vu_.Xgkick(at);
  }

  // The point at D = 1 on the edge from a to b.
  static Vert NearPoint(const Vert& a, const Vert& b) {
    Vert v = Lerp(a, b, (1.0f - a.D) / (b.D - a.D));
    v.D = 1.0f;
    return v;
  }

  // Polygon clip of triangle (i, i+1, i+2) against D = 1, then x = -band, +band, y = -band,
  // +band, each only when a vertex lies beyond it; kicked as a fan.
  void ClipPolygon(u32 i) {
    constexpr u32 kMax = 9;
    Screen poly[kMax];
    u32 n = 0;
    const u32 idx[3] = {i, i + 1, i + 2};
    if (behind_v_[i] || behind_v_[i + 1] || behind_v_[i + 2]) {
      for (u32 e = 0; e < 3; ++e) {
        const Vert& a = vert_[idx[e]];
        const Vert& b = vert_[idx[(e + 1) % 3]];
        const bool ain = a.D > 1.0f, bin = b.D > 1.0f;
        if (ain) poly[n++] = scr_[idx[e]];
        if (ain != bin) poly[n++] = Project(NearPoint(a, b));
      }
    } else {
      for (u32 e = 0; e < 3; ++e) poly[n++] = scr_[idx[e]];
    }
    const f32 band = Env(0x3F2)[3];
    struct Plane {
      bool y;
      f32 sign;
    };
    constexpr Plane kPlanes[4] = {{false, -1}, {false, 1}, {true, -1}, {true, 1}};
    for (const Plane& pl : kPlanes) {
      // Signed distance inside the plane: band - sign·coordinate (>= 0 inside).
      auto in = [&](const Screen& s) { return band - pl.sign * (pl.y ? s.y : s.x); };
      bool any = false;
      for (u32 k = 0; k < n; ++k) any = any || in(poly[k]) < 0.0f;
      if (!any) continue;
      Screen next[kMax];
      u32 m = 0;
      for (u32 k = 0; k < n && m + 2 <= kMax; ++k) {
        const Screen& a = poly[k];
        const Screen& b = poly[(k + 1) % n];
        const f32 da = in(a), db = in(b);
        if (da >= 0.0f) next[m++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) next[m++] = Lerp(a, b, da / (da - db));
      }
      std::copy(next, next + m, poly);
      n = m;
    }
    if (n < 3) return;
    n = std::min<u32>(n, 8);
    const u32 at = SubArea();
    WriteTag(at, n, true);
    for (u32 k = 0; k < n; ++k) WriteVertex(at + 1 + 3 * k, poly[k], false);
    vu_.Xgkick(at);
  }

  const ProgramRow& row_;
  vu::Vu& vu_;
  u32 top_ = 0;
  bool envmap_ = false;
  u32 light_ = kNoLight;
  u32 behind_ = 0, outside_ = 0;
  Vert vert_[kMaxPiece];
  Screen scr_[kMaxPiece];
  bool out_[kMaxPiece] = {};
  bool behind_v_[kMaxPiece] = {};
};

u32 Run(const ProgramRow& row, vu::Vu& vu, u32 pc) {
  Engine e(row, vu);
  if (pc == kEntry) {
    e.Context();
    return kDispatch;
  }
  const u32 routine = pc == kDispatch ? e.Routine() : pc;
  e.Piece(routine);
  return routine;
}

template <u32 I>
u32 RunRow(vu::Vu& vu, u32 pc) {
  return Run(kRows[I], vu, pc);
}
constexpr vu::NativeProgram kRunners[kRowCount] = {&RunRow<0>, &RunRow<1>, &RunRow<2>, &RunRow<3>};

int g_ids[kRowCount] = {};

// The packets are built before anything can call them into a store buffer.
struct PacketBuilder {
  std::vector<u32> code[kRowCount];
  PacketBuilder() {
    for (u32 i = 0; i < kRowCount; ++i) BuildPacket(i, code[i]);
  }
};
PacketBuilder& Packets() {
  static PacketBuilder b;
  return b;
}
[[maybe_unused]] const PacketBuilder& g_built = Packets();

}  // namespace

void qvDirectRegisterVuPrograms() {
  const PacketBuilder& b = Packets();
  for (u32 i = 0; i < kRowCount; ++i) {
    if (g_ids[i] > 0) vu::UnregisterProgram(g_ids[i]);
    const u32 bytes = 8 * kRows[i].instructions;
    g_ids[i] = vu::RegisterProgram(
        {kRows[i].name, 1, 0, nullptr, bytes, vu::ImageKey(b.code[i].data(), bytes), kRunners[i]});
  }
}
