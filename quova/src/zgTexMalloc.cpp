// Allocator of the GS texture area: a fixed pool of 1024 descriptors chained in address order
// between a head and a tail sentinel. Best fit by exact size first, otherwise the low end of
// the largest free block; neighbouring free blocks merge on release. No heap is used.
#include <cstdint>

#include "quova/zgPS2.h"

namespace {

ALLOC_AREA texblock[kZgTexBlockMax];
ALLOC_AREA head;        // next = first block; flag = largest free size; addr/size = the area
ALLOC_AREA tail;        // ends the chain; never allocated, merged or counted
ALLOC_AREA* space_area = nullptr;  // spare descriptors, last in first out
ALLOC_AREA* max_area = nullptr;    // the free block whose size head.flag records

int* tex_area_addr = nullptr;
unsigned int tex_area_size = 0;

inline std::uintptr_t Bytes(const int* p) { return reinterpret_cast<std::uintptr_t>(p); }
inline int* GsAddr(std::uintptr_t a) { return reinterpret_cast<int*>(a); }

// A full walk: the first largest free block becomes max_area (strictly greater wins, so ties
// keep the lower address). With no free block the recorded size stays 0.
void RecountLargest() {
  head.flag = 0;
  for (ALLOC_AREA* a = head.next; a && a != &tail; a = a->next) {
    if (a->flag == 0 && a->size > head.flag) {
      max_area = a;
      head.flag = a->size;
    }
  }
}

void PushSpare(ALLOC_AREA* a) {
  *a = ALLOC_AREA{};
  a->next = space_area;
  space_area = a;
}

// Merges `b` (the block after `a`) into `a` and returns its descriptor to the spares.
void Absorb(ALLOC_AREA* a, ALLOC_AREA* b) {
  a->size += b->size;
  a->next = b->next;
  if (b->next) b->next->before = a;
  PushSpare(b);
}

}  // namespace

void zgSetTexArea(int* addr, unsigned int size) {
  tex_area_addr = addr;
  tex_area_size = size;
}

int zgGetTexArea(int** addr, unsigned int* size) {
  if (!tex_area_addr || tex_area_size == 0) return -1;
  *addr = tex_area_addr;
  *size = tex_area_size;
  return 1;
}

int zgInitTexFixedArea() {
  int* start = nullptr;
  unsigned int size = 0;
  if (zgGetTexArea(&start, &size) < 0) return -1;
  head.addr = start;
  head.flag = static_cast<s32>(size);
  head.size = static_cast<s32>(size);
  head.next = &texblock[0];
  head.before = nullptr;
  for (int i = 0; i < kZgTexBlockMax; ++i) {
    texblock[i] = ALLOC_AREA{};
    texblock[i].next = i + 1 < kZgTexBlockMax ? &texblock[i + 1] : nullptr;
  }
  tail = ALLOC_AREA{};
  ALLOC_AREA& first = texblock[0];
  first.addr = head.addr;
  first.size = head.size;
  first.flag = 0;
  first.before = nullptr;
  first.next = &tail;
  max_area = &first;
  space_area = &texblock[1];
  return 1;
}

int* zgTexMalloc(int size) {
  if (size <= 0 || size > head.flag) return nullptr;

  // Exact fit: the first free block of that size in address order.
  for (ALLOC_AREA* a = head.next; a && a != &tail; a = a->next) {
    if (a->flag == 0 && a->size == size) {
      a->flag = 1;
      if (size == head.flag) RecountLargest();
      return a->addr;
    }
  }

  // Split the largest free block: the request takes its low end.
  ALLOC_AREA* rest = space_area;
  if (!rest) return nullptr;
  space_area = rest->next;
  ALLOC_AREA* used = max_area;
  rest->addr = GsAddr(Bytes(used->addr) + static_cast<std::uintptr_t>(size));
  rest->size = used->size - size;
  rest->flag = 0;
  rest->before = used;
  rest->next = used->next;
  if (used->next) used->next->before = rest;
  used->next = rest;
  used->flag = 1;
  used->size = size;
  RecountLargest();
  return used->addr;
}

void zgTexFree(int* addr) {
  ALLOC_AREA* a = head.next;
  while (a && a != &tail && a->addr != addr) a = a->next;
  if (!a || a == &tail) return;
  a->flag = 0;
  if (a->before && a->before->flag == 0) {
    ALLOC_AREA* prev = a->before;
    Absorb(prev, a);
    a = prev;
  }
  if (a->next != &tail && a->next && a->next->flag == 0) Absorb(a, a->next);
  if (a->size >= head.flag) {
    max_area = a;
    head.flag = a->size;
  }
}

void zgTexFixedAreaSize(int* SizeOfTexture, int* MaxBlockSizeOfTexture) {
  s32 total = 0;
  for (const ALLOC_AREA* a = head.next; a && a != &tail; a = a->next) {
    if (a->flag == 0) total += a->size;
  }
  *SizeOfTexture = total;
  *MaxBlockSizeOfTexture = head.flag;
}

const ALLOC_AREA* zgTexBlockFirst() { return head.next; }
const ALLOC_AREA* zgTexBlockTail() { return &tail; }

int zgTexSpareCount() {
  int n = 0;
  for (const ALLOC_AREA* a = space_area; a; a = a->next) ++n;
  return n;
}
