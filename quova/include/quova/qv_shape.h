// Shape (vertex morph) motions and shape links: per-node tracks of shape keys that blend stored
// target shapes into chunk-model vertex chunks in place before the model is drawn.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"
#include "quova/qv_motion.h"

struct QVS_SHAPE_KEY {
  u32 keyframe;
  u32 shapeId;  // index into the shape list
};
static_assert(sizeof(QVS_SHAPE_KEY) == 8);

// Track i of a node morphs vertex chunk i of the node's model.
struct QVS_SHAPE_TRACK {
  ee::Ptr32<QVS_SHAPE_KEY> keys;
  u16 nbKey;
  u16 entryId;  // index of this track's data in every shape's cv list
};
static_assert(sizeof(QVS_SHAPE_TRACK) == 8);

// One node entry of a shape motion's data.
struct QVS_SHAPE_NODE {
  ee::Ptr32<QVS_SHAPE_TRACK> tracks;  // null: the node is not morphed
  u32 nbTrack;
};
static_assert(sizeof(QVS_SHAPE_NODE) == 8);

struct QVS_CSHAPECV {
  ee::Ptr32<u32> cv;  // shape data block
};
struct QVS_CSHAPE_KEYGROUP {
  ee::Ptr32<QVS_CSHAPECV> cvlist;
  u16 groupId;
  u16 reserved;
};
struct QVS_CSHAPELIST {
  ee::Ptr32<QVS_CSHAPE_KEYGROUP> shapes;
  u32 nbShape;
};
static_assert(sizeof(QVS_CSHAPECV) == 4 && sizeof(QVS_CSHAPE_KEYGROUP) == 8 && sizeof(QVS_CSHAPELIST) == 8);

// Data types of a shape data block.
enum : u8 {
  QV_SHAPE_POS = 0x22,
  QV_SHAPE_POS_COL = 0x23,
  QV_SHAPE_POS_NRM = 0x29,
  QV_SHAPE_POS_NRM_COL = 0x2A,
  QV_SHAPE_NRM = 0x80,
  QV_SHAPE_NRM_COL = 0x81,
  QV_SHAPE_COL = 0x82,
};

// Component bits of the blend loop: vertex layout (low nibble) and shape data (high nibble).
enum : u32 {
  QV_SHPV_POS = 0x1, QV_SHPV_NRM = 0x2, QV_SHPV_COL = 0x4, QV_SHPV_WORD = 0x8,
  QV_SHPS_POS = 0x10, QV_SHPS_NRM = 0x20, QV_SHPS_COL = 0x40,
};

struct QVS_SHAPE_INFO {
  QVS_SHAPE_NODE* mdata;   // current node entry
  f32 frame;
  u32 nbframes;
  u32 cnt;                 // tracks of the current node
  QVS_SHAPE_TRACK* group;  // current track
  u32 checkID;             // starts of this slot
  u32 KeyGroupID;          // cache entry of the current track; QV_SHAPE_NO_GROUP when unresolved
  u32 nbnodes;             // node entries left to read; QV_MOTION_NODES_UNKNOWN when no count was given
  const u8* extent_lo;     // the bytes the shape motion's data lies in, as its container gave them;
  const u8* extent_hi;     // null: unknown
};
inline constexpr u32 QV_SHAPE_NO_GROUP = ~0u;

struct QVS_SHAPE_BUF {
  u32 checkID;
  u32 ShapeID1, ShapeID2;
  f32 rate;
};
static_assert(sizeof(QVS_SHAPE_BUF) == 16);

struct QVS_SHAPELINK_INFO {
  f32 rate;
};

// Capacity of each key-group cache: group IDs from 0 to kQvShapeGroupMax - 1.
inline constexpr u32 kQvShapeGroupMax = 256;

extern QVS_SHAPE_INFO _qv_shape_info_[2];
extern QVS_SHAPE_INFO* _qv_shpinfo_ptr_;
extern QVS_CSHAPELIST* _qv_shape_list_;
extern QVS_CSHAPELIST* _qv_shape_link_list_;
extern QVS_SHAPE_BUF _qv_shape_buf_[kQvShapeGroupMax];
extern QVS_SHAPE_BUF _qv_shape_link_buf_[kQvShapeGroupMax];
extern QVS_SHAPELINK_INFO _qv_shapelink_info_;

void qvSetShapeList(QVS_CSHAPELIST* shape_list);
void qvSetShapeLinkList(QVS_CSHAPELIST* shape_list);
// Shape data stores no lengths: node entries follow one another, a track's entry ID indexes every
// shape's cv list, vertex chunks follow one another by their own sizes. A container that knows
// the sizes gives them with the calls below; without them the data is trusted as it is. Inside a
// given extent, data must also start on a word (4 bytes) to be read.
//
// Number of node entries of the shape motion started next in slot Slot: nodes past them are not
// morphed. Holds for that start only.
void qvSetShapeEntryCount(int Slot, unsigned int count);
// The bytes the shape motion started next in slot Slot lies in (its node entries, track arrays and
// key arrays): an entry, track array or key array not wholly inside is absent. Holds for that start.
void qvSetShapeDataExtent(int Slot, const void* base, unsigned int size);
// The bytes the shape list (link list) set last lies in (its key groups, cv lists and shape data
// blocks): a track whose shape, cv or block is not wholly inside morphs nothing. Setting a list
// forgets its extent.
void qvSetShapeListExtent(const void* base, unsigned int size);
void qvSetShapeLinkListExtent(const void* base, unsigned int size);
// The bytes the models' vertex lists lie in for the next shape draw (qvCnkDrawShapeMotion or
// qvCnkDrawShapeLink): a model's walk stops at a vertex chunk not wholly inside.
void qvSetShapeVertexExtent(const void* base, unsigned int size);
void qvSetCurShapeInfoSlot(int Slot);
void qvStartShapeEx(QVS_MOTION* shape, float frame);
void qvSetNextShapeNodeEx();
void qvGetShapeGroupID();
// vlist: a vertex chunk's vertex data (8 bytes after the chunk's start); vtype: its type.
void qvSetShapeVlist(unsigned int* vlist, unsigned int vtype);
void _qvSetShapeVlistSub(float* vlist, float* vlist1, float* vlist2, int flag, float cmp1);
void qvCalcShapeVlist(QVS_CNK_MODEL* cnkmodel);
void qvCnkDrawShapeMotion(cnkobj* object, QVS_MOTION* motion, QVS_MOTION* shape, float frame, float sframe,
                          QvDrawModelFunc pDrawFunc);

void qvStartShapeLink(QVS_MOTION_LINK* shape_link, float rate);
void qvSetNextShapeLinkNode();
void qvGetShapeLinkGroupID();
void qvSetShapeLinkVlist(unsigned int* vlist, unsigned int vtype);
void _qvSetShapeLinkVlistSub(float* vlist, float* vlist1, float* vlist2, float* lvlist1, float* lvlist2, int flag,
                             float cmp1, float lcmp1);
void qvCalcShapeLinkVlist(QVS_CNK_MODEL* cnkmodel);
// The drawing walks of the two drawers (the link walk calls no motion callback).
void _qvCnkPushPopShape(cnkobj* node);
void _qvCnkPushPopShapeLink(cnkobj* node);
void qvCnkDrawShapeLink(cnkobj* object, QVS_MOTION_LINK* motion_link, QVS_MOTION_LINK* shape_link, float rate,
                        QvDrawModelFunc pDrawFunc);
