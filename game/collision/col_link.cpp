// Collision link lists: kinds of level lists of link nodes, levels kept in ascending order and
// looked up from the nearer end, deferred release through two flushes, and the resumable
// searches of shapes, points in boxes and points over meshes.
#include "game/collision/col_link.h"

#include "game/collision/col_check.h"
#include "game/collision/col_mesh.h"
#include "game/game_system.h"
#include "game/heap_cntl.h"

namespace {

// Keeps collision nodes in three tiers: a table of kinds, a sorted list of levels under a kind,
// and a list of nodes under a level. colLinkCreateKind must have built the table before
// colLinkCreateData can add nodes; it makes a missing level on demand, and releasing a level's
// last node removes the level again. The first and continue calls wrap a test in a Search and run
// it through the same scan functions, which leave their place in one shared cursor. A second
// search therefore overwrites the first, unless the cursor is read out and put back around it.
ColLinkKind* _ColLinkKind = nullptr;
u32 _ColLinkKindNum = 0;
// Counts the nodes linked under a kind: it drops when a node is released, not when its memory is
// freed.
s32 _ColLinkCount = 0;

// Search state: where the last hit was, with the nodes and levels left counting the hit ones.
ColLinkLevel* _ColSearchLevel = nullptr;
ColLinkData* _ColSearchNode = nullptr;
// The hit itself is included: a hit on the third of 5 nodes leaves 3 here, and the continue looks
// at the other 2.
s32 _ColSearchNodesLeft = 0;
s32 _ColSearchLevelsLeft = 0;

// Released nodes: since the last flush, and before it.
ColLinkLevel _ColLinkEntryList;
ColLinkLevel _ColLinkDeleteList;

ColLinkData _ColLinkTmpData;
bool _ColLinkTmpReady = false;

template <class T>
T* Alloc(u32 size = sizeof(T)) {
  void* p = nullptr;
  if (GetHeap(&p, size, 0) != HEAP_RESULT_DONE) return nullptr;
  return static_cast<T*>(p);
}

template <class T>
void Free(T* p) {
  void* v = p;
  FreeHeap(&v);
}

// Leaves prev and next to Append and Unlink. The flags are zeroed, so a flag that must survive has
// to be set afterwards.
void InitNode(ColLinkData* n, u32 kind, u32 level) {
  n->kind = kind;
  n->level = level;
  n->position.Set(0.0f, 0.0f, 0.0f, 1.0f);
  n->scale.Init();
  n->rotation.Set(0, 0, 0);
  n->flags = 0;
  n->ownerType = COL_OWNER_NONE;
  n->ownerWord = 0;
  n->shortcut = nullptr;
  n->data = nullptr;
  n->owner = nullptr;
}

void Append(ColLinkLevel* list, ColLinkData* n) {
  n->prev = list->last;
  n->next = nullptr;
  if (list->last) list->last->next = n;
  else list->first = n;
  list->last = n;
  ++list->count;
}

// The node must be on this very list, because the head, tail and count adjusted are those of the
// list passed in.
void Unlink(ColLinkLevel* list, ColLinkData* n) {
  if (n->prev) n->prev->next = n->next;
  else list->first = n->next;
  if (n->next) n->next->prev = n->prev;
  else list->last = n->prev;
  n->prev = n->next = nullptr;
  --list->count;
}

void UnlinkLevel(ColLinkKind* k, ColLinkLevel* lv) {
  if (lv->prev) lv->prev->next = lv->next;
  else k->first = lv->next;
  if (lv->next) lv->next->prev = lv->prev;
  else k->last = lv->prev;
  --k->count;
}

// The level `level` of a kind, inserted between its neighbours when missing; null when the heap
// is exhausted.
ColLinkLevel* InsertLevel(ColLinkKind* k, u32 level) {
  ColLinkLevel* before = nullptr;  // the level the new one follows
  // The walk starts from the end whose level number is nearer. With levels 2, 5 and 9, level 7
  // exceeds 9 / 2 = 4 and is sought from the back, giving 5 as its predecessor; level 3 is sought
  // from the front and goes in after 2. The caller has already found the level missing.
  if (k->last && level > k->last->level / 2) {
    for (before = k->last; before && before->level > level; before = before->prev) {}
  } else {
    ColLinkLevel* after = k->first;
    while (after && after->level < level) after = after->next;
    before = after ? after->prev : k->last;
  }
  if (before && before->level == level) return nullptr;
  auto* lv = Alloc<ColLinkLevel>();
  if (!lv) return nullptr;
  *lv = {k->kind, level, before, nullptr, nullptr, nullptr, 0, 0};
  // Reads the predecessor's old next before it is overwritten below; without a predecessor the new
  // level becomes the head.
  lv->next = before ? before->next : k->first;
  if (lv->next) lv->next->prev = lv;
  else k->last = lv;
  if (before) before->next = lv;
  else k->first = lv;
  ++k->count;
  return lv;
}

void FreeList(ColLinkLevel* list) {
  for (ColLinkData* n = list->first; n;) {
    ColLinkData* next = n->next;
    Free(n);
    n = next;
  }
  list->first = list->last = nullptr;
  list->count = 0;
}

// ---- searches ------------------------------------------------------------------------------

// One kind of search: the test of one node, and the continue inside the last hit (may be null).
struct Search {
  // Passed over by address, so a query that is itself linked cannot hit itself; null skips none.
  ColLinkData* skip;
  int (*test)(const void* arg, ColLinkData* node);
  int (*inside)(const void* arg);
  const void* arg;
};

ColData* Target(ColLinkData* n) { return n->shortcut ? n->shortcut : n->data; }

// Tests up to `left` nodes and moves the cursor only on a hit. Nodes passed over still use up the
// count, which keeps it in step with the list.
ColLinkData* ScanFrom(ColLinkLevel* lv, ColLinkData* from, s32 left, const Search& s) {
  for (ColLinkData* n = from; n && left > 0; n = n->next, --left) {
    if (n == s.skip || (n->flags & COL_LINK_DISABLE) || !n->data) continue;
    if (s.test(s.arg, n)) {
      _ColSearchLevel = lv;
      _ColSearchNode = n;
      _ColSearchNodesLeft = left;
      return n;
    }
  }
  return nullptr;
}

ColLinkData* ScanLevels(ColLinkLevel* lv, s32 left, const Search& s) {
  for (; lv && left > 0; lv = lv->next, --left) {
    // Stored before the scan and counting this level: with 3 levels and a hit in the second it
    // holds 2, so KindContinue goes on with 1.
    _ColSearchLevelsLeft = left;
    if (ColLinkData* n = ScanFrom(lv, lv->first, lv->count, s)) return n;
  }
  _ColSearchNode = nullptr;
  return nullptr;
}

ColLinkData* LevelFirst(u32 kind, u32 level, const Search& s) {
  // Cleared before the lookup, so that after an unknown kind or level a continue does not resume
  // an older search.
  _ColSearchNode = nullptr;
  ColLinkLevel* lv = colLinkSearchLevel(colLinkSearchKind(kind), level);
  return lv ? ScanLevels(lv, 1, s) : nullptr;
}

ColLinkData* KindFirst(u32 kind, const Search& s) {
  _ColSearchNode = nullptr;
  ColLinkKind* k = colLinkSearchKind(kind);
  return k ? ScanLevels(k->first, k->count, s) : nullptr;
}

// The continue inside the last hit's level; a node released since then ends the search.
ColLinkData* LevelContinue(const Search& s) {
  ColLinkData* last = _ColSearchNode;
  // Release moves a node onto the entry list, so its next no longer leads through the level. The
  // flag is read from the node itself, so a continue must come before the second flush frees it.
  if (!last || (last->flags & COL_LINK_RELEASED)) {
    _ColSearchNode = nullptr;
    return nullptr;
  }
  if (s.inside && s.inside(s.arg)) return last;
  // On a miss the cursor stays on the last hit, because KindContinue needs its level to move on to
  // the next one.
  if (ColLinkData* n = ScanFrom(_ColSearchLevel, last->next, _ColSearchNodesLeft - 1, s)) return n;
  return nullptr;
}

ColLinkData* KindContinue(const Search& s) {
  ColLinkData* last = _ColSearchNode;
  if (ColLinkData* n = LevelContinue(s)) return n;
  if (!last || !_ColSearchNode) return nullptr;
  return ScanLevels(_ColSearchLevel->next, _ColSearchLevelsLeft - 1, s);
}

int ShapeTest(const void* arg, ColLinkData* n) {
  return collisionCheck(static_cast<const ColLinkData*>(arg)->data, Target(n));
}
// What collisionCheckContinue resumes is not part of the cursor, so colLinkGetSearchState does not
// carry it.
int ShapeInside(const void*) { return collisionCheckContinue(); }
int PointTest(const void* arg, ColLinkData* n) { return collisionCheckPoint(static_cast<const KdPoint*>(arg), n->data); }
int MeshPointTest(const void* arg, ColLinkData* n) { return collisionCheckP_O(static_cast<const KdPoint*>(arg), Target(n)); }
int MeshPointInside(const void* arg) { return collisionCheckContinueP_O(static_cast<const KdPoint*>(arg)); }

Search Shape(ColLinkData* query) { return {query, ShapeTest, ShapeInside, query}; }
Search Point(const KdPoint* p) { return {nullptr, PointTest, nullptr, p}; }
Search MeshPoint(const KdPoint* p) { return {nullptr, MeshPointTest, MeshPointInside, p}; }

}  // namespace

