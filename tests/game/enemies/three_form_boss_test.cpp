// The three-form boss in a running stage: slashes only knock it back in its first two forms and
// every knock-back restores its life; the third brings the option, the seventh the gauge, the
// raised floors and the second music, then a teleport to the first raised-arena point and the taunt
// whose sweep strikes along the arena edge; phantoms one at a time; the guard with its one shot and
// the burst on the thirtieth offer; the combo beside the player; the open stance after a guard
// break; the enemy-set timer; the win pose and the death held for their voices.
#include "game/enemies/ec380.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "game/enemies/ec100.h"
#include "game/enemies/ec380_bullet.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_floors.h"
#include "game/objects/player.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

constexpr s32 kObjectId = 1380000;
// Moves an effect id from base 1000000 onto this object's own base: 1000660 becomes 1380660.
constexpr u32 Real(u32 n) { return n - 1000000 + kObjectId; }
constexpr s32 kLife = 1000;
constexpr s32 kNever = 2000000000;  // Rd(0, n) = 0 practically never
constexpr u32 kAppearVoice = 1013310, kTauntVoice = 1013300, kWinVoice = 1013410, kWinVoiceWeak = 1013400;
constexpr u32 kDeadVoice = 1013210;
constexpr u32 kAppearVoiceFrames = 10, kTauntVoiceFrames = 90, kWinVoiceFrames = 40, kDeadVoiceFrames = 50;
// Animation ids, compared with GetAnimationId(). They are a separate numbering from the action
// steps, and a step can change some frames before its animation starts, so the tests below wait
// for one or the other on purpose.
constexpr int kAnimTaunt = 106, kAnimWin = 107, kAnimAttack03 = 30, kAnimAttack04 = 31;
constexpr int kAnimDefend = 14, kAnimKnockBack = 17, kAnimAttack00 = 27;

// The boss parameters a test may vary. The defaults push the random attacks and the enemy call out
// of reach, so the boss goes on dancing and a test switches on only the behaviour it examines, for
// instance {.phantom = 0}. Designated initialisers must follow the order of declaration here.
struct Record {
  s32 fade = 4;
  s16 wait_combo = 5, wait_last = 6, wait_blade = 7, wait_guard_break = 20;
  // A chance of 0 is the opposite extreme: the only draw from 0 to 0 is 0, so the attack comes as
  // soon as the boss may offer it.
  s32 phantom = kNever, blade = kNever, combo = kNever;
  u32 call = 0x7fffffff;
  s32 teleport = kNever;
  s32 burst_above = 100;  // Rd(0, 100) never exceeds it: DEFEND leads back to RUN
};

// Builds the boss package, writing the same group into each difficulty so that the tests do not
// depend on which one the scene plays. The motion list is first filled up to 45 entries, because
// motion rows with ids as high as 44 are added below.
fixture::EnemyPackage Boss(const Record& r = {}) {
  fixture::EnemyPackage p;
  // Attack shapes: chunks 4, 5 (the blows) and 8 (the sweep: a ball of 6 round the point); chunks
  // 6 and 7 are the hit and body shapes; 9 to 15 the bullets'.
  p.extra_at = {{8, fixture::EnemyAttackShape({0, 0, 0}, 6.0f)}, {15, fixture::EnemyAttackShape()}};
  while (p.motion_data.size() < 45) p.motion_data.push_back(p.motion_data[0]);
  p.motion_data[18] = fixture::BuildVmot(fixture::PlayerBodyPose(50));  // the last combo hit: frame 40 is inside
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = kObjectId;
    g.object.life = kLife;
    g.object.second = 300;
    // Only power 0 is given a strength; the other seven entries exist so that their indices are
    // valid.
    g.powers.resize(8);
    g.powers[0].life = 500;  // the blows and the sweep
    // Only motion 0 loops. The others run to an end, which is what the waits for an animation to
    // finish rely on.
    for (fixture::EnemyMotionRow& row : g.motions) row.loop = row.id == 0 ? 1 : 0;
    for (s16 id = 36; id <= 44; ++id) {
      fixture::EnemyMotionRow row;
      row.id = id;
      g.motions.push_back(row);
    }
    auto& rec = g.performance;
    // The record must have its full size before put16 runs, because put16 writes by index and does
    // not grow it. Bytes that are not set below stay 0.
    rec.bytes.resize(EC380_PERFORMANCE_SIZE, 0);
    rec.Int(EC380_FADE, r.fade);
    // Stores a 16-bit value with the low byte first: 300, which is 0x012c, becomes 0x2c followed
    // by 0x01. The neighbouring bytes stay untouched, so two waits can share one 32-bit word.
    auto put16 = [&rec](u32 at, s16 v) {
      rec.bytes[at] = static_cast<u8>(v & 0xff);
      rec.bytes[at + 1] = static_cast<u8>((v >> 8) & 0xff);
    };
    put16(EC380_WAIT_COMBO, r.wait_combo);
    put16(EC380_WAIT_COMBO_LAST, r.wait_last);
    put16(EC380_WAIT_ATTACK01, r.wait_blade);
    put16(EC380_WAIT_GUARD_BREAK, r.wait_guard_break);
    rec.Int(EC380_PHANTOM_CHANCE, r.phantom);
    rec.Int(EC380_ATTACK01_CHANCE, r.blade);
    rec.Int(EC380_ATTACK02_CHANCE, r.combo);
    rec.Int(EC380_CALL_INTERVAL, static_cast<s32>(r.call));
    rec.Int(EC380_TELEPORT_CHANCE, r.teleport);
    for (u32 o : {EC380_BULLET_LIFE1, EC380_BULLET_LIFE2, EC380_BULLET_LIFE3}) rec.Int(o, 60);
    rec.Int(EC380_SHOT3_INTERVAL, 10);
    rec.Int(EC380_ATTACK03_ABOVE, r.burst_above);
    for (u32 o : {EC380_BULLET_SPEED1, EC380_BULLET_SPEED2, EC380_BULLET_SPEED3}) rec.Float(o, 1.0f);
  }
  return p;
}

