// Sound system and IOP client: start-up protocol, command queue and per-frame batches, chunked
// bank streaming with control blocks, full SIF queues, finish, restart and driver unload.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kd_sound_fixture.h"

namespace kdsound_test {
namespace {

using Sound = SoundTest;

// Builds repeatable test data: the same length and seed give the same bytes, so a test can compare
// what reached the driver with its source. For seed 1, byte 0 is (0 + 1) >> 3 = 0 and byte 1 is
// (131 + 1) >> 3 = 16.
std::vector<u8> Pattern(u32 n, u32 seed) {
  std::vector<u8> v(n);
  for (u32 i = 0; i < n; ++i) v[i] = static_cast<u8>((i * 131 + seed) >> 3);
  return v;
}

// The body makes no start-up call of its own: it checks the state that the fixture's start-up left
// in the work area and in the driver model. The RPC numbers are compared as one vector, so a
// missing, extra or reordered call fails.
TEST_F(Sound, StartUpFollowsTheDriverProtocol) {
  EXPECT_EQ(Drv().rpc_calls, (std::vector<u32>{0, 3, 4, 5, 6, 8}));
  EXPECT_EQ(Drv().packet_buffer_size, 128u * 1024);
  EXPECT_EQ(Drv().bgm_in, 1);
  EXPECT_EQ(Drv().se_out, 8);
  EXPECT_EQ(Drv().se_poly, 48);
  EXPECT_EQ(Drv().status_addr, ee::Addr(&Work()->ReceiveBlock));
  EXPECT_EQ(Work()->IOP_CmdBufferAddress, Drv().cmd_buffer_addr);
  EXPECT_EQ(Work()->IOP_EtcBufferSize, 0x8000);
  const KdSoundInformation& c = Work()->Core;
  EXPECT_EQ(c.library_version, 0x10103u);
  EXPECT_EQ(c.max_port_in_All, 9);
  EXPECT_EQ(c.max_port_out_All, 9);
  ASSERT_NE(c.port[0], nullptr);
  EXPECT_EQ(c.port[0]->_kdsd_index.kind, KD_SOUND_PORT_KIND_BGM);
  // The effect ports sit behind the music port, so their input number is one less than their slot:
  // port[3] has in_port 2. The null check is an ASSERT because the next lines dereference the
  // pointer.
  for (int i = 1; i <= 8; ++i) {
    ASSERT_NE(c.port[i], nullptr);
    EXPECT_EQ(c.port[i]->_kdsd_index.kind, KD_SOUND_PORT_KIND_SE);
    EXPECT_EQ(c.port[i]->_kdsd_index.in_port, i - 1);
  }
  // Nine ports fill slots 0 to 8, so the slot after them must stay null.
  EXPECT_EQ(c.port[9], nullptr);

  // SPU2 set-up in order.
  struct Row {
    int command;
    u32 entry, value;
  };
  // Rows are matched by position, so moving a call in the start-up code means moving its row here.
  // Rows 1 to 7 come back as rows 8 to 14 with bit 0 of the entry set. The values differ for 0x981
  // and 0xA81, which get 0 where 0x980 and 0xA80 get 0x3FFF.
  const Row expect[] = {{rSdInit, 0, 0},         {rSdSetCoreAttr, 2, 0},    {rSdSetParam, 0xB80, 0},
                        {rSdSetParam, 0xC80, 0}, {rSdSetParam, 0x980, 0x3FFF}, {rSdSetParam, 0xA80, 0x3FFF},
                        {rSdSetParam, 0xF80, 0}, {rSdSetParam, 0x1080, 0}, {rSdSetCoreAttr, 3, 0},
                        {rSdSetParam, 0xB81, 0}, {rSdSetParam, 0xC81, 0},  {rSdSetParam, 0x981, 0},
                        {rSdSetParam, 0xA81, 0}, {rSdSetParam, 0xF81, 0},  {rSdSetParam, 0x1081, 0},
                        {rSdSetParam, 0xD81, 0x7FFF}, {rSdSetParam, 0xE81, 0x7FFF}, {rSdSetParam, 0x801, 0xFFFC}};
  const auto& log = iop::SdRemoteLog();
  // The loop below runs over the log but also indexes the table, so a longer log would read past
  // the table's end if this check did not stop the test.
  ASSERT_EQ(log.size(), std::size(expect));
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].command, expect[i].command) << i;
    EXPECT_EQ(log[i].entry, expect[i].entry) << i;
    EXPECT_EQ(log[i].value, expect[i].value) << i;
  }

  // The effect-off command waits in the queue for the first frame.
  KdSoundSysServer();
  ASSERT_FALSE(Drv().commands.empty());
  EXPECT_EQ(Drv().commands[0].code, KD_SOUND_CMD_FX_WORK);
  EXPECT_EQ(Drv().commands[0].size, 7);
}

