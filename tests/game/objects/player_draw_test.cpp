// The player drawn through the software GS: its body, both hands at their nodes and the lock-on
// quad at the locked target, over the rendering layer's primitive scene with a stage control for
// the registry. A point at z = -100 lands at pixel x = 320 + 5 x and GS line 112 - 2.5 y.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_cntl.h"
#include "game/objects/player_muffler.h"
#include "object_fixture.h"
#include "scarf_fixture.h"
#include "support/formats/player_package_builder.h"
#include "tl/tl_model_data.h"

namespace {

using objtest::kBackground;
using objtest::kQuadColour;
using objtest::Near;

class Target : public CTargetBase {
 public:
  Target(const KdPoint* at, TlMultiModelData* data) : CTargetBase(at, &KD_ZERO_ROTATION, data) { SetLockOk(1); }
};

// The object scene with a stage control for the registry and a player package.
class PlayerDraw : public objtest::ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    new StageCntl(root_, 1, 2, 0);
    ASSERT_NE(GetStageCharaBase(), nullptr);
    fixture::PlayerPackage p;
    p.performance.Int(fixture::PlayerPackage::kKillWindow, 0);
    image_ = std::make_unique<fixture::EeImage>(fixture::BuildPlayerPackage(p));
    player_package_ = std::make_unique<TlMultiModelData>();
    ASSERT_EQ(player_package_->Load(image_->Data()), 1);
    perPad[0] = PerPad{};
  }
  void TearDown() override {
    perPad[0] = PerPad{};
    player_package_.reset();
    ObjectScene::TearDown();
  }

  std::unique_ptr<fixture::EeImage> image_;
  std::unique_ptr<TlMultiModelData> player_package_;
};

TEST_F(PlayerDraw, BodyHandsAndTheLockOnQuadAtTheTarget) {
  const KdPoint at{0, 0, -100, 1};
  const KdRotation facing{0, 0, 0};
  auto* player = new CPlayer(&at, &facing, 0, player_package_.get());
  const KdPoint there{-30, 0, -100, 1};
  auto* target = new Target(&there, player_package_.get());
  target->CalculateWithPlayer();
  perPad[0].on = perPad[0].press = 0x800;  // R1: lock on
  player->Main();
  player->MainOut();
  ASSERT_EQ(player->GetLockedTarget(), target);
  player->Draw();
  Show();
  // The body quad around the root, the hands' triangles at (6, 3) and (-6, 3): a point 1 left of
  // and 1 below each hand node lies inside its triangle.
  EXPECT_TRUE(Near(Pixel(320, 112), kQuadColour)) << std::hex << Pixel(320, 112);
  EXPECT_TRUE(Near(Pixel(345, 107), kQuadColour)) << std::hex << Pixel(345, 107);
  EXPECT_TRUE(Near(Pixel(285, 107), kQuadColour)) << std::hex << Pixel(285, 107);
  EXPECT_TRUE(Near(Pixel(320, 80), kBackground));
  // The lock-on quad, 3 around the target's hit node at (-30, 3): brighter than the background.
  const u32 lock = Pixel(170, 105);
  EXPECT_FALSE(Near(lock, kBackground)) << std::hex << lock;
  EXPECT_TRUE(Near(Pixel(200, 105), kBackground));
}

TEST_F(PlayerDraw, TheScarfsStripsShowInTheFrameDownToTheirLastPoints) {
  // Down the player's middle column (x 0), the rows that show something, without and with the
  // scarf's nodes on the body. Seen from the origin with a screen distance of 500, a point y units
  // up at depth d lands on GS line (224 - 500 y / d) / 2. The strips start at node 20 (y 5, depth
  // 100: line 99.5) and, hanging straight, end on strand 0's last point (y 4.16 - 9.5) and strand
  // 3's (y 3.08 - 9.5, depth 98.8), whose edge crosses x 0 at y -6.29, depth 99.0: line 127.9. The
  // body quad alone shows on lines 107 to 116.
  std::vector<int> rows[2];
  for (int nodes = 0; nodes < 2; ++nodes) {
    SCOPED_TRACE(nodes);
    fixture::PlayerPackage p = nodes ? playertest::ScarfCharacter() : fixture::PlayerPackage{};
    p.performance.Int(fixture::PlayerPackage::kKillWindow, 0);
    p.object.gravity = 0.0f;
    fixture::EeImage image(fixture::BuildPlayerPackage(p));
    TlMultiModelData package;
    ASSERT_EQ(package.Load(image.Data()), 1);
    const KdPoint at{0, 0, -100, 1};
    const KdRotation facing{0, 0, 0};
    auto* player = new CPlayer(&at, &facing, 0, &package);
    player->Main();
    player->MainOut();
    ASSERT_NE(player->GetMuffler(), nullptr);
    EXPECT_EQ(player->GetMuffler()->GetHung(), nodes);
    player->GetMuffler()->ResetMufflerPosition();
    player->Draw();
    Show();
    for (int y = 40; y < 200; ++y) {
      if (!Near(Pixel(320, y), kBackground)) rows[nodes].push_back(y);
    }
    delete player;
  }
  ASSERT_FALSE(rows[0].empty());
  EXPECT_EQ(rows[0].front(), 107);
  EXPECT_EQ(rows[0].back(), 116);
  ASSERT_FALSE(rows[1].empty());
  EXPECT_EQ(rows[1].front(), 100);
  EXPECT_GE(rows[1].back(), 127);
  EXPECT_LE(rows[1].back(), 128);
  EXPECT_EQ(static_cast<int>(rows[1].size()), rows[1].back() - 100 + 1);  // no gap
}

}  // namespace
