// Renderer state: the screen set-up into the VU1 parameter and view blocks, fog, the forced
// state setters and the frame-buffer information of the frame's double-buffer record.
#include <gtest/gtest.h>

#include <cmath>

#include "gravenor/gv_prim.h"
#include "gravenor/gv_system.h"
#include "support/veldra/frame_runner.h"

namespace {

// One row of the screen table: the mode and offsets that go in, then what GvUpdateScreen must
// leave in both blocks. The view-volume slopes have no field here because the test derives them
// from dPasp and the clip sizes.
struct ScreenCase {
  const char* name;
  GvFrameBufferMode mode;
  f32 offset_x, offset_y;
  // Expected blocks.
  f32 dPasp_x, dPasp_y, prim_center_x, prim_center_y, guardband, clip_x, clip_y, asp2d_y;
  // Right edge at bit 16 and bottom edge at bit 48. The left and top edges are zero in these rows,
  // so they add no bits.
  u64 scissor_reg;
};

// 640 x 448 with the 3D centre in the middle, distance 500 and the scissor over the whole screen.
// FRAME mode halves the vertical offset (2 -> 1), the vertical aspect, the clip height and the
// scissor's y (447 -> 223.5 -> 223).
const ScreenCase kScreens[] = {
    {"frame", GV_FRAME_BUFFER_MODE_FRAME, 8.0f, 2.0f, 500.0f, -250.0f, 2056.0f, 2049.0f, 2039.0f, 320.0f, 112.0f,
     0.5f, u64{639} << 16 | u64{223} << 48},
    {"field", GV_FRAME_BUFFER_MODE_FIELD, 8.0f, 2.0f, 500.0f, -500.0f, 2056.0f, 2050.0f, 2039.0f, 320.0f, 224.0f,
     1.0f, u64{639} << 16 | u64{447} << 48},
    {"large offset", GV_FRAME_BUFFER_MODE_FIELD, -3.0f, -40.0f, 500.0f, -500.0f, 2045.0f, 2008.0f, 2007.0f, 320.0f,
     224.0f, 1.0f, u64{639} << 16 | u64{447} << 48},
};

// Traces the table's derived numbers: the centre is 2048 plus the offset, and the guard band is
// 2047 minus the larger absolute offset. In the "large offset" row that is max(3, 40) = 40, giving
// 2007; in the "frame" row the halved y offset is 1, so x decides and 2047 - 8 = 2039.
TEST(RendererScreen, UpdateScreenFillsParameterAndViewBlocks) {
  for (const ScreenCase& c : kScreens) {
    SCOPED_TRACE(c.name);
    // Each row starts from a fresh init. The check for 2048 before the update relies on it, since
    // the row before left 2056 in prim_center_x.
    GvSystemInit(640.0f, 448.0f, c.mode);
    GvSetScreenOffset(c.offset_x, c.offset_y);
    // Screen setters take effect only at the update.
    EXPECT_FLOAT_EQ(_gvSystemParameter.prim_center_x, 2048.0f);
    // Must come before the table of checks below, which copies the values when it is built rather
    // than when it is compared.
    GvUpdateScreen();
    const GvSystemParameter& p = _gvSystemParameter;
    const GvSystemViewParam& v = _gvSystemViewParam;
    // Pairs each value with its name so that one loop can report them. The slopes agree between
    // modes: -250 / 112 and -500 / 224 are both about -2.232, because FRAME mode halves numerator
    // and denominator alike.
    const struct {
      const char* field;
      f32 actual, expected;
    } checks[] = {
        {"dPasp_x", p.dPasp_x, c.dPasp_x},
        {"dPasp_y", p.dPasp_y, c.dPasp_y},
        {"view dPasp_x", v.dPasp_x, c.dPasp_x},
        {"view dPasp_y", v.dPasp_y, c.dPasp_y},
        {"prim_center_x", p.prim_center_x, c.prim_center_x},
        {"prim_center_y", p.prim_center_y, c.prim_center_y},
        {"guardband_size", p.guardband_size, c.guardband},
        {"view guardband_size", v.guardband_size, c.guardband},
        {"clip_x_size", p.clip_x_size, c.clip_x},
        {"clip_y_size", p.clip_y_size, c.clip_y},
        {"view clip_x_size", v.clip_x_size, c.clip_x},
        {"view clip_y_size", v.clip_y_size, c.clip_y},
        {"viewvolume_xp", v.viewvolume_xp, c.dPasp_x / c.clip_x},
        {"viewvolume_xm", v.viewvolume_xm, -c.dPasp_x / c.clip_x},
        {"viewvolume_yp", v.viewvolume_yp, c.dPasp_y / c.clip_y},
        {"viewvolume_ym", v.viewvolume_ym, -c.dPasp_y / c.clip_y},
        {"asp2d_x", p.asp2d_x, 1.0f},
        {"asp2d_y", p.asp2d_y, c.asp2d_y},
        {"ofs2d_x", p.ofs2d_x, -320.0f},
        {"ofs2d_y", p.ofs2d_y, -224.0f},
        {"near_z", p.near_z, -1.0f},
        {"onePnear_z", p.onePnear_z, 1.0f},
        {"far_z", p.far_z, -65535.0f},
        {"view near_z", v.near_z, -1.0f},
        {"view far_z", v.far_z, -65535.0f},
    };
    // EXPECT rather than ASSERT lets one run list each field that is off, by name.
    for (const auto& k : checks) EXPECT_FLOAT_EQ(k.actual, k.expected) << k.field;
    EXPECT_EQ(_gvSystemContext.scissor_reg, c.scissor_reg);
  }
}

TEST(RendererScreen, InitDefaults) {
  GvSystemInit(640.0f, 448.0f, GV_FRAME_BUFFER_MODE_FRAME);
  const GvSystemParameter& p = _gvSystemParameter;
  // 16777215 is 2^24 - 1, which a float still holds exactly.
  EXPECT_FLOAT_EQ(p.zmul, 16777215.0f);
  EXPECT_FLOAT_EQ(p.zofs, 0.0f);
  EXPECT_FLOAT_EQ(p.const_02y, -1.0f);
  EXPECT_FLOAT_EQ(_gvSystemViewParam.minus_one, -1.0f);
  EXPECT_EQ(p.culling_mode, 1u);
  EXPECT_EQ(p.control_flag, 0u);
  // The same value that GvSetAlphaThreshold(0.5f) gives.
  EXPECT_EQ(_gvSystemContext.alpha_threshold, 64u);
  EXPECT_EQ(_gvSystemContext.mipmap_k, 0xF70u);
  // The two masks start out different, so the setter test can flip both and see each one change.
  EXPECT_EQ(_gvSystemContext.zbuf_mask[0], 0u);
  EXPECT_EQ(_gvSystemContext.zbuf_mask[1], 1u);
  EXPECT_EQ(_gvSystemContext.fog_color, 0x00FFFFFFu);
  // No double-buffer record is held until a frame starts, which is why asking for frame-buffer
  // information right after init gives zeros.
  EXPECT_EQ(_gvSystemContext.sce_gs_dbuff, nullptr);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(_gvCurrentMatrix.m[r][c], r == c ? 1.0f : 0.0f);
  }
}

