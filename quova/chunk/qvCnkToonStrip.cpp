// The Toon run writer: one engine for the banded, unlit and outline strip members. Consecutive
// visible triangles of one band become one GS triangle strip (a run); a straddling triangle is
// split along the shade-zero line into a face and a shadow polygon. Runs are packed behind a DMA
// tag in one scratchpad half, with a placeholder tag always waiting at the write position, and
// each packet goes to the store buffer once a closed run waits in it.
#include "qvCnkToonStrip.h"

#include "quova/qvContext.h"
#include "quova/qvStoreBuffer.h"
#include "quova/xpsContext.h"
#include "qvCnkKit.h"

namespace toon {
namespace {

constexpr u32 kQword = 16;
// A banded member sends a waiting run before a split once the packet passes this many bytes.
constexpr u32 kSplitSendBytes = 4096;

// A vertex as the writer emits it: screen position before the offset, 1/z, its colour and its
// texture pair (not yet multiplied by 1/z).
struct GsVertex {
  f32 sx, sy, oow;
  u32 colour;
  f32 u, v;
};

// A triangle corner: its entry and texture pair.
template <class Rec>
struct Corner {
  const Rec* p;
  f32 u, v;
};

class RunWriter {
 public:
  explicit RunWriter(const StripRow& row)
      : tex_(row.textured),
        fog_(row.fog),
        vq_(row.textured ? 3 : 2),
        trans_((_qv_toon_ps2_prim_flag_ & 0x40) ? 1 : 0) {
    u32 bits = row.kind == kEdge ? 0x04 : row.textured ? 0x1C : 0x0C;
    if (row.fog) bits |= 0x2C;
    prim_ = _qv_toon_ps2_prim_flag_ | bits;
    regs_ = row.textured ? (row.fog ? 0x412 : 0x512) : (row.fog ? 0x41 : 0x51);
    u8* const spr = static_cast<u8*>(ee::Scratchpad());
    half_[0] = spr;
    half_[1] = spr + cnk::kHalfBytes;
    top_ = half_[0];
    Begin();
  }

  bool Waiting() const { return last_cnt_ >= 3; }
  // Room for `vertices` more vertices and `tags` more run tags in this half.
  bool Room(u32 vertices, u32 tags) const {
    return crt_ + kQword * (vq_ * vertices + tags) <= top_ + cnk::kHalfBytes;
  }
  u32 Used() const { return u32(crt_ - top_); }

  void Emit(const GsVertex& g) {
    u32* w = reinterpret_cast<u32*>(crt_);
    if (tex_) {
      w[0] = cnk::Bits(g.u * g.oow);
      w[1] = cnk::Bits(g.v * g.oow);
      w[2] = cnk::Bits(g.oow);
      w[3] = 0;
      w += 4;
    }
    cnk::ColourWords(w, g.colour, tex_);
    const QVS_TOON_VU0& e = _qv_toon_vu0_;
    u32* xyz = w + 4;
    xyz[0] = u32(cnk::Ftoi4(cnk::Clamp(g.sx * e.scale.x + e.offset.x, e.lower.x, e.upper.x)));
    xyz[1] = u32(cnk::Ftoi4(cnk::Clamp(g.sy * e.scale.y + e.offset.y, e.lower.y, e.upper.y)));
    const f32 z = g.oow * e.scale.z + e.offset.z;
    if (fog_) {
      xyz[2] = u32(cnk::Ftoi4(z));
      xyz[3] = u32(cnk::Ftoi4(cnk::Clamp(g.oow * e.fog.w + e.fog.z, 0.0f, e.fog.y)));
    } else {
      xyz[2] = u32(cnk::Ftoi(z));
      xyz[3] = 0;
    }
    crt_ += kQword * vq_;
    ++spr_cnt_;
  }

  // Ends the open run: its tag gets the run's count and a new placeholder follows it.
  void Close() {
    const u32 n = spr_cnt_ - 1;
    Tag(gifhead_, n, false);
    giflast_ = gifhead_;
    last_cnt_ = n;
    Placeholder();
  }

  // Hands the packet up to the last closed run over and begins the next one in the other half.
  void Send() {
    Tag(giflast_, last_cnt_, true);
    cnk::EndTag(top_, u32(gifhead_ - top_) / kQword - 1);
    qvWaitDisplayList(trans_);
    qvSendDisplayList(top_, trans_);
    ++switch_;
    top_ = half_[switch_ & 1];
    Begin();
  }

  // The packet begun last is never sent: its context registers go back to pending.
  void Finish() {
    if (tex_) xpsRemarkCtxGIFtag(top_, gcnt_);
    qvWaitDisplayList(trans_);
  }

