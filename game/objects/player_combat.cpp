// The player's combat: blows taken (protection, side, rates, statuses and the reaction they
// request), the player's own blows landing (flicks, hops, pushes, boss score and kill bookkeeping),
// the attack check scaled by the sword's kill factor, the multi-kill pose from the player's side,
// and the frame steps of the meters, the sword effect, the kept effects and the spell selection.
#include <algorithm>

#include "game/frontend/draw_player_info.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/objects/player_animation.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"

namespace {

enum : u32 {
  kEffectBurn = 1000070,
  kEffectSwordBase = 1000019,  // + sword level 1 to 4
  kEffectInvincibleClose = 1000087,
  kEffectInvincibleEnd = 1000088,
  kEffectItemAfterGlow = 1700002,
  kEffectFlickBlow4 = 1500005,
  kEffectFlick = 1500004,
  kEffectKill = 1500003,
};
enum : int { kSoundRooted = 170, kSoundSpellEnd = 42, kSoundKill = 164 };
enum : u32 { kVibFlick = 8, kVibBlow3 = 6, kVibKill = 1 };

// Status classes of a blow (its rate class).
enum : u8 { kClassParalysis = 1, kClassBurn = 2, kClassFreeze = 3, kClassRooted = 4 };
// Motions cancelled by a rooting blow: run and walk.
constexpr int kMotionRun = 6, kMotionWalk = 9;
constexpr f32 kRootedScale = 0.2f;
// Upward speed of a light blow landing while jumping.
constexpr f32 kJumpHitLift = 0.3f;
// Death causes.
enum : u8 { kCauseBlow = 1, kCauseDrain = 2, kCauseFall = 3, kCauseWater = 4 };
// Owner type of a character in the collision system.
constexpr unsigned kOwnerCharacter = 2;
// The sword's kill factor counts at most this many kills.
constexpr int kKillFactorMax = 10;
// The turn of the kill effect about Z by the motion of the killing blow.
struct KillTurn {
  int motion;
  int angle;
};
// Angles count 65536 to a full circle, so 9102 is about 50 degrees, 16384 is 90 and 12743 about
// 70. Motions without a row get no turn.
constexpr KillTurn kKillTurns[] = {{31, 9102},  {32, 9102},   {37, 9102},  {34, -9102},
                                   {36, -9102}, {35, 16384}, {46, 12743}};
// Spell selection: up or right steps forward, down or left back.
constexpr u64 kSpellNext = 0x9, kSpellPrevious = 0x6;
// Be-killed poses.
constexpr int kPoseGround = 72, kPoseWallBack = 79, kPoseWallRight = 76, kPoseWallLeft = 77, kPoseAir = 78;

CPlayerAnimation* Anim(CAnimationBase* a) { return static_cast<CPlayerAnimation*>(a); }

int KillTurnOf(int motion) {
  for (const KillTurn& t : kKillTurns) {
    if (t.motion == motion) return t.angle;
  }
  return 0;
}

// Toward zero, held within the s32 range (the rates and factors come from the package; a value
// no s32 holds, or NaN, must not reach the conversion).
s32 Truncate(f32 v) {
  if (!(v == v)) return 0;
  // 2147483520 is the largest f32 below 2 to the power of 31; the next one up no longer fits an
  // s32.
  if (v >= 2147483520.0f) return 2147483520;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<s32>(v);
}

}  // namespace

// ---- effects ----

u32 CPlayer::EffectOn(u32 id) { return id >= OB_CHARA_EFFECT_BASE ? RequestEffect(this, id) : RequestEffectDirect(this, id); }

u32 CPlayer::EffectAtPlayer(u32 id) {
  return id >= OB_CHARA_EFFECT_BASE ? RequestEffectStay(this, id, _ob_drawMatrix) : RequestEffectStay(id, _ob_drawMatrix);
}

void CPlayer::StartInvincibleEffect(u32 id) {
  // One handle serves the running and the closing effect, so the old one has to stop before its
  // handle is overwritten.
  StopKeepEffect(&_pl_invincibleHandle);
  _pl_invincibleHandle = EffectOn(id);
}

void CPlayer::StartShockWaveEffect(u32 id) {
  if (!_pl_shockHandle) _pl_shockHandle = EffectOn(id);
}

int CPlayer::GetSwordLevel() {
  // Level 0 unless the sword is awake or PC number 2 is played. The attack states add the result
  // to an effect id, where 0 picks the base variant.
  if (!CheckSwordWake() && GetPlayingPCNo() != 2) return 0;
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetBeKilledLevel() : 0;
}

