// Junk chain lists: doubly linked lists of id-tagged heap copies of records, with an optional
// extra block per node. Adding a present id counts a reference; a list is never empty.
#pragma once
#include "kaldo/kd_types.h"

class JunkChain {
 public:
  JunkChain() = default;
  // Frees the payload and the extra data.
  ~JunkChain();
  JunkChain(const JunkChain&) = delete;
  JunkChain& operator=(const JunkChain&) = delete;

  // Takes the id, and a heap copy of the data when there is data. 0 when the copy cannot be
  // made: the node then stays unused.
  int DataSetImageID(void* data, u32 size, u32 id);
  // Fills an unused node (its DataSetImageID answer), counts a reference on a node with the id
  // (1), leaves a node with another id alone (0).
  int DataSetImageMatchID(void* data, u32 size, u32 id);
  // Replaces the extra block by a heap copy of the data; 0 (and no extra block) when the copy
  // cannot be made.
  int ExtraDataInstall(void* data, u32 size);
  int CheckID(u32 id) const { return _used && _id == id ? 1 : 0; }

  void* CharDataGet() const { return _data; }
  u32 GetDataSize() const { return _size; }
  u32 GetRefCount() const { return _ref_count; }
  int CheckSubstance() const { return _used; }
  u32 GetID() const { return _id; }
  void* GetExtraData() const { return _extra; }
  JunkChain* GetNext() const { return _next; }
  JunkChain* GetBefore() const { return _before; }
  void NextSet(JunkChain* node) { _next = node; }
  void BeforeSet(JunkChain* node) { _before = node; }

 private:
  void* _data = nullptr;
  u32 _size = 0;
  u32 _ref_count = 0;  // adds of the id after the first
  s32 _used = 0;
  JunkChain* _next = nullptr;
  JunkChain* _before = nullptr;
  void* _extra = nullptr;
  u32 _id = 0;
};

class JunkLink {
 public:
  JunkLink();
  ~JunkLink();
  JunkLink(const JunkLink&) = delete;
  JunkLink& operator=(const JunkLink&) = delete;

  // The node that now holds the id; 0 when its record cannot be copied (the list is unchanged).
  JunkChain* AddLinkImageCheckID(void* data, u32 size, u32 id);
  JunkChain* GetChainMatchID(u32 id) const;
  // The i-th node from the first (empty nodes included), 0 past the end.
  JunkChain* GetLinkChain(s16 i) const;
  // 1 when the node was in the list and is deleted, 0 when it is not in the list.
  int DeleteChain(JunkChain* node);

  JunkChain* GetFirst() const { return _first; }
  JunkChain* GetLast() const { return _last; }
  u16 GetCount() const { return _count; }

 private:
  JunkChain* _first;
  JunkChain* _last;
  u16 _count;
};
