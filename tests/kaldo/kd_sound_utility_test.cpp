// Sound utilities: ".tlt" bank files built as KDCA fixtures, loaded, downloaded in order, bound
// once the download finished, played as looping music or as one-shot effects in request slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kaldo/kd_chunk.h"
#include "kaldo/kd_refusal.h"
#include "kd_sound_fixture.h"
#include "support/formats/chunk_builder.h"
#include "support/error_lines.h"
#include "support/formats/sound_builder.h"

namespace kdsound_test {
namespace {

using fixture::ByteVec;
using fixture::MakeTlt;
using fixture::Tlt;

ByteVec Pattern(u32 n, u32 seed) {
  ByteVec v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>(i * 7 + seed);
  return v;
}

using SoundUtility = SoundTest;

TEST_F(SoundUtility, BankLoadsDownloadsInOrderAndBindsOnceDone) {
  Tlt t{Pattern(100, 1), Pattern(1000, 2), Pattern(37, 3)};
  fixture::EeImage file = MakeTlt(t);
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, file.Data(), 0);
  ASSERT_EQ(h, 0);
  KdSoundUtility* u = KdSoundGetUtility(h);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->_kd_Substance, 1);
  EXPECT_EQ(u->_kd_HeaderSize, 100u);
  EXPECT_EQ(u->_kd_BodySize, 1000u);
  EXPECT_EQ(u->_kd_SequenceSize, 37u);
  KdSoundBankBlock* prog = Work()->Memory_Block->GetBank(static_cast<u32>(u->_kd_Program_block));
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(prog->type, KD_SOUND_BANK_TYPE_MIDI_PROGRAM);
  EXPECT_EQ(prog->spu_size, 1280u);  // 100 + 64 + 1000 + 64 = 1228, rounded up
  ASSERT_GE(u->_kd_Sequence_block, 0);

  EXPECT_EQ(KdSoundUtilitySetPortToBank(h, 0, 0), 0);  // still downloading
  EXPECT_EQ(u->_kd_Ready, 0);
  EXPECT_NE(u->_kd_pBody, nullptr);  // the pending downloads still read the copies

  EXPECT_EQ(RunUntilTransferred(), 3);
  ASSERT_EQ(Drv().chunks.size(), 3u);
  EXPECT_EQ(Drv().chunks[0].transfer_code, 1);
  EXPECT_EQ(Drv().chunks[1].transfer_code, 3);
  EXPECT_EQ(Drv().chunks[2].transfer_code, 5);
  EXPECT_EQ(Drv().Bank(static_cast<u32>(u->_kd_Program_block))->header, t.header);
  EXPECT_EQ(Drv().Bank(static_cast<u32>(u->_kd_Sequence_block))->sequence, t.sequence);
  EXPECT_EQ(std::memcmp(iop::SpuMemory(prog->spu_addr, 1000), t.body.data(), 1000), 0);

  size_t base = Drv().commands.size();
  ASSERT_EQ(KdSoundUtilitySetPortToBank(h, 0, 5), 1);
  EXPECT_EQ(u->_kd_Ready, 1);
  EXPECT_EQ(u->_kd_pBody, nullptr);  // copies freed after the binding
  EXPECT_EQ(u->_kd_pHeader, nullptr);
  KdSoundSysServer();
  auto cmds = CommandsSince(base);
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].code, KD_SOUND_CMD_PROGRAM_TO_PORT);
  EXPECT_EQ(cmds[0].port, 0);
  EXPECT_EQ(Params(cmds[0]), (std::vector<u8>{5, static_cast<u8>(u->_kd_Program_block)}));
  EXPECT_EQ(cmds[1].code, KD_SOUND_CMD_BGM_ASSIGN);
  EXPECT_EQ(cmds[2].code, KD_SOUND_CMD_BGM_SET_SEQUENCE);
  EXPECT_EQ(Params(cmds[2]), (std::vector<u8>{static_cast<u8>(u->_kd_Sequence_block), 0, 0}));
  EXPECT_TRUE(Drv().bgm[0].sequence_set);
}

