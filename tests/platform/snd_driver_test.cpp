// Sound-driver stand-in spoken to directly over SIF: RPC answers, status block contents, and the
// refusal of malformed batches and chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "iop/libsdr.h"
#include "iop/sound_driver.h"

namespace {

using iop::snd::CommandBatch;
using iop::snd::ControlBlock;
using iop::snd::StatusBlock;

// Plays the EE client of the driver: requests go out by RPC, batches and chunks by DMA into the
// driver's buffers, and answers are read from status_, which the driver fills once Init has given
// it the address.
class SoundDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resets come first, because the registration, start and bind below build on the cleared
    // state.
    iop::SifReset();
    iop::SpuReset();
    iop::SetSoundDriverConfig({});
    iop::RegisterServiceModule(iop::SoundDriverModule());
    id_ = iop::StartServiceModule(iop::kSoundDriverModuleName, 0, nullptr, nullptr);
    ASSERT_GT(id_, 0);
    ASSERT_EQ(sceSifBindRpc(&cd_, iop::kSoundDriverServerId, 0), 0);
    ASSERT_NE(cd_.serve, nullptr);
  }
  void TearDown() override { iop::SifReset(); }

  // One buffer carries both request and reply. It is zeroed so that words of an earlier call do
  // not pass as arguments, holds at most 16 of them, and gives back the first reply word. The
  // check is an EXPECT because gtest's ASSERT needs a void function.
  s32 Call(u32 fno, std::vector<s32> args = {}) {
    std::memset(rpc_, 0, sizeof rpc_);
    for (size_t i = 0; i < args.size(); ++i) rpc_[i] = args[i];
    EXPECT_EQ(sceSifCallRpc(&cd_, fno, 0, rpc_, 64, rpc_, 64, nullptr, nullptr), 0);
    return rpc_[0];
  }
  void Send(u32 iop_addr, const void* p, u32 n) {
    sceSifDmaData d{ee::Addr(p), iop_addr, n, 0};
    ASSERT_NE(sceSifSetDma(&d, 1), 0u);
  }
  // Function 0 sets the driver up, with the SE polyphony of 2 as last argument; function 8 then
  // registers the status block.
  void Init() {
    ASSERT_EQ(Call(0, {128 * 1024, 1, 1, 8, 8, 1, 2}), 0);
    ASSERT_EQ(Call(8, {static_cast<s32>(ee::Addr(&status_))}), 0);
  }
  // Sends one piece of a sound bank. Codes 1 and 2 start and continue the body, 3 and 4 the
  // header, and 5 starts the sequence. The data goes first, since the control block tells the
  // driver to use what is already in the chunk buffer.
  void Chunk(u8 code, u8 end, const std::vector<u8>& bytes, u32 data_size, u32 spu_top, u32 block) {
    const auto& d = iop::SoundDriver();
    if (!bytes.empty()) Send(d.chunk_buffer_addr, bytes.data(), static_cast<u32>(bytes.size()));
    ControlBlock cb{};
    cb.transfer_code = code;
    cb.end_flag = end;
    cb.transfer_size = static_cast<u32>(bytes.size());
    cb.data_size = data_size;
    cb.spu_top = spu_top;
    cb.block_number = block;
    // Set before the control block goes out, so that a 0 found afterwards must be the driver's
    // answer.
    status_.driver_status = 1u << 30;
    Send(d.control_block_addr, &cb, sizeof cb);
  }

  int id_ = 0;
  sceSifClientData cd_{};
  alignas(64) s32 rpc_[16] = {};
  alignas(64) StatusBlock status_{};
};

