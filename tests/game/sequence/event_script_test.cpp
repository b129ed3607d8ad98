// Event script images: the checked chunk walk refuses every table that would be read outside its
// chunk or the image, and the tables built over a checked image.
#include <cstring>
#include <functional>

#include "game/sequence/event_script.h"
#include "game/game_fixture.h"
#include "support/formats/event_script_builder.h"

namespace {

using fixture::ByteVec;

// The events name their modules crosswise: event 5 uses module 1, which holds two fades, and event
// 9 uses module 0, which holds one. The tests reach the chunks built from this by position: 1 is
// the event table, 2 the command modules, 3 the names, 4 the captions, with the end chunk last.
// Adding a table here shifts those positions.
evdfix::Script TwoEvents() {
  evdfix::Script s;
  s.events = {{.id = 5, .module = 1}, {.id = 9, .module = 0}};
  evdfix::Command fade{.frame = 0, .id = 0x05020002};
  s.modules = {{fade}, {fade, fade}};
  s.names = {{"ev.est", "ev.tlx"}};
  s.captions = {{evdfix::kEnglish, {{.frame = 3, .string = 7, .length = 20}}}};
  return s;
}

// A heap copy of exactly the file's size.
class ScriptImage {
 public:
  // An empty file still asks the heap for one byte, while Size() goes on reporting 0. If the heap
  // gives no block, Data() stays null.
  explicit ScriptImage(const ByteVec& bytes) : size_(static_cast<u32>(bytes.size())) {
    if (GetHeap(&block_, size_ ? size_ : 1, 0) && block_ && size_) std::memcpy(block_, bytes.data(), size_);
  }
  ~ScriptImage() {
    if (block_) FreeHeap(&block_);
  }
  // Owned by this object, so block pointers taken from the image hold only while it is in scope.
  u8* Data() const { return static_cast<u8*>(block_); }
  u32 Size() const { return size_; }

