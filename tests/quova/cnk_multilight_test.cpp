// The multi-light stores (SimpleMulti and EasyMulti) and the light model their readers share.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvMatrix.h"

namespace {

// One family's setters and its store, so every case runs against both instances.
struct Family {
  const char* name;
  // Points at the family's global store, which outlives a test; what one case writes stays there
  // until SetUp clears it.
  QVS_CNK_MULTILIGHT* buf;
  // Takes a preset number 0 to 6, which replaces the whole switch word; 7 and -1 leave the word as
  // it was.
  void (*count)(int);
  // Light number, then on or off; light 0 addresses all six lights at once.
  void (*sw)(int, int);
  void (*ambient)(f32, f32, f32);
  void (*color)(int, f32, f32, f32);
  void (*vector)(int, f32, f32, f32);
  void (*point)(int, f32, f32, f32);
  // Near range first, then far. The store holds them in the opposite order and squared.
  void (*range)(int, f32, f32);
  void (*matrices)();
};

// The initialisers are positional, and color, vector and point have the same signature, so
// swapping two of them would still compile; keep the order of Family's members.
const Family kFamilies[] = {
    {"SimpleMulti", &_qv_cnk_simple_multilight_buffer_, qvCnkSetSimpleMultiLight,
     qvCnkSetSimpleMultiLightSwitch, qvCnkSetSimpleMultiAmbient, qvCnkSetSimpleMultiLightColor,
     qvCnkSetSimpleMultiLightVectorEx, qvCnkSetSimpleMultiLightPoint,
     qvCnkSetSimpleMultiLightRange, qvCnkSetSimpleMultiLightMatrices},
    {"EasyMulti", &_qv_cnk_easy_multilight_buffer_, qvCnkSetEasyMultiLight,
     qvCnkSetEasyMultiLightSwitch, qvCnkSetEasyMultiAmbient, qvCnkSetEasyMultiLightColor,
     qvCnkSetEasyMultiLightVectorEx, qvCnkSetEasyMultiLightPoint, qvCnkSetEasyMultiLightRange,
     qvCnkSetEasyMultiLightMatrices},
};

class MultiLightStore : public ::testing::Test {
 protected:
  // Also called by hand inside the loops over families and cases, because the stores and the
  // current matrix are global. Without that, flags would leak from case to case and the second
  // family would be translated twice.
  void SetUp() override {
    std::memset(&_qv_cnk_simple_multilight_buffer_, 0, sizeof(QVS_CNK_MULTILIGHT));
    std::memset(&_qv_cnk_easy_multilight_buffer_, 0, sizeof(QVS_CNK_MULTILIGHT));
    qvInitMatrix(stack_.data(), 8);
  }
  // Room for eight 4x4 float matrices of 64 bytes each, plus 31 spare bytes, enough to round the
  // start up to a 32-byte boundary.
  std::vector<u8> stack_ = std::vector<u8>(64 * 8 + 31);
};

// Six four-float positions fill bytes 0 to 95, which puts the ambient at 96, the switch word at
// 112 and the per-light entries at 128. Inserting or reordering a member shifts these offsets.
TEST_F(MultiLightStore, LayoutIsTheQuadwordBlockTheVectorUnitsRead) {
  EXPECT_EQ(offsetof(QVS_CNK_MULTILIGHT, ambi), 96u);
  EXPECT_EQ(offsetof(QVS_CNK_MULTILIGHT, flag), 112u);
  EXPECT_EQ(offsetof(QVS_CNK_MULTILIGHT, work), 128u);
  EXPECT_EQ(offsetof(QVS_CNK_MULTILIGHT_WORK, frange), 16u);
  EXPECT_EQ(offsetof(QVS_CNK_MULTILIGHT_WORK, nrange), 20u);
  EXPECT_EQ(offsetof(QVS_CNK_MULTILIGHT_WORK, rgb), 32u);
}

struct SwitchCase {
  const char* what;
  std::function<void(const Family&)> steps;
  u32 flag;
};

// Three bits per light, light 1 lowest: on (1), point (2), last (4). Preset 2 is 0x39 = 001 for
// light 1 (on, parallel) and 111 for light 2 (on, point, last). The on bits of all six lights
// together are 0x9249, so preset 2 with all on gives 0x39 | 0x9249 = 0x9279, and the last mark
// stays on light 2.
TEST_F(MultiLightStore, SwitchWordFollowsPresetsSwitchesAndKinds) {
  const SwitchCase cases[] = {
      {"preset 0", [](const Family& f) { f.count(0); }, 0x4},
      {"preset 1", [](const Family& f) { f.count(1); }, 0x5},
      {"preset 2", [](const Family& f) { f.count(2); }, 0x39},
      {"preset 3", [](const Family& f) { f.count(3); }, 0x1D9},
      {"preset 4", [](const Family& f) { f.count(4); }, 0xED9},
      {"preset 5", [](const Family& f) { f.count(5); }, 0x76D9},
      {"preset 6", [](const Family& f) { f.count(6); }, 0x3B6D9},
      {"preset 2 then all on", [](const Family& f) { f.count(2); f.sw(0, 1); }, 0x9279},
      {"light 3 off clears bit 6 only", [](const Family& f) { f.count(6); f.sw(3, 0); },
       0x3B699},
      {"all off keeps kinds and last mark", [](const Family& f) { f.count(6); f.sw(0, 0); },
       0x3B6D9 & ~0x9249u},
      {"vector makes light 2 parallel, on bit kept",
       [](const Family& f) { f.count(6); f.vector(2, 0, 0, -1); }, 0x3B6C9},
      {"point turns it back", [](const Family& f) { f.count(6); f.vector(2, 0, 0, -1);
                                                     f.point(2, 1, 2, 3); }, 0x3B6D9},
      {"point on light 1 of preset 1", [](const Family& f) { f.count(1); f.point(1, 0, 0, 0); },
       0x7},
      {"count 7 ignored", [](const Family& f) { f.count(1); f.count(7); }, 0x5},
      {"count -1 ignored", [](const Family& f) { f.count(1); f.count(-1); }, 0x5},
      {"switch of light 7 ignored", [](const Family& f) { f.count(1); f.sw(7, 1); }, 0x5},
      {"vector on light 0 ignored", [](const Family& f) { f.count(2); f.vector(0, 1, 1, 1); },
       0x39},
      {"point on light 7 ignored", [](const Family& f) { f.count(1); f.point(7, 1, 1, 1); },
       0x5},
  };
  for (const Family& fam : kFamilies) {
    for (const SwitchCase& c : cases) {
      SetUp();
      c.steps(fam);
      EXPECT_EQ(fam.buf->flag, c.flag) << fam.name << ": " << c.what;
    }
  }
}

// Light numbers start at 1 and the arrays at 0, so light 6 lands in work[5] and light 4 in pos[3].
// Ranges 2 and 10 are stored as 4 and 100, ready to compare with a squared distance.
TEST_F(MultiLightStore, SettersFillTheirMembersAndSquareTheRanges) {
  for (const Family& fam : kFamilies) {
    SetUp();
    fam.ambient(0.1f, 0.2f, 0.3f);
    fam.color(6, 0.5f, 0.6f, 0.7f);
    fam.point(4, 7, 8, 9);
    fam.range(3, 2, 10);
    const QVS_CNK_MULTILIGHT& b = *fam.buf;
    EXPECT_EQ(b.ambi[0], 0.1f);
    EXPECT_EQ(b.ambi[2], 0.3f);
    EXPECT_EQ(b.ambi[3], 0.0f);
    EXPECT_EQ(b.work[5].rgb[1], 0.6f);
    EXPECT_EQ(b.pos[3][2], 9.0f);
    EXPECT_EQ(b.pos[3][3], 0.0f);
    EXPECT_EQ(b.work[2].nrange, 4.0f) << fam.name;
    EXPECT_EQ(b.work[2].frange, 100.0f) << fam.name;
    // Numbers outside 1..6 write nothing anywhere.
    const QVS_CNK_MULTILIGHT before = b;
    // The store is compared as raw bytes, so a write to a neighbouring member would show up as
    // well.
    fam.color(0, 1, 1, 1);
    fam.color(7, 1, 1, 1);
    fam.range(-1, 3, 3);
    fam.range(7, 3, 3);
    EXPECT_EQ(std::memcmp(&before, &b, sizeof(b)), 0) << fam.name;
  }
}

TEST_F(MultiLightStore, MatricesStepMovesLightsThatAreOnIntoTheCurrentSpace) {
  for (const Family& fam : kFamilies) {
    SetUp();
    // The matrices step uses the matrix current when it is called, so the translation has to be in
    // place before fam.matrices().
    qvTranslate(nullptr, 10, 20, 30);
    fam.count(3);           // 1 parallel, 2 and 3 point
    fam.vector(1, 0, 0, -1);
    fam.point(2, 1, 2, 3);
    fam.point(3, 4, 5, 6);
    fam.sw(3, 0);
    fam.buf->work[2].mx = 99;  // light 3 is off: its entry is left alone
    fam.point(4, 1, 1, 1);     // beyond the last light: never walked
    // Light 4 is now on, but preset 3 put the last mark on light 3, and the walk ends there
    // whatever the later on bits say.
    fam.sw(4, 1);
    fam.matrices();
    const QVS_CNK_MULTILIGHT& b = *fam.buf;
    EXPECT_EQ(b.work[0].mx, 0.0f) << fam.name << ": a direction ignores the translation";
    EXPECT_EQ(b.work[0].mz, -1.0f);
    EXPECT_EQ(b.work[1].mx, 11.0f) << fam.name << ": a point is translated";
    EXPECT_EQ(b.work[1].my, 22.0f);
    EXPECT_EQ(b.work[1].mz, 33.0f);
    EXPECT_EQ(b.work[2].mx, 99.0f);
    // Still zero from SetUp, so the skipped entry is untouched beyond the 99 planted in mx.
    EXPECT_EQ(b.work[2].my, 0.0f);
    EXPECT_EQ(b.work[3].mx, 0.0f);
  }
}

TEST_F(MultiLightStore, WalkWithoutALastMarkStopsAfterSixLights) {
  QVS_CNK_MULTILIGHT& b = _qv_cnk_simple_multilight_buffer_;
  // Written directly because a preset would bring a last mark with it.
  b.flag = QV_CNK_MULTILIGHT_ALL_ON;
  qvTranslate(nullptr, 1, 0, 0);
  // Making each light a point matters: a direction ignores the translation, so mx would stay 0 and
  // not show that the light was walked.
  for (int k = 1; k <= 6; ++k) qvCnkSetSimpleMultiLightPoint(k, 0, 0, 0);
  b.flag |= 1u << 18;  // bits past light 6 are never a seventh light
  qvCnkSetSimpleMultiLightMatrices();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.work[i].mx, 1.0f) << i;
}

