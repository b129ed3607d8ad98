// Bookkeeping shared by every chunk-renderer family: the polygon-list cache, the clip counters,
// the strip cap, the guard-square planes, the UV scroll and the depth-queue parameters.
#include "qvCnkKit.h"
#include "quova/qvChunk.h"

const u16* _qv_cnk_polygon_cache_tbl_[QV_CNK_POLYGON_CACHE_MAX] = {};
s32 _qv_cnk_plist_stack_cnt_ = 0;
s32 _qv_cnk_clip_num_ = 0;
s32 _qv_cnk_clip_vtx_ = 0;
s32 _qv_cnk_clip_num_xy_ = 0;
s32 _qv_calc_vertex_ = 0;
s32 _qv_flat_model_flag_ = 0;
s32 _qv_ps2_max_strip_vertices_ = 150;

const QVS_CNK_CLIP_PLANE _qv_cnk_clip_plane_[4] = {
    {0x41, 0, +1.0f, 0x40},
    {0x82, 0, -1.0f, 0x80},
    {0x104, 1, +1.0f, 0x100},
    {0x208, 1, -1.0f, 0x200},
};

f32 _qv_uv_scroll_u_ = 0.0f;
f32 _qv_uv_scroll_v_ = 0.0f;
f32 _qv_depth_near_ = 0.0f;
f32 _qv_depth_far_ = 0.0f;
f32 _qv_depth_range_ = 0.0f;
s32 _qv_depth_enable_ = 0;

const s16* _qv_cnk_strip_end_ = nullptr;