 private:
  void Tag(u8* at, u32 n, bool eop) const {
    *reinterpret_cast<u128*>(at) = cnk::WriteGifTag(n, eop, prim_, vq_, regs_);
  }
  void Placeholder() {
    gifhead_ = crt_;
    Tag(gifhead_, 0, false);
    crt_ += kQword;
    spr_cnt_ = 1;
  }
  // DMA tag, the GS context block of textured rows (MODULATE; RGBA only when blending), then the
  // first placeholder tag.
  void Begin() {
    gcnt_ = 1;
    if (tex_) {
      xpsSetTextureFunction(0);
      xpsSetColorComponent((_qv_toon_ps2_prim_flag_ & 0x40) ? 1 : 0);
      gcnt_ = xpsSetCtxGIFtag(top_);
    }
    cnk::EndTag(top_, 0);
    crt_ = top_ + kQword * u32(gcnt_);
    giflast_ = crt_;
    last_cnt_ = 0;
    Placeholder();
  }

  const bool tex_, fog_;
  const u32 vq_, trans_;
  u64 prim_ = 0, regs_ = 0;
  u8* half_[2] = {};
  u8* top_ = nullptr;
  u8* crt_ = nullptr;
  u8* gifhead_ = nullptr;
  u8* giflast_ = nullptr;
  u32 spr_cnt_ = 0, last_cnt_ = 0, switch_ = 0;
  int gcnt_ = 1;
};

// One call over the strips of a chunk: runs, hidden triangles, splits.
template <class Rec>
class StripWalk {
 public:
  StripWalk(const StripRow& row, RunWriter& w) : row_(row), w_(w) {
    const QVS_TOON_VU0& e = _qv_toon_vu0_;
    face_ = e.colour[1];
    shadow_ = e.colour[0];
    edge_ = _qv_toon_edge_col;
  }

  void Strips(s16* plist, const Rec* vbuf, u32 j, u32 entry_words, f32 div) {
    cnk::StripCursor cur(plist, _qv_cnk_strip_end_, j, entry_words, cnk::VbufEntries(sizeof(Rec)));
    cnk::Strip s;
    while (cur.Next(s)) {
      if (!s.drawable) continue;
      auto corner = [&](u32 k) {
        const s16* e = cur.Entry(s.entries, k);
        Corner<Rec> c{&vbuf[e[0]], 0.0f, 0.0f};
        if (row_.textured) {
          c.u = f32(e[1]) * div;
          c.v = f32(e[2]) * div;
        }
        return c;
      };
      f32 fwork = s.sign;
      strip_ = 0;
      Corner<Rec> c0 = corner(0), c1 = corner(1);
      for (u32 k = 2; k < s.n; ++k) {
        const Corner<Rec> c2 = corner(k);
        Triangle(c0, c1, c2, fwork);
        c0 = c1;
        c1 = c2;
        fwork = -fwork;
      }
      if (strip_ != 0) {
        w_.Emit(Vertex(c1));
        w_.Close();
      }
      if (w_.Waiting()) w_.Send();
    }
    w_.Finish();
  }

 private:
  int Band(const Corner<Rec>& c) const {
    if constexpr (std::is_same_v<Rec, QVS_TOON_VBUF>) {
      if (row_.kind == kBand) return c.p->inten > 0 ? 1 : 0;
    }
    return 1;
  }
  GsVertex Vertex(const Corner<Rec>& c) const {
    const u32 col = row_.kind == kEdge ? edge_ : Band(c) ? face_ : shadow_;
    return {c.p->sx, c.p->sy, c.p->ooz, col, c.u, c.v};
  }

  bool Visible(const Corner<Rec>& a, const Corner<Rec>& b, const Corner<Rec>& c, f32 fwork) const {
    if (row_.clip && (a.p->z <= 1.0f || b.p->z <= 1.0f || c.p->z <= 1.0f)) return false;
    const f32 cross = (a.p->sy - b.p->sy) * (c.p->sx - b.p->sx) - (a.p->sx - b.p->sx) * (c.p->sy - b.p->sy);
    return row_.kind == kEdge ? fwork * cross > 0.0f : fwork * cross < 0.0f;
  }