 private:
  void* block_ = nullptr;
  u32 size_;
};

// Copies by memcpy, so `at` may be any byte offset. All four bytes must already exist in `b`, as
// nothing is resized.
void Put32(ByteVec& b, u32 at, u32 v) { std::memcpy(b.data() + at, &v, 4); }

using EventScript = GameHeapTest;

TEST_F(EventScript, AWellFormedScriptGivesItsBlocks) {
  const auto chunks = evdfix::Chunks(TwoEvents());
  ScriptImage img(evdfix::Join(chunks));
  EactScriptBlocks b;
  ASSERT_EQ(EactCheckScript(img.Data(), img.Size(), &b), nullptr);
  EXPECT_EQ(b.evac, img.Data() + evdfix::DataOffset(chunks, 1));
  EXPECT_EQ(b.ecmd, img.Data() + evdfix::DataOffset(chunks, 2));
  EXPECT_EQ(b.enam, img.Data() + evdfix::DataOffset(chunks, 3));
  EXPECT_EQ(b.captions, 1u);
  // The single-block lookups walk the image on their own and must land on the same addresses as
  // the checked walk.
  EXPECT_EQ(EactGetEventActionBlock(img.Data(), img.Size()), b.evac);
  EXPECT_EQ(EactGetCommandModuleBlock(img.Data(), img.Size()), b.ecmd);
  EXPECT_EQ(EactGetAddObjectBlock(img.Data(), img.Size()), b.enam);

  // Starts at -1 so that the count can only come from the call.
  s32 n = -1;
  EactEventData** events = MakeEventActionTable(&n, b.evac);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(events[0]->id, 5u);
  EXPECT_EQ(events[1]->id, 9u);
  u32 m = 0;
  EactCommandTable* modules = MakeCommandModuleTable(b.ecmd, &m);
  ASSERT_EQ(m, 2u);
  // Modules keep their file order, not the order in which events use them: {fade} is first, {fade,
  // fade} second.
  EXPECT_EQ(modules[0].count, 1u);
  EXPECT_EQ(modules[1].count, 2u);
  EXPECT_EQ(modules[1].records[1].id, 0x05020002u);
  // FreeHeap takes the address of a void pointer, so each typed table pointer goes through `p`.
  void* p = events;
  FreeHeap(&p);
  p = modules;
  FreeHeap(&p);
}

// The walk stops at EOFC. A script without an event table is still accepted, and its block is
// simply null.
TEST_F(EventScript, BlocksAfterTheEndChunkAreNotFound) {
  std::vector<evdfix::Chunk> chunks = {evdfix::MakeChunk("EVDT", {}), evdfix::MakeChunk("EOFC", {}),
                                       evdfix::MakeChunk("EVAC", evdfix::EventTable({{.id = 1}}))};
  ScriptImage img(evdfix::Join(chunks));
  EactScriptBlocks b;
  EXPECT_EQ(EactCheckScript(img.Data(), img.Size(), &b), nullptr);
  EXPECT_EQ(b.evac, nullptr);
  EXPECT_EQ(EactGetEventActionBlock(img.Data(), img.Size()), nullptr);
  // A null block gives a null table and also writes the count, turning -1 into 0.
  s32 n = -1;
  EXPECT_EQ(MakeEventActionTable(&n, nullptr), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(MakeCommandModuleTable(nullptr), nullptr);
}

TEST_F(EventScript, OnlyTheFirstOfEachTableCountsAndUnknownChunksAreSkipped) {
  auto chunks = evdfix::Chunks(TwoEvents());
  chunks.insert(chunks.begin() + 1, evdfix::MakeChunk("XTRA", ByteVec(8, 0xEE), 16));
  // Inserted before the last chunk, so the second table lies ahead of EOFC and the walk does reach
  // it. Event 77 must lose to the table found first.
  chunks.insert(chunks.end() - 1, evdfix::MakeChunk("EVAC", evdfix::EventTable({{.id = 77}})));
  ScriptImage img(evdfix::Join(chunks));
  EactScriptBlocks b;
  ASSERT_EQ(EactCheckScript(img.Data(), img.Size(), &b), nullptr);
  s32 n = 0;
  EactEventData** events = MakeEventActionTable(&n, b.evac);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(events[0]->id, 5u);
  void* p = events;
  FreeHeap(&p);
}

// Each malformed script is refused whole, and nothing outside the image is read.
TEST_F(EventScript, MalformedScriptsAreRefused) {
  // Each edit spoils one thing in the chunk list before it is joined. A chunk's `size` is kept
  // apart from its `data`, so an edit can make the two disagree, or must shrink both to give a
  // consistent but short chunk.
  struct Case {
    const char* name;
    std::function<void(std::vector<evdfix::Chunk>&)> edit;
  };
  // Offsets count from the start of the chunk's data, after its header.
  auto data32 = [](evdfix::Chunk& c, u32 at, u32 v) { Put32(c.data, at, v); };
  // The huge values aim at 32-bit wraparound. An event count of 0x40000001 times four-byte offsets
  // wraps to 4, which would look small enough to fit, and 0xFFFFFFF0 added to any start of 16 or
  // more wraps to a low address.
  const Case cases[] = {
      {"first chunk not EVDT", [](auto& c) { c[0].tag = "EVDX"; }},
      {"first chunk missing", [](auto& c) { c.erase(c.begin()); }},
      {"header size 0", [](auto& c) { c[1].headsize = 0; }},
      {"header size 8", [](auto& c) { c[2].headsize = 8; }},
      {"header size not a word", [](auto& c) { c[1].headsize = 13; }},
      {"chunk past the end", [](auto& c) { c[1].size = 0xFFFFFFF0u; }},
      {"end chunk one byte short", [](auto&) {}},
      {"no EOFC", [](auto& c) { c.pop_back(); }},
      {"event count past its chunk", [&](auto& c) { data32(c[1], 4, 13); }},
      {"event count huge", [&](auto& c) { data32(c[1], 4, 0x40000001u); }},
      {"event record past its chunk", [&](auto& c) { data32(c[1], 12, static_cast<u32>(c[1].data.size()) - 16); }},
      {"event record not on a word", [&](auto& c) { data32(c[1], 8, 18); }},
      {"event table too short", [](auto& c) { c[1].data.resize(6), c[1].size = 6; }},
      {"module count past its chunk", [&](auto& c) { data32(c[2], 4, 40); }},
      {"command records past their chunk", [&](auto& c) { data32(c[2], 12, 4); }},
      {"command count huge", [&](auto& c) { data32(c[2], 20, 0x10000000u); }},
      {"command offset past its chunk", [&](auto& c) { data32(c[2], 8, 0xFFFFFFF8u); }},
      {"name count past its chunk", [&](auto& c) { data32(c[3], 0, 40); }},
      {"name entry past its chunk", [&](auto& c) { data32(c[3], 4, 12); }},
      {"arrangement name unterminated", [](auto& c) { std::memset(c[3].data.data() + 8, 'a', 64); }},
      {"package name unterminated", [](auto& c) { std::memset(c[3].data.data() + 8 + 64, 'b', 64); }},
      {"caption count past its chunk", [&](auto& c) { data32(c[4], 4, 2); }},
      {"caption offset past its chunk", [&](auto& c) { data32(c[4], 8, 16); }},
      {"caption offset not on a word", [&](auto& c) { data32(c[4], 8, 2); }},
      {"caption block too short", [](auto& c) { c[4].data.resize(8), c[4].size = 8; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Built afresh for each case, so edits do not pile up.
    auto chunks = evdfix::Chunks(TwoEvents());
    k.edit(chunks);
    ByteVec bytes = evdfix::Join(chunks);
    // An end chunk cut short: the last header lies one byte past the image.
    if (std::string(k.name) == "end chunk one byte short") bytes.pop_back();
    ScriptImage img(bytes);
    EactScriptBlocks b;
    // Set to a non-null value first, so the null below proves that a refusal clears the result.
    // The caption cases spoil a chunk that follows a sound event table, and even then no block may
    // be handed back.
    b.evac = img.Data();
    EXPECT_NE(EactCheckScript(img.Data(), img.Size(), &b), nullptr);
    EXPECT_EQ(b.evac, nullptr);
    EXPECT_EQ(b.captions, 0u);
  }
}

TEST_F(EventScript, AnEmptyOrMissingImageIsRefused) {
  EactScriptBlocks b;
  EXPECT_NE(EactCheckScript(nullptr, 0, &b), nullptr);
  // Eight zero bytes carry no EVDT tag to start a script.
  ScriptImage img(ByteVec(8, 0));
  EXPECT_NE(EactCheckScript(img.Data(), img.Size(), &b), nullptr);
}

// The letter is not always the first one of the word: language 2 gives "_FRA" but 'L'. Numbers
// past 5, here 6 and 255, fall back to English for both.
TEST_F(EventScript, LanguageWordsAndLetters) {
  struct Case {
    u8 language;
    u32 word;
    char letter;
  };
  const Case cases[] = {{0, 0x5F4A504E, 'J'}, {1, 0x5F454E47, 'E'}, {2, 0x5F465241, 'L'}, {3, 0x5F495441, 'I'},
                        {4, 0x5F474552, 'G'}, {5, 0x5F535041, 'S'}, {6, 0x5F454E47, 'E'}, {255, 0x5F454E47, 'E'}};
  for (const Case& k : cases) {
    // The cast makes a failure print the language as a number, since a u8 would print as a
    // character.
    EXPECT_EQ(EactLanguageWord(k.language), k.word) << int(k.language);
    EXPECT_EQ(EactLanguageLetter(k.language), k.letter) << int(k.language);
  }
  // The words read reversed in the file: "_JPN" is stored 4E 50 4A 5F.
  const u8 stored[4] = {0x4E, 0x50, 0x4A, 0x5F};
  u32 w;
  // Loads the bytes in the machine's own little-endian order, so the last stored byte, 5F, becomes
  // the top byte of 0x5F4A504E.
  std::memcpy(&w, stored, 4);
  EXPECT_EQ(w, EactLanguageWord(0));
}

}  // namespace