TEST_F(SoundUtility, OddSizedChunksAreCopiedWhole) {
  Tlt t{Pattern(103, 4), Pattern(1001, 5), Pattern(37, 6)};
  fixture::EeImage file = MakeTlt(t);
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, file.Data(), 0);
  ASSERT_GE(h, 0);
  KdSoundUtility* u = KdSoundGetUtility(h);
  EXPECT_EQ(std::memcmp(u->_kd_pBody, t.body.data(), 1001), 0);
  EXPECT_EQ(ee::Addr(u->_kd_pBody) % 64, 0u);
  RunUntilTransferred();
  KdSoundBankBlock* prog = Work()->Memory_Block->GetBank(static_cast<u32>(u->_kd_Program_block));
  EXPECT_EQ(prog->type, KD_SOUND_BANK_TYPE_SE_PROGRAM);
  EXPECT_EQ(Drv().Bank(static_cast<u32>(u->_kd_Program_block))->body_size, 1001u);
  EXPECT_EQ(std::memcmp(iop::SpuMemory(prog->spu_addr, 1001), t.body.data(), 1001), 0);
  EXPECT_EQ(Drv().Bank(static_cast<u32>(u->_kd_Program_block))->header, t.header);
  EXPECT_EQ(Drv().Bank(static_cast<u32>(u->_kd_Sequence_block))->sequence, t.sequence);
  EXPECT_EQ(Drv().errors, 0u);
}

TEST_F(SoundUtility, ProgramOnlyBankBindsWithoutASequence) {
  fixture::EeImage file = MakeTlt({Pattern(50, 1), Pattern(300, 2), {}});
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, file.Data(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(KdSoundGetUtility(h)->_kd_Sequence_block, -1);
  RunUntilTransferred();
  size_t base = Drv().commands.size();
  ASSERT_EQ(KdSoundUtilitySetPortToBank(h, 0, 0), 1);
  KdSoundSysServer();
  for (const auto& c : CommandsSince(base)) EXPECT_NE(c.code, KD_SOUND_CMD_BGM_SET_SEQUENCE);
}

TEST_F(SoundUtility, BgmRepeatRestartsWhenTheDriverReportsTheStop) {
  fixture::EeImage file = MakeTlt({Pattern(50, 1), Pattern(300, 2), Pattern(40, 3)});
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, file.Data(), 0);
  RunUntilTransferred();
  ASSERT_EQ(KdSoundUtilitySetPortToBank(h, 0, 0), 1);
  KdSoundUtility* u = KdSoundGetUtility(h);
  ASSERT_EQ(u->Play(1, nullptr, -1), KD_SOUND_SUCCESS);
  KdSoundSysServer();
  EXPECT_TRUE(Drv().bgm[0].playing);
  EXPECT_EQ(_KdSoundCheckPortPlaying(0, 0), 1);
  KdSoundSysServer();
  EXPECT_EQ(u->_kd_RepeatCount, 0);

  iop::SoundDriverEndSequence(0);
  EXPECT_EQ(_KdSoundCheckPortPlaying(0, 0), 0);
  size_t base = Drv().commands.size();
  KdSoundSysServer();  // sees the stop, queues the restart
  EXPECT_EQ(u->_kd_RepeatCount, 1);
  KdSoundSysServer();  // the restart reaches the driver
  EXPECT_TRUE(Drv().bgm[0].playing);
  KdSoundSysServer();
  EXPECT_EQ(u->_kd_RepeatCount, 1);
  int starts = 0;
  for (const auto& c : CommandsSince(base)) starts += c.code == KD_SOUND_CMD_BGM_START;
  EXPECT_EQ(starts, 1);

  EXPECT_EQ(KdSoundUtilityStop(h, 0), 1);
  EXPECT_EQ(u->_kd_RepeatF, 0);
  KdSoundSysServer();
  EXPECT_FALSE(Drv().bgm[0].playing);
  KdSoundSysServer();
  EXPECT_EQ(u->_kd_RepeatCount, 0);
}

