// Collision images: the search for one kind (shape blocks in "COLF", stage meshes in "CGRD" ...
// "CGCW" chunks each followed by its POF0), the checks every mesh passes before it is used, the
// run-time copy of a mesh with its world data, its per-frame update, and collision creation.
#include "game/collision/col_mesh.h"

#include <cstring>

#include "game/game_system.h"
#include "game/heap_cntl.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_matrix.h"
#include "kaldo/kd_refusal.h"

namespace {

// Turns a loaded image into collision data and keeps it placed in the world.
// scolCreateCollisionData chooses the path: mesh kinds go through SearchMesh, which relocates,
// checks and then copies the wanted chunk, while block kinds go through SearchBlock to
// colDataCreate. A mesh copy is one heap block with its own objects, models, matrices and world
// arrays, but its local vertices, centres, strips and cells still point into the image, which must
// therefore outlive it. World points and normals stay zero until colMeshUpdate runs. scolCreate
// can add a link node to the data, and scolDelete undoes both.
constexpr u32 kKindTags[] = {KdTag("CGRD"), KdTag("CGFL"), KdTag("CGWA"), KdTag("CGCE"),
                             KdTag("CGEF"), KdTag("CGAR"), KdTag("CGCW"), KdTag("COLF")};
constexpr u32 kBlockTags[] = {KdTag("KBOD"), KdTag("KATT"), KdTag("KHIT"), KdTag("KARE")};
constexpr u32 kPof0 = KdTag("POF0");
// Written over the POF0 tag once a mesh is relocated for good, so that a later search of the same
// image does not relocate it twice.
constexpr u32 kPof0Done = KdTag("Efop");
constexpr int kKindColf = 7;
constexpr u32 kMaxBlocksPassed = 4;

// A chunk lying whole inside [p, end), with a sane header; null otherwise.
KdChunk* ChunkAt(u8* p, const u8* end) {
  // The header is read only after the address, its alignment and the room for a header have been
  // tested.
  if (!p || p > end || (ee::Addr(p) & 3) != 0 || end - p < static_cast<std::ptrdiff_t>(KD_CHUNK_HEADER_SIZE)) return nullptr;
  auto* c = reinterpret_cast<KdChunk*>(p);
  if (c->headsize < KD_CHUNK_HEADER_SIZE || (c->headsize & 3) != 0) return nullptr;
  if (c->Extent() > static_cast<u64>(end - p)) return nullptr;
  return c;
}

// A model without strips or vertices counts as none. The checks, the count and the copy share this
// test; if they differed, the block size would not match what the copy takes.
bool KeptModel(const ColDataModel* m) { return m && m->stripCount > 0 && m->vertexCount > 0; }

// ---- checks of a relocated mesh body ------------------------------------------------------

// Every pointer of a mesh must name whole records inside the chunk body, every index must name
// an existing vertex, normal slot or centre, and the tree must be a tree of bounded depth.
struct MeshCheck {
  u32 lo, hi;
  // Counts objects visited. A body of n bytes holds at most n / sizeof(ColDataObject) separate
  // objects, so exceeding that bound exposes a loop or a heavily shared branch and ends the walk.
  u32 visits = 0;
  u32 maxVisits;
  CCntColDataObject cnt;

  // The sum is made in 64 bits because it could wrap in 32: 0xFFFFFFF0 plus 0x20 would come out as
  // 0x10 and pass as below hi.
  bool In(u32 addr, u64 bytes, u32 align = 4) const {
    return addr != 0 && addr >= lo && addr % align == 0 && static_cast<u64>(addr) + bytes <= hi;
  }

  // The head is tested alone first, since its count must be read to know how many entries follow.
  // Strips with fewer than 3 entries hold no triangle, so their indexes are not checked;
  // colMeshModelUpdate skips them as well.
  bool Strip(const ColDataModel* m, const ColDataStripHead* h) const {
    if (!In(ee::Addr(h), sizeof *h) || !In(ee::Addr(h), sizeof *h + sizeof(ColDataStrip) * static_cast<u64>(h->count)))
      return false;
    if (h->count < 3) return true;
    if (h->normal >= m->normalCount || h->centre >= m->centreCount) return false;
    const auto* e = reinterpret_cast<const ColDataStrip*>(h + 1);
    for (u32 i = 0; i < h->count; ++i) {
      if (e[i].vertex >= m->vertexCount) return false;
      // A triangle is completed by the third entry and by each one after it, so centre indexes
      // count from i = 2. The index is the low 15 bits.
      if (i >= 2 && (e[i].centre & 0x7FFF) >= m->centreCount) return false;
    }
    return true;
  }

