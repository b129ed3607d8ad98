// The renderer's matrix functions, node matrices from postures with the motion callback, skeleton
// matrices and the EE-side view-volume test of a body's wrap points.
#include <cmath>

#include "gravenor/gv_collision.h"
#include "gravenor/gv_draw.h"

// Turns node postures into matrices, derives skeleton matrices from those, and tests a body's
// points against the view volume. Matrices hold the three axes in rows 0 to 2 and the translation
// in row 3, so a point is multiplied as a row vector. Node matrices have to be finished before the
// skeleton step, which reads them by tree position. The motion callback is one global pointer,
// used by every display-tree pass while it is set.
const GvMatrix _gvUnitMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

namespace {

GvMotionCallback _gvMotionCallbackFunc = nullptr;

constexpr f32 kSingular = 3.4e38f;
// An absolute limit, so small scales count as singular: a uniform scale of 0.004 has determinant
// 6.4e-8 and falls below it, while 0.01 gives 1e-6 and is inverted.
constexpr f32 kDeterminantEpsilon = 1e-7f;

}  // namespace

void GvCopyMatrix(GvMatrix* dst, const GvMatrix* src) { *dst = *src; }

// Row i of the result is row i of mb taken through ma, so a point meets mb first and ma second.
// The product is built in a local, which lets md be the same matrix as ma or mb; ApplyPosture
// depends on that.
void GvMulMatrix(GvMatrix* md, const GvMatrix* ma, const GvMatrix* mb) {
  GvMatrix r;
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) {
      r.m[i][c] = mb->m[i][0] * ma->m[0][c] + mb->m[i][1] * ma->m[1][c] + mb->m[i][2] * ma->m[2][c] +
                  mb->m[i][3] * ma->m[3][c];
    }
  }
  *md = r;
}

// Moves along the matrix's own axes, not the outer ones: if row 0 is (2, 0, 0, 0), a t of (1, 0,
// 0) adds 2 to the x of row 3.
void GvTranslateTargetMatrix(GvMatrix* m, const KdPoint* t) {
  for (int c = 0; c < 4; ++c) m->m[3][c] += t->x * m->m[0][c] + t->y * m->m[1][c] + t->z * m->m[2][c];
}

