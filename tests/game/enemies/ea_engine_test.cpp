// The script engine's commands on scripted objects in a running stage: the command target, volume
// calls, parameter branches, the shot ring, attack slots, the vertical push, and the ids and
// indices scripts give that are refused.
#include <gtest/gtest.h>

#include <climits>

#include "ea_engine_fixture.h"

namespace eatest {
namespace {

// Labels 100 + i each record their number in the direction mode and return (a called frame's HALT
// stops nothing).
ScriptBuilder& Marks(ScriptBuilder& s, int count) {
  for (int i = 0; i < count; ++i) {
    s.R(0, EA_COM_LAB, {static_cast<f32>(100 + i)}).R(0, EA_COM_TGT_DIR_MODE, {static_cast<f32>(100 + i)}).R(0, EA_COM_RET);
  }
  return s;
}

std::vector<f32> Labels(int count) {
  std::vector<f32> v;
  for (int i = 0; i < count; ++i) v.push_back(static_cast<f32>(100 + i));
  return v;
}

using EaEngineTest = EaStage;

TEST_F(EaEngineTest, BusChangeToTheChosenIdLooksNothingUpAgain) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  Register(kRscPart, EA_RSC_KIND_OBJECT, Idle());
  EaMa3ATaskEnemy* e = Enemy();
  EaMa3ATaskBullet* a = Part(e->Engine());
  EaMa3ATaskBullet* b = Part(e->Engine());
  EaMa2ATEngine* eng = e->Engine();
  const int id_a = a->Engine()->engine_id;
  Run(eng, EA_COM_BUSCHG, {static_cast<f32>(id_a)});
  ASSERT_EQ(eng->seq.frame->target_engine, a->Engine());
  // The same id again, with another engine now under it: the choice stands.
  EaMa2ATEng1Mng_Add(id_a, b->Engine());
  Run(eng, EA_COM_BUSCHG, {static_cast<f32>(id_a)});
  EXPECT_EQ(eng->seq.frame->target_engine, a->Engine());
  Run(eng, EA_COM_DRAW_FLG, {0});
  EXPECT_EQ(a->GetDraw(), 0);
  EXPECT_NE(b->GetDraw(), 0);
  EaMa2ATEng1Mng_Add(id_a, a->Engine());
}

TEST_F(EaEngineTest, BusChangeToAnUnregisteredIdActsOnTheOwnEngineAndHaltStopsNothing) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY,
           ScriptBuilder()
               .R(0, EA_COM_LAB, {4})
               .R(0, EA_COM_BUSCHG, {60})
               .R(0, EA_COM_TGT_DIR_MODE, {9})
               .R(0, EA_COM_HALT)
               .R(0, EA_COM_TO_REVERSE_FLG, {1})
               .R(0, EA_COM_BUSCHG, {0})
               .R(0, EA_COM_HALT)
               .R(0, EA_COM_TO_REVERSE_FLG, {2})
               .End(),
           kEnemyColli);
  EaMa3ATaskEnemy* e = Enemy();
  EaMa2ATEngine* eng = e->Engine();
  EXPECT_EQ(eng->tgt_dir_mode, 9);
  // The first HALT had no sequencer to stop; the second (own engine again) stopped the script.
  EXPECT_EQ(eng->tgt_reverse, 1);
  EXPECT_EQ(eng->AiCheck(), 0);
}

