// Rendering an environment: view matrices by control bits, depth keys, the order of the draw
// calls, the entry limit, the Z-clear entry and the refusal of a second render in a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env_fixture.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_matrix.h"
#include "support/gif_recorder.h"
#include "veldra/vd_system.h"

namespace {

using veldratest::EnvTest;
using veldratest::PrintCapture;

struct Drawn {
  char name;
  u64 key;
  f32 view[16];
};
std::vector<Drawn>* g_drawn = nullptr;

int Record(_vdEnvEntry* e, VdEnv*) {
  Drawn d{*static_cast<const char*>(e->_vd_entry_work->_vd_data), e->_vd_keyflag, {}};
  for (int i = 0; i < 16; ++i) d.view[i] = e->_vd_matrix[1][i];
  g_drawn->push_back(d);
  return 1;
}

class EnvRender : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    g_drawn = &drawn;
  }
  void TearDown() override {
    g_drawn = nullptr;
    EnvTest::TearDown();
  }

  // Records an entry at the current matrix that the render reports under `name`.
  _vdEnvEntry* Add(const char* name, unsigned type = VD_ENTRY_TYPE_DRAW) {
    _vdEnvEntry* e = env()._getEntryEx(type);
    if (e) {
      e->_vd_entry_work->_vd_func = Record;
      e->_vd_entry_work->_vd_data = const_cast<char*>(name);
    }
    return e;
  }
  void AddAt(const char* name, unsigned group, unsigned type, f32 z) {
    env().SetSortGroup(group);
    VdMatrixUnit();
    VdMatrixTranslateZ(z);
    ASSERT_NE(Add(name, type), nullptr);
  }

  std::vector<Drawn> drawn;
};

TEST_F(EnvRender, EntriesAreDrawnBySortGroupThenTypeThenDepthWithTheirDepthKeys) {
  AddAt("A", 1, VD_ENTRY_TYPE_DRAW, 0.5f);
  AddAt("B", 0, VD_ENTRY_TYPE_DRAW, 0.0f);
  AddAt("C", 0, VD_ENTRY_TYPE_ZCLEAR, 2.0f);
  AddAt("D", 0, VD_ENTRY_TYPE_DRAW, -1.0f);
  AddAt("E", 0, VD_ENTRY_TYPE_DRAW, 0.5f);
  EXPECT_EQ(env().Render(0), 1);

  struct Expect {
    char name;
    u64 key;
  };
  // 7 << 60 | group << 52 | type << 48 | depth key.
  const Expect expect[] = {
      {'C', 0x7000000000000000ull | 0x0000BFFFFFFF0000ull},  // z 2
      {'D', 0x7002000000000000ull | 0x00000000FFFFFFFFull},  // z -1: the conversion saturates
      {'B', 0x7002000000000000ull | 0x00007FFF80000000ull},  // z 0
      {'E', 0x7002000000000000ull | 0x0000800000007FFFull},  // z 0.5
      {'A', 0x7012000000000000ull | 0x0000800000007FFFull},  // group 1 after all of group 0
  };
  ASSERT_EQ(drawn.size(), std::size(expect));
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawn[i].name, expect[i].name);
    EXPECT_EQ(drawn[i].key, expect[i].key);
  }
}

TEST_F(EnvRender, DepthKeysAcrossTheRanges) {
  struct Case {
    f32 z;
    u64 key;
  };
  const Case cases[] = {
      {0.5f, 0x800000007FFFull},  {0.0f, 0x7FFF80000000ull}, {2.0f, 0xBFFFFFFF0000ull},
      {-1.0f, 0xFFFFFFFFull},     {-2.0f, 0x40000000ull},    {1.0f, 0x80000000FFFFull},
      {-0.5f, 0x400000000000ull}, {4.0f, 0xDFFFFFFF0000ull},
  };
  for (const Case& c : cases) EXPECT_EQ(_vdEnvDepthKey(c.z), c.key) << c.z;
}

