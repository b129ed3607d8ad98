// The chunk-renderer kit: what every chunk-renderer family (Simple, SimpleMulti, Easy, Toon,
// Direct, Wire and their clip forms) shares, so that a family is a set of rows and readers, not a
// copy of the machinery.
//
// Pieces and how a family extends them:
//   - VU0 as plain C++ (Vu0Div, Ftoi, Clamp): a family keeps its state vectors in its own
//     environment struct (for example QVS_CNK_SIMPLE_VU0) that persists until reloaded; the
//     arithmetic here gives the vector unit's results (1/0 saturates to +-FLT_MAX, float to int
//     truncates and saturates).
//   - Vertex chunk walker (WalkVertexChunks) and vertex-buffer bounds (VbufFits, ChunkFits): a
//     family's vertex-list interpreter gets each chunk's header, index offset, count and record
//     span and checks the entries it will write against the work buffer (_qv_vertex_buf_size_).
//   - Polygon list walker (WalkPolygonList<Handler>): classifies chunks, owns the polygon cache
//     (store, bounded replay, bad slots skipped). A family's handler provides Bits(header),
//     Texture(p) -> next, Material(header, data) and Strip(header, body, end).
//   - Strip cursor (StripCursor): the strip-count word, signed lengths, entries of 1 or 3
//     halfwords, user halfwords after the third entry, the 150 cap with the full-length step, and
//     strips that are short, outside the chunk or name entries outside the work buffer.
//   - Batched strip engine (DrawStripChunk<Rec>): entry loop, scratchpad halves with flushing,
//     context block, DMA and GIF tags, position, depth, fog, the guard/depth/back-face drop test
//     and the f word. It is driven by a StripForm (the packet shape part of a family's trait row)
//     and a StripFrame (the state vectors it reads), and calls the family's vertex functor for the
//     colour and texture-coordinate words. A new family adds a record type with x, y, ooz members,
//     a trait-row table and a vertex functor; a new member of a family adds one row. A form may
//     leave out the back-face test (backface), test depth by ooz > near or ooz < 0 alone
//     (open_depth) and send each strip as a packet of its own (per_strip). A record with sx, sy
//     members is placed by those (ScreenX, ScreenY), else by x, y. TableForm gives the form of a
//     table member by group and mode, MakeFrame the frame from a family's state vectors, and
//     EntrySt, EnvSt and PutSt the texture coordinates of textured and environment-mapped vertices.
//   - Per-strip-chunk state shared by the families: StartStripState (PRIM attribute bits, texture
//     function, pixel test), LoadIntensityColour (light colour and specular level), StripMode
//     (the mode part of a strip-function slot) and WriteStripTag (the families' GIF tag writers).
//   - Packet encoders: EndTag, StripGifTag, WriteGifTag (strip and fan writers of every family),
//     and the RGBAQ words of a packed colour (ColourWords).
//   - Clip-routine skeleton (qvCnkClipKit.h): strips cut at the near plane and the guard square
//     and drawn as runs and fans; a family adds a record maker and a table of routine rows.
//   - A model's polygon list run (RunModelPolygons): punch-through mode and the sort of the
//     translucent entries it added.
//   - The current strip chunk's end (_qv_cnk_strip_end_), set by the polygon interpreters around
//     each strip-function call so that the engine never reads past the chunk.
#pragma once
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "../src/qvImmediate.h"
#include "ee/types.h"
#include "gs/gs_regs.h"
#include "quova/qvChunk.h"
#include "quova/qvDevice.h"
#include "quova/qvStoreBuffer.h"
#include "quova/xpsContext.h"

// End of the strip chunk now being drawn (null: not known, the strip data is trusted).
extern const s16* _qv_cnk_strip_end_;

