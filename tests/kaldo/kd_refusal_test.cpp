// Refusals said once: the first said at once and named by the innermost file scope, repeats
// counted and said in one line each at the flush, and the table's room bounded.
#include "kaldo/kd_refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_lines.h"

namespace {

// The error lines of one run of the game: the refusals start afresh and are forgotten after it.
class Lines {
 public:
  Lines() { KdRefusalReset(); }
  ~Lines() { KdRefusalReset(); }
  const std::vector<std::string>& Get() const { return lines_.Get(); }

 private:
  testsupport::ErrorLines lines_;
};

using Want = std::vector<std::string>;

TEST(KdRefusal, EachIsSaidOnceNamedByItsFileAndItsRepeatsCountedAtTheFlush) {
  Lines out;
  {
    KdRefusalFile outer("EC101.TLD");
    for (int i = 0; i < 2227; ++i) KdRefusalPrint("not GV-motion");
    {
      KdRefusalFile inner("PLAYER00.TLD");
      KdRefusalPrint("motion %d refused", 3);
      KdRefusalFile none(nullptr);  // names nothing: the inner file goes on naming
      KdRefusalPrint("motion %d refused", 3);
    }
    KdRefusalPrint("motion %d refused", 3);  // the outer file again
  }
  KdRefusalPrint("not GV-motion");  // outside any file: another refusal
  KdRefusalPrint("not GV-motion");
  EXPECT_EQ(out.Get(), (Want{"EC101.TLD: not GV-motion", "PLAYER00.TLD: motion 3 refused", "EC101.TLD: motion 3 refused",
                             "not GV-motion"}));
  KdRefusalFlush();
  EXPECT_EQ(out.Get(), (Want{"EC101.TLD: not GV-motion", "PLAYER00.TLD: motion 3 refused", "EC101.TLD: motion 3 refused",
                             "not GV-motion", "EC101.TLD: not GV-motion (2227 times in all).",
                             "PLAYER00.TLD: motion 3 refused (2 times in all).", "not GV-motion (2 times in all)."}));
  // The flush forgot them: the next one is said again, and a second flush has nothing to count.
  KdRefusalPrint("not GV-motion");
  KdRefusalFlush();
  EXPECT_EQ(out.Get().size(), 8u);
  EXPECT_EQ(out.Get().back(), "not GV-motion");
}

// A name taken in a scope is a copy: it names a refusal in a scope of its own after the name it was
// taken from is gone; one taken outside any scope names nothing, and a long one is cut to its room.
TEST(KdRefusal, ATakenNameIsACopyThatOutlivesTheScopesName) {
  Lines out;
  KdRefusalName taken, outside, inner, cut;
  outside.Take();
  EXPECT_EQ(outside.Get(), nullptr);
  {
    std::string name = "EC101.TLD";
    KdRefusalFile file(name.c_str());
    taken.Take();
    {
      KdRefusalFile none("");  // names nothing: the outer file goes on naming
      KdRefusalFile nested("EC101_SUB.TLD");
      inner.Take();
    }
    name.assign(name.size(), 'x');
  }
  const std::string longest(100, 'n');
  {
    KdRefusalFile file(longest.c_str());
    cut.Take();
  }
  ASSERT_NE(taken.Get(), nullptr);
  EXPECT_STREQ(taken.Get(), "EC101.TLD");
  EXPECT_STREQ(inner.Get(), "EC101_SUB.TLD");
  EXPECT_EQ(std::string(cut.Get()), longest.substr(0, 63));
  {
    KdRefusalFile file(taken.Get());
    KdRefusalPrint("not GV-motion");
  }
  {
    KdRefusalFile file(outside.Get());
    KdRefusalPrint("not GV-motion");
  }
  EXPECT_EQ(out.Get(), (Want{"EC101.TLD: not GV-motion", "not GV-motion"}));
}

TEST(KdRefusal, PastTheTablesRoomEachLineIsPrintedAndNothingIsLost) {
  Lines out;
  constexpr int kMany = 100;  // more than the table holds
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kMany; ++i) KdRefusalPrint("refusal %d", i);
  // Every distinct refusal said at least once; those the table holds said once only.
  for (int i = 0; i < kMany; ++i) {
    int seen = 0;
    for (const std::string& l : out.Get()) seen += l == "refusal " + std::to_string(i);
    EXPECT_GE(seen, 1) << i;
    if (i == 0) {
      EXPECT_EQ(seen, 1);
    }
  }
  EXPECT_LT(out.Get().size(), 2u * kMany);
}

}  // namespace
