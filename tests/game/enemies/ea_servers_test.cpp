// The script engine's servers and system modes on scripted objects in a running stage: attack
// windows, effect and sound slots, body events, shots, fading, camera shake, circling, attacks on
// enemies with the exemption, and the reactions and death of a scripted enemy.
#include <gtest/gtest.h>

#include <cmath>

#include "ea_engine_fixture.h"
#include "game/collision/scol.h"
#include "game/objects/player.h"

namespace eatest {
namespace {

using EaServerTest = EaStage;

// The attacker's power row 0 takes 10 life.
class EaAttackStage : public EaStage {
 protected:
  // Takes the stage's own package and changes one value, the life of power row 0 in the first
  // entry of each difficulty, so a hit costs the same whichever difficulty is loaded. The step
  // from 1000 to 990 in the first test rests on this 10.
  fixture::EnemyPackage Package() override {
    fixture::EnemyPackage p = EaStage::Package();
    for (auto& d : p.difficulty) d[0].powers[0].life = 10;
    return p;
  }
};

// The part stands on the player's own spot at z 20 and its owner is kept away at z -60, so part
// and player overlap from the start and just the slot's timing holds the hit back. Slot 0 gets a
// delay of 30 and a duration of 60: frames 1 to 30 use up the delay, frame 31 brings the hit, and
// 60 frames counted from there end with frame 90.
TEST_F(EaAttackStage, AttackSlotHurtsOnlyInItsWindow) {
  CPlayer* player = Make(fixture::PlayerPackage{}, {0, 0, 20, 1});
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  Register(kRscPart, EA_RSC_KIND_OBJECT, Idle(), kPartColli);
  EaMa3ATaskEnemy* owner = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -60, 1});
  EaMa2ATEngine* part = Part(owner->Engine(), kRscPart, 0, 0, {0, 0, 20, 1})->Engine();
  run_->Frame();
  Run(part, EA_COM_COL_ATK_SET, {0, 30, 60, 0});
  for (int f = 1; f <= 30; ++f) run_->Frame();
  EXPECT_EQ(player->GetLife(), 1000);
  run_->Frame();
  EXPECT_EQ(player->GetLife(), 990);
  for (int f = 32; f <= 89; ++f) run_->Frame();
  EXPECT_EQ(part->attacks[0].duration, 1);
  run_->Frame();
  EXPECT_EQ(part->attacks[0].duration, 0);
}

// A victim whose damage callback counts and, when asked, probes the map again.
class ProbingVictim : public enemytest::TestEnemy {
 public:
  using TestEnemy::TestEnemy;
  // Counts the call without passing it on to the base. The probe starts a second map query, from
  // height 10 above the victim, while the attack that called here is still going through its
  // victims. What it finds in g is dropped: the point is that the outer pass must survive the
  // nested one.
  int CollisionCallDamage(SCollisionData*) override {
    ++hits;
    if (probe) {
      SColGround g;
      g.Init();
      const KdPoint above{GetPosition()->x, 10.0f, GetPosition()->z, 1.0f};
      scolCheckUnder(&above, &g, nullptr);
    }
    return 1;
  }
  int hits = 0;
  bool probe = false;
};