// ---- blows taken ----

int CPlayer::Damage(KdPoint* from, SPowerData* power) {
  if (!power) return HIT_STATE_NO_EFFECT;
  const u8 attribute = power->attribute;
  // Falls and water get past the protection tests below, so neither invincibility nor the frames
  // after a blow hold them off. The rates still apply to them.
  const bool outright = attribute == ATTACK_ATTRI_FALL || attribute == ATTACK_ATTRI_WATER;
  if (!outright && ((!_ob_damageOk && power->damageOffStop) || _pl_invincible > 0 || _pl_noDamage > 0)) {
    return HIT_STATE_NO_EFFECT;
  }
  KdRotation toward;
  VectorToRotation(&toward, from, &_ob_position);
  // The direction the blow travels, from its source to the player, is compared with the player's
  // facing. The resulting side picks the defence rate, and a side outside the table counts as 1.
  const AngleCross cross = AngleToCross(AngleCalculateDifference(toward.y, _ob_rotation.y, 65536));
  f32 rate = cross <= ANGLE_CROSS_POSITIVE ? _ob_defence.rate[cross] : 1.0f;
  const u8 cls = power->rateClass;
  const bool status = cls >= kClassParalysis && cls <= kClassRooted;
  if (status) rate *= _ob_classRate[cls - 1];
  // A player already burning takes nothing from a further burn blow, life loss included, because a
  // zero rate leaves before anything is changed.
  if (_pl_burn > 0 && cls == kClassBurn) rate = 0.0f;
  if (rate == 0.0f) return HIT_STATE_NO_EFFECT;

  // Both meters stop at 0: with life 100, a blow of 30 at rate 0.5 leaves 85; with life 10 it
  // would give -5 and leaves 0.
  _ob_life = std::max(Truncate(static_cast<f32>(_ob_life) - static_cast<f32>(power->life) * rate), 0);
  _ob_second = std::max(Truncate(static_cast<f32>(_ob_second) - static_cast<f32>(power->second) * rate), 0);
  if (power->life > 0) SoundRequestDamageSe(SoundGetDamageSeId(this, power, _pl_dead), 0.0f);
  _pl_damageCross = cross;

  int state = -1;
  // The duration uses the class rate alone, not the defence rate of the side hit. Blows without a
  // status give 0.
  const s32 frames = status ? Truncate(static_cast<f32>(power->statusFrames) * _ob_classRate[cls - 1]) : 0;
  switch (cls) {
    case kClassParalysis:
      _pl_paralysis = frames;
      if (frames > 0) state = ANIM_ID_PARALYZE;
      break;
    case kClassBurn:
      _pl_burn = frames;
      // The handle keeps a second burn effect from starting. The material set here is taken back
      // in MainControlKeepEffect when the count ends.
      if (frames > 0 && !_pl_burnHandle) {
        _pl_burnHandle = EffectOn(kEffectBurn);
        SetConstantMaterial(ATTACK_ATTRI_BLOW2);
      }
      break;
    case kClassFreeze:
      _pl_freeze = frames;
      if (frames > 0) state = ANIM_ID_FREEZE;
      break;
    case kClassRooted: {
      const s32 before = _pl_rooted;
      _pl_rooted = frames;
      if (frames > 0) {
        if (before == 0) SoundRequestPlayer(kSoundRooted, 0.0f, 0);
        // Movement drops to a fifth until MainControlKeepEffect counts the rooting down to 0 and
        // puts the scale back to 1.
        SetMotionMovedBaseScale(kRootedScale);
        const int motion = _pl_animation ? _pl_animation->GetMotionId() : -1;
        if (motion == kMotionWalk || motion == kMotionRun) _pl_animation->RequestAnimationKill();
      }
      break;
    }
    default:
      break;
  }
  // Paralysis and freezing have already chosen their state and win over the knock reactions. Burn
  // and rooting leave it at -1, so such a blow can still knock the player back.
  if (state < 0 && attribute != 0) {
    if (power->knockFly) {
      _ob_rotation.y = toward.y;
      state = ANIM_ID_KNOCK_FLY;
    } else {
      state = attribute == ATTACK_ATTRI_BLOW4 ? ANIM_ID_DAMAGE : ANIM_ID_KNOCK_BACK;
    }
  }
  if (state >= 0 && _pl_animation) Anim(_pl_animation)->RequestAnimationUseList(state);
  if (_ob_life == 0) {
    _pl_deathCause = attribute == ATTACK_ATTRI_FALL ? kCauseFall : attribute == ATTACK_ATTRI_WATER ? kCauseWater : kCauseBlow;
  }
  // Set only by blows that take life, so a pure status blow does not shield the player from the
  // next one.
  if (power->life > 0) _pl_noDamage = _pl_performance->Int(PPF_NO_DAMAGE_FRAMES);
  if (power->life != 0) {
    if (CStageChara* chara = GetStageCharaBase()) chara->SetScorePlayerGetDamage(1);
  }
  return HIT_STATE_DAMAGE;
}

