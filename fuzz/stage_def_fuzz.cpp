// Harness: the stage definition package "STAGEDEF.TLD" as read from the disc, loaded in place by
// TlMultiModelData::Load; its stage data (extension data 0 past its chunk header) taken as the
// registry takes it, every field read and the death height of every stage number looked up. The
// stage data and every height answered must lie inside the image.
#include "fuzz.h"
#include "game/file_access.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EeCopy img(data, size);
  const u8* begin = img.Data();
  const u8* end = begin + img.Size();
  TlMultiModelData pkg;
  // As the registry: only an image holding its whole container is loaded.
  if (!CheckContainerImage(img.Data(), static_cast<u32>(img.Size())) || !pkg.Load(img.Data())) return 0;
  u32 bytes = 0;
  SStageData* s = StageDataOf(&pkg, &bytes);
  if (!s) {
    FUZZ_CHECK(bytes == 0);
    return 0;
  }
  const u8* body = reinterpret_cast<const u8*>(s);
  FUZZ_CHECK(bytes >= STAGE_DATA_MIN_SIZE);
  FUZZ_CHECK(body >= begin && body + bytes <= end);
  volatile f32 sum = s->gravity + s->air_resist + s->drag + s->sound_attenuation;
  volatile u32 floor = s->floor_status_frames + s->floor_status_frames3 + static_cast<u32>(s->floor_damage);
  for (u8 b : s->camera) floor = floor + b;
  for (int n = -2; n < SCORE_STAGE_NUM + 2; ++n) {
    f32 h = 0.0f;
    if (!StageDeathHeightOf(s, bytes, n, &h)) continue;
    FUZZ_CHECK(n >= 0 && n < SCORE_STAGE_NUM);
    FUZZ_CHECK(body + STAGE_DATA_MIN_SIZE + 4 * (n + 1) <= body + bytes);
    sum = sum + h;
  }
  (void)sum;
  (void)floor;
  return 0;
}
