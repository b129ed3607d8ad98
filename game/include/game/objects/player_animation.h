// CPlayerAnimation: the player's animation state machine. Each frame the rows of the player's
// animation table whose situation (locked on, flying, on a wall, rooted) fits and whose controller
// condition holds post their state; the running motion row's cancel window lets a press end the
// running state early so that the table starts the next one in the same frame. The movement
// states (standing, idling, walking, running, dashing, jumping, falling and landing) live here too.
#pragma once
#include "game/objects/animation_base.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"

// Animation ids of the player's states that the base header does not name.
enum : int {
  ANIM_ID_WALK = 2,
  ANIM_ID_WALK2 = 3,
  ANIM_ID_DASH = 6,
  ANIM_ID_JUMP = 7,
  ANIM_ID_DOUBLE_JUMP = 9,
  ANIM_ID_DASH_JUMP = 10,
  ANIM_ID_JUMP_ATTACK00 = 33,
  ANIM_ID_SLASH00 = 36,
  ANIM_ID_SLASH_JUMP00 = 39,
  ANIM_ID_SLASH_FLICK00 = 42,
  ANIM_ID_SHOT00 = 43,
  ANIM_ID_SHOT_JUMP00 = 46,
  ANIM_ID_SHOT_JUMP01 = 47,
  ANIM_ID_WALL_R_IDLE = 50,
  ANIM_ID_WALL_R_RUN = 51,
  ANIM_ID_WALL_R_OUT = 52,
  ANIM_ID_WALL_R_JUMP = 53,
  ANIM_ID_WALL_R_LANDING = 54,
  ANIM_ID_WALL_R_SLASH = 55,
  ANIM_ID_WALL_R_SHOT = 56,
  ANIM_ID_WALL_R_DASH = 59,
  ANIM_ID_WALL_L_IDLE = 60,
  ANIM_ID_WALL_L_RUN = 61,
  ANIM_ID_WALL_L_OUT = 62,
  ANIM_ID_WALL_L_JUMP = 63,
  ANIM_ID_WALL_L_LANDING = 64,
  ANIM_ID_WALL_L_SLASH = 65,
  ANIM_ID_WALL_L_SHOT = 66,
  ANIM_ID_WALL_L_DASH = 69,
  ANIM_ID_WALL_LOCKED_IDLE = 70,
  ANIM_ID_WALL_LOCKED_OUT = 71,
  ANIM_ID_WALL_LOCKED_JUMP = 72,
  ANIM_ID_WALL_LOCKED_DASH = 73,
  ANIM_ID_WALL_LOCKED_SLASH00 = 74,
  ANIM_ID_WALL_LOCKED_SHOT00 = 75,
  ANIM_ID_LOCKED_IDLE = 76,
  ANIM_ID_LOCKED_WALK = 77,
  ANIM_ID_LOCKED_DASH = 79,
  ANIM_ID_STAB_START = 84,
  ANIM_ID_STAB = 85,
  ANIM_ID_GUARDBREAK = 89,
  ANIM_ID_SPELL = 90,
  ANIM_ID_SPELL_WALL_L = 91,
  ANIM_ID_SPELL_WALL_R = 92,
  ANIM_ID_SPELL_WALL_LOCKED = 93,
  ANIM_ID_SPELL_JUMP = 94,
  ANIM_ID_FREEZE = 99,
};

// Controller condition of a table row (CheckPadType).
enum PlayerPadType : s16 {
  PPT_ALWAYS = 0,        // also with the pad disabled
  PPT_LIST = 1,          // never: reached only by RequestAnimationUseList
  PPT_STICK1 = 2,        // left stick pushed
  PPT_STICK1_WALK = 3,   // left stick pushed no further than the walk tilt
  PPT_STICK1_RUN = 4,    // left stick pushed past the walk tilt
  PPT_STICK2 = 5,        // right stick pushed
  PPT_STICK2_WALK = 6,
  PPT_STICK2_RUN = 7,
  PPT_LOCKON = 8,        // lock-on button held
  PPT_SHOOT = 9,         // throw newly pressed with a bullet in stock
  PPT_ZAP = 10,          // sword newly pressed
  PPT_ZAP_CHARGE = 11,   // sword held with more second value than the stab needs
  PPT_JUMP = 12,         // jump newly pressed
  PPT_DASH = 13,         // dash newly pressed
  PPT_MAGIC = 14,        // magic newly pressed with a spell in stock
};

// One row of the player's animation table (16 bytes). The situation fields take -1 for either.
struct SPlayerAnimationData {
  s16 state;     // animation id; -1 ends the table
  s16 priority;  // request priority
  s16 level;     // level the state runs at once entered
  s16 pad;       // PlayerPadType
  s16 locked;    // 0: not locked on; 1: locked on
  s16 inAir;     // 0: not flying; 1: flying
  s16 wall;      // 0: off walls; 1: any wall; 2, 3, 4: a wall of type 1, 2, 3
  s16 rooted;    // 0: not rooted; above 0: rooted
};
static_assert(sizeof(SPlayerAnimationData) == 16);

