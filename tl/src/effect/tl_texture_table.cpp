// Texture list and FAT chunks: the one walk that checks them before a loader rewrites any word.
#include "tl/tl_texture_table.h"

#include <cstring>

#include "ee/memory.h"
#include "kaldo/kd_chunk.h"
#include "tl_build.h"
#include "veldra/vd_texture.h"

// Checks the texture sections of an archive, numbers its lists and builds texture sets from FAT
// rows. TlNumberLists and TlCheckTextureSections run first and only read, so a refused package
// keeps its words unchanged. The later steps walk the same records without testing bounds and
// replace offsets and image addresses in place, so they depend on those checks and must run once
// per table.
u8* TlChunkData(KdChunk* chunk, u32 min_bytes, u32* size_out) {
  if (!chunk) return nullptr;
  u8* data = chunk->Payload();
  // Callers read the data as structures of 32-bit words, hence the alignment to 4 as well as the
  // minimum size.
  if ((ee::Addr(data) & 3) != 0 || chunk->size < min_bytes) return nullptr;
  if (size_out) *size_out = chunk->size;
  return data;
}

TlEffectTextureFatTable* TlCheckTextureFat(KdChunk* fat, u16* rows_out) {
  u32 size = 0;
  u8* data = TlChunkData(fat, kTlTextureTableHead, &size);
  if (!data) return nullptr;
  u16 rows;
  std::memcpy(&rows, data, sizeof rows);
  // Computed in 64 bits so that the row count cannot wrap the sum; rows_out is written only on
  // success.
  if (kTlTextureTableHead + u64{rows} * sizeof(TlEffectTextureFatTable) > size) return nullptr;
  *rows_out = rows;
  return reinterpret_cast<TlEffectTextureFatTable*>(data + kTlTextureTableHead);
}

bool TlCheckTextureList(KdChunk* list, u32 rows) {
  u32 size = 0;
  u8* data = TlChunkData(list, kTlTextureTableHead, &size);
  if (!data) return false;
  u16 count;
  std::memcpy(&count, data, sizeof count);
  u64 at = kTlTextureTableHead;  // the record being checked, from the data's start
  for (u32 t = 0; t < count; ++t) {
    if (at + sizeof(TlEffectTextureList) > size) return false;
    const auto* record = reinterpret_cast<const TlEffectTextureList*>(data + at);
    const u64 names = at + record->textures;
    // Name entries after their record's head: the records then follow one another strictly.
    if (record->textures < sizeof(TlEffectTextureList) || (record->textures & 3) != 0 || names + u64{record->nbTex} * sizeof(TlEffectTextureName) > size) return false;
    const auto* entry = reinterpret_cast<const TlEffectTextureName*>(data + names);
    for (u32 j = 0; j < record->nbTex; ++j) {
      // texaddr is later used as an index into the FAT rows, so it has to be below their number.
      if (entry[j].texaddr >= rows) return false;
      const u64 name = at + entry[j].fileName;
      // The terminator has to lie inside the chunk, because the name is later measured with
      // strlen.
      if (name >= size || std::memchr(data + name, 0, size - name) == nullptr) return false;
    }
    at = names + u64{record->nbTex} * sizeof(TlEffectTextureName);
  }
  return true;
}

// The textures word is an offset from the record until TlBuildTextureSets replaces it with an
// address; resolved says which of the two it holds.
TlEffectTextureName* TlTextureNames(TlEffectTextureList* record, bool resolved) {
  if (resolved) return ee::Ptr<TlEffectTextureName>(record->textures);
  return reinterpret_cast<TlEffectTextureName*>(reinterpret_cast<u8*>(record) + record->textures);
}

// Gives the sections that are present the list numbers 1, 2, 3 and so on in the given order; list
// 0 holds the header. A negative word means an absent section and uses up no number: words 0, -1,
// 0 become 1, -1, 2.
bool TlNumberLists(KdChunk* ca, const s32* words, const int* order, int n, s32* numbers, u32* counts) {
  const u32 lists = KdKDCA_GetNumList(ca);
  s32 next = 1;
  for (int i = 0; i < n; ++i) {
    const int w = order[i];
    numbers[w] = words[w];
    counts[w] = 0;
    if (words[w] < 0) continue;
    numbers[w] = next++;
    if (lists <= static_cast<u32>(numbers[w])) return false;
    counts[w] = KdKDCA_GetNumCnkUnderList(ca, static_cast<u32>(numbers[w]));
    if (counts[w] > 0xFFFF) return false;
  }
  return true;
}