// Scales the axis rows and leaves row 3 alone, so the origin stays where it was.
void GvScaleTargetMatrix(GvMatrix* m, const KdPoint* s) {
  const f32 k[3] = {s->x, s->y, s->z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m->m[r][c] *= k[r];
}

void GvNormalizeQuaternion(KdPoint* dst, const KdPoint* src) {
  const f32 len = std::sqrt(src->x * src->x + src->y * src->y + src->z * src->z + src->w * src->w);
  // A zero quaternion (no rotation data) reads as the identity rather than four NaNs.
  if (len == 0.0f) {
    *dst = KdPoint{0, 0, 0, 1};
    return;
  }
  *dst = KdPoint{src->x / len, src->y / len, src->z / len, src->w / len};
}

// Gives a pure rotation only for a unit quaternion, hence the normalizing call before it in
// ApplyPosture. For z = w = 0.7071, a quarter turn about z, row 0 comes out as (0, 1, 0, 0): the x
// axis lands on y.
void GvQuaternionToMatrix(GvMatrix* dst, const KdPoint* q) {
  const f32 x = q->x, y = q->y, z = q->z, w = q->w;
  *dst = GvMatrix{{{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0},
                   {2 * x * y - 2 * z * w, 1 - 2 * z * z - 2 * x * x, 2 * y * z + 2 * x * w, 0},
                   {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0},
                   {0, 0, 0, 1}}};
}

// Builds the adjugate in inv, then divides by the determinant. The source is not read after the
// first write to md, so a matrix can be inverted in place.
void GvInvertMatrix(GvMatrix* md, const GvMatrix* ms) {
  const f32* a = &ms->m[0][0];
  f32 inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first row of the source, reusing the cofactors already in inv[0], inv[4],
  // inv[8] and inv[12].
  const f32 det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  f32* d = &md->m[0][0];
  if (det > -kDeterminantEpsilon && det < kDeterminantEpsilon) {
    // No status is returned: a singular source shows only as a matrix full of this huge but finite
    // value.
    for (int i = 0; i < 16; ++i) d[i] = kSingular;
    return;
  }
  for (int i = 0; i < 16; ++i) d[i] = inv[i] / det;
}

f32 GvAbs(f32 f) { return std::fabs(f); }
// With a NaN on either side the comparison is false and a is returned.
f32 GvMax(f32 a, f32 b) { return a < b ? b : a; }

void GvInitMotionCallback() { _gvMotionCallbackFunc = nullptr; }
void GvSetMotionCallback(GvMotionCallback fn) { _gvMotionCallbackFunc = fn; }

namespace {

// m = m . T . R . S with the channels the flags keep.
void ApplyPosture(GvMatrix* m, const GvPosture& p, u8 flag) {
  // Each step works in the axes left by the one before, so a point is scaled first, then rotated,
  // then translated. Reordering the blocks would, for example, make the scale stretch the
  // translation.
  if (!(flag & GV_NODE_NO_TRANSLATION)) {
    const KdPoint t{p.tx, p.ty, p.tz, 1};
    GvTranslateTargetMatrix(m, &t);
  }
  if (!(flag & GV_NODE_NO_ROTATION)) {
    const KdPoint q0{p.qx, p.qy, p.qz, p.qw};
    KdPoint q;
    GvNormalizeQuaternion(&q, &q0);
    GvMatrix r;
    GvQuaternionToMatrix(&r, &q);
    GvMulMatrix(m, m, &r);
  }
  if (!(flag & GV_NODE_NO_SCALE)) {
    const KdPoint s{p.sx, p.sy, p.sz, 1};
    GvScaleTargetMatrix(m, &s);
  }
}

// Node matrices over display or collision trees (the same fields at the same places).
template <class Tree>
void NodeMatrices(GvMatrix* mat, const GvPosture* trs, const Tree* tree, unsigned num_tree, const u8* node_flag,
                  const GvMatrix* cur_mat, bool callback) {
  // Leaves before the first write, so an empty tree needs no room in mat.
  if (num_tree == 0) return;
  mat[0] = *cur_mat;
  for (unsigned i = 0; i < num_tree; ++i) {
    const Tree& t = tree[i];
    // Parents come before their children and the root starts from the current matrix; any other
    // parent index would read a matrix not made yet, so such a node starts from it too.
    mat[i] = i != 0 && t.parent_index < i ? mat[t.parent_index] : *cur_mat;
    ApplyPosture(&mat[i], trs[i], node_flag[i]);
    // Runs once the node's posture is applied and before later nodes read this matrix as their
    // parent, so a change the callback makes to it carries on to the children.
    if (callback && (t.system_flag & (GV_TREE_CALLBACK | GV_TREE_CALLBACK_DATA)) && _gvMotionCallbackFunc != nullptr)
      _gvMotionCallbackFunc(t.index, &mat[i], t.user_flag, t.user_param);
  }
}

// Input matrices are indexed by tree position, output by the index stored in the node. matrix_sub
// must have room for num_tree + num_work entries, the limit the index checks use.
template <class Tree>
void Skeleton(GvMatrix* matrix_sub, const Tree* tree, u32 num_tree, u32 num_work, const GvMatrix* matrix) {
  const u32 n = num_tree + num_work;
  for (u32 i = 0; i < num_tree; ++i) {
    const Tree& t = tree[i];
    if ((t.system_flag & GV_TREE_STORE_INVERSE) && t.index < n) GvInvertMatrix(&matrix_sub[t.index], &matrix[i]);
    if (!(t.system_flag & GV_TREE_BONE_STORE)) continue;
    const GvBoneStore* b = t.bone_store.get();
    for (u32 k = 0; k < t.num_bone_store && b != nullptr; ++k) {
      // Entries naming a matrix outside the draw's arrays are skipped.
      if (b[k].bone_index >= n || b[k].bone_parent_index >= n || b[k].initial_matrix.get() == nullptr) continue;
      GvMatrix m;
      GvMulMatrix(&m, &matrix[i], b[k].initial_matrix.get());
      // A point passes through the parent's entry first, then the initial matrix, then the node's
      // matrix. The parent's entry is read as it stands now, so whatever fills it must come
      // earlier in the walk.
      GvMulMatrix(&matrix_sub[b[k].bone_index], &m, &matrix_sub[b[k].bone_parent_index]);
    }
  }
}

}  // namespace

void GvTRS2Matrix(GvMatrix* mat, const GvPosture* trs, const GvTree* tree, unsigned num_tree, const u8* node_flag,
                  const GvMatrix* cur_mat) {
  NodeMatrices(mat, trs, tree, num_tree, node_flag, cur_mat, true);
}

// Collision trees take the same path but never fire the motion callback.
void GvcTRS2Matrix(GvMatrix* mat, const GvPosture* trs, const GvCollisionModel* model, const u8* node_flag,
                   const GvMatrix* cur_mat) {
  NodeMatrices(mat, trs, model->tree_top.get(), model->num_tree, node_flag, cur_mat, false);
}

void GvGetMatrixByPosture(GvMatrix* dst, const GvPosture* trs, u8 flag) {
  *dst = _gvUnitMatrix;
  ApplyPosture(dst, *trs, flag);
}

// Expects the matrices GvTRS2Matrix made for the same model, one per tree node in tree order.
void GvMakeSkeletonMatrix(GvMatrix* matrix_sub, const GvModel* model, const GvMatrix* matrix) {
  Skeleton(matrix_sub, model->tree_top.get(), model->num_tree, model->num_matrix_work, matrix);
}

void GvcMakeSkeletonMatrix(GvMatrix* matrix_sub, const GvCollisionModel* model, const GvMatrix* matrix) {
  Skeleton(matrix_sub, model->tree_top.get(), model->num_tree, model->num_matrix_work, matrix);
}

// Works in two stages: view-space plane tests first, then screen limits on the projected points. A
// body is dropped only when all its points lie beyond one and the same limit, so one that
// straddles a corner outside may still be kept. work needs count entries and is left holding
// view-space positions with -1/z in w.
unsigned GvCheckViewVolume(KdPoint* work, const GvMatrix* matrix, const KdPoint* points, unsigned count,
                           const GvSystemViewParam* view) {
  if (count == 0) return GV_VIEW_OUTSIDE;
  const f32 side[4] = {view->viewvolume_xp, view->viewvolume_xm, view->viewvolume_yp, view->viewvolume_ym};
  unsigned far = 0, near = 0, out[4] = {0, 0, 0, 0};
  for (unsigned k = 0; k < count; ++k) {
    const KdPoint& p = points[k];
    const f32* m0 = matrix->m[0];
    const f32* m1 = matrix->m[1];
    const f32* m2 = matrix->m[2];
    const f32* m3 = matrix->m[3];
    const f32 x = p.x * m0[0] + p.y * m1[0] + p.z * m2[0] + m3[0];
    const f32 y = p.x * m0[1] + p.y * m1[1] + p.z * m2[1] + m3[1];
    const f32 z = p.x * m0[2] + p.y * m1[2] + p.z * m2[2] + m3[2];
    work[k] = KdPoint{x, y, z, -1.0f / z};
    // Visible points have negative z, so farther means smaller: at or below far_z is too far,
    // above near_z is too near.
    if (z <= view->far_z) ++far;
    if (z > view->near_z) ++near;
    // Pairs x with the two x sides and y with the two y sides. For a side factor of 1, a point
    // with x = -5 and z = -4 gives -5 + 4 = -1 and counts as out.
    const f32 c[4] = {x, x, y, y};
    for (int s = 0; s < 4; ++s)
      if (side[s] * c[s] - z < 0) ++out[s];
  }
  if (far == count || near == count) return GV_VIEW_OUTSIDE;
  for (unsigned s : out)
    if (s == count) return GV_VIEW_OUTSIDE;
  // Must come before the projection below: a point at or behind the eye has no meaningful -1/z.
  if (near != 0) return GV_VIEW_CLIP;
  unsigned right = 0, left = 0, below = 0, above = 0;
  bool guard = false;
  for (unsigned k = 0; k < count; ++k) {
    // With x = 2, z = -4 and dPasp_x = 100 this is 2 * 0.25 * 100 = 50.
    const f32 sx = work[k].x * work[k].w * view->dPasp_x;
    const f32 sy = work[k].y * work[k].w * view->dPasp_y;
    right += sx > view->clip_x_size;
    left += sx < -view->clip_x_size;
    below += sy > view->clip_y_size;
    above += sy < -view->clip_y_size;
    // One point past the guard band is enough to ask for clipping, unlike the counts above, which
    // need every point.
    guard = guard || std::fabs(sx) > view->guardband_size || std::fabs(sy) > view->guardband_size;
  }
  if (right == count || left == count || below == count || above == count) return GV_VIEW_OUTSIDE;
  return guard ? GV_VIEW_CLIP : GV_VIEW_INSIDE;
}
