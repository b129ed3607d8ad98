// The system data block: the game's persistent settings, unlocks, button assignment, block
// records and play time. 1024 bytes laid out exactly as the memory card stores them
// (little-endian), so every offset is fixed here.
#pragma once
#include <cstddef>

#include "ee/types.h"

inline constexpr u32 SYSDATA_SIZE = 1024;
inline constexpr int SYSDATA_KEY_NUM = 8;        // actions with a button
inline constexpr int SYSDATA_BUTTON_NUM = 10;    // button numbers 0-9
inline constexpr int SYSDATA_LEVEL_NUM = 4;      // difficulties 0-3
inline constexpr int SYSDATA_PC_NUM = 3;         // player characters 0-2
inline constexpr int SYSDATA_BLOCK_NUM = 24;     // blocks 0-23
inline constexpr int SYSDATA_SECRET_NUM = 128;   // secret items

// Actions of the key configuration, in index order.
enum : u8 {
  KEY_ZAP = 0, KEY_SHOOT = 1, KEY_DASH = 2, KEY_JUMP = 3, KEY_MAGIC = 4, KEY_LOCKON = 5,
  KEY_SELTARGET = 6, KEY_BACKCAMERA = 7,
};
// Button numbers: 0 triangle, 1 circle, 2 cross, 3 square, 4 L1, 5 L2, 6 L3, 7 R1, 8 R2, 9 R3.
inline constexpr u8 SYSDATA_DEFAULT_KEYS[SYSDATA_KEY_NUM] = {3, 0, 2, 1, 5, 7, 8, 4};

// Bits of the status word.
enum : u32 {
  SYSDAT_SUBTITLE = 0x80000000,
  SYSDAT_VIBRATION = 0x40000000,
  SYSDAT_STEREO = 0x20000000,
  SYSDAT_SYNC50HZ = 0x10000000,
  SYSDAT_PAL = 0x08000000,
  SYSDAT_MC_EXIST = 0x04000000,
  SYSDAT_CONTINUE = 0x00080000,
  SYSDAT_SPECIAL_MENU = 0x00008000,
  SYSDAT_GALLERY = 0x00004000,
  SYSDAT_MOVIE = 0x00002000,
  SYSDAT_STAGE_SELECT = 0x00001000,
  SYSDAT_PC2 = 0x00000800,
  SYSDAT_PC1 = 0x00000400,
  SYSDAT_EXTRA_STAGE = 0x00000200,
  SYSDAT_LEVEL_HARD = 0x00000100,
  SYSDAT_LEVEL_SUPER = 0x00000080,
  SYSDAT_DEBUG_NOLIFE = 0x00000040,
  SYSDAT_DEBUG_SWITCH = 0x00000020,
  SYSDAT_DEBUG_SPELL = 0x00000010,
  SYSDAT_DEBUG_BITS = 0x00000070,  // development switches, cleared when saved data is applied
  SYSDAT_DEFAULT_STATUS = SYSDAT_SUBTITLE | SYSDAT_STEREO,
};

// Best results of one block, written by the scoring code.
struct AreaRecord {
  u16 min;
  u16 sec;
  u16 frac;
  u16 rank;  // 0-3
  u32 score;
};
static_assert(sizeof(AreaRecord) == 12);
static_assert(offsetof(AreaRecord, rank) == 6 && offsetof(AreaRecord, score) == 8);

// Results of one block of the game in progress, kept for a continue.
struct CrntBlockRecord {
  u32 score;
  u8 over_limit;
  u8 min;
  u8 sec;
  u8 frac;
  u32 item;
  u16 item_entry[4];
  u8 rank;
  u8 level;
  u8 new_time;   // 0 or 1
  u8 new_score;  // 0 or 1
};
static_assert(sizeof(CrntBlockRecord) == 24);
static_assert(offsetof(CrntBlockRecord, over_limit) == 4 && offsetof(CrntBlockRecord, item) == 8);
static_assert(offsetof(CrntBlockRecord, item_entry) == 12 && offsetof(CrntBlockRecord, rank) == 20);
static_assert(offsetof(CrntBlockRecord, new_score) == 23);

