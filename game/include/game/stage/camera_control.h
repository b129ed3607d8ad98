// CCameraControl: the stage's camera task, the camera manager with the camera of the be-killed
// sequence added. While a chain of enemies dies together the camera looks at the player from one
// of five set-ups of the stage camera data and, at the higher levels, cuts to each dying enemy in
// turn before it returns.
#pragma once
#include "game/stage/cam_manage.h"

class CTargetBase;

inline constexpr int CAMERA_SETUP_NUM = 5;
// Offsets in the stage camera data: five watch offsets, then five view offsets (KdPoint each).
inline constexpr u32 CAMERA_DATA_WATCH = 0;
inline constexpr u32 CAMERA_DATA_VIEW = 80;
// The centre direction's pitch is held within this many angle units either way.
inline constexpr int CAMERA_CENTER_PITCH_LIMIT = 4551;
// Frames between cuts to the dying enemies.
inline constexpr int CAMERA_CUT_FRAMES = 30;

class CCameraControl : public CCameraManage {
 public:
  // `data` is the stage camera data (160 bytes); without it every set-up is the player's position.
  CCameraControl(TlTask* parent, const u8* data);
  ~CCameraControl() override = default;

  void StartBeKilled(int level);
  void ProcessBeKilled();
  void EndBeKilled();
  // Fixes the current camera at the points (offset by `base` when given), reached at once; 0 while
  // the sequence does not run.
  int SetBeKilledLookAt(const KdPoint* view, const KdPoint* watch, const KdPoint* base);
  // The direction from the player's hit position over the null-ended list (the sum of unit
  // vectors), or to the be-killed boss alone when there is one.
  void CalculateCenter(KdRotation* out, CTargetBase** list);
  // The offset from `from`, cut 1.0 short of the map when the map lies along it.
  void CheckCollisionToMap(KdPoint* out, const KdPoint* from, const KdPoint* offset);

  int GetActive() const { return _cc_active; }
  int GetCut() const { return _cc_cut; }
  s32 GetFrame() const { return _cc_frame; }
  const KdPoint* GetViewOffset() const { return &_cc_viewOffset; }
  const KdPoint* GetWatchOffset() const { return &_cc_watchOffset; }

 private:
  // Setup k's offset from the table at `base` (zero without camera data).
  KdPoint TableOffset(u32 base, int k) const;
  // The registry's enemies being killed as a null-ended list; answers their number.
  int BeKilledList(CTargetBase* list[]) const;

  const u8* _cc_data;
  KdPoint _cc_savedView{0, 0, 0, 1};
  KdPoint _cc_savedWatch{0, 0, 0, 1};
  s32 _cc_active = 0;
  KdPoint _cc_viewOffset{0, 0, 0, 1};
  KdPoint _cc_watchOffset{0, 0, 0, 1};
  s32 _cc_frame = 0;
  s32 _cc_cut = 0;
  u8 _cc_level = 0;
};
