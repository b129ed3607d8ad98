// Blows against the player (protection, side rates, statuses and the reaction they start, the
// cause of death), the meters of the frame step (sword drain, clamping, the guest character's
// stocks), the status countdowns, the spells and the multi-kill pose, on a player in a running stage.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/collision/col_link.h"
#include "game/frontend/draw_player_info.h"
#include "game/game_access.h"
#include "game/objects/object_sound.h"
#include "game/objects/player_animation.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_info.h"
#include "game/objects/target_base.h"
#include "player_fixture.h"
#include "support/game/enemy_scene.h"

namespace {

using fixture::PlayerPackage;
using playertest::PlayerStage;

SPowerData Blow(s32 life, u8 attribute, u8 rateClass = 127, u8 frames = 0, u8 knockFly = 0) {
  SPowerData p;
  p.Init();
  p.life = life;
  p.attribute = attribute;
  p.rateClass = rateClass;
  p.statusFrames = frames;
  p.knockFly = knockFly;
  p.soundKind = 0;
  return p;
}

// The object sound n was requested while `f` ran.
bool Played(int n, const std::function<void()>& f) {
  _SoundData[n].current = 0;
  f();
  return _SoundData[n].current != 0;
}

// A character whose blows have a damage sound (kind 1) and whose first class rate is 1.5.
PlayerPackage Character() {
  PlayerPackage p;
  p.object.character_kind = 1;
  p.object.class_rate = {1.5f, 1.0f, 1.0f, 1.0f};
  return p;
}

class PlayerCombat : public PlayerStage {
 protected:
  void SetUp() override {
    PlayerStage::SetUp();
    SetPlayingPCNo(0);
  }
  void TearDown() override {
    SetPlayingPCNo(0);
    PlayerStage::TearDown();
  }
  int State(CPlayer* p) const { return p->GetAnimation()->GetAnimationId(); }
  // A point 10 in front of the player (it faces +z) and one 10 to its side.
  KdPoint front_{0, 0, 10, 1};
  KdPoint side_{10, 0, 0, 1};
};

TEST_F(PlayerCombat, BlowsAreWeighedByProtectionRatesAndStatuses) {
  struct Row {
    const char* what;
    void (*package)(PlayerPackage&);
    std::function<void(CPlayer*)> before;
    SPowerData power;
    bool fromSide;
    int answer;
    std::function<void(CPlayer*)> after;  // with the player stepped once
  };
  SPowerData fall;
  fall.MakeDeathFall();
  SPowerData water;
  water.MakeDeathWater();
  const Row rows[] = {
      {"an ordinary blow inside the no-damage window of a damaging hit", nullptr,
       [&](CPlayer* p) {
         SPowerData first = Blow(10, 1);
         ASSERT_EQ(p->Damage(&front_, &first), 2);
         EXPECT_EQ(p->GetNoDamageCount(), 60);
       },
       Blow(10, 1), false, 3, [](CPlayer* p) { EXPECT_EQ(p->GetLife(), 990); }},
      {"a fall passes the invincibility spell", nullptr, [](CPlayer* p) { p->SetInvincibleCount(100); }, fall, false,
       2,
       [](CPlayer* p) {
         EXPECT_EQ(p->GetLife(), 0);
         EXPECT_EQ(p->GetDeathCause(), 3);
       }},
      {"water passes the no-damage window", nullptr, [](CPlayer* p) { p->SetNoDamageCount(40); }, water, false, 2,
       [](CPlayer* p) {
         EXPECT_EQ(p->GetLife(), 0);
         EXPECT_EQ(p->GetDeathCause(), 4);
       }},
      {"an ordinary killing blow", nullptr, nullptr, Blow(5000, 1), false, 2,
       [](CPlayer* p) {
         EXPECT_EQ(p->GetLife(), 0);
         EXPECT_EQ(p->GetDeathCause(), 1);
       }},
      {"a front rate of exactly 0", [](PlayerPackage& k) { k.object.defence[0] = 0.0f; }, nullptr, Blow(100, 1), false,
       3,
       [](CPlayer* p) {
         EXPECT_EQ(p->GetLife(), 1000);
         EXPECT_EQ(_sound_data.se, 0);
         EXPECT_EQ(p->GetNoDamageCount(), 0);
       }},
      {"the side rate halves a blow from the side", [](PlayerPackage& k) { k.object.defence[2] = k.object.defence[3] = 0.5f; }, nullptr,
       Blow(100, 1), true, 2, [](CPlayer* p) { EXPECT_EQ(p->GetLife(), 950); }},
      {"a second burning blow while the first burns",
       nullptr,
       [&](CPlayer* p) {
         SPowerData burn = Blow(10, 1, 2, 30);
         ASSERT_EQ(p->Damage(&front_, &burn), 2);
         EXPECT_EQ(p->GetBurnCount(), 30);
         p->SetNoDamageCount(0);
       },
       Blow(10, 1, 2, 30), false, 3, [](CPlayer* p) { EXPECT_EQ(p->GetLife(), 990); }},
      {"paralysis, its frames times the class rate", nullptr, nullptr, Blow(0, 1, 1, 20), false, 2,
       [&](CPlayer* p) {
         EXPECT_EQ(State(p), ANIM_ID_PARALYZE);
         EXPECT_EQ(*p->GetParalysisCounter(), 30);  // entered: its first frame comes with the next step
       }},
      {"freeze", nullptr, nullptr, Blow(0, 1, 3, 20), false, 2,
       [&](CPlayer* p) {
         EXPECT_EQ(State(p), ANIM_ID_FREEZE);
         EXPECT_EQ(*p->GetFreezeCounter(), 20);
       }},
      {"knock-fly turns to face the blow", nullptr, nullptr, Blow(10, 1, 127, 0, 1), true, 2,
       [&](CPlayer* p) {
         EXPECT_EQ(State(p), ANIM_ID_KNOCK_FLY);
         EXPECT_EQ(p->GetRotation()->y, 16384);
       }},
      {"a healing blow beyond every count leaves the life full, not dead", nullptr, nullptr,
       Blow(-2000000000, 1, 1, 0), false, 2,
       [](CPlayer* p) {
         EXPECT_EQ(p->GetLife(), 1000);
         EXPECT_EQ(p->GetDeathCause(), 0);
       }},
      {"attribute 4 is a damage reaction", nullptr, nullptr, Blow(10, 4), false, 2,
       [&](CPlayer* p) { EXPECT_EQ(State(p), ANIM_ID_DAMAGE); }},
      {"attribute 1 knocks back, from the front with motion 64", nullptr, nullptr, Blow(10, 1), false, 2,
       [&](CPlayer* p) {
         EXPECT_EQ(State(p), ANIM_ID_KNOCK_BACK);
         EXPECT_EQ(p->GetAnimation()->GetMotionId(), 64);
         EXPECT_EQ(p->GetDamageOk(), 0);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PlayerPackage k = Character();
    if (r.package) r.package(k);
    CPlayer* p = Make(k);
    p->Main();  // the first state: idle
    if (r.before) r.before(p);
    SPowerData power = r.power;
    _sound_data.se = 0;
    EXPECT_EQ(p->Damage(r.fromSide ? &side_ : &front_, &power), r.answer);
    p->Main();
    if (r.after) r.after(p);
  }
}

TEST_F(PlayerCombat, ABlowWithoutAPowerRowHasNoEffect) {
  CPlayer* p = Make(Character());
  p->Main();
  EXPECT_EQ(p->Damage(&front_, nullptr), HIT_STATE_NO_EFFECT);
  EXPECT_EQ(p->DamageFloor(&front_, nullptr), HIT_STATE_NO_EFFECT);
  EXPECT_EQ(p->GetLife(), 1000);
}

TEST_F(PlayerCombat, ADamagingBlowPlaysItsSoundAndMarksTheScoreCard) {
  CPlayer* p = Make(Character());
  SPowerData blow = Blow(10, 1);
  ASSERT_NE(SoundGetDamageSeId(p, &blow, 0), 0);
  _sound_data.se = 0;
  EXPECT_EQ(p->Damage(&front_, &blow), 2);
  EXPECT_EQ(_sound_data.se, SoundGetDamageSeId(p, &blow, 0));
  EXPECT_EQ(GetStageCharaBase()->GetScoreCard().damage, 1u);
}

TEST_F(PlayerCombat, RootingPlaysItsSoundOnceAndSlowsTheWalkUntilItEnds) {
  CPlayer* p = Make(Character());
  p->Main();
  SPowerData root = Blow(0, 0, 4, 3);
  EXPECT_TRUE(Played(170, [&] { EXPECT_EQ(p->Damage(&front_, &root), 2); }));
  EXPECT_TRUE(p->CheckNowRooted());
  EXPECT_EQ(p->GetMotionMovedBaseScale(), 0.2f);
  EXPECT_EQ(PlayerRooted(p), 1);
  // A second rooting blow while rooted: no second sound.
  EXPECT_FALSE(Played(170, [&] { p->Damage(&front_, &root); }));
  for (int i = 0; i < 3; ++i) p->Main();
  EXPECT_FALSE(p->CheckNowRooted());
  EXPECT_EQ(p->GetMotionMovedBaseScale(), 1.0f);
}

TEST_F(PlayerCombat, StatusStatesCountDownAndRestoreTheBody) {
  CPlayer* p = Make(Character());
  p->Main();
  SPowerData paralyse = Blow(0, 1, 1, 2);  // 3 frames at the class rate 1.5
  p->Damage(&front_, &paralyse);
  p->Main();
  ASSERT_EQ(State(p), ANIM_ID_PARALYZE);
  EXPECT_EQ(p->GetMotionSpeed(), 0.0f);
  EXPECT_EQ(p->GetConstantMaterial(), 1);
  for (int i = 0; i < 3; ++i) p->Main();
  EXPECT_NE(State(p), ANIM_ID_PARALYZE);
  EXPECT_EQ(p->GetMotionSpeed(), 1.0f);
  EXPECT_EQ(p->GetConstantMaterial(), 0);
  EXPECT_EQ(p->GetScale()->x, 1.0f);
  EXPECT_FALSE(p->GetNowParalize());
}

// The character package carries none of the burn and invincibility effects: both states still end
// with their count.
TEST_F(PlayerCombat, BurnAndInvincibilityEndWithTheirCountWithoutTheirEffects) {
  CPlayer* p = Make(Character());
  p->Main();
  SPowerData burn = Blow(0, 1, 2, 3);
  ASSERT_EQ(p->Damage(&front_, &burn), 2);
  ASSERT_EQ(p->GetBurnHandle(), 0u);
  EXPECT_EQ(p->GetConstantMaterial(), 1);
  p->SetInvincibleCount(4);
  p->SetHitOk(0);
  p->StartInvincibleEffect(1000082);
  ASSERT_EQ(p->GetInvincibleHandle(), 0u);
  for (int i = 0; i < 3; ++i) p->Main();
  EXPECT_EQ(p->GetBurnCount(), 0);
  EXPECT_EQ(p->GetConstantMaterial(), 0);
  EXPECT_EQ(p->GetHitOk(), 0);  // one frame of invincibility left
  EXPECT_TRUE(Played(42, [&] { p->Main(); }));
  EXPECT_EQ(p->GetSpellNowInvincible(), 0);
  EXPECT_EQ(p->GetHitOk(), 1);
}

// The invincibility spell's three effects (the player's real ids: the character's 1000 plus the
// effect number's last three digits) in a running stage; the parameter is the count at which the
// closing effect takes over (performance offset 224).
class InvincibleEffects : public gametest::EnemyScene, public testing::WithParamInterface<s32> {
 protected:
  static constexpr u32 kOn = 1082, kClosing = 1087, kEnd = 1088;
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {kOn, kClosing, kEnd};
    s.player_package.performance.Int(224, GetParam());
    return s;
  }
};

// Five frames of invincibility: the closing effect holds the frames that begin with the count at or
// below the mark; at the end both stop, the end effect starts, hits come back, and nothing of the
// spell starts again.
TEST_P(InvincibleEffects, TheClosingEffectTakesTheLastFramesAndNothingStaysAfterTheEnd) {
  const s32 mark = GetParam();
  CPlayer* p = player();
  p->SetInvincibleCount(5);
  p->SetHitOk(0);
  p->StartInvincibleEffect(1000082);
  for (int f = 1; f <= 5; ++f) {
    Frames(1);
    SCOPED_TRACE(f);
    const s32 count = 6 - f;  // the count this frame began with
    EXPECT_EQ(EffectRunning(kClosing), f < 5 && count <= mark);
    EXPECT_EQ(EffectRunning(kOn), f < 5 && count > mark);
  }
  EXPECT_TRUE(EffectStarted(kEnd));
  EXPECT_EQ(p->GetHitOk(), 1);
  Forget();
  Frames(40);
  EXPECT_FALSE(EffectStarted(kClosing));
  EXPECT_FALSE(EffectRunning(kClosing));
  EXPECT_EQ(p->GetInvincibleHandle(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Marks, InvincibleEffects, testing::Values(0, 2));

TEST_F(PlayerCombat, MetersDrainTheSwordGaugeAndKeepTheStocksInBounds) {
  struct Case {
    const char* what;
    u8 character;
    s32 life, second, bullets;
    s32 lifeAfter, secondAfter, bulletsAfter;
    u8 cause;
  };
  // The default record drains 1 a frame from each; at most 99 bullets; character 0 on stage 1 has
  // its sword asleep.
  const Case cases[] = {
      {"the drain takes the second value first", 1, 500, 5, 3, 500, 4, 3, 0},
      {"then life", 1, 500, 0, 3, 499, 0, 3, 0},
      {"life drained to 0 is a death by the sword", 1, 1, 0, 3, 0, 0, 3, 2},
      {"life already at 0 is no death by the sword", 1, 0, 0, 3, 0, 0, 3, 0},
      {"life, second value and bullets kept within their maxima", 1, 5000, 9000, 500, 1000, 500, 99, 0},
      {"negative stocks raised to 0", 1, 10, 10, -4, 10, 9, 0, 0},
      {"a sleeping sword keeps no second value and drains nothing", 0, 700, 300, 3, 700, 0, 3, 0},
      {"the guest character keeps full bullets and no second value", 2, 700, 300, 3, 700, 0, 99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPlayingPCNo(c.character);
    CPlayer* p = Make(Character());
    p->SetLife(c.life);
    p->SetSecond(c.second);
    p->AddBulletStock(c.bullets - p->GetBulletStock());
    p->Main();
    EXPECT_EQ(p->GetLife(), c.lifeAfter);
    EXPECT_EQ(p->GetSecond(), c.secondAfter);
    EXPECT_EQ(p->GetBulletStock(), c.bulletsAfter);
    EXPECT_EQ(p->GetDeathCause(), c.cause);
    ASSERT_NE(p->GetDrawPlayerInfo(), nullptr);
    EXPECT_EQ(p->GetDrawPlayerInfo()->GetHP(), c.lifeAfter);
    // Character 0 on stage 1 has no slash gauge and character 2 no kunai counter: their HUD keeps
    // the values it was made with.
    DrawPlayerInfo* hud = p->GetDrawPlayerInfo();
    if (hud->GetSlashInfo()) {
      EXPECT_EQ(hud->GetSLASHP(), c.secondAfter);
    }
    EXPECT_EQ(hud->GetSlashInfo() != nullptr, c.character == 1);
    if (hud->GetKunaiInfo()) {
      EXPECT_EQ(hud->GetKunaiNum(), c.bulletsAfter);
    }
    EXPECT_EQ(hud->GetKunaiInfo() != nullptr, c.character != 2);
  }
}

TEST_F(PlayerCombat, WithoutTheHudNothingIsDrainedOrClamped) {
  GetStageCntlRoot()->GetStageInfo()->SetStatus(STAGE_DEBUG_NO_HUD);
  SetPlayingPCNo(1);
  CPlayer* p = Make(Character());
  ASSERT_EQ(p->GetDrawPlayerInfo(), nullptr);
  p->SetLife(5000);
  p->AddBulletStock(500);
  p->Main();
  EXPECT_EQ(p->GetLife(), 5000);
  EXPECT_EQ(p->GetSecond(), 500);
  EXPECT_EQ(p->GetBulletStock(), 520);
}

TEST_F(PlayerCombat, SpellsCostAStockAndLeaveAThirtyFrameWindow) {
  struct Case {
    PlayerSpellType type;
    const char* what;
  };
  for (const Case& c : {Case{PST_BLAST, "blast"}, Case{PST_INVINCIBLE, "invincibility"}, Case{PST_SHOCKWAVE, "shockwave"}}) {
    SCOPED_TRACE(c.what);
    CPlayer* p = Make(Character());
    p->Main();
    p->SetSpellType(c.type);
    ASSERT_EQ(p->GetSpellStock(), 1);
    Pad(1ull << 40, 1ull << 40);  // L2: magic
    p->Main();
    Pad(0, 0);
    ASSERT_EQ(State(p), ANIM_ID_SPELL);
    EXPECT_EQ(p->GetSpellStock(), 0);
    EXPECT_EQ(p->GetSpellTypeNow(), c.type);
    EXPECT_EQ(p->GetNowSpell(), 1);
    EXPECT_EQ(p->GetHitOk(), 0);
    for (int i = 0; i < 40 && State(p) == ANIM_ID_SPELL; ++i) p->Main();
    ASSERT_NE(State(p), ANIM_ID_SPELL);
    EXPECT_EQ(p->GetSpellTypeNow(), PST_NONE);
    EXPECT_EQ(p->GetNowSpell(), 0);
    // Counted down once by the frame that ended the spell's state... the window starts at 30.
    EXPECT_GE(p->GetNoDamageCount(), 29);
    SPowerData blow = Blow(10, 1);
    EXPECT_EQ(p->Damage(&front_, &blow), 3);
    EXPECT_EQ(p->GetSpellNowInvincible(), c.type == PST_INVINCIBLE ? 1 : 0);
    EXPECT_EQ(p->GetSpellNowShockWave(), c.type == PST_SHOCKWAVE ? 1 : 0);
    EXPECT_EQ(p->GetHitOk(), c.type == PST_INVINCIBLE ? 0 : 1);
  }
}

TEST_F(PlayerCombat, TheDirectionButtonsStepTheSpellType) {
  CPlayer* p = Make(Character());
  struct Step {
    u64 press;
    PlayerSpellType after;
  };
  // Up or right steps 1, 2, 3, 1; down or left steps back.
  const Step steps[] = {{0x1, PST_INVINCIBLE}, {0x8, PST_SHOCKWAVE}, {0x1, PST_BLAST},
                        {0x2, PST_SHOCKWAVE},  {0x4, PST_INVINCIBLE}, {0x2, PST_BLAST}, {0, PST_BLAST}};
  for (const Step& s : steps) {
    Pad(s.press, s.press);
    p->Main();
    EXPECT_EQ(p->GetSpellType(), s.after) << s.press;
  }
}

TEST_F(PlayerCombat, TheMultiKillPoseStopsThePlayerAndGivesItBack) {
  CPlayer* p = Make(Character());
  p->Main();
  p->GetVelocity()->Set(0.5f, 0.0f, 0.25f, 0.0f);
  p->StartBeKilled(BeKilledLevel{2});
  EXPECT_EQ(p->GetBeKilled(), 1);
  EXPECT_EQ(p->GetBeKilledLevel(), 2);
  EXPECT_EQ(p->GetPadEnable(), 0);
  EXPECT_EQ(p->GetHitOk(), 0);
  EXPECT_EQ(p->GetDrawPlayerInfo()->GetDrawStop(), 1);
  EXPECT_EQ(p->GetVelocity()->x, 0.0f);
  // Standing: one of the four ground poses.
  EXPECT_GE(p->GetBeKilledPose(), 72);
  EXPECT_LE(p->GetBeKilledPose(), 75);
  p->Main();
  EXPECT_EQ(State(p), ANIM_ID_BEKILLED);
  EXPECT_EQ(p->GetGravity(), 0);
  p->EndBeKilled();
  EXPECT_EQ(p->GetPadEnable(), 1);
  EXPECT_EQ(p->GetHitOk(), 1);
  EXPECT_EQ(p->GetDrawPlayerInfo()->GetDrawStop(), 0);
  EXPECT_EQ(p->GetVelocity()->x, 0.5f);
  EXPECT_EQ(p->GetVelocity()->z, 0.25f);
  // The invincibility spell keeps hits off.
  p->StartBeKilled(BeKilledLevel{1});
  p->SetInvincibleCount(50);
  p->EndBeKilled();
  EXPECT_EQ(p->GetHitOk(), 0);
}

TEST_F(PlayerCombat, TheDyingMotionFollowsTheCauseOfDeath) {
  struct Case {
    u8 cause;
    int motion;
    int collision;  // map collision kept
  };
  for (const Case& c : {Case{1, 80, 1}, Case{2, 81, 1}, Case{3, 20, 0}, Case{4, 20, 0}}) {
    SCOPED_TRACE(int(c.cause));
    CPlayer* p = Make(Character());
    p->Main();
    p->SetLife(0);
    p->SetDeathCause(c.cause);
    p->Main();
    EXPECT_EQ(State(p), ANIM_ID_DEAD_START);
    EXPECT_EQ(p->GetAnimation()->GetMotionId(), c.motion);
    EXPECT_EQ(p->GetCollision(), c.collision);
    EXPECT_EQ(p->GetHitOk(), 0);
    delete p;
    GetStageCharaBase()->SetPlayer(nullptr);
  }
}

TEST_F(PlayerCombat, AKillingBlowLeadsToTheDeadFlag) {
  CPlayer* p = Make(Character());
  p->Main();
  SPowerData blow = Blow(5000, 1);
  p->Damage(&front_, &blow);
  p->Main();
  EXPECT_EQ(State(p), ANIM_ID_DEAD_START);
  EXPECT_EQ(p->CheckDeadStart(), 1);
  EXPECT_EQ(p->GetPadEnable(), 0);
  EXPECT_EQ(p->GetAnimation()->GetMotionId(), 80);
  // Healing no longer helps.
  p->Healing(100, 0);
  EXPECT_EQ(p->GetLife(), 0);
  int frames = 0;
  while (!p->CheckDead() && frames < 700) {
    p->Main();
    ++frames;
  }
  EXPECT_EQ(State(p), ANIM_ID_DEAD);
  EXPECT_EQ(p->CheckDead(), 1);
  // No enemies: the win action counts as ended, so 60 frames of DEAD after the dying motion.
  EXPECT_GE(frames, 60);
  EXPECT_LT(frames, 120);
}

// An enemy the player's blows land on; not really dead after a kill.
class Victim : public CTargetBase {
 public:
  Victim(const KdPoint* at, TlMultiModelData* data) : CTargetBase(at, &KD_ZERO_ROTATION, data) { SetGravity(0); }
  int CheckRealDead() override { return 0; }
  void SetKind(s32 k) { _ob_characterKind = k; }
};

TEST_F(PlayerCombat, TheReactionToALandedBlowFollowsTheVictimsAnswer) {
  struct Case {
    const char* what;
    HitState hit;
    s32 value;
    u8 attribute;
    f32 push;
    int answer;
    int state;        // after a step; -1 not checked
    f32 victimVz;
    int listed;       // kills in the stage's list
    s32 removeCount;  // the stage's kill window
    bool killSound;
  };
  const Case cases[] = {
      {"guarded: the rebound", HIT_STATE_FLICK, 1, 1, 0.0f, 0, ANIM_ID_SLASH_FLICK00, 0.0f, 0, 0, false},
      {"no word from the victim: nothing more", HIT_STATE_DAMAGE, 0, 1, 2.0f, 1, -1, 0.0f, 0, 0, false},
      {"damaged: pushed along the facing, the window widened", HIT_STATE_DAMAGE, 1, 3, 2.0f, 1, -1, 2.0f, 0, 7, false},
      {"killed by a light blow: listed, the window reopened", HIT_STATE_KILL, 1, 1, 0.0f, 1, -1, 0.0f, 1, 6, true},
      {"killed by attribute 3: not listed", HIT_STATE_KILL, 1, 3, 0.0f, 1, -1, 0.0f, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerPackage k = Character();
    k.performance.Int(108, 5);  // what a damaging hit adds to the kill window
    k.performance.Int(PlayerPackage::kKillWindow, 6);
    CPlayer* p = Make(k);
    p->Main();
    CStageChara* chara = GetStageCharaBase();
    chara->AddBeKilledRemoveCount(c.hit == HIT_STATE_DAMAGE && c.value ? 2 - chara->GetBeKilledRemoveCount()
                                                                       : -chara->GetBeKilledRemoveCount());
    const KdPoint at{0, 0, 10, 1};
    auto* v = new Victim(&at, p->GetData());
    v->SetKind(3);
    SPowerData power = Blow(10, c.attribute);
    power.push = c.push;
    power.damageOffStop = 1;
    SCollisionData record;
    record.Init(p, p->GetPosition(), &power);
    record.Damage(v, c.value, c.hit);
    _SoundData[164].current = 0;
    EXPECT_EQ(p->CollisionCallHit(&record), c.answer);
    EXPECT_EQ(v->GetVelocity()->z, c.victimVz);
    EXPECT_EQ(chara->GetEnemyKilledCount(), c.listed);
    EXPECT_EQ(chara->GetBeKilledRemoveCount(), c.removeCount);
    EXPECT_EQ(_SoundData[164].current != 0, c.killSound);
    if (c.hit == HIT_STATE_KILL) {
      EXPECT_EQ(p->GetKilledKind(), 3);
      EXPECT_EQ(p->GetKillFrames(), 0);
      if (c.listed) {
        EXPECT_EQ(chara->GetCheckBeKilledStart(), 1);
      }
    }
    if (c.state >= 0) {
      p->Main();
      EXPECT_EQ(State(p), c.state);
    }
    delete v;
    delete p;
    chara->SetPlayer(nullptr);
  }
}

TEST_F(PlayerCombat, ALightBlowInTheAirLiftsAndASlashHops) {
  CPlayer* p = Make(Character());
  p->SetGravity(0);
  p->GetPosition()->y = 40.0f;  // off the ground
  p->Main();
  p->MainOut();
  ASSERT_EQ(p->CheckLand(), 0);
  const KdPoint at{0, 40, 10, 1};
  auto* v = new Victim(&at, p->GetData());
  SPowerData power = Blow(10, 1);
  SCollisionData record;
  record.Init(p, p->GetPosition(), &power);
  record.Damage(v, 1, HIT_STATE_DAMAGE);
  p->SetNowJump(1);
  p->SetJumpDush(1);
  p->CollisionCallHit(&record);
  EXPECT_EQ(p->GetVelocity()->y, 0.3f);
  EXPECT_EQ(p->GetJumpDush(), 0);  // a light blow gives the air dash back
  p->SetNowSlash(1);
  p->CollisionCallHit(&record);
  EXPECT_EQ(p->GetVelocity()->y, 0.5f);  // the record's hop
}

TEST_F(PlayerCombat, TheSwordEffectFollowsTheStagesKillLevelWhileTheSwordIsAwake) {
  struct Case {
    u8 character;
    int kills;
    int level;  // the sword effect's stored level after a step
  };
  // Character 0 on this stage has its sword asleep; 1 is awake; 2 counts as awake.
  const Case cases[] = {{1, 0, 0}, {1, 3, 1}, {1, 4, 2}, {1, 7, 4}, {2, 5, 3}, {0, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.character) << " " << c.kills);
    SetPlayingPCNo(c.character);
    CPlayer* p = Make(Character());
    std::vector<Victim*> victims;
    for (int i = 0; i < c.kills; ++i) {
      const KdPoint at{0, 0, 20.0f + i, 1};
      victims.push_back(new Victim(&at, p->GetData()));
      GetStageCharaBase()->AddEnemyKilled(victims.back());
    }
    p->Main();
    EXPECT_EQ(p->GetSwordEffectLevel(), c.level);
    EXPECT_EQ(CPlayer::GetSwordLevel(), c.level);
    // Switched off (a dash): the level stays off until switched on again.
    p->DisableSwordEffect();
    p->Main();
    EXPECT_EQ(p->GetSwordEffectLevel(), -1);
    for (Victim* v : victims) delete v;
    delete p;
    GetStageCharaBase()->SetPlayer(nullptr);
  }
}

// A victim with the package's weak shape that keeps the life damage of the blows it takes.
class Struck : public Victim {
 public:
  Struck(const KdPoint* at, TlMultiModelData* data) : Victim(at, data) {
    CreateCollision(data->GetExtData(PLAYER_CHUNK_WEAK), COL_KIND_HIT, COL_DATA_WEAK);
    ActionCollisionCreated();
  }
  int CollisionCallDamage(SCollisionData* data) override {
    taken = data->power->life;
    data->Damage(this, 1, HIT_STATE_DAMAGE);
    return 1;
  }
  s32 taken = -1;
};

TEST_F(PlayerCombat, TheSwordsBlowsGrowWithTheKillsInARow) {
  struct Case {
    u8 character;
    int kills;
    s32 taken;
  };
  // Factors 1.5 for one kill, 2 for two, 3 for ten (and more); the sword asleep takes none.
  const Case cases[] = {{1, 0, 100}, {1, 1, 150}, {1, 2, 200}, {1, 12, 300}, {2, 2, 200}, {0, 2, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.character) << " " << c.kills);
    SetPlayingPCNo(c.character);
    PlayerPackage k = Character();
    k.powers[0].life = 100;
    k.powers[0].attribute = 1;
    k.performance.Float(232, 1.5f);
    k.performance.Float(236, 2.0f);
    k.performance.Float(268, 3.0f);
    CPlayer* p = Make(k);
    std::vector<Victim*> victims;
    for (int i = 0; i < c.kills; ++i) {
      const KdPoint far{0, 0, 200.0f + 10.0f * i, 1};
      victims.push_back(new Victim(&far, p->GetData()));
      GetStageCharaBase()->AddEnemyKilled(victims.back());
    }
    const KdPoint ahead{0, 0, 3, 1};
    auto* struck = new Struck(&ahead, p->GetData());
    p->Main();
    p->MainOut();
    struck->MainOut();
    p->CheckHitToEnemy(0, 0, nullptr, nullptr);
    EXPECT_EQ(struck->taken, c.taken);
    delete struck;
    for (Victim* v : victims) delete v;
    delete p;
    GetStageCharaBase()->SetPlayer(nullptr);
  }
}

TEST_F(PlayerCombat, BodyContactsOnWallsAndTheLockedAdjustment) {
  CPlayer* p = Make(Character());
  const KdPoint at{0, 0, 10, 1};
  auto* v = new Victim(&at, p->GetData());
  struct Case {
    bool playerOnWall, otherOnWall, locked, slashing;
    unsigned owner;
    int hitObject, adjust;
  };
  const Case cases[] = {
      {false, false, false, false, 2, 1, 0}, {true, false, false, false, 2, 0, 0}, {true, true, false, false, 2, 1, 0},
      {true, false, false, false, 1, 1, 0}, {false, false, true, false, 2, 1, 0}, {false, false, true, true, 2, 1, 1},
      {false, false, false, true, 2, 1, 0}, {false, false, true, true, 1, 1, 0},
  };
  for (const Case& c : cases) {
    p->CObjectBase::SetWall(c.playerOnWall ? 1 : 0);
    v->SetWall(c.otherOnWall ? 1 : 0);
    p->SetNowSlash(c.slashing ? 1 : 0);
    // The locked flag follows the lock-on step; a held R1 with the victim lockable ahead sets it.
    v->SetLockOk(c.locked ? 1 : 0);
    v->CalculateWithPlayer();
    Pad(c.locked ? 0x800 : 0, 0);
    p->Main();
    p->CObjectBase::SetWall(c.playerOnWall ? 1 : 0);
    p->SetNowSlash(c.slashing ? 1 : 0);
    ASSERT_EQ(p->CheckLocked(), c.locked ? 1 : 0);
    EXPECT_EQ(p->CollisionCallHitObject(v, c.owner), c.hitObject);
    EXPECT_EQ(p->CollisionCallGetAdjustType(v, c.owner), c.adjust);
  }
}

}  // namespace
