// Renderer motions: GVMO containers relocated once and checked, channel evaluation of sampled and
// piecewise curves into postures, the blend of two postures, and motion shots.
#include "gravenor/gv_motion.h"

#include <cmath>
#include <vector>

#include "gravenor/gv_draw.h"
#include "gv_container.h"
#include "kaldo/kd_error.h"

namespace {

// Posture float of each channel: tx, ty, tz, qx, qy, qz, qw, sx, sy, sz (tw and sw are not driven).
constexpr u32 kChannelSlot[GV_MOTION_CHANNELS] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10};
// At 64 bytes a posture this holds 256 nodes, or 128 when a blend needs two sets.
constexpr u32 kScratchpadSize = 0x4000;

// A curve without region_range is a table of num_coef samples; with one it has num_coef polynomial
// coefficients for each region, so 3 regions of 4 need 12 floats. Zero counts are refused because
// Channel indexes the last sample or region by count - 1. The product is taken in 64 bits so it
// cannot wrap.
bool CurveValid(const GvExtent& e, const GvMotionCurve* c) {
  if (!e.Holds(c, 1) || c->num_coef == 0) return false;
  if (c->region_range.get() == nullptr) return e.Holds(c->coef.get(), c->num_coef);
  return c->num_region != 0 && e.Holds(c->region_range.get(), c->num_region) &&
         e.Holds(c->coef.get(), u64{c->num_coef} * c->num_region);
}

bool MotionValid(const GvContainer& c) {
  const GvExtent e{ee::Addr(c.inner), ee::Addr(c.inner) + c.inner->Extent()};
  const auto* m = static_cast<const GvMotion*>(c.record);
  if (m->num_node == 0) return true;
  // Flags are required in whole groups of 8 bytes: 10 nodes need 16.
  if (!e.Holds(m->node.get(), m->num_node) || !e.Holds(m->node_flag.get(), (u64{m->num_node} + 7) / 8 * 8))
    return false;
  for (u32 i = 0; i < m->num_node; ++i) {
    for (const GvMotionNodeElement& el : m->node.get()[i].node_element) {
      // A null curve is valid; Channel then returns the constant offset.
      if (el.curve.get() != nullptr && !CurveValid(e, el.curve.get())) return false;
    }
  }
  return true;
}

constexpr GvContainerKind kMotion = {"VMOT", "GVMO", "gravenor: motion data align error.",
                                     "gravenor: motion data error.", sizeof(GvMotion), MotionValid};

// The frame limited to 0 .. max_frame (and to the 16-bit frame numbers of the region tables).
f32 ClampFrame(f32 f, f32 max_frame) {
  // Written as a negated comparison so that NaN also becomes frame 0.
  if (!(f > 0.0f)) return 0.0f;
  if (f > max_frame) f = max_frame > 0.0f ? max_frame : 0.0f;
  return f > 65535.0f ? 65535.0f : f;
}

f32 Channel(const GvMotionNodeElement& el, f32 f) {
  const GvMotionCurve* c = el.curve.get();
  if (c == nullptr) return el.offset;
  const u32 fi = static_cast<u32>(f) & 0xFFFF;
  const f32* coef = c->coef.get();
  const u16* range = c->region_range.get();
  // Samples {0, 10, 20} at frame 1.25 give 10 + 0.25 * 10 = 12.5, plus the offset.
  if (range == nullptr) {
    // Linear between the integer-frame samples; the last sample holds beyond the table.
    if (fi + 1 < c->num_coef) return el.offset + coef[fi] + (f - static_cast<f32>(fi)) * (coef[fi + 1] - coef[fi]);
    return el.offset + coef[c->num_coef - 1];
  }
  // range holds the frame at which each region ends, itself excluded. With {10, 20, 30}, frame 10
  // falls in region 1 at t = 0, and frame 30 finds 3, which is cut to region 2 with t = 10.
  unsigned r = _binarySearch(range, 0, c->num_region, fi);
  // Frames past the last region's end continue its polynomial.
  if (r >= c->num_region) r = c->num_region - 1;
  const f32 t = r == 0 ? f : f - static_cast<f32>(range[r - 1]);
  const f32* k = coef + static_cast<size_t>(r) * c->num_coef;
  f32 v = 0.0f;
  // Horner's scheme from the highest power down; k[0] is the constant term. Coefficients {1, 2, 3}
  // at t = 2 run 3, 8, 17.
  for (u32 j = c->num_coef; j-- > 0;) v = v * t + k[j];
  return el.offset + v;
}

