// Collision shapes: building ColData chains from ColDataFormat records, recomputing world
// primitives from stored or trial matrices, the direct setters, the temporary line and sphere,
// and the bounding sphere of a point set.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/collision/col_data.h"
#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/game_system.h"
#include "game/heap_cntl.h"
#include "kaldo/kd_matrix.h"

namespace {

// A size of 0 also marks a type that colDataCreate refuses, so meshes cannot come from format
// records.
u32 PrimSize(u32 type) {
  switch (type) {
    case COL_TYPE_LINE: return sizeof(ColDataLine);
    case COL_TYPE_CAPSULE: return sizeof(ColDataCapsule);
    case COL_TYPE_SPHERE: return sizeof(ColDataSphere);
    case COL_TYPE_BOX: return sizeof(ColDataBox);
    default: return 0;
  }
}

// The fourth component tells positions (1) from directions (0).
KdPoint Point(const f32* v) { return {v[0], v[1], v[2], 1.0f}; }
KdVector Vector(const f32* v) { return {v[0], v[1], v[2], 0.0f}; }

void InitNode(ColData* n, u16 type, u16 nodes, u16 countdown, s16 maxnode, s16 node, u32 flags) {
  n->type = type;
  n->nodes = nodes;
  n->countdown = countdown;
  // Only a placeholder: the offset depends on where the primitive ends, so the caller sets it
  // afterwards.
  n->next = 0;
  n->maxnode = maxnode;
  n->node = node;
  n->flags = flags;
  KdMatrixUnit(n->matrix);
  KdMatrixUnit(n->prev);
}

// A one-node record with its primitive, as the probes use it.
template <class Prim>
struct alignas(16) TmpRecord {
  ColData head;
  Prim prim;
};

TmpRecord<ColDataLine> _TmpColLine;
TmpRecord<ColDataSphere> _TmpColSphere;

template <class Prim>
ColData* TmpInit(TmpRecord<Prim>& r, u16 type) {
  // The type doubles as the mark that the record is set up. Later calls skip this and leave the
  // primitive as its last user left it.
  if (r.head.type != type) {
    std::memset(&r, 0, sizeof r);
    InitNode(&r.head, type, 1, 0, -1, -1, 0);
    // Measured from the `next` field to the end of the record, as in colDataNext; a countdown of 0
    // keeps it from being followed.
    r.head.next = static_cast<u16>(sizeof r - offsetof(ColData, next));
  }
  return &r.head;
}

// A node's matrix: the placing matrix after the model node's, reduced to its translation when
// the node drops rotation.
void NodeMatrix(f32* out, const f32* top, const f32* node, u32 flags) {
  KdMatrixMul(out, top, node);
  if (flags & COL_FLAG_NO_ROTATE) KdMatrixUnitRotate(out);
}

// World primitive of one record from its node matrices.
void CalcWorld(ColData* r, const f32* m0, const f32* m1) {
  switch (r->type) {
    case COL_TYPE_LINE: {
      auto* l = static_cast<ColDataLine*>(colDataPrim(r));
      KdPoint a, b;
      // Each end follows its own node's matrix, so a line or capsule with two nodes stretches
      // between them.
      KdMatrixCalcPoint(&a, m0, &l->p1);
      KdMatrixCalcPoint(&b, m1, &l->p2);
      // The world line is a start and a difference: ends (1,0,0) and (4,2,0) give the direction
      // (3,2,0).
      l->world = {a.x, a.y, a.z, b.x - a.x, b.y - a.y, b.z - a.z};
      break;
    }
    case COL_TYPE_CAPSULE: {
      auto* c = static_cast<ColDataCapsule*>(colDataPrim(r));
      KdMatrixCalcPoint(&c->world.c1, m0, &c->c1);
      KdMatrixCalcPoint(&c->world.c2, m1, &c->c2);
      // The radius is copied as it is; a scale in the matrices moves the ends but does not thicken
      // the shape.
      c->world.r = c->r;
      break;
    }
    case COL_TYPE_SPHERE: {
      auto* s = static_cast<ColDataSphere*>(colDataPrim(r));
      KdMatrixCalcPoint(&s->world.c, m0, &s->c);
      s->world.r = s->r;
      break;
    }
    case COL_TYPE_BOX: {
      auto* b = static_cast<ColDataBox*>(colDataPrim(r));
      KdMatrixCalcPoint(&b->world.p, m0, &b->p);
      // Edges are transformed as vectors, so the translation reaches only the corner p. A box uses
      // the first matrix alone.
      for (int i = 0; i < 3; ++i) KdMatrixCalcVector(&b->world.v[i], m0, &b->v[i]);
      break;
    }
    case COL_TYPE_MODEL:
      colMeshModelUpdate(static_cast<ColDataModel*>(colDataPrim(r)), m0);
      break;
    default:
      break;
  }
}

// The placing matrix of a link: the given matrix, or translate, rotate (and scale).
void PlaceMatrix(f32* top, const f32* matrix, const KdPoint* pos, const KdRotation* rot, const KdScale* scale) {
  KdMatrixUnit(top);
  if (matrix) {
    // A given matrix replaces position, rotation and scale altogether.
    KdMatrixCopy(top, matrix);
    return;
  }
  // The order of these three matters, since each works on the matrix left by the one before.
  if (pos) KdMatrixTranslate(top, pos);
  if (rot) KdMatrixRotate(top, rot);
  if (scale) KdMatrixScale(top, scale);
}

}  // namespace

