// Attacks through the collision world: victims' damage and attackers' hit callbacks in list order
// with the attacker's stop, the player's single hit, attacks that spare the attacker's own kind,
// the approach areas, the effect grounds that kill by fall or water, and walks whose callbacks run
// probes of their own.
#include <string>
#include <vector>

#include "col_fixture.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "game/objects/object_effect.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_object.h"
#include "tl/tl_task.h"

namespace {

using fixture::ColBox;
using fixture::ColCapsule;
using fixture::ColRecord;
using fixture::ColSphere;
using Log = std::vector<std::string>;

// Ground effect types in bits 16-19 of an effect ground's attribute.
constexpr u32 kFall = 1u << 16;
constexpr u32 kWater = 2u << 16;

// Every callback the collision system made, in order.
Log calls;
// A probe a victim runs inside its damage callback (a victim reacting with a look at the ground).
void (*victimProbe)() = nullptr;

// What Damage(point, power) received.
struct DamageSeen {
  KdPoint at;
  SPowerData power;
};

// What one owner was asked, logged under its name: hit answers are taken in turn, then 1.
struct Recorder {
  std::string name;
  std::vector<int> answers;
  SCollisionData* lastData = nullptr;

  void Note(const char* what, SCollisionData* data) {
    calls.push_back(name + "." + what);
    lastData = data;
  }
  int Damaged(SCollisionData* data) {
    Note("damage", data);
    if (victimProbe) victimProbe();
    return 1;
  }
  int Hit(SCollisionData* data) {
    Note("hit", data);
    if (answers.empty()) return 1;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

class Character : public CObjectBase {
 public:
  Character(TlTask* parent, std::string name, s32 objectId) : CObjectBase(parent) {
    rec.name = std::move(name);
    SObjectData d{};
    d.objectId = objectId;
    d.scale = 1.0f;
    d.defence.Init();
    SetObjectData(&d);
  }
  int CollisionCallDamage(SCollisionData* data) override { return rec.Damaged(data); }
  int CollisionCallHit(SCollisionData* data) override { return rec.Hit(data); }
  int Damage(KdPoint* at, SPowerData* power) override {
    damages.push_back({*at, *power});
    return 1;
  }
  Recorder rec;
  std::vector<DamageSeen> damages;
};

class Thing : public CStageObject {
 public:
  Thing(TlTask* parent, std::string name) : CStageObject(parent, nullptr, nullptr) { rec.name = std::move(name); }
  int CallDamage(SCollisionData* data) override { return rec.Damaged(data); }
  int CallHit(SCollisionData* data) override { return rec.Hit(data); }
  int CallApproach(SCollisionData* data) override {
    rec.Note("approach", data);
    return 0;  // an approach answer never ends the check
  }
  Recorder rec;
};

class AttackTest : public CollisionTest {
 public:
  void SetUp() override {
    CollisionTest::SetUp();
    calls.clear();
    victimProbe = nullptr;
    root_ = new TlTask(&tasks_);
    at_.Set(0, 0, 0, 1);
    power_.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
    data_.Init(nullptr, &at_, &power_);
  }
  void TearDown() override {
    delete root_;
    victimProbe = nullptr;
    CollisionTest::TearDown();
  }

  // A link of `kind` and `level` over records of a "KHIT" (or other) block placed at the origin,
  // owned by a character or a stage object (or nobody).
  ColLinkData* Link(u32 kind, u32 level, const std::vector<ColRecord>& records, const char* tag = "KHIT") {
    const fixture::ByteVec bytes = fixture::ColBlockBytes({tag, records}, false);
    fixture::EeImage& img = Image(bytes);
    ColData* d = colDataCreate(img.As<ColDataFormat>(), img.Data() + bytes.size());
    if (!d) return nullptr;
    Keep(d);
    Place(d);
    return colLinkCreateData(kind, level, d);
  }
  static ColLinkData* Own(ColLinkData* link, Character* c) {
    link->ownerType = COL_OWNER_CHARACTER;
    link->owner = static_cast<CObjectBase*>(c);
    return link;
  }
  static ColLinkData* Own(ColLinkData* link, Thing* t) {
    link->ownerType = COL_OWNER_STAGE_OBJECT;
    link->owner = static_cast<CStageObject*>(t);
    return link;
  }
  // A hit capsule standing at x.
  ColLinkData* HitAt(f32 x, u32 level = 0) { return Link(COL_KIND_HIT, level, {ColCapsule({x, 0, 0}, {x, 4, 0}, 1)}); }
  // An attack sphere reaching x in [-r, r].
  ColLinkData* Attack(f32 r) { return Link(COL_KIND_ATTACK, 0, {ColSphere({0, 1, 0}, r)}, "KATT"); }

  // A one-strip effect ground at height y over x in [-10, 10], z in [-10, 10].
  ColLinkData* EffectGround(f32 y, u32 attribute) {
    fixture::ColObjectSpec o;
    o.model = fixture::ColStripModel({{{-10, y, -10}, {-10, y, 10}, {10, y, -10}, {10, y, 10}}}, attribute);
    fixture::EeImage& img = Image(fixture::ColImage({}, {fixture::ColMeshChunk("CGEF", {o})}));
    ColLinkData* link = nullptr;
    ColData* data = nullptr;
    if (!scolCreate(&link, &data, img.Data(), COL_KIND_EFFECT_GROUND, 0, 1)) return nullptr;
    Keep(data);
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolSetGrdPosition(link, nullptr, &origin, &none, 1);
    return link;
  }

  TlTaskSystem tasks_;
  TlTask* root_ = nullptr;
  KdPoint at_;
  SPowerData power_;
  SCollisionData data_;
};

// ---- scolAttack ----------------------------------------------------------------------------

TEST_F(AttackTest, EachVictimIsDamagedThenTheAttackerToldUntilItAnswersZero) {
  struct Case {
    const char* name;
    bool stageAttacker;
    std::vector<int> answers;
    int count;
    Log expect;
  } cases[] = {
      {"character carries on", false, {1, 1}, 2, {"v1.damage", "a.hit", "v2.damage", "a.hit"}},
      {"character stops at the first", false, {0}, 1, {"v1.damage", "a.hit"}},
      {"character stops at the second", false, {1, 0}, 2, {"v1.damage", "a.hit", "v2.damage", "a.hit"}},
      {"stage object carries on", true, {1, 1}, 2, {"v1.damage", "t.hit", "v2.damage", "t.hit"}},
      {"stage object stops at the first", true, {0}, 1, {"v1.damage", "t.hit"}},
  };
  auto* v1 = new Character(root_, "v1", 100);
  auto* v2 = new Thing(root_, "v2");
  Own(HitAt(-2), v1);
  Own(HitAt(2), v2);
  Link(COL_KIND_HIT, 0, {ColCapsule({30, 0, 0}, {30, 4, 0}, 1)});  // out of reach
  auto* a = new Character(root_, "a", 200);
  auto* t = new Thing(root_, "t");
  ColLinkData* attack = Attack(3.5f);
  for (const Case& c : cases) {
    calls.clear();
    if (c.stageAttacker) {
      Own(attack, t);
      t->rec.answers = c.answers;
    } else {
      Own(attack, a);
      a->rec.answers = c.answers;
    }
    EXPECT_EQ(scolAttack(attack, &data_), c.count) << c.name;
    EXPECT_EQ(calls, c.expect) << c.name;
  }
  EXPECT_EQ(v1->rec.lastData, &data_);
  EXPECT_EQ(a->rec.lastData, &data_);
}

TEST_F(AttackTest, MissingOwnersAreSkippedButCounted) {
  auto* v = new Character(root_, "v", 100);
  HitAt(-2);  // nobody's
  Own(HitAt(2), v);
  ColLinkData* attack = Attack(3.5f);
  // An attacker without an owner never stops early.
  EXPECT_EQ(scolAttack(attack, &data_), 2);
  EXPECT_EQ(calls, (Log{"v.damage"}));
  calls.clear();
  auto* a = new Character(root_, "a", 200);
  Own(attack, a);
  a->rec.answers = {1, 1};
  EXPECT_EQ(scolAttack(attack, &data_), 2);
  EXPECT_EQ(calls, (Log{"a.hit", "v.damage", "a.hit"}));
  EXPECT_EQ(scolAttack(nullptr, &data_), 0);
  // Nothing in reach.
  calls.clear();
  ColLinkData* small = Own(Link(COL_KIND_ATTACK, 0, {ColSphere({0, 20, 0}, 1)}, "KATT"), a);
  EXPECT_EQ(scolAttack(small, &data_), 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(AttackTest, AVictimTouchedByTwoShapesIsCalledTwice) {
  auto* v = new Character(root_, "v", 100);
  auto* a = new Character(root_, "a", 200);
  // The victim's chain: a bound, then two capsules both inside the attack.
  Own(Link(COL_KIND_HIT, 0,
           {ColSphere({0, 1, 0}, 8), ColCapsule({-1, 0, 0}, {-1, 4, 0}, 0.5f), ColCapsule({1, 0, 0}, {1, 4, 0}, 0.5f)}),
      v);
  ColLinkData* attack = Own(Attack(2.0f), a);
  EXPECT_EQ(scolAttack(attack, &data_), 2);
  EXPECT_EQ(calls, (Log{"v.damage", "a.hit", "v.damage", "a.hit"}));
  // The attacker's own two shapes over one victim capsule.
  calls.clear();
  auto* w = new Character(root_, "w", 300);
  Own(Link(COL_KIND_HIT, 0, {ColCapsule({40, 0, 0}, {40, 4, 0}, 1)}), w);
  ColLinkData* pair = Own(
      Link(COL_KIND_ATTACK, 0, {ColSphere({40, 2, 0}, 8), ColSphere({39, 2, 0}, 0.5f), ColSphere({41, 2, 0}, 0.5f)},
           "KATT"),
      a);
  EXPECT_EQ(scolAttack(pair, &data_), 2);
  EXPECT_EQ(calls, (Log{"w.damage", "a.hit", "w.damage", "a.hit"}));
}

// A victim looking at the ground inside its damage callback runs a search of its own between the
// attack's search and its continue; the attack goes on where it was.
TEST_F(AttackTest, AVictimsProbeDoesNotDisturbTheContinue) {
  ASSERT_NE(EffectGround(-5, 0), nullptr);
  auto* v1 = new Character(root_, "v1", 100);
  auto* v2 = new Character(root_, "v2", 100);
  auto* a = new Character(root_, "a", 200);
  Own(Link(COL_KIND_HIT, 0,
           {ColSphere({-2, 1, 0}, 8), ColCapsule({-2.5f, 0, 0}, {-2.5f, 4, 0}, 0.5f),
            ColCapsule({-1.5f, 0, 0}, {-1.5f, 4, 0}, 0.5f)}),
      v1);
  Own(HitAt(2), v2);
  ColLinkData* attack = Own(Attack(3.5f), a);
  struct Probe {
    const char* name;
    void (*run)();
  } probes[] = {
      {"probe meeting the ground",
       [] {
         const KdPoint p{0, 0, 0, 1};
         const KdVector down{0, -10, 0, 0};
         scolCheckEffect(&p, &down, nullptr, nullptr);
       }},
      {"probe meeting nothing",
       [] {
         const KdPoint p{0, 50, 0, 1};
         const KdVector up{0, 10, 0, 0};
         scolCheckEffect(&p, &up, nullptr, nullptr);
       }},
      {"point search meeting nothing",
       [] {
         const KdPoint p{0, 0, 0, 1};
         colLinkCheckPointKind(COL_KIND_APPROACH, &p);
       }},
  };
  for (const Probe& p : probes) {
    calls.clear();
    victimProbe = p.run;
    EXPECT_EQ(scolAttack(attack, &data_), 3) << p.name;
    EXPECT_EQ(calls, (Log{"v1.damage", "a.hit", "v1.damage", "a.hit", "v2.damage", "a.hit"})) << p.name;
  }
}

// ---- scolZapPlayer -------------------------------------------------------------------------

TEST_F(AttackTest, TheZapReachesThePlayerLevelOnceWhateverTheAttackerAnswers) {
  auto* enemy = new Character(root_, "enemy", 100);
  auto* player = new Character(root_, "player", 1);
  auto* twin = new Character(root_, "twin", 1);
  auto* hazard = new Thing(root_, "hazard");
  Own(HitAt(0, 0), enemy);
  ColLinkData* attack = Own(Attack(3.5f), hazard);
  EXPECT_EQ(scolZapPlayer(attack, &data_), 0);  // level 0 is not the player's
  EXPECT_TRUE(calls.empty());
  Own(HitAt(-1, 1), player);
  Own(HitAt(1, 1), twin);
  hazard->rec.answers = {1, 1};
  EXPECT_EQ(scolZapPlayer(attack, &data_), 1);
  EXPECT_EQ(calls, (Log{"player.damage", "hazard.hit"}));
  EXPECT_EQ(player->rec.lastData, &data_);
  EXPECT_EQ(scolZapPlayer(nullptr, &data_), 0);
}

// ---- hit requests --------------------------------------------------------------------------

// A victim keeping a copy of what its damage callback was handed.
class Witness : public Character {
 public:
  using Character::Character;
  int CollisionCallDamage(SCollisionData* data) override {
    seen = *data;
    seenPower = *data->power;
    return Character::CollisionCallDamage(data);
  }
  SCollisionData seen{};
  SPowerData seenPower{};
};

TEST_F(AttackTest, HitRequestsPlaceTheAttackThenReachTheirLevelWithTheAttackersRecord) {
  struct Case {
    const char* what;
    bool toPlayer;
    f32 placeX;
    Log expected;
  } cases[] = {
      {"enemies, placed at the far victim", false, 20, {"far.damage", "attacker.hit"}},
      {"enemies, placed at the near victim", false, 0, {"near.damage", "attacker.hit"}},
      {"player, placed at the player", true, 20, {"player.damage", "attacker.hit"}},
      {"player, placed away from it", true, 0, {}},
  };
  // One scene for every request: the placement moves the one attack link each time.
  auto* attacker = new Character(root_, "attacker", 300);
  auto* nearVictim = new Witness(root_, "near", 100);
  auto* farVictim = new Witness(root_, "far", 101);
  auto* player = new Witness(root_, "player", 1);
  Own(HitAt(0), nearVictim);
  Own(HitAt(20), farVictim);
  Own(HitAt(20, 1), player);
  ColLinkData* attack = Own(Attack(1.5f), attacker);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    for (Witness* w : {nearVictim, farVictim, player}) w->seen.Init();
    KdPoint position{c.placeX, 0, 0, 1};
    KdRotation rotation{0, 0, 0};
    KdPoint at{5, 6, 7, 1};
    SPowerData power;
    power.Set(42, ATTACK_ATTRI_BLOW1, 127, 0);
    const int answer = c.toPlayer
                           ? RequestCheckHitToPlayer(&position, &rotation, &power, attack, &at, attacker, nullptr)
                           : RequestCheckHitToEnemy(&position, &rotation, &power, attack, &at, attacker, nullptr);
    EXPECT_EQ(calls, c.expected);
    EXPECT_EQ(answer, c.expected.empty() ? 0 : 1);
    for (Witness* w : {nearVictim, farVictim, player}) {
      if (w->seen.power == nullptr) continue;
      EXPECT_EQ(w->seen.attacker, attacker);
      EXPECT_EQ(w->seen.at, &at);
      EXPECT_EQ(w->seenPower.life, 42);
    }
  }
}

// ---- scolAttackNonDamageMe -----------------------------------------------------------------

TEST_F(AttackTest, AttacksSparingTheOwnKindReachWhatTheModeAllows) {
  constexpr unsigned kOwn = 1206000, kPartner = 1207000;
  auto* s = new Thing(root_, "s");
  auto* own = new Character(root_, "own", kOwn);
  auto* partner = new Character(root_, "partner", kPartner);
  auto* other = new Character(root_, "other", 0);
  Own(HitAt(-3), s);
  Own(HitAt(-1), own);
  Own(HitAt(1), partner);
  Own(HitAt(3), other);
  auto* a = new Character(root_, "a", kOwn);
  auto* t = new Thing(root_, "t");
  ColLinkData* attack = Attack(4.5f);
  struct Case {
    const char* name;
    bool stageAttacker;
    unsigned id2;
    s8 mode;
    Log expect;
  } cases[] = {
      {"mode 0", false, kPartner, 0, {"s.damage", "a.hit", "other.damage", "a.hit"}},
      // id2 0 is id1: the partner is no longer spared, a character of id 0 still is not.
      {"id2 0", false, 0, 0, {"s.damage", "a.hit", "partner.damage", "a.hit", "other.damage", "a.hit"}},
      {"mode 1", false, kPartner, 1, {"a.hit", "other.damage", "a.hit"}},
      {"mode 2", false, kPartner, 2, {"s.damage"}},
      {"stage attacker mode 0", true, kPartner, 0, {"s.damage", "t.hit", "t.hit", "t.hit", "other.damage", "t.hit"}},
      {"stage attacker mode 1", true, kPartner, 1, {"other.damage"}},
      {"stage attacker mode 2", true, kPartner, 2, {"s.damage", "t.hit", "t.hit", "t.hit", "t.hit"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    if (c.stageAttacker) Own(attack, t);
    else Own(attack, a);
    EXPECT_EQ(scolAttackNonDamageMe(attack, &data_, kOwn, c.id2, c.mode), 4) << c.name;
    EXPECT_EQ(calls, c.expect) << c.name;
  }
}

TEST_F(AttackTest, AttacksSparingTheOwnKindStopAndCountTheStop) {
  auto* spared = new Character(root_, "spared", 1206000);
  auto* v = new Character(root_, "v", 500);
  auto* w = new Character(root_, "w", 500);
  HitAt(-4);  // nobody's
  Own(HitAt(-2), spared);
  Own(HitAt(1), v);
  Own(HitAt(3), w);
  auto* a = new Character(root_, "a", 1206000);
  ColLinkData* attack = Own(Attack(4.5f), a);
  // Neither the ownerless hit nor the spared one asks the attacker, so neither can stop the walk;
  // the attacker's 0 at v ends it with v counted.
  a->rec.answers = {0};
  EXPECT_EQ(scolAttackNonDamageMe(attack, &data_, 1206000, 1207000, 0), 3);
  EXPECT_EQ(calls, (Log{"v.damage", "a.hit"}));
  // A stage-object attacker is told of the ownerless hit and stops there.
  calls.clear();
  auto* t = new Thing(root_, "t");
  Own(attack, t);
  t->rec.answers = {0};
  EXPECT_EQ(scolAttackNonDamageMe(attack, &data_, 1206000, 1207000, 0), 1);
  EXPECT_EQ(calls, (Log{"t.hit"}));
  calls.clear();
  EXPECT_EQ(scolAttackNonDamageMe(nullptr, &data_, 1206000, 1207000, 0), 0);
  EXPECT_TRUE(calls.empty());
}

// ---- ground effects and approach -----------------------------------------------------------

TEST_F(AttackTest, EffectGroundsKillByWaterOrFallAtTheProbesEnd) {
  struct Case {
    u32 attribute;
    int attackAttribute;  // -1: no damage
  } cases[] = {{kWater, 8}, {kFall, 7}, {0, -1}, {3u << 16, -1}, {kWater | 0x1234, 8}};
  for (const Case& c : cases) {
    ColLinkData* ground = EffectGround(0, c.attribute);
    ASSERT_NE(ground, nullptr);
    auto* who = new Character(root_, "who", 1);
    const KdPoint from{1, 6, 2, 1};
    const KdVector down{0, -8, 0, 0};
    SColGround contact = _defState;
    EXPECT_EQ(scolCheckEffect(&from, &down, &contact, who), 1) << c.attribute;
    EXPECT_EQ(contact.attribute, c.attribute);
    EXPECT_EQ(contact.link, ground);
    EXPECT_FLOAT_EQ(contact.point.y, 0.0f);
    if (c.attackAttribute < 0) {
      EXPECT_TRUE(who->damages.empty()) << c.attribute;
    } else {
      ASSERT_EQ(who->damages.size(), 1u) << c.attribute;
      const DamageSeen& d = who->damages[0];
      EXPECT_EQ(d.power.attribute, c.attackAttribute);
      EXPECT_EQ(d.power.life, 30000);
      EXPECT_EQ(d.power.guardBreak, 1);
      EXPECT_EQ(d.power.hitAvoid, 1);
      // The end of the probe, not the contact.
      EXPECT_FLOAT_EQ(d.at.x, 1.0f);
      EXPECT_FLOAT_EQ(d.at.y, -2.0f);
      EXPECT_FLOAT_EQ(d.at.z, 2.0f);
    }
    // Without a character it only reports the ground.
    EXPECT_EQ(scolCheckEffect(&from, &down, nullptr, nullptr), 1);
    // Missing the ground.
    const KdVector up{0, 8, 0, 0};
    contact.attribute = 77;
    EXPECT_EQ(scolCheckEffect(&from, &up, &contact, who), 0);
    EXPECT_EQ(contact.attribute, 77u);
    colLinkEntryReleaseData(ground);
    delete who;
  }
}

TEST_F(AttackTest, DeathRecordsAreDefaultsWithTheKindAndAKillingBlow) {
  struct Case {
    void (*make)(SPowerData*);
    u8 attribute;
  } cases[] = {
      {[](SPowerData* p) { p->MakeDeathWater(); }, 8},
      {[](SPowerData* p) { p->MakeDeathFall(); }, 7},
      {[](SPowerData* p) { p->MakeDeathTuch(ATTACK_ATTRI_BLOW3); }, 3},
  };
  for (const Case& c : cases) {
    SPowerData p;
    std::memset(&p, 0x5A, sizeof p);
    c.make(&p);
    EXPECT_EQ(p.attribute, c.attribute);
    EXPECT_EQ(p.life, 30000);
    EXPECT_EQ(p.guardBreak, 1);
    EXPECT_EQ(p.hitAvoid, 1);
    // The rest as after Init.
    EXPECT_EQ(p.second, 0);
    EXPECT_EQ(p.push, 0.0f);
    EXPECT_EQ(p.rateClass, 127);
    EXPECT_EQ(p.knockFly, 0);
    EXPECT_EQ(p.damageOffStop, 0);
    EXPECT_EQ(p.soundKind, 255);
    EXPECT_EQ(p.statusFrames, 0);
  }
}

TEST_F(AttackTest, ApproachAreasOfEveryLevelContainingThePointAreCounted) {
  auto* gate = new Thing(root_, "gate");
  auto* door = new Thing(root_, "door");
  auto* far = new Thing(root_, "far");
  auto* someone = new Character(root_, "someone", 1);
  const ColRecord box = ColBox({-2, -2, -2}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4});
  Own(Link(COL_KIND_APPROACH, 0, {box}, "KARE"), gate);
  Own(Link(COL_KIND_APPROACH, 3, {box}, "KARE"), door);
  Own(Link(COL_KIND_APPROACH, 1, {box}, "KARE"), someone);  // characters are not told
  Link(COL_KIND_APPROACH, 2, {box}, "KARE");                 // nobody's
  Own(Link(COL_KIND_APPROACH, 0, {ColBox({20, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4})}, "KARE"), far);
  // An effect ground under the point reports nothing without a stage player.
  ASSERT_NE(EffectGround(-3, kWater), nullptr);
  EXPECT_EQ(scolCheckApproach(&data_), 4);
  EXPECT_EQ(calls, (Log{"gate.approach", "door.approach"}));
  EXPECT_EQ(gate->rec.lastData, &data_);
  calls.clear();
  KdPoint outside{50, 0, 0, 1};
  data_.at = &outside;
  EXPECT_EQ(scolCheckApproach(&data_), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(scolCheckApproach(nullptr), 0);
}

// The stage player standing in water: the probe from 6 above its point down to it meets the
// surface and kills the player at its own point.
TEST_F(AttackTest, TheStagePlayerStandingInWaterDiesAtItsOwnPoint) {
  auto* cntl = new StageCntl(root_, 1, 1, 0);
  ASSERT_NE(GetStageCharaBase(), nullptr);
  auto* player = new Character(root_, "player", 1);
  GetStageCharaBase()->SetPlayer(reinterpret_cast<CPlayer*>(static_cast<CObjectBase*>(player)));
  ASSERT_NE(EffectGround(1, kWater), nullptr);
  auto* gate = new Thing(root_, "gate");
  Own(Link(COL_KIND_APPROACH, 0, {ColBox({-2, -2, -2}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4})}, "KARE"), gate);
  struct Case {
    KdPoint at;
    int count;
    bool dies;
  } cases[] = {
      {{0, 0, 0, 1}, 2, true},    // in the area, the surface 1 above its point
      {{5, -4, 5, 1}, 1, true},   // the surface 5 above: within the probe's 6
      {{5, -6, 5, 1}, 0, false},  // 7 above: out of reach
      {{5, 3, 5, 1}, 0, false},   // above the water
  };
  for (const Case& c : cases) {
    calls.clear();
    player->damages.clear();
    KdPoint at = c.at;
    data_.Init(player, &at, nullptr);
    EXPECT_EQ(scolCheckApproach(&data_), c.count) << c.at.x << "," << c.at.y;
    ASSERT_EQ(player->damages.size(), c.dies ? 1u : 0u) << c.at.y;
    if (c.dies) {
      EXPECT_EQ(player->damages[0].power.attribute, ATTACK_ATTRI_WATER);
      EXPECT_EQ(player->damages[0].power.life, 30000);
      EXPECT_FLOAT_EQ(player->damages[0].at.x, c.at.x);
      EXPECT_FLOAT_EQ(player->damages[0].at.y, c.at.y);
      EXPECT_FLOAT_EQ(player->damages[0].at.z, c.at.z);
    }
  }
  GetStageCharaBase()->SetPlayer(nullptr);
  delete player;
  delete gate;
  delete cntl;  // takes the collision world with it
}

}  // namespace
