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

struct cnkobj;

// Applies `size` bytes of POF0 list (0x00 bytes are filler) to the `extent` bytes at dataTop:
// every listed non-zero word gets dataTop + base added. Nothing changes, and 0 is returned, when
// a listed word or the place it names lies outside the extent or the list is malformed.
int applyPOF0(void* dataTop, u32 extent, const void* pof0Top, unsigned size, int base);
// Relocates the chunk's payload by the "POF0" chunk right after it and retags that chunk "RVP0",
// so a chunk is relocated once. `room`: bytes from cnk to the end of the stream, which both chunks
// must lie in. 0 for an empty chunk, no POF0 chunk next (or "RVP0": already done), or a refused list.
int _vdQvResolveChunk(void* cnk, u32 room);
// Nodes of an object tree: each node, its children recursively, its siblings; 0 for null.
int _vdQvGetModelNodeCount(const cnkobj* object);
// The same, refusing (-1) a tree with a node or model record outside [lo, hi) or off a word
// boundary, a polygon list that does not end inside [lo, hi) or whose strips overrun their chunk,
// or with more nodes than the bytes can hold (which also ends a walk through a loop).
int _vdQvCheckModelTree(const cnkobj* object, const void* lo, const void* hi);

// Shifts the texture coordinates of every polygon list of the tree from the offset (prev_u,
// prev_v) to (now_u, now_v), in place. Lists are read no further than `end` (the end of the
// model's chunk).
void _vdQvOffsetObjectUv(cnkobj* object, f32 now_u, f32 now_v, f32 prev_u, f32 prev_v, const void* end);
// One polygon list: strip chunks 65 (UV in 1/256) and 66 (1/1024) get every vertex's u and v
// moved by the difference; the walk ends at chunk type 255, or at `end`, or at a chunk that does
// not fit before `end`.
void _vdQvOffsetPlistUv(u16* plist, f32 now_u, f32 now_v, f32 prev_u, f32 prev_v, const void* end);

class VdTexture;
class KdHeap;
// Compiles the tree into a graphics-library direct object in a block from `heap` (or the system
// allocator), which the caller owns; `flag` nonzero: a textured object. Null ("direct compile
// failed.") without memory.
void* _vdQvCompileDirectObject(cnkobj* object, VdTexture* texture, KdHeap* heap, int flag);
// Draws a compiled direct object into both store buffers with the direct program the fog switch
// and `flag` (texture list) choose, then a flush; the renderer's resident program is gone after it.
void _vdQvDrawDirectObject(void* direct, VdTexture* texture, int flag, f32 u, f32 v);
