// KdBase construction, destruction and the object error lines.
#include "kaldo/kd_base.h"

#include <cstdarg>
#include <cstdio>

// Stamps objects with a tag and their constructor's call address, and logs error lines made of
// address, tag, optional code text and formatted message.
KdBase::KdBase()
    : _kd_tag_name(KdTag("BASE")), _kd_object_status(0), _kd_last_error(0), _kd_create_ptr(KD_CALLER_ADDRESS()) {}

KdBase::~KdBase() { _kd_tag_name = KdTag("DEAD"); }

void _makeTag(char* buf, u32 tag) {
  // Lowest byte first, matching KdTag: "BASE" is stored as 0x45534142 and comes out as B, A, S, E.
  for (int i = 0; i < 4; ++i) buf[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
  buf[4] = ')';
  buf[5] = '/';
  buf[6] = '\0';
}

namespace {
void ObjectLine(u32 caller, u32 tag, const int* code, const char* fmt, va_list ap) {
  char buf[KD_ERROR_PIECE_SIZE];
  std::snprintf(buf, sizeof buf, "%08x(", caller);
  _kdLogPrintLow(buf);
  _makeTag(buf, tag);
  _kdLogPrintLow(buf);
  // The code comes by pointer so that null means no code, while a code of 0 still gets its text.
  if (code) {
    _kdErrorSetMessage(buf, *code);
    _kdLogPrintLow(buf);
  }
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  _kdLogPrintLow(buf);
  _kdLogPrintLow("\n");
}
}  // namespace

void KdBase::ErrorPrint(const char* fmt, ...) const {
  // Taken here because inside ObjectLine the return address would lie in ErrorPrint itself.
  u32 caller = KD_CALLER_ADDRESS();
  va_list ap;
  va_start(ap, fmt);
  ObjectLine(caller, _kd_tag_name, nullptr, fmt, ap);
  va_end(ap);
}

void KdBase::ErrorPrint(int code, const char* fmt, ...) const {
  u32 caller = KD_CALLER_ADDRESS();
  va_list ap;
  va_start(ap, fmt);
  ObjectLine(caller, _kd_tag_name, &code, fmt, ap);
  va_end(ap);
}
