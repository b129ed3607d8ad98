// Stage volume writer: an area's arrangement and model package as volume files.
#include "support/formats/stage_volume_builder.h"

#include <cstdio>

#include "support/formats/model_package_builder.h"

namespace fixture {

u32 StageAreaId(u8 stage, u8 area, u8 local) { return (u32{stage} & 31) << 11 | (u32{area} & 31) << 6 | (local & 63u); }

std::string StageAreaFileName(u8 stage, u8 area, u8 local, const char* extension) {
  char name[16];
  std::snprintf(name, sizeof name, "ma%02u_%02u_%02u", stage % 100u, area % 100u, local % 100u);
  return std::string(name) + extension;
}

ByteVec StageAreaArrangement(const StageAreaSpec& spec) {
  return ArrangeImage(spec.areaId.value_or(StageAreaId(spec.stage, spec.area, spec.local)), spec.elements);
}

ByteVec StageAreaPackage(const StageAreaSpec& spec) {
  ModelPackage p;
  if (!spec.models.empty()) p.models = spec.models;
  if (!spec.collision.empty() || !spec.extra.empty()) {
    std::vector<ByteVec> extra;
    if (!spec.collision.empty()) extra.push_back(spec.collision);
    extra.insert(extra.end(), spec.extra.begin(), spec.extra.end());
    p.extra = extra;
  }
  return BuildModelPackage(p);
}

std::vector<isofix::IsoFile> StageAreaFiles(const StageAreaSpec& spec) {
  return {{StageAreaFileName(spec.stage, spec.area, spec.local, ".est"), StageAreaArrangement(spec)},
          {StageAreaFileName(spec.stage, spec.area, spec.local, ".tlx"), StageAreaPackage(spec)}};
}

}  // namespace fixture
