// Wall running: the wall entry of the player's movement step, the wall probes, how the player
// turns against a wall, and the side-wall and back-wall states.
#include <cstdlib>
#include <iterator>

#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player_animation.h"
#include "game/objects/target_base.h"

namespace {

// Attribute bit of a runnable wall.
constexpr u32 kRunnableWall = 0x8000;
// Probes in the player's own frame.
constexpr f32 kProbeSide = 5.0f, kProbeBack = -5.0f;
constexpr f32 kEntryAhead = 3.0f, kEntryProbe = 10.0f;
// A full turn is 65536 here, so these are 90 and 180 degrees.
constexpr int kQuarter = 16384, kHalf = 32768;
constexpr int kLevelKeep = 90;
constexpr int kSoundWall = 7, kSoundJump = 5, kSoundWallSlash = 15;

// The side-wall motions: (left, right) by row.
constexpr u8 kMotionTableWallLR[10][2] = {{8, 7}, {20, 20}, {2, 1}, {29, 28}, {63, 63},
                                          {63, 63}, {63, 63}, {63, 63}, {37, 36}, {42, 41}};
enum : int { kRowRun = 0, kRowOut = 1, kRowStand = 2, kRowSlash = 8, kRowShot = 9 };
constexpr int kMotionSideJump = 22;
// The back wall's motions.
constexpr int kMotionBackIdle = 5, kMotionBackOut = 20, kMotionBackJump = 30;
constexpr int kMotionBackSlashLeft = 53, kMotionBackSlashRight = 52, kMotionBackShotLeft = 44, kMotionBackShotRight = 43;
enum : u32 { kEffectSlashRight = 1000140, kEffectSlashLeft = 1000150, kEffectBackLeft = 1000170, kEffectBackRight = 1000160 };
// Stick angles against the run direction: run below, stand below the second, turn about from it.
constexpr int kRunAngle = 13654, kTurnAngle = 19115;
// Landing on a wall's foot drops the player off it.
constexpr f32 kWallLandLength = 5.0f, kWallLandRise = 0.1f;
constexpr f32 kWallJumpPush = 1.0f;
constexpr f32 kBackDashWallOk = 10.0f;

WallType Other(WallType t) { return t == WALLTYPE_LEFT ? WALLTYPE_RIGHT : WALLTYPE_LEFT; }

bool Landing(CPlayer* p) { return p->GetLandLength() < kWallLandLength && p->GetVelocity()->y < kWallLandRise; }

// The yaw of the target relative to the player's facing; 0 without a target.
int TargetBearing(CPlayer* p) {
  // The back-wall states take a positive bearing as left; 0, which is also the answer without a
  // target, falls to the right.
  CTargetBase* t = p->GetTarget();
  return t ? t->GetRotationFromPlayerDiff()->y : 0;
}

}  // namespace

// ---- the player's side ----

int CPlayer::CheckCollisionLR(WallType type, KdVector* normal) {
  // Left probes 5 units along local +x, right along -x and back along -z, turned by the player's
  // rotation, so changing the rotation changes which wall is found. Success needs both a hit and
  // the runnable bit. The normal is written on success only; a caller's old value survives a miss.
  KdVector local{0.0f, 0.0f, 0.0f, 0.0f};
  switch (type) {
    case WALLTYPE_LEFT:
      local.x = kProbeSide;
      break;
    case WALLTYPE_RIGHT:
      local.x = -kProbeSide;
      break;
    case WALLTYPE_BACK:
      local.z = kProbeBack;
      break;
    default:
      return 0;
  }
  KdVector probe;
  MatrixApplyVector(&probe, &_ob_rotation, &local);
  SColGround hit;
  hit.Init();
  if (!scolGetWall(&hit, &probe, &_ob_position) || !(hit.attribute & kRunnableWall)) return 0;
  if (normal) *normal = hit.normal;
  return 1;
}

// The yaw comes from the wall's normal: along it on the back wall, a quarter turn off it on the
// sides. For a normal of yaw 0 the left wall gives 16384 and the right wall -16384, which puts the
// wall on the side CheckCollisionLR probes. Other states keep their yaw, but pitch and roll are
// levelled in every case.
void CPlayer::_angleControlWall(const KdVector* normal, int state) {
  KdRotation w;
  VectorToRotation(&w, normal);
  switch (state) {
    case ANIM_ID_WALL_LOCKED_IDLE:
      _ob_rotation.y = w.y;
      break;
    case ANIM_ID_WALL_R_IDLE:
    case ANIM_ID_WALL_R_RUN:
      _ob_rotation.y = w.y - kQuarter;
      break;
    case ANIM_ID_WALL_L_IDLE:
    case ANIM_ID_WALL_L_RUN:
      _ob_rotation.y = w.y + kQuarter;
      break;
    default:
      break;
  }
  _ob_rotation.x = 0;
  _ob_rotation.z = 0;
}

