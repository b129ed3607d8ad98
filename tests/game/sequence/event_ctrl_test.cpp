// The event controller: the script it loads or is handed, the tables and event tasks it builds,
// the files an event loads and purges, the free functions of the game sequence, and every way a
// script or an event's file can fail.
#include <algorithm>
#include <cctype>
#include <functional>

#include "cri/volume.h"
#include "event_fixture.h"
#include "game/effect_cont.h"
#include "game/game_system.h"
#include "game/junk_link.h"
#include "game/stage/map_arrange.h"
#include "support/formats/effect_sequence_builder.h"
#include "tl/effect_fixture.h"

namespace eventtest {
namespace {

evdfix::Script OneEvent(u32 id = 7) {
  evdfix::Script s;
  s.events = {{.id = id}};
  s.modules = {{}};
  return s;
}

evdfix::Script TwoEvents() {
  evdfix::Script s;
  s.events = {{.id = 7}, {.id = 9}};
  s.modules = {{}};
  return s;
}

bool Opened(const std::vector<std::string>& trace, std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), ::tolower);
  for (std::string line : trace) {
    std::transform(line.begin(), line.end(), line.begin(), ::tolower);
    if (line.rfind("open", 0) == 0 && line.find(name) != std::string::npos) return true;
  }
  return false;
}

class EventCtrl : public EventRun {};

TEST_F(EventCtrl, AnImageHandedInIsUsedWithoutARequest) {
  ASSERT_TRUE(Start({{"ev03_01_02.evd", evdfix::File(OneEvent(1))}}));
  std::vector<std::string> trace;
  cri::SetTrace(&trace);
  ASSERT_EQ(BootImage(evdfix::File(TwoEvents())), 1);
  ASSERT_TRUE(RunUntilReady());
  cri::SetTrace(nullptr);
  EXPECT_FALSE(Opened(trace, ".evd"));
  EXPECT_EQ(Ctrl()->GetEventCount(), 2);
  EXPECT_NE(Ctrl()->CheckUserStatus(ECTL_HAS_EVENTS | ECTL_CREATED), 0u);
  EXPECT_NE(Event(1), nullptr);
  EXPECT_EQ(Event(1)->GetEventId(), 9u);
  EXPECT_NE(Ctrl()->GetEvent(0)->state & EACT_STATE_TASK, 0u);
}

// The script's name takes the full numbers; the global id packs them.
TEST_F(EventCtrl, TheScriptIsRequestedByItsFullNumbers) {
  struct Case {
    s16 stage, area, event;
    const char* name;
    u16 global;
  };
  const Case cases[] = {{3, 1, 2, "ev03_01_02.evd", 3 << 11 | 1 << 6 | 2},
                        {33, 1, 66, "ev33_01_66.evd", 1 << 11 | 1 << 6 | 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(Start({{k.name, evdfix::File(TwoEvents())}}));
    std::vector<std::string> trace;
    cri::SetTrace(&trace);
    ASSERT_EQ(Set_EactBooter(run_->root(), nullptr, k.stage, k.area, k.event), 1);
    ASSERT_TRUE(RunUntilReady());
    cri::SetTrace(nullptr);
    EXPECT_TRUE(Opened(trace, k.name));
    EXPECT_EQ(Ctrl()->GetEventCount(), 2);
    EXPECT_EQ(GetEventGrobalId(), k.global);
    EXPECT_EQ(Errors(), "");
    run_.reset();
  }
}

TEST_F(EventCtrl, ANegativeNumberWithoutAnImageRequestsNothingAndWaits) {
  ASSERT_TRUE(Start());
  std::vector<std::string> trace;
  cri::SetTrace(&trace);
  ASSERT_EQ(Set_EactBooter(run_->root(), nullptr, -1, 1, 2), 1);
  Frames(20);
  cri::SetTrace(nullptr);
  EXPECT_FALSE(Opened(trace, ".evd"));
  EXPECT_EQ(Ctrl()->CheckReady(), 0u);
  EXPECT_EQ(Ctrl()->GetPhase(), u32{ECTL_PHASE_LOADING});
  EXPECT_EQ(Errors(), "");
}

TEST_F(EventCtrl, TheCaptionBlockIsTheFirstOfTheTextLanguage) {
  struct Case {
    u8 language;
    std::vector<u32> blocks;  // language words in file order
    int chosen;               // index of the block the event gets, -1 none
  };
  const Case cases[] = {
      {1, {evdfix::kEnglish, evdfix::kEnglish}, 0},
      {0, {evdfix::kEnglish, evdfix::kJapanese}, 1},
      {3, {evdfix::kEnglish, evdfix::kJapanese}, -1},
      {3, {evdfix::kJapanese, evdfix::kItalian, evdfix::kItalian}, 1},
      {9, {evdfix::kJapanese, evdfix::kEnglish}, 1},
      {1, {}, -1},
  };
  ASSERT_TRUE(Start());
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "language " << int(k.language) << ", " << k.blocks.size() << " blocks");
    SetLanguage(k.language);
    evdfix::Script s = OneEvent();
    for (u32 word : k.blocks) s.captions.push_back({word, {{.frame = 1, .string = 1, .length = 5}}});
    ASSERT_EQ(BootImage(evdfix::File(s)), 1);
    ASSERT_TRUE(RunUntilReady());
    EXPECT_EQ(Ctrl()->GetCaptionBlockCount(), k.blocks.size());
    EXPECT_EQ(Event(0)->GetCaptionBlock(), k.chosen < 0 ? nullptr : Ctrl()->GetCaptionBlock(k.chosen));
    PargeEventActionCtrlToSystem();
    Frames(6);
  }
}

