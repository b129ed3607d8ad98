// Texture container fixtures: "VTSF" and "VTEX" chunks, the HUD texture pack.
#include "support/formats/texture_container_builder.h"

namespace texfix {

fixture::ByteVec VtsfChunk(const fixture::ByteVec& payload) { return fixture::Chunk("VTSF", payload); }

fixture::ByteVec VtsfChunk(const PvrFile& file) { return VtsfChunk(file.Build()); }

namespace {
fixture::ByteVec Joined(const std::vector<fixture::ByteVec>& chunks) {
  fixture::ByteVec payload;
  for (const fixture::ByteVec& c : chunks) payload.insert(payload.end(), c.begin(), c.end());
  return payload;
}
}  // namespace

fixture::ByteVec VtexContainer(const std::vector<fixture::ByteVec>& chunks) { return fixture::Chunk("VTEX", Joined(chunks)); }

fixture::ByteVec HudTexturePack(const std::vector<fixture::ByteVec>& images) { return fixture::Chunk("CELL", Joined(images)); }

}  // namespace texfix
