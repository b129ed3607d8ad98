// Memory copies of the graphics library's system layer.
#include <cstring>

#include "quova/sy.h"

void syMemCopy(void* dst, const void* src, int num) {
  if (num > 0) std::memcpy(dst, src, static_cast<std::size_t>(num));
}
void syMemCopy4(void* dst, const void* src, int num) {
  if (num > 0) std::memcpy(dst, src, static_cast<std::size_t>(num) * 4);
}
void* sySqStart(void* dstArray) { return dstArray; }  // no store queue on this processor
