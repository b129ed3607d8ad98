// Placed pickups: the pickup kinds (effect, value and what the player gets), GM_Item on the pickup
// base and GM_Item2 drawn and clipped as a gimmick.
#pragma once
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/item.h"

class CPlayer;

inline constexpr s32 GM_ITEM_KIND_NUM = 11;  // kinds 1 to 10
inline constexpr u32 GM_ITEM_SECRET_EFFECT = 1705000;
inline constexpr s32 GM_ITEM_DELAY = 60;
inline constexpr s32 GM_ITEM_LIFE_UNLIMITED = -99;
// Squared horizontal camera distance within which a pickup shows its effect.
inline constexpr f32 GM_ITEM_EFFECT_RANGE2 = 50000.0f;

// What a pickup kind gives.
enum GmItemGive : u8 { GM_GIVE_NONE, GM_GIVE_LIFE, GM_GIVE_SECOND, GM_GIVE_BULLET, GM_GIVE_SPELL };
struct GmItemKind {
  u32 effect;
  s32 value;
  GmItemGive give;
  ItemType reaction;
};
// By kind; kind 0 gives nothing.
extern const GmItemKind GM_ItemKindTbl[GM_ITEM_KIND_NUM];
// The kind's row; the row of kind 0 for a kind outside 1 to 10.
const GmItemKind& gmItemKind(int kind);
// Gives the pickup to the player: a secret index of 0 or more sets that secret (reaction 4), else
// the kind's content and reaction; a kind outside 1 to 10 gives nothing.
void gmItemGive(CPlayer* player, int kind, int secret, f32 matrix[16]);

class GM_Item : public CItemBase {
 public:
  GM_Item(KdPoint* position, int lifeTime, int kind, f32 radius, int secret);
  void Main() override;

  s32 GetDelay() const { return _delay; }
  s32 GetLifeTime() const { return _life; }
  u32 GetEffectId() const { return _effectId; }
  s32 GetKind() const { return _kind; }
  s32 GetSecret() const { return _secret; }

 private:
  [[maybe_unused]] CPlayer* _player = nullptr;
  s32 _delay = GM_ITEM_DELAY;
  s32 _life;
  f32 _radius;
  u32 _effectId = 0;
  [[maybe_unused]] s32 _value = 0;
  s32 _kind;
  s32 _secret = -1;
  s32 _effectControl = 0;
};

class GM_Item2 : public GM_ObjectBase {
 public:
  GM_Item2(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~GM_Item2() override;
  void Main() override;

  s8 GetKind() const { return _kind; }
  s32 GetSecret() const { return _secret; }
  u32 GetEffect() const { return _effect; }

 private:
  [[maybe_unused]] s32 _value = 0;
  f32 _radius = 0.0f;
  u32 _effectId = 0;
  s8 _kind = 0;
  u32 _effect = 0;
  s32 _effectOn = 0;
  s32 _secret = -1;
  [[maybe_unused]] CPlayer* _player = nullptr;
  alignas(16) f32 _matrix[16];
};

void MG_PutItem(TlTask* parent, MapArrange* arrange, MapElement* element);
GM_Item2* MG_PutItem2(TlTask* parent, MapArrange* arrange, MapElement* element);
