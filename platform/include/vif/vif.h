// The VIF units: VIF0 in front of VU0 and VIF1 in front of VU1 and the GIF.
// Models the console's VIF command processing on the word stream its DMA channel delivers:
// NOP, STCYCL, OFFSET, BASE, ITOP, STMOD, MSKPATH3, MARK, FLUSHE, FLUSH, FLUSHA, MSCAL, MSCALF,
// MSCNT, STMASK, STROW, STCOL, MPG, DIRECT, DIRECTHL and UNPACK in every format (S/V2/V3/V4 x
// 32/16/8 and V4-5, signed or unsigned) with skipping and filling write cycles, the write mask,
// the STMOD offset and difference modes and VIF1's TOPS-relative double buffering (FLG).
// Commands run as their data arrives; a command's data may span DMA tags and transfers.
// Because the VUs and the GIF run synchronously here, FLUSHE/FLUSH/FLUSHA never wait. A code's
// interrupt bit raises the unit's INTC cause when its command completes; the VIF does not stall.
#pragma once
#include <vector>

#include "ee/types.h"

namespace vif {

// VIF command codes (bits 24-30 of a VIF code; bit 31 is the interrupt bit).
enum Cmd : u32 {
  kNop = 0x00, kStcycl = 0x01, kOffset = 0x02, kBase = 0x03, kItop = 0x04, kStmod = 0x05, kMskpath3 = 0x06,
  kMark = 0x07, kFlushe = 0x10, kFlush = 0x11, kFlusha = 0x13, kMscal = 0x14, kMscalf = 0x15, kMscnt = 0x17,
  kStmask = 0x20, kStrow = 0x30, kStcol = 0x31, kMpg = 0x4A, kDirect = 0x50, kDirecthl = 0x51, kUnpack = 0x60,
};

// One VIF code.
struct Code {
  u32 v = 0;
  u32 Imm() const { return v & 0xFFFF; }
  u32 Num() const { return (v >> 16) & 0xFF; }
  u32 Cmd() const { return (v >> 24) & 0x7F; }
  bool Irq() const { return v >> 31; }
  bool IsUnpack() const { return (Cmd() & 0x60) == 0x60; }
  // UNPACK fields.
  u32 Vn() const { return (Cmd() >> 2) & 3; }
  u32 Vl() const { return Cmd() & 3; }
  bool Masked() const { return (Cmd() >> 4) & 1; }
  u32 UnpackAddr() const { return Imm() & 0x3FF; }
  bool Unsigned() const { return (Imm() >> 14) & 1; }
  bool Flg() const { return (Imm() >> 15) & 1; }
  static u32 Make(u32 cmd, u32 num = 0, u32 imm = 0) { return (cmd << 24) | ((num & 0xFF) << 16) | (imm & 0xFFFF); }
  static u32 Unpack(u32 vn, u32 vl, u32 num, u32 addr, bool usn = false, bool flg = false, bool mask = false) {
    u32 cmd = 0x60 | (mask ? 0x10 : 0) | (vn << 2) | vl;
    return Make(cmd, num, (addr & 0x3FF) | (usn ? 0x4000 : 0) | (flg ? 0x8000 : 0));
  }
};

// VIFn_STAT bits the stand-in keeps.
enum : u32 { kStatMrk = 1u << 6, kStatDbf = 1u << 7, kStatInt = 1u << 11, kStatEr1 = 1u << 13 };

class Vif {
 public:
  explicit Vif(int unit);
  int Unit() const { return unit_; }

  // Feeds quadwords from the DMA channel; false when a command faulted (the fault is reported,
  // the command in progress is dropped and the transfer must stop).
  bool Feed(const u128* qwords, u32 qwc);
  // Feeds the two VIF codes in the upper half of a DMA tag (channel TTE).
  bool FeedTag(const u128& tag);

  // Registers.
  u32 Stat() const { return stat_; }
  u32 Cl() const { return cl_; }
  u32 Wl() const { return wl_; }
  u32 Mode() const { return mode_; }
  u32 Mask() const { return mask_; }
  u32 Row(int i) const { return row_[i & 3]; }
  u32 Col(int i) const { return col_[i & 3]; }
  u32 Mark() const { return mark_; }
  u32 Base() const { return base_; }
  u32 Ofst() const { return ofst_; }
  u32 Tops() const { return tops_; }
  u32 Itops() const { return itops_; }
  u32 Top() const { return top_; }
  u32 Itop() const { return itop_; }
  u32 Num() const { return num_; }
  u32 LastCode() const { return code_; }
  bool Idle() const { return state_ == State::kIdle; }

  // The CPU may write MARK (VIFn_MARK) to clear STAT.MRK.
  void WriteMark(u32 v) { mark_ = v & 0xFFFF; stat_ &= ~kStatMrk; }
  // Back to power-on state (registers and a command in progress).
  void Reset();

 private:
  enum class State { kIdle, kSkip, kWords, kMpg, kDirect, kUnpack };

  bool Word(u32 w);
  bool Command(u32 w);
  bool Finish();
  bool StartProgram(u32 cmd, u32 addr);
  void RunUnpack();
  void FlushDirect();

  int unit_;
  u32 stat_ = 0, cl_ = 0, wl_ = 0, mode_ = 0, mask_ = 0, mark_ = 0, code_ = 0, num_ = 0;
  u32 row_[4] = {}, col_[4] = {};
  u32 base_ = 0, ofst_ = 0, tops_ = 0, itops_ = 0, top_ = 0, itop_ = 0;
  bool dbf_ = false;

  // Command in progress.
  State state_ = State::kIdle;
  u32 pos_ = 0;         // word position within the current quadword
  u32 cmd_ = 0;         // its VIF code
  u32 need_ = 0;        // data words still expected
  u32 skip_ = 0;        // alignment words to skip before the data
  u32 buf_[4] = {};     // STMASK/STROW/STCOL data
  u32 nbuf_ = 0;
  u32 mpg_addr_ = 0;
  u32 mpg_word_ = 0;     // MPG: first half of an instruction
  bool mpg_half_ = false;
  State after_skip_ = State::kIdle;
  std::vector<u32> data_;  // UNPACK/DIRECT data gathered so far
};

Vif& Vif0();
Vif& Vif1();
Vif& Unit(int unit);
void ResetUnits();

}  // namespace vif
