// The stage character registry: the task under the stage control that holds the stage's
// characters under seven roots, the stage physics every character moves with, and the score card
// of the stage's play.
#pragma once
#include <cstddef>

#include "game/sequence/score.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"
#include "veldra/vd_attribute.h"

class CObjectBase;
class CPlayer;
class CCameraControl;
class CTargetBase;
class CEnemyBase;
class TlMultiModelData;
class VdTextureSurface;

// The stage data: the body of extension data 0 of the stage definition package.
inline constexpr u32 STAGE_DATA_CAMERA_OFFSET = 16;
inline constexpr u32 STAGE_DATA_CAMERA_SIZE = 160;
struct SStageData {
  f32 gravity;
  f32 air_resist;
  f32 drag;
  f32 sound_attenuation;
  u8 camera[STAGE_DATA_CAMERA_SIZE];  // the stage camera data
  u8 floor_status_frames;             // status frames of floor kinds 1 and 6
  u8 pad0[3];
  s32 floor_damage;
  u8 floor_status_frames3;            // status frames of floor kind 3
  u8 pad1[3];
  f32 death_height[SCORE_STAGE_NUM];  // by the last stage number
};
static_assert(offsetof(SStageData, camera) == STAGE_DATA_CAMERA_OFFSET);
static_assert(offsetof(SStageData, floor_status_frames) == 176);
static_assert(offsetof(SStageData, floor_damage) == 180);
static_assert(offsetof(SStageData, floor_status_frames3) == 184);
static_assert(offsetof(SStageData, death_height) == 188);

// An object the registry owns for another part of the stage; deleted with the registry.
class StageCharaOwned {
 public:
  virtual ~StageCharaOwned() = default;
};

inline constexpr int STAGE_KILL_LIST_NUM = 20;
struct StageKillEntry {
  CTargetBase* target;
  u32 task_id;
};

// Default physics, replaced by the stage data.
inline constexpr f32 STAGE_DEFAULT_GRAVITY = -0.001f;
inline constexpr f32 STAGE_DEFAULT_AIR_RESIST = 0.4f;
inline constexpr f32 STAGE_DEFAULT_DRAG = 0.001f;
// Components smaller than this are taken as resting.
inline constexpr f32 STAGE_AIR_RESIST_REST = 1e-7f;

class CStageChara : public TlTask {
 public:
  CStageChara(TlTask* parent, int mode);
  ~CStageChara() override;
  void Pre() override;
  // The frame count and the fall check.
  void Main() override;
  void MainOut() override {}
  void Draw() override {}

  // The stage's common files: the definition package and the stage-data package of the last
  // stage number are requested, and the stage colour set.
  virtual void StageFileLoadRequest();
  // After the requests have ended: both packages loaded and reported, the stage data taken from
  // the definition package (when it holds one), its physics copied and the camera control made.
  virtual void StageFileLoadEnd();

  // Roots of the stage's characters, children of the registry in this order.
  TlTask* GetCameraRoot() const { return _camera_root; }
  TlTask* GetPlayerRoot() const { return _player_root; }
  TlTask* GetBulletRoot() const { return _bullet_root; }
  TlTask* GetAfterImageRoot() const { return _after_image_root; }
  TlTask* GetItemRoot() const { return _item_root; }
  TlTask* GetEnemyRoot() const { return _enemy_root; }
  TlTask* GetEnemyBulletRoot() const { return _enemy_bullet_root; }
  CPlayer* GetPlayer() const { return _player; }
  // Also resets the camera manager's view position.
  void SetPlayer(CPlayer* player);
  CCameraControl* GetCameraControl() const { return _camera_control; }
  TlMultiModelData* GetData() const { return _def_package; }
  SStageData* GetPerformance() const { return _stage_data; }
  // Bytes of the stage data (0 without one).
  u32 GetPerformanceSize() const { return _stage_data_size; }
  // The death height of the last stage number: false when the stage data holds no entry for it.
  bool GetDeathHeight(f32* out) const;
  TlMultiModelData* GetStageDataPackage() const { return _data_package; }
  const VdColorReal& GetStageColor() const { return _stage_color; }
  TlTask* GetCameraTask() const { return _camera_task; }
  u32 GetFrame() const { return _frame; }
  // A player exists and it is not dead.
  int CheckPlayerAlive() const;
  int GetMode() const { return _mode; }

