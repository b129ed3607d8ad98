// KdSegment: best-fit ranges of an abstract address space (GS texture memory, for example);
// the bookkeeping lives in separate records, never in the managed range.
#pragma once
#include "kaldo/kd_base.h"

struct KdSegmentBlock {
  u32 flag;  // bit 30 while in use
  u32 uval;  // start address
  u32 size;
  KdSegmentBlock* prev;  // free chain or use chain
  KdSegmentBlock* next;
  KdSegmentBlock* a_prev;  // address order
  KdSegmentBlock* a_next;
};

class KdSegment : public KdBase {
 public:
  static constexpr u32 KD_SEGMENT_USED = 1u << 30;

  KdSegment(u32 top, u32 size, u32 align, int bnum);
  ~KdSegment();

  u32 Get(u32 size);
  void Release(u32 uval);

  u32 GetTop() const { return _kd_top; }
  u32 GetSize() const { return _kd_size; }
  const KdSegmentBlock* GetMemChain() const { return _kd_mem_chain; }
  const KdSegmentBlock* GetFreeChain() const { return _kd_free_chain; }

  KdSegmentBlock* _getBlock();
  void _freeBlock(KdSegmentBlock* block);

 private:
  void FreeChainInsert(KdSegmentBlock* b);
  void FreeChainRemove(KdSegmentBlock* b);
  void UseChainRemove(KdSegmentBlock* b);

  u32 _kd_top;
  u32 _kd_size;
  u32 _kd_align;
  KdSegmentBlock* _kd_block;
  KdSegmentBlock* _kd_free_pool;
  KdSegmentBlock* _kd_mem_chain;
  KdSegmentBlock* _kd_free_chain;
  KdSegmentBlock* _kd_use_chain;
};