// A countdown of 0 ends the chain. The offset counts from the `next` field and passes over the
// record's one or two heads and its primitive.
ColData* colDataNext(const ColData* r) {
  if (r->countdown == 0) return nullptr;
  return reinterpret_cast<ColData*>(reinterpret_cast<u8*>(const_cast<u16*>(&r->next)) + r->next);
}

// Works in two passes: the first validates and measures the records, the second fills one heap
// block whose start is returned. Bad input or a failed allocation gives null.
ColData* colDataCreate(const ColDataFormat* records, const void* end) {
  if (!records || (ee::Addr(records) & 3) != 0) return nullptr;
  const u8* limit = static_cast<const u8*>(end);
  // Without an end pointer no bounds are checked. p <= limit is tested first so that the
  // subtraction cannot go negative.
  auto fits = [&](const u8* p, u32 bytes) { return !limit || (p <= limit && static_cast<u64>(limit - p) >= bytes); };

  // Count the heads and primitives, checking every record before anything is allocated.
  u32 heads = 0, prims = 0;
  s16 maxnode = -1;
  const u8* p = reinterpret_cast<const u8*>(records);
  u32 expect = 0;
  for (bool first = true;; first = false) {
    if (!fits(p, sizeof(ColDataFormat))) return nullptr;
    const auto* f = reinterpret_cast<const ColDataFormat*>(p);
    if ((f->nodes != 1 && f->nodes != 2) || PrimSize(f->type) == 0 || f->countdown > 0xFFFF) return nullptr;
    // Countdowns must fall by one per record: a chain of three reads 2, 1, 0. The first value is
    // free and so sets the length.
    if (!first && f->countdown != expect) return nullptr;
    // The fields used so far lie in the first format record; a two-node shape needs room for the
    // second before f[1] is read.
    if (!fits(p, sizeof(ColDataFormat) * f->nodes)) return nullptr;
    heads += f->nodes;
    prims += PrimSize(f->type);
    maxnode = std::max(maxnode, static_cast<s16>(f->node));
    if (f->nodes == 2) maxnode = std::max(maxnode, static_cast<s16>(f[1].node));
    if (f->countdown == 0) break;
    expect = f->countdown - 1;
    p += sizeof(ColDataFormat) * f->nodes;
  }

  void* block = nullptr;
  // A one-node sphere and a two-node capsule take three heads plus one primitive of each kind.
  const u32 size = sizeof(ColData) * heads + prims;
  if (GetHeap(&block, size, 0) != HEAP_RESULT_DONE) return nullptr;

  u8* out = static_cast<u8*>(block);
  for (const auto* f = records;; f += f->nodes) {
    auto* r = reinterpret_cast<ColData*>(out);
    u8* prim = out + sizeof(ColData) * f->nodes;
    // With two nodes the second end comes from the second format record, otherwise both ends share
    // one.
    const f32* p2 = f->nodes == 2 ? f[1].p2 : f->p2;
    switch (f->type) {
      case COL_TYPE_LINE: {
        auto* l = reinterpret_cast<ColDataLine*>(prim);
        // Clearing the primitive also clears its world part, which holds nothing useful until
        // colDataCalc or a setter fills it.
        std::memset(l, 0, sizeof *l);
        l->p1 = Point(f->p1);
        l->p2 = Point(p2);
        break;
      }
      case COL_TYPE_CAPSULE: {
        auto* c = reinterpret_cast<ColDataCapsule*>(prim);
        std::memset(c, 0, sizeof *c);
        c->c1 = Point(f->p1);
        c->c2 = Point(p2);
        c->r = f->p3[0];
        break;
      }
      case COL_TYPE_SPHERE: {
        auto* s = reinterpret_cast<ColDataSphere*>(prim);
        std::memset(s, 0, sizeof *s);
        s->c = Point(f->p1);
        s->r = f->p2[0];
        break;
      }
      // The first pass let through only four types, so what remains here is a box.
      default: {
        auto* b = reinterpret_cast<ColDataBox*>(prim);
        std::memset(b, 0, sizeof *b);
        b->p = Point(f->p1);
        b->v[0] = Vector(f->p2);
        b->v[1] = Vector(f->p3);
        b->v[2] = Vector(f->p4);
        break;
      }
    }
    u8* primEnd = prim + PrimSize(f->type);
    const s16 node0 = static_cast<s16>(f->node);
    s16 carried = -1;
    // The chain's highest node number is stored once, in the first record whose own node is not
    // negative. Nodes -1, 3, 7 give the records -1, 7, -1, and colDataGetMaxNodeLink searches for
    // that one entry.
    if (node0 >= 0) {
      carried = maxnode;
      maxnode = -1;
    }
    const u16 type = static_cast<u16>(f->type);
    const u16 countdown = static_cast<u16>(f->countdown);
    InitNode(r, type, static_cast<u16>(f->nodes), countdown, carried, node0, f->flags);
    r->next = static_cast<u16>(primEnd - reinterpret_cast<u8*>(&r->next));
    if (f->nodes == 2) {
      ColData* n1 = r + 1;
      // The second head has a node count of 0 and the same countdown, and its own offset leads to
      // the same next record.
      InitNode(n1, type, 0, countdown, -1, static_cast<s16>(f[1].node), f->flags);
      n1->next = static_cast<u16>(primEnd - reinterpret_cast<u8*>(&n1->next));
    }
    out = primEnd;
    if (f->countdown == 0) break;
  }
  return static_cast<ColData*>(block);
}

