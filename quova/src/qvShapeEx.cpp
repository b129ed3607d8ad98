// Shape motions and shape links: resolves each track's two shapes and rate once per start through
// the key-group caches, blends the shapes' positions, normals and colours into the model's vertex
// chunks in place, and walks the object tree drawing the morphed models.
#include <cstring>

#include "qvExtent.h"
#include "quova/qvChunk.h"
#include "quova/qvTreeWalk.h"
#include "quova/qv_shape.h"

QVS_SHAPE_INFO _qv_shape_info_[2];
QVS_SHAPE_INFO* _qv_shpinfo_ptr_ = &_qv_shape_info_[0];
QVS_CSHAPELIST* _qv_shape_list_ = nullptr;
QVS_CSHAPELIST* _qv_shape_link_list_ = nullptr;
QVS_SHAPE_BUF _qv_shape_buf_[kQvShapeGroupMax];
QVS_SHAPE_BUF _qv_shape_link_buf_[kQvShapeGroupMax];
QVS_SHAPELINK_INFO _qv_shapelink_info_;

namespace {

// The motion (or motion link) of each drawer's current draw; null: nodes posed by their values.
QVS_MOTION* g_shape_motion_flag = nullptr;
QVS_MOTION_LINK* g_shape_link_motion_flag = nullptr;

// Extents given by the containers: pending ones are taken by the next start or draw.
u32 g_entry_count[2] = {QV_MOTION_NODES_UNKNOWN, QV_MOTION_NODES_UNKNOWN};
QvExtent g_data_extent[2] = {};
QvExtent g_list_extent = {};
QvExtent g_link_list_extent = {};
QvExtent g_pending_vertex_extent = {};
QvExtent g_vertex_extent = {};  // of the draw in progress

QvExtent DataExtent(const QVS_SHAPE_INFO* si) { return {si->extent_lo, si->extent_hi}; }

constexpr u8 kChunkEnd = 255;  // type of the chunk that ends a vertex list

// A vertex chunk's first header word: type in byte 0, size (words after this one) at byte 2.
struct ChunkHeader {
  u32 word;
  u32 Type() const { return word & 0xFF; }
  u32 Size() const { return word >> 16; }
};

// A shape data block's header: type in byte 0, size (entry words that follow) at byte 2.
struct ShapeBlockHeader {
  u32 word;
  u32 Type() const { return word & 0xFF; }
  u32 Size() const { return word >> 16; }
};

struct VertexLayout {
  u32 type;
  u32 bits;
  u32 bytes;  // per vertex
};
constexpr VertexLayout kVertexLayouts[] = {
    {34, QV_SHPV_POS, 12},
    {35, QV_SHPV_POS | QV_SHPV_COL, 16},
    {36, QV_SHPV_POS | QV_SHPV_WORD, 16},
    {41, QV_SHPV_POS | QV_SHPV_NRM, 24},
    {42, QV_SHPV_POS | QV_SHPV_NRM | QV_SHPV_COL, 28},
    {43, QV_SHPV_POS | QV_SHPV_NRM | QV_SHPV_WORD, 28},
    {44, QV_SHPV_POS | QV_SHPV_NRM | QV_SHPV_WORD, 28},
};

struct ShapeLayout {
  u32 type;
  u32 bits;
  u32 words;  // per entry
};
constexpr ShapeLayout kShapeLayouts[] = {
    {QV_SHAPE_POS, QV_SHPS_POS, 3},
    {QV_SHAPE_POS_COL, QV_SHPS_POS | QV_SHPS_COL, 4},
    {QV_SHAPE_POS_NRM, QV_SHPS_POS | QV_SHPS_NRM, 6},
    {QV_SHAPE_POS_NRM_COL, QV_SHPS_POS | QV_SHPS_NRM | QV_SHPS_COL, 7},
    {QV_SHAPE_NRM, QV_SHPS_NRM, 3},
    {QV_SHAPE_NRM_COL, QV_SHPS_NRM | QV_SHPS_COL, 4},
    {QV_SHAPE_COL, QV_SHPS_COL, 1},
};

const VertexLayout* FindVertexLayout(u32 type) {
  for (const VertexLayout& l : kVertexLayouts) {
    if (l.type == type) return &l;
  }
  return nullptr;
}
const ShapeLayout* FindShapeLayout(u32 type) {
  for (const ShapeLayout& l : kShapeLayouts) {
    if (l.type == type) return &l;
  }
  return nullptr;
}

// The blend of one value from two shapes (rates r0), or from two pairs of shapes linked by R.
struct Blend {
  int nsrc;  // 2 or 4
  f32 r0, r1, R;
  f32 Mix(const f32* a) const {
    const f32 m0 = a[0] * (1.0f - r0) + a[1] * r0;
    if (nsrc == 2) return m0;
    return (1.0f - R) * m0 + R * (a[2] * (1.0f - r1) + a[3] * r1);
  }
};

// Float to colour byte: truncation to an unsigned integer, kept to its low byte.
u8 ColourByte(f32 f) {
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
  return static_cast<u8>(static_cast<s64>(f));
}

// The blend loop shared by the shape and shape-link morphs: flag = component bits << 16 | count.
void BlendLoop(u8* v, u8** s, const Blend& b, u32 flag) {
  const u32 bits = flag >> 16;
  const u32 count = flag & 0xFFFF;
  f32 a[4];
  auto floats3 = [&](u32 vbit, u32 sbit) {
    if (!(bits & vbit)) return;
    if (bits & sbit) {
      for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < b.nsrc; ++i) std::memcpy(&a[i], s[i] + 4 * k, 4);
        const f32 r = b.Mix(a);
        std::memcpy(v + 4 * k, &r, 4);
      }
      for (int i = 0; i < b.nsrc; ++i) s[i] += 12;
    }
    v += 12;
  };
  for (u32 n = 0; n < count; ++n) {
    floats3(QV_SHPV_POS, QV_SHPS_POS);
    floats3(QV_SHPV_NRM, QV_SHPS_NRM);
    if (bits & QV_SHPV_COL) {
      if (bits & QV_SHPS_COL) {
        for (int k = 0; k < 4; ++k) {
          for (int i = 0; i < b.nsrc; ++i) a[i] = s[i][k];
          v[k] = ColourByte(b.Mix(a));
        }
        for (int i = 0; i < b.nsrc; ++i) s[i] += 4;
      }
      v += 4;
    }
    if (bits & QV_SHPV_WORD) v += 4;
  }
}

