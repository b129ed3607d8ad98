// Direct compiler: a chunk object tree turned once into the Direct block of DMA/VIF/GIF packets for
// VU1. One walk serves both passes: the size pass runs it over a counting sink, the emit pass over a
// writing sink, so the two agree on every packet the tree yields (a context record counts 256 bytes,
// its largest size, in the size pass).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qvCnkKit.h"
#include "quova/qvChunk.h"
#include "quova/qvCnkDirect.h"
#include "quova/qvCnkDirectPacket.h"
#include "quova/qvContext.h"
#include "quova/qvMatrix.h"
#include "quova/qvTreeWalk.h"
#include "quova/xpsContext.h"

u32 _qv_direct_compile_flag_ = 0;
u32 _qv_direct_compile_mark_ = 1;
u32 _qv_direct_vnorm_ = 0xFFFFFFFF;
u32 _qv_native_ps2_prim_flag_ = 0;
u32 _qv_direct_consttexattr_and_ = 0;
u32 _qv_direct_consttexattr_or_ = 0;
QVS_DIRECT_MCLIP _qv_direct_mclip_work_[QV_DIRECT_MCLIP_MAX];
QVS_DIRECT_MCLIP* _qv_direct_mclip_ptr_ = _qv_direct_mclip_work_;
s32 _qv_direct_mclip_num_ = 0;
s32 _qv_direct_mclip_max_ = QV_DIRECT_MCLIP_MAX;
QVS_POINT3 _qv_direct_model_center_;
f32 _qv_direct_model_r_ = 0;

namespace {

using namespace cnk::direct;

constexpr u32 kContextRecordMax = 256;  // 112 + 16 x 9: what the size pass counts per record
constexpr u32 kStripHeadBytes = 80;
constexpr u32 kTailBytes = 16;
constexpr u32 kPieceNew = 24;  // new vertices of one strip piece
constexpr u32 kAllBits = 0xFFFFFFFF;

// Material of the strip chunks (diffuse, ambient): never reset, so it carries over from model to
// model and from one compile to the next.
QVS_ARGB g_material[2];
// Texture number of the following context records (bits 0-4 of the last texture word) and the
// flag set by a texture chunk until the next context record.
u32 g_texnum = 0;
u32 g_context_enable = 0;
// Matrix saved by a node with evaluation flag 0x800, and the scale of its node path.
alignas(16) f32 g_cur_matrix[16];
f32 g_cur_scale = 1.0f;

s32 gNumStrips, gNumVertices, gNumPolygons, gNumNodes;

// ---- sphere table ----

void InitModelClipParam() {
  _qv_direct_mclip_ptr_ = _qv_direct_mclip_work_;
  _qv_direct_mclip_num_ = 0;
  _qv_direct_mclip_work_[0] = {0, 0, 0, 0, 1, 1, 1};
}

// The smallest sphere enclosing spheres a and b.
void MergeSphere(QVS_DIRECT_MCLIP& a, const QVS_DIRECT_MCLIP& b) {
  const f32 dx = b.cx - a.cx, dy = b.cy - a.cy, dz = b.cz - a.cz;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d + b.r <= a.r) return;
  if (d + a.r <= b.r) {
    a = b;
    return;
  }
  const f32 r = 0.5f * (d + a.r + b.r);
  const f32 k = (r - a.r) / d;
  a.cx += dx * k;
  a.cy += dy * k;
  a.cz += dz * k;
  a.r = r;
}

// One record per converted model: its centre through the current matrix, its radius times the
// largest scale of its node path. A full table folds further models into its last record, so
// that the object's sphere still encloses every drawn model.
void CalcModelClipParam(const QVS_CNK_MODEL& model, f32 scale) {
  QVS_DIRECT_MCLIP rec{};
  QVS_POINT3 c{};
  qvCalcPoint(nullptr, &model.center, &c);
  rec = {c.x, c.y, c.z, model.r * scale, scale, scale, scale};
  if (_qv_direct_mclip_num_ + 1 < _qv_direct_mclip_max_) {
    ++_qv_direct_mclip_num_;
    _qv_direct_mclip_ptr_ = &_qv_direct_mclip_work_[_qv_direct_mclip_num_];
    *_qv_direct_mclip_ptr_ = rec;
  } else {
    MergeSphere(*_qv_direct_mclip_ptr_, rec);
  }
}