// An SE bank bound to port `port`, downloaded.
s32 LoadSe(const fixture::EeImage& file, u8 port) {
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, file.Data(), 0);
  RunUntilTransferred();
  EXPECT_EQ(KdSoundUtilitySetPortToBank(h, port, 1), 1);
  return h;
}

TEST_F(SoundUtility, SeShotsReuseUnlockedSlotsAndRefuseWhenAllAreLocked) {
  fixture::EeImage file = MakeTlt({Pattern(50, 1), Pattern(300, 2), {}});
  s32 h = LoadSe(file, 2);
  KdSoundUtility* u = KdSoundGetUtility(h);
  u32 id = 0, last = 0;
  for (int i = 0; i < 49; ++i) {
    ASSERT_EQ(KdSoundUtilityShotSE(h, 60, &id, 3, 0), 1) << i;
    last = id;
  }
  EXPECT_EQ(u->_kd_SEReqBuff[0].msgId, last);  // the 49th went into slot 0 again
  EXPECT_EQ(u->_kd_CrntSECmd, 1);

  s32 h2 = LoadSe(file, 3);
  for (int i = 0; i < 48; ++i) ASSERT_EQ(KdSoundUtilityShotSE(h2, 60, &id, 3, 1), 1) << i;
  EXPECT_EQ(KdSoundUtilityShotSE(h2, 60, &id, 3, 1), 0);
  EXPECT_EQ(KdSoundGetUtility(h2)->Play(1, &id, 0), KD_SOUND_ERR_UNKNOWN);
  // Stopping one frees its slot.
  u32 first = KdSoundGetUtility(h2)->_kd_SEReqBuff[0].msgId;
  EXPECT_EQ(KdSoundUtilityStop(h2, first), 1);
  EXPECT_EQ(KdSoundGetUtility(h2)->_kd_SEReqBuff[0].lock, 0);
  EXPECT_EQ(KdSoundUtilityShotSE(h2, 60, &id, 3, 1), 1);
}

TEST_F(SoundUtility, SeControlsSendWhatTheDriverExpects) {
  fixture::EeImage file = MakeTlt({Pattern(50, 1), Pattern(300, 2), {}});
  s32 h = LoadSe(file, 4);
  KdSoundUtility* u = KdSoundGetUtility(h);
  KdSoundSysServer();
  EXPECT_EQ(KdSoundUtilitySetSEVolume(h, 0), 1);
  EXPECT_EQ(u->_kd_SE.velocity, 1);
  KdSoundUtilitySetSEVolume(h, 200);
  EXPECT_EQ(u->_kd_SE.velocity, 127);
  u32 id = 0;
  ASSERT_EQ(KdSoundUtilityShotSE(h, 200, &id, -4, 0), 1);
  EXPECT_EQ(u->_kd_SE.note, 127);
  EXPECT_EQ(u->_kd_SE.prog, 0);
  size_t base = Drv().commands.size();
  EXPECT_EQ(KdSoundUtilitySetOneShotSETimeVolume(h, id, 0, 30), 1);
  EXPECT_EQ(KdSoundUtilitySetOneShotSETimeVolume(h, id + 1000, 10, 30), 0);  // unknown id
  EXPECT_EQ(KdSoundUtilitySetVolume(h, 999), 1);
  EXPECT_EQ(KdSoundUtilitySePortAllSoundOff(h), 1);
  KdSoundSysServer();
  auto cmds = CommandsSince(base);
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0].code, KD_SOUND_CMD_SE_START);
  EXPECT_EQ(cmds[0].port, 4);
  EXPECT_EQ(cmds[1].code, KD_SOUND_CMD_SE_TIME_VOLUME);
  EXPECT_EQ(std::vector<u8>(cmds[1].param + 4, cmds[1].param + 9), (std::vector<u8>{0, 0, 0, 1, 30}));
  EXPECT_EQ(cmds[2].code, KD_SOUND_CMD_SE_PORT_VOLUME);
  EXPECT_EQ(Params(cmds[2]), (std::vector<u8>{0x00, 0x01}));
  EXPECT_EQ(cmds[3].code, KD_SOUND_CMD_SE_ALL_OFF);
  EXPECT_EQ(cmds[3].port, 1 + 4);
  EXPECT_EQ(Drv().errors, 0u);
}

