// The vector units VU0 and VU1: data memory, micro memory and the runtime of VU microprograms.
// Models the console's VU micro mode: VU0 has 4 KB of data and micro memory, VU1 16 KB of each;
// VIF MPG uploads fill micro memory, MSCAL/MSCALF/MSCNT start a program, and VU1 sends GIF
// packets from its data memory down PATH1 with XGKICK.
//
// VU microprograms are the system's own code, written natively: a program is a C++ function
// registered under the upload it replaces (the exact bytes its MPG commands carry, or a key
// of them) and the micro address where that upload lands. When a VIF start command names an
// address inside a registered upload whose bytes are present in micro memory, its function runs
// with the address it was started at; it reads and writes data memory, may XGKICK, and returns
// the address at which it stopped (its E bit), where the next MSCNT resumes it. A start address
// that no registered upload covers is a fault (reported, and the VIF transfer stops), never a
// silent no-op. The vi registers persist between runs, as the hardware's do, so programs can
// share state through them.
//
// Example: a program of two entries uploaded at micro address 0.
//
//   // The upload: what the program's DMA packet carries after its MPG code.
//   alignas(16) static const u32 kMyCode[4] = {0x4D59, 0x5052, 0x4F47, 0x2121};
//   enum : u32 { kEntry = 0, kNextPiece = 1 };  // micro addresses (instruction units)
//
//   u32 MyProgram(vu::Vu& vu, u32 pc) {
//     if (pc == kEntry) {                     // MSCAL 0: set up, then wait for data
//       vu.vi[1] = 0;
//       return kNextPiece;                    // stop here; MSCNT resumes at kNextPiece
//     }
//     u32 top = vu.Top();                     // XTOP: the double-buffer base of this piece
//     f32* v = vu.F(top + 1);                 // data unpacked by the VIF
//     ...                                     // build a GIF packet at top + 100
//     vu.Xgkick(top + 100);                   // PATH1
//     ++vu.vi[1];
//     return kNextPiece;
//   }
//
//   vu::RegisterProgram({"my program", 1, 0, kMyCode, sizeof kMyCode, 0, MyProgram});
//
// The packet that uploads and starts it: VIF MPG (NUM 2, address 0) followed by kMyCode, then
// VIF MSCAL 0. Later packets UNPACK into the double buffer and end with VIF MSCNT (0x17).
#pragma once
#include "ee/types.h"

namespace vu {

inline constexpr u32 kVu0DataQwords = 256;   // 4 KB
inline constexpr u32 kVu1DataQwords = 1024;  // 16 KB
inline constexpr u32 kVu0MicroBytes = 4096;
inline constexpr u32 kVu1MicroBytes = 16384;

class Vu;

// A native microprogram: runs from micro address `pc` to its stop and returns the address at
// which MSCNT resumes it.
using NativeProgram = u32 (*)(Vu& vu, u32 pc);

struct ProgramDesc {
  const char* name = "";
  int unit = 1;            // 0 VU0, 1 VU1
  u32 code_addr = 0;       // micro address (64-bit instruction units) the upload starts at
  const void* image = nullptr;  // the exact bytes uploaded; null: match by `key` instead
  u32 image_bytes = 0;     // size of the upload in bytes (a multiple of 8)
  u64 key = 0;             // ImageKey of the upload, used when `image` is null
  NativeProgram run = nullptr;
};

// Registers a program; returns its id (> 0), or -1 for a malformed description.
int RegisterProgram(const ProgramDesc& desc);
bool UnregisterProgram(int id);
void ClearPrograms();
// The identifying key of an upload (64-bit FNV-1a of its bytes).
u64 ImageKey(const void* bytes, u32 size);

// A GIF tag as XGKICK reads it to find the packet's end.
struct KickTag {
  u64 lo = 0;
  u32 Nloop() const { return static_cast<u32>(lo & 0x7FFF); }
  bool Eop() const { return (lo >> 15) & 1; }
  u32 Flg() const { return static_cast<u32>((lo >> 58) & 3); }
  u32 Nreg() const { u32 n = static_cast<u32>(lo >> 60); return n ? n : 16; }
  // Quadwords of data that follow the tag.
  u32 DataQwords() const {
    switch (Flg()) {
      case 0: return Nloop() * Nreg();
      case 1: return (Nloop() * Nreg() + 1) / 2;
      default: return Nloop();
    }
  }
};

class Vu {
 public:
  explicit Vu(int unit);
  int Unit() const { return unit_; }

  // Data memory; addresses are in quadwords and wrap at the memory's end, as on the console.
  u32 DataQwords() const { return data_qwords_; }
  u128* Data() { return data_; }
  u128& Qw(u32 addr) { return data_[addr & (data_qwords_ - 1)]; }
  f32* F(u32 addr) { return reinterpret_cast<f32*>(&Qw(addr)); }
  u32* W(u32 addr) { return reinterpret_cast<u32*>(&Qw(addr)); }
  s32* I(u32 addr) { return reinterpret_cast<s32*>(&Qw(addr)); }

  // Micro memory (written by VIF MPG).
  u32 MicroBytes() const { return micro_bytes_; }
  const u8* Micro() const { return micro_; }
  // Writes `count` instructions (two words each) at instruction address `addr`, wrapping.
  void WriteMicro(u32 addr, const u32* words, u32 count);

  // XTOP / XITOP: the VIF1 TOP and ITOP values presented when the program was started.
  u32 Top() const { return top_; }
  u32 Itop() const { return itop_; }
  void SetTop(u32 v) { top_ = v; }
  void SetItop(u32 v) { itop_ = v; }

  // XGKICK (VU1): sends the GIF packet at data address `addr` (tags up to the one with EOP)
  // down PATH1. A packet that would not fit in data memory is a fault; nothing is sent.
  bool Xgkick(u32 addr);

  // Runs the program covering `pc` (MSCAL/MSCALF); false with a reported fault when none does.
  bool Start(u32 pc);
  // MSCNT: resumes at the address the last run stopped at.
  bool Continue();
  u32 ResumePc() const { return resume_pc_; }
  bool Faulted() const { return faulted_; }
  // Runs started since the last reset (for tests).
  u64 Runs() const { return runs_; }

  // Registers shared by the programs and kept between runs.
  u16 vi[16] = {};
  f32 vf[32][4] = {};

  // Clears data memory, micro memory, registers and the resume address.
  void Reset();

 private:
  int unit_;
  u32 data_qwords_;
  u32 micro_bytes_;
  u128* data_;
  u8* micro_;
  u32 top_ = 0;
  u32 itop_ = 0;
  u32 resume_pc_ = 0;
  bool faulted_ = false;
  u64 runs_ = 0;
};

Vu& Vu0();
Vu& Vu1();
Vu& Unit(int unit);
// Resets both units (programs stay registered).
void ResetUnits();

}  // namespace vu
