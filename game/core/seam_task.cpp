// Screens that run a set number of frames and kill themselves.
#include "game/seam_task.h"

SeamTask::SeamTask(TlTask* parent, const char* name, u32 frames) : TlTask(parent), _name(name), _frames(frames) {}

void SeamTask::Main() {
  if (_frames > 0) _frames--;
  if (_frames == 0) Kill();
}
