// Stage viewers: the free cursor that stands in for the player when a stage runs with the player
// switched off (the debug camera looks at it), and the camera-position check against the map.
#pragma once
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"

// Main-pad buttons of the cursor.
inline constexpr u64 STAGE_VIEW_FLOOR_SWITCH = 0x10;
inline constexpr u64 STAGE_VIEW_TO_START = 0x10000000000ull;
inline constexpr u64 STAGE_VIEW_PRINT_SWITCH = 0x100;
inline constexpr u64 STAGE_VIEW_FALL = 0x20000000000ull;
inline constexpr u64 STAGE_VIEW_UP = 0x800;
inline constexpr u64 STAGE_VIEW_DOWN = 0x400;

// One frame of the main pad as the cursor reads it: the modified analog channels 0 to 3
// (-127..127), the held and the newly pressed buttons.
struct StageViewInput {
  s16 analog[4];
  u64 on;
  u64 press;
};

class CPlayer;
class TlMultiModelData;

// Loads the playing character's model package from "/data/player" and creates the player at the
// stage control's own position and y angle, its pad disabled until play begins.
class StageViewPlayer : public TlTask {
 public:
  // Without a name the package is not requested and the player not created; a position or
  // rotation given is kept, the stage control's own is used at creation.
  StageViewPlayer(TlTask* parent, const char* name, KdPoint* position, KdRotation* rotation);
  ~StageViewPlayer() override;
  void Main() override;

  int GetPhase() const { return _phase; }
  void SetPhase(int phase) { _phase = phase; }
  CPlayer* GetPlayer() const { return _player; }

 private:
  s32 _phase = 0;
  u8 _noName = 0;
  char* _name = nullptr;
  TlMultiModelData* _package = nullptr;
  void* _image = nullptr;
  u8 _imageKept = 0;  // the image is a kept file's, not the task's
  CPlayer* _player = nullptr;
  KdPoint _pos{0, 0, 0, 1};
  KdRotation _rot{0, 0, 0};
};

class StageViewCursol : public TlTask {
 public:
  StageViewCursol(TlTask* parent, KdPoint* position);
  ~StageViewCursol() override;
  void Main() override;
  void Draw() override;

  // Where the debug camera stands and what it looks at.
  void GetCameraPos(KdPoint* eye, KdPoint* target);

  // One frame of manual movement.
  void _ManualMove(const StageViewInput& in);
  void _InitPosition();
  int GetPhase() const { return _phase; }
  void SetPhase(int phase) { _phase = phase; }
  const KdPoint& GetPosition() const { return _pos; }
  const KdRotation& GetRotation() const { return _rot; }
  int GetFloorFollow() const { return _floorFollow; }

 private:
  s32 _phase = 0;
  f32 _forwardStep = 0.5f;
  s32 _turnSpeed = 3;  // degrees a frame at full stick
  f32 _eyeHeight = 6.0f;
  u8 _floorFollow = 1;
  [[maybe_unused]] u8 _spare = 0;
  f32 _cameraHeight = 0.0f;    // -10..10
  f32 _cameraDistance = 0.0f;  // -20..20
  f32 _verticalStep = 0.0f;
  u8 _manualHeight = 0;
  KdPoint _drawFrom{0, 0, 0, 1};
  KdPoint _drawTo{0, 0, 0, 1};
  KdPoint _pos{0, 0, 0, 1};
  KdRotation _rot{0, 0, 0};
  [[maybe_unused]] KdScale _scale{1, 1, 1};
  s16 _angleDegrees = 0;
  KdPoint _forward{0, 0, 0.5f, 1};
  f32 _groundHeight = 0.0f;
  s32 _groundFound = 1;
  f32 _verticalSpeed = 0.0f;
  KdPoint _startPos{0, 0, 0, 1};
  f32 _startAngle = 0.0f;
  u8 _debugPrint = 1;
};

// Moves from `from` toward `to` against the map; 1 when nothing was met, else 0 with `out` the
// reachable point.
int AdjustColisionPtoP(const KdPoint* from, const KdPoint* to, KdPoint* out);