// Fog value a + b / d at view distance d.
f32 FogAt(f32 d) { return _gvSystemParameter.fog_a + _gvSystemParameter.fog_b / d; }

// Two end points fix a and b. For 100 and 10000, b = 255 / (1/100 - 1/10000), about 25757.6, and a
// is about -2.576. The setter takes view-space z, which is negative, while FogAt takes the
// positive distance.
TEST(RendererFog, NearGivesNoFogAndFarFullFog) {
  GvSystemInit(640.0f, 448.0f, GV_FRAME_BUFFER_MODE_FRAME);
  GvSetFogParam(-100.0f, -10000.0f, 0.0f, 1.0f);
  EXPECT_NEAR(FogAt(100.0f), 255.0f, 1e-3);
  EXPECT_NEAR(FogAt(10000.0f), 0.0f, 1e-3);
  // The limits span the whole 0 to 255 range, so distances outside near and far can be clamped to
  // it.
  EXPECT_FLOAT_EQ(_gvSystemParameter.fog_min, 0.0f);
  EXPECT_FLOAT_EQ(_gvSystemParameter.fog_max, 255.0f);
  // Half fog at both ends: 127.5 at the near distance.
  GvSetFogParam(-10.0f, -20.0f, 0.5f, 0.5f);
  // Equal amounts at both ends make b zero and leave a at 127.5, so the distance no longer
  // matters.
  EXPECT_NEAR(FogAt(10.0f), 127.5f, 1e-3);
  EXPECT_NEAR(FogAt(20.0f), 127.5f, 1e-3);
}

