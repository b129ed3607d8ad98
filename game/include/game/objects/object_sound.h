// Sounds of the game objects: effects whose loudness falls with the distance to the listener,
// the object sound numbers, the damage and death voices by voice kind, the damage sounds by blow,
// character kind and material, and the pad key of a configured button.
#pragma once
#include <array>

#include "ee/types.h"
#include "game/objects/object_math.h"
#include "game/objects/power_data.h"
#include "kaldo/kd_math.h"

class CObjectBase;
class CTargetBase;

// One playable effect and what its last request answered.
struct SSoundData {
  s16 se;         // SE number
  u8 volume;      // base volume, at distance 1 or less
  u8 current;     // volume of the last request or update
  u32 handle;     // voice of the last request
  u32 bank;       // sound bank holding the SE
};
static_assert(sizeof(SSoundData) == 12);

inline constexpr int OBJECT_SOUND_NUM = 173;
inline constexpr u8 OBJECT_SOUND_VOLUME = 127;

// The object sounds by sound number.
extern std::array<SSoundData, OBJECT_SOUND_NUM> _SoundData;

// Damage and death voices by voice kind (-1: none). Columns: blows from the front, back and the
// two sides, blows of attack attribute 4 and 3, two death voices of the be-killed sequence, two
// ordinary death voices.
inline constexpr int DAMAGE_VOICE_KINDS = 26;
inline constexpr int DAMAGE_VOICE_COLUMNS = 10;
enum : int {
  DAMAGE_VOICE_ATTRI4 = 4,
  DAMAGE_VOICE_ATTRI3 = 5,
  DAMAGE_VOICE_BE_KILLED = 6,
  DAMAGE_VOICE_DEAD = 8,
};
extern const s16 _damage_voice_table[DAMAGE_VOICE_KINDS][DAMAGE_VOICE_COLUMNS];

// Damage sounds: row = damage sound kind x 2 + 1 for a killing blow; column 0 character kind 1,
// 1 to 5 character kinds 2 and 3 on materials 1 to 5, 6 to 9 other kinds on materials 2 to 5.
inline constexpr int DAMAGE_SE_ROWS = 24;
inline constexpr int DAMAGE_SE_COLUMNS = 10;
extern const u16 _damage_se_table[DAMAGE_SE_ROWS][DAMAGE_SE_COLUMNS];
// Damage sound kind of a blow without a sound.
inline constexpr u8 DAMAGE_SOUND_NONE = 255;

// The record the one-shot voices and damage sounds are played through.
extern SSoundData _sound_data;

// base / (depth x the stage's sound-distance factor), the divisor at least 1, truncated to its low
// 8 bits. Without a stage registry the depth is taken as it is.
u8 _soundCalcVolumeFromDepth(unsigned short base, float depth);

// Plays the record's SE at the volume of the depth; `flag` goes to SoundRequest. Answers r.
SSoundData* _soundRequest(SSoundData* r, float depth, int flag);
// The object sound of the number; null (nothing plays) for a number outside the table.
SSoundData* _soundRequest(int n, float depth, int flag);
SSoundData* SoundRequestPlayer(int n, float depth, int flag);
SSoundData* SoundRequestEnemy(int n, float depth, int flag);
SSoundData* SoundRequestEnemy(SSoundData* r, float depth, int flag);
SSoundData* SoundRequestTarget(SSoundData* r, float depth, int flag);
// The same at the target's distance to the player (an enemy passes itself as its target).
SSoundData* SoundRequestEnemy(int n, CTargetBase* target, int flag);
SSoundData* SoundRequestEnemy(SSoundData* r, CTargetBase* target, int flag);
SSoundData* SoundRequestTarget(int n, CTargetBase* target, int flag);
SSoundData* SoundRequestTarget(SSoundData* r, CTargetBase* target, int flag);

// Stops the record's voice; 0 for a null record.
int _SoundPlayStop(SSoundData* r);
int SoundPlayStopPlayer(SSoundData* r);
int SoundPlayStopEnemy(SSoundData* r);
int SoundPlayStopTarget(SSoundData* r);

// Moves the playing voice to the volume of the depth; sends nothing and answers 1 when the volume
// is unchanged. 0 for a null record.
int SoundSetVolume(SSoundData* r, float depth);
int SoundSetVolume(SSoundData* r, CTargetBase* target);

// The voice of a blow from the side (attributes 3 and 4 have their own); null when the kind or
// side has none.
SSoundData* SoundRequestDamageVoice(int kind, float depth, AngleCross side, SPowerData* power);
// One of the two death voices (be-killed sequence or ordinary); null when the kind has none.
SSoundData* SoundRequestDeadVoice(int kind, float depth, int beKilled);
// The damage SE of a blow on a character kind and material; 0 for none.
u16 SoundGetDamageSeId(u8 kind, u8 material, SPowerData* power, int dead);
u16 SoundGetDamageSeId(CObjectBase* object, SPowerData* power, int dead);
// Plays the SE; null for SE 0.
SSoundData* SoundRequestDamageSe(unsigned short id, float depth);

// The pad key mask of the button configured for the action; 0 for a button outside 0 to 9.
u64 ConvertButtanToPadKey(u8 action);

// The 3D debug print: prints nothing in this build; 1.
int DPrint3D(KdPoint* at, float scale, const char* format, ...);
