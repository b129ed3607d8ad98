// CPlayer: the character the player steers, one per stage under the registry's player root.
#pragma once
#include "game/objects/object_base.h"

class CTargetBase;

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

class CPlayer : public CObjectBase {
 public:
  CPlayer(const KdPoint* position, const KdRotation* rotation, int pad, TlMultiModelData* data);
  ~CPlayer() override;

  // Lock-on.
  int CheckLocked() const { return _locked; }
  CTargetBase* GetLockedTarget() const { return _lockedTarget; }
  u32 GetLockedTargetId() const { return _lockedTargetId; }
  // Takes the target when none is locked and it is not null.
  void SetLockonTarget(CTargetBase* target);

  int GetPadId() const { return _padId; }
  s32 GetBulletStock() const { return _bulletStock; }
  u8 GetSpellType() const { return _spellType; }
  s32 GetSpellStock() const { return _spellStock; }

  // The stocks carried to the next stage's player.
  void SavePlayerConfig(SPlayerConfig* config) const;
  void LoadPlayerConfig(const SPlayerConfig* config);

 protected:
  s32 _padId = 0;
  s32 _locked = 0;
  s32 _lockedFrames = 0;
  CTargetBase* _lockedTarget = nullptr;
  u32 _lockedTargetId = 0;
  s32 _maxLife = 0;
  s32 _maxSecond = 0;
  s32 _bulletStock = 0;
  u8 _spellType = 1;
  s32 _spellStock = 0;
};
