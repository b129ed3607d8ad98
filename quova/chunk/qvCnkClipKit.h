// The chunk kit's clip-routine skeleton: one strip walked triangle by triangle, triangles inside
// drawn as strip runs, back faces dropped, every other triangle cut by Sutherland-Hodgman passes
// (the near plane, then the guard square of _qv_cnk_clip_plane_) and drawn as a fan, in packets
// built in the scratchpad halves and handed to the display lists.
//
// A routine is a set of traits (ClipRules): which clip bits a vertex is judged by and what a
// triangle touching them takes (decision table), the near pass and the x/y pass or reject pass,
// and the emission rules (vertex size, strip and fan GIF tag writers). A family supplies a
// ClipFrame (its state vectors) and a record maker that turns one vertex-buffer entry and its
// strip entry into a ClipRecord (position, colour, second quadword, texture coordinates times
// ooz); the engine does the rest. The Simple routines are rows of this; SimpleMulti, Easy and
// EasyMulti add their own record makers and rows.
//
// A near cut may also be made in view space (NearCut::kView): the crossing point is found by view
// depth in the record's second quadword (x, y, depth, w), projected onto the near plane, and the
// cut polygon is drawn as a strip of its own; such routines may drop triangles wholly behind the
// plane and suppress triangles touching the guard square by the GS ADC bit instead of cutting.
//
// A family whose vertex colour is made from its attributes at emission (an intensity times a
// colour vector, a light sum times a scale plus an offset) gives a colour rule over the record's
// colour group; the passes then interpolate the attributes, and the rule clamps what it makes.
#pragma once
#include "qvCnkKit.h"

