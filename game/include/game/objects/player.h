// CPlayer: the character the player steers. It reads one controller through eight configurable
// buttons and the left stick, runs its own animation state machine, keeps the lock-on target,
// turns its head toward it, and draws two hand models, a lock-on marker and a search marker
// besides its body. Every number (speeds, search ranges, stocks, node numbers) comes from the
// character's model package, which is checked before a player is made from it.
#pragma once
#include "game/objects/animation_base.h"
#include "game/objects/object_base.h"
#include "game/objects/object_math.h"

class CAnimationBase;
class CPlayer;
class CTargetBase;
class CPlayerMuffler;
class DrawPlayerInfo;
class TlMultiModelData;
class VdObject3D;

// One row of the player's motion table (32 bytes, little-endian); the table ends with id -1.
struct SPlayerMotionData {
  SMotionData motion;
  s8 handRight;      // right hand model: model number = value + 5
  s8 handLeft;       // left hand model: model number = value + 2
  u8 cancelStart;    // cancel window, in frames times the motion base speed
  u8 cancelEnd;
  u8 cancelBySword;  // the window can be cancelled by a sword attack
  u8 cancelByThrow;
  u8 cancelByDash;
  u8 cancelByJump;
};
static_assert(sizeof(SPlayerMotionData) == 32);

// Offsets of the player performance record (extension chunk 3, little-endian words).
enum PlayerPerformance : u32 {
  PPF_LOCK_ANGLE = 0,        // 3 x s32, one per search tier
  PPF_LOCK_ANGLE_KILL = 12,  // s32, during the after-kill window
  PPF_LOCK_RANGE = 16,       // 3 x f32
  PPF_LOCK_RANGE_KILL = 28,  // f32
  PPF_TURN_FACTOR = 32,
  PPF_WALK_SPEED = 36,
  PPF_RUN_SPEED = 40,
  PPF_LOCKED_WALK_SPEED = 44,
  PPF_WALK_TILT = 48,  // s32: tilt at or below which a push is a walk
  PPF_GROUND_SNAP = 52,
  PPF_NO_DAMAGE_FRAMES = 56,
  PPF_JUMP_UP = 60,       // 2 x f32: jump, double jump
  PPF_JUMP_FORWARD = 68,  // 2 x f32
  PPF_JUMP_STEER = 76,    // 2 x f32
  PPF_BACK_WALL_LIMIT = 84,
  PPF_AFTER_IMAGE_LIFE = 88,
  PPF_DASH_COST = 92,
  PPF_AFTER_IMAGE_RADIUS = 96,
  PPF_FADE_IN_FRAMES = 100,
  PPF_BEKILLED_REMOVE = 108,  // what a damaging hit adds to the kill window
  PPF_NO_VOICE_CHANCE = 116,
  PPF_AIM_ANGLE = 120,
  PPF_AIM_RANGE = 124,
  PPF_SWORD_LIFE_DRAIN = 128,
  PPF_SWORD_SECOND_DRAIN = 132,
  PPF_NEXT_ATTACK_FRAMES = 136,
  PPF_KILL_WINDOW = 140,  // the kill window's length in frames
  PPF_DRAIN_NODE = 144,
  PPF_AIR_HOP = 148,
  PPF_STAB_COST = 156,
  PPF_BULLET_START = 160,
  PPF_BULLET_LIFE = 164,
  PPF_THROW_NODE = 168,  // 2 x s32: hand parameter 1, hand parameter 0
  PPF_BULLET_SPEED = 176,
  PPF_BULLET_MAX = 180,
  PPF_NECK_NODE = 184,
  PPF_NECK_LIMIT = 188,
  PPF_NECK_FACTOR = 192,
  PPF_HAND_RIGHT_NODE = 196,
  PPF_HAND_LEFT_NODE = 200,
  PPF_STICK_FRONT = 204,
  PPF_STICK_BACK = 208,
  PPF_SPELL_START = 212,
  PPF_SPELL_MAX = 216,
  PPF_INVINCIBLE_FRAMES = 220,
  PPF_INVINCIBLE_CLOSE = 224,
  PPF_SHOCKWAVE_CHARGES = 228,
  PPF_SWORD_KILL_FACTOR = 232,  // 10 x f32, by kill count 1 to 10
  PPF_SIZE = 272,
};