void colLinkInit() {
  _ColLinkKind = nullptr;
  _ColLinkKindNum = 0;
  _ColLinkCount = 0;
}

ColLinkKind* colLinkCreateKind(int n) {
  // One table at a time: a second call returns null until the first table is released or deleted.
  if (_ColLinkKind || n <= 0) return nullptr;
  auto* kinds = Alloc<ColLinkKind>(sizeof(ColLinkKind) * static_cast<u32>(n));
  if (!kinds) return nullptr;
  for (int i = 0; i < n; ++i) kinds[i] = {static_cast<u32>(i), nullptr, nullptr, 0};
  _ColLinkKind = kinds;
  _ColLinkKindNum = static_cast<u32>(n);
  return kinds;
}

ColLinkKind* colLinkSearchKind(u32 kind) { return kind < _ColLinkKindNum ? &_ColLinkKind[kind] : nullptr; }

ColLinkLevel* colLinkSearchLevel(ColLinkKind* k, u32 level) {
  if (!k || !k->last) return nullptr;
  if (level > k->last->level / 2) {
    for (ColLinkLevel* lv = k->last; lv && lv->level >= level; lv = lv->prev) {
      if (lv->level == level) return lv;
    }
  } else {
    for (ColLinkLevel* lv = k->first; lv && lv->level <= level; lv = lv->next) {
      if (lv->level == level) return lv;
    }
  }
  return nullptr;
}