// A frame sends at most 32 commands and then queues a status request for the next one. The first
// measured frame therefore carries the old status request and commands 0 to 30. The second carries
// the remaining nine and the newer status request, which is why that request comes last.
TEST_F(Sound, FortyCommandsGoOutAsBatchesOfAtMost32) {
  KdSoundSysServer();  // flush the start-up command
  size_t base = Drv().commands.size();
  u32 batches = Drv().batches;
  for (u32 i = 0; i < 40; ++i) {
    u8 b = static_cast<u8>(i);
    ASSERT_EQ(_KdSoundQueueCommand(0x7000000 + i, static_cast<u16>(i), &b, 1), KD_SOUND_SUCCESS);
  }
  KdSoundSysServer();
  EXPECT_EQ(Drv().batches, batches + 1);
  EXPECT_EQ(Drv().commands.size() - base, 32u);  // last frame's status request and 31 of ours
  KdSoundSysServer();
  std::vector<u32> ours;
  // Status requests are mixed in with the test's own commands, so the codes are filtered by the
  // range the test uses before order and count are checked.
  for (u32 code : CodesSince(base))
    if (code >= 0x7000000) ours.push_back(code);
  ASSERT_EQ(ours.size(), 40u);
  for (u32 i = 0; i < 40; ++i) EXPECT_EQ(ours[i], 0x7000000 + i);
  EXPECT_EQ(Drv().commands.back().code, KD_SOUND_CMD_PORT_STATUS);
  // The driver received each parameter byte behind its length.
  EXPECT_EQ(Drv().commands[base + 5].size, 1);
  // Offset 0 after base is the status request, so offset 5 is the command queued with i = 4, whose
  // single parameter byte is 4.
  EXPECT_EQ(Drv().commands[base + 5].param[0], 4);
}

TEST_F(Sound, FullSifQueueKeepsTheBatchForTheNextFrame) {
  KdSoundSysServer();
  size_t base = Drv().commands.size();
  for (u32 i = 0; i < 3; ++i) ASSERT_EQ(_KdSoundQueueCommand(0x7100000 + i, 0, nullptr, 0), KD_SOUND_SUCCESS);
  // The refusal is tied to the address of the driver's command buffer and is used up by one
  // transfer, so the next frame can go through.
  iop::SifInjectDmaQueueFull(1, Drv().cmd_buffer_addr);
  testing::internal::CaptureStdout();
  KdSoundSysServer();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("KSL error: DMA queue buffer is full.\n"), std::string::npos);
  // Nothing of the refused batch may arrive, not even a part, or the resend would run some
  // commands twice.
  EXPECT_EQ(Drv().commands.size(), base);
  EXPECT_EQ(Work()->Primary_CmdBuf.validsize, 4u);  // held: status request and our three
  KdSoundSysServer();
  std::vector<u32> codes = CodesSince(base);
  ASSERT_EQ(codes.size(), 5u);  // the held batch plus the status request of the failed frame
  // Index 0 is the older status request, so the test's three commands are at 1 to 3, in the order
  // they were queued. The newer status request follows at 4.
  EXPECT_EQ(codes[1], 0x7100000u);
  EXPECT_EQ(codes[3], 0x7100002u);
  EXPECT_EQ(Work()->Primary_CmdBuf.validsize, 0u);
}

// One expected control block. In these tests code 1 opens a wave body and 2 continues it, 3
// carries the header, 5 opens a sequence and 6 continues it. The end flag is set on the last chunk
// of its part, not just on the last of the whole download.
struct ChunkExpect {
  u8 code;
  u8 end;
  u32 size;
};

