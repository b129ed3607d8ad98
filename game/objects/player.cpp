// The player character.
#include "game/objects/player.h"

#include "game/game_access.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"

namespace {
TlTask* PlayerRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetPlayerRoot() : nullptr;
}
}  // namespace

CPlayer::CPlayer(const KdPoint* position, const KdRotation* rotation, int pad, TlMultiModelData* data)
    : CObjectBase(PlayerRoot(), position, rotation, data), _padId(pad) {
  _maxLife = _ob_life;
  _maxSecond = _ob_second;
}

CPlayer::~CPlayer() = default;

void CPlayer::SetLockonTarget(CTargetBase* target) {
  if (_lockedTarget || !target) return;
  _lockedFrames = 0;
  _lockedTarget = target;
  _lockedTargetId = target->GetId();
}

void CPlayer::SavePlayerConfig(SPlayerConfig* config) const {
  config->life = _ob_life;
  config->second = _ob_second;
  config->bullets = _bulletStock;
  config->spellType = _spellType;
  config->spells = _spellStock;
}

void CPlayer::LoadPlayerConfig(const SPlayerConfig* config) {
  _ob_life = config->life;
  _ob_second = config->second;
  _bulletStock = config->bullets;
  _spellType = config->spellType;
  _spellStock = config->spells;
}