TEST_F(SoundUtility, BindingWaitsForEveryPendingDownload) {
  fixture::EeImage a = MakeTlt({Pattern(50, 1), Pattern(300, 2), {}});
  fixture::EeImage b = MakeTlt({Pattern(50, 3), Pattern(70000, 4), {}});
  s32 ha = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, a.Data(), 0);
  KdSoundSysServer();
  KdSoundSysServer();
  s32 hb = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, b.Data(), 0);
  EXPECT_EQ(hb, ha + 1);
  EXPECT_EQ(KdSoundUtilitySetPortToBank(ha, 0, 0), 0);
  RunUntilTransferred();
  EXPECT_EQ(KdSoundUtilitySetPortToBank(ha, 0, 0), 1);
  EXPECT_EQ(KdSoundUtilitySetPortToBank(hb, 1, 0), 1);
  EXPECT_EQ(KdSoundUtilitySetPortToBank(77, 1, 0), 0);
  EXPECT_EQ(KdSoundUtilityShotSE(77, 1, nullptr, 0, 0), 0);
}

// The header's last control block is refused by a full DMA queue: the download is not complete
// until it has gone, so the binding cannot reach the driver before the end of the header.
TEST_F(SoundUtility, BindingWaitsForTheLastControlBlock) {
  Tlt t{Pattern(50, 1), Pattern(300, 2), {}};
  fixture::EeImage file = MakeTlt(t);
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, file.Data(), 0);
  ASSERT_GE(h, 0);
  KdSoundUtility* u = KdSoundGetUtility(h);
  const u32 prog = static_cast<u32>(u->_kd_Program_block);
  KdSoundSysServer();  // the body
  iop::SifInjectDmaQueueFull(1, Drv().control_block_addr);
  KdSoundSysServer();  // the header; its control block stays pending
  ASSERT_EQ(Drv().chunks.size(), 1u);
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 0);
  EXPECT_EQ(KdSoundUtilitySetPortToBank(h, 0, 0), 0);
  EXPECT_NE(u->_kd_pHeader, nullptr);  // the copies stay while the block is pending

  KdSoundSysServer();  // the pending block goes
  ASSERT_EQ(Drv().chunks.size(), 2u);
  EXPECT_EQ(Drv().chunks[1].end_flag, 1);
  EXPECT_EQ(Drv().Bank(prog)->header, t.header);
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);
  size_t base = Drv().commands.size();
  ASSERT_EQ(KdSoundUtilitySetPortToBank(h, 0, 0), 1);
  KdSoundSysServer();
  auto cmds = CommandsSince(base);
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds[0].code, KD_SOUND_CMD_PROGRAM_TO_PORT);
  EXPECT_EQ(Drv().errors, 0u);
}

