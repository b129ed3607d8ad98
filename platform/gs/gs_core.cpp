// GS register interface: general register writes (vertex kicks, CLUT loads, transfers,
// SIGNAL/FINISH/LABEL), the privileged registers with CSR events and IMR masking, v-blank,
// and the GIF tag decoder for PACKED, REGLIST and IMAGE packets on the three paths.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "ee/kernel.h"
#include "gs/gif.h"
#include "gs/gs_internal.h"

namespace gs::detail {

State g;
u64 g_state_serials = 0;

// The latches' masks and a vertex run's XYOFFSET in lanes. Written memory (with external
// linkage) is taken by the compiler as changed by any call, so a run's loop reads them as
// memory operands after its DrawPrimitive calls rather than holding them in registers, each
// saved and restored around every call.
struct alignas(16) LatchLanes {
  s32 bytes[4];     // 0xff: R, G, B and A of RGBAQ
  s32 xyz_mask[4];  // X, Y, Z and F of a run's XYZ quadword (see LatchGroupQuadword)
  s32 xyz_sub[4];   // subtracted from them: OFX, OFY, 0, and 0 or (for XYZ2) minus FOG's F
};
LatchLanes g_latch_lanes = {{0xff, 0xff, 0xff, 0xff}, {}, {}};

namespace {

// Position of CLUT entry i in a CSM1 CLUT image: 8-bit CLUTs are 16 x 16 with the entry
// index's bits 3 and 4 exchanged; 4-bit CLUTs are 8 x 2.
void ClutPosition(u32 i, bool eight, u32* x, u32* y) {
  if (eight) {
    u32 p = (i & ~0x18u) | ((i & 0x08u) << 1) | ((i & 0x10u) >> 1);
    *x = p & 15;
    *y = p >> 4;
  } else {
    *x = i & 7;
    *y = i >> 3;
  }
}

// Vertices a primitive type takes (7 is reserved: it takes none and draws nothing).
constexpr u32 kVerticesPerPrim[8] = {1, 2, 2, 3, 3, 3, 2, 0};

// What a vertex kick needs besides the vertex: the primitive type, the vertices it takes and
// the XYOFFSET of its context. Only PRIM, PRMODECONT, PRMODE and XYOFFSET change it.
struct KickState {
  u32 type, need;
  s32 ofx, ofy;
};
inline KickState CurrentKick() {
  const u32 type = g.regs[PRIM] & 7;
  const u64 attr_bits = (g.regs[PRMODECONT] & 1) ? g.regs[PRIM] : g.regs[PRMODE];
  const XyOffsetReg off{g.regs[XYOFFSET_1 + PrimReg{attr_bits}.CTXT()]};
  return KickState{type, kVerticesPerPrim[type], s32(off.OFX()), s32(off.OFY())};
}

// The vertex fields a kick latches from each of RGBAQ, ST, UV and FOG.
inline void LatchRgbaq(Vertex& v, u64 w) {
  const RgbaqReg c{w};
  v.r = c.R(); v.g = c.G(); v.b = c.B(); v.a = c.A();
  v.q = c.Q();
}
inline void LatchSt(Vertex& v, u64 w) { v.s = StReg{w}.S(); v.t = StReg{w}.T(); }
inline void LatchUv(Vertex& v, u64 w) { v.u = UvReg{w}.U(); v.v = UvReg{w}.V(); }
inline void LatchFog(Vertex& v, u64 w) { v.f = FogReg{w}.F(); }
// The vertex fields a kick latches from the registers (the position left out).
inline Vertex LatchedAttributes() {
  Vertex v{};
  LatchRgbaq(v, g.regs[RGBAQ]);
  LatchSt(v, g.regs[ST]);
  LatchUv(v, g.regs[UV]);
  LatchFog(v, g.regs[FOG]);
  return v;
}

// The position a kick latches from XYZ word `value` (with fog from it when `fog`, XYZF2/XYZF3).
inline void LatchXyz(const KickState& k, Vertex& v, u64 value, bool fog) {
  const XyzReg xyz{value};
  v.x = s32(xyz.X()) - k.ofx;
  v.y = s32(xyz.Y()) - k.ofy;
  v.z = fog ? xyz.Z24() : xyz.Z();
  if (fog) v.f = xyz.F();
}

// Counts the vertex latched at g.queue[nvert] (nvert g.nvert, or where a run keeps it), and
// draws the primitive it completes when `draw` (XYZ2/XYZF2 without ADC); returns whether it
// completed one. k.need is not 0, and nvert below it, as PRIM writes empty the queue.
[[gnu::always_inline]] inline bool KickLatched(const KickState& k, u32& nvert, bool draw) {
  if (++nvert < k.need) return false;
  if (draw) g_draw_primitive(k.type, g.queue);
  switch (k.type) {
    case kLineStrip: g.queue[0] = g.queue[1]; nvert = 1; break;
    case kTriStrip: g.queue[0] = g.queue[1]; g.queue[1] = g.queue[2]; nvert = 2; break;
    case kTriFan: g.queue[1] = g.queue[2]; nvert = 2; break;
    default: nvert = 0; break;
  }
  return true;
}

// Latches a vertex at XYZ word `value` (with fog from it when `fog`) with the attributes
// `attrs` straight into the queue, and draws the primitive it completes when `draw`. k.need is
// not 0.
[[gnu::always_inline]] inline void Kick(const KickState& k, const Vertex& attrs, u64 value, bool fog, bool draw) {
  Vertex& v = g.queue[g.nvert];
  v = attrs;
  LatchXyz(k, v, value, fog);
  KickLatched(k, g.nvert, draw);
}

// Latches a vertex from XYZ word `value` written to `addr` and the vertex registers, and draws
// the primitive it completes when `draw` (XYZ2/XYZF2 without ADC).
[[gnu::always_inline]] inline void VertexKick(u32 addr, u64 value, bool draw) {
  const KickState k = CurrentKick();
  if (k.need == 0) return;
  Kick(k, LatchedAttributes(), value, addr == XYZF2 || addr == XYZF3, draw);
}

// The XYZ register word of a PACKED XYZ2/XYZ3 (32-bit Z) or XYZF2/XYZF3 (24-bit Z and fog)
// quadword.
inline u64 PackedXyz(const u128& q, bool fog) {
  const u64 xy = (q.lo & 0xffff) | (((q.lo >> 32) & 0xffff) << 16);
  if (fog) return xy | (((q.hi >> 4) & 0xffffff) << 32) | (((q.hi >> 36) & 0xff) << 56);
  return xy | ((q.hi & 0xffffffff) << 32);
}
// The register a PACKED XYZ descriptor writes: XYZF3 and XYZ3 are XYZF2 and XYZ2 plus 8, and
// the ADC bit makes a kick one of them. *kick tells whether the vertex draws.
inline u32 PackedXyzAddress(u32 desc, const u128& q, bool* kick) {
  static_assert(XYZF3 == (XYZF2 | 8) && XYZ3 == (XYZ2 | 8));
  const bool adc = (q.hi >> 47) & 1;  // vertex without drawing kick
  *kick = desc < 8 && !adc;
  return *kick ? desc : desc | 8;
}
// The register words of the other vertex descriptors (RGBAQ takes Q from the last ST).
inline u64 PackedRgbaq(const u128& q, f32 qf = g.packed_q) {
  u32 qbits;
  std::memcpy(&qbits, &qf, 4);
  return (q.lo & 0xff) | (((q.lo >> 32) & 0xff) << 8) | ((q.hi & 0xff) << 16) | (((q.hi >> 32) & 0xff) << 24) |
         (u64{qbits} << 32);
}
inline void PackedSt(const u128& q) {
  g.regs[ST] = q.lo;
  u32 qbits = static_cast<u32>(q.hi);
  std::memcpy(&g.packed_q, &qbits, 4);
}
inline u64 PackedUv(const u128& q) { return (q.lo & 0x3fff) | (((q.lo >> 32) & 0x3fff) << 16); }
inline u64 PackedFog(const u128& q) { return ((q.hi >> 36) & 0xff) << 56; }

// One PACKED quadword under descriptor `desc` but A+D. The vertex registers are stored as a
// general write stores them, without its dispatch: they are written several times a primitive.
[[gnu::always_inline]] inline void Packed(u32 desc, const u128& q) {
  switch (desc) {
    case PRIM: WriteRegister(PRIM, q.lo & 0x7ff); break;
    case RGBAQ: g.regs[RGBAQ] = PackedRgbaq(q); break;
    case ST: PackedSt(q); break;
    case UV: g.regs[UV] = PackedUv(q); break;
    case XYZF2: case XYZ2: case XYZF3: case XYZ3: {
      bool kick;
      const u32 addr = PackedXyzAddress(desc, q, &kick);
      const u64 v = PackedXyz(q, addr == XYZF3 || addr == XYZF2);
      g.regs[addr] = v;
      VertexKick(addr, v, kick);
      break;
    }
    case TEX0_1: case TEX0_2: case CLAMP_1: case CLAMP_2: WriteRegister(desc, q.lo); break;
    case FOG: g.regs[FOG] = PackedFog(q); break;
    default: break;  // 0x0b reserved, 0x0f NOP
  }
}

// Whether a PACKED descriptor writes a vertex register or nothing: RGBAQ, ST, UV, FOG, the
// four XYZ, 0x0b and NOP. A list of these leaves the kick's primitive type and XYOFFSET alone.
constexpr bool IsVertexDescriptor(u32 desc) {
  return desc != PRIM && desc != TEX0_1 && desc != TEX0_2 && desc != CLAMP_1 && desc != CLAMP_2 && desc != kDescAD;
}

// The vertex fields RGBAQ, ST, UV and FOG give, kept decoded through a run of VertexLoops.
// In memory, where each quadword updates its fields and a kick copies them whole.
Vertex g_latch;

inline __m128i LatchLane(const s32* l) { return _mm_load_si128(reinterpret_cast<const __m128i*>(l)); }

// R, G, B and A of PACKED RGBAQ quadword q, the low bytes of its four words, latched into v;
// returned in the four lanes.
inline __m128i LatchPackedRgba(Vertex& v, const u128& q) {
  static_assert(offsetof(Vertex, g) == offsetof(Vertex, r) + 4 && offsetof(Vertex, b) == offsetof(Vertex, r) + 8 &&
                offsetof(Vertex, a) == offsetof(Vertex, r) + 12);
  const __m128i c = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(&q)), LatchLane(g_latch_lanes.bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(reinterpret_cast<u8*>(&v) + offsetof(Vertex, r)), c);
  return c;
}

// RGBAQ of PACKED quadword q: R, G, B and A latched as they are and packed into the register
// word with Q from the last ST.
inline void LatchPackedRgbaq(const u128& q) {
  const __m128i c = LatchPackedRgba(g_latch, q);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(c, c), c);
  u32 qbits;
  std::memcpy(&qbits, &g.packed_q, 4);
  g.regs[RGBAQ] = u32(_mm_cvtsi128_si32(bytes)) | (u64{qbits} << 32);
  g_latch.q = g.packed_q;
}

