// Chunk-model list writers (see cnk_list_builder.h).
#include "support/formats/cnk_list_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fixture {

// Collects vertex and polygon chunks through chained calls and turns them into byte lists closed
// by 0x00FF. VertexList works in bytes: Chunk opens a header with its size and count blank, the
// record writers append and count, and Build fills in both fields on a copy. Chunk must therefore
// come before any record. PolygonList works in halfwords and needs no patching, because each
// chunk's content is complete when its method is called.
void VertexList::Word(u32 w) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<u8>(w >> (8 * i)));
}
void VertexList::Float(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  Word(w);
}

VertexList& VertexList::Chunk(u32 type, u32 flags, s16 first, bool keep) {
  // The type takes the low byte, the flags bits 8 to 14 and `keep` bit 15: type 41 gives 0x0029,
  // or 0x8029 with `keep`.
  const u16 header = static_cast<u16>((type & 0xFF) | ((flags & 0x7F) << 8) | (keep ? 0x8000 : 0));
  // The start is noted before the header is appended, so it points at the header word, and Build
  // finds the size and count fields 2 and 6 bytes after it.
  chunks_.push_back({bytes_.size(), 0, false});
  Word(header);  // size patched on Build
  Word(static_cast<u16>(first));  // count patched on Build
  return *this;
}

VertexList& VertexList::V(std::array<f32, 3> p) {
  for (f32 f : p) Float(f);
  // The other record writers all reach this method in the end, so a record is counted once however
  // many extra words follow its position.
  ++chunks_.back().count;
  return *this;
}
VertexList& VertexList::VD8(std::array<f32, 3> p, u32 argb) {
  V(p);
  Word(argb);
  return *this;
}
VertexList& VertexList::V1(std::array<f32, 3> p, u32 word) { return VD8(p, word); }
VertexList& VertexList::VN(std::array<f32, 3> p, std::array<f32, 3> n) {
  V(p);
  for (f32 f : n) Float(f);
  return *this;
}
VertexList& VertexList::VND8(std::array<f32, 3> p, std::array<f32, 3> n, u32 argb) {
  VN(p, n);
  Word(argb);
  return *this;
}
VertexList& VertexList::VN1(std::array<f32, 3> p, std::array<f32, 3> n, u32 word) { return VND8(p, n, word); }
VertexList& VertexList::VNNF(std::array<f32, 3> p, std::array<f32, 3> n, u16 index, u16 weight) {
  // The index fills the low half and the weight the high half: index 3 with weight 255 gives
  // 0x00FF0003.
  return VND8(p, n, index | static_cast<u32>(weight) << 16);
}
VertexList& VertexList::CountOverride(s16 count) {
  // V goes on adding to this same counter, so the override has to come after the chunk's last
  // record to hold.
  chunks_.back().count = count;
  chunks_.back().count_set = true;
  return *this;
}

std::vector<u8> VertexList::Build() const {
  std::vector<u8> out = bytes_;
  for (size_t i = 0; i < chunks_.size(); ++i) {
    const size_t start = chunks_[i].start;
    const size_t end = i + 1 < chunks_.size() ? chunks_[i + 1].start : out.size();
    // The size leaves out the first header word but includes the word with the first index and the
    // count. One VN record makes a chunk of 8 + 24 = 32 bytes, so the size is 7 words.
    const size_t words = (end - start - 4) / 4;
    if (words > 0xFFFF) {
      std::fprintf(stderr, "cnk_list_builder: vertex chunk of %zu words does not fit its size field\n", words);
      std::abort();
    }
    const u16 size = static_cast<u16>(words);
    std::memcpy(&out[start + 2], &size, 2);
    const s16 count = chunks_[i].count;
    std::memcpy(&out[start + 6], &count, 2);
  }
  // The end marker is followed by two zero bytes, which keeps the list a whole number of words
  // long.
  out.push_back(0xFF);
  out.push_back(0x00);
  out.push_back(0);
  out.push_back(0);
  return out;
}