ColLinkData* colLinkCreateData(u32 kind, u32 level, ColData* data) {
  ColLinkKind* k = colLinkSearchKind(kind);
  if (!k || !data) return nullptr;
  ColLinkLevel* lv = colLinkSearchLevel(k, level);
  // Remembered so that a level made just for this node is removed if the node cannot be allocated;
  // left empty, it would make colLinkCheckExistenceKindData report the kind as in use.
  const bool created = lv == nullptr;
  if (created && !(lv = InsertLevel(k, level))) return nullptr;
  auto* n = Alloc<ColLinkData>();
  if (!n) {
    if (created) {
      UnlinkLevel(k, lv);
      Free(lv);
    }
    return nullptr;
  }
  InitNode(n, lv->kind, lv->level);
  Append(lv, n);
  ++_ColLinkCount;
  n->data = data;
  n->shortcut = colDataGetShortcut(data);
  return n;
}

int colLinkEntryReleaseData(ColLinkData* link) {
  if (!link || (link->flags & COL_LINK_RELEASED)) return 0;
  ColLinkKind* k = colLinkSearchKind(link->kind);
  ColLinkLevel* lv = colLinkSearchLevel(k, link->level);
  if (!lv) return 0;
  // Finds the node in its level before any link changes; one that is not there is refused with 0.
  ColLinkData* n = lv->first;
  for (s32 i = 0; n && i < lv->count && n != link; ++i) n = n->next;
  if (n != link) return 0;
  Unlink(lv, link);
  --_ColLinkCount;
  if (lv->count == 0) {
    UnlinkLevel(k, lv);
    Free(lv);
  }
  // Wipes data and owner without freeing them, so code still holding the pointer finds an empty
  // node.
  InitNode(link, _ColLinkEntryList.kind, _ColLinkEntryList.level);
  Append(&_ColLinkEntryList, link);
  // Must follow InitNode, which zeroes the flags. It blocks a second release and ends a search
  // resting on this node.
  link->flags |= COL_LINK_RELEASED;
  return 1;
}

