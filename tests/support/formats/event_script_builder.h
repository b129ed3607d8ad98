// Event script files (".evd"): chunks of a 12-byte header (tag, data size, header size) from
// "EVDT" to "EOFC" holding the event table "EVAC", the command modules "ECMD", the actors' file
// names "ENAM" and one caption block "EMSG" per language. A script is built as a list of chunks
// that a test may edit (any field, any header) before joining them into the file.
//   evdfix::Script s;
//   s.events.push_back({.id = 7});
//   s.modules.push_back({{0, 0x05020002, {}}});
//   fixture::ByteVec file = evdfix::File(s);
#pragma once
#include <array>
#include <string>
#include <vector>

#include "support/formats/chunk_builder.h"

namespace evdfix {

// Language words of the caption blocks.
inline constexpr u32 kJapanese = 0x5F4A504E;
inline constexpr u32 kEnglish = 0x5F454E47;
inline constexpr u32 kItalian = 0x5F495441;

struct Event {
  u32 id = 0;
  u32 camera = 0;
  u16 fadeIn = 0;
  u16 fadeOut = 0;
  u32 state = 0;
  u32 module = 0;
};

struct Command {
  u32 frame = 0;
  u32 id = 0;
  std::array<u32, 16> param{};
};

struct Caption {
  u32 frame = 0;
  u32 string = 0;
  u16 length = 0;
  u16 always = 0;
  s16 x = 0;
  s16 y = 0;
};

struct CaptionBlock {
  u32 language = kEnglish;
  std::vector<Caption> captions;
};

struct Names {
  std::string arrange;
  std::string package;
};

struct Script {
  std::vector<Event> events;
  std::vector<std::vector<Command>> modules;
  std::vector<Names> names;  // no "ENAM" chunk when empty
  std::vector<CaptionBlock> captions;
};

// A float parameter word.
u32 FloatWord(f32 v);

// One chunk before it is joined: `size` and `headsize` are written as given (a test may set them
// to anything); Joined() writes `headsize` header bytes (at least the 12 of the fields) and then
// the data.
struct Chunk {
  std::string tag;
  fixture::ByteVec data;
  u32 size = 0;
  u32 headsize = 12;
};
Chunk MakeChunk(const std::string& tag, fixture::ByteVec data, u32 headsize = 12);

fixture::ByteVec EventTable(const std::vector<Event>& events);
fixture::ByteVec ModuleTable(const std::vector<std::vector<Command>>& modules);
fixture::ByteVec NameTable(const std::vector<Names>& names);
fixture::ByteVec CaptionData(const CaptionBlock& block);

// "EVDT", "EVAC", "ECMD", "ENAM" (with names), one "EMSG" per block, "EOFC".
std::vector<Chunk> Chunks(const Script& script);
fixture::ByteVec Join(const std::vector<Chunk>& chunks);
fixture::ByteVec File(const Script& script);

// Byte offset of the data of chunk `index` in the joined file.
u32 DataOffset(const std::vector<Chunk>& chunks, u32 index);

}  // namespace evdfix
