// The three-form boss CEc380 (type 380). In forms 0 and 1 it dances, teleports between fixed points
// of its arena and sends out phantoms that fire bullets; slashes only knock it back, and every
// knock-back restores its full life. The third knock-back brings form 1 (a spinning option joins
// it), the seventh form 2: the boss-appear floors rise, the boss gauge appears, the stage music
// changes, and it fights with combos, guards, bullets, teleports and enemy sets on a timer.
#pragma once
#include <array>

#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class CEc380BulletPhantom;
class CEc380Hair;
class DrawBossGauge;
class PutSAKURA;
class TlTask;

// Words of the boss's performance record, by byte offset.
enum Ec380Performance : u32 {
  EC380_FADE = 140,               // s32: frames of a teleport fade, each way
  EC380_WAIT_COMBO = 144,         // s16: wait after a combo hit (not the last) and after ATTACK02
  EC380_WAIT_COMBO_LAST = 148,    // s16: wait after the last combo hit
  EC380_WAIT_ATTACK01 = 152,      // s16: wait after ATTACK01
  EC380_WAIT_GUARD_BREAK = 156,   // s16: wait after a form-2 knock-back that broke the player's guard
  EC380_PHANTOM_CHANCE = 160,     // s32: a phantom is launched when Rd(0, n) is 0
  EC380_ATTACK01_CHANCE = 164,    // s32: ATTACK01 on a raised floor when Rd(0, n) is 0
  EC380_ATTACK02_CHANCE = 168,    // s32: ATTACK02 on the ground when Rd(0, n) is 0
  EC380_CALL_INTERVAL = 172,      // u32: frames between enemy-set calls in form 2
  EC380_TELEPORT_CHANCE = 176,    // s32: a teleport per frame of form 2's RUN when Rd(0, n) is 0
  EC380_BULLET_LIFE1 = 180,       // s32 x 3: bullet life of phantom kinds 1, 2 and 3
  EC380_BULLET_LIFE2 = 184,
  EC380_BULLET_LIFE3 = 188,
  EC380_SHOT3_INTERVAL = 192,     // s32: frames between the four shots of phantom kind 3
  EC380_ATTACK03_ABOVE = 196,     // s32: DEFEND leads to ATTACK03 when Rd(0, 100) exceeds it
  EC380_BULLET_SPEED1 = 200,      // f32 x 3: bullet speed of phantom kinds 1, 2 and 3; the second
  EC380_BULLET_SPEED2 = 204,      //   is also the homing speed of bullet kind 2
  EC380_BULLET_SPEED3 = 208,
  EC380_PERFORMANCE_SIZE = 212,
};

// Sound records 0 to 26: sound 22000 + i at volume 127.
inline constexpr int EC380_SOUND_NUM = 27;
extern std::array<SSoundData, EC380_SOUND_NUM> _EC380SoundData;

// The teleport points; the points with y 20 stand on the raised floors of form 2.
inline constexpr int EC380_POINT_NUM = 20;
extern const KdPoint e380_pos_tbl[EC380_POINT_NUM];
// Per form the first and last teleport point.
extern const s16 e380_pos_limit_tbl[3][2];
// The points of the map-gimmick sweep along the arena edge, visited from the last to the first.
inline constexpr int EC380_SWEEP_POINT_NUM = 27;
extern const KdPoint e380_dmppos_tbl[EC380_SWEEP_POINT_NUM];
// Frames of a sweep: eight at each point.
inline constexpr s32 EC380_SWEEP_FRAMES = 8 * EC380_SWEEP_POINT_NUM;
// Sound records of the five combo hits.
inline constexpr int EC380_COMBO_HITS = 5;
extern const s32 atk_se_tbl[EC380_COMBO_HITS];

// The attack steps after ATTACK00 (the combo): the blade, the combo's lead-in, the burst after a
// guard and the phantom.
inline constexpr EnemyActionStep EC380_STEP_ATTACK01 = EnemyActionStep{15};
inline constexpr EnemyActionStep EC380_STEP_ATTACK02 = EnemyActionStep{16};
inline constexpr EnemyActionStep EC380_STEP_ATTACK03 = EnemyActionStep{17};
inline constexpr EnemyActionStep EC380_STEP_ATTACK04 = EnemyActionStep{18};

// Object id of the enemies whose number stops the form-2 enemy-set timer at eight.
inline constexpr u32 EC380_CALLED_ENEMY_ID = 1225000;
inline constexpr int EC380_CALLED_ENEMY_MAX = 8;

// The spinning option of forms 1 and 2: a child of the boss that never moves by itself; the boss
// places and turns it every frame and it copies the boss's fade.
class CEc380opt : public CObjectBase {
 public:
  CEc380opt(TlTask* parent, TlMultiModelData* data, int model, int texture);
  ~CEc380opt() override = default;
  void MainOut() override {}
  TlTask* GetParentTask() const { return _parent; }