// One quadword under vertex descriptor kDesc (see IsVertexDescriptor) within VertexLoops:
// Packed's register store, and the fields of g_latch it gives, or the kick.
template <u32 kDesc>
[[gnu::always_inline]] inline void VertexQuadword(const KickState& k, const u128& q) {
  if constexpr (kDesc == RGBAQ) {
    LatchPackedRgbaq(q);
  } else if constexpr (kDesc == ST) {
    PackedSt(q);
    LatchSt(g_latch, q.lo);
  } else if constexpr (kDesc == UV) {
    const u64 w = PackedUv(q);
    g.regs[UV] = w;
    LatchUv(g_latch, w);
  } else if constexpr (kDesc == FOG) {
    const u64 w = PackedFog(q);
    g.regs[FOG] = w;
    LatchFog(g_latch, w);
  } else if constexpr (kDesc == XYZF2 || kDesc == XYZ2 || kDesc == XYZF3 || kDesc == XYZ3) {
    constexpr bool fog = kDesc == XYZF2 || kDesc == XYZF3;
    bool kick;
    const u32 addr = PackedXyzAddress(kDesc, q, &kick);
    const u64 v = PackedXyz(q, fog);
    g.regs[addr] = v;
    if (k.need != 0) Kick(k, g_latch, v, fog, kick);
  }  // 0x0b reserved, 0x0f NOP: nothing
}
inline void VertexQuadword(const KickState& k, u32 desc, const u128& q) {
  switch (desc) {
    case RGBAQ: VertexQuadword<RGBAQ>(k, q); break;
    case ST: VertexQuadword<ST>(k, q); break;
    case UV: VertexQuadword<UV>(k, q); break;
    case FOG: VertexQuadword<FOG>(k, q); break;
    case XYZF2: VertexQuadword<XYZF2>(k, q); break;
    case XYZ2: VertexQuadword<XYZ2>(k, q); break;
    case XYZF3: VertexQuadword<XYZF3>(k, q); break;
    case XYZ3: VertexQuadword<XYZ3>(k, q); break;
    default: break;
  }
}

