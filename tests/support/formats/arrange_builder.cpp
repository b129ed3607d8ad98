// Arrangement file builder: elements first, then their lists, then the POF0 steps.
#include "support/formats/arrange_builder.h"

#include <algorithm>
#include <stdexcept>

#include "support/formats/collision_builder.h"

namespace fixture {

// Writes a header and fixed-size element records first, then the lists those records point at,
// because a list's position is known only once the records are laid out. List fields therefore
// start as offset 0, wait in a pending table and are patched in a second pass that appends each
// count word and its values. ArrangeImage turns the field positions recorded on that body into
// POF0 steps, and ArrangeFile pads them and joins both parts as chunks.
Bytes ArrangeBody(u32 areaId, const std::vector<ArrElementSpec>& elements) {
  Bytes b;
  b.U32(0);
  b.U32(0);
  b.U32(areaId);
  b.U32(static_cast<u32>(elements.size()));
  b.U32(0);  // model package, set at link time
  struct Pending {
    u32 field;
    const std::vector<u32>* list;
  };
  std::vector<Pending> pending;
  for (const ArrElementSpec& e : elements) {
    if (e.name.size() > 23) throw std::invalid_argument("element names have at most 23 characters");
    const u32 at = b.U16(e.id);
    b.U16(0);
    b.U32(0);
    b.U8(static_cast<u8>(e.name.size()));
    for (size_t i = 0; i < 23; ++i) b.U8(i < e.name.size() ? static_cast<u8>(e.name[i]) : 0);
    auto list = [&](const std::optional<std::vector<u32>>& l) {
      if (l) {
        // The pending entry keeps a pointer into `elements`, not a copy. A present but empty list
        // still gets a recorded field and a count word of 0, while an absent one is a plain zero
        // word that no POF0 step names.
        pending.push_back({b.Offset(0), &*l});
      } else {
        b.U32(0);
      }
    };
    list(e.sight);
    list(e.pass);
    list(e.models);
    b.U32(0);
    list(e.motions);
    b.U32(0);
    list(e.etc);
    list(e.params);
    for (f32 v : e.position) b.F32(v);
    for (f32 v : e.scale) b.F32(v);
    for (s32 v : e.rotation) b.U32(static_cast<u32>(v));
    b.U32(e.status);
    b.Zeros(16);
    // The parts add up as 8 + 24 for the ids and name, 32 for eight list words, 36 for the
    // transform, 4 for the status and 16 zeros, which makes 120.
    if (b.Size() - at != kArrElementSize) throw std::logic_error("element layout");
  }
  for (const Pending& p : pending) {
    const u32 list = b.U32(static_cast<u32>(p.list->size()));
    for (u32 v : *p.list) b.U32(v);
    b.PatchOffset(p.field, list);
  }
  return b;
}

ByteVec ArrangeFile(const Bytes& body, ByteVec pof0, u16 systemflag) {
  while (pof0.size() % 4 != 0) pof0.push_back(0);
  return Stream({Chunk("MAPA", body.Data(), systemflag), Chunk("POF0", pof0)});
}

ByteVec ArrangeImage(u32 areaId, const std::vector<ArrElementSpec>& elements) {
  const Bytes body = ArrangeBody(areaId, elements);
  std::vector<u32> fields = body.PointerFields();
  std::sort(fields.begin(), fields.end());
  return ArrangeFile(body, ColPof0Payload(fields));
}

}  // namespace fixture