// Floats are scaled by 255 and truncated: 0.5 gives 127.5 and then 127, where rounding would give
// 128. Red takes the low byte, and the alpha of 1.0 leaves no bits above bit 23.
TEST(RendererFog, ColourChannelsFromFloatsAndBytes) {
  GvSystemInit(640.0f, 448.0f, GV_FRAME_BUFFER_MODE_FRAME);
  const GvColor c = {0.5f, 0.0f, 1.0f, 1.0f};
  GvSetFogColor(&c);
  EXPECT_EQ(_gvSystemContext.fog_color, 127u | 0u << 8 | 255u << 16);
  GvSetFogColorRGB(1, 2, 3);
  EXPECT_EQ(_gvSystemContext.fog_color, 0x030201u);
}

// The steps share one state and run in order, so several checks depend on what the call before
// them left behind.
TEST(RendererState, ForcedBlendAndCulling) {
  GvSystemInit(640.0f, 448.0f, GV_FRAME_BUFFER_MODE_FRAME);
  GvSystemParameter& p = _gvSystemParameter;

  GvControlBlending(1, 2);
  EXPECT_EQ(p.control_flag & GV_CONTROL_BLEND, GV_CONTROL_BLEND);
  GvControlBlending(0, 7);  // only the bit goes
  EXPECT_EQ(p.control_flag & GV_CONTROL_BLEND, 0u);
  // Still the 2 of the first call: switching off neither stores the 7 nor clears the mode.
  EXPECT_EQ(p.control_blend, 2u);

  GvControlBlendingParameter(1, 3);
  EXPECT_EQ(p.control_flag & GV_CONTROL_BLEND_ALPHA, GV_CONTROL_BLEND_ALPHA);
  // Read as a GS ALPHA value, 0x44 is (source - destination) * source alpha + destination, the
  // usual translucent mix.
  EXPECT_EQ(p.control_blend_alpha.lo(), 0x44u);
  GvControlBlendingParameter(1, 2);
  // Here the factor is the fixed value 0x80 held at bit 32, which counts as 1.0, and nothing of
  // the destination is added. The value needs more than 32 bits, so a narrower field would lose
  // the factor.
  EXPECT_EQ(p.control_blend_alpha.lo(), 0x80000000A8u);
  GvControlBlendingParameter(1, 8);  // no such mode: the equation stays
  EXPECT_EQ(p.control_blend_alpha.lo(), 0x80000000A8u);
  GvControlBlendingParameter(0, 4);
  EXPECT_EQ(p.control_flag & GV_CONTROL_BLEND_ALPHA, 0u);

  GvControlCulling(1, 0);
  EXPECT_EQ(_gvSystemContext.ignore_culling, 1);
  EXPECT_EQ(p.control_flag & GV_CONTROL_CULLING, GV_CONTROL_CULLING);
  // A culling mode other than 0 has to take back the ignore flag that mode 0 set.
  GvControlCulling(1, 2);
  EXPECT_EQ(_gvSystemContext.ignore_culling, 0);
  EXPECT_EQ(p.control_culling, 2u);
  // Raises the ignore flag again first; otherwise the switch-off below would find it already 0 and
  // prove nothing.
  GvControlCulling(1, 0);
  GvControlCulling(0, 0);
  EXPECT_EQ(_gvSystemContext.ignore_culling, 0);
  EXPECT_EQ(p.control_flag & GV_CONTROL_CULLING, 0u);

  GvControlMipmap(1, 2, 0x1234);
  // The parameter block keeps the low 12 bits of K, while the context keeps the value as given.
  EXPECT_EQ(p.mipmap_k, 0x234u);
  EXPECT_EQ(_gvSystemContext.mipmap_k, 0x1234u);
  EXPECT_EQ(p.control_flag & GV_CONTROL_MIPMAP, GV_CONTROL_MIPMAP);
  GvControlMipmap(0, 0, 0);
  EXPECT_EQ(p.control_flag & GV_CONTROL_MIPMAP, 0u);

  // The first argument is the mask of bits to keep and the second the bits to add: (0x111 & 0x100)
  // | 0x2000 = 0x2100.
  GvControlMaterial(0, 0x111);
  GvControlMaterial(0x100, 0x2000);
  EXPECT_EQ(p.material_flag, 0x2100u);
}

