// Renderer motion images: VMOT/GVMO/POF0 byte writer.
#include "support/formats/gvmo_builder.h"

namespace fixture {

// Writes a motion record, then the nodes, the curves, the node flags and finally the list of
// pointer fields. Node channels reserve a curve pointer that is patched in a second pass, which
// keeps the node array contiguous.
ByteVec BuildVmot(const GvmoMotion& m) {
  ChunkWriter w("GVMO");
  const u32 n = static_cast<u32>(m.nodes.size());
  w.U32(0);  // flag
  w.U32(n);
  w.F32(m.max_frame);
  const u32 node_field = w.Offset(0);
  const u32 flag_field = w.Offset(0);
  w.U32(0);  // accuracy
  w.U32(0);
  w.U32(0);
  w.PatchOffset(node_field, n ? w.Size() : 0);
  std::vector<std::pair<u32, const GvmoCurve*>> curves;  // (curve field, curve)
  for (const GvmoNode& node : m.nodes) {
    for (const GvmoChannel& c : node.channel) {
      if (c.curve) {
        // Keeps a pointer into the caller's motion, which stays unchanged for the whole call.
        curves.push_back({w.Offset(0), &*c.curve});
      } else {
        w.U32(0);
      }
      w.F32(c.offset);
    }
  }
  for (const auto& [field, c] : curves) {
    w.Align(4);
    w.PatchOffset(field, w.Size());
    w.U32(c->num_coef);
    // A curve without regions counts as one piece with a null range pointer: three samples give
    // coefficient count 3, region count 1 and three floats.
    w.U32(static_cast<u32>(c->regions.empty() ? 1 : c->regions.size()));
    const u32 range_field = w.Offset(0);
    const u32 coef_field = w.Offset(0);
    if (c->regions.empty()) {
      w.PatchOffset(range_field, 0);
    } else {
      w.PatchOffset(range_field, w.Size());
      for (u16 r : c->regions) w.U16(r);
      // An odd number of 16-bit region ends would leave the floats misaligned: three ends take 6
      // bytes and are padded to 8.
      w.Align(4);
    }
    w.PatchOffset(coef_field, w.Size());
    for (f32 f : c->coef) w.F32(f);
  }
  w.PatchOffset(flag_field, n ? w.Size() : 0);
  for (const GvmoNode& node : m.nodes) w.U8(node.flag);
  // Two nodes get six padding bytes; eight nodes, or none, get no padding.
  for (u32 i = n; i < (n + 7) / 8 * 8; ++i) w.U8(0);  // flag bytes come in units of 8
  w.Align(16);
  const ByteVec gvmo = w.Finish();
  ByteVec payload = gvmo;
  const ByteVec pof0 = Pof0ChunkFor(w);
  payload.insert(payload.end(), pof0.begin(), pof0.end());
  return Chunk("VMOT", payload);
}

}  // namespace fixture
