// Attribute blocks of an environment: defaults, the derived control words, copy-on-write between
// recorded entries, the attribute stack, the frame-end reset, the application of texture clamp
// and blend modes to both back ends; the matrix stack and the matrix functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "env_fixture.h"
#include "gravenor/gv_system.h"
#include "kaldo/kd_matrix.h"
#include "quova/qvContext.h"
#include "quova/xpsContext.h"

namespace {

using veldratest::EnvTest;
using veldratest::PrintCapture;

TEST(Attribute, AFreshBlockHasTheDefaults) {
  const VdAttribute a;
  EXPECT_EQ(a._vd_blendmode, 3);
  EXPECT_EQ(a._vd_sort_group, 127);
  EXPECT_FLOAT_EQ(a._vd_prim_size, 0.5f);
  EXPECT_EQ(a._vd_prim_color.GetARGB(), 0xFFFFFFFFu);
  EXPECT_EQ(a._vd_control & VD_CONTROL_FOG, 0u);
  EXPECT_FLOAT_EQ(a._vd_fog_near, -1.0f);
  EXPECT_FLOAT_EQ(a._vd_fog_far, -65536.0f);
  EXPECT_EQ(a._vd_zbuffer_mask[0], 0);
  EXPECT_EQ(a._vd_zbuffer_mask[1], 1);
  EXPECT_EQ(a._vd_mipmap_lk_ps2 & 0xFFF, 0xF70);
  EXPECT_EQ(a._vd_control3d, 0u);  // not derived until the first control change
  EXPECT_FLOAT_EQ(a._vd_modelargb.a, 1.0f);
}

// _setControl keeps the old control bits that mask selects and then ORs in the new bits. All four
// steps run on one block, so their order matters: the second step clears the 0x10 that the first
// one set, and the last, with mask 0, drops 0x3F and leaves just 0x10001.
TEST(Attribute, ControlChangesRebuildTheDerivedWords) {
  struct Case {
    u32 mask, bits;
    u32 control, control3d, modelattr;
  };
  const Case steps[] = {
      {0xFFFFFFFF, 0x10, 0x10, 0x900, 0x100},
      {~0x10u, 0, 0, 0x100, 0},
      {0xFFFFFFFF, 0x3F, 0x3F, 0x8930, 0xD00},
      {0, 0x10000 | 0x1, 0x10001, 0x10, 0},
  };
  VdAttribute a;
  for (const Case& c : steps) {
    a._setControl(c.mask, c.bits);
    EXPECT_EQ(a._vd_control, c.control);
    EXPECT_EQ(a._vd_control3d, c.control3d) << std::hex << c.bits;
    EXPECT_EQ(a._vd_modelattr, c.modelattr) << std::hex << c.bits;
  }
}

TEST(Attribute, PackedColourPutsAlphaInTheTopByte) {
  VdColor c{0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(c.GetARGB(), 0x11223344u);
  c.SetARGB(0x80FF0001u);
  EXPECT_EQ(c.a, 0x80);
  EXPECT_EQ(c.r, 0xFF);
  EXPECT_EQ(c.b, 0x01);
  const VdColorReal half{0.5f, 1.0f, 0.0f, 0.25f};
  c.SetColorReal(&half);
  // Each real channel is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F, 0.25
  // gives 63.75 and so 0x3F.
  EXPECT_EQ(c.GetARGB(), 0x7FFF003Fu);
}

class EnvAttribute : public EnvTest {
 protected:
  // An entry as a primitive recorder makes it, keeping the attribute in effect.
  const VdAttribute* Record() {
    // Without an entry there is nothing to keep the attribute for, so null is returned and the
    // block is not taken into use.
    if (!env()._getEntryEx(VD_ENTRY_TYPE_DRAW)) return nullptr;
    return env()._useAttribute();
  }
};

TEST_F(EnvAttribute, EntriesKeepTheColourInEffectWhenTheyWereRecorded) {
  env().SetPrimitiveColorARGB(255, 10, 20, 30);
  const VdAttribute* first = Record();
  const VdAttribute* same = Record();
  EXPECT_EQ(first, same);  // no change between them: one block
  // The current block now belongs to recorded entries, so this setter has to move the environment
  // to a copy. The first block keeps colour 10 and the default size 0.5.
  env().SetPrimitiveColorARGB(255, 40, 50, 60);
  env().SetPrimitiveSize(2.0f);  // a second change costs no second copy
  const VdAttribute* second = Record();
  ASSERT_NE(first, second);
  EXPECT_EQ(first->_vd_prim_color.r, 10);
  EXPECT_FLOAT_EQ(first->_vd_prim_size, 0.5f);
  EXPECT_EQ(second->_vd_prim_color.r, 40);
  EXPECT_FLOAT_EQ(second->_vd_prim_size, 2.0f);
}

TEST_F(EnvAttribute, PopRestoresEveryFieldOfThePush) {
  env().SetBlendMode(4);
  Record();
  VdAttribute before;
  // Raw bytes are copied so that the memcmp after the pop covers the whole block, not just the
  // fields that have getters.
  std::memcpy(static_cast<void*>(&before), env().GetAttribute(), sizeof before);
  ASSERT_EQ(env().PushAttribute(), 1);
  env().SetBlendMode(6);
  env().SetSortGroup(3);
  env().EnableFog();
  env().SetZBufferMask(1, 0);
  env().SetTextureClampMode(5, 0x123456789ull);
  env().SetTextureFilterMode(2);
  const VdColorReal m{0.5f, 0.1f, 0.2f, 0.3f};
  env().SetModelMaterial(&m);
  env().SetPunchthroughThreshold(0.9f);
  // An entry recorded inside the push takes the changed block into use, and the pop still has to
  // bring the earlier values back.
  Record();
  ASSERT_EQ(env().PopAttribute(), 1);
  EXPECT_EQ(std::memcmp(static_cast<const void*>(env().GetAttribute()), &before, sizeof before), 0);
  // The single push has been undone, so this pop finds an empty stack: it returns 0 and prints.
  // The capture must exist before the call to catch the text.
  PrintCapture print;
  EXPECT_EQ(env().PopAttribute(), 0);
  EXPECT_NE(print.Text().find("attr stack under."), std::string::npos);
}

TEST_F(EnvAttribute, ThirtyOnePushesTakeTwoStackUnitsThatThePopsFree) {
  const std::size_t area_size = 64 * 1024;
  void* area = ee::Memalign(64, area_size);
  KdHeap heap(area, area_size, 16);
  {
    // The environment draws from a private heap, so nothing else changes the block count. Its
    // scope closes before the area under the heap is freed.
    VdEnv own(&heap, 4);
    // Read after the constructor, so the environment's own blocks are subtracted and used() counts
    // what the pushes add.
    KdHeapStatus base{};
    heap.GetStatus(&base, 0);
    auto used = [&] {
      KdHeapStatus st{};
      heap.GetStatus(&st, 0);
      return st.use_count - base.use_count;
    };
    for (int i = 0; i < 30; ++i) ASSERT_EQ(own.PushAttribute(), 1);
    EXPECT_EQ(used(), 1u);
    // One stack unit holds 30 attributes, so push 31 needs a second unit.
    ASSERT_EQ(own.PushAttribute(), 1);
    EXPECT_EQ(used(), 2u);
    // Thirty pops take the depth from 31 to 1. By then the second unit must be gone, while the
    // first still holds one attribute and goes with the last pop.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(own.PopAttribute(), 1);
    EXPECT_EQ(used(), 1u);
    ASSERT_EQ(own.PopAttribute(), 1);
    EXPECT_EQ(used(), 0u);
  }
  ee::Free(area);
}

TEST_F(EnvAttribute, AnUnbalancedPushIsReportedAndItsSettingsCarryIntoTheNextFrame) {
  ASSERT_EQ(env().PushAttribute(), 1);
  env().SetBlendMode(5);
  Record();
  {
    PrintCapture print;
    runner().End();
    const std::string text = print.Text();
    const std::size_t at = text.find("Attr stack was left.");
    ASSERT_NE(at, std::string::npos);
    // Searching again from just past the first match shows that the message is printed once.
    EXPECT_EQ(text.find("Attr stack was left.", at + 1), std::string::npos);
  }
  runner().Begin();
  // The mode set after the push survives the frame change, while the recorded entries are cleared.
  EXPECT_EQ(env().GetBlendMode(), 5);
  EXPECT_EQ(env().GetEntryNum(), 0);
  EXPECT_EQ(env().PopAttribute(), 1);  // the stack was kept
}

TEST_F(EnvAttribute, ClampModesFromTheFieldOrFromTheFixedTable) {
  // MAXV 0x155, MINV 0x2A, MAXU 0x3FF, MINU 1, WMT 3, WMS 2.
  const u64 v = u64{0x155} << 34 | u64{0x2A} << 24 | u64{0x3FF} << 14 | u64{1} << 4 | 3u << 2 | 2u;
  struct Case {
    int mode;
    u64 renderer_clamp;
    u32 qv_clamp_bits;
  };
  // Mode 5 passes the given field through unchanged; mode 2 ignores it and takes fixed values for
  // the renderer and the graphics library.
  const Case cases[] = {{5, v, 0}, {2, 1, 0x10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Mode 5 leaves v in this register. Without the clearing, the mode 2 case could not show that
    // it writes nothing there.
    xps_current_ctx_main->reg[XPS_REG_CLAMP].data = 0;
    VdAttribute a;
    a._setTextureClampMode(c.mode, v);
    a._setupTextureMode();
    EXPECT_EQ(_gvSystemContext.prim_clamp, c.renderer_clamp);
    if (c.mode >= 4) {
      EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_CLAMP].data, v);
    } else {
      EXPECT_EQ(_qv_current_ctx_->_TSP & QV_TSP_CLAMP_MASK, c.qv_clamp_bits);
      EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_CLAMP].data, 0u);
    }
  }
}

