// A kernel with the built-in momentum functions whose effect root is a task of a task tree: tests
// put one-effect sequences of task rows, run whole frames (the kernel, then the task passes) and
// read the tasks the rows made.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kaldo/kd_matrix.h"
#include "momentum_scene.h"
#include "tl/tl_effect_tasks.h"
#include "tl/tl_task.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace tltest {

class TaskScene : public MomentumScene {
 protected:
  void SetUp() override {
    MomentumScene::SetUp();
    tasks_ = std::make_unique<TlTaskSystem>();
    root_ = new TlTask(tasks_.get());
    system_->TaskPointerSet(root_);
  }
  void TearDown() override {
    // The kernel ends its small effects' tasks: it goes before the tree that holds them.
    MomentumScene::TearDown();
    tasks_.reset();
  }

  // One frame: the kernel moves the effects, then the tree runs every pass (the Draw pass only
  // when asked, so that what is recorded is one frame's).
  void Frame(bool draw = true) {
    ASSERT_EQ(system_->ServerExecute(), 1);
    tasks_->ExecPre();
    tasks_->ExecMain();
    if (draw) tasks_->ExecDraw();
    tasks_->ExecPost();
    tasks_->ExecCleanUp();
  }
  void Frames(int n, bool draw = true) {
    for (int i = 0; i < n; ++i) Frame(draw);
  }

  // The tasks under the effect root, in order.
  std::vector<TlTask*> Tasks() const {
    std::vector<TlTask*> out;
    for (TlTask* t = root_->GetChild(); t; t = t->GetNext()) out.push_back(t);
    return out;
  }
  // The first task under the effect root as its class (null when there is none).
  template <class T>
  T* First() const {
    return dynamic_cast<T*>(root_->GetChild());
  }
  // The children of a task, in order.
  template <class T>
  static std::vector<T*> Children(const TlTask* t) {
    std::vector<T*> out;
    for (TlTask* c = t->GetChild(); c; c = c->GetNext()) out.push_back(dynamic_cast<T*>(c));
    return out;
  }

  // One small effect (living `life` frames, 0 for ever) with the rows, put at the master matrix m.
  u32 PutRows(std::vector<fixture::MomentumRow> rows, s32 life = 0, const f32* m = nullptr) {
    fixture::SmallEffectInfo info;
    info.life_time = life;
    const u32 h = Put(Rows(std::move(rows), info));
    if (h != 0 && m) system_->EffectSetMasterMatrix(h, m);
    return h;
  }

  // The same on a coordinate object, from source `source`.
  u32 PutOn(VdObject3D* coord, std::vector<fixture::MomentumRow> rows, s32 source = kSourceId) {
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildEffectSequence(Rows(std::move(rows), {}, source))));
    return system_->EffectPut(images_.back()->Data(), coord, 0, VD3D_OBJECT3D_DRAW_TYPE_SIMPLE);
  }
  // Moves an effect to (x, y, z) by its master matrix.
  void Place(u32 h, f32 x, f32 y, f32 z) {
    alignas(16) f32 m[16];
    KdMatrixUnit(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
    ASSERT_EQ(system_->EffectSetMasterMatrix(h, m), 1);
  }
  // The primitive entries recorded since the last frame drawn.
  int Entries() { return env().GetEntryNum(); }
  const _vdEnvEntryPrimitive* Entry(int i) {
    return static_cast<const _vdEnvEntryPrimitive*>(env().GetEntry(i)->_vd_entry_work->_vd_data);
  }

  std::unique_ptr<TlTaskSystem> tasks_;
  TlTask* root_ = nullptr;
};

// The same with a camera of the test's own at (0, 0, 100) looking down -Z.
class CameraTaskScene : public TaskScene {
 protected:
  void SetUp() override {
    TaskScene::SetUp();
    previous_ = VdEnvGet()->GetCamera();
    VdEnvGet()->SetCamera(&camera_);
    PlaceCamera(0.0f, 0.0f, 100.0f);
  }
  void TearDown() override {
    if (VdEnvGet()) VdEnvGet()->SetCamera(previous_);
    TaskScene::TearDown();
  }
  // The camera at (x, y, z), looking down -Z.
  void PlaceCamera(f32 x, f32 y, f32 z) {
    KdPoint pos{x, y, z, 1.0f}, target{x, y, z - 1.0f, 1.0f};
    camera_.SetLookAt(&pos, &target);
  }

  VdCamera camera_;
  VdCamera* previous_ = nullptr;
};

// Parameter words of a row: `n` zeros, set by index.
struct Words {
  explicit Words(size_t n) : w(n, 0u) {}
  Words& I(size_t at, s32 v) {
    w[at] = static_cast<u32>(v);
    return *this;
  }
  Words& F(size_t at, f32 v) {
    w[at] = std::bit_cast<u32>(v);
    return *this;
  }
  fixture::MomentumRow Row(s32 id) const { return {.id = id, .start = -1, .end = -1, .flags = 0, .params = w}; }
  std::vector<u32> w;
};

}  // namespace tltest
