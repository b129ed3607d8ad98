// Whole frames of an interlaced display: a field is woven with the field before only in a still
// scene whose fields take turns between two pictures, the three fields scanned at consecutive
// v-blanks with alternating parity and of one size; otherwise it is shown as read out.
#include <gtest/gtest.h>

#include <vector>

#include "whole_frame.h"

namespace {

// A picture one pixel wide whose row y is grey level base + y.
gs::Image Rows(u32 height, u8 base) {
  gs::Image img;
  img.width = 1;
  img.height = height;
  img.rgba.assign(size_t{height} * 4, 255);
  for (u32 y = 0; y < height; ++y)
    for (u32 c = 0; c < 3; ++c) img.rgba[y * 4 + c] = u8(base + y);
  return img;
}

// The grey level of each row.
std::vector<int> Levels(const gs::Image& img) {
  std::vector<int> out;
  for (u32 y = 0; y < img.height; ++y) out.push_back(img.rgba[y * img.width * 4]);
  return out;
}

struct Field {
  u8 base;  // the picture: Rows(height, base)
  host::FieldScan scan;
  u32 height = 4;
};

TEST(WholeFrame, AFieldOfAStillSceneIsWovenWithTheFieldBefore) {
  struct Case {
    const char* what;
    std::vector<Field> fields;
    std::vector<int> want;  // rows of the last field as shown
  };
  const std::vector<int> alone = {10, 11, 12, 13};
  const Case cases[] = {
      {"still, last field odd: even rows from the field before",
       {{10, {true, 1, 5}}, {100, {true, 0, 6}}, {10, {true, 1, 7}}}, {100, 11, 102, 13}},
      {"still, last field even: odd rows from the field before",
       {{10, {true, 0, 5}}, {100, {true, 1, 6}}, {10, {true, 0, 7}}}, {10, 101, 12, 103}},
      {"moving: the field two back is another picture",
       {{50, {true, 1, 5}}, {100, {true, 0, 6}}, {10, {true, 1, 7}}}, alone},
      {"the first field", {{10, {true, 1, 7}}}, alone},
      {"only one field before", {{100, {true, 0, 6}}, {10, {true, 1, 7}}}, alone},
      {"not interlaced", {{10, {false, 1, 5}}, {100, {false, 0, 6}}, {10, {false, 1, 7}}}, alone},
      {"the field before not interlaced", {{10, {true, 1, 5}}, {100, {false, 0, 6}}, {10, {true, 1, 7}}}, alone},
      {"a field missed in between", {{10, {true, 1, 4}}, {100, {true, 0, 6}}, {10, {true, 1, 7}}}, alone},
      {"parity not alternating", {{10, {true, 1, 5}}, {100, {true, 1, 6}}, {10, {true, 1, 7}}}, alone},
      {"the field before of another size",
       {{10, {true, 1, 5}}, {100, {true, 0, 6}, 6}, {10, {true, 1, 7}}}, alone},
  };
  for (const Case& c : cases) {
    host::FieldWeave weave;
    gs::Image whole;
    for (const Field& f : c.fields) weave.Take(Rows(f.height, f.base), f.scan, &whole);
    EXPECT_EQ(Levels(whole), c.want) << c.what;
  }
}

TEST(WholeFrame, AStillSceneDrawnPerFieldStandsStillAndAMovingOneIsShownAsReadOut) {
  // A still scene whose fields take turns between two pictures: every whole frame from the third
  // field on is the same.
  host::FieldWeave weave;
  gs::Image whole;
  std::vector<std::vector<int>> shown;
  u64 v = 1;
  for (; v <= 6; ++v) {
    weave.Take(Rows(4, (v & 1) ? 10 : 100), {true, u32(v & 1), v}, &whole);
    shown.push_back(Levels(whole));
  }
  for (size_t i = 3; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[2]) << "field " << i + 1;
  EXPECT_EQ(shown[2], (std::vector<int>{100, 11, 102, 13}));  // odd rows from the odd third field
  // Then the scene moves: each field is a new picture, shown alone.
  for (u8 base = 20; base < 60; base += 10, ++v) {
    weave.Take(Rows(4, base), {true, u32(v & 1), v}, &whole);
    EXPECT_EQ(Levels(whole), (std::vector<int>{base, base + 1, base + 2, base + 3})) << "field " << v;
  }
}

}  // namespace
