// Intersection tests of the collision world: point, line and plane constructions, the triangle
// test, the pair test between two ColData chains, line tests against capsules, boxes and stage
// meshes, candidate triangles gathered by a sphere, and the vertical point test over meshes.
#pragma once
#include "game/collision/col_data.h"

struct ColLinkData;

// The last mesh triangle hit, overwritten by every mesh test.
struct ColIntersection {
  f32 hit[3];
  KdCollisionLine line;
  KdPoint end;
  f32 plane[3];
  f32 normal[3];
  KdPoint vertex[3];
  u32 attribute;
  ColDataObject* object;
};

struct ColStackEntry {
  ColLinkData* link;
  ColDataObject* object;
  ColDataModel* model;
  ColDataStripHead* head;
  ColDataStrip* strip;  // entry k of triangle k
};

// Candidate triangles for movement and camera tests.
struct ColStackList {
  u16 capacity;
  u16 count;
  u32 check;
  ColLinkData* current;
  ColStackEntry* entries;

  void ClrEntry() { count = 0; }
  void StartCheck() { check = 0; }
  // Appends while there is room; a full list drops the candidate.
  void Entry(ColDataObject* object, ColDataModel* model, ColDataStripHead* head, ColDataStrip* strip) {
    if (count < capacity) entries[count++] = {current, object, model, head, strip};
  }
};

void collisionCalcIntersectionP_L(KdPoint* out, const KdPoint* p, const KdCollisionLine* l);
void collisionCalcIntersectionP_PL(KdPoint* out, const KdPoint* p, const KdPoint* q, const KdVector* n);
void collisionCalcIntersectionL_PL(KdPoint* out, const KdCollisionLine* l, const KdPoint* q, const KdVector* n);
int collisionFrontP_PL(const KdPoint* p, const KdPoint* q, const KdVector* n);
// The plane as a point followed by a normal.
int collisionFrontP2PL(const KdPoint* p, const KdPoint* plane);
int collisionRelayPointP_L(const KdPoint* x, const KdPoint* a, const KdPoint* b);
int _collisionInsideP_TR(const KdPoint* p, const KdVector* n, const KdPoint* a, const KdPoint* b, const KdPoint* c);

// Where a mesh walk stopped: the object count of the hit, and inside it the strip and triangle
// (plain tests) or the cell pair (cell tests).
struct ColMeshPause {
  ColDataObject* root = nullptr;
  int object = 0;
  u32 strip = 0;
  u32 tri = 0;
};

// What the tests leave for their continues: the records of the last pair hit, the pauses of the
// line and point mesh walks, and the last mesh triangle hit.
struct ColCheckState {
  ColData* hit0;
  ColData* hit1;
  ColMeshPause linePause;
  ColMeshPause pointPause;
  ColIntersection intersection;
};
ColCheckState collisionGetCheckState();
void collisionSetCheckState(const ColCheckState& state);

int collisionCheck(ColData* a, ColData* b);
int collisionCheckContinue();
ColData* collisionGetHitCentralData();
ColData* collisionGetHitFollower();
ColIntersection* collisionGetCheckIntersectionStatus();
int collisionCheckPoint(const KdPoint* p, ColData* data);

int collisionStackS_O(ColStackList* list, const KdCollisionSphere* sphere, ColData* mesh);
int collisionCheckL_Stack(const KdCollisionLine* line, ColStackList* list);
int collisionCheckP_O(const KdPoint* p, ColData* mesh);
int collisionCheckContinueP_O(const KdPoint* p);
