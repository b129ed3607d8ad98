// The primitive and particle VU1 programs, native on the VU1 runtime: one engine reads the typed
// blocks of the packets unpacked into its input buffers (registers, contexts, matrices, texture
// set-ups, vertex records), keeps its drawing state in VU1 memory 56..79 and sends GIF packets
// from an output area with XGKICK. The primitive program draws block type 8 as 3D and type 9 as
// 2D triangle strips; the particle program turns each type-8 record into a four-vertex strip.
// 3D triangles that reach nearer than the near plane are clipped as the model programs clip
// theirs, and what is left is sent as a piece of strip of its own.
#include <algorithm>
#include <cmath>

#include "gravenor/gv_packet.h"
#include "gravenor/gv_prim.h"
#include "gravenor/gv_system.h"
#include "gs/gs_regs.h"
#include "gv_clip.h"
#include "vu/vu.h"

namespace {

// Program addresses: the start (MSCAL 0) and the places a run stops at, by what comes next.
enum : u32 {
  kEntry = 0,
  kResumeHeader = 1,   // a block header
  kResumeVertex3D = 2,  // more records of a type-8 block
  kResumeVertex2D = 3,  // more records of a type-9 block
};

// VU1 memory of the programs.
constexpr u32 kParameter = 32;   // GvSystemParameter
constexpr u32 kStateModes = 56;  // PRMODE, filter, alpha mode, texture mode
constexpr u32 kStateDraw = 57;   // current matrix offset, strip open, K (signed), K set
constexpr u32 kStateTexture = 58;  // the last texture block, 11 quadwords
constexpr u32 kStateHistory = 69;  // the 3D strip's last two vertices in view space, 2 quadwords each
constexpr u32 kStateStrip = 73;    // 3D strip: vertices so far, how many of the last two the GS holds
constexpr u32 kMatrices = 960;
constexpr u32 kOutput = 128;     // GIF packets, up to the model programs' lighting cache
constexpr u32 kOutputVertices = 100;  // vertices per GIF packet (3 quadwords each)

constexpr u32 kPrmodeGouraud = 0x8, kPrmodeTexture = 0x10, kPrmodeFog = 0x20, kPrmodeAlpha = 0x40;
constexpr u64 kGifAd = 0xE;

const GvSystemParameter& Par(vu::Vu& vu) { return *reinterpret_cast<const GvSystemParameter*>(vu.W(kParameter)); }

u64 Lo(vu::Vu& vu, u32 a) { return vu.Qw(a).lo; }
u32 BitsOf(f32 f) { return __builtin_bit_cast(u32, f); }

// An integer in [0, hi] from a float that may be far outside it.
u32 ClampU(f32 v, u32 hi) { return GvSaturate(v, hi); }

// GIF register writes of one block, sent as one PACKED A+D packet.
class RegisterOut {
 public:
  explicit RegisterOut(vu::Vu& vu) : vu_(vu) {}
  ~RegisterOut() { Flush(); }
  void Put(u64 reg, u64 value) {
    if (n_ == kOutputVertices * 3) Flush();
    vu_.Qw(kOutput + 1 + n_) = u128{value, reg};
    ++n_;
  }
  void Flush() {
    if (n_ == 0) return;
    vu_.Qw(kOutput) = u128{n_ | u64{1} << 15 | u64{1} << 60, kGifAd};
    vu_.Xgkick(kOutput);
    n_ = 0;
  }