// The shape data block of track entry `entry` in shape `shape` of a list; null when an ID lies
// outside the list or the block is missing.
// The key group of shape `shape` of a list; null when the ID lies outside the list or its extent.
const QVS_CSHAPE_KEYGROUP* KeyGroup(const QVS_CSHAPELIST* list, const QvExtent& ext, u32 shape) {
  if (!list || !list->shapes || shape >= list->nbShape) return nullptr;
  const QVS_CSHAPE_KEYGROUP* g = list->shapes.get() + shape;
  return ext.HoldsWords(g, sizeof(*g)) ? g : nullptr;
}

// The shape data block of track entry `entry` in shape `shape` of a list; null when an ID lies
// outside the list, the block is missing, or the cv or the whole block lies outside the list's
// extent.
const u32* ShapeBlock(const QVS_CSHAPELIST* list, const QvExtent& ext, u32 shape, u32 entry) {
  const QVS_CSHAPE_KEYGROUP* g = KeyGroup(list, ext, shape);
  if (!g) return nullptr;
  const QVS_CSHAPECV* cvl = g->cvlist.get();
  if (!cvl) return nullptr;
  const QVS_CSHAPECV* cv = cvl + entry;
  if (!ext.HoldsWords(cv, sizeof(*cv))) return nullptr;
  const u32* block = cv->cv.get();
  if (!block || !ext.HoldsWords(block, 4)) return nullptr;
  const ShapeBlockHeader h{*block};
  return ext.HoldsWords(block, 4 + 4 * u64{h.Size()}) ? block : nullptr;
}

// Resolves the current track of the current slot into its cache entry (list and cache given).
void ResolveTrack(const QVS_CSHAPELIST* list, const QvExtent& ext, QVS_SHAPE_BUF* cache) {
  QVS_SHAPE_INFO* si = _qv_shpinfo_ptr_;
  si->KeyGroupID = QV_SHAPE_NO_GROUP;
  const QVS_SHAPE_TRACK* t = si->group;
  if (!t || !t->keys || t->nbKey == 0 || !list || !list->shapes) return;
  // A key array reaching outside the shape motion's data is absent.
  if (!DataExtent(si).HoldsWords(t->keys.get(), u64{t->nbKey} * sizeof(QVS_SHAPE_KEY))) return;
  const QVS_CSHAPE_KEYGROUP* kg = KeyGroup(list, ext, t->keys.get()[0].shapeId);
  if (!kg) return;
  const u32 g = kg->groupId;
  if (g >= kQvShapeGroupMax) return;
  si->KeyGroupID = g;
  QVS_SHAPE_BUF& e = cache[g];
  if (e.checkID == si->checkID) return;
  void *k1, *k2;
  f32 rate;
  _qvGetMotionLinearKeys(t->keys.get(), sizeof(QVS_SHAPE_KEY), t->nbKey, si->frame, &k1, &k2, &rate);
  e.checkID = si->checkID;
  e.ShapeID1 = static_cast<QVS_SHAPE_KEY*>(k1)->shapeId;
  e.ShapeID2 = static_cast<QVS_SHAPE_KEY*>(k2)->shapeId;
  e.rate = rate;
}

