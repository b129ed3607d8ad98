// The summoned fighter CEc224 (type 224): a small melee enemy a summoner boss calls in. It takes
// the next of the summoner's eight summon points, hangs there through its appearance and drops to
// the arena floor, then strafes, runs at the player and strikes with two attacks picked from
// weight tables by range and tactic. It never touches the map: a circle of the arena and the band
// around its platform confine it.
#pragma once
#include "game/enemies/enemy_motion_frame.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

struct EnemyCreateArgs;
class TlTask;

// Words of the fighter's performance record, by byte offset.
enum Ec224Performance : u32 {
  EC224_PICK_WEIGHTS = 80,   // s32 [3 rows][4 apart], the first three of each row used
  EC224_LOST_CHANCE = 140,   // s32: Rd2 chance of giving up a target that is not the player
  EC224_LEAP_ACCEL = 200,    // f32: forward acceleration per frame of the leap
  EC224_PERFORMANCE_SIZE = 204,
};

inline constexpr int EC224_TACTIC_NUM = 3;
inline constexpr int EC224_ROW_NUM = 3;
inline constexpr int EC224_PICK_NUM = 4;
inline constexpr int EC224_RANGE_NUM = 5;
inline constexpr u32 EC224_OBJECT_ID = 1224000;
// A summoner's summon points around its body.
inline constexpr int EC224_SUMMON_POINTS = 8;

// The offsets (x, y) of the summon points from model nodes 22 to 29, in the summoner's axes.
extern const KdPoint sShotPosOffset[EC224_SUMMON_POINTS];
// Summon point n (0 to 7) of the summoner: its model node 22 + n in the world (its position when
// the model has no such node) plus the point's offset turned by its rotation. `out` is left as it
// is for a point outside 0 to 7 or without a summoner.
void SetSummonEc224Pos(KdPoint* out, int n, CEnemyBase* summoner);

// The centre of the arena circle the fighter keeps to.
extern const KdPoint vCenter;
// The decision table row for each range state.
extern const s8 e224_range_tbl[EC224_RANGE_NUM];
// The action step of each pick, by tactic and row; the fourth pick of a row is the wait.
extern const s8 sActionStep[EC224_TACTIC_NUM][EC224_ROW_NUM][EC224_PICK_NUM];

// The summon registry: the boss whose summon points the next fighters take, and the point the next
// fighter takes.
extern CEnemyBase* spBelmoran;
extern s32 sSummonNumber;
// Registers the summoner (null: none) and draws the first summon point.
void ReadySummonEc224(CEnemyBase* summoner);
// A summoner going away: the registry forgets it when it is the one registered.
void ForgetSummonEc224(const CEnemyBase* summoner);

// Where a root move of the fighter from `from` by `move` lands: the whole move within 70 of the
// arena centre, only the part along the platform inside the platform band, nothing outside the
// circle.
KdPoint Ec224ConfineRootMove(const KdPoint& from, const KdVector& move);

class CEc224 : public CEnemyBase {
 public:
  CEc224(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc224() override;

  // The base step, the removal after death and the hit shape moved back after giving up a target.
  void Main() override;
  // Gravity, velocity and the confined root move, the sinking floor, the matrix and the shapes
  // asked for; never against the map.
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }
  void UpdateCollisionPosition() override;
  void DrawShadow() override;

  // The summoner this fighter follows, while it still exists; null otherwise.
  CEnemyBase* GetSummoner() const;
  s32 GetSummonPoint() const { return _summonPoint; }
  f32 GetFloorHeight() const { return _floorHeight; }
  void SetFloorHeight(f32 y) { _floorHeight = y; }
  void RequestRepositionHit() { _repositionHit = 1; }
  void RequestRepositionBody() { _repositionBody = 1; }
  // The rising thresholds of pick i in `row` of this fighter's tactic.
  s32 GetActionRate(int row, int i) const { return _actionRate[row][i]; }
  // The tactic whose tables the fighter uses: its own, or 0 for an id outside the tables.
  int GetTactic() const { return _tactic; }

 private:
  void _moveShape(_COL_DATA slot, s32* flag);

  MotionFrameWatch _frames;

  s32 _repositionHit = 0;
  s32 _repositionBody = 0;
  s32 _summonPoint = 0;
  f32 _floorHeight = 0.0f;
  u32 _summonerId = 0;
  int _tactic = 0;
  s32 _actionRate[EC224_ROW_NUM][EC224_PICK_NUM - 1] = {};
};

class CEc224Animation : public CEnemyAnimationBase {
 public:
  CEc224Animation(CEc224* fighter, SMotionData* table);

  int IDLE(int message, int param) override;
  int IDLE2(int message, int param) override;
  int RUN(int message, int param) override;
  int JUMP(int message, int param) override;
  int JUMP2(int message, int param) override;
  int APPEAR(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int ESCAPE(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int RUNR(int message, int param) override;

  // After an attack: back to idle, or giving up a target that is not the player.
  void ATTACK_PROCESS_END();

  s16 GetIdleWait() const { return _idleWait; }

 private:
  // Both attacks: turning until mark 2, the hit check between marks 0 and 1.
  void _attackFrame(int power, bool body);
  // Guard on all sides when the row's mark 5 asks for it.
  void _guardByMark();
  // The run toward the player, or the strafe beside it.
  int _run(int message, bool strafe);
  // A motion end ends the guarded states; leaving one drops the guard and returns to idle.
  int _guardedEnd(int message);

  CEc224* _owner;
  u32 _effect = 0;
  s16 _guardCounter = 0;
  s16 _idleWait = 0;
};

TlTask* CreateEc224(const EnemyCreateArgs& args);
