// EE kernel stand-in: the INTC handler chains and the CPU interrupt-enable bit.
// Interrupts are delivered synchronously: a raised cause runs its handlers at once when it is
// enabled and the CPU accepts interrupts, else it stays pending until both become true.
#include "ee/kernel.h"

#include <vector>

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

void Deliver() {
  if (g_in_handler || !g_cpu_ie) return;
  for (int c = 0; c < kCauses; ++c) {
    Cause& k = g_causes[c];
    if (!k.pending || !k.enabled) continue;
    k.pending = false;
    g_in_handler = true;
    g_cpu_ie = false;  // handlers run with interrupts off, as on the console
    std::vector<Handler> chain = k.chain;
    for (const Handler& h : chain) {
      if (h.fn(c, h.arg, nullptr) == -1) break;  // -1 ends the chain
    }
    g_cpu_ie = true;
    g_in_handler = false;
  }
}
}  // namespace

int AddIntcHandler2(int cause, IntcHandler handler, int next, void* arg) {
  if (cause < 0 || cause >= kCauses || !handler) return -1;
  Handler h{g_next_id++, handler, arg};
  auto& chain = g_causes[cause].chain;
  if (next == 0) chain.insert(chain.begin(), h); else chain.push_back(h);
  return h.id;
}

int RemoveIntcHandler(int cause, int id) {
  if (cause < 0 || cause >= kCauses) return -1;
  auto& chain = g_causes[cause].chain;
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if (it->id == id) { chain.erase(it); return 0; }
  }
  return -1;
}

int EnableIntc(int cause) {
  if (cause < 0 || cause >= kCauses) return 0;
  bool was = g_causes[cause].enabled;
  g_causes[cause].enabled = true;
  Deliver();
  return was ? 0 : 1;
}

int DisableIntc(int cause) {
  if (cause < 0 || cause >= kCauses) return 0;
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

void FlushCache(int) {}
void iFlushCache(int) {}

namespace ee {
void RaiseInterrupt(int cause) {
  if (cause < 0 || cause >= kCauses) return;
  g_causes[cause].pending = true;
  Deliver();
}
bool InterruptsEnabled() { return g_cpu_ie; }
void ResetKernel() {
  for (Cause& c : g_causes) c = Cause{};
  g_cpu_ie = true;
  g_in_handler = false;
}
}  // namespace ee