  bool Model(const ColDataModel* m) const {
    if (m->normalCount == 0) return false;
    if (!In(m->vertices.raw(), 16ull * m->vertexCount)) return false;
    if (m->centreCount && !In(m->centres.raw(), 16ull * m->centreCount)) return false;
    const ColDataStripHead* h = m->strips;
    for (u32 s = 0; s < m->stripCount; ++s) {
      if (!Strip(m, h)) return false;
      if (s + 1 < m->stripCount) {
        // The offset is in bytes from the next field itself, not from the start of the head. It is
        // not followed for the last strip.
        h = reinterpret_cast<const ColDataStripHead*>(reinterpret_cast<const u8*>(&h->next) + h->next);
        if (!In(ee::Addr(h), sizeof *h)) return false;
      }
    }
    return true;
  }

  bool Cells(const ColDataModel* m, const ColDataCellList* cl) const {
    if (!In(ee::Addr(cl), sizeof *cl)) return false;
    const u64 n = static_cast<u64>(cl->nx) * cl->nz;
    if (n == 0) return true;
    if (!In(cl->cells.raw(), 8 * n)) return false;
    const u8* base = reinterpret_cast<const u8*>(m->strips.get());
    const ColDataCell* cells = cl->cells;
    for (u64 i = 0; i < n; ++i) {
      const ColDataCell& cell = cells[i];
      if (cell.count == 0) continue;
      if (!In(cell.pairs.raw(), 4ull * cell.count, 2)) return false;
      const u16* pairs = cell.pairs;
      for (u32 j = 0; j < cell.count; ++j) {
        const auto* h = reinterpret_cast<const ColDataStripHead*>(base + pairs[2 * j]);
        // A pair holds two byte offsets from the model's first strip: the strip head, then an
        // entry in that strip. Neighbouring pairs often may name the same head, and then the strip
        // is not checked again.
        if ((j == 0 || pairs[2 * j] != pairs[2 * j - 2]) && !Strip(m, h)) return false;
        const u32 at = pairs[2 * j + 1], head = pairs[2 * j];
        // Head and entries take 12 bytes each, and the entry named starts a triangle, so two more
        // must follow. With head 100 and entry 136 the index is (136 - 112) / 12 = 2; entries 2 to
        // 4 are used and the strip needs at least 5.
        if (at < head + 12 || (at - head - 12) % 12 != 0 || (at - head - 12) / 12 + 2 >= h->count) return false;
      }
    }
    return true;
  }

  // Siblings are walked in the loop and children by recursion, which is why depth is limited. An
  // object's address is tested before it is visited: the root by CheckMesh, the others just before
  // the step to them.
  bool Tree(const ColDataObject* o, int depth) {
    for (; o; o = o->sibling) {
      // An object is a whole chain of its own: a record of type 6 with nothing after it.
      if (++visits > maxVisits || o->type != COL_TYPE_OBJECT || o->countdown != 0) return false;
      ++cnt.objects;
      const ColDataModel* m = nullptr;
      if (o->model) {
        if (!In(o->model.raw(), sizeof(ColDataModel))) return false;
        m = o->model;
      }
      if (KeptModel(m)) {
        if (!Model(m)) return false;
        ++cnt.models;
        cnt.vertices += m->vertexCount;
        cnt.normals += m->normalCount;
        cnt.centres += m->centreCount;
        if (o->cells) {
          if (!Cells(m, o->cells)) return false;
          ++cnt.cells;
        }
      } else if (o->cells && !In(o->cells.raw(), sizeof(ColDataCellList))) {
        return false;
      }
      if (o->child) {
        if (depth + 1 >= COL_MESH_MAX_DEPTH || !In(o->child.raw(), sizeof(ColDataObject))) return false;
        if (!Tree(o->child, depth + 1)) return false;
      }
      if (o->sibling && !In(o->sibling.raw(), sizeof(ColDataObject))) return false;
    }
    return true;
  }
};

// Checks the mesh in a relocated chunk body; fills the copy's counts.
bool CheckMesh(KdChunk* mesh, CCntColDataObject* cnt) {
  // Works on addresses, so the chunk must already be relocated.
  MeshCheck mc;
  mc.lo = ee::Addr(mesh->Payload());
  mc.hi = mc.lo + mesh->size;
  mc.maxVisits = mesh->size / sizeof(ColDataObject);
  if (!mc.In(mc.lo, sizeof(ColDataObject)) || !mc.Tree(reinterpret_cast<ColDataObject*>(mesh->Payload()), 0)) return false;
  if (cnt) *cnt = mc.cnt;
  return true;
}

// Applies (flag 1) or takes back (flag 0) the POF0 list that follows a mesh chunk.
int ApplyPof0(KdChunk* mesh, KdChunk* pof0, int flag) {
  return KdPOF0_Relocate(mesh->Payload(), mesh->size, pof0->Payload(), pof0->size, KD_POF0_ZERO_FILLER, flag);
}

// ---- the run-time copy ---------------------------------------------------------------------

struct Copier {
  u8* out;
  int withMatrices;

