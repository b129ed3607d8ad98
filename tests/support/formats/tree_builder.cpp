// Object-tree images with relocated pointer fields.
#include "support/formats/tree_builder.h"

#include <cstring>

#include "ee/memory.h"

namespace fixture {

// Lays out object trees as one block of bytes and makes them usable in memory. Both constructors
// end in Build, which takes the block from TreeBytes with offsets in its pointer fields, copies it
// into an EeImage and adds the image address to each recorded field.
TreeImage::TreeImage(const std::vector<Node>& nodes, int models)
    : TreeImage(nodes, std::vector<ModelSpec>(static_cast<size_t>(models))) {}

TreeImage::TreeImage(const std::vector<Node>& nodes, const std::vector<ModelSpec>& models) { Build(nodes, models); }

Bytes TreeBytes(const std::vector<TreeImage::Node>& nodes, const std::vector<TreeImage::ModelSpec>& models) {
  Bytes b;
  // Model records start right after the nodes, so their offsets are known before they are written:
  // with two nodes, model 1 is at 112 + 24 = 136.
  const u32 model_base_ = static_cast<u32>(nodes.size()) * kCnkObjSize;
  auto node_at = [](int i) { return static_cast<u32>(i) * kCnkObjSize; };
  for (const TreeImage::Node& n : nodes) {
    b.U32(n.flags);
    if (n.model >= 0) b.Offset(model_base_ + static_cast<u32>(n.model) * kCnkModelSize);
    else b.U32(0);
    for (f32 v : n.pos) b.F32(v);
    for (s32 v : n.ang) b.U32(static_cast<u32>(v));
    for (f32 v : n.scl) b.F32(v);
    if (n.child >= 0) b.Offset(node_at(n.child));
    else b.U32(0);
    if (n.sibling >= 0) b.Offset(node_at(n.sibling));
    else b.U32(0);
    b.F32(n.re_quat);
  }
  std::vector<u32> list_fields;
  for (const TreeImage::ModelSpec& m : models) {
    // Remembers where the vertex list field is; the polygon list field lies four bytes on.
    list_fields.push_back(b.U32(0));
    b.U32(0);
    for (f32 v : m.center) b.F32(v);
    b.F32(m.r);
  }
  // Lists come after all the records, which keeps the records 24 bytes apart as Model() expects.
  for (size_t i = 0; i < models.size(); ++i) {
    const TreeImage::ModelSpec& m = models[i];
    if (!m.vlist.empty()) {
      b.Align(4);
      const u32 at = b.Raw(m.vlist);
      b.PatchOffset(list_fields[i], at);
    }
    if (!m.plist.empty()) {
      b.Align(2);
      const u32 at = b.Raw(m.plist);
      b.PatchOffset(list_fields[i] + 4, at);
    }
  }
  return b;
}

void TreeImage::Build(const std::vector<Node>& nodes, const std::vector<ModelSpec>& models) {
  // Has to agree with the base TreeBytes computes, as Model() finds records through it.
  model_base_ = static_cast<u32>(nodes.size()) * kCnkObjSize;
  const Bytes b = TreeBytes(nodes, models);
  image_ = std::make_unique<EeImage>(b.Data());
  u8* base = image_->Data();
  for (u32 pos : b.PointerFields()) {
    u32 v;
    std::memcpy(&v, base + pos, 4);
    v += ee::Addr(base);
    std::memcpy(base + pos, &v, 4);
  }
}

}  // namespace fixture
