// EE memory arena: the console C library's allocator (malloc/memalign/free) over one low,
// fixed mapping, so every address the game and its tests handle fits a 32-bit word.
// Boundary-tagged blocks in size-class bins; neighbours merge on release.
#include "ee/memory.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "ee/asan.h"

// Block headers are never poisoned; free payloads are, except their list links.
#define EE_POISON(p, n) ee::AsanPoison((p), (n))
#define EE_UNPOISON(p, n) ee::AsanUnpoison((p), (n))

namespace ee {
namespace {

// Block header, 16 bytes in front of every payload.
struct Block {
  u32 prev_size;  // size of the previous block, valid while that block is free
  u32 size;       // whole block including this header, multiple of 16
  u32 flags;      // kUsed, kPrevUsed
  u32 magic;
};
// A free block keeps its list links in the first payload bytes.
struct FreeLinks {
  Block* next;
  Block* prev;
};

constexpr u32 kUsed = 1;
constexpr u32 kPrevUsed = 2;
constexpr u32 kMagicUsed = 0x45454d55;  // "UMEE"
constexpr u32 kMagicFree = 0x45454d46;  // "FMEE"
constexpr u32 kHeader = sizeof(Block);
constexpr u32 kMinBlock = 32;
constexpr int kBins = 192;

std::mutex g_lock;
bool g_ready = false;
Block* g_bins[kBins];
u64 g_bitmap[kBins / 64];
std::size_t g_in_use = 0;

// The arena is part of the program's zero-initialised data: a non-PIE executable places it at
// a fixed low address chosen at link time, and the host's own heap (brk) begins above it, so
// nothing can take the range first. The kernel provides its pages on first touch.
alignas(4096) u8 g_arena[kArenaSize];

inline u8* Base() { return g_arena; }
inline FreeLinks* Links(Block* b) { return reinterpret_cast<FreeLinks*>(b + 1); }
inline Block* Next(Block* b) { return reinterpret_cast<Block*>(reinterpret_cast<u8*>(b) + b->size); }
inline Block* Prev(Block* b) { return reinterpret_cast<Block*>(reinterpret_cast<u8*>(b) - b->prev_size); }
inline Block* FromPayload(const void* p) { return reinterpret_cast<Block*>(const_cast<u8*>(static_cast<const u8*>(p)) - kHeader); }

int BinOf(u32 size) {
  if (size < 1024) return static_cast<int>(size / 16);
  int l = 31 - __builtin_clz(size);
  int sub = static_cast<int>((size >> (l - 2)) & 3);
  return 64 + (l - 10) * 4 + sub;
}

void BinInsert(Block* b) {
  int i = BinOf(b->size);
  FreeLinks* l = Links(b);
  EE_UNPOISON(l, sizeof(FreeLinks));
  l->prev = nullptr;
  l->next = g_bins[i];
  if (g_bins[i]) Links(g_bins[i])->prev = b;
  g_bins[i] = b;
  g_bitmap[i / 64] |= u64{1} << (i % 64);
  b->magic = kMagicFree;
}

void BinRemove(Block* b) {
  int i = BinOf(b->size);
  FreeLinks* l = Links(b);
  if (l->prev) Links(l->prev)->next = l->next; else g_bins[i] = l->next;
  if (l->next) Links(l->next)->prev = l->prev;
  if (!g_bins[i]) g_bitmap[i / 64] &= ~(u64{1} << (i % 64));
}

// Marks b free, with correct boundary tag and the next block's kPrevUsed cleared.
void MakeFree(Block* b) {
  b->flags &= ~kUsed;
  Block* n = Next(b);
  n->prev_size = b->size;
  n->flags &= ~kPrevUsed;
  BinInsert(b);
}

// Finds a free block of at least need bytes and removes it from its bin.
Block* TakeFit(u32 need) {
  int i = BinOf(need);
  for (Block* b = g_bins[i]; b; b = Links(b)->next) {
    if (b->size >= need) { BinRemove(b); return b; }
  }
  for (int w = (i + 1) / 64; w < kBins / 64; ++w) {
    u64 bits = g_bitmap[w];
    if (w == (i + 1) / 64) bits &= ~u64{0} << ((i + 1) % 64);
    if (bits) {
      Block* b = g_bins[w * 64 + __builtin_ctzll(bits)];
      BinRemove(b);
      return b;
    }
  }
  return nullptr;
}

// Splits the tail of a used block b beyond need bytes back into the free bins.
void SplitTail(Block* b, u32 need) {
  if (b->size - need < kMinBlock) return;
  Block* rest = reinterpret_cast<Block*>(reinterpret_cast<u8*>(b) + need);
  EE_UNPOISON(rest, kHeader);  // a new header inside what was payload
  rest->size = b->size - need;
  rest->flags = kPrevUsed;
  b->size = need;
  Block* n = Next(rest);
  if (!(n->flags & kUsed)) {  // merge with a free follower
    BinRemove(n);
    rest->size += n->size;
  }
  MakeFree(rest);
}

void MarkUsed(Block* b) {
  b->flags |= kUsed;
  b->magic = kMagicUsed;
  Next(b)->flags |= kPrevUsed;
}

// Lists the mappings below 256 MB, to show what holds a range the arena needs.
void DumpLowMappings() {
  std::FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    if (std::strtoull(line, nullptr, 16) < kAddressLimit) std::fputs(line, stderr);
  }
  std::fclose(f);
}

void InitLocked() {
  if (g_ready) return;
  if (reinterpret_cast<std::uintptr_t>(Base()) + kArenaSize > kAddressLimit) {
    std::fprintf(stderr, "ee: the EE memory arena at %p does not lie below 256 MB\n", static_cast<void*>(Base()));
    std::_Exit(70);
  }
  void* spr = Scratchpad();
  void* got = mmap(spr, kScratchpadSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (got != spr) {
    std::fprintf(stderr, "ee: cannot map the scratchpad at 0x%08x: %s\n", kScratchpadBase,
                 got == MAP_FAILED ? std::strerror(errno) : "range is taken");
    DumpLowMappings();
    std::_Exit(70);
  }
  // One free block over the arena, closed by a used sentinel header at its end.
  Block* first = reinterpret_cast<Block*>(Base());
  first->size = kArenaSize - kHeader;
  first->flags = kPrevUsed;
  first->prev_size = 0;
  Block* end = reinterpret_cast<Block*>(Base() + kArenaSize - kHeader);
  end->size = kHeader;
  end->flags = kUsed;
  end->magic = kMagicUsed;
  std::memset(g_bins, 0, sizeof g_bins);
  std::memset(g_bitmap, 0, sizeof g_bitmap);
  MakeFree(first);
  EE_POISON(Base() + kHeader + sizeof(FreeLinks), first->size - kHeader - sizeof(FreeLinks));
  g_ready = true;
}

bool SizeToNeed(std::size_t size, u32* need) {
  if (size > kArenaSize) return false;
  u32 n = (static_cast<u32>(size) + 15u) & ~15u;
  n += kHeader;
  if (n < kMinBlock) n = kMinBlock;
  *need = n;
  return true;
}

void* AllocLocked(std::size_t size) {
  InitLocked();
  u32 need;
  if (!SizeToNeed(size, &need)) return nullptr;
  Block* b = TakeFit(need);
  if (!b) return nullptr;
  MarkUsed(b);
  SplitTail(b, need);
  g_in_use += b->size;
  EE_UNPOISON(b + 1, b->size - kHeader);
  return b + 1;
}

[[noreturn]] void BadPointer(const char* what, const void* p) {
  std::fprintf(stderr, "ee: %s of a pointer that is not an arena block: %p\n", what, p);
  std::abort();
}

// The block whose payload starts at p, or null. Merged-away headers have their magic cleared,
// so only a live block's header carries the used magic. May read a poisoned free payload.
__attribute__((no_sanitize_address)) Block* LiveBlockAt(const void* p) {
  // The header lies in front of the payload, so the arena's first bytes are never a payload.
  if (!InArena(p) || p < Base() + kHeader || (reinterpret_cast<std::uintptr_t>(p) & 15) != 0) return nullptr;
  Block* b = FromPayload(p);
  if (b->magic != kMagicUsed || !(b->flags & kUsed)) return nullptr;
  return b;
}

Block* CheckedBlock(const char* what, const void* p) {
  Block* b = LiveBlockAt(p);
  if (!b) BadPointer(what, p);
  return b;
}

void FreeLocked(void* p) {
  Block* b = CheckedBlock("free", p);
  g_in_use -= b->size;
  EE_POISON(b + 1, b->size - kHeader);
  Block* n = Next(b);
  if (!(n->flags & kUsed)) {
    BinRemove(n);
    b->size += n->size;
    n->magic = 0;
  }
  if (!(b->flags & kPrevUsed)) {
    Block* pr = Prev(b);
    BinRemove(pr);
    pr->size += b->size;
    b->magic = 0;
    b = pr;
  }
  MakeFree(b);
}

}  // namespace

void InitAddressSpace() {
  std::lock_guard<std::mutex> g(g_lock);
  InitLocked();
}

bool AddressSpaceReady() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_ready;
}

