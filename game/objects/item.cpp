// Pickups: placement and matrix, homing, the removal timer, and the five heal and secret items
// with their amounts, effects and what each gives.
#include "game/objects/item.h"

#include <cmath>

#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"

namespace {

constexpr u32 kItemTag = 0x53434954;  // "SCIT"
// Amount and effect of each heal item type and sub-type (small, medium, large); 0: none.
struct ItemRow {
  s32 amount[ITEM_SIZE_NUM];
  u32 effect[ITEM_SIZE_NUM];
};
// Indexed directly by ItemType, so the rows must stay in enum order; the secret item has no row.
constexpr ItemRow kItemRows[] = {
    {{1000, 5000, 10000}, {1701010, 1701011, 1701012}},  // life
    {{10, 100, 1000}, {1702000, 1702001, 1702002}},       // second gauge
    {{8, 48, 96}, {1703010, 1703011, 1703012}},           // bullets
    {{1, 0, 0}, {1704010, 0, 0}},                         // spells
};
constexpr u32 kSecretEffect = 1705010;
constexpr f32 kHopMin = 0.02f, kHopMax = 0.1f;
constexpr f32 kSlowDown = 0.98f;
constexpr f32 kNearX = 10.0f;
constexpr f32 kWeightNear = 0.02f, kWeightGrowth = 0.015f;
constexpr f32 kAstralPickDistance = 1.25f;

TlTask* ItemRoot() {
  CStageChara* chara = GetStageCharaBase();
  return chara ? chara->GetItemRoot() : nullptr;
}

// v scaled to length `length`; a zero vector stays zero.
void SetLength(KdVector* v, f32 length) {
  const f32 l = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (l == 0.0f) return;
  const f32 k = length / l;
  v->x *= k;
  v->y *= k;
  v->z *= k;
}

}  // namespace

s32 ItemHealAmount(ItemType type, int size) {
  // Guards the table index: a type outside the rows or a size out of range yields 0, the same
  // answer as an empty entry such as a spell of size 1.
  if (type < ITEM_TYPE_ACTUAL || type > ITEM_TYPE_SPELL || size < 0 || size >= ITEM_SIZE_NUM) return 0;
  return kItemRows[type].amount[size];
}

// ---- base ----

CItemBase::CItemBase(const KdPoint* at, ItemType type) : TlTask(ItemRoot()), _it_type(type), _it_position(*at) {
  SetTag(kItemTag);
  _it_position.w = 1.0f;
  // Built here because the derived constructors pass the matrix on when they request their effect.
  UpdateMatrix();
}

CItemBase::~CItemBase() { StopEffect(_it_effect); }

void CItemBase::UpdateMatrix() {
  KdMatrixUnit(_it_matrix);
  KdMatrixTranslate(_it_matrix, &_it_position);
  KdMatrixRotate(_it_matrix, &_it_rotation);
}

// Adds a pull of length weight toward the target, then rescales to speed, so weight bends the path
// without changing the pace: velocity (0, 0, 0.1), pull (0.1, 0, 0) and speed 0.2 give about
// (0.14, 0, 0.14).
void CItemBase::MainHoming(const KdPoint* target, f32 weight, f32 speed) {
  KdVector to;
  PointToVector(&to, target, &_it_position);
  SetLength(&to, 1.0f);
  _it_velocity.x += to.x * weight;
  _it_velocity.y += to.y * weight;
  _it_velocity.z += to.z * weight;
  SetLength(&_it_velocity, speed);
}

void CItemBase::CheckRemoveTimer() {
  // A negative timer means no removal. A timer of 3 kills on the third call, and 0 kills on the
  // next one.
  if (_it_timer < 0) return;
  --_it_timer;
  if (_it_timer < 1) Kill();
}

// ---- heal items ----

CItemHealBase::CItemHealBase(const KdPoint* at, int lifetime, ItemType type) : CItemBase(at, type) {
  _it_timer = lifetime;
  _it_velocity = KdVector{0.0f, Rdf(kHopMin, kHopMax), 0.0f, 0.0f};
}