int CPlayer::DamageFloor(KdPoint* at, SPowerData* power) {
  return _pl_nowDash ? HIT_STATE_NO_EFFECT : Damage(at, power);
}

int CPlayer::CollisionCallDamage(SCollisionData* data) {
  data->Damage(this, 1, static_cast<HitState>(Damage(data->at, data->power)));
  return 1;
}

int CPlayer::CollisionCallHitObject(void* owner, unsigned int ownerType) {
  // A player on a wall collides with another character only when that one is on a wall too.
  if (ownerType == kOwnerCharacter && CObjectBase::CheckWall()) {
    return static_cast<CObjectBase*>(owner)->CheckWall() ? 1 : 0;
  }
  return 1;
}

int CPlayer::CollisionCallGetAdjustType(void*, unsigned int ownerType) {
  return ownerType == kOwnerCharacter && _pl_locked && (_pl_nowSlash || _pl_nowGuardBreak) ? 1 : 0;
}

void CPlayer::Healing(int life, int second) {
  // Once death has begun, neither gains nor costs passed through here, such as that of the stab,
  // change the meters.
  if (_pl_deadStart) return;
  CObjectBase::Healing(life, second);
}

// ---- the player's own blows ----

int CPlayer::CheckHitToEnemy(SPowerData* power, ColLinkData* link, KdPoint* at, VdObject3D* object) {
  f32 factor = _pl_attackFactor;
  CStageChara* chara = GetStageCharaBase();
  if (chara && (CheckSwordWake() || GetPlayingPCNo() == 2)) {
    // Ten kills and more share the last factor. The factors stand 4 apart: 3 kills read the entry
    // at +8, while 25 kills count as 10 and read +36.
    const int k = std::min(chara->GetEnemyKilledCount(), kKillFactorMax);
    if (k > 0) factor *= _pl_performance->Float(PPF_SWORD_KILL_FACTOR + 4 * static_cast<u32>(k - 1));
  }
  // The row is scaled in a copy because the caller's row serves later blows too; scaled in place,
  // the factor would pile up blow after blow.
  SPowerData copy = *power;
  copy.life = Truncate(static_cast<f32>(copy.life) * factor);
  copy.second = Truncate(static_cast<f32>(copy.second) * factor);
  return RequestCheckHitToEnemy(&_ob_position, &_ob_rotation, &copy, link, at ? at : &_ob_position, this,
                                object ? object : GetObject());
}

int CPlayer::CheckHitToEnemy(KdPoint* at, VdObject3D* object) {
  const SMotionData* row = _pl_animation ? _pl_animation->GetMotion() : nullptr;
  if (!row) return 0;
  return CheckHitToEnemy(row->power, row->attack, at, object);
}

int CPlayer::CheckHitToEnemy(int power, int slot, KdPoint* at, VdObject3D* object) {
  return CheckHitToEnemy(GetPowerData(power), GetCollisionAttackData(slot), at, object);
}