 private:
  vu::Vu& vu_;
  u32 n_ = 0;
};

// Vertices of a strip under the strip GIF tag template; a packet that starts a strip writes PRIM.
class VertexOut {
 public:
  explicit VertexOut(vu::Vu& vu) : vu_(vu) {}
  ~VertexOut() { Flush(); }
  void Put(f32 s, f32 t, f32 q, const u32 rgba[4], u32 x, u32 y, u32 z, u32 f, bool adc) {
    if (n_ == kOutputVertices) Flush();
    if (n_ == 0) starts_strip_ = !StripOpen();
    const u32 at = kOutput + 1 + n_ * 3;
    vu_.Qw(at) = u128{u64{BitsOf(s)} | u64{BitsOf(t)} << 32, u64{BitsOf(q)}};
    vu_.Qw(at + 1) = u128{u64{rgba[0]} | u64{rgba[1]} << 32, u64{rgba[2]} | u64{rgba[3]} << 32};
    vu_.Qw(at + 2) = u128{u64{x} | u64{y} << 32, u64{z} << 4 | u64{f} << 36 | (adc ? u64{1} << 47 : 0)};
    ++n_;
    StripOpen() = 1;
  }
  // The next vertex starts a new GIF primitive.
  void EndStrip() {
    Flush();
    StripOpen() = 0;
  }
  void Flush() {
    if (n_ == 0) return;
    u128 tag = vu_.Qw(GV_VU_ROW_GIFTAG_STRIP);
    tag.lo = (tag.lo & ~u64{0xFFFF}) | n_ | u64{1} << 15;
    if (!starts_strip_) tag.lo &= ~(u64{1} << 46);  // PRE off: the strip goes on
    vu_.Qw(kOutput) = tag;
    vu_.Xgkick(kOutput);
    n_ = 0;
  }

 private:
  u32& StripOpen() { return vu_.W(kStateDraw)[1]; }
  vu::Vu& vu_;
  u32 n_ = 0;
  bool starts_strip_ = true;
};

u32* Modes(vu::Vu& vu) { return vu.W(kStateModes); }

void SendPrmode(vu::Vu& vu, RegisterOut& out) { out.Put(gs::PRMODE, Modes(vu)[0]); }

void SetPrmodeBit(vu::Vu& vu, RegisterOut& out, u32 bit, bool on) {
  Modes(vu)[0] = on ? Modes(vu)[0] | bit : Modes(vu)[0] & ~bit;
  SendPrmode(vu, out);
}

// TEX1 of the remembered filter, with the K of id 18 when one was given.
void SendTex1(vu::Vu& vu, RegisterOut& out) {
  u64 tex1 = Lo(vu, kStateTexture + GV_TEXTURE_TEX1_FILTER0 + (Modes(vu)[1] & 3));
  const u32* draw = vu.W(kStateDraw);
  if (draw[3]) tex1 = (tex1 & ~(u64{0xFFF} << 32)) | u64{draw[2] & 0xFFF} << 32;
  out.Put(gs::TEX1_1, tex1);
}

void SendTest(vu::Vu& vu, RegisterOut& out) {
  const bool punch = Modes(vu)[2] >= 2;
  out.Put(gs::TEST_1, Lo(vu, kStateTexture + (punch ? GV_TEXTURE_TEST_ALPHA : GV_TEXTURE_TEST_DEPTH)));
}

// Context commands the primitive programs accept: 0-5, 8, 9 and 18; others are ignored.
void Context(vu::Vu& vu, RegisterOut& out, u32 id, u32 arg) {
  const u32* q = vu.W(arg);
  switch (id) {
    case 1: vu.W(kStateDraw)[0] = q[0]; break;
    case 2: SetPrmodeBit(vu, out, kPrmodeTexture, q[0] != 0); Modes(vu)[3] = q[0]; break;
    case 3: out.Put(gs::ALPHA_1, Lo(vu, arg)); break;
    case 4:
      out.Put(gs::CLAMP_1, Lo(vu, arg));
      out.Put(gs::TEXFLUSH, 0);
      break;
    case 5: Modes(vu)[1] = q[0] & 3; SendTex1(vu, out); break;
    case 8: SetPrmodeBit(vu, out, kPrmodeFog, q[0] != 0); break;
    case 9:
      Modes(vu)[2] = q[0];
      SetPrmodeBit(vu, out, kPrmodeAlpha, q[0] != 0);
      SendTest(vu, out);
      break;
    case 18: {
      const s32 k = static_cast<s32>(q[0]);
      u32* draw = vu.W(kStateDraw);
      draw[2] = k >= 0 ? static_cast<u32>(k) : Par(vu).mipmap_k;
      draw[3] = 1;
      SendTex1(vu, out);
      break;
    }
    default: break;
  }
}

// Runs a context command with an immediate argument (kept in a scratch quadword).
void ContextValue(vu::Vu& vu, RegisterOut& out, u32 id, u32 value) {
  constexpr u32 kScratch = 79;
  vu.Qw(kScratch) = u128{value, 0};
  Context(vu, out, id, kScratch);
}

struct Projected {
  f32 x, y, z, q;
};

// Transformed position, Q, screen position, depth and fog of a vertex (2D: by the 2D screen).
struct Screen {
  u32 x, y, z, f;
  f32 q;
  bool behind;
};

Projected Transform(vu::Vu& vu, const f32* p) {
  const f32* m = vu.F(kMatrices + vu.W(kStateDraw)[0]);
  auto row = [&](int c) { return p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c]; };
  Projected r{row(0), row(1), row(2), 0.0f};
  r.q = -1.0f / r.z;
  return r;
}

