// The object base over a small character package: damage and healing, motion selection with
// dummy motions and link blending, root motion, the land probe and its reset, floor damage without
// stage data, and the constant material seen in the GS frame.
#include <cmath>

#include "object_fixture.h"
#include "game/stage/stage_chara.h"
#include "veldra/vd_object3d.h"

namespace {

using namespace objtest;

// A character that records the attacks it receives.
class Walker : public CObjectBase {
 public:
  Walker(TlTask* parent, TlMultiModelData* data, const KdPoint* at = nullptr, f32 scale = 1.0f)
      : CObjectBase(parent, at, nullptr, data) {
    const SObjectData d = Record(10, 5, scale);
    SetObjectData(&d);
  }
  using CObjectBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override {
    powers.push_back(*power);
    return CObjectBase::Damage(at, power);
  }
  std::vector<SPowerData> powers;
};

class ObjectBase : public ObjectScene {
 protected:
  Walker* Make(const KdPoint* at = nullptr, f32 scale = 1.0f) { return new Walker(root_, package_.get(), at, scale); }
};

TEST_F(ObjectBase, CharacterRecordFillsTheObject) {
  Walker* w = Make(nullptr, 2.0f);
  EXPECT_EQ(w->GetObjectId(), 1234);
  EXPECT_EQ(w->GetLife(), 10);
  EXPECT_EQ(w->GetSecond(), 5);
  // Sizes are given for scale 1.
  EXPECT_FLOAT_EQ(w->GetCollisionHeight(), 12.0f);
  EXPECT_FLOAT_EQ(w->GetCollisionRadius(), 3.0f);
  EXPECT_FLOAT_EQ(w->GetScale()->y, 2.0f);
  EXPECT_EQ(w->GetMaterialAttribute(), 1);
}

TEST_F(ObjectBase, DamageAndHealingKeepLifeAndSecondValueAtZeroOrAbove) {
  enum Op { kDamage, kHeal };
  struct Row {
    const char* what;
    Op op;
    int a, b;
    int answer;  // damage only
    s32 life, second;
  } rows[] = {
      {"life exactly to zero kills", kDamage, 10, 0, 4, 0, 5},
      {"a blow that leaves life damages", kDamage, 3, 2, 2, 7, 3},
      {"negative damage heals", kDamage, -5, -1, 2, 15, 6},
      {"overkill stops at zero", kDamage, 20, 9, 4, 0, 0},
      {"healing has no upper limit", kHeal, 5, 3, 0, 15, 8},
      {"negative healing stops at zero", kHeal, -20, -9, 0, 0, 0},
      {"healing past the largest count stops there", kHeal, INT32_MAX, INT32_MAX, 0, INT32_MAX, INT32_MAX},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Walker* w = Make();
    if (r.op == kDamage) {
      EXPECT_EQ(w->Damage(r.a, r.b), r.answer);
    } else {
      w->Healing(r.a, r.b);
    }
    EXPECT_EQ(w->GetLife(), r.life);
    EXPECT_EQ(w->GetSecond(), r.second);
  }
  // An object with no life left is killed again by a blow of 0.
  Walker* dead = Make();
  dead->SetLife(0);
  EXPECT_EQ(dead->Damage(0, 0), 4);
  // An attack record and floor damage take its two damages.
  Walker* hit = Make();
  SPowerData power;
  power.Set(4, ATTACK_ATTRI_BLOW1, 1, 0);
  power.second = 2;
  KdPoint at{0, 0, 0, 1};
  EXPECT_EQ(hit->DamageFloor(&at, &power), 2);
  EXPECT_EQ(hit->GetLife(), 6);
  EXPECT_EQ(hit->GetSecond(), 3);
  EXPECT_EQ(hit->powers.size(), 1u);
}

TEST_F(ObjectBase, SettingTheCurrentMotionChangesNothing) {
  Walker* w = Make();
  EXPECT_EQ(w->GetModelId(), 0);
  EXPECT_EQ(w->GetMotionId(), kMotionWalk);
  for (int i = 0; i < 3; ++i) w->Main();
  EXPECT_FLOAT_EQ(w->GetFrameMotion(), 3.0f);
  EXPECT_EQ(w->SetMotion(kMotionWalk), 0);
  EXPECT_FLOAT_EQ(w->GetFrameMotion(), 3.0f);
  EXPECT_EQ(w->SetModel(0), 0);
  EXPECT_EQ(w->SetMotion(kMotionStill), 1);
  EXPECT_FLOAT_EQ(w->GetFrameMotion(), 0.0f);
}

TEST_F(ObjectBase, MotionChangesBlendUnlessTheyFollowANewModelOrAreToldNotTo) {
  Walker* w = Make();
  // The first motion of the model selected at construction starts without blending.
  EXPECT_EQ(w->CheckNowMotionLink(), 0);
  ASSERT_EQ(w->SetMotion(kMotionStill), 1);
  EXPECT_EQ(w->CheckNowMotionLink(), 1);
  EXPECT_FLOAT_EQ(w->GetLinkRate(), 0.0f);
  // The blend runs at the link speed, 0.1 a frame.
  for (int i = 0; i < 5; ++i) w->Main();
  EXPECT_NEAR(w->GetLinkRate(), 0.5f, 1e-5f);
  for (int i = 0; i < 6; ++i) w->Main();
  EXPECT_EQ(w->CheckNowMotionLink(), 0);
  // Told not to link: that change keeps the rate, the following one blends again.
  w->SetNextMotionDontLink();
  ASSERT_EQ(w->SetMotion(kMotionWalk), 1);
  EXPECT_EQ(w->CheckNowMotionLink(), 0);
  ASSERT_EQ(w->SetMotion(kMotionStill), 1);
  EXPECT_EQ(w->CheckNowMotionLink(), 1);
}

TEST_F(ObjectBase, DummyMotionLeavesTheModelWithoutMotion) {
  Walker* w = Make();
  w->Main();
  ASSERT_NE(w->GetMotionMoved()->x, 0.0f);
  EXPECT_EQ(w->CheckNowMotionDummy(), 0);
  ASSERT_EQ(w->SetMotion(kMotionDummy), 1);
  EXPECT_EQ(w->GetMotionId(), kMotionDummy);
  EXPECT_EQ(w->GetObject()->GetMotion(), nullptr);
  EXPECT_EQ(w->CheckNowMotionDummy(), 1);
  EXPECT_FLOAT_EQ(w->GetFrameMotionMax(), 0.0f);
  w->Main();
  const KdVector* moved = w->GetMotionMoved();
  EXPECT_EQ(moved->x, 0.0f);
  EXPECT_EQ(moved->y, 0.0f);
  EXPECT_EQ(moved->z, 0.0f);
  // A negative number leaves no motion either.
  ASSERT_EQ(w->SetMotion(-1), 1);
  EXPECT_EQ(w->CheckNowMotionDummy(), 1);
}

TEST_F(ObjectBase, RootMotionMovesByTheRootStepScaledAndTurned) {
  struct Row {
    const char* what;
    f32 scale;
    f32 movedScale;
    s32 yaw;
    f32 length;
  } rows[] = {
      {"object scale", 2.0f, 1.0f, 0, 8.0f},
      {"moved scale", 1.0f, 0.5f, 0, 2.0f},
      {"quarter turn", 2.0f, 1.0f, 16384, 8.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Walker* w = Make(nullptr, r.scale);
    w->SetMotionMovedScale(r.movedScale);
    w->GetRotation()->y = r.yaw;
    w->Main();
    const KdVector m = *w->GetMotionMoved();
    EXPECT_NEAR(std::sqrt(m.x * m.x + m.z * m.z), r.length, 1e-4f);
    EXPECT_NEAR(m.y, 0.0f, 1e-5f);
    EXPECT_EQ(m.w, 0.0f);
    if (r.yaw == 0) {
      EXPECT_NEAR(m.x, r.length, 1e-4f);
    } else {
      EXPECT_NEAR(m.x, 0.0f, 1e-4f);
    }
  }
}

TEST_F(ObjectBase, WrappingMotionStartsOverWithoutAStepBack) {
  Walker* w = Make(nullptr, 2.0f);
  for (int f = 1; f <= 9; ++f) {
    w->Main();
    ASSERT_NEAR(w->GetMotionMoved()->x, 8.0f, 1e-4f) << f;
  }
  // Frame 10 is past the last frame 9: back to frame 0, whose root sits where the walk began.
  w->Main();
  EXPECT_FLOAT_EQ(w->GetFrameMotion(), 0.0f);
  EXPECT_NEAR(w->GetMotionMoved()->x, 0.0f, 1e-5f);
  w->Main();
  EXPECT_NEAR(w->GetMotionMoved()->x, 8.0f, 1e-4f);
}

TEST_F(ObjectBase, SwitchingMapCollisionOffForgetsTheGroundAtOnce) {
  ASSERT_NE(Floor(0, 0, 10), nullptr);
  const KdPoint at{5, 1, 0, 1};
  Walker* w = Make(&at);
  w->SetGravity(0);
  w->MainOut();
  EXPECT_EQ(w->CheckLandExistBelow(), 1);
  EXPECT_NEAR(w->GetLandLength(), 1.0f, 1e-5f);
  EXPECT_EQ(w->GetLandColData()->found, 1u);
  w->SetCollision(0);
  EXPECT_EQ(w->CheckLandExistBelow(), 0);
  EXPECT_EQ(w->GetLandLength(), OB_NO_LAND);
  EXPECT_EQ(w->GetLandColData()->found, 0u);
  // With the map off the object goes where it is moved.
  w->GetVelocity()->Set(1, 2, 3, 0);
  w->MainOut();
  EXPECT_FLOAT_EQ(w->GetPosition()->x, 6.0f);
  EXPECT_FLOAT_EQ(w->GetPosition()->y, 3.0f);
  EXPECT_FLOAT_EQ(w->GetPosition()->z, 3.0f);
  EXPECT_EQ(w->CheckLand(), 0);
}

TEST_F(ObjectBase, FloorDamageNeedsStageData) {
  for (u32 kind : {1u, 3u, 6u}) {
    SCOPED_TRACE(kind);
    ASSERT_NE(Floor(0, 20.0f * kind, 20.0f * kind + 10, kind << 8), nullptr);
    const KdPoint at{20.0f * kind + 5, 0, 0, 1};
    Walker* w = Make(&at);
    w->SetGravity(0);
    w->MainOut();
    ASSERT_EQ(w->CheckLand(), 1);
    EXPECT_EQ((w->GetLandColData()->attribute >> 8) & 0xF, kind);
    EXPECT_TRUE(w->powers.empty());
  }
}

TEST_F(ObjectBase, CollisionSlotsHoldOneCollisionEachAndSwitchByKindOrSlot) {
  using fixture::ColBlock;
  const fixture::ByteVec bytes = fixture::ColImage(
      fixture::ColfChunk({ColBlock{"KBOD", {fixture::ColSphere({0, 3, 0}, 1.5f)}},
                          ColBlock{"KATT", {fixture::ColSphere({0, 3, 2}, 1.0f, 1)}},
                          ColBlock{"KHIT", {fixture::ColCapsule({0, 0, 0}, {0, 6, 0}, 1.0f)}}}),
      {});
  images_.push_back(std::make_unique<fixture::EeImage>(bytes));
  const void* image = images_.back()->Data();
  const KdPoint at{5, 0, 0, 1};
  Walker* w = Make(&at);
  const s32 links = colLinkGetLinkCount();
  ASSERT_EQ(w->CreateCollision(image, COL_KIND_BODY, COL_DATA_BODY), 1);
  ASSERT_EQ(w->CreateCollision(image, COL_KIND_ATTACK, COL_DATA_ATTACK0), 1);
  ASSERT_EQ(w->CreateCollision(image, COL_KIND_HIT, COL_DATA_WEAK), 1);
  EXPECT_EQ(w->CreateCollision(image, COL_KIND_APPROACH, COL_DATA_FREE6), 0);  // no such block
  EXPECT_EQ(colLinkGetLinkCount(), links + 3);
  ColLinkData* body = w->GetCollisionLink(COL_DATA_BODY);
  ColLinkData* attack = w->GetCollisionLink(COL_DATA_ATTACK0);
  ColLinkData* weak = w->GetCollisionLink(COL_DATA_WEAK);
  EXPECT_EQ(body->kind, COL_KIND_BODY);
  EXPECT_EQ(body->owner, w);
  EXPECT_EQ(body->ownerType, COL_OWNER_CHARACTER);
  EXPECT_EQ(body->level, 0u);
  EXPECT_EQ(w->GetCollisionAttackData(0), attack);
  EXPECT_EQ(w->GetCollisionAttackData(5), nullptr);
  EXPECT_EQ(w->GetCollisionAttackData(-1), nullptr);
  // The attack sphere follows node 1; the others their link.
  w->ActionCollisionCreated();
  EXPECT_EQ(w->GetMaxNodeLink(), 1);
  // Weak and body shapes are placed with the object; attacks only when an attack is checked.
  EXPECT_FLOAT_EQ(body->position.x, 5.0f);
  EXPECT_FLOAT_EQ(weak->position.x, 5.0f);
  EXPECT_FLOAT_EQ(attack->position.x, 0.0f);

  auto off = [](const ColLinkData* l) { return (l->flags & COL_LINK_DISABLE) != 0; };
  w->SetCollisionDisable(COL_DATA_ALL);
  EXPECT_TRUE(off(body) && off(attack) && off(weak));
  w->SetCollisionEnable(COL_DATA_BODY);
  EXPECT_FALSE(off(body));
  EXPECT_TRUE(off(attack) && off(weak));
  w->SetCollisionEnableAttack();
  EXPECT_FALSE(off(attack));
  EXPECT_TRUE(off(weak));
  w->SetHitOk(1);
  EXPECT_FALSE(off(weak));
  w->SetHitOk(0);
  EXPECT_EQ(w->GetHitOk(), 0);
  EXPECT_TRUE(off(weak));
  EXPECT_FALSE(off(body) || off(attack));
  w->SetCollisionEnable(COL_DATA_ALL);
  EXPECT_FALSE(off(body) || off(attack) || off(weak));

  // A slot takes one collision: creating it again releases the one it held.
  ASSERT_EQ(w->CreateCollision(image, COL_KIND_BODY, COL_DATA_BODY), 1);
  EXPECT_EQ(colLinkGetLinkCount(), links + 3);
  EXPECT_NE(body->flags & COL_LINK_RELEASED, 0);
  // Deleting the object releases its collisions.
  delete w;
  EXPECT_EQ(colLinkGetLinkCount(), links);
}

class ObjectDraw : public ObjectBase {
 protected:
  // Draws the object alone and answers the colour at the quad's centre.
  u32 CentreAfterDraw(CObjectBase* o) {
    o->Draw();
    Show();
    return Pixel(320, 112);
  }
};

TEST_F(ObjectDraw, ConstantMaterialOfAttackAttributeTwoDrawsRed) {
  const KdPoint at{0, 0, -100, 1};
  Walker* w = Make(&at);
  ASSERT_EQ(w->SetMotion(kMotionStill), 1);
  EXPECT_TRUE(Near(CentreAfterDraw(w), kQuadColour));
  w->SetConstantMaterial(ATTACK_ATTRI_BLOW2);
  EXPECT_EQ(w->GetConstantMaterial(), 1);
  EXPECT_TRUE(Near(CentreAfterDraw(w), kRed));
  // The attributes are popped after the draw: an object drawn next keeps its own colour.
  const KdPoint right{10, 0, -100, 1};
  Walker* v = Make(&right);
  w->Draw();
  v->Draw();
  Show();
  EXPECT_TRUE(Near(Pixel(320, 112), kRed));
  EXPECT_TRUE(Near(Pixel(370, 112), kQuadColour));
  w->ResetConstantMaterial();
  EXPECT_TRUE(Near(CentreAfterDraw(w), kQuadColour));
  // Switched off, the object draws nothing.
  w->SetDraw(0);
  EXPECT_EQ(CentreAfterDraw(w), kBackground);
}

TEST_F(ObjectDraw, ShadowsDrawNothingUntilTheStageDefinitionPackageIsLoaded) {
  ASSERT_NE(Floor(0, -10, 10), nullptr);
  const KdPoint at{0, 1, 0, 1};
  Walker* w = Make(&at);
  w->SetGravity(0);
  w->MainOut();
  ASSERT_EQ(w->CheckLandExistBelow(), 1);
  const int before = env().GetEntryNum();
  const KdPoint p{0, 1, 0, 1};
  const KdVector up{0, 1, 0, 0};
  CStageChara::DrawShadow(w);
  CStageChara::DrawShadow(&p, 1.0f, 1.0f);
  CStageChara::DrawShadow(&p, &up, 1.0f, 1.0f);
  CStageChara::DrawShadowWall(&p, 0x4000, 2.0f, 1.0f, 1.0f);
  w->DrawShadowCenterOfNode(0, 1, 0);
  EXPECT_EQ(env().GetEntryNum(), before);
  // The object's own draw records its model alone.
  w->Draw();
  EXPECT_EQ(env().GetEntryNum(), before + 1);
  Show();
}

}  // namespace
