// Block heaps: one KdHeap over a block of the system library's memory, with a list of records
// that proves which addresses are live blocks.
#include "game/heap_cntl.h"

HeapCntl::HeapCntl(u32 size, int align) {
  _memory = KdHeapAlign(size, static_cast<u32>(align), 0);
  if (!_memory) return;  // every request answers -5
  _free_space = size;
  _heap = new KdHeap(_memory, size, static_cast<u32>(align));
}

// Live blocks go back to _heap first, then the heap object goes, then the memory it manages; each
// step needs the next one's object still in place.
HeapCntl::~HeapCntl() {
  while (_first) {
    HeapInfo* rec = _first;
    _first = rec->next;
    _heap->Free(rec->address, 0);
    _use_space -= rec->size;
    _free_space += rec->size;
    _free_count++;
    delete rec;
  }
  _last = nullptr;
  delete _heap;
  _heap = nullptr;
  if (_memory) KdHeapFree(_memory, 0);
  _memory = nullptr;
}

int HeapCntl::GetHeap(void** out, u32 size, u16 flags, u32 caller) {
  if (!out) return HEAP_RESULT_NULL;
  *out = nullptr;
  if (!_heap) return HEAP_RESULT_NO_HEAP;
  // A request equal to the free space is refused too: with 1000 bytes free the largest accepted
  // size is 999.
  if (size >= _free_space) return HEAP_RESULT_NO_SPACE;
  if (size == 0) return HEAP_RESULT_ZERO_SIZE;
  void* p = _heap->Alloc(size, 0);
  // _free_space counts requested sizes alone, so a request can pass the test above and still find
  // no single gap large enough.
  if (!p) return HEAP_RESULT_NO_PLACE;
  *out = p;
  auto* rec = new HeapInfo{nullptr, p, caller, size, flags};
  if (_last) _last->next = rec; else _first = rec;
  _last = rec;
  _free_space -= size;
  _use_space += size;
  _get_count++;
  return HEAP_RESULT_DONE;
}

// The record ahead of the match goes out through before, null for the first one; FreeHeap needs it
// to unlink from the one-way list.
HeapInfo* HeapCntl::_findRecord(const void* p, HeapInfo** before) const {
  HeapInfo* prev = nullptr;
  for (HeapInfo* rec = _first; rec; prev = rec, rec = rec->next) {
    if (rec->address == p) {
      if (before) *before = prev;
      return rec;
    }
  }
  return nullptr;
}

int HeapCntl::FreeHeap(void** p) {
  if (!_heap) return HEAP_RESULT_NO_HEAP;
  if (!p) return HEAP_RESULT_NULL;
  HeapInfo* prev = nullptr;
  // Only the exact start address of a live block matches; an address further inside a block gives
  // HEAP_RESULT_NOT_BLOCK.
  HeapInfo* rec = *p ? _findRecord(*p, &prev) : nullptr;
  if (!rec) return HEAP_RESULT_NOT_BLOCK;
  _heap->Free(rec->address, 0);
  _use_space -= rec->size;
  _free_space += rec->size;
  _free_count++;
  if (prev) prev->next = rec->next; else _first = rec->next;
  if (_last == rec) _last = prev;
  delete rec;
  return HEAP_RESULT_DONE;
}

int HeapCntl::CheckValidPointer(const void* p) const { return p && _findRecord(p, nullptr) ? 1 : 0; }

u32 HeapCntl::GetBlockSize(const void* p) const {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  for (HeapInfo* rec = _first; rec; rec = rec->next) {
    auto start = reinterpret_cast<std::uintptr_t>(rec->address);
    // Inner addresses count here: 30 bytes into a 100-byte block gives 70. The start is compared
    // first because the unsigned subtraction would wrap below it.
    if (at >= start && at - start < rec->size) return static_cast<u32>(rec->size - (at - start));
  }
  return 0;
}

int HeapCntl::SetDataSize(const void* p, u32 n) {
  HeapInfo* rec = p ? _findRecord(p, nullptr) : nullptr;
  if (!rec || n > rec->size) return 0;
  rec->data = n;
  return 1;
}

u32 HeapCntl::GetDataSize(const void* p) const {
  auto at = reinterpret_cast<std::uintptr_t>(p);
  for (HeapInfo* rec = _first; rec; rec = rec->next) {
    auto start = reinterpret_cast<std::uintptr_t>(rec->address);
    if (at < start || at - start >= rec->size) continue;
    // A data size of 0 makes the whole block count. With 40 data bytes in a 100-byte block, offset
    // 30 gives 10 and offset 50 gives 0.
    const u32 end = rec->data ? rec->data : rec->size;
    return at - start < end ? static_cast<u32>(end - (at - start)) : 0;
  }
  return 0;
}

u32 HeapCntl::GetMaxFreeSize() const {
  if (!_heap) return 0;
  KdHeapStatus status{};
  _heap->GetStatus(&status, 0);
  return status.free_max;
}
