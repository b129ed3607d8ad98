// Harness: a ".tlt" sound bank file as the title, the menus and the stages load it: read whole
// into a heap block of the file's size, registered with the sound controller by its file entry
// (checked against the file, resolved, handed to the sound client with the description it carries),
// downloaded over the frames, bound to its port, played and stopped through the controller, and
// the controller and the sound system ended with the bank still registered.
#include "fuzz.h"
#include "fuzz_sound.h"
#include "game/game_access.h"
#include "game/sound_cont.h"
#include "kaldo/kd_refusal.h"
#include "game_fuzz.h"

namespace {
constexpr u32 kLargeHeap = 0x100000, kSmallHeap = 0x10000;
// A registered bank binds within a few frames of its download; the title waits for that.
constexpr int kMostFrames = 64;

// One frame of what the game loop does for sound.
void Frame() {
  InitSESpoolReqCmd();
  KdSoundSysServer();
  gameSystem->SoundControlService();
}

// The bank's description as the entry took it: after the chunk header, as far as the header goes.
TltInfo InfoOf(const u8* image) {
  TltInfo info{};
  KdChunk head;
  std::memcpy(&head, image, sizeof head);
  const u32 avail = head.headsize - KD_CHUNK_HEADER_SIZE;
  std::memcpy(&info, image + KD_CHUNK_HEADER_SIZE, avail < sizeof info ? avail : sizeof info);
  return info;
}
}  // namespace

void FuzzSetUp() { fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  const int kind = mode & 1;  // 1: payloads used in place (title, menus, packs); 0: copied
  const int loop = (mode >> 1) & 1;
  const s16 program = static_cast<s16>((mode >> 2) & 7);

  fuzz::StartSound();
  SoundCont* sc = new SoundCont;
  gameSystem->_SetSoundCont(sc);
  for (int i = 0; i < 8 && SoundStart() != 1; ++i) Frame();
  FUZZ_CHECK(IsSoundStarted());

  // The file service reads a file into a 64-byte aligned block of the large heap.
  void* image = nullptr;
  if (in.Left() > 0 && gameSystem->GetHeapLarge(&image, static_cast<u32>(in.Left()), 0) == HEAP_RESULT_DONE) {
    std::memcpy(image, in.Rest(), in.Left());
    SetHeapImageSize(image, static_cast<u32>(in.Left()));
  }
  if (image && EntrySoundBankFile(image, "bank.tlt", kind)) {
    int frames = 0;
    while (!CheckSoundTransferEnd() && frames < kMostFrames) {
      Frame();
      ++frames;
    }
    FUZZ_CHECK(frames < kMostFrames);  // a registered bank never leaves the title waiting
    const TltInfo info = InfoOf(static_cast<const u8*>(image));
    u32 voice = 0xFFFFFFFFu;
    sc->Request(info.id, 100, loop, 60, &voice, program);
    Frame();
    SoundPlayStop(info.id, voice);
    Frame();
  }
  gameSystem->_SetSoundCont(nullptr);
  delete sc;
  fuzz::StopSound();
  if (image) FreeHeap(&image);
  KdRefusalFlush();
  return 0;
}
