// The stage collision API: the collision world's lifetime, placement of links by their owners,
// the contact records that moves and probes fill, the line and vertical probes of the map, and the
// attack, approach and ground-effect walks with the search state they keep across callbacks.
#pragma once
#include <type_traits>

#include "game/collision/col_check.h"
#include "game/collision/col_data.h"
#include "game/collision/col_link.h"

class VdObject3D;
class CObjectBase;
struct SCollisionData;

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

// The collision module's whole search state: the link search and what the pair and mesh tests
// keep for their continues. Any search or probe replaces it.
struct SColSearchState {
  ColLinkSearchState link;
  ColCheckState check;
};
void scolSaveSearchState(SColSearchState* state);
void scolRestoreSearchState(const SColSearchState* state);

// One resumable search of the link lists: with a shape, the links of one kind and level meeting
// it; without, the links of one kind, over all levels, containing the point.
struct SColSearch {
  u32 kind;
  u32 level;
  ColLinkData* shape;
  const KdPoint* point;
};

// The walk of every attack and approach check: visits the hits of the search in list order, each
// between the search and its continue. The search state is saved before each visit and restored
// after it, so a visit (and the callbacks it runs) may make searches and probes of its own. A visit
// answering 0 stops the walk. Answers the number of hits visited, the stopping one included.
int scolWalkSearch(const SColSearch& search, int (*visit)(void* context, ColLinkData* hit), void* context);
template <class Visit>
int scolWalkSearch(const SColSearch& search, Visit&& visit) {
  using V = std::remove_reference_t<Visit>;
  return scolWalkSearch(search, [](void* c, ColLinkData* hit) { return static_cast<int>((*static_cast<V*>(c))(hit)); },
                        const_cast<void*>(static_cast<const void*>(&visit)));
}

// The callbacks of a hit by the owner types of the links (none without an owner): the victim's
// damage callback of the hit link, answering whether one ran; the attacker's hit callback of the
// attack link, answering its answer, or -1 when none ran.
int scolCallVictim(ColLinkData* hit, SCollisionData* data);
int scolCallAttacker(ColLinkData* attack, SCollisionData* data);

// Attacks: against the hit shapes of level 0, every hit (answers how many, the hit at which the
// attacker's answer 0 stopped included); against the player's (level 1), the first hit only
// (answers 1 on a hit). A null link answers 0.
int scolAttack(ColLinkData* attack, SCollisionData* data);
int scolZapPlayer(ColLinkData* attack, SCollisionData* data);
// An attack against level 0 that spares characters whose object id is id1 or id2 (id2 0 is taken
// as id1): mode 0 reaches stage objects and characters, 1 characters only, 2 stage objects only.
int scolAttackNonDamageMe(ColLinkData* attack, SCollisionData* data, unsigned id1, unsigned id2, s8 mode);
// The approach areas (kind 10, every level) containing the record's hit position, each of a stage
// object told by `CallApproach`, plus 1 when an effect ground lies under it for the stage player.
int scolCheckApproach(SCollisionData* data);
// The first effect ground along the line: 1 on a hit (into the ground when given), else 0. With a
// character, death by water (effect type 2) or fall (type 1) is dealt at the line's end.
int scolCheckEffect(const KdPoint* point, const KdVector* vector, SColGround* ground, CObjectBase* character);
