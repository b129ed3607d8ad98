// The shared enemy functions: angle wrapping and stepping, vector lengths and limits, rotation
// tests, the line-plane intersection, the wall-clinging ids, and the attack that leaves one
// character out, also when a victim searches the collision world inside its callback.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../collision/col_fixture.h"
#include "game/enemies/enemy_shared.h"
#include "game/objects/object_base.h"
#include "game/objects/power_data.h"
#include "tl/tl_task.h"

namespace {

// Rounding keeps angles above -32768 and up to 32768 inclusive, so a half turn has one form:
// -32768 becomes 32768, and 32769 becomes 32769 - 65536 = -32767.
TEST(EnemyShared, AnglesWrapAndStepAsTheEnemiesExpect) {
  struct Case {
    const char* what;
    std::function<int()> call;
    int want;
  } cases[] = {
      {"round -32768 is 32768", [] { return uxRoundAngle(-32768); }, 32768},
      {"round 32769 is -32767", [] { return uxRoundAngle(32769); }, -32767},
      {"round 65536 is 0", [] { return uxRoundAngle(65536); }, 0},
      {"round -1 stays", [] { return uxRoundAngle(-1); }, -1},
      {"loop 30000 + 10000",
       [] {
         // The y and z axes, with nothing added, show that the loop leaves both 32768 and -32768
         // alone, unlike uxRoundAngle. On x, 30000 + 10000 = 40000 passes the end and becomes
         // 40000 - 65536 = -25536.
         KdRotation r{30000, 32768, -32768};
         const KdRotation add{10000, 0, 0};
         uxRotateLoop(&r, &add);
         return r.x == -25536 && r.y == 32768 && r.z == -32768 ? 1 : 0;
       },
       1},
      {"stop at a target inside the step", [] { return uxAngleStopIfPass(0, 100, 50); }, 50},
      {"step short of a target beyond it", [] { return uxAngleStopIfPass(0, 100, 150); }, 100},
      {"step away from a target behind", [] { return uxAngleStopIfPass(0, 100, -50); }, 100},
      {"stop stepping downward", [] { return uxAngleStopIfPass(0, -100, -50); }, -50},
      {"speed 0 at the target", [] { return uxAngleStopIfPass(0, 0, 0); }, 0},
      {"limit angle by a negative limit", [] { return uxLimitMaxAbsAngle(5000, -3000); }, 3000},
      {"limit angle below", [] { return uxLimitMaxAbsAngle(-5000, 3000); }, -3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.want);
  }
  // Only the size of the limit counts and the value keeps its own sign: -7 is cut to -2, and 1.5
  // passes a limit of -2 unchanged.
  EXPECT_EQ(uxLimitMaxAbsFloat(-7.0f, 2.0f), -2.0f);
  EXPECT_EQ(uxLimitMaxAbsFloat(1.5f, -2.0f), 1.5f);
}

TEST(EnemyShared, RotationStepsStopEachAxisAtItsTarget) {
  // x reaches its target exactly, y passes it, z does not reach it, and all wrap once after.
  KdRotation r{100, 0, 32760};
  // The speed is written as well as read: an axis that arrives has its speed set to 0, which is
  // why it is not const.
  KdRotation speed{0, 10, 100};
  const KdRotation target{100, 5, 0};
  uxRotateStopIfPass(&r, &speed, &target);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(speed.x, 0);
  EXPECT_EQ(r.y, 5);
  EXPECT_EQ(speed.y, 0);
  // 32760 + 100 = 32860 lies past 32768 and wraps to -32676. The target 0 was not crossed, so this
  // axis keeps its speed.
  EXPECT_EQ(r.z, 32860 - 65536);
  EXPECT_EQ(speed.z, 100);
  // An arrived axis stays where it is.
  uxRotateStopIfPass(&r, &speed, &target);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 5);
  // A null rotation has to be accepted; the check is simply that the call returns.
  uxRotateStopIfPass(nullptr, &speed, &target);
}

