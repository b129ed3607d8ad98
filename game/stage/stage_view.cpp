// Stage viewers: a cursor the main pad walks over the map (following the floor or floating),
// which reports its place to the stage control as the player would, and the camera-position
// check that keeps an eye on the reachable side of the map.
#include "game/stage/stage_view.h"

#include <algorithm>
#include <cstring>

#include "game/collision/scol.h"
#include "game/etc_util.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "kaldo/kd_pad.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"
#include "veldra/vd_primitive.h"
#include "game/file_failures.h"
#include "kaldo/kd_refusal.h"

namespace {

constexpr f32 kAnalogFull = 127.0f;
// A full turn is 65536 angle units, so one degree is 65536 / 360 of them and 90 degrees are 16384.
constexpr f32 kDegreeToAngle = 182.04445f;
constexpr s16 kTurnDeadZone = 64, kMoveDeadZone = 32;
constexpr f32 kHeightRange = 10.0f, kDistanceRange = 20.0f;
constexpr f32 kFallStep = 0.05f, kFallMax = 0.5f;
constexpr f32 kManualStep = 0.5f;
constexpr f32 kGravity = 0.02f, kSinkMax = -0.2f;
constexpr f32 kEyeDistance = -25.0f, kEyeRise = 5.0f;
constexpr VdColor kRed = {255, 255, 0, 0}, kWhite = {255, 255, 255, 255}, kYellow = {255, 255, 255, 0};

enum : int { PHASE_START = 0, PHASE_WAIT_READY = 50, PHASE_MOVE = 100, PHASE_END = 999 };

}  // namespace

// ---- the player's viewer ----

StageViewPlayer::StageViewPlayer(TlTask* parent, const char* name, KdPoint* position, KdRotation* rotation)
    : TlTask(parent) {
  if (position) _pos = *position;
  if (rotation) _rot = *rotation;
  if (!name) {
    _noName = 1;
    return;
  }
  // The name is copied, terminator included, because Main still needs it after the load, when the
  // caller's string may be gone.
  const size_t n = std::strlen(name) + 1;
  void* block = nullptr;
  if (GetHeap(&block, static_cast<u32>(n), 0)) {
    _name = static_cast<char*>(block);
    std::memcpy(_name, name, n);
  }
  // A kept file hands out the cache's own image, which stays the cache's.
  _imageKept = FileLoadRequest("/data/player", name, &_image) == -2 ? 1 : 0;
}

StageViewPlayer::~StageViewPlayer() {
  if (_name) {
    void* block = _name;
    FreeHeap(&block);
  }
  delete _package;
  // A package still loading would be written into this task after it is gone.
  if (AbortFileLoadRequest(&_image)) _image = nullptr;
  if (_image && !_imageKept) FreeHeap(&_image);
}

void StageViewPlayer::Main() {
  switch (_phase) {
    case 0:
      _phase = _noName ? 2 : 1;
      break;
    case 1:
      if (RemainFileLoadCheck() == 0) _phase = 2;
      break;
    case 2: {
      // Set before any of the checks, so each way out of this case leaves the task idle and the
      // build is tried only once.
      _phase = 100;
      // No image (the file service has said so), or one that does not hold its whole container,
      // or a package the player could not be built from: no player.
      if (!_image) {
        if (!_noName) NoteFileFailure();
        break;
      }
      if (CheckContainerHeapImage(_image)) _package = new TlMultiModelData();
      const KdRefusalFile file(_name);
      if (!_package || !_package->Load(_image) || !CPlayer::CheckPerformanceData(_package)) {
        FileRefusedPrint(_name);
        NoteFileFailure();
        break;
      }
      ActionCharacterLoaded(_package);
      if (const KdPoint* p = GetStageCntlOwnPos()) _pos.Set(p->x, p->y, p->z, 1.0f);
      if (const KdRotation* r = GetStageCntlOwnRot()) _rot.Set(0, r->y, 0);
      _player = new CPlayer(&_pos, &_rot, 0, _package);
      _player->PadDisable();
      SetPlayerToStage(_player);
      ApplyPlayerConfig();
      break;
    }
    case 999:
      Kill();
      break;
    default:
      break;
  }
}

// ---- the free cursor ----

