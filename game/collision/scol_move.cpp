// Movement against the map: the body push-out against other bodies, the horizontal probes that
// stop at walls, slide along them and climb slopes, the vertical step onto the highest floor or
// under a ceiling, the wall-running variant, and riding a moving floor or wall.
#include <cmath>

#include "game/collision/col_check.h"
#include "game/collision/col_mv.h"
#include "game/collision/scol.h"
#include "game/objects/object_base.h"
#include "game/stage/stage_object.h"
#include "kaldo/kd_matrix.h"

namespace {

constexpr f32 kLift = 3.0f;           // probe height above the feet
constexpr f32 kZeroLength = 1e-5f;
constexpr f32 kGatherFactor = 1.5f;   // candidate sphere factor
// At 65536 units to the turn this is 270 degrees, so _scolRollY takes (x, y, z) to (-z, y, x): a
// forward (0, 0, 3) gives a sideways (-3, 0, 0).
constexpr int kSideTurn = 49152;      // three quarters of a turn
constexpr u32 kRunnableWall = 0x8000;  // attribute bit of a wall that can be run along
constexpr u16 kGroundStackSize = 100;

ColStackEntry _ScolGrdCache[kGroundStackSize];
// One candidate list serves the probes below. scolMoveFloor clears and fills it, and the wall-run
// probes of scolMoveWall search what that call left in it without gathering again.
ColStackList _ScolGrdStack = {kGroundStackSize, 0, 0, nullptr, _ScolGrdCache};
SColMvParam _mvparam = {{0.0f, 0.0f, 1.0f, 0.0f}, 3.0f, 6.0f, nullptr, nullptr};

// A stage object's own touch callbacks, reached through its link's owner.
int StageObjectBodyTouch(void* object, SColMvParam* param) {
  return static_cast<CStageObject*>(object)->CallBodyTouch(param);
}
int StageObjectUnderTouch(void* object, SColMvParam* param) {
  return static_cast<CStageObject*>(object)->CallUnderTouch(param);
}
constexpr SColStageObjectCalls kStageObjectCalls = {StageObjectBodyTouch, StageObjectUnderTouch};
SColStageObjectCalls _scolStageObjectCalls = kStageObjectCalls;

SColGround& Record(int which) { return scolGetMoveState()->ground[which]; }

KdVector V(f32 x, f32 y, f32 z) { return {x, y, z, 0.0f}; }
KdPoint P(f32 x, f32 y, f32 z) { return {x, y, z, 1.0f}; }
KdPoint At(const KdPoint& p, const KdVector& v) { return P(p.x + v.x, p.y + v.y, p.z + v.z); }
f32 LenXZ(f32 x, f32 z) { return std::sqrt(x * x + z * z); }

void _scolRollY(KdVector* out, const KdVector* in, int angle) {
  const f32 s = KdSin(angle), c = KdCos(angle);
  const KdVector v = *in;
  out->Set(v.x * c + v.z * s, v.y, -v.x * s + v.z * c, v.w);
}

// Candidate triangles of the kinds at level 0 inside the sphere.
void Gather(const KdPoint& centre, f32 radius, std::initializer_list<u32> kinds) {
  const KdCollisionSphere s{centre, radius};
  for (u32 k : kinds) colLinkCheckStackKindLevel(k, 0, &s, &_ScolGrdStack);
}

// Line probes over the candidate list: the crossing nearest to the start, or the first in list
// order. Null when nothing is crossed; the ground is left alone then.
ColLinkData* _scolCheckL_Stack(SColGround* ground, const KdPoint& start, const KdVector& v) {
  const KdCollisionLine line{start.x, start.y, start.z, v.x, v.y, v.z};
  _ScolGrdStack.StartCheck();
  ColLinkData* best = nullptr;
  f32 bestD = 0.0f;
  // The hit status is shared and holds the latest crossing, so the distance and the ground record
  // are taken before the next check. On a tie the earlier entry stays.
  for (int i; (i = collisionCheckL_Stack(&line, &_ScolGrdStack)) >= 0;) {
    const f32* h = collisionGetCheckIntersectionStatus()->hit;
    const f32 dx = h[0] - start.x, dy = h[1] - start.y, dz = h[2] - start.z;
    const f32 d = dx * dx + dy * dy + dz * dz;
    if (!best || d < bestD) {
      best = _ScolGrdStack.entries[i].link;
      bestD = d;
      _scolFillGround(ground, best);
    }
  }
  return best;
}

ColLinkData* _scolCheckFirstL_Stack(SColGround* ground, const KdPoint& start, const KdVector& v) {
  const KdCollisionLine line{start.x, start.y, start.z, v.x, v.y, v.z};
  _ScolGrdStack.StartCheck();
  const int i = collisionCheckL_Stack(&line, &_ScolGrdStack);
  if (i < 0) return nullptr;
  ColLinkData* link = _ScolGrdStack.entries[i].link;
  _scolFillGround(ground, link);
  return link;
}

// p moved along the record's normal onto its plane.
KdPoint OntoPlane(const KdPoint& p, const SColGround& g) {
  KdPoint q;
  collisionCalcIntersectionP_PL(&q, &p, &g.point, &g.normal);
  q.w = 1.0f;
  return q;
}

bool Parallel(const SColGround& a, const SColGround& b) {
  KdCollisionLine pa{a.point.x, a.point.y, a.point.z, a.normal.x, a.normal.y, a.normal.z};
  KdCollisionLine pb{b.point.x, b.point.y, b.point.z, b.normal.x, b.normal.y, b.normal.z};
  return KdCollisionIsParalellPL2PL(&pa, &pb) != 0;
}

f32 DistXZ2(const KdPoint& a, const KdPoint& b) {
  const f32 x = a.x - b.x, z = a.z - b.z;
  return x * x + z * z;
}

int StageObjectCall(int (*call)(void*, SColMvParam*), ColLinkData* link, SColMvParam* param) {
  return call ? call(link->owner, param) : 1;
}

// The probe of one direction in the moves without horizontal motion: a wall goes to its record
// and moves S by how far the probe reached past it.
void WallProbe(int record, const KdPoint& from, const KdVector& v, const KdPoint& o, const KdVector& reach, KdPoint* s,
               bool* ceiling, int n) {
  SColGround g = _defState;
  ColLinkData* link = _scolCheckL_Stack(&g, from, v);
  if (!link) return;
  if (link->kind == COL_KIND_WALL) {
    Record(record) = g;
    // o + reach is where the probe would have ended. With o.x 0, reach.x 3 and a wall at 2, S
    // moves by 2 - 3 = -1 and is 3 away from the wall again.
    s->x += g.point.x - (o.x + reach.x);
    s->z += g.point.z - (o.z + reach.z);
  } else if (ceiling) {
    Record(SColGroundState::CEILING) = g;
    // The height S needs for the probe tip to end at the ceiling: a probe rising 5 that meets it
    // at 6 gives 1. Probe 0 sets it directly, later ones can only lower it.
    const f32 y = g.point.y - v.y;
    if (n == 0 || y < s->y) s->y = y;
    *ceiling = true;
  }
}

// The wall-run probe: the first hit along v from `out` + lift fills the record; a runnable wall
// takes `out` onto its plane and R out along its normal.
bool StickProbe(int record, KdPoint* out, const KdVector& v, f32 radius, bool* hit) {
  SColGround g = _defState;
  const KdPoint from = P(out->x, out->y + kLift, out->z);
  if (!_scolCheckFirstL_Stack(&g, from, v)) return false;
  // The record and the hit flag are set before the attribute is tested, so a wall that cannot be
  // run along is still reported, although out stays where it is.
  Record(record) = g;
  *hit = true;
  if (!(g.attribute & kRunnableWall)) return false;
  // The foot of the perpendicular from the feet, then a radius out from it, so a body too far away
  // is pulled in as well. With radius 3 and a wall 5 away, out moves 2 towards it.
  const KdPoint q = OntoPlane(*out, g);
  *out = P(q.x + g.normal.x * radius, q.y + g.normal.y * radius, q.z + g.normal.z * radius);
  return true;
}

}  // namespace

