// Object sounds: distance-scaled requests through the sound controller.
#include "game/objects/object_sound.h"

#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_pad.h"

namespace {

// A run of sound numbers whose SE numbers grow by one from `se`.
struct SoundRun {
  int first;
  int count;
  s16 se;
};
// The runs cover 0 to 172 without a gap or overlap. Number 50 falls in the run from 46, so it
// plays SE 300 + 4 = 304.
constexpr SoundRun kSoundRuns[] = {
    {0, 5, 6},      {5, 35, 200},   {40, 6, 237},   {46, 60, 300},  {106, 39, 400}, {145, 15, 440},
    {160, 1, 457},  {161, 1, 263},  {162, 1, 263},  {163, 1, 266},  {164, 1, 267},  {165, 1, 267},
    {166, 1, 268},  {167, 1, 268},  {168, 1, 270},  {169, 1, 271},  {170, 1, 272},  {171, 1, 269},
    {172, 1, 269},
};

// Entries that no run reaches stay zeroed. Since the static_assert below evaluates this at compile
// time, a run that goes past the end of the array stops the build.
constexpr std::array<SSoundData, OBJECT_SOUND_NUM> BuildSoundTable() {
  std::array<SSoundData, OBJECT_SOUND_NUM> t{};
  for (const SoundRun& run : kSoundRuns) {
    for (int i = 0; i < run.count; ++i) t[run.first + i] = {static_cast<s16>(run.se + i), OBJECT_SOUND_VOLUME, 0, 0, 0};
  }
  return t;
}
// Pins the last number and the end of the second run: 200 + (39 - 5) = 234.
static_assert(BuildSoundTable()[172].se == 269 && BuildSoundTable()[39].se == 234);

// Pad key of each button number the key configuration holds.
constexpr u64 kButtonKeys[] = {KD_PAD_TRIANGLE, KD_PAD_CIRCLE, KD_PAD_CROSS, KD_PAD_SQUARE, KD_PAD_L1,
                               KD_PAD_L2,       KD_PAD_L3,     KD_PAD_R1,    KD_PAD_R2,     KD_PAD_R3};

// Plays an SE through the shared record; null for SE -1 or 0.
SSoundData* PlayShared(s16 se, float depth) {
  if (se == -1 || se == 0) return nullptr;
  // One record serves all voices and damage sounds. Each request overwrites its SE, handle and
  // bank, so a pointer returned earlier then describes the newest sound and can no longer stop the
  // older one.
  _sound_data.se = se;
  return _soundRequest(&_sound_data, depth, 0);
}

// The voice of the kind in the column; -1 for a kind or column outside the table.
s16 Voice(int kind, int column) {
  // The -1 for an index outside the table is the same value that marks a silent entry, and
  // PlayShared turns both into null.
  if (kind < 0 || kind >= DAMAGE_VOICE_KINDS || column < 0 || column >= DAMAGE_VOICE_COLUMNS) return -1;
  return _damage_voice_table[kind][column];
}

}  // namespace

// Not constant, because each request writes its current volume, handle and bank back into the
// entry. Two plays of the same number share one entry, and the later one replaces the handle.
std::array<SSoundData, OBJECT_SOUND_NUM> _SoundData = BuildSoundTable();
SSoundData _sound_data{0, OBJECT_SOUND_VOLUME, 0, 0, 0};

