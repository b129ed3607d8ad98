// Harness: an effect data file as read from the disc: the graphic sources of list 1 are loaded from
// copies with a shared texture link and registered with an effect kernel; each sequence of list 0,
// copied as the controller copies it, has its source ids listed and is put, then the kernel runs
// frames in which a momentum function registered under every id reads the row's parameters. All is
// erased and destroyed at the end.
#include <memory>
#include <vector>

#include "fuzz.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_heap.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_sequence.h"
#include "tl/tl_effect_system.h"
#include "tl/tl_effect_texture.h"
#include "tl/tl_momentum.h"

void FuzzSetUp() {}

namespace {

constexpr u32 kHeap = 256 * 1024;
constexpr int kFrames = 6;

// Reads every parameter word the row holds and a few past it, which must read 0.
int ReadRow(TlEffectSystem*, TlEffect* e, TlSmallEffect* s, TlMomentumInfo* row, TlMomentumMatrix* mm) {
  FUZZ_CHECK(e && s && row && mm);
  const u32 n = row->ParamNum < 64 ? row->ParamNum : 64;
  for (u32 i = 0; i < n; ++i) TlMB_ParamU32(row, i);
  FUZZ_CHECK(TlMB_ParamU32(row, row->ParamNum) == 0 && TlMB_ParamF32(row, row->ParamNum + 1) == 0.0f);
  TlMB_MyCounterGet(s, row);
  return 1;
}

std::unique_ptr<fuzz::EeCopy> CopyOf(KdChunk* c) {
  if (!c || c->Extent() > 0x1000000) return nullptr;
  return std::make_unique<fuzz::EeCopy>(reinterpret_cast<const u8*>(c), static_cast<std::size_t>(c->Extent()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  fuzz::EeCopy img(in.Rest(), in.Left());
  if (img.Size() < KD_CHUNK_HEADER_SIZE || img.As<KdChunk>()->Extent() > img.Size()) return 0;
  auto* file = img.As<KdChunk>();
  if (!KdKDCA_Initialize(file)) return 0;

  fuzz::EeCopy area(std::vector<u8>(kHeap).data(), kHeap);
  KdHeap heap(area.Data(), kHeap, 16);
  TlEffectTextureFatLink link;
  std::vector<std::unique_ptr<fuzz::EeCopy>> copies;
  std::vector<std::unique_ptr<TlEffectGraphicDataPacket>> sources;
  {
    TlEffectSystem kernel(&heap, 128, 256);
    for (const TlMF_FunctionTable* r = TlMF_SystemMomentumTable; r->MomentumID != -1; ++r) {
      kernel.MomentumFunctionAttach(ReadRow, r->MomentumID);
    }
    const u32 lists = KdKDCA_GetNumList(file);
    for (u32 i = 0; lists > 1 && i < KdKDCA_GetNumCnkUnderList(file, 1) && i < 8; ++i) {
      auto copy = CopyOf(KdKDCA_GetCnk(file, 1, i));
      if (!copy) continue;
      auto src = std::make_unique<TlEffectGraphicDataPacket>();
      src->SetTexFatLinkRoot(&link);
      if (src->Load(copy->Data())) {
        kernel.EffectSourceAttach(src.get());
        sources.push_back(std::move(src));
        copies.push_back(std::move(copy));
      }
    }
    for (u32 i = 0; i < KdKDCA_GetNumCnkUnderList(file, 0) && i < 8; ++i) {
      auto copy = CopyOf(KdKDCA_GetCnk(file, 0, i));
      if (!copy) continue;
      if (s32* ids = Tl_EffectMakeTleIdList(copy->Data())) {
        u32 n = 0;
        while (ids[n] != -1) ++n;
        FUZZ_CHECK(n > 0 && n < 1024);
        KdHeapFree(ids, 0);
      }
      const u32 h = kernel.EffectPut(copy->Data(), nullptr, mode & 3, VdObject3DDrawType{});
      FUZZ_CHECK(h == 0 || kernel.EffectIsEnd(h) == 0);
      copies.push_back(std::move(copy));
    }
    for (int f = 0; f < kFrames; ++f) FUZZ_CHECK(kernel.ServerExecute() == 1);
    if (mode & 4) kernel.EffectEraseAll();
  }
  sources.clear();
  FUZZ_CHECK(link.GetTop() == nullptr || !link.GetTop()->CheckSubstance());
  return 0;
}
