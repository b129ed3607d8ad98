// Stage volume writer: the two files of an area (arrangement "maSS_AA_LL.est" and model package
// "maSS_AA_LL.tlx", whose extension data 0 is the area's collision image) as volume files, ready
// to be laid into a test volume folder or an image.
//
//   fixture::StageAreaSpec area;                       // stage 1, area 2, local 0
//   area.elements = {{.id = 1, .models = std::vector<u32>{0}, .etc = std::vector<u32>{0}}};
//   area.models = {fixture::BuildVmdl(fixture::UnlitQuadModel())};
//   area.collision = fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {floor})});
//   disc.Make(testsupport::DiscBackend::kFolder, "corvane/rofssmp.cvm", fixture::StageAreaFiles(area), &error);
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "support/formats/arrange_builder.h"
#include "support/formats/iso_builder.h"

namespace fixture {

struct StageAreaSpec {
  u8 stage = 1, area = 2, local = 0;
  // The arrangement's area id; by default (stage << 11) | (area << 6) | local.
  std::optional<u32> areaId{};
  std::vector<ArrElementSpec> elements{};
  std::vector<ByteVec> models{};  // renderer model containers, package model list
  ByteVec collision{};            // extension data 0; none when empty
  std::vector<ByteVec> extra{};   // further extension data
};

u32 StageAreaId(u8 stage, u8 area, u8 local);
// "maSS_AA_LL" with `extension` (".est", ".tlx"): two decimal digits each.
std::string StageAreaFileName(u8 stage, u8 area, u8 local, const char* extension);
ByteVec StageAreaArrangement(const StageAreaSpec& spec);
ByteVec StageAreaPackage(const StageAreaSpec& spec);
// Both files, at the volume's root.
std::vector<isofix::IsoFile> StageAreaFiles(const StageAreaSpec& spec);

}  // namespace fixture
