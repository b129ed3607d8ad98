// Chunk models through the graphics library: the entry drawer fills one draw state and calls a
// member of the object or motion table (group by draw type, single or multi-light, shape and link
// forms); the per-node callback applies a 3D object's node overrides while a motion draws.
#include <cstring>

#include "quova/qvChunk.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvMatrix.h"
#include "quova/qv_motion.h"
#include "quova/qv_shape.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"
#include "veldra/vd_model_draw.h"
#include "veldra/vd_parcel.h"
#include "veldra/vd_texture.h"

namespace {

// Draw state of the current entry, valid for one draw.
struct DrawState {
  cnkobj* model;
  // Kept beside the raw model because the shape forms need its extent for the vertex bounds.
  const VdModel* vd_model;
  const VdMotion* vd_motion;
  const VdMotion* vd_motion2;
  // Raw library pointers taken out of the containers above; they are null where a container is
  // absent or lacks that part.
  QVS_MOTION* motion;
  QVS_MOTION* shape;
  QVS_CSHAPELIST* shape_list;
  QVS_MOTION* motion2;
  QVS_MOTION* shape2;
  f32 frame, frame2, frame_shape, frame2_shape, rate;
  QVS_MOTION_LINK link;
  QVS_MOTION_LINK link_shape;
};
// The table functions take no arguments and read everything from here, so FillState has to run
// before one is called.
DrawState g_state;

// Motion-callback state.
VdObject3DNodeCalculateData* g_node_calculate = nullptr;
// Index of the node record the next callback reads; _VdDrawMotionCallBackSet puts it back to 0 for
// each entry.
int g_call_back_node_count = 0;
// The matrix that was current when the callback was set, which is the entry's view matrix. The SET
// and ERASE types build on it instead of on the node's animated matrix.
alignas(16) f32 g_node_calculate_draw_matrix[16];

// The values index kGroups and are multiplied into the positions of both function tables, so the
// order has to be the same in all three.
enum Group { kSimple, kEasy, kWire, kToon };

// One row per group: the object functions (single, multi-light) and the draw-model callbacks; the
// Toon group draws every form a second time with its edge function.
struct GroupRow {
  // Wire and Toon have the same function in the single and multi-light members; a null edge member
  // means there is no second pass.
  void (*object)(cnkobj*);
  void (*object_multi)(cnkobj*);
  QV_CNK_DRAW_FUNC model;
  QV_CNK_DRAW_FUNC model_multi;
  void (*edge_object)(cnkobj*);
  QV_CNK_DRAW_FUNC edge_model;
};

const GroupRow kGroups[4] = {
    {qvCnkSimpleDrawObject, qvCnkSimpleMultiDrawObject, qvCnkSimpleDrawModel, qvCnkSimpleMultiDrawModel, nullptr,
     nullptr},
    {qvCnkEasyDrawObject, qvCnkEasyMultiDrawObject, qvCnkEasyDrawModel, qvCnkEasyMultiDrawModel, nullptr, nullptr},
    {qvCnkWireDrawObject, qvCnkWireDrawObject, qvCnkWireDrawModel, qvCnkWireDrawModel, nullptr, nullptr},
    {qvCnkToonDrawObject, qvCnkToonDrawObject, qvCnkToonDrawModel, qvCnkToonDrawModel, qvCnkToonEdgeDrawObject,
     qvCnkToonEdgeDrawModel},
};

// These bits are also the low three bits of an index into the motion table; changing a value means
// reordering that table.
enum : unsigned { kMulti = 1, kShape = 2, kLink = 4 };

// Bounds for the graphics library's motion, shape and vertex walks: each start reads no more than
// its container holds.
void BoundStarts(unsigned bits) {
  const DrawState& s = g_state;
  if ((bits & kShape) && s.vd_model) {
    qvSetShapeVertexExtent(s.vd_model->_vd_model_extent.base, s.vd_model->_vd_model_extent.size);
  }
  if (bits & kLink) {
    // When linking, bound slot 0 belongs to the second motion and slot 1 to the first, the same
    // order in which FillState fills the link structures.
    if (s.vd_motion2) s.vd_motion2->_boundMotion(0);
    if (s.vd_motion) s.vd_motion->_boundMotion(1);
    if (bits & kShape) {
      if (s.vd_motion2) s.vd_motion2->_boundShape(0);
      if (s.vd_motion) s.vd_motion->_boundShape(1);
    }
  } else {
    if (s.vd_motion) s.vd_motion->_boundMotion(0);
    if ((bits & kShape) && s.vd_motion) s.vd_motion->_boundShape(0);
  }
}

void DrawMotionForm(QV_CNK_DRAW_FUNC cb, unsigned bits) {
  DrawState& s = g_state;
  // Set again on every call, so the edge pass of the Toon group starts its walk with fresh bounds
  // too.
  BoundStarts(bits);
  // The multi-light bit is masked out because it has already done its work in choosing the
  // callback. The default case is shape and link together, value 6.
  switch (bits & (kShape | kLink)) {
    case 0:
      qvDrawMotion(s.model, s.motion, s.frame, cb);
      break;
    case kShape:
      qvCnkDrawShapeMotion(s.model, s.motion, s.shape, s.frame, s.frame_shape, cb);
      break;
    case kLink:
      qvDrawMotionLink(s.model, &s.link, s.rate, cb);
      break;
    default:
      qvCnkDrawShapeLink(s.model, &s.link, &s.link_shape, s.rate, cb);
      break;
  }
}

// Group and bits are template parameters so that each combination becomes a plain function without
// arguments, as the tables require.
template <Group G, unsigned Bits>
void DrawMotionRow() {
  const GroupRow& row = kGroups[G];
  DrawMotionForm((Bits & kMulti) ? row.model_multi : row.model, Bits);
  if (row.edge_model) DrawMotionForm(row.edge_model, Bits);
}

template <Group G, unsigned Multi>
void DrawObjectRow() {
  const GroupRow& row = kGroups[G];
  (Multi ? row.object_multi : row.object)(g_state.model);
  if (row.edge_object) row.edge_object(g_state.model);
}

Group GroupOf(VdObject3DDrawType type) {
  switch (type) {
    case VD3D_OBJECT3D_DRAW_TYPE_EASY:
    case VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY:
    case VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY_MULTI:
      return kEasy;
    case VD3D_OBJECT3D_DRAW_TYPE_WIRE:
      return kWire;
    case VD3D_OBJECT3D_DRAW_TYPE_TOON:
      return kToon;
    // Every type not listed above is drawn as Simple, including the forced Simple ones.
    default:
      return kSimple;
  }
}

unsigned MultiOf(const _vdEnvEntryModel_Quova* m) {
  switch (m->_vd_draw_type) {
    case VD3D_OBJECT3D_DRAW_TYPE_FORCE_SIMPLE_MULTI:
    case VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY_MULTI:
      return 1;
    case VD3D_OBJECT3D_DRAW_TYPE_FORCE_SIMPLE:
    case VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY:
      return 0;
    default:
      // Types that force nothing follow the lights of the entry. For Wire and Toon the answer
      // makes no difference, as both table slots hold the same function.
      return _VdLightCheckMulti(m->_vd_light) ? 1 : 0;
  }
}

void FillState(const _vdEnvEntryModel_Quova* m) {
  DrawState& s = g_state;
  // Cleared first, so an entry without a motion does not inherit the pointers of the entry drawn
  // before it.
  s = {};
  s.vd_model = m->_vd_model;
  s.model = m->_vd_model ? m->_vd_model->_vd_model : nullptr;
  s.vd_motion = m->_vd_motion;
  s.vd_motion2 = m->_vd_motion2;
  if (m->_vd_motion) {
    s.motion = m->_vd_motion->_vd_motion;
    s.shape = m->_vd_motion->_vd_shape;
    s.shape_list = m->_vd_motion->_vd_slist;
  }
  if (m->_vd_motion2) {
    s.motion2 = m->_vd_motion2->_vd_motion;
    s.shape2 = m->_vd_motion2->_vd_shape;
  }
  s.frame = m->_vd_frame;
  s.frame2 = m->_vd_frame2;
  s.frame_shape = m->_vd_frame_shape;
  s.frame2_shape = m->_vd_frame2_shape;
  s.rate = m->_vd_rate;
  // The second motion is element 0 and the first is element 1, each with its own frame. Without a
  // second motion element 0 is null, but then the selection does not set kLink and the structure
  // is not used.
  s.link = {{s.motion2, s.motion}, {s.frame2, s.frame}};
  s.link_shape = {{s.shape2, s.shape}, {s.frame2_shape, s.frame_shape}};
  g_node_calculate = m->_vd_node_calculate;
}

}  // namespace

