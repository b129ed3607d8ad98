// Fixture writers for packed archives (".bda") and string tables (".sot"), and the LZ encoder of
// the archives' token format (greedy matching over the 8 KB window), shared by the tests, the
// fuzz seeds and the data tool.
//
//   bdafix::Archive a;
//   a.Stored("ansi.fon", bytes);
//   a.Packed("title.cmp", bytes, ".tm2");   // found as "title.tm2"; the stream is LzEncode(bytes)
//   fixture::ByteVec image = a.Build();     // a.DataOffset(i) tells where entry i's data went
//   fixture::ByteVec table = sotfix::Table({{'E', 1, "Yes"}, {'J', 1, "Hai"}});
#pragma once
#include <span>
#include <string>
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace bdafix {

// The token stream of `data`: literal runs and copies (short: 2-5 bytes from up to 256 back;
// long: 3-9 bytes, or up to 256 with a length byte, from up to 8,191 back), then the end token.
fixture::ByteVec LzEncode(std::span<const u8> data);
// The header of a packed entry's data: unpacked size + header size, 0, header size, then the
// extension text at 27; the header is `header_size` bytes (0: the smallest multiple of 4 that
// holds the text).
fixture::ByteVec PackedHeader(u32 unpacked, const std::string& ext, u32 header_size = 0);

class Archive {
 public:
  void Stored(const std::string& name, fixture::ByteVec data);
  // Packs `data` with LzEncode.
  void Packed(const std::string& name, const fixture::ByteVec& data, const std::string& ext);
  // A packed entry from a ready stream, with the unpacked size it claims.
  void PackedStream(const std::string& name, fixture::ByteVec stream, u32 unpacked, const std::string& ext);
  fixture::ByteVec Build() const;
  // Offset of entry i's data in the last Build(); entry data start on 16-byte boundaries.
  u32 DataOffset(u32 i) const { return offsets_.at(i); }
  // Offset of entry i's table row.
  static u32 RowOffset(u32 i) { return 32 + 32 * i; }

 private:
  struct Entry {
    std::string name;
    fixture::ByteVec data;  // for a packed entry: header and stream
    bool packed;
    u32 size;  // the stored size field
  };
  std::vector<Entry> entries_;
  mutable std::vector<u32> offsets_;
};

}  // namespace bdafix

namespace sotfix {

struct Text {
  char letter;
  u32 id;
  std::string text;
};
// Rows in the given order, then the texts (each NUL-terminated) in the same order.
fixture::ByteVec Table(const std::vector<Text>& texts);

}  // namespace sotfix
