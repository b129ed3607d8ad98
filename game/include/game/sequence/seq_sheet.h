// Sequence sheets: the list of entries that says what happens in one block of play, the built-in
// sheet list of the game and the lookups from stage area to block and from block to next block.
#pragma once
#include "ee/types.h"

// Kinds of a sheet entry.
enum : u32 {
  SEQ_BLOCK = 0,   // p1 block number
  SEQ_EVENT = 1,   // p1 stage, p2 area, p3 event number, p4 bit 31 movie event
  SEQ_SET = 2,     // p1 value of the sequence's set word
  SEQ_STAGE = 3,   // p1 stage, p2 area
  SEQ_SAVE = 4,    // save the block's score, then the stage-clear rating
  SEQ_UNLOCK = 5,  // recompute the unlock bits
  SEQ_END = 6,     // p1 next block; SEQ_GAME_FINISHED ends the game
  SEQ_TOTAL = 7,   // the total rating
};
inline constexpr u32 SEQ_MOVIE_EVENT = 0x80000000u;
inline constexpr s16 SEQ_GAME_FINISHED = -2;

struct SEQUENCESHEET {
  u32 kind;
  u32 p1;
  u32 p2;
  u32 p3;
  u32 p4;
};
static_assert(sizeof(SEQUENCESHEET) == 20);

// The built-in sheet list: 70 sheets, then a null pointer.
inline constexpr int DEF_SEQ_SHEET_NUM = 70;
extern SEQUENCESHEET* _def_seqlist[DEF_SEQ_SHEET_NUM + 1];

// Block of the first stage entry of the built-in list that plays the stage area, else -1.
int GetBlockNo(u16 stage, u16 area);
// The next block named by the end entry of the block's sheet (null list: the built-in one);
// 0 when the block has no sheet.
s16 GetNextBlockNo(u16 block, SEQUENCESHEET** list);
// Sheets before the null pointer.
s16 CountSequenceSheetNum(SEQUENCESHEET** list);
// The first of the first count sheets whose block marker is the block, else null.
SEQUENCESHEET* PickUpSheetByBlockNo(s16 block, s16 count, SEQUENCESHEET** list);
