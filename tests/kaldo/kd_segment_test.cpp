// Segment allocator over an abstract range: best fit from the top, merging, record limits.
#include <gtest/gtest.h>

#include "kaldo/kd_segment.h"
#include "support/kd_death.h"

namespace {

TEST(KdSegment, RangeStartsAboveZero) {
  KdSegment s(0, 100, 1, 16);
  ASSERT_TRUE(s.CheckReady());
  EXPECT_EQ(s.GetTag(), KdTag("KSEG"));
  EXPECT_EQ(s.GetTop(), 1u);
  EXPECT_EQ(s.Get(100), 0u);
  EXPECT_EQ(s.Get(99), 1u);
  EXPECT_EQ(s.Get(1), 0u);
}

TEST(KdSegment, AlignmentRaisesTheTop) {
  KdSegment s(6, 100, 4, 16);
  EXPECT_EQ(s.GetTop(), 8u);
  EXPECT_EQ(s.GetSize(), 98u);
  u32 a = s.Get(10);
  EXPECT_EQ(a % 4, 0u);
  EXPECT_EQ(a, (8u + 98u - 10u) / 4u * 4u);
}

TEST(KdSegment, CarvesFromTheTopAndMergesBack) {
  for (int bnum : {16, 0}) {
    KdSegment s(0, 100, 1, bnum);
    EXPECT_EQ(s.Get(10), 90u);
    EXPECT_EQ(s.Get(10), 80u);
    s.Release(90);
    s.Release(80);
    const KdSegmentBlock* m = s.GetMemChain();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->uval, 1u);
    EXPECT_EQ(m->size, 99u);
    EXPECT_EQ(m->a_next, nullptr);
    EXPECT_EQ(s.Get(99), 1u);
  }
}

TEST(KdSegment, BestFitPrefersTheSmallestRange) {
  KdSegment s(0, 1000, 1, 16);
  u32 a = s.Get(100);   // [900,1000)
  u32 b = s.Get(50);    // [850,900)
  u32 c = s.Get(30);    // [820,850)
  u32 d = s.Get(10);    // [810,820)
  s.Release(b);         // free 50
  s.Release(d);         // free 10 between c and the rest: merges with the low range
  EXPECT_EQ(s.Get(40), 860u);  // best fit is the 50-unit hole, carved from its top
  (void)a;
  (void)c;
}

TEST(KdSegment, RecordLimit) {
  KdSegment s(0, 100, 1, 2);
  EXPECT_EQ(s.Get(10), 90u);  // split: uses the second record
  EXPECT_EQ(s.Get(10), 0u);   // needs a third record
  EXPECT_EQ(s.Get(89), 1u);   // takes the whole remaining range
}

TEST(KdSegment, ConstructionFailures) {
  testing::internal::CaptureStdout();
  KdSegment empty(0, 0, 1, 4);
  KdSegment eaten(1, 3, 8, 4);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(empty.CheckError());
  EXPECT_TRUE(eaten.CheckError());
  EXPECT_NE(out.find("(KSEG)/too small size\n"), std::string::npos);
}

TEST(KdSegment, RecordArrayThatCannotBeHad) {
  testing::internal::CaptureStdout();
  KdSegment s(0, 100, 1, 0x7FFFFFFF);  // far more records than memory holds
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(s.CheckError());
  EXPECT_FALSE(s.CheckReady());
  EXPECT_NE(out.find("(KSEG)/Memory Allocation: ct\n"), std::string::npos);
  EXPECT_EQ(s.Get(10), 0u);
}

TEST(KdSegmentDeathTest, BadReleaseStops) {
  KdSegment s(0, 100, 1, 4);
  s.Get(10);
  EXPECT_KD_DEATH(s.Release(5), "bad free val");
}

}  // namespace
