// The animation state machine over a recording subclass on a character of the small package:
// request priorities against the running level, handler answers to enter, leave, frame and motion
// end, looping and held motions, missing motion rows and the id numbering of the handlers.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/objects/animation_base.h"
#include "object_fixture.h"

namespace {

using namespace objtest;

// Motion ids of the test table: a looping row on the 30-frame motion and a non-looping row on the
// 10-frame motion of the package; 7 has no row and no motion.
constexpr int kLoop30 = kMotionStill;
constexpr int kOnce10 = kMotionWalk;
constexpr int kMissing = 7;

SMotionData Row(int id, int loop) {
  SMotionData r;
  r.Init();
  r.id = static_cast<s16>(id);
  r.model = 0;
  r.texture = 0;
  r.loop = static_cast<u8>(loop);
  return r;
}

// Logs every message as "STATE message param" (frame messages only for states given a frame
// answer), answers as scripted (4 otherwise), starts a motion on enter where scripted and posts
// the requests it is handed for the coming frame.
class Recorder : public CAnimationBase {
 public:
  Recorder(CObjectBase* owner, SMotionData* table, u32 size) : CAnimationBase(owner, table, size) {}

#define RECORDER_HANDLER(name) \
  int name(int message, int param) override { return Handle(#name, message, param); }
  CANIM_HANDLER_LIST(RECORDER_HANDLER)
#undef RECORDER_HANDLER

  void CreateRequestAnimation() override {
    for (const SAnimationData& r : requests) RequestAnimation(&r);
    requests.clear();
  }

  std::vector<std::string> log;
  std::map<std::pair<std::string, int>, int> answers;
  std::map<std::string, int> motions;
  std::vector<SAnimationData> requests;

 private:
  int Handle(const char* name, int message, int param) {
    const auto answer = answers.find({name, message});
    if (message != ANIM_MSG_FRAME || answer != answers.end()) {
      log.push_back(std::string(name) + " " + std::to_string(message) + " " + std::to_string(param));
    }
    if (message == ANIM_MSG_ENTER) {
      const auto motion = motions.find(name);
      if (motion != motions.end()) DEFAULT(message, motion->second);
    }
    return answer == answers.end() ? ANIM_RET_CONTINUE : answer->second;
  }
};

class AnimationBase : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    owner_ = new CObjectBase(root_, package_.get());
    table_[0] = Row(kLoop30, 1);
    table_[1] = Row(kOnce10, 0);
    table_[2] = Row(-1, 0);
  }
  // One frame as an owner runs it: the step, then the row's motion goes to the object.
  void Frame(Recorder& a) {
    a.Prosess();
    owner_->SetMotion(a.GetMotionId());
  }