// The player performance record read in place; every value is read through its offset.
class PlayerPerformanceData {
 public:
  s32 Int(u32 offset) const;
  f32 Float(u32 offset) const;

 private:
  u8 _bytes[PPF_SIZE];
};
static_assert(sizeof(PlayerPerformanceData) == PPF_SIZE);

// The player's eight buttons.
enum PlayerPadConfig : int {
  PPC_LOCKON = 0,
  PPC_SHOOT = 1,
  PPC_ZAP = 2,
  PPC_JUMP = 3,
  PPC_DASH = 4,
  PPC_BACKCAMERA = 5,
  PPC_SELTARGET = 6,
  PPC_MAGIC = 7,
  PPC_NUM = 8,
};

// Where the stick points relative to the facing.
enum StickDiff : int {
  STICKDIFF_NONE = 0,
  STICKDIFF_FRONT = 1,
  STICKDIFF_BACK = 2,
  STICKDIFF_SIDE_NEG = 3,  // negative angle difference
  STICKDIFF_SIDE_POS = 4,
};

enum WallType : u8 {
  WALLTYPE_NONE = 0,
  WALLTYPE_LEFT = 1,
  WALLTYPE_RIGHT = 2,
  WALLTYPE_BACK = 3,
  WALLTYPE_RELEASED = 4,
};

enum BeKilledLevel : u8 {};
enum PlayerSpellType : u8 { PST_NONE = 0, PST_BLAST = 1, PST_INVINCIBLE = 2, PST_SHOCKWAVE = 3 };

// Life, second value and stocks carried from one stage's player to the next (20 bytes, kept by
// the game system).
struct SPlayerConfig {
  s32 life;
  s32 second;
  s32 bullets;
  u8 spellType;
  u8 pad[3];
  s32 spells;
};
static_assert(sizeof(SPlayerConfig) == 20);

// Extension chunks of the player's model package.
enum PlayerPackageChunk : s16 {
  PLAYER_CHUNK_OBJECT = 0,
  PLAYER_CHUNK_MOTION = 1,
  PLAYER_CHUNK_POWER = 2,
  PLAYER_CHUNK_PERFORMANCE = 3,
  PLAYER_CHUNK_ATTACK0 = 4,
  PLAYER_CHUNK_WEAK = 5,
  PLAYER_CHUNK_BODY = 6,
  PLAYER_CHUNK_ATTACK1 = 7,
  PLAYER_CHUNK_BULLET = 8,
  PLAYER_CHUNK_ATTACK2 = 9,
  PLAYER_CHUNK_ATTACK3 = 10,
  PLAYER_CHUNK_SHOCKWAVE = 11,
  PLAYER_CHUNK_NUM = 12,
};
// Power rows the player's own states name (the spells use row 13 and later).
inline constexpr u32 PLAYER_POWER_ROWS_MIN = 15;
inline constexpr int PLAYER_SKIP_LIST_NUM = 20;
// Model and texture set of the search marker.
inline constexpr s16 PLAYER_MARKER_MODEL = 8;
// Debug status bit that suppresses the HUD.
inline constexpr u32 STAGE_DEBUG_NO_HUD = 0x4000000;

// The animation the player runs. The player's own class is made through this one function, so
// the state machine's file can supply it; until then it answers a plain CAnimationBase.
CAnimationBase* CreatePlayerAnimation(CPlayer* player, SPlayerMotionData* table, u32 tableSize);
// The animation's ground-touch flag, set on every frame the player stands on ground or a wall.
void PlayerAnimationSetGroundTouch(CAnimationBase* animation);
// 1 while the current motion is inside its cancel window.
int PlayerAnimationCheckCancelWindow(CAnimationBase* animation);
// The dash-started-on-ground flag: 0 while a dash that began in the air runs.
int PlayerAnimationGetDashOnGround(CAnimationBase* animation);