TEST_F(EnvAttribute, ABlendModePastTheTableAppliesNothing) {
  VdAttribute a;
  a._setBlendMode(4);
  a._setupBlendModePrimitive();
  // The value applied for mode 4 is the reference: both set-up calls with mode 9 must leave it in
  // place.
  const u64 mode4 = _gvSystemContext.prim_blending;
  EXPECT_EQ(mode4, _blend_alpha_table[4]);
  a._setBlendMode(9);
  EXPECT_EQ(a._vd_blendmode, 9);  // stored as given
  a._setupBlendModePrimitive();
  a._setupBlendModeModel();
  EXPECT_EQ(_gvSystemContext.prim_blending, mode4);
}

// The callback below captures nothing, so it reports its argument through this global.
int g_custom_param = 0;

TEST_F(EnvAttribute, BlendModeZeroCallsTheCustomFunction) {
  VdAttribute a;
  a._setBlendMode(0);
  a._setCustomBlend([](int p) { g_custom_param = p; }, 77);
  // Cleared after the setters, so the 77 can come from the set-up call alone.
  g_custom_param = 0;
  a._setupBlendModePrimitive();
  EXPECT_EQ(g_custom_param, 77);
}

// ---- matrices ----

TEST_F(EnvAttribute, SixtyThreePushesFitTheSixtyFourthOverflows) {
  std::vector<f32*> pushed;
  for (int i = 0; i < 63; ++i) {
    // A step of 1 before each push makes every saved matrix distinct: push i saves a z translation
    // of i + 1.
    VdMatrixTranslateZ(1.0f);
    f32* m = VdMatrixPush();
    ASSERT_NE(m, nullptr) << i;
    pushed.push_back(m);
  }
  {
    PrintCapture print;
    // The refused push must not disturb the stack, since the pops below still expect 63 down to 1.
    EXPECT_EQ(VdMatrixPush(), nullptr);
    EXPECT_NE(print.Text().find("matrix stack overflow."), std::string::npos);
  }
  for (int i = 62; i >= 0; --i) {
    const f32* m = VdMatrixPop();
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m[14], static_cast<f32>(i + 1));  // the matrix before push i
  }
  PrintCapture print;
  EXPECT_EQ(VdMatrixPop(), nullptr);
  EXPECT_NE(print.Text().find("matrix stack underflow."), std::string::npos);
}

