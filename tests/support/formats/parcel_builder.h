// Model and motion containers of graphics-library chunks: a "VMDL" or "VMOT" head (tag, payload
// size, payload offset 16, a zero word), then chunks of an 8-byte head (tag, payload size), each
// followed by the "POF0" chunk naming its pointer fields, and "EOFC".
//
//   fixture::Bytes tree = fixture::TreeBytes({{.model = -1, .child = 1}, {}}, {});
//   fixture::EeImage img(fixture::BuildParcel("VMDL", {{"QVCM", tree}}));
//   fixture::EeImage mot(fixture::BuildParcel("VMOT", {{"QCAM", mb.Image(30)}, {"QVCA", fixture::CameraBytes({})}}));
#pragma once
#include <span>
#include <string>
#include <vector>

#include "ee/types.h"
#include "support/formats/chunk_builder.h"

namespace fixture {

// A chunk of the graphics library's stream form: tag, payload size, payload.
ByteVec QvChunk(const char (&tag)[5], std::span<const u8> payload);
ByteVec QvChunk(const std::string& tag, std::span<const u8> payload);

// One chunk of a container: the payload image; unless `pof0` is false, followed by the POF0 chunk
// naming the image's recorded pointer fields (offsets from the payload's first byte), its entries
// padded with 0x00 filler to a multiple of 4 bytes.
struct ParcelChunk {
  std::string tag;
  Bytes data;
  bool pof0 = true;
};

ByteVec BuildParcel(const char (&kind)[5], const std::vector<ParcelChunk>& chunks);

// A camera record ("QVCA"): position, vector (a target, or with type 1 a direction), roll and
// view angle as 16-bit angles, type.
struct CameraSpec {
  f32 pos[3] = {0, 0, 0};
  f32 vect[3] = {0, 0, -1};
  s16 roll = 0;
  s16 ang = 10922;
  u32 type = 0;
};
Bytes CameraBytes(const CameraSpec& camera);

}  // namespace fixture