// One chunk leaves per frame, the body before the header. 100000 bytes make three chunks of 32768,
// which is 98304, and a last one of 1696. The header's 100 bytes then take a fifth frame.
TEST_F(Sound, WaveBodyAndHeaderStreamInChunksWithControlBlocks) {
  // The transfer call is given addresses and the data is read in later frames, so these vectors
  // must live until the download has finished.
  std::vector<u8> body = Pattern(100000, 1), header = Pattern(100, 7);
  s32 block = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_PROGRAM, 100000);
  ASSERT_GE(block, 0);
  KdSoundBankBlock* b = Work()->Memory_Block->GetBank(static_cast<u32>(block));
  ASSERT_EQ(KdSoundTransferWaveData(static_cast<u32>(block), ee::Addr(body.data()), 100000, ee::Addr(header.data()),
                                    100),
            KD_SOUND_SUCCESS);
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 0);
  const ChunkExpect expect[] = {{1, 0, 32768}, {2, 0, 32768}, {2, 0, 32768}, {2, 1, 1696}, {3, 1, 100}};
  for (size_t i = 0; i < std::size(expect); ++i) {
    // Completion is asked for before each frame, so the download must still count as pending when
    // just the header is left.
    EXPECT_EQ(KdSoundCheckCompleteTransfer(), 0) << i;
    KdSoundSysServer();
    ASSERT_EQ(Drv().chunks.size(), i + 1);
    const iop::SoundChunkRecord& r = Drv().chunks[i];
    EXPECT_EQ(r.transfer_code, expect[i].code) << i;
    EXPECT_EQ(r.end_flag, expect[i].end) << i;
    EXPECT_EQ(r.transfer_size, expect[i].size) << i;
    EXPECT_EQ(r.block_number, static_cast<u32>(block)) << i;
    if (r.transfer_code <= 2) {
      // Body chunks all carry the start address of the block, not the address where their own
      // bytes land.
      EXPECT_EQ(r.spu_top, b->spu_addr);
    }
    EXPECT_EQ(_KdSoundCheckDriverFlag(KD_SOUND_DRIVER_BUSY), 0u);  // the driver consumed it
  }
  EXPECT_EQ(Drv().chunks[4].data_size, 100u);
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);  // in the frame that freed the entry
  EXPECT_EQ(KdSoundCheckSystemFlag(KD_SOUND_SYSTEM_TRANSFER), 0u);
  const iop::SoundBankRecord* rec = Drv().Bank(static_cast<u32>(block));
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->body_complete);
  EXPECT_TRUE(rec->header_complete);
  EXPECT_EQ(rec->header, header);
  EXPECT_EQ(rec->body_top, b->spu_addr);
  EXPECT_EQ(std::memcmp(iop::SpuMemory(b->spu_addr, 100000), body.data(), 100000), 0);
  size_t n = Drv().chunks.size();
  // A finished download has left the list, so a further frame must not send a chunk.
  KdSoundSysServer();
  EXPECT_EQ(Drv().chunks.size(), n);
}

// 70000 bytes make chunks of 32768, 32768 and 4464. The second one is refused once and must go out
// a frame later without being skipped or counted twice.
TEST_F(Sound, FullSifQueueSendsTheSameChunkAgainNextFrame) {
  std::vector<u8> body = Pattern(70000, 3);
  s32 block = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_SE_PROGRAM, 70000);
  ASSERT_EQ(KdSoundTransferWaveData(static_cast<u32>(block), ee::Addr(body.data()), 70000, 0, 0), KD_SOUND_SUCCESS);
  KdSoundSysServer();
  ASSERT_EQ(Drv().chunks.size(), 1u);
  // Aimed at the chunk buffer, this refuses the data itself. The control block test below aims at
  // the control block's address instead.
  iop::SifInjectDmaQueueFull(1, Drv().chunk_buffer_addr);
  KdSoundSysServer();
  EXPECT_EQ(Drv().chunks.size(), 1u);
  // The retry mark stays set while the refused chunk waits and is back at 0 once the download is
  // through.
  EXPECT_EQ(Work()->Core.transferRetry, 1);
  EXPECT_NE(KdSoundCheckSystemFlag(KD_SOUND_SYSTEM_TRANSFER), 0u);
  // The refused chunk never left: the driver is not marked busy with it.
  EXPECT_EQ(_KdSoundCheckDriverFlag(KD_SOUND_DRIVER_BUSY), 0u);
  RunUntilTransferred();
  ASSERT_EQ(Drv().chunks.size(), 4u);  // 32768, 32768, 4464, then the empty header
  EXPECT_EQ(Work()->Core.transferRetry, 0);
  EXPECT_EQ(Drv().chunks[1].transfer_code, 2);
  EXPECT_EQ(Drv().chunks[1].bytes, std::vector<u8>(body.begin() + 32768, body.begin() + 65536));
  EXPECT_EQ(Drv().chunks[2].transfer_size, 4464u);
  EXPECT_EQ(Drv().chunks[3].transfer_code, 3);
  EXPECT_EQ(Drv().chunks[3].transfer_size, 0u);
  u32 spu = Work()->Memory_Block->GetBank(static_cast<u32>(block))->spu_addr;
  EXPECT_EQ(std::memcmp(iop::SpuMemory(spu, 70000), body.data(), 70000), 0);
}

