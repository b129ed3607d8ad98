// The built-in sequence sheets and the lookups from stage area to block and block to next block.
#include <gtest/gtest.h>

#include <vector>

#include "game/sequence/seq_sheet.h"

namespace {

// Longest sheet of the built-in list: the extra stages' 24 stage entries and four more.
constexpr int kMaxEntries = 28;

// The block is signed because -1 reports that no sheet plays the area.
struct BlockCase {
  u16 stage, area;
  int block;
};

// Sheets are searched in list order and the first match wins. Area 2-2 is in the sheets of block 4
// and of the demo, which comes last in the list, so the answer is 4.
TEST(SequenceSheet, StageAreasResolveToTheFirstBlockThatPlaysThem) {
  const BlockCase cases[] = {
      {2, 2, 4},    // before the demo sheet, which plays it too
      {0, 0, -1},   // only events name stage 0
      {9, 23, 18},  // the last extra stage
      {9, 0, 18},  {8, 3, 16}, {1, 0, 1}, {5, 3, 10}, {3, 1, 5},
      {2, 1, 3},    // event 2-1 comes first in its sheet, but only stage entries match
      {11, 0, -1},  // only a movie
      {9, 24, -1},
  };
  for (const BlockCase& c : cases) {
    EXPECT_EQ(GetBlockNo(c.stage, c.area), c.block) << c.stage << "-" << c.area;
  }
}

// A null list means the built-in one, so both calls must agree. Blocks 69 and 71 have no sheet and
// give 0, while -2 is a value read from an end entry. Blocks 16 and 35, the last of the two stage
// sets, both lead to 17.
TEST(SequenceSheet, NextBlockComesFromTheEndEntry) {
  const struct {
    u16 block;
    s16 next;
  } cases[] = {{69, 0}, {17, -2}, {35, 17}, {0, 1}, {16, 17}, {18, -2}, {19, 20},
               {36, -2}, {68, -2}, {70, -2}, {71, 0}, {1, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetNextBlockNo(c.block, nullptr), c.next) << c.block;
    EXPECT_EQ(GetNextBlockNo(c.block, _def_seqlist), c.next) << c.block;
  }
}

// The count stops at the null pointer that ends the list, so that terminator has to sit right
// after the 70 sheets.
TEST(SequenceSheet, BuiltInListHoldsSeventySheetsEachWithMarkerAndEnd) {
  ASSERT_EQ(CountSequenceSheetNum(_def_seqlist), 70);
  EXPECT_EQ(_def_seqlist[70], nullptr);
  for (int i = 0; i < 70; ++i) {
    const SEQUENCESHEET* sheet = _def_seqlist[i];
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet[0].kind, SEQ_BLOCK) << i;
    // Positions 0-68 hold blocks 0-68, the last the demo block 70.
    EXPECT_EQ(sheet[0].p1, i < 69 ? u32(i) : 70u) << i;
    // The scan starts behind the marker and is bounded, so a sheet without an end entry fails the
    // test after 28 entries instead of being read without limit. The longest sheet has its end at
    // index 27, which still passes.
    int n = 1;
    while (n < kMaxEntries && sheet[n].kind != SEQ_END) {
      EXPECT_NE(sheet[n].kind, SEQ_BLOCK) << i;
      EXPECT_LE(sheet[n].kind, SEQ_TOTAL) << i;
      ++n;
    }
    EXPECT_LT(n, kMaxEntries) << "sheet " << i << " has no end entry";
  }
}

// The rows give p1 to p3 of the single event in the sheets of blocks 36 to 68. The end value
// 0xFFFFFFFE reads as -2 once its low 16 bits are sign-extended.
TEST(SequenceSheet, MovieSheetsHoldOneMovieEach) {
  const u32 movies[33][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1},
                             {1, 2, 0}, {1, 3, 0}, {1, 3, 1}, {2, 0, 0}, {2, 0, 1}, {2, 3, 0},
                             {2, 3, 1}, {3, 3, 0}, {3, 3, 1}, {4, 3, 0}, {4, 3, 1}, {5, 0, 0},
                             {5, 3, 0}, {5, 3, 1}, {6, 0, 0}, {6, 3, 0}, {6, 3, 1}, {7, 0, 0},
                             {7, 1, 0}, {7, 1, 1}, {7, 3, 0}, {7, 3, 1}, {7, 3, 2}, {8, 0, 0},
                             {8, 3, 0}, {8, 3, 1}, {11, 0, 0}};
  for (int i = 0; i < 33; ++i) {
    const SEQUENCESHEET* s = _def_seqlist[36 + i];
    EXPECT_EQ(s[1].kind, SEQ_EVENT) << i;
    EXPECT_EQ(s[1].p1, movies[i][0]) << i;
    EXPECT_EQ(s[1].p2, movies[i][1]) << i;
    EXPECT_EQ(s[1].p3, movies[i][2]) << i;
    EXPECT_EQ(s[1].p4, SEQ_MOVIE_EVENT) << i;
    EXPECT_EQ(s[2].kind, SEQ_END) << i;
    EXPECT_EQ(s[2].p1, 0xFFFFFFFEu) << i;
  }
}

