// The bounded object-tree walk, and the plain walker over it: per node, sets up the current matrix
// from the node's translation, rotation and scale on the matrix stack and calls the renderer's
// draw-model function.
#include <cstdio>
#include <cstring>

#include "quova/qvChunk.h"
#include "quova/qvContext.h"
#include "quova/qvTreeWalk.h"

alignas(16) f32 _qv_cnk_saved_matrix_[16];

void QvTreeWalk::Run(cnkobj* root) {
  push_reported_ = depth_reported_ = nodes_reported_ = false;  // one message of each kind per walk
  RunAgain(root);
}

void QvTreeWalk::RunAgain(cnkobj* root) {
  nodes_left_ = kMaxNodes;
  Walk(root, 0, false);
}

void QvTreeWalk::Walk(cnkobj* first, int depth, bool skipping) {
  if (depth > kMaxDepth) {
    if (!depth_reported_) {
      std::printf("%s : tree deeper than %d levels, subtree skipped\n", name_, kMaxDepth);
      depth_reported_ = true;
    }
    return;
  }
  int carry = 0;
  for (cnkobj* node = first; node != nullptr; node = node->sibling.get()) {
    if (nodes_left_ == 0) {
      if (!nodes_reported_) {
        std::printf("%s : tree of more than %u nodes, the rest skipped\n", name_, kMaxNodes);
        nodes_reported_ = true;
      }
      return;
    }
    --nodes_left_;
    if (skipping) {
      Skip(node);
      if (node->child) Walk(node->child.get(), depth + 1, true);
      continue;
    }
    const bool own = Enter(node);
    // A full stack refuses the push: drawing the subtree would leave its pop to remove the
    // parent's matrix, so the subtree is skipped.
    if (own && !qvPushMatrixEx()) {
      if (!push_reported_) {
        std::printf("%s : matrix stack full, subtree skipped\n", name_);
        push_reported_ = true;
      }
      if (skip_takes_data_) {
        Skip(node);
        if (node->child) Walk(node->child.get(), depth + 1, true);
      }
      continue;
    }
    if (Visit(node, &carry) && node->child) Walk(node->child.get(), depth + 1, false);
    if (own) qvPopMatrixEx();
  }
}

namespace {

// The plain walk: each node posed from its own translation, rotation and scale. With 0x100, a node
// whose model was not drawn has its children skipped; a hidden node goes by the last draw result
// at its level.
class PlainWalk final : public QvTreeWalk {
 public:
  explicit PlainWalk(QV_CNK_DRAW_FUNC func) : QvTreeWalk("qvCnkTransformObject", false), func_(func) {}

 private:
  static constexpr u32 kNoTransform = QV_EVAL_UNIT_POS | QV_EVAL_UNIT_ANG | QV_EVAL_UNIT_SCL;

  bool Enter(cnkobj* node) override {
    if (node->evalflags & QV_EVAL_SAVE_MATRIX) qvGetMatrix(_qv_cnk_saved_matrix_);
    return (node->evalflags & kNoTransform) != kNoTransform;
  }

  bool Visit(cnkobj* node, int* last) override {
    const u32 f = node->evalflags;
    if (!(f & QV_EVAL_UNIT_POS)) qvTranslateEx(reinterpret_cast<QVS_POINT3*>(node->pos));
    if (!(f & QV_EVAL_UNIT_ANG)) QvRotateNode(node, _qv_cnk_saved_matrix_);
    if (!(f & QV_EVAL_UNIT_SCL)) qvScaleEx(reinterpret_cast<QVS_POINT3*>(node->scl));
    if (!(f & QV_EVAL_HIDE)) *last = func_(node->model.get());
    return !(f & QV_EVAL_BREAK) && !((f & QV_EVAL_CLIP) && *last != 0);
  }

  QV_CNK_DRAW_FUNC func_;
};

}  // namespace

void QvRotateNode(const cnkobj* node, const f32* saved) {
  const u32 f = node->evalflags;
  if (f & QV_EVAL_LOAD_MATRIX) {
    _qvSetRotate(saved);
  } else if (f & QV_EVAL_QUATERNION) {
    f32 im[3];
    std::memcpy(im, node->ang, sizeof(im));
    qvQuaternionEx2(node->re_quat, im);
  } else {
    qvRotateEx(node->ang, (f & QV_EVAL_ZXY_ANG) ? 1 : 0);
  }
}

void qvCnkTransformObject(cnkobj* obj, QV_CNK_DRAW_FUNC func) {
  PlainWalk walk(func);
  walk.Run(obj);
}

void _qvSetRotate(const f32* m) { ld_ext(m); }
