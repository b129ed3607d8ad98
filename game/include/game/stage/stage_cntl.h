// The stage control: the task that holds a running stage together. It owns the stage's render
// environment, camera and lights, the character registry and a copy of the stage info, starts the
// collision system and the area task, and sequences the start and the end of the stage through
// its message loop, a black fade cover and the fading of effects and streamed BGM.
#pragma once
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"

class CStageArea;
class CStageChara;
class StageInfo;
class VdEnv;
class VdScreen;
class VdLight;
class VdCamera;

// Status word bits.
enum : u32 {
  STAGE_CNTL_NOT_READY = 0x80000000u,
  STAGE_CNTL_ENDING = 0x40000000u,
  STAGE_CNTL_ENEMY_SET_LOADING = 0x20000000u,
  STAGE_CNTL_SLEEPING = 0x10000000u,
  STAGE_CNTL_EXIT_PRESENT = 0x08000000u,
  STAGE_CNTL_BLOCK_FINISHED = 0x04000000u,
};

// Messages of the stage task and the stage's actions.
enum : u32 {
  STAGE_MSG_START = 3,       // start play
  STAGE_MSG_END_FADE = 4,    // end with a fade to black (cleared, or exit reached)
  STAGE_MSG_END_MENU = 5,    // end after a menu choice
  STAGE_MSG_END_COVER = 6,   // end with the cover kept (event scenes)
};

// Modes: how the stage starts and ends.
enum : s16 {
  STAGE_MODE_DEBUG = 0,
  STAGE_MODE_EVENT = 1,
  STAGE_MODE_EVENT_SLEEP = 2,
  STAGE_MODE_SEQ = 3,
  STAGE_MODE_SEQ_SLEEP = 4,
};

// Phases.
enum : s32 {
  STAGE_PHASE_ENTRY = 0,
  STAGE_PHASE_WAIT = 1,
  STAGE_PHASE_INIT = 50,
  STAGE_PHASE_START_COUNT = 51,
  STAGE_PHASE_FADE_IN = 52,
  STAGE_PHASE_PLAY = 100,
  STAGE_PHASE_END_FADE = 150,
  STAGE_PHASE_END_SOUND = 151,
  STAGE_PHASE_END_SOUND_STOP = 152,
  STAGE_PHASE_END_SOUND_END = 153,
  STAGE_PHASE_END_MENU = 400,
  STAGE_PHASE_END_COVER = 410,
  STAGE_PHASE_SLEEP = 500,
  STAGE_PHASE_END = 999,
};

// Fade cover modes.
enum : s16 {
  STAGE_COVER_TO_BLACK = 0,     // alpha towards 255, drawn
  STAGE_COVER_TO_CLEAR = 1,     // alpha towards 0, drawn
  STAGE_COVER_OPAQUE = 2,       // alpha 255, drawn
  STAGE_COVER_HIDDEN = 3,       // alpha towards 255, not drawn
};

inline constexpr int STAGE_MSG_DATA_NUM = 8;

// A full-screen black cover whose alpha moves by 255 / frames a frame towards its target.
struct StageFadeCover {
  s32 active;
  s32 draw;
  s16 alpha;
  s16 step;
  s16 target;
  s16 frames;

  void Clear();
  void Set(s16 mode, s16 frames);
  // Transparent at once.
  void SetClear();
  // One frame's move; stops at the target.
  void Advance();
};

class StageCntl : public TlTask {
 public:
  StageCntl(TlTask* parent, u16 stage, u16 area, u16 local);
  ~StageCntl() override;
  void Main() override;
  void MainOut() override;
  void Draw() override;
  void DrawOut() override;
  void Post() override;

  // Stores the code as the current and the last message, and the eight words when given.
  void SendMsg(u32 code, const u32* data) {
    _msg = _last_msg = code;
    if (data)
      for (int i = 0; i < STAGE_MSG_DATA_NUM; ++i) _msg_data[i] = data[i];
  }
  void PauseChild();
  void ResumeChild();
  void PauseSE();
  void ResumeSE();
  void BgADXStart(s16 kind);
  void FadeOutADXTrack(s16 track, s16 frames);
  int CheckStageAreaLoadComplete() const;
  int IsStageCntlOnMain() const { return _phase == STAGE_PHASE_PLAY ? 1 : 0; }
  void GetCrntStageNo(u16* stage, u16* area, u16* local) const;
  void SetStageInfo(const StageInfo* info);
  void SetStageInfoStatusF(u32 bits);
  StageInfo* GetStageInfo() const { return _stage_info; }
  void ClearStageStatus() { _status = 0; }
  void SetCover() { _cover.Set(STAGE_COVER_OPAQUE, kCoverFrames); }
  void SetFadeIn() { _cover.Set(STAGE_COVER_TO_CLEAR, kCoverFrames); }

