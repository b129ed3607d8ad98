// The stage control task: the stage's render environment, registry and area, the message loop
// that starts and ends the stage, the fade cover and the fading of effects and BGM.
#include "game/stage/stage_cntl.h"

#include <algorithm>

#include "game/collision/scol.h"
#include "game/enemies/actionscript/ea_system_boot.h"
#include "game/etc_util.h"
#include "game/frontend/draw2d.h"
#include "game/game_access.h"
#include "game/sound_cont.h"
#include "game/stage/stage_action.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_info.h"
#include "quova/qvCnkDirect.h"
#include "tl/tl_effect_system.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"

namespace {

// The stage's render environment entries.
constexpr int kEnvEntries = 512;
// Effect groups of a stage.
constexpr u16 kEffectGroups = 2;
// Frames the stage waits after it became ready, before the fade-in.
constexpr u16 kStartCount = 5;
// Master volume at the start of play.
constexpr s16 kStartMasterVolume = 16383;
// BGM kinds of the area's automatic streams.
constexpr s16 kBgmKindStart = 3;
constexpr s16 kBgmKindSecond = 2;
// Stage track 1 fades out over this many frames when the second BGM starts.
constexpr s16 kBgmChangeTrack = 1;
constexpr s16 kBgmChangeFadeFrames = 300;
// The cover: black, in front of everything.
constexpr f32 kCoverZ = -1.0f;
constexpr u8 kCoverSortGroup = 250;
constexpr s16 kAlphaMax = 255;

// The common draw environment of a stage.
constexpr VdColorReal kAmbientColor{1.0f, 0.5f, 0.5f, 0.5f};
constexpr f32 kAmbientIntensity = 1.0f;
constexpr KdVector kParallelDirection{0.0f, -1.0f, 0.0f, 0.0f};
constexpr VdColorReal kParallelColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr VdColor kFogColor{255, 80, 80, 80};
constexpr f32 kFogNear = -50.0f;
constexpr f32 kFogFar = -500.0f;
constexpr f32 kFogMin = 0.11764706f;  // 30 / 255
constexpr f32 kFogMax = 0.78431374f;  // 200 / 255

// The two mode groups overlap in STAGE_MODE_EVENT_SLEEP. A sleeping mode keeps the control alive
// after the stage ends; an event mode skips the fade-in and the wait for the sound fade.
bool SleepingMode(s16 mode) { return mode == STAGE_MODE_EVENT_SLEEP || mode == STAGE_MODE_SEQ_SLEEP; }
bool EventMode(s16 mode) { return mode == STAGE_MODE_EVENT || mode == STAGE_MODE_EVENT_SLEEP; }

}  // namespace

// --- the fade cover ---

void StageFadeCover::Clear() { *this = StageFadeCover{}; }

void StageFadeCover::Set(s16 mode, s16 n) {
  // Zero or negative lengths become one frame, which also keeps the division below from dividing
  // by zero.
  if (n <= 0) n = 1;
  // The division drops the remainder, so the steps alone may not reach the end value. With 30
  // frames the step is 8, which makes 248 after the 31 steps Advance takes, and the last one then
  // sets the target 255. Above 255 frames the step is 0 and the alpha jumps at the end.
  const s16 s = static_cast<s16>(kAlphaMax / n);
  active = 1;
  draw = 1;
  frames = n;
  switch (mode) {
    case STAGE_COVER_TO_BLACK:
      alpha = 0;
      step = s;
      target = kAlphaMax;
      break;
    case STAGE_COVER_TO_CLEAR:
      alpha = kAlphaMax;
      step = static_cast<s16>(-s);
      target = 0;
      break;
    case STAGE_COVER_OPAQUE:
      alpha = kAlphaMax;
      step = 0;
      target = kAlphaMax;
      break;
    default:  // off: the alpha still counts up, nothing is drawn
      alpha = 0;
      step = s;
      target = kAlphaMax;
      // The undrawn alpha still serves as a timer: STAGE_PHASE_END_SOUND waits for it to reach its
      // maximum.
      draw = 0;
      break;
  }
}