// Makes the two object forms and eight motion forms of one group. Wire and Toon are written out
// below with five each, since they have no separate multi-light form.
#define VD_QV_DRAW_GROUP(G, g)                                                        \
  void _VdDraw##G() { DrawObjectRow<g, 0>(); }                                        \
  void _VdDraw##G##Multi() { DrawObjectRow<g, 1>(); }                                 \
  void _VdDraw##G##Motion() { DrawMotionRow<g, 0>(); }                                \
  void _VdDraw##G##MotionMulti() { DrawMotionRow<g, kMulti>(); }                      \
  void _VdDraw##G##MotionShape() { DrawMotionRow<g, kShape>(); }                      \
  void _VdDraw##G##MotionShapeMulti() { DrawMotionRow<g, kShape | kMulti>(); }        \
  void _VdDraw##G##MotionLink() { DrawMotionRow<g, kLink>(); }                        \
  void _VdDraw##G##MotionLinkMulti() { DrawMotionRow<g, kLink | kMulti>(); }          \
  void _VdDraw##G##MotionShapeLink() { DrawMotionRow<g, kShape | kLink>(); }          \
  void _VdDraw##G##MotionShapeLinkMulti() { DrawMotionRow<g, kShape | kLink | kMulti>(); }
VD_QV_DRAW_GROUP(Simple, kSimple)
VD_QV_DRAW_GROUP(Easy, kEasy)
#undef VD_QV_DRAW_GROUP
void _VdDrawWire() { DrawObjectRow<kWire, 0>(); }
void _VdDrawWireMotion() { DrawMotionRow<kWire, 0>(); }
void _VdDrawWireMotionShape() { DrawMotionRow<kWire, kShape>(); }
void _VdDrawWireMotionLink() { DrawMotionRow<kWire, kLink>(); }
void _VdDrawWireMotionShapeLink() { DrawMotionRow<kWire, kShape | kLink>(); }
void _VdDrawToon() { DrawObjectRow<kToon, 0>(); }
void _VdDrawToonMotion() { DrawMotionRow<kToon, 0>(); }
void _VdDrawToonMotionShape() { DrawMotionRow<kToon, kShape>(); }
void _VdDrawToonMotionLink() { DrawMotionRow<kToon, kLink>(); }
void _VdDrawToonMotionShapeLink() { DrawMotionRow<kToon, kShape | kLink>(); }

