// Harness: a texture list ("VTEX" container of "VTSF" chunks) as a picture package holds it, made
// into a texture set and uploaded into GS memory the way a 2D screen's strip selects it: the whole
// set set up, then each surface's unit set up and selected for drawing and its GS context read, in
// both upload passes. The set goes, and a unit it left selected must not be reached afterwards.
#include <vector>

#include "fuzz.h"
#include "gravenor/gv_packet.h"
#include "kaldo/kd_chunk.h"
#include "gravenor/gv_texture.h"
#include "kaldo/kd_chunk.h"
#include "quova/qvTexMem.h"
#include "veldra/vd_env.h"
#include "veldra/vd_texture.h"

namespace {

std::vector<QVS_TEXMANAGE>* g_manage;
std::vector<QVS_TEXSYSTEM>* g_system;
VdEnv* g_env;

}  // namespace

void FuzzSetUp() {
  g_manage = new std::vector<QVS_TEXMANAGE>(64);
  g_system = new std::vector<QVS_TEXSYSTEM>(64);
  qvSetPaletteAddr(0x1A4000);
  qvSetTexAddr(0x1A8000);
  qvInitTextureEx(g_manage->data(), 64, g_system->data(), 64);
  if (VdTextureSystemInit(nullptr) != 1) fuzz::Fail("texture system");
  g_env = new VdEnv;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();  // bit 0: resident units, bit 1: upload with transfer 0 first
  fuzz::EeCopy img(in.Rest(), in.Left());
  // The list lies in a package whose container checks each chunk's extent: it is whole.
  if (img.Size() < KD_CHUNK_HEADER_SIZE || img.As<KdChunk>()->Extent() > img.Size()) return 0;
  {
    VdTexture set;
    if (set.Create(img.Data(), mode & 1) == 1) {
      FUZZ_CHECK(set.GetTextureSurfaceCount() > 0);
      if (mode & 2) set._setup(0);
      set._setup(1);
      for (s32 i = 0; i < set.GetTextureSurfaceCount(); ++i) {
        g_env->SetTexture(&set, i);
        _vdTextureUnit* unit = g_env->GetTextureUnit();
        FUZZ_CHECK(unit != nullptr);
        GvTextureUnitSet(unit);
        GvTextureContext ctx;
        GvTextureGetContextPrimitive(&ctx, 0, GV_BUFFER_OPAQUE);
        GvTextureGetContextPrimitive(&ctx, 0, GV_BUFFER_TRANS);
      }
    } else {
      FUZZ_CHECK(set.GetTextureSurfaceCount() == 0);
    }
  }
  // The set's units are gone: the environment keeps none of them.
  FUZZ_CHECK(g_env->GetTextureUnit() == nullptr);
  GvTextureUnitSet(nullptr);
  return 0;
}
