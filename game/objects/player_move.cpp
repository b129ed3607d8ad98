// The player's movement states: standing, idling, walking, running, the locked-on strafe, the dash
// (a short invisible blink leaving an after-image), the jump, the double jump, the air dash,
// falling and landing, with the footsteps and ground effects they leave.
#include <cmath>

#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player_after_image.h"
#include "game/objects/player_animation.h"
#include "game/objects/target_base.h"

namespace {

// Motions of the movement states.
enum : int {
  kMotionIdle = 0,
  kMotionLockedIdle = 3,
  kMotionStanding = 4,
  kMotionRun = 6,
  kMotionWalk = 9,
  kMotionLockedWalk = 10,  // 10 front, 11 side (negative), 12 side (positive), 13 back
  kMotionLockedDash = 14,  // 14 front, 15 side (negative), 16 side (positive), 17 back
  kMotionDash = 18,
  kMotionWalk2 = 19,
  kMotionFall = 20,
  kMotionJump = 21,        // 21 no stick, 22 front or sides, 23 back
  kMotionLanding = 24,
  kMotionDoubleJump = 25,  // 25 no stick, 26 front or sides, 27 back
};

// Player sounds.
enum : int { kSoundJump = 5, kSoundDoubleJump = 6, kSoundLanding = 7, kSoundDash = 9 };

// Effects.
constexpr u32 kEffectRootedStep = 1000074;  // a character effect of the player
constexpr u32 kEffectStepMaterial7 = 1610000;
constexpr u32 kEffectSplash = 1500010;
constexpr u32 kEffectLandingSplash = 1500012;
constexpr u32 kEffectDashSplash = 1500013;

// Materials with their own step effects.
constexpr int kMaterialGrass = 7;
constexpr int kMaterialWater = 8;

// Footstep sound bases by material; -1 without footsteps.
constexpr s8 kFootstepBase[16] = {46, 66, 70, 74, 50, 82, 54, 78, 62, 86, -1, 94, -1, 90, -1, 58};

// The offset of a strafe motion from the first of its four: front, side (negative), side
// (positive), back; -1 for a centred stick.
int StickMotionOffset(int diff) {
  switch (diff) {
    case STICKDIFF_FRONT:
      return 0;
    case STICKDIFF_SIDE_NEG:
      return 1;
    case STICKDIFF_SIDE_POS:
      return 2;
    case STICKDIFF_BACK:
      return 3;
    // The two callers treat -1 differently: LOCKED_WALK leaves the motion as it is, LOCKED_DASH
    // hands over to the unlocked dash.
    default:
      return -1;
  }
}

// The take-off motion of a jump from its first (no stick): +1 front or sides, +2 back.
int JumpMotion(int first, int diff) {
  // With first 21, a centred stick gives 21, back gives 23 and the rest 22. JUMP_PROCESS later
  // recognises a standing jump by getting the first id back.
  if (diff == STICKDIFF_NONE) return first;
  return diff == STICKDIFF_BACK ? first + 2 : first + 1;
}

}  // namespace

// Materials outside 0 to 15 answer -1 like the silent ones, which keeps the table lookup in range.
// The bases lie four apart, leaving room for the variant that ProcessRun adds.
int FootstepSoundBase(int material) {
  if (material < 0 || material > 15) return -1;
  return kFootstepBase[material];
}

// ---- helpers ----

void CPlayerAnimation::EffectAtPlayer(u32 id) { RequestEffectStay(id, _pa_player->GetDrawMatrix()); }

// Clears the played flags of the four step marks, on entering a walk or run and again at each
// motion loop, so a mark can sound once per loop.
void CPlayerAnimation::StartRun() {
  for (s32& f : _pa_footstep) f = 0;
}

void CPlayerAnimation::SoundRequestRun(int base, int variant) { SoundRequestPlayer(base + variant, 0.0f, 0); }