// The target is cleared along with the alpha, because a count still running would otherwise put
// the old target back when it ends.
void StageFadeCover::SetClear() {
  alpha = 0;
  target = 0;
  step = 0;
}

void StageFadeCover::Advance() {
  // A negative frame count marks a finished fade; a count of 0 still has one step to take.
  if (!active || frames < 0) return;
  // The sum is formed as an int and clamped before it is narrowed, so a step cannot carry the
  // alpha outside 0 to 255.
  alpha = static_cast<s16>(std::clamp(alpha + step, 0, static_cast<int>(kAlphaMax)));
  if (--frames < 0) alpha = target;
}

// --- the stage control ---

StageCntl::StageCntl(TlTask* parent, u16 stage, u16 area, u16 local) : TlTask(parent) {
  // Has to run first, since it zeroes the id and the numbers that are filled in below.
  _ResetField();
  _area_id = MakeStageAreaNo(stage, area, local);
  _stage = static_cast<s16>(stage);
  _area_no = static_cast<s16>(area);
  _local = static_cast<s16>(local);
  SetCrntStageCntl(_stage, _area_no, _local);
}

void StageCntl::_ResetField() {
  _phase = STAGE_PHASE_ENTRY;
  _handover_arrange = _handover_package = nullptr;
  _area_id = 0;
  _stage = _area_no = _local = 0;
  _msg = _last_msg = 0;
  std::fill(std::begin(_msg_data), std::end(_msg_data), 0u);
  _stage_info = new StageInfo;
  _stage_pos.Init();
  _attr = 0;
  _status = STAGE_CNTL_NOT_READY;
  _own_pos.Init();
  _own_rot.Init();
  _area = nullptr;
  _boot = nullptr;
  _cover.Clear();
  _cover.frames = 1;
  _env = new VdEnv;
  _env->Create(GetGameHeap(), kEnvEntries);
  _screen = new VdScreen;
  AdjustDisplayGameAspect(_screen);
  _ambient_light = new VdLight;
  _parallel_light = new VdLight;
  _camera = new VdCamera;
  _cam_rot.Init();
  _cam_pos.Init();
  _cam_target.Init();
  // Cosine 1 and sine 0 belong to a camera angle of 0 until the first _UpdateCameraInfo.
  _cam_cos = 1.0f;
  _cam_sin = 0.0f;
  _env->SetScreen(_screen);
  _env->SetCamera(_camera);
  _env->SetLightAmbient(_ambient_light);
  _env->SetLight(_parallel_light, 0);
  qvSetDirectLightMode(0);
  // Writes into the lights and the environment, so it can only run once they have been created.
  _SetCommonDrawEnv();
  // The cover is opaque from the start and hides the stage while it loads, until
  // STAGE_PHASE_START_COUNT clears it or fades it out.
  _cover.Set(STAGE_COVER_OPAQUE, 0);
  InitEffectSystem(kEffectGroups);
  SetEffectRoot(this);
  SetStageCntrlToGameSys(this);
  _chara = new CStageChara(this, 0);
  _effect_pause = 0;
  // While this mode stands, _EndStageChara does not save the player's stocks.
  _mode = STAGE_MODE_DEBUG;
}

void StageCntl::_SetCommonDrawEnv() {
  _ambient_light->SetLightAmbient(&kAmbientColor, kAmbientIntensity);
  _parallel_light->SetLightParallel(&kParallelDirection, &kParallelColor);
  _env->SetFogColor(&kFogColor);
  _env->SetFogParam(kFogNear, kFogFar, kFogMin, kFogMax);
}

