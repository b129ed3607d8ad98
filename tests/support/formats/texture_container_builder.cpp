// Texture container fixtures: "VTSF" and "VTEX" chunks, the HUD texture pack.
#include "support/formats/texture_container_builder.h"

namespace texfix {

// Wraps texture files in chunks and draws the HUD's test images. A PvrFile is built to bytes, put
// in a "VTSF" chunk, and one or more of these are joined into a "VTEX" container; HudCellSheets
// follows that path once per image, and HudTexturePack joins the results into one pack.
fixture::ByteVec VtsfChunk(const fixture::ByteVec& payload) { return fixture::Chunk("VTSF", payload); }

fixture::ByteVec VtsfChunk(const PvrFile& file) { return VtsfChunk(file.Build()); }

namespace {
fixture::ByteVec Joined(const std::vector<fixture::ByteVec>& chunks) {
  fixture::ByteVec payload;
  // Nothing is put between the chunks, so each must already have the length its own header states.
  for (const fixture::ByteVec& c : chunks) payload.insert(payload.end(), c.begin(), c.end());
  return payload;
}
}  // namespace

fixture::ByteVec VtexContainer(const std::vector<fixture::ByteVec>& chunks) { return fixture::Chunk("VTEX", Joined(chunks)); }

fixture::ByteVec HudTexturePack(const std::vector<fixture::ByteVec>& images) { return fixture::Chunk("CELL", Joined(images)); }

std::vector<fixture::ByteVec> HudCellSheets() {
  struct Sheet {
    u16 width, height, cellW, cellH;
    Rgba colour;
  };
  // The order is the slot order of the pack, so a row cannot move without changing which image a
  // slot shows.
  const Sheet sheets[kHudPackImages] = {
      {128, 128, 32, 32, {0xF0, 0xD0, 0x40, 0x80}}, {256, 32, 25, 32, {0xF0, 0xF0, 0xF0, 0x80}},
      {256, 32, 24, 24, {0xF0, 0xF0, 0xF0, 0x80}},  {256, 64, 32, 32, {0xF0, 0x80, 0x20, 0x80}},
      {32, 32, 32, 32, {0x60, 0xC0, 0xF0, 0x80}},   {128, 64, 8, 8, {0xC0, 0x40, 0x40, 0x80}},
      {128, 64, 16, 32, {0xF0, 0x60, 0x20, 0x80}},  {256, 256, 32, 32, {0x80, 0x80, 0x90, 0x80}}};
  std::vector<fixture::ByteVec> images;
  for (const Sheet& s : sheets) {
    std::vector<u8> indices;
    for (u32 y = 0; y < s.height; ++y) {
      for (u32 x = 0; x < s.width; ++x) {
        const u32 cx = x % s.cellW, cy = y % s.cellH;
        // Index 0 draws the one-texel frame and 1 the inside. In a 32-wide cell columns 0 and 31
        // are frame; where 25-wide cells leave six columns over at 256, that strip gets only a
        // left edge.
        indices.push_back(cx == 0 || cy == 0 || cx + 1 == s.cellW || cy + 1 == s.cellH ? 0 : 1);
      }
    }
    // Halves the colour but keeps alpha at 0x80, so the frame is as opaque as the cell: 0xF0
    // becomes 0x78.
    const Rgba frame{static_cast<u8>(s.colour[0] / 2), static_cast<u8>(s.colour[1] / 2),
                     static_cast<u8>(s.colour[2] / 2), 0x80};
    images.push_back(VtexContainer({VtsfChunk(Native8(s.width, s.height, {frame, s.colour}, indices))}));
  }
  return images;
}

}  // namespace texfix
