// Work in the graphics library's current matrix and restore it afterwards: pushed when its stack
// has room, otherwise saved and put back, so that a full stack keeps every entry's matrix.
#pragma once
#include "ee/types.h"
#include "quova/qvMatrix.h"

class VdQvMatrixScope {
 public:
  VdQvMatrixScope() : pushed_(qvPushMatrixEx()) {
    if (!pushed_) qvGetMatrix(saved_);
  }
  ~VdQvMatrixScope() {
    if (pushed_) qvPopMatrixEx();
    else qvSetMatrix(nullptr, saved_);
  }
  VdQvMatrixScope(const VdQvMatrixScope&) = delete;
  VdQvMatrixScope& operator=(const VdQvMatrixScope&) = delete;

 private:
  int pushed_;
  alignas(16) f32 saved_[16];
};
