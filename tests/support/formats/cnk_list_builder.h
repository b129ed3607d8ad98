// Chunk-model list writers: vertex chunk lists (types 32-50, skinned passes of type 44) and
// polygon chunk lists (blend, cache, texture, bump vector, material and strip chunks), as bytes
// for fixture::TreeImage's models.
//
//   fixture::VertexList v;
//   v.Chunk(41, 0, /*first=*/0).VN({0, 0, 0}, {0, 0, 1}).VN({1, 0, 0}, {0, 0, 1});
//   fixture::PolygonList p;
//   p.Material(0x11, 0, 0xFF808080).Strip(64, 0x00, {{3, {0, 1, 2}}});
#pragma once
#include <array>
#include <vector>

#include "ee/types.h"

namespace fixture {

class VertexList {
 public:
  // Starts a chunk (header = type | flags << 8, bit 15 in `keep`); records follow.
  VertexList& Chunk(u32 type, u32 flags, s16 first, bool keep = false);
  VertexList& V(std::array<f32, 3> p);                                 // 34
  VertexList& VD8(std::array<f32, 3> p, u32 argb);                     // 35
  VertexList& V1(std::array<f32, 3> p, u32 word);                      // 36
  VertexList& VN(std::array<f32, 3> p, std::array<f32, 3> n);          // 41
  VertexList& VND8(std::array<f32, 3> p, std::array<f32, 3> n, u32 argb);  // 42
  VertexList& VN1(std::array<f32, 3> p, std::array<f32, 3> n, u32 word);   // 43
  VertexList& VNNF(std::array<f32, 3> p, std::array<f32, 3> n, u16 index, u16 weight);  // 44
  // A chunk whose count field says `count` but whose size covers only the records written.
  VertexList& CountOverride(s16 count);
  // Closes the list with 0x00FF.
  std::vector<u8> Build() const;

 private:
  void Close(std::vector<u8>& out, size_t at) const;
  struct Open {
    size_t start;
    s16 count;
    bool count_set;
  };
  std::vector<u8> bytes_;
  std::vector<Open> chunks_;
  void Word(u32 w);
  void Float(f32 f);
};

// One strip: signed length, and per vertex the index (type 64) or index, u, v (types 65, 66).
struct StripSpec {
  s16 length;
  std::vector<s16> entries;  // |length| x (1 or 3) values
};

class PolygonList {
 public:
  PolygonList& Null();
  // A two-byte chunk of types 0-7 (null, blend, other bits chunks) with its flags byte.
  PolygonList& Bits(u8 type, u8 flags);
  PolygonList& Blend(u8 attr);
  PolygonList& CacheStore(u8 slot);
  PolygonList& CacheDraw(u8 slot);
  PolygonList& Texture(u32 type, u8 attr, u16 word);
  // The 16-byte bump vector chunk that may follow a bump texture's chunk.
  PolygonList& BumpVector(u16 header, std::array<s16, 6> tb);
  // Material chunk of `type` (16..63) with blend attribute `blend`; the colours present by type.
  PolygonList& Material(u32 type, u8 blend, u32 diffuse, u32 ambient = 0, u32 specular = 0);
  // Strip chunk; user halfwords (`uoff` per triangle) are written as 0x7777. `count` overrides
  // the strip count in the strip-count word.
  PolygonList& Strip(u32 type, u8 flags, const std::vector<StripSpec>& strips, u32 uoff = 0, int count = -1);
  // A strip chunk whose size field is `size_halfwords` whatever its content.
  PolygonList& StripSized(u32 type, u8 flags, const std::vector<StripSpec>& strips, u16 size_halfwords);
  std::vector<u8> Build() const;

 private:
  std::vector<u16> StripBody(u32 type, const std::vector<StripSpec>& strips, u32 uoff, int count) const;
  std::vector<u16> h_;
};

}  // namespace fixture
