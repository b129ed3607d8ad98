// The player: the package check made before a player is created, its buttons and stick, the idle
// counter, the fade-in after a dash, the stage hand-over of its stocks.
#include "game/objects/player.h"

#include <gtest/gtest.h>

#include <string>

#include "game/collision/col_data.h"
#include "game/collision/col_link.h"
#include "game/frontend/draw_player_info.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_object.h"
#include "support/formats/collision_builder.h"
#include "veldra/vd_object3d.h"
#include "player_fixture.h"

namespace {

using fixture::PlayerPackage;
using playertest::PlayerStage;

// ---- package check ----

class PlayerPackageCheck : public PlayerStage {};

TEST_F(PlayerPackageCheck, RefusesPackagesThatWouldBeReadPastTheirChunks) {
  struct Case {
    const char* what;
    void (*fault)(PlayerPackage&);
    int ok;
  };
  const Case cases[] = {
      {"complete", [](PlayerPackage&) {}, 1},
      {"padding after the end row", [](PlayerPackage& p) { p.motion_padding = 12; }, 1},
      {"eleven chunks", [](PlayerPackage& p) { p.chunks = 11; }, 0},
      {"object record of 83 bytes", [](PlayerPackage& p) { p.object_size = 83; }, 0},
      {"motion table without its end row", [](PlayerPackage& p) { p.motion_end = false; }, 0},
      {"end row cut short", [](PlayerPackage& p) {
         p.motion_end = false;
         p.motion_padding = 31;  // 31 of the 32 bytes: the -1 id would be there, the row is not whole
       }, 0},
      {"fourteen power rows", [](PlayerPackage& p) { p.powers.resize(14); }, 0},
      {"performance record of 271 bytes", [](PlayerPackage& p) { p.performance_size = 271; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerPackage p;
    p.motions = {{.id = 0}, {.id = 6}};
    c.fault(p);
    EXPECT_EQ(CPlayer::CheckPerformanceData(Load(p)), c.ok);
  }
  EXPECT_EQ(CPlayer::CheckPerformanceData(nullptr), 0);
}

TEST_F(PlayerPackageCheck, APlayerMadeAnywayFromARefusedPackageReadsNeutralTables) {
  PlayerPackage p;
  p.performance_size = 100;
  p.motion_end = false;
  TlMultiModelData* data = Load(p);
  ASSERT_EQ(CPlayer::CheckPerformanceData(data), 0);
  const KdPoint at{0, 0, 0, 1};
  const KdRotation facing{0, 0, 0};
  auto* player = new CPlayer(&at, &facing, 0, data);
  EXPECT_EQ(player->GetPerformance()->Int(PPF_BULLET_START), 0);
  EXPECT_EQ(player->GetMotionTable()->motion.id, -1);
  EXPECT_EQ(player->GetPowerData(20), player->GetPowerData(0));
  player->Main();
  player->MainOut();
}

// ---- creation ----

TEST_F(PlayerStage, AGonePlayerIsNoLongerTheStagesPlayer) {
  CPlayer* first = Make();
  // A second player made without registering leaves the stage's player alone when it goes.
  const KdPoint at{0, 0, 0, 1};
  const KdRotation facing{0, 0, 0};
  auto* other = new CPlayer(&at, &facing, 0, Load(PlayerPackage{}));
  EXPECT_EQ(GetStagePlayer(), first);
  delete other;
  EXPECT_EQ(GetStagePlayer(), first);
  delete first;
  EXPECT_EQ(GetStagePlayer(), nullptr);
  EXPECT_EQ(GetStageCharaBase()->CheckPlayerAlive(), 0);
}

TEST_F(PlayerStage, CreationTakesItsStartValuesFromThePackage) {
  PlayerPackage p;
  p.object.life = 800;
  p.object.second = 300;
  p.performance.Int(PlayerPackage::kBulletStart, 12);
  p.performance.Int(PlayerPackage::kSpellStart, 2);
  p.performance.Float(PlayerPackage::kGroundSnap, 1.25f);
  CPlayer* player = Make(p);
  EXPECT_EQ(player->GetParent(), GetStageCharaBase()->GetPlayerRoot());
  const u32 tag = player->GetTag();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag), 4), "SCPL");
  EXPECT_EQ(player->GetLife(), 800);
  EXPECT_EQ(player->GetLifeMax(), 800);
  EXPECT_EQ(player->GetSecondMax(), 300);
  EXPECT_EQ(player->GetBulletStock(), 12);
  EXPECT_EQ(player->GetSpellStock(), 2);
  EXPECT_EQ(player->GetShadowSize(), 1.3f);
  EXPECT_EQ(player->GetIdleCount(), 1);
  EXPECT_EQ(player->GetPadEnable(), 1);
  EXPECT_EQ(player->GetSlashMotionId(), -1);
  EXPECT_EQ(player->GetFadeInAlpha(), 1.0f);
  EXPECT_NE(player->GetCollisionLink(COL_DATA_ATTACK0), nullptr);
  EXPECT_NE(player->GetCollisionLink(COL_DATA_ATTACK3), nullptr);
  EXPECT_NE(player->GetCollisionLink(COL_DATA_WEAK), nullptr);
  EXPECT_NE(player->GetCollisionLink(COL_DATA_BODY), nullptr);
  EXPECT_EQ(player->GetCollisionLink(COL_DATA_ATTACK4), nullptr);
  // The HUD task is the player's child, holding the start values and drawing.
  DrawPlayerInfo* info = player->GetDrawPlayerInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetParent(), player);
  EXPECT_EQ(info->GetHP(), 800);
  EXPECT_EQ(info->GetSLASHP(), 300);
  EXPECT_EQ(info->GetDrawStop(), 0);
  EXPECT_NE(player->GetMarker()->GetModel(), nullptr);
  EXPECT_EQ(player->GetHandRight()->GetModel(), nullptr);
}