namespace cnk {

// Single-light setters shared by the families: the light vector, intensity (kept negated, as the
// readers add it to n.l) and ambient level of a family's work record, and its light colour.
template <typename Work>
inline void SetLightVector(Work& w, f32 x, f32 y, f32 z) {
  w.lx = x;
  w.ly = y;
  w.lz = z;
}
template <typename Work>
inline void SetLightIntensity(Work& w, f32 inten, f32 ambient) {
  w.diff = -inten;
  w.ambi = ambient;
}
template <typename Colour>
inline void SetLightColour(Colour& c, f32 r, f32 g, f32 b) {
  c.r = r;
  c.g = g;
  c.b = b;
}

// A vertex record's four-lane view, and its i-th float word read without alignment assumptions.
struct V4 {
  f32 x, y, z, w;
};

inline f32 Rd(const u8* r, u32 i) {
  f32 f;
  std::memcpy(&f, r + 4 * i, 4);
  return f;
}

// ---- VU0 arithmetic ----

// DIV: a zero divisor gives FLT_MAX with the sign of numerator x divisor.
inline f32 Vu0Div(f32 num, f32 den) {
  if (den == 0.0f) return (std::signbit(num) != std::signbit(den)) ? -FLT_MAX : FLT_MAX;
  return num / den;
}
// FTOI0 / FTOI4: truncation toward zero, saturated.
inline s32 Ftoi(f32 f) { return qvimm::Trunc(f); }
inline s32 Ftoi4(f32 f) { return qvimm::Trunc(f * 16.0f); }
// MINI then MAX, the upper bound first as the emitters apply it.
inline f32 Clamp(f32 v, f32 lo, f32 hi) { return std::max(std::min(v, hi), lo); }
inline u32 Bits(f32 f) { return qvimm::FloatWord(f); }

// ---- vertex buffer bounds ----

// True when entries [first, first + count) of `stride` bytes lie inside the work buffer.
inline bool VbufFits(s32 first, s32 count, u32 stride) {
  if (first < 0 || count < 0) return false;
  return (u64(u32(first)) + u32(count)) * stride <= _qv_vertex_buf_size_;
}
inline u32 VbufEntries(u32 stride) { return _qv_vertex_buf_size_ / stride; }

// ---- vertex chunk walker ----

struct VertexChunk {
  u16 header;
  u16 size;   // words after the size field
  s16 first;  // index offset
  s16 count;
  const u8* records;
  u32 record_bytes;  // bytes available for records inside the chunk
};

// Calls fn(chunk) for every vertex chunk until the halfword 0x00FF.
template <class Fn>
void WalkVertexChunks(const void* vlist, Fn&& fn) {
  const u8* p = static_cast<const u8*>(vlist);
  for (;;) {
    VertexChunk c{};
    std::memcpy(&c.header, p, 2);
    if (c.header == 0x00FF) return;
    std::memcpy(&c.size, p + 2, 2);
    std::memcpy(&c.first, p + 4, 2);
    std::memcpy(&c.count, p + 6, 2);
    c.records = p + 8;
    c.record_bytes = c.size >= 1 ? (u32(c.size) - 1) * 4 : 0;
    fn(c);
    p += 4 + 4 * u32(c.size);
  }
}

// True when a vertex chunk's records lie inside the chunk and every entry it writes inside the
// work buffer: `count` records of `record_bytes` from entry `first`, or for weighted records
// (link word index at byte 24) each named entry.
inline bool ChunkFits(const VertexChunk& c, u32 record_bytes, u32 entry_bytes, bool weighted) {
  if (c.count < 0 || u64(u32(c.count)) * record_bytes > c.record_bytes) return false;
  if (!weighted) return VbufFits(c.first, c.count, entry_bytes);
  if (!VbufFits(c.first, 0, entry_bytes)) return false;
  for (s32 k = 0; k < c.count; ++k) {
    u16 index;
    std::memcpy(&index, c.records + u32(k) * record_bytes + 24, 2);
    if (!VbufFits(c.first + index, 1, entry_bytes)) return false;
  }
  return true;
}

// ---- vertex record loops ----

// Runs `one(rec, k, status)` over a job's records: the body adds the record's guard-band mask to
// `status` and returns 1 when it is near. Leaves the status sum in the xy-clip status word;
// returns the near count.
template <class Work, class Fn>
int ForEachRecord(const Work* p, u32 record_bytes, Fn&& one) {
  const u8* rec = static_cast<const u8*>(p->vertex);
  s32 status = 0;
  int near = 0;
  for (s32 k = 0; k < p->n; ++k, rec += record_bytes) near += one(rec, k, status);
  _qv_cnk_vu0_vi13_ = status;
  return near;
}

// A reader over plain records, one entry each from the job's first: `one(rec, entry, status)`.
template <class Work, class Fn>
int ReadRecords(const Work* p, u32 record_bytes, Fn&& one) {
  return ForEachRecord(p, record_bytes, [&](const u8* rec, s32 k, s32& status) { return one(rec, p->vbuf + k, status); });
}

// A reader over weighted records (vertex type 44, pass in bits 8-15 of `vtype`): each record's
// link word at byte 24 names its entry (low halfword) and weight (high halfword x the envelope
// scale). `one(rec, entry, weight, pass, status)` starts the entry in pass 0, adds in pass 1,
// adds and finishes it in pass 2; passes above 2 read and write nothing.
template <class Work, class Fn>
int ReadWeightedRecords(const Work* p, u32 vtype, u32 record_bytes, Fn&& one) {
  const u32 pass = (vtype >> 8) & 0xFF;
  _qv_cnk_vu0_vi13_ = 0;
  if (pass > 2) return 0;
  const f32 scale = _qv_envelope_wait_value_;
  return ForEachRecord(p, record_bytes, [&](const u8* rec, s32, s32& status) {
    u32 link;
    std::memcpy(&link, rec + 24, 4);
    return one(rec, p->vbuf + (link & 0xFFFF), static_cast<f32>(link >> 16) * scale, pass, status);
  });
}

// ---- colour words ----

// RGBAQ words of a packed colour 0xAARRGGBB: alpha halved (128 is opaque), and R, G, B halved
// too for a textured vertex under MODULATE (128 is one), else whole.
inline void ColourWords(u32* w, u32 c, bool halve_rgb) {
  const u128 q = qvimm::Rgbaq(c, halve_rgb);
  std::memcpy(w, &q, sizeof q);
}

// ---- per-strip-chunk render state ----

// GS TEX0 TFX by strip flags 0x02, 0x04, 0x08: 3 HIGHLIGHT2, 0 MODULATE.
inline constexpr int kTextureFunction[8] = {3, 0, 3, 0, 0, 0, 3, 0};

// Strip flag word `data` of one strip chunk: PRIM attribute bits (ABE under 0x08, IIP unless
// 0x20), texture function, and the pixel test (punch-through; alpha test for a blended strip
// whose light-colour alpha is above 0.999). Returns the PRIM attribute bits.
inline u32 StartStripState(u32 data, f32 lcolor_alpha) {
  xpsSetTextureFunction(kTextureFunction[(data >> 1) & 7]);
  const int index = ((_qv_control_3d_flag_ & QV_CTL_PUNCH_THROUGH) ? 2 : 0) +
                    (((data & 0x08) && lcolor_alpha > 0.999f) ? 1 : 0);
  xpsSetTest(_qv_ps2_cnk_test_table_[index]);
  return ((data & 0x08) ? 0x40u : 0u) | ((data & 0x20) ? 0u : 0x08u);
}

// Light colour (r, g, b, a) from an (a, r, g, b) colour and the specular level (mean of the
// specular r, g, b) in every lane of `lspec`.
template <class Vec>
void LoadIntensityColour(const f32* argb, const f32* spec, Vec& lcolor, Vec& lspec) {
  lcolor = {argb[1], argb[2], argb[3], argb[0]};
  const f32 s = (spec[1] + spec[2] + spec[3]) / 3.0f;
  lspec = {s, s, s, s};
}

// Strip-function mode of the families' tables: 0 plain, 1 XY clip, 2 near cull, 3 near cull with
// XY clip, 4 near cut with XY clip, 5 near cut, 6 fog, 7 fog with near cull. Fog counts only
// where neither the near nor the XY switch decides.
inline int StripMode(int in_clip, int in_near_sw, int in_xy_sw, int in_fog) {
  if (in_clip) {
    if (in_near_sw) return in_xy_sw ? 4 : 5;
    return in_xy_sw ? 3 : (in_fog ? 7 : 2);
  }
  return in_xy_sw ? 1 : (in_fog ? 6 : 0);
}

// Runs a family's polygon list for one model: punch-through mode by the 3D control flag for the
// duration, and the translucent store-buffer entries the model added sorted by their keys.
template <class Fn>
void RunModelPolygons(Fn&& plist) {
  const int sbno = qvGetCurrentStoreBuffer2(4);
  QVS_DMATAG* from = qvGetStoreBufferTagPtr(sbno);
  const s32 saved = _qv_punchthrough_mode_;
  qvSetPunchThroughMode((_qv_control_3d_flag_ & QV_CTL_PUNCH_THROUGH) ? 1 : 0);
  plist();
  if (from != nullptr) qvSortStoreBuffer(sbno, from);
  qvSetPunchThroughMode(saved);
}

// ---- polygon list walker ----

inline constexpr int kMaxCacheReplayDepth = 8;

// Walks a polygon chunk list until 0x00FF or a cache chunk. The handler provides
//   void Bits(u16 header)                       types 0-7 other than 4 and 5
//   const u16* Texture(const u16* chunk)        types 8-15; returns the next chunk
//   void Material(u16 header, const u16* data)  types 16-63, data after the size field
//   void Strip(u16 header, const u16* body, const u16* end)   types 64-254
// A cache slot above 124, a slot never stored, or a replay of a slot already being replayed
// skips the chunk; replays nest at most kMaxCacheReplayDepth deep.
template <class H>
void WalkPolygonListImpl(const u16* p, H& h, int depth, int* chain) {
  for (;;) {
    const u16 hd = *p;
    if (hd == 0x00FF) return;
    const u32 t = hd & 0xFF, slot = hd >> 8;
    if (t < 8) {
      if (t == 4) {
        if (slot < QV_CNK_POLYGON_CACHE_MAX) {
          _qv_cnk_polygon_cache_tbl_[slot] = p + 1;
          ++_qv_cnk_plist_stack_cnt_;
          return;
        }
      } else if (t == 5) {
        const bool ok = slot < QV_CNK_POLYGON_CACHE_MAX && _qv_cnk_polygon_cache_tbl_[slot] != nullptr &&
                        depth < kMaxCacheReplayDepth && std::find(chain, chain + depth, int(slot)) == chain + depth;
        if (ok) {
          chain[depth] = int(slot);
          WalkPolygonListImpl(_qv_cnk_polygon_cache_tbl_[slot], h, depth + 1, chain);
          --_qv_cnk_plist_stack_cnt_;
        }
      } else {
        h.Bits(hd);
      }
      ++p;
    } else if (t < 16) {
      p = h.Texture(p);
    } else if (t < 64) {
      h.Material(hd, p + 2);
      p += 2 + p[1];
    } else {
      const u16* end = p + 2 + p[1];
      h.Strip(hd, p + 2, end);
      p = end;
    }
  }
}

template <class H>
void WalkPolygonList(const u16* p, H& h) {
  int chain[kMaxCacheReplayDepth] = {};
  WalkPolygonListImpl(p, h, 0, chain);
}

// ---- strip cursor ----

struct Strip {
  const s16* entries;  // first entry
  u32 count;           // full vertex count
  u32 n;               // vertices drawn (count capped at _qv_ps2_max_strip_vertices_)
  f32 sign;            // +1 or -1 from the length's sign
  bool drawable;       // 3 or more vertices, every drawn index inside the work buffer
};

class StripCursor {
 public:
  // `plist` the first strip, `end` the chunk's end (null: unbounded), `j` the strip-count word,
  // `entry_words` 1 or 3, `entries_max` the work buffer's entry count.
  StripCursor(const s16* plist, const s16* end, u32 j, u32 entry_words, u32 entries_max)
      : p_(plist), end_(end), left_(j & 0x3FFF), uoff_((j >> 14) & 3), k_(entry_words), max_(entries_max) {}
  u32 uoff_bit() const { return uoff_ << 14; }
  // Position of the next strip's length word.
  const s16* Position() const { return p_; }
  u32 uoff() const { return uoff_; }
  // Next strip; false when the chunk has no more (or the next runs past the chunk).
  bool Next(Strip& s) {
    if (left_ == 0) return false;
    --left_;
    if (end_ && p_ + 1 > end_) return Stop();
    const s16 a = *p_;
    const u32 count = a < 0 ? u32(-s32(a)) : u32(a);
    const u32 words = 1 + k_ * count + (count > 2 ? uoff_ * (count - 2) : 0);
    if (end_ && (end_ - p_) < s64(words)) return Stop();
    s.entries = p_ + 1;
    s.count = count;
    s.sign = a < 0 ? -1.0f : 1.0f;
    s.n = std::min<u32>(count, u32(std::max(_qv_ps2_max_strip_vertices_, 0)));
    s.drawable = s.n >= 3 && IndicesInside(s);
    p_ += words;
    return true;
  }
  // Entry position of vertex k of a strip.
  const s16* Entry(const s16* first, u32 k) const {
    return k < 2 ? first + k * k_ : first + 2 * k_ + (k - 2) * (k_ + uoff_);
  }

