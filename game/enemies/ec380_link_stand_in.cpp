// Temporary stand-in for the three-form boss's own source while it is written elsewhere: its sound
// records and empty members, so that its bullets and phantoms link and can tell a CEc380 apart.
// The factory does not build the boss from this file. Deleted once the boss's source is merged.
#include "game/enemies/ec380.h"

std::array<SSoundData, EC380_SOUND_NUM> _EC380SoundData = [] {
  std::array<SSoundData, EC380_SOUND_NUM> t{};
  for (int i = 0; i < EC380_SOUND_NUM; ++i) t[static_cast<size_t>(i)] = SSoundData{static_cast<s16>(22000 + i), 127, 0, 0, 0};
  return t;
}();

CEc380::~CEc380() = default;
void CEc380::Main() { CEnemyBase::Main(); }
void CEc380::MainOut() { CEnemyBase::MainOut(); }
void CEc380::DrawCallbackSameEnv() {}
void CEc380::DrawShadow() {}
int CEc380::Damage(KdPoint* at, SPowerData* power) { return CEnemyBase::Damage(at, power); }