void* Malloc(std::size_t size) {
  std::lock_guard<std::mutex> g(g_lock);
  return AllocLocked(size);
}

void* Memalign(std::size_t align, std::size_t size) {
  if (align <= 16) return Malloc(size);
  if ((align & (align - 1)) != 0 || align > kArenaSize) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  InitLocked();
  u32 need;
  if (!SizeToNeed(size, &need)) return nullptr;
  std::size_t room = std::size_t{need} + align + kMinBlock;
  if (room > kArenaSize) return nullptr;
  Block* b = TakeFit(static_cast<u32>(room));
  if (!b) return nullptr;
  // Place the payload on the alignment, leaving either no gap or a gap that forms a free block.
  auto start = reinterpret_cast<std::uintptr_t>(b + 1);
  std::uintptr_t aligned = (start + align - 1) & ~(std::uintptr_t{align} - 1);
  while (aligned != start && aligned - start < kMinBlock) aligned += align;
  if (aligned != start) {
    // The gap in front stays free as a block of its own; b is free and unbinned here.
    u32 gap = static_cast<u32>(aligned - start);
    Block* nb = FromPayload(reinterpret_cast<void*>(aligned));
    EE_UNPOISON(nb, kHeader);
    nb->size = b->size - gap;
    nb->flags = 0;
    nb->prev_size = gap;
    b->size = gap;
    BinInsert(b);
    b = nb;
  }
  MarkUsed(b);
  SplitTail(b, need);
  g_in_use += b->size;
  EE_UNPOISON(b + 1, b->size - kHeader);
  return b + 1;
}

void* Calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > kArenaSize / size) return nullptr;
  void* p = Malloc(count * size);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void* Realloc(void* p, std::size_t size) {
  if (!p) return Malloc(size);
  if (size == 0) { Free(p); return nullptr; }
  std::size_t old;
  {
    std::lock_guard<std::mutex> g(g_lock);
    Block* b = CheckedBlock("realloc", p);
    old = b->size - kHeader;
    u32 need;
    if (!SizeToNeed(size, &need)) return nullptr;
    if (need <= b->size) {
      g_in_use -= b->size;
      SplitTail(b, need);
      g_in_use += b->size;
      return p;
    }
  }
  void* q = Malloc(size);
  if (!q) return nullptr;
  std::memcpy(q, p, old < size ? old : size);
  Free(p);
  return q;
}

void Free(void* p) {
  if (!p) return;
  std::lock_guard<std::mutex> g(g_lock);
  FreeLocked(p);
}

std::size_t BlockSize(const void* p) {
  std::lock_guard<std::mutex> g(g_lock);
  return CheckedBlock("size query", p)->size - kHeader;
}

bool IsBlock(const void* p) {
  std::lock_guard<std::mutex> g(g_lock);
  return g_ready && LiveBlockAt(p) != nullptr;
}

std::size_t ArenaBytesInUse() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_in_use;
}

bool InArena(const void* p, std::size_t size) {
  auto v = reinterpret_cast<std::uintptr_t>(p);
  auto base = reinterpret_cast<std::uintptr_t>(Base());
  return v >= base && size <= kArenaSize && v - base <= kArenaSize - size;
}

void* ArenaBase() { return Base(); }

bool InScratchpad(const void* p, std::size_t size) {
  auto v = reinterpret_cast<std::uintptr_t>(p);
  return v >= kScratchpadBase && size <= kScratchpadSize && v - kScratchpadBase <= kScratchpadSize - size;
}

void AddressFault(std::uintptr_t value) {
  std::fprintf(stderr, "ee: address 0x%llx does not fit a 32-bit word\n", static_cast<unsigned long long>(value));
  std::abort();
}