namespace cnk::clip {

// A polygon vertex of the clip passes.
struct ClipRecord {
  V4 pos;     // screen x, y, ooz, intensity (carried, never output)
  V4 col;     // colour as floats before the conversion to integers
  V4 second;  // normal x, y, depth, specular of the vertex buffer (the near pass reads depth),
              // or the view position (x, y, depth, w) for the view-space cut
  V4 tex;     // texture coordinates times ooz (or as they are, with ClipRules::tex_raw)
};

// Turns four colour attributes (interpolated like every group) into the RGBAQ words R, G, B, A.
using ColourRule = void (*)(const f32 c[4], u32 rgba[4]);

// A polygon work buffer: a triangle cut by five planes has at most 8 vertices.
inline constexpr int kPolyMax = 10;
struct ClipPoly {
  int n = 0;
  ClipRecord r[kPolyMax];
};

// What a triangle takes when its window holds a near bit or guard bits only.
enum class Path : u8 { kIgnore, kDrop, kClip };
// The guard-square stage of the clip path: cut to each plane, or drop a polygon touching any.
enum class XyPass : u8 { kCut, kReject };
// Where the near pass cuts: in screen space by ooz (polygon drawn as a fan) or in view space by
// depth (polygon drawn as a strip o0, o1, o3, o2).
enum class NearCut : u8 { kScreen, kView };

struct ClipRules {
  Path on_near;   // kIgnore: the near bit is not judged
  Path on_guard;  // taken when only guard bits are set
  bool near_pass;
  XyPass xy;
  u8 vertex_qwords;  // 2 (RGBAQ, XYZF2) or 3 (ST, RGBAQ, XYZF2)
  u8 entry_words;    // halfwords of a strip entry: 1 (index) or 3 (index, u, v)
  u128* (*strip_tag)(u128* p, int n, int fge);
  u128* (*fan_tag)(u128* p, int n, int fge);
  NearCut near_cut = NearCut::kScreen;
  bool near_direct = false;  // near bit: ooz > near or ooz < 0 (else ooz - half against +-half)
  bool drop_behind = false;  // a triangle with all three near bits is dropped
  bool adc = false;          // guard-square triangles suppressed by ADC from a 3-vertex history
  bool clamp_runs = false;   // run colours clamped as fan colours are
  bool poly_alpha = false;   // every vertex of a cut polygon takes ClipFrame::poly_alpha
  bool tex_raw = false;      // texture coordinates multiplied by ooz at emission
  bool no_context = false;   // the first packet carries no context block
  // Screen-space near pass: the second quadword holds the view group (x, y, depth, intensity) of
  // Unproject; the crossing's view and colour groups are taken by view depth, its screen position
  // is the view point plus the centre (intensity from the view group), its texture group by ooz.
  bool near_by_depth = false;
  ColourRule colour = nullptr;  // RGBAQ from the colour group (else the group itself, clamped for fans)
};

// The state vectors the engine reads.
struct ClipFrame {
  f32 guard;           // guard square half-width W
  f32 half;            // centre and half-width of the ooz window of the near bit (0.5)
  f32 near;            // near plane depth (1.0), on which ooz is 1
  f32 flip;            // per-triangle sign factor (-1.0)
  f32 sx, sy, sz;      // screen scale
  f32 ox, oy, oz;      // screen offset
  f32 fa, fb;          // fog: F = clamp(fa + fb x ooz, 0, 255)
  f32 dist;            // screen distance (Q = ooz x dist)
  f32 st_scale;        // texture coordinate scale after dist (UV unit, or 1)
  f32 colour_max;      // upper clamp of fan colours (255)
  f32 cx, cy;          // screen centre and
  f32 xad, yad;        // projection scale of points cut in view space
  f32 poly_alpha;      // alpha of cut-polygon vertices (ClipRules::poly_alpha)
};

// ---- routine rows of the Simple families ----

// Data variant of a routine: textured (entries carry u, v), environment-mapped textured,
// environment-mapped untextured, untextured.
enum class ClipData : u8 { kTexture, kTextureEnv, kPolygonEnv, kPolygon };

using TagWriter = u128* (*)(u128* p, int n, int fge);

// A family's GIF tag writers, untextured and with ST.
struct TagWriters {
  TagWriter polygon_strip, polygon_fan, texture_strip, texture_fan;
};

// Packet shape of a data variant: ST (3 quadwords a vertex) for all but kPolygon, entries of 3
// halfwords for the textured ones, and the family's tag writers to match.
inline void SetDataShape(ClipRules& r, ClipData d, const TagWriters& w) {
  const bool st = d != ClipData::kPolygon;
  r.vertex_qwords = st ? 3 : 2;
  r.entry_words = (d == ClipData::kTexture || d == ClipData::kTextureEnv) ? 3 : 1;
  r.strip_tag = st ? w.texture_strip : w.polygon_strip;
  r.fan_tag = st ? w.texture_fan : w.polygon_fan;
}

// Guard-square paths of the XY (guard cut only) and XYZ (near cut, then guard cut) routines.
inline void SetGuardPaths(ClipRules& r, bool xyz) {
  r.on_near = xyz ? Path::kClip : Path::kIgnore;
  r.on_guard = Path::kClip;
  r.near_pass = xyz;
}

// Texture group of a vertex by data variant, times `m`: the entry's u, v; the environment
// coordinates of its normal (n x uvd + uva, from the family's state vectors); none.
template <class Vu0>
inline V4 DataTexture(ClipData d, const s16* entry, f32 nx, f32 ny, const Vu0& e, f32 m) {
  switch (d) {
    case ClipData::kTexture: return {f32(entry[1]) * m, f32(entry[2]) * m, 0.0f, 0.0f};
    case ClipData::kTextureEnv:
    case ClipData::kPolygonEnv: return {(nx * e.uvd.x + e.uva.x) * m, (ny * e.uvd.y + e.uva.y) * m, 0.0f, 0.0f};
    case ClipData::kPolygon: break;
  }
  return {};
}

// A frame from a family's state vectors (members proj, cliplim, scale, offset, uva, uvd as both
// Simple families name them), its fog line and colour clamp; `textured` takes the UV unit.
template <class Vu0>
inline ClipFrame FrameOf(const Vu0& e, f32 fa, f32 fb, f32 colour_max, bool textured) {
  ClipFrame f{};
  f.guard = e.cliplim.w;
  f.half = e.uvd.w;
  f.near = e.proj.z;
  f.flip = e.cliplim.z;
  f.sx = e.scale.x;
  f.sy = e.scale.y;
  f.sz = e.scale.z;
  f.ox = e.offset.x;
  f.oy = e.offset.y;
  f.oz = e.offset.z;
  f.fa = fa;
  f.fb = fb;
  f.dist = e.uva.z * e.proj.z;
  f.st_scale = textured ? e.uvd.z : 1.0f;
  f.colour_max = colour_max;
  f.cx = e.proj.x;
  f.cy = e.proj.y;
  f.xad = e.cliplim.x;
  f.yad = e.cliplim.y;
  return f;
}

// 6-bit outside code of a record against W: x > W, x < -W, y > W, y < -W, ooz > W, ooz < -W.
inline u32 OutsideCode(const ClipRecord& r, f32 w) {
  const f32 x = r.pos.x, y = r.pos.y, z = r.pos.z;
  return (x > w ? 1u : 0u) | (x < -w ? 2u : 0u) | (y > w ? 4u : 0u) | (y < -w ? 8u : 0u) | (z > w ? 16u : 0u) |
         (z < -w ? 32u : 0u);
}

// MUL as VU0 makes it: an overflowing product saturates at +-FLT_MAX instead of turning infinite.
inline f32 Vu0Mul(f32 a, f32 b) {
  const f32 p = a * b;
  if (std::isinf(p)) return std::signbit(p) ? -FLT_MAX : FLT_MAX;
  return p;
}

// The view group of a screen point (x, y relative to the GS centre, ooz): ((x - cx) / ooz,
// (y - cy) / ooz, near / ooz, w). The reciprocal of ooz 0 saturates, so every field stays finite.
inline V4 Unproject(f32 x, f32 y, f32 ooz, f32 cx, f32 cy, f32 near, f32 w) {
  const f32 z = Vu0Div(1.0f, ooz);
  return {Vu0Mul(x - cx, z), Vu0Mul(y - cy, z), Vu0Mul(near, z), w};
}

inline V4 Lerp(const V4& a, const V4& b, f32 t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
}
inline ClipRecord Between(const ClipRecord& a, const ClipRecord& b, f32 t) {
  ClipRecord r;
  r.pos = Lerp(a.pos, b.pos, t);
  r.col = Lerp(a.col, b.col, t);
  r.tex = Lerp(a.tex, b.tex, t);
  r.second = {};
  return r;
}

// Near pass: inside when depth > near; t from ooz, the new point's ooz set to exactly 1. With
// `by_depth` the view and colour groups go by view depth and give the screen position.
inline void NearPass(const ClipPoly& in, ClipPoly& out, const ClipFrame& f, bool by_depth = false) {
  out.n = 0;
  for (int i = 0; i < in.n; ++i) {
    const ClipRecord& a = in.r[i];
    const ClipRecord& b = in.r[(i + 1) % in.n];
    const bool ain = a.second.z > f.near, bin = b.second.z > f.near;
    if (ain) out.r[out.n++] = a;
    if (ain != bin) {
      ClipRecord m = Between(a, b, Vu0Div(f.near - a.pos.z, b.pos.z - a.pos.z));
      m.pos.z = 1.0f;
      if (by_depth) {
        const f32 t = Vu0Div(f.near - a.second.z, b.second.z - a.second.z);
        const V4 v = Lerp(a.second, b.second, t);
        m.pos = {v.x + f.cx, v.y + f.cy, f.near, v.w};
        m.col = Lerp(a.col, b.col, t);
      }
      out.r[out.n++] = m;
    }
  }
}

// View-space near pass: inside when depth >= near. Each edge (previous -> current), from
// (last -> first) on, adds its crossing point (all quadwords interpolated by depth, the point
// projected at the near plane, so its ooz is exactly 1), then the current vertex when inside.
inline void ViewNearPass(const ClipPoly& in, ClipPoly& out, const ClipFrame& f) {
  out.n = 0;
  for (int i = 0; i < in.n; ++i) {
    const ClipRecord& a = in.r[(i + in.n - 1) % in.n];
    const ClipRecord& b = in.r[i];
    const bool ain = a.second.z >= f.near, bin = b.second.z >= f.near;
    if (ain != bin) {
      const f32 t = Vu0Div(f.near - a.second.z, b.second.z - a.second.z);
      ClipRecord m;
      m.second = Lerp(a.second, b.second, t);
      m.col = Lerp(a.col, b.col, t);
      m.tex = Lerp(a.tex, b.tex, t);
      m.pos = {m.second.x * f.xad + f.cx, m.second.y * f.yad + f.cy, f.near, m.second.w};
      out.r[out.n++] = m;
    }
    if (bin) out.r[out.n++] = b;
  }
}

// One x/y pass against plane `pl`. Cut: Sutherland-Hodgman. Reject: the polygon unchanged while
// no edge touches the plane, else nothing. Returns false when the polygon was rejected.
inline bool XyPlanePass(const ClipPoly& in, ClipPoly& out, const QVS_CNK_CLIP_PLANE& pl, XyPass mode,
                        const ClipFrame& f) {
  out.n = 0;
  for (int i = 0; i < in.n; ++i) {
    const ClipRecord& a = in.r[i];
    const ClipRecord& b = in.r[(i + 1) % in.n];
    const u32 code = (OutsideCode(a, f.guard) << 6) | OutsideCode(b, f.guard);
    const u32 m = code & pl.mask;
    if (m == 0) {
      out.r[out.n++] = a;
      continue;
    }
    if (mode == XyPass::kReject) {
      out.n = 0;
      return false;
    }
    if (m == pl.mask) continue;
    const f32 as = pl.xyz ? a.pos.y : a.pos.x, bs = pl.xyz ? b.pos.y : b.pos.x;
    const ClipRecord cut = Between(a, b, Vu0Div(pl.sgn * f.guard - as, bs - as));
    if (!(code & pl.selfmask)) out.r[out.n++] = a;
    out.r[out.n++] = cut;
  }
  return true;
}

// Back-face value of three screen points; a triangle faces away when d x sign > 0.
inline f32 BackFace(const V4& a, const V4& b, const V4& c) {
  return (c.x - b.x) * (a.y - b.y) - (a.x - b.x) * (c.y - b.y);
}

// Packet builder over the two scratchpad halves.
class ClipPacket {
 public:
  static constexpr u32 kHalfQwords = kHalfBytes / 16;