// One row for each voice kind. The first columns are indexed directly by the AngleCross of the
// hit, so their order is tied to that enum. The later ones are reached through the DAMAGE_VOICE_
// column constants. A -1 is silent, as in the whole row of kind 0.
const s16 _damage_voice_table[DAMAGE_VOICE_KINDS][DAMAGE_VOICE_COLUMNS] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {23000, 23001, 23000, 23000, 23002, 23003, 23004, 23005, 23006, 23007},
    {23100, 23101, 23100, 23100, 23102, 23103, 23104, 23105, 23106, 23107},
    {23200, 23201, 23200, 23200, 23202, 23203, 23204, 23205, 23206, 23207},
    {20001, 20002, 20001, 20001, 20003, 20004, 20005, 20006, 20007, 20008},
    {20500, 20501, 20500, 20500, 20502, 20503, 20504, 20505, 20506, 20507},
    {21002, 21003, 21002, 21002, 21004, 21005, 21006, 21007, 21008, 21009},
    {20705, 20706, 20705, 20705, 20707, 20708, 20709, 20710, 20711, 20712},
    {20202, 20203, 20202, 20202, 20204, 20205, 20206, 20207, 20208, 20209},
    {20306, 20307, 20306, 20306, 20308, 20309, 20305, 20305, 20305, 20305},
    {20105, 20106, 20105, 20105, 20107, 20108, 20103, 20103, 20103, 20103},
    {20105, 20106, 20105, 20105, 20107, 20108, 20104, 20104, 20104, 20104},
    {21201, 21202, 21201, 21201, 21203, 21204, -1, -1, -1, -1},
    {21404, 21405, 21404, 21404, 21406, 21407, -1, -1, -1, -1},
    {21504, 21503, 21503, 21503, 21505, 21506, -1, -1, -1, -1},
    {21605, 21605, 21606, 21606, 21607, 21608, -1, -1, -1, -1},
    {21901, 21902, 21901, 21901, 21903, 21904, -1, -1, -1, -1},
    {22014, 22015, 22014, 22014, 22016, 22017, -1, -1, -1, -1},
    {22204, 22205, 22204, 22204, 22206, 22207, -1, -1, -1, -1},
    {22304, 22305, 22304, 22304, 22306, 22307, -1, -1, -1, -1},
    {22403, 22403, 22404, 22404, 22405, 22406, -1, -1, -1, -1},
    {22501, 22502, 22501, 22501, 22503, 22504, -1, -1, -1, -1},
    {22605, 22606, 22605, 22605, 22607, 22608, -1, -1, -1, -1},
    {22702, 22703, 22702, 22702, 22704, 22405, -1, -1, -1, -1},
    {289, 292, 289, 289, 290, 291, -1, -1, -1, -1},
    {22900, 22900, 22900, 22900, 22900, 22900, 22901, 22901, 22901, 22901},
};

// Rows come in pairs for each sound kind, the first for a surviving target and the second for a
// dead one. Column 0 serves character kind 1, columns 1 to 5 serve kinds 2 and 3 by material, and
// columns 6 to 9 serve the remaining kinds.
const u16 _damage_se_table[DAMAGE_SE_ROWS][DAMAGE_SE_COLUMNS] = {
    {218, 414, 116, 118, 120, 122, 116, 118, 120, 122},
    {219, 415, 117, 119, 121, 123, 117, 119, 121, 123},
    {250, 421, 116, 118, 120, 122, 116, 118, 120, 122},
    {251, 422, 117, 119, 121, 123, 117, 119, 121, 123},
    {222, 417, 417, 417, 417, 417, 116, 118, 120, 122},
    {252, 418, 418, 418, 418, 418, 117, 119, 121, 123},
    {220, 220, 116, 118, 120, 122, 116, 118, 120, 122},
    {221, 221, 117, 119, 121, 123, 117, 119, 121, 123},
    {248, 248, 116, 118, 120, 122, 116, 118, 120, 122},
    {249, 249, 117, 119, 121, 123, 117, 119, 121, 123},
    {246, 246, 116, 118, 120, 122, 116, 118, 120, 122},
    {247, 247, 117, 119, 121, 123, 117, 119, 121, 123},
    {253, 253, 253, 253, 253, 253, 116, 118, 120, 122},
    {254, 254, 254, 254, 254, 254, 117, 119, 121, 123},
    {255, 255, 255, 255, 255, 255, 116, 118, 120, 122},
    {256, 256, 256, 256, 256, 256, 117, 119, 121, 123},
    {257, 257, 257, 257, 257, 257, 116, 118, 120, 122},
    {258, 258, 258, 258, 258, 258, 117, 119, 121, 123},
    {259, 259, 259, 259, 259, 259, 116, 118, 120, 122},
    {260, 260, 260, 260, 260, 260, 117, 119, 121, 123},
    {261, 261, 261, 261, 261, 261, 116, 118, 120, 122},
    {262, 262, 262, 262, 262, 262, 117, 119, 121, 123},
    {225, 426, 426, 426, 426, 426, 426, 426, 426, 426},
    {225, 426, 426, 426, 426, 426, 426, 426, 426, 426},
};

