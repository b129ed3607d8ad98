// The system data block: defaults, the check id, the indexed accessors, the unlock rules and
// the check of a block that came from outside (the memory card).
#include <cstring>

#include "game/game_system.h"
#include "game/sequence/seq_sheet.h"
#include "kaldo/kd_math.h"

namespace {
// Unlock bits from the number of owned secret items.
struct SecretUnlock {
  // The threshold is inclusive: CheckSpecialMenu sets the bit when the count of owned items is at
  // least this number.
  int items;
  u32 bit;
};
// Thresholds add up, since each row is tested on its own: 25 owned items set the bits of the 10
// and 20 rows and clear the other three.
constexpr SecretUnlock kSecretUnlocks[] = {
    {10, SYSDAT_MOVIE}, {20, SYSDAT_GALLERY}, {30, SYSDAT_EXTRA_STAGE}, {40, SYSDAT_PC1}, {50, SYSDAT_PC2},
};
// Cleared blocks of a difficulty that unlock the next difficulty.
constexpr u8 kUnlockLevelBlocks = 16;
constexpr u8 kDefaultLevel = 1;
constexpr u8 kDefaultPcNo = 0;
constexpr u8 kDefaultLanguage = 1;

// Clears the bit as well as setting it, so a condition that no longer holds takes its unlock away
// again.
void SetBit(u32& word, u32 bit, bool on) { word = on ? word | bit : word & ~bit; }
}  // namespace

namespace {
// Block 0 passes without a sheet lookup because it stands for no last block; CheckSpecialMenu
// offers no continue for it. Another number must have a sheet in the default sequence list.
bool LastBlockSound(u8 block) {
  return block == 0 || PickUpSheetByBlockNo(block, DEF_SEQ_SHEET_NUM, _def_seqlist) != nullptr;
}
bool ScreenSound(s8 offset) { return offset >= -SYSDATA_SCREEN_LIMIT && offset <= SYSDATA_SCREEN_LIMIT; }
bool AreaSound(const AreaRecord& r) { return r.min < 60 && r.sec < 60 && r.frac < 100 && r.rank < 4; }
bool CrntSound(const CrntBlockRecord& r) {
  if (r.over_limit > SYSDATA_CRNT_HOURS_MAX || r.min >= 60 || r.sec >= 60 || r.frac >= 100) return false;
  if (r.item > SYSDATA_CRNT_ITEMS_MAX || r.rank > 3 || r.level > 3 || r.new_time > 1 || r.new_score > 1) return false;
  // The entries are walked as raw bytes, so sizeof gives the right loop count whatever the shape
  // of the array.
  const u8* flags = reinterpret_cast<const u8*>(r.item_entry);
  for (size_t i = 0; i < sizeof r.item_entry; ++i) {
    if (flags[i] > SYSDATA_CRNT_ITEM_FLAG_MAX) return false;
  }
  return true;
}
}  // namespace

int CheckLastBlockSound(u8 block) { return LastBlockSound(block) ? 1 : 0; }

// Leaves the data untouched and gathers one bit for each kind of failure, without stopping at the
// first. Zero means that the whole block passed.
u32 CheckSystemDataSound(const SystemData& data) {
  u32 failed = 0;
  // Each action has a button of its own: the game never gives two actions one button, and the
  // option page's swap could not part them again.
  u32 taken = 0;
  for (u8 button : data.key_config) {
    // The range test comes first so that the shift never runs with a button number too large for
    // the mask. For two actions on button 3, the first puts 0x8 into taken and the second finds it
    // there and fails.
    if (button >= SYSDATA_BUTTON_NUM || (taken & (1u << button))) failed |= SYSDATA_BAD_KEY_CONFIG;
    if (button < SYSDATA_BUTTON_NUM) taken |= 1u << button;
  }
  if (data.level >= SYSDATA_LEVEL_NUM) failed |= SYSDATA_BAD_LEVEL;
  if (data.pc_no >= SYSDATA_PC_NUM) failed |= SYSDATA_BAD_PC_NO;
  if (data.lockon_mode >= SYSDATA_LOCKON_NUM) failed |= SYSDATA_BAD_LOCKON;
  if (data.language >= SYSDATA_LANGUAGE_NUM) failed |= SYSDATA_BAD_LANGUAGE;
  if (!ScreenSound(data.screen_h) || !ScreenSound(data.screen_v)) failed |= SYSDATA_BAD_SCREEN;
  if (!LastBlockSound(data.last_block)) failed |= SYSDATA_BAD_LAST_BLOCK;
  for (u8 block : data.clear_block) {
    if (block >= SYSDATA_BLOCK_NUM) failed |= SYSDATA_BAD_CLEAR_BLOCK;
  }
  for (u8 owned : data.secret_item) {
    if (owned > 1) failed |= SYSDATA_BAD_SECRET_ITEM;
  }
  for (const AreaRecord& r : data.area) {
    if (!AreaSound(r)) failed |= SYSDATA_BAD_AREA_RECORD;
  }
  for (const CrntBlockRecord& r : data.crnt) {
    if (!CrntSound(r)) failed |= SYSDATA_BAD_CRNT_RECORD;
  }
  return failed;
}