StageViewCursol::StageViewCursol(TlTask* parent, KdPoint* position) : TlTask(parent) {
  if (position) _pos = *position;
  // Dead zones of the main pad: 64 on the turn and distance sticks, 32 on move and height.
  if (KdPad* pad = GetMainPad()) {
    KdPadAnalogConfig cfg;
    // Channel 3's settings serve as the template for all four channels; only the minimum is
    // changed between the writes.
    pad->GetAnalogConfig(3, &cfg);
    cfg.minimum = kTurnDeadZone;
    pad->SetAnalogConfig(3, &cfg);
    pad->SetAnalogConfig(1, &cfg);
    cfg.minimum = kMoveDeadZone;
    pad->SetAnalogConfig(2, &cfg);
    pad->SetAnalogConfig(0, &cfg);
  }
}

StageViewCursol::~StageViewCursol() = default;

void StageViewCursol::_InitPosition() {
  const KdPoint* p = GetStageCntlOwnPos();
  const KdRotation* r = GetStageCntlOwnRot();
  if (p && r) {
    _pos.Set(p->x, p->y, p->z, 1.0f);
    _groundHeight = p->y;
    _rot.y = r->y;
  } else {
    _pos.Set(0.0f, 0.0f, 0.0f, 1.0f);
    _rot.Set(0, 0, 0);
  }
  _startPos = _pos;
  _startAngle = static_cast<f32>(_rot.y);
}

void StageViewCursol::Main() {
  switch (_phase) {
    // Readiness is not tested here. If the stage control is not ready, the next pass goes to
    // waiting, and the cursor is placed again once it is.
    case PHASE_START:
      _InitPosition();
      _phase = PHASE_MOVE;
      break;
    case PHASE_WAIT_READY:
      if (CheckStageCntlReady()) {
        _InitPosition();
        _phase = PHASE_MOVE;
      }
      break;
    case PHASE_MOVE: {
      if (!CheckStageCntlReady()) {
        _phase = PHASE_WAIT_READY;
        break;
      }
      // Zeroed so that without a pad the move still runs with no input, and vertical speed and
      // floor following keep working.
      StageViewInput in{};
      if (const KdPad* pad = GetMainPad()) {
        for (int i = 0; i < 4; ++i) in.analog[i] = pad->GetAnalogModified(i);
        in.on = pad->GetOn();
        in.press = pad->GetPress();
      }
      _ManualMove(in);
      break;
    }
    case PHASE_END:
      Kill();
      break;
    default:
      break;
  }
}