// Divides the base volume by the distance times the stage's attenuation. Base 100 at depth 4 with
// attenuation 1 gives 25. Without a stage character object the attenuation is 1. The result is cut
// to a byte, so the base has to fit in one.
u8 _soundCalcVolumeFromDepth(unsigned short base, float depth) {
  const CStageChara* chara = GetStageCharaBase();
  f32 d = depth * (chara ? chara->GetSoundAttenuation() : 1.0f);
  // Below 1 (and a depth that is not a number) plays at the base volume.
  if (!(d >= 1.0f)) d = 1.0f;
  return static_cast<u8>(static_cast<u32>(static_cast<f32>(base) / d));
}

SSoundData* _soundRequest(SSoundData* r, float depth, int flag) {
  if (!r) return nullptr;
  // The volume is stored before the request, which plays with it, and SoundSetVolume later
  // compares against it. The handle and bank kept below are what stopping and volume changes need.
  r->current = _soundCalcVolumeFromDepth(r->volume, depth);
  r->handle = static_cast<u32>(SoundRequest(r->se, static_cast<s8>(r->current), flag));
  r->bank = static_cast<u32>(SEGetTltID(r->se));
  return r;
}

SSoundData* _soundRequest(int n, float depth, int flag) {
  // A number outside the table gives null, which the stop and volume functions accept as nothing
  // to do.
  if (n < 0 || n >= OBJECT_SOUND_NUM) return nullptr;
  return _soundRequest(&_SoundData[n], depth, flag);
}

SSoundData* SoundRequestPlayer(int n, float depth, int flag) { return _soundRequest(n, depth, flag); }
SSoundData* SoundRequestEnemy(int n, float depth, int flag) { return _soundRequest(n, depth, flag); }
SSoundData* SoundRequestEnemy(SSoundData* r, float depth, int flag) { return _soundRequest(r, depth, flag); }
SSoundData* SoundRequestTarget(SSoundData* r, float depth, int flag) { return _soundRequest(r, depth, flag); }
// The target must not be null. Its distance is read once, at the request; a target that moves
// needs SoundSetVolume to adjust the playing sound.
SSoundData* SoundRequestEnemy(int n, CTargetBase* target, int flag) {
  return _soundRequest(n, target->GetDistanceToPlayer(), flag);
}
SSoundData* SoundRequestEnemy(SSoundData* r, CTargetBase* target, int flag) {
  return _soundRequest(r, target->GetDistanceToPlayer(), flag);
}
SSoundData* SoundRequestTarget(int n, CTargetBase* target, int flag) {
  return _soundRequest(n, target->GetDistanceToPlayer(), flag);
}
SSoundData* SoundRequestTarget(SSoundData* r, CTargetBase* target, int flag) {
  return _soundRequest(r, target->GetDistanceToPlayer(), flag);
}

// Acts on the latest request made through the record; a null record returns 0.
int _SoundPlayStop(SSoundData* r) { return r ? SoundPlayStop(r->bank, r->handle) : 0; }
int SoundPlayStopPlayer(SSoundData* r) { return _SoundPlayStop(r); }
int SoundPlayStopEnemy(SSoundData* r) { return _SoundPlayStop(r); }
int SoundPlayStopTarget(SSoundData* r) { return _SoundPlayStop(r); }

