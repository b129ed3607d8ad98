// System-library basics: fixed-width types and the caller-address helper.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"

// Size of the call instruction that precedes a return address (x86-64 near call, rel32).
inline constexpr u32 KD_CALL_INSN_SIZE = 5;

// Address of the call instruction that invoked the current (non-inlined) function.
#define KD_CALLER_ADDRESS() \
  (static_cast<u32>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))) - KD_CALL_INSN_SIZE)

// A four-character multi-character constant ('HEAP') as the word that reads in memory order.
constexpr u32 KdTag(const char (&s)[5]) {
  return static_cast<u32>(static_cast<u8>(s[0])) | static_cast<u32>(static_cast<u8>(s[1])) << 8 |
         static_cast<u32>(static_cast<u8>(s[2])) << 16 | static_cast<u32>(static_cast<u8>(s[3])) << 24;
}