 private:
  bool Stop() {
    left_ = 0;
    return false;
  }
  bool IndicesInside(const Strip& s) const {
    for (u32 k = 0; k < s.n; ++k) {
      const s16 i = *Entry(s.entries, k);
      if (i < 0 || u32(i) >= max_) return false;
    }
    return true;
  }
  const s16* p_;
  const s16* end_;
  u32 left_, uoff_, k_, max_;
};

// ---- packet encoders ----

inline constexpr u32 kHalfBytes = 0x2000;

// DMA tag of ID END counting `qwc` quadwords; the rest of the quadword cleared.
inline void EndTag(void* q, u32 qwc) { qvimm::WriteEndTag(static_cast<u128*>(q), qwc); }
// Closes a packet: QWC = ntag + qwords_per_vertex x numvtx.
inline void SetVtxNumtoDMATag(void* dmatop, u32 numvtx, u32 ntag, u32 qwords_per_vertex) {
  EndTag(dmatop, ntag + qwords_per_vertex * numvtx);
}
// PACKED GIF tag with PRE.
inline u128 WriteGifTag(u32 n, bool eop, u64 prim, u32 nreg, u64 regs) {
  return gs::MakeGifTag(n, eop, true, prim, gs::kPacked, nreg, regs);
}

// GIF tag of a family's strip and fan writers: PRE, PACKED, EOP 0, the family's PRIM attribute
// bits with the primitive bits and FGE when `fge` bit 1 is set.
inline u128* WriteStripTag(u128* p, int n, int fge, u32 prim_attr, u32 prim, u32 nreg, u64 regs) {
  *p = WriteGifTag(static_cast<u32>(n), false, prim_attr | prim | ((fge & 2) ? 0x20u : 0u), nreg, regs);
  return p;
}

// ---- batched strip engine ----

// The packet shape of one member: the engine's part of a family's trait row.
struct StripForm {
  u8 entry_words;      // halfwords per strip entry: 1 (index) or 3 (index, u, v)
  u8 vertex_qwords;    // 2 (RGBAQ, XYZ) or 3 (ST, RGBAQ, XYZ)
  bool fog;            // XYZF2 with the fog value; PRIM FGE
  bool depth_test;     // drop triangles with a vertex too near or behind the eye
  bool context_block;  // pending GS context registers at the head of the first packet
  u64 regs;            // GIF REGS
  u32 prim_or;         // PRIM bits added to the strip's prim flag
  bool backface = true;     // drop triangles facing away (by the strip's winding)
  bool open_depth = false;  // depth test: near when ooz > near, behind when ooz < 0, no guard on ooz
  bool per_strip = false;   // one packet per strip in alternate halves, each with the context block
};

// The state the engine reads: screen scale and offset, guard limit, near limit, fog factors.
struct StripFrame {
  f32 sx, sy, sz;  // screen-scale x, y, z
  f32 ox, oy, oz;  // screen-offset x, y, z
  f32 guard;       // guard limit
  f32 near;        // near limit of ooz
  f32 fa, fb;      // fog: F = clamp(fb x ooz + fa, 0, 255)
  u32 prim_flag;
  u32 trans;       // translucent list
  f32 winding;     // +1, or -1 for reversed winding of every strip
  u32 entries_max; // entries in the work buffer
};

// The packet shape of a table member by its mode (StripMode numbering: 6 and 7 fog, 2 and 7
// depth-tested): entries of 3 halfwords when `tex`; with ST (`st`: textured or environment-mapped)
// 3 quadwords a vertex, the context block and texturing; registers XYZF2 under fog, else XYZ2.
constexpr StripForm TableForm(bool tex, bool st, int mode) {
  const bool fog = mode == 6 || mode == 7;
  StripForm f{};
  f.entry_words = tex ? 3 : 1;
  f.vertex_qwords = st ? 3 : 2;
  f.fog = fog;
  f.depth_test = mode == 2 || mode == 7;
  f.context_block = st;
  f.regs = st ? (fog ? 0x412 : 0x512) : (fog ? 0x41 : 0x51);
  f.prim_or = (st ? 0x14u : 0x04u) | (fog ? 0x20u : 0u);
  return f;
}

// The engine's frame from a family's state vectors: screen scale and offset (x, y, z), guard and
// near limits, fog factors, and the strip chunk's prim flag and strip flags (0x08: translucent).
template <class Vec>
StripFrame MakeFrame(const Vec& scale, const Vec& offset, f32 guard, f32 near, f32 fa, f32 fb, u32 prim_flag,
                     u32 strip_flag, f32 winding, u32 entry_bytes) {
  StripFrame fr{};
  fr.sx = scale.x;
  fr.sy = scale.y;
  fr.sz = scale.z;
  fr.ox = offset.x;
  fr.oy = offset.y;
  fr.oz = offset.z;
  fr.guard = guard;
  fr.near = near;
  fr.fa = fa;
  fr.fb = fb;
  fr.prim_flag = prim_flag;
  fr.trans = strip_flag & 0x08;
  fr.winding = winding;
  fr.entries_max = VbufEntries(entry_bytes);
  return fr;
}

// Texture coordinates (s, t, q) of a textured vertex: q = projz x ooz x dist; s, t = the entry's
// u, v x q x the UV unit.
inline V4 EntrySt(const s16* entry, f32 ooz, f32 projz, f32 dist, f32 unit) {
  const f32 q = projz * ooz * dist;
  return {static_cast<f32>(entry[1]) * q * unit, static_cast<f32>(entry[2]) * q * unit, q, 0.0f};
}
// ... of an environment-mapped vertex: q = ooz x dist (uva.z); s, t = (normal x scale + uva) x q.
template <class Vec>
V4 EnvSt(f32 nx, f32 ny, f32 ooz, const Vec& uva, const Vec& scale) {
  const f32 q = ooz * uva.z;
  return {(nx * scale.x + uva.x) * q, (ny * scale.y + uva.y) * q, q, 0.0f};
}
// The ST quadword of a vertex with `dmy` in its fourth word.
inline void PutSt(u32* w, const V4& st, u32 dmy) {
  w[0] = Bits(st.x);
  w[1] = Bits(st.y);
  w[2] = Bits(st.z);
  w[3] = dmy;
}

// Judgement bits of one vertex: guard square, then too near and behind in the depth-tested forms.
inline u32 Judge(f32 x, f32 y, f32 ooz, const StripFrame& f, const StripForm& form) {
  u32 m = (x > f.guard ? 1u : 0u) | (x < -f.guard ? 2u : 0u) | (y > f.guard ? 4u : 0u) | (y < -f.guard ? 8u : 0u);
  if (!form.depth_test) return m;
  if (form.open_depth) {
    if (ooz > f.near) m |= 0x10;
    if (ooz < 0.0f) m |= 0x20;
  } else {
    if (ooz >= f.near || ooz > f.guard) m |= 0x10;
    if (ooz <= 0.0f || ooz < -f.guard) m |= 0x20;
  }
  return m;
}

// Screen position of a vertex record: its sx, sy members where it has them, else x, y.
template <class Rec>
inline f32 ScreenX(const Rec& r) {
  if constexpr (requires { r.sx; }) return r.sx;
  else return r.x;
}
template <class Rec>
inline f32 ScreenY(const Rec& r) {
  if constexpr (requires { r.sy; }) return r.sy;
  else return r.y;
}

// Draws every strip of one chunk. `vertex(words, rec, entry, k)` writes the colour quadword (and
// the ST quadword first when vertex_qwords is 3) at `words` and returns the f word of a vertex
// that is not dropped in the plain forms. Returns nothing; every packet has been handed over.
template <class Rec, class VertexFn>
void DrawStripChunk(const StripForm& form, const StripFrame& fr, const s16* plist, u32 j, const Rec* vbuf,
                    VertexFn&& vertex) {
  StripCursor cur(plist, _qv_cnk_strip_end_, j, form.entry_words, fr.entries_max);
  u8* const spr = static_cast<u8*>(ee::Scratchpad());
  u8* const half[2] = {spr, spr + kHalfBytes};
  const u32 qw = form.vertex_qwords;
  const u64 prim = fr.prim_flag | form.prim_or;
  int bufno = 0;
  bool open = false;
  u8* vaddr = nullptr;
  u32 vtxall = 0, ntag = 0, strips = 0;
  auto send = [&] {
    SetVtxNumtoDMATag(half[bufno], vtxall, ntag, qw);
    qvWaitDisplayList(fr.trans);
    qvSendDisplayList(half[bufno], fr.trans);
  };
  // A packet with the context block (when the form has one) after its DMA tag.
  auto begin = [&] {
    const int ret = form.context_block ? xpsSetCtxGIFtag(half[bufno]) : 1;
    ntag = u32(ret) - 1;
    vaddr = half[bufno] + 16 * u32(ret);
    vtxall = strips = 0;
    open = true;
  };
  Strip s;
  while (cur.Next(s)) {
    if (!s.drawable) continue;
    const u32 bytes = 16 * qw * s.n + 16;
    if (form.per_strip) {
      // The previous strip's packet goes out while this one is built in the other half.
      if (open) {
        send();
        bufno ^= 1;
      }
      begin();
    } else if (!open) {
      begin();
    } else if (strips > 0 && ee::Addr(vaddr) + bytes >= ee::Addr(half[bufno]) + kHalfBytes - 1) {
      send();
      bufno ^= 1;
      vaddr = half[bufno] + 16;
      vtxall = ntag = strips = 0;
    }
    *reinterpret_cast<u128*>(vaddr) = WriteGifTag(s.n, true, prim, qw, form.regs);
    u32* out = reinterpret_cast<u32*>(vaddr + 16);
    u32 judged[3] = {0, 0, 0};
    const Rec* tri[3] = {nullptr, nullptr, nullptr};
    for (u32 k = 0; k < s.n; ++k) {
      const s16* e = cur.Entry(s.entries, k);
      const Rec& v = vbuf[*e];
      u32* w = out + k * qw * 4;
      const u32 plain_f = vertex(w, v, e, k);
      u32* xyz = w + (qw - 1) * 4;
      const f32 vx = ScreenX(v), vy = ScreenY(v);
      xyz[0] = u32(Ftoi4(vx * fr.sx + fr.ox));
      xyz[1] = u32(Ftoi4(vy * fr.sy + fr.oy));
      const f32 zf = v.ooz * fr.sz + fr.oz;
      xyz[2] = u32(form.fog ? Ftoi4(zf) : Ftoi(zf));
      const u32 fogf = form.fog ? u32(Ftoi4(Clamp(v.ooz * fr.fb + fr.fa, 0.0f, 255.0f))) : 0;
      tri[0] = tri[1];
      tri[1] = tri[2];
      tri[2] = &v;
      judged[0] = judged[1];
      judged[1] = judged[2];
      judged[2] = Judge(vx, vy, v.ooz, fr, form);
      bool drop = false;
      if (k >= 2) {
        if (judged[0] | judged[1] | judged[2]) {
          drop = true;
        } else if (form.backface) {
          const f32 cross = (ScreenX(*tri[1]) - ScreenX(*tri[0])) * (ScreenY(*tri[2]) - ScreenY(*tri[1])) -
                            (ScreenX(*tri[2]) - ScreenX(*tri[1])) * (ScreenY(*tri[1]) - ScreenY(*tri[0]));
          const f32 sgn = (k & 1) ? -s.sign * fr.winding : s.sign * fr.winding;
          drop = !(cross * sgn < 0.0f);
        }
      }
      if (form.fog) xyz[3] = drop ? (fogf | 0x8000) : fogf;
      else xyz[3] = drop ? 0xFFFFFFFFu : (k < 2 ? plain_f : 0u);
    }
    vaddr += bytes;
    vtxall += s.n;
    ++ntag;
    ++strips;
  }
  if (!open) return;
  send();
  qvWaitDisplayList(fr.trans);
}

}  // namespace cnk