TEST_F(EnvAttribute, TheLastTransformActsFirstOnAPoint) {
  VdMatrixUnit();
  const KdVector t{10, 0, 0, 0};
  VdMatrixTranslate(&t);
  VdMatrixRotateY(16384);
  // The point as the rotation alone moves it, then shifted by the translation.
  alignas(16) f32 r[16];
  // A separate matrix with the rotation alone serves as reference, so the check does not depend on
  // which way a positive angle turns.
  KdMatrixUnit(r);
  KdMatrixRotateY(r, 16384, nullptr);
  const KdPoint p{1, 0, 0, 1};
  KdPoint rotated, out;
  KdMatrixCalcPoint(&rotated, r, &p);
  VdMatrixCalcPoint(&out, &p);
  EXPECT_NEAR(std::abs(rotated.z), 1.0f, 1e-5f);  // a quarter turn about Y
  // The point (1, 0, 0) turns to z = 1 or -1 and then shifts to x = 10. In the opposite order it
  // would first move to x = 11 and end with a z of size 11.
  EXPECT_NEAR(out.x, rotated.x + 10.0f, 1e-5f);
  EXPECT_NEAR(out.y, rotated.y, 1e-5f);
  EXPECT_NEAR(out.z, rotated.z, 1e-5f);
}