TEST(EnemyShared, VectorsAreScaledAndLimited) {
  KdVector v{3, 0, 4, 0};
  // The length is 5, so each component is scaled by 10 / 5 = 2.
  uxSetVectorLength(&v, 10.0f);
  EXPECT_NEAR(v.x, 6.0f, 1e-4f);
  EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  EXPECT_NEAR(v.z, 8.0f, 1e-4f);
  // A zero vector has no direction to stretch, so it must stay zero instead of turning into the
  // result of a division by zero.
  KdVector zero{0, 0, 0, 0};
  uxSetVectorLength(&zero, 10.0f);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  // For a point, w takes no part: y and z alone give length 5, halved to 2.5, and w is still 1
  // afterwards.
  KdPoint p{0, -3, 4, 1};
  uxSetVectorLength(&p, 2.5f);
  EXPECT_NEAR(p.y, -1.5f, 1e-5f);
  EXPECT_NEAR(p.z, 2.0f, 1e-5f);
  EXPECT_EQ(p.w, 1.0f);

  struct Case {
    const char* what;
    KdVector velocity, acceleration;
    // A positive limit caps the length of velocity plus acceleration: (6, 8) has length 10, so a
    // limit of 5 halves it to (3, 4). With -1 the sum (30, 40) is kept at its full length of 50.
    f32 limit;
    KdVector want;
  } cases[] = {
      {"limit 0 stops a moving result", {1, 0, 0, 0}, {0, 1, 0, 0}, 0.0f, {0, 0, 0, 0}},
      {"limit -1 never scales", {30, 0, 0, 0}, {0, 40, 0, 0}, -1.0f, {30, 40, 0, 0}},
      {"a result over the limit is cut to it", {6, 0, 0, 0}, {0, 8, 0, 0}, 5.0f, {3, 4, 0, 0}},
      {"a result under the limit is kept", {1, 0, 0, 0}, {1, 0, 0, 0}, 5.0f, {2, 0, 0, 0}},
  };
  // Taken by non-const reference because the call writes its result into the case's own velocity.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    uxAccelerateToLimit(&c.velocity, &c.acceleration, c.limit);
    EXPECT_NEAR(c.velocity.x, c.want.x, 1e-4f);
    EXPECT_NEAR(c.velocity.y, c.want.y, 1e-4f);
    EXPECT_NEAR(c.velocity.z, c.want.z, 1e-4f);
  }
}

TEST(EnemyShared, NearZeroAndEqualRotationsAreStrict) {
  // The bound is the float epsilon, and it is itself excluded on both sides; 1.0e-7 lies just
  // inside.
  EXPECT_EQ(uxIsNearlyZero(1.1920929e-7f), 0);
  EXPECT_EQ(uxIsNearlyZero(-1.1920929e-7f), 0);
  EXPECT_EQ(uxIsNearlyZero(1.0e-7f), 1);
  EXPECT_EQ(uxIsNearlyZero(0.0f), 1);
  const KdRotation a{1, 2, 3};
  const KdRotation b{1, 2, 3};
  const KdRotation zero{0, 0, 0};
  EXPECT_EQ(uxIsEqualRotation(&a, &b), 1);
  // Null equals nothing, not even another null, so callers cannot read a 1 as two absent
  // rotations.
  EXPECT_EQ(uxIsEqualRotation(&a, nullptr), 0);
  EXPECT_EQ(uxIsEqualRotation(nullptr, &a), 0);
  EXPECT_EQ(uxIsEqualRotation(nullptr, nullptr), 0);
  EXPECT_EQ(uxIsZeroRotation(&zero), 1);
  EXPECT_EQ(uxIsZeroRotation(&a), 0);
  EXPECT_EQ(uxIsZeroRotation(nullptr), 0);
}

TEST(EnemyShared, LinesMeetPlanesOutsideTheSegmentButNeverWhenParallel) {
  KdVector p{0, 10, 0, 0};
  KdVector d{0, 2, 0, 0};  // upward: the floor is met at t = -5
  KdVector q{5, 0, 5, 0};
  KdVector n{0, 1, 0, 0};
  // The 7 in w is a marker: the intersection writes x, y and z only.
  KdVector out{9, 9, 9, 7};
  // Solving 10 + 2t = 0 gives t = -5, behind the start, and the meeting point is still reported.
  EXPECT_EQ(IntersectLinePlane(&p, &d, &q, &n, &out), 1);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  EXPECT_EQ(out.w, 7.0f);
  KdVector along{1, 0, 1, 0};
  // A direction at right angles to the normal has no single meeting point; the answer is 0 and the
  // output keeps its 9s.
  KdVector kept{9, 9, 9, 7};
  EXPECT_EQ(IntersectLinePlane(&p, &along, &q, &n, &kept), 0);
  EXPECT_EQ(kept.x, 9.0f);
  EXPECT_EQ(kept.y, 9.0f);
}