u32 Fog(const GvSystemParameter& par, const Projected& t) {
  const f32 d = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
  const f32 f = std::clamp(par.fog_a + par.fog_b / d, par.fog_min, par.fog_max);
  return ClampU(f, 255);
}

Screen ToScreen(const GvSystemParameter& par, const Projected& t, f32 sx, f32 sy) {
  Screen s;
  s.x = ClampU(sx * 16.0f, 0xFFFF);
  s.y = ClampU(sy * 16.0f, 0xFFFF);
  s.z = ClampU(par.zofs + par.zmul * t.q, 0xFFFFFF);
  s.f = Fog(par, t);
  s.q = t.q;
  s.behind = !(t.z < 0.0f);
  return s;
}

// Colour integers over 4096 scaled to 255 (RGB without texture) or 128 (with texture; alpha).
void Colour(vu::Vu& vu, u32 addr, u32 out[4]) {
  const u32* c = vu.W(addr);
  const f32 rgb_scale = Modes(vu)[3] ? 128.0f : 255.0f;
  const f32 unit = vu.F(GV_VU_ROW_NUMBERS)[3];  // 1/4096
  for (int i = 0; i < 3; ++i) out[i] = ClampU(static_cast<f32>(c[i]) * unit * rgb_scale, 255);
  out[3] = ClampU(static_cast<f32>(c[3]) * unit * 128.0f, 255);
}

// One 2D triangle-strip vertex record (3 quadwords).
void TriangleVertex2D(vu::Vu& vu, VertexOut& out, u32 at) {
  const GvSystemParameter& par = Par(vu);
  const Projected t = Transform(vu, vu.F(at));
  const f32 sx = par.prim_center_x + par.asp2d_x * (par.ofs2d_x + t.x);
  const f32 sy = par.prim_center_y + par.asp2d_y * (par.ofs2d_y + t.y);
  const Screen s = ToScreen(par, t, sx, sy);
  u32 rgba[4];
  Colour(vu, at + 2, rgba);
  const f32* uv = vu.F(at + 1);
  const bool adc = (vu.W(at)[3] & GVP_VERTEX_NO_KICK) != 0 || s.behind;
  out.Put(uv[0] * s.q, uv[1] * s.q, s.q, rgba, s.x, s.y, s.z, s.f, adc);
}

// A 3D vertex record (3 quadwords) in view space.
GvClipVertex ViewVertex(vu::Vu& vu, u32 at) {
  const Projected t = Transform(vu, vu.F(at));
  u32 rgba[4];
  Colour(vu, at + 2, rgba);
  const f32* uv = vu.F(at + 1);
  GvClipVertex v{};
  v.x = t.x, v.y = t.y, v.z = t.z, v.u = uv[0], v.v = uv[1];
  v.rgba = rgba[0] | rgba[1] << 8 | rgba[2] << 16 | rgba[3] << 24;
  return v;
}

