// The event clock and the command scheduler: when records and captions are issued, in what order
// their handlers run, the clash rule, unknown ids, a cancel and the end of an event.
#include <cmath>
#include <functional>

#include "event_fixture.h"
#include "support/formats/archive_builder.h"

namespace eventtest {
namespace {

constexpr u32 kFadeIn = 0x05020002, kFadeOut = 0x05020003, kMessage = 0x05060007, kPlaySE = 0x04010001;

evdfix::Command Cmd(u32 frame, u32 id, std::array<u32, 16> param = {}) { return {frame, id, param}; }

class EventScheduler : public EventRun {
 protected:
  // Boots the one-event script (texts of its captions in "ev03_01_02E.sot"), starts the event and
  // runs until its executer exists.
  // With `package`, the event names the files "ev.est" and "ev.tlx" (with its extra texture).
  void Begin(const std::vector<evdfix::Command>& commands, const std::vector<evdfix::Caption>& captions = {},
             bool package = false) {
    evdfix::Script s;
    s.events = {{.id = 7}};
    s.modules = {commands};
    if (!captions.empty()) s.captions = {{evdfix::kEnglish, captions}};
    Files files = {{"ev03_01_02E.sot", sotfix::Table({{'E', 2, "Hello"}})}};
    if (package) {
      s.names = {{"ev.est", "ev.tlx"}};
      files.emplace_back("ev.est", EventArrangement());
      files.emplace_back("ev.tlx", EventPackage());
    }
    ASSERT_TRUE(Start(files));
    SetLanguage(1);
    ASSERT_EQ(BootImage(evdfix::File(s)), 1);
    ASSERT_TRUE(RunUntilReady());
    ASSERT_EQ(ExecuteEventActionId(7), 1);
    ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetExecuter() != nullptr; }, 100));
    mains_ = Exec()->GetPhase() == ECEX_PHASE_START ? 0 : 1;
  }
  static EventActionExecuter* Exec() { return Event(0) ? Event(0)->GetExecuter() : nullptr; }
  // One frame; counts the executer's Main when it still exists.
  void Step() {
    Frame();
    if (Exec()) ++mains_;
  }
  // Steps until the clock has passed `clock` (the frame that handled it has run).
  bool ToClock(u32 clock) {
    for (int i = 0; i < 400; ++i) {
      if (Exec() && Exec()->GetStep() == 1 && Exec()->GetFrame() > clock) return true;
      Step();
    }
    return false;
  }
  static std::vector<u32> Running() {
    std::vector<u32> ids;
    for (const EactCommandQueue* q = Exec()->GetRunning(); q; q = q->next) ids.push_back(q->work.id);
    return ids;
  }
  static f32 Rate() { return Event(0)->GetFadeRate(); }
  u32 mains_ = 0;
};

