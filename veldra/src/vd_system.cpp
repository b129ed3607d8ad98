// Start-up and frames of the rendering layer. The lists built during frame n are closed and
// kicked to the GS when frame n+1 begins; the GS FINISH interrupt at their end times the GS.
// While the GS is still busy with the lists before them, a frame's lists are dropped instead.
#include "veldra/vd_system.h"

#include "ee/kernel.h"
#include "gravenor/gv_system.h"
#include "gs/gs.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_timer.h"
#include "veldra/vd_dprint.h"
#include "veldra/vd_env.h"
#include "veldra/vd_system_buffer.h"
#include "veldra/vd_texture.h"

namespace {

enum : int { kGsDown = 0, kGsIdle = 1, kGsBusy = 2, kGsFinished = 3 };

VdSystemContext _vdSystemContext;
alignas(16) sceGsDBuff _vdSystemDBuff;  // the layer's copy of the frame's record
VdSystemIntcWork _vdSystemIntcWork;
VdSystemStatus _vdSystemStatus[2];  // [0] being filled, [1] published

constexpr int kDebugEnvEntries = 256;
VdEnv* _vdSystemDebugEnv = nullptr;
VdScreen* _vdSystemDebugScreen = nullptr;

VdSystemStatus& Filling() { return _vdSystemStatus[0]; }
VdSystemStatus& Published() { return _vdSystemStatus[1]; }

u64 Now() { return KdTimerSystemGetCount(); }
u32 Micro(u64 from, u64 to) { return static_cast<u32>(KdTimerSystemCountToMicro(to - from)); }

void _initIntcGs() {
  _vdSystemIntcWork.gs_handle = AddIntcHandler2(INTC_GS, _vdIntcGsHandler, 0, &_vdSystemIntcWork);
  sceGsPutIMR(sceGsGetIMR() & ~u64{gs::IMR_FINISHMSK});
  EnableIntc(INTC_GS);
  _vdSystemIntcWork.gs_status = kGsIdle;
}

// Clears the last FINISH event, so the FINISH write at the end of the next lists raises a new
// interrupt.
void _startQueryFinishIntc() { gs::WriteCsr(gs::CSR_FINISH); }

}  // namespace

int _vdIntcGsHandler(int cause, void* arg, void*) {
  auto* work = static_cast<VdSystemIntcWork*>(arg);
  if (cause == INTC_GS && (gs::ReadCsr() & gs::CSR_FINISH)) {
    work->gs_status = kGsFinished;
    work->dma_time = Now();
  }
  EIntr();
  return 0;
}

int VdSystemInit(const VdSystemInitParam* param) {
  KdMemSet(&_vdSystemContext, 0, sizeof _vdSystemContext);
  _vdSystemContext.frame_per_second = param->frame_per_second;
  _vdSystemContext.frame_change_count = param->frame_change_count;
  _vdSystemContext.screen_width = param->screen_width;
  _vdSystemContext.screen_height = param->screen_height;
  _vdSystemContext.screen_offset_x = param->screen_offset_x;
  _vdSystemContext.screen_offset_y = param->screen_offset_y;
  _vdSystemContext.frame_buffer_mode = param->frame_buffer_mode;
  _vdSystemContext.enable_fog = 0;
  _vdSystemIntcWork.gs_status = kGsDown;

  // The texture-system and environment libraries start here and end the start-up when they fail.
  if (!_vdTextureSystemInitLibrary()) return 0;
  if (!_vdEnvSystemInitialize()) return 0;
  if (!_VdVeldra3dSystemInitialize()) return 0;

  KdMemSet(_vdSystemStatus, 0, sizeof _vdSystemStatus);
  const u64 now = Now();
  _vdSystemIntcWork.start_cpu_time = _vdSystemIntcWork.cpu_time = now;
  _vdSystemIntcWork.start_dma_time = _vdSystemIntcWork.dma_time = now;

  _initIntcGs();

  GvSystemInit(param->screen_width, param->screen_height,
               param->frame_buffer_mode != VD_FRAME_BUFFER_MODE_FRAME ? GV_FRAME_BUFFER_MODE_FIELD
                                                                      : GV_FRAME_BUFFER_MODE_FRAME);
  GvSetScreenOffset(param->screen_offset_x, param->screen_offset_y);
  GvUpdateScreen();
  // The debug environment and its screen; without them debug drawing has no environment.
  _vdSystemDebugEnv = new VdEnv(nullptr, kDebugEnvEntries);
  _vdSystemDebugScreen = new VdScreen;
  if (_vdSystemDebugEnv) _vdSystemDebugEnv->SetScreen(_vdSystemDebugScreen);
  return 1;
}

