// The boss 350 built of a body, a spinning core and four arms, with its own scripts: the parts
// keep their places on the body, an arm's enemy-only slot spares the body, eruptions rise at the
// player's foot and to either side, bullet pairs leave aimed at the player, the exposed pose takes
// five times the damage, knock-backs flash the arms for heavy blows, and its death.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ea_scripted_stage.h"
#include "support/game/error_capture.h"
#include "kaldo/kd_matrix.h"

namespace eatest {
namespace {

// Engine ids and resource numbers of the parts.
struct PartId {
  const char* name;
  // PartOf finds the live object through rsc, while model is compared with what that object
  // reports. engine is compared too, and it also picks out the core, the one row with id 4.
  s32 engine, rsc, model;
  f32 x, y, z;  // offset on the body
};
// Row order matters: tests take row 0 as the core, rows 1 to 4 as the arms, and row 1 as the arm
// whose slot 1 has the long reach. Add new rows with those indexes in mind.
constexpr PartId kParts[] = {{"353_Body", 4, 6, 1, 0, 0, 0},
                             {"351U", 5, 7, 2, -29, 43, 35.5f},
                             {"351L", 6, 8, 3, -27, 27, 30},
                             {"352U", 7, 9, 4, 29, 43, 35.5f},
                             {"352L", 8, 10, 5, 27, 27, 30}};

// Shared set-up for the tests below. Package shapes the collision volumes and the item drop,
// Appeared brings a boss to the point where it can be fought, and PartOf looks the parts up
// afresh, so no test has to hold pointers from creation.
class Boss350 : public ScriptStage {
 protected:
  // The upper -x arm's enemy-only slot 1 reaches 80 units, its slot 0 almost nothing.
  fixture::EnemyPackage Package() override {
    // The numbers are volume indexes, the same ones the parts' collision lists name. Arm 351 lists
    // volume 6 as attack slot 0 and volume 7 as slot 1, so the reaches 0.01 and 80 end up on those
    // two slots.
    fixture::EnemyPackage p = ScriptPackage({{4, Shape::kHit},
                                             {5, Shape::kBody},
                                             {6, Shape::kAttack, 0.01f},
                                             {7, Shape::kAttack, 80.0f},
                                             {8, Shape::kBody},
                                             {9, Shape::kAttack},
                                             {10, Shape::kAttack},
                                             {11, Shape::kBody},
                                             {12, Shape::kAttack},
                                             {18, Shape::kAttack},
                                             {19, Shape::kAttack},
                                             {21, Shape::kAttack},
                                             {22, Shape::kBody}});
    using R = fixture::EnemyPerformanceRecord;
    // The death test expects an item at the end, so the item and its chance go into every group of
    // every difficulty, whichever one the created enemy reads.
    for (auto& d : p.difficulty) {
      for (fixture::EnemyGroup& g : d) {
        g.performance.Int(R::kLifeItem, 12345);
        g.performance.Int(R::kLifeChance, 100);
      }
    }
    return p;
  }
  // The boss at the origin, through its appearance to its first round.
  EaMa3ATaskEnemy* Appeared() {
    // ASSERT macros need a void function, so a failed creation is recorded with EXPECT and handed
    // back as null. Callers must check the result themselves.
    EaMa3ATaskEnemy* e = Create(350);
    EXPECT_NE(e, nullptr);
    if (!e) return nullptr;
    // Volume 12 switching on is the sign that the appearance is over. If it does not come within
    // the limit, the failure is recorded but the enemy is still returned, so the calling test runs
    // on.
    EXPECT_TRUE(Until([e] { return e->Engine()->bnd.volumes[12].on != 0; }, 400));
    return e;
  }
  // Null stands for both a missing part and a duplicated one, since exactly one object may carry
  // the resource number. Check the result before using it wherever the part may be gone.
  static EaMa3ATaskBullet* PartOf(const PartId& p) {
    std::vector<EaMa3ATaskBullet*> v = Objects(p.rsc);
    return v.size() == 1 ? v[0] : nullptr;
  }
  // Frame 0 is the bottom of the script's call stack, so this is the label of the base routine
  // even while a called one is running.
  static s32 BaseLabel(EaMa3ATaskEnemy* e) { return e->Engine()->seq.stack.frames[0].label; }
};

TEST_F(Boss350, PartsStartAsTheirScriptsSay) {
  Player({0, 0, -60, 1});
  EaMa3ATaskEnemy* e = Create(350);
  ASSERT_NE(e, nullptr);
  Frame();
  for (const PartId& p : kParts) {
    SCOPED_TRACE(p.name);
    EaMa3ATaskBullet* b = PartOf(p);
    ASSERT_NE(b, nullptr);
    EaMa2ATEngine* eng = b->Engine();
    EXPECT_EQ(eng->engine_id, p.engine);
    EXPECT_EQ(b->GetModelId(), p.model);
    EXPECT_EQ(b->GetDraw(), 1);
    EXPECT_EQ(b->GetHitOk(), 0);
    EXPECT_EQ(eng->map_collision, 0);
    EXPECT_EQ(eng->AiCheck(), 0);
    // The core is told from the arms by its engine id. It alone has node actions to check, and the
    // arms have attack slots instead.
    if (p.engine == 4) {
      EXPECT_EQ(b->GetMotionId(), 44);
      for (int slot : {0, 1}) {
        ASSERT_NE(eng->node_act[slot], nullptr);
        // Slots count from 0 but drive the nodes from 1: slot 0 turns node 1 and slot 1 turns node
        // 2.
        EXPECT_EQ(eng->node_act[slot]->mode, 1);
        EXPECT_EQ(eng->node_act[slot]->node, slot + 1);
      }
      // Angles run 65536 to a full turn, so 6 degrees is about 1092.27 and -4 degrees about
      // -728.18. The opposite signs make the two nodes spin against each other.
      EXPECT_NEAR(eng->node_act[0]->speed, 6.0f * 65536.0f / 360.0f, 1e-2f);
      EXPECT_NEAR(eng->node_act[1]->speed, -4.0f * 65536.0f / 360.0f, 1e-2f);
    } else {
      EXPECT_EQ(b->GetMotionId(), 47);
      // Both slots have their mode from the start but stay off until a swing. Mode 2 on slot 1 is
      // the enemy-only one, whose effect is tested further down.
      EXPECT_EQ(eng->attacks[0].mode, 3);
      EXPECT_EQ(eng->attacks[1].mode, 2);
      EXPECT_EQ(eng->attacks[0].on, 0);
      EXPECT_EQ(eng->attacks[1].on, 0);
    }
  }
}

TEST_F(Boss350, ASecondIsRefusedWhileTheFixedEngineIdsAreTaken) {
  Player({0, 0, -60, 1});
  EaMa3ATaskEnemy* e = Create(350);
  ASSERT_NE(e, nullptr);
  Frame();
  // Takes a snapshot of ids 3 to 9, seven entries with the boss's own engine at index 0. Comparing
  // two snapshots shows that a refused creation replaced or cleared no engine.
  auto table = [] {
    std::vector<EaMa2ATEngine*> v;
    for (int id = 3; id <= 9; ++id) v.push_back(EaMa2ATEng1Mng_EngAdrGet(id));
    return v;
  };
  const std::vector<EaMa2ATEngine*> before = table();
  EXPECT_EQ(before[0], e->Engine());
  // The capture has to exist before the refused call. Text() is held by reference, so later
  // messages show up in printed and clear() empties the captured text itself.
  gametest::ErrorCapture errors;
  std::string& printed = gametest::ErrorCapture::Text();
  // The second boss is asked for 50 units away, which does not help it: the engine ids decide, not
  // the place.
  EXPECT_EQ(Create(350, 0, 0, {50, 0, 0, 1}), nullptr);
  EXPECT_NE(printed.find("enemy 350_Main not created: engine id 3 is taken."), std::string::npos) << printed;
  EXPECT_EQ(table(), before);
  // Still one object for each resource, so the refused boss left no parts of its own behind.
  for (const PartId& p : kParts) EXPECT_EQ(Objects(p.rsc).size(), 1u) << p.name;
  // The debris of a death holds id 9 until the area ends: a new one is still refused.
  e->Kill();
  // The parts hold ids 4 to 8 and are killed as well. With the debris made next, id 9 is then the
  // one thing in the way.
  for (const PartId& p : kParts) PartOf(p)->Kill();
  Frame();
  // Resource 11 with engine id 9 is the same pairing the death test finds on the real debris, made
  // directly here to spare a whole fight.
  EaMa3ATaskBullet* debris = Part(nullptr, 11, 9);
  ASSERT_EQ(EaMa2ATEng1Mng_EngAdrGet(9), debris->Engine());
  // Emptied so that the search and any failure output cover the second refusal alone.
  printed.clear();
  EXPECT_EQ(Create(350), nullptr);
  EXPECT_NE(printed.find("engine id 9 is taken."), std::string::npos) << printed;
  debris->Kill();
  Frame();
  EXPECT_NE(Create(350), nullptr) << "all free again";
}

TEST_F(Boss350, PartsHoldTheirOffsetsWhileTheBodyMoves) {
  Player({0, 0, -60, 1});
  EaMa3ATaskEnemy* e = Create(350, 0, 0, {10, 0, 20, 1});
  ASSERT_NE(e, nullptr);
  // The first place is where the boss was created and the second is a real move, so parts placed
  // once and then left behind would fail on the second round.
  for (const GStXyz& to : {GStXyz{10, 0, 20}, GStXyz{-5, 0, 3}}) {
    // The place is stored in the engine's movement and in the task's own position. Both are set so
    // that they agree when the frames run.
    e->Engine()->movement.position = to;
    *e->GetPosition() = KdPoint{to.x, to.y, to.z, 1};
    Frame();
    Frame();
    // Read after the frames, so the parts are compared with the matrix as it stands then and not
    // with one from before the move.
    const f32* m = e->GetDrawMatrix();
    for (const PartId& p : kParts) {
      SCOPED_TRACE(p.name);
      EaMa3ATaskBullet* b = PartOf(p);
      ASSERT_NE(b, nullptr);
      // The w of 1 lets the matrix's translation count. With a body at (-5, 0, 3) and no turn or
      // scale, the offset (-29, 43, 35.5) would come out at (-34, 43, 38.5).
      KdPoint local{p.x, p.y, p.z, 1};
      KdPoint want;
      KdMatrixCalcPoint(&want, m, &local);
      EXPECT_NEAR(b->GetPosition()->x, want.x, 1e-2f);
      EXPECT_NEAR(b->GetPosition()->y, want.y, 1e-2f);
      EXPECT_NEAR(b->GetPosition()->z, want.z, 1e-2f);
    }
  }
}

TEST_F(Boss350, ArmsEnemyOnlySlotHurtsAnEnemyButNeverTheBody) {
  // In front of the -x arms the boss swings them.
  Player({-26, 0, 36, 1});
  EaMa3ATaskEnemy* e = Appeared();
  ASSERT_NE(e, nullptr);
  TlMultiModelData* other = LoadEnemy(fixture::EnemyPackage{});
  const KdRotation none{0, 0, 0};
  const KdPoint at{-20, 0, 20, 1};
  auto* victim = new enemytest::TestEnemy(&at, &none, other, 0, 0, 1);
  // A victim that cannot be hit yet would look like a miss, so the test waits for its weak volume
  // to be on and its action step to lie below the start wait.
  ASSERT_TRUE(Until([victim] { return victim->CollisionOn(COL_DATA_WEAK) && victim->GetActionStep() < ENEMY_STEP_STARTWAIT; },
                    100));
  EaMa2ATEngine* arm = PartOf(kParts[1])->Engine();
  ASSERT_TRUE(Until([arm] { return arm->attacks[1].on != 0; }, 200));
  EXPECT_EQ(arm->attacks[1].mode, 2);
  // The lives are read once the slot is on, so whatever happened during the appearance and the
  // waits does not count.
  const s32 body_life = e->GetLife();
  const s32 victim_life = victim->GetLife();
  const s32 player_life = player_->GetLife();
  healing_ = false;
  for (int f = 0; f < 60; ++f) Frame();
  EXPECT_LT(victim->GetLife(), victim_life);
  EXPECT_EQ(e->GetLife(), body_life);
  // Its slot 0 does not reach the player; slot 1 never looks for the player.
  EXPECT_EQ(player_->GetLife(), player_life);
}

TEST_F(Boss350, EruptionsRiseAtThePlayersFootAndEighteenToEitherSide) {
  Player({-50, 0, 20, 1});
  healing_ = false;
  EaMa3ATaskEnemy* e = Appeared();
  ASSERT_NE(e, nullptr);
  EaMa2ATEngine* eng = e->Engine();
  // Motion 8 marks the frame of the command, and the count of 64 below starts from there.
  ASSERT_TRUE(Until([eng] { return eng->mot_current == 8; }, 200));
  // Queued in the frame of the command, made 64 frames later.
  int frames = 0;
  // The limit of 100 ends the loop when nothing rises. The frame count then fails first, and the
  // size check stops the test before xs is indexed.
  while (Objects(19).empty() && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 64);
  std::vector<EaMa3ATaskBullet*> rising = Objects(19);
  ASSERT_EQ(rising.size(), 3u);
  std::vector<f32> xs;
  for (EaMa3ATaskBullet* b : rising) {
    xs.push_back(b->GetPosition()->x);
    EXPECT_NEAR(b->GetPosition()->z, 20.0f, 1e-3f);
    EXPECT_NEAR(b->GetPosition()->y, 0.0f, 1e-3f);
    EXPECT_EQ(b->Engine()->attacks[0].power_row, 2);
  }
  // The order in which Objects lists the three is not relied on. Sorted, they are the player's x
  // of -50 less 18, itself, and plus 18.
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], -68.0f, 1e-3f);
  EXPECT_NEAR(xs[1], -50.0f, 1e-3f);
  EXPECT_NEAR(xs[2], -32.0f, 1e-3f);
  // Harmless for 78 frames after they were made (one of them counted already), then they hurt.
  const s32 life = player_->GetLife();
  int first = -1;
  // The loop stops at the first frame with a loss, and first stays -1 if there is none. With one
  // frame already counted, 78 harmless frames put the first hurt at 79.
  for (int f = 2; f <= 140 && first < 0; ++f) {
    Frame();
    if (player_->GetLife() < life) first = f;
  }
  EXPECT_EQ(first, 79);
  // Read straight after that first frame, so 30 is what a single frame of contact costs.
  EXPECT_EQ(life - player_->GetLife(), 30);
  // Their windows close after 55 frames.
  for (int f = first; f < 134; ++f) Frame();
  // Frames 79 to 133 are the 55 open ones, so by frame 134 the duration has run down to 0.
  for (EaMa3ATaskBullet* b : Objects(19)) EXPECT_EQ(b->Engine()->attacks[0].duration, 0);
}

