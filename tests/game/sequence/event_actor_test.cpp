// The event's actors built from its arrangement at the event's start: which elements become
// registered actors, their motion on the event clock, alpha, shadow offset and the scarf rule.
#include "../objects/object_fixture.h"
#include "event_fixture.h"
#include "game/sequence/event_actor.h"
#include "support/formats/archive_builder.h"

namespace eventtest {
namespace {

constexpr u32 kFadeIn = 0x05020002;

// A package with a quad model and the 10-frame walk motion; with `extra`, a texture too.
ByteVec ActorPackage(bool extra) {
  fixture::ModelPackage p;
  p.models = {fixture::BuildVmdl(fixture::UnlitQuadModel(true))};
  p.motions = {objtest::WalkMotion()};
  if (extra) {
    const texfix::PvrFile surface = texfix::Native8(16, 16, {{255, 0, 0, 0x80}}, std::vector<u8>(256, 0));
    p.textures = std::vector<ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(surface)})};
  }
  return fixture::BuildModelPackage(p);
}

fixture::ArrElementSpec Element(u16 id, const char* name, std::vector<u32> params = {}) {
  fixture::ArrElementSpec e;
  e.id = id;
  e.name = name;
  e.models = std::vector<u32>{0};
  e.motions = std::vector<u32>{0};
  if (!params.empty()) e.params = params;
  return e;
}

class EventActors : public EventRun {
 protected:
  void Begin(bool extra = false) {
    evdfix::Script s;
    s.events = {{.id = 7}};
    s.modules = {{{200, kFadeIn, {}}}};
    s.names = {{"ev.est", "ev.tlx"}};
    const ByteVec arrangement = fixture::ArrangeImage(
        3 << 11 | 1 << 6, {Element(4000, "EventObject"), Element(4001, "EventPlayer"),
                           Element(4002, "", {0, 0, 0, 0, 0, 150}), Element(3999, ""),
                           Element(5, "", {0, 0, 0, 1}), Element(106, "")});
    ASSERT_TRUE(Start({{"ev.est", arrangement}, {"ev.tlx", ActorPackage(extra)}}));
    ASSERT_EQ(BootImage(evdfix::File(s)), 1);
    ASSERT_TRUE(RunUntilReady());
    ASSERT_EQ(ExecuteEventActionId(7), 1);
    ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetObjectManager() != nullptr; }, 100));
  }
  static EventObjectManager* Manager() { return Event(0)->GetObjectManager(); }
  static EventAddObject* Actor(u32 id) { return dynamic_cast<EventAddObject*>(Manager()->GetTaskObject(id)); }
};

TEST_F(EventActors, PlayerAndUnnamedElementsAreRegisteredEventObjectsAreNot) {
  Begin();
  EXPECT_EQ(Manager()->GetEntryCount(), 5u);
  for (u32 id : {4001u, 4002u, 3999u, 5u, 106u}) EXPECT_NE(Actor(id), nullptr) << id;
  EXPECT_NE(dynamic_cast<cEventPlayer*>(Manager()->GetTaskObject(4001)), nullptr);
  EXPECT_EQ(dynamic_cast<cEventPlayer*>(Manager()->GetTaskObject(4002)), nullptr);
  EXPECT_EQ(Manager()->GetTaskObject(4000), nullptr);
  int actors = 0;
  for (TlTask* t = Manager()->GetChild(); t; t = t->GetNext()) actors += dynamic_cast<EventAddObject*>(t) != nullptr;
  EXPECT_EQ(actors, 6) << "the EventObject element still gets its actor";
  // Created hidden, motion 0 at speed 1, blending later motions.
  EventAddObject* a = Actor(4002);
  EXPECT_FALSE(a->IsPermitDraw());
  EXPECT_EQ(a->GetMotionSpeed(), 1.0f);
  EXPECT_NE(a->CheckUserStatus(EACTOR_LINK), 0u);
  // Parameter 5 of 150: shadow 1.0 above the ground; parameter 3 non-zero: no shadow.
  EXPECT_NE(a->CheckUserStatus(EACTOR_SHADOW), 0u);
  EXPECT_EQ(a->GetShadowOffset(), 1.0f);
  EXPECT_EQ(Actor(5)->CheckUserStatus(EACTOR_SHADOW), 0u);
  // Alpha outside 0..1 stores 1.0.
  struct Case {
    f32 set, got;
  } const alphas[] = {{1.5f, 1.0f}, {-0.1f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
  for (const Case& c : alphas) {
    a->SetAlpha(c.set);
    EXPECT_EQ(a->GetAlpha(), c.got) << c.set;
  }
}

// The 10-frame walk: last frame 10; a motion that does not loop holds at 9 with status 16; a
// looping one wraps by 9; nothing advances while the event waits.
TEST_F(EventActors, MotionFollowsTheEventClockAndHoldsOnItsLastFrameMinusOne) {
  Begin();
  EventAddObject* hold = Actor(4002);
  EventAddObject* loop = Actor(3999);
  loop->SetUserStatus(EACTOR_LOOP);
  const f32 start = hold->GetMotionFrame();
  SetEventPrepareWaitStatus(1);
  Frame();
  EXPECT_EQ(hold->GetMotionFrame(), start) << "no advance while waiting";
  SetEventPrepareWaitStatus(0);
  for (int i = 0; i < 12 && hold->GetMotionSpeed() != 0.0f; ++i) Frame();
  EXPECT_EQ(hold->GetMotionFrame(), objtest::kWalkFrames - 1.0f);
  EXPECT_EQ(hold->GetMotionSpeed(), 0.0f);
  EXPECT_NE(hold->CheckUserStatus(EACTOR_MOTION_END), 0u);
  EXPECT_EQ(loop->CheckUserStatus(EACTOR_MOTION_END), 0u);
  EXPECT_LE(loop->GetMotionFrame(), 9.0f);
  EXPECT_EQ(loop->GetMotionSpeed(), 1.0f);
}

TEST_F(EventActors, APlayerHasAScarfOnlyWithAnExtraTexture) {
  for (bool extra : {false, true}) {
    SCOPED_TRACE(extra);
    Begin(extra);
    auto* player = dynamic_cast<cEventPlayer*>(Manager()->GetTaskObject(4001));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetMuffler() != nullptr, extra);
    const KdPoint wind{1.0f, 2.0f, 3.0f, 1.0f};
    player->SetWind(&wind);
    player->ResetMuffler(3);
    KdPoint got{};
    player->GetWind(&got);
    EXPECT_EQ(got.y, 2.0f);
    Frames(3);
    run_.reset();
  }
}

}  // namespace
}  // namespace eventtest