TEST_F(PlayerStage, DefaultKeyConfigurationGivesTheDefaultButtons) {
  CPlayer* player = Make();
  const struct {
    PlayerPadConfig button;
    u64 mask;
  } rows[] = {
      {PPC_LOCKON, 0x800},     {PPC_SHOOT, 0x100},      {PPC_ZAP, 0x80},         {PPC_JUMP, 0x20},
      {PPC_DASH, 0x10},        {PPC_BACKCAMERA, 0x400}, {PPC_SELTARGET, 1ull << 41}, {PPC_MAGIC, 1ull << 40},
  };
  for (const auto& r : rows) EXPECT_EQ(player->GetPadMask(r.button), r.mask) << r.button;
  EXPECT_EQ(player->GetLockOnMode(), 0);
}

// ---- buttons ----

TEST_F(PlayerStage, ButtonCountersRunFromTheLastPress) {
  CPlayer* player = Make();
  Pad(0x20, 0x20);  // circle: jump
  player->Main();
  EXPECT_EQ(player->GetPadPushed(PPC_JUMP), 1);
  EXPECT_EQ(player->GetPadCountPush(PPC_JUMP), 1);
  EXPECT_EQ(player->GetPadCountFree(PPC_JUMP), 0);
  Pad(0x20, 0);
  player->Main();
  Pad(0, 0);
  player->Main();
  player->Main();
  EXPECT_EQ(player->GetPadCountPush(PPC_JUMP), 2);
  EXPECT_EQ(player->GetPadCountFree(PPC_JUMP), 2);
  EXPECT_EQ(player->GetPadPushed(PPC_JUMP), 1);  // until a state takes it
  player->ClearPadPushed(PPC_JUMP);
  EXPECT_EQ(player->GetPadPushed(PPC_JUMP), 0);
  // With the pad disabled every counter is cleared each frame.
  player->PadDisable();
  Pad(0x20, 0x20);
  player->Main();
  EXPECT_EQ(player->GetPadPushed(PPC_JUMP), 0);
  EXPECT_EQ(player->GetPadCountPush(PPC_JUMP), 0);
  EXPECT_EQ(player->GetPadCountFree(PPC_DASH), 0);
}