// A blow of the plain kind. The rate class tells the boss what struck it: the tests use 0 for a
// slash, 1 for a shot and 2 for a spell.
SPowerData Blow(u8 rateClass, s32 life = 100) {
  SPowerData p;
  p.Set(life, ATTACK_ATTRI_BLOW1, rateClass, 0);
  return p;
}

// Scene and helpers for the boss tests. The usual course is Ready() for a dancing boss, then
// either KnockBack() to go through the forms as in play or SetForm() to jump straight to one.
// SetForm() does not bring what the knock-backs bring, such as the gauge, so tests of those must
// count real knock-backs.
class ThreeFormBoss : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    // The floor must hold the raised-arena points as well; the first of them lies at z = 80.
    s.floor_min = {-130, -100};
    s.floor_max = {130, 110};
    s.effects = {Real(1000660), Real(1000670), Real(1000680), Real(1000820), Real(1000620), Real(1000630)};
    // Each voice has a fixed length in frames, so the taunt, the win pose and the death, which
    // wait for a voice to end, finish after a predictable time.
    s.voices = {{kAppearVoice, kAppearVoiceFrames}, {kTauntVoice, kTauntVoiceFrames}, {kWinVoice, kWinVoiceFrames},
                {kWinVoiceWeak, kWinVoiceFrames}, {kDeadVoice, kDeadVoiceFrames}};
    s.player_at = {0, 0, 30, 1};
    return s;
  }
  // A boss past its appearance, dancing.
  CEc380* Ready(const Record& r = {}) {
    // The cast gives null if the factory built another class, and the caller's ASSERT_NE then
    // stops the test.
    auto* e = dynamic_cast<CEc380*>(Spawn(380, Package(Boss(r)), {0, 0, 0, 1}));
    // EXPECT instead of ASSERT, since a fatal assertion can only be used in a function returning
    // void. Callers therefore have to check the returned pointer themselves.
    EXPECT_NE(e, nullptr);
    if (!e) return nullptr;
    EXPECT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN; }, 200));
    return e;
  }
  // An unchecked cast: it holds only for a boss whose animation object is the CEc380Animation.
  static CEc380Animation* Anim(CEc380* e) { return static_cast<CEc380Animation*>(e->GetAnimation()); }
  static int AnimId(CEc380* e) { return e->GetAnimation()->GetAnimationId(); }
  // One slash, then frames until the boss dances again (or `limit` frames).
  bool KnockBack(CEc380* e, int limit = 200) {
    // Strikes one slash and follows it to the end of the teleport. It returns false at the first
    // stage that does not come, so the boss must be open to damage when it is called.
    SPowerData slash = Blow(0);
    KdPoint at = *e->GetPosition();
    if (e->Damage(&at, &slash) != 2) return false;
    // The step changes at the blow but the animation follows later. Waiting for the animation
    // first makes sure the knock-back has really begun, which is also when life is restored.
    if (!RunUntil([e] { return AnimId(e) == kAnimKnockBack; }, 10)) return false;
    // A knock-back normally ends in the dance. The seventh ends in the taunt instead, so both
    // steps count as finished.
    return RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN || e->GetActionStep() == ENEMY_STEP_TAUNT; },
                    limit);
  }
  template <class T>
  static std::vector<T*> Bullets() {
    std::vector<T*> out;
    // Walks the stage's enemy bullets and keeps the live ones of type T. A killed bullet can still
    // be linked in the list for a while, hence the Alive() test.
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext())
      if (auto* b = dynamic_cast<T*>(t); b && Alive(t)) out.push_back(b);
    return out;
  }
  static int BulletsOfKind(int kind) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (CEc380Bullet* b : Bullets<CEc380Bullet>()) n += b->GetKind() == kind;
    return n;
  }
};