// Turns the stored matrices into world primitives, so it has to follow colDataSetMatrix before
// record chains are tested. A mesh is left out because colDataSetMatrix hands it to colMeshUpdate
// directly.
void colDataCalc(ColData* data) {
  for (ColData* r = data; r; r = colDataNext(r)) {
    if (r->type == COL_TYPE_OBJECT) break;
    CalcWorld(r, r->matrix, r->nodes == 2 ? r[1].matrix : r->matrix);
  }
}

void colDataSetMatrix(ColLinkData* link, const ColNodeMatrices* nodes, const f32* matrix) {
  if (!link || !link->data) return;
  f32 top[16];
  PlaceMatrix(top, matrix, &link->position, &link->rotation, &link->scale);
  if (link->data->type == COL_TYPE_OBJECT) {
    colMeshUpdate(reinterpret_cast<ColDataObject*>(link->data), nodes, top);
    return;
  }
  for (ColData* r = link->data; r; r = colDataNext(r)) {
    // The old matrix is saved before it is overwritten, so a second call in the same step would
    // replace the previous pose with the current one.
    KdMatrixCopy(r->prev, r->matrix);
    const f32* n0 = nodes ? nodes->Get(r->node) : nullptr;
    if (!n0) {
      KdMatrixCopy(r->matrix, top);
      continue;
    }
    NodeMatrix(r->matrix, top, n0, r->flags);
    if (r->nodes == 2) {
      ColData* n1 = r + 1;
      KdMatrixCopy(n1->prev, n1->matrix);
      if (const f32* m1 = nodes->Get(n1->node)) NodeMatrix(n1->matrix, top, m1, n1->flags);
    }
  }
}