TEST_F(Boss350, BulletPairLeavesNodeOneAimedAtThePlayer) {
  Player({0, 0, 62, 1});
  EaMa3ATaskEnemy* e = Appeared();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Until([] { return !Objects(18).empty(); }, 200));
  std::vector<EaMa3ATaskBullet*> pair = Objects(18);
  ASSERT_EQ(pair.size(), 2u);
  KdPoint node;
  e->GetNodeConverted(&node, 1);
  for (EaMa3ATaskBullet* b : pair) {
    EaMa2ATEngine* eng = b->Engine();
    // Made 4 units to the side of node 1, already a step or two along.
    const GStXyz& v = eng->movement.velocity;
    const f32 speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    EXPECT_NEAR(speed, 1.2f, 1e-3f);
    // The start point lies to the side of the node along x, so z still tells the distance flown. A
    // bullet 2.4 further along z with v.z at 1.2 has made 2 steps. This needs a v.z other than 0,
    // which the player straight ahead provides.
    const f32 steps = std::round((b->GetPosition()->z - node.z) / v.z);
    EXPECT_GE(steps, 1.0f);
    EXPECT_LE(steps, 2.0f);
    const f32 sx = b->GetPosition()->x - steps * v.x, sy = b->GetPosition()->y - steps * v.y,
              sz = b->GetPosition()->z - steps * v.z;
    // The steps are taken back to get the starting point. fabs accepts either side of the node.
    EXPECT_NEAR(std::fabs(sx - node.x), 4.0f, 1e-2f);
    EXPECT_NEAR(sy, node.y, 1e-2f);
    EXPECT_NEAR(sz, node.z, 1e-2f);
    // Heading for the player's chest, 3 units up.
    const f32 tx = 0 - sx, ty = 3 - sy, tz = 62 - sz;
    const f32 len = std::sqrt(tx * tx + ty * ty + tz * tz);
    // This is the cosine between the flight and the line from the bullet's own start to the chest.
    // Above 0.999 means less than about 2.6 degrees off.
    EXPECT_GT((v.x * tx + v.y * ty + v.z * tz) / (speed * len), 0.999f);
  }
}