TEST_F(EventCtrl, EventsAreFoundByIdAndUnknownIdsChangeNothing) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(BootImage(evdfix::File(TwoEvents())), 1);
  ASSERT_TRUE(RunUntilReady());
  EactEventData* first = Ctrl()->GetEvent(0);
  EactEventData* second = Ctrl()->GetEvent(1);
  EXPECT_EQ(SearchEventActionId(9), second);
  EXPECT_EQ(ExecuteEventActionId(9), 1);
  EXPECT_EQ(SearchEventActionId(0xFFFFFFFFu), first);  // the first, whichever was started
  EXPECT_EQ(Ctrl()->CheckExecuteFlag(), u32{ECTL_EXECUTE});
  Ctrl()->ChangeExecuteFlag(0);
  const u32 states[2] = {first->state, second->state};
  for (auto f : {ExecuteEventActionId, AbortEventActionId, CancelEventActionId}) EXPECT_EQ(f(12345), 0);
  EXPECT_EQ(SearchEventActionId(12345), nullptr);
  EXPECT_EQ(first->state, states[0]);
  EXPECT_EQ(second->state, states[1]);
  EXPECT_EQ(Ctrl()->CheckExecuteFlag(), 0u);
}

// State bits stored in a file would start, end or cancel events by themselves.
TEST_F(EventCtrl, StoredStateBitsAreClearedWhenTheImageIsTaken) {
  ASSERT_TRUE(Start());
  evdfix::Script s = OneEvent();
  s.events[0].state = 0x72;
  ASSERT_EQ(BootImage(evdfix::File(s)), 1);
  ASSERT_TRUE(RunUntilReady());
  Frames(10);
  EXPECT_EQ(Ctrl()->GetEvent(0)->state, u32{EACT_STATE_TASK});
  EXPECT_EQ(Event(0)->GetExecuter(), nullptr);
  EXPECT_EQ(CheckExistCurrentEvent(), 0u);
}

TEST_F(EventCtrl, TheFifthDestroyQueryAnswersOne) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(BootImage(evdfix::File(OneEvent())), 1);
  ASSERT_TRUE(RunUntilReady());
  EventActionCtrl* ctrl = Ctrl();
  const u32 id = ctrl->GetId();
  PargeEventActionCtrlToSystem();
  EXPECT_EQ(Ctrl(), nullptr);
  // The clean-up pass asks once a frame: gone after the fifth.
  for (int frame = 1; frame <= 5; ++frame) {
    Frame();
    EXPECT_EQ(run_->root()->CheckExist(id, nullptr) != nullptr, frame < 5) << frame;
  }
}