// Makes the previous matrices equal to the current ones, so that no movement remains between the
// two.
void colDataResetMatrix(ColLinkData* link) {
  if (!link || !link->data) return;
  if (link->data->type == COL_TYPE_OBJECT) {
    colMeshResetMatrix(reinterpret_cast<ColDataObject*>(link->data));
    return;
  }
  for (ColData* r = link->data; r; r = colDataNext(r)) {
    KdMatrixCopy(r->prev, r->matrix);
    if (r->nodes == 2) KdMatrixCopy(r[1].prev, r[1].matrix);
  }
}

// Computes world primitives for a trial placement. Stored and previous matrices stay untouched, so
// colDataCalc brings the real placement back. The link's scale is not applied, and meshes are
// refused.
void colDataTempCalculate(ColLinkData* link, const ColNodeMatrices* nodes, const KdPoint* position,
                          const KdRotation* rotation, const f32* matrix) {
  if (!link || !link->data || link->data->type == COL_TYPE_OBJECT) return;
  f32 top[16];
  PlaceMatrix(top, matrix, position, rotation, nullptr);
  for (ColData* r = link->data; r; r = colDataNext(r)) {
    // Relies on the four primitive types having consecutive values from line to box.
    if (r->type < COL_TYPE_LINE || r->type > COL_TYPE_BOX) continue;
    f32 m0[16], m1[16];
    const f32* n0 = nodes ? nodes->Get(r->node) : nullptr;
    if (n0) NodeMatrix(m0, top, n0, r->flags);
    else KdMatrixCopy(m0, top);
    const f32* n1 = nodes && r->nodes == 2 ? nodes->Get(r[1].node) : nullptr;
    // Without a matrix for the second node both ends follow the first.
    if (n1) NodeMatrix(m1, top, n1, r[1].flags);
    else KdMatrixCopy(m1, m0);
    CalcWorld(r, m0, m1);
  }
}

// Shifts only world positions; directions, box edges and radii stay. Repeated calls add up until
// the world primitives are computed again.
void colDataTempTranslate(ColLinkData* link, const KdVector* v) {
  if (!link || !link->data || !v || link->data->type == COL_TYPE_OBJECT) return;
  for (ColData* r = link->data; r; r = colDataNext(r)) {
    switch (r->type) {
      case COL_TYPE_LINE: {
        KdCollisionLine& l = static_cast<ColDataLine*>(colDataPrim(r))->world;
        l.px += v->x;
        l.py += v->y;
        l.pz += v->z;
        break;
      }
      case COL_TYPE_CAPSULE: {
        KdCollisionCapsule& c = static_cast<ColDataCapsule*>(colDataPrim(r))->world;
        c.c1 += *v;
        c.c2 += *v;
        break;
      }
      case COL_TYPE_SPHERE: static_cast<ColDataSphere*>(colDataPrim(r))->world.c += *v; break;
      case COL_TYPE_BOX: static_cast<ColDataBox*>(colDataPrim(r))->world.p += *v; break;
      default: break;
    }
  }
}

// This and the setters below write the world primitive of the first record only, and the next
// colDataCalc replaces it from the local shape. They return 0 when the type does not match.
int colDataSetDirectLinePV(ColData* data, const KdPoint* p, const KdVector* v) {
  if (!data || data->type != COL_TYPE_LINE) return 0;
  static_cast<ColDataLine*>(colDataPrim(data))->world = {p->x, p->y, p->z, v->x, v->y, v->z};
  return 1;
}

int colDataSetDirectCapsule(ColData* data, const KdCollisionCapsule* c) {
  if (!data || data->type != COL_TYPE_CAPSULE) return 0;
  static_cast<ColDataCapsule*>(colDataPrim(data))->world = *c;
  return 1;
}

int colDataSetDirectSphere(ColData* data, const KdCollisionSphere* s) {
  if (!data || data->type != COL_TYPE_SPHERE) return 0;
  static_cast<ColDataSphere*>(colDataPrim(data))->world = *s;
  return 1;
}

int colDataSetDirectSpherePR(ColData* data, const KdPoint* p, f32 r) {
  const KdCollisionSphere s{*p, r};
  return colDataSetDirectSphere(data, &s);
}