  // There is no bounds check: the block was sized from Count through cnt.Size, so an array added
  // to Chain has to be counted there as well.
  template <class T>
  T* Take(u32 bytes) {
    T* p = reinterpret_cast<T*>(out);
    out += bytes;
    return p;
  }

  ColDataObject* Chain(const ColDataObject* src) {
    ColDataObject* first = nullptr;
    ColDataObject* prev = nullptr;
    for (; src; src = src->sibling) {
      // The first object is taken before anything else, so the root sits at the very start of the
      // block. That is what lets the root pointer be handed to FreeHeap later.
      auto* o = Take<ColDataObject>(sizeof(ColDataObject));
      *o = *src;
      // The struct copy brought over pointers into the source tree; they are cleared here and set
      // again only for parts that are copied.
      o->model = nullptr;
      o->child = nullptr;
      o->sibling = nullptr;
      o->matrix = o->prev = o->inverse = nullptr;
      const ColDataModel* sm = src->model;
      if (KeptModel(sm)) {
        auto* m = Take<ColDataModel>(sizeof(ColDataModel));
        *m = *sm;
        m->maxY = m->minY = 0.0f;
        m->world = Take<KdPoint>(16u * sm->vertexCount);
        m->normals = Take<KdVector>(16u * sm->normalCount);
        m->worldCentres = Take<KdPoint>(16u * sm->centreCount);
        o->model = m;
        if (withMatrices) {
          o->matrix = Take<f32>(64);
          o->prev = Take<f32>(64);
          KdMatrixUnit(o->matrix);
          KdMatrixUnit(o->prev);
        }
        // The inverse exists only for objects with cells, and colMeshUpdate tests for it before
        // filling it.
        if (src->cells) {
          o->inverse = Take<f32>(64);
          KdMatrixUnit(o->inverse);
        }
      }
      if (src->child) o->child = Chain(src->child);
      if (prev) prev->sibling = o;
      else first = o;
      prev = o;
    }
    return first;
  }
};

// Counts a tree the code itself has checked (or built).
void Count(const ColDataObject* o, CCntColDataObject* c) {
  for (; o; o = o->sibling) {
    ++c->objects;
    const ColDataModel* m = o->model;
    if (KeptModel(m)) {
      ++c->models;
      c->vertices += m->vertexCount;
      c->normals += m->normalCount;
      c->centres += m->centreCount;
      if (o->cells) ++c->cells;
    }
    Count(o->child, c);
  }
}

KdPoint Point(const ColVec4& v) { return {v.x, v.y, v.z, 1.0f}; }

// Kinds 0 to 6: walks the mesh chunks from `c`, relocating each one passed; the wanted one is
// copied. A search that builds nothing (a mesh failing its checks, a POF0 list that does not
// apply, no mesh of the kind, no memory) takes back every relocation it made.
ColData* SearchMesh(KdChunk* c, const u8* end, int kind, int withMatrices) {
  KdChunk* first = c;
  u32 relocated = 0;  // chunks relocated by this search, which still carry "POF0"
  ColData* found = nullptr;
  bool bad = false;
  // Chunks the closing loop must revisit. Searching kind 1 in an image with CGRD then CGFL, it is
  // 1 after the first and 2 once the second is found, so both lists are marked or taken back.
  // Exits by break have to add the current chunk themselves.
  u32 walked = 0;
  for (;; ++walked) {
    const int k = scolCheckDataKind(c);
    if (k < 0 || k >= kKindColf) break;
    KdChunk* pof0 = ChunkAt(reinterpret_cast<u8*>(c) + c->Extent(), end);
    if (!pof0 || (pof0->tag != kPof0 && pof0->tag != kPof0Done) || (ee::Addr(c->Payload()) & 3) != 0) {
      bad = true;
      break;
    }
    if (pof0->tag == kPof0) {
      // A list that does not apply is left out of `walked`, so the undo stops before it.
      if (!ApplyPof0(c, pof0, 1)) {
        bad = true;
        break;
      }
      ++relocated;
      // A freshly relocated mesh is checked even when it is not the wanted one, and a failure ends
      // the search.
      if (!CheckMesh(c, nullptr)) {
        ++walked;
        bad = true;
        break;
      }
    }
    if (k == kind) {
      ++walked;
      CCntColDataObject cnt;
      if (!CheckMesh(c, &cnt)) {
        bad = true;
        break;
      }
      found = reinterpret_cast<ColData*>(colDataOddCreateObject(reinterpret_cast<ColDataObject*>(c->Payload()), withMatrices));
      break;
    }
    c = ChunkAt(reinterpret_cast<u8*>(pof0) + pof0->Extent(), end);
    if (!c) {
      ++walked;
      break;
    }
  }
  // Mark the relocations done, or take them back when nothing was built.
  const bool undo = bad || !found;
  if (relocated) {
    c = first;
    for (u32 i = 0; i < walked && c; ++i) {
      KdChunk* pof0 = ChunkAt(reinterpret_cast<u8*>(c) + c->Extent(), end);
      if (!pof0) break;
      // Lists already marked done belong to earlier searches and are left alone, since copies made
      // then still point into those meshes.
      if (pof0->tag == kPof0) {
        if (undo) {
          // A list that did not apply changed nothing; stop there.
          if (!ApplyPof0(c, pof0, 0)) break;
        } else {
          pof0->tag = kPof0Done;
        }
      }
      c = ChunkAt(reinterpret_cast<u8*>(pof0) + pof0->Extent(), end);
    }
  }
  // Said once, named by the file being loaded; an image met again (every object made from it) is counted.
  if (bad) KdRefusalPrint("collision image refused.");
  return bad ? nullptr : found;
}

// Kinds 7 to 10: the wanted block among the first five blocks of "COLF".
ColData* SearchBlock(KdChunk* colf, int kind) {
  const u32 want = kBlockTags[kind - kKindColf];
  const u8* p = colf->Payload();
  const u8* end = p + colf->size;
  auto fits = [&](const u8* q, u32 bytes) { return q <= end && static_cast<u64>(end - q) >= bytes; };
  if ((ee::Addr(p) & 3) != 0) return nullptr;
  for (u32 passed = 0;; ++passed) {
    if (!fits(p, sizeof(ColDataFormat))) return nullptr;
    const auto* rec = reinterpret_cast<const ColDataFormat*>(p);
    // Leaves on the wanted tag, on the last block or at the fifth block; the tag is compared once
    // more below to tell these apart.
    if (passed >= kMaxBlocksPassed || rec->tag == want || rec->more == 0) break;
    // Step over the block record by record, up to the one whose countdown is 0.
    for (;;) {
      const auto* r = reinterpret_cast<const ColDataFormat*>(p);
      // The bounds test comes first, so the record is not read past the end. Refusing other node
      // counts also rules out 0, with which the walk would never advance.
      if (!fits(p, sizeof(ColDataFormat)) || (r->nodes != 1 && r->nodes != 2)) return nullptr;
      p += sizeof(ColDataFormat) * r->nodes;
      if (r->countdown == 0) break;
    }
  }
  const auto* rec = reinterpret_cast<const ColDataFormat*>(p);
  return rec->tag == want ? colDataCreate(rec, end) : nullptr;
}

}  // namespace

