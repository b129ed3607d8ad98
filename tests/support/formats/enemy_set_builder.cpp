// Enemy set files: the header, the record offsets, the area enemy list and the records.
#include "support/formats/enemy_set_builder.h"

#include <cstdio>

namespace fixture {

std::string EnemySetFileName(u8 stage, u8 area, u8 local) {
  char name[24];
  std::snprintf(name, sizeof name, "ecset%02u_%02u_%02u.esp", stage % 100u, area % 100u, local % 100u);
  return name;
}

ByteVec BuildEnemySetFile(const EnemySetFile& file) {
  ChunkWriter w("ECST");
  const u32 body = w.HeadSize();
  w.U32(0);
  w.U32(static_cast<u32>(file.sets.size()));
  w.U16(static_cast<u16>(file.area_enemies.size()));
  w.U16(0);
  w.U32(0);
  std::vector<u32> offset_fields;
  for (size_t i = 0; i < file.sets.size(); ++i) offset_fields.push_back(w.U32(0));
  for (s32 n : file.area_enemies) w.U32(static_cast<u32>(n));
  auto vec3 = [&w](const std::array<f32, 3>& v) {
    for (f32 f : v) w.F32(f);
  };
  for (size_t i = 0; i < file.sets.size(); ++i) {
    const EnemySetRecord& s = file.sets[i];
    w.Patch32(offset_fields[i], w.Size() - body);
    w.U32(static_cast<u32>(s.id));
    w.U32(s.max_active);
    w.U32(s.kind);
    w.U32(0);
    w.U32(s.shape);
    vec3(s.corner);
    vec3({s.extent[0], 0, 0});
    vec3({0, s.extent[1], 0});
    vec3({0, 0, s.extent[2]});
    vec3(s.offset);
    w.Zeros(12 + 4 + 4 + 28 + 2 + 2 + 4);  // unused floats, run-time words, count of the active
    w.U32(static_cast<u32>(s.enemies.size()));
    for (const EnemyPlacement& e : s.enemies) {
      w.U32(static_cast<u32>(e.enemy));
      w.U32(static_cast<u32>(e.delay));
      w.F32(e.spread);
      vec3(e.position);
      vec3(e.rotation);
      w.U32(0);
    }
  }
  return w.Finish();
}

}  // namespace fixture