class CPlayer : public CObjectBase {
 public:
  // The package check made before a player is created: twelve extension chunks, the object record
  // (84 bytes), a motion table whose -1 row lies inside its chunk, at least 15 power rows, a
  // performance record of at least 272 bytes and the six collision images. Answers 1 when the
  // package can make a player; prints why not and answers 0 otherwise.
  static int CheckPerformanceData(TlMultiModelData* data);

  CPlayer(const KdPoint* position, const KdRotation* rotation, int pad, TlMultiModelData* data);
  ~CPlayer() override;

  // Task and object operations.
  void Main() override;
  void MainOut() override;
  void Draw() override;
  void DrawCallbackSameEnv() override;
  void GetHitPosition(KdPoint* out) override;
  void GetItemDrainPosition(KdPoint* out) override;
  void DrawShadow() override;
  void CalculateMotionMoved(KdRotation* rotation, int zxy) override;

  // Blows given and taken.
  int CollisionCallHit(SCollisionData* data) override;
  int CollisionCallDamage(SCollisionData* data) override;
  // 1, except against a character while on a wall: then only when that character is on a wall too.
  int CollisionCallHitObject(void* owner, unsigned int ownerType) override;
  // 1 against a character while locked on and slashing or breaking a guard.
  int CollisionCallGetAdjustType(void* owner, unsigned int ownerType) override;
  using CObjectBase::Damage;
  // 2 damaged or 3 no effect.
  int Damage(KdPoint* from, SPowerData* power) override;
  // No effect while dashing.
  int DamageFloor(KdPoint* at, SPowerData* power) override;
  // Nothing once the dying sequence has begun.
  void Healing(int life, int second) override;
  // The player's attack check: the power scaled by the sword's kill factor, then the hit request.
  int CheckHitToEnemy(SPowerData* power, ColLinkData* link, KdPoint* at, VdObject3D* object);
  // The power row and attack slot of the current motion row.
  int CheckHitToEnemy(KdPoint* at, VdObject3D* object);
  int CheckHitToEnemy(int power, int slot, KdPoint* at, VdObject3D* object);

  // Buttons.
  int GetPadPress(PlayerPadConfig b) const;
  int GetPadPush(PlayerPadConfig b) const;
  int GetPadPushed(PlayerPadConfig b) const { return _pl_pushed[b]; }
  void ClearPadPushed(PlayerPadConfig b) { _pl_pushed[b] = 0; }
  int GetPadCountPush(PlayerPadConfig b) const { return _pl_countPush[b]; }
  int GetPadCountFree(PlayerPadConfig b) const { return _pl_countFree[b]; }
  void ClearPadData();
  u64 GetPadMask(PlayerPadConfig b) const { return _pl_mask[b]; }
  int GetPadEnable() const { return _pl_padEnable; }
  void PadEnable() { _pl_padEnable = 1; }
  void PadDisable() { _pl_padEnable = 0; }
  int GetPadId() const { return _pl_pad; }
  int GetIdleCount() const { return _pl_idleCount; }
  u8 GetLockOnMode() const { return _pl_lockMode; }

  // Left stick.
  int Stick1Check() const { return _pl_stickActive; }
  int Stick1ToRotation(KdRotation* out) const;
  StickDiff Stick1ToRotationDiff() const;
  const KdRotation* GetStickRotation() const { return &_pl_stickRotation; }

  // Turning and moving.
  void AngleControl(int snapToStick);
  void MainMove(f32 speed);
  void MainJump(f32 speed);
  void MainJumpJust(f32 up, f32 speed);

