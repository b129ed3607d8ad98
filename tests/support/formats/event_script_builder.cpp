// Event script files: the chunks and their tables as the game reads them.
#include "support/formats/event_script_builder.h"

#include <algorithm>
#include <cstring>

namespace evdfix {

namespace {

// Turns script descriptions into the bytes of an event file. Each table function computes its
// offsets from the entry counts before it writes the entries, Chunks wraps the tables in file
// order, and Join writes headers and data back to back. The chunk list between these two steps can
// be edited, so MakeChunk sets the size once and a later change to the data does not refresh it.
// DataOffset repeats the arithmetic of Join, so a change of layout must be made in both.
constexpr u32 kEventSize = 20;
constexpr u32 kCommandSize = 72;
constexpr u32 kCaptionSize = 16;
constexpr u32 kNameSize = 64;

void Name(fixture::Bytes& b, const std::string& s) {
  // The field starts as zeros, so a short name is padded; a name of 64 or more characters is cut
  // and has no terminator.
  fixture::ByteVec field(kNameSize, 0);
  std::memcpy(field.data(), s.data(), std::min<size_t>(s.size(), kNameSize));
  b.Raw(field);
}

}  // namespace

u32 FloatWord(f32 v) {
  u32 w;
  std::memcpy(&w, &v, 4);
  return w;
}

Chunk MakeChunk(const std::string& tag, fixture::ByteVec data, u32 headsize) {
  Chunk c{tag, std::move(data), 0, headsize};
  // Taken from the member because the parameter has already been moved from.
  c.size = static_cast<u32>(c.data.size());
  return c;
}

fixture::ByteVec EventTable(const std::vector<Event>& events) {
  fixture::Bytes b;
  const u32 n = static_cast<u32>(events.size());
  b.U32(0);
  b.U32(n);
  // Offsets count from the table start: with two events the records lie at 16 and 36.
  for (u32 i = 0; i < n; ++i) b.U32(8 + 4 * n + kEventSize * i);
  for (const Event& e : events) {
    b.U32(e.id);
    b.U32(e.camera);
    b.U16(e.fadeIn);
    b.U16(e.fadeOut);
    b.U32(e.state);
    b.U32(e.module);
  }
  return b.Data();
}

fixture::ByteVec ModuleTable(const std::vector<std::vector<Command>>& modules) {
  fixture::Bytes b;
  const u32 n = static_cast<u32>(modules.size());
  b.U32(0);
  b.U32(n);
  // With two modules the commands start at 24; three commands in the first put the second at 24 +
  // 3 * 72 = 240. An empty module shares its offset with the next one.
  u32 at = 8 + 8 * n;
  for (const auto& m : modules) {
    b.U32(at);
    b.U32(static_cast<u32>(m.size()));
    at += kCommandSize * static_cast<u32>(m.size());
  }
  for (const auto& m : modules) {
    for (const Command& c : m) {
      b.U32(c.frame);
      b.U32(c.id);
      for (u32 w : c.param) b.U32(w);
    }
  }
  return b.Data();
}

fixture::ByteVec NameTable(const std::vector<Names>& names) {
  fixture::Bytes b;
  const u32 n = static_cast<u32>(names.size());
  b.U32(n);
  for (u32 i = 0; i < n; ++i) b.U32(4 + 4 * n + 2 * kNameSize * i);
  for (const Names& e : names) {
    Name(b, e.arrange);
    Name(b, e.package);
  }
  return b.Data();
}

fixture::ByteVec CaptionData(const CaptionBlock& block) {
  fixture::Bytes b;
  b.U32(block.language);
  b.U32(static_cast<u32>(block.captions.size()));
  // The captions follow these three words directly, hence offset 12.
  b.U32(12);
  for (const Caption& c : block.captions) {
    b.U32(c.frame);
    b.U32(c.string);
    b.U16(c.length);
    b.U16(c.always);
    b.U16(static_cast<u16>(c.x));
    b.U16(static_cast<u16>(c.y));
  }
  static_assert(kCaptionSize == 16);
  return b.Data();
}

std::vector<Chunk> Chunks(const Script& script) {
  std::vector<Chunk> chunks;
  chunks.push_back(MakeChunk("EVDT", {}));
  chunks.push_back(MakeChunk("EVAC", EventTable(script.events)));
  chunks.push_back(MakeChunk("ECMD", ModuleTable(script.modules)));
  if (!script.names.empty()) chunks.push_back(MakeChunk("ENAM", NameTable(script.names)));
  for (const CaptionBlock& block : script.captions) chunks.push_back(MakeChunk("EMSG", CaptionData(block)));
  chunks.push_back(MakeChunk("EOFC", {}));
  return chunks;
}

fixture::ByteVec Join(const std::vector<Chunk>& chunks) {
  fixture::Bytes b;
  for (const Chunk& c : chunks) {
    fixture::ByteVec tag(4, 0);
    std::memcpy(tag.data(), c.tag.data(), std::min<size_t>(c.tag.size(), 4));
    b.Raw(tag);
    // Written from the chunk's fields, not from the data, so an edited size reaches the file while
    // the data stays whole.
    b.U32(c.size);
    b.U32(c.headsize);
    if (c.headsize > 12) b.Zeros(c.headsize - 12);
    b.Raw(c.data);
  }
  return b.Data();
}

fixture::ByteVec File(const Script& script) { return Join(Chunks(script)); }

u32 DataOffset(const std::vector<Chunk>& chunks, u32 index) {
  u32 at = 0;
  // Counts the bytes Join really writes: a header size below 12 still takes 12, and an edited size
  // field has no effect. The index must be below the chunk count.
  for (u32 i = 0; i < index; ++i) at += std::max<u32>(chunks[i].headsize, 12) + static_cast<u32>(chunks[i].data.size());
  return at + std::max<u32>(chunks[index].headsize, 12);
}

}  // namespace evdfix