// The driver model records a chunk when its control block arrives, so a refused block leaves the
// log empty. The next frame must deliver that block before another chunk starts, or the first
// chunk would be lost. 40000 bytes make 32768 and then 7232.
TEST_F(Sound, RefusedControlBlockIsSentBeforeAnyNewChunk) {
  std::vector<u8> seq = Pattern(40000, 5);
  s32 block = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_SEQUENCE, 0);
  ASSERT_EQ(KdSoundTransferSequnece(static_cast<u32>(block), ee::Addr(seq.data()), 40000), KD_SOUND_SUCCESS);
  iop::SifInjectDmaQueueFull(1, Drv().control_block_addr);
  KdSoundSysServer();
  EXPECT_TRUE(Drv().chunks.empty());
  KdSoundSysServer();  // the control block of the first chunk
  ASSERT_EQ(Drv().chunks.size(), 1u);
  EXPECT_EQ(Drv().chunks[0].transfer_code, 5);
  RunUntilTransferred();
  ASSERT_EQ(Drv().chunks.size(), 2u);
  EXPECT_EQ(Drv().chunks[1].transfer_code, 6);
  EXPECT_EQ(Drv().chunks[1].end_flag, 1);
  EXPECT_EQ(Drv().Bank(static_cast<u32>(block))->sequence, seq);
}

// With a size of 0 and a null address, one block is both first and last: code 5 with the end flag
// set. That lets the driver close the sequence and the download complete in the same frame.
TEST_F(Sound, EmptySequenceStillSendsOneControlBlock) {
  s32 block = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_SEQUENCE, 0);
  ASSERT_EQ(KdSoundTransferSequnece(static_cast<u32>(block), 0, 0), KD_SOUND_SUCCESS);
  KdSoundSysServer();
  ASSERT_EQ(Drv().chunks.size(), 1u);
  EXPECT_EQ(Drv().chunks[0].transfer_code, 5);
  EXPECT_EQ(Drv().chunks[0].end_flag, 1);
  EXPECT_EQ(Drv().chunks[0].transfer_size, 0u);
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);
  EXPECT_EQ(Drv().errors, 0u);
}

// Both sequences fit in a single chunk, so the two downloads take two steps and the block numbers
// show the order in which they were served.
TEST_F(Sound, DownloadsAreServedFirstInFirstOut) {
  std::vector<u8> a = Pattern(10, 1), b = Pattern(20, 2);
  s32 sa = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_SEQUENCE, 0);
  s32 sb = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_SE_SEQUENCE, 0);
  KdSoundTransferSequnece(static_cast<u32>(sa), ee::Addr(a.data()), 10);
  KdSoundTransferSequnece(static_cast<u32>(sb), ee::Addr(b.data()), 20);
  EXPECT_EQ(RunUntilTransferred(), 2);
  ASSERT_EQ(Drv().chunks.size(), 2u);
  EXPECT_EQ(Drv().chunks[0].block_number, static_cast<u32>(sa));
  EXPECT_EQ(Drv().chunks[1].block_number, static_cast<u32>(sb));
}