TEST_F(EaAttackStage, AttackOnEnemiesVisitsEveryVictimButTheExemptOne) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  Register(kRscPart, EA_RSC_KIND_OBJECT, Idle(), kPartColli);
  EaMa3ATaskEnemy* owner = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -60, 1});
  EaMa2ATEngine* part = Part(owner->Engine(), kRscPart, 0, 0, {0, 0, 20, 1})->Engine();
  const KdRotation none{0, 0, 0};
  const KdPoint at{0, 0, 20, 1};
  // Both victims stand where the part stands, so when one is hit and the other is not, the cause
  // is the exemption or a pass that ended too soon, not the distance.
  auto* a = new ProbingVictim(&at, &none, data_, 0, 0, 1);
  auto* b = new ProbingVictim(&at, &none, data_, 0, 0, 1);
  // The wait watches a alone; b is made right after it from the same arguments and is taken to be
  // ready at the same time. The step comparison relies on the order of the enum, with the starting
  // steps at ENEMY_STEP_STARTWAIT or above.
  ASSERT_TRUE(run_->RunUntil([a] { return a->CollisionOn(COL_DATA_WEAK) && a->GetActionStep() < ENEMY_STEP_STARTWAIT; }, 100));
  struct Case {
    bool probe;
    CObjectBase* exempt;
    int a_hits, b_hits;
  };
  // The second case repeats the first with the nested query switched on and expects the same hits.
  // The third exempts a, which must not keep b from being hit, and the fourth moves the exemption
  // to b.
  const Case cases[] = {{false, nullptr, 1, 1}, {true, nullptr, 1, 1}, {true, a, 0, 1}, {false, b, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.probe << " " << (c.exempt == a));
    a->hits = b->hits = 0;
    a->probe = b->probe = c.probe;
    // A new exemption takes the place of the last one: after a was exempt in the third case, the
    // fourth names b and a is hit again. Null leaves nobody exempt.
    EaOwnAttackNoneDamage_Add(c.exempt);
    part->ColAtkCheckHitToPlayer(0, 0, 2);
    EXPECT_EQ(a->hits, c.a_hits);
    EXPECT_EQ(b->hits, c.b_hits);
  }
  // The exemption is global and still points to b, so it is cleared before this stage and its
  // objects go.
  EaOwnAttackNoneDamage_Init();
}

TEST_F(EaServerTest, EffectSlotWithoutDurationRunsUntilStoppedAndStaysOn) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy()->Engine();
  struct Case {
    s32 duration;
    int frames;
    s32 on;
  };
  // Slot 1 is given a delay of 2, which reads 1 after two frames and 0 after the third. From there
  // a duration of 5 lasts to frame 8 (3 + 5), so the slot is still on after frame 7 and off after
  // frame 8. A duration of 0 means no end, not an immediate one. Each case starts slot 1 afresh,
  // even while the one before is still on.
  for (const Case& c : {Case{0, 200, 1}, Case{5, 7, 1}, Case{5, 8, 0}}) {
    SCOPED_TRACE(c.frames);
    Run(eng, EA_COM_GREFC_ON, {1, 2, static_cast<f32>(c.duration), -1, 0, 0, 0, 0, 1215020});
    run_->Frame();
    run_->Frame();
    EXPECT_EQ(eng->grefc[1].delay, 1);
    for (int f = 3; f <= c.frames; ++f) run_->Frame();
    EXPECT_EQ(eng->grefc[1].delay, 0);
    EXPECT_EQ(eng->grefc[1].on, c.on);
  }
  Run(eng, EA_COM_GREFC_ON, {2, 0, 0, -1, 0, 0, 0, 0, 1215020});
  run_->Frame();
  Run(eng, EA_COM_GREFC_OFF, {2});
  // Stopping by command drops the effect's handle but leaves the slot marked as on. Code that
  // wants to know whether an effect is still held must look at the handle, not at this flag.
  EXPECT_EQ(eng->grefc[2].on, 1);
  EXPECT_EQ(eng->grefc[2].handle, 0u);
}

TEST_F(EaServerTest, SoundSlotWithoutDurationKeepsPlaying) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy()->Engine();
  // Slot 0 has a delay of 1 and no duration, slot 1 no delay and a duration of 4. Slot 1 is still
  // on after frame 4 and goes off in frame 5, while slot 0 plays on through the 100 frames after
  // that.
  Run(eng, EA_COM_SNEFC_ON, {0, 1, 0, 0, 20800});
  Run(eng, EA_COM_SNEFC_ON, {1, 0, 4, 0, 20801});
  for (int f = 1; f <= 4; ++f) run_->Frame();
  EXPECT_EQ(eng->snefc[0].sound.se, 20800);
  // None of the arguments above is 127, so the slot fills in this volume itself.
  EXPECT_EQ(eng->snefc[0].sound.volume, 127);
  EXPECT_EQ(eng->snefc[1].on, 1);
  run_->Frame();
  EXPECT_EQ(eng->snefc[1].on, 0);
  for (int f = 0; f < 100; ++f) run_->Frame();
  EXPECT_EQ(eng->snefc[0].on, 1);
  // Any reaction's reset stops it.
  eng->SysWaitServReset();
  EXPECT_EQ(eng->snefc[0].on, 0);
}

