// Chunk containers, the plug-in registry and POF0 relocation, over fixtures built in EE memory.
#include <gtest/gtest.h>

#include <cstring>

#include "kaldo/kd_chunk.h"
#include "support/formats/chunk_builder.h"

namespace {

using fixture::ByteVec;
using fixture::EeImage;

ByteVec Leaf(const char (&tag)[5], u32 marker) {
  fixture::ChunkWriter w(tag);
  w.U32(marker);
  w.Zeros(44);  // 64-byte chunks
  return w.Finish();
}

// N = 2: list 0 holds three chunks with the middle one absent, list 1 one chunk.
fixture::KdcaBuilder TwoLists() {
  fixture::KdcaBuilder b;
  b.AddList({Leaf("AAAA", 1), {}, Leaf("BBBB", 2)});
  b.AddList({Leaf("CCCC", 3)});
  return b;
}

KdChunk* Ca(const EeImage& img) { return img.As<KdChunk>(); }

TEST(KdKDCA, ResolvesListsAndAbsentEntriesInPlace) {
  fixture::KdcaBuilder b = TwoLists();
  EeImage img(b.Build());
  KdChunk* ca = Ca(img);
  const ByteVec loaded = img.Bytes();
  // The stored table: 0x40, 0, 0x80 and 0xC0.
  EXPECT_EQ(img.Word(b.TableEntryOffset(0, 0)), 0x40u);
  EXPECT_EQ(img.Word(b.TableEntryOffset(0, 1)), 0u);
  EXPECT_EQ(img.Word(b.TableEntryOffset(0, 2)), 0x80u);
  EXPECT_EQ(img.Word(b.TableEntryOffset(1, 0)), 0xC0u);

  EXPECT_EQ(KdKDCA_GetCnk(ca, 0, 0), nullptr) << "an unresolved container holds offsets, not pointers";
  ASSERT_EQ(KdKDCA_Initialize(ca, nullptr), 1);
  EXPECT_TRUE(ca->systemflag & KD_CHUNK_SYSFLAG_RESOLVED);
  EXPECT_EQ(KdKDCA_GetNumList(ca), 2u);
  EXPECT_EQ(KdKDCA_GetNumCnkUnderList(ca, 0), 3u);
  EXPECT_EQ(KdKDCA_GetNumCnkUnderList(ca, 1), 1u);
  EXPECT_EQ(KdKDCA_GetCnk(ca, 0, 0), img.As<KdChunk>(b.ChunkOffset(0, 0)));
  EXPECT_EQ(KdKDCA_GetCnk(ca, 0, 1), nullptr);
  EXPECT_EQ(KdKDCA_GetCnk(ca, 0, 2), img.As<KdChunk>(b.ChunkOffset(0, 2)));
  EXPECT_EQ(KdKDCA_GetCnk(ca, 1, 0), img.As<KdChunk>(b.ChunkOffset(1, 0)));
  EXPECT_EQ(KdKDCA_GetCnk(ca, 1, 0)->tag, KdTag("CCCC"));
  // Stored words became pointers; absent entries stay 0.
  EXPECT_EQ(img.Word(b.ListFieldOffset(1)), img.Addr() + b.TableEntryOffset(1, 0));
  EXPECT_EQ(img.Word(b.TableEntryOffset(0, 1)), 0u);
  // Out-of-range list and index answer nothing.
  EXPECT_EQ(KdKDCA_GetNumCnkUnderList(ca, 2), 0u);
  EXPECT_EQ(KdKDCA_GetCnk(ca, 1, 1), nullptr);
  EXPECT_EQ(KdKDCA_GetCnk(ca, 2, 0), nullptr);

  const ByteVec resolved = img.Bytes();
  EXPECT_EQ(KdKDCA_Initialize(ca, nullptr), 1);
  EXPECT_EQ(img.Bytes(), resolved) << "resolving twice changes nothing";

  ASSERT_EQ(KdKDCA_ClrAdrInfo(ca, nullptr), 1);
  EXPECT_EQ(img.Bytes(), loaded) << "un-resolving restores the exact bytes";
  EXPECT_EQ(KdKDCA_ClrAdrInfo(ca, nullptr), 1);
  EXPECT_EQ(img.Bytes(), loaded);
}

TEST(KdKDCA, RefusesNullAndForeignChunks) {
  EXPECT_EQ(KdKDCA_Initialize(nullptr, nullptr), 0);
  EXPECT_EQ(KdKDCA_ClrAdrInfo(nullptr, nullptr), 0);
  EXPECT_EQ(KdKDCA_Release(nullptr, nullptr), 1);
  EXPECT_EQ(KdKDCA_GetNumList(nullptr), 0u);
  ByteVec bytes = TwoLists().Build();
  std::memcpy(bytes.data(), "KSHD", 4);
  EeImage img(bytes);
  EXPECT_EQ(KdKDCA_Initialize(Ca(img), nullptr), 0);
  EXPECT_EQ(KdKDCA_ClrAdrInfo(Ca(img), nullptr), 0);
  EXPECT_EQ(img.Bytes(), bytes);
}

// Each corruption must be refused with 0 and leave every byte as loaded.
TEST(KdKDCA, RefusesCorruptOffsets) {
  fixture::KdcaBuilder b = TwoLists();
  const ByteVec good = b.Build();
  const u32 extent = static_cast<u32>(good.size());
  struct Case {
    const char* what;
    u32 pos;
    u32 value;
  } cases[] = {
      {"chunk entry past the end", b.TableEntryOffset(0, 2), extent},
      {"chunk entry whose chunk overruns the container", b.TableEntryOffset(1, 0), extent - 16},
      {"chunk entry inside the header", b.TableEntryOffset(0, 0), 8},
      {"misaligned chunk entry", b.TableEntryOffset(0, 0), b.ChunkOffset(0, 0) + 2},
      {"list start outside the chunk table", b.ListFieldOffset(1), extent - 4},
      {"list running past the chunk table", b.ListFieldOffset(0), b.TableEntryOffset(0, 2)},
      {"list count past the payload", b.ListFieldOffset(1) + 4, 0x40000000},
      {"list number past the payload", 16, 0x20000000},
      {"payload size below the directory", 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteVec bytes = good;
    std::memcpy(bytes.data() + c.pos, &c.value, 4);
    EeImage img(bytes);
    EXPECT_EQ(KdKDCA_Initialize(Ca(img), nullptr), 0);
    EXPECT_EQ(img.Bytes(), bytes);
    EXPECT_EQ(KdKDCA_GetCnk(Ca(img), 0, 0), nullptr);
  }
}

// The smallest container whose one entry names a "chunk" starting on its own list's start word:
// resolving would rewrite that chunk's header, so the container could not be un-resolved.
TEST(KdKDCA, RefusesAnEntryOverlappingTheDirectoryOrTheTable) {
  const u32 payload[] = {
      1, 0,       // one list, reserved
      0x20, 1,    // list 0 starts at the chunk table (offset 0x20) and counts one entry
      0x18,       // the entry: offset 0x18, the list's start word
      0, 0, 0, 0, 0,
  };
  ByteVec bytes = fixture::Chunk("KDCA", {reinterpret_cast<const u8*>(payload), sizeof(payload)});
  EeImage img(bytes);
  EXPECT_EQ(KdKDCA_Initialize(Ca(img), nullptr), 0);
  EXPECT_EQ(img.Bytes(), bytes);
  // An entry on the chunk table itself is refused the same way.
  ByteVec onTable = bytes;
  const u32 table = 0x20;
  const u32 tableHeadsize = 16;
  std::memcpy(onTable.data() + 0x20, &table, 4);
  std::memcpy(onTable.data() + 0x28, &tableHeadsize, 4);
  EeImage img2(onTable);
  EXPECT_EQ(KdKDCA_Initialize(Ca(img2), nullptr), 0);
  EXPECT_EQ(img2.Bytes(), onTable);
  // Moved just past the table, the entry resolves and un-resolves to the loaded bytes.
  ByteVec after = bytes;
  const u32 past = 0x24;
  std::memcpy(after.data() + 0x20, &past, 4);
  const u32 headsize = 16;
  std::memcpy(after.data() + 0x24 + 8, &headsize, 4);
  EeImage img3(after);
  ASSERT_EQ(KdKDCA_Initialize(Ca(img3), nullptr), 1);
  EXPECT_EQ(KdKDCA_GetCnk(Ca(img3), 0, 0), img3.As<KdChunk>(0x24));
  ASSERT_EQ(KdKDCA_ClrAdrInfo(Ca(img3), nullptr), 1);
  EXPECT_EQ(img3.Bytes(), after);
}

// A container at an odd offset of a stream is refused before any of its words is read (under
// UBSan a read there would stop the test).
TEST(KdKDCA, RefusesAMisalignedContainerBeforeReadingIt) {
  ByteVec bytes(2, 0);
  const ByteVec good = TwoLists().Build();
  bytes.insert(bytes.end(), good.begin(), good.end());
  EeImage img(bytes);
  KdChunk* ca = img.As<KdChunk>(2);
  EXPECT_EQ(KdKDCA_Initialize(ca, nullptr), 0);
  EXPECT_EQ(KdKDCA_ClrAdrInfo(ca, nullptr), 0);
  EXPECT_EQ(KdKDCA_GetNumList(ca), 0u);
  EXPECT_EQ(KdKDCA_GetNumCnkUnderList(ca, 0), 0u);
  EXPECT_EQ(KdKDCA_GetCnk(ca, 0, 0), nullptr);
  KdChunkUtility reg;
  EXPECT_EQ(KdKDCA_Release(ca, &reg), 1);
  EXPECT_EQ(img.Bytes(), bytes);
}

TEST(KdKDCA, ResolvedFlagOnUnresolvedDataYieldsNoWildPointers) {
  // A file that claims to be resolved still holds offsets: they are never handed out.
  ByteVec bytes = TwoLists().Build();
  bytes[13] |= 0x01;  // systemflag bit 0x100
  EeImage img(bytes);
  EXPECT_EQ(KdKDCA_Initialize(Ca(img), nullptr), 1);
  EXPECT_EQ(KdKDCA_GetCnk(Ca(img), 0, 0), nullptr);
  EXPECT_EQ(KdKDCA_ClrAdrInfo(Ca(img), nullptr), 0);
  EXPECT_EQ(img.Bytes(), bytes);
}

// Plug-in functions that record which chunks they saw.
struct Seen {
  std::vector<u32> init, release, clr;
};
Seen* gSeen = nullptr;
int RecInit(KdChunk* c, KdChunkUtility*, void*, u32) { gSeen->init.push_back(c->tag); return 1; }
int RecRelease(KdChunk* c, KdChunkUtility*, void*, u32) { gSeen->release.push_back(c->tag); return 1; }
int RecClr(KdChunk* c, KdChunkUtility*, void* ptr, u32) {
  gSeen->clr.push_back(c->tag);
  EXPECT_EQ(ptr, nullptr);
  return 1;
}
int OtherInit(KdChunk*, KdChunkUtility*, void*, u32) { gSeen->init.push_back(0); return 1; }

TEST(KdChunkUtility, HandsEveryPresentChunkToItsPlugin) {
  Seen seen;
  gSeen = &seen;
  KdChunkUtility reg;
  const _t_KdChunkPlugin rec = {KdTag("AAAA"), RecInit, RecRelease, RecClr};
  const _t_KdChunkPlugin recC = {KdTag("CCCC"), RecInit, RecRelease, RecClr};
  ASSERT_EQ(reg.AddPlugin(0, &rec), 1);
  ASSERT_EQ(reg.AddPlugin(4, &recC), 1);
  EXPECT_EQ(reg.AddPlugin(5, &rec), 0);

  EeImage img(TwoLists().Build());
  ASSERT_EQ(KdKDCA_Initialize(Ca(img), &reg), 1);
  EXPECT_EQ(seen.init, (std::vector<u32>{KdTag("AAAA"), KdTag("CCCC")}));  // "BBBB" has no plug-in
  EXPECT_EQ(KdKDCA_Release(Ca(img), &reg), 1);
  EXPECT_EQ(seen.release, seen.init);
  EXPECT_EQ(KdKDCA_ClrAdrInfo(Ca(img), &reg), 1);
  EXPECT_EQ(seen.clr, seen.init);
  EXPECT_EQ(reg.CnkInitialize(nullptr, nullptr, 0), 0);
  gSeen = nullptr;
}

TEST(KdChunkUtility, LowerListOverridesAndRemovalUncovers) {
  Seen seen;
  gSeen = &seen;
  KdChunkUtility reg;
  const _t_KdChunkPlugin inList1 = {KdTag("AAAA"), OtherInit, nullptr, nullptr};
  const _t_KdChunkPlugin inList3 = {KdTag("AAAA"), RecInit, nullptr, nullptr};
  reg.AddPlugin(3, &inList3);
  reg.AddPlugin(1, &inList1);
  u32 list = 99;
  ASSERT_NE(reg._pluginSearchList(KdTag("AAAA"), &list), nullptr);
  EXPECT_EQ(list, 1u);
  EXPECT_EQ(reg._pluginSearchList(KdTag("ZZZZ"), &list), nullptr);

  EeImage img(Leaf("AAAA", 0));
  EXPECT_EQ(reg.CnkInitialize(Ca(img), nullptr, 0), 1);
  EXPECT_EQ(reg.RemovePlugin(1, KdTag("AAAA")), 1);
  EXPECT_EQ(reg.RemovePlugin(1, KdTag("AAAA")), 0);
  EXPECT_EQ(reg.CnkInitialize(Ca(img), nullptr, 0), 1);
  EXPECT_EQ(seen.init, (std::vector<u32>{0, KdTag("AAAA")}));
  // A record without functions (end of file) and an unknown tag are both accepted.
  reg.AddPlugin(0, &gKdCP_EOFC);
  EeImage eofc(fixture::EofcChunk());
  EXPECT_EQ(reg.CnkInitialize(Ca(eofc), nullptr, 0), 1);
  EXPECT_EQ(reg.CnkRelease(Ca(img), nullptr, 0), 1);
  gSeen = nullptr;
}

TEST(KdChunkUtility, NestedContainersResolveThroughTheContainerRecord) {
  fixture::KdcaBuilder inner;
  inner.AddList({Leaf("DDDD", 4)});
  fixture::KdcaBuilder outer;
  outer.AddList({inner.Build(), fixture::EofcChunk()});
  EeImage img(outer.Build());
  KdChunkUtility reg;
  reg.AddPlugin(0, KdKDCA_GetPluginInfo());
  reg.AddPlugin(0, &gKdCP_EOFC);
  const ByteVec loaded = img.Bytes();
  ASSERT_EQ(KdKDCA_Initialize(Ca(img), &reg), 1);
  KdChunk* in = KdKDCA_GetCnk(Ca(img), 0, 0);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(KdKDCA_GetCnk(in, 0, 0), nullptr);
  EXPECT_EQ(KdKDCA_GetCnk(in, 0, 0)->tag, KdTag("DDDD"));
  ASSERT_EQ(KdKDCA_ClrAdrInfo(Ca(img), &reg), 1);
  EXPECT_EQ(img.Bytes(), loaded);
}

// A chunk with a stored offset at 1092 and a null pointer at 68; the entries below also name
// the header's size word at 4.
ByteVec DataChunk() {
  fixture::ChunkWriter w("DATA");
  w.Zeros(1200 - 16);
  w.PatchOffset(1092, 0x20);
  w.PatchOffset(68, 0);
  return w.Finish();
}

// Found by fuzzing: the outer container's second entry names a "chunk" on the nested container's
// own directory. Resolving the nested container rewrites that header; the outer one must still
// un-resolve, back to the loaded bytes.
TEST(KdChunkUtility, EntryOverlappingANestedContainerStillUnresolves) {
  fixture::KdcaBuilder inner;
  inner.AddList({Leaf("DDDD", 4)});
  fixture::KdcaBuilder outer;
  outer.AddList({inner.Build(), Leaf("EEEE", 5)});
  ByteVec bytes = outer.Build();
  const u32 onDirectory = outer.ChunkOffset(0, 0) + 16;  // headsize read from the list's start word
  std::memcpy(bytes.data() + outer.TableEntryOffset(0, 1), &onDirectory, 4);
  EeImage img(bytes);
  KdChunkUtility reg;
  reg.AddPlugin(0, KdKDCA_GetPluginInfo());
  ASSERT_EQ(KdKDCA_Initialize(Ca(img), &reg), 1);
  ASSERT_EQ(KdKDCA_ClrAdrInfo(Ca(img), &reg), 1);
  EXPECT_EQ(img.Bytes(), bytes);
}

TEST(KdPOF0, RelocatesAllThreeEntryWidths) {
  ByteVec chunk = DataChunk();
  const ByteVec entries = {0x41, 0x80, 0x10, 0xC0, 0x00, 0x01, 0x00};
  const ByteVec pof0 = fixture::Pof0PayloadRaw(entries);
  EeImage img(chunk);
  EeImage list(pof0);
  KdChunk* c = img.As<KdChunk>();
  const u32 size4 = img.Word(4);
  ASSERT_EQ(KdPOF0_ManualInitialize(c, list.As<u32>()), 1);
  EXPECT_EQ(img.Word(4), size4 + img.Addr());
  EXPECT_EQ(img.Word(68), 0u) << "a null pointer stays null";
  EXPECT_EQ(img.Word(1092), img.Addr() + 0x20);
  ASSERT_EQ(KdPOF0_ManualControl(c, list.As<u32>(), 0), 1);
  EXPECT_EQ(img.Bytes(), chunk);
}

TEST(KdPOF0, BuilderListsMatchRecordedPointerFields) {
  fixture::ChunkWriter w("DATA");
  w.U32(7);
  w.Offset(0x40);
  w.Zeros(0x200);
  const u32 far = w.Offset(0x10);
  w.Zeros(0x10000);
  const u32 farther = w.Offset(0x18);
  const ByteVec chunk = w.Finish();
  const ByteVec stream = fixture::Stream({chunk, fixture::Pof0ChunkFor(w), fixture::EofcChunk()});
  EeImage img(stream);
  KdChunk* c = img.As<KdChunk>();
  auto* pof = img.As<KdChunk>(static_cast<u32>(c->Extent()));
  ASSERT_EQ(pof->tag, KdTag("POF0"));
  ASSERT_EQ(KdPOF0_ManualInitialize(c, reinterpret_cast<u32*>(pof->Payload())), 1);
  EXPECT_EQ(img.Word(20), img.Addr() + 0x40);
  EXPECT_EQ(img.Word(far), img.Addr() + 0x10);
  EXPECT_EQ(img.Word(farther), img.Addr() + 0x18);
}

TEST(KdPOF0, EmptyTerminatedAndInvalidLists) {
  const ByteVec chunk = DataChunk();
  struct Case {
    const char* what;
    ByteVec pof0;
    int result;
    bool changed;
  } cases[] = {
      {"length 4 relocates nothing", fixture::Pof0PayloadRaw({}, false), 1, false},
      {"0x00 ends the list", fixture::Pof0PayloadRaw(ByteVec{0x00, 0x41}, false), 1, false},
      {"0x01-0x3F ends the walk", fixture::Pof0PayloadRaw(ByteVec{0x05, 0x41}, false), 1, false},
      {"target past the chunk", fixture::Pof0PayloadRaw(fixture::Pof0Entry(300, 2)), 0, false},
      {"truncated entry", fixture::Pof0PayloadRaw(ByteVec{0xC0, 0x00}, false), 0, false},
      {"length below 4", ByteVec{2, 0, 0, 0}, 0, false},
      {"valid then out of range", fixture::Pof0PayloadRaw(ByteVec{0x80, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}), 0, false},
      {"the same word named twice", fixture::Pof0PayloadRaw(ByteVec{0x41, 0x40}), 0, false},
      {"a 2-byte entry of distance 0 repeats too", fixture::Pof0PayloadRaw(ByteVec{0x41, 0x80, 0x00}), 0, false},
  };
  // The truncated case must end before its fourth byte: shorten its length word to 6.
  cases[4].pof0[0] = 6;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(chunk);
    EeImage list(k.pof0);
    EXPECT_EQ(KdPOF0_ManualInitialize(img.As<KdChunk>(), list.As<u32>()), k.result);
    EXPECT_EQ(img.Bytes() != chunk, k.changed);
  }
}

TEST(KdPOF0, RefusesStoredOffsetsOutsideTheChunk) {
  fixture::ChunkWriter w("DATA");
  w.Offset(0x1000);  // the chunk is far smaller
  const ByteVec chunk = w.Finish();
  EeImage img(chunk);
  EeImage list(fixture::Pof0ChunkFor(w));
  u32* payload = reinterpret_cast<u32*>(list.As<KdChunk>()->Payload());
  EXPECT_EQ(KdPOF0_ManualInitialize(img.As<KdChunk>(), payload), 0);
  EXPECT_EQ(img.Bytes(), chunk);
  EXPECT_EQ(KdPOF0_ManualInitialize(nullptr, payload), 0);
  EXPECT_EQ(KdPOF0_ManualInitialize(img.As<KdChunk>(), nullptr), 0);
}

TEST(KdPOF0, RelocateTakesTheZeroRuleBaseAndListLength) {
  // Words at 4 and 12 of a 32-byte block hold offsets 8 and 16; 0x00 between the two entries.
  ByteVec block(32, 0);
  block[4] = 8;
  block[12] = 16;
  const ByteVec entries = {0x41, 0x00, 0x42};
  struct Case {
    const char* what;
    KdPof0Zero zero;
    u32 length;
    bool second;
  } cases[] = {
      {"0x00 ends the list", KD_POF0_ZERO_ENDS, 3, false},
      {"0x00 is filler", KD_POF0_ZERO_FILLER, 3, true},
      {"the given length stops before the second entry", KD_POF0_ZERO_FILLER, 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(block);
    EeImage list(entries);
    ASSERT_EQ(KdPOF0_Relocate(img.Data(), 32, list.Data(), k.length, k.zero, 1), 1);
    EXPECT_EQ(img.Word(4), img.Addr() + 8);
    EXPECT_EQ(img.Word(12), k.second ? img.Addr() + 16 : 16u);
  }
  // The same checks as the chunk walk: a target past the extent changes nothing.
  EeImage img(block);
  EeImage list(entries);
  EXPECT_EQ(KdPOF0_Relocate(img.Data(), 12, list.Data(), 3, KD_POF0_ZERO_FILLER, 1), 0);
  EXPECT_EQ(img.Bytes(), block);
}

}  // namespace