TEST(RendererState, AlphaThresholdAndZMasks) {
  GvSystemInit(640.0f, 448.0f, GV_FRAME_BUFFER_MODE_FRAME);
  // The threshold is scaled by 128, not 255, so 1.0 gives 128.
  GvSetAlphaThreshold(1.0f);
  EXPECT_EQ(_gvSystemContext.alpha_threshold, 128u);
  GvSetAlphaThreshold(0.5f);
  EXPECT_EQ(_gvSystemContext.alpha_threshold, 64u);
  // A nonzero argument is stored as 1, and both values are the opposite of the init defaults.
  GvSetZBufferMask(5, 0);
  EXPECT_EQ(_gvSystemContext.zbuf_mask[0], 1u);
  EXPECT_EQ(_gvSystemContext.zbuf_mask[1], 0u);
}

TEST(RendererState, PrimitiveBlendClampAndSampling) {
  GvSystemInit(640.0f, 448.0f, GV_FRAME_BUFFER_MODE_FRAME);
  GvpSetBlendingParameter(4);
  EXPECT_EQ(_gvSystemContext.prim_blending, 0x48u);
  GvpSetBlendingParameter(9);  // no such mode: the blend stays
  EXPECT_EQ(_gvSystemContext.prim_blending, 0x48u);
  // The value is 33 bits wide, so a setter that passed it through 32 bits would fail here.
  GvpSetClampMode(0x123456789ull);
  EXPECT_EQ(_gvSystemContext.prim_clamp, 0x123456789ull);
  GvpSetSamplingMode(3);
  EXPECT_EQ(_gvSystemParameter.mode_sampling_prim, 3u);
}

TEST(RendererFrameBuffer, InfoBeforeTheFirstFrameIsZeroWithMessages) {
  GvSystemInit(640.0f, 448.0f, GV_FRAME_BUFFER_MODE_FRAME);
  // Has to exist before the call whose messages it collects.
  veldratest::PrintCapture capture;
  // Nonzero start values make sure that the zeros below were written by the call.
  GvFrameBufferInfo info = {1, 2, 3, 4, 5};
  GvGetFrameBufferInfo(&info, 0);
  EXPECT_EQ(info.fbp + info.fbw + info.fpsm + info.zbp + info.zpsm, 0u);
  EXPECT_NE(capture.Text().find("Gravenor needs FB-info."), std::string::npos);
  EXPECT_NE(capture.Text().find("  FIX VdSystemBeginFrame."), std::string::npos);
}

TEST(RendererFrameBuffer, OddFramesDrawIntoDraw0) {
  // 640 x 224 buffers of PSMCT32: 10 x 7 pages each; buffer 0 at page 0, buffer 1 at page 70,
  // the Z buffer (PSMZ24) at page 140. draw0 draws buffer 1, draw1 buffer 0.
  veldratest::FrameRunner runner;
  // The expected page follows the parity of frame + draw_disp: odd gives page 70 and even gives
  // page 0.
  struct Case {
    unsigned frame, draw_disp, fbp;
  } cases[] = {{1, 0, 70}, {1, 1, 0}, {2, 0, 0}, {2, 1, 70}};
  for (const Case& c : cases) {
    GvStartFrame(&runner.DBuff(), c.frame);
    GvFrameBufferInfo info;
    GvGetFrameBufferInfo(&info, c.draw_disp);
    EXPECT_EQ(info.fbp, c.fbp) << c.frame << " " << c.draw_disp;
    // The width counts units of 64 pixels, so 640 gives 10.
    EXPECT_EQ(info.fbw, 10u);
    EXPECT_EQ(info.fpsm, 0u);
    EXPECT_EQ(info.zbp, 140u);
    EXPECT_EQ(info.zpsm, 1u);  // PSMZ24 in the register's 4 bits
  }
}

}  // namespace
