// VU0/VU1 stand-in: data and micro memory, the table of native microprograms that replace the
// uploads, program start and resume, and XGKICK to GIF PATH1. Models the console's VU micro
// mode as seen from the VIF: a program runs to its stop when started, synchronously.
#include "vu/vu.h"

#include <cstring>
#include <vector>

#include "dma/dma.h"
#include "gs/gif.h"

namespace vu {
namespace {

struct Entry {
  int id;
  ProgramDesc desc;
  u64 key;                 // key of the registered image
  u64 checked_gen = 0;     // micro-memory generation at which `matched` was computed
  bool matched = false;
};

std::vector<Entry>& Programs() {
  static std::vector<Entry> programs;
  return programs;
}
int g_next_id = 1;
u64 g_micro_gen[2] = {1, 1};  // bumped by every micro-memory write

bool Covers(const ProgramDesc& d, int unit, u32 pc) {
  return d.unit == unit && pc >= d.code_addr && pc < d.code_addr + d.image_bytes / 8;
}

// True when the upload of `e` is what micro memory holds at its address now.
bool Present(Entry& e, const Vu& vu) {
  u64 gen = g_micro_gen[vu.Unit()];
  if (e.checked_gen == gen) return e.matched;
  const u8* at = vu.Micro() + u64{e.desc.code_addr} * 8;
  if (e.desc.image) {
    e.matched = std::memcmp(at, e.desc.image, e.desc.image_bytes) == 0;
  } else {
    e.matched = ImageKey(at, e.desc.image_bytes) == e.key;
  }
  e.checked_gen = gen;
  return e.matched;
}

}  // namespace

u64 ImageKey(const void* bytes, u32 size) {
  const u8* p = static_cast<const u8*>(bytes);
  u64 h = 0xCBF29CE484222325ull;
  for (u32 i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

int RegisterProgram(const ProgramDesc& d) {
  if (d.unit != 0 && d.unit != 1) return -1;
  u32 micro = d.unit == 0 ? kVu0MicroBytes : kVu1MicroBytes;
  if (!d.run || d.image_bytes == 0 || d.image_bytes % 8 != 0) return -1;
  if (u64{d.code_addr} * 8 + d.image_bytes > micro) return -1;
  Entry e{g_next_id++, d, d.image ? ImageKey(d.image, d.image_bytes) : d.key};
  Programs().push_back(e);
  return e.id;
}

bool UnregisterProgram(int id) {
  auto& v = Programs();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->id == id) { v.erase(it); return true; }
  }
  return false;
}

void ClearPrograms() { Programs().clear(); }

Vu::Vu(int unit)
    : unit_(unit),
      data_qwords_(unit == 0 ? kVu0DataQwords : kVu1DataQwords),
      micro_bytes_(unit == 0 ? kVu0MicroBytes : kVu1MicroBytes),
      data_(new u128[data_qwords_]),
      micro_(new u8[micro_bytes_]) {
  Reset();
}

void Vu::Reset() {
  std::memset(static_cast<void*>(data_), 0, data_qwords_ * sizeof(u128));
  std::memset(micro_, 0, micro_bytes_);
  std::memset(vi, 0, sizeof vi);
  std::memset(vf, 0, sizeof vf);
  top_ = itop_ = resume_pc_ = 0;
  faulted_ = false;
  runs_ = 0;
  ++g_micro_gen[unit_];
}

void Vu::WriteMicro(u32 addr, const u32* words, u32 count) {
  u32 instrs = micro_bytes_ / 8;
  for (u32 i = 0; i < count; ++i) {
    u32 at = ((addr + i) % instrs) * 8;
    std::memcpy(micro_ + at, words + 2 * i, 8);
  }
  ++g_micro_gen[unit_];
}

bool Vu::Xgkick(u32 addr) {
  if (unit_ != 1) {
    dma::ReportFault("vu0: XGKICK exists on VU1 only");
    faulted_ = true;
    return false;
  }
  // Walk the tags to the one with EOP; the whole packet must fit in data memory.
  u32 total = 0;
  for (;;) {
    if (total >= data_qwords_) {
      dma::ReportFault("vu1: XGKICK at 0x%03x: GIF packet without EOP within data memory", addr);
      faulted_ = true;
      return false;
    }
    KickTag tag{Qw(addr + total).lo};
    total += 1 + tag.DataQwords();
    if (tag.Eop()) break;
  }
  if (total > data_qwords_) {
    dma::ReportFault("vu1: XGKICK at 0x%03x: GIF packet of %u quadwords exceeds data memory", addr, total);
    faulted_ = true;
    return false;
  }
  u32 first = addr & (data_qwords_ - 1);
  if (first + total <= data_qwords_) {
    gs::GifTransfer(1, data_ + first, total);
  } else {  // the packet wraps at the end of data memory
    u32 head = data_qwords_ - first;
    gs::GifTransfer(1, data_ + first, head);
    gs::GifTransfer(1, data_, total - head);
  }
  return true;
}

bool Vu::Start(u32 pc) {
  for (Entry& e : Programs()) {
    if (!Covers(e.desc, unit_, pc) || !Present(e, *this)) continue;
    ++runs_;
    faulted_ = false;
    u32 next = e.desc.run(*this, pc);
    resume_pc_ = next;
    return !faulted_;
  }
  dma::ReportFault("vu%d: no native program is registered for the code at micro address 0x%03x", unit_, pc);
  faulted_ = true;
  return false;
}

bool Vu::Continue() { return Start(resume_pc_); }

Vu& Vu0() {
  static Vu* v = new Vu(0);
  return *v;
}

Vu& Vu1() {
  static Vu* v = new Vu(1);
  return *v;
}

Vu& Unit(int unit) { return unit == 0 ? Vu0() : Vu1(); }

void ResetUnits() {
  Vu0().Reset();
  Vu1().Reset();
}

}  // namespace vu
