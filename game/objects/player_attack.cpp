// The player's attack states on the ground and in the air: the sword combo with its finisher and
// guard break, the air slash, the rebound of a guarded blow, the throw and its chain, the air throw,
// the eight-bullet air blast and the charged stab; and the shockwave a sword blow releases.
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player_animation.h"
#include "game/objects/player_bullet.h"
#include "game/objects/target_base.h"

namespace {

// Sword combo rows: the blow after `previous` (-1 first), with its effect (+ the sword level
// when `leveled`) and two sounds (-1 none).
struct Blow {
  int previous;
  int motion;
  u32 effect;
  bool leveled;
  int sound1, sound2;
};
constexpr int kMotionGuardBreak = 59;
constexpr int kMotionFinisher = 35;
constexpr Blow kGuardBreak = {-2, kMotionGuardBreak, 1000012, false, 36, 162};
constexpr Blow kFinisher = {-2, kMotionFinisher, 1000130, true, 14, 163};
// From a fresh start the blows run 31, 32, 33, 34. SLASH00 puts the stored id back to -1 when 34
// or 35 plays to its end, so the rows for 34 and 35 serve a blow that starts before that and joins
// the combo at 32.
constexpr Blow kCombo[] = {
    {-1, 31, 1000000, true, 10, -1}, {31, 32, 1000100, true, 11, -1}, {32, 33, 1000110, true, 12, -1},
    {33, 34, 1000120, true, 13, -1}, {34, 32, 1000100, true, 11, -1}, {35, 32, 1000100, true, 11, -1},
};
// Any other previous blow starts the combo again.
constexpr const Blow& kFirstBlow = kCombo[0];

// Motion cycles: a motion and the one that follows it; -1 ends a list.
struct Next {
  int from, to;
};
// Runs from 54 to 58. Motion 58 has no row, so the slash after it takes the fallback and starts
// again at 54 or 55.
constexpr Next kAirSlash[] = {{57, 58}, {56, 57}, {55, 56}, {54, 55}};
constexpr int kAirSlashRising = 54, kAirSlashFalling = 55;
constexpr Next kThrow[] = {{38, 39}, {39, 40}, {40, 38}};
constexpr int kThrowFirst = 38;
constexpr Next kAirThrow[] = {{60, 61}, {61, 60}};
constexpr int kAirThrowFirst = 60;

template <size_t N>
int NextMotion(const Next (&cycle)[N], int motion, int otherwise) {
  for (const Next& n : cycle) {
    if (n.from == motion) return n.to;
  }
  return otherwise;
}

enum : u32 {
  kEffectAirSlash = 1000190,
  kEffectAirBlast = 1000011,
  kEffectStabCharge = 1000005,
  kEffectStabCharged = 1000007,
  kEffectStab = 1000009,
};
enum : int {
  kSoundAirSlash = 18,
  kSoundThrow = 21,
  kSoundAirBlastCharge = 161,
  kSoundAirBlast = 22,
  kSoundStabCharge = 34,
  kSoundStab1 = 35,
  kSoundStab2 = 165,
  kSoundShockWave = 41,
};
enum : u32 { kVibAirBlast = 5, kVibStabCharge = 2, kVibStab = 1 };
constexpr int kMotionFlick = 71, kMotionAirBlast = 62, kMotionStabCharge = 45, kMotionStab = 46;
constexpr int kAirBlastBullets = 8;
constexpr f32 kAirBlastLow = 0.1f, kAirBlastHigh = 1.0f;
constexpr f32 kStabScale = 3.0f;

void Sound(int n) {
  if (n >= 0) SoundRequestPlayer(n, 0.0f, 0);
}

// Previous states from which a blow starts without blending: defend, avoid and the reactions.
bool FromReaction(int previous) { return previous >= ANIM_ID_DEFEND && previous <= ANIM_ID_KNOCK_FLY; }

}  // namespace

// ---- helpers ----

void CPlayerAnimation::_startAttackDefault() {
  CPlayer* p = _pa_player;
  p->AngleControl(1);
  // With a lock the angle set by AngleControl stands. Without one, a target found by
  // GetReviseTarget overrides the yaw, so this has to come after AngleControl.
  if (p->CheckLocked()) return;
  if (CTargetBase* t = p->GetReviseTarget()) p->GetRotation()->y = t->GetRotationFromPlayer()->y;
}