TEST_F(EaServerTest, BodyEventsJumpOnceWhicheverComesFirst) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  // Label 4 names label 20 for both events, the body hit and the map hit, so one mark, direction
  // mode 7, shows the jump whichever event caused it.
  Register(kRscPart, EA_RSC_KIND_OBJECT,
           ScriptBuilder()
               .R(0, EA_COM_LAB, {4})
               .R(0, EA_COM_COL_HIT_LAB, {20, 20})
               .R(0, EA_COM_HALT)
               .R(0, EA_COM_LAB, {20})
               .R(0, EA_COM_TGT_DIR_MODE, {7})
               .R(0, EA_COM_HALT)
               .End());
  EaMa3ATaskEnemy* owner = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -60, 1});
  for (bool hit_first : {true, false}) {
    SCOPED_TRACE(hit_first);
    EaMa2ATEngine* b = Part(owner->Engine())->Engine();
    (hit_first ? b->hit_flag : b->map_flag) = 1;
    // These two calls stand in for the part of a frame that matters here: the flags are looked at
    // first, then the script runs from wherever that left it. Without AiServ the jump would not
    // show in tgt_dir_mode.
    b->CObjectMainOutPost();
    b->AiServ();
    EXPECT_EQ(b->tgt_dir_mode, 7);
    // Wiped so that a second run of label 20 would be seen as 7 again; otherwise the old 7 would
    // hide it.
    b->tgt_dir_mode = 0;
    b->hit_flag = b->map_flag = 0;
    (hit_first ? b->map_flag : b->hit_flag) = 1;
    b->CObjectMainOutPost();
    b->AiServ();
    EXPECT_EQ(b->tgt_dir_mode, 0);
    // The first event used up the jump for both kinds, so neither the other kind nor a repeated
    // hit leads to label 20 again.
    b->hit_flag = 1;
    b->CObjectMainOutPost();
    b->AiServ();
    EXPECT_EQ(b->tgt_dir_mode, 0);
  }
}

TEST_F(EaServerTest, ShotFromThePlayersFootPoint) {
  CPlayer* player = Make(fixture::PlayerPackage{}, {5, 0, 7, 1});
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  Register(kRscPart, EA_RSC_KIND_OBJECT, Idle(), kPartColli);
  EaMa2ATEngine* eng = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -30, 1})->Engine();
  for (int f = 0; f < 5; ++f) run_->Frame();
  // Lift the player: the foot point stays on the ground below it.
  *player->GetPosition() = KdPoint{5, 6, 7, 1};
  run_->Frame();
  Run(eng, EA_COM_SHOT_TASK, {0, 0, 0, kRscPart, 31, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0});
  // The foot node and the ground distance are read before ShotServ, which makes the shot, so the
  // expected point and the shot come from the same state of the player.
  KdPoint foot;
  player->GetNodeConverted(&foot, 0);
  const f32 land = player->GetLandLength();
  eng->ShotServ();
  EaMa3ATaskBullet* shot = nullptr;
  // The variable is overwritten at each child, so the loop ends with the last one in the list,
  // which is taken to be the shot just made.
  for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) {
    shot = dynamic_cast<EaMa3ATaskBullet*>(t);
  }
  ASSERT_NE(shot, nullptr);
  EXPECT_STREQ(shot->Engine()->TaskName(), "T_Blt00");
  EXPECT_NEAR(shot->GetPosition()->x, foot.x + 1, 1e-3f);
  // The height counts from the ground under the player: foot height less ground distance is about
  // 0, and the shot's own offset of 2 is added. The shot therefore starts near y 2 although the
  // player hangs at 6.
  EXPECT_NEAR(shot->GetPosition()->y, foot.y - land + 2, 1e-3f);
  EXPECT_NEAR(shot->GetPosition()->z, foot.z + 3, 1e-3f);
  // The player stood on the floor at y 0 before it was lifted.
  EXPECT_NEAR(foot.y - land, 0.0f, 0.5f);
}

