// The helicopter's scene for its tests: its packages (see heli_package_builder.h) loaded for the
// test's length, in a running stage with a player and the helicopters' effects filed.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/enemies/ec400.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/player.h"
#include "support/formats/heli_package_builder.h"
#include "support/game/enemy_scene.h"

namespace heli {

using HeliPackageSpec = fixture::HeliPackage;
using fixture::ThinkRows;

// A stage with the player at the origin facing +z and the helicopters' effects filed.
class HeliScene : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.floor_min = {-400, -400};
    s.floor_max = {400, 400};
    s.effects = {1400301, 1400302, 1400310, 1400320, 1400321, 1400900, 1400920, 1310090, 1310091, 1310301,
                 1310302, 1310310, 1310320, 1310321, 1310920, 1310921, 1500001, 1500007, 400810};
    // Every blow lands, however close to the one before.
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  TlMultiModelData* HeliPackageData(const HeliPackageSpec& s) {
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildHeliPackage(s)));
    auto data = std::make_unique<TlMultiModelData>();
    EXPECT_EQ(data->Load(images_.back()->Data()), 1);
    data_.push_back(std::move(data));
    return data_.back().get();
  }
  CEc400* Heli(const HeliPackageSpec& s, KdPoint at = {0, 0, 60, 1}, s16 wait = 1) {
    TlTask* t = Spawn(s.variant == 1 ? 310 : 400, HeliPackageData(s), at, 0, 0, 0, wait);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc400*>(t);
  }
  void TearDown() override {
    EnemyScene::TearDown();
    data_.clear();
    images_.clear();
  }

 private:
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::unique_ptr<TlMultiModelData>> data_;
};

}  // namespace heli