  // Physics.
  void SetStageData(const SStageData* data);
  // v.y += gravity x t.
  void AddGravity(KdVector* v, f32 t) const;
  // Resting components set to 0, then all three scaled by 1 - t x air resistance (kept in 0..1).
  void AddAirResist(KdVector* v, f32 t) const;
  // x and z moved towards 0 by drag x t, reaching 0 rather than passing it; y kept.
  void AddDragResist(KdVector* v, f32 t) const;
  f32 GetGravity() const { return _gravity; }
  f32 GetAirResist() const { return _air_resist; }
  f32 GetDrag() const { return _drag; }
  f32 GetSoundAttenuation() const { return _sound_attenuation; }

  // Score card.
  void AddScoreHitToBoss() { _card.boss++; }
  // Hits to bosses are counted from now on.
  void EnableScoreHitToBoss() { _boss_hits_off = 0; }
  void SetScoreSpellStock(int n) { _card.makimono = static_cast<u32>(n); }
  void SetScorePlayerGetDamage(int n) { _card.damage = static_cast<u32>(n); }
  const ScoreCard& GetScoreCard() const { return _card; }
  u32 IsScoreHitToBossOff() const { return _boss_hits_off; }

  // Kills every after-image.
  void KillAfterImageChild();

  // The kill list: enemies the player killed within the kill window. A target that cannot take
  // part in the multi-kill is not entered; one already listed is entered once. Answers 1 when the
  // target is in the list, 0 when the list was full.
  int AddEnemyKilled(CTargetBase* target);
  // Drops entries whose enemy is gone or really dead; the number left.
  int GetEnemyKilledCount();
  // 0 without kills; 1 for one to three, 2 for four, 3 for five or six, 4 for seven or more.
  int GetBeKilledLevel();
  const StageKillEntry* GetEnemyBeKilled() const { return _multi_kill; }
  // The last boss of the multi-kill list, or null.
  CTargetBase* GetEnemyBeKilledBoss() const;
  int GetNowBeKilled() const { return static_cast<int>(_multi_kill_running); }
  // The kill window: reopened at the player's window length (0 without a player).
  void ResetBeKilledRemoveCount();
  void AddBeKilledRemoveCount(int n) { _multi_kill_window += n; }
  int GetBeKilledRemoveCount() const { return _multi_kill_window; }
  int CheckBeKilledRemove() const { return _multi_kill_window < 1; }
  void RequestCheckBeKilledStart() { _multi_kill_check = 1; }
  int GetCheckBeKilledStart() const { return static_cast<int>(_multi_kill_check); }
  // Every enemy of the multi-kill list dies after a random delay of up to 30 frames.
  void StartEnemyBeKilledDead();

  // Enemy queries over the targets under the enemy root.
  // Enemies of the object id, dead or alive.
  int GetEnemyCount(unsigned int objectId) const;
  // Enemies alive and able to take part in the be-killed sequence.
  int GetEnemyCountLive() const;
  // 1 when a task of the id is under the enemy root.
  int CheckEnemyAliveTask(int id) const;
  // 1 when the task is an enemy under the enemy root and alive.
  int CheckEnemyAlive(TlTask* task) const;
  // 1 when an enemy is a boss.
  int CheckBossAliveTask() const;
  // 1 when every enemy has ended its win action, also when there are none.
  int CheckEnemyEndWinAction() const;
  // The nearest lockable live enemy within the range and, both horizontally and vertically, the
  // angle as the player sees it; listed ones (null-ended list) skipped, and with `checkObstacle`
  // those the map hides. The earlier of equal distances wins; null when none.
  CTargetBase* SearchNearestEnemy(int angle, f32 range, CTargetBase** exclude, int checkObstacle) const;
  // The after-image nearest to the point and strictly within the radius (the earlier on ties);
  // null when none.
  CObjectBase* SearchNearestAfterImage(const KdPoint* point, f32 radius) const;
  // For an enemy: the nearest after-image within the radius of it whose direction differs from
  // the enemy's facing by less than the angle in pitch and yaw (the earlier on ties); its
  // distance and directions are written to the enemy (cleared first). Null when none.
  CObjectBase* SearchNearestAfterImage(int angle, f32 radius, CEnemyBase* enemy) const;

  // The slots other parts of the stage fill; the registry deletes what they hold.
  void SetOwnedObject(StageCharaOwned* object) { _owned_object = object; }
  void SetOwnedSurface(VdTextureSurface* surface) { _owned_surface = surface; }