void StageViewCursol::_ManualMove(const StageViewInput& in) {
  // Turn, then the displayed angle in degrees.
  const f32 turn = static_cast<f32>(_turnSpeed) * static_cast<f32>(in.analog[3]) / kAnalogFull;
  // At a turn speed of 2 and a full deflection of 127 the turn is 2 degrees, or 364.09 units, cut
  // to 364.
  _rot.y -= static_cast<int>(kDegreeToAngle * turn);
  // The yaw is not wrapped, so its product with 360 could overflow 32 bits and is taken in 64. A
  // yaw of 16384 gives 90, and -16384 gives -90.
  _angleDegrees = static_cast<s16>(static_cast<int>(static_cast<s64>(_rot.y) * 360 / 65536) % 360);
  // Forward move against the map, height kept.
  const f32 move = static_cast<f32>(in.analog[2]) / kAnalogFull;
  // _forward is still the one from the previous pass, as it is computed further down; a turn
  // therefore steers the move one pass later.
  const KdVector step{_forward.x * move, 0.0f, _forward.z * move, 0.0f};
  KdPoint reached;
  scolMove(&reached, &step, &_pos);
  _pos = reached;
  _cameraHeight = std::clamp(_cameraHeight + static_cast<f32>(in.analog[0]) / kAnalogFull, -kHeightRange, kHeightRange);
  _cameraDistance =
      std::clamp(_cameraDistance + static_cast<f32>(in.analog[1]) / kAnalogFull, -kDistanceRange, kDistanceRange);

  if (in.press & STAGE_VIEW_FLOOR_SWITCH) _floorFollow = !_floorFollow;
  // Returning here skips the vertical step and the report to the stage control, so the restored
  // place is reported on the next pass.
  if (in.press & STAGE_VIEW_TO_START) {
    _pos = _startPos;
    _rot.y = static_cast<s32>(_startAngle);
    return;
  }
  if (in.press & STAGE_VIEW_PRINT_SWITCH) {
    _debugPrint = !_debugPrint;
    SetDebugPrintOFF(_debugPrint ? 0 : 1);
  }
  // Positive speed raises the cursor: 0.05 more for each pass held, up to 0.5. This input also
  // ends manual height, so that speed and floor act again.
  if (in.on & STAGE_VIEW_FALL) {
    _verticalSpeed = std::min(_verticalSpeed + kFallStep, kFallMax);
    _manualHeight = 0;
  }
  if (in.on & STAGE_VIEW_UP) {
    _manualHeight = 1;
    _verticalStep = kManualStep;
  }
  if (in.on & STAGE_VIEW_DOWN) {
    _manualHeight = 1;
    _verticalStep = -kManualStep;
  }

  const KdRotation yaw{0, _rot.y, 0};
  const KdPoint ahead{0.0f, 0.0f, _forwardStep, 1.0f};
  MatrixApplyPoint(&_forward, &yaw, &ahead);

  // Manual height outlasts its button: with the speed held at zero, the cursor hangs where it was
  // left until the fall input clears the flag.
  if (_manualHeight) _verticalSpeed = 0.0f;
  _pos.y += _verticalSpeed;
  _pos.y += _verticalStep;
  _verticalStep = 0.0f;

  if (_floorFollow) {
    SColGround ground = _defState;
    KdPoint under;
    if (scolGetUnder2(&under, &_pos, nullptr, &ground)) {
      if (!_manualHeight) {
        // At or under the floor the cursor is set onto it and its speed cleared. Above it, gravity
        // is taken off after the move and so shows on the next pass: a speed of 0.05 becomes 0.03,
        // with -0.2 as the lower limit.
        if (_pos.y <= under.y) {
          _pos.y = under.y;
          _verticalSpeed = 0.0f;
        } else {
          _verticalSpeed = std::max(_verticalSpeed - kGravity, kSinkMax);
        }
      }
      _groundHeight = under.y;
      _groundFound = 1;
      SetStageCntlAttr(ground.attribute);
    } else {
      _groundFound = 0;
    }
  }
  // The stage control is given the floor's height, not the cursor's own. When no floor is found or
  // following is off, the last known height is repeated.
  const KdPoint at{_pos.x, _groundHeight, _pos.z, 1.0f};
  SetStageCntlPos(&at);
}

void StageViewCursol::GetCameraPos(KdPoint* eye, KdPoint* target) {
  target->Set(_pos.x, _pos.y + _eyeHeight, _pos.z, 1.0f);
  // _ManualMove clamps the distance to 20 either way, so this runs from -45 to -5 and the eye
  // stays on the side opposite _forward.
  const f32 back = kEyeDistance + _cameraDistance;
  eye->Set(_pos.x + _forward.x * back, _pos.y + _forward.y + _eyeHeight + kEyeRise + _cameraHeight,
           _pos.z + _forward.z * back, 1.0f);
  KdPoint reached;
  // The sweep starts at the target, so an eye that is stopped on the way ends up on the target's
  // side of the obstacle.
  if (!AdjustColisionPtoP(target, eye, &reached)) *eye = reached;
}

void StageViewCursol::Draw() {
  VdEnvPushAttribute();
  _drawFrom.Set(_pos.x, _pos.y + _eyeHeight, _pos.z, 1.0f);
  _drawTo.Set(_drawFrom.x + _forward.x, _drawFrom.y + _forward.y, _drawFrom.z + _forward.z, 1.0f);
  VdPrimitiveSetColor(kRed);
  VdLine3DDrawArrow(&_drawFrom, &_drawTo, 0);
  VdPrimitiveSetColor(_groundFound ? kWhite : kYellow);
  VdLine3DDrawArrow(&_drawFrom, &_pos, 0);
  VdEnvPopAttribute();
  DebugPrintColumn(1, 3, "Pos :%3.1f %3.1f %3.1f", _pos.x, _pos.y, _pos.z);
  DebugPrintColumn(1, 4, "AngY:%d", _angleDegrees);
  if (!_floorFollow) DebugPrintColumn(10, 4, "Floor OFF");
}

// The result is scolMove's turned round: 0 means it returned nonzero, and GetCameraPos then takes
// the point written to out.
int AdjustColisionPtoP(const KdPoint* from, const KdPoint* to, KdPoint* out) {
  const KdVector move{to->x - from->x, to->y - from->y, to->z - from->z, 0.0f};
  return scolMove(out, &move, from) ? 0 : 1;
}
