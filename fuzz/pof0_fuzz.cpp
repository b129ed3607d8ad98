// Harness: a chunk followed by its POF0 chunk, as read from the disc: the listed offsets turned
// into pointers (entries of every width), and back to the loaded bytes.
#include <vector>

#include "fuzz.h"
#include "kaldo/kd_chunk.h"

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EeCopy img(data, size);
  if (img.Size() < KD_CHUNK_HEADER_SIZE) return 0;
  KdChunk* chunk = img.As<KdChunk>();
  // The stream reader hands on only chunks that lie inside what was read, each starting where the
  // previous one's payload ends.
  const u64 extent = chunk->Extent();
  if (extent > img.Size() || (extent & 3) != 0 || img.Size() - extent < KD_CHUNK_HEADER_SIZE) return 0;
  KdChunk* pof = reinterpret_cast<KdChunk*>(img.Data() + extent);
  if (pof->tag != KdTag("POF0") || pof->headsize < KD_CHUNK_HEADER_SIZE || (pof->headsize & 3) != 0 ||
      pof->Extent() > img.Size() - extent || pof->size < 4) {
    return 0;
  }
  u32* list = reinterpret_cast<u32*>(pof->Payload());
  if (list[0] > pof->size) return 0;  // the list's own length word lies within its chunk

  const std::vector<u8> loaded(img.Data(), img.Data() + img.Size());
  auto same = [&] { return std::memcmp(img.Data(), loaded.data(), loaded.size()) == 0; };
  if (!KdPOF0_ManualInitialize(chunk, list)) {
    FUZZ_CHECK(same());  // refused: nothing changed
    return 0;
  }
  // Every word now points into the chunk: reading through them stays inside it.
  FUZZ_CHECK(KdPOF0_ManualControl(chunk, list, 0) == 1);
  FUZZ_CHECK(same());
  return 0;
}
