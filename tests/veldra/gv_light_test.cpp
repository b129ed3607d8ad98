// Renderer lights: switch words, the uploaded light block and the colours kept while off.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "gravenor/gv_light.h"
#include "gravenor/gv_system.h"

namespace {

// Checks what the renderer's light calls write to the light block _gvLightPack and to the two
// switch words, one in the system parameters and one in the context. This state is global, so the
// fixture runs GvSystemInit before each test and expectations such as a black ambient colour rest
// on it. Setting a functional light fills its slot without switching it on. The ambient and fixed
// parallel lights work differently: switching them off puts neutral values in the block, and
// switching them on brings back the values last set.
class RendererLight : public testing::Test {
 protected:
  void SetUp() override { GvSystemInit(640.0f, 448.0f, GV_FRAME_BUFFER_MODE_FRAME); }
};

void ExpectColor(const GvColor& c, f32 r, f32 g, f32 b, f32 a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

TEST_F(RendererLight, SettingASlotDoesNotSwitchItOn) {
  const GvLightParallel light = {{0.0f, -1.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.25f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}};
  GvLightSetParallel(3, &light);
  // Functional light n has bit 0x8000 >> n: slot 0 is 0x8000, slot 3 is 0x1000 and slot 7 is
  // 0x100.
  EXPECT_EQ(_gvSystemParameter.light_switch & 0x1000u, 0u);
  const GvLightFunctional& f = _gvLightPack.functional[3];
  EXPECT_EQ(f.flag, GV_LIGHT_FLAG_PARALLEL);
  EXPECT_FLOAT_EQ(f.ny, 1.0f);  // toward the light
  ExpectColor(f.diffuse, 1.0f, 0.5f, 0.25f, 1.0f);
  ExpectColor(f.specular, 0.1f, 0.2f, 0.3f, 1.0f);

  GvLightSwitchFunctional(3, 1);
  EXPECT_EQ(_gvSystemParameter.light_switch, 0x1000u);
  EXPECT_EQ(_gvSystemContext.light_switch & 0x1000u, 0x1000u);
  GvLightSwitchFunctional(0, 1);
  GvLightSwitchFunctional(7, 1);
  EXPECT_EQ(_gvSystemParameter.light_switch, 0x8000u | 0x1000u | 0x100u);
  GvLightSwitchFunctional(3, 0);
  EXPECT_EQ(_gvSystemParameter.light_switch, 0x8000u | 0x100u);
}

TEST_F(RendererLight, SlotsOutsideEightChangeNothing) {
  const GvLightParallel light = {{1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {}};
  // With slot 2 on, the switch words are not zero, so a bad index that cleared bits would show as
  // well as one that set them.
  GvLightSwitchFunctional(2, 1);
  const GvLightPack before = _gvLightPack;
  const u32 param = _gvSystemParameter.light_switch, context = _gvSystemContext.light_switch;
  // 8 is the first index past the last slot and -1 the first below zero; both must be refused
  // before they select a bit or a slot.
  for (int num : {8, -1}) {
    GvLightSwitchFunctional(num, 1);
    GvLightSwitchFunctional(num, 0);
    GvLightSetParallel(num, &light);
  }
  EXPECT_EQ(_gvSystemParameter.light_switch, param);
  EXPECT_EQ(_gvSystemContext.light_switch, context);
  EXPECT_EQ(std::memcmp(&before, &_gvLightPack, sizeof before), 0);
}

TEST_F(RendererLight, AmbientSetWhileOffIsUploadedAndSwitchOffRestoresNeutral) {
  ExpectColor(_gvLightPack.ambient, 0.0f, 0.0f, 0.0f, 1.0f);
  const GvColor c = {0.25f, 0.5f, 0.75f, 1.0f};
  GvLightSetAmbient(&c);
  ExpectColor(_gvLightPack.ambient, 0.25f, 0.5f, 0.75f, 1.0f);
  // This overwrites the block's colour, so the colour that was set has to be kept elsewhere for
  // the next switch-on.
  GvLightSwitchAmbient(0);
  ExpectColor(_gvLightPack.ambient, 0.0f, 0.0f, 0.0f, 1.0f);
  GvLightSwitchAmbient(1);  // the kept colour comes back
  ExpectColor(_gvLightPack.ambient, 0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_EQ(_gvSystemContext.light_switch & GV_LIGHT_SWITCH_AMBIENT, GV_LIGHT_SWITCH_AMBIENT);
  // The ambient bit never reaches the VU1 word.
  EXPECT_EQ(_gvSystemParameter.light_switch, 0u);
}

TEST_F(RendererLight, FixedParallelLightIsKeptWhileOff) {
  const GvLightParallel light = {{1.0f, 2.0f, 3.0f, 7.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {}};
  GvLightSetParallelFixed(&light);
  // f refers to the block itself, so the checks after each switch see the new contents.
  const GvLightFixed& f = _gvLightPack.fixed[0];
  EXPECT_FLOAT_EQ(f.vector.x, -1.0f);
  EXPECT_FLOAT_EQ(f.vector.y, -2.0f);
  EXPECT_FLOAT_EQ(f.vector.z, -3.0f);
  EXPECT_FLOAT_EQ(f.vector.w, 0.0f);  // w of the stored vector unchanged
  GvLightSwitchParallelFixed(0);
  // While off, the slot holds a unit vector along z and a black diffuse colour.
  EXPECT_FLOAT_EQ(f.vector.z, 1.0f);
  ExpectColor(f.diffuse, 0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(GvLightGetSwitchParallelFixed(), 0);
  GvLightSwitchParallelFixed(1);
  EXPECT_FLOAT_EQ(f.vector.x, -1.0f);
  ExpectColor(f.diffuse, 0.5f, 0.5f, 0.5f, 1.0f);
  EXPECT_EQ(GvLightGetSwitchParallelFixed(), 1);
  // The fixed light's context bit is shared with functional light 5.
  GvLightSwitchParallelFixed(0);
  GvLightSwitchFunctional(5, 1);
  // By the 0x8000 >> n rule slot 5 is bit 0x400, so the getter reports 1 although the fixed light
  // was switched off just before.
  EXPECT_EQ(GvLightGetSwitchParallelFixed(), 1);
}

TEST_F(RendererLight, PointLightRangeTerms) {
  GvLightPoint light = {};
  light.point = {1.0f, 2.0f, 3.0f, 1.0f};
  light.range_near = 2.0f;
  light.range_far = 10.0f;
  GvLightSetPoint(6, &light);
  const GvLightFunctional& f = _gvLightPack.functional[6];
  EXPECT_EQ(f.flag, GV_LIGHT_FLAG_POINT);
  // The position is stored as given, unlike a parallel light's direction, which is negated.
  EXPECT_FLOAT_EQ(f.px, 1.0f);
  EXPECT_FLOAT_EQ(f.pz, 3.0f);
  // The parameter words are integers holding float bits, hence the bit_cast. The first two are
  // reciprocals of the range: 1 / 2 = 0.5 for near and 1 / 10 = 0.1 for far.
  EXPECT_FLOAT_EQ(std::bit_cast<f32>(f.param.w[0]), 0.5f);
  EXPECT_FLOAT_EQ(std::bit_cast<f32>(f.param.w[1]), 0.1f);
  EXPECT_FLOAT_EQ(std::bit_cast<f32>(f.param.w[2]), 4.0f);
}

}  // namespace
