// The sound-effect controller over the real sound client and the sound-driver stand-in: the SE
// map's answers, bank registration and port binding, the one-shot spool, the master fade and the
// start of the sound system.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../kaldo/kd_sound_fixture.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sound_cont.h"
#include "game_fixture.h"
#include "kaldo/kd_refusal.h"
#include "sound_cont_fixture.h"
#include "tl/tl_task.h"
#include "support/error_lines.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/sound_builder.h"

namespace {

using fixture::ByteVec;
using kdsound_test::CommandsSince;
using kdsound_test::Drv;
using kdsound_test::Params;
using kdsound_test::RunUntilTransferred;
using soundtest::MakeSeBank;
using soundtest::Pattern;
using soundtest::SoundController;

// SeMap::SetUp builds the game heap with this size and passes a quarter of it as the second
// figure.
constexpr u32 kHeap = 0x10000;

// --- SE map ---

void Put16(ByteVec& b, size_t at, s16 v) { std::memcpy(&b[at], &v, 2); }
// Like Put16, this copies the value's bytes in the host's own order, so the offset may be
// unaligned. Neither checks the end of the buffer: at + 4 must not pass b.size().
void Put32(ByteVec& b, size_t at, u32 v) { std::memcpy(&b[at], &v, 4); }

// Two request ranges; 105 sounds as 201 (bit 30), 106 names 202 with bit 30 clear, 201 loops.
fixture::SeMap TwoRangeSpec() {
  fixture::SeMap m;
  m.files = {{"common_se.tlt", 0, {11, 12}}};
  // A row gives the file, the program, the two ends of the range and the bank. A note is the
  // effect's distance from the start of its range plus 12, so SE 106 answers bank 5, program 3 and
  // note 106 - 100 + 12 = 18.
  m.requests = {{"bank_a.tlt", 3, 100, 110, 5}, {"bank_b.tlt", 4, 200, 210, 6}};
  // A row holds the effect, the common sound it may stand for, and its flags. Bit 30 makes the
  // second number count, bit 31 marks a loop. SE 105 is therefore looked up as 201 and takes its
  // loop from 201's row, though its own row has no loop bit.
  m.status = {{105, 201, 0x40000000u}, {106, 202, 0}, {201, -1, 0x80000000u}};
  return m;
}
// The layout, when asked for, receives the offsets of the map's blocks and rows, which
// FaultyMapsInstallNothing uses to damage single fields.
ByteVec TwoRangeMap(fixture::SeMapLayout* layout = nullptr) { return fixture::BuildSeMap(TwoRangeSpec(), layout); }

// One effect number and the answers expected for it; ExpectLookups checks the four answers against
// the controller.
struct Lookup {
  s16 se;
  s16 bank;
  s16 program;
  u16 note;
  bool loops;
};

void ExpectLookups(const SoundCont& sc, const std::vector<Lookup>& cases) {
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.se);
    EXPECT_EQ(sc.SEGetMltID(c.se), c.bank);
    EXPECT_EQ(sc.SEGetProgramNo(c.se), c.program);
    EXPECT_EQ(sc.SEGetNoteNo(c.se), c.note);
    // The status answer is a masked flag word, so it is compared as zero or nonzero and not with
    // 1.
    EXPECT_EQ(sc.SECheckSEStatus(c.se, SE_STATUS_LOOP) != 0, c.loops);
  }
}

// Built-in answers: SE 20 uses common 12 (note 24), SE 6 loops, SE 50 falls to row 0.
const std::vector<Lookup> kBuiltIn = {
    {20, 0, 0, 24, false}, {6, 0, 0, 18, true}, {50, 0, 0, 62, false}, {0, 0, 0, 12, false}, {48, 0, 0, 28, false}};

