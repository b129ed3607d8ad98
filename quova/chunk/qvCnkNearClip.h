// The chunk kit's near-plane strip cut: one strip walked triangle by triangle; triangles wholly
// in front of the near plane joined into GS strip runs, a triangle crossing it cut in
// view-proportional space and drawn as a strip of three or four vertices, a triangle wholly
// behind it dropped. A triangle with a vertex outside the guard square is sent with the drawing
// kick (ADC) of its completing vertex set, by a clip-flag history that carries over from one
// strip to the next. Packets are built in the scratchpad halves (ClipPacket).
//
// A family supplies a CutRules row (vertex size, entry size, context block, strip tag writer),
// a CutFrame from its state vectors, a maker that turns one vertex-buffer entry and its strip
// entry into a CutVertex (screen position, view-proportional position, attributes) and a colour
// rule that turns a CutVertex's attributes into the RGBAQ words. NearCut is the view-space cut
// itself, shared by every family's routines.
#pragma once
#include "quova/qvContext.h"
#include "qvCnkClipKit.h"

namespace cnk::clip {

// A vertex of the near cut.
struct CutVertex {
  f32 x, y, ooz;        // screen position relative to the GS centre, 1 / depth
  f32 vx, vy, depth;    // view-proportional position: (x - cx) x depth, (y - cy) x depth, depth
  f32 c[4];             // colour attributes (intensity, channels or light sum), interpolated
  f32 u, v;             // texture coordinates in UV units
};

struct CutRules {
  u8 vertex_qwords;  // 2 (RGBAQ, XYZF2) or 3 (ST, RGBAQ, XYZF2)
  u8 entry_words;    // 1 (index) or 3 (index, u, v)
  bool context;      // pending GS context registers at the head of the first packet
  u128* (*strip_tag)(u128* p, int n, int fge);
  ColourRule colour;  // RGBAQ from the colour attributes c
};

struct CutFrame {
  f32 cx, cy;        // projection centre
  f32 near;          // near depth (1.0), on which ooz is 1
  f32 guard;         // guard square half-width
  f32 zmult, zbias;  // GS depth = ooz x zmult + zbias
  f32 fa, fb;        // fog: F = clamp(fb x ooz + fa, 0, 255)
  f32 qs, uvdiv;     // Q scale (screen distance) and UV divisor
};

// The guard judgements of the last emitted vertices, four bits each (the VU0 clip-flag history);
// it carries over from one routine call to the next.
inline u32 near_clip_flags = 0;

// Cuts triangle (V0, V1, V2) at depth = near, visiting the edges V2->V0, V0->V1, V1->V2: a vertex
// is inside when its depth is at least near. An edge crossing the plane gives a point on it
// (ooz 1, screen position the projection at depth 1, attributes interpolated by depth); an
// inside end vertex is kept as it was. Returns the number of vertices in `out` (0, 3 or 4).
inline int NearCut(const CutVertex (&in)[3], const CutFrame& f, CutVertex (&out)[4]) {
  int n = 0;
  for (int e = 0; e < 3; ++e) {
    const CutVertex& P = in[(e + 2) % 3];
    const CutVertex& Q = in[e];
    const bool pin = P.depth >= f.near, qin = Q.depth >= f.near;
    if (pin != qin && n < 4) {
      const f32 t = Vu0Div(f.near - P.depth, Q.depth - P.depth);
      auto mix = [t](f32 a, f32 b) { return a + (b - a) * t; };
      CutVertex m{};
      m.vx = mix(P.vx, Q.vx);
      m.vy = mix(P.vy, Q.vy);
      m.depth = f.near;
      for (int k = 0; k < 4; ++k) m.c[k] = mix(P.c[k], Q.c[k]);
      m.u = mix(P.u, Q.u);
      m.v = mix(P.v, Q.v);
      m.x = f.cx + m.vx;
      m.y = f.cy + m.vy;
      m.ooz = 1.0f;
      out[n++] = m;
    }
    if (qin && n < 4) out[n++] = Q;
  }
  return n;
}

// Writes one GS vertex (ST, RGBAQ, XYZF2) and shifts its guard judgement into the history; ADC
// when this vertex or either of the two before it is outside the guard square.
inline void EmitCutVertex(u128* q, const CutVertex& r, const CutRules& rules, const CutFrame& f) {
  u32* w = reinterpret_cast<u32*>(q);
  if (rules.vertex_qwords == 3) {
    const f32 qq = r.ooz * f.qs;
    PutSt(w, V4{r.u * qq * f.uvdiv, r.v * qq * f.uvdiv, qq, 0.0f}, 0u);
    w += 4;
  }
  rules.colour(r.c, w);
  w += 4;
  const u32 judged = (r.x > f.guard ? 1u : 0u) | (r.x < -f.guard ? 2u : 0u) | (r.y > f.guard ? 4u : 0u) |
                     (r.y < -f.guard ? 8u : 0u);
  near_clip_flags = ((near_clip_flags << 4) | judged) & 0xFFF;
  w[0] = u32(Ftoi4(r.x + 2048.0f));
  w[1] = u32(Ftoi4(r.y + 2048.0f));
  w[2] = u32(Ftoi4(r.ooz * f.zmult + f.zbias));
  w[3] = u32(Ftoi4(Clamp(f.fb * r.ooz + f.fa, 0.0f, 255.0f))) | (near_clip_flags ? 0x8000u : 0u);
}

// Draws one strip: `count` bits 0-13 the vertices (at least 3 drawn), bits 14-15 the user
// halfwords after every entry from the third on; `mode` bit 0 the translucent list, bit 1 fog.
// `make(rec, entry, out)` builds a CutVertex. Returns the half the next call fills.
template <class Rec, class Make>
int RunNearClip(const CutRules& rules, const CutFrame& f, int bidx, const Rec* vbuf, const s16* p, u32 count,
                u32 mode, Make&& make) {
  const u32 nv = count & 0x3FFF, uoff = (count >> 14) & 3;
  const int fge = int(mode & 2);
  const u32 qw = rules.vertex_qwords, k = rules.entry_words;
  ClipPacket pk(bidx, mode & 1, rules.context);
  if (nv < 3) return pk.Close();
  const u32 threshold = FlushThreshold(nv);
  auto entry = [&](u32 i) { return i < 2 ? p + i * k : p + 2 * k + (i - 2) * (k + uoff); };
  auto load = [&](u32 i, CutVertex& r) {
    const s16* e = entry(i);
    make(vbuf[*e], e, r);
  };
  auto outside = [&](const CutVertex& r) { return r.ooz > f.near || r.ooz < 0.0f; };
  auto emit = [&](const CutVertex& r) { EmitCutVertex(pk.Take(qw), r, rules, f); };
  auto tag = [&](u128* t, u32 n) {
    rules.strip_tag(t, int(n), fge);
    pk.Tagged(t);
  };
  auto flush_check = [&] {
    if (pk.Primitives() >= threshold) pk.Flush();
  };
  CutVertex w[3];
  load(0, w[0]);
  load(1, w[1]);
  u128* run = nullptr;
  u32 n = 0;
  for (u32 t = 0; t + 2 < nv; ++t) {
    const CutVertex& a = w[t % 3];
    const CutVertex& b = w[(t + 1) % 3];
    CutVertex& c = w[(t + 2) % 3];
    load(t + 2, c);
    const int out = (outside(a) ? 1 : 0) + (outside(b) ? 1 : 0) + (outside(c) ? 1 : 0);
    if (out == 0) {
      if (run == nullptr) {
        run = pk.Reserve();
        emit(a);
        n = 1;
      }
      emit(b);
      ++n;
      continue;
    }
    if (run != nullptr) {
      emit(b);
      tag(run, n + 1);
      run = nullptr;
      flush_check();
    }
    if (out == 3) continue;
    CutVertex cut[4];
    const int m = NearCut({a, b, c}, f, cut);
    if (m < 3) continue;
    u128* cut_tag = pk.Reserve();
    emit(cut[0]);
    emit(cut[1]);
    if (m == 4) emit(cut[3]);
    emit(cut[2]);
    tag(cut_tag, u32(m));
    flush_check();
  }
  if (run != nullptr) {
    emit(w[(nv - 1) % 3]);
    tag(run, n + 1);
  }
  return pk.Close();
}

// A near-clip entry's strip loop: the routine once per strip (capped at the strip limit, the
// user-halfword bits kept), the scratchpad half threaded from call to call, then the wait for the
// list. Mode word: fog enabled (2) | translucent by strip flag 0x08 (1). Strips under three
// vertices or naming entries outside the work buffer are stepped over.
template <class Rec, class Routine>
void RunNearClipEntry(s16* plist, const Rec* vbuf, u32 j, u32 entry_words, u32 strip_flag, Routine&& routine) {
  const u32 trans = (strip_flag & 0x08) ? 1u : 0u;
  const u32 mode = (qvIsFogEnable() ? 2u : 0u) | trans;
  StripCursor cur(plist, _qv_cnk_strip_end_, j, entry_words, VbufEntries(sizeof(Rec)));
  int bidx = 0;
  Strip s;
  while (cur.Next(s)) {
    if (s.drawable) bidx = routine(bidx, vbuf, s.entries, s.n | cur.uoff_bit(), mode);
  }
  qvWaitDisplayList(trans);
}

}  // namespace cnk::clip