TEST_F(PlayerStage, IdleCounterCountsWhileIdleAndAnyPressResetsIt) {
  CPlayer* player = Make();
  for (int i = 0; i < 3; ++i) player->Main();
  EXPECT_EQ(player->GetIdleCount(), 4);  // from its start value 1
  // L1 (the camera button) starts no state: the idle motion goes on playing.
  Pad(0x400, 0x400);
  player->Main();
  EXPECT_EQ(player->GetIdleCount(), 0);
  Pad(0x400, 0);  // held, not newly pressed
  player->Main();
  EXPECT_EQ(player->GetIdleCount(), 1);
}

// ---- stick ----

TEST_F(PlayerStage, StickDifferenceByConeAroundTheFacing) {
  PlayerPackage p;
  p.performance.Int(PlayerPackage::kStickFront, 16385);  // half: 8192, truncated
  p.performance.Int(PlayerPackage::kStickBack, 16384);   // back from (65536 - 16384) / 2 = 24576
  CPlayer* player = Make(p);
  Pad(0, 0, 40, -90);
  player->Main();
  ASSERT_EQ(player->Stick1Check(), 1);
  const int stick = player->GetStickRotation()->y;
  const struct {
    int offset;  // facing = stick yaw - offset
    StickDiff expect;
  } rows[] = {
      {0, STICKDIFF_FRONT},          {8192, STICKDIFF_FRONT},      {-8192, STICKDIFF_FRONT},
      {8193, STICKDIFF_SIDE_POS},    {-8193, STICKDIFF_SIDE_NEG},  {24575, STICKDIFF_SIDE_POS},
      {24576, STICKDIFF_BACK},       {-24576, STICKDIFF_BACK},     {32768, STICKDIFF_BACK},
  };
  for (const auto& r : rows) {
    player->GetRotation()->y = stick - r.offset;
    EXPECT_EQ(player->Stick1ToRotationDiff(), r.expect) << r.offset;
  }
  // A centred stick: no direction, although the facing is unchanged.
  Pad(0, 0);
  player->Main();
  EXPECT_EQ(player->Stick1Check(), 0);
  player->GetRotation()->y = stick;
  EXPECT_EQ(player->Stick1ToRotationDiff(), STICKDIFF_NONE);
  EXPECT_EQ(player->GetStickRotation()->y, stick);  // the direction keeps its last value
  KdRotation r{1, 2, 3};
  EXPECT_EQ(player->Stick1ToRotation(&r), 0);
  EXPECT_EQ(r.y, 2);
}

TEST_F(PlayerStage, FreeTurningFollowsTheStickByTheTurnFactor) {
  PlayerPackage p;
  p.performance.Float(PlayerPackage::kTurnFactor, 0.5f);
  CPlayer* player = Make(p);
  Pad(0, 0, 100, 0);
  player->Main();
  const int stick = player->GetStickRotation()->y;
  player->GetRotation()->Set(100, stick - 8000, 200);
  player->AngleControl(0);
  EXPECT_EQ(player->GetRotation()->y, stick - 4000);
  EXPECT_EQ(player->GetRotation()->x, 0);
  EXPECT_EQ(player->GetRotation()->z, 0);
  player->AngleControl(1);
  EXPECT_EQ(player->GetRotation()->y, stick);
  // Moving: the speed goes along the facing.
  player->GetVelocity()->Init();
  player->GetRotation()->y = 16384;  // a quarter turn: +z turns to +x
  player->MainMove(0.5f);
  EXPECT_NEAR(player->GetVelocity()->x, 0.5f, 1e-5f);
  EXPECT_NEAR(player->GetVelocity()->z, 0.0f, 1e-5f);
}

