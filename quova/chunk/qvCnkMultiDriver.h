// The model driver and vertex-list interpreter shared by the multi-light families (SimpleMulti
// and EasyMulti): the model test and depth-queue decision, then per vertex chunk the family's
// reader for types 41, 42 and 44 (plain or depth-queued). Chunks of other types, or outside the
// work buffer, write nothing and count every vertex as near.
#pragma once
#include "quova/qvChunk.h"
#include "quova/qvCnkSimpleMulti.h"
#include "quova/qvView.h"
#include "quova/sy.h"
#include "qvCnkDriver.h"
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

// The family's vertex list: types 41, 42 and 44 by their readers, depth-queued ones when
// _qv_depth_enable_ is set.
template <class Entry>
void WalkMultiVertexChunks(const void* vlist, Entry* vbuf, const MultiReaders& r) {
  QVS_CNK_VERTEX_JOB job{};
  WalkModelVertexList(vlist, job, vbuf, r.count_calc_vertex, [&](const VertexChunk& c, u32 vtype) {
    const u32 type = vtype & 0xFF;
    const bool dq = _qv_depth_enable_ != 0;
    MultiReaders::Reader read = nullptr;
    MultiReaders::WeightedReader weighted = nullptr;
    if (type == 41) read = dq ? r.vn_dq : r.vn;
    if (type == 42) read = dq ? r.vnd8_dq : r.vnd8;
    if (type == 44) weighted = dq ? r.vnnf_dq : r.vnnf;
    return ChunkNearCount<Entry>(c, vtype, read || weighted, type == 41 ? 24 : 28, [&] {
      f32* screen = &_qv_screen_.xad;
      return read ? read(&job, screen) : weighted(&job, vtype, screen);
    });
  });
}

// Draws one model (DrawModel) with the depth-queue decision: depth queueing (under the 3D
// control flag) when the model's far edge lies beyond the depth-queue near distance.
template <class Entry, class Vlist, class Plist>
int DrawMultiModel(QVS_CNK_MODEL* model, Vlist&& vlist, Plist&& plist) {
  const auto depth_queue = [](QVS_CNK_MODEL* m) {
    _qv_depth_enable_ = 0;
    if (_qv_control_3d_flag_ & QV_CTL_DEPTH_CUE) {
      QVS_POINT3 c{};
      qvCalcPoint(nullptr, &m->center, &c);
      if (-c.z + m->r > _qv_depth_near_) _qv_depth_enable_ = 1;
    }
  };
  return DrawModel<Entry>(model, depth_queue, vlist, plist);
}

}  // namespace cnk