  // Lock-on.
  int CheckLocked() const { return _pl_locked; }
  int GetLockRequest() const { return _pl_lockRequest; }
  int GetLockedCount() const { return _pl_lockedCount; }
  CTargetBase* GetLockedTarget() const { return _pl_target; }
  u32 GetLockedTargetId() const { return _pl_targetId; }
  CTargetBase* GetReviseTarget();
  CTargetBase* GetTarget();
  void SetLockonTarget(CTargetBase* target);
  void NextLockedEnemy();
  int ResetLockedEnemy();
  int GetSkipCount() const { return _pl_skipCount; }
  CTargetBase* const* GetSkipList() const { return _pl_skip; }

  // Action flags.
  int GetNowDash() const { return _pl_nowDash; }
  int GetNowSlash() const { return _pl_nowSlash; }
  int GetNowJump() const { return _pl_nowJump; }
  int GetNowGuardBreak() const { return _pl_nowGuardBreak; }
  int GetNowShot() const { return _pl_nowShot; }
  int GetNowStab() const { return _pl_nowStab; }
  int GetNowStabStart() const { return _pl_nowStabStart; }
  int GetNowSpell() const { return _pl_nowSpell; }
  void SetNowDash(int on) { _pl_nowDash = on; }
  void SetNowSlash(int on) { _pl_nowSlash = on; }
  void SetNowGuardBreak(int on) { _pl_nowGuardBreak = on; }
  void SetNowShot(int on) { _pl_nowShot = on; }
  void SetNowStabStart(int on) { _pl_nowStabStart = on; }
  void SetNowStab(int on) { _pl_nowStab = on; }
  void SetNowJump(int on) { _pl_nowJump = on; }
  void SetNowSpell(int on) { _pl_nowSpell = on; }
  int GetJustDash() const { return _pl_justDash; }
  int GetJustSlash() const { return _pl_justSlash; }
  int GetJustShot() const { return _pl_justShot; }
  int GetJustStab() const { return _pl_justStab; }
  int GetJustStabStart() const { return _pl_justStabStart; }
  int GetJustGuardBreak() const { return _pl_justGuardBreak; }
  int GetJustJump() const { return _pl_justJump; }
  int GetJustLanding() const { return _pl_justLanding; }
  int GetJustDashEnd() const { return _pl_justDashEnd; }
  int GetJustSpell() const { return _pl_justSpell; }
  void SetJustDash() { _pl_justDash = 1; }
  void SetJustSlash() { _pl_justSlash = 1; }
  void SetJustShot() { _pl_justShot = 1; }
  void SetJustStab() { _pl_justStab = 1; }
  void SetJustStabStart() { _pl_justStabStart = 1; }
  void SetJustJump() { _pl_justJump = 1; }
  void SetJustSpell() { _pl_justSpell = 1; }
  void SetJustLanding() { _pl_justLanding = 1; }
  void SetJustDashEnd() { _pl_justDashEnd = 1; }
  void SetJustGuardBreak() { _pl_justGuardBreak = 1; }
  int GetJumpDush() const { return _pl_airDash; }
  void SetJumpDush(int on) { _pl_airDash = on; }
  int GetDoubleJump() const { return _pl_doubleJump; }
  void SetDoubleJump(int on) { _pl_doubleJump = on; }
  int GetSlashMotionId() const { return _pl_slashMotion; }
  void SetSlashMotionId(int id) { _pl_slashMotion = id; }
  WallType GetWallType() const { return _pl_wallType; }
  using CObjectBase::SetWall;
  void SetWall(int on, WallType type);
  int GetFlyCount() const { return _pl_flyCount; }
  f32 GetFadeInAlpha() const { return _pl_fadeAlpha; }
  // A dash end starts the fade-in from transparent.
  void StartFadeIn() { _pl_fadeAlpha = 0.0f; }
  f32 GetMarkerAlpha() const { return _pl_markerAlpha; }
  const PlayerPerformanceData* GetPerformance() const { return _pl_performance; }
  // Row n of the power table; the first row for a number outside the table.
  SPowerData* GetPowerData(int n) const;
  u32 GetPowerDataNum() const { return _pl_powerRows; }
  CAnimationBase* GetAnimation() const { return _pl_animation; }
  SPlayerMotionData* GetMotionTable() const { return _pl_motionTable; }
  u32 GetMotionTableSize() const { return _pl_motionTableSize; }
  // The player row of the animation's current motion (a row of no hands and no cancel window
  // when the motion is not one of the table's rows).
  const SPlayerMotionData* GetMotionRow() const;
  int CheckDeadStart() const { return _pl_deadStart; }
  int CheckDead() const { return _pl_dead; }
  void SetDeadStart(int on) { _pl_deadStart = on; }
  void SetDead(int on) { _pl_dead = on; }
  u8 GetDeathCause() const { return _pl_deathCause; }
  s32 GetLifeMax() const { return _pl_lifeMax; }
  s32 GetSecondMax() const { return _pl_secondMax; }
  void SetDeathCause(u8 cause) { _pl_deathCause = cause; }
  // Stocks, kept within their maxima by the frame step.
  s32 GetBulletStock() const { return _pl_bullets; }
  // Every pickup of the type (every pickup for ITEM_TYPE_ALL) homes to the player.
  void ItemDrain(int type);
  // The player's reaction to a pickup: sound, effect at the pickup's matrix, the item glow.
  void CallGetItem(int type, f32 matrix[16]);
  void AddBulletStock(int n) { _pl_bullets += n; }
  s32 GetSpellStock() const { return _pl_spells; }
  void AddSpellStock(int n) { _pl_spells += n; }
  PlayerSpellType GetSpellType() const { return _pl_spellType; }
  void SetSpellType(PlayerSpellType t) { _pl_spellType = t; }
  PlayerSpellType GetSpellTypeNow() const { return _pl_spellTypeNow; }
  void SetSpellTypeNow(PlayerSpellType t) { _pl_spellTypeNow = t; }
  int GetSpellNowInvincible() const { return _pl_invincible > 0; }
  int GetSpellNowShockWave() const { return _pl_shockCharges > 0; }
  int GetNowParalize() const { return _pl_paralysis > 0; }
  int GetNowFreeze() const { return _pl_freeze > 0; }
  int CheckNowRooted() const { return _pl_rooted > 0; }
  AngleCross GetDamageCross() const { return _pl_damageCross; }
  void SetDamageCross(AngleCross c) { _pl_damageCross = c; }
  // The states count these down.
  s32* GetParalysisCounter() { return &_pl_paralysis; }
  s32* GetFreezeCounter() { return &_pl_freeze; }
  s32 GetBurnCount() const { return _pl_burn; }
  s32 GetRootedCount() const { return _pl_rooted; }
  s32 GetShockWaveCharges() const { return _pl_shockCharges; }
  // Spends one shockwave charge.
  void UseShockWaveCharge() { --_pl_shockCharges; }
  // The invincibility spell's effect replaced by `id`, and the shockwave spell's started unless it runs.
  void StartInvincibleEffect(u32 id);
  void StartShockWaveEffect(u32 id);
  // The sword's effect level: the stage's be-killed level while the sword is awake (or for
  // character 2), else 0.
  static int GetSwordLevel();
  CPlayerMuffler* GetMuffler() const { return _pl_muffler; }
  // An effect following the player (ids from 1000000 on are the character's own); its handle.
  u32 EffectOn(u32 id);
  // An effect fixed at a copy of the player's draw matrix.
  u32 EffectAtPlayer(u32 id);
  s32 GetNoDamageCount() const { return _pl_noDamage; }
  void SetNoDamageCount(s32 n) { _pl_noDamage = n; }
  s32 GetNeckAngle() const { return _pl_neckAngle; }
  s32 GetKillFrames() const { return _pl_killFrames; }
  s32 GetKilledKind() const { return _pl_killedKind; }
  // A kill by the player: the victim's kind and the start of the after-kill window.
  void SetLastKilled(s32 kind) {
    _pl_killedKind = kind;
    _pl_killFrames = 0;
  }
  DrawPlayerInfo* GetDrawPlayerInfo() const { return _pl_info; }
  VdObject3D* GetHandRight() const { return _pl_handRight; }
  VdObject3D* GetHandLeft() const { return _pl_handLeft; }
  VdObject3D* GetMarker() const { return _pl_marker; }

