// The warping shooter CEc340 (type 340): a floating boss that never walks. It fires aimed volleys
// and rings of energy shots (CEc340Shot), sweeps a beam, summons up to eight fighters (CEc224) onto
// the summon points around its body, and warps: it sinks out of the arena with a ground blast and
// rises next to the player, on the raised platform or on one of five fixed points.
#pragma once
#include "game/enemies/enemy_motion_frame.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/power_data.h"

struct EnemyCreateArgs;
class DrawBossGauge;
class TlTask;

// Words of the boss's performance record, by byte offset.
enum Ec340Performance : u32 {
  EC340_WARP_DELAY = 140,         // s16: frames after a knock-back before the boss warps
  EC340_DECISION_INTERVAL = 144,  // s16: frames between attack decisions
  EC340_SUMMON_INTERVAL = 148,    // s32: frames between summons
  EC340_WEIGHTS = 152,            // s32 x 4: volley, ring, beam, warp; rising thresholds once built
  EC340_SHOT_INTERVAL = 168,      // s16: frames between aimed shots of a volley
  EC340_TAUNT_DELAY = 172,        // s16: frames before the opening speech
  EC340_SUMMON_FIRST = 176,       // s32: frames before the first summon; low 16 bits the retry wait
  EC340_KNOCK_WARP = 180,         // s32: knock-backs since the last warp that force one
  EC340_SHOT_SPEED = 200,         // f32: acceleration per frame of a shot
  EC340_BEAM_TURN = 204,          // f32: degrees per frame toward the player during the beam
  EC340_VOLLEY_TURN = 208,        // f32: degrees per frame toward the player during the volley
  EC340_PERFORMANCE_SIZE = 212,
};

inline constexpr int EC340_POINT_NUM = 5;
inline constexpr int EC340_DECISION_NUM = 4;
// The warp points: the arena centre, a point before it, the top of the platform, left and right.
extern const KdPoint e340_pos_tbl[EC340_POINT_NUM];
// Angles (x, y) a ring shot of each summon point adds to the boss's rotation.
extern const s16 sShotAngleOffset[8][2];

// The raised platform: x from -7 to 25.5 and z from -128 to -104, up to height 15.
bool Ec340OverPlatform(const KdPoint& p);
// Inside the platform's box: over it and not above its top.
inline bool Ec340InPlatform(const KdPoint& p) { return Ec340OverPlatform(p) && p.y <= 15.0f; }

class CEc340 : public CEnemyBase {
 public:
  CEc340(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  // The summon registry forgets the boss when it is the one registered.
  ~CEc340() override;

  // The base step, the removal after death, the gauge, the opening speech delay and the summon
  // countdown.
  void Main() override;
  // Only the matrix, and the shapes a state asked to move this frame.
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }
  void DrawShadow() override;

  // Turns toward the player by at most `degrees`.
  void TurnToPlayerWithAttack(f32 degrees);
  // Whether the current motion frame passed `value` in this frame's step.
  int FrameReached(f32 value) const { return _frames.Reached(GetAnimation(), value); }

  DrawBossGauge* GetBossGauge() const { return _bossGauge; }
  s32 GetSummonTimer() const { return _summonTimer; }
  void SetSummonTimer(s32 frames) { _summonTimer = frames; }
  s32 GetShotFired() const { return _shotFired; }
  void SetShotFired(s32 on) { _shotFired = on; }
  s16 GetTauntState() const { return _tauntState; }
  void SetTauntState(s16 s) { _tauntState = s; }
  void SetTauntDelay(s16 frames) { _tauntDelay = frames; }
  void RequestReposition() { _repositionHit = _repositionBody = 1; }
  void RequestRepositionHit() { _repositionHit = 1; }

 private:
  void _moveShape(_COL_DATA slot, s32* flag);

  DrawBossGauge* _bossGauge = nullptr;
  s32 _summonTimer = 0;
  s32 _shotFired = 0;
  s16 _tauntState = -1;
  s16 _tauntDelay = 0;
  s32 _repositionHit = 0;
  s32 _repositionBody = 0;
  MotionFrameWatch _frames;
};

class CEc340Animation : public CEnemyAnimationBase {
 public:
  CEc340Animation(CEnemyBase* boss, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int JUMP(int message, int param) override;
  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;

  // Where the warp brings the boss up, and the way it faces there.
  void SetWarpOutPosition();

  s16 GetPhase() const { return _phase; }
  s16 GetCounter() const { return _counter; }
  s16 GetWarpTimer() const { return _warpTimer; }
  s32 GetWarpRequest() const { return _warpRequest; }
  s16 GetKnockCount() const { return _knockCount; }
  s16 GetShotCount() const { return _shotCount; }
  s32 GetMaxLife() const { return _maxLife; }

 private:
  // One frame of the idle choice.
  int _idleChoice();
  // The sinking boss's blast while the counter lies within marks `first` to `last`.
  void _blast(int first, int last);
  // Mark i of the current row, unscaled.
  s32 _mark(int i) const { return static_cast<s32>(GetMotion()->GetFrame(i)); }

  CEc340* _owner;
  u32 _effect = 0;
  u32 _auraEffect = 0;
  s16 _phase = 0;
  s16 _counter = 0;
  s16 _warpTimer = 0;
  s32 _warpRequest = 0;
  s16 _knockCount = 0;
  s16 _decisionTimer = 0;
  s32 _summoned = 0;
  s16 _shotCount = 0;
  s16 _shotDir = 0;
  s32 _maxLife;
  s32 _playerDeadSeen = 0;
};

// The boss's energy shot: born on a summon point, it waits, then flies straight on with growing
// speed until it meets the player, the floor, the arena's edge or the platform, or runs out of
// time. Kind 0 (aimed) follows its point while it waits and flies at the player's head within 60
// degrees of the boss's facing; kind 1 (ring) waits where it was born and flies out along its
// point's angle offset.
class CEc340Shot : public CObjectBase {
 public:
  CEc340Shot(TlTask* boss, TlMultiModelData* data, short kind, signed char point, signed char index);
  ~CEc340Shot() override;

  void Main() override;
  void MainOut() override;
  // Seen only through its effect.
  void Draw() override {}

  // The attack shape moved to the shot and tested against the player: the number of hits.
  int CheckHitToPlayer();
  // The explosion where the shot is, then the task removed.
  void DestroyShot();

  u16 GetPhase() const { return _phase; }
  s16 GetFireDelay() const { return _fireDelay; }
  s32 GetFramesLeft() const { return _framesLeft; }
  f32 GetShotSpeed() const { return _shotSpeed; }

 private:
  // The boss while its task still exists.
  CEc340* _boss() const;
  // Sound, attack shape, flight and the boss told.
  void _fire(CEc340* boss);

  u32 _bossId;
  SPowerData _power{};
  TlMultiModelData* _modelData;
  s32 _framesLeft = 0;
  u32 _effectHandle = 0;
  u16 _phase = 0;
  s16 _fireDelay = 0;
  u16 _kind;
  s16 _summonPoint;
  f32 _shotSpeed = 0.0f;
};

TlTask* CreateEc340(const EnemyCreateArgs& args);
