// Start-up and shut-down of the system library as a whole.
#pragma once
#include "kaldo/kd_types.h"

int KdSystemInit();
int KdSystemFinish();
int _kdFileServerInitLibrary();
int _kdFileServerFinishLibrary();
