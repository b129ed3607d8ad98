// Glyph cache: slots after a reset, exhaustion within a generation and recovery after two
// refreshes, reuse of a still-cached glyph, borrowing a slot from the next bucket, attributes.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "veldra/vd_font_register.h"

namespace {

// Records the glyph drawings asked for; can be told to fail.
class RecordingFont : public VdFontRegister {
 public:
  int SetFontCg(u16 slot, u16 code, u16 attr) override {
    drawn.emplace_back(slot, code, attr);
    return fail ? 0 : 1;
  }
  std::vector<std::tuple<u16, u16, u16>> drawn;
  bool fail = false;
};

TEST(GlyphCache, AfterInitEverySlotHoldsCodeZero) {
  RecordingFont f;
  EXPECT_EQ(f.GetFont(0, 0), 0);
  EXPECT_EQ(f.GetFont(0x20, 0), -1);
  EXPECT_EQ(f.GetFont(0, 1), -1);
  EXPECT_EQ(f.GetChangeFlag(), 1);
  f.RefreshFontHash();
  EXPECT_EQ(f.GetChangeFlag(), 0);
}

TEST(GlyphCache, FullGenerationRefusesUntilTwoRefreshes) {
  RecordingFont f;
  std::set<int> slots;
  for (u16 c = 1; c <= 256; ++c) {
    const int s = f.SetFont(static_cast<u16>(0x8140 + c), 0);
    ASSERT_GE(s, 0) << c;
    slots.insert(s);
  }
  EXPECT_EQ(slots.size(), 256u);
  EXPECT_EQ(f.SetFont(0x9000, 0), -1);
  f.RefreshFontHash();
  EXPECT_EQ(f.SetFont(0x9000, 0), -1);  // every glyph was used in the previous generation
  f.RefreshFontHash();
  const std::size_t before = f.drawn.size();
  EXPECT_GE(f.SetFont(0x9000, 0), 0);
  EXPECT_EQ(f.drawn.size(), before + 1);
  EXPECT_EQ(f.GetChangeFlag(), 1);
}

TEST(GlyphCache, ReusableGlyphIsFoundAgainWithoutDrawing) {
  RecordingFont f;
  const int s = f.SetFont(0x889F, 3);
  ASSERT_GE(s, 0);
  f.RefreshFontHash();
  f.RefreshFontHash();  // reusable now, but not reused
  f.drawn.clear();
  EXPECT_EQ(f.GetFont(0x889F, 3), s);
  EXPECT_EQ(f.SetFont(0x889F, 3), s);
  EXPECT_TRUE(f.drawn.empty());
  EXPECT_EQ(f.GetChangeFlag(), 0);
  // In use again: two more refreshes pass before the slot can go to another glyph.
  f.RefreshFontHash();
  EXPECT_EQ(f.GetFont(0x889F, 3), s);
}

TEST(GlyphCache, NinthCodeOfABucketBorrowsFromTheNextBucket) {
  RecordingFont f;
  // Codes with low bits 5 hash to bucket 5, whose first slot is 40.
  EXPECT_EQ(f.SetFont(5, 0), 40);
  for (u16 k = 1; k < 8; ++k) EXPECT_EQ(f.SetFont(static_cast<u16>(5 + 32 * k), 0), 40 + k);
  EXPECT_EQ(f.SetFont(5 + 32 * 8, 0), 48);  // bucket 6's first slot
  // The borrowed unit now heads bucket 5's chain and has left bucket 6's.
  EXPECT_EQ(f.GetHash(5)->curr, f.GetUnit(48));
  EXPECT_EQ(f.GetHash(6)->curr, f.GetUnit(49));
  EXPECT_EQ(f.GetFont(5 + 32 * 8, 0), 48);
  // A code of bucket 6 takes the next free slot of its own bucket.
  EXPECT_EQ(f.SetFont(6, 0), 49);
}

TEST(GlyphCache, OneCodeWithTwoAttributesTakesTwoSlots) {
  RecordingFont f;
  const int a = f.SetFont(0x8250, 0);
  const int b = f.SetFont(0x8250, 1);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(f.GetFont(0x8250, 0), a);
  EXPECT_EQ(f.GetFont(0x8250, 1), b);
  EXPECT_EQ(f.SetFont(0x8250, 0), a);
}

TEST(GlyphCache, FailedDrawingLeavesTheCacheUnchanged) {
  RecordingFont f;
  f.RefreshFontHash();
  f.fail = true;
  EXPECT_EQ(f.SetFont(0x8140, 0), -1);
  EXPECT_EQ(f.GetFont(0x8140, 0), -1);
  EXPECT_EQ(f.GetChangeFlag(), 0);
  f.fail = false;
  EXPECT_EQ(f.SetFont(0x8140, 0), 0);  // bucket 0's first reusable slot, as before
}

}  // namespace
