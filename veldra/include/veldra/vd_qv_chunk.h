// Walks over graphics-library chunk streams (8-byte heads: tag, size of what follows) as the
// rendering layer reads texture and model data in place.
#pragma once
#include "ee/types.h"

// Tags as little-endian words of their four characters in file order.
inline constexpr u32 VdQvTag(const char (&t)[5]) {
  return u32(u8(t[0])) | u32(u8(t[1])) << 8 | u32(u8(t[2])) << 16 | u32(u8(t[3])) << 24;
}

// cnk + 8, or null when the chunk's size is 0.
void* _vdQvGetChunkData(const void* cnk);
// 1 for "POF0", "CPRS" and "RVP0" chunks.
int _vdQvCheckSubChunk(const void* cnk);
// 1 for "NULL" and "CMNT" chunks.
int _vdQvCheckNullChunk(const void* cnk);
// The first chunk from cnk whose tag is `tag`; null after an "EOFC" chunk, or once the walked
// length reaches wsize (when nonzero). A chunk head that would lie past wsize is not read.
void* _vdQvSearchChunkSize(const void* cnk, unsigned tag, unsigned wsize);
// The chunk after cnk, skipping sub-chunks and null chunks; null when it is "EOFC".
void* _vdQvGetNextChunk(const void* cnk);