// A bare controller with a game heap but no sound client, enough for the map lookups. It has the
// same name as the map description type, so the tests write fixture::SeMap for that one.
class SeMap : public testing::Test {
 protected:
  void SetUp() override {
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(kHeap, kHeap / 4);
  }
  // The controller goes while the game system and its heap still stand. The global is set back to
  // null because SoundAccessors below asserts that no game system is left over.
  void TearDown() override {
    delete sc_;
    sc_ = nullptr;
    gameSystem->_ExitHeap();
    delete gameSystem;
    gameSystem = nullptr;
  }
  // Made with the fixture object, so the constructor runs before SetUp creates the game system and
  // must not need its heap.
  SoundCont* sc_ = new SoundCont;
};

TEST_F(SeMap, BuiltInTablesAnswerBeforeAMapIsInstalled) {
  EXPECT_EQ(sc_->IsInstalledSEMapData(), 0);
  ExpectLookups(*sc_, kBuiltIn);
  // The built-in tables do play SE 20 as common sound 12 (note 12 + 12 = 24), yet the common
  // number is still answered as -1 here.
  EXPECT_EQ(sc_->SEGetCommonNo(20), -1);
}

TEST_F(SeMap, InstalledMapReplacesTheBuiltInAnswers) {
  const ByteVec map = TwoRangeMap();
  // Starting at -1 tells a count that was written from one left untouched; a refused map writes 0,
  // as the next test shows.
  s16 nf = -1, ns = -1, nr = -1;
  sc_->InstallSEMapData(map.data(), static_cast<u32>(map.size()), &nf, &ns, &nr);
  EXPECT_EQ(nf, 1);
  EXPECT_EQ(ns, 3);
  EXPECT_EQ(nr, 2);
  ASSERT_EQ(sc_->IsInstalledSEMapData(), 1);
  // 105 sounds as 201 (second range, looping); 106's bit 30 is clear, so it keeps its number;
  // 300 lies outside every range and uses row 0.
  ExpectLookups(*sc_, {{105, 6, 4, 13, true}, {106, 5, 3, 18, false}, {300, 5, 3, 212, false}});
  EXPECT_EQ(sc_->SEGetCommonNo(105), 201);
  // 106 has a row naming 202, but with bit 30 clear that number is not handed out.
  EXPECT_EQ(sc_->SEGetCommonNo(106), -1);
  const SEFILELIST* files = sc_->GetSEFileList();
  ASSERT_NE(files, nullptr);
  // The map was described with common_se.tlt; the list gives the name without its extension.
  EXPECT_STREQ(files[0].name, "common_se");
  ASSERT_EQ(files[0].id_count, 2);
  EXPECT_EQ(files[0].ids[0], 11u);
  EXPECT_EQ(files[0].ids[1], 12u);
}