TEST_F(ThreeFormBoss, TheFactoryBuildsItWithoutAGaugeOrOptionAndItAppearsIntoTheDance) {
  CEc380* e = Ready();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetForm(), 0);
  EXPECT_EQ(e->GetBossGauge(), nullptr);
  EXPECT_EQ(e->GetOption(), nullptr);
  // The scene carries no petal package: that task ends at once and the boss keeps no pointer to
  // it (it would write into it every frame).
  EXPECT_EQ(e->GetPetals(), nullptr);
  Frames(5);
  EXPECT_NE(e->GetHair(), nullptr);
  EXPECT_EQ(e->GetMaxLife(), kLife);
  EXPECT_TRUE(e->GetDamageOk());
}

// Checks the same sequence in forms 0 and 1: a shot takes life, a slash takes none, and the
// knock-back gives back what the shot took.
TEST_F(ThreeFormBoss, InTheFirstFormsSlashesNeverHurtShotsDoAndTheNextKnockBackRestoresFullLife) {
  struct Case {
    const char* what;
    int knocks_before;  // 0: form 0; 3: form 1
  } cases[] = {{"form 0", 0}, {"form 1", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc380* e = Ready();
    ASSERT_NE(e, nullptr);
    // Form 1 is reached by three real knock-backs, the last of which advances the form.
    for (int i = 0; i < c.knocks_before; ++i) ASSERT_TRUE(KnockBack(e));
    ASSERT_EQ(e->GetForm(), c.knocks_before ? 1 : 0);
    KdPoint at = *e->GetPosition();
    SPowerData shot = Blow(1, 150);
    e->Damage(&at, &shot);
    EXPECT_EQ(e->GetLife(), kLife - 150) << "a shot is damage as usual";
    SPowerData slash = Blow(0, 150);
    EXPECT_EQ(e->Damage(&at, &slash), 2);
    // Life is still 850 right after the slash. It returns to 1000 only when the knock-back
    // animation starts, so the order of these checks matters.
    EXPECT_EQ(e->GetLife(), kLife - 150) << "a slash takes no life";
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_KNOCK_BACK);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimKnockBack; }, 10));
    EXPECT_EQ(e->GetLife(), kLife);
    EXPECT_EQ(e->GetSecond(), 300);
    EXPECT_FALSE(e->GetDamageOk()) << "no damage while knocked back";
    // The boss is removed, with one frame for the task to go, before the next case spawns its own.
    e->Kill();
    Frames(1);
  }
}

TEST_F(ThreeFormBoss, OnlyInFormTwoCanAShotOrSpellKillIt) {
  // A shot or spell worth twice its life: in the dancing forms it leaves 1 life and knocks the
  // boss back, which restores the whole; in form 2 it kills.
  struct Case {
    s16 form;
    u8 rate_class;
    bool dies;
  } cases[] = {{0, 1, false}, {0, 2, false}, {1, 1, false}, {1, 2, false}, {2, 1, true}, {2, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "form " << c.form << ", class " << int{c.rate_class});
    CEc380* e = Ready();
    ASSERT_NE(e, nullptr);
    // Sets the form directly; this test needs only its damage rule, not the option or the gauge.
    e->SetForm(c.form);
    KdPoint at = *e->GetPosition();
    // 2000 points against a life of 1000, so the result depends on the form's least life and not
    // on a narrow margin.
    SPowerData shot = Blow(c.rate_class, kLife * 2);
    const int answer = e->Damage(&at, &shot);
    if (c.dies) {
      EXPECT_EQ(answer, HIT_STATE_KILL);
      EXPECT_EQ(e->GetLife(), 0);
      // The death steps are numbered from ENEMY_STEP_DEAD_START upwards, so this accepts whichever
      // of them the boss has reached. The dancing forms are checked against the same border from
      // below.
      EXPECT_TRUE(RunUntil([e] { return e->GetActionStep() >= ENEMY_STEP_DEAD_START; }, 10));
    } else {
      EXPECT_EQ(answer, HIT_STATE_DAMAGE);
      EXPECT_EQ(e->GetLife(), 1);
      EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_KNOCK_BACK);
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimKnockBack; }, 10));
      EXPECT_EQ(e->GetLife(), kLife);
      EXPECT_LT(e->GetActionStep(), ENEMY_STEP_DEAD_START);
    }
    e->Kill();
    Frames(1);
  }
}

// Unlike the shot worth twice its life, these blows must give HIT_STATE_KILL in the dancing forms
// too, and lead to ENEMY_STEP_KILLED instead of the staged death.
TEST_F(ThreeFormBoss, AFallOrWaterBlowKillsItOutrightInEveryForm) {
  // A death ground's blow kills before life is weighed: the least life of the dancing forms holds
  // against blows that wear the life down, not against these.
  struct Case {
    s16 form;
    u8 attribute;
  };
  for (const Case& c : {Case{0, ATTACK_ATTRI_FALL}, Case{0, ATTACK_ATTRI_WATER}, Case{1, ATTACK_ATTRI_FALL},
                        Case{1, ATTACK_ATTRI_WATER}, Case{2, ATTACK_ATTRI_FALL}}) {
    SCOPED_TRACE(testing::Message() << "form " << c.form << ", attribute " << int{c.attribute});
    CEc380* e = Ready();
    ASSERT_NE(e, nullptr);
    e->SetForm(c.form);
    KdPoint at = *e->GetPosition();
    SPowerData death;
    death.MakeDeathTuch(static_cast<AttackAttri>(c.attribute));
    EXPECT_EQ(e->Damage(&at, &death), HIT_STATE_KILL);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_KILLED);
    // The boss ends its own task here, so this loop needs no Kill() before the next case.
    ASSERT_TRUE(RunUntil([e] { return !Alive(e); }, 10));
  }
}