TEST_F(EventCtrl, TheDestroyQueriesCountFromTheFirst) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(BootImage(evdfix::File(OneEvent())), 1);
  ASSERT_TRUE(RunUntilReady());
  std::vector<int> answers;
  for (int i = 0; i < 6; ++i) answers.push_back(Ctrl()->QueryDestroy());
  EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 0, 1, 1}));
  EXPECT_NE(Ctrl()->GetEvent(0)->state & EACT_STATE_END, 0u);  // the first query ends the event
}

TEST(EventAccessors, NeutralWithoutAGameSystemAndTheRegisteredControllerWithOne) {
  ASSERT_EQ(gameSystem, nullptr);
  EventActionCtrl* fake = reinterpret_cast<EventActionCtrl*>(0x1000);
  EXPECT_EQ(SetEventActionCtrlToSys(fake), 0);
  EXPECT_EQ(GetEventActionCtrl(), nullptr);
  EXPECT_EQ(GetEventActionCtrlToSystem(), nullptr);
  EXPECT_EQ(ExecuteEventActionId(0xFFFFFFFFu), 0);
  EXPECT_EQ(AbortEventActionId(0xFFFFFFFFu), 0);
  EXPECT_EQ(CancelEventActionId(0xFFFFFFFFu), 0);
  EXPECT_EQ(CheckExistCurrentEvent(), 0u);
  EXPECT_EQ(GetEventGrobalId(), 0);
  EXPECT_EQ(SearchElementId(4001), nullptr);
  EXPECT_EQ(SearchEventActionId(1), nullptr);
  PargeEventActionCtrlToSystem();
  gameSystem = new GameSystem;
  EXPECT_EQ(SetEventActionCtrlToSys(fake), 1);
  EXPECT_EQ(GetEventActionCtrl(), fake);
  EXPECT_EQ(SetEventActionCtrlToSys(nullptr), 1);
  EXPECT_EQ(GetEventActionCtrl(), nullptr);
  delete gameSystem;
  gameSystem = nullptr;
}

// A script that cannot be used is reported once; the controller becomes ready with no events and
// the game sequence's calling order completes. Nothing is read outside the image.
TEST_F(EventCtrl, AMalformedOrMissingScriptLeavesAReadyControllerWithoutEvents) {
  struct Case {
    const char* name;
    std::function<void(std::vector<evdfix::Chunk>&)> edit;
    const char* report;
  };
  auto put = [](evdfix::Chunk& c, u32 at, u32 v) { std::memcpy(c.data.data() + at, &v, 4); };
  const Case cases[] = {
      {"wrong first tag", [](auto& c) { c[0].tag = "EVDA"; }, "refused: first chunk is not EVDT"},
      {"header size 0", [](auto& c) { c[1].headsize = 0; }, "refused"},
      {"event count past its chunk", [&](auto& c) { put(c[1], 4, 1000); }, "refused: event count"},
      {"command records past their chunk", [&](auto& c) { put(c[2], 12, 1000); }, "refused: command records"},
      {"unterminated name", [](auto& c) { std::memset(c[3].data.data() + 8, 'x', 64); }, "refused: unterminated"},
      {"no EOFC", [](auto& c) { c.pop_back(); }, "refused: chunk past the end or no EOFC"},
      {"missing file", nullptr, "ev03_01_02.evd could not be loaded"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    evdfix::Script s = TwoEvents();
    s.names = {{"a.est", "a.tlx"}};
    auto chunks = evdfix::Chunks(s);
    Files files;
    if (k.edit) {
      k.edit(chunks);
      files.emplace_back("ev03_01_02.evd", evdfix::Join(chunks));
    }
    ASSERT_TRUE(Start(files));
    testing::internal::CaptureStdout();  // the file service's retries of a missing file
    ASSERT_EQ(Set_EactBooter(run_->root(), nullptr, 3, 1, 2), 1);
    const bool ready = RunUntilReady();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ready);
    EXPECT_EQ(Ctrl()->GetEventCount(), 0);
    EXPECT_EQ(Event(0), nullptr);
    EXPECT_EQ(Ctrl()->CheckUserStatus(ECTL_HAS_EVENTS), 0u);
    EXPECT_EQ(Reported(k.report), 1) << Errors();
    EXPECT_EQ(Reported("event script"), 1) << Errors();
    EXPECT_EQ(ExecuteEventActionId(0xFFFFFFFFu), 0);
    EXPECT_TRUE(PlayThrough());
    EXPECT_EQ(Ctrl(), nullptr);
    run_.reset();
  }
}