TEST_F(EnvRender, ControlBitsChooseHowTheCameraEntersTheViewMatrix) {
  // A camera at (10, 0, 0) looking at the origin: view x = -world z, y = world y, z = world x - 10.
  VdCamera camera;
  const KdPoint eye{10, 0, 0, 1}, at{0, 0, 0, 1};
  camera.SetLookAt(&eye, &at);
  env().SetCamera(&camera);
  const KdVector t{1, 2, 3, 0};
  VdMatrixTranslate(&t);
  ASSERT_NE(Add("N"), nullptr);
  env().SetIgnoreCamera();
  ASSERT_NE(Add("I"), nullptr);
  env().SetControl(~0x800u, 0x100);
  ASSERT_NE(Add("T"), nullptr);
  // The camera's matrix is rebuilt at the render on the current matrix of that moment.
  VdMatrixUnit();
  EXPECT_EQ(env().Render(0), 1);

  ASSERT_EQ(drawn.size(), 3u);
  for (const Drawn& d : drawn) {
    SCOPED_TRACE(d.name);
    const f32* v = d.view;
    switch (d.name) {
      case 'N':  // camera applied: the entry's x axis becomes view +z
        EXPECT_NEAR(v[12], -3.0f, 1e-4f);
        EXPECT_NEAR(v[13], 2.0f, 1e-4f);
        EXPECT_NEAR(v[14], -9.0f, 1e-4f);
        EXPECT_NEAR(v[2], 1.0f, 1e-5f);
        break;
      case 'I':  // the local matrix itself
        EXPECT_FLOAT_EQ(v[0], 1.0f);
        EXPECT_FLOAT_EQ(v[12], 1.0f);
        EXPECT_FLOAT_EQ(v[13], 2.0f);
        EXPECT_FLOAT_EQ(v[14], 3.0f);
        break;
      case 'T':  // own translation, the camera's rotation
        EXPECT_FLOAT_EQ(v[12], 1.0f);
        EXPECT_FLOAT_EQ(v[13], 2.0f);
        EXPECT_FLOAT_EQ(v[14], 3.0f);
        EXPECT_NEAR(v[2], 1.0f, 1e-5f);
        EXPECT_NEAR(v[0], 0.0f, 1e-5f);
        break;
    }
  }
}

TEST_F(EnvRender, TheEntryAfterTheLastFailsAndTheRenderStillDrawsTheRest) {
  for (int i = 0; i < kEntries; ++i) ASSERT_NE(Add("x"), nullptr) << i;
  PrintCapture print;
  EXPECT_EQ(Add("y"), nullptr);
  EXPECT_NE(print.Text().find("entry buffer alloc fail."), std::string::npos);
  EXPECT_EQ(env().GetEntryNum(), kEntries);
  EXPECT_EQ(env().Render(0), 1);
  EXPECT_EQ(drawn.size(), static_cast<std::size_t>(kEntries));
}

int Fail(_vdEnvEntry*, VdEnv*) { return 0; }

