// VIF0/VIF1 stand-in: decodes the VIF code stream a DMA channel delivers, unpacks data into VU
// data memory, uploads microcode, starts VU programs and passes DIRECT data to GIF PATH2.
// Models the console's VIF command set; see vif/vif.h for what is covered.
#include "vif/vif.h"

#include <cstring>

#include "dma/dma.h"
#include "ee/kernel.h"
#include "gs/gif.h"
#include "vu/vu.h"

namespace vif {

Vif::Vif(int unit) : unit_(unit) {}

void Vif::Reset() {
  int unit = unit_;
  *this = Vif(unit);
}

bool Vif::Feed(const u128* qwords, u32 qwc) {
  const u32* w = reinterpret_cast<const u32*>(qwords);
  bool ok = true;
  for (u32 i = 0; i < qwc * 4 && ok; ++i) {
    pos_ = i & 3;
    ok = Word(w[i]);
  }
  if (ok && state_ == State::kDirect) FlushDirect();
  return ok;
}

bool Vif::FeedTag(const u128& tag) {
  const u32* w = reinterpret_cast<const u32*>(&tag);
  pos_ = 2;
  if (!Word(w[2])) return false;
  pos_ = 3;
  if (!Word(w[3])) return false;
  if (state_ == State::kDirect) FlushDirect();
  return true;
}

bool Vif::Word(u32 w) {
  switch (state_) {
    case State::kIdle: return Command(w);
    case State::kSkip:
      if (--skip_ == 0) state_ = after_skip_;
      return true;
    case State::kWords:
      buf_[nbuf_++] = w;
      if (nbuf_ < need_) return true;
      switch (Code{cmd_}.Cmd()) {
        case kStmask: mask_ = buf_[0]; break;
        case kStrow: std::memcpy(row_, buf_, sizeof row_); break;
        default: std::memcpy(col_, buf_, sizeof col_); break;
      }
      return Finish();
    case State::kMpg:
      if (!mpg_half_) {
        mpg_word_ = w;
        mpg_half_ = true;
        return true;
      } else {
        u32 pair[2] = {mpg_word_, w};
        vu::Unit(unit_).WriteMicro(mpg_addr_++, pair, 1);
        mpg_half_ = false;
        num_ = --need_;
        return need_ == 0 ? Finish() : true;
      }
    case State::kDirect:
      data_.push_back(w);
      if (--need_ == 0) {
        FlushDirect();
        return Finish();
      }
      return true;
    case State::kUnpack:
      data_.push_back(w);
      if (--need_ == 0) {
        RunUnpack();
        return Finish();
      }
      return true;
  }
  return true;
}

// A command is done: its interrupt bit raises the unit's VIF interrupt.
bool Vif::Finish() {
  state_ = State::kIdle;
  data_.clear();
  num_ = 0;
  if (Code{cmd_}.Irq()) {
    stat_ |= kStatInt;
    ee::RaiseInterrupt(unit_ == 0 ? INTC_VIF0 : INTC_VIF1);
  }
  return true;
}

bool Vif::Command(u32 w) {
  Code c{w};
  cmd_ = code_ = w;
  const bool vif1 = unit_ == 1;
  auto vif1_only = [&]() {
    dma::ReportFault("vif%d: command 0x%02x exists on VIF1 only", unit_, c.Cmd());
    stat_ |= kStatEr1;
    return false;
  };
  if (c.IsUnpack()) {
    u32 vn = c.Vn(), vl = c.Vl();
    if (vl == 3 && vn != 3) {
      dma::ReportFault("vif%d: invalid UNPACK format 0x%02x", unit_, c.Cmd());
      stat_ |= kStatEr1;
      return false;
    }
    u32 num = c.Num() ? c.Num() : 256;
    u32 cl = cl_, wl = wl_;
    if (wl == 0) cl = wl = 1;
    u32 vectors = num;
    if (wl > cl) vectors = (num / wl) * cl + (num % wl < cl ? num % wl : cl);
    u32 bits = vl == 3 ? 16 : (32u >> vl) * (vn + 1);
    need_ = (vectors * bits + 31) / 32;
    num_ = num;
    data_.clear();
    if (need_ == 0) {
      RunUnpack();
      return Finish();
    }
    state_ = State::kUnpack;
    return true;
  }
  switch (c.Cmd()) {
    case kNop: break;
    case kStcycl:
      cl_ = c.Imm() & 0xFF;
      wl_ = (c.Imm() >> 8) & 0xFF;
      break;
    case kOffset:
      if (!vif1) return vif1_only();
      ofst_ = c.Imm() & 0x3FF;
      dbf_ = false;
      stat_ &= ~kStatDbf;
      tops_ = base_;
      break;
    case kBase:
      if (!vif1) return vif1_only();
      base_ = c.Imm() & 0x3FF;
      break;
    case kItop: itops_ = c.Imm() & 0x3FF; break;
    case kStmod: mode_ = c.Imm() & 3; break;
    case kMskpath3:
      if (!vif1) return vif1_only();
      dma::SetPath3Masked((c.Imm() >> 15) & 1);
      break;
    case kMark:
      mark_ = c.Imm();
      stat_ |= kStatMrk;
      break;
    case kFlushe: break;  // the VU is idle whenever the VIF reads a code
    case kFlush:
    case kFlusha:
      if (!vif1) return vif1_only();
      break;  // PATH1/PATH2 (and PATH3) have finished: every transfer is synchronous
    case kMscal:
    case kMscalf:
    case kMscnt:
      if (!StartProgram(c.Cmd(), c.Imm())) return false;
      break;
    case kStmask:
      need_ = 1;
      nbuf_ = 0;
      state_ = State::kWords;
      return true;
    case kStrow:
    case kStcol:
      need_ = 4;
      nbuf_ = 0;
      state_ = State::kWords;
      return true;
    case kMpg:
      need_ = c.Num() ? c.Num() : 256;
      num_ = need_;
      mpg_addr_ = c.Imm();
      mpg_half_ = false;
      // Microcode starts on a 64-bit boundary.
      if ((pos_ & 1) == 0) {
        skip_ = 1;
        after_skip_ = State::kMpg;
        state_ = State::kSkip;
      } else {
        state_ = State::kMpg;
      }
      return true;
    case kDirect:
    case kDirecthl: {
      if (!vif1) return vif1_only();
      u32 n = c.Imm() ? c.Imm() : 65536;
      need_ = n * 4;
      data_.clear();
      // GIF data starts on a quadword boundary.
      if (pos_ != 3) {
        skip_ = 3 - pos_;
        after_skip_ = State::kDirect;
        state_ = State::kSkip;
      } else {
        state_ = State::kDirect;
      }
      return true;
    }
    default:
      dma::ReportFault("vif%d: unknown command 0x%02x (code 0x%08x)", unit_, c.Cmd(), w);
      stat_ |= kStatEr1;
      return false;
  }
  return Finish();
}

// MSCAL/MSCALF/MSCNT: VIF1 presents TOPS and ITOPS to the program as TOP and ITOP, then swaps
// its double buffer; the program runs to its stop.
bool Vif::StartProgram(u32 cmd, u32 addr) {
  vu::Vu& unit = vu::Unit(unit_);
  itop_ = itops_;
  unit.SetItop(itop_);
  if (unit_ == 1) {
    top_ = tops_;
    unit.SetTop(top_);
    dbf_ = !dbf_;
    if (dbf_) stat_ |= kStatDbf; else stat_ &= ~kStatDbf;
    tops_ = base_ + (dbf_ ? ofst_ : 0);
  }
  return cmd == kMscnt ? unit.Continue() : unit.Start(addr);
}

void Vif::FlushDirect() {
  u32 qwc = static_cast<u32>(data_.size() / 4);
  if (qwc == 0) return;
  gs::GifTransfer(2, reinterpret_cast<const u128*>(data_.data()), qwc);
  data_.erase(data_.begin(), data_.begin() + qwc * 4);
}

namespace {
// Element e of data vector k, widened to 32 bits.
u32 Element(const u8* bytes, u32 vn, u32 vl, bool usn, u32 k, u32 e) {
  u32 at = k * (vn + 1) + e;
  switch (vl) {
    case 0: { u32 v; std::memcpy(&v, bytes + at * 4, 4); return v; }
    case 1: { u16 v; std::memcpy(&v, bytes + at * 2, 2); return usn ? u32{v} : static_cast<u32>(static_cast<s32>(static_cast<s16>(v))); }
    default: { u8 v = bytes[at]; return usn ? u32{v} : static_cast<u32>(static_cast<s32>(static_cast<s8>(v))); }
  }
}
}  // namespace

// Writes the gathered UNPACK data into VU data memory. Skipping writes (CL >= WL) write WL of
// every CL quadwords; filling writes (WL > CL) write CL data vectors and WL - CL filled ones of
// every WL. A masked field takes ROW (1), COL of the cycle (2) or keeps memory (3); data fields
// go through STMOD (offset adds ROW, difference accumulates into ROW). Filled vectors have no
// data: their unmasked fields take ROW. V2 leaves z = x and w = y; V3 writes w = 0.
void Vif::RunUnpack() {
  Code c{cmd_};
  vu::Vu& unit = vu::Unit(unit_);
  const u32 vn = c.Vn(), vl = c.Vl();
  const u32 num = c.Num() ? c.Num() : 256;
  u32 cl = cl_, wl = wl_;
  if (wl == 0) cl = wl = 1;
  u32 addr = c.UnpackAddr();
  if (c.Flg() && unit_ == 1) addr += tops_;
  const u8* bytes = reinterpret_cast<const u8*>(data_.data());
  u32 k = 0;  // next data vector
  for (u32 i = 0; i < num; ++i) {
    u32 cycle = i % wl;
    u32 dest;
    bool from_data;
    if (wl <= cl) {
      dest = addr + (i / wl) * cl + cycle;
      from_data = true;
    } else {
      dest = addr + i;
      from_data = cycle < cl;
    }
    u32 in[4] = {0, 0, 0, 0};
    if (from_data) {
      if (vl == 3) {  // V4-5: RGBA 5-5-5-1
        u16 v;
        std::memcpy(&v, bytes + k * 2, 2);
        in[0] = (v & 0x1F) << 3;
        in[1] = ((v >> 5) & 0x1F) << 3;
        in[2] = ((v >> 10) & 0x1F) << 3;
        in[3] = (v >> 15) << 7;
      } else {
        for (u32 e = 0; e <= vn; ++e) in[e] = Element(bytes, vn, vl, c.Unsigned(), k, e);
        if (vn == 0) in[1] = in[2] = in[3] = in[0];
        if (vn == 1) { in[2] = in[0]; in[3] = in[1]; }
      }
      ++k;
    }
    u32 row = cycle < 3 ? cycle : 3;
    u32* out = unit.W(dest);
    for (u32 f = 0; f < 4; ++f) {
      u32 m = c.Masked() ? (mask_ >> (2 * (row * 4 + f))) & 3 : 0;
      switch (m) {
        case 0:
          if (!from_data) { out[f] = row_[f]; break; }
          if (mode_ == 1) out[f] = in[f] + row_[f];
          else if (mode_ == 2) out[f] = row_[f] = row_[f] + in[f];
          else out[f] = in[f];
          break;
        case 1: out[f] = row_[f]; break;
        case 2: out[f] = col_[row]; break;
        default: break;  // write-protected
      }
    }
  }
}

Vif& Vif0() {
  static Vif* v = new Vif(0);
  return *v;
}

Vif& Vif1() {
  static Vif* v = new Vif(1);
  return *v;
}

Vif& Unit(int unit) { return unit == 0 ? Vif0() : Vif1(); }

void ResetUnits() {
  Vif0().Reset();
  Vif1().Reset();
  dma::SetPath3Masked(false);
}

}  // namespace vif
