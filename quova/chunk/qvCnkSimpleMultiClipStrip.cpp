// The twelve SimpleMulti clipping strip functions (Clip2, XYClip and XYZClip of every group), one
// row each: the entry words per vertex and the clip routine (and its IS form under strip flag
// 0x02 or 0x08) each strip is handed to, the scratchpad half threaded from call to call.
#include "qvCnkSimpleMultiClip.h"
#include "quova/qvContext.h"

namespace {

// Describes one strip function: how many s16 words a vertex entry takes and which routines may
// draw it.
struct ClipStripRow {
  u8 entry_words;
  QV_CNK_SIMPLEMULTI_CLIP_SUB plain;
  QV_CNK_SIMPLEMULTI_CLIP_SUB is;  // null: the group has one routine
};

// The near-cut routines take no plane table.
template <QV_CNK_SIMPLEMULTI_CLIP_STRIP F>
int NoPlanes(int b, QVS_CNK_MULTI_VBUF* v, s16* p, int n, int f, const QVS_CNK_CLIP_PLANE*) {
  // Drops the plane table so that a five-argument near-cut routine fits the six-argument type
  // stored in ClipStripRow.
  return F(b, v, p, n, f);
}

// Walks the strip list and hands each drawable strip to one routine, chosen once before the loop
// since flags and fog are read up front.
f32* DrawClipStrips(const ClipStripRow& row, s16* plist, QVS_CNK_MULTI_VBUF* vbuf, u32 j) {
  // Mask 0x0A covers bits 0x02 and 0x08. A row with no IS routine falls back to plain even when
  // one of them is set.
  const QV_CNK_SIMPLEMULTI_CLIP_SUB drawfunc =
      (row.is != nullptr && (_qv_simplemulti_strip_flag & 0x0A)) ? row.is : row.plain;
  // Bit 0x08 alone raises trans; 0x02 picks the IS routine but leaves trans at 0. Fog takes bit 1,
  // so fog with trans passes 3.
  const u32 trans = (_qv_simplemulti_strip_flag & 0x08) ? 1 : 0;
  const u32 fog = qvIsFogEnable() ? 2 : 0;
  cnk::StripCursor cur(plist, _qv_cnk_strip_end_, j, row.entry_words, cnk::VbufEntries(sizeof(QVS_CNK_MULTI_VBUF)));
  int bidx = 0;
  cnk::Strip s;
  while (cur.Next(s)) {
    // A skipped strip leaves bidx as it was, so the next drawn strip carries on from the last one
    // drawn.
    if (!s.drawable) continue;
    // The count and the cursor's offset bit share one int, so s.n must stay below that bit. The
    // returned index feeds the next call, which ties the strips to list order.
    bidx = drawfunc(bidx, vbuf, const_cast<s16*>(s.entries), int(s.n | cur.uoff_bit()), int(fog | trans),
                    _qv_cnk_clip_plane_);
  }
  // Runs once after the loop, even when no strip was drawable.
  qvWaitDisplayList(trans);
  return nullptr;
}

// Texture and TextureEnv entries take three words per vertex, polygon entries one; a wrong width
// would put the cursor out of step with the list.
constexpr ClipStripRow kTextureClip2{3, NoPlanes<qvCnkSimpleMultiTextureClipStrip>,
                                     NoPlanes<qvCnkSimpleMultiTextureClipStripIS>};
constexpr ClipStripRow kTextureEnvClip2{3, NoPlanes<qvCnkSimpleMultiTextureEnvClipStrip>,
                                        NoPlanes<qvCnkSimpleMultiTextureEnvClipStripIS>};
constexpr ClipStripRow kPolygonEnvClip2{1, NoPlanes<qvCnkSimpleMultiPolygonEnvClipStrip>,
                                        NoPlanes<qvCnkSimpleMultiPolygonEnvClipStripIS>};
// With no IS routine, flag 0x08 still reaches the plain one as trans.
constexpr ClipStripRow kPolygonClip2{1, NoPlanes<qvCnkSimpleMultiPolygonClipStrip>, nullptr};
// The guard-square routines already take the plane table, so they are stored without the adapter.
constexpr ClipStripRow kTextureXYClip{3, qvCnkSimpleMultiTextureXYClipSub, qvCnkSimpleMultiTextureXYClipSubIS};
constexpr ClipStripRow kTextureXYZClip{3, qvCnkSimpleMultiTextureXYZClipSub, qvCnkSimpleMultiTextureXYZClipSubIS};
constexpr ClipStripRow kTextureEnvXYClip{3, qvCnkSimpleMultiTextureEnvXYClipSub, qvCnkSimpleMultiTextureEnvXYClipSubIS};
constexpr ClipStripRow kTextureEnvXYZClip{3, qvCnkSimpleMultiTextureEnvXYZClipSub,
                                          qvCnkSimpleMultiTextureEnvXYZClipSubIS};
constexpr ClipStripRow kPolygonXYClip{1, qvCnkSimpleMultiPolygonXYClipSub, nullptr};
constexpr ClipStripRow kPolygonXYZClip{1, qvCnkSimpleMultiPolygonXYZClipSub, nullptr};
constexpr ClipStripRow kPolygonEnvXYClip{1, qvCnkSimpleMultiPolygonEnvXYClipSub, qvCnkSimpleMultiPolygonEnvXYClipSubIS};
constexpr ClipStripRow kPolygonEnvXYZClip{1, qvCnkSimpleMultiPolygonEnvXYZClipSub,
                                          qvCnkSimpleMultiPolygonEnvXYZClipSubIS};

}  // namespace

