// Pickups: the small tasks killed enemies drop and some gimmicks place. A pickup is shown by an
// effect that follows it; it hops, slows, is caught when the player comes near, flies to the
// player at constant speed with a steering weight that grows every frame, and gives its content
// on contact. An uncaught pickup disappears when its removal timer runs out.
#pragma once
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"

class CObjectBase;
class CPlayer;

enum ItemType : s8 {
  ITEM_TYPE_ALL = -1,  // every kind (ItemDrain)
  ITEM_TYPE_ACTUAL = 0,  // life
  ITEM_TYPE_ASTRAL = 1,  // second gauge
  ITEM_TYPE_BULLET = 2,
  ITEM_TYPE_SPELL = 3,
  ITEM_TYPE_SECRET = 4,
};
// Sub-types of the heal items: small, medium, large.
enum ItemSize : u8 { ITEM_SMALL = 0, ITEM_MEDIUM = 1, ITEM_LARGE = 2, ITEM_SIZE_NUM = 3 };
using ItemActualType = ItemSize;
using ItemAstralType = ItemSize;
using ItemBulletType = ItemSize;
using ItemSpellType = ItemSize;

// Frames a dropped pickup waits to be caught.
inline constexpr int ITEM_LIFETIME = 540;
// Removal timer of a pickup that never expires.
inline constexpr s32 ITEM_TIMER_NONE = -1;

// The amount a heal item of the type and sub-type gives (0 for one that does not exist).
s32 ItemHealAmount(ItemType type, int size);

class CItemBase : public TlTask {
 public:
  // A pickup at the point under the registry's item root.
  CItemBase(const KdPoint* at, ItemType type);
  // Stops the effect.
  ~CItemBase() override;
  void MainOut() override { UpdateMatrix(); }

  // Unit matrix translated to the position and rotated by the rotation.
  void UpdateMatrix();
  // velocity += unit(target - position) x weight, then velocity = unit(velocity) x speed.
  void MainHoming(const KdPoint* target, f32 weight, f32 speed);
  // A running timer counts down; the task is killed when it drops below 1.
  void CheckRemoveTimer();

  ItemType GetType() const { return _it_type; }
  s32 GetRemoveTimer() const { return _it_timer; }
  CPlayer* GetTarget() const { return _it_target; }
  void SetTarget(CPlayer* player) { _it_target = player; }
  const KdPoint* GetPosition() const { return &_it_position; }
  const KdVector* GetVelocity() const { return &_it_velocity; }
  f32* GetMatrix() { return _it_matrix; }
  u32 GetEffectHandle() const { return _it_effect; }

 protected:
  ItemType _it_type;
  s32 _it_timer = ITEM_TIMER_NONE;
  CPlayer* _it_target = nullptr;
  u32 _it_effect = 0;
  alignas(16) f32 _it_matrix[16];
  KdPoint _it_position;
  KdRotation _it_rotation{0, 0, 0};
  KdVector _it_velocity{0, 0, 0, 0};
};

class CItemHealBase : public CItemBase {
 public:
  CItemHealBase(const KdPoint* at, int lifetime, ItemType type);
  // Flight, catch, homing, pick-up and the removal timer.
  void Main() override;

  virtual void ReactionHit(CObjectBase*) {}
  // Gives the content to the target.
  virtual void Healing() {}

  s32 GetAmount() const { return _ih_amount; }
  f32 GetWeight() const { return _ih_weight; }

 protected:
  // The sub-type's amount and its effect at the item's matrix.
  void Show(int size);
  // Tells the player what was picked up.
  void Given();

  s32 _ih_amount = 0;
  f32 _ih_pickDistance = 2.0f;
  f32 _ih_weight = 1.0f;
  f32 _ih_speed = 1.0f;
  f32 _ih_catchDistance = 8.0f;
};

class CActualHealItem : public CItemHealBase {
 public:
  CActualHealItem(const KdPoint* at, ItemActualType size, int lifetime);
  void Healing() override;
};

class CAstralHealItem : public CItemHealBase {
 public:
  CAstralHealItem(const KdPoint* at, ItemAstralType size, int lifetime);
  void Healing() override;
};

class CBulletHealItem : public CItemHealBase {
 public:
  CBulletHealItem(const KdPoint* at, ItemBulletType size, int lifetime);
  void Healing() override;
};

class CSpellHealItem : public CItemHealBase {
 public:
  CSpellHealItem(const KdPoint* at, ItemSpellType size, int lifetime);
  void Healing() override;
};

class CSecretItem : public CItemHealBase {
 public:
  CSecretItem(const KdPoint* at, int number, int lifetime);
  void Healing() override;
  s32 GetNumber() const { return _is_number; }

 private:
  s32 _is_number;
};
