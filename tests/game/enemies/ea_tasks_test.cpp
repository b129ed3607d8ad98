// The engine table and the tasks that carry engines: free ids, a part's motion playback, the
// three-headed boss's parts from the enemy factory, parts whose parent goes, and the area's boot
// task with its random stream and its teardown after the scripted objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ea_engine_fixture.h"
#include "game/enemies/actionscript/ea_system_boot.h"
#include "game/enemies/enemy_factory.h"
#include "game/objects/player.h"
#include "game/stage/stage_cntl.h"
#include "veldra/vd_object3d.h"
#include "kaldo/kd_matrix.h"

namespace eatest {
namespace {

using EaTaskTest = EaStage;

// Engines standing in for registered objects; unregistered again when the test ends.
class Taken {
 public:
  // The table stores plain pointers, so the engine is kept here for as long as its id is taken.
  void Take(int id) {
    engines_.push_back(std::make_unique<EaMa2ATEngine>());
    EaMa2ATEng1Mng_Add(id, engines_.back().get());
    ids_.push_back(id);
  }
  // The ids are given back in the body, which runs before the members are destroyed, so the table
  // does not point to a deleted engine at any time.
  ~Taken() {
    for (int id : ids_) EaMa2ATEng1Mng_Del(id);
  }

 private:
  std::vector<std::unique_ptr<EaMa2ATEngine>> engines_;
  std::vector<int> ids_;
};

// With 32 and 33 taken the answer is 34. Id 5 lies below the range that is handed out and makes no
// difference, and once the inner block ends and gives its ids back, 32 is the answer again.
TEST_F(EaTaskTest, FreeIdsAreTheLowestFromThirtyTwo) {
  ASSERT_NE(Gb_pTbEaMa2ATEng1Mng, nullptr);
  EXPECT_EQ(EaMa2ATEng1Mng_FreeGet(), 32);
  {
    Taken t;
    t.Take(32);
    t.Take(33);
    t.Take(5);
    EXPECT_EQ(EaMa2ATEng1Mng_FreeGet(), 34);
  }
  EXPECT_EQ(EaMa2ATEng1Mng_FreeGet(), 32);
  // Id 0 stores nothing.
  EaMa2ATEngine e;
  // FreeGet answers 0 when nothing is left, as the next test shows, so 0 has to mean no id and
  // must not lead to an engine.
  EaMa2ATEng1Mng_Add(0, &e);
  EXPECT_EQ(EaMa2ATEng1Mng_EngAdrGet(0), nullptr);
  EXPECT_EQ(EaMa2ATEng1Mng_Count(), 0);
}

TEST_F(EaTaskTest, WithNoFreeIdTheNewObjectGoesWithoutRunning) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY,
           ScriptBuilder().R(0, EA_COM_LAB, {4}).R(0, EA_COM_TGT_DIR_MODE, {5}).R(0, EA_COM_HALT).End(), kEnemyColli);
  Taken t;
  // Fills the whole range that is handed out. The ids below 32 stay empty, and FreeGet still
  // reports none.
  for (int id = 32; id < EA_ENGINE_IDS; ++id) t.Take(id);
  EXPECT_EQ(EaMa2ATEng1Mng_FreeGet(), 0);
  EaMa3ATaskEnemy* e = Enemy();
  EaMa2ATEngine* eng = e->Engine();
  EXPECT_FALSE(eng->Usable());
  EXPECT_EQ(eng->active, 0);
  // Label 4 would have set 5, so the 1 the engine starts with proves that the script did not run
  // at all. The object is marked as killed while it is being made, and stays readable until the
  // next frame removes it.
  EXPECT_EQ(eng->tgt_dir_mode, 1);
  EXPECT_NE(e->GetCondition() & TL_TASK_KILLED, 0u);
  const u32 id = e->GetId();
  run_->Frame();
  EXPECT_EQ(run_->root()->Search(id, nullptr), nullptr);
}

