// Harness: a character's effect pack as the character's loader hands it over: a "PECK" chunk whose
// run of effect data files is loaded into the game's effect controller (first byte even), or a
// whole model package loaded with TlMultiModelData::Load and registered with
// ActionCharacterLoaded (first byte odd). Every sequence filed is then requested at a matrix,
// the effects run a few frames and are stopped, and everything is deleted.
#include <vector>

#include "fuzz.h"
#include "game/effect_cont.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/junk_link.h"
#include "game/objects/object_effect.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"

namespace {
constexpr u32 kLargeHeap = 0x100000, kSmallHeap = 0x10000;
constexpr int kFrames = 4;
constexpr int kMostRequests = 16;

// What a character does with its effects: requests each, lets them run, stops them.
void RunEffects() {
  EffectCont* cont = gameSystem->GetEffectCont(0);
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  std::vector<u32> handles;
  int n = 0;
  for (JunkChain* c = cont->QpaList()->GetFirst(); c && n < kMostRequests; c = c->GetNext(), ++n) {
    if (const u32 h = RequestEffect(c->GetID(), m)) handles.push_back(h);
  }
  for (int f = 0; f < kFrames; ++f) EffectExec();
  for (u32& h : handles) StopKeepEffect(&h);
  EffectExec();
  DeleteAllEffect(0);
  for (JunkLink* list : {cont->QpaList(), cont->TleList(), cont->HandleList()}) {
    for (JunkChain* c = list->GetFirst(); c; c = c->GetNext()) FUZZ_CHECK(!c->CheckSubstance());
  }
}
}  // namespace

void FuzzSetUp() {
  gameSystem = new GameSystem;
  gameSystem->_InitHeap(kLargeHeap, kSmallHeap);
  if (!InitEffectSystem(1)) fuzz::Fail("effect system");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  fuzz::EeCopy image(in.Rest(), in.Left());
  // A package is loaded only when its file was read whole; a pack reaches the loader only as a
  // chunk lying whole in its package.
  if (image.Size() < KD_CHUNK_HEADER_SIZE || image.As<KdChunk>()->Extent() > image.Size()) return 0;
  if (mode & 1) {
    TlMultiModelData package;
    if (package.Load(image.Data())) ActionCharacterLoaded(&package);
    RunEffects();
    return 0;
  }
  const int loaded = LoadPackEffectData(image.As<KdChunk>());
  FUZZ_CHECK(loaded >= 0 && static_cast<u64>(loaded) * KD_CHUNK_HEADER_SIZE <= image.Size());
  RunEffects();
  return 0;
}
