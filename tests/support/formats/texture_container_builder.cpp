// Texture container fixtures: "VTSF" and "VTEX" chunks.
#include "support/formats/texture_container_builder.h"

namespace texfix {

fixture::ByteVec VtsfChunk(const fixture::ByteVec& payload) { return fixture::Chunk("VTSF", payload); }

fixture::ByteVec VtsfChunk(const PvrFile& file) { return VtsfChunk(file.Build()); }

fixture::ByteVec VtexContainer(const std::vector<fixture::ByteVec>& chunks) {
  fixture::ByteVec payload;
  for (const fixture::ByteVec& c : chunks) payload.insert(payload.end(), c.begin(), c.end());
  return fixture::Chunk("VTEX", payload);
}

}  // namespace texfix
