// The renderer's data containers (VMDL/GVMD models, VMOT/GVMO motions): an outer chunk, the inner
// chunk at byte 16 whose payload starts with the record, and the POF0 chunk after the payload.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_chunk.h"

struct GvContainerKind {
  char outer[5];
  char inner[5];
  const char* align_message;
  u32 record_size;
};

struct GvContainer {
  KdChunk* inner;
  void* record;
  KdChunk* pof0;
  u32* list;
};

// Finds the parts, each checked to lie inside the container; false when the data is not one.
bool _gvLocateContainer(void* chunk_data, const GvContainerKind& kind, GvContainer* out);
// The record, relocated once through the POF0 list against the inner chunk's header; null when
// the data is not a container or the list does not apply.
void* _gvRelocateContainer(void* chunk_data, const GvContainerKind& kind, GvContainer* out);