// Sets the XYZ lanes of g_latch_lanes for a run of vertex groups whose XYZ descriptor is kXyz
// (XYZ2 or XYZF2) under kick state k: X and Y less the offsets, Z whole (XYZ2) or its 24 bits
// (XYZF2); F from XYZF2's 8 bits, or for XYZ2 (whose F lane is masked to 0) FOG's F as g_latch
// holds it, 0 less its negation.
template <u32 kXyz>
void SetXyzLanes(const KickState& k) {
  constexpr bool fog = kXyz == XYZF2;
  LatchLanes& l = g_latch_lanes;
  l.xyz_mask[0] = l.xyz_mask[1] = 0xffff;
  l.xyz_mask[2] = fog ? 0xffffff : -1;
  l.xyz_mask[3] = fog ? 0xff : 0;
  l.xyz_sub[0] = k.ofx;
  l.xyz_sub[1] = k.ofy;
  l.xyz_sub[2] = 0;
  l.xyz_sub[3] = fog ? 0 : s32(0u - g_latch.f);
}

// Latches quadword q under descriptor kDesc of a VertexGroups run straight into vertex v, the
// XYZ one without its kick. pq is the Q a PACKED RGBAQ takes (the last ST's), which RGBAQ
// stores into v.q when kStoreQ; rgbaq_q keeps the Q the last RGBAQ took and adc ORs the XYZ
// quadwords' high words (their ADC bits), both for the registers' words once the run ends.
// XYZ takes one store of X, Y, Z and F (see SetXyzLanes): XYZF2's Z and F are moved down the
// 4 bits they sit above the third and fourth words' starts.
template <u32 kDesc, bool kStoreQ = true>
[[gnu::always_inline]] inline void LatchGroupQuadword(Vertex& v, const u128& q, f32& pq, f32& rgbaq_q, u64& adc) {
  if constexpr (kDesc == RGBAQ) {
    LatchPackedRgba(v, q);
    if constexpr (kStoreQ) v.q = pq;
    rgbaq_q = pq;
  } else if constexpr (kDesc == ST) {
    // S and T as LatchSt takes them, the first two words.
    static_assert(offsetof(Vertex, t) == offsetof(Vertex, s) + 4);
    std::memcpy(&v.s, &q.lo, 8);
    const u32 qbits = static_cast<u32>(q.hi);
    std::memcpy(&pq, &qbits, 4);
  } else if constexpr (kDesc == UV) {
    // U and V, bits 0-13 of the first two words, as PackedUv places them and LatchUv takes them.
    static_assert(offsetof(Vertex, v) == offsetof(Vertex, u) + 4);
    const u64 uv = q.lo & 0x00003fff00003fffull;
    std::memcpy(&v.u, &uv, 8);
  } else {
    static_assert(kDesc == XYZ2 || kDesc == XYZF2);
    static_assert(offsetof(Vertex, y) == offsetof(Vertex, x) + 4 && offsetof(Vertex, z) == offsetof(Vertex, x) + 8 &&
                  offsetof(Vertex, f) == offsetof(Vertex, x) + 12);
    adc |= q.hi;
    __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(&q));
    if constexpr (kDesc == XYZF2)
      w = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(_mm_srli_epi64(w, 4)), _mm_castsi128_pd(w)));
    w = _mm_sub_epi32(_mm_and_si128(w, LatchLane(g_latch_lanes.xyz_mask)), LatchLane(g_latch_lanes.xyz_sub));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&v.x), w);
  }
}

