// Fixture builder for "preset.vib": a file-header chunk, one "VPST" chunk per preset (preset id,
// small- and large-motor key counts and offsets, then the keys) and "EOFC". Every chunk is kept
// as its own bytes until Build(), so a test can corrupt any of them first.
//   fixture::VibPresetFile f;
//   f.Add({7, {{10, 1, 0}, {20, 0, 0}}, {}});
//   fixture::ByteVec bytes = f.Build();
#pragma once
#include <vector>

#include "support/formats/chunk_builder.h"

namespace fixture {

struct VibKey {
  u16 time;
  u8 level;
  u8 curve;
};

struct VibPreset {
  u32 id;
  std::vector<VibKey> small;
  std::vector<VibKey> large;
};

class VibPresetFile {
 public:
  // Appends a preset; answers its index among the chunks (the header is chunk 0).
  u32 Add(const VibPreset& preset);
  // Appends any chunk (another tag, or hand-made bytes).
  u32 AddChunk(ByteVec chunk);
  // Chunk i as it stands (0: the file header); Build() closes the stream with "EOFC".
  ByteVec& ChunkAt(u32 i) { return chunks_[i]; }
  u32 ChunkCount() const { return static_cast<u32>(chunks_.size()); }
  // Leaves out the closing "EOFC".
  void DropEnd() { end_ = false; }
  // Offset of chunk i in the built stream.
  u32 ChunkOffset(u32 i) const;
  ByteVec Build() const;

  // The payload of one preset: 16-byte header, small keys, then large keys.
  static ByteVec PresetPayload(const VibPreset& preset);

 private:
  std::vector<ByteVec> chunks_{HeaderChunk()};
  bool end_ = true;
  static ByteVec HeaderChunk();
};

}  // namespace fixture
