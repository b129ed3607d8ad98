// The built-in sequence sheets of the game and the lookups over a sheet list.
#include "game/sequence/seq_sheet.h"

namespace {

// Puts the block number in p1 of the opening entry. PickUpSheetByBlockNo looks at the first entry
// alone, so a sheet that starts with another kind can't be found by its number.
constexpr SEQUENCESHEET Block(u32 n) { return {SEQ_BLOCK, n, 0, 0, 0}; }
constexpr SEQUENCESHEET Ev(u32 s, u32 a, u32 n) { return {SEQ_EVENT, s, a, n, 0}; }
// The kind stays SEQ_EVENT as in Ev; only the flag in the last field tells a movie from a plain
// event.
constexpr SEQUENCESHEET Mv(u32 s, u32 a, u32 n) { return {SEQ_EVENT, s, a, n, SEQ_MOVIE_EVENT}; }
// GetBlockNo compares s as p1 and a as p2, so St(5, 3) answers a lookup of stage 5, area 3.
constexpr SEQUENCESHEET St(u32 s, u32 a) { return {SEQ_STAGE, s, a, 0, 0}; }
constexpr SEQUENCESHEET Unlock() { return {SEQ_UNLOCK, 0, 0, 0, 0}; }
constexpr SEQUENCESHEET Rating() { return {SEQ_SAVE, 0, 0, 0, 0}; }
constexpr SEQUENCESHEET Total() { return {SEQ_TOTAL, 0, 0, 0, 0}; }
// Closes a sheet. GetBlockNo and GetNextBlockNo walk the entries without a length and stop at this
// kind, so a sheet without it would be read past its end. The number is kept unsigned: -2 is
// stored as 0xFFFFFFFE and becomes -2 again when GetNextBlockNo narrows it to s16.
constexpr SEQUENCESHEET Next(s32 n) { return {SEQ_END, static_cast<u32>(n), 0, 0, 0}; }

// Walks of the built-in list stop after this many sheets.
constexpr int kBlockSearchLimit = 71;

// Start of the first chain, blocks 0 to 17. The chain is made by the Next numbers and not by the
// order of the arrays, so a sheet put in between also needs the Next of the one before it changed.
SEQUENCESHEET _def_seq_0[] = {Block(0), Mv(0, 0, 0), Mv(0, 0, 1), Next(1)};
SEQUENCESHEET _def_seq_1[] = {Block(1), Mv(1, 0, 0), Mv(1, 0, 1), St(1, 0), Mv(1, 1, 0),
                              St(1, 1), Mv(1, 1, 1), Unlock(),    Rating(), Next(2)};
SEQUENCESHEET _def_seq_2[] = {Block(2),    Mv(1, 2, 0), St(1, 2), Mv(1, 3, 0), St(1, 3),
                              Mv(1, 3, 1), Unlock(),    Rating(), Next(3)};
SEQUENCESHEET _def_seq_3[] = {Block(3), Mv(2, 0, 0), Mv(2, 0, 1), Mv(2, 0, 2),
                              St(2, 0), Ev(2, 1, 0), St(2, 1),    Ev(2, 1, 1),
                              Unlock(), Rating(),    Next(4)};
SEQUENCESHEET _def_seq_4[] = {Block(4),    St(2, 2), Mv(2, 3, 0), St(2, 3),
                              Mv(2, 3, 1), Unlock(), Rating(),    Next(5)};
SEQUENCESHEET _def_seq_5[] = {Block(5),    Ev(3, 0, 0), St(3, 0), St(3, 1),
                              Ev(3, 1, 0), Unlock(),    Rating(), Next(6)};
SEQUENCESHEET _def_seq_6[] = {Block(6),    St(3, 2), Mv(3, 3, 0), St(3, 3),
                              Mv(3, 3, 1), Unlock(), Rating(),    Next(7)};
SEQUENCESHEET _def_seq_7[] = {Block(7),    Ev(4, 0, 0), St(4, 0), Ev(4, 1, 0), St(4, 1),
                              Ev(4, 1, 1), Unlock(),    Rating(), Next(8)};
SEQUENCESHEET _def_seq_8[] = {Block(8),    St(4, 2), Mv(4, 3, 0), St(4, 3),
                              Mv(4, 3, 1), Unlock(), Rating(),    Next(9)};
SEQUENCESHEET _def_seq_9[] = {Block(9),    Mv(5, 0, 0), St(5, 0), Ev(5, 1, 0), St(5, 1),
                              Ev(5, 1, 1), Unlock(),    Rating(), Next(10)};
SEQUENCESHEET _def_seq_10[] = {Block(10), Mv(5, 3, 0), St(5, 3), Mv(5, 3, 1),
                               Unlock(),  Rating(),    Next(11)};
SEQUENCESHEET _def_seq_11[] = {Block(11),   Mv(6, 0, 0), St(6, 0), Ev(6, 1, 0), St(6, 1),
                               Ev(6, 1, 1), Unlock(),    Rating(), Next(12)};
SEQUENCESHEET _def_seq_12[] = {Block(12), Mv(6, 3, 0), St(6, 3), Mv(6, 3, 1),
                               Unlock(),  Rating(),    Next(13)};
SEQUENCESHEET _def_seq_13[] = {Block(13), Mv(7, 0, 0), Ev(7, 0, 1), St(7, 0), Mv(7, 1, 0),
                               St(7, 1),  Mv(7, 1, 1), Unlock(),    Rating(), Next(14)};
SEQUENCESHEET _def_seq_14[] = {Block(14),   Mv(7, 3, 0), Mv(7, 3, 1), St(7, 3),
                               Mv(7, 3, 2), Unlock(),    Rating(),    Next(15)};
// Block 16 carries on at area 2. No sheet holds St(8, 1), so GetBlockNo(8, 1) gives -1.
SEQUENCESHEET _def_seq_15[] = {Block(15), Mv(8, 0, 0), St(8, 0), Unlock(), Rating(), Next(16)};
SEQUENCESHEET _def_seq_16[] = {Block(16),   St(8, 2), Mv(8, 3, 0), St(8, 3),
                               Mv(8, 3, 1), Unlock(), Rating(),    Next(17)};
// Both chains end here, since _def_seq_16 and _def_seq2_16 each name block 17. It has no stage
// entry, so GetBlockNo can't return 17.
SEQUENCESHEET _def_seq_17[] = {Block(17), Mv(8, 3, 2), Total(), Next(-2)};
// All 24 areas of stage 9 share one block, so GetBlockNo gives 18 for each of them. No Next names
// 18; the block is outside both chains and has to be picked by number.
SEQUENCESHEET _def_extra[] = {Block(18), St(9, 0),  St(9, 1),  St(9, 2),  St(9, 3),  St(9, 4),
                              St(9, 5),  St(9, 6),  St(9, 7),  St(9, 8),  St(9, 9),  St(9, 10),
                              St(9, 11), St(9, 12), St(9, 13), St(9, 14), St(9, 15), St(9, 16),
                              St(9, 17), St(9, 18), St(9, 19), St(9, 20), St(9, 21), St(9, 22),
                              St(9, 23), Unlock(),  Rating(),  Next(-2)};
// Start of the second chain, which has the same stages as the first but few of its events. The
// block number is the suffix plus 19: _def_seq2_4 is block 23 and names 24. GetBlockNo doesn't
// reach these sheets for a stage, because the first chain comes earlier in the list.
SEQUENCESHEET _def_seq2_0[] = {Block(19), Mv(0, 0, 0), Mv(0, 0, 1), Next(20)};
SEQUENCESHEET _def_seq2_1[] = {Block(20), St(1, 0), St(1, 1), Unlock(), Rating(), Next(21)};
SEQUENCESHEET _def_seq2_2[] = {Block(21), St(1, 2), St(1, 3), Unlock(), Rating(), Next(22)};
SEQUENCESHEET _def_seq2_3[] = {Block(22), Mv(2, 0, 2), St(2, 0), St(2, 1),
                               Unlock(),  Rating(),    Next(23)};
SEQUENCESHEET _def_seq2_4[] = {Block(23), St(2, 2), St(2, 3), Unlock(), Rating(), Next(24)};
SEQUENCESHEET _def_seq2_5[] = {Block(24), St(3, 0), St(3, 1), Unlock(), Rating(), Next(25)};
SEQUENCESHEET _def_seq2_6[] = {Block(25), St(3, 2), St(3, 3), Unlock(), Rating(), Next(26)};
SEQUENCESHEET _def_seq2_7[] = {Block(26), St(4, 0), St(4, 1), Unlock(), Rating(), Next(27)};
SEQUENCESHEET _def_seq2_8[] = {Block(27), St(4, 2), St(4, 3), Unlock(), Rating(), Next(28)};
SEQUENCESHEET _def_seq2_9[] = {Block(28), St(5, 0), St(5, 1), Unlock(), Rating(), Next(29)};
SEQUENCESHEET _def_seq2_10[] = {Block(29), St(5, 3), Unlock(), Rating(), Next(30)};
SEQUENCESHEET _def_seq2_11[] = {Block(30), St(6, 0), St(6, 1), Unlock(), Rating(), Next(31)};
SEQUENCESHEET _def_seq2_12[] = {Block(31), St(6, 3), Unlock(), Rating(), Next(32)};
SEQUENCESHEET _def_seq2_13[] = {Block(32), St(7, 0), St(7, 1), Unlock(), Rating(), Next(33)};
SEQUENCESHEET _def_seq2_14[] = {Block(33), St(7, 3), Unlock(), Rating(), Next(34)};
SEQUENCESHEET _def_seq2_15[] = {Block(34), St(8, 0), Unlock(), Rating(), Next(35)};
SEQUENCESHEET _def_seq2_16[] = {Block(35), St(8, 2), St(8, 3), Unlock(), Rating(), Next(17)};
// From here to _def_movie_32 a block is one movie event with nothing after it. The block number is
// the suffix plus 36, so _def_movie_07 is block 43.
SEQUENCESHEET _def_movie_00[] = {Block(36), Mv(0, 0, 0), Next(-2)};
SEQUENCESHEET _def_movie_01[] = {Block(37), Mv(0, 0, 1), Next(-2)};
SEQUENCESHEET _def_movie_02[] = {Block(38), Mv(1, 0, 0), Next(-2)};
SEQUENCESHEET _def_movie_03[] = {Block(39), Mv(1, 0, 1), Next(-2)};
SEQUENCESHEET _def_movie_04[] = {Block(40), Mv(1, 1, 0), Next(-2)};
SEQUENCESHEET _def_movie_05[] = {Block(41), Mv(1, 1, 1), Next(-2)};
SEQUENCESHEET _def_movie_06[] = {Block(42), Mv(1, 2, 0), Next(-2)};
SEQUENCESHEET _def_movie_07[] = {Block(43), Mv(1, 3, 0), Next(-2)};
SEQUENCESHEET _def_movie_08[] = {Block(44), Mv(1, 3, 1), Next(-2)};
SEQUENCESHEET _def_movie_09[] = {Block(45), Mv(2, 0, 0), Next(-2)};
SEQUENCESHEET _def_movie_10[] = {Block(46), Mv(2, 0, 1), Next(-2)};
SEQUENCESHEET _def_movie_11[] = {Block(47), Mv(2, 3, 0), Next(-2)};
SEQUENCESHEET _def_movie_12[] = {Block(48), Mv(2, 3, 1), Next(-2)};
SEQUENCESHEET _def_movie_13[] = {Block(49), Mv(3, 3, 0), Next(-2)};
SEQUENCESHEET _def_movie_14[] = {Block(50), Mv(3, 3, 1), Next(-2)};
SEQUENCESHEET _def_movie_15[] = {Block(51), Mv(4, 3, 0), Next(-2)};
SEQUENCESHEET _def_movie_16[] = {Block(52), Mv(4, 3, 1), Next(-2)};
SEQUENCESHEET _def_movie_17[] = {Block(53), Mv(5, 0, 0), Next(-2)};
SEQUENCESHEET _def_movie_18[] = {Block(54), Mv(5, 3, 0), Next(-2)};
SEQUENCESHEET _def_movie_19[] = {Block(55), Mv(5, 3, 1), Next(-2)};
SEQUENCESHEET _def_movie_20[] = {Block(56), Mv(6, 0, 0), Next(-2)};
SEQUENCESHEET _def_movie_21[] = {Block(57), Mv(6, 3, 0), Next(-2)};
SEQUENCESHEET _def_movie_22[] = {Block(58), Mv(6, 3, 1), Next(-2)};
SEQUENCESHEET _def_movie_23[] = {Block(59), Mv(7, 0, 0), Next(-2)};
SEQUENCESHEET _def_movie_24[] = {Block(60), Mv(7, 1, 0), Next(-2)};
SEQUENCESHEET _def_movie_25[] = {Block(61), Mv(7, 1, 1), Next(-2)};
SEQUENCESHEET _def_movie_26[] = {Block(62), Mv(7, 3, 0), Next(-2)};
SEQUENCESHEET _def_movie_27[] = {Block(63), Mv(7, 3, 1), Next(-2)};
SEQUENCESHEET _def_movie_28[] = {Block(64), Mv(7, 3, 2), Next(-2)};
SEQUENCESHEET _def_movie_29[] = {Block(65), Mv(8, 0, 0), Next(-2)};
SEQUENCESHEET _def_movie_30[] = {Block(66), Mv(8, 3, 0), Next(-2)};
SEQUENCESHEET _def_movie_31[] = {Block(67), Mv(8, 3, 1), Next(-2)};
SEQUENCESHEET _def_movie_32[] = {Block(68), Mv(11, 0, 0), Next(-2)};
// No sheet has number 69, so block 70 sits at index 69 of _def_seqlist. Number and index agree up
// to 68 only, which is why a sheet has to be looked up by number. Both stages here are also in
// _def_seq_4, which comes first, so GetBlockNo answers 4 for them.
SEQUENCESHEET _demo_seq_0[] = {Block(70), Mv(0, 0, 0),  Mv(0, 0, 1), St(2, 2), Mv(2, 3, 0),
                               St(2, 3),  Mv(11, 0, 0), Rating(),    Next(-2)};

}  // namespace

