// An animated door opened by its model's motion: by the player's approach, or once every enemy of
// a list has been killed; it closes three times slower, 120 frames after the player has left.
#pragma once
#include "game/gimmicks/gm_object_base.h"

inline constexpr s32 GM_DOOR_CLOSE_WAIT = 120;
inline constexpr u32 GM_DOOR_VOLUME_FRAMES = 60;
// The first parameter of an enemy door's list.
inline constexpr u32 GM_DOOR_ENEMY_LIST = 12;

class PutDoor : public GM_ObjectBase {
 public:
  enum Kind : s32 { KIND_APPROACH = 0, KIND_ENEMY = 1 };
  enum State : s32 { OPEN_REQUEST = 0, WAIT_CLOSE = 1, OPENING = 2, OPEN = 3, CLOSING = 4, CLOSED = 5 };

  PutDoor(TlTask* parent, MapArrange* arrange, MapElement* element, int kind);
  ~PutDoor() override;
  void Main() override;
  void MainOut() override { _approach = 0; }
  int CallApproach(SCollisionData*) override;
  void SetDoorMotion();
  void CheckApproach();
  void CheckEnemy();

  s32 GetState() const { return _state; }
  s32 GetKind() const { return _kind; }
  f32 GetSpeed() const { return _speed; }
  s32 GetCloseWait() const { return _closeWait; }
  s32 GetEnemyCount() const { return _enemyCount; }
  unsigned GetMoveSound() const { return _moveSound; }
  unsigned GetShutSound() const { return _shutSound; }

 private:
  // The last motion frame (the door fully open).
  f32 LastFrame() const;
  void SyncShapes();

  s32 _approach = 0;
  s32 _state = CLOSED;
  f32 _speed = 1.0f;
  unsigned _moveSound = 0, _shutSound = 0;
  u32 _volumeFrame = 0;
  s32 _kind = KIND_APPROACH;
  s32 _closeWait = 0;
  s32* _enemy = nullptr;
  s32 _enemyCount = 0;
};

PutDoor* MG_PutDoor(TlTask* parent, MapArrange* arrange, MapElement* element);
PutDoor* MG_PutDoorByEnemy(TlTask* parent, MapArrange* arrange, MapElement* element);