// One quadword under descriptor kDesc of a VertexGroups run, whose fields are latched
// straight into the vertex being built, *v = g.queue[nvert]; the XYZ quadword, the group's
// last, kicks it and moves v on to the next. `kept` counts the queue entries latched before
// the run; a list that starts over at entry 0 builds its next vertices there, so they are
// first set from g_latch as the run's other entries were.
template <u32 kDesc>
[[gnu::always_inline]] inline void GroupQuadword(const KickState& k, Vertex*& v, u32& nvert, const u128& q, f32& pq,
                                                 f32& rgbaq_q, u64& adc, u32& kept) {
  LatchGroupQuadword<kDesc>(*v, q, pq, rgbaq_q, adc);
  if constexpr (kDesc == XYZ2 || kDesc == XYZF2) {
    bool kick;
    PackedXyzAddress(kDesc, q, &kick);
    if (k.need != 0) {
      if (KickLatched(k, nvert, kick)) {
        if (kept != 0 && nvert == 0) {
          for (u32 e = 0; e < kept; ++e) g.queue[e] = g_latch;
          kept = 0;
        }
        v = &g.queue[nvert];
      } else {
        ++v;
      }
    }
  }
}

// Three primitives' vertices for PrimitiveLoops, which latches each loop into one while it
// draws the loop two before from another: the set-up of a primitive reads its vertices long
// after they were stored, not while the stores
// wait to be written (its loads of fields from several stores cannot take their data from them). Each list of three vertices starts 24
// bytes into a 64-byte line, where none of LatchGroupQuadword's stores into it crosses a line
// (a store across two lines is slow to write).
static_assert(sizeof(Vertex) == 52 && offsetof(Vertex, r) == 16 && offsetof(Vertex, s) == 32 &&
              offsetof(Vertex, u) == 44);
struct alignas(64) AheadPrimitive {
  u8 pad[24];
  Vertex v[3];
};
AheadPrimitive g_ahead_at[3];
Vertex* const g_ahead[3] = {g_ahead_at[0].v, g_ahead_at[1].v, g_ahead_at[2].v};

// VertexGroups's loops when each loop is one primitive of kNeed vertices (a list of triangles,
// lines or sprites starting on an empty queue): the groups latch the kNeed vertices of a
// primitive, and the last XYZ draws them unless it carries ADC; the queue takes the last
// primitive's, and g_latch in its other entries. Returns where the loops stopped.
template <u32 kNeed, u32... kDesc>
[[gnu::always_inline]] inline const u128* PrimitiveLoops(const KickState& k, const u128* q, const u128* data_end,
                                                         u32 nreg, u32& left, f32& pq, f32& rgbaq_q, u64& adc) {
  constexpr u32 kGroup = sizeof...(kDesc);
  constexpr bool kRgbaq = ((kDesc == RGBAQ) || ...), kSt = ((kDesc == ST) || ...);
  const u32 count = std::min(left, u32(data_end - q) / nreg);  // at least 1
  left -= count;
  // The fields the groups leave alone, and Q where no ST changes it, set once.
  for (Vertex* prim : g_ahead) {
    for (u32 m = 0; m < kNeed; ++m) {
      prim[m] = g_latch;
      if constexpr (kRgbaq && !kSt) prim[m].q = pq;
    }
  }
  const auto latch = [&pq](Vertex* to, const u128* from) {
    f32 last_q;
    u64 adc_bits = 0;  // unread: the ADC bits are taken from the loops' quadwords
    for (u32 m = 0; m < kNeed; ++m, from += kGroup) {
      u32 j = 0;
      (LatchGroupQuadword<kDesc, kSt>(to[m], from[j++], pq, last_q, adc_bits), ...);
    }
  };
  // Whether the loop at `from` draws its primitive: its last XYZ without ADC.
  const auto draws = [](const u128* from) { return !((from[kNeed * kGroup - 1].hi >> 47) & 1); };
  // Draws the primitive latched at `at` from the loop at `from` unless its last XYZ carries
  // ADC; the ADC of its other vertices, which kick without drawing, changes nothing.
  const auto draw = [&](const Vertex* at, const u128* from) {
    const auto primitive = [&] { g_draw_primitive(k.type, at); };
    u32 bits = 0;  // the top bytes of the XYZ quadwords' ADC halves, ADC their bit 7
    for (u32 m = 0; m < kNeed; ++m) bits |= u8(from[m * kGroup + kGroup - 1].hi >> 40);
    if (!(bits & 0x80)) [[likely]]
      return primitive();
    adc |= u64{1} << 47;
    if (draws(from)) primitive();
  };
  // The loops latched into g_ahead[0], [1] and [2] in turn, each drawn once the two after it
  // are latched; the queue takes the last.
  const u128* const last = q + (count - 1) * nreg;
  Vertex* at = g_ahead[0];
  Vertex* next = g_ahead[1];
  Vertex* third = g_ahead[2];
  latch(at, q);
  if (q != last) latch(next, q + nreg);
  for (;; q += nreg) {
    if (q == last) {
      draw(at, q);
      break;
    }
    if (q + nreg != last) latch(third, q + 2 * nreg);
    draw(at, q);
    Vertex* const drawn = at;
    at = next, next = third, third = drawn;
  }
  for (u32 m = 0; m < 3; ++m) g.queue[m] = m < kNeed ? at[m] : g_latch;
  if constexpr (kRgbaq) rgbaq_q = at[kNeed - 1].q;
  return q + nreg;
}

// The fields of a vertex a group of descriptors kDesc leaves alone, set from g_latch: S and T
// without ST, U and V without UV, R, G, B, A and Q without RGBAQ (the XYZ sets X, Y, Z and F).
template <u32... kDesc>
[[gnu::always_inline]] inline void LatchUnwritten(Vertex& v) {
  if constexpr (!((kDesc == ST) || ...)) v.s = g_latch.s, v.t = g_latch.t;
  if constexpr (!((kDesc == UV) || ...)) v.u = g_latch.u, v.v = g_latch.v;
  if constexpr (!((kDesc == RGBAQ) || ...))
    v.r = g_latch.r, v.g = g_latch.g, v.b = g_latch.b, v.a = g_latch.a, v.q = g_latch.q;
}