// Index is group * 2 + multi: Easy with several lights is 1 * 2 + 1 = 3.
const VdQvDrawFunc _vd_draw_object_function_table[8] = {
    _VdDrawSimple, _VdDrawSimpleMulti, _VdDrawEasy, _VdDrawEasyMulti, _VdDrawWire, _VdDrawWire, _VdDrawToon, _VdDrawToon,
};

// Index is group * 8 + bits: Easy with shape and multi-light is 8 + 3 = 11, Toon with shape and
// link is 24 + 6 = 30.
const VdQvDrawFunc _vd_draw_motion_function_table[32] = {
    _VdDrawSimpleMotion,          _VdDrawSimpleMotionMulti,          _VdDrawSimpleMotionShape,
    _VdDrawSimpleMotionShapeMulti, _VdDrawSimpleMotionLink,           _VdDrawSimpleMotionLinkMulti,
    _VdDrawSimpleMotionShapeLink, _VdDrawSimpleMotionShapeLinkMulti, _VdDrawEasyMotion,
    _VdDrawEasyMotionMulti,       _VdDrawEasyMotionShape,            _VdDrawEasyMotionShapeMulti,
    _VdDrawEasyMotionLink,        _VdDrawEasyMotionLinkMulti,        _VdDrawEasyMotionShapeLink,
    _VdDrawEasyMotionShapeLinkMulti, _VdDrawWireMotion,              _VdDrawWireMotion,
    _VdDrawWireMotionShape,       _VdDrawWireMotionShape,            _VdDrawWireMotionLink,
    _VdDrawWireMotionLink,        _VdDrawWireMotionShapeLink,        _VdDrawWireMotionShapeLink,
    _VdDrawToonMotion,            _VdDrawToonMotion,                 _VdDrawToonMotionShape,
    _VdDrawToonMotionShape,       _VdDrawToonMotionLink,             _VdDrawToonMotionLink,
    _VdDrawToonMotionShapeLink,   _VdDrawToonMotionShapeLink,
};

VdQvDrawFunc _vdDrawModelQuovaSelect(const _vdEnvEntryModel_Quova* m) {
  const unsigned group = GroupOf(m->_vd_draw_type);
  const unsigned multi = MultiOf(m);
  const VdMotion* motion = m->_vd_motion;
  // A container that holds only a shape still counts as a motion; one with neither part falls back
  // to the object form.
  const bool has_motion = motion && (motion->_vd_motion || motion->_vd_shape);
  if (!has_motion) return _vd_draw_object_function_table[group * 2 + multi];
  unsigned bits = multi;
  // A shape is only used together with its shape list. _VdRealDrawModel_Quova hands the list to
  // the library under the same condition, so the two tests have to stay alike.
  if (motion->_vd_shape && motion->_vd_slist) bits |= kShape;
  if (m->_vd_motion2) bits |= kLink;
  return _vd_draw_motion_function_table[group * 8 + bits];
}

