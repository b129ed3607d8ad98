// The functions every enemy class shares: vector and angle helpers, wrappers of the collision,
// sound and effect services (`ux`), copies, distances and matrix builders of the wall-clinging and
// turret enemies (`ep`), circle positions, the enemy-voice end test and an attack that leaves one
// character out (`ob`), the wall-clinging id test and a line-plane intersection. None keeps state
// or allocates.
#pragma once
#include "game/objects/object_sound.h"
#include "kaldo/kd_math.h"

class CObjectBase;
class CTargetBase;
class VdObject3D;
struct ColLinkData;
struct SCollisionData;
struct SPowerData;

// Enemy object ids that may stick to walls, ended by 0xFFFFFFFF.
extern const u32 wall_char_id_tbl[];
// The default record of the sound wrappers: SE 0, base volume 127, nothing playing.
extern const SSoundData def_data;

// ---- vectors and angles ----
void uxRotateVectorByAngleY(KdVector* out, const KdVector* in, int angle);
// `in` turned by the yaw of the direction from `second` toward `first`; a copy without both points.
void uxRotateVectorByVectorY(KdVector* out, const KdVector* in, const KdPoint* first, const KdPoint* second);
void uxRotateFloatZByAngleY(KdVector* out, f32 z, int angle);
// Scaled to the length; a zero vector stays zero.
void uxSetVectorLength(KdVector* v, f32 length);
void uxSetVectorLength(KdPoint* p, f32 length);
void uxInvertVector(KdVector* v);
// velocity += acceleration, then its length held to the limit; a negative limit means no bound.
void uxAccelerateToLimit(KdVector* velocity, KdVector* acceleration, f32 limit);
// m = source (when given), then turned about Y, X and Z in place.
void uxMatrixRotateZXY(f32 m[16], const KdRotation* r, const f32 source[16]);
void uxMatrixApplyPointZXY(KdPoint* out, const KdRotation* r, const KdPoint* in);
f32 uxLimitMaxAbsFloat(f32 v, f32 limit);
int uxLimitMaxAbsAngle(int v, int limit);
void uxLimitMaxRotation(KdRotation* r, const KdRotation* bound);
void uxLimitMinRotation(KdRotation* r, const KdRotation* bound);
// r += add, each angle then wrapped once into -32768..32768.
void uxRotateLoop(KdRotation* r, const KdRotation* add);
// angle + speed, or the target when the step reaches or passes it (no wrap-around).
int uxAngleStopIfPass(int angle, int speed, int target);
// Each axis stepped toward its target; an axis that arrives has its speed cleared.
void uxRotateStopIfPass(KdRotation* r, KdRotation* speed, const KdRotation* target);
// Wrapped into -32767..32768.
int uxRoundAngle(int a);
void uxRoundRotation(KdRotation* r);
int uxIsEqualRotation(const KdRotation* a, const KdRotation* b);
int uxIsZeroRotation(const KdRotation* r);
// 1 strictly between -2^-23 and 2^-23.
int uxIsNearlyZero(f32 v);
// 0 without a point or a stage player.
f32 uxCalcDistanceToPlayer(const KdPoint* p);

// ---- service wrappers ----
void uxStopEffectByHandlePointer(unsigned int* handle, unsigned short group);
// Against the player, then against everything else that can be hit: the sum of the hits.
int uxCheckHitAll(SCollisionData* cd, ColLinkData* link);
int uxRequestCheckHitToAll(KdPoint* position, KdRotation* rotation, SPowerData* power, ColLinkData* link,
                           KdPoint* hitPosition, CObjectBase* owner, VdObject3D* object);
// The segment from `start` along `direction` on the shared temporary line.
int uxCheckHitAllLine(SCollisionData* cd, KdPoint* start, KdVector* direction);
void uxGetSSoundDataDefault(SSoundData* sd, int se);
void uxSoundRequestTargetData(SSoundData* sd, int se, CTargetBase* target, int loop);
void uxSoundRequestTarget(int se, CTargetBase* target);
void uxSoundRequestDataLen(SSoundData* sd, int se, f32 distance, int loop);
void uxSoundRequestLen(int se, f32 distance);

// ---- copies, distances and matrices ----
void epCopyVector(KdVector* dst, KdVector* src);
void epCopyVector(KdPoint* dst, KdPoint* src);
void epCopyVector(KdPoint* dst, KdVector* src);
f32 GetDistance(KdPoint* a, KdPoint* b);
f32 epGetDistance(KdPoint* a, KdPoint* b);
f32 epGetDistance(KdVector* a, KdVector* b);
// In place: turned about Z, then X, then Y.
void epRotMatrixZXY(f32 m[16], KdRotation* r);
void epRotMatrixForWall(f32 m[16], KdRotation* r);
void epMatrixApplyVectorZXY(KdVector* out, KdRotation* r, KdVector* in);
void epMatrixApplyVectorForWall(KdVector* out, KdRotation* r, KdVector* in);
// (in.x, in.y, in.z, 1) times m; out.w = 1.
void epApplyMatrix(KdVector* out, f32* m, KdVector* in);
void epRotTransMatrix(f32 m[16], KdPoint* p, KdRotation* r);
void epRotTransMatrixZXY(f32 m[16], KdPoint* p, KdRotation* r);
// The id when it may cling to walls, else 0.
unsigned int CheckWallFitEnemyId(unsigned int id);
// The point where the unbounded line meets the plane: 1, or 0 (out untouched) when parallel.
int IntersectLinePlane(KdVector* linePoint, KdVector* lineDirection, KdVector* planePoint, KdVector* planeNormal,
                       KdVector* out);

// ---- circles, voice end and the attack with an exception ----
void obGetRoundPos(KdVector* out, KdVector* centre, KdRotation* r, f32 radius);
void obGetRoundPosY(KdVector* out, KdVector* centre, int yaw, f32 radius);
// 1 when the enemy-voice track (2) has stopped, ended or failed.
int obAdxEndCheckEnemy();
// The same test under the name the bosses' states use.
inline int CheckAdxEndEnemy() { return obAdxEndCheckEnemy(); }
// The attack against the hit shapes of level 0 with one character left out of both the damage and
// the hit callbacks; answers the number of shapes met.
int obScolAttack(ColLinkData* link, SCollisionData* cd, CObjectBase* excluded);