// Light model. View space; the vertex at the origin with normal +z.
struct ModelCase {
  const char* what;
  bool point;
  f32 light[3];  // view-space vector or position
  f32 nrange, frange;
  f32 expect;  // fraction of the light colour
};

// A parallel light gives -N.L, clamped at 0. A point light gives the cosine to the light times a
// falloff: 1 up to the near range, then near squared over distance squared, and 0 from the far
// range on. At 5 units with ranges 2 and 10 that is 4 / 25 = 0.16; at 10 units the cut-off wins
// over 4 / 100.
TEST(MultiLightModel, ParallelAndPointContributions) {
  const ModelCase cases[] = {
      {"parallel, facing", false, {0, 0, -1}, 0, 0, 1.0f},
      {"parallel, half strength", false, {0, 0, -0.5f}, 0, 0, 0.5f},
      {"parallel, same direction as the normal", false, {0, 0, 1}, 0, 0, 0.0f},
      {"parallel, perpendicular", false, {1, 0, 0}, 0, 0, 0.0f},
      {"point inside the near range", true, {0, 0, 1.5f}, 2, 10, 1.0f},
      {"point at the near range", true, {0, 0, 2}, 2, 10, 1.0f},
      {"point at 5 units", true, {0, 0, 5}, 2, 10, 0.16f},
      {"point at the far range", true, {0, 0, 10}, 2, 10, 0.0f},
      {"point behind the surface", true, {0, 0, -1.5f}, 2, 10, 0.0f},
      {"point at 45 degrees inside the near range", true, {1, 0, 1}, 2, 10, 0.70710678f},
      {"point whose range was never set", true, {0, 0, 1}, 0, 0, 0.0f},
      {"point with near range 0", true, {0, 0, 1}, 0, 10, 0.0f},
  };
  for (const ModelCase& c : cases) {
    QVS_CNK_MULTILIGHT b{};
    // Preset 1 marks light 1 as both on and last, so work[0] alone contributes.
    b.flag = QV_CNK_MULTILIGHT_PRESET[1] | (c.point ? QV_CNK_LIGHT_POINT : 0);
    // This bypasses the range setter, so the squaring is done here; the far range comes before the
    // near one. The colour 2, 4, 8 differs per channel, so mixed-up channels would fail.
    b.work[0] = {c.light[0], c.light[1], c.light[2], 0, c.frange * c.frange,
                 c.nrange * c.nrange, {0, 0}, {2, 4, 8, 0}};
    const f32 p[3] = {0, 0, 0};
    const f32 n[3] = {0, 0, 1};
    // Starts at -1 so that a sum which leaves the output unwritten fails even where 0 is expected.
    f32 out[3] = {-1, -1, -1};
    cnk::MultiLightSum(b, p, n, out);
    EXPECT_NEAR(out[0], 2 * c.expect, 1e-5f) << c.what;
    EXPECT_NEAR(out[1], 4 * c.expect, 1e-5f) << c.what;
    EXPECT_NEAR(out[2], 8 * c.expect, 1e-5f) << c.what;
  }
}