TEST_F(EaTaskTest, PartPlayingOnceHoldsItsLastFrameButOne) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  struct Case {
    s32 loops;
    bool holds;
  };
  // A loop count of -1 plays the motion once and holds it, 0 repeats it without end.
  for (const Case& c : {Case{-1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.loops);
    Register(kRscPart, EA_RSC_KIND_OBJECT,
             ScriptBuilder()
                 .R(0, EA_COM_LAB, {4})
                 .R(0, EA_COM_MDL_SET, {0, 0})
                 .R(0, EA_COM_MOT_START, {1, static_cast<f32>(c.loops)})
                 .R(0, EA_COM_HALT)
                 .End());
    EaMa3ATaskEnemy* owner = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -60, 1});
    EaMa3ATaskBullet* p = Part(owner->Engine());
    EaMa2ATEngine* eng = p->Engine();
    bool wrapped = false;
    bool went_back = false;
    f32 highest = 0.0f;
    for (int f = 0; f < 80; ++f) {
      const f32 before = p->GetFrameMotion();
      run_->Frame();
      // All three are gathered over the whole run, since a wrap or a step back may show in a
      // single frame and would be missed by a look at the end.
      wrapped = wrapped || eng->mot_wrapped;
      went_back = went_back || p->GetFrameMotion() < before;
      highest = std::max(highest, p->GetFrameMotion());
    }
    // The length read next belongs to the motion now playing, so it has to be motion 1 for the
    // limits to mean anything.
    ASSERT_EQ(p->GetMotionId(), 1);
    const f32 last = p->GetObject()->GetFrameMotionMax();
    // Neither way of playing goes past the last frame but one: the single play stops there and the
    // loop starts again from there.
    EXPECT_LE(highest, last - 1.0f);
    if (c.holds) {
      EXPECT_TRUE(wrapped);
      EXPECT_FALSE(went_back);
      EXPECT_EQ(p->GetFrameMotion(), last - 1.0f);
      EXPECT_EQ(eng->mot_ended, 1);
      EXPECT_EQ(eng->mot_running, 0);
    } else {
      // Looping without end: it starts again each time round.
      EXPECT_TRUE(went_back);
      EXPECT_EQ(eng->mot_running, 1);
    }
    // Both objects have to be gone before the next round registers another script under the part's
    // resource.
    owner->Kill();
    p->Kill();
    run_->Frame();
  }
}

// The boss's body and its five parts with scripts that only halt.
class EaBossStage : public EaStage {
 protected:
  void RegisterBoss() {
    Register(5, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
    for (int rsc = 6; rsc <= 10; ++rsc) Register(rsc, EA_RSC_KIND_OBJECT, Idle());
  }
  // Gives the live parts in list order. Tasks already marked as killed are left out although they
  // stay in the list until a frame removes them, and callers compare the result by position with
  // the order in which the factory makes the parts.
  std::vector<EaMa3ATaskBullet*> Parts() {
    std::vector<EaMa3ATaskBullet*> v;
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) {
      if (auto* b = dynamic_cast<EaMa3ATaskBullet*>(t); b && !(b->GetCondition() & TL_TASK_KILLED)) v.push_back(b);
    }
    return v;
  }
};