TEST_F(Sound, AfterFinishNothingIsSentAndRestartBringsItBack) {
  std::vector<u8> seq = Pattern(100000, 9);
  s32 block = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_SEQUENCE, 0);
  KdSoundTransferSequnece(static_cast<u32>(block), ee::Addr(seq.data()), 100000);
  // 100000 bytes need four chunks, so after one frame the finish call comes in the middle of a
  // download.
  KdSoundSysServer();
  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundFinish(), KD_SOUND_SUCCESS);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\n--------------------------\n >>> KSL Finished ... <<< \n--------------------------\n\n"),
            std::string::npos);
  EXPECT_EQ(Drv().rpc_calls.back(), 9u);  // the bank manager's release, after the finish call
  EXPECT_EQ(Drv().rpc_calls[Drv().rpc_calls.size() - 2], 1u);
  EXPECT_FALSE(Drv().initialised);
  EXPECT_EQ(Work()->Secondary_CmdBuf, nullptr);
  EXPECT_EQ(Work()->Memory_Block, nullptr);
  EXPECT_EQ(Work()->BankTrans_Top, nullptr);
  for (KdSoundPort* p : Work()->Core.port) EXPECT_EQ(p, nullptr);
  // The count is taken after the finish, so the comparison below covers just the calls made while
  // the system is down. The frame call then succeeds without doing anything, while a control call
  // is refused.
  u32 dmas = iop::SifDmaRequestCount();
  EXPECT_EQ(KdSoundSysServer(), KD_SOUND_SUCCESS);
  EXPECT_EQ(KdSoundSetOutputMode(1), KD_SOUND_ERR_NO_INITIALIZE);
  EXPECT_EQ(iop::SifDmaRequestCount(), dmas);

  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundRestart(), KD_SOUND_SUCCESS);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" >>> KSL Reset ... <<< \n"), std::string::npos);
  EXPECT_EQ(Drv().rpc_calls.back(), 10u);
  EXPECT_TRUE(Drv().initialised);
  // Restart takes no arguments, yet the ninth port is back, so the port counts of the first start
  // are used again.
  ASSERT_NE(Work()->Core.port[8], nullptr);
  size_t base = Drv().commands.size();
  KdSoundSysServer();
  EXPECT_EQ(CodesSince(base), std::vector<u32>{KD_SOUND_CMD_FX_WORK});
  EXPECT_GT(iop::SifDmaRequestCount(), dmas);
}

TEST_F(Sound, RestartAndStartAreRefusedWhileRunning) {
  EXPECT_EQ(KdSoundRestart(), KD_SOUND_ERR_SERVER_BUSY);
  EXPECT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_ERR_SERVER_BUSY);
}

TEST_F(Sound, MasterVolumeMediaTypeAndOutputMode) {
  struct Case {
    s16 in;
    u16 core1;
  };
  // Values are clamped to 0 to 0x3FFF: 20000 becomes 0x3FFF, -5 becomes 0 and 0x1234 passes
  // unchanged. Core 1 changes at once, without a frame, and core 0 keeps 0x3FFF. The 0x1234 case
  // must stay last because the reads below expect it.
  for (Case c : {Case{20000, 0x3FFF}, Case{-5, 0}, Case{0x1234, 0x1234}}) {
    EXPECT_EQ(KdSetMasterVolume(c.in), KD_SOUND_SUCCESS);
    EXPECT_EQ(iop::SpuCoreParam(1, SD_P_MVOLL), c.core1) << c.in;
    EXPECT_EQ(iop::SpuCoreParam(1, SD_P_MVOLR), c.core1) << c.in;
    EXPECT_EQ(iop::SpuCoreParam(0, SD_P_MVOLL), 0x3FFF);
  }
  KdSoundSysServer();  // the driver rewrites the status block after the batch
  struct Read {
    u32 type;
    s16 value;
  };
  // Types 3 and 4 give the value held by core 0, and types 0, 2 and 6 the one held by core 1.
  for (Read r : {Read{4, 0x3FFF}, Read{2, 0x1234}, Read{6, 0x1234}, Read{3, 0x3FFF}, Read{0, 0x1234}}) {
    EXPECT_EQ(KdGetMasterVolume(r.type), r.value) << r.type;
  }
  KdSetMediaTypeSPDIF(1);
  EXPECT_EQ(iop::SpuCoreAttr(0, SD_C_SPDIF_MODE), 0x800);
  KdSetMediaTypeSPDIF(2);
  EXPECT_EQ(iop::SpuCoreAttr(0, SD_C_SPDIF_MODE), 0);

  // Both mode calls fall after this mark, so finding a single command shows that the illegal mode
  // 2 queued nothing.
  size_t base = Drv().commands.size();
  EXPECT_EQ(KdSoundSetOutputMode(0), KD_SOUND_SUCCESS);
  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundSetOutputMode(2), KD_SOUND_ERR_PARAM_ILLEGAL);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "KSL error : illegal output mode.");
  KdSoundSysServer();
  auto cmds = CommandsSince(base);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].code, KD_SOUND_CMD_OUTPUT_MODE);
  EXPECT_EQ(Params(cmds[0]), std::vector<u8>{0});
  EXPECT_EQ(Drv().output_mode, 0);
}