TEST_F(SeMap, FaultyMapsInstallNothing) {
  fixture::SeMapLayout at;
  const ByteVec good = TwoRangeMap(&at);
  using L = fixture::SeMapLayout;
  struct Case {
    const char* what;
    std::function<void(ByteVec&)> damage;
    // The number of bytes passed as the map's size. The truncated case changes no byte and just
    // passes one less than the map has.
    size_t keep;
  };
  // Offset of the 16-bit id count inside the first file row.
  const size_t id_count = at.file_rows[0] + L::kIdCountInFileRow;
  // Each entry breaks one thing in an otherwise good map. The block offset 0xFFFFFFF0 would wrap
  // round if 16 or more were added to it in 32 bits, and 4 status rows is a single row more than
  // the map holds.
  const std::vector<Case> cases = {
      {"truncated", [](ByteVec&) {}, good.size() - 1},
      {"bad tag", [](ByteVec& b) { b[0] = 'X'; }, good.size()},
      {"bad block tag", [&](ByteVec& b) { b[at.status_block] = 'X'; }, good.size()},
      {"block offset past the end", [](ByteVec& b) { Put32(b, L::kStatusBlockField, 0xFFFFFFF0u); }, good.size()},
      {"request rows past the end", [&](ByteVec& b) { Put32(b, at.request_block + L::kCountInBlock, 200); }, good.size()},
      {"status rows past the end", [&](ByteVec& b) { Put32(b, at.status_block + L::kCountInBlock, 4); }, good.size()},
      {"file rows past the end", [&](ByteVec& b) { Put32(b, at.file_block + L::kCountInBlock, 1000); }, good.size()},
      {"id count past the end", [&](ByteVec& b) { Put16(b, id_count, 0x7FFF); }, good.size()},
      {"negative id count", [&](ByteVec& b) { Put16(b, id_count, -1); }, good.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good map goes in first, so the checks below also prove that a refused map removes the one
    // before it and brings the built-in answers back, rather than leaving the old map in use.
    sc_->InstallSEMapData(good.data(), static_cast<u32>(good.size()), nullptr, nullptr, nullptr);
    ASSERT_EQ(sc_->IsInstalledSEMapData(), 1);
    ByteVec bad = good;
    c.damage(bad);
    s16 nr = -1;
    sc_->InstallSEMapData(bad.data(), static_cast<u32>(c.keep), nullptr, nullptr, &nr);
    EXPECT_EQ(nr, 0);
    EXPECT_EQ(sc_->IsInstalledSEMapData(), 0);
    ExpectLookups(*sc_, kBuiltIn);
  }
}

TEST_F(SeMap, UnterminatedNamesAreCutToTheirField) {
  fixture::SeMap spec = TwoRangeSpec();
  spec.files[0].name = std::string(40, 'A');
  const ByteVec map = fixture::BuildSeMap(spec);
  sc_->InstallSEMapData(map.data(), static_cast<u32>(map.size()), nullptr, nullptr, nullptr);
  ASSERT_EQ(sc_->IsInstalledSEMapData(), 1);
  // Of the 40 letters 31 remain, followed by the terminator, so reading the name cannot run on
  // into the fields behind it.
  EXPECT_EQ(std::strlen(sc_->GetSEFileList()[0].name), 31u);
}

// --- controller over the sound client ---

TEST_F(SoundController, BanksBindToTheirPortsOnlyAfterTheTransfer) {
  Register(0);
  Register(1);
  EXPECT_EQ(sc_->GetMode(), static_cast<u32>(SOUND_MODE_TRANSFER));
  EXPECT_EQ(CheckSoundTransferEnd(), 0);
  // The record exists as soon as the bank is registered; bound stays 0 until the transfer has
  // finished, and BindAll carries it to that point.
  EXPECT_EQ(sc_->FindBank(0)->bound, 0u);
  BindAll();
  EXPECT_EQ(sc_->GetMode(), static_cast<u32>(SOUND_MODE_IDLE));
  for (u32 id : {0u, 1u}) {
    const SoundCont::BankRecord* r = sc_->FindBank(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bound, 1u);
    // Port and id agree here because bank 0 was registered first. Ports follow the order of
    // registration: in the pack test below bank 8 comes second and gets port 1.
    EXPECT_EQ(r->port, id);
  }
  // Id 1 is already taken, so a second registration is refused even though the bank data itself is
  // good.
  TltInfo again{TLT_KIND_SE, 1, {}};
  EXPECT_EQ(EntrySoundTlt(reinterpret_cast<KdChunk*>(files_[0]->Data()), &again, 0), 0);
}

TEST_F(SoundController, OneShotRequestsOfAFrameReachTheDriverOnceAtTheLowestVolumeNextFrame) {
  Register(0);
  BindAll();
  size_t base = Drv().commands.size();
  Frame([] {
    // A one-shot is only noted in the spool, so there is no voice to hand back yet and -1 is the
    // normal answer, not a failure.
    for (s8 v : {100, 80, 120}) EXPECT_EQ(SoundRequest(0, v, 0), -1);
  });
  // The three requests share one slot, which counts them and keeps the lowest volume: 100, then
  // 80, and 120 leaves it at 80.
  EXPECT_EQ(sc_->GetSpoolSlot(0).count, 3);
  EXPECT_EQ(sc_->GetSpoolSlot(0).volume, 80);
  EXPECT_TRUE(Starts(base).empty());  // frame N sends nothing yet
  base = Drv().commands.size();
  Frame();
  const auto starts = Starts(base);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(Params(starts[0])[2], 12);  // SE 0: note 0 + 12
  EXPECT_EQ(Params(starts[0])[3], 80);
  // The counter counts what was sent on, so three requests merged into one start add 1.
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_REQ), 1u);
}