void EvaluateNode(GvPosture* dest, const GvMotionNode& node, f32 f) {
  auto* out = reinterpret_cast<f32*>(dest);
  for (u32 k = 0; k < GV_MOTION_CHANNELS; ++k) out[kChannelSlot[k]] = Channel(node.node_element[k], f);
}

// Memory for num postures: the scratchpad when `fits`, else a block of its own.
GvPosture* PostureArea(bool fits, std::vector<GvPosture>& own, size_t num) {
  // The scratchpad is one fixed area, so these postures last only until its next use; in the other
  // case they live as long as `own`.
  if (fits) return static_cast<GvPosture*>(ee::Scratchpad());
  own.resize(num);
  return own.data();
}

bool ShotMatches(const GvMotionShot* shot, const GvModel* model) {
  if (shot->num_node == model->num_tree) return true;
  KdErrorPrint("Motion shot mismatched.");
  return false;
}

}  // namespace

// Pointers outside the payload or tables too short for their counts: refused, the block back to
// offsets.
GvMotion* GvMotionCreate(void* chunk_data) {
  return static_cast<GvMotion*>(_gvCreateContainer(chunk_data, kMotion));
}

// Returns the first index whose value is above fi, or end when there is none. The values must
// ascend and start must be below end, since range[lo] is read in any case.
unsigned _binarySearch(const u16* range, unsigned start, unsigned end, unsigned fi) {
  unsigned lo = start, hi = end;
  while (hi - lo >= 2) {
    const unsigned mid = (lo + hi) / 2;
    if (fi < range[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return fi < range[lo] ? lo : hi;
}

// dest needs room for the motion's num_node postures, which may differ from a model's node count.
int GvGetPosture(GvPosture* dest, const GvMotion* motion, f32 frame) {
  const f32 f = ClampFrame(frame, motion->max_frame);
  for (u32 i = 0; i < motion->num_node; ++i) EvaluateNode(&dest[i], motion->node.get()[i], f);
  return 1;
}

// Writes a single posture to dest; node must be below the motion's num_node.
int GvGetLocalPosture(GvPosture* dest, const GvMotion* motion, f32 frame, unsigned node) {
  EvaluateNode(dest, motion->node.get()[node], ClampFrame(frame, motion->max_frame));
  return 1;
}

int GvGetMotionLink(GvPosture* dst, const GvPosture* a, const GvPosture* b, unsigned node_num, f32 rate) {
  // Catches NaN as well as negative rates, giving pure a.
  if (!(rate > 0.0f)) rate = 0.0f;
  if (rate > 1.0f) rate = 1.0f;
  const f32 keep = 1.0f - rate;
  for (unsigned i = 0; i < node_num; ++i) {
    // Both inputs are copied before d is written, so dst may be a or b;
    // GvMakeMotionShotByMotionLink blends onto its second set this way.
    const GvPosture pa = a[i], pb = b[i];
    GvPosture& d = dst[i];
    d.tx = pa.tx * keep + pb.tx * rate;
    d.ty = pa.ty * keep + pb.ty * rate;
    d.tz = pa.tz * keep + pb.tz * rate;
    d.sx = pa.sx * keep + pb.sx * rate;
    d.sy = pa.sy * keep + pb.sy * rate;
    d.sz = pa.sz * keep + pb.sz * rate;
    // Opposite hemispheres: blend towards -qb, the same rotation the shorter way round.
    const f32 dot = pa.qx * pb.qx + pa.qy * pb.qy + pa.qz * pb.qz + pa.qw * pb.qw;
    const f32 s = dot > 0.0f ? rate : -rate;
    // The blended quaternion is not unit length in general; ApplyPosture normalizes it when the
    // matrix is built.
    d.qx = pa.qx * keep + pb.qx * s;
    d.qy = pa.qy * keep + pb.qy * s;
    d.qz = pa.qz * keep + pb.qz * s;
    d.qw = pa.qw * keep + pb.qw * s;
  }
  return 1;
}

// Nodes the motion covers take its flags, the rest the model's own. The tail is zeroed up to a
// multiple of 8, so for 10 nodes dst must hold 16 bytes.
void _gvMotionNodeFlags(u8* dst, const GvModel* model, const GvMotion* motion) {
  const u32 n = model->num_tree;
  const u32 m = motion->num_node < n ? motion->num_node : n;
  const GvTree* tree = model->tree_top.get();
  for (u32 i = 0; i < m; ++i) dst[i] = motion->node_flag.get()[i];
  for (u32 i = m; i < n; ++i) dst[i] = static_cast<u8>(GvTreeNodeFlags(tree[i].system_flag));
  for (u32 i = n; i < (n + 7) / 8 * 8; ++i) dst[i] = 0;
}

void _gvMotionPostures(GvPosture* dst, const GvModel* model, const GvMotion* motion, f32 frame) {
  const u32 n = model->num_tree;
  // The same split as in _gvMotionNodeFlags; the two must agree, or a node would pair one source's
  // flags with the other's posture.
  const u32 m = motion->num_node < n ? motion->num_node : n;
  const f32 f = ClampFrame(frame, motion->max_frame);
  for (u32 i = 0; i < m; ++i) EvaluateNode(&dst[i], motion->node.get()[i], f);
  for (u32 i = m; i < n; ++i) dst[i] = model->posture_top.get()[i];
}

unsigned GvGetMotionShotSize(const GvModel* model) {
  // One 64-byte matrix a node, 32 bytes for the header and its alignment, and the flags rounded up
  // to 16: 10 nodes take 640 + 32 + 16 = 688.
  return model->num_tree * 64 + 32 + (model->num_tree + 15) / 16 * 16;
}

void GvInitMotionShot(GvMotionShot* shot, const GvModel* model) {
  // Lands on a 16-byte boundary 16 to 31 bytes past the start, inside the 32 that
  // GvGetMotionShotSize allows.
  const u32 matrix = (ee::Addr(shot) + 31) & ~15u;
  shot->num_node = model->num_tree;
  shot->matrix = ee::Ptr<GvMatrix>(matrix);
  shot->flag = ee::Ptr<u8>(matrix + model->num_tree * 64);
}

// Needs a shot set up by GvInitMotionShot for the same node count; on a mismatch it returns 0 and
// writes nothing.
int GvMakeMotionShotByModel(GvMotionShot* shot, const GvModel* model) {
  if (!ShotMatches(shot, model)) return 0;
  u8* flags = shot->flag.get();
  const GvTree* tree = model->tree_top.get();
  for (u32 i = 0; i < model->num_tree; ++i) flags[i] = static_cast<u8>(GvTreeNodeFlags(tree[i].system_flag));
  // Starting from the unit matrix keeps the shot in the model's own space.
  GvTRS2Matrix(shot->matrix.get(), model->posture_top.get(), tree, model->num_tree, flags, &_gvUnitMatrix);
  return 1;
}

int GvMakeMotionShotByMotion(GvMotionShot* shot, const GvModel* model, const GvMotion* motion, f32 frame) {
  if (!ShotMatches(shot, model)) return 0;
  const u32 n = model->num_tree;
  _gvMotionNodeFlags(shot->flag.get(), model, motion);
  std::vector<GvPosture> own;
  GvPosture* postures = PostureArea(n <= kScratchpadSize / 64, own, n);
  _gvMotionPostures(postures, model, motion, frame);
  GvTRS2Matrix(shot->matrix.get(), postures, model->tree_top.get(), n, shot->flag.get(), &_gvUnitMatrix);
  return 1;
}

int GvMakeMotionShotByMotionLink(GvMotionShot* shot, const GvModel* model, const GvMotion* m1, f32 frame1,
                                 const GvMotion* m2, f32 frame2, f32 rate) {
  if (!ShotMatches(shot, model)) return 0;
  const u32 n = model->num_tree;
  const u32 padded = (n + 7) / 8 * 8;
  // Sized to the padded count because _gvMotionNodeFlags also writes the zero tail.
  std::vector<u8> f1(padded), f2(padded);
  _gvMotionNodeFlags(f1.data(), model, m1);
  _gvMotionNodeFlags(f2.data(), model, m2);
  GvBlendNodeFlag(shot->flag.get(), f1.data(), f2.data(), n);
  std::vector<GvPosture> own;
  // Both posture sets share one area, the second right behind the first, so the scratchpad serves
  // at most 128 nodes here.
  GvPosture* first = PostureArea(n <= kScratchpadSize / 128, own, 2 * static_cast<size_t>(n));
  GvPosture* second = first + n;
  _gvMotionPostures(first, model, m1, frame1);
  _gvMotionPostures(second, model, m2, frame2);
  GvGetMotionLink(second, first, second, n, rate);
  GvTRS2Matrix(shot->matrix.get(), second, model->tree_top.get(), n, shot->flag.get(), &_gvUnitMatrix);
  return 1;
}

// Null for a node number the shot does not hold.
GvMatrix* GvGetMotionShotMatrix(const GvMotionShot* shot, unsigned num) {
  if (num >= shot->num_node) return nullptr;
  return &shot->matrix.get()[num];
}
