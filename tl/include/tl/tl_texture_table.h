// Texture tables shared by model packages and effect graphic sources: the texture list chunk (texture
// records, each followed by its name entries) and the texture FAT chunk (one row per texture image),
// with the check that everything the loaders read lies inside those chunks.
#pragma once
#include "ee/types.h"

struct KdChunk;

// One row of the texture FAT. texID_L and texImageInfo are 32-bit words that come to hold
// addresses (the file name, then the image chunk, then the surface).
struct TlEffectTextureFatTable {
  u32 texID_H;
  u32 texID_L;
  u32 texImageInfo;
};
static_assert(sizeof(TlEffectTextureFatTable) == 12);

// One surface of a texture record.
struct TlEffectTextureName {
  u32 fileName;  // offset of the NUL-terminated file name from the record's start
  u32 attr;
  u32 texaddr;  // index (and, in packages, key) of the FAT row that supplies the surface
};
static_assert(sizeof(TlEffectTextureName) == 12);

// One texture: its name entries lie at `textures` (an offset from the record until the textures are
// built, an address afterwards).
struct TlEffectTextureList {
  u32 textures;
  u16 nbTex;
  u16 pad;
};
static_assert(sizeof(TlEffectTextureList) == 8);

// Data of a texture list or FAT chunk: a u16 count, padding, then the records or rows.
inline constexpr u32 kTlTextureTableHead = 4;

// The data of a chunk as 4-byte-aligned words and their byte count; null when the chunk's data is
// misaligned or shorter than `min_bytes`.
u8* TlChunkData(KdChunk* chunk, u32 min_bytes, u32* size_out);

// The FAT chunk's rows and their count, checked to lie inside the chunk; null when they do not.
TlEffectTextureFatTable* TlCheckTextureFat(KdChunk* fat, u16* rows_out);

// Checks a texture list chunk whose record offsets are still offsets: every record and its name
// entries inside the chunk, every file name ending inside it, every texaddr below `rows`.
bool TlCheckTextureList(KdChunk* list, u32 rows);

// Where the name entries of a record lie: `textures` read as an offset from the record, or (once
// the textures are built) as an address.
TlEffectTextureName* TlTextureNames(TlEffectTextureList* record, bool resolved);

// Hands out list numbers from 1 to the present words (>= 0) of `words` named in `order`, checking
// after each that the archive has that list. The numbers (absent words copied) go to `numbers`, each list's chunk count to
// `counts` (0 for absent words). Nothing is written into `words`; false on a failed check or a
// count that does not fit 16 bits.
bool TlNumberLists(KdChunk* ca, const s32* words, const int* order, int n, s32* numbers, u32* counts);

// Element n of an array of count entries; an index that is negative or at or past the count gives
// element 0; null without the array or entries.
template <class T>
T* TlElement(T* const* array, u16 count, s16 n) {
  if (!array || count == 0) return nullptr;
  return array[(n < 0 || n >= count) ? 0 : n];
}
