// KdBase: the common header of every engine object (tag, status, last error, creator).
#pragma once
#include "kaldo/kd_error.h"

class KdBase {
 public:
  enum : u32 {
    KD_STATUS_BUSY = 1u << 31,
    KD_STATUS_ERROR = 1u << 30,
    KD_STATUS_READY = 1u << 29,
  };

  __attribute__((noinline)) KdBase();
  ~KdBase();

  // Stores a multi-character constant ('HEAP') byte-reversed, so the tag reads in memory order.
  void SetTag(u32 tag) { _kd_tag_name = __builtin_bswap32(tag); }
  u32 GetTag() const { return _kd_tag_name; }

  void SetUserStatus(u16 bits) { _kd_object_status |= bits; }
  void ResetUserStatus(u16 bits) { _kd_object_status &= ~static_cast<u32>(bits); }
  u32 CheckUserStatus(u16 bits) const { return _kd_object_status & bits; }
  void SetReady() { _kd_object_status |= KD_STATUS_READY; }
  void ResetReady() { _kd_object_status &= ~KD_STATUS_READY; }
  u32 CheckReady() const { return _kd_object_status & KD_STATUS_READY; }
  void SetBusy() { _kd_object_status |= KD_STATUS_BUSY; }
  void ResetBusy() { _kd_object_status &= ~KD_STATUS_BUSY; }
  void SetError() { _kd_object_status |= KD_STATUS_ERROR; }
  u32 CheckError() const { return _kd_object_status & KD_STATUS_ERROR; }
  u32 GetStatus() const { return _kd_object_status; }
  s32 GetLastError() const { return _kd_last_error; }
  void SetLastError(s32 code) { _kd_last_error = code; }
  u32 GetCreatePtr() const { return _kd_create_ptr; }

  // Object error line, printed whatever the output level.
  __attribute__((noinline)) void ErrorPrint(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  __attribute__((noinline)) void ErrorPrint(int code, const char* fmt, ...) const
      __attribute__((format(printf, 3, 4)));

 protected:
  u32 _kd_tag_name;
  u32 _kd_object_status;
  s32 _kd_last_error;
  u32 _kd_create_ptr;
};
static_assert(sizeof(KdBase) == 16);

// Writes the four tag characters, ")/" and a terminating zero.
void _makeTag(char* buf, u32 tag);