void CPlayerAnimation::StartSlash(int aim) {
  CPlayer* p = _pa_player;
  _pa_slashTurn = 0;
  p->ClearPadPushed(PPC_ZAP);
  if (aim) _startAttackDefault();
  // The kind of blow is read from the current motion, so SLASH00 has to request its motion before
  // it calls this.
  if (GetMotionId() == kMotionGuardBreak) {
    p->SetNowGuardBreak(1);
    p->SetJustGuardBreak();
  } else {
    p->SetNowSlash(1);
    p->SetJustSlash();
    // Each slash may release one shockwave. A guard break does not set the slash flag that
    // ReleaseShockWave asks for, so it leaves this alone.
    _pa_shockReleased = 0;
  }
}

void CPlayerAnimation::EndSlash() {
  _pa_player->SetNowSlash(0);
  _pa_player->SetNowGuardBreak(0);
}

void CPlayerAnimation::StartShot(int aim) {
  CPlayer* p = _pa_player;
  // Cleared even with an empty stock: the motion still plays, but the shot flags are not set and
  // ThrowAtMark makes no bullet.
  _pa_shotReleased = 0;
  p->ClearPadPushed(PPC_SHOOT);
  if (aim) _startAttackDefault();
  if (p->GetBulletStock() >= 1) {
    p->SetNowShot(1);
    p->SetJustShot();
  }
}

void CPlayerAnimation::EndShot() { _pa_player->SetNowShot(0); }

// Takes a given rotation first, then the lock-on point of the current target, then the player's
// own facing. The new object is not kept here: its base constructor hands it to the stage's bullet
// root, and it ends itself with Kill.
void CPlayerAnimation::MakeBullet(KdRotation* rotation, int param) {
  CPlayer* p = _pa_player;
  const int life = p->GetPerformance()->Int(PPF_BULLET_LIFE);
  if (rotation) {
    new CPlayerBullet(p, rotation, life, param);
  } else if (CTargetBase* t = p->GetTarget()) {
    KdPoint at;
    t->GetLockOnPosition(&at);
    new CPlayerBullet(p, &at, life, param);
  } else {
    new CPlayerBullet(p, p->GetRotation(), life, param);
  }
}

// Landing alone does not cut the motion short: the state goes on until the motion has looped as
// well, and only then is the landing requested and the state ended.
int CPlayerAnimation::LandWhenLooped() {
  if (!_pa_player->CheckLand() || !GetMotionLooped()) return ANIM_RET_CONTINUE;
  RequestAnimationUseList(ANIM_ID_LANDING);
  return ANIM_RET_END;
}

// Mark 0 opens the window and mark 1 closes it, both included: with marks 4 and 9 the bounded
// window tests frames 4 to 9. Unbounded, it tests on until the state ends.
void CPlayerAnimation::HitWindow(bool bounded) {
  const f32 frame = GetFrameMotion();
  if (frame < GetMotionDataFrame(0) || (bounded && frame > GetMotionDataFrame(1))) return;
  _pa_player->CheckHitToEnemy(nullptr, nullptr);
}

void CPlayerAnimation::ThrowAtMark(int param) {
  CPlayer* p = _pa_player;
  if (_pa_shotReleased || GetFrameMotion() < GetMotionDataFrame(0)) return;
  if (p->GetBulletStock() > 0) {
    MakeBullet(nullptr, param);
    SoundRequestPlayer(kSoundThrow, 0.0f, 0);
    p->AddBulletStock(-1);
  }
  // Set even when the stock was empty, so a bullet gained later in the same motion is not thrown.
  _pa_shotReleased = 1;
}

void CPlayerAnimation::ReleaseShockWave() {
  CPlayer* p = _pa_player;
  if (!p->GetNowSlash() || p->GetShockWaveCharges() <= 0 || _pa_shockReleased) return;
  if (GetFrameMotion() <= GetMotionDataFrame(5)) return;
  p->UseShockWaveCharge();
  _pa_shockReleased = 1;
  SoundRequestPlayer(kSoundShockWave, 0.0f, 0);
  // The target may be null: the wave then stores id 0 and flies straight along the given rotation.
  new CPlayerBulletSpell02(p, p->GetTarget(), p->GetRotation(), PLAYER_SHOCKWAVE_LIFE);
}

