// Junk chain lists: nodes own heap copies of their records; the list keeps one empty node when
// it holds no record.
#include "game/junk_link.h"

#include "game/game_system.h"

namespace {
// A heap copy of size bytes of data into *out; 0 when the heap cannot give the block.
int CopyToHeap(void** out, const void* data, u32 size) {
  if (GetHeap(out, size, 0) != HEAP_RESULT_DONE) return 0;
  KdMemCopy(*out, data, size);
  return 1;
}
}  // namespace

JunkChain::~JunkChain() {
  if (_data) FreeHeap(&_data);
  if (_extra) FreeHeap(&_extra);
}

int JunkChain::DataSetImageID(void* data, u32 size, u32 id) {
  if (data && size) {
    if (!CopyToHeap(&_data, data, size)) return 0;
    _size = size;
  }
  _used = 1;
  _ref_count = 0;
  _id = id;
  return 1;
}

int JunkChain::DataSetImageMatchID(void* data, u32 size, u32 id) {
  if (!_used) return DataSetImageID(data, size, id);
  if (_id != id) return 0;
  _ref_count++;
  return 1;
}

int JunkChain::ExtraDataInstall(void* data, u32 size) {
  if (_extra) FreeHeap(&_extra);
  if (!data) return 0;  // nothing to copy from
  return CopyToHeap(&_extra, data, size);
}

JunkLink::JunkLink() : _first(new JunkChain), _last(_first), _count(1) {}

JunkLink::~JunkLink() {
  for (JunkChain* node = _last; node;) {
    JunkChain* before = node->GetBefore();
    delete node;
    node = before;
  }
}

JunkChain* JunkLink::AddLinkImageCheckID(void* data, u32 size, u32 id) {
  JunkChain* walked = nullptr;
  for (JunkChain* node = _first; node; node = node->GetNext()) {
    if (node->DataSetImageMatchID(data, size, id)) return node;
    if (!node->CheckSubstance()) return nullptr;  // the empty node could not take the record
    walked = node;
  }
  auto* node = new JunkChain;
  if (!node->DataSetImageMatchID(data, size, id)) {
    delete node;
    return nullptr;
  }
  node->BeforeSet(walked);
  walked->NextSet(node);
  _last = node;
  _count++;
  return node;
}

JunkChain* JunkLink::GetChainMatchID(u32 id) const {
  for (JunkChain* node = _first; node; node = node->GetNext()) {
    if (node->CheckID(id)) return node;
  }
  return nullptr;
}

JunkChain* JunkLink::GetLinkChain(s16 i) const {
  if (i < 0) return nullptr;
  JunkChain* node = _first;
  for (; node && i > 0; --i) node = node->GetNext();
  return node;
}

int JunkLink::DeleteChain(JunkChain* node) {
  JunkChain* before = nullptr;
  JunkChain* at = _first;
  while (at && at != node) {
    before = at;
    at = at->GetNext();
  }
  if (!at || !node) return 0;
  JunkChain* next = node->GetNext();
  delete node;
  if (before) {
    before->NextSet(next);
    if (next) next->BeforeSet(before);
  } else if (next) {
    _first = next;
    next->BeforeSet(nullptr);
  }
  _count--;
  if (next) return 1;
  if (_count > 0) {
    _last = before;
    return 1;
  }
  _first = _last = new JunkChain;
  _count = 1;
  return 1;
}
