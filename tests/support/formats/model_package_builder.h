// Model packages (".tld"/".tlx") and effect graphic sources: "KDCA" archives with a header chunk
// ("TLD0" plain, any other tag extended, "TLE0" arrange table for a source), model, motion and
// texture lists, the texture list chunk (records with name entries and file names), the texture FAT
// chunk, texture images and extra-data chunks.
//
//   fixture::ModelPackage p;
//   p.models = {fixture::BuildParcel("VMDL", ...)};
//   p.records = {{{{"body.pvr", 0}}}};               // one texture of one surface, FAT row 0
//   p.fat = {{0, 0, 0}};                               // row 0: key 0
//   p.images = {texfix::VtsfChunk(file)};
//   fixture::EeImage img(fixture::BuildModelPackage(p));
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace fixture {

// One surface of a texture record: its file name and texaddr (FAT row index / key).
struct TextureName {
  std::string file;
  u32 texaddr = 0;
};
struct TextureRecord {
  std::vector<TextureName> names;
};
// One FAT row as stored: texID_H, texID_L, texImageInfo (a package keeps the key in the low 16 bits
// of texImageInfo; a source keeps its 64-bit id in texID_H:texID_L).
struct FatRow {
  u32 texID_H = 0;
  u32 texID_L = 0;
  u32 texImageInfo = 0;
};

// Texture list chunk data: count, padding, each record (name entries right after it, at offset 8)
// followed by its entries; the file names follow all records, their offsets counted from the
// record that names them.
ByteVec TextureListChunk(const std::vector<TextureRecord>& records);
// Offset, from the chunk's first byte, of record `index` of such a chunk (16-byte header).
u32 TextureRecordOffset(const std::vector<TextureRecord>& records, u32 index);
// Texture FAT chunk data: count, padding, the rows.
ByteVec TextureFatChunk(const std::vector<FatRow>& rows);

struct ModelPackage {
  bool extended = false;
  const char* tag = nullptr;  // four characters; default "TLD0" plain, "TLD1" extended
  u32 id = 0;
  // Sections; a section is absent (word -1) unless it is set. Plain: models, textures (VTEX
  // containers), motions, extra. Extended: records (texture list chunk), models, motions, fat,
  // images (VTSF chunks), extra.
  std::optional<std::vector<ByteVec>> models, motions, textures, images, extra;
  std::optional<std::vector<TextureRecord>> records;
  std::optional<std::vector<FatRow>> fat;
  // Header words as stored, overriding what the sections give (presence marks).
  std::optional<std::vector<s32>> words;
  // Lists dropped from the end of the archive (to make it too short).
  u32 drop_lists = 0;
  // The texture FAT list is present but holds no chunk.
  bool empty_fat_list = false;
};
ByteVec BuildModelPackage(const ModelPackage& package);

struct GraphicSource {
  u32 id = 0;
  std::optional<std::vector<ByteVec>> models, motions, images;
  std::optional<std::vector<TextureRecord>> records;
  std::optional<std::vector<FatRow>> fat;
  u32 drop_lists = 0;
  bool empty_fat_list = false;
};
ByteVec BuildGraphicSource(const GraphicSource& source);

// Offset from an unresolved archive's first byte of chunk `index` of list `list` (0 when absent).
u32 ArchiveChunkOffset(const ByteVec& archive, u32 list, u32 index);

}  // namespace fixture
