// Model entries at render time: camera matrix, model attribute and lights, the entry's UV offset,
// then the drawer of the model's type.
#include <iterator>

#include "veldra/vd_env.h"
#include "veldra/vd_model_draw.h"
#include "veldra/vd_parcel.h"

namespace {

// Drawers by model type; a null slot is a type no drawer serves.
const _vdEnvEntryFunc kModelDrawers[] = {
    nullptr,                       // none
    _VdRealDrawModel_Quova,        // chunk model
    _VdRealDrawModelDirect_Quova,  // direct object, textured
    _VdRealDrawModel_Gravenor,     // renderer model
    _VdRealDrawModelDirect_Quova,  // direct object without texture list
    _VdRealDrawModel_Gravenor,     // renderer collision model
};

const f32 kUnit[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

int _VdRealDrawModel(_vdEnvEntry* entry, VdEnv* env) {
  auto* m = static_cast<_vdEnvEntryModel*>(entry->_vd_entry_work->_vd_data);
  const f32* camera = env->GetCamera() ? env->GetCamera()->GetMatrix() : kUnit;
  env->_setupAttributeModel(m->_vd_attribute);
  env->_setupLight(camera, m->_vd_light);
  VdModel* model = m->_vd_model;
  model->_setUvOffset(m->_vd_u, m->_vd_v);
  const u32 type = model->_vd_type;
  const _vdEnvEntryFunc draw = type < std::size(kModelDrawers) ? kModelDrawers[type] : nullptr;
  // An unknown type is not drawn with another type's drawer: that would read its model as the
  // wrong layout.
  if (draw == nullptr) {
    KdErrorPrint("_VdRealDrawModelGetFunctionId() Error : unknown model type %d\n", static_cast<int>(type));
    return 0;
  }
  return draw(entry, env);
}

int _VdRealDrawModelVolume(_vdEnvEntry* entry, VdEnv* env) { return _VdRealDrawModelVolume_Gravenor(entry, env); }

int _VdRealDrawModelDummy(_vdEnvEntry*, VdEnv*) { return 1; }
