// Effects the player keeps running (sword, item glow, burn, invincibility, shockwave): all
// stopped when a dash starts and those whose status still runs started again when it ends.
#include "game/objects/object_effect.h"
#include "game/objects/player.h"

namespace {

constexpr u32 kEffectBurn = 1000070;
constexpr u32 kEffectInvincible = 1000082;
constexpr u32 kEffectInvincibleClose = 1000087;
constexpr u32 kEffectShockWave = 1000083;

}  // namespace

void CPlayer::DisableSwordEffect() {
  StopKeepEffect(&_pl_swordHandle);
  _pl_swordLevel = -1;
}

void CPlayer::StopAllKeepEffect() {
  DisableSwordEffect();
  StopKeepEffect(&_pl_glowHandle);
  StopKeepEffect(&_pl_afterGlowHandle);
  StopKeepEffect(&_pl_burnHandle);
  StopKeepEffect(&_pl_invincibleHandle);
  StopKeepEffect(&_pl_invincibleCloseHandle);
  StopKeepEffect(&_pl_shockHandle);
}

void CPlayer::RestartAllKeepEffect() {
  EnableSwordEffect();
  if (_pl_burn > 0) _pl_burnHandle = RequestEffect(this, kEffectBurn, 0);
  if (_pl_invincible > 0 && _pl_invincibleHandle == 0) {
    SetHitOk(0);
    const bool closing = _pl_invincible <= _pl_performance->Int(PPF_INVINCIBLE_CLOSE);
    _pl_invincibleHandle = RequestEffect(this, closing ? kEffectInvincibleClose : kEffectInvincible, 0);
  }
  if (_pl_shockCharges > 0) _pl_shockHandle = RequestEffect(this, kEffectShockWave, 0);
}