// The vertices of a strip for StripLoops, each latched into the entry after the one before:
// a primitive's vertices are the kNeed entries ending at its last, so none moves from vertex to
// vertex. When the entries run out the strip's last vertices go back to the start.
constexpr u32 kStripRoom = 64;
struct alignas(64) StripVertices {
  u8 pad[24];
  Vertex v[kStripRoom];
};
StripVertices g_strip;

// VertexGroups's loops on a strip of primitives of kNeed vertices (a triangle or line strip),
// its first nvert vertices (below kNeed) queued before: each group latches a vertex, which with
// the kNeed - 1 before it draws a primitive unless its XYZ carries ADC, the vertex after it
// latched before it draws (see PrimitiveLoops). The queue and nvert take what the kicks leave.
// Returns where the loops stopped.
template <u32 kNeed, u32... kDesc>
[[gnu::always_inline]] inline const u128* StripLoops(const KickState& k, const u128* q, const u128* data_end,
                                                     u32 nreg, u32& left, u32& nvert, f32& pq, f32& rgbaq_q,
                                                     u64& adc) {
  constexpr u32 kGroup = sizeof...(kDesc);
  const u32 count = std::min(left, u32(data_end - q) / nreg);  // at least 1
  left -= count;
  Vertex* const buf = g_strip.v;
  for (u32 e = 0; e < nvert; ++e) buf[e] = g.queue[e];
  const auto latch = [&pq, &rgbaq_q](Vertex& to, const u128* from) {
    LatchUnwritten<kDesc...>(to);
    u64 adc_bits = 0;  // unread: the ADC bits are taken from the loops' quadwords
    u32 j = 0;
    (LatchGroupQuadword<kDesc>(to, from[j++], pq, rgbaq_q, adc_bits), ...);
  };
  const u128* const end = q + count * nreg;
  u32 at = nvert;  // the entry of the vertex being kicked
  latch(buf[at], q);
  for (;; q += kGroup, ++at) {
    const bool more = q + kGroup != end;
    if (more) {
      if (at + 1 == kStripRoom) {  // the last kNeed vertices back to the start
        for (u32 e = 0; e < kNeed; ++e) buf[e] = buf[at + 1 - kNeed + e];
        at = kNeed - 1;
      }
      latch(buf[at + 1], q + kGroup);
    }
    const u64 hi = q[kGroup - 1].hi;
    adc |= hi;
    if (at + 1 >= kNeed && !((hi >> 47) & 1)) g_draw_primitive(k.type, &buf[at + 1 - kNeed]);
    if (!more) break;
  }
  // The queue as the kicks leave it: the last kNeed - 1 vertices, and in the next entry the last
  // one, where it was latched; or the vertices so far. g_latch in the entries after.
  u32 e = 0;
  if (at + 1 >= kNeed) {
    for (; e + 1 < kNeed; ++e) g.queue[e] = buf[at + 2 - kNeed + e];
    g.queue[e++] = buf[at];
    nvert = kNeed - 1;
  } else {
    for (; e <= at; ++e) g.queue[e] = buf[e];
    nvert = at + 1;
  }
  for (; e < 3; ++e) g.queue[e] = g_latch;
  return end;
}

// The register word quadword q, of the run's last group, leaves under descriptor kDesc (XYZ
// aside, see StoreGroupXyz).
template <u32 kDesc>
[[gnu::always_inline]] inline void StoreGroupRegister(const u128& q, f32 rgbaq_q) {
  if constexpr (kDesc == RGBAQ) g.regs[RGBAQ] = PackedRgbaq(q, rgbaq_q);
  else if constexpr (kDesc == ST) g.regs[ST] = q.lo;
  else if constexpr (kDesc == UV) g.regs[UV] = PackedUv(q);
}

// The XYZ registers a run of vertex groups leaves, the XYZ quadwords of its groups at
// xyz[0], xyz[stride], ... xyz[last * stride]: XYZ2 (XYZF2 when `fog`) takes the last one
// without ADC, XYZ3 (XYZF3) the last one with; `adc` tells whether any had it.
inline void StoreGroupXyz(bool fog, const u128* xyz, u32 stride, u32 last, bool adc) {
  const u32 reg = fog ? XYZF2 : XYZ2;
  bool found[2] = {false, !adc};
  for (u32 m = last + 1; m-- > 0 && !(found[0] && found[1]);) {
    const u128& q = xyz[m * stride];
    const bool with_adc = (q.hi >> 47) & 1;
    if (found[with_adc]) continue;
    found[with_adc] = true;
    g.regs[reg | (with_adc ? 8 : 0)] = PackedXyz(q, fog);
  }
}