  CObjectBase* owner_ = nullptr;
  SMotionData table_[3];
};

constexpr int kNoKill = -1000;

struct Step {
  std::vector<SAnimationData> requests;  // posted during the frame
  int killBefore = kNoKill;               // RequestAnimationKill(id) before the frame
};

struct Answer {
  const char* state;
  int message;
  int answer;
};

struct AnimCase {
  const char* what;
  std::vector<Step> steps;
  int emptyFrames;  // frames without requests after the steps
  std::vector<Answer> answers;
  std::vector<std::pair<const char*, int>> motions;  // state → motion started on enter
  int id, level, previous;
  std::vector<std::string> log;
  // Motion expectations, checked when motionId is not kNoKill.
  int motionId = kNoKill;
  f32 frame = 0;
  int ended = 0;
  int loopedThisFrame = 0;
};

TEST_F(AnimationBase, RequestsAnswersAndMotionsFollowTheStateRules) {
  const AnimCase cases[] = {
      {"equal priorities: the first posted wins",
       {{{{2, 3, 1}, {4, 3, 2}}}},
       0, {}, {}, 2, 1, ANIM_ID_NONE,
       {"WALK 0 -100"}},
      {"a priority equal to the running level does not interrupt",
       {{{{0, 5, 5}}}, {{{4, 5, 7}}}},
       0, {}, {}, 0, 5, ANIM_ID_NONE,
       {"IDLE 0 -100"}},
      {"a higher priority interrupts and the new level is the request's",
       {{{{0, 5, 5}}}, {{{4, 6, 2}}}, {{{2, 3, 0}}}},
       0, {}, {}, 2, 0, 4,
       {"IDLE 0 -100", "IDLE 1 4", "RUN 0 0", "RUN 1 2", "WALK 0 4"}},
      {"a request for the running id changes nothing",
       {{{{0, 5, 5}}}, {{{0, 9, 1}}}},
       0, {}, {}, 0, 5, ANIM_ID_NONE,
       {"IDLE 0 -100"}},
      {"a state refusing to leave keeps running",
       {{{{0, 1, 1}}}, {{{4, 2, 2}}}},
       0, {{"IDLE", 1, 6}}, {}, 0, 1, ANIM_ID_NONE,
       {"IDLE 0 -100", "IDLE 1 4"}},
      {"a state refusing to enter leaves the old one in place",
       {{{{0, 1, 1}}}, {{{4, 2, 2}}}},
       0, {{"RUN", 0, 7}}, {}, 0, 1, ANIM_ID_NONE,
       {"IDLE 0 -100", "IDLE 1 4", "RUN 0 0"}},
      {"a frame answered 5 is asked to leave at once and ends",
       {{{{0, 1, 0}}}},
       1, {{"IDLE", 2, 5}}, {}, ANIM_ID_NONE, -1, 0,
       {"IDLE 0 -100", "IDLE 2 0", "IDLE 1 0"}},
      {"a frame answered 5 keeps running when the leave is answered 6",
       {{{{0, 1, 0}}}},
       1, {{"IDLE", 2, 5}, {"IDLE", 1, 6}}, {}, 0, 0, ANIM_ID_NONE,
       {"IDLE 0 -100", "IDLE 2 0", "IDLE 1 0"}},
      {"killing another id does nothing",
       {{{{0, 1, 0}}}, {{}, 4}},
       0, {}, {}, 0, 0, ANIM_ID_NONE,
       {"IDLE 0 -100"}},
      {"killing the running id ends it",
       {{{{0, 1, 0}}}, {{}, 0}},
       0, {}, {}, ANIM_ID_NONE, -1, 0,
       {"IDLE 0 -100", "IDLE 1 0"}},
      {"a non-looping motion ends its state at its last frame",
       {{{{0, 1, 0}}}},
       10, {}, {{"IDLE", kOnce10}}, ANIM_ID_NONE, -1, 0,
       {"IDLE 0 -100", "IDLE 3 0", "IDLE 1 0"},
       kOnce10, 9.0f, 1, 0},
      {"a non-looping motion answered 6 at its end holds its last frame",
       {{{{0, 1, 0}}}},
       11, {{"IDLE", 3, 6}}, {{"IDLE", kOnce10}}, 0, 0, ANIM_ID_NONE,
       {"IDLE 0 -100", "IDLE 3 0", "IDLE 3 0"},
       kOnce10, 9.0f, 1, 0},
      {"a 30-frame looping motion runs frames 0 to 29",
       {{{{4, 1, 0}}}},
       29, {}, {{"RUN", kLoop30}}, 4, 0, ANIM_ID_NONE,
       {"RUN 0 -100"},
       kLoop30, 29.0f, 0, 0},
      {"a 30-frame looping motion wraps to frame - 29",
       {{{{4, 1, 0}}}},
       30, {}, {{"RUN", kLoop30}}, 4, 0, ANIM_ID_NONE,
       {"RUN 0 -100"},
       kLoop30, 1.0f, 1, 1},
      {"the looped flag lasts a frame, the motion-ended flag stays",
       {{{{4, 1, 0}}}},
       31, {}, {{"RUN", kLoop30}}, 4, 0, ANIM_ID_NONE,
       {"RUN 0 -100"},
       kLoop30, 2.0f, 1, 0},
      {"a missing motion id plays the built-in row carrying that id",
       {{{{2, 1, 0}}}},
       0, {}, {{"WALK", kMissing}}, 2, 0, ANIM_ID_NONE,
       {"WALK 0 -100"},
       kMissing, 0.0f, 0, 0},
  };
  for (const AnimCase& c : cases) {
    SCOPED_TRACE(c.what);
    owner_->SetMotion(kOnce10);
    Recorder a(owner_, table_, sizeof(table_));
    for (const Answer& an : c.answers) a.answers[{an.state, an.message}] = an.answer;
    for (const auto& [state, motion] : c.motions) a.motions[state] = motion;
    for (const Step& s : c.steps) {
      if (s.killBefore != kNoKill) a.RequestAnimationKill(s.killBefore);
      a.requests = s.requests;
      Frame(a);
    }
    for (int i = 0; i < c.emptyFrames; ++i) Frame(a);
    EXPECT_EQ(a.GetAnimationId(), c.id);
    EXPECT_EQ(a.GetAnimationLevel(), c.level);
    EXPECT_EQ(a.GetAnimationIdPrevious(), c.previous);
    EXPECT_EQ(a.log, c.log);
    if (c.motionId != kNoKill) {
      EXPECT_EQ(a.GetMotionId(), c.motionId);
      EXPECT_FLOAT_EQ(a.GetFrameMotion(), c.frame);
      EXPECT_EQ(a.GetMotionLooped(), c.ended);
      EXPECT_EQ(a.CheckMotionLooped(), c.loopedThisFrame);
    }
  }
}

TEST_F(AnimationBase, MissingMotionRowIsTheBuiltInRowWithTheAskedId) {
  Recorder a(owner_, table_, sizeof(table_));
  a.RequestMotion(kMissing);
  EXPECT_EQ(a.GetMotionId(), kMissing);
  EXPECT_FLOAT_EQ(a.GetMotion()->rate, 1.0f);
  EXPECT_EQ(a.GetMotion()->loop, 0);
  EXPECT_EQ(a.CheckChangeMotion(), 1);
  EXPECT_NE(a.GetMotion(), &table_[0]);
  EXPECT_NE(a.GetMotion(), &table_[1]);
  a.RequestMotion(kOnce10);
  EXPECT_EQ(a.GetMotion(), &table_[1]);
  EXPECT_EQ(a.RequestMotionDifference(kOnce10), 0);
  EXPECT_EQ(a.RequestMotionDifference(kLoop30), 1);
  EXPECT_EQ(a.GetMotion(), &table_[0]);
}

TEST_F(AnimationBase, MotionSearchStopsAtTheEndOfTheTableChunk) {
  // Two rows without their -1 row, and a row of id 9 lying just past the chunk.
  SMotionData rows[3] = {Row(1, 0), Row(2, 0), Row(9, 1)};
  Recorder a(owner_, rows, 2 * sizeof(SMotionData));
  EXPECT_EQ(a.GetMotion(), &rows[0]);
  a.RequestMotion(2);
  EXPECT_EQ(a.GetMotion(), &rows[1]);
  a.RequestMotion(9);
  EXPECT_NE(a.GetMotion(), &rows[2]);
  EXPECT_EQ(a.GetMotionId(), 9);
  EXPECT_EQ(a.GetMotion()->loop, 0);
  // A table chunk too short for one row starts on the built-in row.
  Recorder empty(owner_, rows, sizeof(SMotionData) - 1);
  EXPECT_NE(empty.GetMotion(), &rows[0]);
  EXPECT_EQ(empty.GetMotionId(), 0);
}

TEST_F(AnimationBase, IdsRunTheirHandlersWithTheWallBlockReordered) {
  const std::pair<int, const char*> rows[] = {
      {0, "IDLE"},
      {11, "FALL_DOWN"},
      {27, "ATTACK00"},
      {50, "WALL_R_IDLE"},
      {56, "WALL_R_SHOT"},
      {57, "WALL_R_SLASH_JUMP00"},
      {58, "WALL_R_SHOT_JUMP00"},
      {59, "WALL_R_DASH"},
      {60, "WALL_L_IDLE"},
      {61, "WALL_L_RUN"},
      {62, "WALL_L_OUT"},
      {63, "WALL_L_JUMP"},
      {64, "WALL_L_LANDING"},
      {65, "WALL_L_SLASH"},
      {66, "WALL_L_SHOT"},
      {67, "WALL_L_SLASH_JUMP00"},
      {68, "WALL_L_SHOT_JUMP00"},
      {69, "WALL_L_DASH"},
      {70, "WALL_LOCKED_IDLE"},
      {86, "BEKILLED"},
      {87, "STANDING"},
      {98, "PARALYZE"},
      {103, "RUNR"},
      {105, "STARTWAIT"},
      {108, "MAKE_CHILD"},
  };
  for (const auto& [id, name] : rows) {
    SCOPED_TRACE(name);
    Recorder a(owner_, table_, sizeof(table_));
    a.requests = {{static_cast<s16>(id), 1, 0}};
    Frame(a);
    EXPECT_EQ(a.GetAnimationId(), id);
    EXPECT_EQ(a.log, std::vector<std::string>{std::string(name) + " 0 -100"});
  }
}

TEST_F(AnimationBase, RestartLeavesAndEntersAgainAndKillNextFrameEnds) {
  Recorder a(owner_, table_, sizeof(table_));
  a.requests = {{4, 1, 3}};
  Frame(a);
  a.requests = {{2, 1, 0}};  // loses to level 3
  Frame(a);
  a.RequestAnimationRestart();
  Frame(a);
  EXPECT_EQ(a.GetAnimationId(), 4);
  EXPECT_EQ(a.GetAnimationLevel(), 3);
  EXPECT_EQ(a.GetAnimationCount(), 1);
  a.RequestAnimationKillNextFrame();
  EXPECT_EQ(a.GetAnimationId(), 4);
  Frame(a);
  EXPECT_EQ(a.GetAnimationId(), ANIM_ID_NONE);
  EXPECT_EQ(a.log, (std::vector<std::string>{"RUN 0 -100", "RUN 1 4", "RUN 0 4", "RUN 1 4"}));
}

TEST_F(AnimationBase, RequestTableRowsArePostedByIdAndTheBaseAsksForIdle) {
  const SAnimationData table[] = {{4, 2, 1}, {16, 7, 6}, {-1, 0, 0}};
  Recorder a(owner_, table_, sizeof(table_));
  a.RequestAnimation(table, 16);
  a.RequestAnimation(table, 30);  // absent: nothing
  a.Prosess();
  EXPECT_EQ(a.GetAnimationId(), 16);
  EXPECT_EQ(a.GetAnimationLevel(), 6);
  // Priority 7 interrupts a state of level 6 even when that state was asked for at 7.
  a.requests = {{17, 7, 6}};
  a.Prosess();
  EXPECT_EQ(a.GetAnimationId(), 17);

  // The base's own request step asks for IDLE only when nothing runs.
  CAnimationBase base(owner_, table_, sizeof(table_));
  base.Prosess();
  EXPECT_EQ(base.GetAnimationId(), ANIM_ID_IDLE);
  EXPECT_EQ(base.GetAnimationLevel(), 0);
  EXPECT_EQ(base.CheckChangeAnimation(), 1);
  base.Prosess();
  EXPECT_EQ(base.CheckChangeAnimation(), 0);
}

TEST_F(AnimationBase, MarksAndFramesScaleWithTheMotionBaseSpeed) {
  table_[1].mark[2] = 12;
  Recorder a(owner_, table_, sizeof(table_));
  a.RequestMotion(kOnce10);
  owner_->SetMotionBaseSpeed(0.5f);
  EXPECT_FLOAT_EQ(a.GetMotionDataFrame(2), 6.0f);
  EXPECT_FLOAT_EQ(a.GetMotion()->GetFrame(2), 12.0f);
  EXPECT_FLOAT_EQ(a.GetMotion()->GetFrame(6), 0.0f);
  EXPECT_FLOAT_EQ(a.CalculateMotionFrame(10.0f), 5.0f);
  // A frame advances by speed x rate x base speed.
  owner_->SetMotionSpeed(2.0f);
  table_[1].rate = 1.5f;
  a.Prosess();
  EXPECT_FLOAT_EQ(a.GetFrameMotion(), 1.5f);
}

}  // namespace