  void Triangle(const Corner<Rec>& c0, const Corner<Rec>& c1, const Corner<Rec>& c2, f32 fwork) {
    if (!Visible(c0, c1, c2, fwork)) {
      if (strip_ != 0) {
        w_.Emit(Vertex(c1));
        w_.Close();
      }
      strip_ = 0;
      return;
    }
    const int bands = Band(c0) + Band(c1) + Band(c2);
    if (bands == 0 || bands == 3) {
      // A run keeps room for its closing vertex; one that cannot grow is closed and sent, and the
      // triangle opens a run in the next packet.
      if (strip_ != 0 && !w_.Room(2, 1)) {
        w_.Emit(Vertex(c1));
        w_.Close();
        w_.Send();
        strip_ = 0;
      }
      if (strip_ == 0) {
        if (!w_.Room(3, 1) && w_.Waiting()) w_.Send();
        w_.Emit(Vertex(c0));
      }
      w_.Emit(Vertex(c1));
      ++strip_;
      return;
    }
    if (strip_ != 0) {
      w_.Emit(Vertex(c1));
      w_.Close();
    }
    strip_ = 0;
    if constexpr (std::is_same_v<Rec, QVS_TOON_VBUF>) {
      // Textured rows split in a packet of their own; the others once the packet is half full,
      // or when the two polygons would not fit.
      const bool send = row_.textured || w_.Used() > kSplitSendBytes || !w_.Room(7, 2);
      if (send && w_.Waiting()) w_.Send();
      Split(c0, c1, c2);
      if (row_.textured) w_.Send();
    }
  }

  // Face and shadow polygons of a straddling triangle: each edge (previous, current) in the order
  // (p2, p0), (p0, p1), (p1, p2) adds its crossing point, found in view space where the shade is
  // zero and projected like the readers, to both, then the current corner to its band's polygon.
  void Split(const Corner<Rec>& c0, const Corner<Rec>& c1, const Corner<Rec>& c2) {
    const QVS_TOON_VU0& e = _qv_toon_vu0_;
    GsVertex face[4], shadow[4];
    int nf = 0, ns = 0;
    const Corner<Rec>* edges[3][2] = {{&c2, &c0}, {&c0, &c1}, {&c1, &c2}};
    for (const auto& ed : edges) {
      const Corner<Rec>& a = *ed[0];
      const Corner<Rec>& b = *ed[1];
      if (Band(a) != Band(b)) {
        const f32 t = cnk::Vu0Div(a.p->shade, a.p->shade - b.p->shade);
        const f32 x = a.p->x + t * (b.p->x - a.p->x), y = a.p->y + t * (b.p->y - a.p->y);
        const f32 z = a.p->z + t * (b.p->z - a.p->z);
        const f32 oow = cnk::Vu0Div(1.0f, z);
        const f32 sx = e.split.x + e.split_proj.x * x * oow, sy = e.split.y + e.split_proj.y * y * oow;
        const f32 u = a.u + t * (b.u - a.u), v = a.v + t * (b.v - a.v);
        face[nf++] = {sx, sy, oow, face_, u, v};
        shadow[ns++] = {sx, sy, oow, shadow_, u, v};
      }
      if (Band(b)) face[nf++] = Vertex(b);
      else shadow[ns++] = Vertex(b);
    }
    Polygon(face, nf);
    Polygon(shadow, ns);
  }
  // One run of 3 vertices, or of 4 in the order 0, 1, 3, 2 (two triangles of the quadrilateral).
  void Polygon(const GsVertex* v, int n) {
    static constexpr int kOrder[2][4] = {{0, 1, 2, 0}, {0, 1, 3, 2}};
    for (int i = 0; i < n; ++i) w_.Emit(v[kOrder[n == 4][i]]);
    w_.Close();
  }

  const StripRow& row_;
  RunWriter& w_;
  u32 face_ = 0, shadow_ = 0, edge_ = 0;
  u32 strip_ = 0;
};

// The row a call draws by (its Fog twin while fog is on), with the strip environment loaded.
const StripRow& Enter(const StripRow& row) {
  const StripRow& r = (row.fog_twin != nullptr && qvIsFogEnable()) ? *row.fog_twin : row;
  if (r.kind == kEdge) {
    if (r.fog) qvCnkSetToonEdgeFogPlistEnvVu0();
    else qvCnkSetToonEdgePlistEnvVu0();
  } else if (r.fog) {
    qvCnkSetToonPlistFogEnvVu0();
  } else {
    qvCnkSetToonPlistEnvVu0();
  }
  return r;
}

}  // namespace

f32* DrawStrips(const StripRow& row, s16* plist, const QVS_TOON_VBUF* vbuf, u32 j, f32* SQ, f32 div) {
  const StripRow& r = Enter(row);
  RunWriter w(r);
  StripWalk<QVS_TOON_VBUF>(r, w).Strips(plist, vbuf, j, r.textured ? 3 : 1, div);
  return SQ;
}

f32* DrawEdgeStrips(const StripRow& row, s16* plist, const QVS_TOON_EDGE_VBUF* vbuf, u32 j, f32* SQ, s32 skip) {
  const StripRow& r = Enter(row);
  RunWriter w(r);
  StripWalk<QVS_TOON_EDGE_VBUF>(r, w).Strips(plist, vbuf, j, 1 + u32(std::max(skip, 0)), 0.0f);
  return SQ;
}

}  // namespace toon
