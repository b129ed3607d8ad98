// CTargetBase: an object the player can lock on to, hit and kill (every enemy derives from it).
// It keeps its geometry relative to the player for steering and lock-on, answers whether the map
// hides it from the player, owns five sound slots whose volume follows its distance to the
// player, and carries the flags of the be-killed sequence.
#pragma once
#include "game/objects/object_base.h"
#include "game/objects/object_sound.h"

inline constexpr int TARGET_SOUND_SLOTS = 5;
// Handle of a slot that plays nothing.
inline constexpr u32 TARGET_SOUND_NONE = 0xFFFFFFFFu;

class CTargetBase : public CObjectBase {
 public:
  // A target at the placement under the registry's enemy root.
  CTargetBase(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data);
  // Stops every slot's sound.
  ~CTargetBase() override;

  // The object's frame step, then the slots' volumes follow the distance.
  void Main() override;
  // The object's movement step, then the obstacle probe is allowed again.
  void MainOut() override;
  void Draw() override;

  // Virtual operations in slot order.
  virtual int CheckLive() { return 1; }
  virtual int CheckRealDead() { return 1; }
  virtual int CheckCorpse() { return _tb_corpse; }
  virtual int CheckCanUseBeKilled() { return 1; }
  virtual void Escape() {}
  // A random point within the collision radius around the base and up to half its height above.
  virtual void _makeItemPosition(KdPoint* out, KdPoint* base);
  // Distance and directions between the target and the stage player.
  virtual void CalculateWithPlayer();
  // 1 when the stage player is locked on to this target.
  virtual int CheckLockedFromPlayer();

  // 1 when the map lies between the player's hit position and the target's lock-on position. The
  // map is probed at most once a frame; later asks in the frame get the same answer.
  int CheckObstacleFromPlayer();

  // Pickups around the base point, each at its own _makeItemPosition, small ones first; the amount
  // is tripled first while the be-killed flag is set; remainders below the smallest unit are
  // dropped. Life: 10000 large, 5000 medium, 1000 small. Second gauge: 1000, 100, 10 (sound 141
  // follows, also when nothing was made). Bullets: 96, 48, 8. Spells: one small item each.
  void CreateActualHealItem(KdPoint* base, int n);
  void CreateAstralHealItem(KdPoint* base, int n);
  void CreateBulletHealItem(KdPoint* base, int n);
  void CreateSpellHealItem(KdPoint* base, int n);
  // One secret item of the number (never tripled).
  void CreateSecretItem(KdPoint* base, int number);
  // The pickups a heal drop of the kind (life, second gauge, bullets, spells) makes of the amount
  // at the most: tripled, as while the be-killed flag is set.
  static s64 DropItemsAtMost(int kind, s32 amount);

  // Sound slots 0 to 4.
  int RequestSound(int id, int slot);
  void StopSound(int slot);
  void MainControlSound();
  // A slot outside 0 to 4 plays nothing.
  u32 GetSoundHandle(int slot) const { return ValidSlot(slot) ? _tb_sound[slot].handle : TARGET_SOUND_NONE; }
  int GetSoundNowPlay(int slot) const { return GetSoundHandle(slot) != TARGET_SOUND_NONE; }

  void SetLockOk(int on) { _tb_lockOk = on; }
  int CheckLockOk() const { return _tb_lockOk; }
  void SetAvoid(int on) { _tb_avoid = on; }
  int GetAvoid() const { return _tb_avoid; }
  void StartBeKilled() { _tb_beKilled = 1; }
  int GetBeKilled() const { return _tb_beKilled; }
  // Dead from now on, read as alive while the hold counter is above 0.
  void StartBeKilledDead(int hold) {
    _tb_beKilledDead = 1;
    _tb_beKilledHold = hold;
  }
  int GetBeKilledDead() const { return _tb_beKilledHold > 0 ? 0 : _tb_beKilledDead; }
  void StartBeKilledDeadReal() { _tb_beKilledDeadReal = 1; }
  int GetBeKilledDeadReal() const { return _tb_beKilledDeadReal; }
  void SetBeKilledRealDead() { _tb_beKilledRealDead = 1; }
  int GetBeKilledRealDead() const { return _tb_beKilledRealDead; }
  int CheckEndWinAction() const { return _tb_endWinAction; }
  void SetEndWinAction(int done) { _tb_endWinAction = done; }
  // Marks the target as a corpse (read through CheckCorpse).
  void SetCorpse(int on) { _tb_corpse = on; }
  f32 GetDamageRateBase() const { return _tb_damageRateBase; }

  f32 GetDistanceToPlayer() const { return _tb_distance; }
  // From the target to the player, and that relative to the target's rotation.
  const KdRotation* GetRotationToPlayer() const { return &_tb_rotToPlayer; }
  const KdRotation* GetRotationToPlayerDiff() const { return &_tb_rotToPlayerDiff; }
  // From the player to the target, and that relative to the player's rotation.
  const KdRotation* GetRotationFromPlayer() const { return &_tb_rotFromPlayer; }
  const KdRotation* GetRotationFromPlayerDiff() const { return &_tb_rotFromPlayerDiff; }

 protected:
  static bool ValidSlot(int slot) { return slot >= 0 && slot < TARGET_SOUND_SLOTS; }

  s32 _tb_lockOk = 0;
  s32 _tb_avoid = 0;
  s32 _tb_beKilled = 0;
  s32 _tb_beKilledDead = 0;
  s32 _tb_beKilledDeadReal = 0;
  s32 _tb_beKilledHold = 0;
  s32 _tb_beKilledRealDead = 0;
  s32 _tb_endWinAction = 1;
  s32 _tb_corpse = 0;
  SSoundData _tb_sound[TARGET_SOUND_SLOTS];
  s32 _tb_obstacleCheck = 1;
  s32 _tb_obstacle = 0;
  f32 _tb_damageRateBase = 1.0f;
  f32 _tb_distance = 0.0f;
  KdRotation _tb_rotToPlayer;
  KdRotation _tb_rotToPlayerDiff;
  KdRotation _tb_rotFromPlayer;
  KdRotation _tb_rotFromPlayerDiff;
};

