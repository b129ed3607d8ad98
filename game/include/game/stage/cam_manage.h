// The stage's camera manager: camera records on a small stack (follow the player, follow a
// locked target, fixed), the eased watch and view points on a stack of their own, the right
// stick and the camera button, the turn along a wall the player runs on, shakes, and the look-at
// handed to the stage camera once a frame. The camMng functions reach the one active manager.
#pragma once
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"

class CObjectBase;
struct MapArrange;
struct MapElement;

// One camera set-up.
struct CameraBase {
  enum : u16 { MODE_FOLLOW = 0, MODE_LOCK_FOLLOW = 1, MODE_FIX = 2, MODE_OFF = 3 };

  u16 mode;
  s32 linearCount;     // frames of the linear move
  f32 viewOffsetRate;  // easing rates
  f32 watchRate;
  f32 viewRate;
  f32 rotationRate;
  f32 targetRadius;  // half the distance between two targets, or the bounding radius of more
  f32 verticalStep;  // view height change per frame at full right-stick deflection
  f32 viewOffsetLength;
  s32 followPlayer;  // the player's position is the first target
  s32 lockOn;        // the player has a locked target
  s32 pitchEase;     // x rotation eased toward the goal
  s32 yawEase;       // y rotation eased toward the goal
  s32 linear;        // linear move running
  s32 adjusted;      // the view point was pushed by the collision system
  KdPoint targetPoint;
  KdPoint centerOffset;  // offsets relative to the target
  KdPoint watchOffset;
  KdPoint viewOffset;  // in the camera's rotation frame
  KdPoint watchPoint;  // the record's result
  KdPoint viewPoint;
  f32 lowerLimit;  // of the view height
  f32 upperLimit;
  KdRotation goalRotation;
  KdRotation currentRotation;
  KdRotation rotationOffset;

  // The mode with linear count 0 and the default easing rates.
  void SetModeRates(u16 m);
  void SetModeFollow(f32 height, f32 distance, f32 lower, f32 upper);
  void SetModeFix(const KdPoint* watch, const KdPoint* view);
  void SetViewOffset(f32 x, f32 y, f32 z);
  void SetViewVLimit(f32 lower, f32 upper);
  void SetCenterOffset(f32 x, f32 y, f32 z);
  void SetWatchOffset(f32 x, f32 y, f32 z);
  void SetViewPoint(const KdPoint* p) { viewPoint = *p; }
  void SetWatchPoint(const KdPoint* p) { watchPoint = *p; }
  // A copy of the source; without one the stored follow parameters once, else the defaults.
  static void _Init(CameraBase* record, const CameraBase* source);
};

// Follow parameters stored by camMngSetModeFollow while no manager exists.
struct CamStoreInitParam {
  s32 valid;
  f32 height, distance, lower, upper;
};

// The look-at state: requests of the frame and what the stage camera was last given.
struct CamMngStatus {
  s32 initialised;
  s32 roll;
  s32 perspective;
  s32 savedPerspective;
  KdPoint watch;  // configured points
  KdPoint view;
  s32 request;
  s32 perspectiveMode;  // 3: save and take the value, 4: restore the saved one, other non-zero: take it
  s32 perspectiveValue;
  s32 requestRoll;
  KdPoint requestView;
  KdPoint requestWatch;

  void Init();
  // Refused (0) while a request is pending.
  int _ReqLookAt(const KdPoint* view, const KdPoint* watch, int roll, int flag);
  // Hands the perspective and a pending look-at to the stage screen and camera when the stage
  // control is ready; the request always ends.
  void _Flush();
};

// What the camera reads of the stage's player beyond its CObjectBase. The player class installs
// it (camMngSetPlayerCalls); without it, or without a player, the camera runs as with no player.
struct CamPlayerCalls {
  CObjectBase* (*player)();                          // the stage's player, or null
  int (*padEnable)(CObjectBase* player);             // the player's pad drives it
  int (*padId)(CObjectBase* player);                 // its pad port
  u64 (*padConfig)(CObjectBase* player, int entry);  // button mask of a pad configuration entry
  CObjectBase* (*lockedTarget)(CObjectBase* player); // null without a locked target
  int (*wallType)(CObjectBase* player);              // 1 left, 2 right, 3 ahead
};
// A null table removes the player.
void camMngSetPlayerCalls(const CamPlayerCalls* calls);
// Pad configuration entry of the camera button.
inline constexpr int CAM_PAD_CONFIG_BACKCAMERA = 5;

inline constexpr int CAM_STACK_TOP = 4;  // records 0 to 4
inline constexpr int CAM_TARGET_NUM = 10;
// Stage info debug bit: the player is not followed.
inline constexpr u32 CAM_STAGE_NO_PLAYER = 0x20000000u;

