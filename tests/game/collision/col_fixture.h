// The collision world over a test GameSystem's heaps: eleven empty kinds at set-up, everything
// freed at tear-down; helpers that build chains from fixture records and place them.
#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "../game_fixture.h"
#include "game/collision/col_check.h"
#include "game/collision/col_data.h"
#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "kaldo/kd_matrix.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/collision_builder.h"

class CollisionTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    colLinkInit();
    ASSERT_NE(colLinkCreateKind(COL_KIND_NUM), nullptr);
  }
  void TearDown() override {
    for (void* p : blocks_) FreeHeap(&p);
    blocks_.clear();
    colLinkDeleteKindAll();
    colLinkInit();
    GameHeapTest::TearDown();
  }

  // A chain built from one block of records, freed at tear-down.
  ColData* Chain(const std::vector<fixture::ColRecord>& records) {
    const fixture::ByteVec bytes = fixture::ColBlockBytes({"KBOD", records}, false);
    images_.push_back(std::make_unique<fixture::EeImage>(bytes));
    ColData* d = colDataCreate(images_.back()->As<ColDataFormat>(), images_.back()->Data() + bytes.size());
    if (d) blocks_.push_back(d);
    return d;
  }
  // World primitives of a chain placed at the origin.
  static void Place(ColData* d, const ColNodeMatrices* nodes = nullptr, const f32* matrix = nullptr) {
    ColLinkData link{};
    link.position.Set(0, 0, 0, 1);
    link.scale.Init();
    link.data = d;
    colDataSetMatrix(&link, nodes, matrix);
    colDataCalc(d);
  }
  // The image in EE memory, kept to the end of the test.
  fixture::EeImage& Image(const fixture::ByteVec& bytes) {
    images_.push_back(std::make_unique<fixture::EeImage>(bytes));
    return *images_.back();
  }
  void Keep(void* block) { blocks_.push_back(block); }
  // The collision image `img` created as `kind` at level 0 (with model node matrices or not) and
  // placed at the origin, its data freed at tear-down; null when the system refuses it.
  ColLinkData* PlaceAtOrigin(fixture::EeImage& img, u32 kind, int withMatrices = 0) {
    ColLinkData* link = nullptr;
    ColData* data = nullptr;
    if (!scolCreate(&link, &data, img.Data(), static_cast<int>(kind), 0, withMatrices)) return nullptr;
    Keep(data);
    link->scale.Init();
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolSetGrdPosition(link, nullptr, &origin, &none, 1);
    return link;
  }
  // A one-object mesh link of `kind` at level 0, placed at the origin, freed at tear-down; null
  // when the system refuses it.
  ColLinkData* MeshAtOrigin(const char (&tag)[5], const fixture::ColObjectSpec& object, u32 kind) {
    return PlaceAtOrigin(Image(fixture::ColImage({}, {fixture::ColMeshChunk(tag, {object})})), kind);
  }

  static u32 HeapUsed() { return gameSystem->GetLargeHeap()->GetUseSpace() + gameSystem->GetSmallHeap()->GetUseSpace(); }

 private:
  std::vector<void*> blocks_;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
};

inline KdCollisionSphere& WorldSphere(ColData* r) { return static_cast<ColDataSphere*>(colDataPrim(r))->world; }
inline KdCollisionCapsule& WorldCapsule(ColData* r) { return static_cast<ColDataCapsule*>(colDataPrim(r))->world; }
inline KdCollisionLine& WorldLine(ColData* r) { return static_cast<ColDataLine*>(colDataPrim(r))->world; }
