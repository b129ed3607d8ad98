// Harness: collision images as a model package hands them over. Each kind is searched (meshes
// relocated by their POF0 lists, shape blocks built), entered into the collision world, placed,
// probed with lines, spheres and points, and deleted; a search that builds nothing must leave
// the image as it was, and every block must go back to the heaps.
#include <vector>

#include "fuzz.h"
#include "game/collision/col_check.h"
#include "game/collision/col_data.h"
#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/game_system.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_matrix.h"

namespace {

// Probes against everything entered: a line down through the origin, a sphere, points.
void Probe(u32 kind) {
  ColLinkData* line = colLinkGetTmpLine();
  const KdPoint from{0.5f, 50.0f, 0.5f, 1.0f};
  const KdVector down{0.0f, -100.0f, 0.0f, 0.0f};
  colDataSetDirectLinePV(line->data, &from, &down);
  int n = 0;
  for (ColLinkData* hit = colLinkCheckKind(kind, line); hit && n < 64; hit = colLinkCheckKindContinue(kind, line)) ++n;

  const KdPoint points[] = {{0.5f, 10.0f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {-3.0f, -10.0f, 2.0f, 1.0f}};
  for (const KdPoint& p : points) {
    n = 0;
    for (ColLinkData* hit = colLinkCheckKindP_O(kind, &p); hit && n < 64; hit = colLinkCheckKindP_OContinue(kind, &p)) ++n;
    n = 0;
    for (ColLinkData* hit = colLinkCheckPointKind(kind, &p); hit && n < 64; hit = colLinkCheckPointKindContinue(kind, &p)) ++n;
  }

  ColStackEntry entries[16];
  ColStackList list{16, 0, 0, nullptr, entries};
  const KdCollisionSphere sphere{{0.5f, 0.0f, 0.5f, 1.0f}, 4.0f};
  const int found = colLinkCheckStackKindLevel(kind, 0, &sphere, &list);
  FUZZ_CHECK(list.count <= 16 && (found >= 16 || list.count == found));
  const KdCollisionLine l{0.5f, 5.0f, 0.5f, 0.0f, -10.0f, 0.0f};
  list.StartCheck();
  for (int i = 0; i < 32 && collisionCheckL_Stack(&l, &list) >= 0; ++i) {}

  ColLinkData* ball = colLinkGetTmpSphere();
  colDataSetDirectSphere(ball->data, &sphere);
  n = 0;
  for (ColLinkData* hit = colLinkCheckKind(kind, ball); hit && n < 64; hit = colLinkCheckKindContinue(kind, ball)) ++n;
}

}  // namespace

void FuzzSetUp() {
  _kdErrorSetOutputMask(0);
  gameSystem = new GameSystem;
  gameSystem->_InitHeap(0x800000, 0x10000);
  colLinkInit();
  colLinkCreateKind(COL_KIND_NUM);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + KD_CHUNK_HEADER_SIZE) return 0;
  const u8 mode = data[0];
  fuzz::EeCopy img(data + 1, size - 1);
  // The package hands on only an image that lies inside what was read.
  if (img.As<KdChunk>()->Extent() > img.Size()) return 0;
  const u32 baseline = gameSystem->GetLargeHeap()->GetUseSpace() + gameSystem->GetSmallHeap()->GetUseSpace();

  f32 nodes[2][16];
  KdMatrixUnit(nodes[0]);
  KdMatrixRotateY(nodes[1], 0x2000, KD_UNIT_MATRIX);
  const ColNodeMatrices nodeMatrices{nodes, 2};

  ColLinkData* links[COL_KIND_NUM] = {};
  ColData* datas[COL_KIND_NUM] = {};
  for (u32 i = 0; i < COL_KIND_NUM; ++i) {
    const int kind = static_cast<int>((i + mode) % COL_KIND_NUM);
    const std::vector<u8> before(img.Data(), img.Data() + img.Size());
    if (!scolCreate(&links[kind], &datas[kind], img.Data(), kind, 0, mode & 0x80)) {
      FUZZ_CHECK(links[kind] == nullptr && datas[kind] == nullptr);
      FUZZ_CHECK(std::memcmp(before.data(), img.Data(), before.size()) == 0);
      continue;
    }
    colDataSetMatrix(links[kind], (mode & 0x40) ? &nodeMatrices : nullptr, nullptr);
    colDataSetMatrix(links[kind], (mode & 0x40) ? &nodeMatrices : nullptr, nullptr);
    colDataCalc(datas[kind]);
    colDataResetMatrix(links[kind]);
    const KdPoint at{1.0f, 2.0f, 3.0f, 1.0f};
    const KdRotation turn{0x1000, 0x2000, 0};
    colDataTempCalculate(links[kind], (mode & 0x40) ? &nodeMatrices : nullptr, &at, &turn, nullptr);
    FUZZ_CHECK(colDataGetMaxNodeLink(datas[kind]) >= -1);
    Probe(static_cast<u32>(kind));
  }
  for (u32 kind = 0; kind < COL_KIND_NUM; ++kind) scolDelete(&links[kind], &datas[kind]);
  colLinkFlushDeleteBuffer();
  colLinkFlushDeleteBuffer();
  FUZZ_CHECK(colLinkGetLinkCount() == 0);
  FUZZ_CHECK(gameSystem->GetLargeHeap()->GetUseSpace() + gameSystem->GetSmallHeap()->GetUseSpace() == baseline);
  return 0;
}
