// Sound ports and bank blocks: the packets each port operation sends, port checks, full-queue
// reports, SPU2 block placement and the effect work block.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kd_sound_fixture.h"

namespace kdsound_test {
namespace {

using SoundPort = SoundTest;

// Runs one frame and returns the commands it sent (status requests left out).
std::vector<iop::SoundCommandRecord> Frame() {
  // The log length is taken before the step, so what comes back is just what the driver logged
  // during this frame.
  size_t base = Drv().commands.size();
  KdSoundSysServer();
  return CommandsSince(base);
}

TEST_F(SoundPort, EachOperationSendsItsPacket) {
  Frame();  // start-up command
  // The negative fifth field of the message is there to show up as a raw byte: -10 goes out as
  // 0xF6 in the start packet.
  KdSoundSERequestBuffer req{};
  req.msg = {2, 3, 60, 100, -10, 1};
  struct Case {
    const char* what;
    std::function<KD_SOUND_ERROR()> op;
    u32 code;
    s16 port;
    std::vector<u8> params;
  };
  // The rows run in order on one sound system, and later rows lean on earlier ones. "se assign"
  // ties SE port 3 to output 5, which is why the SE rows after it call port 3 yet expect 5 in the
  // packet. Some values change on the way: sequence 0x105 is sent as its low byte 5, volume 300 is
  // held to 256 and sent low byte first as {0x00, 0x01}, and the time 0x01020304 is sent high byte
  // first.
  const Case cases[] = {
      {"bgm assign", [] { return KdSoundBgmAssignOutputPort(0, 0); }, KD_SOUND_CMD_BGM_ASSIGN, 0, {0}},
      {"bgm sequence", [] { return KdSoundBgmSetSequence(0, 0x105, 0, 4); }, KD_SOUND_CMD_BGM_SET_SEQUENCE, 0,
       {5, 0, 4}},
      {"bgm start", [] { return KdSoundBgmPlay(0, 1); }, KD_SOUND_CMD_BGM_START, 0, {0}},
      {"bgm stop", [] { return KdSoundBgmStop(0); }, KD_SOUND_CMD_BGM_STOP, 0, {0}},
      {"bgm volume", [] { return KdSoundBgmPortVolumeSet(0, 200); }, KD_SOUND_CMD_BGM_PORT_VOLUME, 0, {200, 0}},
      {"se assign", [] { return KdSoundSeAssignOutputPort(3, 5); }, KD_SOUND_CMD_SE_ASSIGN, 3, {5}},
      {"se start", [&] { return KdSoundSePlayOneShot(3, &req); }, KD_SOUND_CMD_SE_START, 5,
       {2, 3, 60, 100, 0xF6, 1, 0, 0, 0, 0}},
      {"se time volume", [&] { return KdSoundOneShotSESetTimeVolume(3, &req, 0x01020304, 90); },
       KD_SOUND_CMD_SE_TIME_VOLUME, 5, {0, 0, 0, 0, 1, 2, 3, 4, 90, 2, 3, 60}},
      {"se stop", [&] { return KdSoundOneShotSEStop(3, &req); }, KD_SOUND_CMD_SE_STOP, 5, {0, 0, 0, 0, 2, 3, 60}},
      {"se volume", [] { return KdSoundSePortVolumeSet(3, 300); }, KD_SOUND_CMD_SE_PORT_VOLUME, 5, {0x00, 0x01}},
      {"se all off", [] { return KdSoundSEPortAllSoundOff(3); }, KD_SOUND_CMD_SE_ALL_OFF, 1 + 5, {0}},
      {"port status", [] { return KdSoundGetPortStatus(); }, KD_SOUND_CMD_PORT_STATUS, 0, {0}},
  };
  for (const Case& c : cases) {
    size_t base = Drv().commands.size();
    ASSERT_EQ(c.op(), KD_SOUND_SUCCESS) << c.what;
    KdSoundSysServer();
    ASSERT_GT(Drv().commands.size(), base) << c.what;
    // A frame's own port status request is logged first, so the packet of the operation is
    // expected one place after base. The status row looks at base itself.
    const iop::SoundCommandRecord& r = Drv().commands[base + (c.code == KD_SOUND_CMD_PORT_STATUS ? 0 : 1)];
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.port, c.port) << c.what;
    EXPECT_EQ(Params(r), c.params) << c.what;
    EXPECT_TRUE(r.understood) << c.what;
  }
  EXPECT_EQ(Drv().errors, 0u);
  EXPECT_EQ(Drv().bgm[0].sequence, 5);
  EXPECT_EQ(Drv().port_volume[0], 200);
  // The driver keeps BGM and SE outputs in one volume array with the BGM outputs first. With one
  // BGM output, SE output 5 sits at index 6.
  EXPECT_EQ(Drv().port_volume[1 + 5], 256);
  EXPECT_EQ(KdSoundSePortVolumeGet(3), 256);
  auto* bgm = static_cast<KdSoundBgmPort*>(Work()->Core.port[0]);
  EXPECT_EQ(bgm->_kdsd_status & KD_SOUND_PORT_SEQUENCE_SET, KD_SOUND_PORT_SEQUENCE_SET);
  // The stop row ran after the start row, so the playing bit is down again while the sequence bit
  // stays set.
  EXPECT_EQ(bgm->_kdsd_status & KD_SOUND_PORT_PLAYING, 0u);
  EXPECT_EQ(bgm->_kdsd_midi_num, 4u);
  EXPECT_EQ(bgm->_kdsd_sq_num, 5u);
}

TEST_F(SoundPort, DriverReportsPlayStateAndVoices) {
  KdSoundSeAssignOutputPort(2, 2);
  KdSoundSERequestBuffer a{}, b{};
  // Both requests carry the same message, so the number that the port writes into msgId is what
  // tells the two sounds apart when one of them is stopped.
  a.msg = b.msg = {0, 1, 60, 127, 64, 0};
  KdSoundSePlayOneShot(2, &a);
  KdSoundSePlayOneShot(2, &b);
  EXPECT_EQ(a.msgId, 0u);
  EXPECT_EQ(b.msgId, 1u);
  // The counts below are read after a frame step, which carries the queued commands to the driver
  // and brings its status back.
  KdSoundSysServer();
  EXPECT_EQ(KdSoundGetCurrentSeVoice(2), 2);
  EXPECT_EQ(Work()->ReceiveBlock.AllVoice, 2);
  EXPECT_EQ(_KdSoundCheckPortPlaying(2, 1), 1);
  EXPECT_EQ(_KdSoundCheckPortPlaying(0, 0), 0);
  // Stopping by the id in a ends one of the two equal sounds, and the count goes from 2 to 1
  // rather than to 0.
  KdSoundOneShotSEStop(2, &a);
  KdSoundSysServer();
  EXPECT_EQ(KdSoundGetCurrentSeVoice(2), 1);
  KdSoundSEPortAllSoundOff(2);
  KdSoundSysServer();
  EXPECT_EQ(KdSoundGetCurrentSeVoice(2), 0);
  EXPECT_EQ(_KdSoundCheckPortPlaying(2, 1), 0);
  EXPECT_EQ(KdSoundGetCurrentSeVoice(8), 0);  // equal to the number of SE outputs
}

// The fixture opens 1 BGM port and 8 SE ports each way, so 1 and 8 are the first numbers out of
// range. The volume getter has no error code to give and answers 0 for a bad port.
TEST_F(SoundPort, PortNumbersAreChecked) {
  KdSoundSERequestBuffer req{};
  EXPECT_EQ(KdSoundBgmAssignOutputPort(1, 0), KD_SOUND_ERR_ILLEGAL_PORT);
  EXPECT_EQ(KdSoundBgmAssignOutputPort(0, 1), KD_SOUND_ERR_ILLEGAL_PORT);
  EXPECT_EQ(KdSoundBgmPlay(1, 0), KD_SOUND_ERR_ILLEGAL_PORT);
  EXPECT_EQ(KdSoundBgmSetSequence(3, 0, 0, 0), KD_SOUND_ERR_ILLEGAL_PORT);
  EXPECT_EQ(KdSoundSeAssignOutputPort(8, 0), KD_SOUND_ERR_ILLEGAL_PORT);
  EXPECT_EQ(KdSoundSeAssignOutputPort(0, 8), KD_SOUND_ERR_ILLEGAL_PORT);
  EXPECT_EQ(KdSoundSePlayOneShot(8, &req), KD_SOUND_ERR_ILLEGAL_PORT);
  EXPECT_EQ(KdSoundSePortVolumeSet(100, 1), KD_SOUND_ERR_ILLEGAL_PORT);
  EXPECT_EQ(KdSoundSePortVolumeGet(8), 0);
  // An SE operation on a port without the SE bit.
  auto* se = static_cast<KdSoundSePort*>(Work()->Core.port[1]);
  se->_kdsd_status &= ~KD_SOUND_PORT_SE;
  EXPECT_EQ(se->StartOneShotSE(&req), KD_SOUND_ERR_DIFFERENT_PORT);
  EXPECT_EQ(se->AllSoundOff(), KD_SOUND_ERR_DIFFERENT_PORT);
  // Setting the volume does not depend on the SE bit, unlike the two calls above.
  EXPECT_EQ(se->SetPortVolume(3), KD_SOUND_SUCCESS);
}

TEST_F(SoundPort, OneShotHandleWrapsAt0x10000000) {
  auto* se = static_cast<KdSoundSePort*>(Work()->Core.port[1]);
  // The request receives the current handle and the port then steps it: 0x0FFFFFFF is handed out,
  // and the next value, 0x10000000, becomes 0.
  se->_kdsd_OneShotSEHandle = 0x0FFFFFFF;
  KdSoundSERequestBuffer req{};
  ASSERT_EQ(KdSoundSePlayOneShot(0, &req), KD_SOUND_SUCCESS);
  EXPECT_EQ(req.msgId, 0x0FFFFFFFu);
  EXPECT_EQ(se->_kdsd_OneShotSEHandle, 0u);
  u8 id[4];
  KdSoundMakeMessageID(0x0A0B0C0D, id);
  EXPECT_EQ(std::vector<u8>(id, id + 4), (std::vector<u8>{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST_F(SoundPort, FullQueueIsReportedAndLeavesThePortUnchanged) {
  KdSoundCommandQueue* q = Work()->Secondary_CmdBuf;
  u8 none[1] = {0};
  // Fills the queue until it refuses a command. No frame step may run after this, or the queue
  // would drain and the calls below would succeed.
  while (q->SetQueue(0x7000000, 0, none)) {
  }
  auto* bgm = static_cast<KdSoundBgmPort*>(Work()->Core.port[0]);
  auto* se = static_cast<KdSoundSePort*>(Work()->Core.port[1]);
  KdSoundSERequestBuffer req{};
  // A marker value: if it is still there after the refused start, the request was not given a
  // handle.
  req.msgId = 1234;
  EXPECT_EQ(KdSoundBgmPlay(0, 1), KD_SOUND_ERR_COMMAND_OVERFLOW);
  EXPECT_EQ(bgm->_kdsd_status & KD_SOUND_PORT_PLAYING, 0u);
  EXPECT_EQ(KdSoundBgmSetSequence(0, 1, 0, 1), KD_SOUND_ERR_COMMAND_OVERFLOW);
  EXPECT_EQ(bgm->_kdsd_status & KD_SOUND_PORT_SEQUENCE_SET, 0u);
  EXPECT_EQ(KdSoundSePortVolumeSet(0, 10), KD_SOUND_ERR_COMMAND_OVERFLOW);
  EXPECT_EQ(se->_kdsd_volume, 256);
  EXPECT_EQ(KdSoundSePlayOneShot(0, &req), KD_SOUND_ERR_COMMAND_OVERFLOW);
  EXPECT_EQ(req.msgId, 1234u);
  // The refused sound used up no handle, so the next accepted one would still get 0.
  EXPECT_EQ(se->_kdsd_OneShotSEHandle, 0u);
  EXPECT_EQ(KdSoundGetPortStatus(), KD_SOUND_ERR_COMMAND_OVERFLOW);
  EXPECT_EQ(KdSoundSetOutputMode(1), KD_SOUND_ERR_COMMAND_OVERFLOW);
}

TEST_F(SoundPort, ProgramBlocksArePlacedInCreationOrder) {
  s32 a = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_PROGRAM, 128);
  s32 b = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_SE_PROGRAM, 64);
  KdSoundBank* bank = Work()->Memory_Block;
  ASSERT_GE(a, 0);
  // Sizes go up to the next multiple of 64 above the request, even when it is already a multiple:
  // 128 takes 192 and 64 takes 128. The second block therefore starts at 0x5010 + 0xC0 = 0x50D0.
  EXPECT_EQ(bank->GetBank(static_cast<u32>(a))->spu_addr, 0x5010u);
  EXPECT_EQ(bank->GetBank(static_cast<u32>(a))->spu_size, 192u);
  EXPECT_EQ(bank->GetBank(static_cast<u32>(b))->spu_addr, 0x50D0u);
  EXPECT_EQ(bank->GetBank(static_cast<u32>(b))->spu_size, 128u);
  // Too large for what is left: refused, yet the number is used up.
  u32 left = KD_SOUND_SPU_END - bank->_kdsd_spu_last;
  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_PROGRAM, left + 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "KSL error : not enough SPU2 local memory.");
  // The room check uses the size asked for, before rounding, so a request for exactly what is left
  // is accepted. The number is b + 2 because the refused request took b + 1.
  s32 c = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_PROGRAM, left);
  EXPECT_EQ(c, b + 2);
  // The rounding took the next free address past the end; nothing more fits, not even 0 bytes.
  EXPECT_GT(bank->_kdsd_spu_last, KD_SOUND_SPU_END);
  EXPECT_EQ(KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_SE_PROGRAM, 0), -1);
  // A sequence block takes no SPU2 memory, so it can still be made when that memory is full, and
  // its size stays 0 whatever was asked.
  s32 seq = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_SEQUENCE, 5000);
  EXPECT_EQ(bank->GetBank(static_cast<u32>(seq))->spu_size, 0u);
  EXPECT_EQ(KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_FX_WORK, 0), -1);
}

