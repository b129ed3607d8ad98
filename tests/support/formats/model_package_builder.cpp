// Model package and effect graphic source archives over the "KDCA" writer.
#include "support/formats/model_package_builder.h"

#include <cstring>

namespace fixture {

namespace {

// Assembles model packages and effect graphic sources as lists of chunks for KdcaBuilder. Both
// builders reserve list 0 for the header, then go through their sections, pushing 0 or -1 as each
// one's word and adding a list only for those that are set. The order of those calls fixes the
// order of words and lists alike. The header chunk is made last, once its words are complete.
u32 RecordBytes(const TextureRecord& r) { return 8 + 12 * static_cast<u32>(r.names.size()); }

u32 ReadU32(const ByteVec& b, u32 at) {
  u32 v = 0;
  // A read past the end yields 0, which ArchiveChunkOffset passes on as "absent".
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Builds an archive without its last `drop` lists.
ByteVec Trimmed(const std::vector<std::vector<ByteVec>>& lists, u32 drop) {
  KdcaBuilder b;
  // Adding `drop` to the index avoids an unsigned wrap when it exceeds the number of lists; the
  // archive then gets none.
  for (size_t i = 0; i + drop < lists.size(); ++i) b.AddList(lists[i]);
  return b.Build();
}

}  // namespace

u32 TextureRecordOffset(const std::vector<TextureRecord>& records, u32 index) {
  // Skips the 16-byte chunk header and the count word with its padding. After a first record with
  // two names (8 + 24 bytes), record 1 is at 52.
  u32 at = 16 + 4;
  for (u32 i = 0; i < index; ++i) at += RecordBytes(records[i]);
  return at;
}

ByteVec TextureListChunk(const std::vector<TextureRecord>& records) {
  ChunkWriter w("TEXL");
  w.U16(static_cast<u16>(records.size()));
  w.U16(0);
  // The offset just past the last record is where the names begin: 40 for one record with one
  // name, stored as 20 because that record starts at 20.
  u32 names_at = TextureRecordOffset(records, static_cast<u32>(records.size()));
  std::vector<std::pair<u32, u32>> name_fields;  // position of each fileName word, record start
  for (const TextureRecord& r : records) {
    const u32 start = w.U32(8);
    w.U16(static_cast<u16>(r.names.size()));
    w.U16(0);
    for (const TextureName& n : r.names) {
      w.U32(names_at - start);
      w.U32(0);
      w.U32(n.texaddr);
      // Counts the terminating zero, just as the loop below writes it; both loops must visit the
      // names in the same order.
      names_at += static_cast<u32>(n.file.size()) + 1;
    }
  }
  for (const TextureRecord& r : records) {
    for (const TextureName& n : r.names) {
      w.Raw({reinterpret_cast<const u8*>(n.file.c_str()), n.file.size() + 1});
    }
  }
  w.Align(4);
  return w.Finish();
}

ByteVec TextureFatChunk(const std::vector<FatRow>& rows) {
  ChunkWriter w("TFAT");
  w.U16(static_cast<u16>(rows.size()));
  w.U16(0);
  for (const FatRow& r : rows) {
    w.U32(r.texID_H);
    w.U32(r.texID_L);
    w.U32(r.texImageInfo);
  }
  return w.Finish();
}

ByteVec BuildModelPackage(const ModelPackage& p) {
  std::vector<s32> words = {static_cast<s32>(p.id)};
  std::vector<std::vector<ByteVec>> lists(1);
  auto section = [&](const std::optional<std::vector<ByteVec>>& s) {
    words.push_back(s ? 0 : -1);
    if (s) lists.push_back(*s);
  };
  if (p.extended) {
    std::optional<std::vector<ByteVec>> tex_list, fat;
    if (p.records) tex_list = std::vector<ByteVec>{TextureListChunk(*p.records)};
    if (p.fat) fat = std::vector<ByteVec>{TextureFatChunk(*p.fat)};
    // Takes precedence over `fat`: the section is marked present, but its list is empty.
    if (p.empty_fat_list) fat = std::vector<ByteVec>{};
    section(tex_list);
    section(p.models);
    section(p.motions);
    section(fat);
    section(p.images);
    section(p.extra);
  } else {
    section(p.models);
    section(p.textures);
    section(p.motions);
    section(p.extra);
  }
  // Replaces every word, the id included, while the lists stay as they were built, so the two can
  // be made to disagree.
  if (p.words) words = *p.words;
  Bytes head;
  for (s32 w : words) head.U32(static_cast<u32>(w));
  const std::string tag = p.tag ? p.tag : (p.extended ? "TLD1" : "TLD0");
  ByteVec header = Chunk("TLD0", head.Data());
  std::memcpy(header.data(), tag.data(), 4);
  lists[0] = {header};
  return Trimmed(lists, p.drop_lists);
}

ByteVec BuildGraphicSource(const GraphicSource& s) {
  std::vector<std::vector<ByteVec>> lists(1);
  std::vector<s32> words;
  auto section = [&](const std::optional<std::vector<ByteVec>>& sec) {
    words.push_back(sec ? 0 : -1);
    if (sec) lists.push_back(*sec);
  };
  std::optional<std::vector<ByteVec>> tex_list, fat;
  if (s.records) tex_list = std::vector<ByteVec>{TextureListChunk(*s.records)};
  if (s.fat) fat = std::vector<ByteVec>{TextureFatChunk(*s.fat)};
  if (s.empty_fat_list) fat = std::vector<ByteVec>{};
  section(tex_list);
  section(s.models);
  section(s.motions);
  section(fat);
  section(s.images);
  Bytes table;
  table.U32(s.id);
  table.U32(0);
  for (s32 w : words) table.U32(static_cast<u32>(w));
  table.U32(0);
  lists[0] = {Chunk("TLE0", table.Data())};
  return Trimmed(lists, s.drop_lists);
}

u32 ArchiveChunkOffset(const ByteVec& archive, u32 list, u32 index) {
  // List entries are 8 bytes each and begin at offset 24, so list 1 is looked up at 32.
  const u32 start = ReadU32(archive, 16 + 8 + 8 * list);
  return start ? ReadU32(archive, start + 4 * index) : 0;
}

}  // namespace fixture