class CCameraManage : public TlTask {
 public:
  explicit CCameraManage(TlTask* parent);
  ~CCameraManage() override;
  void MainOut() override;

  int PushCamera();
  int PopCamera(int n);
  int PushPoint();
  int PopPoint(int n);
  // A target point for this frame, read when the records are evaluated; 0 when ten are entered.
  int EntryTarget(KdPoint* point);
  void ReqSwingV(s16 frames, f32 amplitude, int step);
  void ReqSwingH(s16 frames, f32 amplitude, int step);
  void ClrSwing();
  void ResetViewPos() { _viewResetMode = 3; }
  void SetSw(int sw) { _sw = sw; }
  int GetSw() const { return _sw; }
  void SetLock(int lock) { _lock = lock; }
  int GetLock() const { return _lock; }
  void SetFirstDelay(int frames);
  CameraBase* GetCurrentWork() { return &_camera[_cameraTop]; }
  // The configured points; answers the roll.
  int GetConfigLookAt(KdPoint* view, KdPoint* watch) const;
  int GetConfigPersp() const { return _status.perspective; }

 protected:
  void _SetCamera(CameraBase* record);
  void _ResetTargetPoint(CameraBase* record);
  void _GetTargetPoint(CameraBase* record, KdPoint* out) const;
  void _GetTargetCenterPoint(CameraBase* record, KdPoint* centre);
  void _FollowTarget(CameraBase* record);
  void _LockFollowTarget(CameraBase* record);
  void _FollowRotation(KdRotation* current, CameraBase* record, const KdRotation* r);
  void _WallRotation(CameraBase* record, int yaw);
  int _GetAngleWallTurn(int yaw);
  void _MovePad(CameraBase* record, int yaw);
  void _MovePadOtherFollow(CameraBase* record, int yaw);
  void _MoveStickHeight(CameraBase* record, int port);
  void _SetCountMoveLinear(CameraBase* record, int frames);
  // The swing angle keeps its value.
  void _ReqSwing(s16 kind, s16 frames, f32 amplitude, int step);
  void _AddSwing(KdPoint* view, KdPoint* watch);

  s32 _sw;
  s32 _lock;
  s32 _padFlag;
  s32 _setDirect;
  s32 _firstDelay;
  s32 _firstDelayCount;
  f32 _linearRate;
  s16 _cameraTop;
  s16 _pointTop;
  CameraBase _camera[CAM_STACK_TOP + 1];
  u16 _viewResetMode;
  u16 _targetCount;
  KdPoint* _target[CAM_TARGET_NUM];
  KdPoint _targetStack[CAM_TARGET_NUM + 1];
  u16 _targetStackCount;
  KdPoint _watch[CAM_STACK_TOP + 1];
  KdPoint _view[CAM_STACK_TOP + 1];
  KdPoint _prevTarget;
  KdPoint _resetPoint;
  KdPoint _lockTarget;  // the locked target's point while it is entered
  s16 _swingKind;
  s16 _swingFrames;
  s32 _swingAngle;
  s32 _swingStep;
  f32 _swingAmplitude;
  CamMngStatus _status;
};

// out = current + rate x (goal - current); 1 when out is within 0.0001 of goal on every axis.
int _moveToRate(KdPoint* out, const KdPoint* goal, const KdPoint* current, f32 rate);
// current turned toward goal by the rate of the shorter way round, on 16 bits.
int _rollToRate(int goal, int current, f32 rate);
// The angle kept within limit of centre.
int _clipAngle(int angle, int centre, int limit);

// The active manager, or null.
CCameraManage* camMngGetManager();
CCameraManage* cameraManageSet(TlTask* parent);
void cameraManageKill();
int camMngGetStatus();
int camMngSetSw(int sw);
int camMngSetLock(int lock);
int camMngPush();
int camMngPop(int n);
int camMngPushPoint();
int camMngPopPoint(int n);
int camMngResetViewPos();
int camMngSetFirstDelay(int frames);
int camMngSetModeFollow(f32 height, f32 distance, f32 lower, f32 upper);
int camMngSetModeFix(KdPoint* watch, KdPoint* view);
int camMngGetConfigLookAt(KdPoint* view, KdPoint* watch, int* roll);
int camMngGetConfigPersp(int* persp);
int camMngRequestSwingV(s16 frames, f32 amplitude, int step);
int camMngRequestSwingH(s16 frames, f32 amplitude, int step);

// Stage action row 5: four float parameters (height, distance, lower, upper) become the follow
// set-up when the distance is below -3 and the limits are in order; creates no task.
void camCustomFollow(TlTask* parent, MapArrange* arrange, MapElement* element);
