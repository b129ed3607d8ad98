// Stage areas over a test volume folder: the file service and the collision world on a test
// GameSystem, a task tree whose root parents the areas, and floors for area collision images.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../collision/col_fixture.h"
#include "cri/volume.h"
#include "ee/kernel.h"
#include "game/file_access.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_object.h"
#include "game/zd_fs.h"
#include "game/zdfs_service.h"
#include "support/disc_fixture.h"
#include "support/formats/stage_volume_builder.h"
#include "support/hardware.h"
#include "tl/tl_task.h"

inline constexpr u32 kAreaFloorAttr = 0x00020001;

// A collision image with one upward floor at height y over x in [x0, x0 + 4], z in [0, 2].
inline fixture::ByteVec FloorImage(f32 x0, f32 y = 0.0f, const char (&tag)[5] = "CGFL") {
  fixture::ColObjectSpec o;
  o.model = fixture::ColStripModel({{{x0, y, 0}, {x0, y, 2}, {x0 + 4, y, 0}, {x0 + 4, y, 2}}}, kAreaFloorAttr);
  return fixture::ColImage({}, {fixture::ColMeshChunk(tag, {o})});
}

// A copy of the bytes in a heap block (null when the heap is full).
inline void* HeapCopy(const fixture::ByteVec& bytes) {
  void* block = nullptr;
  if (!GetHeap(&block, static_cast<u32>(bytes.size()), 0) || !block) return nullptr;
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

// An area under `parent` over copies of the area's files in heap blocks (which it takes over).
inline CStageArea* StageAreaOver(TlTask* parent, const fixture::StageAreaSpec& spec) {
  return new CStageArea(parent, HeapCopy(fixture::StageAreaArrangement(spec)), HeapCopy(fixture::StageAreaPackage(spec)));
}

class StageAreaTest : public CollisionTest {
 public:
  void SetUp() override {
    CollisionTest::SetUp();
    // Larger heaps: the collision world is made again on them.
    colLinkDeleteKindAll();
    colLinkInit();
    gameSystem->_ExitHeap();
    gameSystem->_InitHeap(0x200000, 0x20000);
    ASSERT_NE(colLinkCreateKind(COL_KIND_NUM), nullptr);
    testsupport::ResetHardware();
    cri::ResetVolumeLayer();
    _StageMapRoot.Init();
    _CurrentArea = nullptr;
    root_ = new TlTask(&tasks_);
  }
  void TearDown() override {
    delete root_;
    root_ = nullptr;
    _StageMapRoot.Init();
    _CurrentArea = nullptr;
    if (gameSystem) gameSystem->_ExitFileService();
    cri::ResetVolumeLayer();
    cri::SetDiscRoot("");
    CollisionTest::TearDown();
  }

  // Lays the areas' files into a volume folder and starts the file service over it.
  void MakeVolume(const std::vector<fixture::StageAreaSpec>& areas, std::vector<isofix::IsoFile> more = {}) {
    std::vector<isofix::IsoFile> files = std::move(more);
    for (const auto& a : areas) {
      for (auto& f : fixture::StageAreaFiles(a)) files.push_back(std::move(f));
    }
    std::string error;
    disc_ = std::make_unique<testsupport::TempDisc>();
    ASSERT_TRUE(disc_->Make(testsupport::DiscBackend::kFolder, "corvane/rofssmp.cvm", files, &error)) << error;
    cri::SetDiscRoot(disc_->root());
    ASSERT_EQ(InitZdfs(), 0) << cri::LastMountError();
    gameSystem->_SetFileServices(new ZdfsFileServiceCntl, nullptr, nullptr);
  }

  // Frames of the task tree's Main and the file service until the area has ended loading; the
  // phases seen after each frame.
  std::vector<int> RunUntilLoaded(CStageArea* area, int limit = 200) {
    std::vector<int> phases{area->GetPhase()};
    for (int i = 0; i < limit && !area->GetStatus(); ++i) {
      tasks_.ExecMain();
      gameSystem->FileService();
      ee::WaitVBlank();
      if (phases.back() != area->GetPhase()) phases.push_back(area->GetPhase());
    }
    return phases;
  }

  CStageArea* AreaFromImages(const fixture::StageAreaSpec& spec) { return StageAreaOver(root_, spec); }

  // The children of a task, in order.
  static std::vector<TlTask*> Children(TlTask* t) {
    std::vector<TlTask*> out;
    for (TlTask* c = t->GetChild(); c; c = c->GetNext()) out.push_back(c);
    return out;
  }

  TlTaskSystem tasks_;
  TlTask* root_ = nullptr;
  std::unique_ptr<testsupport::TempDisc> disc_;
};