// Projects a view-space vertex in front of the near plane and sends it.
void Send3D(vu::Vu& vu, VertexOut& out, const GvClipVertex& v, bool adc) {
  const GvSystemParameter& par = Par(vu);
  const Projected t{v.x, v.y, v.z, -1.0f / v.z};
  const Screen s = ToScreen(par, t, par.prim_center_x + par.dPasp_x * t.x * t.q, par.prim_center_y + par.dPasp_y * t.y * t.q);
  const u32 rgba[4] = {v.rgba & 0xFF, (v.rgba >> 8) & 0xFF, (v.rgba >> 16) & 0xFF, v.rgba >> 24};
  out.Put(v.u * s.q, v.v * s.q, s.q, rgba, s.x, s.y, s.z, s.f, adc);
}

void ResetStrip3D(vu::Vu& vu) {
  u32* st = vu.W(kStateStrip);
  st[0] = st[1] = 0;
}

// One 3D triangle-strip vertex record. The strip's last two vertices are kept in view space: a
// triangle with a vertex nearer than the near plane is clipped, and the polygon left goes out as
// a piece of strip behind two vertices that draw nothing; the strip then goes on after its own
// last two vertices are sent again. A vertex nearer than the near plane is never sent itself.
void TriangleVertex3D(vu::Vu& vu, VertexOut& out, u32 at) {
  const GvSystemParameter& par = Par(vu);
  auto* hist = reinterpret_cast<GvClipVertex*>(&vu.Qw(kStateHistory));
  u32* st = vu.W(kStateStrip);  // [0] vertices of the strip so far, [1] of hist, how many end the GS's queue
  const GvClipVertex v = ViewVertex(vu, at);
  const bool kick = (vu.W(at)[3] & GVP_VERTEX_NO_KICK) == 0 && st[0] >= 2;
  const bool near = GvClipTooNear(par, v);
  if (kick && (near || GvClipTooNear(par, hist[0]) || GvClipTooNear(par, hist[1]))) {
    GvClipVertex poly[GV_CLIP_MAX_VERTICES];
    const u32 n = GvClipTriangle(par, hist[0], hist[1], v, poly);
    // Strip order of a convex polygon: 0, 1, n-1, 2, n-2, ...
    for (u32 k = 0, lo = 1, hi = n - 1; n >= 3 && k < n; ++k) {
      const u32 i = k == 0 ? 0 : (k & 1) ? lo++ : hi--;
      Send3D(vu, out, poly[i], k < 2);
    }
    st[1] = 0;
  } else if (kick) {
    if (st[1] < 2) {
      Send3D(vu, out, hist[0], true);
      Send3D(vu, out, hist[1], true);
    }
    Send3D(vu, out, v, false);
    st[1] = 2;
  } else if (near) {
    st[1] = 0;
  } else {
    Send3D(vu, out, v, true);
    st[1] = st[1] >= 1 ? 2 : 1;
  }
  hist[0] = hist[1];
  hist[1] = v;
  st[0] += 1;
}