TEST_F(SoundController, LoopingEffectsPlayAtOnceAndSkipTheNoLoopPath) {
  Register(0);
  BindAll();
  size_t base = Drv().commands.size();
  // SE 6 loops in the built-in tables. A looping effect is started at once because the caller
  // needs its voice number to stop it later.
  const s32 voice = SoundRequest(6, 90, 0);
  EXPECT_NE(voice, -1);
  EXPECT_EQ(SoundRequestNoLoop(6, 90, 0), -1);
  KdSoundSysServer();
  EXPECT_EQ(Starts(base).size(), 1u);
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_REQ_LOOP), 1u);
  EXPECT_EQ(sc_->GetSpoolSlot(0).volume, 0);  // looping effects never spool
  EXPECT_EQ(SoundPlayStop(0, static_cast<u32>(voice)), 1);
  // 0xFFFFFFFF is the -1 of a request without a voice, seen as unsigned; passing it on to the stop
  // is answered with 0. Bank 9 on the next line was not registered.
  EXPECT_EQ(SoundPlayStop(0, 0xFFFFFFFFu), 0);
  EXPECT_EQ(SoundPlayStop(9, static_cast<u32>(voice)), 0);
}

TEST_F(SoundController, UnknownOrUnboundBanksPlayNothing) {
  u32 voice = 0;
  EXPECT_EQ(sc_->Request(0, 100, 0, 12, &voice, 0), 0);
  Register(0);
  EXPECT_EQ(sc_->Request(0, 100, 0, 12, &voice, 0), 0);  // not bound yet
  EXPECT_EQ(SetOneShotSETimeVol(0, 1, 100, 0), 0);
  // A looping effect is used on purpose: with a bound bank it would return a voice, so -1 shows
  // the refusal. A one-shot returns -1 even when it was accepted.
  EXPECT_EQ(SoundRequest(6, 100, 0), -1);
}

TEST_F(SoundController, SpoolDropsTheFortyNinthDistinctEffect) {
  // Runs one past the slot count, with a different effect each time so that no two requests share
  // a slot. Spooling needs no registered bank.
  for (s16 se = 0; se < SOUND_SPOOL_SLOTS + 1; ++se) sc_->SpoolReqCmd(se, 50, 0);
  for (int i = 0; i < SOUND_SPOOL_SLOTS; ++i) EXPECT_EQ(sc_->GetSpoolSlot(i).se, i);
  for (int i = 0; i < SOUND_SPOOL_SLOTS; ++i) EXPECT_NE(sc_->GetSpoolSlot(i).se, SOUND_SPOOL_SLOTS);
  sc_->InitSpoolReqCmd();
  // Volume 0 is the mark of an empty slot, which is also why the looping test above reads it to
  // show that nothing was spooled.
  for (int i = 0; i < SOUND_SPOOL_SLOTS; ++i) EXPECT_EQ(sc_->GetSpoolSlot(i).volume, 0);
}

TEST_F(SoundController, MasterFadeStepsDownAndEnds) {
  SetSoundMasterVolume(16383);
  ASSERT_EQ(SoundFadeOut(60), 1);
  EXPECT_EQ(SoundFadeOut(60), 0);  // not idle
  // The step is the whole part of 16,383 / 60, which is 273. Sixty steps take off 16,380 and leave
  // 3, so the fade needs a 61st call to reach 0 and report its end.
  for (int i = 0; i < 60; ++i) sc_->VolumeFade();
  EXPECT_EQ(sc_->GetMasterVolume(), 3);  // 16,383 - 60 x 273
  EXPECT_EQ(CheckSoundFadeEnd(), 0);
  sc_->VolumeFade();
  EXPECT_EQ(sc_->GetMasterVolume(), 0);
  EXPECT_EQ(CheckSoundFadeEnd(), 1);
}