// The two shape blocks of the current track of `slot`, with its rate; false when unresolved.
bool TrackBlocks(int slot, const QVS_CSHAPELIST* list, const QvExtent& ext, const QVS_SHAPE_BUF* cache, u8** b1,
                 u8** b2, f32* rate) {
  const QVS_SHAPE_INFO& si = _qv_shape_info_[slot];
  if (si.KeyGroupID == QV_SHAPE_NO_GROUP || !si.group) return false;
  const QVS_SHAPE_BUF& e = cache[si.KeyGroupID];
  const u32 entry = si.group->entryId;
  *b1 = reinterpret_cast<u8*>(const_cast<u32*>(ShapeBlock(list, ext, e.ShapeID1, entry)));
  *b2 = reinterpret_cast<u8*>(const_cast<u32*>(ShapeBlock(list, ext, e.ShapeID2, entry)));
  *rate = e.rate;
  return *b1 && *b2;
}

// Morphs one vertex chunk from nsrc shape blocks (2: one track, 4: a linked pair of tracks).
// The blend covers no more vertices than the chunk holds.
void MorphChunk(u32* vlist, u32 vtype, u8** blocks, int nsrc, const Blend& b) {
  const VertexLayout* vl = FindVertexLayout(vtype);
  if (!vl) return;
  const ShapeBlockHeader h{*reinterpret_cast<const u32*>(blocks[0])};
  const ShapeLayout* sl = FindShapeLayout(h.Type());
  if (!sl) return;
  for (int i = 1; i < nsrc; ++i) {
    const ShapeBlockHeader hi{*reinterpret_cast<const u32*>(blocks[i])};
    if (hi.word != h.word) return;  // every block must have the same type and size
  }
  if ((sl->bits >> 4) & ~vl->bits) return;  // a component the vertices lack
  const ChunkHeader ch{vlist[-2]};
  const u32 room = ch.Size() >= 1 ? (ch.Size() - 1) * 4 : 0;  // vertex bytes after the header words
  u32 count = h.Size() / sl->words;
  if (count > room / vl->bytes) count = room / vl->bytes;
  if (count == 0) return;
  u8* src[4];
  for (int i = 0; i < nsrc; ++i) src[i] = blocks[i] + 4;
  BlendLoop(reinterpret_cast<u8*>(vlist), src, b, (vl->bits | sl->bits) << 16 | count);
}

// Walks a model's vertex chunks with the current node's tracks, stopping at the list's end.
// Within a draw the walk also stops at a chunk not wholly inside the draw's vertex extent.
template <typename PerChunk>
void WalkChunks(QVS_CNK_MODEL* model, u32 tracks, PerChunk per_chunk) {
  u8* chunk = reinterpret_cast<u8*>(model->vlist.get());
  if (!chunk) return;
  for (u32 i = 0; i < tracks; ++i) {
    if (!g_vertex_extent.HoldsWords(chunk, 4)) return;
    const ChunkHeader ch{*reinterpret_cast<const u32*>(chunk)};
    if (ch.Type() == kChunkEnd) return;
    if (!g_vertex_extent.HoldsWords(chunk, 4 + 4 * u64{ch.Size()})) return;
    per_chunk(reinterpret_cast<u32*>(chunk + 8), ch.Type());
    chunk += 4 + 4 * ch.Size();
  }
}

