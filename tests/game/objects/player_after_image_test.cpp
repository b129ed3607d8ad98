// After-images of the dash: where they stand, what they cost the player, how a newer one clears
// older ones nearby and how long they live.
#include "game/objects/player_after_image.h"

#include <gtest/gtest.h>

#include <string>

#include "player_fixture.h"

namespace {

using fixture::PlayerPackage;

class PlayerAfterImage : public playertest::PlayerStage {
 protected:
  static bool Killed(const TlTask* t) { return (t->GetCondition() & TL_TASK_KILLED) != 0; }
};

TEST_F(PlayerAfterImage, StandsWhereThePlayerStoodFacingTheStickOrThePlayer) {
  PlayerPackage p;
  p.object.second = 50;
  p.performance.Int(PlayerPackage::kDashCost, 10);
  CPlayer* player = Make(p, {3, 1, -4, 1});
  player->GetRotation()->Set(0, 5000, 0);
  player->Main();  // centred stick
  player->SetSecond(50);  // the sleeping sword's gauge is emptied by the frame step
  auto* a = new CPlayerAfterImage(player, STICKDIFF_FRONT, 60);
  EXPECT_EQ(a->GetParent(), GetStageCharaBase()->GetAfterImageRoot());
  const u32 tag = a->GetTag();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag), 4), "SCAI");
  EXPECT_EQ(a->GetPosition()->x, 3.0f);
  EXPECT_EQ(a->GetPosition()->y, 1.0f);
  EXPECT_EQ(a->GetPosition()->z, -4.0f);
  EXPECT_EQ(a->GetRotation()->y, 5000);
  EXPECT_EQ(a->GetObjectId(), player->GetObjectId());
  EXPECT_EQ(a->GetLife(), 60);
  EXPECT_EQ(a->GetGravity(), 0);
  EXPECT_EQ(a->GetCollision(), 0);
  EXPECT_EQ(a->GetShadowAlpha(), 0.0f);
  EXPECT_EQ(a->GetModelId(), -1);
  EXPECT_EQ(player->GetSecond(), 40);  // the dash's cost
  // With the stick pushed the image faces the stick.
  Pad(0, 0, 60, 0);
  player->Main();
  player->SetSecond(40);
  player->GetPosition()->x = 100.0f;  // away from the first
  auto* b = new CPlayerAfterImage(player, STICKDIFF_SIDE_POS, 60);
  EXPECT_EQ(b->GetRotation()->y, player->GetStickRotation()->y);
  EXPECT_FALSE(Killed(a));
  EXPECT_EQ(player->GetSecond(), 30);
}

TEST_F(PlayerAfterImage, ANewImageClearsOlderOnesStrictlyInsideTheRadius) {
  PlayerPackage p;
  p.performance.Float(PlayerPackage::kAfterImageRadius, 3.0f);
  CPlayer* player = Make(p);
  struct Case {
    f32 x;  // the second image's x; the first stands at 0
    bool cleared;
  } cases[] = {{0.0f, true}, {2.9f, true}, {3.0f, false}, {5.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    player->GetPosition()->x = 0.0f;
    auto* first = new CPlayerAfterImage(player, STICKDIFF_BACK, 60);
    player->GetPosition()->x = c.x;
    auto* second = new CPlayerAfterImage(player, STICKDIFF_FRONT, 60);
    EXPECT_EQ(Killed(first), c.cleared);
    EXPECT_FALSE(Killed(second));
    delete first;
    delete second;
  }
}

TEST_F(PlayerAfterImage, LivesItsFramesAndCostsNothingBelowZero) {
  PlayerPackage p;
  p.object.second = 0;
  CPlayer* player = Make(p);
  auto* one = new CPlayerAfterImage(player, STICKDIFF_SIDE_NEG, 1);
  EXPECT_EQ(player->GetSecond(), 0);
  one->Main();
  EXPECT_TRUE(Killed(one));
  player->GetPosition()->x = 50.0f;
  auto* three = new CPlayerAfterImage(player, STICKDIFF_FRONT, 3);
  three->Main();
  three->Main();
  EXPECT_FALSE(Killed(three));
  three->Main();
  EXPECT_TRUE(Killed(three));
  // The registry clears them all.
  player->GetPosition()->x = 100.0f;
  auto* last = new CPlayerAfterImage(player, STICKDIFF_FRONT, 60);
  GetStageCharaBase()->KillAfterImageChild();
  EXPECT_TRUE(Killed(last));
}

}  // namespace