void colLinkFlushDeleteBuffer() {
  FreeList(&_ColLinkDeleteList);
  // A node released between flushes 1 and 2 moves here at 2 and is freed at 3. The entry list must
  // be emptied next, or both lists would own the same nodes.
  _ColLinkDeleteList = _ColLinkEntryList;
  _ColLinkEntryList.first = _ColLinkEntryList.last = nullptr;
  _ColLinkEntryList.count = 0;
}

// Frees linked nodes at once instead of passing them through the entry list, so pointers to them
// are dead on return. The collision data they refer to is not freed.
void colLinkDeleteKindAll() {
  for (u32 i = 0; i < _ColLinkKindNum; ++i) {
    ColLinkKind& k = _ColLinkKind[i];
    for (ColLinkLevel* lv = k.last; lv;) {
      ColLinkLevel* prev = lv->prev;
      for (ColLinkData* n = lv->last; n;) {
        ColLinkData* p = n->prev;
        Free(n);
        --_ColLinkCount;
        n = p;
      }
      Free(lv);
      lv = prev;
    }
    k.first = k.last = nullptr;
    k.count = 0;
  }
  colLinkFlushDeleteBuffer();
  colLinkFlushDeleteBuffer();
  Free(_ColLinkKind);
  _ColLinkKind = nullptr;
  _ColLinkKindNum = 0;
  _ColSearchNode = nullptr;
  _ColSearchLevel = nullptr;
}

// Refuses while nodes are linked; nodes waiting on the two release lists do not hold it back and
// are freed by the two flushes.
int colLinkReleaseKind() {
  if (!_ColLinkKind || _ColLinkCount != 0) return 0;
  for (u32 i = 0; i < _ColLinkKindNum; ++i) {
    if (_ColLinkKind[i].first) return 0;
  }
  Free(_ColLinkKind);
  colLinkFlushDeleteBuffer();
  colLinkFlushDeleteBuffer();
  colLinkInit();
  _ColSearchNode = nullptr;
  _ColSearchLevel = nullptr;
  return 1;
}

int colLinkCheckExistenceKindData(u32 kind) {
  ColLinkKind* k = colLinkSearchKind(kind);
  return k && k->count > 0 ? 1 : 0;
}

s32 colLinkGetLinkCount() { return _ColLinkCount; }

