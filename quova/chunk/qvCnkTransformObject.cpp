// Plain object-tree walker: per node, sets up the current matrix from the node's translation,
// rotation and scale on the matrix stack and calls the renderer's draw-model function.
#include <cstdio>
#include <cstring>

#include "quova/qvChunk.h"
#include "quova/qvContext.h"

alignas(16) f32 _qv_cnk_saved_matrix_[16];

namespace {

// Children nest by recursion; a tree from model data deeper than this (or one whose child links
// loop) is cut there rather than exhausting the stack.
constexpr int kMaxDepth = 1024;
// Nodes one walk visits at most: a sibling link that loops back would otherwise never end.
constexpr u32 kMaxNodes = 0x10000;

bool g_push_refusal_reported = false;
bool g_depth_reported = false;
bool g_nodes_reported = false;
u32 g_nodes_left = 0;

void Walk(cnkobj* obj, QV_CNK_DRAW_FUNC func, int depth) {
  if (depth > kMaxDepth) {
    if (!g_depth_reported) {
      std::printf("qvCnkTransformObject : tree deeper than %d levels, subtree skipped\n", kMaxDepth);
      g_depth_reported = true;
    }
    return;
  }
  int last = 0;
  for (cnkobj* node = obj; node != nullptr; node = node->sibling.get()) {
    if (g_nodes_left == 0) {
      if (!g_nodes_reported) {
        std::printf("qvCnkTransformObject : tree of more than %u nodes, the rest skipped\n",
                    kMaxNodes);
        g_nodes_reported = true;
      }
      return;
    }
    --g_nodes_left;
    const u32 f = node->evalflags;
    if (f & QV_EVAL_SAVE_MATRIX) qvGetMatrix(_qv_cnk_saved_matrix_);

    const bool no_transform =
        (f & (QV_EVAL_UNIT_POS | QV_EVAL_UNIT_ANG | QV_EVAL_UNIT_SCL)) ==
        (QV_EVAL_UNIT_POS | QV_EVAL_UNIT_ANG | QV_EVAL_UNIT_SCL);
    if (!no_transform) {
      // A full stack refuses the push: drawing the subtree would leave its pop to remove the
      // parent's matrix, so the subtree is skipped.
      if (!qvPushMatrixEx()) {
        if (!g_push_refusal_reported) {
          std::printf("qvCnkTransformObject : matrix stack full, subtree skipped\n");
          g_push_refusal_reported = true;
        }
        continue;
      }
      if (!(f & QV_EVAL_UNIT_POS)) qvTranslateEx(reinterpret_cast<QVS_POINT3*>(node->pos));
      if (!(f & QV_EVAL_UNIT_ANG)) {
        if (f & QV_EVAL_LOAD_MATRIX) {
          _qvSetRotate(_qv_cnk_saved_matrix_);
        } else if (f & QV_EVAL_QUATERNION) {
          f32 im[3];
          std::memcpy(im, node->ang, sizeof(im));
          qvQuaternionEx2(node->re_quat, im);
        } else {
          qvRotateEx(node->ang, (f & QV_EVAL_ZXY_ANG) ? 1 : 0);
        }
      }
      if (!(f & QV_EVAL_UNIT_SCL)) qvScaleEx(reinterpret_cast<QVS_POINT3*>(node->scl));
    }
    if (!(f & QV_EVAL_HIDE)) last = func(node->model.get());
    const bool visit_children = !(f & QV_EVAL_BREAK) && !((f & QV_EVAL_CLIP) && last != 0);
    if (visit_children && node->child) Walk(node->child.get(), func, depth + 1);
    if (!no_transform) qvPopMatrixEx();
  }
}

}  // namespace

void qvCnkTransformObject(cnkobj* obj, QV_CNK_DRAW_FUNC func) {
  g_push_refusal_reported = false;  // one message of each kind per walk
  g_depth_reported = false;
  g_nodes_reported = false;
  g_nodes_left = kMaxNodes;
  Walk(obj, func, 0);
}

void _qvSetRotate(const f32* m) { ld_ext(m); }
