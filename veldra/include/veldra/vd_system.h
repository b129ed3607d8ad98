// Start-up and shut-down of the rendering layer, the per-frame protocol with the GS (close the
// lists built in a frame, kick them at the next frame's start, flip, time the GS by its FINISH
// interrupt, or drop a frame's lists while the GS is still busy) and the frame statistics.
#pragma once
#include "ee/types.h"
#include "gs/libgraph.h"

enum VdSystemFrameBufferMode : u8 {
  VD_FRAME_BUFFER_MODE_FRAME = 0,
  VD_FRAME_BUFFER_MODE_FIELD = 1,
};

struct VdSystemInitParam {
  f32 frame_per_second;
  u32 frame_change_count;
  f32 screen_width;
  f32 screen_height;
  f32 screen_offset_x;
  f32 screen_offset_y;
  VdSystemFrameBufferMode frame_buffer_mode;
};

struct VdSystemContext {
  f32 frame_per_second;
  u32 frame_change_count;
  f32 screen_width;
  f32 screen_height;
  f32 screen_offset_x;
  f32 screen_offset_y;
  VdSystemFrameBufferMode frame_buffer_mode;
  sceGsDBuff* sce_gs_dbuff;  // the layer's copy of the frame's record, or null
  u32 frame_count;
  int enable_fog;  // 1 while the last set-up attribute has fog on
};

// GS timing shared with the GS interrupt handler (system-timer ticks).
struct VdSystemIntcWork {
  u64 start_cpu_time;
  u64 cpu_time;
  u64 start_dma_time;
  u64 dma_time;
  int gs_handle;
  int gs_status;  // 0 down, 1 idle, 2 lists kicked, 3 FINISH seen
};

// Frame statistics: times in microseconds, store-buffer budgets, use of the last closed frame
// and peaks since start-up, texture and GS-memory figures.
struct VdSystemStatus {
  u32 cpu_count, dma_count;
  u32 num_vertex_opaque, num_strip_opaque, num_vertex_trans, num_strip_trans, size_draw_work;
  u32 use_vertex_opaque, use_strip_opaque, use_vertex_trans, use_strip_trans, use_draw_work;
  u32 peak_vertex_opaque, peak_strip_opaque, peak_vertex_trans, peak_strip_trans, peak_draw_work;
  u32 texture_total, texture_free_total, texture_free_max, texture_count, texture_reload_count,
      texture_reload_size;
  s32 texture_reload_enable;
  u32 gs_local_top, gs_local_total, gs_local_free_total, gs_local_free_max, gs_local_use_count,
      gs_local_free_count;
};
static_assert(sizeof(VdSystemStatus) == 30 * 4);

int VdSystemInit(const VdSystemInitParam* param);
int VdSystemFinish();
int VdSystemBeginFrame(sceGsDBuff* dbuff, unsigned frame_count);
int VdSystemEndFrame();
VdSystemStatus* VdSystemGetStatus();
f32 VdSystemGetFramePerSecond();
unsigned VdSystemGetFrameChangeCount();
f32 VdSystemGetScreenWidth();
f32 VdSystemGetScreenHeight();

sceGsDBuff* _vdSystemGetSceGsDBuff();
unsigned _vdSystemGetFrameCount();
VdSystemStatus* _vdSystemGetStatusUpdate();
VdSystemContext* _vdSystemGetContext();
const VdSystemIntcWork* _vdSystemGetIntcWork();
// The debug environment (256 entries, its own screen), null when its creation failed.
class VdEnv;
VdEnv* _vdSystemGetDebugEnv();

// The GS interrupt handler and the 3D modules' start-up and shut-down chains.
int _vdIntcGsHandler(int cause, void* arg, void* addr);
int _VdVeldra3dSystemInitialize();
int _VdVeldra3dSystemTerminate();
