// Block heaps of the game: a fixed block from the system library managed by a KdHeap, with a
// record of every block handed out (oldest first) and its counters.
#pragma once
#include "kaldo/kd_heap.h"

// Result codes of every heap operation.
enum : int {
  HEAP_RESULT_DONE = 1,
  HEAP_RESULT_NO_SPACE = -1,    // the request is not smaller than the free space
  HEAP_RESULT_NO_PLACE = -2,    // the KdHeap could not place the block
  HEAP_RESULT_NULL = -3,        // null destination, or null pointer to free
  HEAP_RESULT_ZERO_SIZE = -4,
  HEAP_RESULT_NO_HEAP = -5,     // no heap memory, or no GameSystem
  HEAP_RESULT_NOT_BLOCK = -6,   // not a live block of this heap
};

// One live block: kept in allocation order, the newest at the tail.
struct HeapInfo {
  HeapInfo* next;
  void* address;
  u32 caller;  // code address of the call that asked for the block; for inspection only
  u32 size;    // as requested
  u16 flags;   // as given by the caller; for inspection only
  u32 data = 0;  // bytes holding data when its filler said so (a file read in whole sectors); 0: all
};

class HeapCntl {
 public:
  HeapCntl(u32 size, int align);
  // Returns every live block, then the memory block to the system library.
  ~HeapCntl();
  HeapCntl(const HeapCntl&) = delete;
  HeapCntl& operator=(const HeapCntl&) = delete;

  int GetHeap(void** out, u32 size, u16 flags, u32 caller);
  // Does not clear the pointer.
  int FreeHeap(void** p);
  // 1 when p is exactly the start of a live block.
  int CheckValidPointer(const void* p) const;
  // Bytes from p to the end of the live block holding it (requested size); 0 outside every block.
  u32 GetBlockSize(const void* p) const;
  // Marks the first n bytes of the live block starting at p as its data: 1; 0 when p starts no
  // live block or n is larger than the block.
  int SetDataSize(const void* p, u32 n);
  // Bytes from p to the end of the data of the live block holding it (the whole block unless set
  // smaller); 0 outside every block or past its data.
  u32 GetDataSize(const void* p) const;
  // 1 when p starts a live block.
  int IsLiveBlock(const void* p) const { return CheckValidPointer(p); }
  // Largest free piece of the KdHeap; 0 without a heap.
  u32 GetMaxFreeSize() const;

  u32 GetFreeSpace() const { return _free_space; }
  u32 GetUseSpace() const { return _use_space; }
  u32 CheckGetCnt() const { return _get_count; }
  u32 CheckFreeCnt() const { return _free_count; }
  KdHeap* GetPointerToHeap() const { return _heap; }
  // The oldest record, for inspection.
  const HeapInfo* GetFirstRecord() const { return _first; }

 private:
  // The record of the block that starts at p, and the record before it.
  HeapInfo* _findRecord(const void* p, HeapInfo** before) const;

  HeapInfo* _first = nullptr;
  HeapInfo* _last = nullptr;
  u32 _free_space = 0;
  u32 _use_space = 0;
  KdHeap* _heap = nullptr;
  void* _memory = nullptr;
  u32 _get_count = 0;
  u32 _free_count = 0;
};
