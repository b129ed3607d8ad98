// The enemy's damage rules: the side of a blow, guard and flick, the side, class and base rates,
// paralysis, burning, knock-back and knock-fly, the death motion, and the damage sounds and effects.
#include <algorithm>
#include <cmath>

#include "game/objects/enemy_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

constexpr u32 kBurnEffect = 1000810;
// Player motions after which a blow of attribute 1 or 2 kills with death motion 35.
constexpr int kPlayerMotionsForDeath35[] = {33, 54, 55};

// A value reduced by a weighted blow, truncated toward zero and held within 0 and the s32 range.
// A weight that is no number (a damaged record's rate) takes the whole value, as the lower bound.
s32 Reduced(s32 value, s32 blow, f32 rate) {
  // The blow is weighted in f32 and the result cut down to a whole number: 100 less 30 at rate 1.5
  // gives 55, and 10 less 3 at 0.5 gives 8.
  const f64 v = std::trunc(static_cast<f64>(static_cast<f32>(value) - static_cast<f32>(blow) * rate));
  // std::clamp would hand a NaN through, and converting that to s32 is undefined, so it is caught
  // first.
  if (std::isnan(v)) return 0;
  return static_cast<s32>(std::clamp<f64>(v, 0.0, INT32_MAX));
}

// The flick sound of each attack attribute (0: none).
int FlickSound(u8 attribute) {
  switch (attribute) {
    case ATTACK_ATTRI_BLOW2: return 128;
    case ATTACK_ATTRI_BLOW4: return 125;
    case ATTACK_ATTRI_BLOW1: return 122;
    default: return 0;
  }
}

// The dead effect of each death motion.
s32 DeadEffect(int motion) {
  switch (motion) {
    case 33: return 1000920;
    case 34: return 1000930;
    case 35: return 1000940;
    default: return 1000900;
  }
}

}  // namespace

AngleCross CEnemyBase::_callFunctionDamageCalculateCross(KdPoint* at) {
  KdRotation r;
  VectorToRotation(&r, at, &_ob_position);
  return AngleToCross(AngleCalculateDifference(r.y, _ob_rotation.y, 65536));
}

void CEnemyBase::_callFunctionFlickSound(SPowerData* power, AngleCross) {
  if (const int id = FlickSound(power->attribute)) SoundRequestPlayer(id, _tb_distance, 0);
}

void CEnemyBase::_callFunctionDamageSound(SPowerData* power, AngleCross cross, int dead) {
  SoundRequestDamageSe(SoundGetDamageSeId(this, power, dead), _tb_distance);
  SoundRequestDamageVoice(PerformanceInt(EPF_VOICE_KIND), _tb_distance, cross, power);
}

void CEnemyBase::_callFunctionDamageEffect(KdPoint*, SPowerData* power, AngleCross) {
  if (const u32 id = DamageEffectId(power->attribute, GetCharacterKind())) new CDamageEffectBase(this, static_cast<int>(id));
}

void CEnemyBase::_callFunctionDamageDeadEffect(KdPoint* at, SPowerData* power, AngleCross cross) {
  _callFunctionDamageEffect(at, power, cross);
}

void CEnemyBase::RestartAnimation() {
  if (_em_animation) _em_animation->RequestAnimationRestart();
}

int CEnemyBase::Damage(KdPoint* at, SPowerData* power) {
  if (!power) return HIT_STATE_NO_EFFECT;  // no power row: nothing to weigh
  const SMotionData* row = _em_animation ? _em_animation->GetMotion() : nullptr;
  // Guard bits come from the enemy's own state and from the running motion; either source is
  // enough to cover a side.
  const u8 guard = static_cast<u8>(_em_defend | (row ? row->guard : 0));
  // From the dying step on no blow counts, so a death cannot be started twice.
  if (_em_step >= ENEMY_STEP_DYING) return HIT_STATE_NO_EFFECT;
  // These two attributes kill before guard, avoidance and rates are looked at, and go straight to
  // the killed step without choosing a death motion.
  if (power->attribute == ATTACK_ATTRI_FALL || power->attribute == ATTACK_ATTRI_WATER) {
    SoundRequestDeadVoice(PerformanceInt(EPF_VOICE_KIND), _tb_distance, 0);
    SetActionStep(ENEMY_STEP_KILLED);
    return HIT_STATE_KILL;
  }
  const AngleCross cross = _callFunctionDamageCalculateCross(at);
  // Bit n of guard covers side n: with guard 5, sides 0 and 2 flick and 1 and 3 do not. A
  // guard-breaking row or running paralysis opens all four sides.
  if (guard && !power->guardBreak && !GetNowParalize() && (guard & (1u << (cross & 3)))) {
    _callFunctionFlick(power, cross);
    _callFunctionFlickSound(power, cross);
    return HIT_STATE_FLICK;
  }
  // With damage switched off, a row whose damageOffStop is 0 still goes through.
  if (!GetDamageOk() && power->damageOffStop) return HIT_STATE_NO_EFFECT;
  if (_tb_avoid && !power->hitAvoid) return HIT_STATE_NO_EFFECT;
  // Side, class and base rates multiply: 0.5, 2 and 0.5 make 0.5, so a blow of 40 takes 20.
  f32 rate = _ob_defence.rate[cross & 3];
  if (power->rateClass == 1) rate *= _ob_classRate[0];
  if (power->rateClass == 2) rate *= _ob_classRate[1];
  rate *= _tb_damageRateBase;
  if (rate == 0.0f) {
    _callFunctionFlick(power, cross);
    _callFunctionFlickSound(power, cross);
    return HIT_STATE_FLICK;
  }
  // A floor above 0 keeps the enemy alive, since death is decided from the stored life: 100 less
  // 150 gives 0, and a floor of 1 makes it 1.
  _ob_life = std::max(Reduced(_ob_life, power->life, rate), LifeFloor());
  _ob_second = Reduced(_ob_second, power->second, rate);
  const int dead = _ob_life <= 0;
  _callFunctionDamageSound(power, cross, dead);
  if (dead) {
    _damageDead(at, power, cross);
    return HIT_STATE_KILL;
  }
  _damageDamage(at, power, cross);
  return HIT_STATE_DAMAGE;
}

