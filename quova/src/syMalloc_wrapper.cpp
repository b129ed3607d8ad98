// Memory hooks of the graphics library: a table of four allocators, and the default set that
// keeps every block 64-byte aligned (DMA-safe) and remembers it in a record list.
#include <cstring>

#include "ee/kernel.h"
#include "ee/memory.h"
#include "quova/sy.h"

namespace {
mem_mng* start_p = nullptr;

void* syMalloc_default_malloc(unsigned int nbytes) {
  DIntr();
  void* block = ee::Memalign(64, nbytes);
  if (!block) {  // no block, no record
    EIntr();
    return nullptr;
  }
  auto* rec = static_cast<mem_mng*>(ee::Malloc(sizeof(mem_mng)));
  if (!rec) {
    ee::Free(block);
    EIntr();
    return nullptr;
  }
  rec->ptr = static_cast<u8*>(block);
  rec->size = nbytes;
  rec->next = start_p;
  start_p = rec;
  EIntr();
  return block;
}

void syMalloc_default_free(void* ap) {
  DIntr();
  if (start_p && start_p->ptr == ap) {
    mem_mng* head = start_p;
    start_p = head->next;
    ee::Free(head);
  } else if (!ap) {
    EIntr();
    return;
  } else {
    for (mem_mng *prev = start_p, *cur = start_p ? start_p->next : nullptr; cur; prev = cur, cur = cur->next) {
      if (cur->ptr == ap) {
        prev->next = cur->next;
        ee::Free(cur);
        break;
      }
    }
  }
  ee::Free(ap);
  EIntr();
}

void* syMalloc_default_calloc(unsigned int nobj, unsigned int size) {
  u64 bytes = u64{nobj} * size;
  if (bytes > 0xFFFFFFFFu) return nullptr;  // the 32-bit product would wrap
  void* p = syMalloc(static_cast<unsigned int>(bytes));
  if (!p) return nullptr;
  std::memset(p, 0, static_cast<std::size_t>(bytes));
  return p;
}

void* syMalloc_default_realloc(void* op, unsigned int nbytes) {
  if (!op) return syMalloc(nbytes);
  DIntr();
  mem_mng* rec = nullptr;
  for (mem_mng* cur = start_p; cur; cur = cur->next) {
    if (cur->ptr == op && !rec) rec = cur;
  }
  if (!rec) {
    EIntr();
    return nullptr;
  }
  if (nbytes < rec->size) {
    // The arena allocator shrinks in place, so the record's pointer stays valid.
    void* p = ee::Realloc(op, nbytes ? nbytes : 1);
    rec->size = nbytes;
    EIntr();
    return p;
  }
  u32 old_size = rec->size;
  EIntr();
  void* nb = syMalloc(nbytes);
  if (!nb) return nullptr;
  std::memcpy(nb, op, old_size);
  syFree(op);
  return nb;
}
}  // namespace

SyMallocIF sygMallocIF = {syMalloc_default_malloc, syMalloc_default_free, syMalloc_default_calloc,
                          syMalloc_default_realloc};
SyMallocIF* sygMallocIFPtr = &sygMallocIF;

void syMallocInit() {
  syMallocChangeIF(nullptr);
  start_p = nullptr;
}

void syMallocFinish() {}

SyMallocIF* syMallocChangeIF(SyMallocIF* mallocIF) {
  SyMallocIF* old = sygMallocIFPtr;
  sygMallocIFPtr = mallocIF ? mallocIF : &sygMallocIF;
  return old;
}

void* syMalloc(unsigned int nbytes) { return sygMallocIFPtr->malloc(nbytes); }
void syFree(void* ap) { sygMallocIFPtr->free(ap); }
const mem_mng* syMallocRecords() { return start_p; }