TEST_F(SoundUtility, InPlacePayloadsMustBe64ByteAligned) {
  // Header sizes chosen so that every payload starts on a 64-byte boundary of a 64-aligned file.
  Tlt t{Pattern(64, 1), Pattern(128, 2), {}};
  fixture::KdcaBuilder b;
  b.AddList({fixture::Chunk("KSHD", t.header, 0, 0, 16), fixture::Chunk("KSBD", t.body, 0, 0, 16)});
  ByteVec bytes = b.Build();
  u32 hd = b.ChunkOffset(0, 0), bd = b.ChunkOffset(0, 1);
  fixture::KdcaBuilder aligned;
  u32 hs0 = 64 - hd % 64 < 16 ? 128 - hd % 64 : 64 - hd % 64;
  aligned.AddList({fixture::Chunk("KSHD", t.header, 0, 0, hs0), fixture::Chunk("KSBD", t.body, 0, 0, 64)});
  aligned.Build();
  bd = aligned.ChunkOffset(0, 1);
  u32 hs1 = 64 - bd % 64 < 16 ? 128 - bd % 64 : 64 - bd % 64;
  fixture::KdcaBuilder good;
  good.AddList({fixture::Chunk("KSHD", t.header, 0, 0, hs0), fixture::Chunk("KSBD", t.body, 0, 0, hs1)});
  fixture::EeImage in_place(good.Build(), 64);
  ASSERT_EQ((good.ChunkOffset(0, 0) + hs0) % 64, 0u);
  ASSERT_EQ((good.ChunkOffset(0, 1) + hs1) % 64, 0u);
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, in_place.Data(), 1);
  ASSERT_GE(h, 0);
  KdSoundUtility* u = KdSoundGetUtility(h);
  EXPECT_EQ(u->_kd_pBody, in_place.Data() + good.ChunkOffset(0, 1) + hs1);
  RunUntilTransferred();
  ASSERT_EQ(KdSoundUtilitySetPortToBank(h, 0, 0), 1);
  EXPECT_NE(u->_kd_pBody, nullptr);  // the file's own data is never freed

  // The plain builder puts the body 16 bytes into a 64-byte line.
  fixture::EeImage misaligned(bytes, 64);
  ASSERT_NE((bd = b.ChunkOffset(0, 1) + 16) % 64, 0u);
  {
    // A refusal of the file's data: named by the file in scope.
    testsupport::ErrorLines lines;
    const KdRefusalFile file("SE_STAGE1.TLT");
    EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, misaligned.Data(), 1), -1);
    EXPECT_EQ(lines.Get(), std::vector<std::string>{"SE_STAGE1.TLT: KSL error : sound bank data is not 64-byte aligned."});
  }
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);
}

TEST_F(SoundUtility, BadFilesAreRefused) {
  EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, nullptr, 0), -1);
  fixture::EeImage wrong_type = MakeTlt({Pattern(50, 1), Pattern(300, 2), {}});
  EXPECT_EQ(KdSoundSetSoundUtilityData(2, wrong_type.Data(), 0), -1);
  // A chunk that claims more bytes than the file holds.
  fixture::KdcaBuilder b;
  b.AddList({fixture::Chunk("KSHD", Pattern(50, 1)), fixture::Chunk("KSBD", Pattern(300, 2))});
  ByteVec bytes = b.Build();
  u32 size_field = b.ChunkOffset(0, 1) + 4;
  u32 huge = 0x10000;
  std::memcpy(&bytes[size_field], &huge, 4);
  fixture::EeImage overlong(bytes, 64);
  {
    // A refusal of the file's data: said once named by the file in scope, its repeat counted at
    // the flush; outside any scope it is said unnamed.
    testsupport::ErrorLines lines;
    {
      const KdRefusalFile file("BGM_STAGE1.TLT");
      EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, overlong.Data(), 0), -1);
      EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, overlong.Data(), 0), -1);
    }
    EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, overlong.Data(), 0), -1);
    const std::string said = "BGM_STAGE1.TLT: KSL error : illegal sound bank file.";
    EXPECT_EQ(lines.Get(), (std::vector<std::string>{said, "KSL error : illegal sound bank file."}));
    KdRefusalFlush();
    EXPECT_EQ(lines.Get(), (std::vector<std::string>{said, "KSL error : illegal sound bank file.",
                                                     "BGM_STAGE1.TLT: KSL error : illegal sound bank file. (2 times in all)."}));
  }
  fixture::EeImage not_kdca(fixture::Chunk("KSHD", Pattern(50, 1)), 64);
  EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, not_kdca.Data(), 0), -1);
  EXPECT_EQ(gKdSoundUtilityCont._kd_chainTop, nullptr);  // the failed loads left no utility
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);
}

