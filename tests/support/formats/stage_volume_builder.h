// Stage volume writer: everything a stage reads from the volume. The two files of an area
// (arrangement "maSS_AA_LL.est" and model package "maSS_AA_LL.tlx", whose extension data 0 is the
// area's collision image), the resident archive "system.bda" in its one layout, the stage's
// definition package "STAGEDEF.TLD" (stage data: physics, camera data, floor damage, death
// heights) and stage-data packages, the stage's sound banks and the player's package; as volume files, ready to be laid
// into a test volume folder or an image (tools/mkdemo writes the same).
//
//   fixture::StageAreaSpec area;                       // stage 1, area 2, local 0
//   area.elements = {{.id = 1, .models = std::vector<u32>{0}, .etc = std::vector<u32>{0}}};
//   area.models = {fixture::BuildVmdl(fixture::UnlitQuadModel())};
//   area.collision = fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {floor})});
//   fixture::StageVolume v;
//   v.areas = {area};
//   v.stage_data = fixture::StageDataSpec{.death_heights = std::vector<f32>(17, -100.0f)};
//   std::vector<isofix::IsoFile> files = fixture::StageVolumeFiles(v);
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/formats/arrange_builder.h"
#include "support/formats/iso_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/player_package_builder.h"

namespace fixture {

struct StageAreaSpec {
  u8 stage = 1, area = 2, local = 0;
  // The arrangement's area id; by default (stage << 11) | (area << 6) | local.
  std::optional<u32> areaId{};
  std::vector<ArrElementSpec> elements{};
  std::vector<ByteVec> models{};  // model containers, package model list
  ByteVec collision{};            // extension data 0; none when empty
  std::vector<ByteVec> extra{};   // further extension data
  // An extended package (tag "TLD1") with its texture list, FAT rows and images (VTSF chunks);
  // otherwise a plain one.
  bool extended = false;
  std::vector<TextureRecord> texture_records{};
  std::vector<FatRow> fat{};
  std::vector<ByteVec> images{};
};

u32 StageAreaId(u8 stage, u8 area, u8 local);
// "maSS_AA_LL" with `extension` (".est", ".tlx"): two decimal digits each.
std::string StageAreaFileName(u8 stage, u8 area, u8 local, const char* extension);
ByteVec StageAreaArrangement(const StageAreaSpec& spec);
ByteVec StageAreaPackage(const StageAreaSpec& spec);
// Both files, at the volume's root.
std::vector<isofix::IsoFile> StageAreaFiles(const StageAreaSpec& spec);

// --- "system.bda" ---

// Entries by index; every package entry is packed (found under its extension), the SE map too.
inline constexpr u32 kSystemEntryTitleHub = 0;   // "hub.tld"
inline constexpr u32 kSystemEntryLogo = 1;       // "logo.tld"
inline constexpr u32 kSystemEntryCommon2D = 2;   // "common.tld": menus, letterbox, cursor
inline constexpr u32 kSystemEntrySpare3 = 3;     // "sys03.tld"
inline constexpr u32 kSystemEntrySpare4 = 4;     // "sys04.tld"
inline constexpr u32 kSystemEntryHpInfo = 5;     // "cell0.cnk": the HP-info / HUD pack
inline constexpr u32 kSystemEntryTitleFirst = 6; // "title06.tld" ... "title22.tld": stage titles
inline constexpr u32 kSystemEntryTitleLast = 22;
inline constexpr u32 kSystemEntrySeMap = 23;     // "semap.bin"
inline constexpr u32 kSystemEntries = 24;

// Contents of the entries; an empty one holds a small valid package (a model package without
// sections, or for the HUD pack an empty texture container).
struct SystemArchiveSpec {
  ByteVec title_hub{}, logo{}, common2d{}, hp_info{}, se_map{};
  std::array<ByteVec, kSystemEntryTitleLast - kSystemEntryTitleFirst + 1> titles{};
};
// The smallest valid model package: the header and no sections.
ByteVec EmptyModelPackage();
ByteVec SystemArchive(const SystemArchiveSpec& spec = {});

// --- stage files ---

// The stage data: extension data 0 of "STAGEDEF.TLD".
inline constexpr u32 kStageDataCameraSize = 160;
inline constexpr u32 kStageDataHeightsOffset = 188;
struct StageDataSpec {
  f32 gravity = -0.001f, air_resist = 0.4f, drag = 0.001f, sound_attenuation = 1.0f;
  std::array<u8, kStageDataCameraSize> camera{};
  u8 floor_status_frames = 0;   // byte 176: floor kinds 1 and 6
  s32 floor_damage = 0;         // byte 180: burning floor damage
  u8 floor_status_frames3 = 0;  // byte 184: floor kind 3
  std::vector<f32> death_heights{};  // from byte 188, by last stage number (as many as given)
};
// The body (188 bytes and four per death height).
ByteVec StageDataBody(const StageDataSpec& spec);
// "STAGEDEF.TLD": a plain package whose extension data 0 is the body in an "SDAT" chunk (without a
// spec, a package without extension data) and whose texture list holds `textures` (VTEX
// containers; the last one's images 0 and 1 are the ground and wall shadows).
ByteVec StageDefPackage(const std::optional<StageDataSpec>& spec, const std::vector<ByteVec>& textures = {});

// The stage's sound banks: the packed area bank "seSS_AA_LL.tlt" (a pack of `pack_banks` SE
// banks with ids 100, 101 ...) and the character bank "se_stat_00.tlt" (SE bank id 90); "j"
// forms with the Japanese voice.
std::vector<isofix::IsoFile> StageBankFiles(u8 stage, u8 area, u8 local, bool japanese = false, u32 pack_banks = 2);

// A whole stage volume.
struct StageVolume {
  std::vector<StageAreaSpec> areas{};
  bool system_archive = true;
  SystemArchiveSpec system{};
  // "STAGEDEF.TLD": none when unset and `stage_def` is false.
  bool stage_def = true;
  std::optional<StageDataSpec> stage_data = StageDataSpec{};
  std::vector<ByteVec> stage_def_textures{};
  // "STAGEDATA01.TLD" to "STAGEDATA08.TLD", each an empty package.
  bool stage_data_files = true;
  // The banks of every area.
  bool banks = true;
  // "player00.tld", the character the stage starts with; none when unset.
  std::optional<PlayerPackage> player{};
  // An enemy set file for every area ("ecsetSS_AA_LL.esp", as a stage task loads it) holding one
  // counted enemy that never appears (its trigger box lies far off the area; its package
  // "ec100.tld" holds the enemy's data): the area then stays in play without an exit, as an area
  // whose enemies are not all beaten.
  bool enemy_sets = false;
};
std::vector<isofix::IsoFile> StageVolumeFiles(const StageVolume& volume);

}  // namespace fixture