StageCntl::~StageCntl() {
  delete _env;
  _env = nullptr;
  delete _screen;
  _screen = nullptr;
  delete _ambient_light;
  _ambient_light = nullptr;
  delete _parallel_light;
  _parallel_light = nullptr;
  delete _camera;
  _camera = nullptr;
  delete _stage_info;
  _stage_info = nullptr;
  // The registry is a child of this control, so it must go before the loop below deletes the
  // children; otherwise `_chara` would be left pointing at a deleted task.
  _EndStageChara();
  // The effect tasks are children of this control, the effect root, but belong to their small
  // effects: the effects end first and kill their tasks, so none is left holding a task deleted here.
  if (TlEffectSystem* effects = GetGameEffectSys()) effects->EffectEraseAll();
  // The areas' objects release their collision links and effects as they go: they go before the
  // collision and effect systems end, not after this body with the other children.
  while (TlTask* child = GetChild()) delete child;
  // Counterpart of the scolInitSystem call made in STAGE_PHASE_ENTRY.
  scolEndSystem();
  ExitEffectSystem();
  ResetStageCntrlToGameSys(this);
  SetDebugPrintOFF(1);
  SetScreenColor(0, 0, 0);
}

void StageCntl::_EndStageChara() {
  // A cleared stage of play hands its player's stocks to the next stage.
  if (CheckGameStatus(GAME_STATUS_STAGE_CLEAR) && _mode != STAGE_MODE_DEBUG) SavePlayerConfig();
  delete _chara;
  // Cleared because a sleeping control ends its registry early and the destructor calls this
  // again; deleting null does nothing.
  _chara = nullptr;
}

// The info is deleted early in the destructor; from then on this answers 0, as if no switch were
// set.
u32 StageCntl::_BgmOff() const { return _stage_info ? _stage_info->CheckStatus(STAGE_INFO_NO_ADX) : 0; }
u32 StageCntl::_SeOff() const { return _stage_info ? _stage_info->CheckStatus(STAGE_INFO_NO_SE) : 0; }

void StageCntl::_UpdateCameraInfo() {
  _camera->GetPosition(&_cam_pos);
  _camera->GetTarget(&_cam_target);
  EtcGetAngXYbyPosToMPos(&_cam_rot, &_cam_pos, &_cam_target);
  // Only the rotation about y is kept as cosine and sine; the pitch stays in `_cam_rot` alone.
  _cam_cos = KdCos(_cam_rot.y);
  _cam_sin = KdSin(_cam_rot.y);
}

void StageCntl::_CreateAreaTask() {
  // Both handover pointers are needed; with just one of them the area is created from the stored
  // numbers.
  if (_handover_arrange && _handover_package) {
    _area = new CStageArea(this, _handover_arrange, _handover_package);
    u8 stage = 0, area = 0;
    // A handed-over area brings its own numbers, so stage and area are read back from the current
    // area and replace those given to the constructor. `_local` keeps its value.
    stgAreaGetCurrentNo(&stage, &area);
    _stage = stage;
    _area_no = area;
    SetCrntStageCntl(_stage, _area_no, _local);
  } else {
    u16 stage = 0, area = 0, local = 0;
    SeparateStageAreaNo(_area_id, &stage, &area, &local);
    _area = new CStageArea(this, static_cast<u8>(stage), static_cast<u8>(area), static_cast<u8>(local));
  }
  _boot = new EaTp2SystemBoot(this, nullptr, 0, 0, 0);
}

void StageCntl::_MessageLoop() {
  switch (_msg) {
    case STAGE_MSG_START:
      _phase = STAGE_PHASE_INIT;
      break;
    case STAGE_MSG_END_FADE:
      SetStatus(STAGE_CNTL_ENDING);
      _phase = STAGE_PHASE_END_FADE;
      break;
    case STAGE_MSG_END_MENU:
      SetStatus(STAGE_CNTL_ENDING);
      _phase = STAGE_PHASE_END_MENU;
      break;
    case STAGE_MSG_END_COVER:
      SetStatus(STAGE_CNTL_ENDING);
      _phase = STAGE_PHASE_END_COVER;
      break;
    default:
      break;
  }
  // The message is used up even when it is unknown. Because this runs only in the WAIT and PLAY
  // phases, a message set in another phase stays until one of them is reached.
  _msg = 0;
}

void StageCntl::_SoundFadeOut(s16 frames) {
  // Only the sound effect fade is tested here; FadeOutADXTrack checks the BGM switch itself.
  if (!_SeOff()) SoundFadeOut(frames);
  FadeOutADXTrack(0, frames);
  FadeOutADXTrack(1, frames);
}

