// PutDoor: an animated door whose motion frame is its opening, with body and wall shapes following
// the animated model, a loop sound while it moves and a sound when it has shut.
#include "game/gimmicks/gm_door.h"

#include <algorithm>

#include "game/game_access.h"
#include "veldra/vd_object3d.h"

namespace {

enum DoorParam : u32 {
  P_CLIP = 8,
  P_SPEED = 9,
  P_MOVE_SOUND = 10,
  P_SHUT_SOUND = 11,
};

// Divides the closing speed: a door that opens by 1.5 frames per pass closes by 0.5.
constexpr f32 kCloseSlowdown = 3.0f;

}  // namespace

PutDoor::PutDoor(TlTask* parent, MapArrange* arrange, MapElement* element, int kind)
    : GM_ObjectBase(parent, arrange, element) {
  _state = CLOSED;
  DeleteAreaCol();
  Gm_CreateCollision(0);
  _gm_clip = ParamI(P_CLIP);
  // A list too short to hold a speed gives 1 frame per pass.
  _speed = ParamCount() > P_SPEED ? ParamF(P_SPEED) : 1.0f;
  const u32 id = GetParameter(GM_PARAM_PACKAGE);
  // Loads a model only if the base has not supplied one. SetDoorMotion drives both objects, so
  // they stay on the same frame.
  if (!_so_object && id != 0) {
    _so_object = ::GetObject3D(static_cast<int>(id), 0, 0, 0, VD3D_OBJECT3D_DRAW_TYPE_EASY);
  }
  _gm_frame = 0.0f;
  SetDoorMotion();
  _moveSound = static_cast<unsigned>(ParamI(P_MOVE_SOUND));
  _shutSound = static_cast<unsigned>(ParamI(P_SHUT_SOUND));
  _gm_loopPlaying = 0;
  _volumeFrame = 0;
  _kind = kind;
  // A list shorter than its first entry holds no enemies.
  const u32 count = ParamCount();
  _enemyCount = count > GM_DOOR_ENEMY_LIST ? static_cast<s32>(count - GM_DOOR_ENEMY_LIST) : 0;
  if (_enemyCount > 0) {
    // Owned by the door and freed in the destructor.
    _enemy = new s32[static_cast<u32>(_enemyCount)];
    for (s32 k = 0; k < _enemyCount; ++k) _enemy[k] = ParamI(GM_DOOR_ENEMY_LIST + static_cast<u32>(k));
  }
  _gm_skipCol = 0;
}

PutDoor::~PutDoor() {
  // A door deleted while moving would otherwise leave its loop sound playing.
  GM_LoopSoundStop();
  delete[] _enemy;
}

int PutDoor::CallApproach(SCollisionData*) {
  _approach = 1;
  return 1;
}

// Frames count from 0, so a motion of 31 frames is fully open at 30.
f32 PutDoor::LastFrame() const { return _gm_object ? _gm_object->GetFrameMotionMax() - 1.0f : 0.0f; }

void PutDoor::SetDoorMotion() {
  if (_gm_object) _gm_object->SetFrameMotion(_gm_frame);
  if (_so_object) _so_object->SetFrameMotion(_gm_frame);
}

void PutDoor::SyncShapes() {
  SyncColPosition(1);
  SyncWallPosition(1);
}

// A closing door can be reopened from where it stands, as the request doesn't reset _gm_frame. In
// WAIT_CLOSE an approach has no effect until closing has begun.
void PutDoor::CheckApproach() {
  if (_approach && (_state == CLOSING || _state == CLOSED)) {
    _state = OPEN_REQUEST;
  } else if (!_approach && _state == OPEN) {
    _state = WAIT_CLOSE;
    _closeWait = 0;
  }
}

// Opens once every listed enemy is killed; an empty list matches at once, 0 of 0. With an area
// link the door then behaves as an approach door. Without one it stays open, because only
// CheckApproach starts the closing.
void PutDoor::CheckEnemy() {
  s32 killed = 0;
  for (s32 k = 0; k < _enemyCount; ++k) killed += CheckEnemyGenrateStatus(_enemy[k], GM_ENEMY_KILLED) ? 1 : 0;
  if (killed != _enemyCount || _state != CLOSED) return;
  _state = OPEN_REQUEST;
  if (_so_slot[SLOT_AREA].link) _kind = KIND_APPROACH;
}

void PutDoor::Main() {
  GM_ObjectBase::Main();
  if (_kind == KIND_ENEMY) CheckEnemy();
  else CheckApproach();
  switch (_state) {
    case OPEN_REQUEST:
      GM_LoopSoundRequest(_moveSound);
      _state = OPENING;
      break;
    case OPENING:
      _gm_frame += _speed;
      // Clamped before the motion and shapes are updated, so neither passes the last frame.
      if (_gm_frame > LastFrame()) {
        _gm_frame = LastFrame();
        _state = OPEN;
        GM_LoopSoundStop();
      }
      SetDoorMotion();
      SyncShapes();
      break;
    case WAIT_CLOSE:
      // The loop sound starts together with the closing, once the wait has run its full count.
      if (++_closeWait == GM_DOOR_CLOSE_WAIT) {
        GM_LoopSoundRequest(_moveSound);
        _state = CLOSING;
      }
      break;
    case CLOSING:
      SetDoorMotion();
      _gm_frame -= _speed / kCloseSlowdown;
      if (_gm_frame < 0.0f) {
        _gm_frame = 0.0f;
        _state = CLOSED;
        GM_LoopSoundStop();
        GM_SoundRequest(_shutSound);
      }
      SyncShapes();
      break;
    default: break;
  }
  // The volume is refreshed only every GM_DOOR_VOLUME_FRAMES passes, whatever state the door is
  // in.
  if (_volumeFrame % GM_DOOR_VOLUME_FRAMES == 0) GM_LoopSoundSetVolume();
  ++_volumeFrame;
}

PutDoor* MG_PutDoor(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutDoor(parent, arrange, element, PutDoor::KIND_APPROACH);
}

PutDoor* MG_PutDoorByEnemy(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutDoor(parent, arrange, element, PutDoor::KIND_ENEMY);
}