  // Character differences.
  static int CheckSwordWake();

  // The stage's kill chain.
  void AddBeKilledCount(int n) { _pl_beKilledCount += n; }
  void ResetBeKilledCount() { _pl_beKilledCount = 0; }
  s32 GetBeKilledCount() const { return _pl_beKilledCount; }
  int GetBeKilled() const { return _pl_beKilled; }
  BeKilledLevel GetBeKilledLevel() const { return _pl_beKilledLevel; }
  s32 GetBeKilledPose() const { return _pl_beKilledPose; }
  // The stage's multi-kill sequence as the player shows it.
  void StartBeKilled(BeKilledLevel level);
  void EndBeKilled();
  void ProcessBeKilled() {}

  // Kept effects across a dash.
  void EnableSwordEffect() { _pl_swordLevel = 0; }
  void DisableSwordEffect();
  void StopAllKeepEffect();
  void RestartAllKeepEffect();
  s32 GetSwordEffectLevel() const { return _pl_swordLevel; }
  u32 GetSwordEffectHandle() const { return _pl_swordHandle; }
  u32 GetInvincibleHandle() const { return _pl_invincibleHandle; }
  u32 GetInvincibleCloseHandle() const { return _pl_invincibleCloseHandle; }
  u32 GetShockWaveHandle() const { return _pl_shockHandle; }
  u32 GetBurnHandle() const { return _pl_burnHandle; }
  u32 GetItemGlowHandle() const { return _pl_glowHandle; }
  u32 GetItemAfterGlowHandle() const { return _pl_afterGlowHandle; }
  // Status counters, set by the blows of the combat step.
  void SetBurnCount(s32 n) { _pl_burn = n; }
  void SetInvincibleCount(s32 n) { _pl_invincible = n; }
  void SetShockWaveCharges(s32 n) { _pl_shockCharges = n; }
  s32 GetInvincibleCount() const { return _pl_invincible; }