TEST_F(SoundPort, OneEffectWorkBlockHoldsTheLastType) {
  s32 first = 0;  // made by the start-up
  // Both calls return the number of the existing block: it is changed in place and no second one
  // is added.
  EXPECT_EQ(KdSoundSetFxWorkBlock(KD_SOUND_EFFECT_TYPE_HALL, 0x1000, -2, 3, 4), first);
  EXPECT_EQ(KdSoundSetFxWorkBlock(KD_SOUND_EFFECT_TYPE_ECHO, 1, 2, 3, 4), first);
  int fx = 0;
  for (KdSoundBankBlock* b = Work()->Memory_Block->_kdsd_top; b; b = b->next) {
    if (b->type != KD_SOUND_BANK_TYPE_FX_WORK) continue;
    ++fx;
    // For an effect work block this field holds the effect type, not an address.
    EXPECT_EQ(b->spu_addr, u32{KD_SOUND_EFFECT_TYPE_ECHO});
    EXPECT_EQ(b->spu_size, 0x40000u);
  }
  EXPECT_EQ(fx, 1);
  size_t base = Drv().commands.size();
  KdSoundSysServer();
  auto cmds = CommandsSince(base);
  ASSERT_GE(cmds.size(), 2u);
  // The start-up command is still queued and comes first, so the hall request is at index 1. Its
  // 16-bit values go low byte first: 0x1000 as 00 10 and -2 as FE FF.
  EXPECT_EQ(Params(cmds[1]), (std::vector<u8>{KD_SOUND_EFFECT_TYPE_HALL, 0x00, 0x10, 0xFE, 0xFF, 3, 4}));
  EXPECT_EQ(Drv().fx_type, KD_SOUND_EFFECT_TYPE_ECHO);
}