TEST_F(EaEngineTest, VolumeCallChoosesTheLabelOfTheVolumeHoldingTheTarget) {
  struct Case {
    bool in_volume;
    int labels;
    s32 dir_mode;  // the label that ran, 1 for none
    s32 error;
  };
  const Case cases[] = {
      {false, 13, 100, EA_SEQ_ERR_NONE},
      {true, 13, 112, EA_SEQ_ERR_NONE},
      {true, 12, 1, EA_SEQ_ERR_VOLUME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels);
    ScriptBuilder s;
    s.R(0, EA_COM_LAB, {4}).R(0, EA_COM_TBND_SET, {12, 30, 0, 0, 5}).R(0, EA_COM_TO_OFF_TRN_CRNT,
                                                                       {c.in_volume ? 31.0f : -40.0f, 0, 0});
    std::vector<f32> call = Labels(c.labels);
    s.R(0, EA_COM_TBND_SCALL);
    s.f.insert(s.f.end(), call.begin(), call.end());
    s.R(0, EA_COM_HALT);
    Marks(s, 13).End();
    Register(kRscEnemy, EA_RSC_KIND_ENEMY, s, kEnemyColli);
    EaMa3ATaskEnemy* e = Enemy();
    EaMa2ATEngine* eng = e->Engine();
    EXPECT_EQ(eng->tgt_dir_mode, c.dir_mode);
    EXPECT_EQ(eng->seq.error_code, c.error);
    if (c.error != EA_SEQ_ERR_NONE) {
      // Label 100 was called on the stopped sequencer.
      EXPECT_EQ(eng->AiCheck(), 0);
      EXPECT_EQ(eng->seq.stack.depth, 1);
      EXPECT_EQ(eng->seq.SeqStepGet(), eng->rsc->seq.labels[100]);
    }
    e->Kill();
    run_->Frame();
  }
}

TEST_F(EaEngineTest, DistanceCallChoosesBandsOfFiveUnits) {
  struct Case {
    f32 distance;
    s32 label;
  };
  for (const Case& c : {Case{34.4f, 106}, Case{100.0f, 107}, Case{4.4f, 100}, Case{4.5f, 101}}) {
    SCOPED_TRACE(c.distance);
    ScriptBuilder s;
    s.R(0, EA_COM_LAB, {4}).R(0, EA_COM_TO_OFF_TRN_CRNT, {0, 0, c.distance}).R(0, EA_COM_PCALL, {5});
    std::vector<f32> l = Labels(8);
    s.f.insert(s.f.end(), l.begin(), l.end());
    s.R(0, EA_COM_HALT);
    Marks(s, 8).End();
    Register(kRscEnemy, EA_RSC_KIND_ENEMY, s, kEnemyColli);
    EaMa3ATaskEnemy* e = Enemy();
    EXPECT_EQ(e->Engine()->tgt_dir_mode, c.label);
    e->Kill();
    run_->Frame();
  }
}

TEST_F(EaEngineTest, ParameterJumpsByTacticDefaultMotionAndRateClass) {
  struct Case {
    s32 mode;
    s32 tactic1, tactic2, dflt, rate_class;
    int labels;
    s32 label;  // 1: no jump
  };
  const Case cases[] = {
      {3, 9, 0, -1, 0, 9, 1},   // choice 9 needs ten labels
      {3, 8, 0, -1, 0, 9, 108},
      {2, 0, 2, -1, 0, 3, 102},
      {1, 0, 0, 0, 0, 2, 100},  // default motion 0: the first label
      {1, 0, 0, 5, 0, 2, 101},
      {6, 0, 0, -1, 2, 4, 102},
      {6, 0, 0, -1, 127, 4, 1},
  };
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Marks(ScriptBuilder().R(0, EA_COM_LAB, {4}).R(0, EA_COM_HALT), 10).End(),
           kEnemyColli);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " label " << c.label);
    EaMa3ATaskEnemy* e = Enemy();
    EaMa2ATEngine* eng = e->Engine();
    eng->TacticSet(c.tactic1, c.tactic2);
    eng->mot_default[0] = c.dflt;
    eng->last_damage.rateClass = static_cast<u8>(c.rate_class);
    std::vector<f32> args{static_cast<f32>(c.mode)};
    std::vector<f32> l = Labels(c.labels);
    args.insert(args.end(), l.begin(), l.end());
    eng->Dispatch(EA_COM_PCALL, static_cast<s32>(args.size()), args.data());
    // A jump starts the script; run its label.
    eng->AiServ();
    EXPECT_EQ(eng->tgt_dir_mode, c.label);
    e->Kill();
    run_->Frame();
  }
}

