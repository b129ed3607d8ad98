// The stage collision API: the collision world's lifetime, placement of links by their owners,
// the contact records that moves and probes fill, and the line and vertical probes of the map.
#pragma once
#include "game/collision/col_data.h"
#include "game/collision/col_link.h"

class VdObject3D;
class CObjectBase;

// One contact.
struct SColGround {
  KdPoint point;           // w = 1
  KdVector normal;         // w = 0
  u32 found;               // 1 when the record holds a contact
  u32 attribute;           // the triangle's attribute word
  ColLinkData* link;       // the link node met
  const f32* matrix;       // current matrix of the mesh object or body record met, or 0
  const f32* prevMatrix;   // the matching previous matrix

  void Init();
  SColGround& operator=(const SColGround&) = default;
};

// What a move met, in this order.
struct SColGroundState {
  enum { FLOOR, CEILING, FRONT, BACK, SIDE_A, SIDE_B, NUM };
  SColGround ground[NUM];
  void Init();
};

// Movement parameters filled by the moving object.
struct SColMvParam {
  KdVector direction;  // facing in world space
  f32 radius;          // horizontal radius
  f32 height;          // height above the feet
  ColLinkData* body;   // body collision (kind 7)
  CObjectBase* owner;
};

// The default contact: point (0, 0, 0, 1), everything else 0.
extern const SColGround _defState;

void scolInitGroundState(SColGroundState* state);

void scolInitSystem();
void scolSystemMain();
void scolEndSystem();

int scolSetColPosition(ColLinkData* link, VdObject3D* object, const KdPoint* position, const KdRotation* rotation,
                       int force);
int scolSetGrdPosition(ColLinkData* link, VdObject3D* object, const KdPoint* position, const KdRotation* rotation,
                       int force);
int scolInitColPosition(ColLinkData* link, VdObject3D* object, const KdPoint* position, const KdRotation* rotation);
int scolSetColPosition2(ColLinkData* link, VdObject3D* object, const f32 matrix[16]);
// The result of the last move.
SColGroundState* scolGetMoveState();
// Floor sight, then object sight of the areas for a point (the camera's): 1 when the floor sight
// found a floor and marked elements in sight.
int scolSetUnderSight(const KdPoint* point);

// The contact of the last mesh test, met on `link`.
void _scolFillGround(SColGround* ground, ColLinkData* link);

// Callbacks of a stage object (link owner type 1) whose body or floor a mover touches: an answer
// of 0 to the body touch cancels the push. By default they are the owner's `CStageObject`
// `CallBodyTouch` and `CallUnderTouch`; a caller may install others (a null table restores the
// defaults, a null entry answers 1 and does nothing).
struct SColStageObjectCalls {
  int (*bodyTouch)(void* object, SColMvParam* param);
  int (*underTouch)(void* object, SColMvParam* param);
};
void scolSetStageObjectCalls(const SColStageObjectCalls* calls);

// Movement against the map (the mover's feet at `from`).
SColGroundState* scolMoveObject(KdVector* moveOut, const KdVector* move, const KdPoint* from, SColMvParam* param);
SColGroundState* scolMoveFloor(KdPoint* out, const KdVector* move, const KdPoint* from, SColMvParam* param);
int scolMove(KdPoint* out, const KdVector* move, const KdPoint* from);
SColGroundState* scolMoveWall(KdPoint* out, const KdVector* move, const KdPoint* from, SColMvParam* param);
// Carries a point and a direction with the moving ground; 0 (inputs copied) when not carried.
int scolAdjust(KdVector* vectorOut, KdPoint* pointOut, const KdVector* vector, const KdPoint* point,
               SColGround* ground);

// Line probes on the shared temporary line.
ColLinkData* scolCheckFirstFloor(const KdPoint* start, ColLinkData* line, SColGround* ground, int* kind);
ColLinkData* scolCheckFirstWall(const KdPoint* start, ColLinkData* line, SColGround* ground, int* kind);
ColLinkData* scolCheckFirstFloorWall(const KdPoint* start, ColLinkData* line, SColGround* ground, int* kind);
ColLinkData* scolCheckFirstEffectGround(ColLinkData* line, SColGround* ground);
int scolGetPlane(KdPoint* pointOut, KdVector* normalOut, const KdVector* vector, const KdPoint* point);
int scolGetFloorWall(SColGround* ground, const KdVector* vector, const KdPoint* point);
int scolGetWall(SColGround* ground, const KdVector* vector, const KdPoint* point);

// Vertical probes: the nearest surface below the point.
ColLinkData* scolCheckUnder(const KdPoint* point, SColGround* ground, int* kind);
ColLinkData* scolCheckUnderFloor(const KdPoint* point, SColGround* ground);
ColLinkData* scolCheckUnderArea(const KdPoint* point, SColGround* ground);
int scolGetUnder(KdPoint* pointOut, const KdPoint* point, KdVector* normalOut);
int scolGetUnder2(KdPoint* pointOut, const KdPoint* point, KdVector* normalOut, SColGround* ground);

// Camera adjustment: keeps a camera looking at a target out of the map and out of bodies.
struct SColCameraParam {
  f32 nearDistance;  // horizontal distance from the target below which the camera is raised
  f32 lift;          // extra height reached at zero horizontal distance
  f32 baseHeight;    // height the raise starts from
  u32 pulled;        // non-zero: side probes pull the camera in instead of sliding it
};
// Raises v.y (never lowers it) to base + lift x (near - h) / near while the horizontal length h
// is below near; answers h.
f32 _scolJackupVector(KdVector* v, f32 nearDistance, f32 lift, f32 base);
// cameraOut = target + the offset adjusted against the map and bodies; 1 when anything moved it.
int scolAdjustCamera(KdPoint* cameraOut, const KdVector* offset, const KdPoint* target, const SColCameraParam* param);
// The movement candidate list and its nearest-hit line probe, shared with the camera adjustment.
ColStackList* _scolGetGrdStack();
// p moved along the contact's normal onto its plane (w 1).
KdPoint _scolOntoPlane(const KdPoint* p, const SColGround* ground);
ColLinkData* _scolCheckNearL_Stack(SColGround* ground, const KdPoint* start, const KdVector* v);