TEST(EnemyShared, OnlyTheListedEnemiesClingToWalls) {
  // A listed id is answered with itself, not with 1, and an unlisted one with 0.
  EXPECT_EQ(CheckWallFitEnemyId(1214000), 1214000u);
  EXPECT_EQ(CheckWallFitEnemyId(1105000), 1105000u);
  EXPECT_EQ(CheckWallFitEnemyId(1106000), 1106000u);
  EXPECT_EQ(CheckWallFitEnemyId(1100000), 0u);
  // The end marker itself is not an id.
  EXPECT_EQ(CheckWallFitEnemyId(0xFFFFFFFFu), 0u);
}

TEST(EnemyShared, AHandleOfZeroStopsNothing) {
  unsigned int handle = 0;
  uxStopEffectByHandlePointer(&handle, 0);
  EXPECT_EQ(handle, 0u);
  uxStopEffectByHandlePointer(nullptr, 0);
  SSoundData sd{};
  uxGetSSoundDataDefault(&sd, 321);
  EXPECT_EQ(sd.se, 321);
  EXPECT_EQ(sd.volume, 127);
  EXPECT_EQ(sd.current, 0);
  EXPECT_EQ(sd.handle, 0u);
}

// ---- the attack with one character left out ----

// Every callback of the attack, in order.
std::vector<std::string> calls;
// A search a victim runs inside its damage callback.
std::function<void()> victimSearch;

class Fighter : public CObjectBase {
 public:
  Fighter(TlTask* parent, std::string name) : CObjectBase(parent), name_(std::move(name)) {
    SObjectData d{};
    d.scale = 1.0f;
    d.defence.Init();
    SetObjectData(&d);
  }
  int CollisionCallDamage(SCollisionData*) override {
    calls.push_back(name_ + ".damage");
    // The call is logged before the search runs, so the order in the log is that of the attack's
    // walk.
    if (victimSearch) victimSearch();
    return 1;
  }
  int CollisionCallHit(SCollisionData*) override {
    calls.push_back(name_ + ".hit");
    return hitAnswer;
  }
  // An answer of 0 from the attacker ends the attack's walk after the current hit.
  int hitAnswer = 1;

 private:
  std::string name_;
};

class ExcludingAttack : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    calls.clear();
    // Both variables are global and outlive a test, so a log or a search left by an earlier one
    // would leak into this one.
    victimSearch = nullptr;
    root_ = new TlTask(&tasks_);
    at_.Set(0, 0, 0, 1);
    power_.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
    data_.Init(nullptr, &at_, &power_);
  }
  void TearDown() override {
    // The stored search may hold a pointer to a link of this test, so it is dropped before the
    // collision data goes.
    victimSearch = nullptr;
    delete root_;
    CollisionTest::TearDown();
  }
  ColLinkData* Link(u32 kind, const std::vector<fixture::ColRecord>& records, const char* tag, Fighter* owner,
                    u32 level = 0) {
    const fixture::ByteVec bytes = fixture::ColBlockBytes({tag, records}, false);
    fixture::EeImage& img = Image(bytes);
    ColData* d = colDataCreate(img.As<ColDataFormat>(), img.Data() + bytes.size());
    if (!d) return nullptr;
    Keep(d);
    Place(d);
    ColLinkData* link = colLinkCreateData(kind, level, d);
    // Without an owner the link's owner fields are left as created, which gives the tests a
    // capsule that belongs to nobody.
    if (link && owner) {
      link->ownerType = COL_OWNER_CHARACTER;
      // Stored as the CObjectBase pointer, the type in which the attack also receives the
      // character to leave out.
      link->owner = static_cast<CObjectBase*>(owner);
    }
    return link;
  }
  // A hit capsule standing at x; the attack sphere reaching 3.5 around the origin.
  ColLinkData* HitAt(f32 x, Fighter* owner, u32 level = 0) {
    // The capsule stands from y 0 to 4, so its axis passes the sphere's centre at y 1 at a
    // distance of x: 2 is within reach of 3.5, 40 is far outside.
    return Link(COL_KIND_HIT, {fixture::ColCapsule({x, 0, 0}, {x, 4, 0}, 1)}, "KHIT", owner, level);
  }
  ColLinkData* Attack(Fighter* owner) { return Link(COL_KIND_ATTACK, {fixture::ColSphere({0, 1, 0}, 3.5f)}, "KATT", owner); }

  TlTaskSystem tasks_;
  TlTask* root_ = nullptr;
  KdPoint at_;
  SPowerData power_;
  SCollisionData data_;
};

