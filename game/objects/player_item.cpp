// The player's side of the pickups: drawing pickups of a kind to the player, and the sound,
// effect and glow when one is taken.
#include "game/game_access.h"
#include "game/objects/item.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {
constexpr int kSoundLife = 3, kSoundOther = 2;
constexpr u32 kEffectTaken = 1700000, kEffectGlow = 1700001;
constexpr s32 kGlowFrames = 60;
}  // namespace

// Walks the direct children of the item root and makes this player the target of those that match.
// The cast skips children that are not pickups.
void CPlayer::ItemDrain(int type) {
  CStageChara* chara = GetStageCharaBase();
  if (!chara) return;
  for (TlTask* t = chara->GetItemRoot()->GetChild(); t; t = t->GetNext()) {
    auto* item = dynamic_cast<CItemBase*>(t);
    if (item && (type == ITEM_TYPE_ALL || item->GetType() == type)) item->SetTarget(this);
  }
}

void CPlayer::CallGetItem(int type, f32 matrix[16]) {
  switch (type) {
    case ITEM_TYPE_ACTUAL:
      SoundRequestPlayer(kSoundLife, 0.0f, 0);
      RequestEffectStay(this, kEffectTaken, matrix);
      break;
    case ITEM_TYPE_ASTRAL:
      SoundRequestPlayer(kSoundLife, 0.0f, 0);
      // A running glow is not started twice, and none starts during a dash, because StartDash has
      // stopped the kept effects.
      if (!_pl_glowHandle && !GetNowDash()) {
        StopKeepEffect(&_pl_afterGlowHandle);
        _pl_glowHandle = EffectOn(kEffectGlow);
      }
      // The timer is set, not added to: a second pickup with 20 frames left brings it back to 60.
      // It is also set when no glow was started.
      _pl_glowTimer = kGlowFrames;
      break;
    case ITEM_TYPE_BULLET:
    case ITEM_TYPE_SPELL:
    case ITEM_TYPE_SECRET:
      SoundRequestPlayer(kSoundOther, 0.0f, 0);
      RequestEffectStay(this, kEffectTaken, matrix);
      break;
    default: break;
  }
}
