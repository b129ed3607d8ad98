// The model driver and vertex-list interpreter shared by the multi-light families (SimpleMulti
// and EasyMulti): the model test and depth-queue decision, then per vertex chunk the clip
// counters and the family's reader for types 41, 42 and 44 (plain or depth-queued). Chunks of
// other types, or outside the work buffer, write nothing and count every vertex as near.
#pragma once
#include "quova/qvChunk.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvView.h"
#include "quova/sy.h"
#include "qvCnkKit.h"

namespace cnk {

// A family's vertex readers, plain and depth-queued.
struct MultiReaders {
  using Reader = int (*)(QVS_CNK_VERTEX_JOB*, f32*);
  using WeightedReader = int (*)(QVS_CNK_VERTEX_JOB*, u32, f32*);
  Reader vn, vn_dq, vnd8, vnd8_dq;
  WeightedReader vnnf, vnnf_dq;
  bool count_calc_vertex;  // adds each chunk's vertices to _qv_calc_vertex_
};

template <class Entry>
void WalkMultiVertexChunks(const void* vlist, Entry* vbuf, const MultiReaders& r) {
  WalkVertexChunks(vlist, [vbuf, &r](const VertexChunk& c) {
    if (!(c.header & 0x8000)) _qv_cnk_clip_num_ = _qv_cnk_clip_vtx_ = _qv_cnk_clip_num_xy_ = 0;
    const u32 vtype = c.header & 0x7FFF;
    const u32 type = vtype & 0xFF;
    QVS_CNK_VERTEX_JOB job{};
    job.n = c.count;
    job.vertex = c.records;
    job.vbuf = c.first >= 0 ? vbuf + c.first : vbuf;
    job.sq = sySqStart(job.vbuf);
    if (r.count_calc_vertex) _qv_calc_vertex_ += c.count;
    const bool dq = _qv_depth_enable_ != 0;
    MultiReaders::Reader read = nullptr;
    MultiReaders::WeightedReader weighted = nullptr;
    if (type == 41) read = dq ? r.vn_dq : r.vn;
    if (type == 42) read = dq ? r.vnd8_dq : r.vnd8;
    if (type == 44) weighted = dq ? r.vnnf_dq : r.vnnf;
    int result = c.count;
    _qv_cnk_vu0_vi13_ = 0;
    if ((read || weighted) && ChunkFits(c, type == 41 ? 24 : 28, sizeof(Entry), type == 44)) {
      f32* screen = &_qv_screen_.xad;
      result = read ? read(&job, screen) : weighted(&job, vtype, screen);
    }
    _qv_cnk_clip_num_ += result;
    _qv_cnk_clip_num_xy_ += qvCnkPs2GetXYClipStat();
    if (type != 44 || ((vtype >> 8) & 0xFF) == 2) _qv_cnk_clip_vtx_ += c.count;
  });
}

// Draws one model: the model test, the depth-queue decision, the vertex list, then the polygon
// list with the clip count the vertex list left. Returns -1 when the model test culls it.
template <class Entry, class Vlist, class Plist>
int DrawMultiModel(QVS_CNK_MODEL* model, Vlist&& vlist, Plist&& plist) {
  if (model == nullptr) return 0;
  if ((_qv_control_3d_flag_ & QV_CTL_MODEL_CLIP) && model->r > 0.0f && qvCnkModelClip(model) != 0) return -1;
  _qv_depth_enable_ = 0;
  if (_qv_control_3d_flag_ & QV_CTL_DEPTH_CUE) {
    QVS_POINT3 c{};
    qvCalcPoint(nullptr, &model->center, &c);
    if (-c.z + model->r > _qv_depth_near_) _qv_depth_enable_ = 1;
  }
  auto* vbuf = static_cast<Entry*>(_qv_vertex_buf_);
  if (model->vlist) vlist(model->vlist.get(), vbuf);
  if (!model->plist) return 0;
  const int clip = _qv_cnk_clip_num_;
  RunModelPolygons([&] { plist(model->plist.get(), clip, vbuf); });
  return 0;
}

}  // namespace cnk
