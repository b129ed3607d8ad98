// The debug menu and the debug camera.
#include "game/debug_menu.h"

#include "game/etc_util.h"
#include "game/game_pad.h"
#include "kaldo/kd_pad.h"
#include "veldra/vd_camera.h"

// --- the debug menu ---

void DebugMenu::Main() {
  // Three states: START passes one call without reading the pad, SELECT takes input, and WAIT
  // idles until the started task is gone.
  switch (_mode) {
    case DEBUG_MENU_START:
      _mode = DEBUG_MENU_SELECT;
      break;
    case DEBUG_MENU_SELECT:
      if (CheckPadOK(0) && _cursor == 0 && !_sub_active) {
        // The id is kept instead of the pointer, so WAIT can ask for the task after it has ended
        // without touching a dead object.
        _sub_id = (new DebugTaskTervan(this))->GetId();
        _sub_active = 1;
        _mode = DEBUG_MENU_WAIT;
      } else if (CheckPadCancel(0)) {
        Kill();
      }
      break;
    case DEBUG_MENU_WAIT:
      if (!Search(_sub_id, this)) {
        _sub_active = 0;
        _mode = DEBUG_MENU_START;
      }
      break;
    default:
      break;
  }
}

void DebugMenu::Draw() {
  if (_mode != DEBUG_MENU_SELECT) return;
  DebugPrintColumn(1, 2, "%s%s", " >", "Press [O] to Menu");
  DebugPrintColumn(1, 5, "[X] to Back");
}

// --- the debug camera ---

const CamCont kCamContDefault = {{
    KD_PAD_UP,        // forward
    KD_PAD_DOWN,      // back
    KD_PAD_L1,        // up
    KD_PAD_R1,        // down
    KD_PAD_RIGHT,     // strafe right
    KD_PAD_LEFT,      // strafe left
    KD_PAD_CIRCLE,    // turn right: B
    KD_PAD_SQUARE,    // turn left: X
    KD_PAD_TRIANGLE,  // turn up: Y
    KD_PAD_CROSS,     // turn down: A
    KD_PAD_R2,        // speed up
    KD_PAD_L2,        // speed down
}};

const KeySymbol _KeySymbol[KEY_SYMBOLS] = {
    {0x1, "UP-Digital"},           {0x2, "DOWN-Digital"},          {0x4, "LEFT-Digital"},
    {0x8, "RIGHT-Digital"},        {0x10, "A."},                   {0x20, "B."},
    {0x40, "C."},                  {0x80, "X."},                   {0x100, "Y."},
    {0x200, "Z."},                 {0x400, "L1"},                  {0x800, "R1"},
    {0x1000, "START"},             {0x2000, "SELECT"},             {0x100000000, "UP-Analog1"},
    {0x200000000, "DOWN-Analog1"}, {0x400000000, "LEFT-Analog1"},  {0x800000000, "RIGHT-Analog1"},
    {0x1000000000, "UP-Analog2"},  {0x2000000000, "DOWN-Analog2"}, {0x4000000000, "LEFT-Analog2"},
    {0x8000000000, "RIGHT-Analog2"}, {0x10000000000, "L2"},        {0x20000000000, "R2"},
    {0x40000000000, "L3"},         {0x80000000000, "R3"},
};

// The whole mask has to match one table entry: 0x800 gives "R1", while 0x3, up and down together,
// gives "Error".
const char* GetKeySymbol(u64 mask) {
  for (const KeySymbol& k : _KeySymbol) {
    if (k.mask == mask) return k.name;
  }
  return "Error";
}

void GetUnitVectorByAngXY(KdVector* v, const KdRotation* r) {
  // The cosine of the pitch shrinks the horizontal part so that the length stays 1. With both
  // angles 0 the result is (0, 0, -1), opposite to the direction the camera faces.
  const f32 cx = KdCos(r->x);
  v->Set(-KdSin(r->y) * cx, KdSin(r->x), -KdCos(r->y) * cx, 0.0f);
}

