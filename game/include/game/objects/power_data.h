// Attack and defence records shared by every object: the 20-byte attack record (also stored in
// model packages) and the four side rates of a defender.
#pragma once
#include "ee/types.h"

class CObjectBase;
struct KdPoint;

// Kind of blow (byte 12 of an attack record): 1 to 4 blows with their own tint, 7 and 8 outright
// kills by fall and water, 127 none.
enum AttackAttri : u8 {
  ATTACK_ATTRI_BLOW1 = 1,
  ATTACK_ATTRI_BLOW2 = 2,
  ATTACK_ATTRI_BLOW3 = 3,
  ATTACK_ATTRI_BLOW4 = 4,
  ATTACK_ATTRI_FALL = 7,
  ATTACK_ATTRI_WATER = 8,
  ATTACK_ATTRI_NONE = 127,
};
// The kind of an outright kill by touch.
using AttackKind = AttackAttri;

// Damage rates for blows from the front, back and the two sides (indexed by AngleCross 0 to 3).
struct SDefenceData {
  f32 rate[4];
  void Init() { rate[0] = rate[1] = rate[2] = rate[3] = 1.0f; }
};
static_assert(sizeof(SDefenceData) == 16);

// One attack: layout fixed by the model packages that store rows of it.
struct SPowerData {
  s32 life;          // life damage
  s32 second;        // second-value damage
  f32 push;          // speed added to the victim along the attacker's direction
  u8 attribute;      // AttackAttri
  u8 rateClass;      // 1 paralysis, 2 burning, 4 floor effect; 127 none
  u8 knockFly;       // nonzero throws the victim
  u8 damageOffStop;  // nonzero: no effect while the victim's damage-ok flag is 0
  u8 guardBreak;     // nonzero ignores the guard
  u8 hitAvoid;       // hits an avoiding target
  u8 soundKind;      // 255 by default
  u8 statusFrames;   // frames of paralysis or burning

  void Init() {
    life = 0;
    second = 0;
    push = 0.0f;
    attribute = ATTACK_ATTRI_NONE;
    rateClass = 127;
    knockFly = damageOffStop = guardBreak = hitAvoid = 0;
    soundKind = 255;
    statusFrames = 0;
  }
  void Set(int lifeDamage, u8 attri, u8 rate, u8 frames) {
    Init();
    life = lifeDamage;
    attribute = attri;
    rateClass = rate;
    statusFrames = frames;
  }
  // An outright kill of the given kind: 30000 life damage that breaks a guard and hits a target
  // that is avoiding.
  void MakeDeathTuch(AttackAttri kind) {
    Init();
    attribute = kind;
    life = kDeathLife;
    guardBreak = 1;
    hitAvoid = 1;
  }
  void MakeDeathFall() { MakeDeathTuch(ATTACK_ATTRI_FALL); }
  void MakeDeathWater() { MakeDeathTuch(ATTACK_ATTRI_WATER); }
  static constexpr s32 kDeathLife = 30000;
};
static_assert(sizeof(SPowerData) == 20);

// A victim's damage answer.
enum HitState : u8 {
  HIT_STATE_NONE = 0,
  HIT_STATE_FLICK = 1,      // guarded
  HIT_STATE_DAMAGE = 2,
  HIT_STATE_NO_EFFECT = 3,
  HIT_STATE_KILL = 4,
};

// The record handed through the collision system for one attack check: the attacker fills the
// first three fields, the victim the last three.
struct SCollisionData {
  CObjectBase* attacker;
  KdPoint* at;  // the point from which the blow's side is judged
  SPowerData* power;
  CObjectBase* victim;
  s32 value;  // set by the victim (1 by enemies)
  HitState hit;

  void Init() {
    attacker = nullptr;
    at = nullptr;
    power = nullptr;
    victim = nullptr;
    value = 0;
    hit = HIT_STATE_NONE;
  }
  void Init(CObjectBase* from, KdPoint* position, SPowerData* blow) {
    Init();
    attacker = from;
    at = position;
    power = blow;
  }
  void Damage(CObjectBase* to, int v, HitState state) {
    victim = to;
    value = v;
    hit = state;
  }
};