TEST_F(EaBossStage, FactoryMakesTheBodyAndFivePartsThatFollowIt) {
  RegisterBoss();
  KdPoint at{10, 0, 20, 1};
  KdRotation facing{0, 0, 0};
  auto* body = dynamic_cast<EaMa3ATaskEnemy*>(CreateEnemyTask(350, 0, 0, 1, &at, &facing, data_));
  ASSERT_NE(body, nullptr);
  // The boss and its parts use fixed ids, 3 to 8, below the range from 32 that is handed out to
  // other objects.
  EXPECT_EQ(body->Engine()->engine_id, 3);
  EXPECT_STREQ(body->Engine()->TaskName(), "350_Main");
  EXPECT_NE(body->Engine()->boss_gauge, nullptr);
  // The body is spared its own attacks against enemies.
  EXPECT_EQ(pEaOwnAttackNoneDamageBase, body);
  struct Want {
    const char* name;
    s32 id, rsc;
    f32 x, y, z;
  };
  // The places are relative to the body, which stands at (10, 0, 20) and faces along the axes.
  // 351U, for example, is expected at x 10 - 29 = -19, y 43 and z 20 + 35.5 = 55.5. The 351 and
  // 352 pairs mirror each other in x.
  const Want want[] = {{"353_Body", 4, 6, 0, 0, 0},
                       {"351U", 5, 7, -29, 43, 35.5f},
                       {"351L", 6, 8, -27, 27, 30},
                       {"352U", 7, 9, 29, 43, 35.5f},
                       {"352L", 8, 10, 27, 27, 30}};
  std::vector<EaMa3ATaskBullet*> parts = Parts();
  ASSERT_EQ(parts.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(want[i].name);
    EaMa2ATEngine* e = parts[i]->Engine();
    EXPECT_STREQ(e->TaskName(), want[i].name);
    EXPECT_EQ(e->engine_id, want[i].id);
    EXPECT_EQ(e->resource, want[i].rsc);
    EXPECT_EQ(e->parent_id, 3);
    EXPECT_EQ(EaMa2ATEng1Mng_EngAdrGet(want[i].id), e);
    EXPECT_NEAR(parts[i]->GetPosition()->x, 10 + want[i].x, 1e-3f);
    EXPECT_NEAR(parts[i]->GetPosition()->y, want[i].y, 1e-3f);
    EXPECT_NEAR(parts[i]->GetPosition()->z, 20 + want[i].z, 1e-3f);
  }
  // The body turns a quarter and moves: the parts keep their places on it.
  body->Engine()->movement.direction.y = 16384.0f;
  body->Engine()->movement.position = GStXyz{-5, 0, 0};
  *body->GetPosition() = KdPoint{-5, 0, 0, 1};
  for (int f = 0; f < 2; ++f) run_->Frame();
  const f32* m = body->GetDrawMatrix();
  // The expected places come from the body's own draw matrix, so this loop shows that the parts
  // follow it, whatever it holds. The two checks after it use plain numbers and show that the
  // matrix really turned.
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(want[i].name);
    KdPoint local{want[i].x, want[i].y, want[i].z, 1};
    KdPoint expect;
    KdMatrixCalcPoint(&expect, m, &local);
    EXPECT_NEAR(parts[i]->GetPosition()->x, expect.x, 1e-2f);
    EXPECT_NEAR(parts[i]->GetPosition()->y, expect.y, 1e-2f);
    EXPECT_NEAR(parts[i]->GetPosition()->z, expect.z, 1e-2f);
  }
  // A quarter turn about y: the first arm's forward offset now lies across x, its side offset along z.
  EXPECT_NEAR(std::fabs(parts[1]->GetPosition()->x - body->GetPosition()->x), 35.5f, 0.05f);
  EXPECT_NEAR(std::fabs(parts[1]->GetPosition()->z - body->GetPosition()->z), 29.0f, 0.05f);
}

TEST_F(EaBossStage, PartsGoWhenTheirBodyHasGone) {
  RegisterBoss();
  KdPoint at{0, 0, 0, 1};
  KdRotation facing{0, 0, 0};
  TlTask* body = CreateEnemyTask(350, 0, 0, 1, &at, &facing, data_);
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(Parts().size(), 5u);
  body->Kill();
  run_->Frame();  // the body is removed
  run_->Frame();  // the parts find no parent engine and go
  EXPECT_EQ(Parts().size(), 0u);
  // Parts() already leaves out what is marked as killed, so its 0 above does not mean the ids are
  // free. One more frame lets the parts be removed and their ids return.
  run_->Frame();
  EXPECT_EQ(EaMa2ATEng1Mng_Count(), 0);
}