// A file of another kind in a bank's place: a chunk container holding none of the bank's chunks
// (a model package's), or a description naming a kind that is neither music nor effects. Each is
// refused, named by the file in scope, and leaves no utility and no transfer behind.
TEST_F(SoundUtility, AFileOfAnotherKindIsRefusedByName) {
  fixture::KdcaBuilder package;
  package.AddList({fixture::Chunk("TLD0", Pattern(20, 1)), fixture::Chunk("VMDL", Pattern(64, 2))});
  fixture::EeImage other(package.Build(), 64);
  fixture::KdcaBuilder empty;
  empty.AddList({});
  fixture::EeImage no_chunks(empty.Build(), 64);
  fixture::EeImage bank = MakeTlt({Pattern(50, 1), Pattern(300, 2), {}});
  const struct {
    const char* name;
    int type;
    void* image;
    const char* said;
  } cases[] = {
      {"a model package", KD_SOUND_UTILITY_SE, other.Data(), "SE.TLT: KSL error : no sound bank in the file."},
      {"an empty container", KD_SOUND_UTILITY_BGM, no_chunks.Data(), "SE.TLT: KSL error : no sound bank in the file."},
      {"kind 2", 2, bank.Data(), "SE.TLT: KSL error : unknown sound bank kind 2."},
      {"kind -1", -1, bank.Data(), "SE.TLT: KSL error : unknown sound bank kind -1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ErrorLines lines;
    {
      const KdRefusalFile file("SE.TLT");
      EXPECT_EQ(KdSoundSetSoundUtilityData(c.type, c.image, 0), -1);
    }
    EXPECT_EQ(lines.Get(), (std::vector<std::string>{c.said}));
    KdRefusalReset();
    EXPECT_EQ(gKdSoundUtilityCont._kd_chainTop, nullptr);
    EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);
  }
  // The bank itself still loads.
  EXPECT_GE(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, bank.Data(), 0), 0);
}

TEST_F(SoundUtility, LoadFailsWhenTheBankLayerCannotTakeIt) {
  // Fill SPU2 memory so the bank's program block cannot be created.
  ASSERT_GE(KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_PROGRAM, KD_SOUND_SPU_END - 0x5010 - 512), 0);
  fixture::EeImage file = MakeTlt({Pattern(100, 1), Pattern(1000, 2), Pattern(30, 3)});
  size_t heap = ee::ArenaBytesInUse();
  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, file.Data(), 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "KSL error : not enough SPU2 local memory.");
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);  // nothing left pending on freed copies
  EXPECT_EQ(ee::ArenaBytesInUse(), heap);         // copies and utility freed
  // A small one still fits and gets the first handle.
  fixture::EeImage small = MakeTlt({Pattern(10, 1), Pattern(100, 2), {}});
  EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, small.Data(), 0), 0);
}

TEST_F(SoundUtility, BindingFailsWhenTheProgramCannotBeSet) {
  fixture::EeImage file = MakeTlt({Pattern(50, 1), Pattern(300, 2), {}});
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, file.Data(), 0);
  RunUntilTransferred();
  KdSoundUtility* u = KdSoundGetUtility(h);
  EXPECT_EQ(KdSoundUtilitySetPortToBank(h, 8, 0), 0);  // no SE output 8
  EXPECT_EQ(u->_kd_Ready, 0);
  EXPECT_NE(u->_kd_pBody, nullptr);
  // A full command queue also fails the binding.
  u8 none[1] = {0};
  while (Work()->Secondary_CmdBuf->SetQueue(0x7000000, 0, none)) {
  }
  EXPECT_EQ(KdSoundUtilitySetPortToBank(h, 0, 0), 0);
}