TEST(SequenceSheet, DemoSheetPlaysItsEntriesInOrder) {
  const SEQUENCESHEET expected[] = {
      {SEQ_BLOCK, 70, 0, 0, 0},
      {SEQ_EVENT, 0, 0, 0, SEQ_MOVIE_EVENT},
      {SEQ_EVENT, 0, 0, 1, SEQ_MOVIE_EVENT},
      {SEQ_STAGE, 2, 2, 0, 0},
      {SEQ_EVENT, 2, 3, 0, SEQ_MOVIE_EVENT},
      {SEQ_STAGE, 2, 3, 0, 0},
      {SEQ_EVENT, 11, 0, 0, SEQ_MOVIE_EVENT},
      {SEQ_SAVE, 0, 0, 0, 0},
      {SEQ_END, 0xFFFFFFFEu, 0, 0, 0},
  };
  // The first argument is the block and the second the sheet count. Block 70 sits at position 69,
  // so it has to be found by its marker and not by using the block number as an index.
  const SEQUENCESHEET* demo = PickUpSheetByBlockNo(70, 70, _def_seqlist);
  ASSERT_EQ(demo, _def_seqlist[69]);
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(demo[i].kind, expected[i].kind) << i;
    EXPECT_EQ(demo[i].p1, expected[i].p1) << i;
    EXPECT_EQ(demo[i].p2, expected[i].p2) << i;
    EXPECT_EQ(demo[i].p3, expected[i].p3) << i;
    EXPECT_EQ(demo[i].p4, expected[i].p4) << i;
  }
}

// Entry 0 is the marker, so area a is at index a + 1. Areas 0 to 23 fill entries 1 to 24, and
// unlock, save and end follow in that order.
TEST(SequenceSheet, ExtraSheetPlaysTwentyFourAreasOfStageNine) {
  const SEQUENCESHEET* s = _def_seqlist[18];
  for (u32 a = 0; a < 24; ++a) {
    EXPECT_EQ(s[1 + a].kind, SEQ_STAGE);
    EXPECT_EQ(s[1 + a].p1, 9u);
    EXPECT_EQ(s[1 + a].p2, a);
  }
  EXPECT_EQ(s[25].kind, SEQ_UNLOCK);
  EXPECT_EQ(s[26].kind, SEQ_SAVE);
  EXPECT_EQ(s[27].kind, SEQ_END);
}

// 0x104 and 4 share their low byte, and the wide marker comes first in the list. A lookup that
// compared just that byte would return the wrong sheet for block 4.
TEST(SequenceSheet, SheetLookupComparesTheWholeMarkerWithinTheCount) {
  SEQUENCESHEET wide[] = {{SEQ_BLOCK, 0x104, 0, 0, 0}, {SEQ_END, 7, 0, 0, 0}};
  // The low half of 0x1FFFF is 0xFFFF, which gives -1 as a signed 16-bit number; the upper bits
  // are dropped.
  SEQUENCESHEET four[] = {{SEQ_BLOCK, 4, 0, 0, 0}, {SEQ_END, 0x1FFFF, 0, 0, 0}};
  SEQUENCESHEET* list[] = {wide, four, nullptr};
  EXPECT_EQ(CountSequenceSheetNum(list), 2);
  EXPECT_EQ(PickUpSheetByBlockNo(4, 2, list), four);
  EXPECT_EQ(PickUpSheetByBlockNo(0x104, 2, list), wide);
  EXPECT_EQ(PickUpSheetByBlockNo(4, 1, list), nullptr);  // outside the count
  // The low 16 bits of the end entry, sign-extended.
  EXPECT_EQ(GetNextBlockNo(4, list), -1);
  EXPECT_EQ(GetNextBlockNo(0x104, list), 7);
  // No sheet has block 5, and the lookup answers 0 for it.
  EXPECT_EQ(GetNextBlockNo(5, list), 0);
}

}  // namespace