int CPlayerAnimation::SLASH00_MOTION(int previous) {
  CPlayer* p = _pa_player;
  const int locked = p->CheckLocked();
  const StickDiff diff = p->Stick1ToRotationDiff();
  const Blow* blow = &kFirstBlow;
  // The stick is judged against the player's facing and counts only with a lock. Back wins over
  // the combo after any previous blow; forward gives the finisher only after 32 or 33, so 32 with
  // forward leads to 35 in place of 33.
  if (locked && diff == STICKDIFF_BACK) {
    blow = &kGuardBreak;
  } else if (locked && diff == STICKDIFF_FRONT && (previous == 32 || previous == 33)) {
    blow = &kFinisher;
  } else {
    for (const Blow& b : kCombo) {
      if (b.previous == previous) blow = &b;
    }
  }
  RequestMotion(blow->motion);
  // The level picks the variant of the effect: motion 32 at level 3 starts 1000100 + 3 = 1000103.
  p->EffectOn(blow->effect + (blow->leveled ? static_cast<u32>(CPlayer::GetSwordLevel()) : 0));
  Sound(blow->sound1);
  Sound(blow->sound2);
  return blow->motion;
}

void CPlayerAnimation::SLASH00_JUMP_REQUESTMOTION() {
  CPlayer* p = _pa_player;
  p->SetNextMotionDontLink();
  // The velocity matters only when the current motion has no successor: a slash begun while rising
  // starts at 54, otherwise at 55, which skips the first motion.
  RequestMotion(NextMotion(kAirSlash, GetMotionId(),
                           p->GetVelocity()->y > 0.0f ? kAirSlashRising : kAirSlashFalling));
  p->EffectOn(kEffectAirSlash + static_cast<u32>(CPlayer::GetSwordLevel()));
  Sound(kSoundAirSlash);
}

void CPlayerAnimation::SHOT00_REQUESTMOTION() { RequestMotion(NextMotion(kThrow, GetMotionId(), kThrowFirst)); }

void CPlayerAnimation::SHOT00_JUMP_REQUESTMOTION() {
  RequestMotion(NextMotion(kAirThrow, GetMotionId(), kAirThrowFirst));
}

// ---- sword ----