// Whole loops of nreg quadwords from qw[0, n) (n >= nreg, *loops > 0) until the loops or the
// data end, each loop a repeat of the group of descriptors kDesc, one vertex each with its XYZ
// last; returns the quadwords consumed. Lists of whole primitives and strips go to
// PrimitiveLoops and StripLoops; otherwise each group's fields are latched straight into the
// queue entry of its vertex, whose fields the group leaves alone (attributes it does not
// write) are set from g_latch at the start, and in the entries latched before the run once a
// list has drawn them: they stay the same through the run. The registers, the queue's count
// and the PACKED Q take their values once the run ends (nothing reads them meanwhile).
template <u32... kDesc>
u32 VertexGroups(const KickState& ks, const u128* qw, u32 n, u32 nreg, u32* loops) {
  constexpr u32 kGroup = sizeof...(kDesc);
  constexpr u32 kLast[] = {kDesc...};
  const KickState k = ks;
  SetXyzLanes<kLast[kGroup - 1]>(k);
  u32 nvert = g.nvert, kept = nvert;
  Vertex* v = &g.queue[nvert];
  f32 pq = g.packed_q, rgbaq_q = g_latch.q;
  u64 adc = 0;
  const u128 *q = qw, *const data_end = qw + n;
  u32 left = *loops;
  if (nvert == 0 && nreg == 3 * kGroup && k.type == kTriangle) {
    q = PrimitiveLoops<3, kDesc...>(k, q, data_end, nreg, left, pq, rgbaq_q, adc);
  } else if (nvert == 0 && nreg == 2 * kGroup && (k.type == kSprite || k.type == kLine)) {
    q = PrimitiveLoops<2, kDesc...>(k, q, data_end, nreg, left, pq, rgbaq_q, adc);
  } else if (k.type == kTriStrip) {
    q = StripLoops<3, kDesc...>(k, q, data_end, nreg, left, nvert, pq, rgbaq_q, adc);
  } else if (k.type == kLineStrip) {
    q = StripLoops<2, kDesc...>(k, q, data_end, nreg, left, nvert, pq, rgbaq_q, adc);
  } else {
    for (u32 e = nvert; e < 3; ++e) g.queue[e] = g_latch;
    do {
      for (const u128* const loop_end = q + nreg; q != loop_end; q += kGroup) {
        u32 j = 0;
        (GroupQuadword<kDesc>(k, v, nvert, q[j++], pq, rgbaq_q, adc, kept), ...);
      }
    } while (--left != 0 && u32(data_end - q) >= nreg);
  }
  *loops = left;
  g.nvert = nvert;
  g.packed_q = pq;
  const u128* group = q - kGroup;
  (StoreGroupRegister<kDesc>(*group++, rgbaq_q), ...);
  const u32 groups = u32(q - qw) / kGroup;
  StoreGroupXyz(kLast[kGroup - 1] == XYZF2, qw + kGroup - 1, kGroup, groups - 1, (adc >> 47) & 1);
  return u32(q - qw);
}

// The usual vertex lists: one group of registers per vertex, repeated for each vertex of the
// loop, decoded by VertexGroups with the group known at compile time.
using VertexGroupsFn = u32 (*)(const KickState&, const u128*, u32, u32, u32*);
struct VertexGroupLayout {
  u32 size;
  u64 regs;  // the group's descriptors repeated over the 16 of a tag's REGS
  VertexGroupsFn run;
};
template <u32... kDesc>
constexpr VertexGroupLayout Layout() {
  constexpr u32 desc[] = {kDesc...};
  u64 regs = 0;
  for (u32 r = 0; r < 16; ++r) regs |= u64{desc[r % sizeof...(kDesc)]} << (4 * r);
  return {sizeof...(kDesc), regs, &VertexGroups<kDesc...>};
}
constexpr VertexGroupLayout kVertexGroups[] = {
    Layout<RGBAQ, UV, XYZ2>(),  Layout<RGBAQ, UV, XYZF2>(), Layout<ST, RGBAQ, XYZ2>(), Layout<ST, RGBAQ, XYZF2>(),
    Layout<RGBAQ, ST, XYZ2>(),  Layout<RGBAQ, ST, XYZF2>(), Layout<RGBAQ, XYZ2>(),     Layout<RGBAQ, XYZF2>(),
};

// The VertexGroups of a tag's list of nreg descriptors `regs` (its REGS), or none.
inline VertexGroupsFn VertexGroupsOf(u64 regs, u32 nreg) {
  const u64 listed = nreg == 16 ? ~u64{0} : (u64{1} << (4 * nreg)) - 1;
  for (const VertexGroupLayout& l : kVertexGroups)
    if (nreg % l.size == 0 && ((regs ^ l.regs) & listed) == 0) return l.run;
  return nullptr;
}

// Whole loops of a list of vertex descriptors from qw[0, n) (n >= nreg, *loops > 0), until the
// loops or the data end; returns the quadwords consumed. `groups` is the list's VertexGroups,
// or null and `desc` the list: Packed's work, with the vertex fields the registers hold kept
// decoded from loop to loop: each quadword stores its register and updates its fields in
// g_latch, and a kick copies them.
u32 VertexLoops(VertexGroupsFn groups, const u8* desc, u32 nreg, const u128* qw, u32 n, u32* loops) {
  const KickState k = CurrentKick();
  g_latch = LatchedAttributes();
  if (groups) return groups(k, qw, n, nreg, loops);
  u32 i = 0;
  do {
    for (u32 r = 0; r < nreg; ++r) VertexQuadword(k, desc[r], qw[i + r]);
    i += nreg;
  } while (--*loops != 0 && n - i >= nreg);
  return i;
}

// A SIGNAL that arrives while CSR.SIGNAL is still set stalls the GIF: that SIGNAL and every
// quadword after it, on any path, wait here until the CPU clears CSR.SIGNAL.
struct GifStall {
  bool active = false;
  u64 signal = 0;
  std::vector<std::pair<int, u128>> held;  // path and quadword, in arrival order
};
GifStall g_stall;

void Hold(int path, const u128* qw, u32 qwc) {
  for (u32 i = 0; i < qwc; ++i) g_stall.held.emplace_back(path, qw[i]);
}