  // Stage hand-over.
  void SavePlayerConfig(SPlayerConfig* out) const;
  void LoadPlayerConfig(const SPlayerConfig* in);

 protected:
  void _initialize();
  void _setPerformanceData();
  void _initButtanFromConfig();

  void MainControlResetStatus();
  void MainControlAutoPlay() {}
  void MainControlPadData();
  void MainControlStick1Calculate();
  void MainControlLockon();
  void MainControlAnimation();
  void MainControlNeck();
  void MainControlUpdatePosition();
  void MainOutControlFadeIn();
  void MainOutControlLand();
  void MainOutControlWall();
  void MainControlMeters();
  void MainControlSwordEffect();
  void MainControlKeepEffect();
  void MainControlSpellType();

 public:
  // Walls: 1 when the probe of the wall type finds a runnable wall (its normal copied when asked).
  int CheckCollisionLR(WallType type, KdVector* normal);
  // Faces along (or away from) the wall by the state (current animation, or the wall type's idle).
  void _angleControlWall(const KdVector* normal, int state);
  void _angleControlWall(const KdVector* normal);
  void _angleControlWall(const KdVector* normal, WallType type);
  // The stick against the run direction along the wall: 0 none, 1 forward, 2 back, 3 and 4 sides.
  int Stick1ToRotationDiffWall(WallType type, const KdVector* normal, int* angle) const;

 protected:

  void _angleControlFree(int snapToStick);
  void _angleControlLocked();

