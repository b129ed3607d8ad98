// Harness: a "KDCA" chunk container as read from the disc, at any offset of a stream, resolved with
// nested containers through a registry, every chunk read, un-resolved, resolved again, released.
#include <vector>

#include "fuzz.h"
#include "kaldo/kd_chunk.h"

void FuzzSetUp() {}

namespace {

// Set when a nested container was already marked resolved in the file: it is taken as it is and
// un-resolved with the rest (its flag cleared), so the round trip gives back the loaded bytes only
// for files that mark no nested container.
bool g_nested_marked = false;

// Reads every byte of every chunk the container hands out (one level of nesting too).
u32 ReadAll(KdChunk* ca, const fuzz::EeCopy& img, int depth, const u8* loaded) {
  u32 sum = 0;
  const u32 lists = KdKDCA_GetNumList(ca);
  for (u32 list = 0; list < lists; ++list) {
    const u32 count = KdKDCA_GetNumCnkUnderList(ca, list);
    for (u32 i = 0; i < count && i < 4096; ++i) {
      KdChunk* c = KdKDCA_GetCnk(ca, list, i);
      if (!c) continue;
      const u8* b = reinterpret_cast<const u8*>(c);
      FUZZ_CHECK(b >= img.Data() && c->Extent() <= static_cast<u64>(img.Data() + img.Size() - b));
      for (u64 k = 0; k < c->Extent(); ++k) sum += b[k];
      KdChunk as_loaded;
      std::memcpy(&as_loaded, loaded + (b - img.Data()), sizeof as_loaded);
      if (as_loaded.tag == KdTag("KDCA") && (as_loaded.systemflag & KD_CHUNK_SYSFLAG_RESOLVED)) g_nested_marked = true;
      if (depth == 0) sum += ReadAll(c, img, 1, loaded);
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u32 misalign = in.U8() & 3;
  fuzz::EeCopy img(in.Rest(), in.Left(), misalign);
  if (img.Size() < KD_CHUNK_HEADER_SIZE) return 0;
  KdChunk* ca = img.As<KdChunk>();
  // The stream reader hands on only chunks that lie inside what was read.
  KdChunk head;
  std::memcpy(&head, ca, sizeof head);
  if (head.Extent() > img.Size()) return 0;
  const std::vector<u8> loaded(img.Data(), img.Data() + img.Size());
  auto same = [&](const std::vector<u8>& v) { return std::memcmp(img.Data(), v.data(), v.size()) == 0; };

  KdChunkUtility registry;
  registry.AddPlugin(0, KdKDCA_GetPluginInfo());
  if (!KdKDCA_Initialize(ca, &registry)) {
    FUZZ_CHECK(same(loaded));  // refused: nothing changed
    return 0;
  }
  g_nested_marked = false;
  const u32 sum = ReadAll(ca, img, 0, loaded.data());
  const std::vector<u8> resolved(img.Data(), img.Data() + img.Size());
  // A container that resolved can be un-resolved, back to the loaded bytes (unless it claimed to
  // be resolved already: such a file keeps its bytes and is refused here).
  if (head.systemflag & KD_CHUNK_SYSFLAG_RESOLVED) {
    FUZZ_CHECK(same(loaded));
    KdKDCA_ClrAdrInfo(ca, &registry);
    return 0;
  }
  FUZZ_CHECK(KdKDCA_ClrAdrInfo(ca, &registry) == 1);
  if (g_nested_marked) {
    KdKDCA_Release(ca, &registry);
    return 0;
  }
  FUZZ_CHECK(same(loaded));
  FUZZ_CHECK(KdKDCA_Initialize(ca, &registry) == 1);
  FUZZ_CHECK(same(resolved));
  FUZZ_CHECK(ReadAll(ca, img, 0, loaded.data()) == sum);
  KdKDCA_Release(ca, &registry);
  return 0;
}
