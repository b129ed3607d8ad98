// A player in a running stage: the stage harness up to play, a player package from the package
// writer, and the play input of port 0 set by hand before each of the player's steps (the player
// and the test targets are stepped by the test, not by the frame loop, so the pad state and the
// order of the steps are the test's).
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "support/formats/collision_builder.h"
#include "support/formats/player_package_builder.h"
#include "support/game/stage_run.h"
#include "tl/tl_model_data.h"

namespace playertest {

class PlayerStage : public testing::Test {
 protected:
  void SetUp() override {
    bootfix::BootDisc disc = gametest::StageDisc({fixture::StageAreaSpec{}});
    AddFiles(&disc);
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    StageCntl* c = run_->Create(1, 2, 0, STAGE_MODE_DEBUG, 0xC0000000u);
    ASSERT_TRUE(run_->RunUntilPlay(c));
    ASSERT_NE(GetStageCharaBase(), nullptr);
    Pad(0, 0);
  }
  // Further files at the volume's root, for a test that loads its own.
  virtual void AddFiles(bootfix::BootDisc*) {}
  void TearDown() override {
    for (auto& [link, data] : meshes_) scolDelete(&link, &data);
    meshes_.clear();
    Pad(0, 0);
    // The packages' textures go back to the rendering layer before it ends with the game.
    packages_.clear();
    run_.reset();
    images_.clear();
  }

  TlMultiModelData* Load(const fixture::PlayerPackage& p) {
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildPlayerPackage(p)));
    packages_.push_back(std::make_unique<TlMultiModelData>());
    EXPECT_EQ(packages_.back()->Load(images_.back()->Data()), 1);
    return packages_.back().get();
  }
  CPlayer* Make(const fixture::PlayerPackage& p = fixture::PlayerPackage{}, KdPoint at = {0, 0, 0, 1}) {
    const KdRotation facing{0, 0, 0};
    TlMultiModelData* data = Load(p);
    EXPECT_EQ(CPlayer::CheckPerformanceData(data), 1);
    auto* player = new CPlayer(&at, &facing, 0, data);
    GetStageCharaBase()->SetPlayer(player);
    return player;
  }
  // A map quad of the collision kind from the four corners (a two-triangle strip), placed as is.
  void Quad(int kind, const char (&tag)[5], std::vector<fixture::Vec3> corners, u32 attribute = 0) {
    fixture::ColObjectSpec o;
    o.model = fixture::ColStripModel({corners}, attribute);
    mesh_images_.push_back(std::make_unique<fixture::EeImage>(fixture::ColImage({}, {fixture::ColMeshChunk(tag, {o})})));
    ColLinkData* link = nullptr;
    ColData* data = nullptr;
    ASSERT_TRUE(scolCreate(&link, &data, mesh_images_.back()->Data(), kind, 0, 1));
    meshes_.push_back({link, data});
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolSetGrdPosition(link, nullptr, &origin, &none, 1);
  }
  // A wall across z = `z` from x -50 to 50 and y -20 to 50, facing -z (toward the origin).
  void WallAcross(f32 z, u32 attribute = 0) {
    Quad(COL_KIND_WALL, "CGWA", {{-50, -20, z}, {-50, 50, z}, {50, -20, z}, {50, 50, z}}, attribute);
  }
  // Port 0's held and newly pressed masks and its left stick.
  static void Pad(u64 on, u64 press, s16 lx = 0, s16 ly = 0) {
    perPad[0].on = on;
    perPad[0].press = press;
    perPad[0].analog[0] = lx;
    perPad[0].analog[2] = ly;
  }

  std::unique_ptr<gametest::StageRun> run_;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::unique_ptr<TlMultiModelData>> packages_;
  std::vector<std::unique_ptr<fixture::EeImage>> mesh_images_;
  std::vector<std::pair<ColLinkData*, ColData*>> meshes_;
};

}  // namespace playertest
