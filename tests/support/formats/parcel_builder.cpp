// Model and motion containers of graphics-library chunks.
#include "support/formats/parcel_builder.h"

#include <algorithm>
#include <cstring>

namespace fixture {

// Builds tagged chunks and strings them into a container. QvChunk fills a short tag with zeros and
// cuts a long one to four bytes; BuildParcel collects the chunks in a body first, because the head
// needs its size.
ByteVec QvChunk(const std::string& tag, std::span<const u8> payload) {
  Bytes b;
  char t[5] = {};
  std::memcpy(t, tag.data(), std::min<size_t>(4, tag.size()));
  b.Tag(t);
  b.U32(static_cast<u32>(payload.size()));
  b.Raw(payload);
  return b.Data();
}

ByteVec QvChunk(const char (&tag)[5], std::span<const u8> payload) { return QvChunk(std::string(tag, 4), payload); }

ByteVec BuildParcel(const char (&kind)[5], const std::vector<ParcelChunk>& chunks) {
  Bytes body;
  for (const ParcelChunk& c : chunks) {
    Bytes data = c.data;
    // Padding a copy before it is wrapped makes the chunk's size include the padding and leaves
    // the caller's data unchanged.
    data.Align(4);
    body.Raw(QvChunk(c.tag, data.Data()));
    if (!c.pof0) continue;
    std::vector<u32> offsets = data.PointerFields();
    std::sort(offsets.begin(), offsets.end());
    ByteVec list = Pof0Entries(offsets);
    while (list.size() % 4 != 0) list.push_back(0);
    body.Raw(QvChunk("POF0", list));
  }
  body.Raw(QvChunk("EOFC", {}));
  Bytes b;
  b.Tag(kind);
  // Counts the chunks through EOFC but not this 16-byte head.
  b.U32(body.Size());
  b.U32(16);
  b.U32(0);
  b.Raw(body.Data());
  return b.Data();
}

Bytes CameraBytes(const CameraSpec& camera) {
  Bytes b;
  for (f32 v : camera.pos) b.F32(v);
  for (f32 v : camera.vect) b.F32(v);
  b.U16(static_cast<u16>(camera.roll));
  b.U16(static_cast<u16>(camera.ang));
  b.U32(camera.type);
  return b;
}

}  // namespace fixture
