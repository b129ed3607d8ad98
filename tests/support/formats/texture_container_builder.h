// Texture container fixtures: "VTSF" surface chunks (a texture file's GBIX and PVRT chunks as
// payload) and "VTEX" containers of them, as the rendering layer reads them in place; the HUD's
// pack of such containers.
#pragma once
#include <vector>

#include "support/formats/chunk_builder.h"
#include "support/formats/texture_builder.h"

namespace texfix {

// A "VTSF" chunk whose payload is the texture file (GBIX chunks, PVRT chunk, image).
fixture::ByteVec VtsfChunk(const PvrFile& file);
// A "VTSF" chunk around ready payload bytes.
fixture::ByteVec VtsfChunk(const fixture::ByteVec& payload);
// A "VTEX" container: the chunks back to back after a 16-byte head; its size counts them all.
fixture::ByteVec VtexContainer(const std::vector<fixture::ByteVec>& chunks);

// The HUD texture pack ("cell0.cnk"): a chunk whose body holds the image containers (VTEX, in
// slot order: coin, digits, letters, flame, ball, boss gauge, hit-point flame, parts sheet) back
// to back, the first at the pack's header size.
inline constexpr u32 kHudPackImages = 8;
fixture::ByteVec HudTexturePack(const std::vector<fixture::ByteVec>& images);
// The pack's images as cell sheets of the sizes the HUD reads (coin 128 x 128 in 4 x 4 cells,
// digits 256 x 32, letters 256 x 32, flame 256 x 64 in 8 x 2 cells, ball 32 x 32, boss gauge
// 128 x 64, hit-point flame 128 x 64 in 8 x 2 cells, parts 256 x 256), each cell a bright colour
// with a darker frame; the colours are the images' own.
std::vector<fixture::ByteVec> HudCellSheets();

}  // namespace texfix