// The box around the root origin and every record's sphere; its middle and largest half-extent.
void CalcModelClipObjectTree() {
  f32 lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (s32 i = 1; i <= _qv_direct_mclip_num_; ++i) {
    const QVS_DIRECT_MCLIP& m = _qv_direct_mclip_work_[i];
    const f32 c[3] = {m.cx, m.cy, m.cz};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], c[a] - m.r);
      hi[a] = std::max(hi[a], c[a] + m.r);
    }
  }
  _qv_direct_model_center_ = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
  _qv_direct_model_r_ = 0.5f * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// ---- vertex work entries ----

struct VertexType {
  u32 type;
  u32 record_bytes;
  bool normal;
  bool colour;
};
constexpr VertexType kVertexTypes[] = {
    {34, 12, false, false},  // ConvertVlistV
    {35, 16, false, true},   // ConvertVlistVD8
    {41, 24, true, false},   // ConvertVlistVN
    {42, 28, true, true},    // ConvertVlistVND8
};

// Converts a model's vertex chunks into the work buffer, in the root frame. A chunk whose records
// run past its own size or whose entries lie outside the work buffer is skipped.
void ConvertVlist(const void* vlist) {
  auto* buf = static_cast<WorkEntry*>(_qv_vertex_buf_);
  cnk::WalkVertexChunks(vlist, [&](const cnk::VertexChunk& c) {
    const u32 type = c.header & 0xFF;
    const VertexType* vt = nullptr;
    for (const VertexType& row : kVertexTypes)
      if (row.type == type) vt = &row;
    if (vt == nullptr || buf == nullptr) return;
    if (!cnk::ChunkFits(c, vt->record_bytes, sizeof(WorkEntry), false)) return;
    if (!vt->normal) _qv_direct_vnorm_ = 0;
    for (s32 i = 0; i < c.count; ++i) {
      const u8* r = c.records + u32(i) * vt->record_bytes;
      WorkEntry& e = buf[c.first + i];
      const QVS_POINT3 p{cnk::Rd(r, 0), cnk::Rd(r, 1), cnk::Rd(r, 2)};
      QVS_POINT3 q{};
      qvCalcPoint(nullptr, &p, &q);
      e.pos[0] = q.x, e.pos[1] = q.y, e.pos[2] = q.z, e.pos[3] = 1.0f;
      QVS_POINT3 n{};
      if (vt->normal) {
        const QVS_POINT3 sn{cnk::Rd(r, 3), cnk::Rd(r, 4), cnk::Rd(r, 5)};
        qvCalcVector(nullptr, &sn, &n);
        qvUnitVector(&n);
      }
      e.nrm[0] = n.x, e.nrm[1] = n.y, e.nrm[2] = n.z, e.nrm[3] = 0.0f;
      f32 col[4] = {128.0f, 128.0f, 128.0f, 0.0f};
      if (vt->colour) {
        u32 w;
        std::memcpy(&w, r + vt->record_bytes - 4, 4);
        col[0] = f32((w >> 17) & 0x7F);
        col[1] = f32((w >> 9) & 0x7F);
        col[2] = f32((w >> 1) & 0x7F);
        col[3] = vt->normal ? f32(w >> 25) : 0.0f;
      }
      for (int k = 0; k < 4; ++k) e.col[k] = std::min(col[k], 255.0f);
      e.pad[0] = 0, e.pad[1] = 0, e.pad[2] = 1.0f, e.pad[3] = 0;
    }
  });
}

// ---- the walk ----

enum class Pass { kOpaque, kTrans };

// Counts (base null) or writes packets at the output position.
struct Sink {
  u8* base;
  u32 pos;
  bool writing() const { return base != nullptr; }
  u8* at() const { return base + pos; }
};

class Compiler final : public QvTreeWalk {
 public:
  Compiler(const char* name, Sink& out, u32 flag)
      : QvTreeWalk(name, false), out_(out), flag_(flag), scale_(size_t(std::max(_qv_max_stack_size_, 1)) + 1, 1.0f) {}

  // Walks the tree for one pass; true when a strip packet was written.
  bool RunPass(cnkobj* root, Pass pass, bool count_nodes) {
    pass_ = pass;
    count_nodes_ = count_nodes;
    last_tag_ = 0;
    any_ = false;
    if (pass == Pass::kOpaque) {
      Run(root);
    } else {
      RunAgain(root);
    }
    if (any_ && out_.writing()) MakeRet(out_.base + last_tag_);
    return any_;
  }

