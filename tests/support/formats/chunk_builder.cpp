// Fixture builder for chunked data (see chunk_builder.h).
#include "support/formats/chunk_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/memory.h"

namespace fixture {

namespace {

// Builder misuse is a fault in the test itself: stop at once, also in release builds.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "chunk_builder: %s\n", what);
  std::abort();
}

}  // namespace

u32 Bytes::U8(u8 v) {
  const u32 pos = Size();
  data_.push_back(v);
  return pos;
}
u32 Bytes::U16(u16 v) {
  const u32 pos = Size();
  data_.push_back(static_cast<u8>(v));
  // Shifting the bytes out one by one fixes the order as little-endian whatever the host uses:
  // 0x1234 is stored as 34 12.
  data_.push_back(static_cast<u8>(v >> 8));
  return pos;
}
u32 Bytes::U32(u32 v) {
  const u32 pos = Size();
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<u8>(v >> (8 * i)));
  return pos;
}
u32 Bytes::F32(f32 v) {
  u32 bits;
  // Copying the bits avoids a pointer cast that would break the aliasing rules; 1.0f goes out as
  // the word 0x3F800000.
  std::memcpy(&bits, &v, 4);
  return U32(bits);
}
u32 Bytes::Tag(const char (&tag)[5]) {
  const u32 pos = Size();
  // The array parameter accepts a four-letter literal with its closing zero, and only the four
  // letters are written.
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<u8>(tag[i]));
  return pos;
}
u32 Bytes::Raw(std::span<const u8> bytes) {
  const u32 pos = Size();
  // Growing the buffer may move it, so `bytes` must not be a view of this object's own data. The
  // test below keeps memcpy from being handed a null pointer for an empty span.
  data_.resize(data_.size() + bytes.size());
  if (!bytes.empty()) std::memcpy(data_.data() + pos, bytes.data(), bytes.size());
  return pos;
}
u32 Bytes::Zeros(u32 count) {
  const u32 pos = Size();
  data_.resize(data_.size() + count, 0);
  return pos;
}
void Bytes::Align(u32 align) {
  while (Size() % align) data_.push_back(0);
}
u32 Bytes::Offset(u32 target) {
  const u32 pos = U32(target);
  pointers_.push_back(pos);
  return pos;
}
void Bytes::Patch32(u32 pos, u32 value) {
  Require(pos + 4 <= Size(), "patch past the end");
  for (int i = 0; i < 4; ++i) data_[pos + i] = static_cast<u8>(value >> (8 * i));
}
void Bytes::PatchOffset(u32 pos, u32 target) {
  Patch32(pos, target);
  // The field may have been written by Offset, which has recorded it already, or by a plain U32.
  // The search keeps each position in the list once, since a repeated one would fail the ascending
  // check in Pof0Entries.
  for (u32 p : pointers_)
    if (p == pos) return;
  pointers_.push_back(pos);
}

ChunkWriter::ChunkWriter(const char (&tag)[5], u32 headsize) : headsize_(headsize) {
  Require(headsize >= 16 && headsize % 4 == 0, "header size below 16 or not a multiple of 4");
  Tag(tag);
  // The words at 4 and 12 are placeholders for the payload size and the flags, which are known
  // only at Finish. The header size at 8 is final.
  U32(0);
  U32(headsize);
  U32(0);
  Zeros(headsize - 16);
}

ChunkWriter& ChunkWriter::Flags(u16 systemflag, u16 userflag) {
  systemflag_ = systemflag;
  userflag_ = userflag;
  return *this;
}

ByteVec ChunkWriter::Finish() {
  // The size leaves out the header: 8 payload bytes behind a 16-byte header store 8. Both words
  // are computed afresh, so Finish may be called again after further writes.
  Patch32(4, Size() - headsize_);
  Patch32(12, static_cast<u32>(systemflag_) | static_cast<u32>(userflag_) << 16);
  return data_;
}

ByteVec Chunk(const char (&tag)[5], std::span<const u8> payload, u16 systemflag, u16 userflag, u32 headsize) {
  ChunkWriter w(tag, headsize);
  w.Raw(payload);
  return w.Flags(systemflag, userflag).Finish();
}

ByteVec EofcChunk() { return Chunk("EOFC", {}); }

ByteVec Pof0Entry(u32 distanceWords, u32 width) {
  // The top two bits of the first byte tell the width: 01 for one byte, 10 for two and 11 for
  // four, with the distance in the remaining bits, high byte first. A distance of 100 words in two
  // bytes gives 80 64.
  switch (width) {
    case 1:
      Require(distanceWords < (1u << 6), "distance too large for a 1-byte entry");
      return {static_cast<u8>(0x40 | distanceWords)};
    case 2:
      Require(distanceWords < (1u << 14), "distance too large for a 2-byte entry");
      return {static_cast<u8>(0x80 | distanceWords >> 8), static_cast<u8>(distanceWords)};
    default:
      Require(width == 4 && distanceWords < (1u << 30), "bad entry width or distance");
      return {static_cast<u8>(0xC0 | distanceWords >> 24), static_cast<u8>(distanceWords >> 16),
              static_cast<u8>(distanceWords >> 8), static_cast<u8>(distanceWords)};
  }
}

ByteVec Pof0PayloadRaw(std::span<const u8> entries, bool terminate) {
  Bytes b;
  b.U32(0);
  b.Raw(entries);
  if (terminate) b.U8(0);
  b.Align(4);
  ByteVec out = b.Data();
  // The length is taken after padding and includes its own word: three entry bytes and the
  // terminator give 4 + 3 + 1 = 8, with no padding needed.
  const u32 length = static_cast<u32>(out.size());
  std::memcpy(out.data(), &length, 4);
  return out;
}

