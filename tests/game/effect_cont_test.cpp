// The effect controller through the game's accessors, on one data file of three sequences and two
// graphic sources: filing by id, sources attached while a sequence plays, matrices handed over in
// pointer and copy mode, stopping by handle, object and end, and deleting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/effect_cont.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/junk_link.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_matrix.h"
#include "kaldo/kd_refusal.h"
#include "support/error_lines.h"
#include "support/formats/effect_sequence_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/parcel_builder.h"
#include "tl/effect_fixture.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_system.h"
#include "veldra/vd_object3d.h"

namespace {

using fixture::SequenceList;

// Sequence 11 draws from sources 7 and 8, 12 from 7 and ends at Counter 2; the third has no id of
// its own and draws from 8.
fixture::EffectSequence Sequence(std::optional<u32> id, std::vector<s32> sources, s32 end = -1) {
  fixture::EffectSequence s;
  s.id = id;
  s.records = {{.local_id = 1, .info = {.birth_interval = 1}}};
  // A negative end adds no end list, so the sequence carries no end count; 0 would still add one.
  // The sources follow in the order given, and that order matters where a later one is missing.
  if (end >= 0) s.lists.push_back(SequenceList::EndCount(end));
  for (s32 src : sources) s.lists.push_back(SequenceList::Effect({.tle_id = src, .sse_no = 1}));
  return s;
}

fixture::ByteVec Source(u32 id) {
  fixture::GraphicSource g;
  g.id = id;
  g.models = {tltest::Model()};
  return fixture::BuildGraphicSource(g);
}

// Fixture that owns the global gameSystem for one test. The lookups below read group 0 alone and
// give null for an id that is not filed, which is how the tests tell a deleted node from one that
// is merely idle.
class EffectController : public tltest::EffectScene {
 protected:
  void SetUp() override {
    tltest::EffectScene::SetUp();
    // The game system must exist before InitEffectSystem, which answers 0 without one. The
    // argument 2 makes groups 0 and 1, so group 2 is the first that a load refuses.
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(0x80000, 0x10000);
    ASSERT_EQ(InitEffectSystem(2), 1);
  }
  void TearDown() override {
    // Taken down in the reverse order, while gameSystem can still be reached. Clearing the pointer
    // matters as well: the test without a fixture asserts that it is null.
    ExitEffectSystem();
    gameSystem->_ExitHeap();
    delete gameSystem;
    gameSystem = nullptr;
    tltest::EffectScene::TearDown();
  }
  // Builds the three sequences with both sources, or with one left out while the sequences still
  // name it. The default 0 matches neither 7 nor 8, so nothing is dropped.
  KdChunk* Data(u32 missing_source = 0) {
    std::vector<fixture::ByteVec> sources;
    for (u32 id : {7u, 8u}) {
      if (id != missing_source) sources.push_back(Source(id));
    }
    // The fixture holds the image because the returned pointer leads into it. A second call
    // replaces the image, and the earlier pointer dies with it.
    data_ = std::make_unique<fixture::EeImage>(fixture::BuildEffectData(
        {fixture::BuildEffectSequence(Sequence(11u, {7, 8})), fixture::BuildEffectSequence(Sequence(12u, {7}, 2)),
         fixture::BuildEffectSequence(Sequence({}, {8}))},
        sources));
    return reinterpret_cast<KdChunk*>(data_->Data());
  }
  EffectCont& Cont() { return *gameSystem->GetEffectCont(0); }
  TlEffectSystem& Kernel() { return *GetGameEffectSys(); }
  EffectTleInfo* Tle(u32 id) {
    JunkChain* n = Cont().TleList()->GetChainMatchID(id);
    return n ? static_cast<EffectTleInfo*>(n->GetExtraData()) : nullptr;
  }
  EffectQpaInfo* Qpa(u32 id) {
    JunkChain* n = Cont().QpaList()->GetChainMatchID(id);
    return n ? static_cast<EffectQpaInfo*>(n->GetExtraData()) : nullptr;
  }
  TlSge* EffectOf(u32 handle) {
    // The handle a request returns is the Guid of its effect in the kernel's list, so a null
    // result means the kernel no longer has that effect.
    for (TlSge* s = Kernel()._tles_pSgeTop; s; s = s->pNext) {
      if (s->Guid == handle) return s;
    }
    return nullptr;
  }
  std::unique_ptr<fixture::EeImage> data_;
};

TEST_F(EffectController, FilesSequencesByHeaderIdAndSourcesById) {
  // With 0xFFFFFFFF as the id, each sequence goes under its own header id. The third has none and
  // is therefore found under 0xFFFFFFFF itself.
  ASSERT_EQ(LoadEffectData(Data(), 0xFFFFFFFFu, 0), 1);
  for (u32 id : {11u, 12u, 0xFFFFFFFFu}) EXPECT_NE(Qpa(id), nullptr) << id;
  for (u32 id : {7u, 8u}) EXPECT_NE(Tle(id), nullptr) << id;
  EXPECT_EQ(Qpa(11)->playing, 0u);
  EXPECT_EQ(LoadEffectData(Data(), 0, 2), 0);  // no such group
}

TEST_F(EffectController, AGivenIdFilesEverySequenceUnderOneNode) {
  ASSERT_EQ(LoadEffectData(Data(), 5, 1), 1);
  EffectCont& c = *gameSystem->GetEffectCont(1);
  JunkChain* n = c.QpaList()->GetChainMatchID(5);
  ASSERT_NE(n, nullptr);
  // The count leaves out the first use: three sequences under id 5 give 2, not 3. The header ids
  // are not filed beside it, so 11 finds nothing.
  EXPECT_EQ(n->GetRefCount(), 2u);  // three uses
  EXPECT_EQ(c.QpaList()->GetChainMatchID(11), nullptr);
}

TEST_F(EffectController, SourcesStayAttachedUntilTheLastHandleStops) {
  ASSERT_EQ(LoadEffectData(Data(), 0xFFFFFFFFu, 0), 1);
  f32 m[16];
  KdMatrixUnit(m);
  const u32 h1 = RequestEffect(11, 0, nullptr, nullptr);
  const u32 h2 = RequestEffect(11, 0, nullptr, nullptr);
  ASSERT_NE(h1, 0u);
  ASSERT_NE(h2, h1);
  // Both plays of sequence 11 count on source 7, so the first stop lowers the count and the kernel
  // keeps the source; only the second stop takes it out.
  EXPECT_EQ(Tle(7)->uses, 2);
  EXPECT_EQ(Qpa(11)->plays, 2);
  EXPECT_EQ(StopEffectByHanle(h1, 0), 1);
  EXPECT_NE(Kernel().EffectSourceGet(7), nullptr);
  EXPECT_EQ(Qpa(11)->plays, 1);
  EXPECT_EQ(Qpa(11)->playing, 1u);
  EXPECT_EQ(StopEffectByHanle(h2, 0), 1);
  EXPECT_EQ(Kernel().EffectSourceGet(7), nullptr);
  EXPECT_EQ(Kernel().EffectSourceGet(8), nullptr);
  EXPECT_EQ(Tle(7)->attached, 0u);
  EXPECT_NE(Tle(7)->source, nullptr);  // kept loaded
  EXPECT_EQ(Qpa(11)->playing, 0u);
  EXPECT_EQ(StopEffectByHanle(h2, 0), 0);
  EXPECT_EQ(StopEffectByHanle(0, 0), 0);
}

TEST_F(EffectController, PointerModeFollowsTheCallersMatrixAndCopyModeDoesNot) {
  ASSERT_EQ(LoadEffectData(Data(), 0xFFFFFFFFu, 0), 1);
  f32 follow[16], fixed[16];
  KdMatrixUnit(follow);
  KdMatrixUnit(fixed);
  follow[12] = 1.0f;
  fixed[12] = 1.0f;
  VdObject3D object;
  // Two requests for the same sequence differ only in how the matrix is passed: the first keeps
  // the caller's address, the second takes the values as they are now.
  const u32 hp = RequestEffect(12, 0, &object, &follow);
  const u32 hc = RequestEffectFixMatrix(12, 0, &fixed);
  ASSERT_NE(hp, 0u);
  ASSERT_NE(hc, 0u);
  EXPECT_EQ(Cont().SetRootMatrix(), 2);
  EXPECT_EQ(Cont().SetRootMatrix(), 0);  // handed over once
  // Changed after the hand-over and before the step. The pointer request must show 4 at element 12
  // and the copy must still show 1. One step is also few enough that sequence 12, which ends in
  // its third, is still there to inspect.
  follow[12] = 4.0f;
  fixed[12] = 4.0f;
  EffectExec();
  TlSge* p = EffectOf(hp);
  TlSge* c = EffectOf(hc);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(p->pSseTop, nullptr);
  ASSERT_NE(c->pSseTop, nullptr);
  EXPECT_EQ(p->pSseTop->SmallEffect.CopiedMatrix[12], 4.0f);
  EXPECT_EQ(c->pSseTop->SmallEffect.CopiedMatrix[12], 1.0f);
  EXPECT_EQ(StopAttachEffect(&object), 1);
}

TEST_F(EffectController, ARequestWithAnObjectButNoMatrixIsFoundByItsObject) {
  ASSERT_EQ(LoadEffectData(Data(), 0xFFFFFFFFu, 0), 1);
  VdObject3D object, other;
  const u32 h = RequestEffect(11, 0, &object, nullptr);
  ASSERT_NE(h, 0u);
  // With no matrix there is nothing to hand over, hence 0, yet the object is still recorded and
  // StopAttachEffect can find the request by it.
  EXPECT_EQ(Cont().SetRootMatrix(), 0);
  EXPECT_EQ(StopAttachEffect(&other), 0);
  EXPECT_EQ(StopAttachEffect(&object), 1);
  EXPECT_EQ(CheckEffectEnd(h), 1);
  EXPECT_EQ(Tle(7)->uses, 0);
}

TEST_F(EffectController, AutoEndStopsHandlesWhoseEffectsEnded) {
  ASSERT_EQ(LoadEffectData(Data(), 0xFFFFFFFFu, 0), 1);
  const u32 h = RequestEffect(12, 0, nullptr, nullptr);
  ASSERT_NE(h, 0u);
  for (int i = 0; i < 3; ++i) EffectExec();  // erased at Counter 2, in the third step
  EXPECT_EQ(CheckEffectEnd(h), 1);
  // The kernel has erased the effect, but the controller's handle and the attached source outlast
  // it until the next EffectExec, which clears them. CheckEffectEnd therefore reports the end one
  // step before the source is released.
  EXPECT_NE(Cont().HandleList()->GetChainMatchID(h), nullptr);
  EXPECT_EQ(Kernel().EffectSourceGet(7), Tle(7)->source);
  EffectExec();
  EXPECT_EQ(Cont().HandleList()->GetChainMatchID(h), nullptr);
  EXPECT_EQ(Kernel().EffectSourceGet(7), nullptr);
  EXPECT_EQ(Qpa(12)->plays, 0);
}

TEST_F(EffectController, DeletingAPlayingSequenceWithoutForceKeepsEverything) {
  ASSERT_EQ(LoadEffectData(Data(), 0xFFFFFFFFu, 0), 1);
  const u32 h = RequestEffect(12, 0, nullptr, nullptr);
  ASSERT_NE(h, 0u);
  // Refused with 0 while the sequence plays, and nothing is changed. Once it is stopped the same
  // call succeeds and takes source 7 along, although sequence 11 names that source too; source 8,
  // which 12 does not draw from, stays.
  EXPECT_EQ(DeleteEffectByID(12, 0), 0);
  EXPECT_NE(Qpa(12), nullptr);
  EXPECT_NE(Tle(7), nullptr);
  EXPECT_EQ(CheckEffectEnd(h), 0);
  EXPECT_EQ(StopEffectByID(12, 0), 1);
  EXPECT_EQ(DeleteEffectByID(12, 0), 1);
  EXPECT_EQ(Qpa(12), nullptr);
  EXPECT_EQ(Tle(7), nullptr);
  EXPECT_NE(Tle(8), nullptr);
}

TEST_F(EffectController, AFailedRequestReleasesTheSourcesItAttached) {
  // Sequence 11 lists 7 before 8, so 7 is already attached when 8 turns out to be missing. The
  // failure has to undo that, or source 7 would stay in the kernel with no handle to release it.
  ASSERT_EQ(LoadEffectData(Data(8), 0xFFFFFFFFu, 0), 1);
  EXPECT_EQ(RequestEffect(11, 0, nullptr, nullptr), 0u);  // source 8 missing
  ASSERT_NE(Tle(7), nullptr);
  EXPECT_EQ(Tle(7)->uses, 0);
  EXPECT_EQ(Tle(7)->attached, 0u);
  EXPECT_EQ(Kernel().EffectSourceGet(7), nullptr);
  EXPECT_EQ(Qpa(11)->plays, 0);
  EXPECT_EQ(RequestEffect(99, 0, nullptr, nullptr), 0u);
  const u32 h = RequestEffect(12, 0, nullptr, nullptr);
  EXPECT_NE(h, 0u);
  // Unlike DeleteEffectByID without force, this does not stop at a playing sequence: the running
  // handle reads as ended and the nodes are gone.
  DeleteAllEffect(0);
  EXPECT_EQ(CheckEffectEnd(h), 1);
  EXPECT_EQ(Qpa(12), nullptr);
  EXPECT_EQ(Tle(7), nullptr);
}

TEST_F(EffectController, EffectSystemIsMadeOnce) {
  // SetUp has already made the system, so the second call answers 0 and the group count stays at
  // 2.
  EXPECT_EQ(InitEffectSystem(2), 0);
  EXPECT_EQ(gameSystem->GetEffectGroups(), 2);
  EXPECT_EQ(SetEffectRoot(nullptr), 1);
  EXPECT_EQ(EffectDraw(), 1);
}

TEST(EffectAccessors, WithoutAGameSystemEachAnswersItsNeutralValue) {
  ASSERT_EQ(gameSystem, nullptr);
  // An effect that cannot exist counts as ended, hence 1 where the other calls give 0 or null. A
  // caller waiting for an end is thus not left waiting.
  EXPECT_EQ(CheckEffectEnd(5), 1);
  EXPECT_EQ(InitEffectSystem(1), 0);
  EXPECT_EQ(GetGameEffectSys(), nullptr);
  EXPECT_EQ(RequestEffect(1, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(StopAttachEffect(nullptr), 0);
  EXPECT_EQ(EffectDraw(), 0);
  EXPECT_EQ(SetEffectRoot(nullptr), 0);
  EffectExec();
  ExitEffectSystem();
}

// A source is made when a sequence first needs it, after the scope of the file it was filed from
// has gone (and that file's name buffer with it): what its data refuses then is named by that
// file, once; a source filed outside any file names none.
TEST_F(EffectController, WhatASourceRefusesWhenFirstNeededIsNamedByTheFileItWasFiledFrom) {
  fixture::GraphicSource damaged;
  damaged.id = 7;
  damaged.models = {fixture::BuildParcel("VMDL", {}), fixture::BuildParcel("VMDL", {})};
  struct Case {
    const char* what;
    const char* file;
    const char* said;
  };
  const Case cases[] = {
      {"filed in a file's scope", "EC101.TLD", "EC101.TLD: no model chunk."},
      {"filed outside any scope", nullptr, "no model chunk."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework has already run SetUp once, so each case closes that scene and opens a
    // new one. The framework's own TearDown closes the last.
    TearDown();
    SetUp();
    data_ = std::make_unique<fixture::EeImage>(fixture::BuildEffectData(
        {fixture::BuildEffectSequence(Sequence(11u, {7}))}, std::vector<fixture::ByteVec>{fixture::BuildGraphicSource(damaged)}));
    auto name = c.file ? std::make_unique<std::string>(c.file) : nullptr;
    {
      const KdRefusalFile file(name ? name->c_str() : nullptr);
      ASSERT_EQ(LoadEffectData(reinterpret_cast<KdChunk*>(data_->Data()), 0xFFFFFFFFu, 0), 1);
    }
    // The name is overwritten and then freed before the source is made, so a message built from a
    // kept pointer could not show the right file name.
    if (name) name->assign(name->size(), 'x');
    name.reset();
    testsupport::ErrorLines lines;
    // The request still succeeds and the source is still made; the damage shows only in the error
    // line. A repeat is not printed again but counted, and the flush reports the total.
    EXPECT_NE(RequestEffect(11, 0, nullptr, nullptr), 0u);
    ASSERT_NE(Tle(7)->source, nullptr);
    EXPECT_EQ(lines.Get(), std::vector<std::string>{c.said});
    KdRefusalFlush();
    EXPECT_EQ(lines.Count(std::string(c.said) + " (2 times in all)."), 1);
  }
}

}  // namespace