TEST_F(SoundController, FadeOverNoFramesEndsOnTheNextFrame) {
  SetSoundMasterVolume(1000);
  // No step can be divided out of 0 frames, so the fade is still accepted and the first VolumeFade
  // goes from 1000 straight to 0.
  ASSERT_EQ(SoundFadeOut(0), 1);
  sc_->VolumeFade();
  EXPECT_EQ(sc_->GetMasterVolume(), 0);
  EXPECT_EQ(CheckSoundFadeEnd(), 1);
}

TEST_F(SoundController, StartOnAnIdleInactiveControllerAnswersZeroZeroOne) {
  sc_->SetActive(0);
  std::vector<int> answers;
  for (int i = 0; i < 3; ++i) {
    // The start is polled: the caller asks again each frame until it gets 1, and DecWaitMode has
    // to run in between to count the wait down.
    answers.push_back(SoundStart());
    sc_->DecWaitMode();
  }
  EXPECT_EQ(answers, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(IsSoundStarted(), 1);
}

TEST_F(SoundController, EndEmptiesTheBankList) {
  Register(0);
  BindAll();
  EXPECT_EQ(SoundEnd(), 1);
  EXPECT_EQ(IsSoundStarted(), 0);
  EXPECT_EQ(sc_->FindBank(0), nullptr);
  // Already ended, so the second call has nothing to do and answers 0.
  EXPECT_EQ(SoundEnd(), 0);
}

TEST_F(SoundController, PauseLeavesTheFirstPortAudible) {
  Register(0);
  Register(1);
  BindAll();
  const u16 first = KdSoundSePortVolumeGet(0);
  TurnOffSE();
  EXPECT_EQ(KdSoundSePortVolumeGet(0), first);
  EXPECT_EQ(KdSoundSePortVolumeGet(1), 0);
  TurnOnSE();
  // Turning effects back on sets the port to the standard bank volume.
  EXPECT_EQ(KdSoundSePortVolumeGet(1), SOUND_BANK_VOLUME);
}

// --- enemy SE packs ---

class SePack : public SoundController {
 protected:
  // Builds a pack of two banks, ids 7 and 8, aligned to 64 bytes. offsets_ keeps where each bank
  // starts, so that the damage cases can reach into the second one.
  void SetUp() override {
    SoundController::SetUp();
    ScreenRecorder::Install();
    std::vector<fixture::ByteVec> banks;
    for (u32 id : {7u, 8u})
      banks.push_back(fixture::TltFile({Pattern(64, id), Pattern(512, id + 1), {}},
                                       fixture::TltInfoBytes(TLT_KIND_SE, id), 64));
    bytes_ = fixture::SePack(banks, 64, &offsets_);
  }
  void TearDown() override {
    if (block_) FreeHeap(&block_);
    ScreenRecorder::Remove();
    SoundController::TearDown();
  }
  // The pack in a heap block, as the stage loads it.
  ECSEPACKINFO* Load(const fixture::ByteVec& bytes) {
    // block_ is overwritten here, so a test that loads more than once has to free the previous
    // block first, as DamagedPacksRegisterNothing does at the end of each pass.
    EXPECT_EQ(GetHeap(&block_, static_cast<u32>(bytes.size()), 0), 1);
    std::memcpy(block_, bytes.data(), bytes.size());
    return static_cast<ECSEPACKINFO*>(block_);
  }
  fixture::ByteVec bytes_;
  std::vector<u32> offsets_;
  void* block_ = nullptr;
};

TEST_F(SePack, BanksOfAPackRegisterOneByOne) {
  ECSEPACKINFO* pack = Load(bytes_);
  EXPECT_EQ(EntryStagePackedTlt(pack, 0), 1);
  EXPECT_EQ(EntryStagePackedTlt(pack, 1), 1);
  ASSERT_NE(sc_->FindBank(7), nullptr);
  ASSERT_NE(sc_->FindBank(8), nullptr);
  // Second bank registered, therefore the second port.
  EXPECT_EQ(sc_->FindBank(8)->port, 1);
  BindAll();
  EXPECT_EQ(sc_->FindBank(7)->bound, 1u);
  // An index at the count, or below 0, answers 0 without a message.
  EXPECT_EQ(EntryStagePackedTlt(pack, 2), 0);
  EXPECT_EQ(EntryStagePackedTlt(pack, -1), 0);
  EXPECT_EQ(ScreenRecorder::Text(), "");
  // A bank registered twice fails and says so.
  EXPECT_EQ(EntryStagePackedTlt(pack, 0), 0);
  EXPECT_EQ(ScreenRecorder::Text(), "48,48:Entry Packed Tlt Error[0];");
}

TEST_F(SePack, DamagedPacksRegisterNothing) {
  struct Case {
    const char* what;
    std::function<void(fixture::ByteVec&)> damage;
    s16 index;
  };
  // Byte offset of the pack's table of bank offsets; the entry of bank 1 is the word at table + 4.
  const u32 table = 28;
  // The last case asks for index 20000 with the count raised to 30000: the index passes the count
  // check, and the refusal has to come from the table not fitting in the block. Unlike a plain
  // index out of range, damage is reported on the screen.
  const std::vector<Case> cases = {
      {"offset past the end", [](fixture::ByteVec& b) { Put32(b, table + 4, 0x01000000u); }, 1},
      {"bank running past the end", [&](fixture::ByteVec& b) { Put32(b, offsets_[1] + 4, 0x00100000u); }, 1},
      {"misaligned offset", [&](fixture::ByteVec& b) { Put32(b, table + 4, offsets_[1] + 2); }, 1},
      {"count past the table", [](fixture::ByteVec& b) { Put16(b, 10, 30000); }, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder gathers text over the passes, so it is emptied to compare this case's message
    // alone.
    ScreenRecorder::Text().clear();
    fixture::ByteVec bad = bytes_;
    c.damage(bad);
    ECSEPACKINFO* pack = Load(bad);
    EXPECT_EQ(EntryStagePackedTlt(pack, c.index), 0);
    EXPECT_EQ(ScreenRecorder::Text(), "48,48:Entry Packed Tlt Error[" + std::to_string(c.index) + "];");
    EXPECT_EQ(sc_->FindBank(8), nullptr);
    FreeHeap(&block_);
  }
}

// --- fade-out of one voice ---

class VoiceFadeOut : public SoundController {
 protected:
  void SetUp() override {
    SoundController::SetUp();
    system_ = new TlTaskSystem;
    root_ = new TlTask(system_);
    Register(0);
    BindAll();
    // SE 6 loops, so the request returns a voice at once and that voice keeps sounding until
    // something stops it.
    voice_ = SoundRequest(6, 90, 0);
    ASSERT_NE(voice_, -1);
  }
  void TearDown() override {
    // The task system goes before the controller, because a fade task removed before its end still
    // asks for its voice to be stopped.
    delete system_;
    SoundController::TearDown();
  }
  // Hides the base fixture's Frame. Tasks run first, killed ones are removed next, and the server
  // comes last so that it sees the commands both steps gave.
  void Frame() {
    system_->ExecMain();
    system_->ExecCleanUp();
    KdSoundSysServer();
  }
  TlTaskSystem* system_ = nullptr;
  TlTask* root_ = nullptr;
  s32 voice_ = -1;
};

TEST_F(VoiceFadeOut, RampsTheVoiceDownThenStopsItAndEnds) {
  SoundUtilSEFadeOut* t = SetOneShotSEFadeOut(root_, 0, static_cast<u32>(voice_), 40);
  ASSERT_NE(t, nullptr);
  // The id is kept because the task is deleted when the fade ends; afterwards t must not be
  // touched, and the task is looked up by id instead.
  const u32 id = t->GetId();
  Frame();  // asks the driver for the ramp
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_VOLUME), 1u);
  EXPECT_EQ(t->GetPhase(), 1u);
  // 40 ms: 23.3 and 6.7 left after two frames, below 0 on the third.
  for (int i = 0; i < 2; ++i) {
    Frame();
    EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 0u);
  }
  // A frame is 1000 / 60 = 16.7 ms, and the frame that asked for the ramp takes nothing off. Three
  // more make 40 - 50 = -10, which stops the voice and ends the task.
  Frame();
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 1u);
  EXPECT_EQ(root_->CheckExist(id, nullptr), nullptr);
}

