// System data block: its defaults and byte layout as the memory card stores it, the indexed
// accessors and their refusals, the unlock rules, the button-duplicate search, and the check and
// repair of a block that came from the card.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ee/rand.h"
#include "game/game_access.h"
#include "game_fixture.h"

namespace {

using SysDataTest = GameHeapTest;

// Views the live block as raw bytes, so the tests pin down byte offsets and not just field names.
// The pointer is fetched on every call, and writes through the accessors show up in it at once.
const u8* Bytes() { return reinterpret_cast<const u8*>(GetPointerToGameSys()); }
// Builds the value byte by byte, lowest first, so the result depends neither on alignment nor on
// the host's byte order. The top byte is cast before its shift because a plain int would carry
// 0xA0 << 24 into the sign bit.
u32 Word(u32 offset) {
  const u8* b = Bytes() + offset;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<u32>(b[3]) << 24;
}

TEST_F(SysDataTest, DefaultsLieAtTheirCardOffsets) {
  const u8* b = Bytes();
  // The position is the action and the value its button: action 0 is on button 3, action 1 on
  // button 0, and so on. Button 6 is on no action, which the duplicate search test relies on.
  const u8 keys[] = {3, 0, 2, 1, 5, 7, 8, 4};
  EXPECT_EQ(std::memcmp(b + 2, keys, 8), 0);
  EXPECT_EQ(Word(12), 0xA0000000u);
  EXPECT_EQ(b[15], 0xA0);  // little-endian: the top byte last
  EXPECT_EQ(b[16], 1);     // text language English
  EXPECT_EQ(b[17], 1);     // English voices
  EXPECT_EQ(b[20], 1);     // normal difficulty
  EXPECT_EQ(IsVibOn(), 0u);
  EXPECT_NE(IsSubtitle(), 0u);
  EXPECT_NE(IsStereo(), 0u);
  // The id is compared with its own bytes and not with a constant. The zero scan below starts at
  // offset 2 for the same reason: the id has no fixed default.
  EXPECT_EQ(GetSystemDataCheckID(), static_cast<u16>(b[0] | b[1] << 8));
  // Everything else is zero.
  for (u32 i = 2; i < SYSDATA_SIZE; ++i) {
    // Skips the bytes already checked above, the status word as a whole, so that a non-zero byte
    // anywhere else is reported with its offset.
    if ((i >= 2 && i < 10) || (i >= 12 && i < 16) || i == 16 || i == 17 || i == 20) continue;
    ASSERT_EQ(b[i], 0) << "offset " << i;
  }
}

// Writes through the setters and looks for each value at its raw offset. The indexed tables are
// probed at their ends, where a wrong stride or base would show.
TEST_F(SysDataTest, AccessorsWriteTheBytesTheCardStores) {
  // The last action with the highest button: byte 2 + 7 = 9.
  SetConfigBtn(7, 9);
  SetLockOnMode(2);
  SetLanguage(5);
  SetVoice(0);
  // Stored as one signed byte in two's complement: 256 - 3 = 253 = 0xFD.
  SetScreenH(-3);
  SetScreenV(4);
  SetGameLevel(3);
  SetLastBlock(17);
  SetPCNo(2);
  // One byte per difficulty from offset 23, so difficulty 3 lands at 26.
  SetClearBlock(3, 23);
  // Items take one byte each from offset 27; items 0 and 127 are the two ends, at 27 and 154.
  SetSecretItem(0);
  SetSecretItem(127);
  SetTotalTime(0x01020304);
  // Area records are 12 bytes from offset 160 with the score at 8 within each. Record 23 has its
  // score at 160 + 276 + 8 = 444, and the table ends at 448, just where the current block records
  // begin.
  GetPointerToAreaRecord(23)->score = 0x11223344;
  GetPointerToAreaRecord(0)->rank = 3;
  // Current block records are 24 bytes from offset 448. Record 23 starts at 448 + 552 = 1000, and
  // its new_score is the record's last byte, 1023.
  GetPointerToSaveCrntBlock(23)->new_score = 1;
  GetPointerToSaveCrntBlock(1)->level = 2;
  SetMCExist();
  const u8* b = Bytes();
  EXPECT_EQ(b[9], 9);
  EXPECT_EQ(b[10], 2);
  EXPECT_EQ(b[16], 5);
  EXPECT_EQ(b[17], 0);
  EXPECT_EQ(b[18], 0xFD);
  EXPECT_EQ(b[19], 4);
  EXPECT_EQ(b[20], 3);
  EXPECT_EQ(b[21], 17);
  EXPECT_EQ(b[22], 2);
  EXPECT_EQ(b[26], 23);
  EXPECT_EQ(b[27], 1);
  EXPECT_EQ(b[154], 1);
  EXPECT_EQ(Word(156), 0x01020304u);
  EXPECT_EQ(Word(160 + 23 * 12 + 8), 0x11223344u);
  EXPECT_EQ(b[160 + 6], 3);
  EXPECT_EQ(b[1023], 1);
  EXPECT_EQ(b[448 + 24 + 21], 2);
  // The memory card flag is 0x04 in the top byte, added to the default 0xA0 without disturbing the
  // other flags.
  EXPECT_EQ(Word(12), 0xA4000000u);
  EXPECT_EQ(*GetPointerToLastBlockNo(), 17);
  // The pointer leads into the block itself, not to a copy, so a write through it changes what the
  // card will store.
  EXPECT_EQ(GetPointerToLastBlockNo(), b + 21);
  ResetMCExist();
  EXPECT_EQ(Word(12), 0xA0000000u);
}

// The opposite direction: an image laid out by hand is copied over the live block, and the getters
// must find each value in it.
TEST_F(SysDataTest, CardBytesReadBackThroughTheAccessors) {
  u8 card[SYSDATA_SIZE] = {};
  card[0] = 0x34;
  card[1] = 0x12;                                   // check id 0x1234
  const u8 keys[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  std::memcpy(card + 2, keys, 8);
  card[10] = 1;                                     // lock-on mode
  // The top byte 0x44 is 0x40 for vibration and 0x04 for the card. The subtitle flag is left out,
  // so IsSubtitle() must answer 0 although the default block has it set.
  card[12] = 0x00, card[13] = 0x00, card[14] = 0x00, card[15] = 0x44;  // vibration, memory card
  card[16] = 3;                                     // Italian text
  // Read back as a signed byte: 0xF0 is 240, and 240 - 256 = -16.
  card[18] = 0xF0;                                  // horizontal offset -16
  card[19] = 0x05;
  card[20] = 2;
  card[21] = 11;
  card[22] = 1;
  card[23 + 2] = 20;                                // hard: block 20 cleared
  card[27 + 100] = 1;                               // secret item 100
  card[156] = 0x78, card[157] = 0x56, card[158] = 0x34, card[159] = 0x12;
  card[160 + 12 * 3 + 8] = 0x99;                    // area record 3, score
  // 448 + 48 + 22 = 518, the byte just before the record's new_score.
  card[448 + 24 * 2 + 22] = 1;                      // current block 2, new best time
  std::memcpy(GetPointerToGameSys(), card, sizeof card);
  EXPECT_EQ(GetSystemDataCheckID(), 0x1234);
  for (u8 a = 0; a < 8; ++a) EXPECT_EQ(GetConfigBtn(a), keys[a]);
  EXPECT_EQ(GetLockOnMode(), 1);
  EXPECT_NE(IsVibOn(), 0u);
  EXPECT_NE(CheckSysDatStatus(SYSDAT_MC_EXIST), 0u);
  EXPECT_EQ(IsSubtitle(), 0u);
  EXPECT_EQ(GetLanguage(), 3);
  EXPECT_EQ(GetScreenH(), -16);
  EXPECT_EQ(GetScreenV(), 5);
  EXPECT_EQ(GetGameLevel(), 2);
  EXPECT_EQ(GetLastBlock(), 11);
  EXPECT_EQ(GetPCNo(), 1);
  EXPECT_EQ(CheckClearBlock(2), 20);
  EXPECT_EQ(CheckSecretItem(100), 1);
  // The count comes from the item bytes: only item 100 is set in this image, so it is 1.
  EXPECT_EQ(GetSecretItemNum(), 1);
  EXPECT_EQ(GetTotalTime(), 0x12345678u);
  EXPECT_EQ(GetPointerToAreaRecord(3)->score, 0x99u);
  EXPECT_EQ(GetPointerToSaveCrntBlock(2)->new_time, 1);
}

// Setters given a bad index or value must leave the block untouched; getters answer 0 or a null
// pointer.
TEST_F(SysDataTest, IndexedAccessorsIgnoreIndicesOutsideTheirTables) {
  // Copied with memcpy so that any padding is copied too, which makes the memcmp below a fair
  // comparison of all the bytes.
  SystemData before;
  std::memcpy(&before, GetPointerToGameSys(), sizeof before);
  SetConfigBtn(8, 1);    // no action 8
  // The action is valid here and only the button is not, so both arguments have to be checked.
  SetConfigBtn(0, 10);   // no button 10
  SetClearBlock(4, 3);   // no difficulty 4
  SetClearBlock(1, 24);  // no block 24
  SetSecretItem(128);
  SetSecretItem(-1);
  ResetSecretItem(200);
  EXPECT_EQ(std::memcmp(&before, GetPointerToGameSys(), sizeof before), 0);
  // Zero is also a real button number, so a caller cannot tell a refused action from one that sits
  // on button 0.
  EXPECT_EQ(GetConfigBtn(8), 0);
  EXPECT_EQ(CheckClearBlock(4), 0);
  EXPECT_EQ(CheckSecretItem(128), 0);
  EXPECT_EQ(CheckSecretItem(-1), 0);
  // Callers must test the pointer before using it. Index 23 is the last that gives a record; 24
  // and -1 give null.
  EXPECT_EQ(GetPointerToAreaRecord(24), nullptr);
  EXPECT_EQ(GetPointerToAreaRecord(-1), nullptr);
  EXPECT_EQ(GetPointerToSaveCrntBlock(24), nullptr);
  EXPECT_NE(GetPointerToSaveCrntBlock(23), nullptr);
}

TEST_F(SysDataTest, ClearedBlocksOnlyRise) {
  struct Step {
    // The steps build on each other within difficulty 1: 9 is taken, 5 is lower and ignored, 24 is
    // no block and ignored, 23 is taken, and 0 does not bring the record down.
    u8 level, block, expect;
  } steps[] = {{1, 9, 9}, {1, 5, 9}, {1, 24, 9}, {1, 23, 23}, {1, 0, 23}};
  for (const Step& s : steps) {
    SetClearBlock(s.level, s.block);
    EXPECT_EQ(CheckClearBlock(1), s.expect) << int(s.block);
  }
  // The record is kept per difficulty, so raising difficulty 1 leaves difficulty 0 at zero.
  EXPECT_EQ(CheckClearBlock(0), 0);
}

// The status bits are derived from the item bytes, the cleared blocks and the last block.
// CheckSpecialMenu() works them out and also clears bits whose condition no longer holds.
TEST_F(SysDataTest, SpecialMenuBitsFollowItemsAndClearedBlocks) {
  constexpr u32 kItemBits = SYSDAT_MOVIE | SYSDAT_GALLERY | SYSDAT_EXTRA_STAGE | SYSDAT_PC1 | SYSDAT_PC2;
  struct Case {
    int items;
    u32 bits;  // of kItemBits
  } cases[] = {
      {9, 0},
      {10, SYSDAT_MOVIE},
      {49, SYSDAT_MOVIE | SYSDAT_GALLERY | SYSDAT_EXTRA_STAGE | SYSDAT_PC1},
      {50, kItemBits},
      {0, 0},  // removing the items clears the bits again
  };
  for (const Case& c : cases) {
    // Sets the first c.items items and removes the others, so each case has its exact count
    // whatever the case before it left behind.
    for (s16 i = 0; i < SYSDATA_SECRET_NUM; ++i) i < c.items ? SetSecretItem(i) : ResetSecretItem(i);
    CheckSpecialMenu();
    EXPECT_EQ(CheckSysDatStatus(kItemBits), c.bits) << c.items;
    EXPECT_EQ(GetSecretItemNum(), c.items);
    EXPECT_NE(CheckSysDatStatus(SYSDAT_SPECIAL_MENU), 0u);  // always offered
  }

  constexpr u32 kBlockBits = SYSDAT_LEVEL_HARD | SYSDAT_LEVEL_SUPER | SYSDAT_STAGE_SELECT | SYSDAT_CONTINUE;
  // The last case above left no items, and no block has been cleared yet, so none of these four
  // bits may be set.
  EXPECT_EQ(CheckSysDatStatus(kBlockBits), 0u);
  // Block 16 is enough for a difficulty to open the next one: difficulty 1 gives the hard bit and
  // difficulty 2 the super bit. A last block other than 0 gives the continue bit.
  SetClearBlock(1, 16);
  SetClearBlock(2, 16);
  SetLastBlock(5);
  CheckSpecialMenu();
  EXPECT_EQ(CheckSysDatStatus(kBlockBits), kBlockBits);
  // Cleared again: a block record lowered by hand and no last block.
  GetPointerToGameSys()->clear_block[1] = 15;
  // Written directly because SetClearBlock() never lowers a record. At 15, one below the limit,
  // the hard and super bits must go away again.
  GetPointerToGameSys()->clear_block[2] = 15;
  SetLastBlock(0);
  CheckSpecialMenu();
  EXPECT_EQ(CheckSysDatStatus(kBlockBits), SYSDAT_STAGE_SELECT);  // difficulty 1 is still not 0
  GetPointerToGameSys()->clear_block[1] = 0;
  SetClearBlock(0, 1);
  CheckSpecialMenu();
  EXPECT_EQ(CheckSysDatStatus(kBlockBits), SYSDAT_STAGE_SELECT);  // from difficulty 0
  // With every difficulty back at 0, stage select loses its last ground as well.
  GetPointerToGameSys()->clear_block[0] = 0;
  CheckSpecialMenu();
  EXPECT_EQ(CheckSysDatStatus(kBlockBits), 0u);
}

// The search answers whether an action other than the given one already holds the button, and
// hands back that action.
TEST_F(SysDataTest, ButtonDuplicateSearchSkipsTheGivenAction) {
  // A value that is no action, so the checks can tell whether the search wrote its result.
  u8 other = 0xEE;
  EXPECT_EQ(CheckConfigBtnDuplicate(2, 0, &other), 1);
  EXPECT_EQ(other, 1);  // action 1 (SHOOT) has button 0
  other = 0xEE;
  EXPECT_EQ(CheckConfigBtnDuplicate(1, 0, &other), 0);  // only action 1 itself has it
  EXPECT_EQ(CheckConfigBtnDuplicate(0, 6, &other), 0);  // L3 is nobody's
  // Two searches without a match have run since the marker was set; neither may touch the output.
  EXPECT_EQ(other, 0xEE);
  // Button 3 is now on actions 0 and 6. Asked on behalf of action 6, the search passes over 6
  // itself and reports 0.
  SetConfigBtn(6, 3);
  EXPECT_EQ(CheckConfigBtnDuplicate(6, 3, &other), 1);
  EXPECT_EQ(other, 0);  // the first in order
}

TEST_F(SysDataTest, CheckIdIsTheRandomNumberTimes65535Truncated) {
  // The console's rand() from power-on first gives 1481765933; 1481765933 / 2^31 * 65535 =
  // 45219.2, truncated.
  ee::ResetRand();
  // The value is 16 bits wide. 45219 is 0xB0A3, so byte 0 holds 0xA3 and byte 1 holds 0xB0.
  EXPECT_EQ(RenewSystemDataCheckID(), 45219);
  EXPECT_EQ(GetSystemDataCheckID(), 45219);
  EXPECT_EQ(Bytes()[0], 45219 & 0xFF);
  EXPECT_EQ(Bytes()[1], 45219 >> 8);
}

TEST_F(SysDataTest, CardBlockCheckFindsEachFailingField) {
  struct Case {
    const char* what;
    // Damages one copy of a sound block. The lambdas capture nothing, so they convert to this
    // plain function pointer.
    void (*spoil)(SystemData&);
    // The exact mask expected, so a check that flags an additional field fails as well.
    u32 failed;
  } cases[] = {
      {"sound block", [](SystemData&) {}, 0},
      {"development bits are no fault", [](SystemData& d) { d.status |= 0x70; }, 0},
      {"button 10", [](SystemData& d) { d.key_config[7] = 10; }, SYSDATA_BAD_KEY_CONFIG},
      {"button 255", [](SystemData& d) { d.key_config[0] = 255; }, SYSDATA_BAD_KEY_CONFIG},
      {"every action on button 0 (a zero-filled block)",
       [](SystemData& d) { std::memset(d.key_config, 0, sizeof d.key_config); }, SYSDATA_BAD_KEY_CONFIG},
      {"the last two actions on one button",
       [](SystemData& d) {
         // Every button is in range and the only clash is between the last two actions, which a
         // pair search ending one step early would miss.
         const u8 keys[8] = {0, 1, 2, 3, 4, 5, 6, 6};
         std::memcpy(d.key_config, keys, 8);
       },
       SYSDATA_BAD_KEY_CONFIG},
      {"eight distinct buttons out of ten",
       [](SystemData& d) {
         // Buttons 0 and 1 stay unused. The rule is that all eight differ, not that they are the
         // buttons 0 to 7.
         const u8 keys[8] = {9, 8, 7, 6, 5, 4, 3, 2};
         std::memcpy(d.key_config, keys, 8);
       },
       0},
      {"difficulty 4", [](SystemData& d) { d.level = 4; }, SYSDATA_BAD_LEVEL},
      {"character 3", [](SystemData& d) { d.pc_no = 3; }, SYSDATA_BAD_PC_NO},
      {"all three",
       [](SystemData& d) {
         d.key_config[3] = 12;
         d.level = 200;
         d.pc_no = 9;
       },
       SYSDATA_BAD_KEY_CONFIG | SYSDATA_BAD_LEVEL | SYSDATA_BAD_PC_NO},
      {"last valid values", [](SystemData& d) {
         // From here on each field sits on the edge of its range, while the cases that follow step
         // just past it: 16 is a sound screen offset and 17 is not, rank 3 is sound and 4 is not.
         d.key_config[3] = 9;
         d.level = 3;
         d.pc_no = 2;
         d.lockon_mode = 1;
         d.language = 5;
         d.screen_h = -16;
         d.screen_v = 16;
         // Valid last blocks are not one unbroken range: 70 passes while 69 and 71 both fail in
         // the cases below.
         d.last_block = 70;
         d.clear_block[3] = 23;
         d.secret_item[127] = 1;
         d.area[23] = {59, 59, 99, 3, 0xFFFFFFFF};
         // The item flags are given as 16-bit words but judged byte by byte: 0x0202 is two flags
         // of 2, the highest allowed. The score may take any 32-bit value.
         d.crnt[23] = {0xFFFFFFFF, 99, 59, 59, 99, 8, {0x0202, 0x0202, 0x0202, 0x0202}, 3, 3, 1, 1};
       }, 0},
      {"lock-on mode 2", [](SystemData& d) { d.lockon_mode = 2; }, SYSDATA_BAD_LOCKON},
      {"text language 6", [](SystemData& d) { d.language = 6; }, SYSDATA_BAD_LANGUAGE},
      {"screen offset 17", [](SystemData& d) { d.screen_h = 17; }, SYSDATA_BAD_SCREEN},
      {"screen offset -17", [](SystemData& d) { d.screen_v = -17; }, SYSDATA_BAD_SCREEN},
      {"last block without a sheet", [](SystemData& d) { d.last_block = 69; }, SYSDATA_BAD_LAST_BLOCK},
      {"last block past the list", [](SystemData& d) { d.last_block = 71; }, SYSDATA_BAD_LAST_BLOCK},
      {"cleared block 24", [](SystemData& d) { d.clear_block[2] = 24; }, SYSDATA_BAD_CLEAR_BLOCK},
      {"secret item byte 2", [](SystemData& d) { d.secret_item[64] = 2; }, SYSDATA_BAD_SECRET_ITEM},
      {"best record minutes 60", [](SystemData& d) { d.area[0].min = 60; }, SYSDATA_BAD_AREA_RECORD},
      {"best record minutes 100", [](SystemData& d) { d.area[3].min = 100; }, SYSDATA_BAD_AREA_RECORD},
      {"best record seconds 60", [](SystemData& d) { d.area[1].sec = 60; }, SYSDATA_BAD_AREA_RECORD},
      {"best record hundredths 100", [](SystemData& d) { d.area[2].frac = 100; }, SYSDATA_BAD_AREA_RECORD},
      {"best record rank 4", [](SystemData& d) { d.area[23].rank = 4; }, SYSDATA_BAD_AREA_RECORD},
      {"block record hours 100", [](SystemData& d) { d.crnt[0].over_limit = 100; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record minutes 60", [](SystemData& d) { d.crnt[1].min = 60; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record seconds 60", [](SystemData& d) { d.crnt[2].sec = 60; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record hundredths 100", [](SystemData& d) { d.crnt[3].frac = 100; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record 9 items", [](SystemData& d) { d.crnt[4].item = 9; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record item flag 3",
       [](SystemData& d) { reinterpret_cast<u8*>(d.crnt[5].item_entry)[7] = 3; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record rank 4", [](SystemData& d) { d.crnt[6].rank = 4; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record level 4", [](SystemData& d) { d.crnt[7].level = 4; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record new time 2", [](SystemData& d) { d.crnt[8].new_time = 2; }, SYSDATA_BAD_CRNT_RECORD},
      {"block record new score 2", [](SystemData& d) { d.crnt[23].new_score = 2; }, SYSDATA_BAD_CRNT_RECORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SystemData d;
    // Each case starts from a new copy of the default block, so faults do not add up and the live
    // block stays as it was.
    std::memcpy(&d, GetPointerToGameSys(), sizeof d);
    c.spoil(d);
    EXPECT_EQ(CheckSystemDataSound(d), c.failed);
  }
}

TEST_F(SysDataTest, AutoLoadedBlockGetsDefaultsForFailingFieldsOnly) {
  // A block as the card might hold it: unlocks, records, out-of-range fields, development bits.
  SystemData card;
  // Zeroes the fields not set below, so the records and items not mentioned are sound and empty.
  std::memset(&card, 0, sizeof card);
  card.check_id = 0x1234;
  const u8 keys[8] = {0, 1, 2, 3, 4, 5, 6, 11};
  std::memcpy(card.key_config, keys, 8);
  // The gallery bit is set although no item is, to show that the unlock bits are recomputed and
  // not taken over from the card.
  card.status = SYSDAT_SUBTITLE | SYSDAT_VIBRATION | 0x70 | SYSDAT_GALLERY;
  card.language = 4;
  card.level = 7;
  card.pc_no = 3;
  card.last_block = 6;
  card.clear_block[1] = 16;
  card.total_time = 1000;
  card.area[5].score = 77;
  std::memcpy(GetPointerToGameSys(), &card, sizeof card);

  // Works on the live block in place: failing fields are repaired, the development bits are
  // dropped and the unlock bits are worked out again.
  ApplyAutoLoadedData();

  const SystemData& d = *GetPointerToGameSys();
  EXPECT_EQ(std::memcmp(d.key_config, SYSDATA_DEFAULT_KEYS, 8), 0);  // one bad button: all default
  EXPECT_EQ(d.level, 1);
  EXPECT_EQ(d.pc_no, 0);
  // CheckSystemDataSound() does not count these bits as a fault, so a repair of failing fields
  // alone would leave them in.
  EXPECT_EQ(d.status & 0x70, 0u);
  // Unlocks recomputed: no items (gallery cleared), hard from difficulty 1, continue, stage select.
  EXPECT_EQ(d.status, SYSDAT_SUBTITLE | SYSDAT_VIBRATION | SYSDAT_SPECIAL_MENU | SYSDAT_LEVEL_HARD |
                          SYSDAT_CONTINUE | SYSDAT_STAGE_SELECT);
  // Nothing else changed.
  EXPECT_EQ(d.check_id, 0x1234);
  EXPECT_EQ(d.language, 4);
  EXPECT_EQ(d.last_block, 6);
  EXPECT_EQ(d.total_time, 1000u);
  EXPECT_EQ(d.area[5].score, 77u);
  EXPECT_EQ(CheckSystemDataSound(d), 0u);

  // A continue now plays the repaired character, whose model file exists.
  SetupContinueParam();
  EXPECT_EQ(GetPlayingPCNo(), 0);
  EXPECT_EQ(GetPlayingGameLevel(), 1);
  EXPECT_STREQ(GetPlayerTldName(), "player00.tld");
}

TEST_F(SysDataTest, RepairResetsOnlyTheFailingFieldsAndRecords) {
  SystemData& d = *GetPointerToGameSys();
  d.lockon_mode = 7;
  d.language = 9;
  d.screen_h = 40;
  // Offset -3 is sound while the horizontal 40 is not. Both share SYSDATA_BAD_SCREEN, yet only the
  // failing one may be reset.
  d.screen_v = -3;
  d.last_block = 200;
  d.clear_block[0] = 5;
  d.clear_block[1] = 99;
  d.secret_item[3] = 1;
  d.secret_item[4] = 9;
  d.area[0] = {1, 2, 3, 2, 500};
  // Only the seconds, 75, are out of range, but a record is repaired as a unit: its score of 600
  // goes too, while record 0 keeps its 500.
  d.area[1] = {1, 75, 3, 2, 600};
  d.crnt[0].score = 10;
  d.crnt[0].min = 5;
  d.crnt[1].score = 20;
  d.crnt[1].rank = 9;
  // Each button is valid on its own. The duplicates alone must bring back the whole default
  // layout.
  std::memset(d.key_config, 0, sizeof d.key_config);  // every action on one button
  // The mask tells what was wrong before the repair. Difficulty and character were not spoilt, so
  // their bits are absent.
  const u32 failed = RepairSystemData(d);
  EXPECT_EQ(std::memcmp(d.key_config, SYSDATA_DEFAULT_KEYS, 8), 0);
  EXPECT_EQ(failed, SYSDATA_BAD_KEY_CONFIG | SYSDATA_BAD_LOCKON | SYSDATA_BAD_LANGUAGE | SYSDATA_BAD_SCREEN | SYSDATA_BAD_LAST_BLOCK |
                        SYSDATA_BAD_CLEAR_BLOCK | SYSDATA_BAD_SECRET_ITEM | SYSDATA_BAD_AREA_RECORD |
                        SYSDATA_BAD_CRNT_RECORD);
  EXPECT_EQ(CheckSystemDataSound(d), 0u);
  EXPECT_EQ(d.lockon_mode, 0);
  // The default language is 1, English, so this reset is not a plain zeroing.
  EXPECT_EQ(d.language, 1);
  EXPECT_EQ(d.screen_h, 0);
  EXPECT_EQ(d.screen_v, -3);
  EXPECT_EQ(d.last_block, 0);
  EXPECT_EQ(d.clear_block[0], 5);
  EXPECT_EQ(d.clear_block[1], 0);
  EXPECT_EQ(d.secret_item[3], 1);
  EXPECT_EQ(d.secret_item[4], 0);
  EXPECT_EQ(d.area[0].score, 500u);
  EXPECT_EQ(d.area[1].score, 0u);
  EXPECT_EQ(d.area[1].sec, 0);
  EXPECT_EQ(d.crnt[0].score, 10u);
  EXPECT_EQ(d.crnt[1].score, 0u);
  EXPECT_EQ(d.crnt[1].rank, 0);
}

// The counterpart of the repair tests: unusual but valid settings must survive the load and reach
// the game started by a continue.
TEST_F(SysDataTest, SoundCardBlockKeepsItsFields) {
  SystemData& d = *GetPointerToGameSys();
  const u8 keys[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  std::memcpy(d.key_config, keys, 8);
  d.level = 3;
  d.pc_no = 2;
  ApplyAutoLoadedData();
  EXPECT_EQ(std::memcmp(d.key_config, keys, 8), 0);
  SetupContinueParam();
  EXPECT_EQ(GetPlayingGameLevel(), 3);
  // The number in the model name follows the stored character, here 2.
  EXPECT_STREQ(GetPlayerTldName(), "player02.tld");
}

}  // namespace
