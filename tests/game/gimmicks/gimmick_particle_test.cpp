// Sparks, petals and the screen quad in a running stage: the drawn count, gusts, 8-bit alpha and
// colour arithmetic, the delayed sparks, petals that cannot fall, the petals' start and the
// quad's corners.
#include <gtest/gtest.h>

#include <vector>

#include "game/gimmicks/gm_particles.h"
#include "gimmick_fixture.h"
#include "gs/gs.h"
#include "veldra/vd_camera.h"

namespace {

using namespace gimmicktest;

// Drives sparks, petals and the screen quad from parameter lists and compares their counters,
// colours and corners with values worked out by hand. SparkSpec holds quiet defaults, SparkParams
// lays them out in the order the gimmick reads, and Spark starts a stage on the result, so a test
// states only the values it is about. Most tests step the objects directly, while the last one
// runs whole frames and reads the shown picture back. Tests that go through several cases call
// TearDown before the next Start, since each case needs its own stage.
constexpr u16 kSpark = kFirstTestElement;

// With these defaults no gust starts, as its length is 0, and the colour stays still, as it has 0
// frames.
struct SparkSpec {
  f32 count = 4;
  f32 holdRandom = 10, split = 2, holdFixed = 5;
  f32 start[3] = {0, 0, 0};
  f32 end[3] = {0, 0, 0};
  f32 colourFrames = 0;
  f32 alphaStep = 10, fullAlpha = 200;
  f32 gustChance = 1, gustLength = 0;
  f32 gust[3] = {0, 0, 0};
  f32 flicker = 0;
};

// Parameters 8 to 36, then any further floats (37: drawn-count step, 38: delay).
std::vector<u32> SparkParams(const SparkSpec& s, const std::vector<f32>& more = {}) {
  // The order is the contract: the value at index i becomes parameter 8 + i. The gust chance, at
  // index 23, is parameter 31, so an inserted value would shift all that follow.
  std::vector<f32> v = {s.count, 5, 0, 0, 0, s.holdRandom, s.split, s.holdFixed, 3,
                        s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2], s.colourFrames,
                        2, 2, 1, 1, s.alphaStep, s.fullAlpha, 0, s.gustChance, s.gustLength,
                        s.gust[0], s.gust[1], s.gust[2], s.flicker};
  v.insert(v.end(), more.begin(), more.end());
  return Params(0, v);
}

class GimmickParticle : public GimmickStage {
 protected:
  PutSpark* Spark(const SparkSpec& s, const std::vector<f32>& more = {}) {
    Start({Element(kSpark, SparkParams(s, more))});
    return Make<PutSpark>(kSpark);
  }
};

