// Harness: an event script (".evd") in a heap block of exactly its size, checked by the reader and
// handed to the event controller as the game sequence boots it. A checked image's tables must lie
// inside it; a refused one leaves a ready controller without events. The first event is then run
// (cancelled at a frame the input's last byte picks), aborted, and the controller purged: it must
// be gone after its destroy queries.
#include "fuzz.h"
#include "game/game_access.h"
#include "game/sequence/event_action.h"
#include "game_fuzz.h"
#include "kaldo/kd_error.h"
#include "tl/tl_task.h"

namespace {
constexpr u32 kLargeHeap = 0x200000;
constexpr u32 kSmallHeap = 0x40000;
constexpr u32 kRunFrames = 80;

bool Inside(const void* p, u64 bytes, const u8* lo, std::size_t size) {
  const u8* q = static_cast<const u8*>(p);
  return q >= lo && q <= lo + size && bytes <= static_cast<u64>(lo + size - q);
}

void Frame(TlTaskSystem* system) {
  system->ExecMain();
  system->ExecCleanUp();
}
}  // namespace

void FuzzSetUp() {
  fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap);
  _kdErrorSetOutputMask(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  const u8* lo = static_cast<const u8*>(image);
  EactScriptBlocks blocks;
  const char* why = EactCheckScript(static_cast<u8*>(image), static_cast<u32>(size), &blocks);
  if (!why) {
    s32 n = 0;
    EactEventData** events = MakeEventActionTable(&n, blocks.evac);
    for (s32 i = 0; i < n; ++i) FUZZ_CHECK(Inside(events[i], sizeof(EactEventData), lo, size));
    u32 m = 0;
    EactCommandTable* modules = MakeCommandModuleTable(blocks.ecmd, &m);
    for (u32 i = 0; i < m; ++i) {
      FUZZ_CHECK(Inside(modules[i].records, u64{modules[i].count} * sizeof(EactCommandData), lo, size));
    }
    for (void* p : {static_cast<void*>(events), static_cast<void*>(modules)}) {
      if (p) FreeHeap(&p);
    }
  }
  TlTaskSystem system;
  auto* root = new TlTask(&system);
  FUZZ_CHECK(Set_EactBooter(root, image, 3, 1, 2) == 1);  // the controller takes the image
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  for (int i = 0; i < 3; ++i) Frame(&system);
  FUZZ_CHECK(ctrl->CheckReady());
  FUZZ_CHECK(why == nullptr || ctrl->GetEventCount() == 0);
  for (u32 i = 0; i < ctrl->GetCaptionBlockCount(); ++i) {
    EactMessagedHeader* c = ctrl->GetCaptionBlock(i);
    FUZZ_CHECK(Inside(c->Records(), u64{c->count} * sizeof(EactMessageData), lo, size));
  }
  for (u32 i = 0; i < ctrl->GetEntryCount(); ++i) FUZZ_CHECK(Inside(ctrl->GetEntry(i), sizeof(EactAddObjectEntry), lo, size));
  ExecuteEventActionId(0xFFFFFFFFu);
  const u32 cancelAt = data[size - 1] % kRunFrames;
  for (u32 frame = 0; frame < kRunFrames && CheckExistCurrentEvent(); ++frame) {
    if (frame == cancelAt) CancelEventActionId(0xFFFFFFFFu);
    Frame(&system);
  }
  AbortEventActionId(0xFFFFFFFFu);
  for (int i = 0; i < 8; ++i) Frame(&system);
  FUZZ_CHECK(CheckExistCurrentEvent() == 0);
  const u32 id = ctrl->GetId();
  PargeEventActionCtrlToSystem();
  for (int i = 0; i < 6; ++i) Frame(&system);
  FUZZ_CHECK(root->CheckExist(id, nullptr) == nullptr);
  return 0;
}