TEST_F(VoiceFadeOut, DeletingTheTaskEarlyCutsTheVoice) {
  // At 1000 ms the ramp would last about 60 frames, so the stop counted below comes from the kill
  // and not from the fade running out.
  SoundUtilSEFadeOut* t = SetOneShotSEFadeOut(root_, 0, static_cast<u32>(voice_), 1000);
  Frame();
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 0u);
  t->Kill();
  Frame();
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 1u);
  // Without a parent task no fade is made.
  EXPECT_EQ(SetOneShotSEFadeOut(nullptr, 0, 1, 10), nullptr);
}

TEST(SoundAccessors, AnswerNeutrallyWithoutAController) {
  // Depends on the fixtures above putting the global back to null in their TearDown.
  ASSERT_EQ(gameSystem, nullptr);
  EXPECT_EQ(SoundRequest(0, 100, 0), -1);
  EXPECT_EQ(SoundRequestNoLoop(0, 100, 0), -1);
  EXPECT_EQ(SoundFadeOut(10), 0);
  EXPECT_EQ(SoundAllStop(), 0);
  // With a controller the built-in tables would answer 24 for this effect.
  EXPECT_EQ(SEGetNoteNo(20), 0);
  EXPECT_EQ(InstallSEMapData(nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace

// --- bank files as the screens and the stages load them ---

class SoundBankFile : public SoundController {
 protected:
  void TearDown() override {
    for (void*& b : blocks_) FreeHeap(&b);
    KdRefusalReset();  // forgets this test's refusals
    SoundController::TearDown();
  }
  // The file read whole into a (64-byte aligned) heap block of its size, as the file service
  // loads it.
  void* Load(const ByteVec& bytes) {
    void* p = nullptr;
    EXPECT_EQ(gameSystem->GetHeapLarge(&p, static_cast<u32>(bytes.size()), 0), HEAP_RESULT_DONE);
    std::memcpy(p, bytes.data(), bytes.size());
    // EntrySoundBankFile gets a pointer and no size, so the file's length is recorded for the
    // block here. The checks against the end of the file measure by it, which is how a bank cut
    // short is noticed.
    SetHeapImageSize(p, static_cast<u32>(bytes.size()));
    blocks_.push_back(p);
    return p;
  }
  static ByteVec Bank(u32 id) {
    return fixture::TltFile({Pattern(64, 1), Pattern(256, 2), {}}, fixture::TltInfoBytes(TLT_KIND_SE, id), 64);
  }
  // The blocks stay allocated until TearDown, so one test can load several files and registered
  // banks keep their data.
  std::vector<void*> blocks_;
};

TEST_F(SoundBankFile, WholeBankRegistersAndBindsQuietly) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(EntrySoundBankFile(Load(Bank(5)), "bank.tlt", 1), 1);
  BindAll();
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("refused"), std::string::npos);
  ASSERT_NE(sc_->FindBank(5), nullptr);
  EXPECT_EQ(sc_->FindBank(5)->bound, 1u);
}

TEST_F(SoundBankFile, DamagedBanksAreRefusedByNameOnceBeforeTheSoundClientReadsThem) {
  // The container's first list holds its chunk table entries from payload word 4 on.
  const ByteVec good = Bank(5);
  // Copied out to learn headsize, the offset at which the container's payload begins; the damage
  // cases count from there.
  KdChunk head;
  std::memcpy(&head, good.data(), sizeof head);
  struct Case {
    const char* what;
    std::function<void(ByteVec&)> damage;
  };
  const std::vector<Case> cases = {
      // A header size far past the file (one byte changed): the container was read from there.
      {"header size past the file", [](ByteVec& b) { b[11] = 0x36; }},
      {"cut to half", [](ByteVec& b) { b.resize(b.size() / 2); }},
      {"shorter than a chunk header", [](ByteVec& b) { b.resize(12); }},
      {"list count past the container", [&](ByteVec& b) { Put32(b, head.headsize, 0x10000000u); }},
      {"chunk entry past the container",
       [&](ByteVec& b) { Put32(b, head.headsize + 8 + 8 * 2, static_cast<u32>(b.size()) + 64); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteVec bad = good;
    c.damage(bad);
    testing::internal::CaptureStdout();
    // The same damaged bytes are loaded twice under one name: the first refusal is printed, the
    // second is only added to the count.
    EXPECT_EQ(EntrySoundBankFile(Load(bad), "se_bank.tlt", 1), 0);
    EXPECT_EQ(EntrySoundBankFile(Load(bad), "se_bank.tlt", 1), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // A KSL error line comes from the sound client itself, so its absence shows that the data was
    // turned away before the client read it.
    EXPECT_EQ(out.find("KSL error"), std::string::npos) << out;
    const size_t at = out.find("se_bank.tlt was refused (damaged data).\n");
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find("se_bank.tlt", at + 1), std::string::npos) << out;  // the repeat is only counted
    EXPECT_EQ(sc_->FindBank(5), nullptr);
    // The repeat is said at the flush, which forgets the refusals: the next case names it again.
    testing::internal::CaptureStdout();
    KdRefusalFlush();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("se_bank.tlt was refused (damaged data). (2 times in all).\n"),
              std::string::npos);
  }
  // Nothing is left behind: the whole bank still registers under the same id.
  EXPECT_EQ(EntrySoundBankFile(Load(good), "se_bank.tlt", 1), 1);
}

// A bank whose container is whole but whose payloads the sound client cannot use in place (not on
// 64-byte lines) is refused by the client, named by the bank's file once and counted at the flush.
TEST_F(SoundBankFile, WhatTheSoundClientRefusesOfABankIsNamedByItsFile) {
  // Built without the alignment argument that Bank() passes, so the container is good but its
  // payloads miss the 64-byte lines.
  const ByteVec odd = fixture::TltFile({Pattern(64, 1), Pattern(256, 2), {}}, fixture::TltInfoBytes(TLT_KIND_SE, 6));
  testsupport::ErrorLines lines;
  EXPECT_EQ(EntrySoundBankFile(Load(odd), "se_odd.tlt", 1), 0);
  EXPECT_EQ(EntrySoundBankFile(Load(odd), "se_odd.tlt", 1), 0);
  const std::string said = "se_odd.tlt: KSL error : sound bank data is not 64-byte aligned.";
  // One line for two refusals; the flush below then adds the line with the total.
  EXPECT_EQ(lines.Get(), std::vector<std::string>{said});
  EXPECT_EQ(sc_->FindBank(6), nullptr);  // a refused bank keeps no record
  KdRefusalFlush();
  EXPECT_EQ(lines.Get(), (std::vector<std::string>{said, said + " (2 times in all)."}));
  // Copied payloads have no such need: the same file registers when the client copies it.
  EXPECT_EQ(EntrySoundBankFile(Load(odd), "se_odd.tlt", 0), 1);
}

TEST_F(SoundBankFile, ABankOfAPackWithADamagedContainerIsNotHandedOn) {
  std::vector<u32> offsets;
  ByteVec pack = fixture::SePack({Bank(7), Bank(8)}, 64, &offsets);
  KdChunk head;
  // offsets[1] is where the second bank starts in the pack, so its own header gives the place of
  // its list count.
  std::memcpy(&head, pack.data() + offsets[1], sizeof head);
  Put32(pack, offsets[1] + head.headsize, 0x10000000u);  // bank 1's list count
  auto* p = static_cast<ECSEPACKINFO*>(Load(pack));
  testing::internal::CaptureStdout();
  // Damage in one bank does not spoil the pack: bank 0 is still handed out, while bank 1 is
  // refused both when asked for and when registered.
  EXPECT_NE(StagePackedBank(p, 0), nullptr);
  EXPECT_EQ(StagePackedBank(p, 1), nullptr);
  EXPECT_EQ(EntryStagePackedTlt(p, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("KSL error"), std::string::npos);
  EXPECT_EQ(sc_->FindBank(8), nullptr);
}
