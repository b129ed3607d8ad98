// SIF DMA of the stand-in: EE-to-IOP transfers into the 2 MB of IOP memory, the request queue
// and the watchers through which service modules notice data that arrived for them.
// Models the console's sceSifSetDma/sceSifDmaStat: a request either enters the queue whole or is
// refused with id 0; accepted transfers land before the module polls its buffers.
#include <cstdio>
#include <cstring>
#include <vector>

#include "iop/sif.h"

namespace iop {
void SifDmaReset();
}

namespace {

struct Watcher {
  u32 addr;
  u32 size;
  iop::DmaArrival fn;
  void* ctx;
};

// A block of IOP memory held by a service module.
struct IopBlock {
  u32 addr;
  u32 size;
};

struct DmaState {
  u8* memory = nullptr;
  std::vector<IopBlock> blocks;  // held blocks, in address order
  u32 next_id = 1;
  u32 accepted = 0;
  u32 full_count = 0;
  u32 full_addr = iop::kAnyAddress;
  std::vector<Watcher> watchers;
};

DmaState& State() {
  static DmaState* s = [] {
    auto* d = new DmaState;
    d->memory = new u8[iop::kIopMemorySize]();
    return d;
  }();
  return *s;
}

bool Overlaps(u32 a, u32 an, u32 b, u32 bn) { return u64{a} < u64{b} + bn && u64{b} < u64{a} + an; }

}  // namespace

u32 sceSifSetDma(sceSifDmaData* sdd, int count) {
  DmaState& st = State();
  if (!sdd || count <= 0) return 0;
  if (st.full_count) {
    bool hit = st.full_addr == iop::kAnyAddress;
    for (int i = 0; i < count && !hit; ++i) hit = sdd[i].addr == st.full_addr;
    if (hit) {
      --st.full_count;
      return 0;
    }
  }
  // The whole request is checked before anything moves: a transfer that leaves IOP memory or
  // does not come from EE memory is refused, never written past the end.
  for (int i = 0; i < count; ++i) {
    if (!iop::IopMemory(sdd[i].addr, sdd[i].size) || (sdd[i].size && sdd[i].data == 0)) {
      std::printf("SIF DMA: transfer 0x%x bytes to IOP 0x%x refused (outside IOP memory)\n", sdd[i].size,
                  sdd[i].addr);
      return 0;
    }
  }
  for (int i = 0; i < count; ++i)
    if (sdd[i].size) std::memcpy(st.memory + sdd[i].addr, ee::Ptr<const u8>(sdd[i].data), sdd[i].size);
  ++st.accepted;
  u32 id = st.next_id++;
  if (st.next_id == 0) st.next_id = 1;
  // The modules poll their buffers; here they see each arrival right after it landed.
  for (int i = 0; i < count; ++i) {
    std::vector<Watcher> ws = st.watchers;
    for (const Watcher& w : ws)
      if (Overlaps(w.addr, w.size, sdd[i].addr, sdd[i].size ? sdd[i].size : 1)) w.fn(sdd[i].addr, sdd[i].size, w.ctx);
  }
  return id;
}

int sceSifDmaStat(u32 /*id*/) { return -1; }  // transfers complete when they are queued

namespace iop {

u8* IopMemory(u32 addr, u32 size) {
  if (u64{addr} + size > kIopMemorySize) return nullptr;
  return State().memory + addr;
}

// First fit from the user base: a module that stops returns its blocks, so modules can be
// loaded and unloaded any number of times.
u32 IopAlloc(u32 size, u32 align) {
  DmaState& st = State();
  if (align == 0) align = 16;
  if (size == 0) return 0;
  u64 from = kIopUserBase;
  for (size_t i = 0; i <= st.blocks.size(); ++i) {
    const u64 a = (from + align - 1) / align * align;
    const u64 limit = i < st.blocks.size() ? st.blocks[i].addr : kIopMemorySize;
    if (a + size <= limit) {
      st.blocks.insert(st.blocks.begin() + static_cast<long>(i), IopBlock{static_cast<u32>(a), size});
      return static_cast<u32>(a);
    }
    if (i < st.blocks.size()) from = u64{st.blocks[i].addr} + st.blocks[i].size;
  }
  return 0;
}

void IopFree(u32 addr) {
  auto& v = State().blocks;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->addr == addr) {
      v.erase(it);
      return;
    }
}

u32 IopBytesInUse() {
  u32 n = 0;
  for (const IopBlock& b : State().blocks) n += b.size;
  return n;
}

void WatchDma(u32 iop_addr, u32 size, DmaArrival fn, void* ctx) {
  if (fn) State().watchers.push_back({iop_addr, size, fn, ctx});
}

void UnwatchDma(void* ctx) {
  auto& v = State().watchers;
  for (auto it = v.begin(); it != v.end();) it = it->ctx == ctx ? v.erase(it) : it + 1;
}

void SifInjectDmaQueueFull(u32 count, u32 iop_addr) {
  State().full_count = count;
  State().full_addr = iop_addr;
}

u32 SifDmaRequestCount() { return State().accepted; }

void SifDmaReset() {
  DmaState& st = State();
  std::memset(st.memory, 0, kIopMemorySize);
  st.blocks.clear();
  st.accepted = 0;
  st.full_count = 0;
  st.full_addr = kAnyAddress;
  st.watchers.clear();
}

}  // namespace iop