// Follows one teleport frame by frame through its alpha values, then repeats knock-backs to check
// which points are chosen.
TEST_F(ThreeFormBoss, EachKnockBackTeleportsItWithAFadeToAnotherPointOfItsForm) {
  CEc380* e = Ready({.fade = 5});
  ASSERT_NE(e, nullptr);
  std::vector<f32> alphas;
  SPowerData slash = Blow(0);
  KdPoint at = *e->GetPosition();
  ASSERT_EQ(e->Damage(&at, &slash), 2);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_IDLE2; }, 60));
  // Fading out over 5 frames, the move, fading in over 5 frames; the first step runs in the frame
  // the knock-back ends.
  if (e->GetConstantMaterial()) alphas.push_back(e->GetConstantMaterialColor()->a);
  // Takes one alpha sample a frame while the teleport lasts. The cap of 20 is more than twice the
  // nine samples expected, so a fade that is too long fails on the count below.
  while (e->GetActionStep() == ENEMY_STEP_IDLE2 && alphas.size() < 20) {
    Frames(1);
    if (e->GetConstantMaterial()) alphas.push_back(e->GetConstantMaterialColor()->a);
    // Asked again after the frame, because that frame may have ended the teleport, and then the
    // boss is open to damage and lock-on again.
    if (e->GetActionStep() == ENEMY_STEP_IDLE2) {
      EXPECT_FALSE(e->GetDamageOk());
      EXPECT_FALSE(e->CheckLockOk());
    }
  }
  // With a fade of 5 each step is 1/5. Five samples go out from 1.0 to 0.2 and four come in from
  // 0.2 to 0.8. The fifth step in would be 1.0, but it switches the constant material off and
  // returns to the dance, so it leaves no sample.
  const std::vector<f32> expected = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.2f, 0.4f, 0.6f, 0.8f};
  ASSERT_EQ(alphas.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(alphas[i], expected[i], 1e-5f) << i;
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_RUN);
  EXPECT_FALSE(e->GetConstantMaterial());
  EXPECT_TRUE(e->GetDamageOk());
  EXPECT_TRUE(e->CheckLockOk());
  EXPECT_EQ(e->GetShadowAlpha(), 1.0f) << "the last fade step shows it whole";
  // Form 0 chooses among points 0 to 3 of the position table.
  const s16 p = Anim(e)->GetLastPoint();
  EXPECT_GE(p, 0);
  EXPECT_LE(p, 3);
  // Compared exactly: the boss must stand on the table's point itself, not near it.
  EXPECT_EQ(e->GetPosition()->x, e380_pos_tbl[p].x);
  EXPECT_EQ(e->GetPosition()->z, e380_pos_tbl[p].z);
  // Never the same point twice running.
  for (int i = 0; i < 12; ++i) {
    const s16 before = Anim(e)->GetLastPoint();
    ASSERT_TRUE(KnockBack(e));
    const s16 now = Anim(e)->GetLastPoint();
    EXPECT_NE(now, before);
    const int form = e->GetForm();
    // The limit table gives the first and last point allowed in a form, both included. The form is
    // read after the knock-back, since a form change already applies to the teleport that follows
    // it.
    EXPECT_GE(now, e380_pos_limit_tbl[form][0]);
    EXPECT_LE(now, e380_pos_limit_tbl[form][1]);
    // One knock-back came before this loop, so its sixth pass is the seventh knock-back and
    // reaches form 2. The boss is then in its taunt and takes no damage, so another KnockBack()
    // would fail.
    if (form == 2) break;
  }
}