TEST_F(SoundUtility, EmptySequenceChunkMakesASequenceInEitherMode) {
  // Whether the payload is used in place or copied, a present but empty "KSSQ" is a sequence.
  for (int stable : {0, 1}) {
    fixture::KdcaBuilder probe;
    probe.AddList({fixture::Chunk("KSSQ", ByteVec{}, 0, 0, 16)});
    probe.Build();
    const u32 off = probe.ChunkOffset(0, 0);
    const u32 hs = 64 - off % 64 < 16 ? 128 - off % 64 : 64 - off % 64;  // payload on a 64-byte line
    fixture::KdcaBuilder b;
    b.AddList({fixture::Chunk("KSSQ", ByteVec{}, 0, 0, hs)});
    fixture::EeImage file(b.Build(), 64);
    ASSERT_EQ((b.ChunkOffset(0, 0) + hs) % 64, 0u) << stable;
    size_t first = Drv().chunks.size();
    s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, file.Data(), stable);
    ASSERT_GE(h, 0) << stable;
    KdSoundUtility* u = KdSoundGetUtility(h);
    EXPECT_EQ(u->_kd_Program_block, -1) << stable;
    ASSERT_GE(u->_kd_Sequence_block, 0) << stable;
    EXPECT_EQ(RunUntilTransferred(), 1) << stable;
    ASSERT_EQ(Drv().chunks.size(), first + 1) << stable;
    EXPECT_EQ(Drv().chunks[first].transfer_code, 5) << stable;
    EXPECT_EQ(Drv().chunks[first].end_flag, 1) << stable;
    EXPECT_EQ(Drv().chunks[first].transfer_size, 0u) << stable;
    KdSoundUtilityReset();
  }
}

TEST_F(SoundUtility, ResetDuringADownloadStopsReadingTheFreedCopies) {
  fixture::EeImage big = MakeTlt({Pattern(50, 1), Pattern(70000, 2), Pattern(40, 3)});
  fixture::EeImage other = MakeTlt({Pattern(20, 4), Pattern(100, 5), {}});
  s32 h = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_BGM, big.Data(), 0);
  ASSERT_GE(h, 0);
  KdSoundSysServer();  // the first body chunk is out; the rest still reads the copy
  ASSERT_EQ(Drv().chunks.size(), 1u);
  KdSoundUtilityReset();
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);
  EXPECT_EQ(KdSoundCheckSystemFlag(KD_SOUND_SYSTEM_TRANSFER), 0u);
  KdSoundSysServer();
  EXPECT_EQ(Drv().chunks.size(), 1u);  // nothing more of the destroyed bank goes out

  // A new bank after the reset streams from its own start.
  s32 h2 = KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, other.Data(), 0);
  ASSERT_EQ(h2, 0);
  EXPECT_EQ(RunUntilTransferred(), 2);
  ASSERT_EQ(Drv().chunks.size(), 3u);
  EXPECT_EQ(Drv().chunks[1].transfer_code, 1);
  EXPECT_EQ(Drv().chunks[1].transfer_size, 100u);
  EXPECT_EQ(Drv().chunks[1].bytes, Pattern(100, 5));
  EXPECT_EQ(Drv().chunks[2].transfer_code, 3);
  EXPECT_EQ(Drv().chunks[2].bytes, Pattern(20, 4));
  EXPECT_EQ(KdSoundUtilitySetPortToBank(h2, 0, 0), 1);
}

TEST_F(SoundUtility, ResetFreesEverythingAndRestartsHandles) {
  fixture::EeImage file = MakeTlt({Pattern(50, 1), Pattern(300, 2), {}});
  EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, file.Data(), 0), 0);
  EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, file.Data(), 0), 1);  // resolved already: fine
  RunUntilTransferred();
  KdSoundUtilityReset();
  EXPECT_EQ(KdSoundGetUtility(0), nullptr);
  EXPECT_EQ(gKdSoundUtilityCont.handle, 0u);
  EXPECT_EQ(KdSoundSetSoundUtilityData(KD_SOUND_UTILITY_SE, file.Data(), 0), 0);
}

}  // namespace
}  // namespace kdsound_test