// A view matrix with rows x, y, z axes and translation p.
void Basis(f32* m, KdVector x, KdVector z, KdPoint p) {
  // y is the cross product z x x, which completes a right-handed basis; x and z must be
  // perpendicular unit vectors. For x = (1, 0, 0) and z = (0, 0, 1) it gives (0, 1, 0).
  const KdVector y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x, 0};
  const f32 v[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, p.x, p.y, p.z, 1};
  std::memcpy(m, v, sizeof v);
}

TEST(FixCameraAxis, ZLeavesAnAlignedMatrixAndTurnsOthersToFaceTheCamera) {
  // -Z along p = (3, 0, -4): already facing.
  alignas(16) f32 aligned[16], out[16];
  // p has length 5, so the unit line of sight is (0.6, 0, -0.8), exactly minus the z row given
  // here.
  Basis(aligned, {0.8f, 0, 0.6f, 0}, {-0.6f, 0, 0.8f, 0}, {3, 0, -4, 1});
  VdMatrixFixCameraAxisZ(out, aligned);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i], aligned[i], 1e-5f) << i;

  // An unrotated entry at the same place turns its -Z onto the line of sight, about its origin.
  alignas(16) f32 plain[16];
  Basis(plain, {1, 0, 0, 0}, {0, 0, 1, 0}, {3, 0, -4, 1});
  VdMatrixFixCameraAxisZ(out, plain);
  // Elements 8 to 10 are the z row. Its negative starts as (0, 0, -1) and must end on p / 5; the
  // translation in 12 to 14 stays.
  EXPECT_NEAR(-out[8], 0.6f, 1e-5f);
  EXPECT_NEAR(-out[9], 0.0f, 1e-5f);
  EXPECT_NEAR(-out[10], -0.8f, 1e-5f);
  EXPECT_NEAR(out[12], 3.0f, 1e-4f);
  EXPECT_NEAR(out[14], -4.0f, 1e-4f);
}

TEST(FixCameraAxis, AnAxisPointingExactlyAwayTurnsHalfAboutTheEntryOrigin) {
  // -Z points along +z while the line of sight runs to (0, 0, -5).
  alignas(16) f32 away[16], out[16];
  // The two directions are opposite, so their cross product is zero and gives no axis to turn
  // about. The position must still come out unchanged.
  Basis(away, {-1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, -5, 1});
  VdMatrixFixCameraAxisZ(out, away);
  EXPECT_NEAR(out[12], 0.0f, 1e-4f);
  EXPECT_NEAR(out[13], 0.0f, 1e-4f);
  EXPECT_NEAR(out[14], -5.0f, 1e-4f);
}

TEST(FixCameraAxis, XTurnsTheXAxisAcrossTheLineOfSight) {
  alignas(16) f32 m[16], out[16];
  Basis(m, {1, 0, 0, 0}, {0, 0, 1, 0}, {4, 0, -3, 1});
  VdMatrixFixCameraAxisX(out, m);
  // b = (0.8, 0, -0.6) turned a quarter about Y: (0.6, 0, 0.8).
  EXPECT_NEAR(out[0], 0.6f, 1e-5f);
  EXPECT_NEAR(out[1], 0.0f, 1e-5f);
  EXPECT_NEAR(out[2], 0.8f, 1e-5f);
  // The new x row is perpendicular to the line of sight, 0.6 * 0.8 - 0.8 * 0.6 = 0, and the entry
  // turns in place, so its translation is kept.
  EXPECT_NEAR(out[12], 4.0f, 1e-4f);
  EXPECT_NEAR(out[14], -3.0f, 1e-4f);
}

}  // namespace