TEST_F(ThreeFormBoss, TheThirdKnockBackBringsTheOptionAndTheSeventhTheGaugeFloorsAndSecondMusic) {
  // A global that outlives the scene. It is cleared here and again at the end, so that neither
  // this test nor a later one starts with the floors already raised.
  Tazrel_Flag = 0;
  CEc380* e = Ready();
  ASSERT_NE(e, nullptr);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(KnockBack(e));
  EXPECT_EQ(e->GetForm(), 0);
  EXPECT_EQ(e->GetOption(), nullptr);
  ASSERT_TRUE(KnockBack(e));
  EXPECT_EQ(e->GetForm(), 1);
  ASSERT_NE(e->GetOption(), nullptr);
  EXPECT_EQ(e->GetOption()->GetParent(), e) << "a child of the boss";
  EXPECT_TRUE(EffectStarted(Real(1000680)));

  // The option follows, spins and fades with the boss.
  const s32 yaw = e->GetOption()->GetRotation()->y;
  // One frame turns the option by 182 units, about one degree where 65536 units make a full turn.
  Frames(1);
  EXPECT_EQ(e->GetOption()->GetRotation()->y, yaw + 182);
  EXPECT_EQ(e->GetOption()->GetPosition()->x, e->GetPosition()->x);
  SPowerData slash = Blow(0);
  KdPoint at = *e->GetPosition();
  // The fourth knock-back is struck by hand, because KnockBack() returns only after the fade and
  // the option has to be seen in the middle of it.
  ASSERT_EQ(e->Damage(&at, &slash), 2);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_IDLE2 && e->GetConstantMaterial(); }, 60));
  Frames(2);
  EXPECT_TRUE(e->GetOption()->GetConstantMaterial());
  EXPECT_EQ(e->GetOption()->GetConstantMaterialAlpha(), e->GetConstantMaterialAlpha());
  EXPECT_LT(e->GetOption()->GetConstantMaterialColor()->a, 1.0f);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN; }, 60));  // the fourth

  // The fifth and sixth knock-backs, which must not bring form 2 yet.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(KnockBack(e));
  EXPECT_EQ(e->GetForm(), 1);
  EXPECT_EQ(e->GetBossGauge(), nullptr);
  EXPECT_EQ(Tazrel_Flag, 0);
  // The seventh: a shot first, so the gauge must start from the restored life.
  SPowerData shot = Blow(1, 200);
  e->Damage(&at, &shot);
  ASSERT_EQ(e->GetLife(), kLife - 200);
  // The seventh knock-back. Life goes from 800 back to 1000 during it, and the gauge must be
  // created with the restored value.
  ASSERT_TRUE(KnockBack(e, 400));
  EXPECT_EQ(e->GetForm(), 2);
  ASSERT_NE(e->GetBossGauge(), nullptr);
  EXPECT_EQ(e->GetBossGauge()->GetParent(), e);
  EXPECT_EQ(Tazrel_Flag, 1) << "the boss-appear floors rise";
  EXPECT_EQ(Anim(e)->GetLastPoint(), 10) << "the first teleport of form 2";
  EXPECT_EQ(e->GetPosition()->z, 80.0f);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_TAUNT);
  // The bar is read only after two more frames, which the gauge is given to build it.
  Frames(2);
  ASSERT_NE(e->GetBossGauge()->GetBar(), nullptr);
  EXPECT_EQ(e->GetBossGauge()->GetBar()->GetGaugeHP(), kLife) << "full life on the gauge";
  Tazrel_Flag = 0;
}

// The sweep runs down the point table from its end, so the soldier at index 26 must be hit first
// and the one at index 0 last.
TEST_F(ThreeFormBoss, TheTauntsSweepStrikesAlongTheArenaEdgeFromTheLastPointOn) {
  CEc380* e = Ready();
  ASSERT_NE(e, nullptr);
  // Characters standing by three sweep points: the first visited, one midway and the last.
  fixture::EnemyPackage soldier;
  soldier.difficulty[0][0].object.life = 100;
  std::vector<CEc100*> marks;
  // The order matters: marks[0] stands at the first point visited and marks[2] at the last.
  for (int i : {26, 13, 0}) {
    const KdPoint& p = e380_dmppos_tbl[i];
    marks.push_back(dynamic_cast<CEc100*>(Spawn(100, Package(soldier), {p.x, 0, p.z, 1})));
    ASSERT_NE(marks.back(), nullptr);
  }
  // The soldiers get 80 frames to settle before they are opened to damage. The check of their life
  // shows that nothing struck them before the sweep.
  Frames(80);
  for (CEc100* m : marks) {
    m->SetDamageOk(1);
    ASSERT_EQ(m->GetLife(), 100);
  }
  // Seven real knock-backs, since the taunt with its sweep follows the seventh.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(KnockBack(e, 400));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimTaunt; }, 5));
  EXPECT_FALSE(e->GetDamageOk());
  // Eight steps a point from the last one: the first point is struck at once.
  Frames(2);
  EXPECT_LT(marks[0]->GetLife(), 100);
  // The last point is still unharmed, which shows that the sweep travels and does not strike the
  // whole edge at once.
  EXPECT_EQ(marks[2]->GetLife(), 100);
  // Indices 26 down to 0 are 27 points; at eight steps each that makes 216 steps, which fits the
  // limit of 300 frames.
  ASSERT_TRUE(RunUntil([e] { return Anim(e)->GetSweepCounter() == 0; }, 300));
  for (CEc100* m : marks) EXPECT_LT(m->GetLife(), 100);
  // The taunt holds until its voice has ended, then the dance starts.
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN; }, 200));
  EXPECT_TRUE(e->GetDamageOk());
  // One more than the seven slashes struck above.
  EXPECT_EQ(Anim(e)->GetKnockCount(), 8);
}