// ---- EE stack ----
namespace {
thread_local bool t_on_ee_stack = false;
struct StackCall {
  const std::function<void()>* fn;
  std::exception_ptr error;
  ucontext_t caller;
};
thread_local StackCall* t_call = nullptr;

void StackEntry() {
  StackCall* c = t_call;
  try {
    (*c->fn)();
  } catch (...) {
    c->error = std::current_exception();
  }
  // Returning resumes the caller through uc_link.
}

// The lowest page of every EE stack is a guard page: an overflow stops there with a fault instead
// of running on into the arena blocks below. The fault handler runs on a signal stack of its own
// (the faulting stack has no room left) and hands faults elsewhere to the handler it replaced.
constexpr std::size_t kPage = 4096;
constexpr int kGuardSlots = 64;
std::atomic<std::uintptr_t> g_guards[kGuardSlots];
struct sigaction g_prev_segv;
std::once_flag g_segv_once;
// Each thread's signal stack, in host memory (never seen by the game), given back at thread exit.
struct AltStack {
  void* mem = nullptr;
  ~AltStack() {
    if (!mem) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(mem);
  }
};
thread_local AltStack t_alt_stack;

bool InGuard(std::uintptr_t a) {
  for (const auto& g : g_guards) {
    const std::uintptr_t base = g.load(std::memory_order_relaxed);
    if (base != 0 && a >= base && a - base < kPage) return true;
  }
  return false;
}

void OnSegv(int sig, siginfo_t* info, void* uc) {
  if (InGuard(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
    static const char kMsg[] = "ee: EE stack overflow: the stack ran into its guard page\n";
    [[maybe_unused]] const ssize_t n = write(2, kMsg, sizeof kMsg - 1);
    std::abort();
  }
  if (g_prev_segv.sa_flags & SA_SIGINFO) {
    g_prev_segv.sa_sigaction(sig, info, uc);
  } else if (g_prev_segv.sa_handler != SIG_DFL && g_prev_segv.sa_handler != SIG_IGN) {
    g_prev_segv.sa_handler(sig);
  } else {
    sigaction(SIGSEGV, &g_prev_segv, nullptr);  // the fault repeats and ends the process
  }
}

void InstallGuardHandler() {
  if (!t_alt_stack.mem) {
    stack_t ss{};
    ss.ss_size = 64 * 1024;
    ss.ss_sp = std::malloc(ss.ss_size);
    if (ss.ss_sp && sigaltstack(&ss, nullptr) == 0) {
      t_alt_stack.mem = ss.ss_sp;
    } else {
      std::free(ss.ss_sp);
    }
  }
  std::call_once(g_segv_once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnSegv;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &g_prev_segv);
  });
}

void SetGuard(u8* page, bool on) {
  if (on) {
    for (auto& g : g_guards) {
      std::uintptr_t empty = 0;
      if (g.compare_exchange_strong(empty, reinterpret_cast<std::uintptr_t>(page))) break;
    }
    mprotect(page, kPage, PROT_NONE);
  } else {
    mprotect(page, kPage, PROT_READ | PROT_WRITE);
    for (auto& g : g_guards) {
      std::uintptr_t mine = reinterpret_cast<std::uintptr_t>(page);
      if (g.compare_exchange_strong(mine, 0)) break;
    }
  }
}
}  // namespace

void RunOnEeStack(const std::function<void()>& fn, std::size_t stack_size) {
  if (t_on_ee_stack) { fn(); return; }
  InstallGuardHandler();
  const std::size_t usable = (stack_size + kPage - 1) & ~(kPage - 1);
  u8* block = static_cast<u8*>(Memalign(kPage, usable + kPage));
  if (!block) {
    std::fprintf(stderr, "ee: no arena memory for a %zu-byte EE stack\n", stack_size);
    std::abort();
  }
  SetGuard(block, true);
  StackCall call{&fn, nullptr, {}};
  ucontext_t ctx;
  getcontext(&ctx);
  ctx.uc_stack.ss_sp = block + kPage;
  ctx.uc_stack.ss_size = usable;
  ctx.uc_link = &call.caller;
  makecontext(&ctx, StackEntry, 0);
  StackCall* saved = t_call;
  t_call = &call;
  t_on_ee_stack = true;
  swapcontext(&call.caller, &ctx);
  t_on_ee_stack = false;
  t_call = saved;
  SetGuard(block, false);  // the allocator keeps its free-list links in the first bytes
  Free(block);
  if (call.error) std::rethrow_exception(call.error);
}

bool OnEeStack() { return t_on_ee_stack; }

}  // namespace ee

// ---- Global operator new/delete: every C++ object lives in the arena. ----
namespace {
void* NewOrThrow(std::size_t n, std::size_t align) {
  if (n == 0) n = 1;
  void* p = align > 16 ? ee::Memalign(align, n) : ee::Malloc(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* NewNoThrow(std::size_t n, std::size_t align) noexcept {
  if (n == 0) n = 1;
  return align > 16 ? ee::Memalign(align, n) : ee::Malloc(n);
}
}  // namespace

void* operator new(std::size_t n) { return NewOrThrow(n, 16); }
void* operator new[](std::size_t n) { return NewOrThrow(n, 16); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return NewNoThrow(n, 16); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return NewNoThrow(n, 16); }
void* operator new(std::size_t n, std::align_val_t a) { return NewOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return NewOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewNoThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewNoThrow(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { ee::Free(p); }
void operator delete[](void* p) noexcept { ee::Free(p); }
void operator delete(void* p, std::size_t) noexcept { ee::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { ee::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ee::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ee::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { ee::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { ee::Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { ee::Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { ee::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { ee::Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { ee::Free(p); }
