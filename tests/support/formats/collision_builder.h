// Fixture builder for collision images: a chunk whose body holds an optional "COLF" chunk of
// shape blocks (76-byte records, one or two slots each) and stage-mesh chunks ("CGRD" ...
// "CGCW"), each followed by its POF0 chunk (steps from the mesh body, 0x00 filler, no length).
//
// A floor of one strip over a cell grid, and a body capsule:
//   fixture::ColObjectSpec floor;
//   floor.model = fixture::ColModelSpec{...};
//   fixture::ColMesh mesh = fixture::ColMeshChunk("CGFL", {floor});
//   fixture::ColBlock body{"KBOD", {fixture::ColCapsule({0, 0, 0}, {0, 1, 0}, 0.5f)}};
//   fixture::EeImage img(fixture::ColImage(fixture::ColfChunk({body}), {mesh}));
#pragma once
#include <array>
#include <optional>
#include <vector>

#include "support/formats/chunk_builder.h"

namespace fixture {

using Vec3 = std::array<f32, 3>;

// One shape record; two-node records (`node1` set) fill two 76-byte slots.
struct ColRecord {
  u32 type = 3;
  s32 node0 = -1;
  std::optional<s32> node1;
  u32 flags = 0;
  Vec3 p1{}, p2{}, p3{}, p4{};
};
ColRecord ColLine(Vec3 a, Vec3 b, s32 node0 = -1, std::optional<s32> node1 = {});
ColRecord ColCapsule(Vec3 c1, Vec3 c2, f32 r, s32 node0 = -1, std::optional<s32> node1 = {});
ColRecord ColSphere(Vec3 c, f32 r, s32 node0 = -1);
ColRecord ColBox(Vec3 p, Vec3 e0, Vec3 e1, Vec3 e2, s32 node0 = -1);

struct ColBlock {
  const char* tag;  // "KBOD", "KATT", "KHIT", "KARE"
  std::vector<ColRecord> records;
};
// The records of a block back to back, countdowns filled in; `more` goes on the first record.
ByteVec ColBlockBytes(const ColBlock& block, bool more);
// A "COLF" chunk of blocks, each but the last saying another follows.
ByteVec ColfChunk(const std::vector<ColBlock>& blocks);

struct ColStripEntry {
  u16 vertex;
  u16 centre = 0;  // centre of the triangle ending here
  bool reversed = false;
  f32 radius = 0.0f;
  u32 attribute = 0;
};
struct ColStripSpec {
  u16 normal = 0;
  f32 radius = 0.0f;
  u16 centre = 0;
  std::vector<ColStripEntry> entries;
};
// Cell pairs name triangle k of strip s.
struct ColCellSpec {
  std::vector<std::pair<u32, u32>> triangles;
};
struct ColGridSpec {
  f32 x = 0.0f, z = 0.0f, size = 1.0f;
  u16 nx = 1, nz = 1;
  std::vector<ColCellSpec> cells;  // nz rows of nx
};
struct ColModelSpec {
  std::vector<Vec3> vertices;
  std::vector<Vec3> centres;
  std::vector<ColStripSpec> strips;
  u16 normals = 1;
  Vec3 centre{};
  f32 radius = 0.0f;
};
struct ColObjectSpec {
  s16 maxnode = -1;
  s16 node = -1;
  Vec3 position{};
  Vec3 scale{1.0f, 1.0f, 1.0f};
  std::array<s32, 3> rotation{};
  std::optional<ColModelSpec> model;
  std::optional<ColGridSpec> grid;
  std::vector<ColObjectSpec> children;  // the child chain: first child, then its siblings
};

struct ColMesh {
  ByteVec chunk;
  ByteVec pof0;
  std::vector<u32> pointers;  // body offsets of the pointer words
};
// A mesh chunk whose body starts with the chain `roots` (root, then its siblings), and its POF0.
ColMesh ColMeshChunk(const char (&tag)[5], const std::vector<ColObjectSpec>& roots);
// POF0 payload naming `offsets` (ascending, from the mesh body), padded to a word.
ByteVec ColPof0Payload(const std::vector<u32>& offsets);
// The whole image: an outer chunk holding the "COLF" chunk (when not empty) and the meshes.
ByteVec ColImage(const ByteVec& colf, const std::vector<ColMesh>& meshes);

// A model of triangle strips, one per vertex list, whose triangles all have `attribute`; each
// strip and triangle gets a centre (the mean of its vertices) and a radius enclosing it, the
// model the same over all vertices. Strip s uses normal slot s.
ColModelSpec ColStripModel(const std::vector<std::vector<Vec3>>& strips, u32 attribute = 0);

}  // namespace fixture
