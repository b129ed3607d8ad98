// The shared enemy functions. Temporaries live on the stack; the service wrappers only forward to
// the collision, sound, effect and streamed-audio services.
#include "game/enemies/enemy_shared.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"

// The last entry ends the search in CheckWallFitEnemyId, so new ids belong in front of it.
const u32 wall_char_id_tbl[] = {1105000, 1106000, 1214000, 0xFFFFFFFFu};
const SSoundData def_data = {0, OBJECT_SOUND_VOLUME, 0, 0, 0};

namespace {

constexpr KdRotation kZeroRotation{0, 0, 0};
constexpr int kTurn = 65536;
constexpr int kHalfTurn = 32768;
constexpr f32 kNearlyZero = 1.1920929e-7f;  // 2^-23
// The streamed-audio track of enemy voices and its statuses that mean "not playing".
constexpr s8 kVoiceTrack = 2;
constexpr int kAdxStatusNone = -1, kAdxStatusEnd = 5, kAdxStatusError = 6;

// Wrapped once: above a half turn loses a turn, below minus a half turn gains one.
int WrapOnce(int a) {
  if (a > kHalfTurn) return a - kTurn;
  if (a < -kHalfTurn) return a + kTurn;
  return a;
}

f32 Length3(f32 x, f32 y, f32 z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

// ---- vectors and angles ----

void uxRotateVectorByAngleY(KdVector* out, const KdVector* in, int angle) {
  if (!out || !in) return;
  const KdRotation r{0, angle, 0};
  MatrixApplyVector(out, &r, in);
}

void uxRotateVectorByVectorY(KdVector* out, const KdVector* in, const KdPoint* first, const KdPoint* second) {
  if (!out || !in) return;
  // Without both points there is no direction to turn to, so the vector is passed on unturned.
  if (!first || !second) {
    *out = *in;
    return;
  }
  KdRotation r;
  VectorToRotation(&r, first, second);
  // Only the yaw of the direction is used; a height difference between the points does not tilt
  // the result.
  uxRotateVectorByAngleY(out, in, r.y);
}

void uxRotateFloatZByAngleY(KdVector* out, f32 z, int angle) {
  if (!out) return;
  const KdVector in{0.0f, 0.0f, z, 0.0f};
  uxRotateVectorByAngleY(out, &in, angle);
}

void uxSetVectorLength(KdVector* v, f32 length) {
  // A zero vector has no direction to keep and is left alone. The negated comparison also turns
  // away a length that is not a number.
  if (!v || !(Length3(v->x, v->y, v->z) > 0.0f)) return;
  v->Unit();
  v->Mul(length);
}

void uxSetVectorLength(KdPoint* p, f32 length) {
  if (!p) return;
  const f32 l = Length3(p->x, p->y, p->z);
  if (!(l > 0.0f)) return;
  p->Div(l);
  p->Mul(length);
}

void uxInvertVector(KdVector* v) {
  if (v) v->Mul(-1.0f);
}

void uxAccelerateToLimit(KdVector* velocity, KdVector* acceleration, f32 limit) {
  if (!velocity || !acceleration) return;
  velocity->Add(acceleration);
  // A negative limit means no limit. Otherwise the whole vector is scaled, which keeps its
  // direction: (3, 0, 4) has length 5, so a limit of 2.5 halves it to (1.5, 0, 2).
  if (limit < 0.0f) return;
  const f32 l = Length3(velocity->x, velocity->y, velocity->z);
  if (l > limit) velocity->Mul(limit / l);
}

void uxMatrixRotateZXY(f32 m[16], const KdRotation* r, const f32 source[16]) {
  if (!m || !r) return;
  // With no source the rotations are added to what m already holds, so the caller must have filled
  // it, as uxMatrixApplyPointZXY does with the unit matrix.
  if (source) KdMatrixCopy(m, source);
  KdMatrixRotateY(m, r->y);
  KdMatrixRotateX(m, r->x);
  KdMatrixRotateZ(m, r->z);
}

void uxMatrixApplyPointZXY(KdPoint* out, const KdRotation* r, const KdPoint* in) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  uxMatrixRotateZXY(m, r, nullptr);
  KdMatrixCalcPoint(out, m, in);
}

// The sign of the limit does not matter: with -2 as with 2, the value is held between -2 and 2.
f32 uxLimitMaxAbsFloat(f32 v, f32 limit) {
  const f32 l = std::fabs(limit);
  if (v > l) return l;
  if (v < -l) return -l;
  return v;
}

int uxLimitMaxAbsAngle(int v, int limit) {
  // The magnitude of the most negative int is taken as the largest one.
  const int l = limit < 0 ? (limit == INT32_MIN ? INT32_MAX : -limit) : limit;
  if (v > l) return l;
  if (v < -l) return -l;
  return v;
}

// Each axis is capped from above on its own; bound holds the largest values allowed.
// uxLimitMinRotation is the counterpart for the smallest ones.
void uxLimitMaxRotation(KdRotation* r, const KdRotation* bound) {
  if (!r || !bound) return;
  r->Set(std::min(r->x, bound->x), std::min(r->y, bound->y), std::min(r->z, bound->z));
}

void uxLimitMinRotation(KdRotation* r, const KdRotation* bound) {
  if (!r || !bound) return;
  r->Set(std::max(r->x, bound->x), std::max(r->y, bound->y), std::max(r->z, bound->z));
}

void uxRotateLoop(KdRotation* r, const KdRotation* add) {
  if (!r || !add) return;
  r->Add(add);
  // One wrap is enough as long as both inputs lie within a half turn: 30000 plus 10000 gives
  // 40000, which becomes -25536.
  r->Set(WrapOnce(r->x), WrapOnce(r->y), WrapOnce(r->z));
}

// Steps by speed but stops on the target if it lies between the start and the end, both included:
// 100 with speed 30 and target 120 gives 120. The range is compared in 64 bits and the plain sum
// is made unsigned, so a large sum cannot overflow a signed int. The wrap at a half turn is not
// considered here.
int uxAngleStopIfPass(int angle, int speed, int target) {
  const s64 next = s64{angle} + speed;
  const s64 lo = std::min<s64>(angle, next), hi = std::max<s64>(angle, next);
  if (target >= lo && target <= hi) return target;
  return static_cast<int>(static_cast<u32>(angle) + static_cast<u32>(speed));
}

// Moves the three axes independently and writes to speed as well as to r. A target across the half
// turn is met after the wrap: 32700 with speed 100 and target -32700 goes to 32800 and wraps to
// -32736, and the next step stops at -32700.
void uxRotateStopIfPass(KdRotation* r, KdRotation* speed, const KdRotation* target) {
  if (!r || !speed || !target) return;
  s32 KdRotation::*const axes[] = {&KdRotation::x, &KdRotation::y, &KdRotation::z};
  for (s32 KdRotation::*axis : axes) {
    r->*axis = uxAngleStopIfPass(r->*axis, speed->*axis, target->*axis);
    // An axis that has arrived stays stopped; the wrap below comes after this comparison.
    if (r->*axis == target->*axis) speed->*axis = 0;
    r->*axis = WrapOnce(r->*axis);
  }
}

// Unlike WrapOnce, this takes off any number of turns by keeping the low 16 bits: 140000 becomes
// 8928. The result runs from -32767 to 32768, so -32768 comes back as 32768.
int uxRoundAngle(int a) {
  const int low = static_cast<int>(static_cast<u32>(a) & 0xFFFFu);
  return low > kHalfTurn ? low - kTurn : low;
}

void uxRoundRotation(KdRotation* r) {
  if (r) r->Set(uxRoundAngle(r->x), uxRoundAngle(r->y), uxRoundAngle(r->z));
}

// A null on either side counts as unequal, even when both are null.
int uxIsEqualRotation(const KdRotation* a, const KdRotation* b) {
  return a && b && a->x == b->x && a->y == b->y && a->z == b->z ? 1 : 0;
}

int uxIsZeroRotation(const KdRotation* r) { return uxIsEqualRotation(r, &kZeroRotation); }

int uxIsNearlyZero(f32 v) { return v > -kNearlyZero && v < kNearlyZero ? 1 : 0; }

// A result of 0 also stands for a missing point or player, so it does not by itself mean contact.
f32 uxCalcDistanceToPlayer(const KdPoint* p) {
  CPlayer* player = GetStagePlayer();
  if (!p || !player) return 0.0f;
  const KdPoint* q = player->GetPosition();
  return Length3(q->x - p->x, q->y - p->y, q->z - p->z);
}

// ---- service wrappers ----

void uxStopEffectByHandlePointer(unsigned int* handle, unsigned short group) {
  // Zero marks an empty handle. It is cleared after the stop, so a repeated call does nothing.
  if (!handle || *handle == 0) return;
  StopEffectByHanle(*handle, group);
  *handle = 0;
}

int uxCheckHitAll(SCollisionData* cd, ColLinkData* link) {
  // The player first, then the rest.
  const int player = scolZapPlayer(link, cd);
  return player + scolAttack(link, cd);
}

int uxRequestCheckHitToAll(KdPoint* position, KdRotation* rotation, SPowerData* power, ColLinkData* link,
                           KdPoint* hitPosition, CObjectBase* owner, VdObject3D* object) {
  if (!link) return 0;
  // The link has to be placed before the search, which works from its position. The record lives
  // on this stack frame and serves this one check only.
  scolSetColPosition(link, object, position, rotation, 1);
  SCollisionData record;
  record.Init(owner, hitPosition, power);
  return uxCheckHitAll(&record, link);
}

int uxCheckHitAllLine(SCollisionData* cd, KdPoint* start, KdVector* direction) {
  if (!start || !direction) return 0;
  ColLinkData* line = colLinkGetTmpLine();
  // The line is a shared temporary, so it is filled directly before its use and its contents
  // should not be relied on after the call.
  colDataSetDirectLinePV(colDataGetTmpLine(), start, direction);
  return uxCheckHitAll(cd, line);
}

void uxGetSSoundDataDefault(SSoundData* sd, int se) {
  if (!sd) return;
  *sd = def_data;
  sd->se = static_cast<s16>(se);
}

// The whole record is reset to the defaults before the request, so values the caller put into sd
// are lost; it serves as storage, not as input.
void uxSoundRequestTargetData(SSoundData* sd, int se, CTargetBase* target, int loop) {
  if (!sd) return;
  uxGetSSoundDataDefault(sd, se);
  SoundRequestTarget(sd, target, loop);
}

void uxSoundRequestTarget(int se, CTargetBase* target) {
  SSoundData sd;
  uxSoundRequestTargetData(&sd, se, target, 0);
}

void uxSoundRequestDataLen(SSoundData* sd, int se, f32 distance, int loop) {
  if (!sd) return;
  uxGetSSoundDataDefault(sd, se);
  SoundRequestEnemy(sd, distance, loop);
}

void uxSoundRequestLen(int se, f32 distance) {
  SSoundData sd;
  uxSoundRequestDataLen(&sd, se, distance, 0);
}

// ---- copies, distances and matrices ----

void epCopyVector(KdVector* dst, KdVector* src) { *dst = *src; }
// The ep functions here use their pointers unchecked, unlike most of the ux ones, so callers must
// pass valid ones.
void epCopyVector(KdPoint* dst, KdPoint* src) { *dst = *src; }
void epCopyVector(KdPoint* dst, KdVector* src) { dst->Set(src->x, src->y, src->z, src->w); }

f32 GetDistance(KdPoint* a, KdPoint* b) { return Length3(a->x - b->x, a->y - b->y, a->z - b->z); }
f32 epGetDistance(KdPoint* a, KdPoint* b) { return GetDistance(a, b); }
f32 epGetDistance(KdVector* a, KdVector* b) { return Length3(a->x - b->x, a->y - b->y, a->z - b->z); }

// The calls go Z, X, Y, the reverse of uxMatrixRotateZXY, so the two give different matrices when
// more than one axis is turned. The rotation is added to the matrix passed in, which must already
// be set.
void epRotMatrixZXY(f32 m[16], KdRotation* r) {
  KdMatrixRotateZ(m, r->z);
  KdMatrixRotateX(m, r->x);
  KdMatrixRotateY(m, r->y);
}

void epRotMatrixForWall(f32 m[16], KdRotation* r) { epRotMatrixZXY(m, r); }

void epMatrixApplyVectorZXY(KdVector* out, KdRotation* r, KdVector* in) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  epRotMatrixZXY(m, r);
  KdMatrixCalcVector(out, m, in);
}