 private:
  static constexpr u32 kNoTransform = QV_EVAL_UNIT_POS | QV_EVAL_UNIT_ANG | QV_EVAL_UNIT_SCL;

  u32 Depth() const { return u32(std::clamp<s32>(_qv_stack_size_, 0, s32(scale_.size()) - 1)); }

  bool Enter(cnkobj* node) override {
    if (count_nodes_) ++gNumNodes;
    if (node->evalflags & QV_EVAL_SAVE_MATRIX) {
      qvGetMatrix(g_cur_matrix);
      g_cur_scale = scale_[Depth()];
    }
    return (node->evalflags & kNoTransform) != kNoTransform;
  }

  bool Visit(cnkobj* node, int*) override {
    const u32 f = node->evalflags;
    if ((f & kNoTransform) != kNoTransform) {
      const u32 d = Depth();
      f32& s = scale_[d];
      s = d > 0 ? scale_[d - 1] : 1.0f;
      if (!(f & QV_EVAL_UNIT_POS)) qvTranslateEx(reinterpret_cast<const QVS_POINT3*>(node->pos));
      // The rotation step runs whatever the unit-angle flag says.
      QvRotateNode(node, g_cur_matrix);
      if (f & QV_EVAL_LOAD_MATRIX) s = g_cur_scale;
      if (!(f & QV_EVAL_UNIT_SCL)) {
        qvScaleEx(reinterpret_cast<const QVS_POINT3*>(node->scl));
        s *= std::max({std::fabs(node->scl[0]), std::fabs(node->scl[1]), std::fabs(node->scl[2])});
      }
    }
    if (!(f & QV_EVAL_HIDE)) ConvertModel(node->model.get());
    return !(f & QV_EVAL_BREAK);
  }

  void ConvertModel(QVS_CNK_MODEL* m) {
    if (m == nullptr) return;
    if (out_.writing()) {
      CalcModelClipParam(*m, scale_[Depth()]);
      if (m->vlist) ConvertVlist(m->vlist.get());
    }
    if (m->plist) ConvertPlist(m->plist.get());
  }

  void ConvertPlist(const u16* p) {
    for (;;) {
      const u16 hd = *p;
      if (hd == 0x00FF) return;
      const u32 t = hd & 0xFF;
      if (t < 8) {
        if (t == 1 && out_.writing()) qvSetxkCnkBlendMode(hd);
        ++p;
      } else if (t < 16) {
        if (out_.writing()) Texture(hd, p[1]);
        p += 2;
      } else if (t < 64) {
        if (out_.writing()) qvCnkSetMaterial(hd, p + 2, &g_material[0], &g_material[1], nullptr);
        p += 2 + p[1];
      } else {
        const u16* end = p + 2 + p[1];
        if (t <= 66) StripChunk(hd, t, p + 2, end);
        p = end;
      }
    }
  }

  void Texture(u32 hd, u32 word) {
    if (flag_ & kFlagConstTexAttr) {
      const u32 a = _qv_direct_consttexattr_and_, o = _qv_direct_consttexattr_or_;
      hd = ((hd & 0x3000 & a) | o) & 0xFFFF;
      word = (word & 0x1FFF) | ((((word & 0xE000) & a) | o) & 0xE000);
    }
    qvSetxkCnkTextureNum(hd, word);
    g_context_enable = 1;
    g_texnum = word & 0x1F;
  }