// A script and an event's arrangement are bounded by their images, not by the heap blocks holding
// them: a script handed in whose image ends before its end chunk is refused although the block's
// remaining bytes complete it, and so is an arrangement file cut inside its last chunk, whose
// missing bytes the disc's sector padding would supply.
TEST_F(EventCtrl, AScriptOrArrangementCutShortIsRefusedWhateverFollowsInItsBlock) {
  evdfix::Script s = OneEvent();
  s.names = {{"cut.est", "a.tlx"}};
  auto chunks = evdfix::Chunks(s);
  const ByteVec whole = evdfix::Join(chunks);
  chunks.pop_back();
  const u32 cut = static_cast<u32>(evdfix::Join(chunks).size());
  ASSERT_LT(cut, whole.size());
  ASSERT_TRUE(Start());
  void* block = nullptr;
  ASSERT_EQ(GetHeap(&block, static_cast<u32>(whole.size()), 0), 1);
  std::memcpy(block, whole.data(), whole.size());
  ASSERT_EQ(SetHeapImageSize(block, cut), 1);
  ASSERT_EQ(Set_EactBooter(run_->root(), block, 3, 1, 2), 1);
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(Ctrl()->GetEventCount(), 0);
  EXPECT_EQ(Reported("refused: chunk past the end or no EOFC"), 1) << Errors();
  EXPECT_TRUE(PlayThrough());
  run_.reset();

  ByteVec arrangement = EventArrangement();
  ASSERT_EQ(arrangement.back(), 0) << "the padding would complete the cut file";
  arrangement.pop_back();
  ASSERT_TRUE(Start({{"cut.est", arrangement}, {"a.tlx", EventPackage()}}));
  ASSERT_EQ(BootImage(evdfix::File(s)), 1);
  ASSERT_TRUE(RunUntilReady());
  ASSERT_EQ(ExecuteEventActionId(7), 1);
  ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetPhase() == EACT_PHASE_RUN; }, 100));
  EXPECT_EQ(Event(0)->GetArrange(), nullptr);
  EXPECT_EQ(EactSearchElement(4001), nullptr);
  EXPECT_EQ(Reported("cut.est refused"), 1) << Errors();
  EXPECT_TRUE(PlayThrough());
}

// A module index past the module table leaves its event without commands: it runs and ends.
TEST_F(EventCtrl, AModuleIndexPastTheTableGivesAnEventWithoutCommands) {
  ASSERT_TRUE(Start());
  evdfix::Script s = TwoEvents();
  s.modules = {{{.frame = 0, .id = 0x05020003, .param = {0, 0, 0, 30}}}};
  s.events[0].module = 1;
  s.events[1].module = 0;
  ASSERT_EQ(BootImage(evdfix::File(s)), 1);
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(Event(0)->GetCommandTable(), nullptr);
  EXPECT_NE(Event(1)->GetCommandTable(), nullptr);
  EXPECT_TRUE(PlayThrough(20));
  EXPECT_EQ(Errors(), "");
}

