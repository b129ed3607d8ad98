// A screen whose own task lands with its subsystem: until then it shows nothing and kills itself
// after a set number of frames, so that the main task's mode machine runs through it.
#pragma once
#include "tl/tl_task.h"

class SeamTask : public TlTask {
 public:
  SeamTask(TlTask* parent, const char* name, u32 frames);
  void Main() override;
  const char* GetName() const { return _name; }
  u32 GetFramesLeft() const { return _frames; }

 private:
  const char* _name;
  u32 _frames;
};