ColStackList* _scolGetGrdStack() { return &_ScolGrdStack; }

KdPoint _scolOntoPlane(const KdPoint* p, const SColGround* ground) { return OntoPlane(*p, *ground); }

ColLinkData* _scolCheckNearL_Stack(SColGround* ground, const KdPoint* start, const KdVector* v) {
  return _scolCheckL_Stack(ground, *start, *v);
}

void scolSetStageObjectCalls(const SColStageObjectCalls* calls) {
  _scolStageObjectCalls = calls ? *calls : kStageObjectCalls;
}

// Goes through the bodies touching param->body and adds up the pushes that separate them. moveOut
// is written in every case, starting as a copy of move. The result is null when no contact got
// past the callbacks; a non-null one does not mean the body was displaced, since a dropped push
// still counts as a contact.
SColGroundState* scolMoveObject(KdVector* moveOut, const KdVector* move, const KdPoint* from, SColMvParam* param) {
  SColGroundState* state = scolGetMoveState();
  // Reset before the early returns, because scolMoveFloor relies on blank records even when there
  // is no body to push.
  state->Init();
  *moveOut = *move;
  if (!param || !param->body || (param->body->flags & COL_LINK_DISABLE)) return nullptr;
  ColLinkData* hit = colLinkCheckKind(COL_KIND_BODY, param->body);
  if (!hit) return nullptr;
  const KdVector back = LenXZ(move->x, move->z) >= kZeroLength
                            ? V(-param->direction.x, -param->direction.y, -param->direction.z)
                            : V(0.0f, 0.0f, 0.0f);
  const KdVector none = V(0.0f, 0.0f, 0.0f);
  SColGroundState* result = nullptr;
  for (; hit; hit = colLinkCheckKindContinue(COL_KIND_BODY, param->body)) {
    // The touching records before any callback can run another search.
    ColData* mine = collisionGetHitCentralData();
    ColData* theirs = collisionGetHitFollower();
    int adjust = 0;
    if (CObjectBase* owner = param->owner) {
      adjust = owner->CollisionCallGetAdjustType(hit->owner, hit->ownerType);
      // A refusal by our owner skips this contact without a push, and so does a zero answer from
      // the character or stage object that was hit. Other owner types keep the answer 1.
      if (!owner->CollisionCallHitObject(hit->owner, hit->ownerType)) continue;
      int answer = 1;
      if (hit->ownerType == COL_OWNER_CHARACTER && hit->owner) {
        answer = static_cast<CObjectBase*>(hit->owner)->CollisionCallDamageObject(param);
      } else if (hit->ownerType == COL_OWNER_STAGE_OBJECT && hit->owner) {
        answer = StageObjectCall(_scolStageObjectCalls.bodyTouch, hit, param);
      }
      if (!answer) continue;
    }
    KdVector push;
    ColMvStatus status{};
    const int face = colmvNearVectorOut(&push, mine, theirs, (adjust & 0xFF) ? &back : &none, &status);
    const KdVector& n = status.normal;
    // The normal must point up more than it points along x or z: (0.3, 0.9, 0.3) is a top, (0.8,
    // 0.6, 0) is a side.
    if (face && std::fabs(n.x) < n.y && std::fabs(n.z) < n.y) {
      // A push up a box top: stand on it when the feet would end below the top.
      const KdCollisionLine down{from->x + moveOut->x + push.x, from->y, from->z + moveOut->z + push.z, 0.0f, -1.0f, 0.0f};
      KdPoint x;
      collisionCalcIntersectionL_PL(&x, &down, &status.point, &status.normal);
      // Earlier pushes are part of moveOut, so this is the current height of the feet. With a
      // start at 12, a move of -3 and the top at 10, the feet are at 9 and push.y becomes 1.
      const f32 feet = from->y + moveOut->y;
      if (feet < x.y) {
        SColGround& floor = state->ground[SColGroundState::FLOOR];
        floor.point = P(x.x, x.y, x.z);
        floor.normal = V(n.x, n.y, n.z);
        floor.link = hit;
        floor.found = 1;
        floor.attribute = status.flags;
        floor.matrix = status.matrix;
        floor.prevMatrix = status.prevMatrix;
        push.y = x.y - feet;
      } else {
        push = none;
      }
    }
    // The body takes the push along, so that the following bodies are measured from where it now
    // stands.
    colDataTempTranslate(param->body, &push);
    moveOut->x += push.x;
    moveOut->y += push.y;
    moveOut->z += push.z;
    result = state;
  }
  return result;
}