// The event's files: loaded at its start, found by name, the arrangement searched by the commands,
// purged four frames after its end.
TEST_F(EventCtrl, AnEventLoadsItsFilesAndPurgesThemAfterItsEnd) {
  ASSERT_TRUE(Start({{"ev.est", EventArrangement()}, {"ev.tlx", EventPackage()}}));
  evdfix::Script s = OneEvent();
  s.names = {{"ev.est", "ev.tlx"}};
  ASSERT_EQ(BootImage(evdfix::File(s)), 1);
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(EactSearchElement(4001), nullptr);
  ASSERT_EQ(ExecuteEventActionId(7), 1);
  ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetPhase() == EACT_PHASE_RUN; }, 100));
  EXPECT_EQ(Ctrl()->GetArrangeDataNum(), 1u);
  ASSERT_NE(Ctrl()->GetEstBinaryId(0), nullptr);
  ASSERT_NE(Ctrl()->GetMultiModelDataId(0), nullptr);
  EXPECT_NE(Event(0)->GetExtTexture(), nullptr);
  MapArrange* arrange = Event(0)->GetArrange();
  ASSERT_NE(arrange, nullptr);
  EXPECT_EQ(arrange->package.get(), Ctrl()->GetMultiModelDataId(0));
  MapElement* e = EactSearchElement(0x12340000u | 4001);  // the low 16 bits name the element
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->id, 4001);
  EXPECT_EQ(EactSearchElement(4002), nullptr);
  EXPECT_EQ(Ctrl()->GetEstBinaryId(1), nullptr);
  EXPECT_EQ(Ctrl()->GetMultiModelDataId(1), nullptr);
  EXPECT_TRUE(run_->RunUntil([] { return CheckExistCurrentEvent() == 0; }, 30));
  EXPECT_EQ(Ctrl()->GetArrangeDataNum(), 0u);
  EXPECT_EQ(Ctrl()->GetEstBinaryId(0), nullptr);
  EXPECT_EQ(Ctrl()->GetMultiModelDataId(0), nullptr);
  EXPECT_EQ(EactSearchElement(4001), nullptr);
  EXPECT_EQ(Errors(), "");
  // A second start loads them again.
  ASSERT_EQ(ExecuteEventActionId(7), 1);
  ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetPhase() == EACT_PHASE_RUN; }, 100));
  EXPECT_NE(EactSearchElement(4001), nullptr);
  EXPECT_TRUE(PlayThrough());
}

// A file an event names that is refused, missing or malformed is reported; the event still runs
// without it and ends.
TEST_F(EventCtrl, AnEventsMissingOrRefusedFilesAreReportedAndItStillRuns) {
  ByteVec brokenPackage = EventPackage();
  brokenPackage.resize(32);
  ByteVec brokenArrange = EventArrangement();
  brokenArrange.resize(24);
  struct Case {
    const char* name;
    evdfix::Names names;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"names that cannot be requested", {"", ""}, {"could not be requested", "could not be requested"}},
      {"files not on the disc", {"no.est", "no.tlx"}, {"no.est could not be loaded", "no.tlx could not be loaded"}},
      {"files cut short", {"cut.est", "cut.tlx"}, {"cut.tlx could not be loaded", "cut.est refused"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(Start({{"cut.est", brokenArrange}, {"cut.tlx", brokenPackage}}));
    evdfix::Script s = OneEvent();
    s.names = {k.names};
    ASSERT_EQ(BootImage(evdfix::File(s)), 1);
    ASSERT_TRUE(RunUntilReady());
    ASSERT_EQ(ExecuteEventActionId(7), 1);
    testing::internal::CaptureStdout();  // the file service's retries of a missing file
    const bool running = run_->RunUntil([] { return Event(0)->GetPhase() == EACT_PHASE_RUN; }, 100);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(running);
    EXPECT_EQ(Ctrl()->GetMultiModelDataId(0), nullptr);
    EXPECT_EQ(Event(0)->GetArrange(), nullptr);
    EXPECT_EQ(EactSearchElement(4001), nullptr);
    EXPECT_TRUE(PlayThrough());
    int reports = 0;
    for (const std::string& r : k.reports) reports += Reported(r) > 0;
    EXPECT_EQ(reports, static_cast<int>(k.reports.size())) << Errors();
    EXPECT_EQ(Reported("event file"), static_cast<int>(k.reports.size())) << Errors();
    run_.reset();
  }
}

}  // namespace
}  // namespace eventtest