TEST_F(SoundDriver, AnswersTheClientsRpcCalls) {
  const auto& d = iop::SoundDriver();
  EXPECT_EQ(Call(7), id_);
  EXPECT_EQ(Call(3), static_cast<s32>(d.cmd_buffer_addr));
  EXPECT_EQ(Call(5), 0x8000);
  EXPECT_EQ(Call(0, {0, 17, 1, 1, 1, 1, 1}), -1);  // more inputs than the driver has
  EXPECT_EQ(Call(0, {0, 1, 9, 1, 8, 1, 1}), -1);   // more outputs
  // 0x7FFFFFFF + 1 does not fit in an s32, so a check of the plain sum could let these counts
  // through.
  EXPECT_EQ(Call(0, {0, 1, 0x7FFFFFFF, 1, 1, 1, 1}), -1);  // output counts whose sum overflows
  EXPECT_FALSE(d.initialised);
  Init();
  EXPECT_TRUE(d.initialised);
  EXPECT_EQ(status_.port_volume[0], 0x100);
  EXPECT_EQ(Call(8, {0}), -1);  // no status block at address 0
  EXPECT_EQ(Call(42), -1);
  EXPECT_EQ(Call(1), 0);
  EXPECT_FALSE(d.initialised);
  // Function 10 brings the driver back up without any arguments.
  EXPECT_EQ(Call(10), 0);
  EXPECT_TRUE(d.initialised);
}

TEST_F(SoundDriver, StatusBlockCarriesVolumesAndPlayState) {
  Init();
  sceSdRemoteInit();
  sceSdRemote(1, rSdSetParam, 0x981, 0x1111);
  sceSdRemote(1, rSdSetParam, 0xA80, 0x2222);
  CommandBatch b{};
  b.validsize = 4;
  // A packet holds the command code, a port, the number of data bytes and the bytes. Order matters
  // within the batch: a sequence has to be set before its start, or the start stays silent.
  b.buffer[0] = {iop::snd::kCmdBgmSetSequence, 0, 3, {1, 0, 2}};
  b.buffer[1] = {iop::snd::kCmdBgmStart, 0, 1, {0}};
  b.buffer[2] = {iop::snd::kCmdSeAssign, 0, 1, {0}};
  b.buffer[3] = {iop::snd::kCmdSeStart, 0, 10, {0, 1, 60, 100, 64, 0, 0, 0, 0, 9}};
  Send(iop::SoundDriver().cmd_buffer_addr, &b, sizeof b);
  EXPECT_EQ(status_.driver_status, 0u);
  EXPECT_EQ(status_.in_play_midi[0], 1);
  EXPECT_EQ(status_.in_play_se[0], 1);
  EXPECT_EQ(status_.is_change_status, 1);
  // The single BGM output takes index 0, so SE port 0 is counted at index 1.
  EXPECT_EQ(status_.port_voice[1], 1);
  EXPECT_EQ(status_.all_voice, 1);
  EXPECT_EQ(status_.master_volume_l[1], 0x1111);
  EXPECT_EQ(status_.master_volume_r[0], 0x2222);
  ASSERT_EQ(iop::SoundDriver().se_voices[1].size(), 1u);
  // The message id is the last data byte of the start packet.
  EXPECT_EQ(iop::SoundDriver().se_voices[1][0].msg_id, 9u);
  // Beyond the SE polyphony (2) the port's oldest voice is taken.
  b.validsize = 2;
  b.buffer[0] = {iop::snd::kCmdSeStart, 0, 10, {0, 1, 61, 100, 64, 0, 0, 0, 0, 10}};
  b.buffer[1] = {iop::snd::kCmdSeStart, 0, 10, {0, 1, 62, 100, 64, 0, 0, 0, 0, 11}};
  Send(iop::SoundDriver().cmd_buffer_addr, &b, sizeof b);
  EXPECT_EQ(status_.port_voice[1], 2);
  // Voice 9 was playing; 10 fills the second place and 11 pushes out 9, which leaves 10 in front.
  EXPECT_EQ(iop::SoundDriver().se_voices[1][0].msg_id, 10u);
  // Picks the voice by output and message id, so 11 plays on. The status block follows without
  // another batch.
  iop::SoundDriverEndOneShot(1, 10);
  iop::SoundDriverEndSequence(0);
  EXPECT_EQ(status_.port_voice[1], 1);
  EXPECT_EQ(status_.in_play_midi[0], 0);
}

