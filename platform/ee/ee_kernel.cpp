// EE kernel stand-in: the INTC handler chains, the INTC status and mask registers, the CPU
// interrupt-enable bit and the v-blank source. Models the console kernel's interrupt dispatch:
// a raised cause runs its handler chain at once when the cause is enabled (I_MASK) and the CPU
// accepts interrupts, else it stays pending (I_STAT) until both become true. Delivery is
// synchronous, at the stand-in's defined points; no host thread ever runs a handler.
#include "ee/kernel.h"

#include <vector>

#include "ee/timer.h"
#include "gs/gs.h"

namespace {
struct Handler {
  int id;
  IntcHandler fn;
  void* arg;
};
struct Cause {
  std::vector<Handler> chain;
  bool enabled = false;
  bool pending = false;
};
constexpr int kCauses = 15;
Cause g_causes[kCauses];
bool g_cpu_ie = true;
int g_next_id = 1;
bool g_in_handler = false;
ee::VideoMode g_video = ee::VideoMode::kNtsc;
u64 g_vblanks = 0;
struct VBlankServiceEntry {
  int id;
  ee::VBlankService fn;
  void* arg;
};
std::vector<VBlankServiceEntry> g_vblank_services;
int g_next_service_id = 1;

bool ValidCause(int cause) { return cause >= 0 && cause < kCauses; }

// Runs every deliverable cause, lowest cause first, until none is left. A handler runs with
// interrupts off; a cause it raises (or re-enables) is delivered after it returns.
void Deliver() {
  if (g_in_handler) return;
  for (;;) {
    if (!g_cpu_ie) return;
    int c = 0;
    while (c < kCauses && !(g_causes[c].pending && g_causes[c].enabled)) ++c;
    if (c == kCauses) return;
    Cause& k = g_causes[c];
    k.pending = false;
    g_in_handler = true;
    g_cpu_ie = false;
    std::vector<Handler> chain = k.chain;
    for (const Handler& h : chain) {
      if (h.fn(c, h.arg, nullptr) == -1) break;  // -1 ends the chain
    }
    g_cpu_ie = true;  // the kernel returns from the exception with interrupts on
    g_in_handler = false;
  }
}
}  // namespace

int AddIntcHandler2(int cause, IntcHandler handler, int next, void* arg) {
  if (!ValidCause(cause) || !handler) return -1;
  Handler h{g_next_id++, handler, arg};
  auto& chain = g_causes[cause].chain;
  if (next == 0) chain.insert(chain.begin(), h); else chain.push_back(h);
  return h.id;
}

int RemoveIntcHandler(int cause, int id) {
  if (!ValidCause(cause)) return -1;
  auto& chain = g_causes[cause].chain;
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if (it->id == id) { chain.erase(it); return 0; }
  }
  return -1;
}

int EnableIntc(int cause) {
  if (!ValidCause(cause)) return 0;
  bool was = g_causes[cause].enabled;
  g_causes[cause].enabled = true;
  Deliver();
  return was ? 0 : 1;
}

int DisableIntc(int cause) {
  if (!ValidCause(cause)) return 0;
  bool was = g_causes[cause].enabled;
  g_causes[cause].enabled = false;
  return was ? 1 : 0;
}

int DIntr() {
  int was = g_cpu_ie ? 1 : 0;
  g_cpu_ie = false;
  return was;
}

int EIntr() {
  int was = g_cpu_ie ? 1 : 0;
  g_cpu_ie = true;
  Deliver();
  return was;
}

// No caches to maintain: DMA reads the same memory the CPU wrote.
void FlushCache(int) {}
void iFlushCache(int) {}

namespace ee {
void RaiseInterrupt(int cause) {
  if (!ValidCause(cause)) return;
  g_causes[cause].pending = true;
  Deliver();
}

bool InterruptsEnabled() { return g_cpu_ie; }

void ResetKernel() {
  for (Cause& c : g_causes) c = Cause{};
  g_cpu_ie = true;
  g_in_handler = false;
  g_video = VideoMode::kNtsc;
  g_vblanks = 0;
}

u32 IntcStat() {
  u32 v = 0;
  for (int c = 0; c < kCauses; ++c) v |= g_causes[c].pending ? 1u << c : 0;
  return v;
}

u32 IntcMask() {
  u32 v = 0;
  for (int c = 0; c < kCauses; ++c) v |= g_causes[c].enabled ? 1u << c : 0;
  return v;
}

void IntcWriteStat(u32 value) {
  for (int c = 0; c < kCauses; ++c) {
    if (value & (1u << c)) g_causes[c].pending = false;
  }
}

void IntcWriteMask(u32 value) {
  for (int c = 0; c < kCauses; ++c) {
    if (value & (1u << c)) g_causes[c].enabled = !g_causes[c].enabled;
  }
  Deliver();
}

void SetVideoMode(VideoMode mode) { g_video = mode; }
VideoMode GetVideoMode() { return g_video; }

u64 FieldCycles() {
  // NTSC fields come at 60000/1001 Hz, PAL fields at 50 Hz.
  return g_video == VideoMode::kPal ? u64{kBusClockHz} / 50 : u64{kBusClockHz} * 1001 / 60000;
}

void WaitVBlank() {
  AdvanceBusCycles(FieldCycles());
  ++g_vblanks;
  // A copy: a service may add or remove services while it runs.
  const std::vector<VBlankServiceEntry> services = g_vblank_services;
  for (const VBlankServiceEntry& s : services) s.fn(s.arg);
  gs::VSync();  // CSR.FIELD and VSINT, then the v-blank start and end causes
}

u64 VBlankCount() { return g_vblanks; }

int AddVBlankService(VBlankService fn, void* arg) {
  if (fn == nullptr) return -1;
  const int id = g_next_service_id++;
  g_vblank_services.push_back({id, fn, arg});
  return id;
}

void RemoveVBlankService(int id) {
  std::erase_if(g_vblank_services, [id](const VBlankServiceEntry& s) { return s.id == id; });
}
}  // namespace ee