// The order counts where a stage is in several sheets, as the first match wins. The closing
// nullptr is the end mark for CountSequenceSheetNum, which gives 70. It is at index 70, the last
// one kBlockSearchLimit lets GetBlockNo visit, so a longer list needs a higher limit.
SEQUENCESHEET* _def_seqlist[DEF_SEQ_SHEET_NUM + 1] = {
    _def_seq_0,    _def_seq_1,    _def_seq_2,    _def_seq_3,    _def_seq_4,    _def_seq_5,
    _def_seq_6,    _def_seq_7,    _def_seq_8,    _def_seq_9,    _def_seq_10,   _def_seq_11,
    _def_seq_12,   _def_seq_13,   _def_seq_14,   _def_seq_15,   _def_seq_16,   _def_seq_17,
    _def_extra,    _def_seq2_0,   _def_seq2_1,   _def_seq2_2,   _def_seq2_3,   _def_seq2_4,
    _def_seq2_5,   _def_seq2_6,   _def_seq2_7,   _def_seq2_8,   _def_seq2_9,   _def_seq2_10,
    _def_seq2_11,  _def_seq2_12,  _def_seq2_13,  _def_seq2_14,  _def_seq2_15,  _def_seq2_16,
    _def_movie_00, _def_movie_01, _def_movie_02, _def_movie_03, _def_movie_04, _def_movie_05,
    _def_movie_06, _def_movie_07, _def_movie_08, _def_movie_09, _def_movie_10, _def_movie_11,
    _def_movie_12, _def_movie_13, _def_movie_14, _def_movie_15, _def_movie_16, _def_movie_17,
    _def_movie_18, _def_movie_19, _def_movie_20, _def_movie_21, _def_movie_22, _def_movie_23,
    _def_movie_24, _def_movie_25, _def_movie_26, _def_movie_27, _def_movie_28, _def_movie_29,
    _def_movie_30, _def_movie_31, _def_movie_32, _demo_seq_0,   nullptr,
};

