// The stationed archive "system.bda": its request as a kept file, its SE map installed from
// "semap.bin", and the HP-info copy of "cell0.cnk"; on a booted game with the archive on the
// volume, and over archive images with missing or damaged entries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sound_cont.h"
#include "game/zdfs_service.h"
#include "game_fixture.h"
#include "support/formats/archive_builder.h"
#include "support/formats/sound_builder.h"
#include "support/game/boot_run.h"

namespace {

using fixture::ByteVec;

// Two request ranges; SE 105 sounds as 201 (status bit 30), which the second range gives bank 6,
// program 4 and note 13. The built-in tables answer bank 0, program 0 for it.
fixture::SeMap OneRangeSpec() {
  fixture::SeMap m;
  m.files = {{"common_se.tlt", 0, {11}}};
  m.requests = {{"bank_a.tlt", 3, 100, 110, 5}, {"bank_b.tlt", 4, 200, 210, 6}};
  m.status = {{105, 201, 0x40000000u}, {201, -1, 0x80000000u}};
  return m;
}

ByteVec HpChunk() {
  ByteVec v(100);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<u8>(i * 7 + 3);
  return v;
}

// The archive as the game ships it: the map packed (found as "semap.bin"), the HP chunk stored.
ByteVec SystemArchive() {
  bdafix::Archive a;
  a.Packed("semap.cmp", fixture::BuildSeMap(OneRangeSpec()), ".bin");
  a.Stored("cell0.cnk", HpChunk());
  return a.Build();
}

// What the SE controller answers for SE 105: the mapped bank, or the built-in one (bank 0).
struct Se105 {
  s16 bank, program;
  u16 note;
  bool installed;
};
Se105 Read105(const SoundCont& sc) {
  return {sc.SEGetMltID(105), sc.SEGetProgramNo(105), sc.SEGetNoteNo(105), sc.IsInstalledSEMapData() != 0};
}
void ExpectMapped(const Se105& s) {
  EXPECT_TRUE(s.installed);
  EXPECT_EQ(s.bank, 6);
  EXPECT_EQ(s.program, 4);
  EXPECT_EQ(s.note, 13);
}
void ExpectBuiltIn(const Se105& s) {
  EXPECT_FALSE(s.installed);
  EXPECT_EQ(s.bank, 0);
  EXPECT_EQ(s.program, 0);
}

bool SameBytes(const void* p, const ByteVec& want) {
  return p && std::memcmp(p, want.data(), want.size()) == 0;
}

// --- on the booted game ---

TEST(StationedDataBoot, TheArchiveOnTheVolumeIsLoadedKeptAndInstallsItsSeMap) {
  bootfix::BootDisc disc;
  disc.volume_files = {{"system.bda", SystemArchive()}};
  gametest::BootRun run(disc);
  run.frame_limit = 12;
  static u32 id, again_id;
  static int first, again;
  static void* image;
  static void* again_image;
  static void* hp;
  static void* hp_again;
  static bool loaded, hp_bytes, hp_outside_image, kept;
  static int set;
  static Se105 before, after;
  image = again_image = hp = hp_again = nullptr;
  loaded = hp_bytes = hp_outside_image = kept = false;
  set = -1;
  before = after = {};
  run.after_frame = [](u32 n) {
    SoundCont* sc = gameSystem->GetSoundCont();
    if (!sc) return;
    if (n == 1) {
      before = Read105(*sc);
      first = LoadStationedData(&id, &image);
      return;
    }
    if (loaded || !CheckFileLoadEnd(id)) return;
    loaded = image != nullptr;
    set = SetStationedData(image);
    after = Read105(*sc);
    again = LoadStationedData(&again_id, &again_image);
    hp = GetStationedData_HPInfo();
    hp_again = GetStationedData_HPInfo();
    hp_bytes = SameBytes(hp, HpChunk());
    const u8* base = static_cast<const u8*>(image);
    hp_outside_image = hp && (static_cast<u8*>(hp) < base || static_cast<u8*>(hp) >= base + SystemArchive().size());
    kept = gameSystem->GetFileService()->SearchKeepFile("\\", "system.bda") != nullptr;
  };
  const gametest::BootResult r = run.Run();
  EXPECT_EQ(r.exit_status, 0);
  ExpectBuiltIn(before);
  EXPECT_EQ(first, 1);
  EXPECT_NE(id, 0xFFFFFFFFu);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(kept);
  EXPECT_EQ(set, 1);
  ExpectMapped(after);
  // Held now: answered at once with the same image.
  EXPECT_EQ(again, 0);
  EXPECT_EQ(again_id, 0xFFFFFFFFu);
  EXPECT_EQ(again_image, image);
  // The HP chunk is a copy out of the archive, taken once.
  EXPECT_TRUE(hp_bytes);
  EXPECT_TRUE(hp_outside_image);
  EXPECT_EQ(hp_again, hp);
}

TEST(StationedDataBoot, AMissingArchiveEndsItsRequestWithNothingHeld) {
  gametest::BootRun run;
  // A file that cannot be opened ends its request after 30 frames of failed opens.
  run.frame_limit = ZDFS_OPEN_FAIL_FRAMES + 12;
  static u32 id;
  static void* image;
  static bool ended;
  static int set;
  static void* held;
  static void* hp;
  static Se105 after;
  image = held = hp = reinterpret_cast<void*>(1);
  ended = false;
  set = -1;
  run.after_frame = [](u32 n) {
    SoundCont* sc = gameSystem->GetSoundCont();
    if (!sc) return;
    if (n == 1) {
      LoadStationedData(&id, &image);
      return;
    }
    if (ended || !CheckFileLoadEnd(id)) return;
    ended = true;
    set = SetStationedData(image);
    held = GetStationedData();
    hp = GetStationedData_HPInfo();
    after = Read105(*sc);
  };
  const gametest::BootResult r = run.Run();
  // The run goes on without it but does not pass for a success.
  EXPECT_EQ(r.exit_status, 1);
  ASSERT_TRUE(ended);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(hp, nullptr);
  ExpectBuiltIn(after);
}

// --- over archive images ---

class StationedData : public GameHeapTest {
 protected:
  void SetUp() override {
    GameHeapTest::SetUp();
    sc_ = new SoundCont;
    gameSystem->_SetSoundCont(sc_);
  }
  void TearDown() override {
    gameSystem->_SetSoundCont(nullptr);
    delete sc_;
    GameHeapTest::TearDown();
  }
  // The image in a heap block, as the file service leaves a loaded file.
  void* Load(const ByteVec& bytes) {
    void* block = nullptr;
    EXPECT_EQ(GetHeap(&block, static_cast<u32>(bytes.size()), 0), 1);
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    return block;
  }
  SoundCont* sc_ = nullptr;
};

TEST_F(StationedData, MissingOrDamagedEntriesInstallNothingAndGiveNoHpInfo) {
  const ByteVec map = fixture::BuildSeMap(OneRangeSpec());
  const ByteVec garbage(40, 0xFF);
  struct Case {
    const char* what;
    std::function<void(bdafix::Archive&)> fill;
    bool maps, hp;
  };
  const std::vector<Case> cases = {
      {"both entries stored", [&](bdafix::Archive& a) { a.Stored("semap.bin", map); a.Stored("cell0.cnk", HpChunk()); },
       true, true},
      {"no entries", [](bdafix::Archive& a) { a.Stored("other.bin", ByteVec(16, 1)); }, false, false},
      {"only the HP chunk", [](bdafix::Archive& a) { a.Stored("cell0.cnk", HpChunk()); }, false, true},
      {"truncated map", [&](bdafix::Archive& a) { a.Stored("semap.bin", ByteVec(map.begin(), map.end() - 4)); },
       false, false},
      {"map that is not one", [&](bdafix::Archive& a) { a.Stored("semap.bin", garbage); }, false, false},
      {"packed entries with corrupt streams",
       [&](bdafix::Archive& a) {
         a.PackedStream("semap.cmp", garbage, static_cast<u32>(map.size()), ".bin");
         a.PackedStream("cell0.cmp", garbage, 100, ".cnk");
       },
       false, false},
      {"packed entries that claim more than their stream gives",
       [&](bdafix::Archive& a) {
         a.PackedStream("semap.cmp", bdafix::LzEncode(map), static_cast<u32>(map.size()) + 64, ".bin");
         a.PackedStream("cell0.cmp", bdafix::LzEncode(HpChunk()), 164, ".cnk");
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bdafix::Archive a;
    c.fill(a);
    void* image = Load(a.Build());
    ASSERT_NE(image, nullptr);
    const u32 free_before = Large().GetMaxFreeSize();
    EXPECT_EQ(SetStationedData(image), 1);
    EXPECT_EQ(GetStationedData(), image);
    const Se105 s = Read105(*sc_);
    if (c.maps) {
      ExpectMapped(s);
    } else {
      ExpectBuiltIn(s);
    }
    void* hp = GetStationedData_HPInfo();
    EXPECT_EQ(hp != nullptr, c.hp);
    if (c.hp) {
      EXPECT_TRUE(SameBytes(hp, HpChunk()));
    }
    EXPECT_EQ(DeleteStationedData_HPInfo(), 1);
    EXPECT_EQ(GetStationedData_HPInfo() != nullptr, c.hp);
    EXPECT_EQ(DeleteStationedData_HPInfo(), 1);
    // The extracted copies are all given back; only the installed tables stay.
    sc_->InstallSEMapData(nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Large().GetMaxFreeSize(), free_before);
    gameSystem->SetStationedData(nullptr);
    FreeHeap(&image);
  }
}

TEST_F(StationedData, AnArchiveWithoutAMapLeavesTheInstalledOneInPlace) {
  bdafix::Archive with, without;
  with.Stored("semap.bin", fixture::BuildSeMap(OneRangeSpec()));
  without.Stored("cell0.cnk", HpChunk());
  void* first = Load(with.Build());
  void* second = Load(without.Build());
  ASSERT_EQ(SetStationedData(first), 1);
  ExpectMapped(Read105(*sc_));
  ASSERT_EQ(SetStationedData(second), 1);
  EXPECT_EQ(GetStationedData(), second);
  ExpectMapped(Read105(*sc_));
  EXPECT_EQ(LoadStationedData(nullptr, nullptr), 0);
  FreeHeap(&first);
  FreeHeap(&second);
}

TEST_F(StationedData, TheHpInfoCanBeReplacedAndHeldUntilDeleted) {
  bdafix::Archive a;
  a.Stored("cell0.cnk", HpChunk());
  void* image = Load(a.Build());
  gameSystem->SetStationedData(image);
  void* taken = GetStationedData_HPInfo();
  ASSERT_NE(taken, nullptr);
  // A decoded chunk handed over replaces the copy, which is freed.
  void* handed = nullptr;
  ASSERT_EQ(GetHeap(&handed, 64, 0), 1);
  EXPECT_EQ(SetStationedData_HPInfo(handed), 1);
  EXPECT_EQ(CheckValidHeap(taken), 0);
  EXPECT_EQ(GetStationedData_HPInfo(), handed);
  // Handing over the chunk already held keeps it.
  EXPECT_EQ(SetStationedData_HPInfo(handed), 1);
  EXPECT_EQ(CheckValidHeap(handed), 1);
  EXPECT_EQ(GetStationedData_HPInfo(), handed);
  EXPECT_EQ(DeleteStationedData_HPInfo(), 1);
  EXPECT_EQ(CheckValidHeap(handed), 0);
  // Without an archive there is nothing to take.
  gameSystem->SetStationedData(nullptr);
  EXPECT_EQ(GetStationedData_HPInfo(), nullptr);
  FreeHeap(&image);
}

TEST(StationedDataNeutral, WithoutAGameSystemEachAnswersItsNeutralValue) {
  ASSERT_EQ(gameSystem, nullptr);
  u32 id = 7;
  void* out = nullptr;
  EXPECT_EQ(LoadStationedData(&id, &out), 1);
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_EQ(out, nullptr);
  ByteVec bytes = SystemArchive();
  EXPECT_EQ(SetStationedData(bytes.data()), 0);
  EXPECT_EQ(GetStationedData(), nullptr);
  EXPECT_EQ(GetStationedData_HPInfo(), nullptr);
  EXPECT_EQ(DeleteStationedData_HPInfo(), 0);
  EXPECT_EQ(SetStationedData_HPInfo(bytes.data()), 0);
}

}  // namespace