int TlBuildTextureSets(KdChunk* list, TlEffectTextureFatTable* fat, VdTexture*** array, u16* count) {
  u8* data = TlChunkData(list, kTlTextureTableHead, nullptr);
  // An existing array means the records already hold addresses, which must not be taken as offsets
  // again.
  if (!data || !fat || *array) return 0;
  std::memcpy(count, data, sizeof *count);
  if (*count == 0) return 0;
  *array = new VdTexture*[*count]();
  auto* record = reinterpret_cast<TlEffectTextureList*>(data + kTlTextureTableHead);
  for (u16 t = 0; t < *count; ++t) {
    TlEffectTextureName* names = TlTextureNames(record, false);
    record->textures = ee::Addr(names);
    const VdTextureSurface** surfaces = new const VdTextureSurface*[record->nbTex + 1u];
    // texImageInfo is read as a surface address here, so the surface step has to come first.
    for (u16 j = 0; j < record->nbTex; ++j) surfaces[j] = ee::Ptr<const VdTextureSurface>(fat[names[j].texaddr].texImageInfo);
    (*array)[t] = new VdTexture;
    const int made = (*array)[t]->Create(surfaces, record->nbTex);
    delete[] surfaces;
    if (!made) return 0;
    record = reinterpret_cast<TlEffectTextureList*>(names + record->nbTex);
  }
  return 1;
}

namespace {

// True when `chunk` is entered once in the archive and no other chunk overlaps it: models and
// motions relocate their own chunks in place, which must not change the words checked here.
bool _tlChunkAlone(KdChunk* ca, KdChunk* chunk) {
  const u64 begin = ee::Addr(chunk);
  const u64 end = begin + chunk->Extent();
  u32 seen = 0;
  const u32 lists = KdKDCA_GetNumList(ca);
  for (u32 l = 0; l < lists; ++l) {
    const u32 n = KdKDCA_GetNumCnkUnderList(ca, l);
    for (u32 i = 0; i < n; ++i) {
      KdChunk* c = KdKDCA_GetCnk(ca, l, i);
      if (!c) continue;
      if (c == chunk) {
        ++seen;
        continue;
      }
      const u64 b = ee::Addr(c);
      // Both ranges exclude their end, so neighbours may touch: for a chunk at 0x100 with extent
      // 0x40, another at 0x140 passes and one at 0x13C overlaps.
      if (b < end && begin < b + c->Extent()) return false;
    }
  }
  // A chunk entered twice could also be reached as a model or motion and be relocated under that
  // number.
  return seen == 1;
}

}  // namespace

bool TlCheckTextureSections(KdChunk* ca, KdChunk* header, s32 texture_list, s32 fat_list, s32 image_list) {
  auto chunk = [ca](s32 list, u32 index) {
    return list >= 0 ? KdKDCA_GetCnk(ca, static_cast<u32>(list), index) : nullptr;
  };
  const u32 images = image_list >= 0 ? KdKDCA_GetNumCnkUnderList(ca, static_cast<u32>(image_list)) : 0;
  // Without images _TexImageLoad stops before it reads the table or the list, so there is nothing
  // to check.
  if (images == 0) return true;
  u16 rows = 0;
  KdChunk* fat = chunk(fat_list, 0);
  // Row i takes image i, so there may be more images than rows but not fewer.
  if (!TlCheckTextureFat(fat, &rows) || rows > images) return false;
  for (u16 i = 0; i < rows; ++i) {
    if (!chunk(image_list, i)) return false;
  }
  KdChunk* list = chunk(texture_list, 0);
  if (list && !TlCheckTextureList(list, rows)) return false;
  return _tlChunkAlone(ca, header) && _tlChunkAlone(ca, fat) && (!list || _tlChunkAlone(ca, list));
}

// Turns the row's texImageInfo from an image address into a surface address, so it may run only
// once per row. The caller owns the surface; _TexFatLoad keeps it in _tl_ownSurfaces.
VdTextureSurface* TlCreateRowSurface(TlEffectTextureFatTable* row) {
  auto* surface = new VdTextureSurface;
  surface->Create(ee::Ptr<const void>(row->texImageInfo), 0);
  row->texImageInfo = ee::Addr(surface);
  return surface;
}