void CreateVirtualTarget(const KdVector* position, const KdRotation* r, KdVector* out) {
  KdVector v;
  GetUnitVectorByAngXY(&v, r);
  // Subtracting the vector puts the target in front: at rotation 0 it lies
  // kDebugCameraTargetDistance along +z from the position, the same way the forward key moves.
  out->Set(position->x - kDebugCameraTargetDistance * v.x, position->y - kDebugCameraTargetDistance * v.y,
           position->z - kDebugCameraTargetDistance * v.z, position->w);
}

namespace {

// Angles are integers with 65536 units to a full turn, so 16384 is 90 degrees.
constexpr s32 kTurn = 65536;
constexpr s32 kQuarterTurn = 16384;

// Brings an angle into -32768 to 32767: 32867 becomes -32669. Only one turn is added or taken
// away, so the input must be less than a turn outside the range.
s32 WrapAngle(s32 a) {
  if (a > 32767) return a - kTurn;
  if (a < -32768) return a + kTurn;
  return a;
}

f32 Degrees(s32 a) { return static_cast<f32>(a) * 360.0f / static_cast<f32>(kTurn); }

const char* const kKeyLines[CAM_KEYS] = {
    "Forward:      %s", "Back:         %s", "Up:           %s", "Down:         %s",
    "Strafe Right: %s", "Strafe Left:  %s", "Turn Right:   %s", "Turn Left:    %s",
    "Turn Up:      %s", "Turn Down:    %s", "Speed Up:     %s", "Speed Down:   %s",
};

}  // namespace

DebugCamera::DebugCamera(VdCamera* camera, KdPad* pad, const CamCont* keys)
    : _camera(camera), _pad(pad), _keys(keys ? *keys : kCamContDefault) {}

// Turning scales with the movement speed, and the cast drops the fraction.
int DebugCamera::GetTurnStep() const { return static_cast<int>(kDebugCameraTurnStep * _speed); }

// Without a pad no key counts as held, so the movement code needs no test of its own.
bool DebugCamera::_Held(int key) const { return _pad && _pad->On(_keys.key[key]); }

// Returns true when Exec should derive the target from the rotation and pass both points to the
// camera; false when frozen or just reset.
bool DebugCamera::_MoveCamera() {
  if (_disp_mode == DEBUG_CAMERA_FROZEN) return false;
  const f32 s = _speed;
  const s32 yaw = _rotation.y;
  // Of the two keys of a pair, the first named wins.
  if (_Held(CAM_KEY_BACK)) {
    _position.x -= s * KdSin(yaw);
    _position.z -= s * KdCos(yaw);
  } else if (_Held(CAM_KEY_FORWARD)) {
    _position.x += s * KdSin(yaw);
    _position.z += s * KdCos(yaw);
  }
  if (_Held(CAM_KEY_STRAFE_RIGHT)) {
    // The sideways direction is the yaw less a quarter turn: at yaw 0 the sine is -1 and the
    // cosine 0, so strafing right lowers x by s.
    _position.x += s * KdSin(yaw - kQuarterTurn);
    _position.z += s * KdCos(yaw - kQuarterTurn);
  } else if (_Held(CAM_KEY_STRAFE_LEFT)) {
    _position.x -= s * KdSin(yaw - kQuarterTurn);
    _position.z -= s * KdCos(yaw - kQuarterTurn);
  }
  if (_Held(CAM_KEY_UP))
    _position.y += s;
  else if (_Held(CAM_KEY_DOWN))
    _position.y -= s;
  const int step = GetTurnStep();
  if (_Held(CAM_KEY_TURN_UP))
    _rotation.x += step;
  else if (_Held(CAM_KEY_TURN_DOWN))
    _rotation.x -= step;
  if (_Held(CAM_KEY_TURN_RIGHT))
    _rotation.y += step;
  else if (_Held(CAM_KEY_TURN_LEFT))
    _rotation.y -= step;
  if (_pad) {
    const u64 up = _keys.key[CAM_KEY_SPEED_UP], down = _keys.key[CAM_KEY_SPEED_DOWN];
    // A first press and its repeats both step the speed. s and step were read earlier, so the new
    // speed applies from the next call; it has a floor but no ceiling here.
    if (_pad->Press(up) || _pad->Repeat(up)) {
      _speed += kDebugCameraSpeedStep;
    } else if (_pad->Press(down) || _pad->Repeat(down)) {
      _speed -= kDebugCameraSpeedStep;
      if (_speed < kDebugCameraMinSpeed) _speed = kDebugCameraMinSpeed;
    }
  }
  // Wrapping after each change keeps the next step within the single turn that WrapAngle can
  // correct.
  _rotation.x = WrapAngle(_rotation.x);
  _rotation.y = WrapAngle(_rotation.y);
  _rotation.z = WrapAngle(_rotation.z);
  if (_pad && _pad->Press(KD_PAD_R3)) {
    // The w components are kept and the speed is not reset.
    _position.Set(0.0f, 0.0f, 0.0f, _position.w);
    _target.Set(0.0f, 0.0f, 0.0f, _target.w);
    _rotation.Set(0, 0, 0);
    if (_camera) {
      _camera->SetPosition(0.0f, 0.0f, 0.0f);
      _camera->SetTarget(0.0f, 0.0f, 0.0f);
    }
    // A true result would make Exec replace the zeroed target at once; this way it stays at the
    // origin until the next unfrozen call.
    return false;
  }
  return true;
}