// Searches the built-in list only and returns -1 when no sheet has the stage and area. Stage 1,
// area 0 is in blocks 1 and 20 and gives 1.
int GetBlockNo(u16 stage, u16 area) {
  for (int i = 0; i < kBlockSearchLimit && _def_seqlist[i] != nullptr; ++i) {
    int block = -1;
    for (const SEQUENCESHEET* e = _def_seqlist[i]; e->kind != SEQ_END; ++e) {
      // The block entry has to come before the stages of its sheet, or the match below would
      // return -1. Only the low byte is kept, so numbers above 255 would come back cut.
      if (e->kind == SEQ_BLOCK) block = static_cast<int>(e->p1 & 0xFF);
      if (e->kind == SEQ_STAGE && e->p1 == stage && e->p2 == area) return block;
    }
  }
  return -1;
}

// A null list means the built-in one. Block 35 gives 17, and 17 gives -2.
s16 GetNextBlockNo(u16 block, SEQUENCESHEET** list) {
  if (list == nullptr) list = _def_seqlist;
  const SEQUENCESHEET* e =
      PickUpSheetByBlockNo(static_cast<s16>(block), CountSequenceSheetNum(list), list);
  // No built-in sheet names 0 as its next block, so with that list 0 means the block wasn't found.
  if (e == nullptr) return 0;
  while (e->kind != SEQ_END) ++e;
  return static_cast<s16>(e->p1 & 0xFFFF);
}

// The list must end in a null pointer; a null list counts as empty.
s16 CountSequenceSheetNum(SEQUENCESHEET** list) {
  s16 n = 0;
  if (list == nullptr) return 0;
  while (list[n] != nullptr) ++n;
  return n;
}

// Returns the first sheet with the number, or null. The pointer leads to the sheet itself and not
// to a copy, so a write through it changes what later lookups see.
SEQUENCESHEET* PickUpSheetByBlockNo(s16 block, s16 count, SEQUENCESHEET** list) {
  if (list == nullptr) return nullptr;
  for (s16 i = 0; i < count && list[i] != nullptr; ++i) {
    // The number is widened with its sign, so -1 is compared as 0xFFFFFFFF and doesn't match a
    // block 65535.
    if (list[i]->kind == SEQ_BLOCK && list[i]->p1 == static_cast<u32>(static_cast<s32>(block))) {
      return list[i];
    }
  }
  return nullptr;
}
