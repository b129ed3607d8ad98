// Pickups and simple gimmicks in a running stage: the pickup's 60-frame delay, its life time and
// what each kind gives, the vanishing object's fade, the plain object's texture scroll and
// flicker, the waterfall's power and splash, the web's power and the follow object's modes.
#include <gtest/gtest.h>

#include <functional>

#include "game/game_system.h"
#include "game/gimmicks/gm_items.h"
#include "game/gimmicks/gm_simple.h"
#include "game/sound_cont.h"
#include "gimmick_fixture.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

using namespace gimmicktest;

// Runs pickups and simple gimmicks one frame at a time and checks their counters, powers and
// effects on a player. The fixture starts a stage holding one element per variant. A test then
// builds an object on an element with Make, or a free pickup with ItemAtPlayer, steps it by
// calling Main() itself and reads the getters. The named pickup is the exception: the area makes
// it while the stage starts. The player, its life and stocks, the secret marks and the sound spool
// are shared state, so tests set or clear them before the step they measure.
constexpr u16 kVanish = kFirstTestElement;
constexpr u16 kFlicker = kFirstTestElement + 1;    // U 0.1, V -0.1, flicker range 1
constexpr u16 kSplashFall = kFirstTestElement + 2; // damage kind 0
constexpr u16 kDeadlyFall = kFirstTestElement + 3; // damage kind 2
constexpr u16 kHurtFall = kFirstTestElement + 4;   // damage kind 1, 250
constexpr u16 kFollowFixed = kFirstTestElement + 5;  // mode 4 at (0, 0, 10)
constexpr u16 kFollowTurn = kFirstTestElement + 6;   // mode 0 at (0, 0, 10)
constexpr u16 kWeb = kFirstTestElement + 7;
constexpr u16 kShortObject = kFirstTestElement + 8;  // no flicker, clip or fog values
constexpr u16 kNamedItem = kFirstTestElement + 9;    // "MG_PutItem": kind 1 at (0, 5, 0)
constexpr u16 kItem2 = kFirstTestElement + 10;       // kind 2, radius 5, clip mode 1

class GimmickItem : public GimmickStage {
 protected:
  void SetUp() override {
    // The stage has to be running before MakePlayer. Values after the package are read by
    // position, so for kItem2 the list 2, 5, -1, 1 is kind, radius, no secret and clip mode.
    Start({Element(kVanish, Params(kShapesPackage, {0, 3})),
           Element(kFlicker, Params(kShapesPackage, {0, 0.1f, -0.1f, 0, 0, 1, 0, 100})),
           Element(kSplashFall, Params(kShapesPackage, {0, 0, 0, 0, 0, 0, 0, 100, 0, 0})),
           Element(kDeadlyFall, Params(kShapesPackage, {0, 0, 0, 0, 0, 0, 0, 100, 2, 0})),
           Element(kHurtFall, Params(kShapesPackage, {0, 0, 0, 0, 0, 0, 0, 100, 1, 250})),
           Element(kFollowFixed, Params(kShapesPackage, {0, 4, 0}), {0, 0, 10}),
           Element(kFollowTurn, Params(kShapesPackage, {0, 0, 0}), {0, 0, 10}),
           Element(kWeb, Params(kShapesPackage)),
           Element(kShortObject, Params(kShapesPackage, {0, 0, 0, 0, 0})),
           Element(kNamedItem, Params(0, {1, 2, -1}), {0, 5, 0}, "MG_PutItem"),
           Element(kItem2, Params(0, {2, 5, -1, 1}))});
    player_ = MakePlayer();
  }
  // A pickup at the player's hit position.
  GM_Item* ItemAtPlayer(int life, int kind, int secret) {
    // The hit position is used so that the pickup touches the player from its first frame.
    // Whatever then keeps it from being taken is the pickup's own delay and not distance.
    KdPoint at;
    player_->GetHitPosition(&at);
    return new GM_Item(&at, life, kind, 1.0f, secret);
  }
  CPlayer* player_ = nullptr;
};

TEST_F(GimmickItem, APickupCannotBeTakenInItsFirst60Frames) {
  player_->SetLife(100);
  GM_Item* item = ItemAtPlayer(GM_ITEM_LIFE_UNLIMITED, 2, -1);
  // The player is in reach during all 60 frames, and the 61st Main() takes the pickup. Kind 2
  // gives 5000, so the life goes from 100 to 5100.
  for (int i = 0; i < 60; ++i) item->Main();
  EXPECT_FALSE(Killed(item));
  EXPECT_EQ(player_->GetLife(), 100);
  item->Main();
  EXPECT_TRUE(Killed(item));
  EXPECT_EQ(player_->GetLife(), 5100);
}