// PACKED quadwords of path `p` from qw[0, n), until the packet ends or the data does; returns
// how many it consumed. The place in the packet is kept in locals: only an A+D write can run
// interrupt handlers (which may send more data) or stall the GIF, so the run stores its place
// back and returns after one.
u32 PackedRun(GifPath& p, const u128* qw, u32 n) {
  const u64 regs = p.tag.hi;
  const u32 nreg = p.tag.NREG();
  u32 reg = p.reg, loops = p.loops, i = 0;
  // Whole loops of a list without A+D, the common vertex list, with the list decoded once.
  if (reg == 0 && loops != 0 && n >= nreg) {
    u8 desc[16];
    bool ad = false, vertex = true;
    const VertexGroupsFn groups = VertexGroupsOf(regs, nreg);
    for (u32 r = 0; r < nreg && !groups; ++r) {
      desc[r] = (regs >> (4 * r)) & 15;
      ad |= desc[r] == kDescAD;
      vertex &= IsVertexDescriptor(desc[r]);
    }
    if (vertex) {
      i = VertexLoops(groups, desc, nreg, qw, n, &loops);
    } else if (!ad) {
      do {
        for (u32 r = 0; r < nreg; ++r) Packed(desc[r], qw[i + r]);
        i += nreg;
      } while (--loops != 0 && n - i >= nreg);
    }
    if (loops == 0) {
      p.loops = 0;
      return i;
    }
  }
  while (i < n) {
    const u128& q = qw[i++];
    const u32 desc = (regs >> (4 * reg)) & 15;
    if (++reg == nreg) {
      reg = 0;
      --loops;
    }
    if (desc == kDescAD) {
      p.reg = reg;
      p.loops = loops;
      WriteRegister(static_cast<u32>(q.hi & 0xff), q.lo);
      return i;
    }
    Packed(desc, q);
    if (loops == 0) break;
  }
  p.reg = reg;
  p.loops = loops;
  return i;
}

// Consumes a path's quadwords; a packet may continue across calls.
void GifConsume(int path, const u128* qw, u32 qwc, void*) {
  GifPath& p = g.path[path & 3];
  u32 i = 0;
  while (i < qwc) {
    if (g_stall.active) {
      Hold(path, qw + i, qwc - i);
      return;
    }
    if (!p.in_packet) {
      p.tag = GifTag{qw[i].lo, qw[i].hi};
      ++i;
      p.loops = p.tag.NLOOP();
      p.reg = 0;
      if (p.tag.FLG() == kPacked) {
        g.packed_q = 1.0f;  // Q restarts at 1.0 with every PACKED tag
        if (p.tag.PRE()) WriteRegister(PRIM, p.tag.PRIM());
      }
      p.in_packet = p.loops > 0;
      continue;
    }
    const u32 nreg = p.tag.NREG();
    switch (p.tag.FLG()) {
      case kPacked: i += PackedRun(p, qw + i, qwc - i); break;
      case kReglist: {
        const u128& q = qw[i++];
        for (u64 word : {q.lo, q.hi}) {
          if (p.loops == 0) break;  // padding half of the last quadword
          u32 desc = p.tag.REG(p.reg);
          if (desc < kDescAD && desc != 0x0b) WriteRegister(desc, word);
          if (++p.reg == nreg) { p.reg = 0; --p.loops; }
        }
        break;
      }
      default: {  // IMAGE (and the disabled mode, which behaves as IMAGE): one stream of bytes
        const u32 n = std::min(p.loops, qwc - i);
        TransferWrite(reinterpret_cast<const u8*>(qw + i), 16 * n);
        i += n;
        p.loops -= n;
        break;
      }
    }
    if (p.loops == 0) p.in_packet = false;
  }
}

void WriteSigLbl(u64 v, u32 shift) {
  SignalReg s{v};
  u64 cur = (g.siglblid >> shift) & 0xffffffff;
  u64 next = (cur & ~u64{s.IDMSK()}) | (s.ID() & s.IDMSK());
  g.siglblid = (g.siglblid & ~(u64{0xffffffff} << shift)) | (next << shift);
}

// Lets the stalled SIGNAL through once CSR.SIGNAL is clear, then the quadwords held behind it,
// one run of a path at a time; a SIGNAL among them may stall the GIF again.
void ResumeGif() {
  GifStall s = std::move(g_stall);
  g_stall = GifStall{};
  WriteRegister(SIGNAL, s.signal);
  std::vector<u128> run;
  for (size_t i = 0; i < s.held.size();) {
    const int path = s.held[i].first;
    run.clear();
    for (; i < s.held.size() && s.held[i].first == path; ++i) run.push_back(s.held[i].second);
    GifConsume(path, run.data(), static_cast<u32>(run.size()), nullptr);
  }
}

// The GS interrupt line is driven by the CSR events (bits 0-4) that IMR (bits 8-12) lets through:
// the EE sees a cause when it starts driving the line, whether the event is new or unmasked.
u64 LineLevel() { return g.csr & 0x1f & ~(g.imr >> 8); }
void DriveLine(u64 before) {
  if (LineLevel() & ~before) ee::RaiseInterrupt(INTC_GS);
}

}  // namespace

void RaiseEvent(u64 bit) {
  const u64 before = LineLevel();
  g.csr |= bit;
  DriveLine(before);
}

