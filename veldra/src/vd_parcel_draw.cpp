// Models and motions through the renderer: the parcel functions (draws with the texture step,
// motion shots, node callbacks), the renderer's model and shadow-volume entry drawers.
#include "gravenor/gv_collision.h"
#include "gravenor/gv_draw.h"
#include "gravenor/gv_model.h"
#include "gravenor/gv_motion.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_texture.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "quova/qvMatrix.h"
#include "veldra/vd_env.h"
#include "veldra/vd_model_draw.h"
#include "veldra/vd_parcel.h"
#include "veldra/vd_qv_chunk.h"

namespace {

// The parcel texture selection: the set (null = none) and its surface (-1 = the whole set).
VdTexture* g_texture = nullptr;
// The setters write this together with g_texture, so a surface number from an earlier selection
// cannot outlive its set.
int g_texture_num = -1;

// Reinterprets the pointer without converting or copying, so both matrix types must keep the same
// layout.
const GvMatrix* AsGv(VdMatrixRef m) { return reinterpret_cast<const GvMatrix*>(m); }

// A null model counts as not a renderer model, so callers need no null test of their own.
bool Renderer(const VdModel* model) { return model && model->_vd_type == VD_MODEL_TYPE_GRAVENOR; }

// Matrix, UV scroll and texture of a renderer model draw.
void Prepare(VdMatrixRef cur, VdModel* model) {
  GvMatrixSetCurrent(AsGv(cur));
  GvSetUvScroll(model->_vd_u, model->_vd_v);
  // With no set selected neither texture call is made; matrix and scroll are already in place by
  // then.
  if (g_texture == nullptr) return;
  if (g_texture_num >= 0) GvTextureSurfaceSet(g_texture, g_texture_num);
  else GvSetModelTexture(model->_vd_gv_model, g_texture);
}

// The refusal of a model without renderer data, named by the file the model was made from (the
// loader's scope is long gone at a draw).
int NotRenderer(const VdModel* model) {
  // The scope object is a named local because it has to live through the print below; a temporary
  // would be destroyed before the message is written.
  const KdRefusalFile file(model ? model->_vd_file.Get() : nullptr);
  KdRefusalPrint("not GV-data");
  return 0;
}

// Passes null through, so a missing motion and one without renderer data look the same to the
// callers.
const GvMotion* GvOf(const VdMotion* m) { return m ? m->_vd_gv_motion : nullptr; }

// A motion the renderer can pose with: a chunk motion or one that failed to load has no renderer
// data, refused by the name of its file.
bool RendererMotion(const VdMotion* m) {
  if (GvOf(m)) return true;
  const KdRefusalFile file(m ? m->_vd_file.Get() : nullptr);
  KdRefusalPrint("not GV-motion");
  return false;
}

// The cast is unchecked: the entry's data must have been recorded as this payload type.
_vdEnvEntryModel_Gravenor* PayloadOf(_vdEnvEntry* entry) {
  return static_cast<_vdEnvEntryModel_Gravenor*>(entry->_vd_entry_work->_vd_data);
}

// Index 1 of the entry's matrices is the one handed to the draws, as a pointer into the entry and
// not a copy.
VdMatrixRef CurOf(_vdEnvEntry* entry) { return &entry->_vd_matrix[1]; }

}  // namespace

void _vdParcelDrawSetTexture(VdTexture* texture) {
  g_texture = texture;
  g_texture_num = -1;
}

// A negative number has the same effect as selecting the whole set, since Prepare tests for zero
// or more; surface 0 is a valid choice.
void _vdParcelDrawSetTextureNum(VdTexture* texture, int number) {
  g_texture = texture;
  g_texture_num = number;
}

// Dispatches on the model type, and null or an unlisted type draws nothing. Collision models keep
// their data in the same pointer field under another type, and take neither scroll nor texture.
void _vdParcelDrawModel(VdMatrixRef cur, VdModel* model) {
  if (model == nullptr) return;
  switch (model->_vd_type) {
    case VD_MODEL_TYPE_GRAVENOR_COLLISION:
      GvMatrixSetCurrent(AsGv(cur));
      GvcdDrawModel(reinterpret_cast<GvCollisionModel*>(model->_vd_gv_model), GV_BUFFER_OPAQUE);
      break;
    case VD_MODEL_TYPE_GRAVENOR:
      Prepare(cur, model);
      GvmDrawModel(model->_vd_gv_model, GV_BUFFER_BOTH);
      break;
    case VD_MODEL_TYPE_QUOVA_DIRECT:
    case VD_MODEL_TYPE_QUOVA_DIRECT_NOTEX:
      qvSetMatrix(nullptr, *cur);
      // The direct drawer gets the set, the scroll and a textured flag as arguments instead of
      // going through Prepare. The selected surface number is not passed on.
      _vdQvDrawDirectObject(model->_vd_direct, g_texture, model->_vd_type != VD_MODEL_TYPE_QUOVA_DIRECT_NOTEX,
                            model->_vd_u, model->_vd_v);
      break;
    default:
      break;
  }
}

