// Stage volume writer: area files, the resident archive, the stage definition and data packages
// and the stage's sound banks.
#include "support/formats/stage_volume_builder.h"

#include <cstdio>
#include <cstring>

#include "support/formats/archive_builder.h"
#include "support/formats/enemy_package_builder.h"
#include "support/formats/enemy_set_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/sound_builder.h"
#include "support/formats/texture_container_builder.h"

namespace fixture {

// Builds the contents of a stage volume in memory and returns them as path and byte pairs.
// StageVolumeFiles drives the rest: for each area it takes the arrangement and model package from
// StageAreaFiles, then the banks from StageBankFiles, and after the areas it adds the files the
// whole stage shares. Bank files and enemy sets are looked up by path first, because areas can ask
// for the same one. The area id packs five bits of stage, five of area and six of local number, so
// larger numbers wrap.
u32 StageAreaId(u8 stage, u8 area, u8 local) { return (u32{stage} & 31) << 11 | (u32{area} & 31) << 6 | (local & 63u); }

std::string StageAreaFileName(u8 stage, u8 area, u8 local, const char* extension) {
  char name[16];
  // The remainders keep each number to two digits, so the name is always ten characters and fits
  // the buffer: 1, 2, 0 gives "ma01_02_00".
  std::snprintf(name, sizeof name, "ma%02u_%02u_%02u", stage % 100u, area % 100u, local % 100u);
  return std::string(name) + extension;
}

ByteVec StageAreaArrangement(const StageAreaSpec& spec) {
  // With the default numbers 1, 2, 0 the id is 2048 + 128 + 0 = 2176. A given id replaces it
  // without changing the file name.
  return ArrangeImage(spec.areaId.value_or(StageAreaId(spec.stage, spec.area, spec.local)), spec.elements);
}

ByteVec StageAreaPackage(const StageAreaSpec& spec) {
  ModelPackage p;
  // Texture records, FAT rows and images are used only for an extended package; a plain one
  // ignores them even when they are filled in.
  if (spec.extended) {
    p.extended = true;
    p.records = spec.texture_records;
    p.fat = spec.fat;
    p.images = spec.images;
  }
  if (!spec.models.empty()) p.models = spec.models;
  if (!spec.collision.empty() || !spec.extra.empty()) {
    std::vector<ByteVec> extra;
    // The collision image goes in first because readers expect it as extension data 0. Without
    // one, the first entry of `extra` takes index 0.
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

// --- "system.bda" ---

ByteVec EmptyModelPackage() { return BuildModelPackage(ModelPackage{}); }

ByteVec SystemArchive(const SystemArchiveSpec& spec) {
  auto package = [](const ByteVec& given) { return given.empty() ? EmptyModelPackage() : given; };
  bdafix::Archive a;
  // The order of these calls has to follow the kSystemEntry indices, since entries are also found
  // by position.
  a.Packed("hub.cmp", package(spec.title_hub), ".tld");
  a.Packed("logo.cmp", package(spec.logo), ".tld");
  a.Packed("common.cmp", package(spec.common2d), ".tld");
  a.Packed("sys03.cmp", EmptyModelPackage(), ".tld");
  a.Packed("sys04.cmp", EmptyModelPackage(), ".tld");
  // The HUD pack is a texture container, so its fallback is an empty "VTEX" instead of an empty
  // model package.
  a.Packed("cell0.cmp", spec.hp_info.empty() ? texfix::VtexContainer({}) : spec.hp_info, ".cnk");
  for (u32 i = 0; i < spec.titles.size(); ++i) {
    char name[16];
    // Title 0 becomes entry 6, "title06", and the last of the 17 titles entry 22, which leaves 23
    // for the SE map.
    std::snprintf(name, sizeof name, "title%02u.cmp", i + kSystemEntryTitleFirst);
    a.Packed(name, package(spec.titles[i]), ".tld");
  }
  a.Packed("semap.cmp", spec.se_map.empty() ? BuildSeMap(SeMap{}) : spec.se_map, ".bin");
  return a.Build();
}

// --- stage files ---

ByteVec StageDataBody(const StageDataSpec& spec) {
  // Zero-filling also covers the gaps after the single bytes at 176 and 184. With 17 death heights
  // the body is 188 + 68 = 256 bytes.
  ByteVec b(kStageDataHeightsOffset + 4 * spec.death_heights.size(), 0);
  auto put = [&b](u32 at, const void* v, u32 n) { std::memcpy(&b[at], v, n); };
  put(0, &spec.gravity, 4);
  put(4, &spec.air_resist, 4);
  put(8, &spec.drag, 4);
  put(12, &spec.sound_attenuation, 4);
  // The camera block fills bytes 16 to 175 and so ends right before the floor status byte.
  put(16, spec.camera.data(), kStageDataCameraSize);
  b[176] = spec.floor_status_frames;
  put(180, &spec.floor_damage, 4);
  b[184] = spec.floor_status_frames3;
  for (u32 i = 0; i < spec.death_heights.size(); ++i) put(kStageDataHeightsOffset + 4 * i, &spec.death_heights[i], 4);
  return b;
}

ByteVec StageDefPackage(const std::optional<StageDataSpec>& spec, const std::vector<ByteVec>& textures) {
  ModelPackage p;
  if (!textures.empty()) p.textures = textures;
  // Without a spec the extension data stays unset, while textures are still written.
  if (spec) p.extra = std::vector<ByteVec>{Chunk("SDAT", StageDataBody(*spec))};
  return BuildModelPackage(p);
}

std::vector<isofix::IsoFile> StageBankFiles(u8 stage, u8 area, u8 local, bool japanese, u32 pack_banks) {
  constexpr u32 kKindSe = 1;
  auto bank = [](u32 id, u8 seed) {
    ByteVec header(64), body(256);
    // Contents are a pattern grown from the seed, so banks can be told apart: the first packed
    // bank's header starts 10, 13, 16, the second's 11, 14, 17.
    for (u32 i = 0; i < header.size(); ++i) header[i] = static_cast<u8>(seed + i * 3);
    for (u32 i = 0; i < body.size(); ++i) body[i] = static_cast<u8>(seed + i * 7);
    return TltFile({header, body, {}}, TltInfoBytes(kKindSe, id), 64);
  };
  std::vector<ByteVec> banks;
  for (u32 i = 0; i < pack_banks; ++i) banks.push_back(bank(100 + i, static_cast<u8>(10 + i)));
  char area_name[32];
  std::snprintf(area_name, sizeof area_name, "se%02u_%02u_%02u%s", stage % 100u, area % 100u, local % 100u,
                japanese ? "j.tlt" : ".tlt");
  // The character bank's name holds no area numbers, so every call with the same voice returns the
  // same path.
  return {{area_name, SePack(banks)}, {japanese ? "se_stat_00_j.tlt" : "se_stat_00.tlt", bank(90, 9)}};
}

std::vector<isofix::IsoFile> StageVolumeFiles(const StageVolume& v) {
  std::vector<isofix::IsoFile> files;
  for (const StageAreaSpec& a : v.areas) {
    for (isofix::IsoFile& f : StageAreaFiles(a)) files.push_back(std::move(f));
    if (!v.banks) continue;
    for (isofix::IsoFile& f : StageBankFiles(a.stage, a.area, a.local)) {
      bool have = false;
      for (const isofix::IsoFile& g : files) have = have || g.path == f.path;
      // The file is moved only after its path has been compared, and only if it is new. With two
      // areas, the second "se_stat_00.tlt" is dropped here.
      if (!have) files.push_back(std::move(f));
    }
  }
  if (v.system_archive) files.push_back({"system.bda", SystemArchive(v.system)});
  // Only `stage_def` decides whether the package exists; with `stage_data` unset it is still
  // written, without extension data.
  if (v.stage_def) files.push_back({"STAGEDEF.TLD", StageDefPackage(v.stage_data, v.stage_def_textures)});
  if (v.stage_data_files) {
    for (u32 i = 1; i <= 8; ++i) {
      char name[20];
      std::snprintf(name, sizeof name, "STAGEDATA%02u.TLD", i);
      files.push_back({name, EmptyModelPackage()});
    }
  }
  if (v.player) files.push_back({"player00.tld", BuildPlayerPackage(*v.player)});
  // Nothing but enemy files may follow this return, or it would be lost for volumes without enemy
  // sets.
  if (!v.enemy_sets) return files;
  EnemySetFile waiting;
  waiting.area_enemies = {10000};
  waiting.sets = {EnemySetRecord{.corner = {10000, 10000, 10000}, .enemies = {EnemyPlacement{}}}};
  for (const StageAreaSpec& a : v.areas) {
    const std::string name = EnemySetFileName(a.stage, a.area, a.local);
    bool have = false;
    for (const isofix::IsoFile& g : files) have = have || g.path == name;
    if (!have) files.push_back({name, BuildEnemySetFile(waiting)});
  }
  // One package serves all the sets, which are built from the same record, so it is added once
  // after the loop.
  files.push_back({"ec100.tld", BuildEnemyPackage(EnemyPackage{})});
  return files;
}

}  // namespace fixture
