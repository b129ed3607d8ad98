// Wire renderer driver: the mode and colour words, the object and model entries, the vertex-list
// walks (one walk, a row per mode: entry size, environment, readers by type) and the polygon-list
// walks (material colour, triangle lists and strip chunks handed to the line routines).
#include <cstring>

#include "ee/memory.h"
#include "quova/qvContext.h"
#include "quova/qvCnkWire.h"
#include "quova/qvDevice.h"
#include "quova/sy.h"
#include "qvCnkKit.h"

// Draws a chunk model as lines in two passes that share the work buffer. The vertex walk projects
// vertices into it and adds up near ones in _qv_cnk_clip_num_; the polygon walk then takes that
// count as clip, where zero picks the plain line routines and anything else the clipping ones. The
// vertex list must therefore be walked first, and a model without one reuses the entries and count
// already there. Colour reaches the line routines through globals, read as each packet opens.
s32 _qv_wire_mode_ = 0;
// Alpha, red, green, blue from the top byte down; the line routines halve alpha, so 0xFF is sent
// as 0x7F.
u32 _qv_basecolor_ = 0xFFC0C0C0;
u32 _qv_normalcolor_ = 0xFFC0C0C0;
f32 _qv_wire_r_ = 0.5f;
f32 _qv_wire_normal_ = 1.0f;
f32 _qv_wire_clipxy = 2000.0f;

namespace {

constexpr u32 kGrey = 0xFFC0C0C0;
constexpr u32 kWeighted = 44;

// Readers of one vertex type in one mode.
struct Reader {
  u32 type;
  u32 record_bytes;
  int skip;  // bytes after the position (plain reader)
  int (*ex)(unsigned int* dat);
};
constexpr Reader kPlainReaders[] = {{34, 12, 0, nullptr}, {35, 16, 4, nullptr}, {41, 24, 12, nullptr},
                                    {42, 28, 16, nullptr}, {44, 28, 0, nullptr}};
constexpr Reader kExReaders[] = {{41, 24, 0, qvCnkWireVertexEx}, {42, 28, 0, qvCnkWireVertexD8Ex},
                                 {44, 28, 0, nullptr}};

// Entries are 16 bytes for one projected point, or 32 for the normal display, which keeps both
// ends of each normal.
struct VlistRow {
  void (*setup)();
  u32 entry_bytes;
  const Reader* readers;
  size_t reader_count;
};
constexpr VlistRow kPlainWalk{qvCnkSetWireEnvVu0, 16, kPlainReaders, std::size(kPlainReaders)};
constexpr VlistRow kExWalk{qvCnkSetWireExEnvVu0, 32, kExReaders, std::size(kExReaders)};

// The weighted type has no ex function in its row, so it must be tested before r.ex is called.
int Read(const VlistRow& row, const Reader& r, const cnk::VertexChunk& c, float* dst) {
  float* src = reinterpret_cast<float*>(const_cast<u8*>(c.records));
  const u32 vtype = c.header & 0x7FFF;
  if (row.entry_bytes == 16) {
    if (r.type == kWeighted) return qvCnkWireVertexVNNF(src, dst, c.count, vtype);
    return qvCnkWireVertex(src, dst, c.count, r.skip);
  }
  unsigned int dat[4] = {ee::Addr(src), ee::Addr(dst), ee::Addr(sySqStart(dst)), u32(c.count)};
  return r.type == kWeighted ? qvCnkWireVertexVNNFEx(dat, vtype) : r.ex(dat);
}

int Vlist(const VlistRow& row, short* vlist, float* vbuf) {
  row.setup();
  cnk::WalkVertexChunks(vlist, [&](const cnk::VertexChunk& c) {
    // A header with bit 15 set continues the counts: 10 vertices with 2 near, then a continuing
    // chunk of 5 with 1 near, give 3 near of 15.
    if (!(c.header & 0x8000)) _qv_cnk_clip_num_ = _qv_cnk_clip_vtx_ = 0;
    _qv_calc_vertex_ += c.count;
    const u32 type = c.header & 0xFF;
    const Reader* r = nullptr;
    for (size_t i = 0; i < row.reader_count; ++i)
      if (row.readers[i].type == type) r = &row.readers[i];
    int near = c.count;
    // Types without a reader and chunks outside the work buffer count every vertex as near; a
    // chunk of no vertices reads nothing.
    if (r != nullptr && cnk::ChunkFits(c, r->record_bytes, row.entry_bytes, type == kWeighted)) {
      float* dst = vbuf + (row.entry_bytes / 4) * u32(std::max<s16>(c.first, 0));
      near = c.count > 0 ? Read(row, *r, c, dst) : 0;
    }
    _qv_cnk_clip_num_ += near;
    // Weighted vertices are spread over several chunks, so only the closing chunk (status 2) adds
    // to the vertex total.
    if (type != kWeighted || ((c.header >> 8) & 0x7F) == 2) _qv_cnk_clip_vtx_ += c.count;
  });
  return 0;
}

// One polygon-list walk: modes 0 and 1 (plain) or the normal display (ex).
struct WirePlist {
  bool ex;
  int clip;
  float* vbuf;
  QVS_ARGB col;