// Loads the current node entry: none past the entry count or outside the data's extent, and no
// tracks when the track array reaches outside it.
void LoadNode(QVS_SHAPE_INFO* si) {
  si->cnt = 0;
  si->group = nullptr;
  const QvExtent ext = DataExtent(si);
  if (!si->mdata || si->nbnodes == 0 || !ext.HoldsWords(si->mdata, sizeof(QVS_SHAPE_NODE))) return;
  QVS_SHAPE_TRACK* tracks = si->mdata->tracks.get();
  const u32 n = si->mdata->nbTrack;
  if (!tracks || !ext.HoldsWords(tracks, u64{n} * sizeof(QVS_SHAPE_TRACK))) return;
  si->cnt = n;
  si->group = tracks;
}

void StaticPose(const cnkobj* node) {
  const u32 f = node->evalflags;
  if (!(f & QV_EVAL_UNIT_POS)) qvTranslateEx(reinterpret_cast<const QVS_POINT3*>(node->pos));
  if (!(f & QV_EVAL_UNIT_ANG)) {
    if (f & QV_EVAL_QUATERNION) {
      f32 im[3];
      std::memcpy(im, node->ang, sizeof(im));
      qvQuaternionEx2(node->re_quat, im);
    } else {
      qvRotateEx(node->ang, (f & QV_EVAL_ZXY_ANG) ? 1 : 0);
    }
  }
  if (!(f & QV_EVAL_UNIT_SCL)) qvScaleEx(reinterpret_cast<const QVS_POINT3*>(node->scl));
}

// One row per drawer: how a node is posed and morphed and how its shape entry is consumed.
struct ShapeWalkRow {
  const char* name;
  void (*transform)(cnkobj*);
  void (*skip)(cnkobj*);  // reads a node's motion values without posing it
  void (*morph)(QVS_CNK_MODEL*);
  void (*next)();
  bool callback;
};

const ShapeWalkRow kShapeRow = {"qvCnkDrawShapeMotion", qvMotionTransformEx, _qvSkipMotionNode, qvCalcShapeVlist,
                                qvSetNextShapeNodeEx, true};
const ShapeWalkRow kShapeLinkRow = {"qvCnkDrawShapeLink", qvMotionLinkTransformEx, _qvSkipMotionLinkNode,
                                    qvCalcShapeLinkVlist, qvSetNextShapeLinkNode, false};

// The drawing walk of the shape drawers: every node on a matrix of its own, posed from the motion
// when one is given (else from its own values), its model morphed by its shape entry.
class ShapeWalk final : public QvTreeWalk {
 public:
  ShapeWalk(const ShapeWalkRow& row, bool posed) : QvTreeWalk(row.name, true), row_(row), posed_(posed) {}

 private:
  // The current node's shape entry has tracks.
  static bool HasTracks() { return _qv_shape_info_[0].group != nullptr; }

  bool Enter(cnkobj*) override { return true; }
  bool Visit(cnkobj* node, int*) override {
    const bool events = posed_ && _qv_motion_event_flag_ != 0;
    cnkobj saved;
    if (posed_) {
      row_.transform(node);
      if (events) {
        saved = *node;
        qvChangeMotionObject(node);
      }
    } else {
      StaticPose(node);
    }
    if (row_.callback && _qv_motion_callback_) _qv_motion_callback_(node);
    const bool drawn = node->model && !(node->evalflags & QV_EVAL_HIDE);
    if (!(node->evalflags & QV_EVAL_SHAPE_SKIP)) {
      if (drawn) {
        if (HasTracks()) row_.morph(node->model.get());
        _qv_objmotinfo_ptr_->draw_func_p(node->model.get());
      }
      row_.next();
    } else if (drawn) {
      _qv_objmotinfo_ptr_->draw_func_p(node->model.get());
    }
    if (events) *node = saved;
    return true;
  }
  void Skip(cnkobj* node) override {
    if (posed_) row_.skip(node);
    if (!(node->evalflags & QV_EVAL_SHAPE_SKIP)) row_.next();
  }

  const ShapeWalkRow& row_;
  bool posed_;
};

}  // namespace

void qvSetShapeList(QVS_CSHAPELIST* shape_list) {
  _qv_shape_list_ = shape_list;
  g_list_extent = {};
}
void qvSetShapeLinkList(QVS_CSHAPELIST* shape_list) {
  _qv_shape_link_list_ = shape_list;
  g_link_list_extent = {};
}
void qvSetShapeEntryCount(int Slot, unsigned int count) { g_entry_count[Slot & 1] = count; }
void qvSetShapeDataExtent(int Slot, const void* base, unsigned int size) {
  g_data_extent[Slot & 1] = QvExtent::Of(base, size);
}
void qvSetShapeListExtent(const void* base, unsigned int size) { g_list_extent = QvExtent::Of(base, size); }
void qvSetShapeLinkListExtent(const void* base, unsigned int size) {
  g_link_list_extent = QvExtent::Of(base, size);
}
void qvSetShapeVertexExtent(const void* base, unsigned int size) {
  g_pending_vertex_extent = QvExtent::Of(base, size);
}
void qvSetCurShapeInfoSlot(int Slot) { _qv_shpinfo_ptr_ = &_qv_shape_info_[Slot]; }

