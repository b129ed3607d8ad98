// The boss pair's shared record (one static instance, reset by each boss's constructor) and the
// death states both bosses share.
#include "game/enemies/ec42010.h"

#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/enemy_base.h"

namespace {
CEc42010 gPair;
constexpr u32 kEffectDead = 1000920;
constexpr int kMotionDead = 37;
constexpr int kSoundLanding = 138;
}  // namespace

// Both states go back to NONE, which DEAD_WAIT reads as a partner that was never there.
void CEc42010::Init() {
  ready = 0;
  state0 = EC42010_NONE;
  state1 = EC42010_NONE;
  sDamage = 0;
  sWin = 0;
  sSearch = 0;
  sPos = KdPoint{0.0f, 0.0f, 0.0f, 1.0f};
  sAng = KdRotation{0, 0, 0};
}

CEc42010* GetASBossAddr() { return &gPair; }

// ---- the shared death states ----

CEc42010Animation::CEc42010Animation(CEnemyBase* boss, SMotionData* table, s8 who)
    : CEnemyAnimationBase(boss, table), _boss(boss), _who(who) {}

// Reads the slot of the other boss, so the same death code serves both.
s8 CEc42010Animation::PartnerState() const {
  return GetASBossAddr()->GetState(_who == EC42010_WHO_420 ? EC42010_WHO_410 : EC42010_WHO_420);
}

// Maps the side of the blow to one of four motions; the front uses the default, 24.
int CEc42010Animation::KnockBackMotion(AngleCross side) {
  switch (side) {
    case ANGLE_CROSS_POSITIVE: return 26;
    case ANGLE_CROSS_NEGATIVE: return 25;
    case ANGLE_CROSS_BACK: return 27;
    default: return 24;
  }
}

// Plays the death motion with its voice and a sound at each of two landings. The state lasts until
// both the motion and the voice are over.
int CEc42010Animation::DEAD(int message, int param) {
  switch (message) {
    case ANIM_MSG_ENTER:
      _landingMark = 1;
      _landingsDone = 0;
      RequestEffect(_boss, kEffectDead);
      RequestMotion(kMotionDead);
      StopEffectByHanle(appearEffect, 0);
      EnemyVoiceAdxRequest(DeadVoice(), 0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (!_landingsDone && ReachedMark(_landingMark)) {
        SoundRequestEnemy(kSoundLanding, _boss, 0);
        // Moves from mark 1 to mark 2, then stops. Only one mark is handled per frame, so two
        // reached at once sound in successive frames.
        if (_landingMark == 1) {
          _landingMark = 2;
        } else {
          _landingsDone = 1;
        }
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      // Holds the last pose while the voice is still playing.
      if (!CheckAdxEndEnemy()) return ANIM_RET_KEEP;
      return CEnemyAnimationBase::DEAD(message, param);
    case ANIM_MSG_LEAVE: _boss->SetActionStep(ENEMY_STEP_DEAD_WAIT); return ANIM_RET_CONTINUE;
    default: return ANIM_RET_CONTINUE;
  }
}

// Makes the two bosses fade together. Each publishes FADE_WAIT on entry and then looks for the
// same value from the other, so the first to die lies there until the second arrives.
int CEc42010Animation::DEAD_WAIT(int message, int param) {
  switch (message) {
    case ANIM_MSG_ENTER:
      _fading = 0;
      GetASBossAddr()->SetState(_who, EC42010_FADE_WAIT);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (!_fading) {
        // Drawn as it is until the partner is waiting too, or was never there.
        const s8 partner = PartnerState();
        if (partner == EC42010_FADE_WAIT || partner == EC42010_NONE) {
          _boss->SetConstantMaterial(1);
          _boss->SetConstantMaterialAlpha(1);
          _boss->SetConstantMaterialRate(3);
          // From the next frame on the base runs the fade and decides when the state ends.
          _fading = 1;
        }
        return ANIM_RET_CONTINUE;
      }
      // The shared fade: alpha down by 0.03 a frame, the end below 0.
      return CEnemyAnimationBase::DEAD_WAIT(message, param);
    case ANIM_MSG_MOTION_END: return ANIM_RET_KEEP;
    // CEc420::Main answers this step by creating the items and moving on to REMOVE.
    case ANIM_MSG_LEAVE: _boss->SetActionStep(ENEMY_STEP_KILLED); return ANIM_RET_CONTINUE;
    default: return ANIM_RET_CONTINUE;
  }
}