// A damaged record's factors give any step: the facing and the neck add it as the machine's 32-bit
// add does (wrapping), and a neck limit of -2^31 bounds nothing.
TEST_F(PlayerStage, OutOfRangeTurnAndNeckFactorsWrapLikeTheMachinesAdd) {
  struct Case {
    f32 factor;
    int turned;  // from stick - 8000 (8000 short of the stick)
  } const cases[] = {
      {1e30f, -8001},   // a step of 0x7FFFFFFF: one short of 0 modulo a full turn
      {-1e30f, -8000},  // a step of -2^31: a whole number of turns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    PlayerPackage p;
    p.performance.Float(PlayerPackage::kTurnFactor, c.factor);
    p.performance.Float(PlayerPackage::kNeckFactor, c.factor);
    p.performance.Int(PlayerPackage::kNeckLimit, INT32_MIN);
    CPlayer* player = Make(p);
    Pad(0, 0, 100, 0);
    player->Main();
    // No target: the neck's step toward 0 from 0 is 0, and the limit leaves it there.
    EXPECT_EQ(player->GetNeckAngle(), 0);
    const int stick = player->GetStickRotation()->y;
    ASSERT_GE(stick - 8001, -32768);
    player->GetRotation()->Set(0, stick - 8000, 0);
    player->AngleControl(0);
    EXPECT_EQ(player->GetRotation()->y, stick + c.turned);
  }
}

// ---- fade-in ----

TEST_F(PlayerStage, FadeInAfterADashTakesTheRecordsFrames) {
  PlayerPackage p;
  p.performance.Int(PlayerPackage::kFadeInFrames, 4);
  CPlayer* player = Make(p);
  player->StartFadeIn();
  const f32 alphas[] = {0.25f, 0.5f, 0.75f};
  for (f32 a : alphas) {
    player->MainOut();
    EXPECT_FLOAT_EQ(player->GetFadeInAlpha(), a);
    EXPECT_EQ(player->GetConstantMaterial(), 1);
    EXPECT_EQ(player->GetConstantMaterialAlpha(), 1);
    EXPECT_EQ(player->GetConstantMaterialRate(), 3);
  }
  player->MainOut();
  EXPECT_EQ(player->GetFadeInAlpha(), 1.0f);
  EXPECT_EQ(player->GetConstantMaterial(), 0);
  EXPECT_EQ(player->GetConstantMaterialAlpha(), 0);
  // Not drawn: no fade step.
  player->StartFadeIn();
  player->SetDraw(0);
  player->MainOut();
  EXPECT_EQ(player->GetFadeInAlpha(), 0.0f);
}

// ---- kept effects across a dash ----

TEST_F(PlayerStage, DashStopsTheKeptEffectsAndRestartsWhatStillRuns) {
  PlayerPackage p;
  p.performance.Int(220, 600);  // invincibility frames
  p.performance.Int(224, 120);  // closing effect from here on
  CPlayer* player = Make(p);
  player->StopAllKeepEffect();
  EXPECT_EQ(player->GetSwordEffectLevel(), -1);
  for (u32 h : {player->GetSwordEffectHandle(), player->GetItemGlowHandle(), player->GetItemAfterGlowHandle(),
                player->GetBurnHandle(), player->GetInvincibleHandle(), player->GetInvincibleCloseHandle(),
                player->GetShockWaveHandle()})
    EXPECT_EQ(h, 0u);
  // Nothing running: only the sword effect is switched on again (to be requested anew).
  player->RestartAllKeepEffect();
  EXPECT_EQ(player->GetSwordEffectLevel(), 0);
  EXPECT_EQ(player->GetHitOk(), 1);
  // Invincibility still counting: hits stay off.
  player->StopAllKeepEffect();
  player->SetInvincibleCount(300);
  player->RestartAllKeepEffect();
  EXPECT_EQ(player->GetHitOk(), 0);
}