// Compares the motion's frame with up to four step marks from the motion data and plays the sound
// and ground effects of those newly passed. WALK and RUN call it on each frame message.
void CPlayerAnimation::ProcessRun() {
  CPlayer* p = _pa_player;
  const int material = GroundMaterial(p->GetLandColData()->attribute);
  const int base = FootstepSoundBase(material);
  // A silent material skips the step effects as well as the sound, since both sit inside this
  // test.
  if (base >= 0) {
    const f32 frame = GetFrameMotion();
    for (int k = 0; k < 4; ++k) {
      const f32 mark = GetMotionDataFrame(k);
      // A mark of 0 is an unused slot. Testing for passed instead of equal means a mark at 5 still
      // sounds when the frame goes from 4.5 to 6, and the flag then stops it from repeating.
      if (mark == 0.0f || frame < mark || _pa_footstep[k]) continue;
      SoundRequestRun(base, Rd(0, 3));
      _pa_footstep[k] = 1;
      if (PlayerRooted(p)) RequestEffect(p, kEffectRootedStep);
      // The qualified name calls the base class's wall test directly, without virtual dispatch.
      // Motion 9 leaves no splash, but the motion 19 that WALK2 requests passes this test.
      if (!p->CObjectBase::CheckWall() && GetMotionId() != kMotionWalk) {
        if (material == kMaterialGrass) EffectAtPlayer(kEffectStepMaterial7);
        if (material == kMaterialWater) EffectAtPlayer(kEffectSplash);
      }
    }
  }
  // This stays outside the material test so that the flags are also cleared on silent ground.
  if (CheckMotionLooped()) StartRun();
}

// Shared entry of JUMP and DOUBLE_JUMP. It does not lift the player yet: clearing _pa_jumpStart
// makes JUMP_PROCESS wait for the take-off frame.
void CPlayerAnimation::StartJump() {
  CPlayer* p = _pa_player;
  p->AngleControl(1);
  p->SetDrag(0);
  p->SetNowJump(1);
  p->SetJustJump();
  _pa_jumpStart = 0;
}

void CPlayerAnimation::EndJump() {
  _pa_player->SetDrag(1);
  _pa_player->SetNowJump(0);
}

// Puts the player into the dash's hidden state. Drawing, hits and gravity turned off here are
// turned on again by EndDash, so the two have to stay paired.
void CPlayerAnimation::StartDash() {
  CPlayer* p = _pa_player;
  p->AngleControl(1);
  p->SetNowDash(1);
  p->SetJustDash();
  p->SetDraw(0);
  p->SetHitOk(0);
  p->SetGravity(0);
  // With gravity off, a leftover vertical speed would go on carrying the player up or down through
  // the dash.
  p->GetVelocity()->y = 0.0f;
  p->StopAllKeepEffect();
  // An invincible player dashes with the motion at double speed; EndDash sets it back to 1.
  if (p->GetInvincibleCount() > 0) p->SetMotionSpeed(2.0f);
  if (p->CheckLand() && GroundMaterial(p->GetLandColData()->attribute) == kMaterialWater) {
    EffectAtPlayer(kEffectDashSplash);
  }
}

// Stops a locked-on ground dash from running through its target by setting the moved scale to 0.
// The motion itself plays on.
void CPlayerAnimation::ControlDash() {
  CPlayer* p = _pa_player;
  // A scale other than 1 means the travel was already changed, so after the stop the distance is
  // no longer measured.
  if (!p->CheckLocked() || !p->CheckLand() || p->GetMotionMovedScale() != 1.0f) return;
  CTargetBase* target = p->GetLockedTarget();
  if (!target) return;
  KdPoint a, b;
  p->GetHitPosition(&a);
  target->GetHitPosition(&b);
  // Height is left out: offsets of 3 and 4 give a distance of 5, which stops the dash if the
  // collision radius is larger than that.
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  if (std::sqrt(dx * dx + dz * dz) < p->GetCollisionRadius()) p->SetMotionMovedScale(0.0f);
}

