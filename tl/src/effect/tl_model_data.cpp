// Model packages: the header read and checked, list words rewritten to list numbers, then models,
// motions, textures (one container each, or built from shared surfaces) and extra-data chunks.
#include "tl/tl_model_data.h"

#include <cstring>
#include <new>

#include "ee/memory.h"
#include "kaldo/kd_chunk.h"
#include "veldra/vd_parcel.h"
#include "veldra/vd_texture.h"
#include "tl_build.h"

namespace {

// Turns a chunk archive held in memory into models, motions, textures and extra-data pointers,
// changing the image in place. Load drives it: _PreLoad or _PreLoadEx accepts the header and fills
// the counts, then each section is built from its numbered list. In the extended layout one FAT
// table passes from step to step, and its texImageInfo word goes from a key to an image address to
// the surface the texture sets are built on. Rows with the same file name share a surface through
// TlTextureNameFatLink, which may come from outside. Extra data is handed out as pointers into the
// image, so the image has to outlast their use.
constexpr u32 kTagPlain = KdTag("TLD0");
constexpr u32 kTagRefused = KdTag("TLDX");

// Header words of each layout.
enum { kPlainId, kPlainModel, kPlainTexture, kPlainMotion, kPlainExtra, kPlainWords };
enum { kExId, kExTexture, kExModel, kExMotion, kExFat, kExImage, kExExtra, kExWords };

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared entries by file name.

TlTextureNameFat::TlTextureNameFat() = default;

TlTextureNameFat::TlTextureNameFat(TlEffectTextureFatTable* row) { _Install(row); }

// The row copy carries the surface's address and the entry owns that surface, so textures built on
// it have to be gone first; the use count is not consulted.
TlTextureNameFat::~TlTextureNameFat() {
  delete GetPVdTexSurf();
  delete[] _tl_fileName;
}

int TlTextureNameFat::Install(TlEffectTextureFatTable* row) { return _Install(row); }

// Changes no field until the name has been copied, so a failed allocation leaves the entry
// uninstalled and _AddLink can fill it later or delete it.
int TlTextureNameFat::_Install(TlEffectTextureFatTable* row) {
  if (row->texID_L == 0) return 0;  // a row without a file name is never shared
  const char* name = ee::Ptr<const char>(row->texID_L);
  const size_t len = std::strlen(name);
  // The row's name pointer leads into a package image, while a link set from outside can outlive
  // that package, so matching needs a copy of its own.
  char* copy = new (std::nothrow) char[len + 1];
  if (!copy) return 0;
  std::memcpy(copy, name, len + 1);
  _tl_texFat = *row;
  _tl_fileName = copy;
  _tl_useCount = 1;
  _tl_subStance = 1;
  return 1;
}

int TlTextureNameFat::CheckMatchFileName(const TlEffectTextureFatTable* row) const {
  if (!_tl_fileName || row->texID_L == 0) return 0;
  return std::strcmp(_tl_fileName, ee::Ptr<const char>(row->texID_L)) == 0;
}

VdTextureSurface* TlTextureNameFat::GetPVdTexSurf() const {
  return ee::Ptr<VdTextureSurface>(_tl_texFat.texImageInfo);
}

TlTextureNameFatLink::TlTextureNameFatLink() { Initial(); }

TlTextureNameFatLink::~TlTextureNameFatLink() { ReleaseAll(); }

// Puts one uninstalled entry at the head, which the first _AddLink fills instead of allocating.
void TlTextureNameFatLink::Initial() {
  if (!_tl_linkTop) _tl_linkTop = new (std::nothrow) TlTextureNameFat;
}

void TlTextureNameFatLink::ReleaseAll() {
  TlDeleteChain(_tl_linkTop);
  _tl_linkTop = nullptr;
}

int TlTextureNameFatLink::LoadTexFat(TlEffectTextureFatTable* rows, s16 count) {
  int result = 0;
  for (s16 i = 0; i < count; ++i) result = _LoadTexture(&rows[i]);
  return result;
}

int TlTextureNameFatLink::_LoadTexture(TlEffectTextureFatTable* row) {
  if (TlShareRowSurface(_tl_linkTop, row, &TlTextureNameFat::CheckMatchFileName)) return 1;
  return _AddLink(row);
}

// Walks from the head: an uninstalled entry takes the row, an entry with the same name is only
// counted up, and otherwise a new entry goes to the tail. Adding rows named a, b and a to a fresh
// link gives two entries, the first counted up once.
int TlTextureNameFatLink::_AddLink(TlEffectTextureFatTable* row) {
  TlTextureNameFat* last = nullptr;
  for (TlTextureNameFat* e = _tl_linkTop; e; e = e->GetNextLink()) {
    if (!e->CheckSubstance()) return e->Install(row);
    if (e->CheckMatchFileName(row)) {
      e->CountUp();
      return 1;
    }
    last = e;
  }
  auto* entry = new (std::nothrow) TlTextureNameFat;
  if (!entry || !entry->Install(row)) {
    delete entry;
    return 0;
  }
  if (last) {
    last->SetNextLink(entry);
  } else {
    _tl_linkTop = entry;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The package.

TlMultiModelData::TlMultiModelData() = default;

TlMultiModelData::~TlMultiModelData() {
  TlDeleteObjects(_tl_models, _tl_modelNum);
  TlDeleteObjects(_tl_motions, _tl_motionNum);
  TlDeleteObjects(_tl_textures, _tl_textureNum);
  delete[] _tl_extData;
  // The sets above hold their units; a row's own surface goes after them.
  for (s16 i = 0; _tl_ownSurfaces && i < _tl_fatNum; ++i) delete _tl_ownSurfaces[i];
  delete[] _tl_ownSurfaces;
  // A link set from outside stays with its owner, together with the surfaces shared in it.
  if (_tl_ownLink) delete _tl_nameLink;
}

// A link from outside has to be set before Load, because _TexFatLoad makes one of its own when it
// finds none.
void TlMultiModelData::SetTexFatLinkRoot(TlTextureNameFatLink* link) {
  // A link the package made holds the surfaces its textures are built on: it stays.
  if (_tl_ownLink) return;
  _tl_nameLink = link;
  _tl_ownLink = 0;
}

int TlMultiModelData::Load(void* image) {
  _tl_file.Take();
  // Once an image has been accepted, a further call keeps it and ignores the argument.
  if (!_tl_chunkImage && !_PreLoad(image)) return 0;
  if (!CheckChunkImage()) return 0;
  _LoadVdModels();
  _LoadVdMotions();
  if (_tl_extended) {
    if (!_tl_textures && _TexImageLoad()) _SetVdTexture();
  } else {
    _LoadVdTextures();
  }
  _LoadExtDatas();
  // Set last, because _GetTextureFileName goes by it: during the load the texture records still
  // hold offsets, and _SetVdTexture turns them into addresses only after the names have been
  // looked up.
  _tl_loaded = 1;
  return 1;
}

KdChunk* TlMultiModelData::_Chunk(s32 list, u32 index) const {
  if (list < 0) return nullptr;
  return KdKDCA_GetCnk(_tl_chunkImage, static_cast<u32>(list), index);
}

int TlMultiModelData::_PreLoad(void* image) {
  if (!image) return 0;
  auto* ca = static_cast<KdChunk*>(image);
  if (!KdKDCA_GetPluginInfo()->Initialize(ca, nullptr, nullptr, 0)) return 0;
  KdChunk* header = KdKDCA_GetCnk(ca, 0, 0);
  if (!header) return 0;
  if (header->tag == kTagRefused) return 0;
  // Any tag other than the two known ones is tried as the extended layout, whose own checks then
  // decide.
  if (header->tag != kTagPlain) {
    // _PreLoadEx reads the archive through this member, so it is set before the call and cleared
    // on failure, which lets a later Load try another image.
    _tl_chunkImage = ca;
    if (_PreLoadEx(header)) return 1;
    _tl_chunkImage = nullptr;
    return 0;
  }
  auto* words = reinterpret_cast<s32*>(TlChunkData(header, kPlainWords * 4, nullptr));
  if (!words) return 0;
  static constexpr int kOrder[] = {kPlainModel, kPlainTexture, kPlainMotion, kPlainExtra};
  s32 numbers[kPlainWords];
  u32 counts[kPlainWords];
  if (!TlNumberLists(ca, words, kOrder, 4, numbers, counts)) return 0;
  // The id in word 0 is not in kOrder, so numbers[0] is never filled; the copy starts at word 1
  // and covers the 16 bytes after the id.
  std::memcpy(words + 1, numbers + 1, 4 * (kPlainWords - 1));
  _tl_chunkImage = ca;
  _tl_plainHeader = words;
  // TlNumberLists has refused counts above 0xFFFF, so these casts lose nothing.
  _tl_modelNum = static_cast<u16>(counts[kPlainModel]);
  _tl_textureNum = static_cast<u16>(counts[kPlainTexture]);
  _tl_motionNum = static_cast<u16>(counts[kPlainMotion]);
  _tl_extDataNum = static_cast<u16>(counts[kPlainExtra]);
  return 1;
}

int TlMultiModelData::_PreLoadEx(KdChunk* header) {
  auto* words = reinterpret_cast<s32*>(TlChunkData(header, kExWords * 4, nullptr));
  if (!words) return 0;
  static constexpr int kOrder[] = {kExTexture, kExModel, kExMotion, kExFat, kExImage, kExExtra};
  s32 numbers[kExWords];
  u32 counts[kExWords];
  if (!TlNumberLists(_tl_chunkImage, words, kOrder, 6, numbers, counts)) return 0;
  if (numbers[kExFat] >= 0 && counts[kExFat] == 0) return 0;
  // Everything the texture steps will read is checked before any word of the image changes.
  if (!TlCheckTextureSections(_tl_chunkImage, header, numbers[kExTexture], numbers[kExFat], numbers[kExImage])) return 0;
  std::memcpy(words + 1, numbers + 1, 4 * (kExWords - 1));
  _tl_exHeader = words;
  _tl_textureNum = static_cast<u16>(counts[kExTexture]);
  _tl_modelNum = static_cast<u16>(counts[kExModel]);
  _tl_motionNum = static_cast<u16>(counts[kExMotion]);
  _tl_imageNum = static_cast<u16>(counts[kExImage]);
  _tl_extDataNum = static_cast<u16>(counts[kExExtra]);
  _tl_extended = 1;
  return 1;
}

s32 TlMultiModelData::_GetTextureListIndex() const {
  if (_tl_plainHeader) return _tl_plainHeader[kPlainTexture];
  return _tl_exHeader ? _tl_exHeader[kExTexture] : -1;
}
s32 TlMultiModelData::_GetModelListIndex() const {
  if (_tl_plainHeader) return _tl_plainHeader[kPlainModel];
  return _tl_exHeader ? _tl_exHeader[kExModel] : -1;
}
s32 TlMultiModelData::_GetMotionListIndex() const {
  if (_tl_plainHeader) return _tl_plainHeader[kPlainMotion];
  return _tl_exHeader ? _tl_exHeader[kExMotion] : -1;
}
s32 TlMultiModelData::_GetTextureFatListIndex() const { return _tl_exHeader ? _tl_exHeader[kExFat] : -1; }
s32 TlMultiModelData::_GetTextureImageListIndex() const { return _tl_exHeader ? _tl_exHeader[kExImage] : -1; }
s32 TlMultiModelData::_GetExtraDataListIndex() const {
  if (_tl_plainHeader) return _tl_plainHeader[kPlainExtra];
  return _tl_exHeader ? _tl_exHeader[kExExtra] : -1;
}

int TlMultiModelData::_LoadVdModels() {
  return TlBuildObjects(_tl_chunkImage, _GetModelListIndex(), _tl_modelNum, &_tl_models);
}

int TlMultiModelData::_LoadVdMotions() {
  return TlBuildObjects(_tl_chunkImage, _GetMotionListIndex(), _tl_motionNum, &_tl_motions);
}

int TlMultiModelData::_LoadVdTextures() {
  if (_tl_extended || _tl_textureNum == 0 || _tl_textures) return 0;
  _tl_textures = new VdTexture*[_tl_textureNum];
  for (u16 i = 0; i < _tl_textureNum; ++i) {
    _tl_textures[i] = new VdTexture;
    // A missing chunk leaves a texture without content at its index, so the ones after it still
    // match their chunk numbers.
    if (KdChunk* c = _Chunk(_GetTextureListIndex(), i)) _tl_textures[i]->Create(c, 0);
  }
  return 1;
}

int TlMultiModelData::_LoadExtDatas() {
  if (_tl_extDataNum == 0 || _tl_extData) return 0;
  _tl_extData = new void*[_tl_extDataNum];
  for (u16 i = 0; i < _tl_extDataNum; ++i) _tl_extData[i] = _Chunk(_GetExtraDataListIndex(), i);
  return 1;
}

// Steps through the records of chunk 0 and returns the first name whose entry has texaddr equal to
// key. It tests no bounds on the way and relies on TlCheckTextureList having passed the same chunk
// in _PreLoadEx.
const char* TlMultiModelData::_GetTextureFileName(u16 key) const {
  KdChunk* list = _Chunk(_GetTextureListIndex(), 0);
  u8* data = TlChunkData(list, kTlTextureTableHead, nullptr);
  if (!data) return nullptr;
  u16 count;
  std::memcpy(&count, data, sizeof count);
  auto* record = reinterpret_cast<TlEffectTextureList*>(data + kTlTextureTableHead);
  for (u16 t = 0; t < count; ++t) {
    TlEffectTextureName* names = TlTextureNames(record, _tl_loaded != 0);
    for (u16 j = 0; j < record->nbTex; ++j) {
      if (names[j].texaddr == key) return reinterpret_cast<const char*>(record) + names[j].fileName;
    }
    record = reinterpret_cast<TlEffectTextureList*>(names + record->nbTex);
  }
  return nullptr;
}

int TlMultiModelData::_TexImageLoad() {
  // A table already taken is left alone, since a second pass would read the addresses stored below
  // as keys.
  if (_tl_imageNum == 0 || _tl_fat) return 0;
  u16 rows = 0;
  TlEffectTextureFatTable* fat = TlCheckTextureFat(_Chunk(_GetTextureFatListIndex(), 0), &rows);
  if (!fat) return 0;
  _tl_fat = fat;
  _tl_fatNum = static_cast<s16>(rows);
  for (u16 i = 0; i < rows; ++i) {
    // The key is the low 16 bits and has to be read before the word is overwritten below: row 2
    // holding 0x00050003 looks up key 3, then receives the address of image chunk 2.
    const char* name = _GetTextureFileName(static_cast<u16>(fat[i].texImageInfo & 0xFFFF));
    fat[i].texID_L = name ? ee::Addr(name) : 0;
    fat[i].texImageInfo = ee::Addr(_Chunk(_GetTextureImageListIndex(), i));
  }
  return _TexFatLoad();
}

int TlMultiModelData::_TexFatLoad() {
  if (!_tl_nameLink) {
    _tl_nameLink = new TlTextureNameFatLink;
    _tl_ownLink = 1;
  }
  // A row without a file name cannot be matched by name: it gets a surface of its own.
  int result = 0;
  for (s16 i = 0; i < _tl_fatNum; ++i) {
    TlEffectTextureFatTable* row = &_tl_fat[i];
    if (row->texID_L != 0) {
      result = _tl_nameLink->LoadTexFat(row, 1);
      continue;
    }
    // Made at the first row without a name and filled with nulls, so the destructor's delete does
    // nothing for the slots of named rows.
    if (!_tl_ownSurfaces) _tl_ownSurfaces = new VdTextureSurface*[static_cast<u16>(_tl_fatNum)]();
    _tl_ownSurfaces[i] = TlCreateRowSurface(row);
    result = 1;
  }
  return result;
}

int TlMultiModelData::_SetVdTexture() {
  // Until here _tl_textureNum counts the chunks in the texture list; the builder replaces it with
  // the number of records in chunk 0, each of which becomes one texture set.
  return TlBuildTextureSets(_Chunk(_GetTextureListIndex(), 0), _tl_fat, &_tl_textures, &_tl_textureNum);
}

u32 TlMultiModelData::GetID() const {
  if (_tl_plainHeader) return static_cast<u32>(_tl_plainHeader[kPlainId]);
  if (_tl_exHeader) return static_cast<u32>(_tl_exHeader[kExId]);
  return static_cast<u32>(-1);
}

VdModel* TlMultiModelData::GetModel(s16 n) const { return CheckChunkImage() ? TlElement(_tl_models, _tl_modelNum, n) : nullptr; }
VdMotion* TlMultiModelData::GetMotion(s16 n) const {
  return CheckChunkImage() ? TlElement(_tl_motions, _tl_motionNum, n) : nullptr;
}
VdTexture* TlMultiModelData::GetTexture(s16 n) const {
  return CheckChunkImage() ? TlElement(_tl_textures, _tl_textureNum, n) : nullptr;
}
void* TlMultiModelData::GetExtData(s16 n) const {
  return CheckChunkImage() ? TlElement(_tl_extData, _tl_extDataNum, n) : nullptr;
}

// Measures to the end of the whole image, not of the chunk: in an image of 0x1000 bytes, an
// element at offset 0xF00 has 0x100 bytes left. A null element gives 0.
u64 TlMultiModelData::GetExtDataRoom(s16 n) const {
  const auto* p = static_cast<const u8*>(GetExtData(n));
  if (!p || !_tl_chunkImage) return 0;
  const auto* begin = reinterpret_cast<const u8*>(_tl_chunkImage);
  const u8* end = begin + _tl_chunkImage->Extent();
  return p >= begin && p < end ? static_cast<u64>(end - p) : 0;
}

VdTexture* TlMultiModelData::GetExtraTexture() const {
  if (!_tl_textures || _tl_textureNum == 0) return nullptr;
  // Takes the last texture when the package has models and the first when it has none: of 5
  // textures, index 4 or index 0.
  return _tl_textures[_tl_modelNum > 0 ? _tl_textureNum - 1 : 0];
}