  void DrawHandBoth();
  void DrawControlNearNpcMarker();
  void DrawControlLockonMarker();
  void DrawControlDebugPrint3D();
  void DrawControlDebugStatus() {}

 private:
  // One lock-on step; answers 1 when the skip list was emptied with nothing locked.
  int _lockonStep();
  CTargetBase* _searchLockon();
  // The rotation from the player's hit position toward the locked target's; 0 without a target.
  int _rotationTowardTarget(KdRotation* out);

  DrawPlayerInfo* _pl_info;
  VdObject3D* _pl_handRight;
  VdObject3D* _pl_handLeft;
  VdObject3D* _pl_marker;
  const PlayerPerformanceData* _pl_performance;
  SPowerData* _pl_power;
  u32 _pl_powerRows;
  CAnimationBase* _pl_animation;
  SPlayerMotionData* _pl_motionTable;
  u32 _pl_motionTableSize;
  s32 _pl_pad;
  s32 _pl_idleCount;
  s32 _pl_padEnable;
  s32 _pl_lockRequest;
  s32 _pl_locked;
  s32 _pl_lockedCount;
  s32 _pl_deadStart;
  s32 _pl_dead;
  u8 _pl_deathCause;
  s32 _pl_nowDash, _pl_nowSlash, _pl_nowGuardBreak, _pl_nowShot, _pl_nowStabStart, _pl_nowStab, _pl_nowJump,
      _pl_nowSpell;
  s32 _pl_justDash, _pl_justSlash, _pl_justGuardBreak, _pl_justShot, _pl_justStabStart, _pl_justStab,
      _pl_justJump, _pl_justSpell, _pl_justLanding, _pl_justDashEnd;
  s32 _pl_airDash;
  s32 _pl_doubleJump;
  u64 _pl_mask[PPC_NUM];
  s32 _pl_pushed[PPC_NUM];
  s32 _pl_countPush[PPC_NUM];
  s32 _pl_countFree[PPC_NUM];
  s32 _pl_lockToggle;
  u8 _pl_lockMode;
  CTargetBase* _pl_skip[PLAYER_SKIP_LIST_NUM];
  s32 _pl_skipCount;
  CTargetBase* _pl_target;
  u32 _pl_targetId;
  s32 _pl_killedKind;
  s32 _pl_killFrames;
  s32 _pl_lifeMax;
  s32 _pl_secondMax;
  s32 _pl_beKilled;
  BeKilledLevel _pl_beKilledLevel;
  s32 _pl_beKilledCount;
  KdVector _pl_savedVelocity;
  s32 _pl_beKilledPose;
  s32 _pl_swordLevel;
  u32 _pl_swordHandle;
  u32 _pl_glowHandle;
  u32 _pl_afterGlowHandle;
  s32 _pl_glowTimer;
  s32 _pl_slashMotion;
  f32 _pl_attackFactor;
  WallType _pl_wallType;
  s32 _pl_bullets;
  PlayerSpellType _pl_spellType;
  PlayerSpellType _pl_spellTypeNow;
  s32 _pl_spells;
  u32 _pl_invincibleHandle;
  u32 _pl_invincibleCloseHandle;
  s32 _pl_invincible;
  u32 _pl_shockHandle;
  s32 _pl_shockCharges;
  s32 _pl_neckAngle;
  AngleCross _pl_damageCross;
  s32 _pl_noDamage;
  KdRotation _pl_stickRotation;
  s32 _pl_stickActive;
  s32 _pl_paralysis;
  s32 _pl_freeze;
  s32 _pl_burn;
  u32 _pl_burnHandle;
  s32 _pl_rooted;
  KdPoint _pl_hitPosition;
  KdPoint _pl_drainPosition;
  f32 _pl_fadeAlpha;
  f32 _pl_markerAlpha;
  KdRotation _pl_markerRotation;
  CPlayerMuffler* _pl_muffler;
  s32 _pl_flyCount;
};
