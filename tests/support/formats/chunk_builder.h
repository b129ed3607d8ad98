// Fixture builder for chunked data: little-endian byte images with recorded pointer fields, whole
// chunks, POF0 offset lists (1-, 2- and 4-byte entries, 0x00 terminator), "KDCA" containers with
// numbered lists and absent entries, chunk streams, and copies of an image in EE memory.
//
// A chunk with pointer fields followed by its POF0 list and an end chunk:
//   fixture::ChunkWriter w("GVMD");
//   w.U32(2);
//   const u32 field = w.Offset(0);     // stored offset, patched once the target is known
//   const u32 table = w.F32(1.0f);
//   w.PatchOffset(field, table);
//   fixture::EeImage img(fixture::Stream({w.Finish(), fixture::Pof0ChunkFor(w), fixture::EofcChunk()}));
// A container with two lists, the second chunk of the first list absent:
//   fixture::KdcaBuilder b;
//   b.AddList({chunkA, {}, chunkB});
//   b.AddList({chunkC});
//   fixture::EeImage img(b.Build());   // b.ChunkOffset(list, index) tells where each chunk went
#pragma once
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ee/types.h"

namespace fixture {

using ByteVec = std::vector<u8>;

// A growable little-endian image. Writers return the position they wrote at. Offset() writes a
// 4-byte offset word and records its position, so a POF0 list can be made from PointerFields().
class Bytes {
 public:
  u32 Size() const { return static_cast<u32>(data_.size()); }
  u32 U8(u8 v);
  u32 U16(u16 v);
  u32 U32(u32 v);
  u32 F32(f32 v);
  u32 Tag(const char (&tag)[5]);
  u32 Raw(std::span<const u8> bytes);
  u32 Zeros(u32 count);
  // Pads with zeros to a multiple of `align` bytes.
  void Align(u32 align);
  // Writes `target` (an offset from the image's first byte) and records the field.
  u32 Offset(u32 target);
  void Patch32(u32 pos, u32 value);
  // Rewrites a field written earlier as an offset (e.g. once the target's position is known).
  void PatchOffset(u32 pos, u32 target);
  const std::vector<u32>& PointerFields() const { return pointers_; }
  const ByteVec& Data() const { return data_; }

 protected:
  ByteVec data_;
  std::vector<u32> pointers_;
};

// One chunk: a 16-byte header (or a larger `headsize`, the extra bytes zero) followed by what is
// written after construction. Positions and offsets count from the chunk's first byte.
class ChunkWriter : public Bytes {
 public:
  explicit ChunkWriter(const char (&tag)[5], u32 headsize = 16);
  ChunkWriter& Flags(u16 systemflag, u16 userflag);
  u32 HeadSize() const { return headsize_; }
  // Fills in the payload size and returns the chunk's bytes.
  ByteVec Finish();

 private:
  u32 headsize_;
  u16 systemflag_ = 0;
  u16 userflag_ = 0;
};

// A whole chunk from a ready payload.
ByteVec Chunk(const char (&tag)[5], std::span<const u8> payload, u16 systemflag = 0, u16 userflag = 0,
              u32 headsize = 16);
// An empty end-of-file chunk ("EOFC").
ByteVec EofcChunk();

// One POF0 entry of `width` bytes (1, 2 or 4) adding `distanceWords` 4-byte words.
ByteVec Pof0Entry(u32 distanceWords, u32 width);
// POF0 payload from ready entry bytes: the length word, the entries, the 0x00 terminator when
// `terminate`, zero padding to a multiple of 4 bytes (the length counts all of it).
ByteVec Pof0PayloadRaw(std::span<const u8> entries, bool terminate = true);
// POF0 payload naming the words at `offsets` (ascending multiples of 4 from the chunk's first
// byte), each distance in the narrowest entry that holds it.
ByteVec Pof0Payload(const std::vector<u32>& offsets);
// Just the entries of such a list, each distance in the narrowest entry that holds it.
ByteVec Pof0Entries(const std::vector<u32>& offsets);
// The POF0 chunk that follows a chunk built with `w`, naming all its recorded pointer fields.
ByteVec Pof0ChunkFor(const Bytes& w);

// A "KDCA" container. Each list holds whole chunks; an empty entry is an absent chunk (offset 0).
// The chunks follow the chunk table, each aligned to 16 bytes.
class KdcaBuilder {
 public:
  // Returns the list number.
  u32 AddList(std::vector<ByteVec> chunks);
  // A list whose start offset is 0 (absent) but which counts `count` table entries (all 0).
  u32 AddAbsentList(u32 count = 0);
  // Bytes carried in the container's header after its first 16 (a multiple of 4 long).
  void SetHeaderExtra(ByteVec extra) { head_extra_ = std::move(extra); }
  ByteVec Build() const;
  // Offset from the container's first byte of chunk `index` of `list` in the last Build(),
  // 0 for an absent one.
  u32 ChunkOffset(u32 list, u32 index) const;
  // Offset of list `list`'s start field and of its first chunk-table entry.
  u32 ListFieldOffset(u32 list) const { return HeadSize() + 8 + 8 * list; }
  u32 HeadSize() const { return 16 + static_cast<u32>(head_extra_.size()); }
  u32 TableEntryOffset(u32 list, u32 index) const;

 private:
  struct List {
    std::vector<ByteVec> chunks;
    bool absent = false;
  };
  std::vector<List> lists_;
  ByteVec head_extra_;
  mutable std::vector<std::vector<u32>> offsets_;
};

// Concatenates chunks into a chunk stream (each starts where the previous one's payload ends).
ByteVec Stream(std::initializer_list<ByteVec> chunks);

// A copy of an image in EE memory (16-byte aligned, freed on destruction).
class EeImage {
 public:
  explicit EeImage(const ByteVec& bytes, u32 align = 16);
  ~EeImage();
  EeImage(const EeImage&) = delete;
  EeImage& operator=(const EeImage&) = delete;
  u8* Data() const { return data_; }
  u32 Size() const { return size_; }
  u32 Addr() const;
  template <class T>
  T* As(u32 offset = 0) const { return reinterpret_cast<T*>(data_ + offset); }
  u32 Word(u32 offset) const;
  ByteVec Bytes() const { return ByteVec(data_, data_ + size_); }

 private:
  u8* data_;
  u32 size_;
};

}  // namespace fixture