TEST_F(Boss350, ExposedPoseTakesFiveTimesTheDamage) {
  Player({0, 0, 62, 1});
  EaMa3ATaskEnemy* e = Appeared();
  ASSERT_NE(e, nullptr);
  EaMa2ATEngine* eng = e->Engine();
  ASSERT_TRUE(Until([eng] { return eng->mot_current == 7; }, 200));
  EXPECT_EQ(Blow(e, 10), 10);
  ASSERT_TRUE(Until([eng] { return eng->mot_current == 5; }, 200));
  EXPECT_EQ(Blow(e, 10), 50);
  // Base label 100 with nothing called above it means the round is over. The last blow then shows
  // that the fivefold damage was taken back with the pose.
  ASSERT_TRUE(Until([eng] { return BaseLabel(eng->owner_enemy) == 100 && eng->seq.stack.depth == 0; }, 200));
  EXPECT_EQ(Blow(e, 10), 10);
}

TEST_F(Boss350, HeavyKnockBackFlashesTheArms) {
  Player({0, 0, -30, 1});
  for (u8 rate_class : {1, 2}) {
    SCOPED_TRACE(static_cast<int>(rate_class));
    EaMa3ATaskEnemy* e = Appeared();
    ASSERT_NE(e, nullptr);
    EaMa2ATEngine* eng = e->Engine();
    Blow(e, 1, rate_class);
    eng->anim->request = 5;  // the animation entered KNOCK_BACK
    Frame();
    Frame();
    EXPECT_EQ(eng->mot_current, 24);
    EXPECT_EQ(PartOf(kParts[0])->Engine()->mot_current, 45);
    for (int i = 1; i < 5; ++i) {
      SCOPED_TRACE(kParts[i].name);
      // Both classes knock the boss back and change the core's motion, but class 2 alone puts the
      // effect on the arms. For class 1 the slot must stay at 0.
      EXPECT_EQ(PartOf(kParts[i])->Engine()->grefc[2].effect_id, rate_class == 2 ? 1350700 : 0);
    }
    // The next round creates the boss again, which would be refused while the old engine ids were
    // held, so frames run to let them go.
    e->Kill();
    for (int f = 0; f < 3; ++f) Frame();
  }
}