  void StripChunk(u32 hd, u32 type, const u16* body, const u16* end) {
    if (_qv_control_3d_flag_ & QV_CTL_CONST_ATTR) hd = ((hd & _qv_constant_attr_and_) | _qv_constant_attr_or_) & 0xFFFF;
    const u32 read_flags = hd >> 8;
    u32 flags = read_flags;
    const u32 nmask = (flags & 0x01) ? 0 : _qv_direct_vnorm_;
    if (flag_ & kFlagAllOpaque) flags &= ~0x08u;
    const bool trans = (flags & 0x08) != 0;
    if (trans != (pass_ == Pass::kTrans)) return;
    if (body + 1 > end) return;  // no strip word inside the chunk

    // Strip start: primitive flags, texture function, pixel test.
    u32 prim = (trans ? kPrimAbe : 0) | ((flags & 0x20) ? 0 : kPrimIip);
    if ((flag_ & kFlagAntialias) && !trans) prim |= kPrimAa1;
    _qv_native_ps2_prim_flag_ = prim;
    const QVS_ARGB& diff = g_material[0];
    if (out_.writing()) {
      xpsSetTextureFunction(0);
      xpsSetTest(_qv_ps2_cnk_test_table_[((read_flags & 0x08) && diff.a > 0.999f) ? 1 : 0]);
    }

    // Context record.
    const StripCommands cmd{u32(LayoutOf(flag_)), (flag_ >> kFlagSwapShift) & 3,
                            (type == 64 || (flags & 0x40)) ? 1u : 0u, nmask};
    if (out_.writing()) {
      const u32 n = FillContextData(out_.at() + 32, g_texnum, g_context_enable ? 0 : 1);
      const f32 colour[4] = {diff.r, diff.g, diff.b, diff.a};
      out_.pos += WriteContextFrame(out_.at(), n, colour, cmd);
    } else {
      out_.pos += kContextRecordMax;
    }
    g_context_enable = 0;

    const f32 scale = type == 65 ? 1.0f / 256.0f : type == 66 ? 1.0f / 1024.0f : 1.0f;
    const bool textured = type != 64;
    const bool material_alpha = (flags & 0x0A) != 0;
    const u32 word = body[0];
    cnk::StripCursor cur(reinterpret_cast<const s16*>(body + 1), reinterpret_cast<const s16*>(end), word,
                         textured ? 3 : 1, 0x10000);
    u32 addr = kVuStripBuf0;
    cnk::Strip s;
    while (cur.Next(s)) {
      ++gNumStrips;
      if (s.count == 0) continue;
      gNumVertices += s32(s.count);
      gNumPolygons += s32(s.count) - 2;
      for (u32 done = 0; done < s.count;) {
        const u32 take = std::min(s.count - done, kPieceNew);
        const u32 first = done == 0 ? 0 : done - 2;
        if (done != 0) {
          ++gNumStrips;
          gNumVertices += 2;
          ++gNumPolygons;
        }
        if (take & 1) {
          ++gNumVertices;
          ++gNumPolygons;
        }
        Piece(cur, s, first, done + take, prim, cmd.layout, scale, textured, material_alpha, addr);
        addr ^= kVuStripBuf1;
        done += take;
      }
    }
  }

  // One strip packet: vertices [first, last) of the strip, and a filler copy of the last when
  // their count is odd.
  void Piece(const cnk::StripCursor& cur, const cnk::Strip& s, u32 first, u32 last, u32 prim, u32 layout,
             f32 scale, bool textured, bool material_alpha, u32 addr) {
    const u32 size = kLayouts[layout].size;
    const u32 num = (last - first + 1) & ~1u;
    any_ = true;
    if (!out_.writing()) {
      out_.pos += kStripHeadBytes + 16 * num * size + kTailBytes;
      return;
    }
    last_tag_ = out_.pos;
    out_.pos += WriteStripHead(out_.at(), num, size, NextMark(), addr, prim);
    const f32 diffuse[4] = {g_material[0].r, g_material[0].g, g_material[0].b, g_material[0].a};
    for (u32 k = 0; k < num; ++k) {
      const s16* e = cur.Entry(s.entries, std::min(first + k, last - 1));
      const f32 u = textured ? f32(e[1]) * scale : 0.0f;
      const f32 v = textured ? f32(e[2]) * scale : 0.0f;
      out_.pos += WriteVertex(out_.at(), Layout(layout), EntryOf(u16(e[0])), diffuse, material_alpha, u, v);
    }
    const bool mark_tail = (flag_ & kFlagMarkTail) != 0;
    out_.pos += WriteStripTail(out_.at(), mark_tail, mark_tail ? NextMark() : 0);
  }

  // The work entry of a vertex index; an index outside the work buffer reads a zero entry, so the
  // packet keeps the layout the size pass counted.
  static const WorkEntry& EntryOf(u16 index) {
    static const WorkEntry kZero{};
    if (_qv_vertex_buf_ == nullptr || !cnk::VbufFits(index, 1, sizeof(WorkEntry))) return kZero;
    return static_cast<const WorkEntry*>(_qv_vertex_buf_)[index];
  }

  static u32 NextMark() {
    const u32 m = _qv_direct_compile_mark_ & 0xFFFF;
    _qv_direct_compile_mark_ = (m + 1) & 0xFFFF;
    return m;
  }