int colDataSetDirectBox(ColData* data, const KdCollisionParahexa* b) {
  if (!data || data->type != COL_TYPE_BOX) return 0;
  static_cast<ColDataBox*>(colDataPrim(data))->world = *b;
  return 1;
}

// One shared record for each of the two shapes: the next user overwrites it, so set its world
// primitive right before the test and do not keep the pointer.
ColData* colDataGetTmpLine() { return TmpInit(_TmpColLine, COL_TYPE_LINE); }
ColData* colDataGetTmpSphere() { return TmpInit(_TmpColSphere, COL_TYPE_SPHERE); }

namespace {

int ObjectMaxNode(const ColDataObject* o) {
  for (; o; o = o->sibling) {
    // The first value found wins, in the order object, children, siblings; -1 means none.
    if (o->maxnode >= 0) return o->maxnode;
    const int c = ObjectMaxNode(o->child);
    if (c >= 0) return c;
  }
  return -1;
}

}  // namespace

int colDataGetMaxNodeLink(const ColData* data) {
  if (!data) return -1;
  if (data->type == COL_TYPE_OBJECT) return ObjectMaxNode(reinterpret_cast<const ColDataObject*>(data));
  for (const ColData* r = data; r; r = colDataNext(r)) {
    if (r->maxnode >= 0) return r->maxnode;
  }
  return -1;
}

f32 colDataGetBoundingSphere(KdPoint* centre, const KdPoint* points, int count) {
  // With fewer than two points the result is 0 and `centre` is not written.
  if (!points || !centre || count < 2) return 0.0f;
  // The extreme points along x, y and z; the widest pair starts the sphere.
  const KdPoint* lo[3] = {points, points, points};
  const KdPoint* hi[3] = {points, points, points};
  auto axis = [](const KdPoint* p, int a) { return a == 0 ? p->x : a == 1 ? p->y : p->z; };
  for (int i = 1; i < count; ++i) {
    for (int a = 0; a < 3; ++a) {
      // A point cannot be below the lowest and above the highest at once, so one comparison often
      // suffices.
      if (axis(&points[i], a) < axis(lo[a], a)) lo[a] = &points[i];
      else if (axis(&points[i], a) > axis(hi[a], a)) hi[a] = &points[i];
    }
  }
  auto dist2 = [](const KdPoint* a, const KdPoint* b) {
    const f32 dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    return dx * dx + dy * dy + dz * dz;
  };
  const f32 span[3] = {dist2(lo[0], hi[0]), dist2(lo[1], hi[1]), dist2(lo[2], hi[2])};
  // Equal spans prefer x, then y.
  const int a = span[0] >= span[1] && span[0] >= span[2] ? 0 : span[1] >= span[2] ? 1 : 2;
  // Points at x 0 and 10 as the widest pair start the sphere at centre x 5 with radius 5.
  f32 cx = (lo[a]->x + hi[a]->x) * 0.5f, cy = (lo[a]->y + hi[a]->y) * 0.5f, cz = (lo[a]->z + hi[a]->z) * 0.5f;
  f32 r = std::sqrt(span[a]) * 0.5f;

  // Grow toward every point outside until a whole pass adds nothing. Growth is bounded so that
  // rounding cannot keep a pass going for ever.
  int skip = -1;
  for (int growths = 0; growths < 64 * count;) {
    bool grew = false;
    for (int i = 0; i < count; ++i) {
      if (i == skip) continue;
      const f32 dx = points[i].x - cx, dy = points[i].y - cy, dz = points[i].z - cz;
      const f32 d2 = dx * dx + dy * dy + dz * dz;
      if (d2 <= r * r) continue;
      const f32 d = std::sqrt(d2);
      const f32 k = (d - r) / d;
      cx += dx * k;
      cy += dy * k;
      cz += dz * k;
      r = (r + d) * 0.5f;
      skip = i;
      grew = true;
      ++growths;
      // The centre has moved, so points accepted earlier may now lie outside; the pass starts
      // again from the first point.
      break;
    }
    if (!grew) break;
  }
  centre->x = cx;
  centre->y = cy;
  centre->z = cz;
  return r;
}