void epMatrixApplyVectorForWall(KdVector* out, KdRotation* r, KdVector* in) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  epRotMatrixForWall(m, r);
  KdMatrixCalcVector(out, m, in);
}

void epApplyMatrix(KdVector* out, f32* m, KdVector* in) {
  // The copy allows out and in to be the same vector; without it, the new x would leak into the y
  // and z sums. Elements 12 to 14 add the translation, so this treats the input as a point.
  const KdVector s = *in;
  out->x = s.x * m[0] + s.y * m[4] + s.z * m[8] + m[12];
  out->y = s.x * m[1] + s.y * m[5] + s.z * m[9] + m[13];
  out->z = s.x * m[2] + s.y * m[6] + s.z * m[10] + m[14];
  out->w = 1.0f;
}

void epRotTransMatrix(f32 m[16], KdPoint* p, KdRotation* r) {
  KdMatrixUnit(m);
  // Translation and rotation do not commute, so this order has to stay the same in both builders.
  KdMatrixTranslate(m, p);
  KdMatrixRotate(m, r);
}

void epRotTransMatrixZXY(f32 m[16], KdPoint* p, KdRotation* r) {
  KdMatrixUnit(m);
  KdMatrixTranslate(m, p);
  epRotMatrixZXY(m, r);
}