void qvStartShapeEx(QVS_MOTION* shape, float frame) {
  QVS_SHAPE_INFO* si = _qv_shpinfo_ptr_;
  // A missing shape motion morphs nothing.
  si->mdata = shape ? static_cast<QVS_SHAPE_NODE*>(shape->mdata.get()) : nullptr;
  si->nbframes = shape ? shape->nbFrame : 0;
  si->frame = frame;
  si->checkID++;
  si->KeyGroupID = QV_SHAPE_NO_GROUP;
  // A count or extent given for this slot holds for this start only.
  const int slot = si == &_qv_shape_info_[1] ? 1 : 0;
  si->nbnodes = g_entry_count[slot];
  g_entry_count[slot] = QV_MOTION_NODES_UNKNOWN;
  si->extent_lo = g_data_extent[slot].lo;
  si->extent_hi = g_data_extent[slot].hi;
  g_data_extent[slot] = {};
  LoadNode(si);
}

void qvSetNextShapeNodeEx() {
  QVS_SHAPE_INFO* si = _qv_shpinfo_ptr_;
  if (si->mdata && si->nbnodes != 0) {
    si->mdata++;
    if (si->nbnodes != QV_MOTION_NODES_UNKNOWN) --si->nbnodes;
  }
  LoadNode(si);
}

void qvGetShapeGroupID() { ResolveTrack(_qv_shape_list_, g_list_extent, _qv_shape_buf_); }
void qvGetShapeLinkGroupID() { ResolveTrack(_qv_shape_link_list_, g_link_list_extent, _qv_shape_link_buf_); }

void _qvSetShapeVlistSub(float* vlist, float* vlist1, float* vlist2, int flag, float cmp1) {
  u8* src[2] = {reinterpret_cast<u8*>(vlist1), reinterpret_cast<u8*>(vlist2)};
  BlendLoop(reinterpret_cast<u8*>(vlist), src, Blend{2, cmp1, 0.0f, 0.0f}, static_cast<u32>(flag));
}

void _qvSetShapeLinkVlistSub(float* vlist, float* vlist1, float* vlist2, float* lvlist1, float* lvlist2, int flag,
                             float cmp1, float lcmp1) {
  u8* src[4] = {reinterpret_cast<u8*>(vlist1), reinterpret_cast<u8*>(vlist2), reinterpret_cast<u8*>(lvlist1),
                reinterpret_cast<u8*>(lvlist2)};
  BlendLoop(reinterpret_cast<u8*>(vlist), src, Blend{4, cmp1, lcmp1, _qv_shapelink_info_.rate},
            static_cast<u32>(flag));
}

void qvSetShapeVlist(unsigned int* vlist, unsigned int vtype) {
  const int slot = _qv_shpinfo_ptr_ == &_qv_shape_info_[1] ? 1 : 0;
  u8* blocks[2];
  f32 r;
  if (!TrackBlocks(slot, _qv_shape_list_, g_list_extent, _qv_shape_buf_, &blocks[0], &blocks[1], &r)) return;
  MorphChunk(vlist, vtype, blocks, 2, Blend{2, r, 0.0f, 0.0f});
}

void qvSetShapeLinkVlist(unsigned int* vlist, unsigned int vtype) {
  u8* blocks[4];
  f32 r0, r1;
  if (!TrackBlocks(0, _qv_shape_list_, g_list_extent, _qv_shape_buf_, &blocks[0], &blocks[1], &r0)) return;
  if (!TrackBlocks(1, _qv_shape_link_list_, g_link_list_extent, _qv_shape_link_buf_, &blocks[2], &blocks[3], &r1)) return;
  MorphChunk(vlist, vtype, blocks, 4, Blend{4, r0, r1, _qv_shapelink_info_.rate});
}

void qvCalcShapeVlist(QVS_CNK_MODEL* cnkmodel) {
  QVS_SHAPE_INFO* si = _qv_shpinfo_ptr_;
  QVS_SHAPE_TRACK* const first = si->group;
  WalkChunks(cnkmodel, si->cnt, [&](u32* vlist, u32 type) {
    qvGetShapeGroupID();
    qvSetShapeVlist(vlist, type);
    si->group++;
  });
  si->group = first;
}