void _vdParcelDrawMotion(VdMatrixRef cur, VdModel* model, VdMotion* motion, f32 frame) {
  // The model is tested first and fails silently; only a motion without renderer data prints a
  // refusal. Both tests come before Prepare, so a refused draw leaves the renderer's state alone.
  if (!Renderer(model) || !RendererMotion(motion)) return;
  Prepare(cur, model);
  GvmDrawMotion(model->_vd_gv_model, GvOf(motion), frame, GV_BUFFER_BOTH);
}

void _vdParcelDrawMotionLink(VdMatrixRef cur, VdModel* model, VdMotion* m1, f32 frame1, VdMotion* m2, f32 frame2,
                             f32 rate) {
  if (!Renderer(model) || !RendererMotion(m1) || !RendererMotion(m2)) return;
  Prepare(cur, model);
  GvmDrawMotionLink(model->_vd_gv_model, GvOf(m1), frame1, GvOf(m2), frame2, rate, GV_BUFFER_BOTH);
}

void _vdParcelDrawModelMultitude(VdMatrixRef cur, VdModel* model, f32 (*place)[16], unsigned num) {
  if (!Renderer(model)) return;
  Prepare(cur, model);
  // Each placement is 16 floats read as one renderer matrix, so the array must hold at least num
  // of them.
  GvmDrawModelMultitude(model->_vd_gv_model, reinterpret_cast<const GvMatrix*>(place), num, GV_BUFFER_BOTH);
}

// The shot is an untyped buffer, expected to have been filled by one of the _vdParcelGetMotionShot
// functions below. A refused model gives 0, otherwise the renderer's own result is returned.
int _vdParcelDrawMotionShot(VdMatrixRef cur, VdModel* model, void* shot) {
  if (!Renderer(model)) return NotRenderer(model);
  Prepare(cur, model);
  return GvmDrawMotionShot(model->_vd_gv_model, static_cast<const GvMotionShot*>(shot), GV_BUFFER_BOTH);
}

unsigned _vdParcelGetMotionShotSize(VdModel* model) {
  // A refusal comes back as size 0, so a caller that allocates by this value must check for it.
  if (!Renderer(model)) return static_cast<unsigned>(NotRenderer(model));
  return GvGetMotionShotSize(model->_vd_gv_model);
}

int _vdParcelGetMotionShotModel(void* shot, VdModel* model) {
  if (!Renderer(model)) return NotRenderer(model);
  auto* s = static_cast<GvMotionShot*>(shot);
  // The shot is initialised for the model before the pose is written into it. The model check
  // comes first, so a refusal leaves the caller's buffer untouched.
  GvInitMotionShot(s, model->_vd_gv_model);
  return GvMakeMotionShotByModel(s, model->_vd_gv_model);
}

int _vdParcelGetMotionShotMotion(void* shot, VdModel* model, VdMotion* motion, f32 frame) {
  if (!Renderer(model)) return NotRenderer(model);
  // Returns before the shot is initialised, so a refused motion leaves the previous pose in the
  // buffer.
  if (!RendererMotion(motion)) return 0;
  auto* s = static_cast<GvMotionShot*>(shot);
  GvInitMotionShot(s, model->_vd_gv_model);
  return GvMakeMotionShotByMotion(s, model->_vd_gv_model, GvOf(motion), frame);
}

int _vdParcelGetMotionShotMotionLink(void* shot, VdModel* model, VdMotion* m1, f32 frame1, VdMotion* m2, f32 frame2,
                                     f32 rate) {
  if (!Renderer(model)) return NotRenderer(model);
  if (!RendererMotion(m1) || !RendererMotion(m2)) return 0;
  auto* s = static_cast<GvMotionShot*>(shot);
  GvInitMotionShot(s, model->_vd_gv_model);
  return GvMakeMotionShotByMotionLink(s, model->_vd_gv_model, GvOf(m1), frame1, GvOf(m2), frame2, rate);
}

VdMatrixRef _vdParcelGetMotionShotMatrix(void* shot, unsigned num) {
  return reinterpret_cast<VdMatrixRef>(GvGetMotionShotMatrix(static_cast<const GvMotionShot*>(shot), num));
}

int _vdParcelAddCallback(VdModel* model, unsigned node, unsigned param) {
  if (!Renderer(model)) return NotRenderer(model);
  return GvAddCallback(model->_vd_gv_model, node, param);
}

int _vdParcelDeleteCallback(VdModel* model, unsigned node) {
  if (!Renderer(model)) return NotRenderer(model);
  return GvDeleteCallback(model->_vd_gv_model, node);
}

