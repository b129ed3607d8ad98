// The stage info: clamped numbers, the bank names a stage asks for, bank requests through the file
// service, registration order and failures over the sound-driver stand-in, the preloaded files,
// the cache list and the debug menu driven by a scripted controller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../kaldo/kd_sound_fixture.h"
#include "cri/volume.h"
#include "ee/kernel.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "game/game_pad.h"
#include "game/game_system.h"
#include "game/sound_cont.h"
#include "game/stage/stage_info.h"
#include "game/zd_fs.h"
#include "game/zdfs_service.h"
#include "../game_fixture.h"
#include "iop/input_source.h"
#include "kaldo/kd_refusal.h"
#include "support/disc_fixture.h"
#include "support/error_lines.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/sound_builder.h"
#include "support/game/boot_run.h"
#include "support/hardware.h"
#include "tl/tl_task.h"

namespace {

using fixture::ByteVec;
using kdsound_test::Drv;
using kdsound_test::RunUntilTransferred;

// --- numbers and status ---

TEST(StageInfoNumbers, SettersKeepEachNumberWithinItsRange) {
  struct Case {
    const char* what;
    void (*apply)(StageInfo&);
    s16 stage, area, local;
  };
  const Case cases[] = {
      {"area 40", [](StageInfo& s) { s.SetAreaNo(40); }, 0, 31, 0},
      {"local -2", [](StageInfo& s) { s.SetLocalNo(-2); }, 0, 0, 0},
      {"stage 32", [](StageInfo& s) { s.SetStageNo(32); }, 31, 0, 0},
      {"local 64", [](StageInfo& s) { s.SetLocalNo(64); }, 0, 0, 63},
      {"local 63", [](StageInfo& s) { s.SetLocalNo(63); }, 0, 0, 63},
      {"stage down at 0", [](StageInfo& s) { s.SubStageNo(); }, 0, 0, 0},
      {"area up at 31", [](StageInfo& s) { s.SetAreaNo(31); s.AddAreaNo(); }, 0, 31, 0},
      {"local up at 63", [](StageInfo& s) { s.SetLocalNo(63); s.AddLocalNo(); }, 0, 0, 63},
      {"stage up and down", [](StageInfo& s) { s.AddStageNo(); s.AddStageNo(); s.SubStageNo(); }, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageInfo s;
    c.apply(s);
    EXPECT_EQ(s.GetStageNo(), c.stage);
    EXPECT_EQ(s.GetAreaNo(), c.area);
    EXPECT_EQ(s.GetLocalNo(), c.local);
  }
}

TEST(StageInfoNumbers, ANewInfoRunsWithoutMusicEffectsAndEnemiesAndHasEmptySlots) {
  StageInfo s;
  EXPECT_EQ(s.status, 0xd0000000u);
  EXPECT_NE(s.CheckStatus(STAGE_INFO_NO_ADX), 0u);
  EXPECT_NE(s.CheckStatus(STAGE_INFO_NO_SE), 0u);
  EXPECT_NE(s.CheckStatus(STAGE_INFO_NO_ENEMY), 0u);
  EXPECT_EQ(s.CheckStatus(STAGE_INFO_NO_PLAYER), 0u);
  for (int i = 0; i < STAGE_INFO_BANKS; ++i) {
    EXPECT_EQ(s.bank_name[i][0], '\0');
    EXPECT_EQ(s.bank_state[i], STAGE_BANK_EMPTY);
    EXPECT_EQ(s.bank_image[i], nullptr);
  }
  s.SwitchStatus(0x80000001u);
  EXPECT_EQ(s.status, 0x50000001u);
  s.SetStatus(STAGE_INFO_BACK);
  EXPECT_EQ(s.CheckStatus(STAGE_INFO_BACK), STAGE_INFO_BACK);
  s.ClearStatus();
  EXPECT_EQ(s.status, 0u);
}

// --- bank names and slots (no file service: the requests fail, the slots keep their names) ---

class StageBankNames : public GameHeapTest {};

TEST_F(StageBankNames, VoiceAndCharacterChooseTheBankNames) {
  struct Case {
    u8 voice, pc;
    s16 stage, area, local;
    const char* area_bank;
    const char* chara_bank;
  };
  const Case cases[] = {
      {0, 2, 1, 2, 0, "se01_02_00j.tlt", "se_stat_02_j.tlt"},
      {1, 2, 1, 2, 0, "se01_02_00.tlt", "se_stat_02.tlt"},
      {1, 1, 8, 3, 12, "se08_03_12.tlt", "se_stat_01.tlt"},
      {0, 0, 4, 0, 0, "se04_00_00j.tlt", "se_stat_00_j.tlt"},
      {1, 3, 31, 31, 63, "se31_31_63.tlt", "se_stat_00.tlt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area_bank);
    SetVoice(c.voice);
    SetPlayingPCNo(c.pc);
    StageInfo s;
    s.SetStageNo(c.stage);
    s.SetAreaNo(c.area);
    s.SetLocalNo(c.local);
    std::strcpy(s.bank_name[5], "stale.tlt");
    StageTLTEntryPlus(&s, 0);
    EXPECT_STREQ(s.bank_name[0], c.area_bank);
    EXPECT_EQ(s.bank_kind[0], STAGE_BANK_PACKED);
    EXPECT_EQ(s.bank_state[0], STAGE_BANK_REQUESTED);
    EXPECT_STREQ(s.bank_name[1], c.chara_bank);
    EXPECT_EQ(s.bank_kind[1], STAGE_BANK_SINGLE);
    EXPECT_EQ(s.bank_state[1], STAGE_BANK_REQUESTED);
    EXPECT_STREQ(s.bank_name[5], "");  // the slots were cleared first
  }
}

TEST_F(StageBankNames, RequestsTakeTheFirstFreeSlotAndANinthIsDropped) {
  StageInfo s;
  std::vector<std::string> names;
  for (int i = 0; i < 9; ++i) {
    names.push_back("bank" + std::to_string(i) + ".tlt");
    s.ReqSEBank(names.back().c_str(), static_cast<u8>(i & 1), 0);
  }
  for (int i = 0; i < STAGE_INFO_BANKS; ++i) {
    EXPECT_STREQ(s.bank_name[i], names[i].c_str());
    EXPECT_EQ(s.bank_kind[i], i & 1);
  }
  // A slot emptied in the middle is the next one taken.
  s.bank_name[3][0] = '\0';
  s.ReqSEBank("again.tlt", 0, 0);
  EXPECT_STREQ(s.bank_name[3], "again.tlt");
  // A name the slot cannot hold whole is refused.
  s.InitialSEReqBank();
  s.ReqSEBank("a_name_of_thirty_two_characters_", 0, 0);
  EXPECT_STREQ(s.bank_name[0], "");
  EXPECT_EQ(s.bank_state[0], STAGE_BANK_EMPTY);
}

// --- registration over the sound-driver stand-in ---

constexpr u32 kLargeHeap = 0x100000;

// An effect bank whose program header starts with `seed`, registered under `id`.
ByteVec Bank(u32 id, u8 seed) {
  ByteVec header(64), body(256);
  for (u32 i = 0; i < header.size(); ++i) header[i] = static_cast<u8>(seed + i * 3);
  for (u32 i = 0; i < body.size(); ++i) body[i] = static_cast<u8>(seed + i * 7);
  return fixture::TltFile({header, body, {}}, fixture::TltInfoBytes(TLT_KIND_SE, id), 64);
}
void Put16(ByteVec& b, size_t at, u16 v) { std::memcpy(&b[at], &v, 2); }
void Put32(ByteVec& b, size_t at, u32 v) { std::memcpy(&b[at], &v, 4); }

class StageBanks : public kdsound_test::SoundTest {
 protected:
  void SetUp() override {
    testsupport::ResetHardware();
    kdsound_test::SoundTest::SetUp();
    ScreenRecorder::Install();
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(kLargeHeap, 0x10000);
    sc_ = new SoundCont;
    gameSystem->_SetSoundCont(sc_);
    base_ = Drv().banks.size();
  }
  void TearDown() override {
    info_.ReleaseAllSEBank();
    if (service_) {
      gameSystem->_ExitFileService();
      cri::ResetVolumeLayer();
      cri::SetDiscRoot("");
    }
    gameSystem->_SetSoundCont(nullptr);
    delete sc_;
    gameSystem->_ExitHeap();
    delete gameSystem;
    gameSystem = nullptr;
    ScreenRecorder::Remove();
    kdsound_test::SoundTest::TearDown();
  }
  // A heap copy of the bytes in slot i, loaded as the file service leaves it.
  void Slot(int i, const char* name, u8 kind, const ByteVec& bytes) {
    std::strcpy(info_.bank_name[i], name);
    info_.bank_kind[i] = kind;
    info_.bank_state[i] = STAGE_BANK_REQUESTED;
    ASSERT_EQ(GetHeapLarge(&info_.bank_image[i], static_cast<u32>(bytes.size()), 0), 1);
    std::memcpy(info_.bank_image[i], bytes.data(), bytes.size());
  }
  // The seeds of the banks the driver received since the set-up, in order.
  std::vector<int> DriverSeeds() {
    RunUntilTransferred();
    std::vector<int> v;
    for (size_t i = base_; i < Drv().banks.size(); ++i)
      if (!Drv().banks[i].header.empty()) v.push_back(Drv().banks[i].header[0]);
    return v;
  }
  void MountDisc(const std::vector<isofix::IsoFile>& files) {
    std::string error;
    ASSERT_TRUE(disc_.Make(testsupport::DiscBackend::kFolder, "corvane/rofssmp.cvm", files, &error)) << error;
    cri::SetDiscRoot(disc_.root());
    ASSERT_EQ(InitZdfs(), 0) << cri::LastMountError();
    service_ = new ZdfsFileServiceCntl;
    gameSystem->_SetFileServices(service_, nullptr, nullptr);
  }
  void RunFiles() {
    for (int n = 0; n < 200 && RemainFileLoadCheck(); ++n) {
      gameSystem->FileService();
      ee::WaitVBlank();
    }
  }
  SoundCont* sc_ = nullptr;
  ZdfsFileServiceCntl* service_ = nullptr;
  testsupport::TempDisc disc_;
  StageInfo info_;
  size_t base_ = 0;
};

TEST_F(StageBanks, PackBanksRegisterAroundTheSingleBanksInOrder) {
  Slot(0, "single_a.tlt", STAGE_BANK_SINGLE, Bank(3, 30));
  Slot(2, "pack.tlt", STAGE_BANK_PACKED, fixture::SePack({Bank(7, 70), Bank(8, 80), Bank(9, 90)}));
  Slot(5, "single_b.tlt", STAGE_BANK_SINGLE, Bank(4, 40));
  testing::internal::CaptureStdout();
  info_.FlushSEBankPlus();
  EXPECT_EQ(Occurrences(testing::internal::GetCapturedStdout(), "was refused"), 0);
  EXPECT_EQ(DriverSeeds(), (std::vector<int>{70, 30, 40, 80, 90}));
  for (int i : {0, 2, 5}) EXPECT_EQ(info_.bank_state[i], STAGE_BANK_REGISTERED) << i;
  EXPECT_EQ(ScreenRecorder::Text(), "");
}

TEST_F(StageBanks, WithoutAPackOnlyTheSingleBanksRegister) {
  Slot(1, "single_a.tlt", STAGE_BANK_SINGLE, Bank(3, 30));
  Slot(4, "single_b.tlt", STAGE_BANK_SINGLE, Bank(4, 40));
  // A kind-1 slot still waiting for its file is no pack.
  std::strcpy(info_.bank_name[0], "pending.tlt");
  info_.bank_kind[0] = STAGE_BANK_PACKED;
  info_.bank_state[0] = STAGE_BANK_REQUESTED;
  info_.FlushSEBankPlus();
  EXPECT_EQ(DriverSeeds(), (std::vector<int>{30, 40}));
  EXPECT_EQ(info_.bank_state[0], STAGE_BANK_REQUESTED);
}

TEST_F(StageBanks, PackBanksOutsideTheImageAreNotRegistered) {
  struct Case {
    const char* what;
    void (*damage)(ByteVec&);
    std::vector<int> seeds;
    std::string messages;
  };
  const u32 table = 28;
  const Case cases[] = {
      {"count far past the table", [](ByteVec& b) { Put16(b, 10, 30000); }, {70, 30, 80, 90}, ""},
      // A file of another kind (a string table) reads as a pack of no bank.
      {"no bank at all", [](ByteVec& b) { Put16(b, 10, 0); }, {30}, ""},
      {"second offset inside the table", [](ByteVec& b) { Put32(b, table + 4, 8); }, {70, 30}, ""},
      {"third offset past the end", [](ByteVec& b) { Put32(b, table + 8, 0x00800000u); }, {70, 30, 80},
       "48,48:Entry Packed Tlt Error[2];"},
      {"second bank running past the end",
       [](ByteVec& b) {
         u32 at;
         std::memcpy(&at, &b[table + 4], 4);
         Put32(b, at + 4, 0x00100000u);
       },
       {70, 30, 90},
       "48,48:Entry Packed Tlt Error[1];"},
      {"every offset past the end",
       [](ByteVec& b) {
         for (u32 i = 0; i < 3; ++i) Put32(b, table + 4 * i, 0x00800000u + 64 * i);
       },
       {30},
       "48,48:Entry Packed Tlt Error[0];48,48:Entry Packed Tlt Error[1];48,48:Entry Packed Tlt Error[2];"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ByteVec pack = fixture::SePack({Bank(7, 70), Bank(8, 80), Bank(9, 90)});
    c.damage(pack);
    Slot(0, "pack.tlt", STAGE_BANK_PACKED, pack);
    Slot(1, "single.tlt", STAGE_BANK_SINGLE, Bank(3, 30));
    testing::internal::CaptureStdout();
    info_.FlushSEBankPlus();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(said, "pack.tlt was refused (damaged data)."), 1) << said;
    EXPECT_EQ(Occurrences(said, "was refused"), 1) << said;
    EXPECT_EQ(DriverSeeds(), c.seeds);
    // Only the banks the table lists inside the image were tried, each refused with its message.
    EXPECT_EQ(ScreenRecorder::Text(), c.messages);
  }
}

// Banks of a pack that the sound client refuses (in place, so their payloads must lie on 64-byte
// lines of the file) are named by the pack's file once, and counted at the flush; a damaged single
// bank registered between them is named by its own file alone.
TEST_F(StageBanks, WhatTheSoundClientRefusesOfAPacksBanksIsNamedByThePack) {
  std::vector<u32> offsets;
  const ByteVec pack = fixture::SePack({Bank(7, 70), Bank(8, 80)}, 16, &offsets);
  for (u32 at : offsets) ASSERT_NE(at % 64, 0u) << at;
  ByteVec cut = Bank(5, 50);
  cut.resize(cut.size() - 64);
  Slot(0, "pack.tlt", STAGE_BANK_PACKED, pack);
  Slot(1, "single.tlt", STAGE_BANK_SINGLE, Bank(3, 30));
  Slot(2, "cut.tlt", STAGE_BANK_SINGLE, cut);
  testsupport::ErrorLines lines;
  info_.FlushSEBankPlus();
  const std::string said = "pack.tlt: KSL error : sound bank data is not 64-byte aligned.";
  EXPECT_EQ(lines.Get(), (std::vector<std::string>{said, "cut.tlt was refused (damaged data)."}));
  EXPECT_EQ(DriverSeeds(), std::vector<int>{30});
  KdRefusalFlush();
  EXPECT_EQ(lines.Get(), (std::vector<std::string>{said, "cut.tlt was refused (damaged data).", said + " (2 times in all)."}));
}

// A single bank's file replaced by a package (a chunk container without the bank's description
// in its header): named once by its file, the slot failed, the other banks registered.
TEST_F(StageBanks, ASingleBankOfAnotherKindIsNamedOnce) {
  Slot(0, "other.tlt", STAGE_BANK_SINGLE, fixture::BuildModelPackage(fixture::ModelPackage{}));
  Slot(1, "single.tlt", STAGE_BANK_SINGLE, Bank(3, 30));
  testsupport::ErrorLines lines;
  info_.FlushSEBankEx();
  EXPECT_EQ(lines.Get(), (std::vector<std::string>{"other.tlt: no sound bank description in the file."}));
  EXPECT_EQ(info_.bank_state[0], STAGE_BANK_FAILED);
  EXPECT_EQ(info_.bank_state[1], STAGE_BANK_REGISTERED);
  EXPECT_EQ(DriverSeeds(), (std::vector<int>{30}));
}

TEST_F(StageBanks, ASingleBankThatFailsKeepsStateThreeAndSaysSo) {
  Slot(0, "broken.tlt", STAGE_BANK_SINGLE, ByteVec(64, 0x11));
  Slot(1, "single.tlt", STAGE_BANK_SINGLE, Bank(3, 30));
  // A file cut short: its container claims more than was loaded.
  ByteVec cut = Bank(5, 50);
  cut.resize(cut.size() - 64);
  Slot(2, "cut.tlt", STAGE_BANK_SINGLE, cut);
  testing::internal::CaptureStdout();
  info_.FlushSEBankEx();
  const std::string said = testing::internal::GetCapturedStdout();
  // Each damaged file is named once.
  EXPECT_EQ(Occurrences(said, "broken.tlt was refused (damaged data)."), 1) << said;
  EXPECT_EQ(Occurrences(said, "cut.tlt was refused (damaged data)."), 1) << said;
  EXPECT_EQ(Occurrences(said, "was refused"), 2) << said;
  EXPECT_EQ(info_.bank_state[0], STAGE_BANK_FAILED);
  EXPECT_EQ(info_.bank_state[1], STAGE_BANK_REGISTERED);
  EXPECT_EQ(info_.bank_state[2], STAGE_BANK_FAILED);
  EXPECT_EQ(ScreenRecorder::Text(), "48,48:Entry Tlt Error[broken.tlt];48,48:Entry Tlt Error[cut.tlt];");
  EXPECT_EQ(DriverSeeds(), (std::vector<int>{30}));
}

TEST_F(StageBanks, SingleFlushTakesOneRequestedBankAtATimeAndFreesItsImage) {
  Slot(0, "pack.tlt", STAGE_BANK_PACKED, fixture::SePack({Bank(7, 70)}));
  Slot(1, "first.tlt", STAGE_BANK_SINGLE, Bank(3, 30));
  Slot(2, "broken.tlt", STAGE_BANK_SINGLE, ByteVec(64, 0x11));
  Slot(3, "third.tlt", STAGE_BANK_SINGLE, Bank(4, 40));
  std::vector<int> answers;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) answers.push_back(info_.FlushSEBankSingle());
  EXPECT_EQ(Occurrences(testing::internal::GetCapturedStdout(), "broken.tlt was refused (damaged data)."), 1);
  EXPECT_EQ(answers, (std::vector<int>{1, 2, 1, 0}));
  EXPECT_EQ(info_.bank_state[1], STAGE_BANK_REGISTERED);
  EXPECT_EQ(info_.bank_state[2], STAGE_BANK_FAILED);
  EXPECT_EQ(info_.bank_state[3], STAGE_BANK_REGISTERED);
  for (int i : {1, 2, 3}) EXPECT_EQ(info_.bank_image[i], nullptr) << i;
  EXPECT_NE(info_.bank_image[0], nullptr);
  EXPECT_EQ(DriverSeeds(), (std::vector<int>{30, 40}));  // copied, so the freed images do not matter
}

TEST_F(StageBanks, TheStageBanksLoadFromTheVolumeAndRegisterPackFirst) {
  MountDisc({{"se01_02_00j.tlt", fixture::SePack({Bank(7, 70), Bank(8, 80)})}, {"se_stat_02_j.tlt", Bank(3, 30)}});
  SetVoice(0);
  SetPlayingPCNo(2);
  info_.SetStageNo(1);
  info_.SetAreaNo(2);
  StageTLTEntryPlus(&info_, 1);
  RunFiles();
  ASSERT_NE(info_.bank_image[0], nullptr);
  ASSERT_NE(info_.bank_image[1], nullptr);
  info_.FlushSEBankPlus();
  EXPECT_EQ(DriverSeeds(), (std::vector<int>{70, 30, 80}));
  EXPECT_EQ(info_.bank_state[0], STAGE_BANK_REGISTERED);
  EXPECT_EQ(info_.bank_state[1], STAGE_BANK_REGISTERED);
  // Kept: released together with the file service's information about them.
  EXPECT_NE(service_->SearchKeepFile("\\", "se_stat_02_j.tlt"), nullptr);
  info_.ReleaseAllKeepedTlt();
  EXPECT_EQ(info_.bank_image[0], nullptr);
  EXPECT_EQ(info_.bank_image[1], nullptr);
  EXPECT_EQ(service_->SearchKeepFile("\\", "se_stat_02_j.tlt"), nullptr);
  EXPECT_EQ(service_->SearchKeepFile("\\", "se01_02_00j.tlt"), nullptr);
}

// --- preloaded files and the cache list ---

class StageFiles : public StageBanks {};

TEST_F(StageFiles, OnlyStagesOneToEightAskForTheirStageData) {
  MountDisc({{"dummy.bin", ByteVec(16, 1)}});
  SetPlayingPCNo(0);
  for (s16 stage : {0, 1, 3, 8, 9}) {
    SCOPED_TRACE(stage);
    const u32 next = service_->GetNextRequestID();
    const s32 last = PreLoadPlayerData(stage);
    const bool data = stage >= 1 && stage <= 8;
    EXPECT_EQ(service_->GetNextRequestID() - next, data ? 3u : 2u);
    EXPECT_EQ(static_cast<u32>(last), service_->GetNextRequestID() - 1);
    // Pending kept requests are found (and aborted) by name.
    EXPECT_EQ(AbortCasheFile("\\", GetPlayerTldName()), 1);
    EXPECT_EQ(AbortCasheFile("\\", "stagedef.tld"), 1);
    for (int n = 0; n <= 9; ++n) {
      char name[24];
      std::snprintf(name, sizeof name, "stagedata%02d.tld", n);
      EXPECT_EQ(AbortCasheFile("\\", name), data && n == stage ? 1 : 0) << name;
    }
    CleanCasheFileInfo();
  }
}

TEST_F(StageFiles, TheCacheListHoldsTwentyNineGroupsOverSixtySevenFiles) {
  InitialCasheFileList();
  int groups = 0;
  while (groups < CASHE_LIST_SLOTS && gCasheFileList[groups]) ++groups;
  ASSERT_EQ(groups, 29);
  // Stage 1 area 0 is the first group; its files in order.
  const CasheFileList* g = gCasheFileList[0];
  EXPECT_EQ(g->stage, 1);
  EXPECT_EQ(g->area, 0);
  ASSERT_EQ(g->count, 6);
  std::vector<std::string> names;
  for (int i = 0; i < g->count; ++i) names.push_back(GetCasheFileName(g->Files()[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"se_stat_00.tlt", "se_stage_01.tlt", "ma01_00_00.tlx",
                                             "ma01_00_00.est", "player00.tld", "stagedef.tld"}));
  // Stage 8 has areas 0, 2 and 3; the group of its area 2 names its own files.
  const CasheFileList* s8 = gCasheFileList[26];
  EXPECT_EQ(s8->stage, 8);
  EXPECT_EQ(s8->area, 2);
  EXPECT_STREQ(GetCasheFileName(s8->Files()[1]), "se_stage_08.tlt");
  EXPECT_STREQ(GetCasheFileName(s8->Files()[2]), "ma08_02_00.tlx");
  const CasheFileList* last = gCasheFileList[28];
  EXPECT_EQ(last->stage, 2);
  EXPECT_EQ(last->area, 2);
  EXPECT_EQ(last->local, 2);
  ASSERT_EQ(last->count, 6);
  names.clear();
  for (int i = 0; i < last->count; ++i) names.push_back(GetCasheFileName(last->Files()[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"ma03_00_00.est", "ma05_01_00.est", "ma01_00_00.tlx",
                                             "ma05_00_00.tlx", "ma05_00_00.est", "ma05_01_00.tlx"}));
  for (int i = 0; i < 28; ++i) EXPECT_EQ(gCasheFileList[i]->count, 6) << i;
  EXPECT_STREQ(GetCasheFileName(66), "stagedef.tld");
  EXPECT_EQ(GetCasheFileName(67), nullptr);
  EXPECT_EQ(GetCasheFileName(-1), nullptr);
  EXPECT_STREQ(GetCasheFileDirName(3), "\\");
  // Walking again gives the same list.
  InitialCasheFileList();
  EXPECT_EQ(gCasheFileList[28], last);
  EXPECT_EQ(gCasheFileList[29], nullptr);
}

TEST_F(StageFiles, DeletingAGroupDropsItsKeptFilesAndAbortsItsPendingOnes) {
  MountDisc({{"ma01_00_00.est", ByteVec(100, 5)}, {"ma01_00_00.tlx", ByteVec(200, 6)}, {"other.bin", ByteVec(50, 7)}});
  InitialCasheFileList();
  void* est = nullptr;
  void* tlx = nullptr;
  void* other = nullptr;
  FileLoadRequestKeepInfo("\\", "ma01_00_00.est", &est);
  FileLoadRequestKeepInfo("\\", "other.bin", &other);
  RunFiles();
  ASSERT_NE(est, nullptr);
  FileLoadRequestKeepInfo("\\", "ma01_00_00.tlx", &tlx);  // still pending
  DeleteCasheFileRequest(gCasheFileList[0]);
  EXPECT_EQ(CheckLiveHeapBlock(est), 0);
  EXPECT_EQ(service_->SearchKeepFile("\\", "ma01_00_00.est"), nullptr);
  EXPECT_EQ(RemainFileLoadCheck(), 0);  // the pending request is gone
  EXPECT_NE(service_->SearchKeepFile("\\", "other.bin"), nullptr);
  DeleteCasheFileRequest(nullptr);
  EXPECT_EQ(DeleteCasheFile("\\", "other.bin"), 1);
  CleanCasheFileInfo();
}

// --- debug menu over a scripted controller ---

struct MenuRun {
  u32 status;
  s16 stage, area, local;
  bool ended;
  std::string screen;  // the last screen the menu drew
  int cache_groups;    // groups of the cache list after start-up
};

// Runs the menu in a booted game, created at frame 1 on a stage info with stage 5, the pad
// script feeding the main controller (fields of the pad driver; circle decides, cross cancels).
MenuRun RunMenu(const std::string& script) {
  static StageInfo* info;
  static u32 id;
  static MenuRun out;
  out = {};
  info = new StageInfo;
  info->SetStageNo(5);
  info->SetAreaNo(3);
  for (CasheFileList*& g : gCasheFileList) g = nullptr;
  gametest::BootRun run;
  static iop::ScriptInputSource source;
  std::string error;
  EXPECT_TRUE(source.Parse(script, &error)) << error;
  iop::SetInputSource(&source);
  run.frame_limit = 74;
  run.after_frame = [](u32 n) {
    if (n == 1) {
      while (out.cache_groups < CASHE_LIST_SLOTS && gCasheFileList[out.cache_groups]) ++out.cache_groups;
      ScreenRecorder::Install();
      SetDebugPrintOFF(1);
      id = (new StageDebugMenu(gameSystem->GetRootTask(), info))->GetId();
    }
    out.ended = gameSystem->GetRootTask()->CheckExist(id, nullptr) == nullptr;
    if (!ScreenRecorder::Text().empty()) out.screen = ScreenRecorder::Text();
    ScreenRecorder::Text().clear();
  };
  run.Run();
  ScreenRecorder::Remove();
  iop::SetInputSource(nullptr);
  out.status = info->status;
  out.stage = info->stage;
  out.area = info->area;
  out.local = info->local;
  delete info;
  return out;
}

// A script pressing the buttons one after another from field 36 (once the pad is found after the
// start-up loads), two fields on, one off.
std::string Presses(const std::vector<std::string>& buttons) {
  std::string s = "0\n";
  u32 field = 36;
  for (const std::string& b : buttons) {
    s += std::to_string(field) + " " + b + "\n" + std::to_string(field + 2) + "\n";
    field += 3;
  }
  return s;
}

TEST(StageDebugMenuPad, NumbersSwitchesAndBackEditTheStageInfo) {
  // Stage +2 -1; area -1 stays 0; ADX switched; up from item 3 wraps to "Back".
  const MenuRun r = RunMenu(Presses({"circle", "circle", "cross", "down", "cross", "down", "down", "circle",
                                     "up", "up", "up", "up", "circle"}));
  EXPECT_EQ(r.cache_groups, CASHE_GROUP_NUM);  // built at start-up
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.stage, 1);
  EXPECT_EQ(r.area, 0);  // the menu starts from 0
  EXPECT_EQ(r.local, 0);
  EXPECT_EQ(r.status, 0x50800000u);
  // The last screen, drawn with the cursor on "Back": a switch shows ON when its feature runs.
  EXPECT_EQ(r.screen,
            "16,48:  STAGE No: 1;16,64:  AREA  No: 0;16,80:  Local No: 0;16,96:  ADX     : ON;"
            "16,112:  SE      : OFF;16,128:  Player  : ON;16,144:  Enemy   : OFF;16,160:  PC Life : ON;"
            "16,176:  PC Gage : ON;16,192:  ECSET COL: OFF;16,208:  Go;16,224:> Back;");
}

TEST(StageDebugMenuPad, GoEndsTheMenuWithoutTheBackBit) {
  // Up three times from 0 wraps to the collision display, which is switched on; then "Go".
  const MenuRun r = RunMenu(Presses({"up", "up", "up", "circle", "down", "circle"}));
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0xd2000000u);
  EXPECT_EQ(r.stage, 0);
  EXPECT_EQ(r.area, 0);
  EXPECT_EQ(r.screen,
            "16,48:  STAGE No: 0;16,64:  AREA  No: 0;16,80:  Local No: 0;16,96:  ADX     : OFF;"
            "16,112:  SE      : OFF;16,128:  Player  : ON;16,144:  Enemy   : OFF;16,160:  PC Life : ON;"
            "16,176:  PC Gage : ON;16,192:  ECSET COL: ON;16,208:> Go;16,224:  Back;");
}

TEST(StageDebugMenuPad, WithoutAStageInfoTheMenuEndsAtOnce) {
  TlTaskSystem tasks;
  TlTask* root = new TlTask(&tasks);
  const u32 id = (new StageDebugMenu(root, nullptr))->GetId();
  tasks.ExecPre();
  tasks.ExecMain();
  tasks.ExecDraw();
  tasks.ExecPost();
  tasks.ExecCleanUp();
  EXPECT_EQ(root->CheckExist(id, nullptr), nullptr);
}

}  // namespace