inline constexpr int PLAYER_ANIMATION_ROWS = 59;
// The 59 rows and the closing row.
extern const SPlayerAnimationData Player_AnimationTable[PLAYER_ANIMATION_ROWS + 1];

// Frames off the ground after which the player counts as flying.
inline constexpr int PLAYER_FLY_FRAMES = 5;
// The idle frame count at which the standing pose is requested.
inline constexpr int PLAYER_STANDING_IDLE = 300;
// Vertical velocity below which a jump that touches the ground lands.
inline constexpr f32 PLAYER_LANDING_VELOCITY = 0.2f;
// Stage debug status bit that keeps the player alive at no life.
inline constexpr u32 PLAYER_DEBUG_NO_DEATH = 0x8000000;

// The first of the four footstep sounds of a ground material (bits 4 to 7 of a land attribute);
// -1 for materials without footsteps.
int FootstepSoundBase(int material);
// The ground material of a land attribute word.
inline int GroundMaterial(u32 attribute) { return static_cast<int>((attribute >> 4) & 0xF); }

// The rooted status of the player (walks slowed to the rooted walk).
int PlayerRooted(const CPlayer* player);

class CPlayerAnimation : public CAnimationBase {
 public:
  // `tableSize` is the byte size of the chunk the motion table was read from; the row search never
  // reads past it.
  CPlayerAnimation(CObjectBase* player, SPlayerMotionData* motionTable, u32 tableSize);

  // Virtual operations.
  // The row of motion `id`, scanned in player-row steps; a built-in row carrying `id` (no cancel
  // window, no marks) when the table has none, so a state never runs without a row.
  SMotionData* _searchMotion(int id) override;
  void Prosess() override;
  void CreateRequestAnimation() override;

  // Movement states.
  int IDLE(int message, int param) override;
  int WALK(int message, int param) override;
  int WALK2(int message, int param) override;
  int RUN(int message, int param) override;
  int DASH(int message, int param) override;
  int JUMP(int message, int param) override;
  int DOUBLE_JUMP(int message, int param) override;
  int DASH_JUMP(int message, int param) override;
  int FALL_DOWN(int message, int param) override;
  int LANDING(int message, int param) override;
  int LOCKED_IDLE(int message, int param) override;
  int LOCKED_WALK(int message, int param) override;
  int LOCKED_DASH(int message, int param) override;
  int STANDING(int message, int param) override;