// Hands out one shared node that is set up once: a later call sees what the previous user left in
// it, and colLinkGetTmpSphere replaces the data set by colLinkGetTmpLine.
ColLinkData* colLinkGetTmpData() {
  if (!_ColLinkTmpReady) {
    InitNode(&_ColLinkTmpData, 0, 0);
    _ColLinkTmpData.prev = _ColLinkTmpData.next = nullptr;
    _ColLinkTmpReady = true;
  }
  return &_ColLinkTmpData;
}

ColLinkData* colLinkGetTmpLine() {
  ColLinkData* n = colLinkGetTmpData();
  n->data = colDataGetTmpLine();
  return n;
}

ColLinkData* colLinkGetTmpSphere() {
  ColLinkData* n = colLinkGetTmpData();
  n->data = colDataGetTmpSphere();
  return n;
}

ColLinkSearchState colLinkGetSearchState() {
  return {_ColSearchLevel, _ColSearchNode, _ColSearchNodesLeft, _ColSearchLevelsLeft};
}

// The saved node and level must still exist when put back, since the next continue reads them.
void colLinkSetSearchState(const ColLinkSearchState& state) {
  _ColSearchLevel = state.level;
  _ColSearchNode = state.node;
  _ColSearchNodesLeft = state.nodesLeft;
  _ColSearchLevelsLeft = state.levelsLeft;
}

ColLinkData* colLinkCheckKindLevel(u32 kind, u32 level, ColLinkData* query) {
  if (!query || !query->data) return nullptr;
  return LevelFirst(kind, level, Shape(query));
}
// Kind and level are ignored, as the cursor already names the place to go on from.
ColLinkData* colLinkCheckKindLevelContinue(u32, u32, ColLinkData* query) {
  if (!query || !query->data) return nullptr;
  return LevelContinue(Shape(query));
}
ColLinkData* colLinkCheckKind(u32 kind, ColLinkData* query) {
  if (!query || !query->data) return nullptr;
  return KindFirst(kind, Shape(query));
}
ColLinkData* colLinkCheckKindContinue(u32, ColLinkData* query) {
  if (!query || !query->data) return nullptr;
  return KindContinue(Shape(query));
}
ColLinkData* colLinkCheckPointKind(u32 kind, const KdPoint* point) {
  return point ? KindFirst(kind, Point(point)) : nullptr;
}
ColLinkData* colLinkCheckPointKindContinue(u32, const KdPoint* point) {
  return point ? KindContinue(Point(point)) : nullptr;
}
// The same mesh may be returned several times, because MeshPointInside is asked before the scan
// moves on.
ColLinkData* colLinkCheckKindLevelP_O(u32 kind, u32 level, const KdPoint* point) {
  return point ? LevelFirst(kind, level, MeshPoint(point)) : nullptr;
}
ColLinkData* colLinkCheckKindLevelP_OContinue(u32, u32, const KdPoint* point) {
  return point ? LevelContinue(MeshPoint(point)) : nullptr;
}
ColLinkData* colLinkCheckKindP_O(u32 kind, const KdPoint* point) {
  return point ? KindFirst(kind, MeshPoint(point)) : nullptr;
}
ColLinkData* colLinkCheckKindP_OContinue(u32, const KdPoint* point) {
  return point ? KindContinue(MeshPoint(point)) : nullptr;
}

// Visits the whole level in one call without touching the cursor, and returns the sum of what
// collisionStackS_O reports per node.
int colLinkCheckStackKindLevel(u32 kind, u32 level, const KdCollisionSphere* sphere, ColStackList* list) {
  ColLinkLevel* lv = colLinkSearchLevel(colLinkSearchKind(kind), level);
  if (!lv || !sphere || !list) return 0;
  int found = 0;
  ColLinkData* n = lv->first;
  for (s32 i = 0; n && i < lv->count; ++i, n = n->next) {
    if (n->flags & COL_LINK_DISABLE) continue;
    list->current = n;
    found += collisionStackS_O(list, sphere, Target(n));
  }
  return found;
}