void CPlayerAnimation::EndDash() {
  CPlayer* p = _pa_player;
  p->SetNowDash(0);
  p->SetJustDashEnd();
  p->SetDraw(1);
  p->SetHitOk(1);
  p->SetGravity(1);
  p->GetRotation()->x = 0;
  p->SetNextMotionDontLink();
  p->StartFadeIn();
  // This has to follow SetHitOk(1): for a player who is still invincible, RestartAllKeepEffect can
  // turn hits off again, and the reverse order would undo that.
  p->RestartAllKeepEffect();
  p->SetMotionMovedScale(1.0f);
  p->SetMotionSpeed(1.0f);
}

// The after-image is created first, while the player is still drawn and the dash motion has not
// yet been requested.
void CPlayerAnimation::BeginDash(int stickDiff, int motion) {
  CPlayer* p = _pa_player;
  new CPlayerAfterImage(p, static_cast<StickDiff>(stickDiff), p->GetPerformance()->Int(PPF_AFTER_IMAGE_LIFE));
  SoundRequestPlayer(kSoundDash, 0.0f, 0);
  StartDash();
  RequestMotion(motion);
}

// ---- ground states ----

int CPlayerAnimation::IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionIdle);
  // IDLE ends when a lock appears and LOCKED_IDLE when it goes, so each gives way to the other.
  if (message == ANIM_MSG_FRAME && _pa_player->CheckLocked()) return ANIM_RET_END;
  return ANIM_RET_CONTINUE;
}

int CPlayerAnimation::LOCKED_IDLE(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionLockedIdle);
  if (message == ANIM_MSG_FRAME) {
    _pa_player->AngleControl(0);
    if (!_pa_player->CheckLocked()) return ANIM_RET_END;
  }
  return ANIM_RET_CONTINUE;
}

int CPlayerAnimation::STANDING(int message, int) {
  if (message == ANIM_MSG_ENTER) RequestMotion(kMotionStanding);
  if (message == ANIM_MSG_MOTION_END) return ANIM_RET_KEEP;
  return ANIM_RET_CONTINUE;
}

int CPlayerAnimation::WALK(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      StartRun();
      RequestMotion(kMotionWalk);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      p->AngleControl(0);
      ProcessRun();
      // The player turns toward the stick on each frame but moves ahead only once the stick counts
      // as front.
      if (p->Stick1ToRotationDiff() == STICKDIFF_FRONT) p->MainMove(p->GetPerformance()->Float(PPF_WALK_SPEED));
      // The state lasts while the pad still matches its own animation row and no target is locked.
      return CheckPadType(SearchAnimation(GetAnimationId())) && !p->CheckLocked() ? ANIM_RET_CONTINUE : ANIM_RET_END;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALK2(int message, int param) {
  // WALK handles the message first; the cases below then replace parts of what it did.
  const int answer = WALK(message, param);
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      // Replaces the motion that WALK has just requested with the second walk motion.
      RequestMotion(kMotionWalk2);
      // The reciprocal cancels the base scale: a base of 0.5 gives 2.0, and the two multiply to 1.
      p->SetMotionMovedScale(1.0f / p->GetMotionMovedBaseScale());
      return answer;
    case ANIM_MSG_FRAME:
      // Once the player is no longer rooted this state ends, even if WALK would go on.
      return PlayerRooted(p) ? answer : ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      // WALK does nothing on leaving, so the scale has to be restored here or it would carry over
      // into the next state.
      p->SetMotionMovedScale(1.0f);
      return answer;
    default:
      return answer;
  }
}

