// CPlayerAfterImage: creation at the player's place and pose, the clearing of older after-images
// nearby, the life count and the effect it shows.
#include "game/objects/player_after_image.h"

#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

constexpr u32 kAfterImageTag = 0x53434149;  // "SCAI"
constexpr u32 kEffectOnPlayer = 1000040;

// The after-image effect by the dash direction; 0 for a centred stick (no dash makes one).
u32 AfterImageEffect(int direction) {
  switch (direction) {
    case STICKDIFF_FRONT:
      return 1000030;
    case STICKDIFF_SIDE_NEG:
      return 1000031;
    case STICKDIFF_SIDE_POS:
      return 1000032;
    case STICKDIFF_BACK:
      return 1000033;
    default:
      return 0;
  }
}

TlTask* AfterImageRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetAfterImageRoot() : nullptr;
}

}  // namespace

CPlayerAfterImage::CPlayerAfterImage(CPlayer* player, int direction, int life)
    : CObjectBase(AfterImageRoot(), player->GetData()), _ai_player(player), _ai_life(life), _ai_effect(0) {
  SetTag(kAfterImageTag);
  _ob_position = *player->GetPosition();
  *GetScale() = *player->GetScale();
  if (!player->Stick1ToRotation(&_ob_rotation)) _ob_rotation = *player->GetRotation();
  SetAirResist(0);
  SetGravity(0);
  SetDrag(0);
  SetCollision(0);
  SetModel(-1);
  SetTexture(-1);
  SetMotion(-1);
  _ob_shadowAlpha = 0.0f;
  const PlayerPerformanceData* perf = player->GetPerformance();
  player->Healing(0, -perf->Int(PPF_DASH_COST));
  EraseNearnessAfterImage(perf->Float(PPF_AFTER_IMAGE_RADIUS));
  _ob_objectId = player->GetObjectId();
  RequestEffect(player, kEffectOnPlayer);
  const u32 id = AfterImageEffect(direction);
  if (id) _ai_effect = RequestEffectStay(this, id, &_ob_position, &_ob_rotation, nullptr, 0);
}

CPlayerAfterImage::~CPlayerAfterImage() { StopEffect0(&_ai_effect); }

void CPlayerAfterImage::Main() {
  if (--_ai_life < 1) Kill();
}

void CPlayerAfterImage::EraseNearnessAfterImage(f32 radius) {
  TlTask* root = AfterImageRoot();
  if (!root) return;
  for (TlTask* t = root->GetChild(); t; t = t->GetNext()) {
    if (t == this || t->GetTag() != GetTag()) continue;
    auto* other = static_cast<CPlayerAfterImage*>(t);
    if (CheckInner(&_ob_position, &other->_ob_position, radius)) other->Kill();
  }
}
