// Start-up and exit of the graphics library's system layer.
#include "quova/sy.h"

void cwInitSystem() {
  syMallocInit();
  syTmrInit();
}

void cwExitSystem() {
  syTmrFinish();
  syMallocFinish();
}