// The phantom chance stays at 0 for the whole test, so the draw itself never holds an attack back.
// Only the living phantom stands in the way of a second one.
TEST_F(ThreeFormBoss, ASecondPhantomIsNeverLaunchedWhileOneLives) {
  CEc380* e = Ready({.phantom = 0});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimAttack04; }, 5));
  ASSERT_EQ(Bullets<CEc380BulletPhantom>().size(), 1u);
  CEc380BulletPhantom* first = Bullets<CEc380BulletPhantom>()[0];
  // The boss keeps a pointer to its phantom, which is what the rest of the test watches.
  EXPECT_EQ(e->GetPhantom(), first);
  EXPECT_GE(first->GetKind(), 1);
  EXPECT_LE(first->GetKind(), 2) << "form 0 sends kinds 1 and 2";
  EXPECT_FALSE(e->GetDamageOk());
  // The phantom attack holds 240 frames at its end, then the boss dances or teleports.
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN; }, 400));
  EXPECT_TRUE(e->GetDamageOk());
  for (int i = 0; i < 150 && Alive(first); ++i) {
    Frames(1);
    if (Alive(first)) {
      EXPECT_EQ(Bullets<CEc380BulletPhantom>().size(), 1u) << "frame " << i;
    }
  }
  // Once it is gone the boss may send the next; its member never names a dead one.
  for (int i = 0; i < 700; ++i) {
    Frames(1);
    CEc380BulletPhantom* p = e->GetPhantom();
    // Checked in every frame, so the pointer has to be cleared or replaced in the same frame in
    // which its phantom dies.
    ASSERT_TRUE(p == nullptr || Alive(p)) << "frame " << i;
    ASSERT_LE(Bullets<CEc380BulletPhantom>().size(), 1u) << "frame " << i;
  }
}

TEST_F(ThreeFormBoss, AGuardShootsAtMostOnceAndTheBurstComesOnTheThirtiethOffer) {
  int fired = 0, silent = 0;
  // Whether a guard fires its shot is left to chance. Eight rounds give both outcomes room to
  // appear, and the totals at the end require each of them at least once.
  for (int round = 0; round < 8; ++round) {
    // A draw from 0 to 100 always exceeds -1, so every guard leads on to the burst attack instead
    // of back to the dance.
    CEc380* e = Ready({.burst_above = -1});
    ASSERT_NE(e, nullptr);
    e->SetForm(2);
    // Four bits set, one for each side guarded.
    e->SetDefend(15);
    e->SetActionStep(ENEMY_STEP_DEFEND);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimDefend; }, 5));
    int shots = 0;
    while (AnimId(e) == kAnimDefend) {
      // Counts rises from one frame to the next instead of the bullets present, because a shot
      // stays alive over many frames and would be counted again and again.
      const int before = BulletsOfKind(EC380_BULLET_GUARD);
      Frames(1);
      shots += BulletsOfKind(EC380_BULLET_GUARD) > before;
    }
    EXPECT_LE(shots, 1);
    (shots ? fired : silent) += 1;
    EXPECT_EQ(e->GetDefend(), 0) << "the guard is dropped";
    EXPECT_EQ(e->GetActionStep(), EC380_STEP_ATTACK03);
    // Offers 1 to 29 are refused; the 30th enters and fires the burst.
    for (int offer = 1; offer < 30; ++offer) {
      // Checked before each frame, so a burst that enters too early is reported with the number of
      // the offer that let it in.
      ASSERT_NE(AnimId(e), kAnimAttack03) << offer;
      Frames(1);
    }
    EXPECT_EQ(AnimId(e), kAnimAttack03);
    // The loop above ran only 29 frames; the first offer had already been made in the frame that
    // ended the guard.
    EXPECT_EQ(Anim(e)->GetOfferCount(), 30);
    EXPECT_GE(BulletsOfKind(EC380_BULLET_GUARD), 1);
    e->Kill();
    Frames(1);
    // Bullets left over would still be counted in the next round, so they are removed along with
    // the boss.
    for (CEc380Bullet* b : Bullets<CEc380Bullet>()) b->Kill();
    Frames(1);
  }
  EXPECT_GT(fired, 0);
  EXPECT_GT(silent, 0);
}

