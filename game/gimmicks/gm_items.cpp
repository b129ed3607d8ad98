// Placed pickups: the kinds table, the pickup that waits 60 frames before it can be taken and shows
// its effect near the camera, and the pickup clipped and drawn as a gimmick.
#include "game/gimmicks/gm_items.h"

#include "game/game_access.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"

// The row number is the kind stored in placements, so rows must not be reordered: kind 4 gives 10
// through GM_GIVE_SECOND, and kind 7 gives 8 bullets. Columns are effect, value, what is given and
// the player's reaction.
const GmItemKind GM_ItemKindTbl[GM_ITEM_KIND_NUM] = {
    {0, 0, GM_GIVE_NONE, ITEM_TYPE_ACTUAL},
    {1701000, 1000, GM_GIVE_LIFE, ITEM_TYPE_ACTUAL},
    {1701001, 5000, GM_GIVE_LIFE, ITEM_TYPE_ACTUAL},
    {1701002, 10000, GM_GIVE_LIFE, ITEM_TYPE_ACTUAL},
    {1702000, 10, GM_GIVE_SECOND, ITEM_TYPE_ASTRAL},
    {1702001, 100, GM_GIVE_SECOND, ITEM_TYPE_ASTRAL},
    {1702002, 1000, GM_GIVE_SECOND, ITEM_TYPE_ASTRAL},
    {1703000, 8, GM_GIVE_BULLET, ITEM_TYPE_BULLET},
    {1703001, 16, GM_GIVE_BULLET, ITEM_TYPE_BULLET},
    {1703002, 24, GM_GIVE_BULLET, ITEM_TYPE_BULLET},
    {1704000, 1, GM_GIVE_SPELL, ITEM_TYPE_SPELL},
};

// A kind outside the table falls back to row 0, which gives nothing, so the index stays in range.
const GmItemKind& gmItemKind(int kind) { return GM_ItemKindTbl[kind >= 1 && kind < GM_ITEM_KIND_NUM ? kind : 0]; }

void gmItemGive(CPlayer* player, int kind, int secret, f32 matrix[16]) {
  if (!player) return;
  // A secret index takes precedence: the kind is then not looked at.
  if (secret >= 0) {
    SetSecretItem(static_cast<s16>(secret));
    player->CallGetItem(ITEM_TYPE_SECRET, matrix);
    return;
  }
  const GmItemKind& k = gmItemKind(kind);
  switch (k.give) {
    case GM_GIVE_LIFE: player->Healing(k.value, 0); break;
    case GM_GIVE_SECOND: player->Healing(0, k.value); break;
    case GM_GIVE_BULLET: player->AddBulletStock(k.value); break;
    case GM_GIVE_SPELL: player->AddSpellStock(k.value); break;
    // Leaves before CallGetItem, so a kind that gives nothing causes no reaction either.
    default: return;
  }
  player->CallGetItem(k.reaction, matrix);
}

namespace {

// The effect and value of a pickup: the secret effect for a secret index of 0 or more.
void PickupLook(int kind, int secret, u32* effect, s32* value) {
  if (secret >= 0) {
    *effect = GM_ITEM_SECRET_EFFECT;
    *value = 0;
    return;
  }
  *effect = gmItemKind(kind).effect;
  *value = gmItemKind(kind).value;
}

}  // namespace

// ---- GM_Item ----

GM_Item::GM_Item(KdPoint* position, int lifeTime, int kind, f32 radius, int secret)
    : CItemBase(position, ITEM_TYPE_ACTUAL), _life(lifeTime), _radius(radius), _kind(kind) {
  // With neither a kind nor a secret there is nothing to pick up, so the item ends itself before a
  // look is chosen.
  if (kind == 0 && secret == -1) {
    Kill();
    return;
  }
  _secret = secret >= 0 ? secret : -1;
  PickupLook(kind, _secret, &_effectId, &_value);
}

