// Harness: a model package (".tld"/".tlx") or an effect graphic source as read from the disc,
// loaded in place by TlMultiModelData::Load or TlEffectGraphicDataPacket::Load with a shared
// texture link; whatever loads is read through every getter, then destroyed with its link. A
// source's id is read from the unloaded image first, which must leave it as it was.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_texture.h"
#include "tl/tl_model_data.h"

void FuzzSetUp() {}

namespace {

void Package(fuzz::EeCopy& img) {
  auto* link = new TlTextureNameFatLink;
  {
    TlMultiModelData pkg;
    pkg.SetTexFatLinkRoot(link);
    if (pkg.Load(img.Data())) {
      FUZZ_CHECK(pkg.CheckChunkImage());
      FUZZ_CHECK(pkg.Load(img.Data()) == 1);
      for (s16 n : {s16{0}, s16{1}, s16{-1}, s16{32767}}) {
        pkg.GetModel(n);
        pkg.GetMotion(n);
        pkg.GetTexture(n);
        pkg.GetExtData(n);
      }
      pkg.GetExtraTexture();
      pkg.GetID();
    } else {
      FUZZ_CHECK(pkg.GetID() == 0xFFFFFFFFu && pkg.GetModel(0) == nullptr);
    }
  }
  delete link;
}

void Source(fuzz::EeCopy& img) {
  TlEffectTextureFatLink link;
  TlEffectGraphicDataPacket reader;
  const std::vector<u8> loaded(img.Data(), img.Data() + img.Size());
  const u32 id = reader.GetID(img.Data());
  FUZZ_CHECK(std::memcmp(img.Data(), loaded.data(), loaded.size()) == 0);
  {
    TlEffectGraphicDataPacket src;
    src.SetTexFatLinkRoot(&link);
    if (src.Load(img.Data())) {
      FUZZ_CHECK(src.GetID() == id);
      src.GetModel();
      src.GetModelTexture();
      src.GetExtraTexture();
      for (s16 n : {s16{0}, s16{1}, s16{-1}}) src.GetMotion(n);
    }
  }
  // Every row the source loaded was released with it.
  FUZZ_CHECK(link.GetTop() == nullptr || !link.GetTop()->CheckSubstance());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  fuzz::EeCopy img(in.Rest(), in.Left());
  // The loader was handed the whole file: the extent the container claims was read.
  if (img.Size() < KD_CHUNK_HEADER_SIZE || img.As<KdChunk>()->Extent() > img.Size()) return 0;
  if (mode & 1) {
    Source(img);
  } else {
    Package(img);
  }
  return 0;
}