void StageCntl::_SoundEndCheck() {
  // Event stages and stages without sound effects do not wait for a fade: the tracks are deleted
  // and the stage goes straight to its end.
  if (EventMode(_mode) || _SeOff()) {
    AdxTrackAllDelete();
    _phase = STAGE_PHASE_END;
    return;
  }
  // The phase is left unchanged, so the check is repeated each frame until the fade has finished.
  if (!CheckSoundFadeEnd()) return;
  AdxTrackAllDelete();
  SoundAllStop();
  _phase = STAGE_PHASE_END_SOUND_STOP;
}

void StageCntl::Main() {
  // The environment found here is put back by MainOut, or by STAGE_PHASE_END when the control
  // kills itself.
  _prev_env = VdEnvGet();
  VdEnvSet(_env);
  _UpdateCameraInfo();
  switch (_phase) {
    case STAGE_PHASE_ENTRY:
      // The collision system starts before the area is created and before scolSystemMain runs at
      // the end of this same pass.
      scolInitSystem();
      _CreateAreaTask();
      _phase = STAGE_PHASE_WAIT;
      break;
    case STAGE_PHASE_WAIT:
    case STAGE_PHASE_PLAY:
      _MessageLoop();
      break;
    case STAGE_PHASE_INIT:
      // Play is not prepared while file loads are pending; the phase simply tries again next
      // frame.
      if (RemainFileLoadCheck() == 0) {
        ResetStatus(STAGE_CNTL_NOT_READY);
        _start_count = kStartCount;
        _phase = STAGE_PHASE_START_COUNT;
      }
      break;
    case STAGE_PHASE_START_COUNT:
      // A count of 5 leaves four times with 4, 3, 2 and 1 remaining and goes on at the fifth pass.
      // A count of 0 goes on at once.
      if (_start_count > 0 && --_start_count > 0) break;
      if (EventMode(_mode))
        _cover.SetClear();
      else
        _cover.Set(STAGE_COVER_TO_CLEAR, kCoverFrames);
      SetSoundMasterVolume(kStartMasterVolume);
      BgADXStart(kBgmKindStart);
      _phase = STAGE_PHASE_FADE_IN;
      break;
    case STAGE_PHASE_FADE_IN:
      // Tests the alpha left by the previous frame's Advance. An event stage was cleared outright,
      // so it passes at the first try.
      if (_cover.alpha == 0) _phase = STAGE_PHASE_PLAY;
      break;
    case STAGE_PHASE_END_FADE:
      _cover.Set(STAGE_COVER_TO_BLACK, kCoverFrames);
      _SoundFadeOut(kCoverFrames);
      _phase = STAGE_PHASE_END_SOUND;
      break;
    case STAGE_PHASE_END_MENU:
      _cover.Set(STAGE_COVER_HIDDEN, kCoverFrames);
      _SoundFadeOut(kCoverFrames);
      _phase = STAGE_PHASE_END_SOUND;
      break;
    case STAGE_PHASE_END_COVER:
      _cover.Set(STAGE_COVER_OPAQUE, 0);
      _SoundFadeOut(kCoverFrames);
      _phase = STAGE_PHASE_END_SOUND;
      break;
    case STAGE_PHASE_END_SOUND:
      // The sound is not checked until the cover is full. The opaque cover is full at once, while
      // the black and the hidden one have to count up first.
      if (_cover.alpha >= kAlphaMax) _SoundEndCheck();
      break;
    case STAGE_PHASE_END_SOUND_STOP:
      // Lets one pass go by between SoundAllStop and the first SoundEnd query.
      _phase = STAGE_PHASE_END_SOUND_END;
      break;
    case STAGE_PHASE_END_SOUND_END:
      if (SoundEnd()) _phase = STAGE_PHASE_END;
      break;
    case STAGE_PHASE_END:
      if (!SleepingMode(_mode)) {
        // The earlier environment must be current again before the task ends, because the
        // destructor deletes `_env`; the return also skips the collision and cover work below.
        VdEnvSet(_prev_env);
        Kill();
        return;
      }
      _phase = STAGE_PHASE_SLEEP;
      // A sleeping control gives up its registry but keeps its area and its render environment.
      _EndStageChara();
      SetStatus(STAGE_CNTL_SLEEPING);
      break;
    case STAGE_PHASE_SLEEP:
      SetStatus(STAGE_CNTL_NOT_READY);
      // Back in WAIT, the control listens for messages again and can be started anew.
      _phase = STAGE_PHASE_WAIT;
      break;
    default:
      break;
  }
  scolSystemMain();
  if (_camera && _area) scolSetUnderSight(&_cam_pos);
  // Runs after the phases, so a cover set in this pass already takes its first step in it.
  _cover.Advance();
}

