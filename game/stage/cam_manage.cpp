// The stage's camera manager: evaluates the camera record at the stack top once a frame, eases
// the actual watch and view points toward it, adds the shake and hands the look-at to the stage
// camera; the camMng functions and the camCustomFollow stage action reach the active manager.
#include "game/stage/cam_manage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/collision/col_data.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/objects/object_base.h"
#include "game/objects/object_math.h"
#include "game/stage/map_arrange.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_camera.h"

namespace {

// The newest manager, set by the constructor. An older one sees in MainOut that it has been
// replaced and kills itself.
CCameraManage* _StageCamera = nullptr;
// Follow set-up asked for while no manager exists. CameraBase::_Init uses it once for the next
// manager and clears valid.
CamStoreInitParam _CamStoreInitParam = {};
// Borrowed from the caller and not copied, so the table must stay alive while it is set. Single
// entries may be null and are tested before use.
const CamPlayerCalls* _camPlayerCalls = nullptr;

constexpr KdPoint kOrigin = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr f32 kNearEnough = 0.0001f;
// Default follow set-up.
constexpr f32 kDefaultHeight = 6.0f, kDefaultDistance = -25.0f, kDefaultLower = -2.0f, kDefaultUpper = 28.0f;
constexpr f32 kRateViewOffset = 0.5f, kRateWatch = 0.2f, kRateView = 0.2f, kRateRotation = 0.05f;
// Right stick: yaw per frame at full deflection, and the mask of its four directions.
constexpr int kStickTurn = 768;
constexpr u64 kPadMaskRightStick = 0xF000000000ull;
constexpr int kLinearFrames = 10;
constexpr int kTurnMin = 33;        // smallest difference the camera button turns over
constexpr int kTurnHoldMax = 30720;  // largest difference holding the button follows
constexpr int kLockTurnFree = 5462;  // a locked target within this of the view turns only on the button
// In units of 65536 a turn these are 78.75 and 101.25 degrees. Together they make exactly half a
// turn, which _GetAngleWallTurn and _WallRotation depend on for wall type 3.
constexpr int kWallClip = 0x3800, kWallTurnClip = 0x4800;
// Objects whose lock-on point is lowered for the camera.
constexpr int kLowLockObjects[] = {1350000, 1320000};
constexpr f32 kLowLockDrop = 6.0f;
constexpr u32 kLookAtRequest = 2;

CObjectBase* Player() { return _camPlayerCalls && _camPlayerCalls->player ? _camPlayerCalls->player() : nullptr; }

int PlayerYaw(CObjectBase* player) { return player->GetRotation()->y; }

// Needs a player from Player(), which also proves that _camPlayerCalls is set; the pointer isn't
// tested again here.
int WallType(CObjectBase* player) { return _camPlayerCalls->wallType ? _camPlayerCalls->wallType(player) : 0; }

bool SamePoint(const KdPoint& a, const KdPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

KdPoint Pt(f32 x, f32 y, f32 z) { return {x, y, z, 1.0f}; }

// v turned about y.
KdVector TurnY(const KdVector& v, int yaw) {
  const KdRotation r = {0, yaw, 0};
  KdVector out;
  MatrixApplyVector(&out, &r, &v);
  return out;
}

// The player whose pad turns the camera (following it, no linear move), its pad port and its
// camera button; null when the pad does not turn the camera now.
CObjectBase* PadPlayer(const CameraBase* record, int* port, u64* button) {
  // The port and button are written only when a player is returned, so callers must leave on null
  // before reading them. Without a padConfig call the button is 0, which callers treat as no
  // button.
  CObjectBase* player = Player();
  if (!record->followPlayer || record->linear || !player) return nullptr;
  *port = _camPlayerCalls->padId ? _camPlayerCalls->padId(player) : 0;
  *button = _camPlayerCalls->padConfig ? _camPlayerCalls->padConfig(player, CAM_PAD_CONFIG_BACKCAMERA) : 0;
  return player;
}

// A stack top lowered by n; nothing changes (0) when it would leave the stack, below 0 or (a
// negative n) above the last entry.
int PopTop(s16* top, int n) {
  if (*top - n < 0 || *top - n > CAM_STACK_TOP) return 0;
  *top = static_cast<s16>(*top - n);
  return 1;
}

}  // namespace

// ---- records ----

void CameraBase::SetViewOffset(f32 x, f32 y, f32 z) {
  // The distance z is negative for a camera behind the target. The vertical step is the height
  // that spans one frame of full stick yaw at that distance: 768 units are about 4.2 degrees, so z
  // of -25 gives about 1.84.
  viewOffset = Pt(x, y, z);
  verticalStep = KdTan(kStickTurn) * std::fabs(z);
  viewOffsetLength = std::sqrt(x * x + y * y + z * z);
}

// The limits apply to viewOffset.y plus centerOffset.y, not to the offset alone. They are enforced
// in _MoveStickHeight; setting them doesn't move the current offset.
void CameraBase::SetViewVLimit(f32 lower, f32 upper) {
  lowerLimit = lower;
  upperLimit = upper;
}

void CameraBase::SetCenterOffset(f32 x, f32 y, f32 z) { centerOffset = Pt(x, y, z); }

void CameraBase::SetWatchOffset(f32 x, f32 y, f32 z) { watchOffset = Pt(x, y, z); }

void CameraBase::SetModeRates(u16 m) {
  mode = m;
  linearCount = 0;
  viewOffsetRate = kRateViewOffset;
  watchRate = kRateWatch;
  viewRate = kRateView;
  rotationRate = kRateRotation;
}

// Leaves the watch and view points and the rotations as they are, so a record that switches to
// this mode goes on from its present place.
void CameraBase::SetModeFollow(f32 height, f32 distance, f32 lower, f32 upper) {
  SetModeRates(MODE_FOLLOW);
  followPlayer = 1;
  lockOn = 0;
  pitchEase = 1;
  yawEase = 0;
  linear = 0;
  adjusted = 0;
  targetPoint = kOrigin;
  SetCenterOffset(0.0f, 8.0f, 0.0f);
  SetWatchOffset(0.0f, 6.0f, 6.0f);
  SetViewOffset(0.0f, height, distance);
  SetViewVLimit(lower, upper);
}

// The points stay as given, since _SetCamera runs no follow step for this mode; the shown camera
// still eases toward them.
void CameraBase::SetModeFix(const KdPoint* watch, const KdPoint* view) {
  SetModeRates(MODE_FIX);
  watchPoint = *watch;
  viewPoint = *view;
}

void CameraBase::_Init(CameraBase* record, const CameraBase* source) {
  if (source) {
    *record = *source;
    return;
  }
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  record->watchPoint = record->viewPoint = kOrigin;
  CamStoreInitParam& s = _CamStoreInitParam;
  if (s.valid) {
    // Used up here, so a later manager starts from the defaults again unless a new set-up is
    // stored.
    s.valid = 0;
    record->SetModeFollow(s.height, s.distance, s.lower, s.upper);
  } else {
    record->SetModeFollow(kDefaultHeight, kDefaultDistance, kDefaultLower, kDefaultUpper);
  }
}

// ---- helpers ----

int _moveToRate(KdPoint* out, const KdPoint* goal, const KdPoint* current, f32 rate) {
  const KdPoint c = *current;
  out->x = c.x + rate * (goal->x - c.x);
  out->y = c.y + rate * (goal->y - c.y);
  out->z = c.z + rate * (goal->z - c.z);
  return std::fabs(goal->x - out->x) < kNearEnough && std::fabs(goal->y - out->y) < kNearEnough &&
                 std::fabs(goal->z - out->z) < kNearEnough
             ? 1
             : 0;
}

// Takes the wrapped difference, so a turn across 0 goes the short way. The mask matters to
// _FollowRotation, which compares the result with a masked goal to see whether the turn is done.
int _rollToRate(int goal, int current, f32 rate) {
  const int d = AngleCalculateDifference(goal, current, 0x10000);
  return (current + KdF32S32(KdRoundUp(rate * static_cast<f32>(d)))) & 0xFFFF;
}

// Within the limit the angle comes back unchanged, which lets _WallRotation detect a clip by
// comparing. With centre 0x4000 and limit 0x3800, 0x9000 is 0x5000 away and becomes 0x7800.
int _clipAngle(int angle, int centre, int limit) {
  const int d = AngleCalculateDifference(angle, centre, 0x10000);
  if (std::abs(d) <= limit) return angle;
  return (d < 0 ? centre - limit : centre + limit) & 0xFFFF;
}

// ---- look-at state ----

void CamMngStatus::Init() {
  initialised = 0;
  roll = 0;
  perspective = savedPerspective = 0;
  watch = view = kOrigin;
  request = 0;
  perspectiveMode = perspectiveValue = 0;
  requestRoll = 0;
  requestView = requestWatch = kOrigin;
}

int CamMngStatus::_ReqLookAt(const KdPoint* v, const KdPoint* w, int r, int flag) {
  // The first request of a frame wins; later ones are refused until _Flush. The flag must not be
  // 0, as that value means no request.
  if (request) return 0;
  request = flag;
  requestView = *v;
  requestWatch = *w;
  requestRoll = r;
  return 1;
}

// Hands the perspective and look-at to the stage. Requests are cleared at the end even if the
// stage wasn't ready, so they are dropped and not kept for a later frame.
void CamMngStatus::_Flush() {
  if (CheckStageCntlReady()) {
    if (VdScreen* screen = GetStageCntlScreen()) {
      // The starting perspective can only be read once there is a screen. Without this the first
      // SetPerspective below would write 0 over the screen's own value.
      if (!initialised) {
        perspective = savedPerspective = screen->GetPerspective();
        initialised = 1;
      }
      // Mode 3 saves the old perspective before changing it and mode 4 brings it back; the other
      // nonzero modes change it without saving.
      if (perspectiveMode == 3) {
        savedPerspective = perspective;
        perspective = perspectiveValue;
      } else if (perspectiveMode == 4) {
        perspective = savedPerspective;
      } else if (perspectiveMode) {
        perspective = perspectiveValue;
      }
      screen->SetPerspective(perspective);
    }
    if (request) {
      view = requestView;
      watch = requestWatch;
      roll = requestRoll;
      if (VdCamera* camera = GetStageCntlCamera()) camera->SetLookAt(&view, &watch, roll);
    }
  }
  request = 0;
  perspectiveMode = 0;
}

// ---- manager ----

void camMngSetPlayerCalls(const CamPlayerCalls* calls) { _camPlayerCalls = calls; }

CCameraManage::CCameraManage(TlTask* parent)
    : TlTask(parent),
      _sw(0),
      _lock(0),
      _padFlag(1),
      _setDirect(0),
      _firstDelay(0),
      _firstDelayCount(0),
      _linearRate(0.0f),
      _cameraTop(0),
      _pointTop(0),
      _viewResetMode(0),
      _targetCount(0),
      _target(),
      _targetStackCount(0),
      _prevTarget(kOrigin),
      _resetPoint(kOrigin),
      _lockTarget(kOrigin) {
  ClrSwing();
  _swingFrames = 0;
  _swingStep = 0;
  _swingAmplitude = 0.0f;
  for (KdPoint& p : _targetStack) p = kOrigin;
  std::memset(static_cast<void*>(_camera), 0, sizeof _camera);
  // Takes a stored follow set-up if there is one, else the defaults.
  CameraBase::_Init(&_camera[0], nullptr);
  for (int i = 0; i <= CAM_STACK_TOP; ++i) _watch[i] = _view[i] = kOrigin;
  ResetViewPos();
  _status.Init();
  _StageCamera = this;
}

CCameraManage::~CCameraManage() {
  // A replaced manager may be destroyed after its successor has registered; the test keeps it from
  // clearing the successor's pointer.
  if (_StageCamera == this) {
    _StageCamera = nullptr;
    _CamStoreInitParam.valid = 0;
  }
}

// One frame: evaluate the record, add the shake, request the look-at, flush. With _sw off only a
// waiting perspective or look-at goes out. With _lock on the points stand still while the shake
// goes on.
void CCameraManage::MainOut() {
  if (_StageCamera != this) {
    Kill();
    return;
  }
  if (_sw) {
    if (!_lock) _SetCamera(GetCurrentWork());
    // The shake is added to copies. Added to the stored points it would pile up and the easing
    // would start from shaken positions.
    KdPoint view = _view[_pointTop], watch = _watch[_pointTop];
    _AddSwing(&view, &watch);
    _status._ReqLookAt(&view, &watch, 0, kLookAtRequest);
  }
  _status._Flush();
  // Targets count for one frame, so EntryTarget has to be called again before each MainOut.
  _targetCount = 0;
}

// The new top starts as a copy of the old one, so the view doesn't change until the record is
// edited. A running shake is stopped, but not when the stack is full and 0 is returned.
int CCameraManage::PushCamera() {
  if (_cameraTop >= CAM_STACK_TOP) return 0;
  ClrSwing();
  CameraBase::_Init(&_camera[_cameraTop + 1], &_camera[_cameraTop]);
  ++_cameraTop;
  return 1;
}

int CCameraManage::PopCamera(int n) { return PopTop(&_cameraTop, n); }

// Separate from the camera stack. Only the top points are updated by _SetCamera, so after a pop
// the camera is back at the points held when they were pushed.
int CCameraManage::PushPoint() {
  if (_pointTop >= CAM_STACK_TOP) return 0;
  _view[_pointTop + 1] = _view[_pointTop];
  _watch[_pointTop + 1] = _watch[_pointTop];
  ++_pointTop;
  return 1;
}

int CCameraManage::PopPoint(int n) { return PopTop(&_pointTop, n); }

// Keeps the pointer and not the point, so it must stay valid until MainOut has read it.
int CCameraManage::EntryTarget(KdPoint* point) {
  if (!point || _targetCount >= CAM_TARGET_NUM) return 0;
  _target[_targetCount++] = point;
  return 1;
}

void CCameraManage::ReqSwingV(s16 frames, f32 amplitude, int step) { _ReqSwing(1, frames, amplitude, step); }
void CCameraManage::ReqSwingH(s16 frames, f32 amplitude, int step) { _ReqSwing(2, frames, amplitude, step); }

// Replaces a shake in progress. The angle isn't reset here, so the new shake takes over its phase;
// ClrSwing is what sets it to 0.
void CCameraManage::_ReqSwing(s16 kind, s16 frames, f32 amplitude, int step) {
  _swingKind = kind;
  _swingFrames = frames;
  _swingAmplitude = amplitude;
  _swingStep = step;
}

void CCameraManage::ClrSwing() {
  _swingKind = 0;
  _swingAngle = 0;
}

void CCameraManage::SetFirstDelay(int frames) {
  _firstDelay = 1;
  _firstDelayCount = frames;
}

int CCameraManage::GetConfigLookAt(KdPoint* view, KdPoint* watch) const {
  if (view) *view = _status.view;
  if (watch) *watch = _status.watch;
  return _status.roll;
}

void CCameraManage::_SetCamera(CameraBase* record) {
  // Following is switched off for this frame only when there is no player; the value is put back
  // at the end, so the record follows again once the player returns.
  const s32 follow = record->followPlayer;
  if (CheckStageInfoDebugStatus(CAM_STAGE_NO_PLAYER) || !Player()) record->followPlayer = 0;
  if (record->mode == CameraBase::MODE_FOLLOW) {
    _FollowTarget(record);
  } else if (record->mode == CameraBase::MODE_LOCK_FOLLOW) {
    _LockFollowTarget(record);
  }
  KdPoint& watch = _watch[_pointTop];
  KdPoint& view = _view[_pointTop];
  // Comes before _setDirect, which stays set during the delay and takes effect in the frame after
  // it.
  if (_firstDelay) {
    if (_firstDelayCount < 1) {
      watch = record->watchPoint;
      view = record->viewPoint;
    } else {
      // With a count of 4 the rates are 1/4, 1/3, 1/2 and 1, which makes equal steps toward a goal
      // that stands still and arrives exactly in the last frame.
      const f32 rate = 1.0f / static_cast<f32>(_firstDelayCount);
      _moveToRate(&watch, &record->watchPoint, &watch, rate);
      _moveToRate(&view, &record->viewPoint, &view, rate);
    }
    if (--_firstDelayCount < 1) _firstDelay = 0;
  } else if (_setDirect) {
    _setDirect = 0;
    watch = record->watchPoint;
    view = record->viewPoint;
  } else {
    _moveToRate(&watch, &record->watchPoint, &watch, record->watchRate);
    _moveToRate(&view, &record->viewPoint, &view, record->viewRate);
  }
  record->followPlayer = follow;
}

// Builds _targetStack for the frame and has to run before the target point and centre are read.
// The followed player comes first, then the entered points in order, with the locked target behind
// those already entered.
void CCameraManage::_ResetTargetPoint(CameraBase* record) {
  record->lockOn = 0;
  CObjectBase* player = Player();
  if (player && _camPlayerCalls->lockedTarget) {
    if (CObjectBase* target = _camPlayerCalls->lockedTarget(player)) {
      const int id = target->GetObjectId();
      if (id == kLowLockObjects[0] || id == kLowLockObjects[1]) {
        target->GetLockOnPosition(&_lockTarget);
        _lockTarget.y -= kLowLockDrop;
      } else {
        _lockTarget = *target->GetPosition();
      }
      // _lockTarget is a member because EntryTarget keeps its address beyond this block.
      EntryTarget(&_lockTarget);
      record->lockOn = 1;
    }
  }
  u16 n = 0;
  if (record->followPlayer && player) _targetStack[n++] = *player->GetPosition();
  for (u16 i = 0; i < _targetCount; ++i) _targetStack[n++] = *_target[i];
  _targetStackCount = n;
}

void CCameraManage::_GetTargetPoint(CameraBase* record, KdPoint* out) const {
  *out = (record->followPlayer || record->lockOn) && _targetStackCount > 0 ? _targetStack[0] : kOrigin;
  out->w = 1.0f;
}

// Two locked points give their midpoint and half their distance: x of 0 and 10 gives centre 5,
// radius 5. More points use a bounding sphere. Otherwise it is the player, or targetPoint, which
// must already be this frame's.
void CCameraManage::_GetTargetCenterPoint(CameraBase* record, KdPoint* centre) {
  record->targetRadius = 0.0f;
  if (record->lockOn && _targetStackCount == 2) {
    const KdPoint& a = _targetStack[0];
    const KdPoint& b = _targetStack[1];
    *centre = Pt((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f);
    record->targetRadius = VectorToLength(&a, &b) / 2.0f;
  } else if (record->lockOn && _targetStackCount > 2) {
    record->targetRadius = colDataGetBoundingSphere(centre, _targetStack, _targetStackCount);
    centre->w = 1.0f;
  } else if (CObjectBase* player = record->followPlayer ? Player() : nullptr) {
    *centre = *player->GetPosition();
  } else {
    *centre = record->targetPoint;
  }
}

void CCameraManage::_FollowTarget(CameraBase* record) {
  CObjectBase* player = Player();
  _ResetTargetPoint(record);
  _padFlag = player && _camPlayerCalls->padEnable ? _camPlayerCalls->padEnable(player) : 0;
  KdPoint p = _prevTarget;
  _prevTarget = record->targetPoint;
  KdPoint target;
  _GetTargetPoint(record, &target);
  // A moving target ends easing turns and the held collision place, so the camera trails by its
  // own look direction. The pad and wall steps below can start a turn again in the same frame.
  if (!SamePoint(target, record->targetPoint)) record->pitchEase = record->yawEase = record->adjusted = 0;
  record->targetPoint = target;
  // The centre after the target point: without a player or two targets it is this frame's.
  KdPoint k;
  _GetTargetCenterPoint(record, &k);
  // Kept to find out below whether the stick changed the height in this frame.
  const f32 height = record->viewOffset.y;
  const KdPoint f = Pt(target.x + record->centerOffset.x, target.y + record->centerOffset.y,
                       target.z + record->centerOffset.z);

  // Puts the camera straight behind a chosen yaw: mode 2 looks along _resetPoint as an offset from
  // the target, mode 1 toward it as a place, and other modes take the player's yaw. _setDirect
  // makes the shown points jump along.
  if (_viewResetMode > 0) {
    KdRotation r = {0, 0, 0};
    if (_viewResetMode == 2) {
      const KdPoint to = target + _resetPoint;
      VectorToRotation(&r, &to, &target);
    } else if (_viewResetMode == 1) {
      VectorToRotation(&r, &_resetPoint, &target);
    } else if (player) {
      r.y = PlayerYaw(player);
    }
    _viewResetMode = 0;
    _setDirect = 1;
    record->adjusted = 0;
    record->rotationOffset = {0, 0, 0};
    _prevTarget = p = target;
    r.x = 0;
    record->goalRotation = record->currentRotation = r;
    KdPoint v;
    MatrixApplyPoint(&v, &record->currentRotation, &record->viewOffset);
    record->viewPoint = Pt(v.x + f.x, v.y + f.y, v.z + f.z);
  }

  p = Pt(p.x + record->centerOffset.x, p.y + record->centerOffset.y, p.z + record->centerOffset.z);
  // Rotations are the camera's look directions: from the view point toward the centre.
  KdRotation rPrev, r;
  VectorToRotation(&rPrev, &p, &record->viewPoint);
  VectorToRotation(&r, &f, &record->viewPoint);
  // Only the yaw is used; the height comes from the view offset and not from a pitch.
  r.x = 0;
  KdVector d = record->viewPoint - f;

  if (_padFlag) {
    if (record->lockOn) {
      _MovePadOtherFollow(record, r.y);
    } else {
      _MovePad(record, r.y);
    }
  }
  // A count of 10 gives rates from 1/10 up to 1 over ten frames, and the frame after that ends the
  // move.
  if (record->linear) {
    if (record->linearCount > 0) {
      _linearRate = 1.0f / static_cast<f32>(record->linearCount);
    } else {
      record->linear = 0;
    }
    --record->linearCount;
  }
  // A wanted turn takes priority over the place the collision push gave the camera.
  if (record->yawEase || record->linear) record->adjusted = 0;
  // Must come before _FollowRotation, which uses the goal and the ease flag that this may change.
  _WallRotation(record, r.y);
  _FollowRotation(&record->currentRotation, record, &r);

  // The offset in the yaw frame, eased toward the record's view offset.
  KdVector local = TurnY(d, -r.y);
  KdPoint lp = Pt(local.x, local.y, local.z);
  _moveToRate(&lp, &record->viewOffset, &lp, record->linear ? _linearRate : record->viewOffsetRate);
  local = lp;
  // Skipped when the stick moved the height, since the old place would undo that.
  if (record->adjusted && record->viewOffset.y == height) {
    // Keep the place the collision push gave the camera relative to the previous centre.
    local = TurnY(record->viewPoint - p, -rPrev.y);
  }

  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  KdMatrixRotate(m, &record->currentRotation, nullptr);
  KdVector w;
  const KdVector wo = record->watchOffset;
  KdMatrixCalcVector(&w, m, &wo);
  record->watchPoint = Pt(w.x + k.x, w.y + k.y, w.z + k.z);
  KdVector v;
  KdMatrixCalcVector(&v, m, &local);

  SColCameraParam param;
  param.nearDistance = -record->viewOffset.z;
  param.lift = record->upperLimit - record->lowerLimit;
  param.baseHeight = record->lowerLimit - record->centerOffset.y;
  param.pulled = record->linear || record->yawEase ? 1 : 0;
  // The wanted offset v and the centre f go in, and the view point after collision comes out. A
  // nonzero result means it was pushed away from the wanted place.
  if (scolAdjustCamera(&record->viewPoint, &v, &f, &param)) {
    record->adjusted = 1;
    KdRotation a;
    VectorToRotation(&a, &f, &record->viewPoint);
    // How far the push turned the camera from the wanted yaw. Under 3 units it is ignored. During
    // a turn the turn is given up; otherwise the difference is stored and the goal becomes the
    // pushed yaw.
    const int diff = AngleCalculateDifference(a.y, record->currentRotation.y, 0x10000);
    if (std::abs(diff) < 3) {
      record->rotationOffset.y = 0;
    } else if (param.pulled) {
      record->rotationOffset.y = 0;
      record->yawEase = 0;
    } else {
      record->rotationOffset.y += diff;
      record->goalRotation.y = a.y;
    }
  }
  // Halves the stored turn each frame, and integer division brings it to 0: 5, 2, 1, 0. Until then
  // the yaw keeps easing.
  record->rotationOffset.y /= 2;
  if (record->rotationOffset.y) record->yawEase = 1;
}

// The view point stays where it is and only the watch point goes with the target. Here watchOffset
// is added in world axes, without the turn that _FollowTarget gives it.
void CCameraManage::_LockFollowTarget(CameraBase* record) {
  _ResetTargetPoint(record);
  _GetTargetPoint(record, &record->targetPoint);
  if (record->followPlayer && _viewResetMode > 0) {
    record->viewPoint = _resetPoint;
    _viewResetMode = 0;
    _setDirect = 1;
  }
  record->watchPoint = record->targetPoint + record->watchOffset;
  record->watchPoint.w = 1.0f;
}

void CCameraManage::_FollowRotation(KdRotation* current, CameraBase* record, const KdRotation* r) {
  // The rotation takes its goal at once. The visible movement comes from the offset easing and
  // from viewRate in _SetCamera.
  if (record->linear) {
    *current = record->goalRotation;
    record->pitchEase = record->yawEase = 0;
  } else {
    struct Axis {
      s32* flag;
      s32 KdRotation::*angle;
    };
    const Axis axes[2] = {{&record->pitchEase, &KdRotation::x}, {&record->yawEase, &KdRotation::y}};
    for (const Axis& a : axes) {
      const s32 goal = (record->goalRotation.*a.angle + record->rotationOffset.*a.angle) & 0xFFFF;
      if (*a.flag) {
        // Starts from the real look direction r and not from the last rotation, so movement of the
        // target or a push is included.
        current->*a.angle = _rollToRate(goal, r->*a.angle, record->rotationRate);
        if (current->*a.angle == goal) *a.flag = 0;
      } else {
        // The goal goes along while no turn runs, so the next stick turn starts from the present
        // yaw.
        current->*a.angle = record->goalRotation.*a.angle = r->*a.angle;
      }
    }
  }
  current->z = record->goalRotation.z = r->z;
}

// Keeps the yaw within kWallClip of a direction that depends on the wall type. For type 3 and
// player yaw 0 the centre is 0x8000, and a yaw of 0x4000 becomes 0x4800.
void CCameraManage::_WallRotation(CameraBase* record, int yaw) {
  CObjectBase* player = record->followPlayer ? Player() : nullptr;
  if (!player || !player->CheckWall()) return;
  int a = PlayerYaw(player);
  switch (WallType(player)) {
    case 1: a += 0x4000; break;
    case 2: a -= 0x4000; break;
    case 3: a += 0x8000; break;
    default: return;
  }
  if (record->linear || record->yawEase) {
    record->goalRotation.y = _clipAngle(record->goalRotation.y, a, kWallClip);
  } else {
    // With no turn running the real yaw is tested, and a turn is started only if it lies outside
    // the range.
    const int c = _clipAngle(yaw, a, kWallClip);
    if (c != yaw) {
      record->yawEase = 1;
      record->goalRotation.y = c;
    }
  }
}

int CCameraManage::_GetAngleWallTurn(int yaw) {
  CObjectBase* player = Player();
  if (!player) return yaw;
  // For type 3 and player yaw 0, a yaw of 0x6000 becomes 0x4800, which is just inside the range
  // _WallRotation allows. A wider limit there or here would let the two disagree.
  if (WallType(player) == 3) return _clipAngle(yaw, PlayerYaw(player), kWallTurnClip);
  return PlayerYaw(player);
}

// PadPlayer returns null while linear is set, so the pad can't change the goal until the move is
// over.
void CCameraManage::_SetCountMoveLinear(CameraBase* record, int frames) {
  record->linear = 1;
  record->linearCount = frames;
}

void CCameraManage::_MoveStickHeight(CameraBase* record, int port) {
  const f32 step = record->verticalStep * static_cast<f32>(PadGetAnalogY2(port)) / 128.0f;
  record->viewOffset.y += step;
  const f32 top = record->viewOffset.y + record->centerOffset.y;
  // Tested only in the direction of movement, so an offset already outside can be steered back.
  // With centre offset 8 and upper limit 28 the view offset stops at 20.
  if (step > 0.0f && top > record->upperLimit) {
    record->viewOffset.y = record->upperLimit - record->centerOffset.y;
  } else if (step < 0.0f && top < record->lowerLimit) {
    record->viewOffset.y = record->lowerLimit - record->centerOffset.y;
  }
}

// The stick comes before the button, and a new press before holding it. A press starts a linear
// move; holding eases toward the player's yaw.
void CCameraManage::_MovePad(CameraBase* record, int yaw) {
  int port;
  u64 button;
  CObjectBase* player = PadPlayer(record, &port, &button);
  if (!player) return;
  const int playerYaw = PlayerYaw(player);
  if (PadGetPush(port, kPadMaskRightStick)) {
    record->yawEase = 1;
    const int turn = static_cast<int>(static_cast<f32>(kStickTurn * PadGetAnalogX2(port)) / 128.0f);
    record->goalRotation.y = (record->goalRotation.y + turn) & 0xFFFF;
    _MoveStickHeight(record, port);
  } else if (button && PadGetPress(port, button)) {
    if (player->CheckWall()) {
      _SetCountMoveLinear(record, kLinearFrames);
      // At a wall the yaw directly behind the player may not be allowed, so the turn goes to the
      // wall's own angle.
      record->goalRotation.y = _GetAngleWallTurn(yaw);
    } else if (std::abs(AngleCalculateDifference(playerYaw, yaw, 0x10000)) >= kTurnMin) {
      _SetCountMoveLinear(record, kLinearFrames);
      record->goalRotation.y = playerYaw;
    }
  } else if (button && PadGetPush(port, button)) {
    if (player->CheckWall()) {
      record->goalRotation.y = _GetAngleWallTurn(yaw);
      record->yawEase = 1;
    } else if (std::abs(AngleCalculateDifference(playerYaw, yaw, 0x10000)) < kTurnHoldMax) {
      record->goalRotation.y = playerYaw;
      record->yawEase = 1;
    }
  }
}

void CCameraManage::_MovePadOtherFollow(CameraBase* record, int yaw) {
  int port;
  u64 button;
  CObjectBase* player = PadPlayer(record, &port, &button);
  if (!player) return;
  if (PadGetPush(port, kPadMaskRightStick)) _MoveStickHeight(record, port);
  // PadPlayer has made sure the player is followed, so entry 0 is the player and entry 1 the first
  // other target.
  if (_targetStackCount < 2) return;
  KdRotation t;
  VectorToRotation(&t, &_targetStack[1], &record->viewPoint);
  // While the target is within about 30 degrees of the view, the camera turns only on the held
  // button; farther out it turns without it.
  const bool turn = std::abs(AngleCalculateDifference(t.y, yaw, 0x10000)) < kLockTurnFree
                        ? button && PadGetPush(port, button)
                        : true;
  if (!turn) return;
  record->goalRotation.y = player->CheckWall() ? _GetAngleWallTurn(yaw) : PlayerYaw(player);
  record->yawEase = 1;
}

void CCameraManage::_AddSwing(KdPoint* view, KdPoint* watch) {
  if (!_swingKind) return;
  if (_swingFrames < 1) {
    ClrSwing();
    return;
  }
  const f32 r = _swingAmplitude * KdRandom();
  const f32 c = KdCos(_swingAngle);
  const KdVector swing = _swingKind == 1 ? KdVector{0.0f, r * c, 0.0f, 0.0f} : KdVector{r * c, 0.0f, 0.0f, 0.0f};
  KdRotation rot;
  VectorToRotation(&rot, view, watch);
  KdVector off;
  MatrixApplyVector(&off, &rot, &swing);
  // The same offset goes to both points, turned into the view's axes, so the shake shifts the
  // picture without changing the look direction.
  view->Add(&off);
  watch->Add(&off);
  // Fades evenly to 0: amplitude 10 over 4 frames goes 7.5, 5, 2.5, 0.
  _swingAmplitude -= _swingAmplitude / static_cast<f32>(_swingFrames);
  _swingAngle += _swingStep;
  --_swingFrames;
}

// ---- free interface ----

CCameraManage* camMngGetManager() { return _StageCamera; }

// The constructor makes the new manager the active one, so the functions below reach it at once.
CCameraManage* cameraManageSet(TlTask* parent) { return new CCameraManage(parent); }

void cameraManageKill() {
  if (_StageCamera) _StageCamera->Kill();
}

int camMngGetStatus() { return _StageCamera ? 1 : 0; }

// Returns the former value so that callers can restore it; 0 may also mean there is no manager.
int camMngSetSw(int sw) {
  if (!_StageCamera) return 0;
  const int old = _StageCamera->GetSw();
  _StageCamera->SetSw(sw);
  return old;
}

int camMngSetLock(int lock) {
  if (!_StageCamera) return 0;
  const int old = _StageCamera->GetLock();
  _StageCamera->SetLock(lock);
  return old;
}

int camMngPush() { return _StageCamera ? _StageCamera->PushCamera() : 0; }
// The argument has no effect; one entry is popped per call.
int camMngPop(int) { return _StageCamera ? _StageCamera->PopCamera(1) : 0; }
int camMngPushPoint() { return _StageCamera ? _StageCamera->PushPoint() : 0; }
int camMngPopPoint(int) { return _StageCamera ? _StageCamera->PopPoint(1) : 0; }

int camMngResetViewPos() {
  if (!_StageCamera) return 0;
  _StageCamera->ResetViewPos();
  // A locked manager skips _SetCamera, so the reset would stay pending without this.
  _StageCamera->SetLock(0);
  return 1;
}

int camMngSetFirstDelay(int frames) {
  if (!_StageCamera) return 0;
  _StageCamera->SetFirstDelay(frames);
  return 1;
}

// Without a manager the values wait for the next one, and 0 is returned. A second call before then
// replaces them.
int camMngSetModeFollow(f32 height, f32 distance, f32 lower, f32 upper) {
  if (!_StageCamera) {
    _CamStoreInitParam = {1, height, distance, lower, upper};
    return 0;
  }
  _StageCamera->GetCurrentWork()->SetModeFollow(height, distance, lower, upper);
  return 1;
}

int camMngSetModeFix(KdPoint* watch, KdPoint* view) {
  if (!_StageCamera || !watch || !view) return 0;
  _StageCamera->GetCurrentWork()->SetModeFix(watch, view);
  return 1;
}

int camMngGetConfigLookAt(KdPoint* view, KdPoint* watch, int* roll) {
  if (!_StageCamera) return 0;
  const int r = _StageCamera->GetConfigLookAt(view, watch);
  if (roll) *roll = r;
  return 1;
}

int camMngGetConfigPersp(int* persp) {
  if (!_StageCamera) return 0;
  if (persp) *persp = _StageCamera->GetConfigPersp();
  return 1;
}

int camMngRequestSwingV(s16 frames, f32 amplitude, int step) {
  if (!_StageCamera) return 0;
  _StageCamera->ReqSwingV(frames, amplitude, step);
  return 1;
}

int camMngRequestSwingH(s16 frames, f32 amplitude, int step) {
  if (!_StageCamera) return 0;
  _StageCamera->ReqSwingH(frames, amplitude, step);
  return 1;
}

void camCustomFollow(TlTask*, MapArrange*, MapElement* element) {
  const Parameters* p = element ? element->params.get() : nullptr;
  // Exactly four values are needed: height, distance, lower and upper limit.
  if (!p || p->count != 4) return;
  f32 v[4];
  std::memcpy(v, p->Values(), sizeof v);
  // The distance must be under -3, which keeps the camera behind the target, and the limits must
  // be in order; otherwise the current set-up stays. 6, -25, -2, 28 passes.
  if (v[1] < -3.0f && v[2] < v[3]) camMngSetModeFollow(v[0], v[1], v[2], v[3]);
}