// One particle record (4 quadwords): a strip of four vertices around the projected centre.
void ParticleVertex(vu::Vu& vu, VertexOut& out, u32 at) {
  const GvSystemParameter& par = Par(vu);
  const Projected t = Transform(vu, vu.F(at));
  const f32* size = vu.F(at + 1);  // w, h, cos rz, sin rz
  const f32* tex = vu.F(at + 3);   // u0, v0, u1, v1
  const f32 w = size[0], h = size[1], c = size[2], s = size[3];
  const f32 cx = par.prim_center_x + par.dPasp_x * t.x * t.q;
  const f32 cy = par.prim_center_y + par.dPasp_y * t.y * t.q;
  const f32 scale_x = par.dPasp_x * t.q, scale_y = par.dPasp_y * t.q;
  const f32 r = std::max(std::fabs(par.dPasp_x), std::fabs(par.dPasp_y)) * (w + h) * t.q;
  const bool rejected = t.z > par.near_z || t.z < par.far_z || r > par.guardband_size ||
                        std::fabs(cx - par.prim_center_x) > par.guardband_size - r ||
                        std::fabs(cy - par.prim_center_y) > par.guardband_size - r;
  // a = R(rz) (w, -h), b = R(rz) (w, h).
  const f32 ax = c * w + s * h, ay = s * w - c * h;
  const f32 bx = c * w - s * h, by = s * w + c * h;
  struct Corner {
    f32 sign_a, sign_b, u, v;
  };
  const Corner corners[4] = {{-1, 0, tex[0], tex[1]}, {0, -1, tex[0], tex[3]}, {0, 1, tex[2], tex[1]}, {1, 0, tex[2], tex[3]}};
  u32 rgba[4];
  Colour(vu, at + 2, rgba);
  int k = 0;
  for (const Corner& q : corners) {
    const f32 x = cx + (q.sign_a * ax + q.sign_b * bx) * scale_x;
    const f32 y = cy + (q.sign_a * ay + q.sign_b * by) * scale_y;
    const Screen sc = ToScreen(par, t, x, y);
    out.Put(q.u * t.q, q.v * t.q, t.q, rgba, sc.x, sc.y, sc.z, sc.f, rejected || k < 2);
    ++k;
  }
  out.EndStrip();
}

// The start: Gouraud base, PRMODECONT 0, the texture and fog modes of the parameter block.
void Start(vu::Vu& vu) {
  RegisterOut out(vu);
  Modes(vu)[0] = kPrmodeGouraud;
  Modes(vu)[1] = Par(vu).mode_sampling_prim & 3;
  Modes(vu)[2] = 0;
  u32* draw = vu.W(kStateDraw);
  draw[0] = draw[1] = draw[2] = draw[3] = 0;
  ResetStrip3D(vu);
  out.Put(gs::PRMODECONT, 0);
  ContextValue(vu, out, GVP_CONTEXT_TYPE_TEXTURE_MODE, Par(vu).mode_texture_prim);
  ContextValue(vu, out, GVP_CONTEXT_TYPE_FOG_MODE, Par(vu).fge);
}

// The texture block: kept whole; its registers sent, then the alpha and filter modes applied.
void Texture(vu::Vu& vu, u32 at) {
  for (u32 i = 0; i < GV_TEXTURE_QWORDS; ++i) vu.Qw(kStateTexture + i) = vu.Qw(at + i);
  RegisterOut out(vu);
  SendTex1(vu, out);
  out.Put(gs::TEX0_1, Lo(vu, kStateTexture + GV_TEXTURE_TEX0_MODULATE));
  SendTest(vu, out);
  out.Put(gs::MIPTBP1_1, Lo(vu, kStateTexture + GV_TEXTURE_MIPTBP1));
  out.Put(gs::MIPTBP2_1, Lo(vu, kStateTexture + GV_TEXTURE_MIPTBP2));
  ContextValue(vu, out, GVP_CONTEXT_TYPE_ALPHA_MODE, Par(vu).mode_alpha_prim);
  ContextValue(vu, out, GVP_CONTEXT_TYPE_FILTER_MODE, Par(vu).mode_sampling_prim);
}

// Reads vertex records from `at` to the event that ends them; returns where the run goes on
// (kResumeHeader with *next set, or a resume address when the packet ends).
u32 Vertices(vu::Vu& vu, u32& at, u32 type, bool particles, bool* stop) {
  VertexOut out(vu);
  // Records never run past one input buffer; a list without its closing event stops there.
  for (const u32 end = at + GV_VU_INPUT_QWORDS; at < end;) {
    const u32 w = vu.W(at)[3];
    if (particles) {
      ParticleVertex(vu, out, at);
      at += 4;
    } else {
      if (type == GVP_BLOCK_2D) TriangleVertex2D(vu, out, at);
      else TriangleVertex3D(vu, out, at);
      at += 3;
    }
    if (!(w & GV_EVENT)) continue;
    if (w & GV_EVENT_END_STRIP) {
      out.EndStrip();
      ResetStrip3D(vu);
    }
    if (w & GV_EVENT_END_PACKET) {
      *stop = true;
      if (w & GV_EVENT_END_BLOCK) return kResumeHeader;
      return type == GVP_BLOCK_2D ? kResumeVertex2D : kResumeVertex3D;
    }
    if (w & GV_EVENT_END_BLOCK) return kResumeHeader;
  }
  *stop = true;
  return kResumeHeader;
}