// Goes by the state now running, so it turns the player in the wall idle and run states and merely
// levels pitch and roll in the others, such as a wall slash.
void CPlayer::_angleControlWall(const KdVector* normal) {
  _angleControlWall(normal, _pl_animation ? _pl_animation->GetAnimationId() : ANIM_ID_NONE);
}

void CPlayer::_angleControlWall(const KdVector* normal, WallType type) {
  switch (type) {
    case WALLTYPE_BACK:
      _angleControlWall(normal, static_cast<int>(ANIM_ID_WALL_LOCKED_IDLE));
      break;
    case WALLTYPE_RIGHT:
      _angleControlWall(normal, static_cast<int>(ANIM_ID_WALL_R_IDLE));
      break;
    case WALLTYPE_LEFT:
      _angleControlWall(normal, static_cast<int>(ANIM_ID_WALL_L_IDLE));
      break;
    default:
      break;
  }
}

// Measures the stick against the yaw the player has on that side wall: the normal's yaw plus a
// quarter turn on the left, minus one on the right. With a left wall of normal yaw 0 that is
// 16384, and a stick at 20480 is 4096 away. A resting stick returns 0 with angle 0; the + 1 keeps
// cross 0 of an active stick apart from it.
int CPlayer::Stick1ToRotationDiffWall(WallType type, const KdVector* normal, int* angle) const {
  if (!_pl_stickActive) {
    if (angle) *angle = 0;
    return 0;
  }
  KdRotation w;
  VectorToRotation(&w, normal);
  w.y += type == WALLTYPE_LEFT ? kQuarter : -kQuarter;
  const int d = AngleCalculateDifference(_pl_stickRotation.y, w.y, 65536);
  if (angle) *angle = d;
  return AngleToCross(d) + 1;
}

// Tries to catch a wall out of free movement. The player must be off the ground and off walls,
// permitted to take one and not paralysed, and the ground state must already report a contact in
// front or at a side. Stick, velocity and motion travel together give the probe's direction.
void CPlayer::MainOutControlWall() {
  if (CObjectBase::CheckWall() || !_ob_wallOk || CheckLand() || GetNowParalize() || !_pl_animation) return;
  const SColGround* g = _ob_groundState.ground;
  if (!g[SColGroundState::FRONT].found && !g[SColGroundState::SIDE_A].found && !g[SColGroundState::SIDE_B].found) return;
  KdVector v{0.0f, 0.0f, 0.0f, 0.0f};
  if (_pl_stickActive) {
    const KdVector ahead{0.0f, 0.0f, kEntryAhead, 0.0f};
    MatrixApplyVector(&v, &_pl_stickRotation, &ahead);
  }
  v += _ob_velocity;
  v += _ob_motionMoved;
  v.y = 0.0f;
  v.Unit();
  v *= kEntryProbe;
  SColGround hit;
  hit.Init();
  if (!scolGetWall(&hit, &v, &_ob_position) || !(hit.attribute & kRunnableWall)) return;
  KdRotation w;
  VectorToRotation(&w, &hit.normal);
  const int d = AngleCalculateDifference(_ob_rotation.y, w.y, 65536);
  // Right is the starting choice. A locked player takes the wall at the back whatever the angle;
  // otherwise a yaw difference of 1 or more means left, and 0 or less stays right.
  WallType type = WALLTYPE_RIGHT;
  int state = ANIM_ID_WALL_R_IDLE;
  if (_pl_locked) {
    type = WALLTYPE_BACK;
    state = ANIM_ID_WALL_LOCKED_IDLE;
  } else if (d >= 1) {
    type = WALLTYPE_LEFT;
    state = ANIM_ID_WALL_L_IDLE;
  }
  // CheckCollisionLR probes in the player's own frame, so the turn has to come before the check,
  // and the old rotation is kept to be put back on a miss.
  const KdRotation saved = _ob_rotation;
  _angleControlWall(&hit.normal, state);
  if (!CheckCollisionLR(type, nullptr)) {
    _ob_rotation = saved;
    return;
  }
  auto* anim = static_cast<CPlayerAnimation*>(_pl_animation);
  SetVel(0.0f, 0.0f, 0.0f);
  // An animation of level 90 or more isn't asked to end at the next frame, though the wall state
  // is requested all the same.
  if (anim->GetAnimationLevel() < kLevelKeep) anim->RequestAnimationKillNextFrame();
  anim->SetWallCount(0);
  anim->RequestAnimationUseList(state);
  SetNextMotionDontLink();
  _angleControlWall(&hit.normal, state);
  SoundRequestPlayer(kSoundWall, 0.0f, 0);
}

