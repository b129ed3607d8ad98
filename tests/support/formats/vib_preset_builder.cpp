// "preset.vib" fixture writer.
#include "support/formats/vib_preset_builder.h"

namespace fixture {

namespace {
// Writes vibration presets as a run of chunks. Add turns a preset into a "VPST" chunk through
// PresetPayload, AddChunk stores it, and Build joins the stored chunks in the order they were
// added, with an end chunk if `end_` is set.
constexpr u32 kPresetHeaderSize = 16;
constexpr u32 kKeySize = 4;
// The file header's payload: a version word and the preset count are all a reader may see.
constexpr u32 kFileVersion = 1;
}  // namespace

ByteVec VibPresetFile::HeaderChunk() {
  ChunkWriter w("VIBF");
  w.U32(kFileVersion);
  w.U32(0);
  return w.Finish();
}

ByteVec VibPresetFile::PresetPayload(const VibPreset& preset) {
  Bytes b;
  b.U32(preset.id);
  b.U16(static_cast<u16>(preset.small.size()));
  b.U16(static_cast<u16>(preset.large.size()));
  const u32 small_offset = kPresetHeaderSize;
  // The second list follows the first directly: two small keys put it at 16 + 2 * 4 = 24.
  const u32 large_offset = small_offset + kKeySize * static_cast<u32>(preset.small.size());
  b.U32(small_offset);
  b.U32(large_offset);
  // Must write the small list first, since the offsets above assume that order.
  for (const auto* list : {&preset.small, &preset.large}) {
    for (const VibKey& k : *list) {
      b.U16(k.time);
      b.U8(k.level);
      b.U8(k.curve);
    }
  }
  return b.Data();
}

u32 VibPresetFile::Add(const VibPreset& preset) {
  return AddChunk(Chunk("VPST", PresetPayload(preset)));
}

u32 VibPresetFile::AddChunk(ByteVec chunk) {
  chunks_.push_back(std::move(chunk));
  // The index of the chunk just stored, as ChunkOffset takes it.
  return ChunkCount() - 1;
}

u32 VibPresetFile::ChunkOffset(u32 i) const {
  u32 offset = 0;
  // An index past the last chunk gives the total size of the stored chunks, which is where the end
  // chunk would start.
  for (u32 n = 0; n < i && n < chunks_.size(); ++n) offset += static_cast<u32>(chunks_[n].size());
  return offset;
}

ByteVec VibPresetFile::Build() const {
  ByteVec out;
  for (const ByteVec& c : chunks_) out.insert(out.end(), c.begin(), c.end());
  if (end_) {
    const ByteVec eofc = EofcChunk();
    out.insert(out.end(), eofc.begin(), eofc.end());
  }
  return out;
}

}  // namespace fixture