  // Character shadows: a translucent quad of the definition package's shadow textures laid on the
  // ground or against a wall; without a registry holding that package they draw nothing.

  // On the object's land record, fading with its land length; nothing without ground below it.
  static void DrawShadow(CObjectBase* object);
  // On the ground found under the point, fading with the height above it; nothing without ground.
  static void DrawShadow(const KdPoint* point, f32 size, f32 alpha);
  // At the point, facing along the normal; nothing when alpha is 0 or less or size is 0.
  static void DrawShadow(const KdPoint* point, const KdVector* normal, f32 size, f32 alpha);
  // Upright at `distance` ahead of the point turned by `angle` about y; nothing when width or
  // height is 0.
  static void DrawShadowWall(const KdPoint* point, int angle, f32 distance, f32 width, f32 height);

 private:
  // The kill window's frame step: the multi-kill's start, run and end, the window's closing, the
  // histogram and the player's multi-kill count.
  void MainKillWindow();
  // Every pending kill moves to the multi-kill list and dies in the sequence with the player and
  // the camera; `i` is the pending count less one.
  void StartMultiKill(int i);
  // The sequence's frame; it ends once every listed enemy is really dead.
  void ProcessMultiKill();

  int _mode;
  SStageData* _stage_data = nullptr;
  u32 _stage_data_size = 0;
  TlMultiModelData* _def_package = nullptr;
  void* _def_image = nullptr;
  TlMultiModelData* _data_package = nullptr;
  void* _data_image = nullptr;
  StageCharaOwned* _owned_object = nullptr;
  VdTextureSurface* _owned_surface = nullptr;
  VdColorReal _stage_color{};
  ScoreCard _card{};
  u32 _boss_hits_off = 1;
  StageKillEntry _pending[STAGE_KILL_LIST_NUM] = {};
  StageKillEntry _multi_kill[STAGE_KILL_LIST_NUM] = {};
  u32 _multi_kill_running = 0;
  u32 _multi_kill_check = 0;
  s32 _multi_kill_window = 0;
  u32 _multi_kill_word = 0;
  TlTask* _camera_root = nullptr;
  TlTask* _player_root = nullptr;
  TlTask* _bullet_root = nullptr;
  TlTask* _after_image_root = nullptr;
  TlTask* _item_root = nullptr;
  TlTask* _enemy_root = nullptr;
  TlTask* _enemy_bullet_root = nullptr;
  CCameraControl* _camera_control = nullptr;
  TlTask* _camera_task = nullptr;  // the camera control's task
  CPlayer* _player = nullptr;
  f32 _gravity = STAGE_DEFAULT_GRAVITY;
  f32 _air_resist = STAGE_DEFAULT_AIR_RESIST;
  f32 _drag = STAGE_DEFAULT_DRAG;
  f32 _sound_attenuation = 0.0f;
  u32 _frame = 0;
  u32 _work[3] = {};
  u32 _one = 1;
};

// The player of the running stage; null without a stage registry or a player.
CPlayer* GetStagePlayer();

// The stage files: folder, definition package, and the stage-data package of a last stage number
// (0 or 1 "STAGEDATA01.TLD", 2 or 3 "STAGEDATA02.TLD" ... 14 or 15 "STAGEDATA08.TLD", any other
// "STAGEDATA01.TLD").
inline constexpr const char* STAGE_FILE_DIR = "/DATA/STAGEXX";
inline constexpr const char* STAGE_DEF_FILE = "STAGEDEF.TLD";
const char* StageDataFileName(int last_stage);
// The stage colour for a last stage number: alpha 0.9 for 10, 11 and numbers outside 0 to 15,
// else 0.7; black.
VdColorReal StageColorFor(int last_stage);
// Bytes of the stage data up to the death heights; a shorter body is no stage data.
inline constexpr u32 STAGE_DATA_MIN_SIZE = offsetof(SStageData, death_height);
// The stage data of a loaded definition package: extension data 0 past its chunk header, and its
// size; null (size 0) without one or when it is shorter than STAGE_DATA_MIN_SIZE.
SStageData* StageDataOf(TlMultiModelData* def, u32* size);
// The death height of stage number n in stage data of `size` bytes; false when the data hold no
// entry for n.
bool StageDeathHeightOf(const SStageData* data, u32 size, int n, f32* out);