TEST(MultiLightModel, SumsLightsUpToTheLastAndSkipsLightsThatAreOff) {
  QVS_CNK_MULTILIGHT b{};
  for (auto& w : b.work) w = {0, 0, -1, 0, 0, 0, {0, 0}, {1, 0.5f, 0.25f, 0}};
  const f32 p[3] = {3, 4, 5};  // parallel lights do not depend on the position
  const f32 n[3] = {0, 0, 2};  // the normal is not renormalised
  f32 out[3];
  // Preset 3 makes lights 2 and 3 points; clearing their kind bits leaves three parallel lights,
  // with the last mark still on light 3.
  b.flag = QV_CNK_MULTILIGHT_PRESET[3] & ~(QV_CNK_LIGHT_POINT << 3) & ~(QV_CNK_LIGHT_POINT << 6);
  cnk::MultiLightSum(b, p, n, out);
  EXPECT_FLOAT_EQ(out[0], 6.0f) << "three parallel lights, each 2";
  // Light 3 still counts after the gap: red is 2 x 2 x 1 = 4 and blue 2 x 2 x 0.25 = 1. An off
  // light is skipped and does not end the walk.
  b.flag &= ~(QV_CNK_LIGHT_ON << 3);  // light 2 off
  cnk::MultiLightSum(b, p, n, out);
  EXPECT_FLOAT_EQ(out[0], 4.0f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  b.flag = 0;  // no light at all, no last mark: nothing is on
  // The output still holds 4 from the previous call, so reading 0 shows that the sum overwrites it
  // and does not accumulate.
  cnk::MultiLightSum(b, p, n, out);
  EXPECT_EQ(out[0], 0.0f);
  // Here light 1 carries the last mark without being on, so the walk ends at once with nothing
  // added.
  b.flag = QV_CNK_MULTILIGHT_PRESET[0];
  cnk::MultiLightSum(b, p, n, out);
  EXPECT_EQ(out[1], 0.0f);
}

}  // namespace