using Log = std::vector<std::string>;

TEST_F(ExcludingAttack, TheExcludedCharacterIsNeitherDamagedNorTold) {
  auto* v1 = new Fighter(root_, "v1");
  auto* v2 = new Fighter(root_, "v2");
  auto* a = new Fighter(root_, "a");
  ASSERT_NE(HitAt(-2, v1), nullptr);
  ASSERT_NE(HitAt(2, v2), nullptr);
  ASSERT_NE(HitAt(-1, nullptr), nullptr);  // nobody's: counted, nothing called
  ColLinkData* attack = Attack(a);
  ASSERT_NE(attack, nullptr);
  struct Case {
    const char* what;
    CObjectBase* excluded;
    int hitAnswer;
    // Leaving a character out silences its callbacks but not the count: with v1 excluded the
    // attacker is still told of that hit and the total stays 3. An excluded attacker is never
    // asked, so its 0 cannot end the walk.
    int count;
    Log want;
  } cases[] = {
      {"nobody left out", nullptr, 1, 3, {"v1.damage", "a.hit", "v2.damage", "a.hit", "a.hit"}},
      {"a victim left out", v1, 1, 3, {"a.hit", "v2.damage", "a.hit", "a.hit"}},
      {"the attacker stops at the first", nullptr, 0, 1, {"v1.damage", "a.hit"}},
      {"the attacker left out never stops early", a, 0, 3, {"v1.damage", "v2.damage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    a->hitAnswer = c.hitAnswer;
    EXPECT_EQ(obScolAttack(attack, &data_, c.excluded), c.count);
    EXPECT_EQ(calls, c.want);
  }
  EXPECT_EQ(obScolAttack(nullptr, &data_, nullptr), 0);
}

// A victim that looks around with a search of its own inside its damage callback leaves the
// attack's walk where it was.
TEST_F(ExcludingAttack, AVictimsOwnSearchDoesNotCutTheWalkShort) {
  auto* v1 = new Fighter(root_, "v1");
  auto* v2 = new Fighter(root_, "v2");
  auto* a = new Fighter(root_, "a");
  HitAt(-2, v1);
  HitAt(2, v2);
  // Out of the attack's reach, it serves only as the link the victim searches with, among the same
  // kind and level the attack is walking.
  ColLinkData* far = HitAt(40, nullptr);
  ColLinkData* attack = Attack(a);
  victimSearch = [far] { colLinkCheckKindLevel(COL_KIND_HIT, 0, far); };
  // Both victims are counted, although the first has already run its own search before the second
  // is reached.
  EXPECT_EQ(obScolAttack(attack, &data_, nullptr), 2);
  EXPECT_EQ(calls, (Log{"v1.damage", "a.hit", "v2.damage", "a.hit"}));
}

// The player's level first (one hit at most), then everything else; the hits are summed.
TEST_F(ExcludingAttack, HitsOnAllReachThePlayerFirstThenTheRest) {
  auto* player = new Fighter(root_, "p");
  auto* v = new Fighter(root_, "v");
  auto* a = new Fighter(root_, "a");
  HitAt(2, v);
  // Created after v but on level 1, so its place at the head of the log comes from the level and
  // not from the order of creation.
  HitAt(-2, player, 1);
  ColLinkData* attack = Attack(a);
  EXPECT_EQ(uxCheckHitAll(&data_, attack), 2);
  EXPECT_EQ(calls, (Log{"p.damage", "a.hit", "v.damage", "a.hit"}));
  // A line from x -10 along +20 crosses both; the line has no owner to tell.
  calls.clear();
  KdPoint start{-10, 2, 0, 1};
  KdVector along{20, 0, 0, 0};
  // The line runs at y 2, within the capsules' height, from x -10 to 10, and so meets the player
  // at -2 and v at 2.
  EXPECT_EQ(uxCheckHitAllLine(&data_, &start, &along), 2);
  EXPECT_EQ(calls, (Log{"p.damage", "v.damage"}));
}

}  // namespace