void CEnemyBase::_damageDamage(KdPoint* at, SPowerData* power, AngleCross cross) {
  _callFunctionDamageEffect(at, power, cross);
  _em_damageCross = static_cast<s8>(cross);
  int next = -1;
  if (power->rateClass == 1) {
    // The count is truncated: 120 frames at class rate 0.5 give 60, while a product below 1 gives
    // 0 and the blow falls through to a knock step.
    _em_paralyze = static_cast<s32>(static_cast<f32>(power->statusFrames) * _ob_classRate[0]);
    if (_em_paralyze > 0) {
      if (_em_step == ENEMY_STEP_PARALYZE) RestartAnimation();
      next = ENEMY_STEP_PARALYZE;
    }
  }
  if (power->rateClass == 2) {
    _em_burn = static_cast<s32>(static_cast<f32>(power->statusFrames) * _ob_classRate[1]);
    // A second burn renews the count but keeps the effect already held. Burning picks no step, so
    // the knock below still follows.
    if (_em_burn > 0 && !_em_burnEffect) {
      _em_burnEffect = RequestEffect(this, kBurnEffect);
      SetConstantMaterial(ATTACK_ATTRI_BLOW2);
    }
  }
  if (next < 0) {
    if (power->knockFly && _em_knockFly) {
      KdRotation r;
      VectorToRotation(&r, at, &_ob_position);
      _ob_rotation.y = r.y;
      next = ENEMY_STEP_KNOCK_FLY;
    } else {
      next = ENEMY_STEP_KNOCK_BACK;
    }
    if (_em_step == next) RestartAnimation();
  }
  // Comes last, so that the damage side, the counters and the rotation are already set when the
  // step changes.
  SetActionStep(static_cast<EnemyActionStep>(next));
}

void CEnemyBase::_damageDead(KdPoint* at, SPowerData* power, AngleCross cross) {
  _em_attackKilled = power->attribute;
  SetCollisionDisable(COL_DATA_ALL);
  _callFunctionDamageDeadEffect(at, power, cross);
  int m = 31;
  if (power->attribute == ATTACK_ATTRI_BLOW1 || power->attribute == ATTACK_ATTRI_BLOW2) {
    // With both flags set the random draw chooses between 33 and 34; 35, when its flag and the
    // player's motion agree, replaces either.
    if (_em_dead33) m = 33;
    if (_em_dead34) {
      if (m == 31) {
        m = 34;
      } else if (Rd(0, 1) == 0) {
        m = 34;
      }
    }
    CPlayer* player = GetStagePlayer();
    if (_em_dead35 && player &&
        std::find(std::begin(kPlayerMotionsForDeath35), std::end(kPlayerMotionsForDeath35), player->GetMotionId()) !=
            std::end(kPlayerMotionsForDeath35))
      m = 35;
  }
  _em_deadMotion = m;
  _em_deadEffect = DeadEffect(m);
  SetActionStep(ENEMY_STEP_DEAD_START);
}

int CEnemyBase::DamageFloor(KdPoint* at, SPowerData* power) {
  // Class 4 rows are dropped here; other rows from the floor pass through the same guard,
  // avoidance and rate checks as a blow.
  if (!power || power->rateClass == 4) return HIT_STATE_NO_EFFECT;
  return Damage(at, power);
}