// ---- animation helpers ----

int CPlayerAnimation::GetMotionIdLR(WallType type, int row) {
  // A row outside the table yields motion 0, and a type other than left reads the right column.
  // Row 8, the slash, gives 37 on the left wall and 36 on the right.
  if (row < 0 || row >= static_cast<int>(std::size(kMotionTableWallLR))) return 0;
  return kMotionTableWallLR[row][type == WALLTYPE_LEFT ? 0 : 1];
}

// Wall states call this on enter and EndWall on leave; without that pairing gravity would stay
// off. It also clears the count and the lost flag that an earlier wall state left behind.
void CPlayerAnimation::StartWall(WallType type) {
  _pa_wallCount = 0;
  _pa_wallLost = 0;
  _pa_player->SetWall(1, type);
  _pa_player->SetGravity(0);
}

void CPlayerAnimation::EndWall() {
  _pa_wallLost = 1;
  _pa_player->SetWall(0, WALLTYPE_RELEASED);
  _pa_player->SetGravity(1);
}

void CPlayerAnimation::RequestMotionLR(WallType type, int row) { RequestMotionDifference(GetMotionIdLR(type, row)); }

void CPlayerAnimation::RequestAnimationWallIdleLR(WallType type) {
  RequestAnimationUseList(type == WALLTYPE_LEFT ? ANIM_ID_WALL_L_IDLE : ANIM_ID_WALL_R_IDLE);
}

void CPlayerAnimation::RequestAnimationWallRunLR(WallType type) {
  RequestAnimationUseList(type == WALLTYPE_LEFT ? ANIM_ID_WALL_L_RUN : ANIM_ID_WALL_R_RUN);
}

void CPlayerAnimation::RequestAnimationWallOutLR(WallType type) {
  RequestAnimationUseList(type == WALLTYPE_LEFT ? ANIM_ID_WALL_L_OUT : ANIM_ID_WALL_R_OUT);
}

// Works in two phases told apart by _pa_jumpStart, which has to be 0 when the jump begins, as
// WALL_LR_JUMP sets it. Until the motion reaches data frame 0 the player waits; then upward speed,
// forward speed and push are applied once. Steering, wall entry and the landing test start on the
// frame after take-off.
int CPlayerAnimation::WallJumpProcess(f32 pushX, f32 pushZ, f32 forward) {
  CPlayer* p = _pa_player;
  const PlayerPerformanceData* perf = p->GetPerformance();
  if (!_pa_jumpStart) {
    if (GetFrameMotion() >= GetMotionDataFrame(0)) {
      p->MainJumpJust(perf->Float(PPF_JUMP_UP), forward);
      p->AddVel(pushX, 0.0f, pushZ);
      _pa_jumpStart = 1;
      SoundRequestPlayer(kSoundJump, 0.0f, 0);
    }
    return ANIM_RET_CONTINUE;
  }
  p->SetWallOk(1);
  p->AngleControl(0);
  p->MainJump(perf->Float(PPF_JUMP_STEER));
  if (p->CheckLand()) {
    RequestAnimationUseList(ANIM_ID_LANDING);
    return ANIM_RET_END;
  }
  return ANIM_RET_CONTINUE;
}

// On leave the parameter is compared with the state that wants to follow. KEEP refuses a double
// jump before data frame 2 and a jump slash before data frame 1; other states get CONTINUE at
// once.
int CPlayerAnimation::WallJumpLeave(int param) {
  const f32 frame = GetFrameMotion();
  if (param == ANIM_ID_DOUBLE_JUMP && frame < GetMotionDataFrame(2)) return ANIM_RET_KEEP;
  if (param == ANIM_ID_SLASH_JUMP00 && frame < GetMotionDataFrame(1)) return ANIM_RET_KEEP;
  return ANIM_RET_CONTINUE;
}

// ---- side walls ----