TEST_F(EaEngineTest, NinthQueuedShotOverwritesTheOldest) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy()->Engine();
  for (int i = 1; i <= 9; ++i) {
    Run(eng, EA_COM_SHOT_TASK, {50, 0, 0, static_cast<f32>(i), 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  EXPECT_EQ(eng->shots[0].resource, 9);
  EXPECT_EQ(eng->shots[1].resource, 2);
  EXPECT_EQ(eng->shots[0].countdown, 51);
  EXPECT_EQ(eng->shot_index, 1);
  // Delays at the ends of the range: no countdown past the largest, a negative one idle.
  Run(eng, EA_COM_SHOT_TASK, {3e9f, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(eng->shots[1].countdown, INT_MAX);
  Run(eng, EA_COM_SHOT_TASK, {-5, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(eng->shots[2].countdown, 0);
  Run(eng, EA_COM_CAM_MAGNI, {3e9f, 1, 1});
  EXPECT_EQ(eng->cam_countdown, INT_MAX);
}

TEST_F(EaEngineTest, AttackSlotSetting) {
  struct Case {
    s32 delay, duration, row;
    s32 on, stored_duration;
  };
  const Case cases[] = {
      {-1, 10, 0, 0, 10},  // a negative delay stores the slot switched off
      {30, 60, 1, 1, 60},
      {0, 0, 0, 1, -1},  // no duration: unlimited
      {0, 5, 2, 0, 0},   // beyond the two power rows: nothing armed
  };
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy()->Engine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    eng->attacks[1] = StEaAtkSlot{};
    Run(eng, EA_COM_COL_ATK_SET, {1, static_cast<f32>(c.delay), static_cast<f32>(c.duration), static_cast<f32>(c.row)});
    EXPECT_EQ(eng->attacks[1].on, c.on);
    EXPECT_EQ(eng->attacks[1].duration, c.stored_duration);
  }
  // Slot 3 does not exist.
  Run(eng, EA_COM_COL_ATK_SET, {3, 0, 5, 0});
  EXPECT_EQ(eng->attacks[2].on, 0);
}

TEST_F(EaEngineTest, VerticalPushChosenByTheTargetsHeight) {
  struct Case {
    f32 dy;
    f32 push;
  };
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy()->Engine();
  Run(eng, EA_COM_ADDVEC_PARA, {10, 20, 30, 40});
  for (const Case& c : {Case{25, 40}, Case{-15, 10}, Case{-5, 20}, Case{9, 20}, Case{100, 40}, Case{-100, 10}}) {
    SCOPED_TRACE(c.dy);
    Run(eng, EA_COM_TO_OFF_TRN_CRNT, {0, c.dy, 0});
    Run(eng, EA_COM_ADDVEC_MODE, {1});
    EXPECT_EQ(eng->push_chosen, c.push);
  }
}

TEST_F(EaEngineTest, IdsAndVolumeIndicesOutOfRangeAreIgnored) {
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa2ATEngine* eng = Enemy()->Engine();
  Run(eng, EA_COM_BUSCHG, {128});
  EXPECT_EQ(eng->seq.frame->target_id, 0);
  EXPECT_EQ(eng->seq.frame->target_engine, eng);
  Run(eng, EA_COM_MOT_WATCH, {-3});
  EXPECT_EQ(eng->mot_watch_id, 0);
  Run(eng, EA_COM_TBND_SET, {14, 0, 0, 0, 5});
  Run(eng, EA_COM_TBND_SET, {-1, 0, 0, 0, 5});
  for (const StEeAu2BndInf& v : eng->volumes) EXPECT_EQ(v.on, 0);
  Run(eng, EA_COM_SHOT_TASK, {0, 0, 200, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Run(eng, EA_COM_SHOT_TASK, {0, 0, 0, 1, 128, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(eng->shot_index, 0);
  EXPECT_EQ(eng->shots[0].countdown, 0);
  Run(eng, EA_COM_GREFC_ON, {0, 0, 0, 300, 0, 0, 0, 0, 1});
  EXPECT_EQ(eng->grefc[0].on, 0);
  // A record too short for its command does nothing.
  Run(eng, EA_COM_SHOT_TASK, {0, 0, 0, 1});
  EXPECT_EQ(eng->shots[0].countdown, 0);
  // MOT_END_WAIT on an id out of range does not wait.
  const s32 step = eng->seq.SeqStepGet();
  Run(eng, EA_COM_MOT_END_WAIT, {500});
  EXPECT_EQ(eng->seq.SeqStepGet(), step);
}

}  // namespace
}  // namespace eatest