  // Reactions, death and the multi-kill pose.
  int DAMAGE(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int PARALYZE(int message, int param) override;
  int FREEZE(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int BEKILLED(int message, int param) override;

  // Spells.
  int SPELL(int message, int param) override;
  int SPELL_WALL_L(int message, int param) override;
  int SPELL_WALL_R(int message, int param) override;
  int SPELL_WALL_LOCKED(int message, int param) override;
  int SPELL_JUMP(int message, int param) override;
  int SPELL00(int message, int param) override;
  int SPELL01(int message, int param) override;
  int SPELL02(int message, int param) override;

  // Attacks.
  int SLASH00(int message, int param) override;
  int SLASH_JUMP00(int message, int param) override;
  int SLASH_FLICK00(int message, int param) override;
  int SHOT00(int message, int param) override;
  int SHOT_JUMP00(int message, int param) override;
  int SHOT_JUMP01(int message, int param) override;
  int STAB_START(int message, int param) override;
  int STAB(int message, int param) override;

  // Walls.
  int WALL_R_IDLE(int message, int param) override;
  int WALL_R_RUN(int message, int param) override;
  int WALL_R_OUT(int message, int param) override;
  int WALL_R_JUMP(int message, int param) override;
  int WALL_R_SLASH(int message, int param) override;
  int WALL_R_SHOT(int message, int param) override;
  int WALL_R_DASH(int message, int param) override;
  int WALL_L_IDLE(int message, int param) override;
  int WALL_L_RUN(int message, int param) override;
  int WALL_L_OUT(int message, int param) override;
  int WALL_L_JUMP(int message, int param) override;
  int WALL_L_SLASH(int message, int param) override;
  int WALL_L_SHOT(int message, int param) override;
  int WALL_L_DASH(int message, int param) override;
  int WALL_LOCKED_IDLE(int message, int param) override;
  int WALL_LOCKED_OUT(int message, int param) override;
  int WALL_LOCKED_JUMP(int message, int param) override;
  int WALL_LOCKED_DASH(int message, int param) override;
  int WALL_LOCKED_SLASH00(int message, int param) override;
  int WALL_LOCKED_SHOT00(int message, int param) override;

  // The current motion row as a player row (no hands, no cancel window off the table).
  const SPlayerMotionData* GetMotionPlayer() const;
  // 1 while the frame lies inside the current row's cancel window.
  int CheckCancelWindow() const;
  // The first table row of state `id`, or null.
  const SPlayerAnimationData* SearchAnimation(int id) const;
  // Posts the first row of state `id` whatever its filters and condition; 0 when no row has it.
  int RequestAnimationUseList(int id);
  int CheckPadType(const SPlayerAnimationData* row) const;
  int CheckFlying() const;
  int CheckWall() const;
  // 1 sword, 2 throw, 3 dash, 4 jump: the last allowed press inside the running row's cancel
  // window; 0 outside it or without a press.
  int CheckMotionCancel(int slash, int shot, int dash, int jump) const;
  // The button was pressed recently enough to count as the next attack.
  int CheckNextAttack(int button) const;

  // Movement helpers.
  void StartRun();
  void ProcessRun();
  void SoundRequestRun(int base, int variant);
  void StartJump();
  void EndJump();
  void StartDash();
  void ControlDash();
  void EndDash();

  // Attack helpers.
  void _startAttackDefault();
  void StartSlash(int aim);
  void EndSlash();
  void StartShot(int aim);
  void EndShot();
  void MakeBullet(KdRotation* rotation, int param);
  // The sword combo's next blow after `previous`; requests its motion, effect and sounds.
  int SLASH00_MOTION(int previous);
  void SLASH00_JUMP_REQUESTMOTION();
  void SHOT00_REQUESTMOTION();
  void SHOT00_JUMP_REQUESTMOTION();

  // Wall helpers.
  void StartWall(WallType type);
  void EndWall();
  void RequestMotionLR(WallType type, int row);
  void RequestAnimationWallIdleLR(WallType type);
  void RequestAnimationWallRunLR(WallType type);
  void RequestAnimationWallOutLR(WallType type);
  int GetWallCount() const { return _pa_wallCount; }
  void SetWallCount(int n) { _pa_wallCount = n; }
  // The motion of a side-wall row for the wall type (the left column for the left wall).
  static int GetMotionIdLR(WallType type, int row);
  int GetShotReleased() const { return _pa_shotReleased; }

  CPlayer* GetPlayer() const { return _pa_player; }
  const SPlayerAnimationData* GetAnimationTable() const { return _pa_table; }
  int GetJumpStart() const { return _pa_jumpStart; }
  int GetGroundTouch() const { return _pa_groundTouch; }
  void SetGroundTouch(int on) { _pa_groundTouch = on; }
  int GetDashOnGround() const { return _pa_dashOnGround; }

 private:
  // The jump step of the jump (0) or the double jump (1).
  int JUMP_PROCESS(int j);
  // Whether the row's situation filters admit the player now.
  int CheckRowSituation(const SPlayerAnimationData* row, int locked, int flying, int wall, int rooted,
                        int wallType) const;
  // A dash with the after-image along `stickDiff`, then motion `motion`.
  void BeginDash(int stickDiff, int motion);
  // Effect `id` fixed at the player's draw matrix.
  void EffectAtPlayer(u32 id);
  // The spell states' common handler.
  int SPELL_MAIN(int message, int param, int callType);
  // Side-wall handlers shared by both sides.
  int WALL_LR_IDLE(int message, int param, WallType t);
  int WALL_LR_RUN(int message, int param, WallType t);
  int WALL_LR_OUT(int message, int param, WallType t);
  int WALL_LR_JUMP(int message, int param, WallType t);
  int WALL_LR_SLASH(int message, int param, WallType t);
  int WALL_LR_SHOT(int message, int param, WallType t);
  int WALL_LR_DASH(int message, int param, WallType t);
  // The wall-jump step after take-off, shared by the side and back walls.
  int WallJumpProcess(f32 pushX, f32 pushZ, f32 forward);
  // Falling off a wall until the ground: wall-ok off meanwhile.
  int WallOutStep(int message, int motion);
  // The refusals of a wall jump's leave.
  int WallJumpLeave(int param);
  // The throw at mark 0: a bullet when one is in stock; the released flag either way.
  void ThrowAtMark(int param);
  // On the ground once the motion has come round: LANDING requested, 5; else 4.
  int LandWhenLooped();
  // The attack check from mark 0 on (to mark 1 when bounded).
  void HitWindow(bool bounded);
  // Shockwave release of a sword blow past mark 5.
  void ReleaseShockWave();

  CPlayer* _pa_player;
  const SPlayerAnimationData* _pa_table;
  s32 _pa_jumpStart;
  s32 _pa_groundTouch;
  s32 _pa_footstep[4];
  s32 _pa_shotReleased;
  s32 _pa_slashTurn;
  s32 _pa_shockReleased;
  s32 _pa_beKilled;
  s32 _pa_beKilledMark;
  u32 _pa_beKilledEffect[2];
  s32 _pa_wallLost;
  s32 _pa_wallCount;
  s32 _pa_dashOnGround;
  u32 _pa_paralyzeEffect;
  u32 _pa_freezeEffect;
  f32 _pa_savedMotionSpeed;
  f32 _pa_savedLinkSpeed;
  s32 _pa_knockFlySound;
  u32 _pa_airShotEffect;
  s32 _pa_stabCharged;
  u32 _pa_stabEffect;
  SSoundData _pa_stabSound;
  // The row of a motion id the table lacks.
  SMotionData _pa_default;
  // The player rows and their count, bounded by the chunk size.
  SPlayerMotionData* _pa_motionTable;
  u32 _pa_motionRows;
};
