// The enemy-action engine's boot task, created by the stage control with every area start. Until
// the script engine lands it is a task that does nothing.
#pragma once
#include "tl/tl_task.h"

class EaTp2SystemBoot : public TlTask {
 public:
  // The name and the three bytes are not read.
  EaTp2SystemBoot(TlTask* parent, char* name, u8 stage, u8 area, u8 local);
};