// The executer's first frame takes the camera, its second arms the clock, its third issues the
// records of frame 0.
TEST_F(EventScheduler, TheClockStartsOnTheExecutersThirdFrame) {
  struct Case {
    const char* name;
    std::vector<evdfix::Command> commands;
    std::function<bool()> reached;
    u32 mains;
  };
  const Case cases[] = {
      {"an empty event ends on the second frame of the clock", {},
       [] { return Exec()->GetPhase() == ECEX_PHASE_END; }, 4},
      {"a record of frame 0 runs on the third frame", {Cmd(0, kFadeOut, {0, 0, 0, 100})},
       [] { return Exec()->GetRunning() != nullptr; }, 3},
      {"a record of frame 2 runs two frames later", {Cmd(2, kFadeOut, {0, 0, 0, 100})},
       [] { return Exec()->GetRunning() != nullptr; }, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Begin(k.commands);
    while (!k.reached() && mains_ < 20) Step();
    EXPECT_EQ(mains_, k.mains);
    run_.reset();
  }
}

TEST_F(EventScheduler, AnEmptyEventEndsAndItsDataGoFourFramesLater) {
  Begin({});
  ASSERT_TRUE(run_->RunUntil([] { return Exec() == nullptr; }, 20));
  // The event notices the executer's absence on its next frame and ends.
  EactEventData* record = Ctrl()->GetEvent(0);
  ASSERT_TRUE(run_->RunUntil([record] { return (record->state & EACT_STATE_RUNNING) == 0; }, 5));
  EXPECT_EQ(Event(0)->GetPhase(), u32{EACT_PHASE_IDLE});
  std::vector<u32> exists;
  for (int i = 0; i < 5; ++i) {
    Frame();
    exists.push_back(CheckExistCurrentEvent());
  }
  EXPECT_EQ(exists, (std::vector<u32>{2, 2, 2, 0, 0}));
  EXPECT_FLOAT_EQ(Rate(), 1.0f);  // the screen stays covered
}

TEST_F(EventScheduler, RecordsOfOneFrameRunInRecordOrderAfterOlderCommands) {
  const u32 kDrawTex = 0x05080009;
  Begin({Cmd(0, kMessage, {1, 0, 100, 0}), Cmd(5, kDrawTex, {0, 0, 100, 0}), Cmd(5, kFadeOut, {0, 0, 0, 100})},
        {}, true);
  ASSERT_TRUE(ToClock(4));
  EXPECT_EQ(Running(), (std::vector<u32>{kMessage}));
  ASSERT_TRUE(ToClock(5));
  ASSERT_EQ(Running(), (std::vector<u32>{kMessage, kDrawTex, kFadeOut}));
  // Both ran in the frame they were issued: past their first step.
  const EactCommandQueue* drawTex = Exec()->GetRunning()->next;
  EXPECT_EQ(drawTex->work.step, 2u);
  EXPECT_EQ(drawTex->next->work.step, 1u);
}

// A FadeIn issued during a FadeOut (same group) removes it and starts from the rate reached.
TEST_F(EventScheduler, AFadeInRemovesARunningFadeOutAndStartsFromItsRate) {
  Begin({Cmd(0, kFadeIn, {0, 0, 0, 0}), Cmd(1, kFadeOut, {0, 0, 0, 30}), Cmd(16, kFadeIn, {0, 0, 0, 30})});
  struct Point {
    u32 clock;
    f32 rate;
  };
  const f32 reached = 14.0f / 30.0f;
  const Point points[] = {{0, 0.0f},           {1, 0.0f},
                          {2, 1.0f / 30.0f},   {15, reached},
                          {16, reached},       {17, reached * 29.0f / 30.0f},
                          {31, reached * 0.5f}, {46, 0.0f}};
  for (const Point& p : points) {
    ASSERT_TRUE(ToClock(p.clock));
    EXPECT_NEAR(Rate(), p.rate, 1e-5f) << "clock " << p.clock;
    if (p.clock == 16) {
      EXPECT_EQ(Running(), (std::vector<u32>{kFadeIn}));
    }
  }
  EXPECT_TRUE(Running().empty());
}

// The cover's colour comes from the file: components outside 0..1 (and NaN) are held to it.
TEST_F(EventScheduler, AFadesColourIsHeldToTheUnitRange) {
  const u32 nan = 0x7FC00000u;
  Begin({Cmd(0, kFadeOut, {evdfix::FloatWord(2.5f), evdfix::FloatWord(-1.0f), nan, 0}),
         Cmd(1, kFadeIn, {evdfix::FloatWord(0.25f), evdfix::FloatWord(1e30f), evdfix::FloatWord(-1e30f), 0})});
  struct Point {
    u32 clock;
    f32 r, g, b;
  };
  for (const Point& p : {Point{0, 1.0f, 0.0f, 0.0f}, Point{1, 0.25f, 1.0f, 0.0f}}) {
    ASSERT_TRUE(ToClock(p.clock));
    const VdColorReal& c = Event(0)->GetFadeColor();
    EXPECT_EQ(c.r, p.r) << p.clock;
    EXPECT_EQ(c.g, p.g) << p.clock;
    EXPECT_EQ(c.b, p.b) << p.clock;
  }
}

TEST_F(EventScheduler, AnUnknownCommandIsReportedAndMarkedIssued) {
  Begin({Cmd(0, 0x05FF0001), Cmd(0, 0), Cmd(1, 0xFFFFFFFFu)});
  ASSERT_TRUE(ToClock(1));
  EXPECT_EQ(Reported("[ECS-ERR] Illegal event command ID = 0x 5ff0001."), 1) << Errors();
  EXPECT_EQ(Reported("[ECS-ERR] Illegal event command ID = 0x       0."), 1) << Errors();
  EXPECT_EQ(Reported("[ECS-ERR] Illegal event command ID = 0xffffffff."), 1) << Errors();
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Exec()->CheckIssued(i), 1u) << i;
  EXPECT_TRUE(Running().empty());
  EXPECT_TRUE(run_->RunUntil([] { return Exec() == nullptr; }, 5));
}

