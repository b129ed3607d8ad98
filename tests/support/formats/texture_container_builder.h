// Texture container fixtures: "VTSF" surface chunks (a texture file's GBIX and PVRT chunks as
// payload) and "VTEX" containers of them, as the rendering layer reads them in place.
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

}  // namespace texfix