void DebugCamera::Exec() {
  if (_MoveCamera()) {
    CreateVirtualTarget(&_position, &_rotation, &_target);
    if (_camera) {
      _camera->SetPosition(_position.x, _position.y, _position.z);
      _camera->SetTarget(_target.x, _target.y, _target.z);
    }
  }
  // Read outside _MoveCamera, so that L3 still works while the camera is frozen and can leave that
  // mode. The new mode is displayed in the same call.
  if (_pad && _pad->Press(KD_PAD_L3)) _disp_mode = static_cast<u8>((_disp_mode + 1) % 4);
  _Display();
}

void DebugCamera::_Display() const {
  switch (_disp_mode) {
    case DEBUG_CAMERA_SPEED:
      DebugPrintColumn(1, 33, "Spd:%3.1f", _speed);
      break;
    case DEBUG_CAMERA_FULL:
      // The twelve keys fill rows 6 to 17, so another key would move toward the fixed lines from
      // row 19 on.
      for (int i = 0; i < CAM_KEYS; ++i) DebugPrintColumn(1, 6 + i, kKeyLines[i], GetKeySymbol(_keys.key[i]));
      DebugPrintColumn(1, 19, "Display:      L3");
      DebugPrintColumn(1, 20, "Clear:        R3");
      DebugPrintColumn(1, 22, "Pos   : %.3f %.3f %.3f", _position.x, _position.y, _position.z);
      DebugPrintColumn(1, 23, "Target: %.3f %.3f %.3f", _target.x, _target.y, _target.z);
      DebugPrintColumn(1, 24, "Rot   : %.3f %.3f %.3f", Degrees(_rotation.x), Degrees(_rotation.y),
                       Degrees(_rotation.z));
      break;
    case DEBUG_CAMERA_FROZEN:
      DebugPrintColumn(1, 33, "Freez Camera");
      break;
    default:
      break;
  }
}

// A target given here lasts only until the next unfrozen Exec, which derives it from _rotation
// again; use ExternalRotSet to keep a direction. Without a target it is derived at once.
void DebugCamera::ExternalPosSet(const KdPoint* position, const KdPoint* target) {
  if (_disp_mode == DEBUG_CAMERA_FROZEN || !position) return;
  _position.Set(position->x, position->y, position->z, _position.w);
  if (target)
    _target.Set(target->x, target->y, target->z, _target.w);
  else
    CreateVirtualTarget(&_position, &_rotation, &_target);
  if (_camera) {
    _camera->SetPosition(_position.x, _position.y, _position.z);
    _camera->SetTarget(_target.x, _target.y, _target.z);
  }
}

// Roll is left as it is. The camera does not change here; the next unfrozen Exec applies the new
// angles.
void DebugCamera::ExternalRotSet(const KdRotation* r) {
  if (!r) return;
  _rotation.x = r->x;
  _rotation.y = r->y;
}