// The result is the tag's index, 0 to 7, or -1. Kinds 8 to 10 never come back, as they are blocks
// inside "COLF" and not chunks.
int scolCheckDataKind(const void* chunk) {
  if (!chunk) return -1;
  const u32 tag = static_cast<const KdChunk*>(chunk)->tag;
  for (int k = 0; k < 8; ++k) {
    if (kKindTags[k] == tag) return k;
  }
  return -1;
}

ColData* scolCreateCollisionData(void* image, int kind, int withMatrices) {
  if (!image || kind < 0 || kind > static_cast<int>(COL_KIND_APPROACH)) return nullptr;
  auto* img = static_cast<KdChunk*>(image);
  if ((ee::Addr(img) & 3) != 0 || img->headsize < KD_CHUNK_HEADER_SIZE || (img->headsize & 3) != 0) return nullptr;
  u8* body = img->Payload();
  const u8* end = body + img->size;
  KdChunk* c = ChunkAt(body, end);
  if (!c) return nullptr;
  const bool colf = c->tag == kKindTags[kKindColf];
  // Block kinds need "COLF" as the first chunk of the image; for mesh kinds that chunk is stepped
  // over.
  if (kind >= kKindColf) return colf ? SearchBlock(c, kind) : nullptr;
  if (colf && !(c = ChunkAt(body + c->Extent(), end))) return nullptr;
  return SearchMesh(c, end, kind, withMatrices);
}