// Freed engine ids are handed out again: an enemy that appears after a part's maker has gone may
// take the maker's id before the part runs again (enemies run before bullets and parts). The part
// neither follows the newcomer as its parent nor takes up the newcomer's motion as its creator's.
TEST_F(EaTaskTest, PartDoesNotTakeANewcomerUnderItsGoneMakersIdForItsMaker) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  struct Case {
    const char* name;
    int parent_id;  // -1: attached to its maker, 0: free
    bool watches;   // MOT_WATCH -1: plays what its maker plays
  };
  // An attached part has to go with its maker. A free one stays, but must keep the motion it last
  // took over.
  const Case cases[] = {{"attached", -1, false}, {"watching", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptBuilder part = ScriptBuilder().R(0, EA_COM_LAB, {4}).R(0, EA_COM_MDL_SET, {0, 0});
    if (c.watches) part.R(0, EA_COM_MOT_WATCH, {-1});
    Register(kRscPart, EA_RSC_KIND_OBJECT, part.R(0, EA_COM_HALT).End());
    EaMa3ATaskEnemy* maker = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -60, 1});
    // The numbers are noted while the objects live, because neither pointer can be relied on once
    // the frames below have removed them.
    const s32 maker_id = maker->Engine()->engine_id;
    EaMa3ATaskBullet* p = Part(maker->Engine(), kRscPart, 0, c.parent_id, {0, 0, 20, 1});
    const u32 part_task = p->GetId();
    const s32 part_id = p->Engine()->engine_id;
    Run(maker->Engine(), EA_COM_MOT_START, {1, 0});
    run_->Frame();
    run_->Frame();
    if (c.watches) {
      ASSERT_EQ(p->GetMotionId(), 1);
    }
    maker->Kill();
    run_->Frame();  // the maker is removed and its id freed
    EaMa3ATaskEnemy* newcomer = Enemy(kRscEnemy, 0, 0, 0, {40, 0, 0, 1});
    // The case depends on this: the maker held 32 and the part 33, so after the maker has gone the
    // lowest free id is 32 again and the newcomer gets it.
    ASSERT_EQ(newcomer->Engine()->engine_id, maker_id);
    // Motion 2 differs from the maker's motion 1, so a part that listened to the newcomer would
    // give itself away.
    Run(newcomer->Engine(), EA_COM_MOT_START, {2, 0});
    run_->Frame();
    run_->Frame();
    if (c.parent_id == -1) {
      EXPECT_EQ(run_->root()->Search(part_task, nullptr), nullptr);
      EXPECT_EQ(EaMa2ATEng1Mng_EngAdrGet(part_id), nullptr);
    } else {
      ASSERT_NE(run_->root()->Search(part_task, nullptr), nullptr);
      EXPECT_EQ(p->GetMotionId(), 1);
      // Nothing else ends a free part, and it would still hold its id when the table is counted
      // below.
      p->Kill();
    }
    newcomer->Kill();
    run_->Frame();
    // With an empty table the next case starts from id 32 again, on which the reuse of the maker's
    // id depends.
    EXPECT_EQ(EaMa2ATEng1Mng_Count(), 0);
  }
}

TEST_F(EaTaskTest, FactoryMakesTheSmallEnemyAndTheBossWithAGauge) {
  Register(3, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  Register(4, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  KdPoint at{3, 0, 4, 1};
  KdRotation facing{0, 0, 0};
  // Enemy 215 uses resource 3 and enemy 320 resource 4. Unlike the three-headed boss, neither has
  // a fixed id, so they get 32 and 33 in the order they are made. Just the 320 is given a gauge.
  auto* small = dynamic_cast<EaMa3ATaskEnemy*>(CreateEnemyTask(215, 0, 0, 1, &at, &facing, data_));
  auto* boss = dynamic_cast<EaMa3ATaskEnemy*>(CreateEnemyTask(320, 0, 0, 1, &at, &facing, data_));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(boss, nullptr);
  EXPECT_STREQ(small->Engine()->TaskName(), "215");
  EXPECT_EQ(small->Engine()->engine_id, 32);
  EXPECT_EQ(small->Engine()->boss_gauge, nullptr);
  EXPECT_STREQ(boss->Engine()->TaskName(), "320");
  EXPECT_EQ(boss->Engine()->engine_id, 33);
  EXPECT_NE(boss->Engine()->boss_gauge, nullptr);
  EXPECT_NEAR(small->GetPosition()->x, 3.0f, 1e-6f);
  EXPECT_NEAR(small->GetPosition()->z, 4.0f, 1e-6f);
}

TEST_F(EaTaskTest, BootTaskGoesOnlyAfterTheScriptedObjects) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  Register(kRscPart, EA_RSC_KIND_OBJECT, Idle());
  EaMa3ATaskEnemy* e = Enemy();
  Part(e->Engine());
  StageCntl* cntl = nullptr;
  for (TlTask* t = run_->root()->GetChild(); t && !cntl; t = t->GetNext()) cntl = dynamic_cast<StageCntl*>(t);
  ASSERT_NE(cntl, nullptr);
  TlTask* boot = cntl->GetBootTask();
  ASSERT_NE(dynamic_cast<EaTp2SystemBoot*>(boot), nullptr);
  const u32 boot_id = boot->GetId();
  // The enemy and its part are both registered, so the boot task has something to wait for when it
  // is killed.
  ASSERT_EQ(EaMa2ATEng1Mng_Count(), 2);
  boot->Kill();
  run_->Frame();
  // The objects were told to go; the table and the scripts stay while they are registered.
  bool seen_alive = false;
  // The limit of five frames turns a boot task that does not finish into a failed check below
  // instead of an endless loop.
  for (int f = 0; f < 5 && run_->root()->CheckExist(boot_id, nullptr); ++f) {
    seen_alive = true;
    EXPECT_NE(Gb_pTbEaMa2ATEng1Mng, nullptr);
    if (EaMa2ATEng1Mng_Count() > 0) {
      EXPECT_NE(TbEaMa1ActRscAdr[kRscEnemy], nullptr);
    }
    run_->Frame();
  }
  // If the boot task had gone in the very first frame, the loop would not have run and its checks
  // would have passed unseen.
  EXPECT_TRUE(seen_alive);
  EXPECT_EQ(run_->root()->CheckExist(boot_id, nullptr), nullptr);
  EXPECT_EQ(Gb_pTbEaMa2ATEng1Mng, nullptr);
  EXPECT_EQ(TbEaMa1ActRscAdr[kRscEnemy], nullptr);
  // Other enemies may remain under this root, so just the scripted kind is looked for. The bullet
  // root has to be empty altogether.
  for (TlTask* t = GetStageCharaBase()->GetEnemyRoot()->GetChild(); t; t = t->GetNext()) {
    EXPECT_EQ(dynamic_cast<EaMa3ATaskEnemy*>(t), nullptr);
  }
  EXPECT_EQ(GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(), nullptr);
}

TEST_F(EaTaskTest, BootTaskDrawsTheRandomStreamOnceOrTwiceAFrame) {
  CPlayer* player = Make(fixture::PlayerPackage{}, {0, 0, 0, 1});
  struct Case {
    f32 x, z;
    s32 draws;
  };
  // The player's place decides how many numbers a frame takes: x 0.25 gives two, x 0.5 gives one.
  // The last two cases add a z and a negative x. No scripted object is made here, so none can take
  // numbers of its own from the stream.
  for (const Case& c : {Case{0.25f, 0.0f, 2}, Case{0.5f, 0.0f, 1}, Case{0.25f, 0.5f, 2}, Case{-0.75f, 0.5f, 2}}) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.z);
    *player->GetPosition() = KdPoint{c.x, 0, c.z, 1};
    const s32 count = Gb_EaSysCount;
    const s32 before = rand_sys.next_index;
    run_->Frame();
    EXPECT_EQ(Gb_EaSysCount, count + 1);
    // The index runs round the table, so it can be smaller after the frame than before. Going from
    // size - 1 to 1 gives 1 - (size - 1) + size = 2 draws. The casts keep the subtraction signed.
    EXPECT_EQ((rand_sys.next_index - before + static_cast<s32>(EA_RAND_TB_SIZE)) % static_cast<s32>(EA_RAND_TB_SIZE),
              c.draws);
  }
}

