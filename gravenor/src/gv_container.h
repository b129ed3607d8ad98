// The renderer's data containers (VMDL/GVMD models, VMOT/GVMO motions): an outer chunk, the inner
// chunk at byte 16 whose payload starts with the record, and the POF0 chunk after the payload.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"
#include "kaldo/kd_chunk.h"

struct GvContainer;

struct GvContainerKind {
  char outer[5];
  char inner[5];
  const char* align_message;
  const char* data_message;  // a relocated record that names bytes outside its payload
  u32 record_size;
  // Every pointer of the relocated record names bytes of the payload, with the counts it claims.
  bool (*valid)(const GvContainer&);
};

struct GvContainer {
  KdChunk* inner;
  void* record;
  KdChunk* pof0;
  u32* list;
};

// Addresses from lo up to hi, the bytes a relocated record may name.
struct GvExtent {
  u64 lo, hi;
  // p names `count` whole, aligned T inside the extent.
  template <class T>
  bool Holds(const T* p, u64 count) const {
    const u64 a = ee::Addr(p);
    return p != nullptr && (a & (alignof(T) - 1)) == 0 && a >= lo && a <= hi && count <= (hi - a) / sizeof(T);
  }
};

// Finds the parts, each checked to lie inside the container; false when the data is not one.
bool _gvLocateContainer(void* chunk_data, const GvContainerKind& kind, GvContainer* out);
// The record, relocated once through the POF0 list against the inner chunk's header and checked
// by kind.valid; null when the data is not a container or the list does not apply. The check runs
// whatever the inner chunk's flag says, since a file may carry the "resolved" flag itself: a
// record it refuses goes back to offsets (when this call relocated it), with kind.data_message.
void* _gvCreateContainer(void* chunk_data, const GvContainerKind& kind);
