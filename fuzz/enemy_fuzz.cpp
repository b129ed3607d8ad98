// Harness: an enemy model package in a heap block of exactly its size, loaded as a model package
// and given to the enemy package check for a difficulty and variant taken from the input's last
// byte (bits 0-1 the difficulty, bits 2-3 the variant). A package the check passes makes an enemy
// with the shared enemy animation in a stage registry; every table it reads (motion rows up to the
// -1 row, which must be the last row the animation may read, every power row and one past the
// table, the whole performance record) must lie inside its chunk; the enemy runs eight frame
// steps, takes one blow of every attack row, writes into its own performance record (the
// package must stay unchanged), and is deleted. The stage's clean-up then removes the pickups.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "game/collision/scol.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "game_fuzz.h"
#include "quova/qvMatrix.h"
#include "tl/tl_model_data.h"
#include "tl/tl_task.h"

namespace {
constexpr u32 kLargeHeap = 0x400000;
constexpr u32 kSmallHeap = 0x40000;
constexpr u32 kMatrixStackDepth = 32;
constexpr u32 kFrames = 8;
TlTaskSystem* g_tasks = nullptr;
TlTask* g_root = nullptr;

class FuzzEnemy : public CEnemyBase {
 public:
  FuzzEnemy(const KdPoint* at, const KdRotation* r, TlMultiModelData* data, int variant)
      : CEnemyBase(at, r, data, variant, 0, 1) {
    SetAnimation(new CEnemyAnimationBase(this, GetMotionTable()));
  }
};
}  // namespace

void FuzzSetUp() {
  fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap);
  qvInitMatrix(new u8[64 * kMatrixStackDepth + 31], kMatrixStackDepth);
  g_tasks = new TlTaskSystem;
  g_root = new TlTask(g_tasks);
  new StageCntl(g_root, 1, 2, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  const u8 last = size ? data[size - 1] : 0;
  const int level = last & 3, variant = (last >> 2) & 3;
  SetPlayingGameLevel(static_cast<u8>(level));
  scolInitSystem();
  {
    TlMultiModelData package;
    if (CheckContainerHeapImage(image) && package.Load(image) == 1 && CEnemyBase::CheckPerformanceData(&package, variant)) {
      EnemyPackageGroup g{};
      FUZZ_CHECK(EnemyPackageFind(&package, level, variant, &g, nullptr));
      const std::vector<u8> before(g.performance, g.performance + g.performanceSize);
      const KdPoint at{0, 0, 0, 1};
      const KdRotation facing{0, 0, 0};
      auto* enemy = new FuzzEnemy(&at, &facing, &package, variant);
      FUZZ_CHECK(enemy->GetPerformanceSize() >= EPF_BASE_SIZE);
      const u32 rows = enemy->GetMotionTableSize() / sizeof(SMotionData);
      FUZZ_CHECK(rows >= 1 && enemy->GetMotionTable()[rows - 1].id == -1);
      u32 sum = 0;
      for (u32 i = 0; i < rows; ++i) sum += enemy->GetMotionTable()[i].power;
      for (int n = -1; n <= static_cast<int>(enemy->GetPowerDataNum()); ++n) sum += enemy->GetPowerData(n)->life;
      for (u32 offset = 0; offset < enemy->GetPerformanceSize(); offset += 4) sum += enemy->PerformanceInt(offset);
      (void)sum;
      for (u32 frame = 0; frame < kFrames; ++frame) {
        enemy->Main();
        enemy->MainOut();
        FUZZ_CHECK(_qv_stack_size_ == 1);
      }
      for (u32 n = 0; n < enemy->GetPowerDataNum() && n < 8; ++n) {
        SPowerData power = *enemy->GetPowerData(static_cast<int>(n));
        KdPoint from{0, 0, 1, 1};
        enemy->Damage(&from, &power);
      }
      std::memset(enemy->GetPerformance(), 0xA5, enemy->GetPerformanceSize());
      FUZZ_CHECK(std::memcmp(before.data(), g.performance, before.size()) == 0);
      enemy->CreateAllItems();
      delete enemy;
      CStageChara* chara = GetStageCharaBase();
      FUZZ_CHECK(chara != nullptr);
      for (TlTask* t = chara->GetItemRoot()->GetChild(); t != nullptr; t = t->GetNext()) t->Kill();
      g_tasks->ExecCleanUp();
      FUZZ_CHECK(chara->GetItemRoot()->GetChild() == nullptr);
    }
  }
  scolSystemMain();
  scolSystemMain();
  FUZZ_CHECK(colLinkGetLinkCount() == 0);
  scolEndSystem();
  FreeHeap(&image);
  return 0;
}
