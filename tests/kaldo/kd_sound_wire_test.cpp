// The records the sound client and the driver stand-in exchange through SIF and the status
// block: every field at the same offset and of the same size on both sides, and left and right
// master volumes arriving where the client reads them.
#include <gtest/gtest.h>

#include <cstddef>

#include "iop/libsdr.h"
#include "kd_sound_fixture.h"

namespace kdsound_test {
namespace {

// One row per field: the client's record and field beside the driver's.
struct Pin {
  const char* name;
  size_t client_offset, driver_offset, client_size, driver_size;
  constexpr bool Same() const { return client_offset == driver_offset && client_size == driver_size; }
};
#define KD_PIN(A, fa, B, fb) \
  Pin { #A "::" #fa, offsetof(A, fa), offsetof(iop::snd::B, fb), sizeof(A::fa), sizeof(iop::snd::B::fb) }
#define KD_RECORD(A, B) Pin { #A, 0, 0, sizeof(A), sizeof(iop::snd::B) }
constexpr Pin kPins[] = {
    KD_PIN(KdSoundCommandPacket, code, CommandPacket, code),
    KD_PIN(KdSoundCommandPacket, port, CommandPacket, port),
    KD_PIN(KdSoundCommandPacket, size, CommandPacket, size),
    KD_PIN(KdSoundCommandPacket, param, CommandPacket, param),
    KD_PIN(KdSoundPrimaryBuffer, validsize, CommandBatch, validsize),
    KD_PIN(KdSoundPrimaryBuffer, buffer, CommandBatch, buffer),
    KD_PIN(KdSoundControlBlock, TransferCode, ControlBlock, transfer_code),
    KD_PIN(KdSoundControlBlock, EndFlag, ControlBlock, end_flag),
    KD_PIN(KdSoundControlBlock, _Ajust00, ControlBlock, adjust0),
    KD_PIN(KdSoundControlBlock, TransferSize, ControlBlock, transfer_size),
    KD_PIN(KdSoundControlBlock, DataSize, ControlBlock, data_size),
    KD_PIN(KdSoundControlBlock, SpuTop, ControlBlock, spu_top),
    KD_PIN(KdSoundControlBlock, BlockNumber, ControlBlock, block_number),
    KD_PIN(KdSoundControlBlock, _Ajust01, ControlBlock, adjust1),
    KD_PIN(sceHSyn_VoiceStat, pendingVoiceCount, VoiceStat, pending_voice_count),
    KD_PIN(sceHSyn_VoiceStat, workVoiceCount, VoiceStat, work_voice_count),
    KD_PIN(sceHSyn_VoiceStat, voice_state, VoiceStat, voice_state),
    KD_PIN(sceHSyn_VoiceStat, voice_env, VoiceStat, voice_env),
    KD_PIN(KdSoundStatusBlock, DriverStatus, StatusBlock, driver_status),
    KD_PIN(KdSoundStatusBlock, CoreStatus, StatusBlock, core_status),
    KD_PIN(KdSoundStatusBlock, IsInPlayMidi, StatusBlock, in_play_midi),
    KD_PIN(KdSoundStatusBlock, IsInPlaySE, StatusBlock, in_play_se),
    KD_PIN(KdSoundStatusBlock, IsChangeStatus, StatusBlock, is_change_status),
    KD_PIN(KdSoundStatusBlock, MasterVolume_R, StatusBlock, master_volume_r),
    KD_PIN(KdSoundStatusBlock, MasterVolume_L, StatusBlock, master_volume_l),
    KD_PIN(KdSoundStatusBlock, EffectVolume_R, StatusBlock, effect_volume_r),
    KD_PIN(KdSoundStatusBlock, EffectVolume_L, StatusBlock, effect_volume_l),
    KD_PIN(KdSoundStatusBlock, CoreOutVolume_R, StatusBlock, core_out_volume_r),
    KD_PIN(KdSoundStatusBlock, CoreOutVolume_L, StatusBlock, core_out_volume_l),
    KD_PIN(KdSoundStatusBlock, PortVolume, StatusBlock, port_volume),
    KD_PIN(KdSoundStatusBlock, PortVoice, StatusBlock, port_voice),
    KD_PIN(KdSoundStatusBlock, AllVoice, StatusBlock, all_voice),
    KD_PIN(KdSoundStatusBlock, _Ajust, StatusBlock, adjust),
    KD_RECORD(KdSoundCommandPacket, CommandPacket),
    KD_RECORD(KdSoundPrimaryBuffer, CommandBatch),
    KD_RECORD(KdSoundControlBlock, ControlBlock),
    KD_RECORD(sceHSyn_VoiceStat, VoiceStat),
    KD_RECORD(KdSoundStatusBlock, StatusBlock),
};
#undef KD_PIN
#undef KD_RECORD

constexpr bool AllSame() {
  for (const Pin& p : kPins)
    if (!p.Same()) return false;
  return true;
}
static_assert(AllSame(), "a sound wire record differs between the client and the driver");

using SoundWire = SoundTest;

TEST(SoundWireRecords, EveryFieldMatchesTheDriverSide) {
  for (const Pin& p : kPins) {
    EXPECT_EQ(p.client_offset, p.driver_offset) << p.name;
    EXPECT_EQ(p.client_size, p.driver_size) << p.name;
  }
}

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
