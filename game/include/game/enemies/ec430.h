// The teleporting summoner CEc430 (type 430): a boss that never attacks. It stands in a square
// arena, calls in enemy sets through the enemy generator, heals while it is hurt and nothing else
// is due, and teleports between five fixed points with a fade of its model; each teleport
// withdraws the set on switch 3 and calls in the set of the new point.
#pragma once
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

struct EnemyCreateArgs;
class DrawBossGauge;
class TlTask;

// Words of the boss's performance record, by byte offset.
enum Ec430Performance : u32 {
  EC430_TELEPORT_HOLD = 140,    // s16: frames without countdown after a hit
  EC430_HEAL_INTERVAL = 144,    // s16: frames between heal ticks
  EC430_CENTRE_CHANCE = 148,    // s32: a roll Rd(1, 100) above it picks an outer point
  EC430_TELEPORT_TIMER = 152,   // s32: start of the countdown
  EC430_SPEED_RANGE1 = 156,     // s32 x 3: countdown per frame at range states 1, 2, 3
  EC430_SPEED_FAR = 168,        // s32: at range states 4 and 0
  EC430_TAUNT_DELAY = 172,      // s16: frames before the first taunt
  EC430_HEAL_FRACTION = 200,    // f32: share of the maxima restored per tick
  EC430_PERFORMANCE_SIZE = 204,
};

inline constexpr int EC430_POINT_NUM = 5;
// The teleport points: the centre, then four outer points.
extern const KdPoint e430_pos_tbl[EC430_POINT_NUM];
// The enemy-set switch called in at each point.
extern const s8 call_eneset_tbl[EC430_POINT_NUM];

// Keeps x and z out of the arena's four wall bands and inside its square, facing `yaw`; y is set
// to 0 (the boss always stands at height 0).
void Ec430ClampToArena(KdPoint* position, int yaw);

class CEc430 : public CEnemyBase {
 public:
  CEc430(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc430() override = default;

  // The base step, the removal after death, the teleport countdown by range state, the gauge and
  // the taunt delay.
  void Main() override;
  // Only the motion's root movement against the map, the arena clamp, then the ground probe.
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }

  DrawBossGauge* GetBossGauge() const { return _bossGauge; }
  s32 GetTeleportRequest() const { return _teleportRequest; }
  void SetTeleportRequest(s32 on) { _teleportRequest = on; }
  s16 GetTeleportHold() const { return _teleportHold; }
  void SetTeleportHold(s16 frames) { _teleportHold = frames; }
  s32 GetTeleportTimer() const { return _teleportTimer; }
  void SetTeleportTimer(s32 frames) { _teleportTimer = frames; }
  s16 GetTauntState() const { return _tauntState; }
  void SetTauntState(s16 s) { _tauntState = s; }
  // The countdown per frame by range state (0 to 4), this boss's own.
  s32 GetTeleportSpeed(int range) const { return _teleportSpeed[range]; }
  void SetTeleportSpeed(int range, s32 amount) { _teleportSpeed[range] = amount; }

 private:
  DrawBossGauge* _bossGauge = nullptr;
  s32 _teleportRequest = 0;
  s16 _teleportHold = 0;
  s32 _teleportTimer = 0;
  s16 _tauntState = -1;
  s16 _tauntDelay = 0;
  s32 _teleportSpeed[EC430_POINT_NUM] = {};
};

class CEc430Animation : public CEnemyAnimationBase {
 public:
  CEc430Animation(CEc430* boss, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int JUMP(int message, int param) override;
  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int PARALYZE(int message, int param) override;

  // A hit: the aura stops, the voice is cut, the due teleport is cancelled and the countdown held.
  void beDamaged();

  s16 GetPhase() const { return _phase; }
  s32 GetPointIndex() const { return _posIndex; }
  s32 GetMaxLife() const { return _maxLife; }
  s32 GetHealLife() const { return _healLife; }

 private:
  // The hold after a hit, one frame: hittable again whenever the player starts a new motion; a
  // teleport is due once the hold has run out.
  void _holdCountdown();
  // One step of the teleport's current phase, on each end-of-motion message while motion 41 holds.
  void _teleportStep();
  // The alpha that fades the model, moved by `step` within 0 to 1 and applied.
  void _fade(f32 step);

  CEc430* _owner;
  u32 _appearEffect = 0;
  u32 _effect = 0;
  s16 _phase = 0;
  s16 _counter = 0;
  s32 _idleCounter = 0;
  s32 _maxLife;
  s32 _maxSecond;
  s32 _healLife;
  s32 _healSecond;
  s32 _posIndex = 0;
  f32 _fadeStep = 0.0f;
  s32 _playerDeadSeen = 0;
};

TlTask* CreateEc430(const EnemyCreateArgs& args);