TEST_F(SoundDriver, MalformedPacketsAreLoggedButNotApplied) {
  Init();
  CommandBatch b{};
  b.validsize = 4;
  b.buffer[0] = {iop::snd::kCmdBgmPortVolume, 0, 30, {}};   // more bytes than a packet has
  b.buffer[1] = {iop::snd::kCmdSePortVolume, 12, 2, {1, 0}};  // no such output
  b.buffer[2] = {0x5555, 0, 0, {}};                           // unknown command
  b.buffer[3] = {iop::snd::kCmdBgmStart, 0, 1, {0}};           // no sequence: stays silent
  Send(iop::SoundDriver().cmd_buffer_addr, &b, sizeof b);
  const auto& d = iop::SoundDriver();
  ASSERT_EQ(d.commands.size(), 4u);
  // Understood means that the packet was well formed, not that it had an effect: the start without
  // a sequence counts as understood.
  for (const auto& c : d.commands) EXPECT_EQ(c.understood, c.code == iop::snd::kCmdBgmStart);
  EXPECT_FALSE(d.bgm[0].playing);
  // Three packets were refused, yet the count is 1, so it is no tally of refused packets.
  EXPECT_EQ(d.errors, 1u);
  // With this count the batch is dropped whole, and not even its valid packets reach the log.
  b.validsize = 33;
  Send(iop::SoundDriver().cmd_buffer_addr, &b, sizeof b);
  EXPECT_EQ(d.commands.size(), 4u);
}

TEST_F(SoundDriver, ChunksAreCheckedAgainstOrderAndSoundMemory) {
  Init();
  const auto& d = iop::SoundDriver();
  Chunk(2, 0, {1, 2, 3}, 0, 0, 0);  // a continuation with no start
  EXPECT_EQ(d.errors, 1u);
  EXPECT_EQ(status_.driver_status, 0u);  // still answered: the client may go on
  // Four bytes from two before the end would run two bytes over.
  Chunk(1, 1, {1, 2, 3, 4}, 0, iop::kSpuMemorySize - 2, 1);  // past the end of SPU2 memory
  EXPECT_EQ(d.errors, 2u);
  Chunk(3, 0, {1, 2}, 3, 0, 2);
  // The header was announced as 3 bytes, but 2 + 2 arrive, so it stays incomplete despite the end
  // flag.
  Chunk(4, 1, {3, 4}, 3, 0, 2);  // more header bytes than announced
  EXPECT_EQ(d.errors, 3u);
  EXPECT_FALSE(d.Bank(2)->header_complete);
  Chunk(5, 1, {7, 8, 9}, 3, 0, 3);
  EXPECT_TRUE(d.Bank(3)->sequence_complete);
  EXPECT_EQ(d.Bank(3)->sequence, (std::vector<u8>{7, 8, 9}));
  Chunk(1, 1, {5, 6}, 0, 0x6000, 4);
  EXPECT_TRUE(d.Bank(4)->body_complete);
  EXPECT_EQ(iop::SpuMemory(0x6000, 2)[1], 6);
  EXPECT_EQ(d.errors, 3u);
  // Function 9 with argument 0 drops the banks loaded so far.
  Call(9, {0});
  EXPECT_TRUE(d.banks.empty());
}

TEST_F(SoundDriver, NothingIsConsumedBeforeInitialisationOrAfterStop) {
  CommandBatch b{};
  b.validsize = 1;
  b.buffer[0] = {iop::snd::kCmdPortStatus, 0, 1, {0}};
  // Init is not called here: the module runs and the transfer lands, but no command is taken from
  // it.
  Send(iop::SoundDriver().cmd_buffer_addr, &b, sizeof b);
  EXPECT_TRUE(iop::SoundDriver().commands.empty());
  // Starts at -1 so that the 0 below must come from the stop function.
  int result = -1;
  EXPECT_EQ(sceSifStopModule(id_, 0, nullptr, &result), id_);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(iop::SoundDriver().running);
  s32 buf[16] = {};
  // Calls directly because Call expects success, and the old binding has no server left to answer
  // it.
  EXPECT_LT(sceSifCallRpc(&cd_, 7, 0, buf, 64, buf, 64, nullptr, nullptr), 0);
}

}  // namespace