TEST_F(EaTaskTest, AnOlderBootTaskLeavesTheNewerTableAlone) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  StageCntl* cntl = nullptr;
  for (TlTask* t = run_->root()->GetChild(); t && !cntl; t = t->GetNext()) cntl = dynamic_cast<StageCntl*>(t);
  ASSERT_NE(cntl, nullptr);
  TlTask* older = cntl->GetBootTask();
  auto* newer = new EaTp2SystemBoot(run_->root(), nullptr, 0, 0, 0);
  EXPECT_STREQ(newer->TaskName(), "EaTp2SystemBoot");
  EXPECT_STREQ(newer->Debug()->TaskName(), "EaTp1Debug");
  // Read after the newer boot task was made, so this is the table that must outlast the older one.
  EaMa2ATEngine** table = Gb_pTbEaMa2ATEng1Mng;
  EaMa3ATaskEnemy* e = Enemy();
  ASSERT_TRUE(e->Engine()->Usable());
  const u32 older_id = older->GetId();
  older->Kill();
  run_->Frame();
  // The older task goes within one frame although a scripted enemy is still registered. That enemy
  // belongs to the newer table, so there is nothing to wait for, unlike in the teardown test
  // above.
  EXPECT_EQ(run_->root()->CheckExist(older_id, nullptr), nullptr);
  EXPECT_EQ(Gb_pTbEaMa2ATEng1Mng, table);
  EXPECT_EQ(EaMa2ATEng1Mng_EngAdrGet(e->Engine()->engine_id), e->Engine());
  EXPECT_NE(TbEaMa1ActRscAdr[kRscEnemy], nullptr);
  // A boot task that goes tells its objects to go as well; this enemy must not be among them.
  EXPECT_EQ(e->GetCondition() & TL_TASK_KILLED, 0u);
}

}  // namespace
}  // namespace eatest