TEST_F(EaServerTest, ShotAimLimitsHoldTheShotWithinPlusOrMinusTheirMagnitude) {
  // A shot turned 60 degrees up and 90 to the side, limited to 30 and 45: a negative limit is
  // the same bound as its magnitude.
  struct Case {
    f32 pitch, yaw;
  } cases[] = {{30, 45}, {-30, -45}, {-30, 45}};
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  Register(kRscPart, EA_RSC_KIND_OBJECT, Idle(), kPartColli);
  EaMa2ATEngine* eng = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -30, 1})->Engine();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw);
    // The limits stay with the engine, so setting them once covers both shots of the inner loop.
    Run(eng, EA_COM_SHOT_DEG_MAX, {c.pitch, c.yaw});
    for (f32 sign : {1.0f, -1.0f}) {
      Run(eng, EA_COM_SHOT_TASK, {0, 0, 0, kRscPart, 0, -1, 0, 0, 0, 0, 0, 0, 60 * sign, 90 * sign, 0, 0});
      eng->ShotServ();
      EaMa3ATaskBullet* shot = nullptr;
      for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) {
        shot = dynamic_cast<EaMa3ATaskBullet*>(t);
      }
      ASSERT_NE(shot, nullptr);
      // Directions are counted in 65536 steps to a full turn. The asked 60 and 90 degrees come out
      // as 30 and 45, that is about 5461 and 8192 steps, with the sign of the request and not that
      // of the limit.
      EXPECT_NEAR(shot->Engine()->movement.direction.x, sign * 30 * 65536 / 360.0f, 1.0f);
      EXPECT_NEAR(shot->Engine()->movement.direction.y, sign * 45 * 65536 / 360.0f, 1.0f);
      shot->Kill();
    }
  }
}

TEST_F(EaServerTest, ShotNamesAreCutToTheNameField) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  Register(kRscPart, EA_RSC_KIND_OBJECT, Idle());
  // Made directly rather than through the Enemy helper because the name is the point: 36
  // characters go in and 31 come out, which leaves one place of a 32-byte field for the
  // terminator.
  auto* e = new EaMa3ATaskEnemy(0, 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", kRscEnemy, data_, nullptr, 0, 0, 1);
  EaMa2ATEngine* eng = e->Engine();
  EXPECT_STREQ(eng->TaskName(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  Run(eng, EA_COM_SHOT_TASK, {0, 0, 0, kRscPart, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  eng->ShotServ();
  TlTask* last = nullptr;
  for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) last = t;
  auto* shot = dynamic_cast<EaMa3ATaskBullet*>(last);
  ASSERT_NE(shot, nullptr);
  // The owner's name already fills the field, so no room is left for an ending such as the _Blt00
  // seen on the shot above, and the shot ends up with the same 31 characters.
  EXPECT_STREQ(shot->Engine()->TaskName(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
}

TEST_F(EaServerTest, FadeOutTakesThirtyFourFrames) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa3ATaskEnemy* e = Enemy();
  EaMa2ATEngine* eng = e->Engine();
  Run(eng, EA_COM_MATERIAL, {2});
  EXPECT_EQ(e->GetConstantMaterial(), 1);
  EXPECT_EQ(e->GetConstantMaterialAlpha(), 1);
  EXPECT_EQ(e->GetConstantMaterialRate(), 5);
  for (int f = 1; f <= 33; ++f) eng->MaterialServ();
  EXPECT_GT(e->GetConstantMaterialColor()->a, 0.0f);
  EXPECT_EQ(eng->material_mode, 3);
  // The last step has to land on exactly 0, not just below it, and it also ends the mode, so later
  // calls have no fade left to carry on.
  eng->MaterialServ();
  EXPECT_EQ(e->GetConstantMaterialColor()->a, 0.0f);
  EXPECT_EQ(eng->material_mode, 0);
  // Black: at once, then nothing more.
  Run(eng, EA_COM_MATERIAL, {1});
  EXPECT_EQ(e->GetConstantMaterialColor()->a, 1.0f);
  EXPECT_EQ(e->GetConstantMaterialColor()->r, 0.0f);
  EXPECT_EQ(eng->material_mode, 0);
}

TEST_F(EaServerTest, CameraShakeIsRequestedAfterItsDelay) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy()->Engine();
  Run(eng, EA_COM_CAM_MAGNI, {3, 20, 1.5f});
  // cam_on marks a request still waiting. A delay of 3 is used up by three calls and the fourth
  // sends the request and clears the mark.
  for (int f = 1; f <= 3; ++f) {
    eng->CamMagniServ();
    EXPECT_EQ(eng->cam_on, 1);
  }
  eng->CamMagniServ();
  EXPECT_EQ(eng->cam_on, 0);
}

TEST_F(EaServerTest, CirclingTurnsAboutTheTargetAndReverses) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -10, 1})->Engine();
  Run(eng, EA_COM_TO_ROLL_FLG, {3, 1024});
  const s32 saved = Gb_EaSysCount;
  GStXyz offsets[2];
  for (int i = 0; i < 2; ++i) {
    // With 1024 as the command's second value, these two counts fall into turns of opposite
    // direction. The count is set by hand because running 1024 frames to reach the change would be
    // slow.
    Gb_EaSysCount = i == 0 ? 1024 : 2048;
    eng->TgtServ();
    offsets[i] = eng->roll_offset;
    // No radius was given, so 8 is the one the engine starts with.
    EXPECT_NEAR(std::hypot(offsets[i].x, offsets[i].z), 8.0f, 1e-3f);
  }
  Gb_EaSysCount = saved;
  // From the target the object lies along -z; the two directions are mirror images about it.
  EXPECT_NEAR(offsets[0].x, -offsets[1].x, 1e-3f);
  EXPECT_NEAR(offsets[0].z, offsets[1].z, 1e-3f);
  EXPECT_LT(offsets[0].z, 0.0f);
  // Two offsets with x at 0 would pass the mirror check as well, so the sideways part must be
  // clearly there.
  EXPECT_GT(std::fabs(offsets[0].x), 1.0f);
  // Without a radius there is no circling.
  for (f32 r : {0.0f, -3.0f}) {
    Run(eng, EA_COM_TO_ROLL_RAD_CRNT, {r});
    eng->TgtServ();
    EXPECT_EQ(eng->roll_offset.x, 0.0f);
    EXPECT_EQ(eng->roll_offset.z, 0.0f);
  }
}

