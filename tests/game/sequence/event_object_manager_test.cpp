// The event's object manager and the element checks: actors found by element id across shared
// buckets, camera motions, its removal a frame after the request, the fog it lays over the area,
// and which elements count as event actors; SetFog through it.
#include "event_fixture.h"
#include "game/sequence/event_actor.h"
#include "game/stage/map_arrange.h"
#include "game/stage/stage_area.h"
#include "support/formats/archive_builder.h"

namespace eventtest {
namespace {

// Checks how an event recognises, finds and drops its actors, and how its fog is set. A table
// drives the two element checks directly; the other tests need a running game, because the manager
// is a task under the root and leaves as frames pass. The fog test goes the whole way: an area
// given known fog, a script booted over it, SetFog at clock 3, and the result read back from the
// event's manager.
constexpr u32 kSetFog = 0x05030004, kFadeIn = 0x05020002;

// The id and the name must both fit: 3999 fails with a good name, 5 fails without one, and 4004
// fails because the whole name is compared, not its beginning. EventPlayer passes both checks.
TEST(EventActorCheck, ActorsAreElementsFrom4000NamedAsActorsOrNameless) {
  struct Case {
    u16 id;
    const char* name;
    int task, player;
  } const cases[] = {
      {4000, "EventObject", 1, 0}, {3999, "EventObject", 0, 0}, {4001, "EventPlayer", 1, 1},
      {4002, "", 1, 0},            {4003, "EventCamMotion", 0, 0}, {5, "", 0, 0},
      {4004, "EventObjectX", 0, 0},
  };
  for (const Case& c : cases) {
    MapElement e{};
    e.id = c.id;
    e.nameLength = static_cast<u8>(std::strlen(c.name));
    std::memcpy(e.name, c.name, e.nameLength);
    EXPECT_EQ(_CheckEventTask(&e, c.id), c.task) << c.id << " " << c.name;
    EXPECT_EQ(_CheckEventPlayer(&e, c.id), c.player) << c.id << " " << c.name;
  }
  EXPECT_EQ(_CheckEventTask(nullptr, 4000), 0);
}

class ObjectManager : public EventRun {};

TEST_F(ObjectManager, FindsActorsSharingABucketAndCameraMotionsAndLeavesAFrameAfterTheRequest) {
  ASSERT_TRUE(Start());
  // Each task is hung under its parent on creation and goes with the tree, so nothing is deleted
  // here. The ids are kept because the pointers cannot be used once the tasks are gone.
  auto* manager = new EventObjectManager(run_->root(), nullptr);
  const u32 id = manager->GetId();
  TlTask* a5 = new TlTask(manager);
  TlTask* a106 = new TlTask(manager);
  TlTask* a4000 = new TlTask(manager);
  const u32 id5 = a5->GetId();
  ASSERT_EQ(manager->Entry(5, a5), 1);
  ASSERT_EQ(manager->Entry(106, a106), 1);  // bucket 5 too
  ASSERT_EQ(manager->Entry(4000, a4000), 1);
  EXPECT_EQ(manager->GetEntryCount(), 3u);
  EXPECT_EQ(manager->GetTaskObject(5), a5);
  EXPECT_EQ(manager->GetTaskObject(106), a106);
  EXPECT_EQ(manager->GetTaskObject(4000), a4000);
  // 207 is 106 + 101, just as 106 is 5 + 101, so by the same step it falls in the shared bucket,
  // and the search must pass both entries there before answering null.
  EXPECT_EQ(manager->GetTaskObject(207), nullptr);
  // Raw storage is enough for two distinct addresses, as the test only compares pointers. It is
  // static, so they stay good while the manager holds them.
  alignas(16) static u8 motions[2][16];
  auto* m1 = reinterpret_cast<VdMotion*>(motions[0]);
  auto* m2 = reinterpret_cast<VdMotion*>(motions[1]);
  ASSERT_EQ(manager->addCameraMotion(7, m1), 1);
  ASSERT_EQ(manager->addCameraMotion(8, m2), 1);
  EXPECT_EQ(manager->GetCameraMotion(7), m1);
  EXPECT_EQ(manager->GetCameraMotion(8), m2);
  EXPECT_EQ(manager->GetCameraMotion(9), nullptr);
  manager->RequestSuicide(1);
  Frame();
  EXPECT_NE(run_->root()->Search(id, nullptr), nullptr) << "still there after the first frame";
  Frame();
  EXPECT_EQ(run_->root()->Search(id, nullptr), nullptr);
  EXPECT_EQ(run_->root()->Search(id5, nullptr), nullptr) << "its actors go with it";
}

// An event with an arrangement gets a manager holding the saved fog; SetFog with every word kept and
// duration 0 writes the area's present fog into it; without an arrangement SetFog just ends.
TEST_F(ObjectManager, SetFogKeepingEveryWordReappliesTheAreasFog) {
  const u32 keep = 0xFFFFFFFFu, k = evdfix::FloatWord(-1.0f);
  const u32 near = evdfix::FloatWord(10.0f), far = evdfix::FloatWord(500.0f);
  // Words 0 to 2 are the colour, 3 to 6 the parameters, 7 the duration. Kept words are checked
  // against the area, not against the zeros in these rows. The last row must end as red 200, green
  // 50, blue 60 with 10, 500, 0.25 and 0.75.
  struct Case {
    const char* what;
    std::array<u32, 16> param;
    u8 r, g, b;
    f32 p0, p1;
  } const cases[] = {
      {"all kept", {keep, keep, keep, k, k, k, k, 0}, 0, 0, 0, 0.0f, 0.0f},
      {"all kept, duration 1", {keep, keep, keep, k, k, k, k, 1}, 0, 0, 0, 0.0f, 0.0f},
      {"red and two parameters", {200, keep, keep, near, far, k, k, 0}, 200, 0, 0, 10.0f, 500.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    evdfix::Script s;
    s.events = {{.id = 7}};
    s.modules = {{{3, kSetFog, c.param}, {30, kFadeIn, {}}}};
    s.names = {{"ev.est", "ev.tlx"}};
    ASSERT_TRUE(Start({{"ev.est", EventArrangement()},
                       {"ev.tlx", EventPackage()},
                       {"ma03_01_02.est", fixture::ArrangeImage(3 << 11 | 1 << 6 | 2, {})},
                       {"ma03_01_02.tlx", EventPackage()}}));
    ASSERT_NE(run_->Create(3, 1, 2, 0, 0xC0800000u), nullptr);
    // The fog below is set on the current area, so there has to be one first.
    ASSERT_TRUE(run_->RunUntil([] { return stgAreaGetCurrent() != nullptr; }, 100));
    const VdColor areaFog{255, 40, 50, 60};
    stgAreaSetFogColor(&areaFog, 0);
    stgAreaSetFogParam(20.0f, 300.0f, 0.25f, 0.75f, 0);
    ASSERT_EQ(BootImage(evdfix::File(s)), 1);
    ASSERT_TRUE(RunUntilReady());
    ASSERT_EQ(ExecuteEventActionId(7), 1);
    ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetObjectManager() != nullptr; }, 100));
    EventObjectManager* manager = Event(0)->GetObjectManager();
    // The area's present fog, as the area reports it (nothing without an area).
    VdColor area{255, 0, 0, 0};
    f32 ap[4] = {};
    ASSERT_EQ(stgAreaGetFogColor(&area, 0), 1);
    stgAreaGetFogParam(&ap[0], &ap[1], &ap[2], &ap[3], 0);
    // Makes sure that the area reports the fog set above; with zeros on both sides the later
    // comparisons would prove nothing.
    ASSERT_EQ(area.g, 50);
    ASSERT_EQ(ap[1], 300.0f);
    // SetFog starts at 3, so past clock 4 even the row with duration 1 has had its frame.
    ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetExecuter()->GetFrame() > 4; }, 40));
    VdColor fog;
    f32 p[4];
    manager->GetEventFogParameter(&fog, p);
    EXPECT_EQ(fog.a, 255);
    EXPECT_EQ(fog.r, c.param[0] == keep ? area.r : c.r);
    EXPECT_EQ(fog.g, area.g);
    EXPECT_EQ(fog.b, area.b);
    EXPECT_EQ(p[0], c.param[3] == k ? ap[0] : c.p0);
    EXPECT_EQ(p[1], c.param[4] == k ? ap[1] : c.p1);
    EXPECT_EQ(p[2], ap[2]);
    EXPECT_EQ(p[3], ap[3]);
    run_.reset();
  }
}

}  // namespace
}  // namespace eventtest