// Works in three stages: scolMoveObject turns move into m, the horizontal probes find S, which is
// the feet plus kLift, and the vertical step takes S onto a floor or under a ceiling. out is
// written on each path, and param must not be null. The result is the shared state, overwritten by
// the next move, or null when nothing was met.
SColGroundState* scolMoveFloor(KdPoint* out, const KdVector* move, const KdPoint* from, SColMvParam* param) {
  SColGroundState* state = scolGetMoveState();
  KdVector m;
  bool met = scolMoveObject(&m, move, from, param) != nullptr;
  const KdPoint p = *from;
  const f32 r = param->radius;
  const f32 height = param->height;
  _ScolGrdStack.ClrEntry();
  f32 h = LenXZ(m.x, m.z);
  if (h < kZeroLength) h = 0.0f;
  KdPoint s;
  if (h > 0.0f) {
    // Centred half way along the motion, the sphere has to cover half of it plus the radius. For h
    // 4 and r 3 this is 1.5 * 5 + 3 = 10.5.
    const f32 gather = kGatherFactor * (h / 2.0f + r) + kLift;
    if (m.y > 0.0f) {
      Gather(P(p.x + m.x / 2.0f, p.y + height, p.z + m.z / 2.0f), gather, {COL_KIND_FLOOR, COL_KIND_WALL, COL_KIND_CEILING});
    } else {
      Gather(P(p.x + m.x / 2.0f, p.y + kLift, p.z + m.z / 2.0f), gather, {COL_KIND_FLOOR, COL_KIND_WALL});
    }
    KdPoint t = P(p.x + m.x, p.y, p.z + m.z);
    s = P(p.x, p.y + kLift, p.z);
    // The motion's direction at the length of the radius. For m (4, 0, 3) and r 3 it is (2.4, 0,
    // 1.8), and the probe along m + d is 5 + 3 long.
    KdVector d = V(m.x * r / h, 0.0f, m.z * r / h);
    SColGround& front = state->ground[SColGroundState::FRONT];
    SColGround& sideA = state->ground[SColGroundState::SIDE_A];
    SColGround& sideB = state->ground[SColGroundState::SIDE_B];
    // Forward: a wall stops the target, a slope lifts it.
    SColGround g = _defState;
    if (ColLinkData* link = _scolCheckL_Stack(&g, s, V(m.x + d.x, 0.0f, m.z + d.z))) {
      if (link->kind != COL_KIND_WALL) {
        // The target would end under the slope. Projecting it along the slanted normal raises it
        // and shortens the way: on a 45 degree slope through the origin, (2, 0, 0) becomes (1, 1,
        // 0), so S rises by 1 and m.x falls to 1.
        if (!collisionFrontP_PL(&t, &g.point, &g.normal)) {
          t = OntoPlane(t, g);
          s.y = t.y + kLift;
          m.x = t.x - s.x;
          m.z = t.z - s.z;
        }
      } else {
        const KdPoint e = At(s, V(m.x + d.x, 0.0f, m.z + d.z));
        // Just the part across the wall is taken off, which gives the slide. From the origin with
        // m (4, 0, 3), r 3 and a wall facing -x at x 5, the end 6.4 goes back to 5, so t.x falls
        // from 4 to 2.6 while the 3 along z remains.
        const KdPoint q = OntoPlane(e, g);
        g.point = q;
        t.x += q.x - e.x;
        t.z += q.z - e.z;
        m.x = t.x - s.x;
        m.z = t.z - s.z;
        const f32 l = LenXZ(m.x, m.z);
        // The next probes look along the shortened motion. When almost none is left the old d
        // stays, as no direction can be taken from it.
        if (l >= kZeroLength) d = V(m.x * r / l, 0.0f, m.z * r / l);
        front = g;
      }
    }
    const KdVector ahead = V(m.x + d.x, 0.0f, m.z + d.z);
    const KdPoint e0 = At(s, ahead);
    bool haveFront = front.found != 0;
    if (!haveFront) haveFront = _scolCheckL_Stack(&front, s, ahead) != nullptr;
    KdVector sd;
    _scolRollY(&sd, &d, kSideTurn);
    const KdVector va = V(ahead.x + sd.x, 0.0f, ahead.z + sd.z);
    const KdVector vb = V(ahead.x - sd.x, 0.0f, ahead.z - sd.z);
    const KdPoint ea = At(s, va), eb = At(s, vb);
    bool haveA = _scolCheckL_Stack(&sideA, s, va) != nullptr;
    bool haveB = _scolCheckL_Stack(&sideB, s, vb) != nullptr;
    // Three contacts are reduced to two or one. If the sides lie on parallel planes the nearer one
    // is enough, otherwise they form a corner and both count.
    if (haveFront && haveA && haveB) {
      haveFront = false;
      if (Parallel(sideA, sideB)) {
        if (DistXZ2(sideA.point, s) <= DistXZ2(sideB.point, s)) {
          haveB = false;
          sideB.found = 0;
        } else {
          haveA = false;
          sideA.found = 0;
        }
      }
    } else if (haveFront && haveB) {
      // Parallel planes are treated as one wall, which must not correct S twice, so the side alone
      // is kept.
      if (Parallel(front, sideB)) haveFront = false;
    } else if (haveFront && haveA) {
      if (Parallel(front, sideA)) haveFront = false;
    }
    s.x = t.x;
    s.z = t.z;
    if (haveFront && !haveA && !haveB) {
      const KdPoint q = OntoPlane(e0, front);
      front.point = q;
      s.x = q.x - d.x;
      s.z = q.z - d.z;
    } else if (!haveFront && (haveA != haveB)) {
      const SColGround& side = haveA ? sideA : sideB;
      const KdPoint& e = haveA ? ea : eb;
      const KdPoint q = OntoPlane(e, side);
      s.x += q.x - e.x;
      s.z += q.z - e.z;
    } else if (haveFront || haveA || haveB) {
      // Two kept: each pulls S back by how far its probe reached past its contact.
      if (haveFront) {
        s.x += front.point.x - e0.x;
        s.z += front.point.z - e0.z;
      }
      if (haveA) {
        s.x += sideA.point.x - ea.x;
        s.z += sideA.point.z - ea.z;
      }
      if (haveB) {
        s.x += sideB.point.x - eb.x;
        s.z += sideB.point.z - eb.z;
      }
    }
  } else {
    const KdVector& dir = param->direction;
    KdVector d = V(dir.x * r, m.y, dir.z * r);
    KdVector sd;
    _scolRollY(&sd, &d, kSideTurn);
    s = p;
    if (m.y > 0.0f) {
      Gather(P(p.x, p.y + m.y + height, p.z), kGatherFactor * r, {COL_KIND_CEILING, COL_KIND_WALL});
      s.y += height - kLift;
      d.y += kLift;
      sd.y += kLift;
      const KdPoint o = s;
      const KdVector probes[4] = {d, sd, V(-sd.x, sd.y, -sd.z), V(-d.x, d.y, -d.z)};
      const int records[4] = {SColGroundState::FRONT, SColGroundState::SIDE_A, SColGroundState::SIDE_B,
                              SColGroundState::BACK};
      bool ceiling = false;
      for (int i = 0; i < 4; ++i) WallProbe(records[i], o, probes[i], o, probes[i], &s, &ceiling, i);
      // Brings S back to the feet plus kLift, as the vertical step expects: with height 10 it goes
      // from 7 above the feet to 7 - 4 = 3, less what a ceiling took off.
      s.y -= height - 6.0f;
    } else {
      Gather(P(p.x, p.y + m.y / 2.0f, p.z), kGatherFactor * (r - m.y), {COL_KIND_FLOOR, COL_KIND_WALL});
      s.y += kLift;
      d.y -= kLift;
      sd.y -= kLift;
      const KdPoint o = s;
      const KdVector back = V(-d.x, d.y, -d.z);
      // No ceiling pointer is passed, so hits other than walls are ignored here and left to the
      // vertical step.
      WallProbe(SColGroundState::FRONT, o, d, o, d, &s, nullptr, 0);
      WallProbe(SColGroundState::SIDE_A, o, sd, o, sd, &s, nullptr, 0);
      WallProbe(SColGroundState::SIDE_B, o, V(-sd.x, sd.y, -sd.z), o, V(-sd.x, sd.y, -sd.z), &s, nullptr, 0);
      // Starts on the far side of o, passes through it and ends at o + back, where a plain
      // backward probe would end. back is therefore given as the reach, not the doubled vector.
      WallProbe(SColGroundState::BACK, At(o, V(d.x, -d.y, d.z)), V(-2.0f * d.x, 2.0f * d.y, -2.0f * d.z), o, back, &s,
                nullptr, 0);
    }
  }
  // Vertical step; S is at the feet plus the lift.
  SColGround g = _defState;
  // Rising looks from the feet up to the head's new height. Otherwise the line starts above the
  // head and runs down to the landing height, so the nearest crossing is the highest floor in that
  // span.
  if (m.y > 0.0f) {
    if (_scolCheckL_Stack(&g, P(s.x, s.y - kLift, s.z), V(0.0f, m.y + height, 0.0f))) {
      *out = P(s.x, g.point.y - height, s.z);
      state->ground[SColGroundState::CEILING] = g;
      return state;
    }
  } else if (ColLinkData* link = _scolCheckL_Stack(&g, P(s.x, s.y + height, s.z), V(0.0f, m.y - kLift - height, 0.0f))) {
    *out = g.point;
    state->ground[SColGroundState::FLOOR] = g;
    if (param->owner && link->ownerType == COL_OWNER_STAGE_OBJECT && link->owner) {
      StageObjectCall(_scolStageObjectCalls.underTouch, link, param);
    }
    return state;
  }
  *out = P(s.x, s.y - kLift + m.y, s.z);
  for (const SColGround& rec : state->ground) met = met || rec.found;
  return met ? state : nullptr;
}

