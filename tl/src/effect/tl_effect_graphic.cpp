// Effect graphic sources: the arrange table read and checked, list words rewritten to list numbers,
// textures loaded into (and released from) the owner's effect texture link, models and motions.
#include "tl/tl_effect_graphic.h"

#include <cstring>

#include "ee/memory.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_effect_texture.h"
#include "tl_build.h"
#include "veldra/vd_parcel.h"
#include "veldra/vd_texture.h"

namespace {

constexpr u32 kTagSource = KdTag("TLE0");
constexpr u32 kTagKdca = KdTag("KDCA");

// Words of the arrange table.
enum { kId, kUserFlag, kTexList, kModel, kMotion, kTexFat, kTexImage, kUserDataSize, kWords };

// Chunk 0 of list 0 of an archive, read without changing it: the archive's words are offsets
// while it is unresolved and addresses once resolved, and either way must lie inside it.
KdChunk* FirstChunk(KdChunk* ca) {
  // A resolved archive goes through the normal lookup. An unresolved one is walked by hand below,
  // with each offset bounded before it is followed, because its id can be asked for before Load
  // has resolved it.
  if ((ee::Addr(ca) & 3) != 0 || ca->tag != kTagKdca) return nullptr;
  if (ca->systemflag & KD_CHUNK_SYSFLAG_RESOLVED) return KdKDCA_GetCnk(ca, 0, 0);
  if (ca->headsize < KD_CHUNK_HEADER_SIZE || (ca->headsize & 3) != 0 || ca->size < 16) return nullptr;
  const u64 extent = ca->Extent();
  const u32* words = reinterpret_cast<const u32*>(ca->Payload());
  // The list table is a count word, one more word, then 8 bytes per list, so a size of 16 has room
  // for exactly one list. The sums are made in 64 bits so that a huge count cannot wrap past the
  // check.
  const u64 lists = words[0];
  if (lists == 0 || 8 + 8 * lists > ca->size) return nullptr;
  const u64 start = words[2];
  if (start == 0 || words[3] == 0 || (start & 3) != 0 || start + 4 > extent) return nullptr;
  u32 entry;
  std::memcpy(&entry, reinterpret_cast<const u8*>(ca) + start, 4);
  if (entry == 0 || (entry & 3) != 0 || entry + u64{KD_CHUNK_HEADER_SIZE} > extent) return nullptr;
  auto* chunk = reinterpret_cast<KdChunk*>(reinterpret_cast<u8*>(ca) + entry);
  // The chunk's own sizes can be read here because its header is already known to lie inside the
  // archive.
  if (chunk->headsize < KD_CHUNK_HEADER_SIZE || entry + chunk->Extent() > extent) return nullptr;
  return chunk;
}

}  // namespace

TlEffectGraphicDataPacket::TlEffectGraphicDataPacket() { SetTag('EGDP'); }

// Models and motions go first, then the rows are handed back to the link, then the texture sets
// go. Until the sets are built, _tl_vdTextureNum holds a chunk count and not a number of sets, so
// it is passed on only with an array.
TlEffectGraphicDataPacket::~TlEffectGraphicDataPacket() {
  TlDeleteObjects(_tl_vdModel, _tl_modelNum);
  TlDeleteObjects(_tl_vdMotion, _tl_motionNum);
  _ReleaseTexFat();
  TlDeleteObjects(_tl_vdTexture, _tl_vdTexture ? _tl_vdTextureNum : 0);
}

KdChunk* TlEffectGraphicDataPacket::_Chunk(s32 list, u32 index) const {
  if (list < 0) return nullptr;
  return KdKDCA_GetCnk(_tl_vdChunk, static_cast<u32>(list), index);
}

// May be called again: each step skips what is already there, and once an archive is held the
// image argument is not read. Only _PreLoad decides the answer; missing textures, models or
// motions still give 1.
int TlEffectGraphicDataPacket::Load(void* image) {
  if (!_tl_vdChunk && !_PreLoad(image)) return 0;
  if (!_tl_vdTexture && _TexImageLoad()) _SetVdTexture();
  _LoadVdModels();
  _LoadVdMotions();
  return 1;
}

// Results stay in locals until every check has passed, so a failure leaves _tl_vdChunk null and
// the table's words as they were, and Load can be tried again.
int TlEffectGraphicDataPacket::_PreLoad(void* image) {
  if (!image) return 0;
  auto* ca = static_cast<KdChunk*>(image);
  if (!KdKDCA_Initialize(ca)) return 0;
  KdChunk* head = KdKDCA_GetCnk(ca, 0, 0);
  if (!head || head->tag != kTagSource) return 0;
  auto* table = reinterpret_cast<TlEffectArrangeTable*>(TlChunkData(head, sizeof(TlEffectArrangeTable), nullptr));
  if (!table) return 0;
  s32* words = reinterpret_cast<s32*>(table);
  // These are the words that name lists; the id, the user flag and the user data size are not
  // numbered, and their slots in numbers and counts are never read. With motions absent (-1) and
  // the rest present, the numbers become 1, 2, -1, 3, 4 in this order.
  static constexpr int kOrder[] = {kTexList, kModel, kMotion, kTexFat, kTexImage};
  s32 numbers[kWords];
  u32 counts[kWords];
  if (!TlNumberLists(ca, words, kOrder, 5, numbers, counts)) return 0;
  if (numbers[kTexFat] >= 0 && counts[kTexFat] == 0) return 0;
  // What the texture steps read is checked before any word of the image changes.
  if (!TlCheckTextureSections(ca, head, numbers[kTexList], numbers[kTexFat], numbers[kTexImage])) return 0;
  // From here on the table's words are list numbers, the form _Chunk and TlBuildObjects take.
  for (int w : kOrder) words[w] = numbers[w];
  _tl_vdChunk = ca;
  _tl_arrangeTable = table;
  // The narrowing loses nothing, since TlNumberLists refuses a count that does not fit 16 bits.
  _tl_vdTextureNum = static_cast<u16>(counts[kTexList]);
  _tl_modelNum = static_cast<u16>(counts[kModel]);
  _tl_motionNum = static_cast<u16>(counts[kMotion]);
  _tl_textureImageNum = static_cast<u16>(counts[kTexImage]);
  return 1;
}

