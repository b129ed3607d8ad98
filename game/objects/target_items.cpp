// The pickups a killed target leaves: heal items split into large, medium and small units, and
// the secret item; the enemy's drop rules by its performance record.
#include <algorithm>

#include "game/objects/enemy_base.h"
#include "game/objects/item.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/objects/target_base.h"

namespace {

constexpr int kSoundAstralDrop = 141;
constexpr int kBeKilledFactor = 3;

// How many items of each size an amount makes: n / large, (n mod large) / medium and
// (n mod medium) / small, with the amounts the items of the type give.
void SplitAmount(s64 n, ItemType type, s64 count[ITEM_SIZE_NUM]) {
  const s64 large = ItemHealAmount(type, ITEM_LARGE), medium = ItemHealAmount(type, ITEM_MEDIUM);
  count[ITEM_LARGE] = n / large;
  count[ITEM_MEDIUM] = (n % large) / medium;
  count[ITEM_SMALL] = (n % medium) / ItemHealAmount(type, ITEM_SMALL);
}

template <typename Item>
void MakeItems(CTargetBase* target, KdPoint* base, s64 n, ItemType type) {
  s64 count[ITEM_SIZE_NUM];
  SplitAmount(std::max<s64>(n, 0), type, count);
  for (int size = ITEM_SMALL; size < ITEM_SIZE_NUM; ++size) {
    for (s64 i = 0; i < count[size]; ++i) {
      KdPoint at;
      target->_makeItemPosition(&at, base);
      new Item(&at, static_cast<ItemSize>(size), ITEM_LIFETIME);
    }
  }
}

}  // namespace

void CTargetBase::CreateActualHealItem(KdPoint* base, int n) {
  MakeItems<CActualHealItem>(this, base, _tb_beKilled ? s64{n} * kBeKilledFactor : n, ITEM_TYPE_ACTUAL);
}

void CTargetBase::CreateAstralHealItem(KdPoint* base, int n) {
  MakeItems<CAstralHealItem>(this, base, _tb_beKilled ? s64{n} * kBeKilledFactor : n, ITEM_TYPE_ASTRAL);
  SoundRequestTarget(kSoundAstralDrop, this, 0);
}

void CTargetBase::CreateBulletHealItem(KdPoint* base, int n) {
  MakeItems<CBulletHealItem>(this, base, _tb_beKilled ? s64{n} * kBeKilledFactor : n, ITEM_TYPE_BULLET);
}

void CTargetBase::CreateSpellHealItem(KdPoint* base, int n) {
  const s64 count = _tb_beKilled ? s64{n} * kBeKilledFactor : n;
  for (s64 i = 0; i < count; ++i) {
    KdPoint at;
    _makeItemPosition(&at, base);
    new CSpellHealItem(&at, ITEM_SMALL, ITEM_LIFETIME);
  }
}

s64 CTargetBase::DropItemsAtMost(int kind, s32 amount) {
  const s64 n = std::max<s64>(amount, 0) * kBeKilledFactor;
  if (kind == ITEM_TYPE_SPELL) return n;
  if (kind < ITEM_TYPE_ACTUAL || kind > ITEM_TYPE_BULLET) return 0;
  s64 count[ITEM_SIZE_NUM];
  SplitAmount(n, static_cast<ItemType>(kind), count);
  return count[ITEM_SMALL] + count[ITEM_MEDIUM] + count[ITEM_LARGE];
}

void CTargetBase::CreateSecretItem(KdPoint* base, int number) {
  KdPoint at;
  _makeItemPosition(&at, base);
  new CSecretItem(&at, number, ITEM_LIFETIME);
}

void CEnemyBase::CreateAllItems() {
  using Create = void (CTargetBase::*)(KdPoint*, int);
  static constexpr Create kCreate[] = {&CTargetBase::CreateActualHealItem, &CTargetBase::CreateAstralHealItem,
                                       &CTargetBase::CreateBulletHealItem, &CTargetBase::CreateSpellHealItem};
  KdPoint at = _ob_position;
  for (u32 kind = 0; kind < 4; ++kind) {
    const s32 amount = PerformanceInt(EPF_LIFE_ITEM + 4 * kind);
    const s32 chance = PerformanceInt(EPF_LIFE_CHANCE + 4 * kind);
    if (amount <= 0 || chance <= 0 || !Rd2(chance)) continue;
    // Second-gauge items need the sword awake; the chance is drawn first.
    if (kind == ITEM_TYPE_ASTRAL && !CPlayer::CheckSwordWake()) continue;
    (this->*kCreate[kind])(&at, amount);
  }
  // The secret item drops when the draw fails: a chance of 100 never drops it.
  const s32 secret = PerformanceInt(EPF_SECRET_CHANCE);
  if (secret > 0 && Rd2(secret) == 0) CreateSecretItem(&at, PerformanceInt(EPF_SECRET_ITEM));
}