int scolMove(KdPoint* out, const KdVector* move, const KdPoint* from) {
  const f32 l = std::sqrt(move->x * move->x + move->y * move->y + move->z * move->z);
  KdVector dir = V(0.0f, 0.0f, 1.0f);
  if (l > 0.0f) {
    const f32 k = 1.0f / l;
    const KdVector scaled{move->x * k, move->y * k, move->z * k, move->w * k};
    if (scaled.w != 0.0f) dir = scaled;
  }
  _mvparam.direction = dir;
  return scolMoveFloor(out, move, from, &_mvparam) == scolGetMoveState() ? 1 : 0;
}

// Lets scolMoveFloor do the normal move, then pulls out onto a runnable wall within two radii. The
// sides come before front and back, so a wall beside the body wins. If no wall holds it, the
// result is the shared state when a probe hit something, otherwise scolMoveFloor's answer.
SColGroundState* scolMoveWall(KdPoint* out, const KdVector* move, const KdPoint* from, SColMvParam* param) {
  SColGroundState* floor = scolMoveFloor(out, move, from, param);
  const f32 r = param->radius;
  f32 h = LenXZ(move->x, move->z);
  if (h < kZeroLength) h = 0.0f;
  const KdVector d = h > 0.0f ? V(move->x * r / h, 0.0f, move->z * r / h)
                              : V(param->direction.x * r, 0.0f, param->direction.z * r);
  KdVector sd;
  _scolRollY(&sd, &d, kSideTurn);
  bool hit = false;
  bool stuck = StickProbe(SColGroundState::SIDE_A, out, V(2.0f * sd.x, 2.0f * sd.y, 2.0f * sd.z), r, &hit);
  // StickProbe stands before the || so that side B is probed even after side A held. It starts
  // from out as A left it.
  stuck = StickProbe(SColGroundState::SIDE_B, out, V(-2.0f * sd.x, -2.0f * sd.y, -2.0f * sd.z), r, &hit) || stuck;
  if (stuck) return scolGetMoveState();
  const KdVector ahead = V(2.0f * d.x, 0.0f, 2.0f * d.z), behind = V(-2.0f * d.x, 0.0f, -2.0f * d.z);
  if (h > 0.0f) {
    if (!StickProbe(SColGroundState::FRONT, out, ahead, r, &hit)) StickProbe(SColGroundState::BACK, out, behind, r, &hit);
  } else {
    if (!StickProbe(SColGroundState::BACK, out, behind, r, &hit)) StickProbe(SColGroundState::FRONT, out, ahead, r, &hit);
  }
  return hit ? scolGetMoveState() : floor;
}