int CPlayerAnimation::SLASH00(int message, int param) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER: {
      if (FromReaction(param)) p->SetNextMotionDontLink();
      const int m = SLASH00_MOTION(p->GetSlashMotionId());
      StartSlash(1);
      // A guard break is not stored, so the combo keeps its place: 32, guard break, then 33.
      if (m != kMotionGuardBreak) p->SetSlashMotionId(m);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME: {
      const f32 frame = GetFrameMotion();
      const f32 turn = GetMotionDataFrame(2);
      // A mark of 0 means the motion has no second turn. The flag holds the turn to once per blow.
      if (!_pa_slashTurn && turn != 0.0f && frame >= turn) {
        _pa_slashTurn = 1;
        p->AngleControl(1);
      }
      HitWindow(true);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_MOTION_END:
      if (p->GetSlashMotionId() == 34 || p->GetSlashMotionId() == kMotionFinisher) p->SetSlashMotionId(-1);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      EndSlash();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::SLASH_JUMP00(int message, int) {
  switch (message) {
    case ANIM_MSG_ENTER:
      StartSlash(1);
      SLASH00_JUMP_REQUESTMOTION();
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      HitWindow(false);
      return LandWhenLooped();
    case ANIM_MSG_LEAVE:
      EndSlash();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::SLASH_FLICK00(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionFlick);
  return ANIM_RET_CONTINUE;
}

// ---- throws ----

int CPlayerAnimation::SHOT00(int message, int) {
  switch (message) {
    case ANIM_MSG_ENTER:
      StartShot(1);
      SHOT00_REQUESTMOTION();
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      ThrowAtMark(1);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      if (!CheckNextAttack(PPC_SHOOT)) return ANIM_RET_CONTINUE;
      StartShot(1);
      SHOT00_REQUESTMOTION();
      // Keeps this state running on the motion just requested. StartShot has cleared the release
      // mark, so the next throw in the cycle gets its own bullet.
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      EndShot();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::SHOT_JUMP00(int message, int param) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER: {
      const f32 vy = p->GetVelocity()->y;
      // The blast replaces the throw only straight out of a double jump, with the ground-touch
      // flag set, no lock, at least eight bullets and an upward speed strictly between 0.1 and
      // 1.0. Ending here comes before StartShot, so no shot flag is left set.
      if (param == ANIM_ID_DOUBLE_JUMP && _pa_groundTouch && p->GetBulletStock() >= kAirBlastBullets &&
          !p->CheckLocked() && vy > kAirBlastLow && vy < kAirBlastHigh) {
        RequestAnimationUseList(ANIM_ID_SHOT_JUMP01);
        return ANIM_RET_END;
      }
      StartShot(1);
      SHOT00_JUMP_REQUESTMOTION();
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME:
      ThrowAtMark(1);
      return LandWhenLooped();
    case ANIM_MSG_MOTION_END:
      if (!CheckNextAttack(PPC_SHOOT)) return ANIM_RET_CONTINUE;
      StartShot(1);
      SHOT00_JUMP_REQUESTMOTION();
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      EndShot();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::SHOT_JUMP01(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      StartShot(1);
      p->SetWallOk(0);
      RequestMotion(kMotionAirBlast);
      // Speed and gravity are taken away to hold the player in the air. Gravity and walls come
      // back in ANIM_MSG_LEAVE, so an exit that skipped that message would leave the player
      // floating.
      p->SetVel(0.0f, 0.0f, 0.0f);
      p->SetGravity(0);
      if (p->GetBulletStock() >= kAirBlastBullets) _pa_airShotEffect = p->EffectOn(kEffectAirBlast);
      Sound(kSoundAirBlastCharge);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (GetFrameMotion() >= GetMotionDataFrame(0)) {
        // The first frame at the mark spends the bullets, and the hit tests begin on the frame
        // after it.
        if (!_pa_shotReleased) {
          if (p->GetBulletStock() >= kAirBlastBullets) {
            Sound(kSoundAirBlast);
            PadVibRequestPresetID(kVibAirBlast);
            p->AddBulletStock(-kAirBlastBullets);
          }
          _pa_shotReleased = 1;
        } else {
          p->CheckHitToEnemy(nullptr, nullptr);
        }
      }
      return LandWhenLooped();
    case ANIM_MSG_LEAVE:
      EndShot();
      p->SetWallOk(1);
      p->SetGravity(1);
      // A charge broken off before the release takes its effect with it; after the release the
      // effect is left running.
      if (!_pa_shotReleased) StopKeepEffect(&_pa_airShotEffect);
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

// ---- stab ----

int CPlayerAnimation::STAB_START(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER: {
      _pa_stabCharged = 0;
      p->SetNowStabStart(1);
      p->SetJustStabStart();
      RequestMotion(kMotionStabCharge);
      _pa_stabEffect = p->EffectOn(kEffectStabCharge);
      if (SSoundData* s = SoundRequestPlayer(kSoundStabCharge, 0.0f, 0)) _pa_stabSound = *s;
      PadVibRequestPresetID(kVibStabCharge);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME: {
      if (!_pa_stabCharged && GetFrameMotion() > GetMotionDataFrame(0)) {
        p->EffectAtPlayer(kEffectStabCharged);
        _pa_stabCharged = 1;
      }
      // Losing the lock ends the charge without a stab while the button is still held. Releasing
      // the button also ends the state, and only a full charge requests the stab and pays its
      // cost, as a negative healing of the second meter.
      int answer = p->CheckLocked() ? ANIM_RET_CONTINUE : ANIM_RET_END;
      if (!p->GetPadPush(PPC_ZAP)) {
        answer = ANIM_RET_END;
        if (_pa_stabCharged) {
          RequestAnimationUseList(ANIM_ID_STAB);
          p->Healing(0, -p->GetPerformance()->Int(PPF_STAB_COST));
        }
      }
      return answer;
    }
    case ANIM_MSG_MOTION_END:
      // The motion running out does not end the charge; it lasts until the button or the lock
      // goes.
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      if (!_pa_stabCharged) PadVibStopAll();
      p->SetNowStabStart(0);
      StopKeepEffect(&_pa_stabEffect);
      SoundPlayStopPlayer(&_pa_stabSound);
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::STAB(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      p->SetNowStab(1);
      p->SetJustStab();
      // The stab covers three times the distance its motion holds. The scale goes back to 1 on
      // leaving, or later motions would keep it.
      p->SetMotionMovedScale(kStabScale);
      _startAttackDefault();
      RequestMotion(kMotionStab);
      p->EffectOn(kEffectStab);
      Sound(kSoundStab1);
      Sound(kSoundStab2);
      PadVibRequestPresetID(kVibStab);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      HitWindow(true);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      p->SetNowStab(0);
      p->SetMotionMovedScale(1.0f);
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}