ByteVec Pof0Payload(const std::vector<u32>& offsets) { return Pof0PayloadRaw(Pof0Entries(offsets)); }

ByteVec Pof0Entries(const std::vector<u32>& offsets) {
  ByteVec entries;
  u32 at = 0;
  bool first = true;
  for (u32 off : offsets) {
    // Only the first offset may equal the starting point, so a pointer in the very first word is
    // allowed. Its zero step is written as 0x40 and so stays distinct from the 0x00 terminator.
    Require((first ? off >= at : off > at) && off % 4 == 0, "offsets must strictly ascend in multiples of 4");
    first = false;
    const u32 d = (off - at) / 4;
    // Offsets 8, 16 and 1040 are steps of 2, 2 and 256 words, which become 42, 42 and 81 00.
    const ByteVec e = Pof0Entry(d, d < (1u << 6) ? 1 : d < (1u << 14) ? 2 : 4);
    entries.insert(entries.end(), e.begin(), e.end());
    at = off;
  }
  return entries;
}

ByteVec Pof0ChunkFor(const Bytes& w) {
  std::vector<u32> offsets = w.PointerFields();
  // Fields are recorded in the order they were written or patched, which need not be ascending, so
  // a sorted copy is used.
  std::sort(offsets.begin(), offsets.end());
  return Chunk("POF0", Pof0Payload(offsets));
}

u32 KdcaBuilder::AddList(std::vector<ByteVec> chunks) {
  lists_.push_back({std::move(chunks), false});
  return static_cast<u32>(lists_.size() - 1);
}

u32 KdcaBuilder::AddAbsentList(u32 count) {
  // The entries are empty vectors, which Build treats as absent chunks, so the table still has
  // `count` slots and each holds 0.
  lists_.push_back({std::vector<ByteVec>(count), true});
  return static_cast<u32>(lists_.size() - 1);
}

u32 KdcaBuilder::TableEntryOffset(u32 list, u32 index) const {
  // The table starts after the list records, so the result holds only once all lists are added.
  // With a 16-byte header and lists of 3 and 1 chunks it starts at 16 + 8 + 16 = 40, and the
  // second list's first entry is at 52.
  u32 at = HeadSize() + 8 + 8 * static_cast<u32>(lists_.size());
  for (u32 i = 0; i < list; ++i) at += 4 * static_cast<u32>(lists_[i].chunks.size());
  return at + 4 * index;
}

ByteVec KdcaBuilder::Build() const {
  ChunkWriter w("KDCA", HeadSize());
  for (u32 i = 0; i + 4 <= head_extra_.size(); i += 4) {
    u32 word;
    std::memcpy(&word, head_extra_.data() + i, 4);
    // The constructor has already filled this part of the header with zeros, so the extra words
    // are patched in place and not appended.
    w.Patch32(16 + i, word);
  }
  w.U32(static_cast<u32>(lists_.size()));
  w.U32(0);
  for (u32 i = 0; i < lists_.size(); ++i) {
    w.U32(lists_[i].absent ? 0 : TableEntryOffset(i, 0));
    w.U32(static_cast<u32>(lists_[i].chunks.size()));
  }
  // The whole table is reserved before the first chunk is written, in the list order that
  // TableEntryOffset assumes. The positions are kept so that each entry can be filled in below.
  std::vector<std::vector<u32>> fields(lists_.size());
  for (u32 i = 0; i < lists_.size(); ++i)
    for (u32 k = 0; k < lists_[i].chunks.size(); ++k) fields[i].push_back(w.U32(0));
  // Clears what an earlier Build left behind; the member is mutable so that a const Build can
  // record the new offsets for ChunkOffset.
  offsets_.assign(lists_.size(), {});
  for (u32 i = 0; i < lists_.size(); ++i) {
    for (u32 k = 0; k < lists_[i].chunks.size(); ++k) {
      const ByteVec& c = lists_[i].chunks[k];
      u32 off = 0;
      if (!c.empty()) {
        // Padding goes in only before a chunk that exists. An absent one adds no bytes and keeps
        // offset 0, which no real chunk can have because the header comes first.
        w.Align(16);
        off = w.Raw(c);
      }
      w.Patch32(fields[i][k], off);
      offsets_[i].push_back(off);
    }
  }
  return w.Finish();
}

// The checked access throws std::out_of_range for a bad number, and also when no Build has run
// yet.
u32 KdcaBuilder::ChunkOffset(u32 list, u32 index) const { return offsets_.at(list).at(index); }

ByteVec Stream(std::initializer_list<ByteVec> chunks) {
  ByteVec out;
  for (const ByteVec& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

EeImage::EeImage(const ByteVec& bytes, u32 align)
    : data_(static_cast<u8*>(ee::Memalign(align, bytes.empty() ? 1 : bytes.size()))),
      size_(static_cast<u32>(bytes.size())) {
  // An empty image still asks for one byte, so a null result here means that the allocation
  // failed, not that the size was zero.
  Require(data_ != nullptr, "no EE memory for the image");
  if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

EeImage::~EeImage() { ee::Free(data_); }

u32 EeImage::Addr() const { return ee::Addr(data_); }

u32 EeImage::Word(u32 offset) const {
  u32 v;
  // Copying allows an offset that is not aligned to 4. The range is not checked, so the offset
  // plus 4 must lie within the image.
  std::memcpy(&v, data_ + offset, 4);
  return v;
}

}  // namespace fixture
