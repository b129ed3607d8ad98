// Object-tree images: 56-byte `cnkobj` nodes followed by 24-byte chunk-model records, written with
// offset pointer fields, copied into EE memory and relocated as the model loader does (each
// recorded field += the image address).
//
//   fixture::TreeImage tree({{.model = 0, .child = 1}, {.pos = {1, 0, 0}}}, 1);
//   auto* root = tree.Root<cnkobj>();
// Models with lists (vertex list 4-aligned, polygon list 2-aligned, placed after the records):
//   fixture::TreeImage tree({{.flags = 7, .model = 0}}, {{.vlist = v.Build(), .plist = p.Build()}});
#pragma once
#include <memory>
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace fixture {

inline constexpr u32 kCnkObjSize = 56;    // node: flags, model, pos, ang, scl, child, sibling, re_quat
inline constexpr u32 kCnkModelSize = 24;  // model: vlist, plist, centre, radius

class TreeImage {
 public:
  struct Node {
    u32 flags = 0x7;
    int model = -1;  // index of a model record, or none
    f32 pos[3] = {0, 0, 0};
    s32 ang[3] = {0, 0, 0};
    f32 scl[3] = {1, 1, 1};
    int child = -1, sibling = -1;
    f32 re_quat = 0;
  };

  // A chunk model: its lists as bytes (empty: a null pointer) and its bounding sphere.
  struct ModelSpec {
    std::vector<u8> vlist;
    std::vector<u8> plist;
    f32 center[3] = {0, 0, 0};
    f32 r = 0;
  };

  // `models` zero-filled model records follow the nodes.
  TreeImage(const std::vector<Node>& nodes, int models);
  TreeImage(const std::vector<Node>& nodes, const std::vector<ModelSpec>& models);

  u8* Base() const { return image_->Data(); }
  template <typename T>
  T* Root() const { return reinterpret_cast<T*>(Base()); }
  template <typename T>
  T* NodeAt(int i) const { return reinterpret_cast<T*>(Base() + static_cast<u32>(i) * kCnkObjSize); }
  template <typename T>
  T* Model(int i) const { return reinterpret_cast<T*>(Base() + model_base_ + static_cast<u32>(i) * kCnkModelSize); }

 private:
  void Build(const std::vector<Node>& nodes, const std::vector<ModelSpec>& models);
  std::unique_ptr<EeImage> image_;
  u32 model_base_ = 0;
};

// The tree's image unrelocated: pointer fields hold offsets from its first byte and are recorded
// (PointerFields), as a model container stores the tree before its POF0 list is applied.
Bytes TreeBytes(const std::vector<TreeImage::Node>& nodes, const std::vector<TreeImage::ModelSpec>& models);

}  // namespace fixture