int TlEffectGraphicDataPacket::_TexImageLoad() {
  if (_tl_textureImageNum == 0 || _tl_texFat) return 0;
  u16 rows = 0;
  TlEffectTextureFatTable* fat = TlCheckTextureFat(_Chunk(_tl_arrangeTable->pTexFat_HL, 0), &rows);
  if (!fat) return 0;
  // Row i takes image chunk i. _PreLoad has checked that there are no more rows than images and
  // that each image is present, so no row is left with a null address.
  for (u16 i = 0; i < rows; ++i) fat[i].texImageInfo = ee::Addr(_Chunk(_tl_arrangeTable->pTexImage_HL, i));
  // Kept before the link loads the rows, so that the destructor hands them back even when that
  // load answers 0.
  _tl_texFat = fat;
  _tl_texFatNum = rows;
  return _TexFatLoad();
}

int TlEffectGraphicDataPacket::_TexFatLoad() {
  if (!_tl_texFatLink) return 0;
  return _tl_texFatLink->LoadTexFat(_tl_texFat, static_cast<s16>(_tl_texFatNum));
}

int TlEffectGraphicDataPacket::_ReleaseTexFat() {
  if (!_tl_texFatLink || !_tl_texFat) return 0;
  return _tl_texFatLink->ReleaseTexFat(_tl_texFat, static_cast<s16>(_tl_texFatNum));
}

// The count is passed by address because the builder replaces the chunk count from _PreLoad with
// the number of records in the texture list chunk.
int TlEffectGraphicDataPacket::_SetVdTexture() {
  return TlBuildTextureSets(_Chunk(_tl_arrangeTable->pTexList_HL, 0), _tl_texFat, &_tl_vdTexture, &_tl_vdTextureNum);
}

int TlEffectGraphicDataPacket::_LoadVdModels() {
  return TlBuildObjects(_tl_vdChunk, _tl_arrangeTable->pModel_HL, _tl_modelNum, &_tl_vdModel);
}

int TlEffectGraphicDataPacket::_LoadVdMotions() {
  return TlBuildObjects(_tl_vdChunk, _tl_arrangeTable->pMotion_HL, _tl_motionNum, &_tl_vdMotion);
}

u32 TlEffectGraphicDataPacket::GetID() const {
  return _tl_arrangeTable ? _tl_arrangeTable->tle_ID : static_cast<u32>(-1);
}

// A null image gives -1 even when a source is loaded; otherwise the loaded table's id wins over
// the one in the image.
u32 TlEffectGraphicDataPacket::GetID(void* image) const {
  if (!image) return static_cast<u32>(-1);
  if (_tl_arrangeTable) return _tl_arrangeTable->tle_ID;
  return _GetID(static_cast<KdChunk*>(image));
}

// Reads the id from an image without resolving or changing it. Four bytes of data are enough here,
// while _PreLoad wants the whole arrange table.
u32 TlEffectGraphicDataPacket::_GetID(KdChunk* image) {
  KdChunk* head = FirstChunk(image);
  if (!head || head->tag != kTagSource) return static_cast<u32>(-1);
  const u8* data = TlChunkData(head, 4, nullptr);
  if (!data) return static_cast<u32>(-1);
  u32 id;
  std::memcpy(&id, data, 4);
  return id;
}

VdModel* TlEffectGraphicDataPacket::GetModel() const { return TlElement(_tl_vdModel, _tl_modelNum, 0); }

VdTexture* TlEffectGraphicDataPacket::GetModelTexture() const {
  return TlElement(_tl_vdTexture, _tl_vdTexture ? _tl_vdTextureNum : 0, 0);
}

// The second texture set, or the first when there is just one.
VdTexture* TlEffectGraphicDataPacket::GetExtraTexture() const {
  if (!_tl_vdTexture || _tl_vdTextureNum == 0) return nullptr;
  return _tl_vdTexture[_tl_vdTextureNum >= 2 ? 1 : 0];
}

// An index outside the motions gives motion 0, by the rule of TlElement.
VdMotion* TlEffectGraphicDataPacket::GetMotion(s16 n) const {
  return _tl_arrangeTable ? TlElement(_tl_vdMotion, _tl_motionNum, n) : nullptr;
}
