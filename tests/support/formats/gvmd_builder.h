// Renderer model images: a "VMDL" container holding a "GVMD" payload (model record, node trees,
// rest postures, texture-id lists, bodies with wrap points, clusters with matrix stores and VU1
// geometry packets) followed by its "POF0" list naming every pointer field.
//
//   fixture::GvmdModel m;
//   m.nodes.push_back({.system_flag = 3u << 24});
//   fixture::GvmdCluster c{.stores = {{0, 0}}};
//   c.units.push_back(fixture::GvmdUnit()
//                         .Context(1, {0, 0, 0, 0})
//                         .Vertices(3, false, strip));   // VPCT records, one strip
//   m.nodes[0].opaque = fixture::GvmdBody{.wrap_points = {...}, .clusters = {c}};
//   fixture::EeImage img(fixture::BuildVmdl(m));
#pragma once
#include <array>
#include <optional>
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace fixture {

using Qword = std::array<u32, 4>;

// One vertex of a geometry packet; which fields are written depends on the vertex format.
struct GvmdVertex {
  f32 pos[3] = {0, 0, 0};
  f32 normal[3] = {0, 0, 1};
  f32 color[4] = {1, 1, 1, 1};
  f32 uv[2] = {0, 0};
  u32 flags = 0;          // vertex-word bits beside the block type (0x4000 ADC, 0x0010 reverse, ...)
  u32 cache = 0;          // lighting-cache word (formats 1 and 2)
  u32 weights[3] = {0x800000, 0, 0};  // weighted records: value / 2^23, slot offsets in y and z
};

// One unpack unit of a cluster packet: typed blocks that the program reads from one input half.
// The builder marks block ends (0x8800) and the unit's last block (0x9800).
class GvmdUnit {
 public:
  // A context block of up to three (id, quadword) pairs.
  GvmdUnit& Context(u32 id, Qword arg);
  GvmdUnit& Contexts(const std::vector<std::pair<u32, Qword>>& pairs);
  // A vertex block (type 8, or 9 when `weighted`) of one strip in format 1 VNPCT, 2 VNPT, 3 VPCT
  // or 4 VPT; the last vertex ends the strip. Plug-in 11 style integer colour and texture
  // quadwords are written when `integer_color_uv`.
  GvmdUnit& Vertices(u32 format, bool weighted, const std::vector<GvmdVertex>& strip,
                     bool integer_color_uv = false);
  // Quadwords as written, block marks included.
  std::vector<Qword> Data() const;

 private:
  void MarkLast(u32 bits);
  std::vector<Qword> q_;
  u32 last_ = 0;        // index of the last block's first quadword (1 + index), 0 none
  bool vertex_last_ = false;
};

// Quadwords of a format's record: 4/3/3/2 plain, one more weighted.
u32 GvmdRecordQwords(u32 format, bool weighted);

struct GvmdCluster {
  std::vector<std::pair<u16, u16>> stores;  // (source matrix, destination slot)
  s16 texture_id = -1;
  std::vector<GvmdUnit> units;
  bool direct = false;  // a collision cluster: the packet in the collision program's form
};

struct GvmdBody {
  std::vector<std::array<f32, 4>> wrap_points;
  std::vector<GvmdCluster> clusters;
};

struct GvmdNode {
  u32 system_flag = 0;
  u32 parent_index = 0;
  u32 user_flag = 0;
  u32 user_param = 0;
  f32 posture[12] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1};  // translation, quaternion, scale
  std::optional<GvmdBody> opaque;
  std::optional<GvmdBody> trans;
};

struct GvmdModel {
  u32 flag = 1;  // version in bits 0-7
  u32 draw_type = 0;
  u32 num_matrix_work = 0;
  std::vector<s16> texture_opaque;
  std::vector<s16> texture_trans;
  std::vector<GvmdNode> nodes;
};

// The VMDL container: VMDL header, GVMD chunk (model at GVMD + 16), POF0 chunk after the payload.
ByteVec BuildVmdl(const GvmdModel& model);

// Two nodes: a root without geometry and a child carrying an unlit quad of half size 2 in
// (x, y) at z 0, coloured (1, 0.5, 0.25, 1), drawn with context 10 and matrix store 1 -> 0. With
// `white_diffuse` its unit also sets a white diffuse material (context 14): the same picture, but
// a diffuse replacement then takes the colour.
// With `two_sided` a second cluster draws the quad facing -z as well.
GvmdModel UnlitQuadModel(bool white_diffuse = false, bool two_sided = false);

// The same two nodes with one unlit triangle (-2, -2), (2, -2), (-2, 2) instead of the quad; its
// context block also sets the diffuse material to white (context 14), so the vertices keep their
// colour unless the renderer's material replacement or offset changes that material.
GvmdModel UnlitTriangleModel();

// A cluster's packet as a DMA chain: per unit CNT with STCYCL 1,1 and UNPACK V4-32 (FLG) of the
// unit to input address 0, the unit, then CNT 0 with the continue code; RET at the end.
std::vector<Qword> GvmdPacket(const std::vector<GvmdUnit>& units);

// A collision cluster's packet: per unit CNT with FLUSHE and UNPACK V4-32 to absolute address
// 128, the unit, CNT 0 with ITOP 128, CNT 0 with the continue code and FLUSHE; RET at the end.
std::vector<Qword> GvmdDirectPacket(const std::vector<GvmdUnit>& units);

}  // namespace fixture
