// Renderer motions: the GVMO records carried in a VMOT container (relocated in place once through
// POF0 and checked), their evaluation into postures, blends of two, and motion shots (node
// matrices of one pose baked into a caller-owned block).
#pragma once
#include "ee/memory.h"
#include "gravenor/gv_model.h"
#include "gravenor/gv_types.h"

// A channel's curve: sampled once per frame (region_range null: coef holds num_coef samples) or
// num_region polynomial pieces of num_coef coefficients each, region_range the end frames.
struct GvMotionCurve {
  u32 num_coef;
  u32 num_region;
  ee::Ptr32<u16> region_range;
  ee::Ptr32<f32> coef;
};
static_assert(sizeof(GvMotionCurve) == 16);

struct GvMotionNodeElement {
  ee::Ptr32<GvMotionCurve> curve;  // null: constant
  f32 offset;
};
static_assert(sizeof(GvMotionNodeElement) == 8);

// Channels in order: tx, ty, tz, qx, qy, qz, qw, sx, sy, sz.
inline constexpr u32 GV_MOTION_CHANNELS = 10;
struct GvMotionNode {
  GvMotionNodeElement node_element[GV_MOTION_CHANNELS];
};
static_assert(sizeof(GvMotionNode) == 80);

struct GvMotion {
  u32 flag;
  u32 num_node;
  f32 max_frame;
  ee::Ptr32<GvMotionNode> node;
  ee::Ptr32<u8> node_flag;  // num_node bytes, padded to a multiple of 8
  ee::Ptr32<f32> accuracy;
  u32 user_flag;
  u32 user_param;
};
static_assert(sizeof(GvMotion) == 32);

// Header of a caller-owned block of GvGetMotionShotSize bytes.
struct GvMotionShot {
  u32 num_node;
  ee::Ptr32<GvMatrix> matrix;
  ee::Ptr32<u8> flag;
  u32 _dummy_;
};
static_assert(sizeof(GvMotionShot) == 16);

GvMotion* GvMotionCreate(void* chunk_data);
int GvGetPosture(GvPosture* dest, const GvMotion* motion, f32 frame);
int GvGetLocalPosture(GvPosture* dest, const GvMotion* motion, f32 frame, unsigned node);
int GvGetMotionLink(GvPosture* dst, const GvPosture* a, const GvPosture* b, unsigned node_num, f32 rate);
// Region of frame fi among range[start..end): the first whose end lies beyond fi.
unsigned _binarySearch(const u16* range, unsigned start, unsigned end, unsigned fi);

unsigned GvGetMotionShotSize(const GvModel* model);
void GvInitMotionShot(GvMotionShot* shot, const GvModel* model);
int GvMakeMotionShotByModel(GvMotionShot* shot, const GvModel* model);
int GvMakeMotionShotByMotion(GvMotionShot* shot, const GvModel* model, const GvMotion* motion, f32 frame);
int GvMakeMotionShotByMotionLink(GvMotionShot* shot, const GvModel* model, const GvMotion* m1, f32 frame1,
                                 const GvMotion* m2, f32 frame2, f32 rate);
GvMatrix* GvGetMotionShotMatrix(const GvMotionShot* shot, unsigned num);

// Node flags and postures of a motion for a model of num_tree nodes: the motion's first
// min(num_node, num_tree) nodes, the model's static flags and rest postures for the rest.
void _gvMotionNodeFlags(u8* dst, const GvModel* model, const GvMotion* motion);
void _gvMotionPostures(GvPosture* dst, const GvModel* model, const GvMotion* motion, f32 frame);