int SoundSetVolume(SSoundData* r, float depth) {
  if (!r) return 0;
  const u8 v = _soundCalcVolumeFromDepth(r->volume, depth);
  // An unchanged volume counts as success and skips the call to the sound controller, so this can
  // be called each frame.
  if (v == r->current) return 1;
  r->current = v;
  return SetOneShotSETimeVol(r->bank, r->handle, 1, v);
}

int SoundSetVolume(SSoundData* r, CTargetBase* target) { return SoundSetVolume(r, target->GetDistanceToPlayer()); }

// The two special attributes choose their own column and override the side. Otherwise the side
// itself is the column, and one beyond ANGLE_CROSS_POSITIVE has no voice. Kind 1 with column 1
// plays 23001.
SSoundData* SoundRequestDamageVoice(int kind, float depth, AngleCross side, SPowerData* power) {
  int column = side;
  if (power && power->attribute == ATTACK_ATTRI_BLOW3) {
    column = DAMAGE_VOICE_ATTRI3;
  } else if (power && power->attribute == ATTACK_ATTRI_BLOW4) {
    column = DAMAGE_VOICE_ATTRI4;
  } else if (side > ANGLE_CROSS_POSITIVE) {
    return nullptr;
  }
  return PlayShared(Voice(kind, column), depth);
}

SSoundData* SoundRequestDeadVoice(int kind, float depth, int beKilled) {
  const int second = Rd(0, 1);
  // Each case has two neighbouring columns, and the draw picks one of them. Kinds with -1 there
  // return null and stay silent.
  const int column = (beKilled ? DAMAGE_VOICE_BE_KILLED : DAMAGE_VOICE_DEAD) + (second == 1 ? 1 : 0);
  return PlayShared(Voice(kind, column), depth);
}

// Returns 0 when no sound fits. For example, sound kind 0 on a living target of character kind 4
// and material 2 reads row 0, column 6, which is 116. Sound kind 2 on a dead target of kind 2 and
// material 3 reads row 5, column 3, which is 418.
u16 SoundGetDamageSeId(u8 kind, u8 material, SPowerData* power, int dead) {
  if (!power || power->soundKind == DAMAGE_SOUND_NONE) return 0;
  const int row = power->soundKind * 2 + (dead ? 1 : 0);
  // Guards the table against a sound kind that has no pair of rows.
  if (row >= DAMAGE_SE_ROWS) return 0;
  int column;
  if (kind == 0) {
    return 0;
  } else if (kind == 1) {
    column = 0;
  } else if (kind == 2 || kind == 3) {
    if (material < 1 || material > 5) return 0;
    column = material;
  } else {
    if (material < 2 || material > 5) return 0;
    // Materials 2 to 5 land on columns 6 to 9; material 1 has no column for these kinds.
    column = material + 4;
  }
  return _damage_se_table[row][column];
}

u16 SoundGetDamageSeId(CObjectBase* object, SPowerData* power, int dead) {
  if (!object) return 0;
  return SoundGetDamageSeId(object->GetCharacterKind(), object->GetMaterialAttribute(), power, dead);
}

SSoundData* SoundRequestDamageSe(unsigned short id, float depth) {
  // 0 is what SoundGetDamageSeId gives for no sound, so its result can be passed on untested.
  if (id == 0) return nullptr;
  return PlayShared(static_cast<s16>(id), depth);
}

u64 ConvertButtanToPadKey(u8 action) {
  const u8 button = GetConfigBtn(action);
  // A button number past the table gives an empty mask.
  return button < std::size(kButtonKeys) ? kButtonKeys[button] : 0;
}

// Prints nothing; the arguments are ignored and 1 is returned.
int DPrint3D(KdPoint*, float, const char*, ...) { return 1; }