void LoadClut(const Tex0Reg& t) {
  if (!IsIndexed(t.PSM())) return;
  switch (t.CLD()) {
    case 1: break;
    case 2: g.cbp0 = t.CBP(); break;
    case 3: g.cbp1 = t.CBP(); break;
    case 4: if (g.cbp0 == t.CBP()) return; g.cbp0 = t.CBP(); break;
    case 5: if (g.cbp1 == t.CBP()) return; g.cbp1 = t.CBP(); break;
    default: return;  // 0: keep, 6/7: reserved
  }
  bool eight = IsIndexed8(t.PSM());
  u32 count = eight ? 256 : 16;
  bool c32 = t.CPSM() == PSMCT32 || t.CPSM() == PSMCT24;
  TexClutReg tc{g.regs[TEXCLUT]};
  for (u32 i = 0; i < count; ++i) {
    u32 x, y, bw = 1;
    if (t.CSM() == 0) {
      ClutPosition(i, eight, &x, &y);
    } else {  // CSM2: one row of a 16-bit image at (COU*16, COV)
      x = tc.COU() * 16 + i;
      y = tc.COV();
      bw = tc.CBW();
    }
    u32 c = ReadPixel(t.CPSM(), t.CBP(), bw, x, y);
    if (c32 && t.CSM() == 0) {
      u32 e = ((t.CSA() & 15) * 16 + i) & 255;
      g.clut[e] = static_cast<u16>(c);
      g.clut[e + 256] = static_cast<u16>(c >> 16);
    } else {
      g.clut[(t.CSA() * 16 + i) & 511] = static_cast<u16>(c);
    }
  }
  MarkClutLoaded();
}

}  // namespace gs::detail

namespace gs {
using namespace detail;

void Reset() {
  g = State{};
  NewStateSerial();
  std::memset(g_mem, 0, sizeof(g_mem));
  MarkAllWritten();
  g.imr = 0xff00;  // every cause masked after reset
  g.packed_q = 1.0f;
  g.regs[PRMODECONT] = 1;
  for (auto& p : g.path) p = GifPath{};
  g_stall = GifStall{};
  SetGifConsumer(&GifConsume, nullptr);
  ResetFinishHold();
}

void WriteRegister(u32 addr, u64 v) {
  if (addr >= kRegCount) return;
  if (!IsVertexRegister(addr)) NewStateSerial();
  switch (addr) {
    case PRIM: g.regs[PRIM] = v & 0x7ff; g.nvert = 0; return;
    case XYZF2: case XYZ2: g.regs[addr] = v; VertexKick(addr, v, true); return;
    case XYZF3: case XYZ3: g.regs[addr] = v; VertexKick(addr, v, false); return;
    case TEX0_1: case TEX0_2: g.regs[addr] = v; LoadClut(Tex0Reg{v}); return;
    case TEX2_1: case TEX2_2: {
      g.regs[addr] = v;
      u32 t0 = addr == TEX2_1 ? TEX0_1 : TEX0_2;
      g.regs[t0] = (g.regs[t0] & ~kTex2Mask) | (v & kTex2Mask);
      LoadClut(Tex0Reg{g.regs[t0]});
      return;
    }
    case TRXDIR: g.regs[addr] = v; StartTransfer(Field(v, 0, 2)); return;
    case HWREG: {
      g.regs[addr] = v;
      u8 b[8];
      std::memcpy(b, &v, 8);
      TransferWrite(b, 8);
      return;
    }
    case SIGNAL:
      if (g.csr & CSR_SIGNAL) {  // the previous SIGNAL is not acknowledged yet: the GIF waits
        g_stall.active = true;
        g_stall.signal = v;
        return;
      }
      g.regs[addr] = v;
      WriteSigLbl(v, 0);
      RaiseEvent(CSR_SIGNAL);
      return;
    case FINISH: g.regs[addr] = v; FinishEvent(); return;
    case LABEL: g.regs[addr] = v; WriteSigLbl(v, 32); return;
    case TEXFLUSH: return;  // textures are always read from local memory: no cache to flush
    default: g.regs[addr] = v; return;
  }
}

u64 ReadRegister(u32 addr) { return addr < kRegCount ? g.regs[addr] : 0; }

void SetPmode(u64 v) { g.pmode = v; }
u64 GetPmode() { return g.pmode; }
void SetSmode2(u64 v) { g.smode2 = v; }
u64 GetSmode2() { return g.smode2; }
void SetDispfb(u32 c, u64 v) { g.dispfb[(c - 1) & 1] = v; }
u64 GetDispfb(u32 c) { return g.dispfb[(c - 1) & 1]; }
void SetDisplay(u32 c, u64 v) { g.display[(c - 1) & 1] = v; }
u64 GetDisplay(u32 c) { return g.display[(c - 1) & 1]; }
void SetBgcolor(u64 v) { g.bgcolor = v; }
u64 GetBgcolor() { return g.bgcolor; }
u64 ReadCsr() { return g.csr; }

void WriteCsr(u64 v) {
  g.csr &= ~(v & 0x1f);
  if (v & CSR_RESET) {  // drawing state back to power-on; local memory and display kept
    std::memset(g.regs, 0, sizeof(g.regs));
    NewStateSerial();
    g.regs[PRMODECONT] = 1;
    g.nvert = 0;
    g.xfer = Transfer{};
    for (auto& p : g.path) p = GifPath{};
    g.csr = 0;
    g_stall = GifStall{};
  }
  if (g_stall.active && !(g.csr & CSR_SIGNAL)) ResumeGif();
}

u64 ReadImr() { return g.imr; }
void WriteImr(u64 v) {
  const u64 before = LineLevel();
  g.imr = v & 0xff00;
  DriveLine(before);
}
u64 ReadSiglblid() { return g.siglblid; }

void VSync() {
  g.csr ^= CSR_FIELD;
  RaiseEvent(CSR_VSINT);
  ee::RaiseInterrupt(INTC_VBLANK_S);
  ee::RaiseInterrupt(INTC_VBLANK_E);
}

}  // namespace gs

u64 sceGsGetIMR() { return gs::ReadImr(); }
u64 sceGsPutIMR(u64 imr) {
  u64 old = gs::ReadImr();
  gs::WriteImr(imr);
  return old;
}

namespace {
// The GS comes up in its reset state and listening to the GIF.
struct PowerOn {
  PowerOn() { gs::Reset(); }
} g_power_on;
}  // namespace