TEST_F(SoundPort, WaveTransferAndProgramBindingChecks) {
  s32 seq = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_MIDI_SEQUENCE, 0);
  s32 prog = KdSoundCreateMemoryBlock(KD_SOUND_BANK_TYPE_SE_PROGRAM, 100);
  testing::internal::CaptureStdout();
  EXPECT_EQ(KdSoundTransferWaveData(77, 0, 0, 0, 0), KD_SOUND_ERR_ILLEGAL_BLOCK);
  EXPECT_EQ(KdSoundTransferWaveData(static_cast<u32>(seq), 0, 0, 0, 0), KD_SOUND_ERR_ILLEGAL_BLOCK);
  // The block of 100 bytes was rounded up to 128, which makes 129 the smallest size that is
  // refused.
  EXPECT_EQ(KdSoundTransferWaveData(static_cast<u32>(prog), 0, 129, 0, 0), KD_SOUND_ERR_BANK_SIZE_OVER);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "KSL error : bank block is not exist.KSL error : not program bank block.KSL error : too large BD size.");
  // The refused transfers left nothing pending, so the check reports completion without a frame
  // step.
  EXPECT_EQ(KdSoundCheckCompleteTransfer(), 1);
  EXPECT_EQ(KdSoundSetProgramToPort(77, 0, 0), KD_SOUND_ERR_ILLEGAL_BLOCK);
  EXPECT_EQ(KdSoundSetProgramToPort(static_cast<u32>(prog), 8, 0), KD_SOUND_ERR_ILLEGAL_PORT);
  size_t base = Drv().commands.size();
  EXPECT_EQ(KdSoundSetProgramToPort(static_cast<u32>(prog), 3, 9), KD_SOUND_SUCCESS);
  KdSoundSysServer();
  auto cmds = CommandsSince(base);
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back().code, KD_SOUND_CMD_PROGRAM_TO_PORT);
  EXPECT_EQ(cmds.back().port, 1 + 3);  // SE program: after the BGM outputs
  EXPECT_EQ(Params(cmds.back()), (std::vector<u8>{9, static_cast<u8>(prog)}));
  // Programs are indexed like the packet's port: one BGM output plus SE output 3 gives 4.
  EXPECT_TRUE(Drv().programs[4].set);
}

}  // namespace
}  // namespace kdsound_test