  void ChangeModeToDebug() { _mode = STAGE_MODE_DEBUG; }
  void ChangeModeToEvent() { _mode = STAGE_MODE_EVENT; }
  void ChangeModeToEvent2() { _mode = STAGE_MODE_EVENT_SLEEP; }
  void ChangeModeToSeq() { _mode = STAGE_MODE_SEQ; }
  void ChangeModeToSeq2() { _mode = STAGE_MODE_SEQ_SLEEP; }
  // After a restart or quit: the stage is killed at its end even when it was started to sleep.
  void ChangeToKillMode() { _mode = STAGE_MODE_SEQ; }
  s16 GetMode() const { return _mode; }
  s32 GetPhase() const { return _phase; }

  // Status and attribute words.
  u32 GetStatus() const { return _status; }
  u32 CheckStatus(u32 mask) const { return _status & mask; }
  void SetStatus(u32 bits) { _status |= bits; }
  void ResetStatus(u32 bits) { _status &= ~bits; }
  u32 GetAttr() const { return _attr; }
  void SetAttr(u32 attr) { _attr = attr; }
  u32 GetMsg() const { return _msg; }
  u32 GetLastMsg() const { return _last_msg; }
  const u32* GetMsgData() const { return _msg_data; }

  // Positions held for the stage.
  KdPoint* GetPos() { return &_stage_pos; }
  void SetPos(const KdPoint* p) { _stage_pos = *p; }
  KdPoint* GetOwnPos() { return &_own_pos; }
  KdRotation* GetOwnRot() { return &_own_rot; }
  void SetOwnPos(const KdPoint* p) { _own_pos = *p; }
  void SetOwnRot(const KdRotation* r) { _own_rot = *r; }

  // Scene objects and the camera information of this frame.
  VdEnv* GetVdEnv() const { return _env; }
  VdScreen* GetVdScreen() const { return _screen; }
  VdCamera* GetVdCamera() const { return _camera; }
  VdLight* GetParallelLight() const { return _parallel_light; }
  VdLight* GetAmbientLight() const { return _ambient_light; }
  KdPoint* GetCameraPos() { return &_cam_pos; }
  KdPoint* GetCameraTarget() { return &_cam_target; }
  KdRotation* GetCameraRot() { return &_cam_rot; }
  f32* GetCameraCos() { return &_cam_cos; }
  f32* GetCameraSin() { return &_cam_sin; }

  CStageArea* GetStageArea() const { return _area; }
  TlTask* GetBootTask() const { return _boot; }
  CStageChara* GetStageChara() const { return _chara; }
  const StageFadeCover& GetCover() const { return _cover; }
  u32 IsEffectPaused() const { return _effect_pause; }

  static constexpr s16 kCoverFrames = 25;

 private:
  void _ResetField();
  void _SetCommonDrawEnv();
  void _UpdateCameraInfo();
  void _CreateAreaTask();
  void _MessageLoop();
  void _SoundFadeOut(s16 frames);
  void _SoundEndCheck();
  // The registry's end: the player configuration saved for a cleared stage outside the debug
  // mode, then the registry deleted.
  void _EndStageChara();
  u32 _BgmOff() const;
  u32 _SeOff() const;

  s32 _phase = 0;
  void* _handover_arrange = nullptr;
  void* _handover_package = nullptr;
  u16 _area_id = 0;
  s16 _stage = 0;
  s16 _area_no = 0;
  s16 _local = 0;
  StageInfo* _stage_info = nullptr;
  u32 _msg = 0;
  u32 _last_msg = 0;
  u32 _msg_data[STAGE_MSG_DATA_NUM] = {};
  KdPoint _stage_pos{};
  u32 _attr = 0;
  u32 _status = 0;
  KdPoint _own_pos{};
  KdRotation _own_rot{};
  CStageArea* _area = nullptr;
  TlTask* _boot = nullptr;
  StageFadeCover _cover{};
  VdEnv* _prev_env = nullptr;
  VdEnv* _env = nullptr;
  VdScreen* _screen = nullptr;
  VdLight* _ambient_light = nullptr;
  VdLight* _parallel_light = nullptr;
  VdCamera* _camera = nullptr;
  KdRotation _cam_rot{};
  KdPoint _cam_pos{};
  KdPoint _cam_target{};
  f32 _cam_cos = 1.0f;
  f32 _cam_sin = 0.0f;
  u16 _start_count = 0;
  CStageChara* _chara = nullptr;
  u32 _effect_pause = 0;
  s16 _mode = STAGE_MODE_DEBUG;
};