TEST_F(EnvRender, AFailingDrawMakesTheRenderFailButEveryEntryIsDrawn) {
  _vdEnvEntry* bad = Add("f");
  bad->_vd_entry_work->_vd_func = Fail;
  Add("g");
  EXPECT_EQ(env().Render(0), 0);
  EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(EnvRender, ASecondRenderInAFrameIsRefusedUntilTheFrameEnds) {
  Add("a");
  EXPECT_EQ(env().Render(0), 1);
  {
    PrintCapture print;
    EXPECT_EQ(env().Render(0), 0);
    EXPECT_NE(print.Text().find("env already rendered in this frame."), std::string::npos);
  }
  EXPECT_EQ(drawn.size(), 1u);
  runner().End();
  EXPECT_EQ(env().GetEntryNum(), 0);
  runner().Begin();
  Add("b");
  EXPECT_EQ(env().Render(0), 1);
  EXPECT_EQ(drawn.size(), 2u);
}

TEST_F(EnvRender, ACreateThatFailsLeavesNoBuffersAndRefusesEntries) {
  VdEnv broken;
  PrintCapture print;
  EXPECT_EQ(broken.Create(nullptr, 0x7FFFFFF), 0);
  EXPECT_NE(print.Text().find("Cannot create env: entry buffer alloc error."), std::string::npos);
  EXPECT_TRUE(broken.CheckError());
  EXPECT_EQ(broken.GetMatrixStack(), nullptr);
  EXPECT_EQ(broken.PushMatrix(), nullptr);
  EXPECT_EQ(broken._getEntryEx(VD_ENTRY_TYPE_DRAW), nullptr);
  EXPECT_EQ(broken.Create(nullptr, 4), 1);
  EXPECT_FALSE(broken.CheckError());
  // A count whose buffer would pass 4 GB is refused, not wrapped to a small buffer.
  EXPECT_EQ(broken.Create(nullptr, 0x7FFFFFFF), 0);
  EXPECT_EQ(broken.GetEntrySize(), 0);
}

TEST_F(EnvRender, AMatrixStackWithoutStorageFailsTheCreate) {
  // A heap too small for 64 matrices.
  alignas(64) static u8 area[1024];
  KdHeap heap(area, sizeof area, 16);
  VdEnv small;
  PrintCapture print;
  EXPECT_EQ(small.Create(&heap, 1), 0);
  EXPECT_NE(print.Text().find("Cannot create env: matrix stack alloc error."), std::string::npos);
  EXPECT_EQ(small.GetMatrixStack(), nullptr);
  EXPECT_EQ(small.PushMatrix(), nullptr);
}

TEST_F(EnvRender, TwoDEntriesDrawNothingUntilTheirRecorderInstallsADrawFunction) {
  _vdEnvEntry* e = nullptr;
  void* payload = nullptr;
  ASSERT_EQ(_vdEntry2DAllocEntryPrim(&e, &payload), 1);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(payload, nullptr);
  EXPECT_EQ((e->_vd_keyflag >> 48) & 15, u64{VD_ENTRY_TYPE_DRAW});
  EXPECT_EQ(e->_vd_entry_work->_vd_func(e, &env()), 1);
  EXPECT_EQ(env().Render(0), 1);
}

TEST_F(EnvRender, EnvironmentsJoinTheGlobalListNewestFirstAndLeaveIt) {
  auto* a = new VdEnv;
  auto* b = new VdEnv;
  EXPECT_EQ(_vdEnvGetList(), b);
  EXPECT_EQ(b->GetNext(), a);
  EXPECT_EQ(a->GetNext(), &env());
  delete b;
  EXPECT_EQ(_vdEnvGetList(), a);
  delete a;
  EXPECT_EQ(_vdEnvGetList(), &env());
}

// End to end: a Z clear recorded under a screen whose scissor is 200 x 100 pixels clears the
// Z buffer exactly there once the frame's lists reach the GS.
TEST_F(EnvRender, AZClearEntryClearsZOnlyInsideTheScreensScissor) {
  VdCamera camera;
  VdScreen screen;
  screen.SetRect(100, 40, 299, 139);
  env().SetCamera(&camera);
  env().SetScreen(&screen);
  // The debug environment's own Z clear at the frame end is limited to the pixel (0, 0).
  ASSERT_NE(_vdSystemGetDebugEnv(), nullptr);
  _vdSystemGetDebugEnv()->GetScreen()->SetRect(0, 0, 0, 0);
  ASSERT_EQ(env().ClearZBuffer(0), 1);
  EXPECT_EQ(env().Render(0), 1);
  runner().End();

  // Frame 1 draws with draw0: Z at page 140; FRAME mode draws every other line, so the lines
  // 40..139 of the screen are the GS lines 20..69.
  constexpr u32 kZBlock = 140 * 32;
  for (u32 y = 0; y < 224; ++y) {
    for (u32 x = 0; x < 640; ++x) gs::WritePixel(gs::PSMZ24, kZBlock, 10, x, y, 0xABCDEF);
  }
  runner().Begin();
  u32 wrong = 0;
  for (u32 y = 0; y < 224; ++y) {
    for (u32 x = 0; x < 640; ++x) {
      if (x == 0 && y == 0) continue;
      const bool inside = x >= 100 && x <= 299 && y >= 20 && y <= 69;
      const u32 z = gs::ReadPixel(gs::PSMZ24, kZBlock, 10, x, y);
      wrong += inside ? z != 0 : z != 0xABCDEF;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(EnvRender, AZClearWithAFlagClearsThroughTheTranslucentList) {
  // Each list part of an order starts with its frame registers (one XYOFFSET each): the opaque
  // part, then the translucent part, then the debug environment's order.
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    runner_.reset();
    runner_ = std::make_unique<veldratest::FrameRunner>();
    runner().Begin();
    env_ = std::make_unique<VdEnv>(nullptr, kEntries);
    VdEnvSet(env_.get());
    ASSERT_EQ(env().ClearZBuffer(flag), 1);
    EXPECT_EQ(env().Render(0), 1);
    runner().End();
    testsupport::GifRecorder rec;
    runner().Begin();
    int xyoffsets = 0, part_of_first_sprite = -1;
    for (const auto& w : veldratest::RegisterWrites(rec.Stream(2))) {
      if (w.first == gs::XYOFFSET_1) ++xyoffsets;
      if (w.first == gs::PRIM && part_of_first_sprite < 0) part_of_first_sprite = xyoffsets;
    }
    EXPECT_EQ(part_of_first_sprite, flag ? 2 : 1);
  }
}

}  // namespace
