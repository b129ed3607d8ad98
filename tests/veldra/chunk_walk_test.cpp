// Walking graphics-library chunk streams in place: search within a size, stepping over
// sub-chunks and null chunks, and the end chunk.
#include <gtest/gtest.h>

#include "support/formats/chunk_builder.h"
#include "veldra/vd_qv_chunk.h"

namespace {

// An 8-byte-head chunk: tag, size of what follows, then size bytes.
fixture::ByteVec Small(const char (&tag)[5], u32 size) {
  fixture::Bytes b;
  b.Tag(tag);
  b.U32(size);
  b.Zeros(size);
  return b.Data();
}

TEST(ChunkWalk, SearchFindsATagWithinTheSize) {
  fixture::EeImage img(fixture::Stream({Small("GBIX", 8), Small("PVRT", 16), Small("EOFC", 0), Small("ZZZZ", 0)}));
  const u8* base = img.Data();
  struct Case {
    const char* tag;
    unsigned wsize;
    int offset;  // -1: not found
  };
  const Case cases[] = {
      {"PVRT", 0, 16},   {"PVRT", 100, 16}, {"PVRT", 24, 16},  // the chunk head lies inside
      {"PVRT", 16, -1},                                        // the walk reaches the size first
      {"PVRT", 20, -1},                                        // no room for PVRT's head
      {"ZZZZ", 0, -1},                                         // stops after EOFC
      {"GBIX", 8, 0},
  };
  for (const Case& k : cases) {
    const u32 tag = VdQvTag(*reinterpret_cast<const char(*)[5]>(k.tag));
    void* found = _vdQvSearchChunkSize(base, tag, k.wsize);
    EXPECT_EQ(found, k.offset < 0 ? nullptr : const_cast<u8*>(base + k.offset)) << k.tag << " " << k.wsize;
  }
  EXPECT_EQ(_vdQvSearchChunkSize(nullptr, VdQvTag("PVRT"), 0), nullptr);
}

TEST(ChunkWalk, NextChunkSkipsSubAndNullChunks) {
  fixture::EeImage img(fixture::Stream({Small("NJCM", 4), Small("POF0", 4), Small("CMNT", 8), Small("NULL", 0),
                                        Small("NMDM", 4), Small("POF0", 8), Small("EOFC", 0)}));
  const u8* base = img.Data();
  EXPECT_EQ(_vdQvGetNextChunk(base), base + 12 + 12 + 16 + 8);
  EXPECT_EQ(_vdQvGetNextChunk(base + 48), nullptr);  // only POF0 before EOFC
  EXPECT_EQ(_vdQvCheckSubChunk(base + 12), 1);
  EXPECT_EQ(_vdQvCheckNullChunk(base + 24), 1);
  EXPECT_EQ(_vdQvCheckSubChunk(base), 0);
  EXPECT_EQ(_vdQvGetChunkData(base), base + 8);
  EXPECT_EQ(_vdQvGetChunkData(base + 40), nullptr);  // NULL chunk of size 0
}

}  // namespace