unsigned int CheckWallFitEnemyId(unsigned int id) {
  for (const u32* entry = wall_char_id_tbl; *entry != 0xFFFFFFFFu; ++entry) {
    // The id itself is the positive answer and 0 the negative one, so the result also works as a
    // condition.
    if (*entry == id) return *entry;
  }
  return 0;
}

int IntersectLinePlane(KdVector* linePoint, KdVector* lineDirection, KdVector* planePoint, KdVector* planeNormal,
                       KdVector* out) {
  const KdVector& p = *linePoint;
  const KdVector& d = *lineDirection;
  const KdVector& q = *planePoint;
  const KdVector& n = *planeNormal;
  const f32 denominator = d.x * n.x + d.y * n.y + d.z * n.z;
  if (denominator == 0.0f) return 0;
  // Solves for the line parameter, so neither the direction nor the normal needs unit length. From
  // height 5 straight down to a plane at height 1 with an upward normal: -4 / -1 = 4, which gives
  // height 1. A negative t is accepted too, meaning a point behind the start.
  const f32 t = (n.x * (q.x - p.x) + n.y * (q.y - p.y) + n.z * (q.z - p.z)) / denominator;
  out->x = p.x + t * d.x;
  out->y = p.y + t * d.y;
  out->z = p.z + t * d.z;
  return 1;
}

