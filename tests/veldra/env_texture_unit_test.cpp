// The environments' current texture unit when the unit's owner goes first: a draw that selects no
// texture of its own (its set failed to load) must not reach a unit that was freed since.
#include <gtest/gtest.h>

#include <optional>

#include "env_fixture.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_env.h"
#include "veldra/vd_primitive.h"
#include "veldra/vd_texture.h"

namespace {

using veldratest::EnvTest;

class EnvTextureUnit : public EnvTest {
 protected:
  // The texture system on the running layer, gone before it.
  void SetUp() override {
    EnvTest::SetUp();
    textures_.emplace();
    ASSERT_TRUE(textures_->Ok());
  }
  void TearDown() override {
    textures_.reset();
    EnvTest::TearDown();
  }

  std::optional<veldratest::TextureSystemRun> textures_;
};

TEST_F(EnvTextureUnit, AUnitFreedWithItsSurfaceIsNoLongerCurrentInAnyEnvironment) {
  VdEnv other(nullptr, kEntries);
  auto* gone = new VdTextureSurface;
  ASSERT_EQ(gone->Create(16, 16, 0x2002, nullptr, nullptr, 0), 1);
  VdTextureSurface kept;
  ASSERT_EQ(kept.Create(16, 16, 0x2002, nullptr, nullptr, 0), 1);
  ASSERT_NE(gone->_vd_texunit, nullptr);
  env().SetTextureSurface(gone);
  other.SetTextureSurface(gone);
  VdEnv third(nullptr, kEntries);
  third.SetTextureSurface(&kept);
  delete gone;
  EXPECT_EQ(env().GetTextureUnit(), nullptr);
  EXPECT_EQ(other.GetTextureUnit(), nullptr);
  // Another unit stays current where it was chosen.
  EXPECT_EQ(third.GetTextureUnit(), kept._vd_texunit);

  // A textured strip recorded now carries no unit, and the render draws it untextured.
  VdTextureVertex v[4] = {};
  ASSERT_EQ(VdPolygon2DDrawStrip(v, 4, 0), 1);
  env().Render(0);
}

TEST_F(EnvTextureUnit, AUnitSharedByASetStaysCurrentUntilItsLastHolderGoes) {
  auto* surface = new VdTextureSurface;
  ASSERT_EQ(surface->Create(16, 16, 0x2002, nullptr, nullptr, 0), 1);
  const VdTextureSurface* list[1] = {surface};
  auto* set = new VdTexture;
  ASSERT_EQ(set->Create(list, 1), 1);
  env().SetTexture(set, 0);
  _vdTextureUnit* unit = env().GetTextureUnit();
  ASSERT_NE(unit, nullptr);
  delete surface;  // the set still holds the unit
  EXPECT_EQ(env().GetTextureUnit(), unit);
  delete set;
  EXPECT_EQ(env().GetTextureUnit(), nullptr);
}

}  // namespace