void _VdDrawMotionCallBackCalculateNode_Quova(const f32 (*draw)[16], const f32 (*calc)[16],
                                             VdObject3DNodeCalculateType type) {
  alignas(16) f32 d[16], c[16], saved[16];
  // Works on copies, because the rotate cases clear the translation and the draw matrix is needed
  // unchanged for later nodes.
  std::memcpy(d, *draw, sizeof d);
  std::memcpy(c, *calc, sizeof c);
  // Places the current matrix's rotation at t.
  auto place_at = [&](f32 x, f32 y, f32 z) {
    // The translation is cleared and the rest saved; unit, then translate, then multiply puts the
    // position in front, so it is not turned by the saved rotation.
    qvUnitTransPortion(nullptr);
    qvGetMatrix(saved);
    qvUnitMatrix(nullptr);
    qvTranslate(nullptr, x, y, z);
    qvMultiMatrix(nullptr, saved);
  };
  switch (type) {
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY:
      // Adds the record's matrix to the pose the motion has just given the node.
      qvMultiMatrix(nullptr, c);
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET:
      // Drops the motion's pose: the node becomes the entry's matrix times the record's.
      qvSetMatrix(nullptr, d);
      qvMultiMatrix(nullptr, c);
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_TRANSLATE:
      // The two translations are added component by component, so the record's offset is not
      // rotated: (0, 0, 10) and (1, 0, 0) give (1, 0, 10).
      place_at(d[12] + c[12], d[13] + c[13], d[14] + c[14]);
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_ROTATE:
      // With both translations at zero, the products change only the rotation and the node keeps
      // the position its motion gave it.
      d[12] = d[13] = d[14] = 0;
      c[12] = c[13] = c[14] = 0;
      qvUnitRotPortion(nullptr);
      qvMultiMatrix(nullptr, d);
      qvMultiMatrix(nullptr, c);
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_TRANSLATE:
      // Keeps the node's animated rotation but puts it at the position of the entry's matrix.
      place_at(d[12], d[13], d[14]);
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_ROTATE:
      d[12] = d[13] = d[14] = 0;
      qvUnitRotPortion(nullptr);
      qvMultiMatrix(nullptr, d);
      break;
    default:
      break;
  }
}

void _VdDrawMotionCallBack(cnkobj*) {
  const VdObject3DNodeCalculateData& record = g_node_calculate[g_call_back_node_count];
  if (record.Type != VD3D_OBJECT3D_NODE_CALCULATE_TYPE_NON) {
    _VdDrawMotionCallBackCalculateNode_Quova(&g_node_calculate_draw_matrix, &record.Matrix, record.Type);
  }
  // Counted for nodes without an override as well, which keeps the records in step with the order
  // of the callbacks.
  ++g_call_back_node_count;
}

void _VdDrawMotionCallBackSet() {
  if (g_node_calculate == nullptr) return;
  g_call_back_node_count = 0;
  // Reads the current matrix, so the caller has to load the entry's view matrix before this.
  qvGetMatrix(g_node_calculate_draw_matrix);
  qvSetMotionCallback(_VdDrawMotionCallBack);
}

void _VdDrawMotionCallBackReset() {
  // The callback is state of the library and would otherwise also run for the next model, with
  // this entry's records.
  if (g_node_calculate) qvSetMotionCallback(nullptr);
}

int _VdRealDrawModel_Quova(_vdEnvEntry* entry, VdEnv* env) {
  const auto* m = static_cast<const _vdEnvEntryModel_Quova*>(entry->_vd_entry_work->_vd_data);
  FillState(m);
  // Element 1 is the view matrix that VdEnv::Render computed for this entry.
  qvSetMatrix(nullptr, entry->_vd_matrix[1]);
  _VdDrawMotionCallBackSet();
  if (m->_vd_texture) {
    int ok;
    // A negative number sets up the whole texture; any other picks that single unit.
    if (m->_vd_texture_surface_number < 0) ok = VdEnv::_setupTexture(m->_vd_texture);
    else ok = VdEnv::_setupTextureUnit(m->_vd_texture->_vd_tu[m->_vd_texture_surface_number]);
    if (!ok) {
      // The early return has to remove the callback as well, because it was set before the
      // texture.
      _VdDrawMotionCallBackReset();
      return 0;
    }
  }
  (void)env;
  if (GroupOf(m->_vd_draw_type) == kWire) {
    qvCnkSetWireDrawMode(static_cast<QVWIRETYPE>(m->_vd_attribute->_vd_object3d_draw_mode_wire));
  }
  const VdMotion* motion = m->_vd_motion;
  if (motion && motion->_vd_shape && motion->_vd_slist) {
    // The first motion's list serves both sides of a link; the second motion's own list is not
    // read.
    qvSetShapeList(motion->_vd_slist);
    qvSetShapeLinkList(motion->_vd_slist);
    motion->_boundShapeList(0);
    motion->_boundShapeList(1);
  }
  _vdDrawModelQuovaSelect(m)();
  _VdDrawMotionCallBackReset();
  return 1;
}