struct SystemData {
  u16 check_id;                         // renewed on every save
  u8 key_config[SYSDATA_KEY_NUM];       // button number of each action
  u8 lockon_mode;
  u8 reserved0;
  u32 status;
  u8 language;                          // text: 0 J, 1 E, 2 F, 3 I, 4 G, 5 S
  u8 voice;                             // 0 Japanese voices, other English
  s8 screen_h;                          // 8 display units a step
  s8 screen_v;                          // 2 display units a step
  u8 level;                             // difficulty of the last game
  u8 last_block;                        // non-zero allows a continue
  u8 pc_no;                             // character of the last game
  u8 clear_block[SYSDATA_LEVEL_NUM];    // highest cleared block per difficulty
  u8 secret_item[SYSDATA_SECRET_NUM];   // 1 owned
  u8 reserved1;
  u32 total_time;                       // frames
  AreaRecord area[SYSDATA_BLOCK_NUM];
  CrntBlockRecord crnt[SYSDATA_BLOCK_NUM];
};
static_assert(sizeof(SystemData) == SYSDATA_SIZE);
static_assert(offsetof(SystemData, key_config) == 2);
static_assert(offsetof(SystemData, lockon_mode) == 10);
static_assert(offsetof(SystemData, status) == 12);
static_assert(offsetof(SystemData, language) == 16);
static_assert(offsetof(SystemData, voice) == 17);
static_assert(offsetof(SystemData, screen_h) == 18);
static_assert(offsetof(SystemData, screen_v) == 19);
static_assert(offsetof(SystemData, level) == 20);
static_assert(offsetof(SystemData, last_block) == 21);
static_assert(offsetof(SystemData, pc_no) == 22);
static_assert(offsetof(SystemData, clear_block) == 23);
static_assert(offsetof(SystemData, secret_item) == 27);
static_assert(offsetof(SystemData, reserved1) == 155);
static_assert(offsetof(SystemData, total_time) == 156);
static_assert(offsetof(SystemData, area) == 160);
static_assert(offsetof(SystemData, crnt) == 448);

// Rules a block from outside (the memory card) must keep, one bit each as the validator
// reports them: fields that index the game's tables or lay out its digits.
enum : u32 {
  SYSDATA_BAD_KEY_CONFIG = 1u << 0,   // a button number of 10 or more, or two actions on one button
  SYSDATA_BAD_LEVEL = 1u << 1,        // a difficulty of 4 or more
  SYSDATA_BAD_PC_NO = 1u << 2,        // a character of 3 or more
  SYSDATA_BAD_LOCKON = 1u << 3,       // a lock-on mode other than 0 or 1
  SYSDATA_BAD_LANGUAGE = 1u << 4,     // a text language of 6 or more
  SYSDATA_BAD_SCREEN = 1u << 5,       // a screen offset outside -16..16
  SYSDATA_BAD_LAST_BLOCK = 1u << 6,   // a last block other than 0 that has no sheet
  SYSDATA_BAD_CLEAR_BLOCK = 1u << 7,  // a cleared block of 24 or more
  SYSDATA_BAD_SECRET_ITEM = 1u << 8,  // a secret-item byte other than 0 or 1
  SYSDATA_BAD_AREA_RECORD = 1u << 9,  // a best record with a time or rank out of range
  SYSDATA_BAD_CRNT_RECORD = 1u << 10, // a current-block record with a field out of range
};
inline constexpr int SYSDATA_LOCKON_NUM = 2;
inline constexpr int SYSDATA_LANGUAGE_NUM = 6;
inline constexpr s8 SYSDATA_SCREEN_LIMIT = 16;      // offsets run from -16 to 16
inline constexpr u8 SYSDATA_CRNT_HOURS_MAX = 99;
inline constexpr u32 SYSDATA_CRNT_ITEMS_MAX = 8;
inline constexpr u8 SYSDATA_CRNT_ITEM_FLAG_MAX = 2;  // 0 not got, 1 got now, 2 owned before

// The rules whose failing fields the repair puts back to their defaults without losing anything
// the player earned: the settings and the last game's choices (a last block without a sheet
// cannot be continued from anyway). A rule outside this set failing (cleared blocks, secret
// items, best or current-block records) means the block is damaged: a broken save.
inline constexpr u32 SYSDATA_REPAIRABLE = SYSDATA_BAD_KEY_CONFIG | SYSDATA_BAD_LEVEL | SYSDATA_BAD_PC_NO |
                                          SYSDATA_BAD_LOCKON | SYSDATA_BAD_LANGUAGE | SYSDATA_BAD_SCREEN |
                                          SYSDATA_BAD_LAST_BLOCK;

// Checks a block (for example one read from the memory card) and answers the failing rules;
// 0 when the block is sound.
u32 CheckSystemDataSound(const SystemData& data);
// The failing rules the repair does not mend: 0 when the block loads (after RepairSystemData).
inline u32 CheckSystemDataBroken(const SystemData& data) { return CheckSystemDataSound(data) & ~SYSDATA_REPAIRABLE; }
// 1 for a last block the check accepts: 0 or a block of the built-in sheet list.
int CheckLastBlockSound(u8 block);
// Puts the default in place of each failing field (the whole default key configuration when any
// button is out of range, an empty record for a failing record); nothing else changes. Answers
// the rules that failed.
u32 RepairSystemData(SystemData& data);