void StageCntl::MainOut() {
  // Effects run here and not as paused children, so PauseChild needs its own flag to hold them.
  // DrawOut ignores the flag, so paused effects stay visible.
  if (!_effect_pause) EffectExec();
  VdEnvSet(_prev_env);
}

void StageCntl::Draw() {
  _prev_env = VdEnvGet();
  VdEnvSet(_env);
  // A fully transparent cover is not submitted at all.
  if (_cover.active && _cover.draw && _cover.alpha != 0) {
    VdColor black{static_cast<u8>(_cover.alpha), 0, 0, 0};
    DrawCoverScreen(&black, kCoverZ, kCoverSortGroup);
  }
}

void StageCntl::DrawOut() {
  EffectDraw();
  VdEnvSet(_prev_env);
}

void StageCntl::Post() { _env->Render(1); }

void StageCntl::PauseChild() {
  StopPreChild();
  StopMainChild();
  _effect_pause = 1;
}

void StageCntl::ResumeChild() {
  ResumePreChild();
  ResumeMainChild();
  _effect_pause = 0;
}

void StageCntl::PauseSE() {
  // With sound effects switched off for the stage, neither pausing nor resuming touches them, so a
  // resume cannot turn them on.
  if (IsSoundStarted() && !_SeOff()) TurnOffSE();
}

void StageCntl::ResumeSE() {
  if (IsSoundStarted() && !_SeOff()) TurnOnSE();
}

void StageCntl::BgADXStart(s16 kind) {
  if (!_BgmOff()) RequestAutoMapADX(_stage, _area_no, _local, kind);
}

void StageCntl::FadeOutADXTrack(s16 track, s16 frames) {
  if (!_BgmOff()) AdxSetFadeOut(static_cast<s8>(track), frames);
}

int StageCntl::CheckStageAreaLoadComplete() const { return _area && _area->GetStatus() > 0 ? 1 : 0; }

void StageCntl::GetCrntStageNo(u16* stage, u16* area, u16* local) const {
  if (stage) *stage = static_cast<u16>(_stage);
  if (area) *area = static_cast<u16>(_area_no);
  if (local) *local = static_cast<u16>(_local);
}

void StageCntl::SetStageInfo(const StageInfo* info) {
  // The contents are copied into the control's own object, so the caller keeps ownership of what
  // it passed.
  if (_stage_info && info) *_stage_info = *info;
}

void StageCntl::SetStageInfoStatusF(u32 bits) {
  if (_stage_info) _stage_info->SetStatus(bits);
}

void ChangeStageCntlBgm() {
  StageCntl* c = GetStageCntlRoot();
  if (!c) return;
  // The fade and the new request are issued together: the old track fades out over 300 frames, and
  // the new BGM does not wait for it here.
  c->FadeOutADXTrack(kBgmChangeTrack, kBgmChangeFadeFrames);
  c->BgADXStart(kBgmKindSecond);
}

TlTextureNameFatLink* GetStageTexFatRoot() {
  // The link comes from the current area's package, so it can change whenever the camera moves
  // into another loaded area.
  if (!GetStageCntlRoot() || !_CurrentArea || !_CurrentArea->GetPackage()) return nullptr;
  return _CurrentArea->GetPackage()->GetTexFatLink();
}

u32 CheckStageInfoDebugStatus(u32 mask) {
  StageCntl* c = GetStageCntlRoot();
  // Without a control or its info every bit reads as unset.
  return c && c->GetStageInfo() ? c->GetStageInfo()->CheckStatus(mask) : 0;
}