void qvCalcShapeLinkVlist(QVS_CNK_MODEL* cnkmodel) {
  QVS_SHAPE_INFO& s0 = _qv_shape_info_[0];
  QVS_SHAPE_INFO& s1 = _qv_shape_info_[1];
  if (!s1.group) return;  // both shape motions must have tracks for this node
  QVS_SHAPE_TRACK* const first0 = s0.group;
  QVS_SHAPE_TRACK* const first1 = s1.group;
  const u32 tracks = s0.cnt < s1.cnt ? s0.cnt : s1.cnt;
  WalkChunks(cnkmodel, tracks, [&](u32* vlist, u32 type) {
    qvSetCurShapeInfoSlot(0);
    qvGetShapeGroupID();
    qvSetCurShapeInfoSlot(1);
    qvGetShapeLinkGroupID();
    qvSetCurShapeInfoSlot(0);
    qvSetShapeLinkVlist(vlist, type);
    s0.group++;
    s1.group++;
  });
  s0.group = first0;
  s1.group = first1;
}

namespace {

// The vertex extent given for the next draw, taken by this one and dropped when it ends.
class VertexExtentOfDraw {
 public:
  VertexExtentOfDraw() {
    g_vertex_extent = g_pending_vertex_extent;
    g_pending_vertex_extent = {};
  }
  ~VertexExtentOfDraw() { g_vertex_extent = {}; }
  VertexExtentOfDraw(const VertexExtentOfDraw&) = delete;
  VertexExtentOfDraw& operator=(const VertexExtentOfDraw&) = delete;
};

}  // namespace

void qvCnkDrawShapeMotion(cnkobj* object, QVS_MOTION* motion, QVS_MOTION* shape, float frame, float sframe,
                          QvDrawModelFunc pDrawFunc) {
  const VertexExtentOfDraw vertex_extent;
  g_shape_motion_flag = motion;
  // Without a motion the slot is started empty, so a draw without a shape motion poses every
  // node from its own values.
  if (motion || !shape) qvStartMotionObj(motion, frame);
  _qv_objmotinfo_ptr_->draw_func_p = pDrawFunc;
  if (!shape) {
    _qvPushPopMotion(object);
    return;
  }
  qvSetCurShapeInfoSlot(0);
  qvStartShapeEx(shape, sframe);
  _qvCnkPushPopShape(object);
}

void _qvCnkPushPopShape(cnkobj* node) {
  ShapeWalk walk(kShapeRow, g_shape_motion_flag != nullptr);
  walk.Run(node);
}

void _qvCnkPushPopShapeLink(cnkobj* node) {
  ShapeWalk walk(kShapeLinkRow, g_shape_link_motion_flag != nullptr);
  walk.Run(node);
}

void qvStartShapeLink(QVS_MOTION_LINK* shape_link, float rate) {
  qvSetCurShapeInfoSlot(1);
  qvStartShapeEx(shape_link->motion[1], shape_link->frame[1]);
  qvSetCurShapeInfoSlot(0);
  qvStartShapeEx(shape_link->motion[0], shape_link->frame[0]);
  _qv_shapelink_info_.rate = rate;
}

void qvSetNextShapeLinkNode() {
  qvSetCurShapeInfoSlot(1);
  qvSetNextShapeNodeEx();
  qvSetCurShapeInfoSlot(0);
  qvSetNextShapeNodeEx();
}

void qvCnkDrawShapeLink(cnkobj* object, QVS_MOTION_LINK* motion_link, QVS_MOTION_LINK* shape_link, float rate,
                        QvDrawModelFunc pDrawFunc) {
  const VertexExtentOfDraw vertex_extent;
  g_shape_link_motion_flag = motion_link;
  if (motion_link) {
    qvStartMotionLink(motion_link, rate);
  } else if (!shape_link) {
    qvStartMotionObj(nullptr, 0.0f);
  }
  _qv_objmotinfo_ptr_->draw_func_p = pDrawFunc;
  if (!shape_link) {
    if (motion_link) {
      _qvPushPopMotionLink(object);
    } else {
      _qvPushPopMotion(object);
    }
    return;
  }
  qvStartShapeLink(shape_link, rate);
  _qvCnkPushPopShapeLink(object);
}