int CPlayerAnimation::WALL_LR_IDLE(int message, int, WallType t) {
  // The order of the frame tests decides when several hold: a moved stick starts the run even for
  // a locked player, then the lock leads to the back wall, and a lost wall or a near landing comes
  // last.
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      StartWall(t);
      RequestMotionLR(t, kRowStand);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (p->Stick1Check()) {
        RequestAnimationWallRunLR(t);
        return ANIM_RET_END;
      }
      if (p->CheckLocked()) {
        RequestAnimationUseList(ANIM_ID_WALL_LOCKED_IDLE);
        return ANIM_RET_END;
      }
      if (!Landing(p) && p->CheckCollisionLR(t, nullptr)) return ANIM_RET_CONTINUE;
      RequestAnimationWallOutLR(t);
      return ANIM_RET_END;
    case ANIM_MSG_LEAVE:
      EndWall();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALL_LR_RUN(int message, int, WallType t) {
  CPlayer* p = _pa_player;
  KdVector normal{0.0f, 0.0f, 0.0f, 0.0f};
  int angle = 0;
  switch (message) {
    case ANIM_MSG_ENTER:
      StartWall(t);
      StartRun();
      p->SetNextMotionDontLink();
      p->CheckCollisionLR(t, &normal);
      p->Stick1ToRotationDiffWall(t, &normal, &angle);
      RequestMotionLR(t, std::abs(angle) < kRunAngle ? kRowRun : kRowStand);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      ProcessRun();
      if (p->CheckLocked()) {
        RequestAnimationUseList(ANIM_ID_WALL_LOCKED_IDLE);
        return ANIM_RET_END;
      }
      // Touching the ground ends the run without requesting a follow-up here, unlike the other
      // exits, which name their next state first.
      if (p->CheckLand()) return ANIM_RET_END;
      if (!p->CheckCollisionLR(t, &normal)) _pa_wallLost = 1;
      if (_pa_wallLost) {
        RequestAnimationWallOutLR(t);
        return ANIM_RET_END;
      }
      // Turned to this frame's normal, so the run follows a wall that bends.
      p->_angleControlWall(&normal);
      if (p->Stick1ToRotationDiffWall(t, &normal, &angle)) {
        const int a = std::abs(angle);
        // From 19115, about 105 degrees, the player turns about. On a left wall of normal yaw 0
        // the yaw 16384 becomes 49152, the same direction as -16384, which is the yaw for a right
        // wall; the run therefore goes on as the other side's state.
        if (a >= kTurnAngle) {
          p->GetRotation()->y += kHalf;
          RequestAnimationWallRunLR(Other(t));
          return ANIM_RET_END;
        }
        // Below 13654, about 75 degrees, the run motion plays; from there up to the turn limit the
        // standing motion does, while the state remains the run.
        RequestMotionLR(t, a < kRunAngle ? kRowRun : kRowStand);
      } else {
        RequestAnimationWallIdleLR(t);
        return ANIM_RET_END;
      }
      if (Landing(p)) {
        RequestAnimationWallOutLR(t);
        return ANIM_RET_END;
      }
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      EndWall();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

// Drops the player off a side or back wall. Wall entry is barred for the whole state, since
// MainOutControlWall could otherwise catch the same wall at once. KEEP lets the state outlast its
// motion until the player lands.
int CPlayerAnimation::WallOutStep(int message, int motion) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      p->SetWallOk(0);
      EndWall();
      RequestMotion(motion);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      if (!p->CheckLand()) return ANIM_RET_CONTINUE;
      RequestAnimationUseList(ANIM_ID_LANDING);
      return ANIM_RET_END;
    case ANIM_MSG_MOTION_END:
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      p->SetWallOk(1);
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALL_LR_OUT(int message, int, WallType t) { return WallOutStep(message, GetMotionIdLR(t, kRowOut)); }

// Wall entry is closed until WallJumpProcess has taken off, and drag is off for the whole jump.
// The push is opposite in sign to the probe: a right wall, probed at -x, gives +1 in x.
int CPlayerAnimation::WALL_LR_JUMP(int message, int param, WallType t) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      p->SetWallOk(0);
      p->SetDrag(0);
      _pa_jumpStart = 0;
      RequestMotion(kMotionSideJump);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      return WallJumpProcess(t == WALLTYPE_RIGHT ? kWallJumpPush : -kWallJumpPush, 0.0f,
                             p->GetPerformance()->Float(PPF_JUMP_FORWARD));
    case ANIM_MSG_MOTION_END:
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      p->SetWallOk(1);
      p->SetDrag(1);
      return WallJumpLeave(param);
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALL_LR_SLASH(int message, int, WallType t) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      StartSlash(0);
      StartWall(t);
      RequestMotionLR(t, kRowSlash);
      // Effect ids run on by sword level from the base of each side, so level 2 on the right wall
      // shows 1000142.
      p->EffectOn((t == WALLTYPE_RIGHT ? kEffectSlashRight : kEffectSlashLeft) + static_cast<u32>(CPlayer::GetSwordLevel()));
      SoundRequestPlayer(kSoundWallSlash, 0.0f, 0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      HitWindow(false);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      RequestAnimationWallIdleLR(t);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      EndWall();
      EndSlash();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALL_LR_SHOT(int message, int, WallType t) {
  switch (message) {
    case ANIM_MSG_ENTER:
      StartShot(0);
      StartWall(t);
      RequestMotionLR(t, kRowShot);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      ThrowAtMark(t == WALLTYPE_LEFT ? 1 : 0);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      RequestAnimationWallIdleLR(t);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      EndWall();
      // The throw ends with the state, as on the back wall.
      EndShot();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALL_LR_DASH(int message, int param, WallType t) {
  CPlayer* p = _pa_player;
  const int answer = DASH(message, param);
  switch (message) {
    case ANIM_MSG_ENTER:
      StartWall(t);
      break;
    case ANIM_MSG_FRAME:
      // Passing the wall's end clears the wall mark and lets the dash go on, without the gravity
      // change that EndWall makes on leave.
      if (!p->CheckCollisionLR(t, nullptr)) p->SetWall(0, t);
      break;
    case ANIM_MSG_MOTION_END:
      // Both sides are tried, left first, whichever wall the dash began on; with neither found, no
      // wall state is requested here.
      if (p->CheckCollisionLR(WALLTYPE_LEFT, nullptr)) {
        RequestAnimationUseList(ANIM_ID_WALL_L_IDLE);
      } else if (p->CheckCollisionLR(WALLTYPE_RIGHT, nullptr)) {
        RequestAnimationUseList(ANIM_ID_WALL_R_IDLE);
      }
      break;
    case ANIM_MSG_LEAVE:
      EndWall();
      break;
    default:
      break;
  }
  return answer;
}

// Makes the seven handlers of one side by name pasting, each passing message and parameter on with
// the side fixed. A new common side-wall state needs its line here to get a left and a right
// handler.
#define WALL_SIDE_HANDLERS(X, common, type)                                                                 \
  int CPlayerAnimation::X##_IDLE(int m, int p) { return common##_IDLE(m, p, type); }                     \
  int CPlayerAnimation::X##_RUN(int m, int p) { return common##_RUN(m, p, type); }                       \
  int CPlayerAnimation::X##_OUT(int m, int p) { return common##_OUT(m, p, type); }                       \
  int CPlayerAnimation::X##_JUMP(int m, int p) { return common##_JUMP(m, p, type); }                     \
  int CPlayerAnimation::X##_SLASH(int m, int p) { return common##_SLASH(m, p, type); }                   \
  int CPlayerAnimation::X##_SHOT(int m, int p) { return common##_SHOT(m, p, type); }                     \
  int CPlayerAnimation::X##_DASH(int m, int p) { return common##_DASH(m, p, type); }
WALL_SIDE_HANDLERS(WALL_R, WALL_LR, WALLTYPE_RIGHT)
WALL_SIDE_HANDLERS(WALL_L, WALL_LR, WALLTYPE_LEFT)
#undef WALL_SIDE_HANDLERS

// ---- back wall ----

int CPlayerAnimation::WALL_LOCKED_IDLE(int message, int) {
  CPlayer* p = _pa_player;
  KdVector normal{0.0f, 0.0f, 0.0f, 0.0f};
  switch (message) {
    case ANIM_MSG_ENTER:
      StartWall(WALLTYPE_BACK);
      // A player coming from a side wall still has it at the side, so both sides are probed for
      // the normal. The turn goes by the running state's id and gives the back-wall yaw only if
      // GetAnimationId already answers ANIM_ID_WALL_LOCKED_IDLE.
      if (p->CheckCollisionLR(WALLTYPE_LEFT, &normal) || p->CheckCollisionLR(WALLTYPE_RIGHT, &normal)) {
        p->_angleControlWall(&normal);
      }
      RequestMotionDifference(kMotionBackIdle);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME: {
      int answer = ANIM_RET_CONTINUE;
      if (!p->CheckLocked()) {
        answer = ANIM_RET_END;
        if (p->CheckCollisionLR(WALLTYPE_BACK, &normal)) {
          const bool left = TargetBearing(p) > 0;
          p->_angleControlWall(&normal, left ? WALLTYPE_LEFT : WALLTYPE_RIGHT);
          RequestAnimationUseList(left ? ANIM_ID_WALL_L_IDLE : ANIM_ID_WALL_R_IDLE);
        }
      }
      ++_pa_wallCount;
      // A negative limit means no limit. With 120, counts 1 to 120 pass and the player drops off
      // on the frame that brings the count to 121; StartWall restarts the count on entry.
      const s32 limit = p->GetPerformance()->Int(PPF_BACK_WALL_LIMIT);
      if (Landing(p) || (limit >= 0 && _pa_wallCount > limit) || !p->CheckCollisionLR(WALLTYPE_BACK, nullptr)) {
        RequestAnimationUseList(ANIM_ID_WALL_LOCKED_OUT);
        return ANIM_RET_END;
      }
      return answer;
    }
    case ANIM_MSG_LEAVE:
      EndWall();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALL_LOCKED_OUT(int message, int) { return WallOutStep(message, kMotionBackOut); }

// Differs from the side jump in its push, +1 in z against a probe at -z, and in having no forward
// speed. StartJump and EndJump bracket it, and WallJumpLeave refuses early follow-ups in the same
// way.
int CPlayerAnimation::WALL_LOCKED_JUMP(int message, int param) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      p->SetWallOk(0);
      StartJump();
      RequestMotion(kMotionBackJump);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      return WallJumpProcess(0.0f, kWallJumpPush, 0.0f);
    case ANIM_MSG_MOTION_END:
      return ANIM_RET_KEEP;
    case ANIM_MSG_LEAVE:
      EndJump();
      p->SetWallOk(1);
      return WallJumpLeave(param);
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALL_LOCKED_DASH(int message, int param) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      StartDash();
      StartWall(WALLTYPE_BACK);
      // Closed at the start and opened once the motion passes frame 10, so the wall being left
      // isn't caught straight away. Leave opens it too, for a dash cut off before that.
      p->SetWallOk(0);
      break;
    case ANIM_MSG_FRAME:
      p->AngleControl(0);
      if (GetFrameMotion() > kBackDashWallOk) p->SetWallOk(1);
      if (!p->CheckCollisionLR(WALLTYPE_BACK, nullptr)) p->SetWall(0, WALLTYPE_BACK);
      break;
    case ANIM_MSG_LEAVE:
      EndDash();
      EndWall();
      p->SetWallOk(1);
      break;
    default:
      break;
  }
  return DASH(message, param);
}

int CPlayerAnimation::WALL_LOCKED_SLASH00(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER: {
      StartWall(WALLTYPE_BACK);
      StartSlash(0);
      // Decided once on enter, so motion and effect agree for the whole slash: a positive bearing
      // gives motion 53 and base 1000170, otherwise 52 and 1000160, with the sword level added to
      // the base.
      const bool left = TargetBearing(p) > 0;
      RequestMotion(left ? kMotionBackSlashLeft : kMotionBackSlashRight);
      p->EffectOn((left ? kEffectBackLeft : kEffectBackRight) + static_cast<u32>(CPlayer::GetSwordLevel()));
      SoundRequestPlayer(kSoundWallSlash, 0.0f, 0);
      return ANIM_RET_CONTINUE;
    }
    case ANIM_MSG_FRAME:
      HitWindow(true);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      RequestAnimationUseList(ANIM_ID_WALL_LOCKED_IDLE);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      EndWall();
      EndSlash();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}

int CPlayerAnimation::WALL_LOCKED_SHOT00(int message, int) {
  CPlayer* p = _pa_player;
  switch (message) {
    case ANIM_MSG_ENTER:
      StartWall(WALLTYPE_BACK);
      StartShot(0);
      RequestMotion(TargetBearing(p) > 0 ? kMotionBackShotLeft : kMotionBackShotRight);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_FRAME:
      // Gets 1 whichever motion the bearing picked; on the side walls this value depends on the
      // side.
      ThrowAtMark(1);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_MOTION_END:
      RequestAnimationUseList(ANIM_ID_WALL_LOCKED_IDLE);
      return ANIM_RET_CONTINUE;
    case ANIM_MSG_LEAVE:
      EndWall();
      EndShot();
      return ANIM_RET_CONTINUE;
    default:
      return ANIM_RET_CONTINUE;
  }
}
