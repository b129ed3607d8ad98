// Harness: a player model package in a heap block of exactly its size, loaded as a model package
// and given to the player's package check. A package the check passes makes a player in a stage
// registry (a stage control under a task root) with its collisions, HUD task and model instances;
// every table it reads (object record, motion rows up to the -1 row, power rows, performance
// record) is read through its own readers and must lie inside its chunk; deleting it must leave
// the collision world empty after two flushes. Between the reads and the deletion the player runs
// eight frame steps (control, lock-on, animation, neck, position) with port 0's held and pressed
// buttons and left stick taken from the input's last bytes, which the container leaves unread.
// The stage's clean-up then removes what the player left (its HUD task and bullets, killed with
// it, and its after-images), so nothing of one input stays for the next.
#include "fuzz.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/objects/player.h"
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
constexpr u32 kPadBytes = 14;
TlTaskSystem* g_tasks = nullptr;
TlTask* g_root = nullptr;
}  // namespace

void FuzzSetUp() {
  fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap);
  // The matrix stack the game's start-up sets (the player's step reads the camera's matrix).
  qvInitMatrix(new u8[64 * kMatrixStackDepth + 31], kMatrixStackDepth);
  g_tasks = new TlTaskSystem;
  g_root = new TlTask(g_tasks);
  new StageCntl(g_root, 1, 2, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  scolInitSystem();
  {
    TlMultiModelData package;
    // As the player viewer: only an image holding its whole container is loaded.
    if (CheckContainerHeapImage(image) && package.Load(image) == 1 && CPlayer::CheckPerformanceData(&package)) {
      const KdPoint at{0, 0, 0, 1};
      const KdRotation facing{0, 0, 0};
      auto* player = new CPlayer(&at, &facing, 0, &package);
      FUZZ_CHECK(player->GetPowerDataNum() >= PLAYER_POWER_ROWS_MIN);
      // Every table the player reads, through the player's own readers.
      perPad[0] = PerPad{};
      u32 sum = 0;
      for (int n = -1; n <= static_cast<int>(player->GetPowerDataNum()); ++n) sum += player->GetPowerData(n)->life;
      const SPlayerMotionData* rows = player->GetMotionTable();
      const u32 count = player->GetMotionTableSize() / sizeof(SPlayerMotionData);
      FUZZ_CHECK(count >= 1 && rows[count - 1].motion.id == -1);
      for (u32 i = 0; i < count; ++i) sum += static_cast<u32>(rows[i].handRight + rows[i].handLeft + rows[i].cancelEnd);
      for (u32 offset = 0; offset < PPF_SIZE; offset += 4) sum += static_cast<u32>(player->GetPerformance()->Int(offset));
      sum += static_cast<u32>(player->GetMotionRow()->handLeft + player->Stick1ToRotationDiff());
      (void)sum;
      // The frame steps, each pad state from 14 bytes counted back from the input's end.
      for (u32 frame = 0; frame < kFrames; ++frame) {
        const u32 back = (frame + 1) * kPadBytes;
        fuzz::Reader pad(data + (size > back ? size - back : 0), size < kPadBytes ? size : kPadBytes);
        const u64 held = pad.U32() | (static_cast<u64>(pad.U16()) << 32);
        perPad[0].release = perPad[0].on & ~held;
        perPad[0].on = held;
        perPad[0].press = held & (pad.U32() | (static_cast<u64>(pad.U16()) << 32));
        perPad[0].analog[0] = static_cast<s8>(pad.U8());
        perPad[0].analog[2] = static_cast<s8>(pad.U8());
        player->Main();
        player->MainOut();
        FUZZ_CHECK(_qv_stack_size_ == 1);  // every push popped
      }
      perPad[0] = PerPad{};
      delete player;
      // The stage's next clean-up, before the package goes: the player's HUD task and bullets were
      // killed with it, and its after-images (which draw from the package) end with the stage.
      CStageChara* chara = GetStageCharaBase();
      FUZZ_CHECK(chara != nullptr);
      for (TlTask* t = chara->GetAfterImageRoot()->GetChild(); t != nullptr; t = t->GetNext()) t->Kill();
      g_tasks->ExecCleanUp();
      FUZZ_CHECK(chara->GetAfterImageRoot()->GetChild() == nullptr);
    }
  }
  scolSystemMain();
  scolSystemMain();
  FUZZ_CHECK(colLinkGetLinkCount() == 0);
  scolEndSystem();
  FreeHeap(&image);
  return 0;
}