TEST_F(ThreeFormBoss, AFormTwoKnockBackDuringAGuardBreakLeavesItOpenInIdle) {
  struct Case {
    const char* what;
    bool guard_break;
  } cases[] = {{"guard broken", true}, {"no guard break", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc380* e = Ready({.wait_guard_break = 20});
    ASSERT_NE(e, nullptr);
    e->SetForm(2);
    // Tells the boss that a guard break is going on. It is cleared as soon as the knock-back
    // animation has started, so the boss has to remember the state from the start of the
    // knock-back.
    hook().now_guard_break = c.guard_break ? 1 : 0;
    // The step is set directly, without a blow, so the two cases differ in the guard break alone.
    e->SetActionStep(ENEMY_STEP_KNOCK_BACK);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimKnockBack; }, 5));
    hook().now_guard_break = 0;
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != kAnimKnockBack; }, 60));
    if (c.guard_break) {
      EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
      EXPECT_TRUE(e->GetDamageOk());
      int idle = 0;
      while (e->GetActionStep() == ENEMY_STEP_NORMAL && idle < 100) {
        Frames(1);
        ++idle;
      }
      // The record's 20 frames of waiting and one for the change of step, with a frame of
      // tolerance either way.
      EXPECT_NEAR(idle, 21, 1) << "waits offset 156 frames";
      // Then it dances and teleports away at once.
      EXPECT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_IDLE2; }, 5));
    } else {
      // Without a guard break the knock-back goes straight into the teleport, and the boss stays
      // closed to damage.
      EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_IDLE2);
      EXPECT_FALSE(e->GetDamageOk());
    }
    e->Kill();
    Frames(1);
  }
}

TEST_F(ThreeFormBoss, TheComboStrikesBesideThePlayerFiveTimesAndEndsWithTheBlast) {
  CEc380* e = Ready();
  ASSERT_NE(e, nullptr);
  e->SetForm(2);
  // The player stands away from the origin, so a boss found near (40, 40) can only have moved
  // there for the strike.
  hook().Place({40, 0, 40, 1}, 0);
  e->SetActionStep(EC380_STEP_ATTACK02);
  std::vector<int> hits;
  bool blast = false;
  for (int i = 0; i < 600 && e->GetActionStep() != ENEMY_STEP_IDLE2; ++i) {
    const int before = AnimId(e);
    Frames(1);
    // Counts only the frame in which the strike animation begins. This works because another
    // animation comes between two strikes.
    if (AnimId(e) == kAnimAttack00 && before != kAnimAttack00) {
      hits.push_back(e->GetMotionId());
      // Beside the player means within 2 units on each axis.
      EXPECT_LE(std::fabs(e->GetPosition()->x - 40.0f), 2.0f);
      EXPECT_LE(std::fabs(e->GetPosition()->z - 40.0f), 2.0f);
      EXPECT_FALSE(e->GetDamageOk());
    }
    // Remembered once seen, because the blast may be gone again before the loop ends.
    blast = blast || BulletsOfKind(EC380_BULLET_COMBO) > 0;
  }
  // Five strikes, each with its own motion and in this order. Motion 18, the last, is the one
  // given a longer track in Boss().
  EXPECT_EQ(hits, (std::vector<int>{14, 15, 16, 17, 18}));
  EXPECT_TRUE(blast) << "the last hit fires its blast";
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_IDLE2) << "then it dances and teleports away";
}

TEST_F(ThreeFormBoss, TheFormTwoEnemySetTimerStopsWhileEightCalledEnemiesLive) {
  // An interval of 1000 keeps the timer from running out, as the test lasts only a few dozen
  // frames after the form is set.
  CEc380* e = Ready({.call = 1000});
  ASSERT_NE(e, nullptr);
  e->SetForm(2);
  Frames(10);
  // Exactly one count for each frame since the form was set, so the dance in form 0 before it
  // added nothing.
  EXPECT_EQ(e->GetCallCounter(), 10);
  fixture::EnemyPackage called;
  // The boss recognises its called enemies by this object id; the soldiers are otherwise ordinary.
  called.difficulty[0][0].object.object_id = EC380_CALLED_ENEMY_ID;
  std::vector<TlTask*> eight;
  for (int i = 0; i < 8; ++i) eight.push_back(Spawn(100, Package(called), {-50.0f + 10.0f * i, 0, -60, 1}));
  Frames(1);
  // Read one frame after the eighth soldier appears, so the boss has had a turn to find all of
  // them.
  const s32 held = e->GetCallCounter();
  Frames(20);
  EXPECT_EQ(e->GetCallCounter(), held);
  // Seven are left, and the timer must go on from where it stopped.
  eight[0]->Kill();
  Frames(5);
  EXPECT_GT(e->GetCallCounter(), held);
}

TEST_F(ThreeFormBoss, TheGaugeShowsTheLifeEveryFrameInFormTwo) {
  CEc380* e = Ready();
  ASSERT_NE(e, nullptr);
  // SetForm(2) would not do here, because the gauge is created by the seventh knock-back.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(KnockBack(e, 400));
  ASSERT_NE(e->GetBossGauge(), nullptr);
  KdPoint at = *e->GetPosition();
  for (s32 life : {120, 35}) {
    SPowerData shot = Blow(1, life);
    const s32 before = e->GetLife();
    // The boss is in its taunt and closed to damage, so it is opened by hand before each shot.
    // Life goes from 1000 to 880 and then to 845.
    e->SetDamageOk(1);
    e->Damage(&at, &shot);
    ASSERT_EQ(e->GetLife(), before - life);
    Frames(1);
    EXPECT_EQ(e->GetBossGauge()->GetBar()->GetGaugeHP(), before - life);
  }
  Tazrel_Flag = 0;
}

