// Renderer model drawing: node matrices from postures, skeleton matrices, the EE-side view-volume
// test, the model tree loop that writes a body's DMA chain into the store buffers, the five model
// draw entry points and the matrix functions they use.
#pragma once
#include "gravenor/gv_model.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_types.h"

struct GvMotion;
struct GvMotionShot;

// Node flags: channels a node does not apply.
enum : u8 {
  GV_NODE_NO_TRANSLATION = 0x40,
  GV_NODE_NO_ROTATION = 0x20,
  GV_NODE_NO_SCALE = 0x10,
};

// Results of the view-volume test.
enum : unsigned {
  GV_VIEW_INSIDE = 0,
  GV_VIEW_OUTSIDE = 1,
  GV_VIEW_CLIP = 2,
};

// Runs for nodes whose system_flag asks for it (0xC0000), with the node's finished matrix; it may
// change the matrix, and the node's children start from the changed one.
using GvMotionCallback = int (*)(unsigned index, GvMatrix* matrix, unsigned user_flag, unsigned user_param);

extern const GvMatrix _gvUnitMatrix;

// Matrices: a point p maps to p.x V0 + p.y V1 + p.z V2 + V3 (rows m[0..3]); A . B applies B first.
// Results may alias the operands.
void GvCopyMatrix(GvMatrix* dst, const GvMatrix* src);
void GvMulMatrix(GvMatrix* md, const GvMatrix* ma, const GvMatrix* mb);  // md = ma . mb
void GvTranslateTargetMatrix(GvMatrix* m, const KdPoint* t);             // m = m . translate(t)
void GvScaleTargetMatrix(GvMatrix* m, const KdPoint* s);                 // m = m . scale(s)
void GvNormalizeQuaternion(KdPoint* dst, const KdPoint* src);
void GvQuaternionToMatrix(GvMatrix* dst, const KdPoint* q);
// A matrix whose determinant lies strictly between -1e-7 and 1e-7 gives sixteen 3.4e38.
void GvInvertMatrix(GvMatrix* md, const GvMatrix* ms);
f32 GvAbs(f32 f);
f32 GvMax(f32 a, f32 b);

void GvInitMotionCallback();
void GvSetMotionCallback(GvMotionCallback fn);

// Node matrices of a tree: mat[i] = mat[parent] . T . R . S with the channels the node's flags
// keep, then the motion callback. mat[0] starts as cur_mat.
void GvTRS2Matrix(GvMatrix* mat, const GvPosture* trs, const GvTree* tree, unsigned num_tree, const u8* node_flag,
                  const GvMatrix* cur_mat);
void GvGetMatrixByPosture(GvMatrix* dst, const GvPosture* trs, u8 flag);
// Inverse slots (bit 29) and bone stores (bit 31); `matrix` holds num_tree + num_matrix_work.
void GvMakeSkeletonMatrix(GvMatrix* matrix_sub, const GvModel* model, const GvMatrix* matrix);
// 0 inside, 1 outside, 2 needs clipping. `work` holds `count` transformed points.
unsigned GvCheckViewVolume(KdPoint* work, const GvMatrix* matrix, const KdPoint* points, unsigned count,
                           const GvSystemViewParam* view);

// Drawing.
void GvmSendGlobalParameter(GvBufferMode mode);
void GvmDrawModel(GvModel* model, GvBufferMode mode);
void GvmDrawModelMultitude(GvModel* model, const GvMatrix* place_matrix, unsigned num_model, GvBufferMode mode);
void GvmDrawMotion(GvModel* model, const GvMotion* motion, f32 frame, GvBufferMode mode);
void GvmDrawMotionLink(GvModel* model, const GvMotion* m1, f32 frame1, const GvMotion* m2, f32 frame2, f32 rate,
                       GvBufferMode mode);
int GvmDrawMotionShot(GvModel* model, const GvMotionShot* shot, GvBufferMode mode);
void GvmDrawModelTreeLoop(GvModel* model, GvMatrix* matrix, GvMatrix* matrix_sub, GvBufferMode mode);
void _gvmDrawModelBody(const GvBody* body, const GvMatrix* matrix, unsigned num_matrix, const void* program,
                       GvBufferMode target);

// ZBP | ZPSM << 24 of the draw buffer, refreshed by every tree loop.
extern u64 _zbuf_zbp;