int scolAdjust(KdVector* vectorOut, KdPoint* pointOut, const KdVector* vector, const KdPoint* point,
               SColGround* ground) {
  *vectorOut = *vector;
  *pointOut = *point;
  ColLinkData* link = ground->link;
  if (link && (link->flags & COL_LINK_RELEASED)) {
    // A released link must not be followed again, so the record drops it together with the
    // matrices borrowed from its object.
    ground->link = nullptr;
    ground->matrix = nullptr;
    ground->prevMatrix = nullptr;
    return 0;
  }
  if (!link || !(link->flags & COL_LINK_MOVING) || !ground->matrix || !ground->prevMatrix) return 0;
  alignas(16) f32 inverse[16];
  // Points go into the object's previous space and out through its current matrix. If it moved by
  // 2 along x, a point at 5 goes to 7.
  KdMatrixInvert(inverse, ground->prevMatrix);
  // Start and tip are carried separately and then subtracted, so a plain shift of the object
  // cancels out and leaves the vector as it was.
  const KdPoint tip = At(*point, *vector);
  KdPoint a, b;
  KdMatrixCalcPoint(&a, inverse, point);
  KdMatrixCalcPoint(&a, ground->matrix, &a);
  KdMatrixCalcPoint(&b, inverse, &tip);
  KdMatrixCalcPoint(&b, ground->matrix, &b);
  *pointOut = P(a.x, a.y, a.z);
  *vectorOut = V(b.x - a.x, b.y - a.y, b.z - a.z);
  return 1;
}