TEST_F(GimmickItem, LifeTimeOneEndsAfterOneFrameAndMinus99Never) {
  // The player is moved away so that the pickup at the origin can end only by its life time and
  // not by being taken.
  Place(player_, {500, 0, 0, 1});
  KdPoint origin{0, 0, 0, 1};
  GM_Item* once = new GM_Item(&origin, 1, 1, 1.0f, -1);
  GM_Item* never = ItemAtPlayer(GM_ITEM_LIFE_UNLIMITED, 1, -1);
  Place(player_, {500, 0, 0, 1});
  once->Main();
  EXPECT_TRUE(Killed(once));
  // 59 frames stay inside the 60-frame delay, so a take cannot end this pickup either.
  for (int i = 0; i < 59; ++i) never->Main();
  EXPECT_FALSE(Killed(never));
  // Kind 0 without a secret never appears.
  GM_Item* none = ItemAtPlayer(GM_ITEM_LIFE_UNLIMITED, 0, -1);
  // It is already killed when the constructor returns, without a single Main().
  EXPECT_TRUE(Killed(none));
}

TEST_F(GimmickItem, EachKindGivesItsContentAndASecretIndexWinsOverTheKind) {
  struct Case {
    int kind;
    int secret;
    s32 life, second, bullets, spells;
    int reaction;  // -1: none
  } cases[] = {{1, -1, 1000, 0, 0, 0, 0},  {2, -1, 5000, 0, 0, 0, 0}, {3, -1, 10000, 0, 0, 0, 0},
               {4, -1, 0, 10, 0, 0, 1},    {6, -1, 0, 1000, 0, 0, 1}, {7, -1, 0, 0, 8, 0, 2},
               {9, -1, 0, 0, 24, 0, 2},    {10, -1, 0, 0, 0, 1, 3},   {11, -1, 0, 0, 0, 0, -1},
               {2, 3, 0, 0, 0, 0, 4}};
  SoundCont* sc = gameSystem->GetSoundCont();
  ASSERT_NE(sc, nullptr);
  // The sound the player's pick-up reaction of the type spools (-1 for none).
  auto spooled = [&](const std::function<void()>& give) {
    // Emptying the spool first makes slot 0 belong to what give() does. A volume of 0 there means
    // that nothing was spooled.
    InitSESpoolReqCmd();
    give();
    return sc->GetSpoolSlot(0).volume ? sc->GetSpoolSlot(0).se : static_cast<s16>(-1);
  };
  // Two types must spool different sounds, or comparing sounds below could not tell one reaction
  // from another.
  EXPECT_NE(spooled([&] { player_->CallGetItem(ITEM_TYPE_ACTUAL, nullptr); }),
            spooled([&] { player_->CallGetItem(ITEM_TYPE_SECRET, nullptr); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " secret " << c.secret);
    ResetSecretItem(3);
    player_->SetLife(100);
    player_->SetSecond(100);
    // The stocks are compared as differences from here. They are read before the reference
    // reaction is played, so the check also needs that reaction alone to leave them unchanged.
    const s32 bullets = player_->GetBulletStock(), spells = player_->GetSpellStock();
    const s16 expected =
        c.reaction < 0 ? static_cast<s16>(-1) : spooled([&] { player_->CallGetItem(c.reaction, nullptr); });
    // The reference reaction ran on the same player, so life, second and the secret mark are set
    // again before the real call is measured.
    player_->SetLife(100);
    player_->SetSecond(100);
    ResetSecretItem(3);
    EXPECT_EQ(spooled([&] { gmItemGive(player_, c.kind, c.secret, nullptr); }), expected);
    EXPECT_EQ(player_->GetLife(), 100 + c.life);
    EXPECT_EQ(player_->GetSecond(), 100 + c.second);
    EXPECT_EQ(player_->GetBulletStock(), bullets + c.bullets);
    EXPECT_EQ(player_->GetSpellStock(), spells + c.spells);
    // Only the last case has secret 3. It must set the mark and give none of the 5000 life that
    // its kind 2 would give.
    EXPECT_EQ(CheckSecretItem(3) != 0, c.secret == 3);
  }
  EXPECT_EQ(gmItemKind(2).effect, 1701001u);
  EXPECT_EQ(gmItemKind(2).reaction, ITEM_TYPE_ACTUAL);
  // Kind 5 has no case above, so its row is read directly.
  EXPECT_EQ(gmItemKind(5).reaction, ITEM_TYPE_ASTRAL);
}

TEST_F(GimmickItem, AGimmickPickupIsTakenOnlyWhileItsClipModeShowsIt) {
  auto* item = Make<GM_Item2>(kItem2);
  EXPECT_EQ(item->GetKind(), 2);
  EXPECT_EQ(item->GetSecret(), -1);
  EXPECT_EQ(item->GetClipMode(), 1);
  player_->SetLife(100);
  Place(player_, {0, 0, 0, 1});
  // Its element out of sight: hidden, and not taken although the player stands on it.
  ElementOf(kItem2)->status &= ~(MAP_STATUS_ALWAYS_DRAW | MAP_STATUS_IN_SIGHT);
  item->Main();
  EXPECT_EQ(item->GetVisible(), 0);
  EXPECT_FALSE(Killed(item));
  EXPECT_EQ(player_->GetLife(), 100);
  // The in-sight bit stays cleared, so the always-draw bit alone is enough to show the pickup. It
  // is then taken in that same frame, without the 60-frame delay of GM_Item.
  ElementOf(kItem2)->status |= MAP_STATUS_ALWAYS_DRAW;
  item->Main();
  EXPECT_TRUE(Killed(item));
  EXPECT_EQ(player_->GetLife(), 5100);
}

TEST_F(GimmickItem, ThePutItemRowPlacesAPickupUnderTheItemRoot) {
  int n = 0;
  for (TlTask* c = GetStageCharaBase()->GetItemRoot()->GetChild(); c; c = c->GetNext()) {
    auto* item = dynamic_cast<GM_Item*>(c);
    // Killed pickups are skipped so that n counts live ones only.
    if (!item || Killed(c)) continue;
    ++n;
    EXPECT_EQ(item->GetKind(), 1);
    EXPECT_EQ(item->GetLifeTime(), GM_ITEM_LIFE_UNLIMITED);
    EXPECT_EQ(item->GetPosition()->y, 5.0f);
  }
  EXPECT_EQ(n, 1);
}

TEST_F(GimmickItem, AVanishingObjectFadesFor50FramesAndLosesItsBody) {
  auto* v = Make<PutVanishObject>(kVanish);
  ASSERT_NE(v->GetSlot(CStageObject::SLOT_BODY).link, nullptr);
  // No enemy has appeared: nothing happens.
  for (int i = 0; i < 10; ++i) v->Main();
  EXPECT_EQ(v->GetVanishing(), 0);
  v->Vanish();
  // The body shape goes at the call itself, before any of the fade has run.
  EXPECT_EQ(v->GetSlot(CStageObject::SLOT_BODY).link, nullptr);
  for (int i = 0; i < 49; ++i) v->Main();
  EXPECT_FALSE(Killed(v));
  // Alpha falls by 1/50 a frame, so 49 frames leave 1 - 49 * 0.02 = 0.02 and the 50th kills the
  // object. The tolerance takes up float rounding.
  EXPECT_NEAR(v->GetAlpha(), 0.02f, 1e-6f);
  v->Main();
  EXPECT_TRUE(Killed(v));
}

TEST_F(GimmickItem, TheTextureScrollWrapsOnceAndFlickerRangeOneShowsAboutHalfTheFrames) {
  auto* o = Make<PutObject>(kFlicker);
  ASSERT_NE(o->GetModelInstance(), nullptr);
  EXPECT_EQ(o->GetFlickerRange(), 1);
  EXPECT_EQ(o->GetClipMode(), 0);
  EXPECT_FLOAT_EQ(o->GetFogMultiplier(), 1.0f);
  // One step from here crosses 1 on both axes: 0.95 + 0.1 = 1.05 becomes 0.05, and -0.95 - 0.1 =
  // -1.05 becomes -0.05. The sign is kept, so a negative scroll is not moved into 0 to 1.
  o->GetModelInstance()->SetUvOffset(0.95f, -0.95f);
  o->Main();
  f32 u = 0, v = 0;
  o->GetModelInstance()->GetUvOffset(&u, &v);
  EXPECT_NEAR(u, 0.05f, 1e-6f);
  EXPECT_NEAR(v, -0.05f, 1e-6f);
  // The flicker is random, so only a wide band is checked. For an even chance over 1000 frames,
  // 400 and 600 lie about six standard deviations from the mean.
  int shown = 0;
  for (int i = 0; i < 1000; ++i) {
    o->Main();
    shown += o->GetFlicker() != 0 ? 1 : 0;
  }
  EXPECT_GT(shown, 400);
  EXPECT_LT(shown, 600);
  // A list without the optional values: no flicker, clip mode 0, fog multiplier 1.
  auto* s = Make<PutObject>(kShortObject);
  EXPECT_EQ(s->GetFlickerRange(), 0);
  EXPECT_EQ(s->GetClipMode(), 0);
  EXPECT_FLOAT_EQ(s->GetFogMultiplier(), 1.0f);
}

TEST_F(GimmickItem, TheWaterfallsPowerFollowsItsDamageKind) {
  struct Case {
    u16 element;
    // Kind 1 takes its life from the element's last value, 250. Kind 2 ignores that value, which
    // is 0 here, and uses 65535 with attribute 7.
    s32 life;
    u8 attribute;
  } cases[] = {{kSplashFall, 0, 1}, {kHurtFall, 250, 1}, {kDeadlyFall, 65535, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto* w = Make<PutWaterFall>(c.element);
    EXPECT_EQ(w->GetPower().life, c.life);
    EXPECT_EQ(w->GetPower().attribute, c.attribute);
    EXPECT_EQ(w->GetPower().rateClass, 127);
    EXPECT_EQ(w->GetSkipCollision(), 0);
    delete w;
  }
  auto* w = Make<PutWaterFall>(kHurtFall);
  SPowerData hitting;
  // The collision data holds a pointer to this power, so CallHit changes the caller's copy. The
  // hitting power ends with attribute 7 although the fall's own attribute is 1.
  hitting.Init();
  SCollisionData d;
  d.Init(nullptr, nullptr, &hitting);
  EXPECT_EQ(w->CallHit(&d), 1);
  EXPECT_EQ(hitting.attribute, 7);
}

TEST_F(GimmickItem, ASplashingWaterfallDealsNothingAndSplashesFor30FramesAfterTheLastContact) {
  auto* w = Make<PutWaterFall>(kSplashFall);
  ASSERT_NE(w->GetSlot(CStageObject::SLOT_ATTACK).link, nullptr);
  player_->SetLife(100);
  Place(player_, {0, 0, 0, 1});
  w->Main();
  w->Main();
  EXPECT_EQ(player_->GetLife(), 100);
  // The timer reads 29 after a frame with contact. It needs 29 more frames to reach 0 and one more
  // to reach -1, where it rests, which makes 30 frames after the last contact.
  EXPECT_EQ(w->GetTimer(), 29);
  // Contact ends (the player's shapes stay where its last step put them; the fall's shape goes).
  const KdPoint far{500, 0, 0, 1};
  const KdRotation none{0, 0, 0};
  scolSetColPosition(w->GetSlot(CStageObject::SLOT_ATTACK).link, nullptr, &far, &none, 1);
  for (int i = 0; i < 29; ++i) w->Main();
  EXPECT_EQ(w->GetTimer(), 0);
  w->Main();
  EXPECT_EQ(w->GetTimer(), -1);
  for (int i = 0; i < 5; ++i) w->Main();
  EXPECT_EQ(w->GetTimer(), -1);
}

TEST_F(GimmickItem, TheWebHoldsWithoutDamage) {
  auto* w = Make<PutSpiderWeb>(kWeb);
  ASSERT_NE(w->GetSlot(CStageObject::SLOT_ATTACK).link, nullptr);
  player_->SetLife(100);
  w->Main();
  EXPECT_EQ(player_->GetLife(), 100);
  // The power carries no life, so contact costs the player nothing. What it does carry is rate
  // class 4 and a status of 5 frames.
  EXPECT_EQ(w->GetPower().life, 0);
  EXPECT_EQ(w->GetPower().rateClass, 4);
  EXPECT_EQ(w->GetPower().attribute, 0);
  EXPECT_EQ(w->GetPower().statusFrames, 5);
}

TEST_F(GimmickItem, FollowModeFourStaysInPlaceAndFacesTheCamera) {
  VdCamera* camera = VdEnvGet() ? VdEnvGet()->GetCamera() : nullptr;
  ASSERT_NE(camera, nullptr);
  // The camera is level with the objects and has the same z, so the direction to it is exactly +x.
  // The expected angle is then the arc tangent of (1, 0), with no pitch.
  camera->SetPosition(100.0f, 0.0f, 10.0f);  // along +x from the objects
  Place(player_, {0, 0, 0, 1});
  auto* fixed = Make<PutFollowObject>(kFollowFixed);
  auto* turn = Make<PutFollowObject>(kFollowTurn);
  fixed->Main();
  turn->Main();
  EXPECT_EQ(fixed->GetBaseRotation().y, KdArcTan2(1.0f, 0.0f));
  EXPECT_EQ(fixed->GetBaseRotation().x, 0);
  EXPECT_EQ(turn->GetBaseRotation().y, KdArcTan2(1.0f, 0.0f));
  // The player moves: the mode-0 object goes with it, the mode-4 object stays.
  Place(player_, {0, 0, -50, 1});
  fixed->Main();
  turn->Main();
  EXPECT_EQ(fixed->GetBasePosition().z, 10.0f);
  // The mode-0 object keeps its offset of 10 in z from the player: -50 + 10 = -40.
  EXPECT_EQ(turn->GetBasePosition().z, -40.0f);
}

}  // namespace
