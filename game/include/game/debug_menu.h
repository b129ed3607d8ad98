// The entry to the debug tools, a menu of one line that opens the debug task menu; and the debug
// camera, a free-flying camera moved by the controller through a key table, with its keys and
// position on the debug screen.
#pragma once
#include "ee/types.h"
#include "game/debug_task.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"

class KdPad;
class VdCamera;

class DebugMenu : public TlTask {
 public:
  explicit DebugMenu(TlTask* parent) : TlTask(parent), _parent(parent) {}
  void Main() override;
  void Draw() override;

  u32 GetMode() const { return _mode; }
  u32 GetSubTaskId() const { return _sub_id; }

 private:
  u32 _mode = DEBUG_MENU_START;
  int _cursor = 0;
  u32 _sub_active = 0;
  u32 _sub_id = 0;
  [[maybe_unused]] TlTask* _parent;
};

// The debug camera's key table: a controller mask for each action.
enum : int {
  CAM_KEY_FORWARD,
  CAM_KEY_BACK,
  CAM_KEY_UP,
  CAM_KEY_DOWN,
  CAM_KEY_STRAFE_RIGHT,
  CAM_KEY_STRAFE_LEFT,
  CAM_KEY_TURN_RIGHT,
  CAM_KEY_TURN_LEFT,
  CAM_KEY_TURN_UP,
  CAM_KEY_TURN_DOWN,
  CAM_KEY_SPEED_UP,
  CAM_KEY_SPEED_DOWN,
  CAM_KEYS,
};
struct CamCont {
  u64 key[CAM_KEYS];
};
extern const CamCont kCamContDefault;

struct KeySymbol {
  u64 mask;
  const char* name;
};
inline constexpr int KEY_SYMBOLS = 26;
extern const KeySymbol _KeySymbol[KEY_SYMBOLS];
// The name of a single-bit mask; "Error" for any other.
const char* GetKeySymbol(u64 mask);

// Display modes: the speed, the full information, nothing, the camera frozen.
enum : u8 { DEBUG_CAMERA_SPEED = 0, DEBUG_CAMERA_FULL = 1, DEBUG_CAMERA_NONE = 2, DEBUG_CAMERA_FROZEN = 3 };

inline constexpr f32 kDebugCameraSpeedStep = 0.2f;
inline constexpr f32 kDebugCameraMinSpeed = 0.2f;
// Five degrees of a 65,536 turn, times the speed.
inline constexpr f32 kDebugCameraTurnStep = 182.04445f * 5.0f;
inline constexpr f32 kDebugCameraTargetDistance = 10.0f;

class DebugCamera {
 public:
  // Keys copied from `keys`, or the defaults when null.
  DebugCamera(VdCamera* camera, KdPad* pad, const CamCont* keys);

  // Once a frame: movement, the camera, the display mode switch and the display.
  void Exec();
  // Unless frozen: the position, and the given target or the point 10 ahead, to the camera.
  void ExternalPosSet(const KdPoint* position, const KdPoint* target);
  // The x and y angles.
  void ExternalRotSet(const KdRotation* r);

  const KdVector& GetPosition() const { return _position; }
  const KdVector& GetTarget() const { return _target; }
  const KdRotation& GetRotation() const { return _rotation; }
  f32 GetSpeed() const { return _speed; }
  u8 GetDispMode() const { return _disp_mode; }
  // The turn step of the current speed.
  int GetTurnStep() const;

 private:
  // False when the camera is not to be updated this frame (frozen, or cleared by R3).
  bool _MoveCamera();
  bool _Held(int key) const;
  void _Display() const;

  VdCamera* _camera;
  KdPad* _pad;
  KdVector _position{};
  [[maybe_unused]] KdPoint _point{};
  KdVector _target{};
  KdRotation _rotation{};
  f32 _speed = kDebugCameraMinSpeed;
  [[maybe_unused]] u32 _word = 0;
  CamCont _keys;
  u8 _disp_mode = DEBUG_CAMERA_SPEED;
};

// v = (-sin(r.y) cos(r.x), sin(r.x), -cos(r.y) cos(r.x)).
void GetUnitVectorByAngXY(KdVector* v, const KdRotation* r);
// out = position - 10 v: the point 10 units along the view of the angles.
void CreateVirtualTarget(const KdVector* position, const KdRotation* r, KdVector* out);