// ---- hand-over ----

TEST_F(PlayerStage, ConfigCarriesLifeSecondAndStocks) {
  CPlayer* player = Make();
  SPlayerConfig c{};
  c.life = 420;
  c.second = 17;
  c.bullets = 5;
  c.spellType = PST_SHOCKWAVE;
  c.spells = 2;
  player->LoadPlayerConfig(&c);
  SPlayerConfig out{};
  player->SavePlayerConfig(&out);
  EXPECT_EQ(out.life, 420);
  EXPECT_EQ(out.second, 17);
  EXPECT_EQ(out.bullets, 5);
  EXPECT_EQ(out.spellType, PST_SHOCKWAVE);
  EXPECT_EQ(out.spells, 2);
  player->AddBeKilledCount(3);
  player->AddBeKilledCount(2);
  EXPECT_EQ(player->GetBeKilledCount(), 5);
  player->ResetBeKilledCount();
  EXPECT_EQ(player->GetBeKilledCount(), 0);
}

// ---- approach areas ----

// A stage object counting what its approach area was told.
class Gate : public CStageObject {
 public:
  explicit Gate(TlTask* parent) : CStageObject(parent, nullptr, nullptr) {}
  int CallApproach(SCollisionData* data) override {
    ++told;
    by = data->attacker;
    return 1;
  }
  int told = 0;
  CObjectBase* by = nullptr;
};

TEST_F(PlayerStage, TheMovementStepTellsTheApproachAreaItStandsInUntilDyingStarts) {
  CPlayer* player = Make(PlayerPackage{}, {1, 0, 1, 1});
  auto* gate = new Gate(GetStageCharaBase()->GetItemRoot());
  const fixture::ByteVec bytes =
      fixture::ColBlockBytes({"KARE", {fixture::ColBox({-2, -2, -2}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4})}}, false);
  fixture::EeImage image(bytes);
  ColData* area = colDataCreate(image.As<ColDataFormat>(), image.Data() + bytes.size());
  ASSERT_NE(area, nullptr);
  ColLinkData* link = colLinkCreateData(COL_KIND_APPROACH, 0, area);
  ASSERT_NE(link, nullptr);
  link->ownerType = COL_OWNER_STAGE_OBJECT;
  link->owner = static_cast<CStageObject*>(gate);
  link->position.Set(0, 0, 0, 1);
  link->scale.Init();
  colDataSetMatrix(link, nullptr, nullptr);
  colDataCalc(area);

  player->MainOut();
  EXPECT_EQ(gate->told, 1);
  EXPECT_EQ(gate->by, player);
  player->SetDeadStart(1);
  player->MainOut();
  EXPECT_EQ(gate->told, 1);

  colLinkEntryReleaseData(link);
  colLinkFlushDeleteBuffer();
  void* block = area;
  FreeHeap(&block);
  delete gate;
}

// ---- the camera ----

class CameraView : public CCameraManage {
 public:
  using CCameraManage::CCameraManage;
  const KdPoint& View() const { return _view[_pointTop]; }
};

TEST_F(PlayerStage, TheCameraFollowsThePlayerOnceItIsOnTheStage) {
  camMngSetPlayerCalls(nullptr);
  const KdPoint at{10, 0, 5, 1};
  CPlayer* player = Make(PlayerPackage{}, at);
  player->GetRotation()->Set(0, 0x4000, 0);  // facing +x
  auto* camera = new CameraView(GetStageCharaBase()->GetCameraRoot());
  camera->SetSw(1);
  camera->MainOut();
  // Behind the facing: 25 units back along -x from the player, raised.
  EXPECT_NEAR(camera->View().x, 10 - 25, 0.5f);
  EXPECT_NEAR(camera->View().z, 5, 0.5f);
  EXPECT_GT(camera->View().y, at.y);
  delete camera;
}

}  // namespace
