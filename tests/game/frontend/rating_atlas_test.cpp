// The rating atlas as the screen's layouts cut it: cells drawn from the written package show their
// own colours, and a stage package shows its picture colour.
#include <gtest/gtest.h>

#include "game/frontend/draw2d.h"
#include "game/frontend/estimate_layout.h"
#include "screen2d_fixture.h"
#include "support/formats/rating_atlas_builder.h"
#include "tl/tl_model_data.h"

namespace {

// 0xRRGGBB as the frame stores it (red in the low byte).
u32 FramePixel(u32 rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

class RatingAtlas : public gametest::Screen2D {};

TEST_F(RatingAtlas, CellsAndStagePicturesShowTheirColours) {
  fixture::EeImage atlas(ratingfix::AtlasPackage());
  fixture::EeImage stage(ratingfix::StagePackage(5));
  TlMultiModelData common, picture;
  ASSERT_EQ(common.Load(atlas.Data()), 1);
  ASSERT_EQ(picture.Load(stage.Data()), 1);
  ASSERT_NE(common.GetTexture(0), nullptr);

  // Digit 7, the "quit" row, rank mark 3 and stage number 12, each 32 x 16 from x 40 onwards.
  const s16 cells[] = {7, estimate_layout::CELL_QUIT, estimate_layout::CELL_RANK_MARK + 3,
                       estimate_layout::CELL_STAGE_NUMBER + 12, 255};
  D2DJunkLayout digits = _LayoutValueTotal;  // its parts are the whole atlas
  D2DJunkMap map[5];
  for (int i = 0; i < 5; ++i) map[i] = {cells[i], static_cast<s16>(40 + 80 * i), 40, 0, 32, 16};
  digits.map = map;
  digits.count = 5;
  digits.SetTexture(common.GetTexture(0));
  D2DAttribute attr;
  attr.Init();
  attr.trans = 0;
  KdPoint at = {0, 0, -1.03f, 1};
  KdScale one = {1, 1, 1};
  DrawJunkParts2D(&digits, &attr, &at, &one, nullptr);
  D2DJunkLayout full = _LayoutStagePictureFull;
  D2DJunkMap corner = {0, 500, 100, 0, 32, 32};
  full.map = &corner;
  full.SetTexture(picture.GetTexture(0));
  DrawJunkParts2D(&full, &attr, &at, &one, nullptr);
  Show(gametest::kBackground);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ScreenPixel(56 + 80 * i, 48), FramePixel(ratingfix::CellColour(cells[i]))) << cells[i];
  }
  EXPECT_EQ(ScreenPixel(516, 116), FramePixel(ratingfix::StageColour(5)));
}

}  // namespace
