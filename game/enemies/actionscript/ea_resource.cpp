// The action-script resources: the collision node lists, the resource table and the cache of
// compiled resources, one per resource number, shared by every object of that number.
#include <cstring>

#include "game/enemies/actionscript/ea_resource.h"
#include "game/game_system.h"
#include "kaldo/kd_error.h"

namespace {

// Compiles an action script the first time its resource number is asked for and gives the same
// block to later callers. The number picks a descriptor in TbEaRscGenList; its kind and collision
// list go into the block and its script is compiled into seq. TbEaMa1ActRscAdr keeps the block
// until it is freed. Blocks are shared and not counted, so free one only when no object of that
// number still uses it.
constexpr StEaColliInf kColliEnd = {-1, 0, 0, {}};

// Collision kinds.
constexpr u32 kBody = 7;
constexpr u32 kAttack = 8;
constexpr u32 kHit = 9;

}  // namespace

const StEaColliInf TbEaColli_215[] = {{4, kAttack, 0, {}}, {5, kHit, 5, {}}, {6, kBody, 8, {}}, kColliEnd};
const StEaColliInf TbEaColli_320[] = {
    {4, kAttack, 0, {}}, {5, kAttack, 1, {}}, {6, kHit, 5, {}}, {7, kBody, 8, {}}, kColliEnd};
const StEaColliInf TbEaColli_350[] = {{4, kHit, 5, {}}, {22, kBody, 8, {}}, kColliEnd};
const StEaColliInf TbEaColli_353[] = {{5, kBody, 8, {}}, kColliEnd};
const StEaColliInf TbEaColli_351[] = {{6, kAttack, 0, {}}, {7, kAttack, 1, {}}, {8, kBody, 8, {}}, kColliEnd};
const StEaColliInf TbEaColli_352[] = {{9, kAttack, 0, {}}, {10, kAttack, 1, {}}, {11, kBody, 8, {}}, kColliEnd};
const StEaColliInf TbEaColli_355[] = {kColliEnd};
const StEaColliInf TbEaColli_321[] = {{10, kHit, 5, {}}, kColliEnd};
const StEaColliInf TbEaColli_Blt320A[] = {{8, kAttack, 2, {}}, kColliEnd};
const StEaColliInf TbEaColli_Blt320B[] = {{9, kAttack, 0, {}}, kColliEnd};
const StEaColliInf TbEaColli_Blt350A[] = {{18, kAttack, 0, {}}, kColliEnd};
const StEaColliInf TbEaColli_Blt350B[] = {{19, kAttack, 0, {}}, kColliEnd};
const StEaColliInf TbEaColli_Blt350C[] = {{12, kAttack, 0, {}}, kColliEnd};
const StEaColliInf TbEaColli_Blt350D[] = {{21, kAttack, 0, {}}, kColliEnd};

const StEaRscGenInf TbRscGenInf_Blt320A = {EA_RSC_KIND_OBJECT, TbEaColli_Blt320A, TbEaAiSeqBinSrc_Blt320A};

// An all-ones address, distinct from the null of an empty number; it must never be dereferenced.
const StEaRscGenInf* EaRscListEnd() { return reinterpret_cast<const StEaRscGenInf*>(~static_cast<uintptr_t>(0)); }

// Numbers 0, 1, 2 and 13 are empty.
const StEaRscGenInf* TbEaRscGenList[EA_RSC_LIST_WORDS] = {
    nullptr, nullptr, nullptr,
    &TbRscGenInf_215,      // 3
    &TbRscGenInf_320,      // 4
    &TbRscGenInf_350,      // 5
    &TbRscGenInf_353,      // 6
    &TbRscGenInf_351U,     // 7
    &TbRscGenInf_351L,     // 8
    &TbRscGenInf_352U,     // 9
    &TbRscGenInf_352L,     // 10
    &TbRscGenInf_355,      // 11
    &TbRscGenInf_321,      // 12
    nullptr,
    &TbRscGenInf_Blt320A,  // 14
    &TbRscGenInf_Blt320B,  // 15
    &TbRscGenInf_Blt350A,  // 16
    &TbRscGenInf_Blt350B,  // 17
    &TbRscGenInf_Blt350C,  // 18
    &TbRscGenInf_Blt350D,  // 19
    EaRscListEnd(),
};

StEaActRsc* TbEaMa1ActRscAdr[EA_RSC_SLOTS];

// Only forgets the pointers: blocks still held must be released with EaMa1ActRsc_Exit first, or
// they leak.
void EaMa1ActRsc_Init() {
  for (StEaActRsc*& slot : TbEaMa1ActRscAdr) slot = nullptr;
}

StEaActRsc* EaMa1ActRsc_CompileAlloc(int n) {
  if (n < 0 || n >= EA_RSC_SLOTS) return nullptr;
  if (TbEaMa1ActRscAdr[n]) return TbEaMa1ActRscAdr[n];
  // Number 13 yields null and index 20 holds the end marker; the test below turns both away before
  // any heap is taken.
  const StEaRscGenInf* desc = TbEaRscGenList[n];
  if (!desc || desc == EaRscListEnd()) return nullptr;
  void* block = nullptr;
  // On failure the slot stays null, so the next request tries again, unlike a failed compile.
  if (GetHeap(&block, sizeof(StEaActRsc), 0) != HEAP_RESULT_DONE || !block) {
    KdErrorPrint("action script %d: no memory.", n);
    return nullptr;
  }
  std::memset(block, 0, sizeof(StEaActRsc));
  auto* rsc = static_cast<StEaActRsc*>(block);
  // Stored before compiling, so a failed script is cached too and later calls return at the slot
  // test above.
  TbEaMa1ActRscAdr[n] = rsc;
  rsc->kind = desc->kind;
  rsc->colli = desc->colli;
  if (!EaMa1ActAi_CompileAlloc(&rsc->seq, desc->script)) {
    // Kept with no commands and no labels: not compiled again for every object, and its
    // sequencers stop at their first step.
    KdErrorPrint("action script %d not compiled: %s.", n, complie_body.Failure());
    EaMa1ActAi_CompileFree(&rsc->seq);
    for (u16& l : rsc->seq.labels) l = EA_LABEL_UNDEFINED;
    rsc->seq.highest_label = -1;
  }
  return rsc;
}

void EaMa1ActRsc_CompileFree(int n) {
  // Empty slots are skipped, so EaMa1ActRsc_Exit can walk every number and a second free does
  // nothing.
  if (n < 0 || n >= EA_RSC_SLOTS || !TbEaMa1ActRscAdr[n]) return;
  // seq lies inside the block, so its own memory has to go before the block does.
  EaMa1ActAi_CompileFree(&TbEaMa1ActRscAdr[n]->seq);
  void* block = TbEaMa1ActRscAdr[n];
  FreeHeap(&block);
  // Without this the next request would return the freed block instead of compiling again.
  TbEaMa1ActRscAdr[n] = nullptr;
}

void EaMa1ActRsc_Exit() {
  for (int n = 0; n < EA_RSC_SLOTS; ++n) EaMa1ActRsc_CompileFree(n);
}