using V = QVS_CNK_MULTI_VBUF;
// Each public function binds its row and passes on the null result.
f32* qvCnkSimpleMultiTextureClip2(s16* p, V* v, u32 j) { return DrawClipStrips(kTextureClip2, p, v, j); }
f32* qvCnkSimpleMultiTextureEnvClip2(s16* p, V* v, u32 j) { return DrawClipStrips(kTextureEnvClip2, p, v, j); }
f32* qvCnkSimpleMultiPolygonEnvClip2(s16* p, V* v, u32 j) { return DrawClipStrips(kPolygonEnvClip2, p, v, j); }
f32* qvCnkSimpleMultiPolygonClip2(s16* p, V* v, u32 j) { return DrawClipStrips(kPolygonClip2, p, v, j); }
f32* qvCnkSimpleMultiTextureXYClip(s16* p, V* v, u32 j) { return DrawClipStrips(kTextureXYClip, p, v, j); }
f32* qvCnkSimpleMultiTextureXYZClip(s16* p, V* v, u32 j) { return DrawClipStrips(kTextureXYZClip, p, v, j); }
f32* qvCnkSimpleMultiTextureEnvXYClip(s16* p, V* v, u32 j) { return DrawClipStrips(kTextureEnvXYClip, p, v, j); }
f32* qvCnkSimpleMultiTextureEnvXYZClip(s16* p, V* v, u32 j) { return DrawClipStrips(kTextureEnvXYZClip, p, v, j); }
f32* qvCnkSimpleMultiPolygonXYClip(s16* p, V* v, u32 j) { return DrawClipStrips(kPolygonXYClip, p, v, j); }
f32* qvCnkSimpleMultiPolygonXYZClip(s16* p, V* v, u32 j) { return DrawClipStrips(kPolygonXYZClip, p, v, j); }
f32* qvCnkSimpleMultiPolygonEnvXYClip(s16* p, V* v, u32 j) { return DrawClipStrips(kPolygonEnvXYClip, p, v, j); }
f32* qvCnkSimpleMultiPolygonEnvXYZClip(s16* p, V* v, u32 j) { return DrawClipStrips(kPolygonEnvXYZClip, p, v, j); }
