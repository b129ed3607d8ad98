// Harness: an area's arrangement and model package through the area task over images, the camera
// walked over its elements, the area deleted (fuzz::RunStageArea).
#include "game_fuzz.h"
#include "stage_area_run.h"

namespace {
constexpr u32 kLargeHeap = 0x400000;
constexpr u32 kSmallHeap = 0x40000;
TlTaskSystem* g_tasks = nullptr;
TlTask* g_root = nullptr;
}  // namespace

void FuzzSetUp() {
  fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap);
  g_tasks = new TlTaskSystem;
  g_root = new TlTask(g_tasks);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunStageArea(data, size, g_tasks, g_root, nullptr);
  return 0;
}