  Sink& out_;
  u32 flag_;
  std::vector<f32> scale_;  // largest scale of the node path, by matrix-stack depth
  Pass pass_ = Pass::kOpaque;
  bool count_nodes_ = false;
  u32 last_tag_ = 0;
  bool any_ = false;
};

// Runs both passes over the sink: head, call list and opaque start, the opaque list, the
// translucent start and list (or an end qw). Returns the head flag bits.
u32 CompileLists(cnkobj* object, Sink& out, u32 flag, const char* name, u32* trans_pos) {
  const bool writing = out.writing();
  alignas(16) f32 saved[16];
  qvGetMatrix(saved);
  const bool pushed = qvPushMatrixEx() != 0;
  qvUnitMatrix(nullptr);
  if (writing) {
    std::memset(out.base, 0, sizeof(QVS_DIRECT_HEAD));
    WriteListStart(out.base + kOpaqueStartOffset);
    InitModelClipParam();
  }
  out.pos = kFirstPacketOffset;
  Compiler walk(name, out, flag);
  u32 head_flag = walk.RunPass(object, Pass::kOpaque, writing) ? QV_DIRECT_HAS_OPAQUE : 0;
  *trans_pos = out.pos;
  out.pos += writing ? WriteListStart(out.at()) : 16;
  if (writing) InitModelClipParam();
  if (walk.RunPass(object, Pass::kTrans, false)) {
    head_flag |= QV_DIRECT_HAS_TRANS;
  } else {
    out.pos += writing ? WriteEndQw(out.at()) : 16;
  }
  if (pushed) {
    qvPopMatrixEx();
  } else {
    ld_ext(saved);
  }
  return head_flag;
}

}  // namespace

u32 qvCnkDirectObjectCompileSizePS2(cnkobj* object, u32 flag) {
  _qv_direct_compile_flag_ = flag;
  Sink out{nullptr, 0};
  u32 trans_pos = 0;
  CompileLists(object, out, flag, "qvCnkDirectObjectCompileSizePS2", &trans_pos);
  if (_qv_direct_debug_) std::printf("Chunk Object Required Size : %08X Bytes\n", out.pos);
  return out.pos;
}

QVS_DIRECT_HEAD* qvCnkDirectObjectCompilePS2(cnkobj* object, void* dst, u32 flag) {
  if (dst == nullptr) return nullptr;
  flag &= ~3u;
  _qv_direct_compile_flag_ = flag;
  _qv_direct_model_center_ = {0, 0, 0};
  _qv_direct_model_r_ = 0;
  _qv_direct_compile_mark_ = 1;
  _qv_direct_vnorm_ = kAllBits;
  gNumStrips = gNumVertices = gNumPolygons = gNumNodes = 0;

  u8* const base = static_cast<u8*>(dst);
  Sink out{base, 0};
  u32 trans_pos = 0;
  const u32 head_flag = CompileLists(object, out, flag, "qvCnkDirectObjectCompilePS2", &trans_pos);
  CalcModelClipObjectTree();

  auto* h = static_cast<QVS_DIRECT_HEAD*>(dst);
  h->data = base + kCallListOffset;
  h->opaque = base + kOpaqueStartOffset;
  h->trans = base + trans_pos;
  h->flag = head_flag;
  h->version = QV_DIRECT_VERSION;
  h->nstrip = u32(gNumStrips);
  h->nvert = u32(gNumVertices);
  h->npolygon = u32(gNumPolygons);
  h->center = _qv_direct_model_center_;
  h->r = _qv_direct_model_r_;
  WriteCallList(base + kCallListOffset, ee::Addr(base + kOpaqueStartOffset), ee::Addr(base + trans_pos));

  if (_qv_direct_debug_) {
    std::printf("Chunk Object Compiled [%08X Bytes]\n", out.pos);
    std::printf("   Number of Nodes    : %d\n", gNumNodes);
    std::printf("   Number of Strips   : %d\n", gNumStrips);
    std::printf("   Number of Vertices : %d\n", gNumVertices);
    std::printf("   Number of Polygons : %d\n", gNumPolygons);
    std::printf("   Model Clipping     : (%f,%f,%f),%f\n", double(h->center.x), double(h->center.y),
                double(h->center.z), double(h->r));
    std::printf("   Flag               : %08X\n", h->flag);
    std::printf("   Version            : %08X\n\n", h->version);
  }
  return h;
}