TEST_F(ThreeFormBoss, TheWinPoseNeverEndsAndSignalsOnceItsVoiceHasEnded) {
  CEc380* e = Ready();
  ASSERT_NE(e, nullptr);
  // Marks the player as dying, which is what sends the boss into its win pose.
  hook().dead_start = 1;
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimWin; }, 60));
  EXPECT_EQ(e->GetWaitCounter(), 1800);
  EXPECT_FALSE(e->CheckEndWinAction());
  int frames = 0;
  // The cap ends the loop if the signal never comes, and the expectation after it then fails.
  while (!e->CheckEndWinAction() && frames < 200) {
    Frames(1);
    ++frames;
  }
  EXPECT_TRUE(e->CheckEndWinAction());
  // The voice lasts 40 frames; the bound asks for only half of that.
  EXPECT_GE(frames, 20) << "not before its voice has ended";
  // The signal does not end the pose: it must still hold 300 frames later.
  Frames(300);
  EXPECT_EQ(AnimId(e), kAnimWin);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_WINPOSE);
}

TEST_F(ThreeFormBoss, TheDeathHoldsWhileItsVoicePlaysThenLeavesACorpse) {
  CEc380* e = Ready();
  ASSERT_NE(e, nullptr);
  e->SetForm(2);
  KdPoint at = *e->GetPosition();
  // A shot worth twice its life, which kills only in form 2.
  SPowerData kill = Blow(1, kLife * 2);
  e->SetDamageOk(1);
  e->Damage(&at, &kill);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_DEAD; }, 200));
  EXPECT_EQ(e->GetDeadMotionId(), 31);
  // The death step is reached before the corpse is ready; the voice of 50 frames lies between the
  // two.
  EXPECT_FALSE(e->CheckCorpse());
  ASSERT_TRUE(RunUntil([e] { return e->CheckCorpse() != 0; }, 200));
  EXPECT_GE(e->GetActionStepCount(), 0);
}

}  // namespace

namespace {

TEST_F(ThreeFormBoss, InFormTwoASlashOrShotNearbyIsGuardedAgainstOnlyOnTheGround) {
  struct Case {
    const char* what;
    // A pointer to the player's setter, so that one table can drive slashes and shots alike.
    gametest::PlayerHook::JustSetter just;
    f32 player_z;
    int on_ground;
    bool guards;
  } cases[] = {{"a slash nearby", &CPlayer::SetJustSlash, 3.0f, 1, true},
               {"a shot nearby", &CPlayer::SetJustShot, 3.0f, 1, true},
               {"a slash from afar", &CPlayer::SetJustSlash, 60.0f, 1, false},
               {"a slash at a boss on a raised floor", &CPlayer::SetJustSlash, 3.0f, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc380* e = Ready();
    ASSERT_NE(e, nullptr);
    e->SetForm(2);
    e->SetOnGround(c.on_ground);
    hook().Place({0, 0, c.player_z, 1}, 0);
    Frames(2);
    // Two frames close to the player must not raise the guard; being near is not enough without a
    // slash or shot.
    ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_RUN);
    hook().Just(c.just);
    // The guard has to go up in the very next frame, before the blow could arrive.
    Frames(1);
    EXPECT_EQ(e->GetActionStep() == ENEMY_STEP_DEFEND, c.guards);
    EXPECT_EQ(e->GetDefend() == 15, c.guards) << "a guard on all four sides";
    e->Kill();
    Frames(1);
  }
}

TEST_F(ThreeFormBoss, OnARaisedFloorItSendsTheBladeHoldsThenWaitsAndTeleports) {
  // A blade chance of 0 makes the attack certain, and the wait of 12 differs from the default so
  // that it can be recognised below.
  CEc380* e = Ready({.wait_blade = 12, .blade = 0});
  ASSERT_NE(e, nullptr);
  e->SetForm(2);
  e->SetOnGround(0);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == EC380_STEP_ATTACK01; }, 5));
  Frames(2);
  ASSERT_NE(e->GetPhantom(), nullptr);
  // The blade is held in the same member as the phantoms.
  EXPECT_EQ(e->GetPhantom()->GetKind(), EC380_BULLET_BLADE);
  EXPECT_NEAR(e->GetPhantom()->GetPosition()->y, e->GetPosition()->y + 7.0f, 1e-4f);
  EXPECT_FALSE(e->GetDamageOk());
  // The motion (30 frames) then 240 held frames.
  int frames = 0;
  while (e->GetActionStep() == EC380_STEP_ATTACK01 && frames < 400) {
    Frames(1);
    ++frames;
  }
  // The count starts after the two frames already run above, hence the tolerance of 3 around 270.
  EXPECT_NEAR(frames, 30 + 240, 3);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
  EXPECT_TRUE(e->GetDamageOk());
  // The wait is taken from the record's blade wait, not from the combo or guard-break waits.
  EXPECT_EQ(e->GetWaitCounter(), 12);
  EXPECT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_IDLE2; }, 20)) << "dances, then teleports";
}

}  // namespace