 private:
  TlTask* _parent;
};

class CEc380 : public CEnemyBase {
 public:
  CEc380(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc380() override;

  void Main() override;
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }
  void DrawCallbackSameEnv() override;
  void DrawShadow() override;
  using CEnemyBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  // It dies only in form 2: before that a blow leaves at least 1 life, and the knock-back it
  // causes restores the whole.
  s32 LifeFloor() const override { return _form < 2 ? 1 : 0; }

  s32 GetMaxLife() const { return _maxLife; }
  s32 GetMaxSecond() const { return _maxSecond; }
  s32 GetCallCounter() const { return _callCounter; }
  CEc380BulletPhantom* GetPhantom() const { return _phantom; }
  void SetPhantom(CEc380BulletPhantom* p) { _phantom = p; }
  s16 GetForm() const { return _form; }
  void SetForm(s16 form) { _form = form; }
  s16 GetComboIndex() const { return _comboIndex; }
  void SetComboIndex(s16 i) { _comboIndex = i; }
  u16 GetWaitCounter() const { return _waitCounter; }
  void SetWaitCounter(u16 n) { _waitCounter = n; }
  s32 GetOnGround() const { return _onGround; }
  void SetOnGround(s32 on) { _onGround = on; }
  u8 GetNextStep() const { return _nextStep; }
  void SetNextStep(u8 step) { _nextStep = step; }
  DrawBossGauge* GetBossGauge() const { return _bossGauge; }
  void SetBossGauge(DrawBossGauge* g) { _bossGauge = g; }
  PutSAKURA* GetPetals() const { return _petals; }
  CEc380opt* GetOption() const { return _option; }
  void SetOption(CEc380opt* o) { _option = o; }
  CEc380Hair* GetHair() const { return _hair; }
  // Whether the motion frame passed `frame` in this frame's animation step.
  int ReachedFrame(f32 frame) const { return GetAnimation() && _watch.Reached(GetAnimation(), frame); }

 private:
  // Launches a phantom of the form's kinds toward the player.
  void _launchPhantom();

  s32 _maxLife = 0;
  s32 _maxSecond = 0;
  s32 _callCounter = 0;
  CEc380BulletPhantom* _phantom = nullptr;
  s16 _form = 0;
  s16 _comboIndex = 0;
  u16 _waitCounter = 0;
  s32 _onGround = 1;
  u8 _nextStep = ENEMY_STEP_RUN;
  DrawBossGauge* _bossGauge = nullptr;
  PutSAKURA* _petals = nullptr;
  CEc380opt* _option = nullptr;
  CEc380Hair* _hair = nullptr;
  MotionFrameWatch _watch;
};

// 1 unless the enemy-voice track is still playing.
inline int CheckAdxEndEc380() { return CheckAdxEndEnemy(); }

class CEc380Animation : public CEnemyAnimationBase {
 public:
  CEc380Animation(CEnemyBase* boss, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int APPEAR(int message, int param) override;
  int DEFEND(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int DEAD(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int ATTACK03(int message, int param) override;
  int ATTACK04(int message, int param) override;
  int TAUNT(int message, int param) override;
  int WINPOSE(int message, int param) override;

  // Moves the boss to a teleport point of its form other than the last one (point 10 on the first
  // teleport of form 2).
  void Teleport();
  // One step of the sweep that breaks the stage's destructibles along the arena edge.
  void DestroyMapGimmic();
  // The dance's collision checks: none.
  void DanceCols() {}

  s32 GetSweepCounter() const { return _sweepCounter; }
  const KdPoint* GetSweepPoint() const { return &_sweepPoint; }
  s16 GetLastPoint() const { return _lastPoint; }
  u16 GetKnockCount() const { return _knockCount; }
  s32 GetFadeCounter() const { return _fadeCounter; }
  s32 GetOfferCount() const { return _offerCount; }
  s32 GetFrameCounter() const { return _frameCounter; }

 private:
  // Lock-on, damage and hit together.
  void _open(int on);
  // The boss's yaw toward the player's hit position.
  void _faceHitPosition();
  // The knock-back's end in forms 0 and 1: the count, the form changes, then the teleport.
  void _knockBackEnd();

  CEc380* _owner;
  s32 _sweepCounter = 0;
  KdPoint _sweepPoint{0.0f, 0.0f, 0.0f, 1.0f};
  u32 _effect = 0;
  s16 _lastPoint = -1;
  u16 _knockCount = 0;
  s32 _fadeCounter = 0;
  s32 _offerCount = 0;
  s32 _frameCounter = 0;
  // DEFEND: a shot planned and not yet fired.
  u8 _shotPlanned = 0;
  // KNOCK_BACK in form 2: the player was in a guard break.
  u8 _guardBroken = 0;
};

TlTask* CreateEc380(const EnemyCreateArgs& a);