// ---- system modes ----

TEST_F(EaServerTest, KnockBackBySideOrByTheScript) {
  ScriptBuilder s;
  // The second HALT is where the own frame stands when a called label returns.
  s.R(0, EA_COM_LAB, {4}).R(0, EA_COM_HALT).R(0, EA_COM_HALT);
  // Labels 7 and 8 end in RET because the engine calls them like subroutines; each writes its own
  // number so the caller can be told which one ran.
  for (int l : {7, 8}) s.R(0, EA_COM_LAB, {static_cast<f32>(l)}).R(0, EA_COM_TGT_DIR_MODE, {static_cast<f32>(l)}).R(0, EA_COM_RET);
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, s.End(), kEnemyColli);
  struct Case {
    s32 value;
    AngleCross cross;
    s32 motion;  // -1: the script's label ran
    s32 label;
  };
  // The value is what MOT_DFLT stores in entry 0. With -1 the side of the hit picks the motion,
  // from 24 to 27; 2 plays motion 2 whatever the side, and -2 comes out as motion 0. With -4 and
  // -3 no motion is expected, and the script's label 7 or 8 is called instead.
  const Case cases[] = {
      {-1, ANGLE_CROSS_BACK, 27, 1}, {-1, ANGLE_CROSS_FRONT, 24, 1}, {-1, ANGLE_CROSS_NEGATIVE, 25, 1},
      {-1, ANGLE_CROSS_POSITIVE, 26, 1}, {2, ANGLE_CROSS_BACK, 2, 1},    {-2, ANGLE_CROSS_BACK, 0, 1},
      {-4, ANGLE_CROSS_BACK, -1, 7}, {-3, ANGLE_CROSS_BACK, -1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << static_cast<int>(c.cross));
    EaMa3ATaskEnemy* e = Enemy();
    EaMa2ATEngine* eng = e->Engine();
    // Motion 0 is one of the expected results, so the field starts at a value no case expects and
    // a motion that was not started cannot pass.
    eng->mot_current = -1;
    Run(eng, EA_COM_MOT_DFLT, {0, static_cast<f32>(c.value)});
    e->SetDamageCross(c.cross);
    eng->KnockBackIn();
    EXPECT_EQ(e->GetDamageOk(), 0);
    if (c.motion >= 0) {
      EXPECT_EQ(eng->mot_current, c.motion);
      EXPECT_EQ(eng->AiCheck(), 0);
    } else {
      eng->AiServ();
      EXPECT_EQ(eng->tgt_dir_mode, c.label);
    }
    e->Kill();
    run_->Frame();
  }
}