  // `context`: the pending GS context registers head the first packet.
  ClipPacket(int bidx, u32 trans, bool context = true) : bidx_(bidx & 1), trans_(trans) {
    base_ = Half(bidx_);
    c_ = context ? u32(xpsSetCtxGIFtag(base_)) : 1u;
    cursor_ = c_;
  }
  // True when `nq` more quadwords fit in the half.
  bool Fits(u32 nq) const { return cursor_ + nq <= kHalfQwords; }
  u128* Reserve() { return Take(1); }
  u128* Take(u32 nq) {
    u128* p = reinterpret_cast<u128*>(base_) + cursor_;
    cursor_ += nq;
    return p;
  }
  void Tagged(u128* tag) { last_tag_ = tag; }
  u32 Primitives() const { return cursor_ - c_; }
  // Sends the packet and opens the next one in the other half.
  void Flush() {
    Send(false);
    bidx_ ^= 1;
    base_ = Half(bidx_);
    c_ = cursor_ = 1;
    last_tag_ = nullptr;
  }
  // Sends the last packet; returns the half the next routine call fills.
  int Close() {
    Send(true);
    return bidx_ ^ 1;
  }

 private:
  static u8* Half(int i) { return static_cast<u8*>(ee::Scratchpad()) + kHalfBytes * u32(i); }
  void Send(bool last) {
    EndTag(base_, cursor_ - 1);
    u128* eop = last_tag_;
    if (eop == nullptr && last) eop = reinterpret_cast<u128*>(base_) + 1;
    if (eop != nullptr) eop->lo |= 0x8000;
    qvWaitDisplayList(trans_);
    qvSendDisplayList(base_, trans_);
  }
  int bidx_;
  u32 trans_;
  u8* base_;
  u32 c_ = 1, cursor_ = 1;
  u128* last_tag_ = nullptr;
};

// Writes one GS vertex from a record: ST (when the rules have it), RGBAQ (clamped for fans),
// XYZF2 with F always set and ADC clear.
inline void EmitVertex(u128* q, const ClipRecord& r, const ClipRules& rules, const ClipFrame& f, bool clamp) {
  u32* w = reinterpret_cast<u32*>(q);
  if (rules.vertex_qwords == 3) {
    const f32 m = rules.tex_raw ? r.pos.z : 1.0f;
    w[0] = Bits(r.tex.x * m * f.dist * f.st_scale);
    w[1] = Bits(r.tex.y * m * f.dist * f.st_scale);
    w[2] = Bits(r.pos.z * f.dist);
    w[3] = 0;
    w += 4;
  }
  const f32 c[4] = {r.col.x, r.col.y, r.col.z, r.col.w};
  if (rules.colour != nullptr) {
    rules.colour(c, w);
  } else {
    for (int i = 0; i < 4; ++i) w[i] = u32(Ftoi(clamp ? Clamp(c[i], 0.0f, f.colour_max) : c[i]));
  }
  w += 4;
  w[0] = u32(Ftoi4(r.pos.x * f.sx + f.ox));
  w[1] = u32(Ftoi4(r.pos.y * f.sy + f.oy));
  w[2] = u32(Ftoi4(r.pos.z * f.sz + f.oz));
  w[3] = u32(Ftoi4(Clamp(f.fa + f.fb * r.pos.z, 0.0f, 255.0f)));
}

// Flush threshold in quadwords: 256 for strips under 50 triangles, else 64.
inline u32 FlushThreshold(u32 nv) { return (nv - 2u) < 50u ? 256u : 64u; }

// Draws one strip of nv = count & 0x3FFF vertices (at least 3) with `uoff` = count bits 14-15
// user halfwords after every entry from the third on. `make(rec, entry, out)` builds a record.
// flags bit 0: translucent list, bit 1: fog. Returns the half the next call fills.
template <class Rec, class Make>
int RunClipRoutine(const ClipRules& rules, const ClipFrame& f, int bidx, const Rec* vbuf, const s16* p, u32 count,
                   u32 flags, const QVS_CNK_CLIP_PLANE* planes, f32 sign, Make&& make) {
  const u32 nv = count & 0x3FFF, uoff = (count >> 14) & 3;
  const u32 trans = flags & 1;
  const int fge = int(flags & 2);
  const u32 qw = rules.vertex_qwords;
  const u32 k = rules.entry_words;
  ClipPacket pk(bidx, trans, !rules.no_context);
  if (nv < 3) return pk.Close();
  const u32 threshold = FlushThreshold(nv);
  auto entry = [&](u32 i) { return i < 2 ? p + i * k : p + 2 * k + (i - 2) * (k + uoff); };
  auto load = [&](u32 i, ClipRecord& r) {
    const s16* e = entry(i);
    make(vbuf[*e], e, r);
  };
  auto judge = [&](const ClipRecord& r) {
    u32 m = 0;
    if (r.pos.x > f.guard || r.pos.x < -f.guard || r.pos.y > f.guard || r.pos.y < -f.guard) m |= 1;
    if (rules.on_near != Path::kIgnore) {
      const bool out = rules.near_direct ? (r.pos.z > f.near || r.pos.z < 0.0f)
                                         : (r.pos.z - f.half > f.half || r.pos.z - f.half < -f.half);
      if (out) m |= 2;
    }
    return m;
  };
  auto flush_check = [&] {
    if (pk.Primitives() >= threshold) pk.Flush();
  };
  ClipRecord v[3];
  load(0, v[0]);
  load(1, v[1]);
  u32 window = (judge(v[0]) << 2) | judge(v[1]);
  u32 n = 0;
  u128* run_tag = nullptr;
  // Guard judgements of the last three emitted vertices, across runs and cut polygons: a vertex
  // completing a triangle that touches the guard square carries ADC (and the flags) in its f word.
  u32 guard_history = 0;
  const u32 adc_word = (flags | 0x8000) & 0xFFFF;
  auto emit = [&](const ClipRecord& r, bool fan) {
    u128* q = pk.Take(qw);
    if (fan && rules.poly_alpha) {
      ClipRecord a = r;
      a.col.w = f.poly_alpha;
      EmitVertex(q, a, rules, f, true);
    } else {
      EmitVertex(q, r, rules, f, fan || rules.clamp_runs);
    }
    if (rules.adc) {
      const bool out = r.pos.x > f.guard || r.pos.x < -f.guard || r.pos.y > f.guard || r.pos.y < -f.guard;
      guard_history = ((guard_history << 1) | (out ? 1u : 0u)) & 7;
      if (guard_history != 0) reinterpret_cast<u32*>(q + qw - 1)[3] |= adc_word;
    }
  };
  auto close_run = [&](const ClipRecord& b) {
    emit(b, false);
    rules.strip_tag(run_tag, int(n + 1), fge);
    pk.Tagged(run_tag);
    n = 0;
  };
  for (u32 t = 0; t + 2 < nv; ++t) {
    ClipRecord& a = v[t % 3];
    ClipRecord& b = v[(t + 1) % 3];
    ClipRecord& c = v[(t + 2) % 3];
    load(t + 2, c);
    window = ((window << 2) | judge(c)) & 0x3F;
    Path path = Path::kClip;
    if (window == 0) {
      path = Path::kIgnore;  // inside
    } else if (window & 0x2A) {
      path = (rules.drop_behind && (window & 0x2A) == 0x2A) ? Path::kDrop : rules.on_near;
    } else {
      path = rules.on_guard;
    }
    if (path == Path::kIgnore) {
      if (BackFace(a.pos, b.pos, c.pos) * sign > 0.0f) path = Path::kDrop;
    }
    if (path == Path::kIgnore) {
      // Strip run, emitted one triangle late; a run that would pass the half is closed early.
      if (n > 0 && !pk.Fits(2 * qw)) {
        close_run(b);
        pk.Flush();
      }
      if (n == 0) {
        if (!pk.Fits(1 + 3 * qw)) pk.Flush();
        run_tag = pk.Reserve();
        emit(a, false);
        emit(b, false);
        n = 2;
      } else {
        emit(b, false);
        ++n;
      }
    } else {
      if (n > 0) {
        close_run(b);
        flush_check();
      }
      if (path == Path::kClip && rules.near_cut == NearCut::kView) {
        // Cut in view space and drawn as a strip; a cut keeping under 3 vertices draws nothing.
        ClipPoly in, out;
        in.n = 3;
        in.r[0] = a;
        in.r[1] = b;
        in.r[2] = c;
        ViewNearPass(in, out, f);
        if (out.n >= 3) {
          static constexpr int kOrder[2][4] = {{0, 1, 2, 0}, {0, 1, 3, 2}};
          if (!pk.Fits(1 + 4 * qw)) pk.Flush();
          u128* tag = pk.Reserve();
          for (int i = 0; i < out.n; ++i) emit(out.r[kOrder[out.n == 4][i]], true);
          rules.strip_tag(tag, out.n, fge);
          pk.Tagged(tag);
          flush_check();
        }
      } else if (path == Path::kClip) {
        if (!pk.Fits(1 + (kPolyMax - 2) * qw)) pk.Flush();
        u128* fan_tag = pk.Reserve();
        ClipPoly buf[2];
        buf[0].n = 3;
        buf[0].r[0] = a;
        buf[0].r[1] = b;
        buf[0].r[2] = c;
        int cur = 0;
        if (rules.near_pass) {
          NearPass(buf[0], buf[1], f, rules.near_by_depth);
          cur = 1;
        }
        for (int pl = 0; pl < 4 && buf[cur].n > 0; ++pl) {
          const bool kept = XyPlanePass(buf[cur], buf[cur ^ 1], planes[pl], rules.xy, f);
          cur ^= 1;
          if (!kept) break;
        }
        const ClipPoly& out = buf[cur];
        int emitted = 0;
        if (out.n >= 3 && !(BackFace(out.r[0].pos, out.r[1].pos, out.r[2].pos) * sign > 0.0f)) {
          for (int i = 0; i < out.n; ++i) emit(out.r[i], true);
          emitted = out.n;
        }
        rules.fan_tag(fan_tag, emitted, fge);
        pk.Tagged(fan_tag);
        flush_check();
      }
    }
    sign *= f.flip;
  }
  if (n > 0) close_run(v[(nv - 1) % 3]);
  return pk.Close();
}

}  // namespace cnk::clip