namespace eventtest {
namespace {

// The event package's effects: an effect file of its own and each file of an effect pack go to
// effect group 1 when the event starts, and leave it with the purge.
TEST_F(EventCtrl, ThePackagesEffectsLoadIntoGroupOneUntilThePurge) {
  fixture::ModelPackage p;
  p.extra = {EffectFile(901), fixture::BuildEffectPack({EffectFile(902)}), fixture::Chunk("NOTE", ByteVec(8))};
  ASSERT_TRUE(Start({{"ev.est", EventArrangement()}, {"ev.tlx", fixture::BuildModelPackage(p)}}));
  ASSERT_EQ(InitEffectSystem(2), 1);
  evdfix::Script s = OneEvent();
  s.names = {{"ev.est", "ev.tlx"}};
  ASSERT_EQ(BootImage(evdfix::File(s)), 1);
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(RequestEffect(901, 1, nullptr, nullptr), 0u);
  ASSERT_EQ(ExecuteEventActionId(7), 1);
  ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetPhase() == EACT_PHASE_RUN; }, 100));
  EXPECT_NE(RequestEffect(901, 1, nullptr, nullptr), 0u);
  EXPECT_NE(RequestEffect(902, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(RequestEffect(901, 0, nullptr, nullptr), 0u);
  ASSERT_TRUE(run_->RunUntil([] { return CheckExistCurrentEvent() == 0; }, 30));
  EXPECT_EQ(RequestEffect(901, 1, nullptr, nullptr), 0u);
  EXPECT_EQ(RequestEffect(902, 1, nullptr, nullptr), 0u);
  PargeEventActionCtrlToSystem();
  Frames(6);
  ExitEffectSystem();
}

// EffectOn without a target starts the package's effect in the event's group; a second EffectOn of
// the same effect starts another and leaves the first playing; EffectOff stops both.
TEST_F(EventCtrl, ASecondEffectOnKeepsTheFirstAndEffectOffStopsBoth) {
  constexpr u32 kEffectOn = 0x02010001, kEffectOff = 0x02020002, kFadeIn = 0x05020002, kNone = 0xFFFFFFFFu;
  fixture::ModelPackage p;
  p.extra = {EffectFile(901)};
  ASSERT_TRUE(Start({{"ev.est", EventArrangement()}, {"ev.tlx", fixture::BuildModelPackage(p)}}));
  ASSERT_EQ(InitEffectSystem(2), 1);
  evdfix::Script s = OneEvent();
  s.modules = {{{1, kEffectOn, {901, kNone}}, {2, kEffectOn, {901, kNone}}, {3, kEffectOff, {901}}, {100, kFadeIn, {}}}};
  s.names = {{"ev.est", "ev.tlx"}};
  ASSERT_EQ(BootImage(evdfix::File(s)), 1);
  ASSERT_TRUE(RunUntilReady());
  ASSERT_EQ(ExecuteEventActionId(7), 1);
  auto toClock = [this](u32 clock) {
    return run_->RunUntil(
        [clock] {
          EventActionExecuter* x = Event(0) ? Event(0)->GetExecuter() : nullptr;
          return x && x->GetStep() == 1 && x->GetFrame() > clock;
        },
        100);
  };
  ASSERT_TRUE(toClock(1));
  EXPECT_EQ(LiveEventEffects(), 1);
  ASSERT_TRUE(toClock(2));
  EXPECT_EQ(LiveEventEffects(), 2);
  EXPECT_EQ(Event(0)->GetExecuter()->GetRunning(), nullptr) << "both finished at once";
  ASSERT_TRUE(toClock(3));
  EXPECT_EQ(LiveEventEffects(), 0);
  ASSERT_TRUE(run_->RunUntil([] { return CheckExistCurrentEvent() == 0; }, 200));
  PargeEventActionCtrlToSystem();
  Frames(6);
  ExitEffectSystem();
}

}  // namespace
}  // namespace eventtest