TEST_F(EaServerTest, DeathWaitsForTheDeathScriptToHalt) {
  for (bool halts : {true, false}) {
    SCOPED_TRACE(halts);
    ScriptBuilder s;
    // Both variants reach label 14 and record it. One then halts, the other jumps back to 14
    // without end, which stands for a death script that is still busy.
    s.R(0, EA_COM_LAB, {4}).R(0, EA_COM_HALT).R(0, EA_COM_LAB, {14}).R(1, EA_COM_TGT_DIR_MODE, {14});
    if (halts) {
      s.R(0, EA_COM_HALT);
    } else {
      s.R(0, EA_COM_JMP, {14});
    }
    Register(kRscEnemy, EA_RSC_KIND_ENEMY, s.End(), kEnemyColli);
    EaMa3ATaskEnemy* e = Enemy();
    EaMa2ATEngine* eng = e->Engine();
    ASSERT_NE(eng->anim, nullptr);
    // The first refusal also serves as the request: it is what sets the death script going in the
    // frames below.
    EXPECT_EQ(eng->anim->DEAD_START(ANIM_MSG_ENTER, 0), ANIM_RET_REFUSE);
    for (int f = 0; f < 10; ++f) {
      eng->CObjectMainPost();
      // Refused while the death script runs, without asking again.
      if (eng->sys_mode == 13) {
        EXPECT_EQ(eng->anim->DEAD_START(ANIM_MSG_ENTER, 0), ANIM_RET_REFUSE);
      }
    }
    EXPECT_EQ(eng->tgt_dir_mode, 14);
    EXPECT_EQ(eng->sys_flags & 1, 1);
    // Mode 13 lasts as long as the death script runs. When it halts, the mode becomes 44 and the
    // animation is allowed to die; the endless script stays in 13 and is not. Bit 0 of sys_flags,
    // the mark of being dead, is set either way.
    EXPECT_EQ(eng->sys_mode, halts ? 44 : 13);
    EXPECT_EQ(eng->anim->dead_allowed, halts ? 1 : 0);
    e->Kill();
    run_->Frame();
  }
}

TEST_F(EaServerTest, ParalysisLeftAfterDeathChangesNothing) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy()->Engine();
  eng->sys_flags = 1;
  eng->sys_mode = 44;
  eng->anim->request = 34;
  eng->SysModeServ();
  EXPECT_EQ(eng->sys_mode, 44);
  EXPECT_EQ(eng->sys_request, 0);
  // Alive, it leads back to the normal mode.
  eng->sys_flags = 0;
  eng->sys_mode = 33;
  eng->anim->request = 34;
  eng->SysModeServ();
  // Leaving takes two calls: the first takes up the request and goes from 33 to 34, the second
  // goes on to the normal mode 3.
  EXPECT_EQ(eng->sys_mode, 34);
  eng->SysModeServ();
  EXPECT_EQ(eng->sys_mode, 3);
}

TEST_F(EaServerTest, TwoHitsWithinTenFramesDamageOnce) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa3ATaskEnemy* e = Enemy();
  ASSERT_TRUE(run_->RunUntil([e] { return e->GetActionStep() < ENEMY_STEP_STARTWAIT; }, 50));
  e->SetDamageOk(1);
  SPowerData blow;
  blow.Set(10, ATTACK_ATTRI_BLOW1, 2, 0);
  KdPoint at{0, 0, 5, 1};
  EXPECT_EQ(e->Damage(&at, &blow), HIT_STATE_DAMAGE);
  EXPECT_EQ(e->GetLife(), 90);
  EXPECT_EQ(e->Engine()->last_damage.rateClass, 2);
  // Nine steps after the first hit the second still has no effect and life stays at 90. The tenth
  // step, below, opens the way for the next 10, down to 80.
  for (int f = 0; f < 9; ++f) e->Engine()->CObjectMainPost();
  EXPECT_EQ(e->Damage(&at, &blow), HIT_STATE_NO_EFFECT);
  EXPECT_EQ(e->GetLife(), 90);
  e->Engine()->CObjectMainPost();
  e->SetDamageOk(1);
  EXPECT_EQ(e->Damage(&at, &blow), HIT_STATE_DAMAGE);
  EXPECT_EQ(e->GetLife(), 80);
}