TEST_F(Sound, UnloadDriverStopsAndUnloadsTheModule) {
  int id = Drv().module_id;
  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundUnloadDriver(), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\nID = " + std::to_string(id) + "\n"), std::string::npos);
  EXPECT_FALSE(iop::ModuleRunning(id));
  EXPECT_FALSE(Drv().running);
  EXPECT_EQ(KdSoundUnloadDriver(), 0);  // nobody answers any more
}

// The driver's buffers go back to the IOP with the module: it can be unloaded and loaded again
// as often as the game likes.
TEST_F(Sound, TheDriverCanBeUnloadedAndLoadedAgainManyTimes) {
  // The amount in use with the driver loaded and started is the yardstick for the loop: unloading
  // must bring it to 0 and a new start back to exactly this figure, so a leak shows in the first
  // round.
  const u32 held = iop::IopBytesInUse();
  EXPECT_GT(held, 0x8000u);  // the chunk buffer and the rest
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    // The order matters: finish while the driver can still answer, then unload, then load the
    // module before initializing, because a start without a driver fails at the bind.
    ASSERT_EQ(KdSoundFinish(), KD_SOUND_SUCCESS);
    testing::internal::CaptureStdout();
    ASSERT_EQ(KdSoundUnloadDriver(), 1);
    // Ends the capture and drops the text. Google Test allows one stdout capture at a time, so the
    // next round could not begin its own otherwise.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(iop::IopBytesInUse(), 0u);
    ASSERT_GT(iop::StartServiceModule(iop::kSoundDriverModuleName, 0, nullptr, nullptr), 0);
    ASSERT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_SUCCESS);
    EXPECT_EQ(iop::IopBytesInUse(), held);
  }
  std::vector<u8> seq = Pattern(100, 1);
  s32 block = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_SEQUENCE, 0);
  ASSERT_EQ(KdSoundTransferSequnece(static_cast<u32>(block), ee::Addr(seq.data()), 100), KD_SOUND_SUCCESS);
  RunUntilTransferred();
  EXPECT_EQ(Drv().Bank(static_cast<u32>(block))->sequence, seq);
}

TEST(SoundQueue, RingOf320AcceptsRefusesAndWraps) {
  KdSoundCommandQueue q(320);
  ASSERT_FALSE(q.CheckError());
  EXPECT_EQ(q.GetQueue().code, 0u);  // empty: all-zero packet
  // The first byte is the number of parameters and the rest are the parameters themselves, here
  // one byte.
  u8 params[2] = {1, 0};
  for (u32 i = 0; i < 320; ++i) {
    params[1] = static_cast<u8>(i);
    ASSERT_EQ(q.SetQueue(i, static_cast<u16>(i), params), 1) << i;
  }
  EXPECT_EQ(q.SetQueue(999, 0, params), 0);
  KdSoundCommandPacket p = q.GetQueue();
  // Command 0 has the same code as the packet an empty queue returns, so the size of 1 is what
  // shows that a real entry came out.
  EXPECT_EQ(p.code, 0u);
  EXPECT_EQ(p.size, 1);
  EXPECT_EQ(q._kdsd_queue[0].packet.code, KdSoundCommandQueue::kFreeCode);
  EXPECT_EQ(q.SetQueue(320, 7, params), 1);  // goes into the freed first entry
  // Code 320 was written to slot 0, so reading it last shows that the read position wraps as well.
  // The refused code 999 must not turn up.
  for (u32 i = 1; i <= 320; ++i) EXPECT_EQ(q.GetQueue().code, i);
  EXPECT_EQ(q._kdsd_number, 0);
}

