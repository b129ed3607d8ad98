// Motion records in EE memory: a 12-byte record (first node entry, frame count, element kinds,
// interpolation word) over node entries of n key-array addresses followed by n key counts.
//
//   fixture::MotionBuilder mb(0x0001, 1);             // positions only, one element per entry
//   mb.Node({mb.Keys<Key>({{0, {1, 2, 3}}})}, {1});   // one node entry holding one key
//   auto* motion = static_cast<QVS_MOTION*>(mb.Build());
#pragma once
#include <cstring>
#include <deque>
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace fixture {

class MotionBuilder {
 public:
  MotionBuilder(u16 type, u16 nelem) : type_(type), n_(nelem) {}
  // Adds a node entry; keys[i] points to `counts[i]` keys of element i (null: no keys).
  void Node(std::vector<void*> keys, std::vector<u32> counts) { rows_.push_back({std::move(keys), std::move(counts)}); }
  // Stores keys of any record type and returns their address.
  template <typename K>
  K* Keys(const std::vector<K>& k) {
    store_.emplace_back(k.size() * sizeof(K));
    if (!k.empty()) std::memcpy(store_.back().data(), k.data(), k.size() * sizeof(K));
    return reinterpret_cast<K*>(store_.back().data());
  }
  // Lays out the node entries and returns the 12-byte motion record; `spline` selects the
  // spline interpolation bits of the interpolation word.
  void* Build(u32 frames = 10, bool spline = false);
  // The motion as a container stores it before relocation: the record at 0, the node entries
  // after it, then each key array (4-aligned); pointer fields hold offsets and are recorded.
  Bytes Image(u32 frames = 10, bool spline = false) const;
  // First node entry.
  const u8* Data() const { return reinterpret_cast<const u8*>(data_.data()); }

 private:
  struct Row {
    std::vector<void*> keys;
    std::vector<u32> counts;
  };
  u16 type_;
  u32 n_;
  std::vector<Row> rows_;
  std::deque<std::vector<u8>> store_;
  std::vector<u32> data_;
  alignas(16) u8 record_[12] = {};
};

}  // namespace fixture
