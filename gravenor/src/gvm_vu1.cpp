// The model programs on VU1: one engine that reads the typed blocks of the model packets from the
// input buffers, keeps the drawing state of the model context commands, transforms, skins and
// lights the vertex records, culls, clips and sends ST/RGBAQ/XYZF2 GIF packets down PATH1. Each
// of the model programs is a row of the table below: its vertex format, whether it clips, and
// the plug-in whose colour and record rules it follows. The collision program and the two
// shadow-volume programs are rows too: they read format-3 records (position, colour, texture)
// untextured and unlit, the collision program from the packet at ITOP (absolute unpacks, no
// double buffer), the volume programs in the colour of the set-up packet's RGBAQ.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "gravenor/gv_light.h"
#include "gravenor/gv_packet.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_vucode.h"
#include "gs/gs_regs.h"
#include "gv_clip.h"
#include "vu/vu.h"

namespace {

// kCollision and kVolume draw as plug-in 10 does, with the texture off.
enum class Plugin : u8 { kDefault, k10, k11, kCollision, kVolume };

struct ProgramRow {
  const GvVuProgramBlock* block;
  const char* name;
  u32 format;  // 1 VNPCT, 2 VNPT, 3 VPCT, 4 VPT
  bool clip;
  Plugin plugin;
};

constexpr ProgramRow kRows[] = {
    {&_gvmDraw_VNPCT_N_Enter, "gravenor model VNPCT N", 1, false, Plugin::kDefault},
    {&_gvmDraw_VNPT_N_Enter, "gravenor model VNPT N", 2, false, Plugin::kDefault},
    {&_gvmDraw_VPCT_N_Enter, "gravenor model VPCT N", 3, false, Plugin::kDefault},
    {&_gvmDraw_VPT_N_Enter, "gravenor model VPT N", 4, false, Plugin::kDefault},
    {&_gvmDraw_VNPCT_C_Enter, "gravenor model VNPCT C", 1, true, Plugin::kDefault},
    {&_gvmDraw_VNPT_C_Enter, "gravenor model VNPT C", 2, true, Plugin::kDefault},
    {&_gvmDraw_VPCT_C_Enter, "gravenor model VPCT C", 3, true, Plugin::kDefault},
    {&_gvmDraw_VPT_C_Enter, "gravenor model VPT C", 4, true, Plugin::kDefault},
    {&_gvmDrawEnter_VPCT_N_10, "gravenor model VPCT N 10", 3, false, Plugin::k10},
    {&_gvmDrawEnter_VPCT_C_10, "gravenor model VPCT C 10", 3, true, Plugin::k10},
    {&_gvmDrawEnter_VPCT_N_11, "gravenor model VPCT N 11", 3, false, Plugin::k11},
    {&_gvmDrawEnter_VPCT_C_11, "gravenor model VPCT C 11", 3, true, Plugin::k11},
    {&_gvcDrawEnter, "gravenor collision", 3, false, Plugin::kCollision},
    {&_gvvVolumeVP_N_Enter, "gravenor volume N", 3, false, Plugin::kVolume},
    {&_gvvVolumeVP_C_Enter, "gravenor volume C", 3, true, Plugin::kVolume},
};
constexpr u32 kRowCount = sizeof kRows / sizeof kRows[0];

// Micro addresses: MSCAL 0 enters, every continue resumes at 1.
enum : u32 { kEntry = 0, kResume = 1 };

// The output area between the light block and the strip history, where GIF packets are built;
// the collision program, whose packets land at 128, builds them in the unused input buffers.
constexpr u32 kOut = 128, kOutEnd = GV_VU1_STRIP;
constexpr u32 kDirectOut = GV_VU1_INPUT, kDirectOutEnd = GV_VU1_MATRIX;

// Model context command ids.
enum : u32 {
  kCtxMatrix = 1, kCtxTexture, kCtxAlpha, kCtxClamp, kCtxFilter, kCtxEnvRect, kCtxCulling, kCtxFog,
  kCtxBlend, kCtxLight, kCtxSpecular, kCtxAmbient, kCtxEmission, kCtxDiffuse, kCtxSpecularColor,
  kCtxUvScroll, kCtxDiffuseMul, kCtxMipmapK, kCtxCount,
};
enum : u32 { kMatAmbient, kMatEmission, kMatDiffuse, kMatSpecular };
constexpr u64 kPrmodeTme = 0x10, kPrmodeFge = 0x20, kPrmodeAbe = 0x40;

// The drawing state of the context commands, at VU1 quadwords 56..79.
struct alignas(16) DrawState {
  u64 tex0[3];    // MODULATE, HIGHLIGHT, HIGHLIGHT2 of the last texture block
  u64 tex1[4];    // filters 0..3
  u64 test[2];    // depth test only, with the alpha test
  u64 miptbp[2];
  u64 prmode;
  GvColor material[4];  // ambient, emission, diffuse, specular
  GvColor diffuse_mul;
  f32 env_rect[4];      // left, top, right, bottom
  u32 matrix;           // quadword offset of the current matrix slot
  u32 tex_mode;
  u32 culling;
  u32 alpha_mode;
  u32 unlit;
  u32 specular;         // on
  u32 specular_bits;
  f32 specular_cutoff;
  u32 uv_scroll;
  f32 scroll_u, scroll_v;
  u32 filter;
  s32 k;                // TEX1 K in use; negative: as the texture block carries it
  u32 strip_count;      // vertices of the current strip so far
  u32 volume_rgba;      // the volume programs' colour: the last RGBAQ register of the packets
};
static_assert(sizeof(DrawState) <= (GV_VU1_STATE_END - GV_VU1_STATE) * 16);

using Vtx = GvClipVertex;
static_assert(sizeof(Vtx) * 2 <= (GV_VU1_STRIP_END - GV_VU1_STRIP) * 16);

struct Vec4 {
  f32 v[4];
};

f32 Dot3(const f32* a, const f32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
f32 Len3(const f32* a) { return std::sqrt(Dot3(a, a)); }

u32 Sat(f32 f, u32 max) { return GvSaturate(f, max); }

u32 Bits(f32 f) { return __builtin_bit_cast(u32, f); }

// GIF packets built in the output area and kicked on PATH1: A+D register runs and vertex runs
// under the constant block's tag templates.
class Output {
 public:
  enum Kind { kNone, kAd, kStrip, kTriangles };
  Output(vu::Vu& vu, u32 base, u32 end) : vu_(vu), base_(base), end_(end), at_(base), tag_(base) {}
  Kind kind() const { return kind_; }
  bool Fits(u32 n) const { return at_ + n <= end_; }

  void Register(u64 value, u64 address) {
    if (kind_ != kAd || !Fits(1)) Open(kAd, 1);
    Put(GvVuMem::Pair(value, address & 0xFF));
  }
  // Opens a vertex run of the given kind with room for `vertices`, after flushing when needed.
  void Open(Kind kind, u32 vertices) {
    const u32 need = 1 + (kind == kAd ? vertices : 3 * vertices);
    if (!Fits(need)) Flush();
    GvVuMem tag{};
    if (kind == kAd) {
      tag = GvVuMem::Pair(u64{1} << 60, 0xE);  // NREG 1, A+D
    } else {
      tag = *reinterpret_cast<const GvVuMem*>(
          &vu_.Qw(kind == kStrip ? GV_VU_ROW_GIFTAG_STRIP : GV_VU_ROW_GIFTAG_TRIANGLE));
    }
    tag_ = at_;
    *reinterpret_cast<GvVuMem*>(&vu_.Qw(at_++)) = tag;
    kind_ = kind;
  }
  void Close() { kind_ = kNone; }
  // One vertex: ST (with Q), RGBAQ, XYZF2.
  void Vertex(const GvSystemParameter& p, const Vtx& v, bool adc) {
    f32 q = -1.0f / v.z;
    if (!(q > 0.0f) || !std::isfinite(q)) q = 0.0f;  // behind the eye: only clipping programs see it right
    const f32 pos[3] = {v.x, v.y, v.z};
    const f32 d = Len3(pos);
    f32 fog = p.fog_a + p.fog_b / d;
    if (!(fog >= p.fog_min)) fog = p.fog_min;
    if (fog > p.fog_max) fog = p.fog_max;
    const u32 x = Sat((p.prim_center_x + p.dPasp_x * v.x * q) * 16.0f, 0xFFFF);
    const u32 y = Sat((p.prim_center_y + p.dPasp_y * v.y * q) * 16.0f, 0xFFFF);
    const u32 z = Sat(p.zofs + p.zmul * q, 0xFFFFFF);
    Put(GvVuMem::Words(Bits(v.u * q), Bits(v.v * q), Bits(q), 0));
    Put(GvVuMem::Words(v.rgba & 0xFF, (v.rgba >> 8) & 0xFF, (v.rgba >> 16) & 0xFF, v.rgba >> 24));
    Put(GvVuMem::Words(x, y, z << 4, Sat(fog, 255) << 4 | (adc ? 0x8000u : 0u)));
  }
  void Flush() {
    if (at_ != base_) {
      u64& lo = *reinterpret_cast<u64*>(&vu_.Qw(tag_));
      lo |= u64{1} << 15;  // EOP
      vu_.Xgkick(base_);
    }
    at_ = base_;
    kind_ = kNone;
  }

 private:
  void Put(const GvVuMem& q) {
    *reinterpret_cast<GvVuMem*>(&vu_.Qw(at_++)) = q;
    u64& lo = *reinterpret_cast<u64*>(&vu_.Qw(tag_));
    const u64 per = kind_ == kAd ? 1 : 3;
    const u64 n = (at_ - tag_ - 1) / per;
    lo = (lo & ~u64{0x7FFF}) | n;
  }
  vu::Vu& vu_;
  u32 base_, end_;
  u32 at_;
  u32 tag_;
  Kind kind_ = kNone;
};

// A vertex record as read from the input buffer.
struct Record {
  f32 normal[3] = {0, 0, 0};
  f32 pos[3] = {0, 0, 0};
  u32 word = 0;
  s32 cache = 0;
  u32 weight[3] = {0, 0, 0};
  f32 color[4] = {1, 1, 1, 1};
  f32 uv[2] = {0, 0};
};

class Engine {
 public:
  Engine(const ProgramRow& row, vu::Vu& vu)
      : row_(row),
        vu_(vu),
        out_(vu, row.plugin == Plugin::kCollision ? kDirectOut : kOut,
             row.plugin == Plugin::kCollision ? kDirectOutEnd : kOutEnd),
        p_(*reinterpret_cast<const GvSystemParameter*>(&vu.Qw(GV_VU1_PARAMETER))),
        lights_(*reinterpret_cast<const GvLightPack*>(&vu.Qw(GV_VU1_LIGHT))),
        s_(*reinterpret_cast<DrawState*>(&vu.Qw(GV_VU1_STATE))),
        hist_(reinterpret_cast<Vtx*>(&vu.Qw(GV_VU1_STRIP))) {}

  // MSCAL: the start sequence.
  void Start() {
    s_ = DrawState{};
    s_.prmode = 0x8;  // IIP
    s_.k = -1;
    for (GvColor& m : s_.material) m = GvColor{1, 1, 1, 1};
    s_.material[kMatAmbient].a = 0;
    s_.material[kMatEmission] = GvColor{0, 0, 0, 0};
    s_.diffuse_mul = GvColor{1, 1, 1, 1};
    out_.Register(0, gs::PRMODECONT);
    Context(kCtxTexture, GvVuMem::Words(p_.tme, 0, 0, 0));
    Context(kCtxFog, GvVuMem::Words(p_.fge, 0, 0, 0));
    Context(kCtxCulling, GvVuMem::Words(p_.culling_mode, 0, 0, 0));
    Context(kCtxUvScroll, GvVuMem::Words(0, 0, 0, 0));
    Context(kCtxLight, GvVuMem::Words(0, 0, 0, 0));
    out_.Register(p_.control_blend_alpha.lo(), gs::ALPHA_1);
    out_.Flush();
  }

  // Continue: the packet unpacked into the current input buffer, block by block, until its end.
  void Packet() {
    const u32 top = row_.plugin == Plugin::kCollision ? vu_.Itop() : vu_.Top();
    const u32 end = top + GV_VU_INPUT_QWORDS;
    u32 at = top;
    while (at < end) {
      const u32 word = vu_.W(at)[3];
      switch (word & GV_BLOCK_TYPE_MASK) {
        case GV_BLOCK_REGISTER: {
          const u32 n = vu_.W(at)[0];
          if (n > end - at - 1) return Done();
          for (u32 i = 0; i < n; ++i) {
            const GvVuMem& q = Q(at + 1 + i);
            if (row_.plugin == Plugin::kVolume && (q.hi() & 0xFF) == gs::RGBAQ) s_.volume_rgba = static_cast<u32>(q.lo());
            out_.Register(q.lo(), q.hi());
          }
          at += 1 + n;
          break;
        }
        case GV_BLOCK_CONTEXT: {
          if (end - at < 4) return Done();
          for (u32 slot = 0; slot < 3; ++slot) {
            const u32 id = vu_.W(at)[slot];
            if (id == 0) break;
            Context(id, Q(at + 1 + slot));
          }
          at += 4;
          break;
        }
        case GV_BLOCK_MATRIX: {
          const u32 n = vu_.W(at)[0];
          if (n == 0 || n > 4 || 2 + 4 * n > end - at) return Done();
          for (u32 i = 0; i < n; ++i) {
            const u32 dst = GV_VU1_MATRIX + Slot(vu_.W(at + 1)[i]);
            for (u32 r = 0; r < 4; ++r) vu_.Qw(dst + r) = vu_.Qw(at + 2 + 4 * i + r);
          }
          at += 2 + 4 * n;
          break;
        }
        case GV_BLOCK_TEXTURE: {
          if (end - at < GV_TEXTURE_QWORDS) return Done();
          Texture(at);
          at += GV_TEXTURE_QWORDS;
          break;
        }
        case GV_BLOCK_VERTEX:
        case GV_BLOCK_VERTEX_WEIGHTED: {
          bool stop = false;
          at = Vertices(at, end, (word & GV_BLOCK_TYPE_MASK) == GV_BLOCK_VERTEX_WEIGHTED, &stop);
          if (stop) return Done();
          continue;  // the record's word decided where the block ends
        }
        default:  // the end block, or a type these programs do not know: the packet ends
          return Done();
      }
      if ((word & GV_EVENT) && (word & GV_EVENT_END_PACKET)) return Done();
    }
    Done();
  }

 private:
  const GvVuMem& Q(u32 addr) { return *reinterpret_cast<const GvVuMem*>(&vu_.Qw(addr)); }
  // Matrix slots are four quadwords apart; an offset is kept on a slot of the 16.
  static u32 Slot(u32 offset) { return offset & 0x3C; }
  bool Forced(u32 bit) const { return (p_.control_flag & bit) != 0; }
  bool Textured() const { return s_.tex_mode != 0; }
  bool Plain() const { return row_.plugin != Plugin::kDefault; }
  bool Untextured() const { return row_.plugin == Plugin::kCollision || row_.plugin == Plugin::kVolume; }

  void Done() { out_.Flush(); }

  u64 Tex1() const {
    u64 t = s_.tex1[s_.filter & 3];
    if (s_.k >= 0) t = (t & ~(u64{0xFFF} << 32)) | u64(static_cast<u32>(s_.k) & 0xFFF) << 32;
    return t;
  }
  void SendPrmode() { out_.Register(s_.prmode, gs::PRMODE); }
  void SendTex0() { out_.Register(s_.tex0[s_.specular ? 1 : 0], gs::TEX0_1); }
  void SendTest() { out_.Register(s_.test[s_.alpha_mode >= 2 ? 1 : 0], gs::TEST_1); }
  void SetPrmode(u64 bit, bool on) {
    s_.prmode = on ? (s_.prmode | bit) : (s_.prmode & ~bit);
    SendPrmode();
  }

  // The material modifier of the parameter block's material_flag.
  GvColor Material(u32 k, GvColor c) const {
    const u32 b = 1u << (4 * k);
    const GvColor* repl = &p_.ambient_replacement;
    const GvColor* coef = &p_.ambient_coefficient;
    const GvColor* ofs = &p_.ambient_offset;
    if (p_.material_flag & b) c = repl[k];
    if (p_.material_flag & (b << 1)) c = GvColor{c.r * coef[k].r, c.g * coef[k].g, c.b * coef[k].b, c.a * coef[k].a};
    if (p_.material_flag & (b << 2)) c = GvColor{c.r + ofs[k].r, c.g + ofs[k].g, c.b + ofs[k].b, c.a + ofs[k].a};
    return c;
  }

  void Context(u32 id, const GvVuMem& arg) {
    const u32 x = arg.w[0];
    const f32* f = reinterpret_cast<const f32*>(arg.w);
    switch (id) {
      case kCtxMatrix: s_.matrix = Slot(x); break;
      case kCtxTexture:
        s_.tex_mode = Forced(GV_CONTROL_TEXTURE) ? p_.control_texture : x;
        if (Untextured()) s_.tex_mode = 0;
        SetPrmode(kPrmodeTme, s_.tex_mode != 0);
        break;
      case kCtxAlpha: out_.Register(Forced(GV_CONTROL_BLEND_ALPHA) ? p_.control_blend_alpha.lo() : arg.lo(), gs::ALPHA_1); break;
      case kCtxClamp:
        out_.Register(arg.lo(), gs::CLAMP_1);
        out_.Register(0, gs::TEXFLUSH);
        break;
      case kCtxFilter:
        s_.filter = (Forced(GV_CONTROL_SAMPLING) ? p_.control_sampling : x) & 3;
        out_.Register(Tex1(), gs::TEX1_1);
        break;
      case kCtxEnvRect: std::memcpy(s_.env_rect, f, sizeof s_.env_rect); break;
      case kCtxCulling: s_.culling = Forced(GV_CONTROL_CULLING) ? p_.control_culling : x; break;
      case kCtxFog: SetPrmode(kPrmodeFge, x != 0); break;
      case kCtxBlend:
        s_.alpha_mode = Forced(GV_CONTROL_BLEND) ? p_.control_blend : x;
        SetPrmode(kPrmodeAbe, s_.alpha_mode != 0);
        SendTest();
        break;
      case kCtxLight: s_.unlit = (Forced(GV_CONTROL_LIGHT) ? p_.control_light : x) != 0; break;
      case kCtxSpecular: {
        const u32 v = Forced(GV_CONTROL_SPECULAR) ? p_.control_specular : x;
        s_.specular = v != 0;
        s_.specular_bits = v & 0xFFFF;
        s_.specular_cutoff = Forced(GV_CONTROL_SPECULAR) ? p_.control_specular_cutoff : f[1];
        SendTex0();
        break;
      }
      case kCtxAmbient: s_.material[kMatAmbient] = Material(kMatAmbient, GvColor{f[0], f[1], f[2], f[3]}); break;
      case kCtxEmission: s_.material[kMatEmission] = Material(kMatEmission, GvColor{f[0], f[1], f[2], 0}); break;
      case kCtxDiffuse: s_.material[kMatDiffuse] = Material(kMatDiffuse, GvColor{f[0], f[1], f[2], f[3]}); break;
      case kCtxSpecularColor: s_.material[kMatSpecular] = Material(kMatSpecular, GvColor{f[0], f[1], f[2], f[3]}); break;
      case kCtxUvScroll:
        s_.uv_scroll = (Forced(GV_CONTROL_UV_SCROLL) ? p_.control_uv_scroll : x) != 0;
        s_.scroll_u = p_.uv_scroll_u;
        s_.scroll_v = p_.uv_scroll_v;
        break;
      case kCtxDiffuseMul: s_.diffuse_mul = GvColor{f[0], f[1], f[2], f[3]}; break;
      case kCtxMipmapK: {
        const s32 k = static_cast<s32>(x);
        s_.k = Forced(GV_CONTROL_MIPMAP) || k < 0 ? static_cast<s32>(p_.mipmap_k & 0xFFF) : (k & 0xFFF);
        out_.Register(Tex1(), gs::TEX1_1);
        break;
      }
      default: break;  // id 0, and ids no model program knows
    }
  }

  void Texture(u32 at) {
    for (u32 i = 0; i < 3; ++i) s_.tex0[i] = Q(at + GV_TEXTURE_TEX0_MODULATE + i).lo();
    for (u32 i = 0; i < 4; ++i) s_.tex1[i] = Q(at + GV_TEXTURE_TEX1_FILTER0 + i).lo();
    s_.test[0] = Q(at + GV_TEXTURE_TEST_DEPTH).lo();
    s_.test[1] = Q(at + GV_TEXTURE_TEST_ALPHA).lo();
    s_.miptbp[0] = Q(at + GV_TEXTURE_MIPTBP1).lo();
    s_.miptbp[1] = Q(at + GV_TEXTURE_MIPTBP2).lo();
    out_.Register(Tex1(), gs::TEX1_1);
    SendTex0();
    SendTest();
    out_.Register(s_.miptbp[0], gs::MIPTBP1_1);
    out_.Register(s_.miptbp[1], gs::MIPTBP2_1);
  }

  bool HasNormal() const { return row_.format == 1 || row_.format == 2; }
  bool HasColor() const { return row_.format == 1 || row_.format == 3; }
  u32 RecordQwords(bool weighted) const {
    return (HasNormal() ? 2 : 1) + (weighted ? 1 : 0) + (HasColor() ? 1 : 0) + 1;
  }

  Record Read(u32 at, bool weighted) {
    Record r;
    if (HasNormal()) {
      std::memcpy(r.normal, vu_.F(at), 12);
      r.word = vu_.W(at)[3];
      ++at;
      std::memcpy(r.pos, vu_.F(at), 12);
      r.cache = static_cast<s16>(vu_.W(at)[3] & 0xFFFF);
    } else {
      std::memcpy(r.pos, vu_.F(at), 12);
      r.word = vu_.W(at)[3];
    }
    ++at;
    if (weighted) {
      std::memcpy(r.weight, vu_.W(at), 12);
      ++at;
    }
    if (HasColor()) {
      if (row_.plugin == Plugin::k11) {
        for (int i = 0; i < 4; ++i) r.color[i] = static_cast<f32>(vu_.I(at)[i]) / 255.0f;
      } else {
        std::memcpy(r.color, vu_.F(at), 16);
      }
      ++at;
    }
    if (row_.plugin == Plugin::k11) {
      const f32 k = vu_.F(GV_VU_ROW_NUMBERS)[3];  // 1/4096
      r.uv[0] = static_cast<f32>(vu_.I(at)[0]) * k;
      r.uv[1] = static_cast<f32>(vu_.I(at)[1]) * k;
    } else {
      std::memcpy(r.uv, vu_.F(at), 8);
    }
    return r;
  }

  // p' = M p (w = 1) or the rotation part only, accumulated with weight w.
  void Apply(u32 slot, const f32* in, bool point, f32 w, f32* acc) {
    const u32 m = GV_VU1_MATRIX + Slot(slot);
    for (int c = 0; c < 3; ++c) {
      f32 v = in[0] * vu_.F(m)[c] + in[1] * vu_.F(m + 1)[c] + in[2] * vu_.F(m + 2)[c];
      if (point) v += vu_.F(m + 3)[c];
      acc[c] += w * v;
    }
  }
  void Transform(const Record& r, bool weighted, f32* pos, f32* nrm) {
    pos[0] = pos[1] = pos[2] = nrm[0] = nrm[1] = nrm[2] = 0;
    if (!weighted) {
      Apply(s_.matrix, r.pos, true, 1.0f, pos);
      Apply(s_.matrix, r.normal, false, 1.0f, nrm);
      return;
    }
    const f32 unit = vu_.F(GV_VU_ROW_NUMBERS)[2];  // 1/2^23
    const u32 slots[3] = {s_.matrix, r.weight[1] & 0x3F, r.weight[2] & 0x3F};
    for (int i = 0; i < 3; ++i) {
      const f32 w = static_cast<f32>(r.weight[i]) * unit;
      Apply(slots[i], r.pos, true, w, pos);
      Apply(slots[i], r.normal, false, w, nrm);
    }
  }

  // The light sums of one vertex: diffuse D and specular S (RGB; alpha stays 1 and 0).
  void Light(const f32* pos, const f32* nrm, Vec4* d, Vec4* sp) {
    *d = Vec4{{1, 1, 1, 1}};
    *sp = Vec4{{0, 0, 0, 0}};
    if (s_.unlit) return;
    const GvLightFixed& fx = lights_.fixed[0];
    const f32 fv[3] = {fx.vector.x, fx.vector.y, fx.vector.z};
    const f32 fc = std::max(0.0f, Dot3(fv, nrm));
    *d = Vec4{{fx.diffuse.r * fc, fx.diffuse.g * fc, fx.diffuse.b * fc, 1}};
    const u32 on = p_.light_switch & 0xFF00;
    const f32 plen = Len3(pos);
    for (int n = 0; n < GV_LIGHT_FUNCTIONAL_MAX; ++n) {
      if (!(on & (1u << (15 - n)))) continue;
      const GvLightFunctional& l = lights_.functional[n];
      f32 dir[3];
      f32 c = 0, a = 1;
      if (l.flag == GV_LIGHT_FLAG_PARALLEL) {
        dir[0] = l.nx, dir[1] = l.ny, dir[2] = l.nz;
        c = Dot3(dir, nrm);
        if (c < 0) continue;
      } else if (l.flag == GV_LIGHT_FLAG_POINT) {
        const f32 lv[3] = {l.px - pos[0], l.py - pos[1], l.pz - pos[2]};
        const f32 dist = Len3(lv);
        const f32 ln = Dot3(lv, nrm);
        const f32* prm = reinterpret_cast<const f32*>(l.param.w);
        if (ln < 0 || !(dist > 0) || dist * prm[1] >= 1.0f) continue;
        c = ln / dist;
        if (dist * prm[0] >= 1.0f) a = prm[2] / (dist * dist);
        for (int i = 0; i < 3; ++i) dir[i] = lv[i] / dist;
      } else {
        continue;
      }
      const f32 dc[3] = {l.diffuse.r, l.diffuse.g, l.diffuse.b};
      for (int i = 0; i < 3; ++i) d->v[i] += dc[i] * c * a;
      if (!s_.specular || !(c > 0.001f) || !(plen > 0)) continue;
      f32 refl[3];
      for (int i = 0; i < 3; ++i) refl[i] = dir[i] - 2 * c * nrm[i];
      const f32 view[3] = {pos[0] / plen, pos[1] / plen, pos[2] / plen};
      const f32 dd = Dot3(refl, view);
      if (!(dd >= s_.specular_cutoff)) continue;
      const f32 t = std::pow(dd, static_cast<f32>(Exponent()));
      const f32 sc[3] = {l.specular.r * a, l.specular.g * a, l.specular.b * a};
      Vec4* into = Textured() ? sp : d;
      for (int i = 0; i < 3; ++i) into->v[i] += sc[i] * t;
    }
    if (on) {
      for (int i = 0; i < 3; ++i) {
        d->v[i] = std::min(d->v[i], 1.0f);
        sp->v[i] = std::min(sp->v[i], 1.0f);
      }
    }
  }
  // 1 + 2^(k+1) for each set bit 14 - k of the exponent bits.
  u32 Exponent() const {
    u32 e = 1;
    for (u32 k = 0; k < 15; ++k)
      if (s_.specular_bits & (1u << (14 - k))) e += 2u << k;
    return e;
  }

  // Whether the cache entry at `index` lies wholly in the cache area.
  static bool CacheFits(u32 index) { return GV_VU1_CACHE + index + 5 <= GV_VU1_CACHE_END; }

  Vtx Make(const Record& r, bool weighted) {
    f32 pos[3], nrm[3];
    Vec4 d{{1, 1, 1, 1}}, sp{{0, 0, 0, 0}};
    bool from_cache = false;
    if (HasNormal() && r.cache > 0 && CacheFits(static_cast<u32>(r.cache))) {
      const u32 e = GV_VU1_CACHE + static_cast<u32>(r.cache);
      std::memcpy(pos, vu_.F(e), 12);
      std::memcpy(nrm, vu_.F(e + 1), 12);
      std::memcpy(d.v, vu_.F(e + 2), 16);
      std::memcpy(sp.v, vu_.F(e + 3), 16);
      from_cache = true;
    }
    if (!from_cache) {
      Transform(r, weighted, pos, nrm);
      if (HasNormal() && !Plain()) Light(pos, nrm, &d, &sp);
      const u32 index = static_cast<u32>(r.cache) & 0x7FFF;
      if (HasNormal() && r.cache < 0 && CacheFits(index)) {
        const u32 e = GV_VU1_CACHE + index;
        const f32 q = pos[2] != 0 ? -1.0f / pos[2] : 0.0f;
        const f32 entry[5][4] = {{pos[0], pos[1], pos[2], 1},
                                 {nrm[0], nrm[1], nrm[2], 0},
                                 {d.v[0], d.v[1], d.v[2], d.v[3]},
                                 {sp.v[0], sp.v[1], sp.v[2], sp.v[3]},
                                 {p_.prim_center_x + p_.dPasp_x * pos[0] * q,
                                  p_.prim_center_y + p_.dPasp_y * pos[1] * q, p_.zofs + p_.zmul * q, q}};
        std::memcpy(vu_.F(e), entry, sizeof entry);
      }
    }

    Vtx v{};
    v.x = pos[0], v.y = pos[1], v.z = pos[2];
    v.u = r.uv[0], v.v = r.uv[1];
    if (s_.tex_mode >= 2 && HasNormal()) {
      const f32* e = s_.env_rect;
      v.u = nrm[0] * (e[2] - e[0]) / 2 + (e[0] + e[2]) / 2;
      v.v = -nrm[1] * (e[3] - e[1]) / 2 + (e[1] + e[3]) / 2;
    }
    if (s_.uv_scroll) v.u += s_.scroll_u, v.v += s_.scroll_v;

    const GvColor& dm0 = s_.material[kMatDiffuse];
    const GvColor& mul = s_.diffuse_mul;
    const f32 dm[4] = {dm0.r * mul.r, dm0.g * mul.g, dm0.b * mul.b, dm0.a * mul.a};
    f32 col[4];
    if (Plain()) {
      for (int i = 0; i < 4; ++i) col[i] = r.color[i] * dm[i];
    } else {
      const GvColor& am = s_.material[kMatAmbient];
      const GvColor& amb = lights_.ambient;
      const f32 a[4] = {amb.r * am.r, amb.g * am.g, amb.b * am.b, amb.a * am.a};
      const GvColor& em = s_.material[kMatEmission];
      const f32 e[4] = {em.r, em.g, em.b, em.a};
      for (int i = 0; i < 4; ++i) {
        const f32 ai = s_.unlit ? 0.0f : a[i];
        const f32 cv = HasColor() ? r.color[i] : 1.0f;
        col[i] = std::min(1.0f, cv * dm[i] * d.v[i] + cv * ai + e[i]);
      }
    }
    const f32 scale = Textured() ? 128.0f : 255.0f;
    const u32 rr = Sat(col[0] * scale, 255), gg = Sat(col[1] * scale, 255), bb = Sat(col[2] * scale, 255);
    const u32 aa = (!Plain() && s_.specular) ? Sat(sp.v[0] * 255.0f, 255) : Sat(col[3] * 128.0f, 255);
    v.rgba = rr | gg << 8 | bb << 16 | aa << 24;
    if (row_.plugin == Plugin::kVolume) v.rgba = s_.volume_rgba;
    return v;
  }

  // Screen-space facing of the triangle (a, b, c) completed by the strip's vertex `n`: front is
  // counter-clockwise as the camera sees it, alternating along the strip; `reverse` flips it.
  bool Culled(const Vtx& a, const Vtx& b, const Vtx& c, u32 n, bool reverse) const {
    if (s_.culling == 0 || Plain()) return false;
    auto sx = [&](const Vtx& v) { return p_.dPasp_x * v.x / -v.z; };
    auto sy = [&](const Vtx& v) { return p_.dPasp_y * v.y / -v.z; };
    const f32 cross = (sx(b) - sx(a)) * (sy(c) - sy(a)) - (sy(b) - sy(a)) * (sx(c) - sx(a));
    bool front = cross < 0;
    if (n & 1) front = !front;
    if (reverse) front = !front;
    return s_.culling == 1 ? !front : front;
  }

  u32 Vertices(u32 at, u32 end, bool weighted, bool* stop) {
    const u32 rq = RecordQwords(weighted);
    while (true) {
      if (rq > end - at) {  // a run reaching the end of its input half ends the packet and its strip
        s_.strip_count = 0;
        *stop = true;
        return at;
      }
      const Record r = Read(at, weighted);
      at += rq;
      Vertex(r, weighted);
      if (r.word & GV_EVENT) {
        if (r.word & GV_EVENT_END_STRIP) {
          s_.strip_count = 0;
          out_.Close();
        }
        if (r.word & GV_EVENT_END_PACKET) {
          *stop = true;
          return at;
        }
        if (r.word & GV_EVENT_END_BLOCK) return at;
      }
    }
  }

  void Vertex(const Record& r, bool weighted) {
    const Vtx v = Make(r, weighted);
    const u32 n = s_.strip_count;
    const bool adc_flag = (r.word & 0x4000) != 0 && !Plain();
    const bool culled = n >= 2 && Culled(hist_[0], hist_[1], v, n, (r.word & 0x0010) != 0);
    if (row_.clip) {
      if (n >= 2 && !adc_flag && !culled) Clip(hist_[0], hist_[1], v);
    } else {
      if (out_.kind() != Output::kStrip || !out_.Fits(3)) {
        // A new GIF primitive; a strip that goes on resends its last two vertices first.
        const u32 keep = std::min<u32>(n, 2);
        out_.Open(Output::kStrip, keep + 1);
        for (u32 i = 2 - keep; i < 2; ++i) out_.Vertex(p_, hist_[i], true);
      }
      out_.Vertex(p_, v, adc_flag || culled);
    }
    hist_[0] = hist_[1];
    hist_[1] = v;
    s_.strip_count = n + 1;
  }

  // Clips the triangle against the near plane and the screen's x and y extents and sends what is
  // left as triangles.
  void Clip(const Vtx& a, const Vtx& b, const Vtx& c) {
    Vtx poly[GV_CLIP_MAX_VERTICES];
    const u32 count = GvClipTriangle(p_, a, b, c, poly);
    for (u32 i = 1; i + 1 < count; ++i) {
      if (out_.kind() != Output::kTriangles || !out_.Fits(9)) out_.Open(Output::kTriangles, 3);
      out_.Vertex(p_, poly[0], false);
      out_.Vertex(p_, poly[i], false);
      out_.Vertex(p_, poly[i + 1], false);
    }
  }

  const ProgramRow& row_;
  vu::Vu& vu_;
  Output out_;
  const GvSystemParameter& p_;
  const GvLightPack& lights_;
  DrawState& s_;
  Vtx* hist_;
};

u32 Run(const ProgramRow& row, vu::Vu& vu, u32 pc) {
  Engine e(row, vu);
  if (pc == kEntry) {
    e.Start();
  } else {
    e.Packet();
  }
  return kResume;
}

template <u32 I>
u32 RunRow(vu::Vu& vu, u32 pc) {
  return Run(kRows[I], vu, pc);
}
template <u32... I>
constexpr std::array<vu::NativeProgram, sizeof...(I)> Runners(std::integer_sequence<u32, I...>) {
  return {&RunRow<I>...};
}
constexpr auto kRunners = Runners(std::make_integer_sequence<u32, kRowCount>());

int g_ids[kRowCount] = {};

}  // namespace

void _gvmRegisterVuPrograms() {
  for (u32 i = 0; i < kRowCount; ++i) {
    if (g_ids[i] > 0) vu::UnregisterProgram(g_ids[i]);
    const GvVuProgramBlock& b = *kRows[i].block;
    g_ids[i] = vu::RegisterProgram(
        {kRows[i].name, 1, 0, nullptr, sizeof b.code, vu::ImageKey(b.code, sizeof b.code), kRunners[i]});
  }
}