// A packet holds 24 parameter bytes. A count of 25 is refused as a whole, leaving the queue empty,
// instead of being cut short.
TEST(SoundQueue, ParameterListsLongerThanAPacketAreRefused) {
  KdSoundCommandQueue q(4);
  u8 params[1 + 26] = {};
  params[0] = 25;
  EXPECT_EQ(q.SetQueue(1, 0, params), 0);
  EXPECT_EQ(q._kdsd_number, 0);
  params[0] = 24;
  for (int i = 1; i <= 24; ++i) params[i] = static_cast<u8>(i);
  EXPECT_EQ(q.SetQueue(1, 0, params), 1);
  KdSoundCommandPacket p = q.GetQueue();
  EXPECT_EQ(p.size, 24);
  EXPECT_EQ(p.param[23], 24);
}

// Has no set-up of its own, so a test chooses the driver and calls the start itself. The shared
// shutdown runs afterwards, also when an ASSERT ends the test early.
class SoundStart : public ::testing::Test {
 protected:
  void TearDown() override { ShutDown(); }
};

// Works through the failures in the order a start can meet them, loading a driver with the wanted
// fault before each group. It ends with a successful start, which shows that the failures left
// nothing behind to block one.
TEST_F(SoundStart, FailuresOfBindingTheDriverAndItsReplies) {
  // No driver module: the bind fails at once.
  iop::SifReset();
  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_ERR_SIF_RPC_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "KSL error: sceSifBindRpc is failed.\n");

  iop::SoundDriverConfig refuse;
  refuse.refuse_init = true;
  ASSERT_GT(StartDriver(refuse), 0);
  EXPECT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_ERR_CANT_INITIALIZE);

  ASSERT_GT(StartDriver(), 0);
  // Here the driver is willing but one RPC is refused on the way, and the caller gets the same
  // error as for a driver that declines.
  iop::SifInjectRpcRefusal(1);
  EXPECT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_ERR_CANT_INITIALIZE);

  iop::SoundDriverConfig zero;
  zero.report_zero_chunk_size = true;
  ASSERT_GT(StartDriver(zero), 0);
  EXPECT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_ERR_DRIVER_ERROR);
  // The start fails after the driver has been reached, so what was set up by then must be gone: no
  // command queue and no memory block may remain.
  EXPECT_EQ(Work()->Secondary_CmdBuf, nullptr);
  EXPECT_EQ(Work()->Memory_Block, nullptr);
  EXPECT_EQ(KdSoundSysServer(), KD_SOUND_SUCCESS);  // never started: does nothing

  // A driver that will not write the status block: downloads would wait for it for ever.
  iop::SoundDriverConfig no_status;
  no_status.refuse_status_block = true;
  ASSERT_GT(StartDriver(no_status), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_ERR_DRIVER_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "KSL error: sound driver refused the status block.\n");
  EXPECT_EQ(Work()->Secondary_CmdBuf, nullptr);
  EXPECT_EQ(Work()->Memory_Block, nullptr);
  EXPECT_EQ(KdSoundSysServer(), KD_SOUND_SUCCESS);  // never started: does nothing

  ASSERT_GT(StartDriver(), 0);
  EXPECT_EQ(KdSoundInitialize(128, 17, 1, 8, 8, 1, 48), KD_SOUND_ERR_PARAM_OVER);
  EXPECT_EQ(KdSoundInitialize(128, 1, 9, 8, 8, 1, 48), KD_SOUND_ERR_PARAM_OVER);
  EXPECT_EQ(KdSoundInitialize(128, -1, 1, 8, 8, 1, 48), KD_SOUND_ERR_PARAM_OVER);
  // Adding another port count to 0x7FFFFFFF does not fit in a signed 32-bit integer, so a limit on
  // the sum alone could miss it.
  EXPECT_EQ(KdSoundInitialize(128, 1, 0x7FFFFFFF, 8, 8, 1, 48), KD_SOUND_ERR_PARAM_OVER);  // sum overflows
  // A server that is not up yet is asked again until it answers.
  iop::SifInjectBindNotReady(3);
  // The driver loaded before the four refused parameter sets is used again, so those refusals must
  // leave it able to start.
  EXPECT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_SUCCESS);
}

}  // namespace
}  // namespace kdsound_test