int CPlayer::CollisionCallHit(SCollisionData* data) {
  SPowerData* power = data->power;
  const u8 attribute = power->attribute;
  const bool light = attribute == ATTACK_ATTRI_BLOW1 || attribute == ATTACK_ATTRI_BLOW2;
  // A guarded blow leaves here, before any push, hop, score or kill is counted.
  if (data->hit == HIT_STATE_FLICK) {
    if (attribute == ATTACK_ATTRI_BLOW4) {
      EffectOn(kEffectFlickBlow4);
    } else if (light) {
      EffectOn(kEffectFlick);
    }
    if (_pl_animation) Anim(_pl_animation)->RequestAnimationUseList(ANIM_ID_SLASH_FLICK00);
    PadVibRequestPresetID(kVibFlick);
    return 0;
  }
  if (_pl_nowJump && attribute == ATTACK_ATTRI_BLOW1) SetVel(0.0f, kJumpHitLift, 0.0f);
  if (data->value == 0) return power->damageOffStop;
  CStageChara* chara = GetStageCharaBase();
  CObjectBase* victim = data->victim;
  auto* target = dynamic_cast<CTargetBase*>(victim);
  if (data->hit == HIT_STATE_DAMAGE || data->hit == HIT_STATE_KILL) {
    // The push lies along the player's facing, not along the line to the victim, and adds to the
    // speed the victim already has.
    if (power->push != 0.0f && victim) {
      const KdVector push{0.0f, 0.0f, power->push, 0.0f};
      KdVector v;
      MatrixApplyVector(&v, &_ob_rotation, &push);
      victim->GetVelocity()->Add(&v);
    }
    if (chara && victim && CheckAttributeBoss(victim) && light) chara->AddScoreHitToBoss();
    if (attribute == ATTACK_ATTRI_BLOW1) _pl_airDash = 0;
    // Replaces the lift given above when both apply, so a slash that lands in the air ends with
    // the hop speed.
    if (!CheckLand() && !CObjectBase::CheckWall() && _pl_nowSlash) {
      SetVel(0.0f, _pl_performance->Float(PPF_AIR_HOP), 0.0f);
    }
  }
  if (data->hit == HIT_STATE_DAMAGE) {
    if (attribute == ATTACK_ATTRI_BLOW3) PadVibRequestPresetID(kVibBlow3);
    if (chara) chara->AddBeKilledRemoveCount(_pl_performance->Int(PPF_BEKILLED_REMOVE));
  }
  if (data->hit == HIT_STATE_KILL) {
    if (attribute == ATTACK_ATTRI_BLOW1 && victim) {
      alignas(16) f32 m[16];
      KdMatrixUnit(m);
      KdPoint at;
      victim->GetHitPosition(&at);
      // The order matters: first moved to the hit point, then turned to the victim's bearing from
      // the player, and last rolled about Z in that turned frame.
      KdMatrixTranslate(m, &at);
      if (target) KdMatrixRotate(m, target->GetRotationFromPlayer());
      const KdRotation turn{0, 0, KillTurnOf(GetMotionId())};
      KdMatrixRotate(m, &turn);
      RequestEffectStay(kEffectKill, m);
      SoundRequestPlayer(kSoundKill, 0.0f, 0);
      PadVibRequestPresetID(kVibKill);
    }
    if (victim) SetLastKilled(victim->GetCharacterKind());
    // Only light blows feed the multi-kill. The kill is counted before the start check is
    // requested, so that the check can include it.
    if (light && chara) {
      chara->AddEnemyKilled(target);
      chara->ResetBeKilledRemoveCount();
      chara->RequestCheckBeKilledStart();
    }
  }
  return power->damageOffStop;
}

// ---- the multi-kill pose ----

void CPlayer::StartBeKilled(BeKilledLevel level) {
  _pl_beKilled = 1;
  _pl_beKilledLevel = level;
  PadDisable();
  if (CStageChara* chara = GetStageCharaBase()) chara->KillAfterImageChild();
  if (_pl_info) _pl_info->SetDrawStop(1);
  // Must be read before SetVel clears it; EndBeKilled gives it back.
  _pl_savedVelocity = _ob_velocity;
  SetVel(0.0f, 0.0f, 0.0f);
  SetHitOk(0);
  if (CheckLand()) {
    _pl_beKilledPose = kPoseGround + Rd(0, 3);
  } else if (CObjectBase::CheckWall()) {
    _pl_beKilledPose = _pl_wallType == WALLTYPE_BACK    ? kPoseWallBack
                       : _pl_wallType == WALLTYPE_RIGHT ? kPoseWallRight
                       : _pl_wallType == WALLTYPE_LEFT  ? kPoseWallLeft
                                                        : kPoseAir;
  } else {
    _pl_beKilledPose = kPoseAir;
  }
}

void CPlayer::EndBeKilled() {
  _pl_beKilled = 0;
  PadEnable();
  if (_pl_info) _pl_info->SetDrawStop(0);
  _ob_velocity = _pl_savedVelocity;
  // With invincibility still running the hits stay off; MainControlKeepEffect turns them on when
  // that count ends.
  if (_pl_invincible <= 0) SetHitOk(1);
}

// ---- frame steps ----