// ---- circles, voice end and the attack with an exception ----

void obGetRoundPos(KdVector* out, KdVector* centre, KdRotation* r, f32 radius) {
  // The offset starts along positive z, so a zero rotation puts the point at the centre plus
  // radius in z. The w of the output is not written.
  const KdVector along{0.0f, 0.0f, radius, 0.0f};
  KdVector v;
  MatrixApplyVector(&v, r, &along);
  out->x = centre->x + v.x;
  out->y = centre->y + v.y;
  out->z = centre->z + v.z;
}

void obGetRoundPosY(KdVector* out, KdVector* centre, int yaw, f32 radius) {
  KdRotation r{0, yaw, 0};
  obGetRoundPos(out, centre, &r, radius);
}

int obAdxEndCheckEnemy() {
  const int status = GetAdxTrackStatus(kVoiceTrack);
  return status == kAdxStatusNone || status == kAdxStatusEnd || status == kAdxStatusError ? 1 : 0;
}

int obScolAttack(ColLinkData* link, SCollisionData* cd, CObjectBase* excluded) {
  if (!link) return 0;
  // A character link owned by the excluded object is left out; a null excluded object spares nobody.
  auto spared = [excluded](const ColLinkData* l) {
    // The owner type is tested before the cast, because an owner of another kind need not be an
    // object at all.
    return excluded && l->ownerType == COL_OWNER_CHARACTER && static_cast<CObjectBase*>(l->owner) == excluded;
  };
  // The callbacks run inside a walk that keeps the search across them, so a callback may search too.
  return scolWalkSearch({COL_KIND_HIT, 0, link, nullptr}, [&](ColLinkData* hit) {
    if (!spared(hit)) scolCallVictim(hit, cd);
    // The side that was hit has been called by now. If the attacking link belongs to the excluded
    // object, its own callback is skipped and 1 is returned, the same value as for a callback that
    // reports success.
    if (spared(link)) return 1;
    return scolCallAttacker(link, cd) != 0 ? 1 : 0;
  });
}