// A cancel fades out over 30 frames and ends the event then, whatever still runs; sound commands
// are no longer issued, captions still are.
TEST_F(EventScheduler, ACancelFadesOutAndEndsThirtyFramesLater) {
  Begin({Cmd(0, kFadeIn, {0, 0, 0, 0}), Cmd(0, kMessage, {2, 0, 1000, 0}), Cmd(20, kPlaySE)},
        {{.frame = 15, .string = 2, .length = 10}});
  ASSERT_TRUE(ToClock(9));
  ASSERT_EQ(CancelEventActionId(0xFFFFFFFFu), 1);
  ASSERT_TRUE(ToClock(10));
  EXPECT_EQ(Exec()->GetCancelFrame(), 40u);
  ASSERT_EQ(Running(), (std::vector<u32>{kMessage, kFadeOut}));
  const EactCommandQueue* fade = Exec()->GetRunning()->next;
  for (u32 w = 0; w < 3; ++w) EXPECT_EQ(fade->params[4 * w], 0) << w;
  u32 duration;
  std::memcpy(&duration, fade->params + 12, 4);
  EXPECT_EQ(duration, 30u);
  EXPECT_EQ(Ctrl()->GetEvent(0)->state & EACT_STATE_CANCEL, 0u);
  ASSERT_TRUE(ToClock(15));
  EXPECT_EQ(Running(), (std::vector<u32>{kMessage, kFadeOut, kMessage}));  // the caption
  ASSERT_TRUE(ToClock(25));
  EXPECT_EQ(Exec()->CheckIssued(2), 0u);  // PlaySE
  EXPECT_NEAR(Rate(), 15.0f / 30.0f, 1e-5f);
  ASSERT_TRUE(ToClock(39));
  EXPECT_EQ(Exec()->GetPhase(), u32{ECEX_PHASE_EXECUTE});
  Step();
  ASSERT_NE(Exec(), nullptr);
  EXPECT_EQ(Exec()->GetPhase(), u32{ECEX_PHASE_END});
  EXPECT_EQ(Running(), (std::vector<u32>{kMessage}));  // still running at the end
  EXPECT_FLOAT_EQ(Rate(), 1.0f);
  EactEventData* record = Ctrl()->GetEvent(0);
  ASSERT_TRUE(run_->RunUntil([record] { return (record->state & EACT_STATE_RUNNING) == 0; }, 5));
  std::vector<u32> exists;
  for (int i = 0; i < 4; ++i) {
    Frame();
    exists.push_back(CheckExistCurrentEvent());
  }
  EXPECT_EQ(exists, (std::vector<u32>{2, 2, 2, 0}));
}

// EventExit ends the event on its next frame; the event can then be started again.
TEST_F(EventScheduler, EventExitEndsTheEventAndItCanStartAgain) {
  Begin({Cmd(3, 0x00060006), Cmd(50, kFadeOut, {0, 0, 0, 10})});
  ASSERT_TRUE(ToClock(3));
  EactEventData* record = Ctrl()->GetEvent(0);
  EXPECT_NE(record->state & EACT_STATE_END, 0u);
  Frame();
  EXPECT_EQ(record->state & (EACT_STATE_RUNNING | EACT_STATE_END), 0u);
  EXPECT_EQ(Exec(), nullptr);
  ASSERT_TRUE(run_->RunUntil([] { return CheckExistCurrentEvent() == 0; }, 10));
  ASSERT_EQ(ExecuteEventActionId(7), 1);
  EXPECT_TRUE(run_->RunUntil([] { return Exec() != nullptr; }, 10));
}

// Commands that do nothing finish on their first frame; their ids still remove clashing commands.
TEST_F(EventScheduler, CommandsThatDoNothingFinishAtOnceAndOnlyTheirGroupClashes) {
  Begin({Cmd(0, kFadeOut, {0, 0, 0, 100}), Cmd(0, 0x00010001), Cmd(0, 0x04030003), Cmd(0, 0x05070008),
         Cmd(0, kMessage, {1, 0, 100, 0}), Cmd(2, 0x05050006), Cmd(3, kMessage, {2, 0, 100, 0})});
  ASSERT_TRUE(ToClock(0));
  EXPECT_EQ(Running(), (std::vector<u32>{kFadeOut, kMessage}));
  // Overlap (group 5) leaves the fade (group 2) and the caption (group 6) alone.
  ASSERT_TRUE(ToClock(2));
  EXPECT_EQ(Running(), (std::vector<u32>{kFadeOut, kMessage}));
  // A second Message (same category and group) removes the first.
  ASSERT_TRUE(ToClock(3));
  ASSERT_EQ(Running(), (std::vector<u32>{kFadeOut, kMessage}));
  EXPECT_EQ(Exec()->GetRunning()->next->params[0], 2);
}

}  // namespace
}  // namespace eventtest