void CItemHealBase::Show(int size) {
  _ih_amount = ItemHealAmount(_it_type, size);
  // A sub-type that does not exist gives nothing and shows nothing.
  if (_ih_amount == 0) return;
  // The size is known to be in range here, because ItemHealAmount returns 0 for any other and Show
  // has then left already.
  _it_effect = RequestEffect(kItemRows[_it_type].effect[size], _it_matrix);
}

void CItemHealBase::Given() {
  if (_it_target) _it_target->CallGetItem(_it_type, _it_matrix);
}

void CItemHealBase::Main() {
  _it_position.x += _it_velocity.x;
  _it_position.y += _it_velocity.y;
  _it_position.z += _it_velocity.z;
  if (!_it_target) {
    CPlayer* player = GetStagePlayer();
    if (player) {
      KdPoint hit;
      player->GetHitPosition(&hit);
      if (CheckInner(&hit, &_it_position, _ih_catchDistance)) {
        _it_target = player;
        // Once caught, the item can no longer time out on its way to the player.
        _it_timer = ITEM_TIMER_NONE;
      }
    }
    // Until it is caught, the starting hop fades by 2 percent a frame, to about half after 35
    // frames.
    _it_velocity.x *= kSlowDown;
    _it_velocity.y *= kSlowDown;
    _it_velocity.z *= kSlowDown;
  }
  // Not an else branch: an item caught above starts homing in the same frame.
  if (_it_target) {
    KdPoint aim;
    if (_it_type == ITEM_TYPE_ASTRAL) {
      _it_target->GetItemDrainPosition(&aim);
    } else {
      _it_target->GetHitPosition(&aim);
    }
    // The pull grows by 0.015 a frame, or by 0.035 while within 10 in x, so the turn tightens the
    // longer the chase lasts; y and z do not count for nearness.
    if (std::fabs(_it_position.x - aim.x) < kNearX) _ih_weight += kWeightNear;
    _ih_weight += kWeightGrowth;
    MainHoming(&aim, _ih_weight, _ih_speed);
    if (CheckInner(&aim, &_it_position, _ih_pickDistance)) {
      Healing();
      ReactionHit(_it_target);
      // Zero makes CheckRemoveTimer below kill the item in this same call, so it heals once.
      _it_timer = 0;
    }
  }
  CheckRemoveTimer();
}

CActualHealItem::CActualHealItem(const KdPoint* at, ItemActualType size, int lifetime)
    : CItemHealBase(at, lifetime, ITEM_TYPE_ACTUAL) {
  Show(size);
}

void CActualHealItem::Healing() {
  // The first argument is life, the second the other gauge; CAstralHealItem fills only the second.
  _it_target->Healing(_ih_amount, 0);
  Given();
}

CAstralHealItem::CAstralHealItem(const KdPoint* at, ItemAstralType size, int lifetime)
    : CItemHealBase(at, lifetime, ITEM_TYPE_ASTRAL) {
  _ih_weight = 0.0f;
  _ih_pickDistance = kAstralPickDistance;
  Show(size);
}

void CAstralHealItem::Healing() {
  _it_target->Healing(0, _ih_amount);
  Given();
}

CBulletHealItem::CBulletHealItem(const KdPoint* at, ItemBulletType size, int lifetime)
    : CItemHealBase(at, lifetime, ITEM_TYPE_BULLET) {
  Show(size);
}

void CBulletHealItem::Healing() {
  _it_target->AddBulletStock(_ih_amount);
  Given();
}

// Only sub-type 0 exists.
CSpellHealItem::CSpellHealItem(const KdPoint* at, ItemSpellType size, int lifetime)
    : CItemHealBase(at, lifetime, ITEM_TYPE_SPELL) {
  Show(size);
}

void CSpellHealItem::Healing() {
  _it_target->AddSpellStock(_ih_amount);
  Given();
}

CSecretItem::CSecretItem(const KdPoint* at, int number, int lifetime)
    : CItemHealBase(at, lifetime, ITEM_TYPE_SECRET), _is_number(number) {
  // Show is not used, as a secret item has no table row; its Healing hands over the number instead
  // of an amount.
  _it_effect = RequestEffect(kSecretEffect, _it_matrix);
}

void CSecretItem::Healing() {
  // The number is narrowed to s16, so it must fit that range.
  SetSecretItem(static_cast<s16>(_is_number));
  Given();
}