PolygonList& PolygonList::Null() {
  h_.push_back(0);
  return *this;
}
PolygonList& PolygonList::Bits(u8 type, u8 flags) {
  h_.push_back(static_cast<u16>(type | flags << 8));
  return *this;
}
PolygonList& PolygonList::Blend(u8 attr) {
  h_.push_back(static_cast<u16>(1 | attr << 8));
  return *this;
}
PolygonList& PolygonList::CacheStore(u8 slot) {
  h_.push_back(static_cast<u16>(4 | slot << 8));
  return *this;
}
PolygonList& PolygonList::CacheDraw(u8 slot) {
  h_.push_back(static_cast<u16>(5 | slot << 8));
  return *this;
}
PolygonList& PolygonList::Texture(u32 type, u8 attr, u16 word) {
  h_.push_back(static_cast<u16>((type & 0xFF) | attr << 8));
  h_.push_back(word);
  return *this;
}
PolygonList& PolygonList::BumpVector(u16 header, std::array<s16, 6> tb) {
  h_.push_back(header);
  // With this zero halfword and the six values the chunk comes to eight halfwords, or 16 bytes.
  h_.push_back(0);
  for (s16 v : tb) h_.push_back(static_cast<u16>(v));
  return *this;
}
PolygonList& PolygonList::Material(u32 type, u8 blend, u32 diffuse, u32 ambient, u32 specular) {
  std::vector<u16> body;
  // The low three bits of the type choose the colours. Type 0x11 gives 1, so only diffuse is
  // written and the size is 2 halfwords; type 0x15 gives 5, for diffuse and specular and a size of
  // 4.
  const u32 t = type - 16;
  auto colour = [&body](u32 c) {
    // The low half goes first, so the two halfwords read together as one little-endian colour
    // word.
    body.push_back(static_cast<u16>(c));
    body.push_back(static_cast<u16>(c >> 16));
  };
  if (t & 1) colour(diffuse);
  if (t & 2) colour(ambient);
  if (t & 4) colour(specular);
  h_.push_back(static_cast<u16>((type & 0xFF) | blend << 8));
  h_.push_back(static_cast<u16>(body.size()));
  h_.insert(h_.end(), body.begin(), body.end());
  return *this;
}

std::vector<u16> PolygonList::StripBody(u32 type, const std::vector<StripSpec>& strips, u32 uoff, int count) const {
  std::vector<u16> body;
  const u32 n = count >= 0 ? static_cast<u32>(count) : static_cast<u32>(strips.size());
  // The strip count has 14 bits and `uoff` the top two. Keep `uoff` within 0 to 3, because the
  // loop below inserts its full value.
  body.push_back(static_cast<u16>((n & 0x3FFF) | (uoff & 3) << 14));
  const size_t k = type == 64 ? 1 : 3;
  for (const StripSpec& s : strips) {
    body.push_back(static_cast<u16>(s.length));
    // The vertex count comes from the entries and not from the signed length, which is written as
    // given and may be negative.
    const size_t verts = s.entries.size() / k;
    for (size_t v = 0; v < verts; ++v) {
      for (size_t i = 0; i < k; ++i) body.push_back(static_cast<u16>(s.entries[v * k + i]));
      // A strip completes a triangle from its third vertex on, so user halfwords start there: 5
      // vertices with `uoff` 2 get 3 x 2 = 6 of them.
      if (v >= 2) body.insert(body.end(), uoff, 0x7777);
    }
  }
  return body;
}

PolygonList& PolygonList::Strip(u32 type, u8 flags, const std::vector<StripSpec>& strips, u32 uoff, int count) {
  const std::vector<u16> body = StripBody(type, strips, uoff, count);
  if (body.size() > 0xFFFF) {
    std::fprintf(stderr, "cnk_list_builder: strip chunk of %zu halfwords does not fit its size field\n", body.size());
    std::abort();
  }
  h_.push_back(static_cast<u16>((type & 0xFF) | flags << 8));
  // The size counts the body without the two header halfwords. One strip of three plain indices
  // gives the count word, the length and 3 indices, so 5.
  h_.push_back(static_cast<u16>(body.size()));
  h_.insert(h_.end(), body.begin(), body.end());
  return *this;
}

PolygonList& PolygonList::StripSized(u32 type, u8 flags, const std::vector<StripSpec>& strips, u16 size_halfwords) {
  std::vector<u16> body = StripBody(type, strips, 0, -1);
  // The body is cut or filled with zeros to match the stated size, so the next chunk still starts
  // where the size field says, even when a strip is cut short.
  body.resize(size_halfwords, 0);
  h_.push_back(static_cast<u16>((type & 0xFF) | flags << 8));
  h_.push_back(size_halfwords);
  h_.insert(h_.end(), body.begin(), body.end());
  return *this;
}

std::vector<u8> PolygonList::Build() const {
  // The two extra bytes hold the end marker; unlike the vertex list, this one is not padded to a
  // whole word.
  std::vector<u8> out(h_.size() * 2 + 2);
  std::memcpy(out.data(), h_.data(), h_.size() * 2);
  out[h_.size() * 2] = 0xFF;
  out[h_.size() * 2 + 1] = 0;
  return out;
}

}  // namespace fixture