TEST_F(Boss350, DeathTintsThePartsMakesTheDebrisAndClearsAwayNinetyFramesOn) {
  Player({0, 0, -30, 1});
  EaMa3ATaskEnemy* e = Appeared();
  ASSERT_NE(e, nullptr);
  EaMa2ATEngine* eng = e->Engine();
  // Kept because the enemy will be gone at the end, when its pointer can no longer be used.
  const u32 id = e->GetId();
  Blow(e, 100000);
  ASSERT_TRUE(Until([] { return !Objects(11).empty(); }, 50));
  for (const PartId& p : kParts) {
    SCOPED_TRACE(p.name);
    EaMa3ATaskBullet* b = PartOf(p);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetConstantMaterialColor()->r, 0.0f);
    EXPECT_EQ(b->GetConstantMaterialColor()->a, 1.0f);
    EXPECT_EQ(b->Engine()->mot_current, p.engine == 4 ? 46 : 50);
    EXPECT_EQ(b->Engine()->AiCheck(), 0);
  }
  EaMa2ATEngine* core = PartOf(kParts[0])->Engine();
  // Both modes were 1 when the core was made, so 0 here shows that death stopped the spin.
  EXPECT_EQ(core->node_act[0]->mode, 0);
  EXPECT_EQ(core->node_act[1]->mode, 0);
  EaMa3ATaskBullet* debris = Objects(11)[0];
  EXPECT_EQ(debris->Engine()->engine_id, 9);
  EXPECT_EQ(debris->GetModelId(), 6);
  EXPECT_EQ(debris->GetMotionId(), 51);
  EXPECT_EQ(debris->Engine()->map_collision, 0);
  EXPECT_EQ(debris->GetHitOk(), 0);
  EXPECT_EQ(debris->Engine()->grefc[0].effect_id, 1350800);
  // The body's fade marks its last 90 frames.
  ASSERT_TRUE(Until([eng] { return eng->material_mode != 0; }, 600));
  // No item may lie there when the fade begins. The one counted at the end has therefore come
  // during the last frames or with the removal.
  EXPECT_EQ(ItemCount(ITEM_TYPE_ACTUAL), 0);
  const int frames = FramesUntilGone(id);
  EXPECT_GE(frames, 90);
  EXPECT_LE(frames, 92);
  for (const PartId& p : kParts) EXPECT_EQ(PartOf(p), nullptr) << p.name;
  EXPECT_GT(ItemCount(ITEM_TYPE_ACTUAL), 0);
}