// The function is handed over without a model, while nodes are registered per model through
// _vdParcelAddCallback.
int _vdParcelSetCallbackFunction(int (*fn)(unsigned index, GvMatrix* matrix, unsigned user_flag, unsigned user_param)) {
  GvSetMotionCallback(fn);
  return 1;
}

void _vdVolumeDrawModelPS2(VdMatrixRef cur, VdModel* model) {
  GvMatrixSetCurrent(AsGv(cur));
  // The matrix is set in either case; a model that is not a renderer model is skipped without a
  // message.
  if (Renderer(model)) GvvVolumeDrawModel(model->_vd_gv_model);
}

void _vdVolumeDrawMotionPS2(VdMatrixRef cur, VdModel*, VdMotion*, f32) { GvMatrixSetCurrent(AsGv(cur)); }

void _vdVolumeDrawMotionLinkPS2(VdMatrixRef cur, VdModel*, VdMotion*, f32, VdMotion*, f32, f32) {
  GvMatrixSetCurrent(AsGv(cur));
}

// Texture selection of a model entry: a surface of the set, or the whole set.
static void SelectEntryTexture(const _vdEnvEntryModel* m) {
  if (m->_vd_texture_surface_number >= 0) _vdParcelDrawSetTextureNum(m->_vd_texture, m->_vd_texture_surface_number);
  else _vdParcelDrawSetTexture(m->_vd_texture);
}

// The first source present wins: motion shot, then motion (blended if there is a second), then
// matrix array, then the plain model. An entry with both a shot and a motion therefore draws the
// shot.
int _VdRealDrawModel_Gravenor(_vdEnvEntry* entry, VdEnv*) {
  _vdEnvEntryModel_Gravenor* m = PayloadOf(entry);
  VdMatrixRef cur = CurOf(entry);
  // Selected even when the entry has no texture, because the selection is shared state and would
  // otherwise still hold the previous entry's set.
  SelectEntryTexture(m);
  if (m->_vd_motion_shot) {
    // The result is dropped: a refused shot prints its message, and the entry still reports 1.
    _vdParcelDrawMotionShot(cur, m->_vd_model, m->_vd_motion_shot);
  } else if (m->_vd_motion) {
    // The second motion is the first blend input: rate weighs the entry's own motion.
    if (m->_vd_motion2) {
      _vdParcelDrawMotionLink(cur, m->_vd_model, m->_vd_motion2, m->_vd_frame2, m->_vd_motion, m->_vd_frame,
                              m->_vd_rate);
    } else {
      _vdParcelDrawMotion(cur, m->_vd_model, m->_vd_motion, m->_vd_frame);
    }
  } else if (m->_vd_matrix_array) {
    _vdParcelDrawModelMultitude(cur, m->_vd_model, m->_vd_matrix_array,
                                static_cast<unsigned>(m->_vd_matrix_array_number));
  } else {
    // Only this branch dispatches on the model type; the three above accept renderer models alone.
    _vdParcelDrawModel(cur, m->_vd_model);
  }
  return 1;
}

// No texture is selected here, because the volume functions do not read the parcel selection.
int _VdRealDrawModelVolume_Gravenor(_vdEnvEntry* entry, VdEnv*) {
  _vdEnvEntryModel_Gravenor* m = PayloadOf(entry);
  VdMatrixRef cur = CurOf(entry);
  if (m->_vd_motion == nullptr) _vdVolumeDrawModelPS2(cur, m->_vd_model);
  else if (m->_vd_motion2)
    _vdVolumeDrawMotionLinkPS2(cur, m->_vd_model, m->_vd_motion2, m->_vd_frame2, m->_vd_motion, m->_vd_frame,
                               m->_vd_rate);
  else _vdVolumeDrawMotionPS2(cur, m->_vd_model, m->_vd_motion, m->_vd_frame);
  return 1;
}

int _VdRealDrawModelDirect_Quova(_vdEnvEntry* entry, VdEnv*) {
  // Reads the payload only as the base model entry, so the shot and matrix array are not
  // considered here.
  auto* m = static_cast<_vdEnvEntryModel*>(entry->_vd_entry_work->_vd_data);
  VdMatrixRef cur = CurOf(entry);
  SelectEntryTexture(m);
  if (m->_vd_motion == nullptr) _vdParcelDrawModel(cur, m->_vd_model);
  else if (m->_vd_motion2)
    _vdParcelDrawMotionLink(cur, m->_vd_model, m->_vd_motion2, m->_vd_frame2, m->_vd_motion, m->_vd_frame,
                            m->_vd_rate);
  else _vdParcelDrawMotion(cur, m->_vd_model, m->_vd_motion, m->_vd_frame);
  return 1;
}