// Dispatches blocks from `at` until a packet ends.
u32 Run(vu::Vu& vu, u32 at, bool particles) {
  for (const u32 end = at + GV_VU_INPUT_QWORDS; at < end;) {
    const u32 w = vu.W(at)[3];
    const u32 type = w & GV_BLOCK_TYPE_MASK;
    switch (type) {
      case GV_BLOCK_END: return kResumeHeader;
      case GV_BLOCK_REGISTER: {
        RegisterOut out(vu);
        const u32 n = vu.W(at)[0];
        for (u32 i = 1; i <= n; ++i) out.Put(vu.Qw(at + i).hi & 0xFF, vu.Qw(at + i).lo);
        at += n + 1;
        break;
      }
      case GV_BLOCK_CONTEXT: {
        RegisterOut out(vu);
        const u32* ids = vu.W(at);
        for (u32 slot = 0; slot < 3 && ids[slot] != 0; ++slot) Context(vu, out, ids[slot], at + 1 + slot);
        at += 4;
        break;
      }
      case GV_BLOCK_MATRIX: {
        const u32 n = std::min<u32>(vu.W(at)[0], 4);
        for (u32 k = 0; k < n; ++k) {
          for (u32 r = 0; r < 4; ++r) vu.Qw(kMatrices + vu.W(at + 1)[k] + r) = vu.Qw(at + 2 + 4 * k + r);
        }
        at += 2 + 4 * n;
        break;
      }
      case GV_BLOCK_TEXTURE:
        Texture(vu, at);
        at += GV_TEXTURE_QWORDS;
        break;
      case GVP_BLOCK_3D:
      case GVP_BLOCK_2D: {
        bool stop = false;
        const u32 next = Vertices(vu, at, type, particles, &stop);
        if (stop) return next;
        continue;
      }
      default: return kResumeHeader;  // not a block of these programs: wait for the next packet
    }
    if ((w & GV_EVENT) && (w & GV_EVENT_END_PACKET)) return kResumeHeader;
  }
  return kResumeHeader;
}

u32 Program(vu::Vu& vu, u32 pc, bool particles) {
  switch (pc) {
    case kEntry: Start(vu); return kResumeHeader;
    case kResumeVertex3D:
    case kResumeVertex2D: {
      u32 at = vu.Top();
      bool stop = false;
      const u32 next = Vertices(vu, at, pc == kResumeVertex2D ? GVP_BLOCK_2D : GVP_BLOCK_3D, particles, &stop);
      return stop ? next : Run(vu, at, particles);
    }
    default: return Run(vu, vu.Top(), particles);
  }
}

u32 PrimitiveProgram(vu::Vu& vu, u32 pc) { return Program(vu, pc, false); }
u32 ParticleProgram(vu::Vu& vu, u32 pc) { return Program(vu, pc, true); }

int g_program_ids[2] = {-1, -1};

}  // namespace

void _gvpInitVuPrograms() {
  for (int& id : g_program_ids) {
    if (id > 0) vu::UnregisterProgram(id);
  }
  g_program_ids[0] = vu::RegisterProgram({"gravenor primitive", 1, 0, _gvpDrawPrimitiveEnter.code,
                                          sizeof _gvpDrawPrimitiveEnter.code, 0, PrimitiveProgram});
  g_program_ids[1] = vu::RegisterProgram({"gravenor particle", 1, 0, _gvptDrawParticleEnter.code,
                                          sizeof _gvptDrawParticleEnter.code, 0, ParticleProgram});
}
