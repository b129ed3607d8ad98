// The records the sound client and the driver stand-in exchange through SIF and the status
// block: every field at the same offset and of the same size on both sides, and left and right
// master volumes arriving where the client reads them.
#include <gtest/gtest.h>

#include <cstddef>

#include "iop/libsdr.h"
#include "kd_sound_fixture.h"

namespace kdsound_test {
namespace {

// Pins field `fa` of the client's record A to field `fb` of the driver's record B.
#define KD_PIN(A, fa, B, fb)                                                                       \
  static_assert(offsetof(A, fa) == offsetof(B, fb) && sizeof(A::fa) == sizeof(B::fb),           \
                #A "::" #fa " and " #B "::" #fb " differ")

KD_PIN(KdSoundCommandPacket, code, iop::snd::CommandPacket, code);
KD_PIN(KdSoundCommandPacket, port, iop::snd::CommandPacket, port);
KD_PIN(KdSoundCommandPacket, size, iop::snd::CommandPacket, size);
KD_PIN(KdSoundCommandPacket, param, iop::snd::CommandPacket, param);
static_assert(sizeof(KdSoundCommandPacket) == sizeof(iop::snd::CommandPacket));

KD_PIN(KdSoundPrimaryBuffer, validsize, iop::snd::CommandBatch, validsize);
KD_PIN(KdSoundPrimaryBuffer, buffer, iop::snd::CommandBatch, buffer);
static_assert(sizeof(KdSoundPrimaryBuffer) == sizeof(iop::snd::CommandBatch));

KD_PIN(KdSoundControlBlock, TransferCode, iop::snd::ControlBlock, transfer_code);
KD_PIN(KdSoundControlBlock, EndFlag, iop::snd::ControlBlock, end_flag);
KD_PIN(KdSoundControlBlock, _Ajust00, iop::snd::ControlBlock, adjust0);
KD_PIN(KdSoundControlBlock, TransferSize, iop::snd::ControlBlock, transfer_size);
KD_PIN(KdSoundControlBlock, DataSize, iop::snd::ControlBlock, data_size);
KD_PIN(KdSoundControlBlock, SpuTop, iop::snd::ControlBlock, spu_top);
KD_PIN(KdSoundControlBlock, BlockNumber, iop::snd::ControlBlock, block_number);
KD_PIN(KdSoundControlBlock, _Ajust01, iop::snd::ControlBlock, adjust1);
static_assert(sizeof(KdSoundControlBlock) == sizeof(iop::snd::ControlBlock));

KD_PIN(sceHSyn_VoiceStat, pendingVoiceCount, iop::snd::VoiceStat, pending_voice_count);
KD_PIN(sceHSyn_VoiceStat, workVoiceCount, iop::snd::VoiceStat, work_voice_count);
KD_PIN(sceHSyn_VoiceStat, voice_state, iop::snd::VoiceStat, voice_state);
KD_PIN(sceHSyn_VoiceStat, voice_env, iop::snd::VoiceStat, voice_env);
static_assert(sizeof(sceHSyn_VoiceStat) == sizeof(iop::snd::VoiceStat));

KD_PIN(KdSoundStatusBlock, DriverStatus, iop::snd::StatusBlock, driver_status);
KD_PIN(KdSoundStatusBlock, CoreStatus, iop::snd::StatusBlock, core_status);
KD_PIN(KdSoundStatusBlock, IsInPlayMidi, iop::snd::StatusBlock, in_play_midi);
KD_PIN(KdSoundStatusBlock, IsInPlaySE, iop::snd::StatusBlock, in_play_se);
KD_PIN(KdSoundStatusBlock, IsChangeStatus, iop::snd::StatusBlock, is_change_status);
KD_PIN(KdSoundStatusBlock, MasterVolume_R, iop::snd::StatusBlock, master_volume_r);
KD_PIN(KdSoundStatusBlock, MasterVolume_L, iop::snd::StatusBlock, master_volume_l);
KD_PIN(KdSoundStatusBlock, EffectVolume_R, iop::snd::StatusBlock, effect_volume_r);
KD_PIN(KdSoundStatusBlock, EffectVolume_L, iop::snd::StatusBlock, effect_volume_l);
KD_PIN(KdSoundStatusBlock, CoreOutVolume_R, iop::snd::StatusBlock, core_out_volume_r);
KD_PIN(KdSoundStatusBlock, CoreOutVolume_L, iop::snd::StatusBlock, core_out_volume_l);
KD_PIN(KdSoundStatusBlock, PortVolume, iop::snd::StatusBlock, port_volume);
KD_PIN(KdSoundStatusBlock, PortVoice, iop::snd::StatusBlock, port_voice);
KD_PIN(KdSoundStatusBlock, AllVoice, iop::snd::StatusBlock, all_voice);
KD_PIN(KdSoundStatusBlock, _Ajust, iop::snd::StatusBlock, adjust);
static_assert(sizeof(KdSoundStatusBlock) == sizeof(iop::snd::StatusBlock));

#undef KD_PIN

using SoundWire = SoundTest;

// Four different master volumes (left and right of both cores) each come back under its own
// read type: 4 and 3 are core 0 right and left, 2 (and 6) and 0 core 1 right and left.
TEST_F(SoundWire, MasterVolumesKeepTheirSideAndCore) {
  auto Set = [](u16 param, int core, int value) {
    ASSERT_EQ(sceSdRemote(1, rSdSetParam, param * 256 + 0x80 + core, value), 0);
  };
  Set(SD_P_MVOLL, 0, 0x1001);
  Set(SD_P_MVOLR, 0, 0x2002);
  Set(SD_P_MVOLL, 1, 0x0303);
  Set(SD_P_MVOLR, 1, 0x0404);
  KdSoundSysServer();  // the driver writes the status block after the frame's batch
  EXPECT_EQ(KdGetMasterVolume(3), 0x1001);
  EXPECT_EQ(KdGetMasterVolume(4), 0x2002);
  EXPECT_EQ(KdGetMasterVolume(0), 0x0303);
  EXPECT_EQ(KdGetMasterVolume(2), 0x0404);
  EXPECT_EQ(KdGetMasterVolume(6), 0x0404);
  // What core 1 mixes in is core 0's output.
  EXPECT_EQ(Work()->ReceiveBlock.CoreOutVolume_L, 0x1001);
  EXPECT_EQ(Work()->ReceiveBlock.CoreOutVolume_R, 0x2002);
}

}  // namespace
}  // namespace kdsound_test
