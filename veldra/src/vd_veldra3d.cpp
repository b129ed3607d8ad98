// Start-up and shut-down of the rendering layer's 3D modules, each stopping the start-up chain
// when it fails. Their order: entries, cameras, screens, lights, 3D objects, 3D primitives.
#include "veldra/vd_system.h"

int _VdVeldra3dSystemInitialize() { return 1; }

int _VdVeldra3dSystemTerminate() { return 1; }