// The source must be relocated and well formed already, because Count and Chain follow its
// pointers unchecked. A tree without a usable model gives null.
ColDataObject* colDataOddCreateObject(ColDataObject* root, int withMatrices) {
  if (!root) return nullptr;
  CCntColDataObject cnt;
  Count(root, &cnt);
  if (cnt.models == 0) return nullptr;
  void* block = nullptr;
  const u32 size = cnt.Size(withMatrices);
  if (GetHeap(&block, size, 0) != HEAP_RESULT_DONE) return nullptr;
  std::memset(block, 0, size);
  Copier copier{static_cast<u8*>(block), withMatrices};
  return copier.Chain(root);
}

ColData* colDataGetShortcut(ColData* data) {
  if (!data || data->type != COL_TYPE_OBJECT) return nullptr;
  auto* o = reinterpret_cast<ColDataObject*>(data);
  // Goes down past objects that have no model and just one way on, and stops at a model, a fork or
  // an end. A bare root whose single child has a model yields that child.
  for (;;) {
    if (o->model || (o->child && o->sibling) || (!o->child && !o->sibling)) return reinterpret_cast<ColData*>(o);
    o = o->child ? o->child.get() : o->sibling.get();
  }
}

void colMeshModelUpdate(ColDataModel* m, const f32* mx) {
  if (!m) return;
  KdPoint c = Point(m->centre);
  KdMatrixCalcPoint(&c, mx, &c);
  m->worldCentre = {c.x, c.y, c.z, 1.0f};
  const ColVec4* local = m->vertices;
  KdPoint* world = m->world;
  for (u32 i = 0; i < m->vertexCount; ++i) {
    const KdPoint p = Point(local[i]);
    KdMatrixCalcPoint(&world[i], mx, &p);
    // The first vertex sets both limits, so the later ones can be compared with real heights.
    if (i == 0) {
      m->maxY = m->minY = world[i].y;
    } else if (world[i].y > m->maxY) {
      m->maxY = world[i].y;
    } else if (world[i].y < m->minY) {
      m->minY = world[i].y;
    }
  }
  const ColVec4* centres = m->centres;
  KdPoint* worldCentres = m->worldCentres;
  for (u32 i = 0; i < m->centreCount; ++i) {
    const KdPoint p = Point(centres[i]);
    KdMatrixCalcPoint(&worldCentres[i], mx, &p);
  }
  ColDataStripHead* h = m->strips;
  for (u32 s = 0; s < m->stripCount; ++s) {
    if (h->count >= 3) {
      const auto* e = reinterpret_cast<const ColDataStrip*>(h + 1);
      // The flag on the third entry swaps the first and third corners, which turns the normal
      // round. One normal per strip is made, from its first triangle alone.
      const bool reversed = (e[2].centre & COL_STRIP_REVERSED) != 0;
      KdPoint a = world[e[reversed ? 2 : 0].vertex], b = world[e[1].vertex], d = world[e[reversed ? 0 : 2].vertex];
      KdVector n;
      KdCollisionGetPlaneNormal2(&n, &a, &b, &d);
      n.w = 0.0f;
      KdVectorUnit(&n, &n);
      m->normals.get()[h->normal] = n;
    }
    if (s + 1 < m->stripCount) h = reinterpret_cast<ColDataStripHead*>(reinterpret_cast<u8*>(&h->next) + h->next);
  }
}

