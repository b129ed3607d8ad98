// Start-up and shut-down of the rendering layer's 3D modules, each stopping the start-up chain
// when it fails. Their order: entries, cameras, screens, lights, 3D objects, 3D primitives.
#include "veldra/vd_system.h"

#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_primitive.h"

namespace {

struct Module {
  int (*initialize)();
  int (*terminate)();
};
constexpr Module kModules[] = {
    {_VdEntrySystemInitialize, _VdEntrySystemTerminate},
    {_VdCameraSystemInitialize, _VdCameraSystemTerminate},
    {_VdScreenSystemInitialize, _VdScreenSystemTerminate},
    {_VdLightSystemInitialize, _VdLightSystemTerminate},
    {_VdObject3dSystemInitialize, _VdObject3dSystemTerminate},
    {_VdPrim3dSystemInitialize, _VdPrim3dSystemTerminate},
};

}  // namespace

int _VdVeldra3dSystemInitialize() {
  for (const Module& m : kModules) {
    if (!m.initialize()) return 0;
  }
  return 1;
}

int _VdVeldra3dSystemTerminate() {
  for (const Module& m : kModules) m.terminate();
  return 1;
}
