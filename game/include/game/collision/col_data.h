// Collision shapes: ColData chains of node blocks and primitive areas built from the 76-byte
// ColDataFormat records of a collision file, the stage-mesh records they share a head with, and
// the world primitives recomputed from stored or temporary matrices.
#pragma once
#include "ee/memory.h"
#include "kaldo/kd_collision.h"
#include "kaldo/kd_math.h"

// Record types.
enum : u16 {
  COL_TYPE_LINE = 1,
  COL_TYPE_CAPSULE = 2,
  COL_TYPE_SPHERE = 3,
  COL_TYPE_BOX = 4,
  COL_TYPE_MODEL = 5,
  COL_TYPE_OBJECT = 6,
};

// Node flag: the node matrix keeps only its translation.
inline constexpr u32 COL_FLAG_NO_ROTATE = 0x80000000u;

// One 144-byte node block; a record is one or two of them followed by its primitive area.
struct ColData {
  u16 type;
  u16 nodes;      // 1 or 2 (node 1 stores 0)
  u16 countdown;  // records after this one in the chain
  u16 next;       // distance from this field to the next record's first byte
  s16 maxnode;    // largest model node of the chain, on the first record naming one
  s16 node;       // model node placing this node, -1: the link's own matrix
  u32 flags;
  f32 matrix[16];  // current
  f32 prev[16];    // before the last update
};
static_assert(sizeof(ColData) == 144);

// Primitive areas, local shape then world shape.
struct ColDataLine {
  KdPoint p1, p2;
  KdCollisionLine world;
  u8 pad[8];
};
struct ColDataCapsule {
  KdPoint c1, c2;
  f32 r;
  u8 pad[12];
  KdCollisionCapsule world;
};
struct ColDataSphere {
  KdPoint c;
  f32 r;
  u8 pad[12];
  KdCollisionSphere world;
};
struct ColDataBox {
  KdPoint p;
  KdVector v[3];
  KdCollisionParahexa world;
};
static_assert(sizeof(ColDataLine) == 64 && sizeof(ColDataCapsule) == 96);
static_assert(sizeof(ColDataSphere) == 64 && sizeof(ColDataBox) == 128);

// The 76-byte file record (19 little-endian words).
struct ColDataFormat {
  u32 tag;      // block tag on a block's first record
  u32 more;     // block's first record: another block follows
  u32 type;     // 1 to 4
  u32 nodes;    // 1 or 2; a two-node record fills two slots
  u32 countdown;
  s32 node;     // model node of node 0 (-1: none)
  u32 flags;
  f32 p1[3];
  f32 p2[3];    // line/capsule point 2, sphere radius, box edge 0
  f32 p3[3];    // capsule radius, box edge 1
  f32 p4[3];    // box edge 2
};
static_assert(sizeof(ColDataFormat) == 76);

// Four floats as stored in images (4-byte aligned, unlike KdPoint).
struct ColVec4 {
  f32 x, y, z, w;
};

struct ColDataStripHead {
  u16 count;   // entries; n entries hold n - 2 triangles
  u16 normal;  // normal slot of the strip
  f32 radius;
  u16 centre;
  u16 next;    // distance from this field to the next strip header
};
static_assert(sizeof(ColDataStripHead) == 12);

inline constexpr u16 COL_STRIP_REVERSED = 0x8000;

struct ColDataStrip {
  u16 vertex;
  u16 centre;  // bits 0-14: centre of the triangle ending here; bit 15: reversed winding
  f32 radius;
  u32 attribute;
};
static_assert(sizeof(ColDataStrip) == 12);

struct ColDataCell {
  u32 count;
  ee::Ptr32<u16> pairs;  // count pairs {strip header offset, strip entry offset}
};

struct ColDataCellList {
  f32 x, z;
  f32 size;
  u16 nx, nz;
  ee::Ptr32<ColDataCell> cells;  // nz rows of nx cells
};
static_assert(sizeof(ColDataCellList) == 20);

struct ColDataModel {
  ee::Ptr32<ColVec4> vertices;
  ee::Ptr32<ColDataStripHead> strips;
  ee::Ptr32<KdVector> normals;  // run time, one per normal slot
  ee::Ptr32<KdPoint> world;     // run time
  u16 stripCount;
  u16 normalCount;
  u16 vertexCount;
  u16 centreCount;
  f32 maxY, minY;  // run time
  ColVec4 centre;
  ColVec4 worldCentre;
  f32 radius;
  f32 radius2;
  ee::Ptr32<ColVec4> centres;
  ee::Ptr32<KdPoint> worldCentres;  // run time
};
static_assert(sizeof(ColDataModel) == 80);

// A stage-mesh object; the root of a tree is the collision record itself (type 6).
struct ColDataObject {
  u16 type;
  u16 nodes;
  u16 countdown;
  u16 next;
  s16 maxnode;
  s16 node;
  ee::Ptr32<ColDataModel> model;
  ColVec4 position;
  f32 scale[3];
  s32 rotation[3];
  ee::Ptr32<ColDataObject> child;
  ee::Ptr32<ColDataObject> sibling;
  ee::Ptr32<ColDataCellList> cells;
  ee::Ptr32<f32> matrix;   // run time
  ee::Ptr32<f32> prev;     // run time
  ee::Ptr32<f32> inverse;  // run time
};
static_assert(sizeof(ColDataObject) == 80);

// The model node matrices of a 3D object (relative to the instance), as the object's node
// storage holds them; node n is matrices[n] for n below count.
struct ColNodeMatrices {
  const f32 (*matrices)[16];
  s32 count;
  const f32* Get(int node) const { return node >= 0 && node < count ? matrices[node] : nullptr; }
};

struct ColLinkData;

// Builds a chain from a block of records up to `end` (the first byte past the readable
// records; null for records the caller made itself). Returns the heap block or 0.
ColData* colDataCreate(const ColDataFormat* records, const void* end);
void colDataCalc(ColData* data);
void colDataSetMatrix(ColLinkData* link, const ColNodeMatrices* nodes, const f32* matrix);
void colDataResetMatrix(ColLinkData* link);
void colDataTempCalculate(ColLinkData* link, const ColNodeMatrices* nodes, const KdPoint* position,
                          const KdRotation* rotation, const f32* matrix);
void colDataTempTranslate(ColLinkData* link, const KdVector* v);
int colDataSetDirectLinePV(ColData* data, const KdPoint* p, const KdVector* v);
int colDataSetDirectCapsule(ColData* data, const KdCollisionCapsule* c);
int colDataSetDirectSphere(ColData* data, const KdCollisionSphere* s);
int colDataSetDirectSpherePR(ColData* data, const KdPoint* p, f32 r);
int colDataSetDirectBox(ColData* data, const KdCollisionParahexa* b);
ColData* colDataGetTmpLine();
ColData* colDataGetTmpSphere();
int colDataGetMaxNodeLink(const ColData* data);
f32 colDataGetBoundingSphere(KdPoint* centre, const KdPoint* points, int count);

// Chain walking: the record after `r` (null after the last), and a record's primitive area.
ColData* colDataNext(const ColData* r);
inline void* colDataPrim(ColData* r) { return reinterpret_cast<u8*>(r) + sizeof(ColData) * r->nodes; }