void GM_Item::Main() {
  CPlayer* player = GetStagePlayer();
  // Without a player the whole item stands still, its delay and life included.
  if (!player) return;
  _player = player;
  if (_it_effect == 0) _effectControl = 1;
  // Contact is not tested while the delay runs: with 2 left, two calls count down and the third
  // can give the item. The life below runs down meanwhile.
  if (_delay > 0) {
    --_delay;
  } else {
    KdPoint hit;
    player->GetHitPosition(&hit);
    if (CheckInner(&_it_position, &hit, _radius)) {
      gmItemGive(player, _kind, _secret, _it_matrix);
      Kill();
      // Must leave here, or the killed item could still request an effect below.
      return;
    }
  }
  if (_life != GM_ITEM_LIFE_UNLIMITED && _life >= 0) {
    // A life of 3 ends on the third call and a life of 0 on the first; a negative one is not
    // counted.
    if (--_life <= 0) {
      Kill();
      return;
    }
  }
  if (!_effectControl) return;
  KdPoint* camera = nullptr;
  if (!GetStageCntlCameraInfo(&camera, nullptr, nullptr, nullptr, nullptr) || !camera) return;
  const f32 dx = camera->x - _it_position.x;
  const f32 dz = camera->z - _it_position.z;
  // Squares are compared to spare the root, so the constant is a squared range: 3 across and 4
  // along gives 25. Height is ignored.
  if (dx * dx + dz * dz < GM_ITEM_EFFECT_RANGE2) {
    if (_it_effect == 0) _it_effect = CreateEffect(_effectId, nullptr, &_it_position, nullptr, nullptr);
  } else if (_it_effect != 0) {
    StopEffectByHanle(_it_effect, 0);
    _it_effect = 0;
  }
}

void MG_PutItem(TlTask*, MapArrange*, MapElement* element) {
  // The pickup lives under the registry's item root: without a registry there is nowhere for it.
  if (!element || !GetStageCharaBase()) return;
  KdPoint at{element->position[0], element->position[1], element->position[2], 1.0f};
  // Parameters 8, 9 and 10 are the kind, the radius and the secret index.
  new GM_Item(&at, GM_ITEM_LIFE_UNLIMITED, gmParamI(element, 8), gmParamF(element, 9), gmParamI(element, 10));
}

// ---- GM_Item2 ----

GM_Item2::GM_Item2(TlTask* parent, MapArrange* arrange, MapElement* element) : GM_ObjectBase(parent, arrange, element) {
  _kind = static_cast<s8>(ParamI(8));
  _radius = ParamF(9);
  _secret = static_cast<s8>(ParamI(10));
  _gm_clip = ParamI(11);
  PickupLook(_kind, _secret, &_effectId, &_value);
  KdMatrixUnit(_matrix);
  // Built once from the placed position and later handed to the player's reaction.
  KdMatrixTranslate(_matrix, &_gm_position);
}

// A handle of 0 is ignored by DeleteEffect, so this also holds when the effect was stopped by
// clipping.
GM_Item2::~GM_Item2() { DeleteEffect(&_effect); }

void GM_Item2::Main() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  _player = player;
  GM_ObjectBase::Main();
  if (!_gm_visible) {
    if (_effectOn) {
      StopEffectByHanle(_effect, 0);
      _effect = 0;
      _effectOn = 0;
    }
    // Leaving here means a clipped pickup cannot be taken, even with the player inside its radius.
    return;
  }
  if (!_effectOn) {
    _effect = CreateEffect(_effectId, nullptr, &_gm_position, nullptr, nullptr);
    // Marked as on only with a real handle, so a failed request is repeated on the next visible
    // frame.
    if (_effect) _effectOn = 1;
  }
  KdPoint hit;
  player->GetHitPosition(&hit);
  // There is no delay here, unlike GM_Item: it can be taken on its first visible frame.
  if (CheckInner(&_so_position, &hit, _radius)) {
    gmItemGive(player, _kind, _secret, _matrix);
    Kill();
  }
}

GM_Item2* MG_PutItem2(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new GM_Item2(parent, arrange, element);
}