int VdSystemFinish() {
  GvSystemFinish();
  DisableIntc(INTC_GS);
  RemoveIntcHandler(INTC_GS, _vdSystemIntcWork.gs_handle);
  _vdSystemIntcWork.gs_status = kGsDown;
  _VdVeldra3dSystemTerminate();
  delete _vdSystemDebugScreen;
  _vdSystemDebugScreen = nullptr;
  delete _vdSystemDebugEnv;
  _vdSystemDebugEnv = nullptr;
  _vdEnvSystemTerminate();
  _vdTextureSystemFinishLibrary();
  return 1;
}

int VdSystemBeginFrame(sceGsDBuff* dbuff, unsigned frame_count) {
  if (dbuff) {
    KdMemCopy(&_vdSystemDBuff, dbuff, sizeof _vdSystemDBuff);
    _vdSystemContext.sce_gs_dbuff = &_vdSystemDBuff;
  } else {
    _vdSystemContext.sce_gs_dbuff = nullptr;
  }
  _vdSystemContext.frame_count = frame_count;
  GvStartFrame(_vdSystemContext.sce_gs_dbuff, frame_count);

  if (_vdSystemBufferTerminate()) {
    if (_vdSystemIntcWork.gs_status != kGsBusy) {
      Filling().dma_count = Micro(_vdSystemIntcWork.start_dma_time, _vdSystemIntcWork.dma_time);
      _vdSystemIntcWork.start_dma_time = Now();
      _startQueryFinishIntc();
      _vdSystemIntcWork.gs_status = kGsBusy;
      _vdSystemBufferKick();
      _vdSystemBufferFlip();
      GvClearFBAlpha(GV_BUFFER_OPAQUE);
    } else {
      // The GS still draws the lists before: this frame's lists are dropped, and with them the
      // uploads they carried.
      _vdTextureSystemCancelUploads();
      _vdSystemBufferCancel();
    }
  }

  // Odd frames draw with draw0, even frames with draw1. Without a record there is no offset to
  // save; the lists keep the one saved last.
  if (dbuff) {
    const sceGsDrawEnv1& env = (frame_count & 1) ? dbuff->draw0 : dbuff->draw1;
    _vdSystemBufferSaveXyOffset(env.xyoffset1.v);
  }

  const int texture_result = _vdTextureSystemServer();

  Filling().cpu_count = Micro(_vdSystemIntcWork.start_cpu_time, _vdSystemIntcWork.cpu_time);
  _vdSystemIntcWork.start_cpu_time = Now();
  Published() = Filling();
  return texture_result;
}

int VdSystemEndFrame() {
  // Debug output lies over the frame.
  if (_vdSystemDebugEnv) _vdSystemDebugEnv->Render(1);
  _vdDPrintReleaseFont();
  _vdEnvCleanupAll();
  _vdSystemBufferReleaseAllEntry();
  if (_vdSystemIntcWork.gs_status == kGsFinished) _vdSystemIntcWork.gs_status = kGsIdle;
  _vdSystemIntcWork.cpu_time = Now();
  return 1;
}

VdSystemStatus* VdSystemGetStatus() { return &Published(); }
f32 VdSystemGetFramePerSecond() { return _vdSystemContext.frame_per_second; }
unsigned VdSystemGetFrameChangeCount() { return _vdSystemContext.frame_change_count; }
f32 VdSystemGetScreenWidth() { return _vdSystemContext.screen_width; }
f32 VdSystemGetScreenHeight() { return _vdSystemContext.screen_height; }

sceGsDBuff* _vdSystemGetSceGsDBuff() { return _vdSystemContext.sce_gs_dbuff; }
unsigned _vdSystemGetFrameCount() { return _vdSystemContext.frame_count; }
VdSystemStatus* _vdSystemGetStatusUpdate() { return &Filling(); }
VdSystemContext* _vdSystemGetContext() { return &_vdSystemContext; }
const VdSystemIntcWork* _vdSystemGetIntcWork() { return &_vdSystemIntcWork; }
VdEnv* _vdSystemGetDebugEnv() { return _vdSystemDebugEnv; }