  void Bits(u16) {}
  const u16* Texture(const u16* p) { return p + 2; }
  void Material(u16 h, const u16* data) {
    // Types from 56 up are triangle lists; the halfword before data holds the length that gives
    // their end.
    if ((h & 0xFF) >= 56) return Draw(h, data, data + data[-1]);
    // Normals are drawn in _qv_normalcolor_, so material colours don't matter here.
    if (ex) return;
    qvCnkSetMaterial(h, data, &col, nullptr, nullptr);
    _qv_basecolor_ = qvRgbPack(&col);
  }
  void Strip(u16 h, const u16* body, const u16* end) { Draw(h, body, end); }

  void Draw(u16 h, const u16* body, const u16* end) {
    const u32 t = h & 0xFF;
    qvSetxkColorMode(0x80000);
    float* sq = static_cast<float*>(qvStartVertexNonTexSpriteOpaque());
    if (body < end) {
      // For strips the low 14 bits count strips and the top two give user halfwords: 0x4003 is 3
      // strips with 1 each. Triangle lists use all 16 bits as the count.
      const u32 j = body[0];
      short* strips = reinterpret_cast<short*>(const_cast<u16*>(body + 1));
      // Four extra bytes make each strip entry three halfwords, the index and two to step over.
      const int skip = (t == 65 || t == 66) ? 4 : 0;
      // Bounds the line routines to this chunk; it is cleared afterwards so a later call is not
      // measured against an old end.
      _qv_cnk_strip_end_ = reinterpret_cast<const s16*>(end);
      if (ex) {
        if (t >= 64 && t <= 66) sq = (clip == 0 ? qvCnkWireEx : qvCnkWireClipEx)(strips, vbuf, j, sq, skip);
      } else if (t == 56) {
        sq = (clip == 0 ? qvCnkWireP3 : qvCnkWireP3Clip)(strips, vbuf, j, sq);
      } else if (t >= 64 && t <= 66) {
        sq = (clip == 0 ? qvCnkWire : qvCnkWireClip)(strips, vbuf, j, sq, skip);
        // The first pass joins neighbours (0-1, 1-2, 2-3); this one joins every second vertex
        // (0-2, 1-3), closing the strip's triangles.
        if (_qv_wire_mode_ == QV_WIRE_REAL) sq = (clip == 0 ? qvCnkWire2 : qvCnkWireClip2)(strips, vbuf, j, sq, skip);
      }
      _qv_cnk_strip_end_ = nullptr;
    }
    if (ex) {
      if (sq != nullptr) qvEndVertex(sq);
      prefetch();
    }
  }
};

}  // namespace

void qvCnkSetWireDrawMode(QVWIRETYPE mode) { _qv_wire_mode_ = s32(mode); }

void qvCnkWireDrawObject(cnkobj* obj) {
  _qv_basecolor_ = kGrey;
  qvCnkTransformObject(obj, qvCnkWireDrawModel);
}

int qvCnkWireDrawModel(QVS_CNK_MODEL* model) {
  if (model == nullptr) return 0;
  // The non-zero result lets the tree walk skip the children of a node flagged QV_EVAL_CLIP.
  if ((_qv_control_3d_flag_ & QV_CTL_MODEL_CLIP) && model->r > 0.0f && qvCnkModelClip(model) != 0) return -1;
  auto* vbuf = static_cast<float*>(_qv_vertex_buf_);
  short* vlist = reinterpret_cast<short*>(model->vlist.get());
  short* plist = reinterpret_cast<short*>(model->plist.get());
  if (_qv_wire_mode_ == 2) {
    if (vlist) qvCnkWireVlistEx(vlist, vbuf);
    if (plist) qvCnkWirePlistEx(plist, _qv_cnk_clip_num_, vbuf);
  } else {
    if (vlist) qvCnkWireVlist(vlist, vbuf);
    if (plist) qvCnkWirePlist(plist, _qv_cnk_clip_num_, vbuf);
  }
  return 0;
}

int qvCnkWireVlist(short* vlist, float* vbuf) { return Vlist(kPlainWalk, vlist, vbuf); }
int qvCnkWireVlistEx(short* vlist, float* vbuf) { return Vlist(kExWalk, vlist, vbuf); }

void qvCnkWirePlist(short* plist, int clip, float* vbuf) {
  // The colour record before the walk's first diffuse colour: the current line colour.
  WirePlist h{false, clip, vbuf, {}};
  h.col = {f32(_qv_basecolor_ >> 24) / 255.0f, f32((_qv_basecolor_ >> 16) & 0xFF) / 255.0f,
           f32((_qv_basecolor_ >> 8) & 0xFF) / 255.0f, f32(_qv_basecolor_ & 0xFF) / 255.0f};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}

void qvCnkWirePlistEx(short* plist, int clip, float* vbuf) {
  // The colour can stay empty because Material returns before using it when ex is set.
  WirePlist h{true, clip, vbuf, {}};
  cnk::WalkPolygonList(reinterpret_cast<const u16*>(plist), h);
}