void CPlayer::MainControlMeters() {
  if (!_pl_info) return;
  const PlayerPerformanceData* perf = _pl_performance;
  // The awake sword feeds on the second meter and turns to life once that is empty. With 3 left
  // and a drain of 5 the meter goes to -2 and is clipped to 0 below; the missing 2 are not taken
  // from life.
  if (!_pl_beKilled && CheckSwordWake()) {
    if (_ob_second > 0) {
      _ob_second -= perf->Int(PPF_SWORD_SECOND_DRAIN);
    } else {
      const s32 before = _ob_life;
      _ob_life -= perf->Int(PPF_SWORD_LIFE_DRAIN);
      // Set only on the frame in which the drain uses up the last life, so a cause already given
      // by a blow is kept.
      if (before > 0 && _ob_life <= 0) _pl_deathCause = kCauseDrain;
    }
  }
  const s32 bulletMax = perf->Int(PPF_BULLET_MAX);
  if (GetPlayingPCNo() == 2) _pl_bullets = bulletMax;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  _ob_life = std::clamp(_ob_life, 0, std::max(_pl_lifeMax, 0));
  _ob_second = std::clamp(_ob_second, 0, std::max(_pl_secondMax, 0));
  _pl_bullets = std::clamp(_pl_bullets, 0, std::max(bulletMax, 0));
  _pl_spells = std::clamp(_pl_spells, 0, std::max(perf->Int(PPF_SPELL_MAX), 0));
  if (!CheckSwordWake()) _ob_second = 0;
  _pl_info->SetHP(_ob_life);
  _pl_info->SetSLASHP(_ob_second);
  _pl_info->SetKunaiNum(static_cast<short>(_pl_bullets));
  _pl_info->SetKilledNum(0);
  if (CStageChara* chara = GetStageCharaBase()) chara->SetScoreSpellStock(_pl_spells);
}

void CPlayer::MainControlSwordEffect() {
  if (_pl_swordLevel == -1) return;
  if (!CheckSwordWake() && GetPlayingPCNo() != 2) return;
  CStageChara* chara = GetStageCharaBase();
  const int level = chara ? chara->GetBeKilledLevel() : 0;
  // The effect is exchanged only when the level changes; level 0 or one above 4 stops the old
  // effect and starts none.
  if (level != _pl_swordLevel) {
    StopKeepEffect(&_pl_swordHandle);
    if (level >= 1 && level <= 4) _pl_swordHandle = EffectOn(kEffectSwordBase + static_cast<u32>(level));
    _pl_swordLevel = level;
  }
  if (_pl_glowHandle && --_pl_glowTimer < 1) {
    StopKeepEffect(&_pl_glowHandle);
    _pl_afterGlowHandle = EffectOn(kEffectItemAfterGlow);
  }
}

void CPlayer::MainControlKeepEffect() {
  // During the pose none of the counts below moves, so burn, rooting and invincibility keep their
  // remaining frames.
  if (_pl_beKilled) return;
  if (_pl_rooted > 0 && --_pl_rooted == 0) SetMotionMovedBaseScale(1.0f);
  // Burn and invincibility end with their count, whether or not their effect could be started.
  if (CheckEndOfKeepCount(&_pl_burn, &_pl_burnHandle)) ResetConstantMaterial();
  // The closing effect replaces the spell's effect at its mark, once, while the count runs: a mark of
  // 0 or less has no closing frames (an idle count of 0 must not restart it every frame).
  if (_pl_invincible > 0 && _pl_invincible == _pl_performance->Int(PPF_INVINCIBLE_CLOSE)) {
    StartInvincibleEffect(kEffectInvincibleClose);
  }
  if (CheckEndOfKeepCount(&_pl_invincible, &_pl_invincibleHandle)) {
    _pl_invincibleCloseHandle = EffectOn(kEffectInvincibleEnd);
    SetHitOk(1);
    SoundRequestPlayer(kSoundSpellEnd, 0.0f, 0);
  }
  // The count step takes the added charge away again: only an empty stock stops the effect.
  ++_pl_shockCharges;
  if (CheckEndOfKeepEffect(&_pl_shockCharges, &_pl_shockHandle)) SoundRequestPlayer(kSoundSpellEnd, 0.0f, 0);
}

void CPlayer::MainControlSpellType() {
  int t = _pl_spellType;
  if (PadGetPress(_pl_pad, kSpellNext)) {
    // Keeps the type within 1 to 3. Forward runs 1, 2, 3, 1 and back runs 1, 3, 2, 1: from type 1,
    // back gives (1 + 1) % 3 + 1 = 3. Forward is tested first and wins when both are pressed.
    t = t % 3 + 1;
  } else if (PadGetPress(_pl_pad, kSpellPrevious)) {
    t = (t + 1) % 3 + 1;
  }
  _pl_spellType = static_cast<PlayerSpellType>(t);
}
