// Harness: a renderer motion container (VMOT/GVMO with its POF0 list) as read from the disc,
// relocated and checked by GvMotionCreate; a motion it accepts is evaluated as the model drawers
// and the motion container layer do: every node at a few frames, one node, a blend.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "gravenor/gv_motion.h"
#include "kaldo/kd_chunk.h"

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EeCopy img(data, size);
  const std::vector<u8> loaded(img.Data(), img.Data() + img.Size());
  if (img.Size() < 48) return 0;  // both chunk headers
  // The container layer hands over a whole container: the file it loaded holds the extent the
  // outer chunk claims.
  if (reinterpret_cast<const KdChunk*>(img.Data())->Extent() > img.Size()) return 0;
  GvMotion* m = GvMotionCreate(img.Data());
  if (m == nullptr) {
    // Refused: nothing changed, unless the file claimed to be resolved already.
    FUZZ_CHECK(std::memcmp(img.Data(), loaded.data(), loaded.size()) == 0);
    return 0;
  }
  FUZZ_CHECK(GvMotionCreate(img.Data()) == m);  // relocated once
  if (m->num_node > 4096) return 0;
  std::vector<GvPosture> a(m->num_node), b(m->num_node);
  for (f32 f : {0.0f, 0.5f, 1.0f, m->max_frame, m->max_frame + 3.0f, -2.0f, 70000.0f}) {
    GvGetPosture(a.data(), m, f);
    if (m->num_node != 0) GvGetLocalPosture(&b[0], m, f, m->num_node - 1);
  }
  GvGetPosture(b.data(), m, 1.5f);
  GvGetMotionLink(a.data(), a.data(), b.data(), m->num_node, 0.25f);
  return 0;
}