// Replaces what fails the check and keeps the rest of the player's data. The returned mask
// describes the block as it was before the repair, so a nonzero result means that something was
// changed.
u32 RepairSystemData(SystemData& data) {
  const u32 failed = CheckSystemDataSound(data);
  // The keys are replaced as a set: putting a default into one slot could repeat a button that
  // another slot already holds.
  if (failed & SYSDATA_BAD_KEY_CONFIG) std::memcpy(data.key_config, SYSDATA_DEFAULT_KEYS, sizeof data.key_config);
  if (failed & SYSDATA_BAD_LEVEL) data.level = kDefaultLevel;
  if (failed & SYSDATA_BAD_PC_NO) data.pc_no = kDefaultPcNo;
  if (failed & SYSDATA_BAD_LOCKON) data.lockon_mode = 0;
  if (failed & SYSDATA_BAD_LANGUAGE) data.language = kDefaultLanguage;
  // Both offsets share one failure bit, so each is tested again here and a good one survives
  // beside a bad one.
  if (!ScreenSound(data.screen_h)) data.screen_h = 0;
  if (!ScreenSound(data.screen_v)) data.screen_v = 0;
  if (failed & SYSDATA_BAD_LAST_BLOCK) data.last_block = 0;
  for (u8& block : data.clear_block) {
    if (block >= SYSDATA_BLOCK_NUM) block = 0;
  }
  for (u8& owned : data.secret_item) {
    if (owned > 1) owned = 0;
  }
  // A bad record is cleared whole, since its remaining fields belong to the same result; the
  // neighbouring records stay.
  for (AreaRecord& r : data.area) {
    if (!AreaSound(r)) r = AreaRecord{};
  }
  for (CrntBlockRecord& r : data.crnt) {
    if (!CrntSound(r)) r = CrntBlockRecord{};
  }
  return failed;
}

// The clearing must come first, as it would wipe the defaults set after it. Whatever is not named
// below starts at zero, which includes the records, the secret items and the cleared blocks.
void GameSystem::_InitSystemData() {
  std::memset(&_sys, 0, sizeof _sys);
  _sys.language = kDefaultLanguage;
  _sys.voice = 1;
  _sys.level = kDefaultLevel;
  _sys.pc_no = kDefaultPcNo;
  _sys.status = SYSDAT_DEFAULT_STATUS;
  std::memcpy(_sys.key_config, SYSDATA_DEFAULT_KEYS, sizeof _sys.key_config);
  _sys.lockon_mode = 0;
  GenerateSysDataID();
}

// Stores the new id in the block as well as returning it, so a copy of the block taken before the
// call still carries the former id.
u16 GameSystem::GenerateSysDataID() {
  _sys.check_id = static_cast<u16>(KdF32U32(KdRandom() * 65535.0f));
  return _sys.check_id;
}

// An action out of range answers 0, which is also a valid button number, so callers must check the
// action themselves if they need to tell the two apart.
u8 GameSystem::GetConfigBtn(u8 action) const { return action < SYSDATA_KEY_NUM ? _sys.key_config[action] : 0; }

// Does not look for the button on other actions. A swap takes two calls, and between them two
// actions share a button, a state that CheckSystemDataSound reports.
void GameSystem::SetConfigBtn(u8 action, u8 button) {
  if (action < SYSDATA_KEY_NUM && button < SYSDATA_BUTTON_NUM) _sys.key_config[action] = button;
}

u8 GameSystem::CheckClearBlock(u8 level) const { return level < SYSDATA_LEVEL_NUM ? _sys.clear_block[level] : 0; }

void GameSystem::SetClearBlock(u8 level, u8 block) {
  if (level >= SYSDATA_LEVEL_NUM || block >= SYSDATA_BLOCK_NUM) return;
  // Progress only rises: with 7 stored, a call with 5 changes nothing and a call with 9 stores 9.
  if (block > _sys.clear_block[level]) _sys.clear_block[level] = block;
}

u8 GameSystem::CheckSecretItem(s16 i) const {
  return i >= 0 && i < SYSDATA_SECRET_NUM ? _sys.secret_item[i] : 0;
}

void GameSystem::SetSecretItem(s16 i) {
  if (i >= 0 && i < SYSDATA_SECRET_NUM) _sys.secret_item[i] = 1;
}

void GameSystem::ResetSecretItem(s16 i) {
  if (i >= 0 && i < SYSDATA_SECRET_NUM) _sys.secret_item[i] = 0;
}

int GameSystem::GetSecretItemCount() const {
  int n = 0;
  for (u8 owned : _sys.secret_item) n += owned ? 1 : 0;
  return n;
}

// The pointer leads into the system data itself, so writes through it change the block at once. An
// index out of range gives null.
AreaRecord* GameSystem::GetPAreaRecord(s16 i) {
  return i >= 0 && i < SYSDATA_BLOCK_NUM ? &_sys.area[i] : nullptr;
}

CrntBlockRecord* GameSystem::GetPCrntBlock(s16 i) {
  return i >= 0 && i < SYSDATA_BLOCK_NUM ? &_sys.crnt[i] : nullptr;
}

// Works the unlock bits out anew from the items, cleared blocks and last block, so it has to run
// again after any of these change. Status bits not named here keep their value.
void GameSystem::CheckSpecialMenu() {
  u32& status = _sys.status;
  const int items = GetSecretItemCount();
  for (const SecretUnlock& u : kSecretUnlocks) SetBit(status, u.bit, items >= u.items);
  // The count of one level opens the next: 15 at level 1 leaves hard locked, 16 opens it.
  SetBit(status, SYSDAT_LEVEL_HARD, _sys.clear_block[1] >= kUnlockLevelBlocks);
  SetBit(status, SYSDAT_LEVEL_SUPER, _sys.clear_block[2] >= kUnlockLevelBlocks);
  SetBit(status, SYSDAT_SPECIAL_MENU, true);
  SetBit(status, SYSDAT_CONTINUE, _sys.last_block != 0);
  SetBit(status, SYSDAT_STAGE_SELECT, _sys.clear_block[0] != 0 || _sys.clear_block[1] != 0);
}

// The level and controller setting are copied, so later changes to the system data do not reach
// the playing values until this runs again.
void GameSystem::SetupContinueParam() {
  _playing_level = _sys.level;
  _playing_pc = _sys.pc_no;
}
