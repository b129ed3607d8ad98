// Sequence archives read in place: the small-effect record an effect names, the momentum rows that
// lie inside it and the list of graphic sources a sequence needs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kaldo/kd_chunk.h"
#include "kaldo/kd_heap.h"
#include "support/formats/effect_sequence_builder.h"
#include "tl/tl_effect_sequence.h"
#include "veldra/primitive_fixture.h"

namespace {

using fixture::SequenceList;

class EffectSequenceTest : public veldratest::PrimitiveScene {
 protected:
  // Returns a pointer into image_, so the archive and any record or row found in it last only
  // until the next Load. The result is checked with EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  KdChunk* Load(const fixture::EffectSequence& s) {
    image_ = std::make_unique<fixture::EeImage>(fixture::BuildEffectSequence(s));
    auto* ca = reinterpret_cast<KdChunk*>(image_->Data());
    EXPECT_EQ(KdKDCA_Initialize(ca), 1);
    return ca;
  }
  std::unique_ptr<fixture::EeImage> image_;
};

TEST_F(EffectSequenceTest, AnSseNoMatchingTwoRecordsUsesTheLowerChunk) {
  fixture::EffectSequence s;
  s.records = {{.local_id = 4, .info = {.start_time = 1}}, {.local_id = 9, .info = {.start_time = 2}},
               {.local_id = 9, .info = {.start_time = 3}}};
  KdChunk* ca = Load(s);
  // Starts at -1 so that the 0 expected below must have been written by the lookup.
  s16 rows = -1;
  TlEffectSSE* sse = TlEffectFindSSE(ca, 9, &rows);
  ASSERT_NE(sse, nullptr);
  // The start times tell the records apart: both the second and third have local id 9, and 2
  // belongs to the earlier one.
  EXPECT_EQ(sse->smallEffectInfo.StartTime, 2);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(TlEffectFindSSE(ca, 5, &rows), nullptr);
}

TEST_F(EffectSequenceTest, RowsFollowEachOtherAndOnlyThoseInsideTheRecordAreUsed) {
  struct Case {
    const char* name;
    std::vector<fixture::MomentumRow> rows;
    // When set, replaces the row count stored in the record, so it can disagree with the rows
    // really there.
    std::optional<u32> mom_num;
    s16 used;
  };
  // The count stored in the record is only an upper limit; a row is used if it ends inside the
  // record. A row claiming 2 parameters with 1 present ends too late, which leaves 1 usable row.
  // 0x40000000 parameters of 4 bytes come to 2^32 bytes, which is 0 in 32 bits, so a wrapped size
  // would wrongly let that row in. 0x10001 counts as 1.
  const std::vector<Case> cases = {
      {"a row without parameters is 24 bytes", {{.id = 5}, {.id = 6, .params = {1, 2}}}, {}, 2},
      {"a count past the rows present", {{.id = 5}}, 3u, 1},
      {"parameters reaching past the record", {{.id = 5}, {.id = 6, .params = {1}, .param_num = 2}}, {}, 1},
      {"a huge parameter count", {{.id = 5, .param_num = 0x40000000u}}, {}, 0},
      {"only the low 16 bits of the count", {{.id = 5}}, 0x10001u, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::EffectSequence s;
    s.records = {{.local_id = 1, .rows = c.rows, .mom_num = c.mom_num}};
    KdChunk* ca = Load(s);
    s16 rows = -1;
    TlEffectSSE* sse = TlEffectFindSSE(ca, 1, &rows);
    ASSERT_NE(sse, nullptr);
    EXPECT_EQ(rows, c.used);
    if (c.used == 2) {
      // Rows start directly behind the fixed part of the record, and each next one is found from
      // the size of the row before it, so they can't be indexed like an array.
      auto* first = reinterpret_cast<TlMomentumInfo*>(sse + 1);
      TlMomentumInfo* second = TlMomentumNextRow(first);
      EXPECT_EQ(reinterpret_cast<u8*>(second) - reinterpret_cast<u8*>(first), 24);
      EXPECT_EQ(second->MomentumID, 6);
      EXPECT_EQ(second->ParamNum, 2u);
    }
  }
}

TEST_F(EffectSequenceTest, SourceIdListNamesEachSourceOnceInFirstSeenOrder) {
  fixture::EffectSequence s;
  s.records = {{.local_id = 1}};
  for (s32 id : {7, 3, 7, 9}) s.lists.push_back(SequenceList::Effect({.tle_id = id, .sse_no = 1}));
  // The lists now run 7, end count, 3, 7, 9, other. The result must skip the two that are not
  // effects as well as the repeated 7.
  s.lists.insert(s.lists.begin() + 1, SequenceList::EndCount(30));
  s.lists.push_back(SequenceList::Other());
  KdChunk* ca = Load(s);
  s32* ids = Tl_EffectMakeTleIdList(ca);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(std::vector<s32>(ids, ids + 4), (std::vector<s32>{7, 3, 9, -1}));
  // The list is allocated for the caller, who has to free it.
  KdHeapFree(ids, 0);
}

// -1 ends the list: an effect record naming it names no source and must not cut off the ids after it.
TEST_F(EffectSequenceTest, SourceIdListLeavesOutTheEndMark) {
  fixture::EffectSequence s;
  s.records = {{.local_id = 1}};
  for (s32 id : {-1, 4}) s.lists.push_back(SequenceList::Effect({.tle_id = id, .sse_no = 1}));
  KdChunk* ca = Load(s);
  s32* ids = Tl_EffectMakeTleIdList(ca);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(std::vector<s32>(ids, ids + 2), (std::vector<s32>{4, -1}));
  KdHeapFree(ids, 0);
  // With -1 as the only id nothing is left to list, and the answer is null rather than a list
  // holding just the end mark.
  s.lists = {SequenceList::Effect({.tle_id = -1, .sse_no = 1})};
  EXPECT_EQ(Tl_EffectMakeTleIdList(Load(s)), nullptr);
}

TEST_F(EffectSequenceTest, SourceIdListIsNullWithoutEffectRecordsOrArchive) {
  fixture::EffectSequence s;
  s.records = {{.local_id = 1}};
  s.lists = {SequenceList::EndCount(3), SequenceList::Other()};
  EXPECT_EQ(Tl_EffectMakeTleIdList(Load(s)), nullptr);
  EXPECT_EQ(Tl_EffectMakeTleIdList(nullptr), nullptr);
  // Zeroed words carry no archive tag, so they are turned down like a null pointer.
  u32 words[8] = {};
  EXPECT_EQ(Tl_EffectMakeTleIdList(words), nullptr);
}

}  // namespace