void colMeshUpdate(ColDataObject* o, const ColNodeMatrices* nodes, const f32* top) {
  for (; o; o = o->sibling) {
    f32 m[16];
    // A matrix found for the object's node replaces its own position, rotation and scale; without
    // one, those three are applied on top of the parent's matrix.
    const f32* nm = nodes ? nodes->Get(o->node) : nullptr;
    if (nm) {
      KdMatrixMul(m, top, nm);
    } else {
      KdMatrixCopy(m, top);
      const KdPoint pos = Point(o->position);
      const KdRotation rot{o->rotation[0], o->rotation[1], o->rotation[2]};
      const KdScale scale{o->scale[0], o->scale[1], o->scale[2]};
      KdMatrixTranslate(m, &pos);
      KdMatrixRotate(m, &rot);
      KdMatrixScale(m, &scale);
    }
    colMeshModelUpdate(o->model, m);
    if (o->matrix) {
      // The old matrix must be saved before it is overwritten, so that prev holds the placement of
      // the update before.
      KdMatrixCopy(o->prev, o->matrix);
      KdMatrixCopy(o->matrix, m);
    }
    if (o->inverse) KdMatrixInvert(o->inverse, m);
    // Children get this object's matrix as their parent, while siblings go on using `top`.
    colMeshUpdate(o->child, nodes, m);
  }
}

// Makes prev equal to the current matrix throughout the tree, so that the pair shows no movement.
void colMeshResetMatrix(ColDataObject* o) {
  for (; o; o = o->sibling) {
    if (o->matrix) KdMatrixCopy(o->prev, o->matrix);
    colMeshResetMatrix(o->child);
  }
}

int scolCreate(ColLinkData** link, ColData** data, void* image, int kind, int level, int withMatrices) {
  if (link) *link = nullptr;
  if (!data) return 0;
  *data = nullptr;
  ColData* d = scolCreateCollisionData(image, kind, withMatrices);
  if (!d) return 0;
  if (link) {
    // The node needs the data pointer, so the data is made first and freed again if linking fails.
    // The kind is also the link kind: kind 10 needs a table of at least 11 kinds.
    ColLinkData* l = colLinkCreateData(static_cast<u32>(kind), static_cast<u32>(level), d);
    if (!l) {
      void* p = d;
      FreeHeap(&p);
      return 0;
    }
    *link = l;
  }
  *data = d;
  return 1;
}

namespace {

// Makes no matrices, and sets the owner only when a link was asked for, as it is stored in the
// node.
int CreateOwned(ColLinkData** link, ColData** data, void* owner, void* image, int kind, int level) {
  if (!image) return 0;
  if (!scolCreate(link, data, image, kind, level, 0)) return 0;
  if (link && *link) {
    (*link)->ownerType = COL_OWNER_CHARACTER;
    (*link)->owner = owner;
  }
  return 1;
}

}  // namespace

// Differs from scolCreateCollisionAny only in the link level: 1 here, 0 there.
int scolCreateCollisionPlayer(ColLinkData** link, ColData** data, void* owner, void* image, int kind) {
  return CreateOwned(link, data, owner, image, kind, 1);
}

int scolCreateCollisionAny(ColLinkData** link, ColData** data, void* owner, void* image, int kind) {
  return CreateOwned(link, data, owner, image, kind, 0);
}

// The node is released first, which clears its data pointer before the data is freed. The data
// goes at once, the node's memory only after two flushes. The result is that of the release, so it
// is 0 when there was no link.
int scolDelete(ColLinkData** link, ColData** data) {
  int r = 0;
  if (link && *link) {
    r = colLinkEntryReleaseData(*link);
    *link = nullptr;
  }
  if (data && *data) {
    void* p = *data;
    FreeHeap(&p);
    *data = nullptr;
  }
  return r;
}