int CPlayerAnimation::RUN(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      StartRun();
      RequestMotion(kMotionRun);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      ProcessRun();
      p->AngleControl(0);
      // Unlike WALK, running also needs ground contact before it adds movement.
      if (p->Stick1ToRotationDiff() == STICKDIFF_FRONT && p->CheckLand()) p->MainMove(p->GetPerformance()->Float(PPF_RUN_SPEED));
      return CheckPadType(SearchAnimation(GetAnimationId())) && !p->CheckLocked() ? ANIM_RET_CONTINUE : ANIM_RET_END;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::LOCKED_WALK(int message, int) {
  // Entering requests no motion; the first frame message picks one from the stick.
  if (message != ANIM_MSG_FRAME) return ANIM_RET_CONTINUE;
  CPlayer* p = _pa_player;
  p->AngleControl(0);
  p->MainMove(p->GetPerformance()->Float(PPF_LOCKED_WALK_SPEED));
  const int offset = StickMotionOffset(p->Stick1ToRotationDiff());
  // The side (positive) offset 2 gives motion 12. This is asked for on each frame, so the strafe
  // motion follows the stick while the player keeps facing by AngleControl.
  if (offset >= 0) RequestMotionDifference(kMotionLockedWalk + offset);
  return CheckPadType(SearchAnimation(GetAnimationId())) && p->CheckLocked() ? ANIM_RET_CONTINUE : ANIM_RET_END;
}

// ---- dashes ----

int CPlayerAnimation::DASH(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      BeginDash(STICKDIFF_FRONT, kMotionDash);
      // Read after BeginDash, this records whether the dash began on the ground; leaving the state
      // sets it back to 1.
      _pa_dashOnGround = p->CheckLand() ? 1 : 0;
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (p->CheckLocked()) p->AngleControl(0);
      ControlDash();
      // Hits are allowed again from the motion's first mark, which can come before EndDash allows
      // them at the end.
      if (GetFrameMotion() >= GetMotionDataFrame(0)) p->SetHitOk(1);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      _pa_dashOnGround = 1;
      EndDash();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::LOCKED_DASH(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER: {
      const int diff = p->Stick1ToRotationDiff();
      const int offset = StickMotionOffset(diff);
      if (offset < 0) {
        // A centred stick dashes straight on through the unlocked row.
        RequestAnimationKill();
        RequestAnimationUseList(ANIM_ID_DASH);
        return ANIM_RET_CONTINUE;
      }
      // The same stick direction goes to the after-image and picks the motion: back has offset 3
      // and so gives motion 17.
      BeginDash(diff, kMotionLockedDash + offset);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME:
      p->AngleControl(0);
      // Only the front dash heads for the target, so the side and back dashes skip the distance
      // check.
      if (GetMotionId() == kMotionLockedDash) ControlDash();
      if (GetFrameMotion() >= GetMotionDataFrame(0)) p->SetHitOk(1);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      EndDash();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::DASH_JUMP(int message, int param) {
  CPlayer* p = _pa_player;
  if (message == ANIM_MSG_ENTER) {
    // The refusal comes before anything is changed, so a second air dash is turned down while the
    // flag from the first is still set.
    if (p->GetJumpDush()) return ANIM_RET_REFUSE;
    p->SetJumpDush(1);
  }
  // When the double jump is already spent, the change to it is answered here, before DASH is
  // reached, so EndDash does not run.
  if (message == ANIM_MSG_LEAVE && param == ANIM_ID_DOUBLE_JUMP && p->GetDoubleJump()) return ANIM_RET_KEEP;
  return DASH(message, param);
}

// ---- jumps ----

int CPlayerAnimation::JUMP_PROCESS(int j) {
  CPlayer* p = _pa_player;
  const PlayerPerformanceData* perf = p->GetPerformance();
  // The jump values come in pairs 4 apart: j 0 reads PPF_JUMP_UP itself and j 1 reads PPF_JUMP_UP
  // + 4.
  const u32 step = static_cast<u32>(j) * 4;
  // Up to the first frame mark the player only winds up. Then the impulse is given once, and from
  // the next frame message on the jump is steered and watched for landing.
  if (!_pa_jumpStart) {
    if (GetFrameMotion() >= GetMotionDataFrame(0)) {
      // The direction was settled by the motion chosen on entering, so moving the stick during the
      // wind-up of a standing jump adds no forward speed.
      const int standing = GetMotionId() == kMotionJump || GetMotionId() == kMotionDoubleJump;
      p->MainJumpJust(perf->Float(PPF_JUMP_UP + step), standing ? 0.0f : perf->Float(PPF_JUMP_FORWARD + step));
      _pa_jumpStart = 1;
      SoundRequestPlayer(j == 0 ? kSoundJump : kSoundDoubleJump, 0.0f, 0);
    }
    return ANIM_RET_CONTINUE;
  }
  p->AngleControl(0);
  p->MainJump(perf->Float(PPF_JUMP_STEER + step));
  // Ground contact alone does not end the jump; the vertical speed must also be below the landing
  // limit, as the ground may still be touched just after take-off.
  if (p->CheckLand() && p->GetVelocity()->y < PLAYER_LANDING_VELOCITY) {
    RequestAnimationUseList(ANIM_ID_LANDING);
    return ANIM_RET_END;
  }
  return ANIM_RET_CONTINUE;
}

int CPlayerAnimation::JUMP(int message, int param) {
  switch (message) {
    case ANIM_MSG_ENTER:
      StartJump();
      RequestMotion(JumpMotion(kMotionJump, _pa_player->Stick1ToRotationDiff()));
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      return JUMP_PROCESS(0);
    case ANIM_MSG_MOTION_END:
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE: {
      EndJump();
      const f32 frame = GetFrameMotion();
      // Marks 2 and 1 are the earliest frames for going on to the double jump and the jump slash:
      // with mark 2 at 12, a double jump asked for at frame 10 is answered with KEEP.
      if (param == ANIM_ID_DOUBLE_JUMP && frame < GetMotionDataFrame(2)) return ANIM_RET_KEEP;
      if (param == ANIM_ID_SLASH_JUMP00 && frame < GetMotionDataFrame(1)) return ANIM_RET_KEEP;
      return ANIM_RET_CONTINUE;
    }
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::DOUBLE_JUMP(int message, int param) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      if (p->GetDoubleJump()) return ANIM_RET_REFUSE;
      p->SetDoubleJump(1);
      // Clears the speed left from the first jump or the fall, so the wind-up does not start with
      // it.
      p->SetVel(0.0f, 0.0f, 0.0f);
      StartJump();
      RequestMotion(JumpMotion(kMotionDoubleJump, p->Stick1ToRotationDiff()));
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      return JUMP_PROCESS(1);
    case ANIM_MSG_MOTION_END:
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      EndJump();
      // The jump attack has to wait for the motion's mark 1.
      if (param == ANIM_ID_JUMP_ATTACK00 && GetFrameMotion() < GetMotionDataFrame(1)) return ANIM_RET_KEEP;
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::FALL_DOWN(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      RequestMotion(kMotionFall);
      _pa_groundTouch = 0;
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      p->AngleControl(0);
      // Falling steers with the first jump's value, also after a double jump.
      p->MainJump(p->GetPerformance()->Float(PPF_JUMP_STEER));
      // No speed test is needed here as in JUMP_PROCESS, since this state has no take-off.
      if (p->CheckLand()) {
        RequestAnimationUseList(ANIM_ID_LANDING);
        return ANIM_RET_END;
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      return ANIM_RET_KEEP;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::LANDING(int message, int) {
  // The whole work of landing is done once on entering; later messages just let the motion run.
  if (message != ANIM_MSG_ENTER) return ANIM_RET_CONTINUE;
  CPlayer* p = _pa_player;
  RequestMotion(kMotionLanding);
  SoundRequestPlayer(kSoundLanding, 0.0f, 0);
  p->SetJustLanding();
  // The ground's material is read only while the player stands on something.
  if (p->CheckLand() && GroundMaterial(p->GetLandColData()->attribute) == kMaterialWater) {
    EffectAtPlayer(kEffectLandingSplash);
  }
  return ANIM_RET_CONTINUE;
}