TEST_F(GimmickParticle, TheDrawnCountGrowsByItsStepOrIsAllAtOnce) {
  struct Case {
    const char* what;
    std::vector<f32> more;
    std::vector<f32> drawn;  // before the first frame, then after each
  };
  const Case cases[] = {
      {"37 parameters", {}, {4, 4, 4}},
      {"a step of -1", {-1}, {4, 4, 4}},
      {"a step of 1.5", {1.5f}, {0, 1.5f, 3, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* s = Spark(SparkSpec{}, c.more);
    std::vector<f32> drawn{s->GetDrawn()};
    while (drawn.size() < c.drawn.size()) {
      s->Main();
      drawn.push_back(s->GetDrawn());
    }
    EXPECT_EQ(drawn, c.drawn);
    // The fixture's TearDown runs once more after the test body, so it has to bear a second call.
    TearDown();
  }
}

TEST_F(GimmickParticle, GustsStartOnlyWhenTheDrawIsOneAndRunDownOverTheirLength) {
  SparkSpec never;
  // A draw out of 1 can only give 0, so no gust starts. The length of 4 rules out the other reason
  // for a gust not starting.
  never.gustChance = 1;
  never.gustLength = 4;
  auto* s = Spark(never);
  for (int i = 0; i < 300; ++i) {
    s->Main();
    ASSERT_EQ(s->GetGust().on, 0) << i;
  }
  TearDown();
  // A gust of no length never starts (its decrement would divide by zero).
  SparkSpec empty;
  empty.gustChance = 2;
  empty.gustLength = 0;
  empty.gust[0] = 8;
  s = Spark(empty);
  for (int i = 0; i < 300; ++i) {
    s->Main();
    ASSERT_EQ(s->GetGust().on, 0) << i;
  }
  TearDown();
  SparkSpec half;
  half.gustChance = 2;
  half.gustLength = 4;
  half.gust[0] = 8;
  s = Spark(half);
  int frames = 0;
  // With an even chance a frame, 300 frames without a gust is practically impossible. The bound
  // only keeps a broken draw from looping forever.
  while (!s->GetGust().on && frames < 300) {
    s->Main();
    ++frames;
  }
  ASSERT_EQ(s->GetGust().on, 1);
  std::vector<f32> xs{s->GetGust().current.x};
  for (int i = 0; i < 3; ++i) {
    s->Main();
    xs.push_back(s->GetGust().current.x);
  }
  // The gust loses 8 / 4 = 2 a frame, and the fifth frame ends it instead of showing 0.
  EXPECT_EQ(xs, (std::vector<f32>{8, 6, 4, 2}));
  EXPECT_EQ(s->GetGust().on, 1);
  s->Main();
  EXPECT_EQ(s->GetGust().on, 0);
}

TEST_F(GimmickParticle, AlphaAndColourRunIn8Bits) {
  struct Case {
    const char* what;
    f32 fullAlpha, colourFrames, startRed, endRed;
    int frames;
    u8 alpha;
    s32 state;
    u8 red;
  };
  const Case cases[] = {
      {"full 255 holds at 250", 255, 0, 7, 100, 26, 250, PutSpark::HOLD, 7},
      {"full 300 wraps the fade-in", 300, 0, 7, 100, 26, 4, PutSpark::FADE_IN, 7},
      {"colour up by 10 a frame", 255, 10, 0, 100, 5, 50, PutSpark::FADE_IN, 50},
      {"colour down by 25 a frame", 255, 4, 100, 0, 2, 20, PutSpark::FADE_IN, 50},
      {"colour stops after its frames", 255, 4, 100, 0, 6, 60, PutSpark::FADE_IN, 0},
      {"no colour frames, no change", 255, 0, 100, 0, 6, 60, PutSpark::FADE_IN, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SparkSpec spec;
    spec.fullAlpha = c.fullAlpha;
    spec.colourFrames = c.colourFrames;
    spec.start[0] = c.startRed;
    spec.end[0] = c.endRed;
    // A long hold keeps a spark that reaches its full alpha from leaving that state within the
    // case.
    spec.holdFixed = 100;
    auto* s = Spark(spec);
    // One spark is stepped alone, so neither gusts nor the drawn count take part.
    for (int i = 0; i < c.frames; ++i) s->ExecSpark(0);
    EXPECT_EQ(s->GetVertex(0).col.a, c.alpha);
    EXPECT_EQ(s->GetState(0), c.state);
    EXPECT_EQ(s->GetVertex(0).col.r, c.red);
    TearDown();
  }
}

TEST_F(GimmickParticle, DelayedSparksAreMadeOnTheirFrameAndNeverWithoutADelay) {
  struct Case {
    f32 delay;
    std::vector<int> children;  // after each frame
  };
  const Case cases[] = {{3, {0, 0, 1, 1, 1}}, {0, {0, 0, 0}}, {-2, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    // The -1 fills parameter 37, so that the delay lands on 38.
    Start({Element(kSpark, SparkParams(SparkSpec{}, {-1, c.delay}))});
    auto* d = Make<PutSparkDelay>(kSpark);
    std::vector<int> children;
    for (size_t i = 0; i < c.children.size(); ++i) {
      d->Main();
      int n = 0;
      for (TlTask* t = d->GetChild(); t; t = t->GetNext()) n += dynamic_cast<PutSpark*>(t) ? 1 : 0;
      children.push_back(n);
    }
    EXPECT_EQ(children, c.children);
    TearDown();
  }
}

// Petal parameters 8 to 23.
std::vector<u32> PetalParams(f32 count, f32 fallY, f32 startDelay, f32 step, f32 enemy) {
  // These 16 values fill 8 to 23, which puts the start delay at 21, the step at 22 and the enemy
  // at 23.
  return Params(kMotionPackage, {count, 5, 0, fallY, 0, 10, 0, 1, 0, 0, 0, 0, 1, startDelay, step, enemy});
}

TEST_F(GimmickParticle, PetalsThatCannotBeatTheSwayLiftNeverRestart) {
  Start({Element(kSpark, PetalParams(6, 0.1f, 0, -1, -1)), Element(kSpark + 1, PetalParams(6, -1, 0, -1, -1))});
  MakePlayer();
  auto* rising = Make<PutSAKURA>(kSpark);
  auto* falling = Make<PutSAKURA>(kSpark + 1);
  for (int i = 0; i < 200; ++i) {
    rising->Main();
    falling->Main();
  }
  EXPECT_EQ(rising->GetRestarts(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_GT(rising->GetPetal(i).position.y, 10.0f) << i;
  // Born 10 above the player, a petal falling 1 to 1.05 a frame less the sway lift is back
  // within about 11 frames.
  EXPECT_GE(falling->GetRestarts(), 6 * 200 / 12);
}

TEST_F(GimmickParticle, PetalsStartAtOnceOrOnTheEnemysSignalAndAppearAfterTheirDelay) {
  Start({Element(kSpark, PetalParams(4, -1, 2, 1.5f, -1)), Element(kSpark + 1, PetalParams(4, -1, 0, -1, 3))});
  auto* now = Make<PutSAKURA>(kSpark);
  auto* waiting = Make<PutSAKURA>(kSpark + 1);
  ASSERT_NE(now->GetPetalObject(), nullptr);
  EXPECT_EQ(now->GetStarted(), 1);
  // The count grows once the frame counter has passed the delay of 2.
  std::vector<f32> drawn;
  for (int i = 0; i < 6; ++i) {
    now->Main();
    drawn.push_back(now->GetDrawn());
  }
  // The last step would give 4.5 and is held at the 4 petals of the element.
  EXPECT_EQ(drawn, (std::vector<f32>{0, 0, 0, 1.5f, 3, 4}));
  // Enemy 3 of no generator never gives its signal.
  for (int i = 0; i < 20; ++i) waiting->Main();
  EXPECT_EQ(waiting->GetStarted(), 0);
}

TEST_F(GimmickParticle, ThePresetPetalsNeedTheirPackage) {
  Start({});
  KdPoint at{1, 2, 3, 1};
  auto* p = new PutSAKURA(area_, &at);
  // Without the package the constructor kills the task, and the object can still be asked about it
  // here.
  EXPECT_TRUE(Killed(p));
}

TEST_F(GimmickParticle, TheScreenQuadTakesItsCornersColoursAndBlendFromTheElement) {
  std::vector<f32> v = {0, 0, 640, 0, 0, 448, 640.9f, 448.9f};
  // Four values a corner, in the order alpha, red, green, blue.
  const f32 colours[16] = {128, 255, 0, 0, 300, 0, 255, 0, -1, 0, 0, 255, 64, 1, 2, 3};
  v.insert(v.end(), colours, colours + 16);
  v.push_back(2);
  Start({Element(kSpark, Params(0, v))});
  auto* t = Make<TexScreen>(kSpark);
  EXPECT_EQ(t->GetBlendMode(), 5);
  // The fraction is cut and not rounded: 640.9 becomes 640.
  EXPECT_EQ(t->GetCorner(3).x, 640.0f);
  EXPECT_EQ(t->GetCorner(3).y, 448.0f);
  EXPECT_EQ(t->GetCorner(2).y, 448.0f);
  EXPECT_EQ(t->GetCorner(0).col.a, 128);
  EXPECT_EQ(t->GetCorner(0).col.r, 255);
  EXPECT_EQ(t->GetCorner(1).col.a, 44);  // 300 in 8 bits
  EXPECT_EQ(t->GetCorner(2).col.a, 255);  // -1 in 8 bits
  EXPECT_EQ(t->GetCorner(3).col.b, 3);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t->GetCorner(k).z, 0.0f);
}

// The red pixels of the shown picture: their bounds and count.
struct RedBox {
  // The bounds start inside out, so the first red pixel sets all four. A picture without red keeps
  // a count of 0 and can never equal the expected box.
  int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool operator==(const RedBox&) const = default;
};
RedBox ShownRed() {
  gs::Image shown;
  gs::ReadDisplay(&shown);
  RedBox b;
  for (u32 y = 0; y < shown.height; ++y) {
    for (u32 x = 0; x < shown.width; ++x) {
      const u8* p = &shown.rgba[(static_cast<size_t>(y) * shown.width + x) * 4];
      // Loose limits accept a slightly altered red and still leave out the rest of the scene.
      if (p[0] < 100 || p[1] > 30 || p[2] > 30) continue;
      ++b.count;
      b.x0 = std::min(b.x0, static_cast<int>(x));
      b.y0 = std::min(b.y0, static_cast<int>(y));
      b.x1 = std::max(b.x1, static_cast<int>(x));
      b.y1 = std::max(b.y1, static_cast<int>(y));
    }
  }
  return b;
}

TEST_F(GimmickParticle, TheScreenQuadStaysInPlaceOnTheScreenWhileTheCameraMoves) {
  // An opaque red quad over screen x 100 .. 200, y 100 .. 150.
  std::vector<f32> v = {100, 100, 200, 100, 100, 150, 200, 150};
  for (int k = 0; k < 4; ++k) v.insert(v.end(), {128, 255, 0, 0});
  v.push_back(0);
  Start({Element(kSpark, Params(0, v))});
  Make<TexScreen>(kSpark);
  VdCamera* camera = GetStageCntlCamera();
  ASSERT_NE(camera, nullptr);
  const KdPoint views[][2] = {{{0, 10, 50, 1}, {0, 0, 0, 1}}, {{80, 40, -30, 1}, {10, 0, 10, 1}}};
  std::vector<RedBox> seen;
  for (const auto& view : views) {
    for (int i = 0; i < 3; ++i) {
      camera->SetLookAt(&view[0], &view[1]);
      run_->Frame();
    }
    KdPoint at{};
    camera->GetPosition(&at);
    // This proves that the camera did move. Otherwise two equal pictures would say nothing about
    // the quad.
    EXPECT_EQ(at.x, view[0].x);
    seen.push_back(ShownRed());
  }
  // Corners at pixel edges: the 100 x 50 pixels from (100, 100).
  EXPECT_EQ(seen[0], (RedBox{5000, 100, 100, 199, 149}));
  EXPECT_EQ(seen[1], seen[0]);
}

}  // namespace