TEST_F(Boss350, BulletCBurstsOnceOnTheWallAndGoes) { BurstsOnceOnTheWall(18, 1350301, 1350302, 0, 0); }

TEST_F(Boss350, LargeAttackAndEruptionBulletsArmAtOnceOrLater) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa3ATaskEnemy* owner = Enemy();
  struct Case {
    int rsc;
    s32 delay, duration, row;
  };
  // The eruption's 78 and 55 are the numbers behind frames 79 and 134 in the eruption test, so a
  // change to its script must be carried over there.
  for (const Case& c : {Case{16, 0, -1, 3}, Case{17, 0, -1, 3}, Case{19, 78, 55, 2}}) {
    SCOPED_TRACE(c.rsc);
    EaMa2ATEngine* eng = Part(owner->Engine(), c.rsc)->Engine();
    // A slot counts as on from the start even while its delay is still running, so on by itself
    // does not mean that the bullet hurts.
    EXPECT_EQ(eng->attacks[0].on, 1);
    EXPECT_EQ(eng->attacks[0].delay, c.delay);
    EXPECT_EQ(eng->attacks[0].duration, c.duration);
    EXPECT_EQ(eng->attacks[0].power_row, c.row);
    EXPECT_EQ(eng->AiCheck(), 0);
  }
}

}  // namespace
}  // namespace eatest