TEST_F(EaServerTest, BossTurnsToItsWinWhenThePlayerBeginsDying) {
  CPlayer* player = Make(fixture::PlayerPackage{}, {0, 0, 30, 1});
  // Both enemies get the same script and body, so the resource number alone separates the boss, 4,
  // from an ordinary enemy, which ignores the player's death.
  for (int rsc : {4, kRscEnemy}) {
    SCOPED_TRACE(rsc);
    Register(rsc, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
    EaMa3ATaskEnemy* e = Enemy(rsc);
    ASSERT_TRUE(run_->RunUntil([e] { return e->GetActionStep() < ENEMY_STEP_STARTWAIT; }, 50));
    player->SetDeadStart(1);
    e->Engine()->SysModeServ();
    EXPECT_EQ(e->GetActionStep() == ENEMY_STEP_WINPOSE, rsc == 4);
    EXPECT_EQ(e->Engine()->death_state, rsc == 4 ? 1 : 0);
    // The player outlives each round, so the flag is taken back before the next enemy starts up.
    player->SetDeadStart(0);
    e->Kill();
    run_->Frame();
  }
}

TEST_F(EaServerTest, KilledEnemyRunsItsDeathLabelsInOrderAndIsRemoved) {
  ScriptBuilder s;
  s.R(0, EA_COM_LAB, {4}).R(0, EA_COM_DAMAGE_FLG, {1}).R(0, EA_COM_HIT_FLG, {1}).R(0, EA_COM_HALT);
  // Each of these three labels halts, and the engine itself has to move on to the next one.
  for (int l : {14, 15, 16}) {
    s.R(0, EA_COM_LAB, {static_cast<f32>(l)}).R(2, EA_COM_TGT_DIR_MODE, {static_cast<f32>(l)}).R(0, EA_COM_HALT);
  }
  // Label 17 runs on into 18, which removes the enemy.
  s.R(0, EA_COM_LAB, {17}).R(3, EA_COM_TGT_DIR_MODE, {17});
  s.R(0, EA_COM_LAB, {18}).R(1, EA_COM_TGT_DIR_MODE, {18}).R(0, EA_COM_TASK_KILL).R(0, EA_COM_HALT);
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, s.End(), kEnemyColli);
  EaMa3ATaskEnemy* e = Enemy();
  ASSERT_TRUE(run_->RunUntil([e] { return e->GetActionStep() < ENEMY_STEP_STARTWAIT; }, 50));
  // The enemy is deleted during the loop, so it is looked up by its number before each use of the
  // pointer.
  const u32 id = e->GetId();
  SPowerData blow;
  blow.Set(1000, ATTACK_ATTRI_BLOW1, 127, 0);
  KdPoint at{0, 0, 5, 1};
  e->SetDamageOk(1);
  e->Damage(&at, &blow);
  std::vector<s32> labels;
  // The direction mode records the label that ran last; 1 before any.
  for (int f = 0; f < 600 && run_->root()->Search(id, nullptr); ++f) {
    const s32 mode = e->Engine()->tgt_dir_mode;
    // The mode is read once a frame and repeats are dropped, so the list holds the order of the
    // labels and not how long each one lasted.
    if (mode != 1 && (labels.empty() || labels.back() != mode)) labels.push_back(mode);
    run_->Frame();
  }
  EXPECT_EQ(run_->root()->Search(id, nullptr), nullptr);
  EXPECT_EQ(labels, (std::vector<s32>{14, 15, 16, 17, 18}));
}

}  // namespace
}  // namespace eatest
