// After-images of the player's dash: placed at the player with its facing or the stick's, paid
// for with the player's second value, clearing older ones nearby, with one effect of the dash's
// direction for their life.
#include "game/objects/player_after_image.h"

#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/stage/stage_chara.h"

namespace {

constexpr u32 kAfterImageTag = 0x53434149;  // "SCAI"
constexpr u32 kEffectOnPlayer = 1000040;

// The after-image effect of a dash direction; 0 for none (the dash states always give one).
u32 DirectionEffect(StickDiff direction) {
  switch (direction) {
    case STICKDIFF_FRONT:
      return 1000030;
    case STICKDIFF_BACK:
      return 1000033;
    case STICKDIFF_SIDE_NEG:
      return 1000031;
    case STICKDIFF_SIDE_POS:
      return 1000032;
    default:
      return 0;
  }
}

TlTask* AfterImageRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetAfterImageRoot() : nullptr;
}

}  // namespace

CPlayerAfterImage::CPlayerAfterImage(CPlayer* player, StickDiff direction, int life)
    : CObjectBase(AfterImageRoot(), player->GetData()), _ai_player(player), _ai_life(life), _ai_effect(0) {
  SetTag(kAfterImageTag);
  _ob_position = *player->GetPosition();
  _ob_scale = *player->GetScale();
  if (!player->Stick1ToRotation(&_ob_rotation)) _ob_rotation = *player->GetRotation();
  SetAirResist(0);
  SetGravity(0);
  SetDrag(0);
  SetCollision(0);
  SetModel(-1);
  SetMotion(-1);
  SetTexture(-1);
  _ob_shadowAlpha = 0.0f;
  player->Healing(0, -player->GetPerformance()->Int(PPF_DASH_COST));
  EraseNearnessAfterImage(player->GetPerformance()->Float(PPF_AFTER_IMAGE_RADIUS));
  _ob_objectId = player->GetObjectId();
  RequestEffect(player, kEffectOnPlayer, 0);
  if (const u32 id = DirectionEffect(direction))
    _ai_effect = RequestEffectStay(this, id, &_ob_position, &_ob_rotation, nullptr, 0);
}

CPlayerAfterImage::~CPlayerAfterImage() { StopKeepEffect(&_ai_effect); }

void CPlayerAfterImage::Main() {
  if (--_ai_life < 1) Kill();
}

void CPlayerAfterImage::EraseNearnessAfterImage(f32 radius) {
  TlTask* root = GetParent();
  if (!root) return;
  for (TlTask* t = root->GetChild(); t; t = t->GetNext()) {
    // Only after-images live under the root; the tag keeps anything else out.
    if (t == this || t->GetTag() != GetTag() || (t->GetCondition() & TL_TASK_KILLED)) continue;
    auto* other = static_cast<CPlayerAfterImage*>(t);
    if (CheckInner(&_ob_position, other->GetPosition(), radius)) other->Kill();
  }
}
