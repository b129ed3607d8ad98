// The hit-point flames over sequences of life values: levels and sizes in thirds, sparks bursting
// or flying home, the drain into the base and the intro; no stage runs, so the slash points stay
// at their creation value and the drain is enabled (character 0 outside stage 1).
#include "game/frontend/hp_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen2d_fixture.h"

namespace {

class HpInfo : public gametest::Screen2D {
 protected:
  DrawHPInfo* Make(int slash) {
    KdPoint base{12, 290, 0, 0};
    return new DrawHPInfo(root_, &base, 1000, &set_, &set_, slash);
  }
  template <class T>
  static std::vector<T*> Children(TlTask* t) {
    std::vector<T*> out;
    for (TlTask* c = t->GetChild(); c; c = c->GetNext()) {
      if (auto* x = dynamic_cast<T*>(c); x && !(x->GetCondition() & TL_TASK_KILLED)) out.push_back(x);
    }
    return out;
  }
  void Mains(int n) {
    for (int i = 0; i < n; ++i) {
      system_->ExecMain();
      system_->ExecCleanUp();
    }
  }
};

TEST_F(HpInfo, FlamesStandOnTheArcAndLightOneEveryTenFrames) {
  DrawHPInfo* hp = Make(10);
  EXPECT_EQ(hp->GetCell(0).base.x, 48);
  EXPECT_EQ(hp->GetCell(0).base.y, 370);
  EXPECT_EQ(hp->GetCell(9).base.x, 110);
  EXPECT_EQ(hp->GetCell(9).base.y, 346);
  for (int k = 0; k < 10; ++k) {
    Mains(1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(hp->GetCell(i).fade, i <= k ? 1 : 0) << k << " " << i;
    Mains(9);
  }
  // The first flame fades in by 2 a frame: 250 after 125 frames, lit at 255 in the 126th.
  Mains(25);
  EXPECT_EQ(hp->GetCell(0).color.a, 250);
  Mains(1);
  EXPECT_EQ(hp->GetCell(0).color.a, 255);
  EXPECT_EQ(hp->GetCell(0).fade, 2);
}

TEST_F(HpInfo, LifeSequencesSetFlameLevelsSparksAndDrain) {
  struct Step {
    int hp;
    std::vector<int> levels;  // cells 0 to 9
    int sparks;               // spark tasks made by this step
    bool home;
  };
  struct Case {
    int slash;
    std::vector<Step> steps;
  };
  constexpr int E = 255;
  const Case cases[] = {
      // 950: 28 thirds, flame 9 at one third; 850: 25 thirds, flame 9 goes out, a loss of 100 bursts;
      // 0: every flame out, sparks from 0 to 8.
      {0,
       {{950, {3, 3, 3, 3, 3, 3, 3, 3, 3, 1}, 0, false},
        {850, {3, 3, 3, 3, 3, 3, 3, 3, 1, E}, 1, false},
        {0, {E, E, E, E, E, E, E, E, E, E}, 9, false}}},
      {40,
       {{950, {3, 3, 3, 3, 3, 3, 3, 3, 3, 1}, 0, false},
        {850, {3, 3, 3, 3, 3, 3, 3, 3, 1, E}, 1, false},
        {0, {E, E, E, E, E, E, E, E, E, E}, 9, false}}},
      // Smaller losses without slash points fly home; with them they burst.
      {0, {{950, {3, 3, 3, 3, 3, 3, 3, 3, 3, 1}, 0, false}, {880, {3, 3, 3, 3, 3, 3, 3, 3, 2, E}, 1, true}}},
      {40, {{950, {3, 3, 3, 3, 3, 3, 3, 3, 3, 1}, 0, false}, {880, {3, 3, 3, 3, 3, 3, 3, 3, 2, E}, 1, false}}},
      // A partial flame with no third left still shows at level 0.
      {40, {{900, {3, 3, 3, 3, 3, 3, 3, 3, 3, 0}, 0, false}}},
  };
  for (const Case& c : cases) {
    DrawHPInfo* hp = Make(c.slash);
    for (const Step& s : c.steps) {
      const size_t before = Children<SparkHP>(hp).size();
      hp->SetHP(s.hp);
      std::vector<SparkHP*> sparks = Children<SparkHP>(hp);
      ASSERT_EQ(sparks.size() - before, static_cast<size_t>(s.sparks)) << c.slash << " " << s.hp;
      for (int i = 0; i < 10; ++i) EXPECT_EQ(hp->GetCell(i).level, s.levels[i]) << s.hp << " cell " << i;
      if (s.sparks > 0) {
        Mains(32);  // burst sparks are done after 31 frames
        EXPECT_EQ(Children<SparkHP>(hp).empty(), !s.home) << c.slash << " " << s.hp;
      }
      Mains(1);
      // The drain runs while there is life but no slash points, from the boundary flame.
      DrainHP* drain = hp->GetDrain();
      EXPECT_EQ(drain != nullptr, c.slash == 0 && s.hp != 0) << c.slash << " " << s.hp;
      if (drain) {
        EXPECT_EQ(drain->GetBasePos().x, hp->GetCell(hp->GetBoundary()).pos.x);
        EXPECT_EQ(drain->GetBasePos().y, hp->GetCell(hp->GetBoundary()).pos.y);
      }
    }
    root_->GetChild()->Kill();
    Mains(1);
  }
}

TEST_F(HpInfo, FlamesChangeSizeOverHundredTwentyFramesAndStandLower) {
  DrawHPInfo* hp = Make(40);
  hp->SetHP(950);  // flame 9 to one third: 12 x 24 at its place + (0, 2)
  EXPECT_EQ(hp->GetCell(9).pos.y, hp->GetCell(9).base.y + 2);
  Mains(60);
  EXPECT_NEAR(hp->GetCell(9).width, 14, 0.01f);
  EXPECT_NEAR(hp->GetCell(9).height, 28, 0.01f);
  Mains(60);
  EXPECT_EQ(hp->GetCell(9).width, 12);
  EXPECT_EQ(hp->GetCell(9).height, 24);
  hp->SetHP(900);  // no third left: 8 x 16 at + (0, 4)
  Mains(120);
  EXPECT_EQ(hp->GetCell(9).width, 8);
  EXPECT_EQ(hp->GetCell(9).pos.y, hp->GetCell(9).base.y + 4);
  hp->SetHP(880);  // gone at once
  EXPECT_EQ(hp->GetCell(9).width, 0);
  EXPECT_EQ(hp->GetCell(9).level, 255);
}

TEST_F(HpInfo, FirstLossAfterARefillMakesNoSparks) {
  DrawHPInfo* hp = Make(40);
  hp->SetHP(500);
  EXPECT_EQ(Children<SparkHP>(hp).size(), 4u);  // flames 6 to 9 went out
  Mains(40);
  hp->SetHP(1000);
  EXPECT_EQ(hp->GetBoundary(), 10);
  EXPECT_TRUE(Children<SparkHP>(hp).empty());
  hp->SetHP(500);
  EXPECT_TRUE(Children<SparkHP>(hp).empty());
  EXPECT_EQ(hp->GetBoundary(), 5);
  hp->SetHP(300);
  EXPECT_EQ(Children<SparkHP>(hp).size(), 2u);  // flames 4 and 5
}

TEST_F(HpInfo, HomeSparksFlyIntoTheBase) {
  DrawHPInfo* hp = Make(0);
  hp->SetHP(950);
  hp->SetHP(880);  // a loss of 70
  std::vector<SparkHP*> sparks = Children<SparkHP>(hp);
  ASSERT_EQ(sparks.size(), 1u);
  const u32 id = sparks[0]->GetId();
  int frames = 0;
  while (root_->Search(id, nullptr) && frames < 600) {
    Mains(1);
    ++frames;
  }
  EXPECT_LT(frames, 600);
  EXPECT_GT(frames, 31);
}

TEST_F(HpInfo, DrawsTheTenFlamesInOneList) {
  Make(40);
  Mains(1);
  system_->ExecDraw();
  ASSERT_EQ(env().GetEntryNum(), 2);
}

}  // namespace
