// The stage control over a small stage volume: the start after message 3 (waiting for the files,
// the start count and the fade-in), the ends of messages 4, 5 and 6 in each mode with their
// covers and sound, the sleep, pausing of the children, the start-position and exit actions of
// the area, and the stage links while a stage control runs.
#include "game/stage/stage_cntl.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "game/collision/col_data.h"
#include "game/collision/col_link.h"
#include "game/enemies/actionscript/ea_system_boot.h"
#include "game/game_access.h"
#include "game/stage/stage_action.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_info.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/collision_builder.h"
#include "support/formats/effect_sequence_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/media_builder.h"
#include "support/game/stage_run.h"
#include "tl/tl_effect_tasks.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_camera.h"

namespace {

// Stage info switches: BGM off, sound effects off.
constexpr u32 kBgmOff = 0x80000000u;
constexpr u32 kSeOff = 0x40000000u;
constexpr u32 kQuiet = kBgmOff | kSeOff;

// A phase the control was seen in after each of `frames` frames in a row; -1: the control is gone.
using PhaseRun = std::pair<s32, int>;
constexpr s32 kGone = -1;

// The area 1-2-0: one floor, a start position and an exit.
fixture::StageAreaSpec StageArea() {
  fixture::StageAreaSpec area;
  area.stage = 1;
  area.area = 2;
  area.local = 0;
  fixture::ArrElementSpec start;
  start.id = 1;
  start.name = "STGACT_SetStartPR";
  start.position = {3.0f, 4.0f, 5.0f};
  start.rotation = {0, 0x4000, 0x100};
  fixture::ArrElementSpec exit;
  exit.id = 2;
  exit.name = "TaskGen_ExitStage";
  area.elements = {start, exit};
  return area;
}

bootfix::BootDisc Disc() {
  bootfix::BootDisc disc = gametest::StageDisc({StageArea()});
  // A looping stream for the BGM tracks.
  std::vector<s16> pcm(4800, 0);
  disc.volume_files.emplace_back("bgm.adx", mediafix::BuildAdx(pcm, 1, 48000));
  return disc;
}

// Counts its own Pre and Main passes.
class PassCounter : public TlTask {
 public:
  explicit PassCounter(TlTask* parent) : TlTask(parent) {}
  void Pre() override { ++pre; }
  void Main() override { ++main; }
  int pre = 0;
  int main = 0;
};

class StageCntlTest : public testing::Test {
 public:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>(Disc());
    ASSERT_TRUE(run_->started());
  }
  void TearDown() override { run_.reset(); }

  // The phases after each frame, as runs, until the control is gone, `stop` is seen, or the
  // limit.
  std::vector<PhaseRun> Trace(StageCntl* c, s32 stop, int limit = 200) {
    std::vector<PhaseRun> runs;
    for (int i = 0; i < limit; ++i) {
      run_->Frame();
      const s32 phase = GetStageCntlRoot() == c ? c->GetPhase() : kGone;
      if (runs.empty() || runs.back().first != phase)
        runs.emplace_back(phase, 1);
      else
        runs.back().second++;
      if (phase == kGone || phase == stop) break;
    }
    return runs;
  }

  // A control started and faded in.
  StageCntl* Playing(s16 mode, u32 info) {
    StageCntl* c = run_->Create(1, 2, 0, mode, info);
    EXPECT_TRUE(run_->RunUntilPlay(c));
    return c;
  }

  std::unique_ptr<gametest::StageRun> run_;
};

TEST_F(StageCntlTest, StartWaitsForTheFilesThenCountsFiveFramesAndFadesInOver25) {
  StageCntl* c = run_->Create(1, 2, 0, STAGE_MODE_DEBUG, kQuiet);
  EXPECT_EQ(GetStageCntlRoot(), c);
  EXPECT_EQ(CheckStageCntlReady(), 0);
  EXPECT_EQ(c->GetCover().alpha, 255);
  // Message 3 before the area has even been asked for.
  SendMessageToStageCntl(STAGE_MSG_START, nullptr);
  std::vector<s16> alphas;
  bool waited_unloaded = false;
  std::vector<PhaseRun> runs;
  for (int i = 0; i < 300 && (runs.empty() || runs.back().first != STAGE_PHASE_PLAY); ++i) {
    run_->Frame();
    const s32 phase = c->GetPhase();
    if (phase == STAGE_PHASE_INIT) {
      waited_unloaded |= c->CheckStageAreaLoadComplete() == 0;
      EXPECT_NE(CheckStageCntlStatus(STAGE_CNTL_NOT_READY), 0u);
    }
    if (phase == STAGE_PHASE_FADE_IN) alphas.push_back(c->GetCover().alpha);
    if (runs.empty() || runs.back().first != phase)
      runs.emplace_back(phase, 1);
    else
      runs.back().second++;
  }
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0], PhaseRun(STAGE_PHASE_WAIT, 1));
  EXPECT_EQ(runs[1].first, STAGE_PHASE_INIT);
  EXPECT_TRUE(waited_unloaded);
  EXPECT_EQ(runs[2], PhaseRun(STAGE_PHASE_START_COUNT, 5));
  // The cover moves by 255 / 25 = 10 a frame; the 26th step reaches the target.
  EXPECT_EQ(runs[3], PhaseRun(STAGE_PHASE_FADE_IN, 26));
  ASSERT_EQ(alphas.size(), 26u);
  for (size_t i = 0; i < alphas.size(); ++i) EXPECT_EQ(alphas[i], std::max(0, 255 - 10 * static_cast<int>(i + 1))) << i;
  EXPECT_EQ(runs[4].first, STAGE_PHASE_PLAY);
  EXPECT_EQ(CheckStageCntlReady(), 1);
  EXPECT_EQ(c->CheckStageAreaLoadComplete(), 1);
  // The area and the boot task follow the registry under the control.
  TlTask* t = c->GetChild();
  EXPECT_EQ(t, c->GetStageChara());
  t = t->GetNext();
  EXPECT_EQ(t, c->GetStageArea());
  t = t->GetNext();
  EXPECT_NE(dynamic_cast<EaTp2SystemBoot*>(t), nullptr);
}

TEST_F(StageCntlTest, EndMessagesGiveTheirTracesAndCovers) {
  struct Case {
    u32 msg;
    s16 mode;
    std::vector<PhaseRun> trace;
    s32 draw;  // the cover's draw flag while the sound fades
  } cases[] = {
      {STAGE_MSG_END_FADE, STAGE_MODE_DEBUG, {{150, 1}, {151, 26}, {999, 1}, {kGone, 1}}, 1},
      {STAGE_MSG_END_MENU, STAGE_MODE_SEQ, {{400, 1}, {151, 26}, {999, 1}, {kGone, 1}}, 0},
      {STAGE_MSG_END_COVER, STAGE_MODE_EVENT, {{410, 1}, {151, 1}, {999, 1}, {kGone, 1}}, 1},
  };
  for (const Case& k : cases) {
    StageCntl* c = Playing(k.mode, kQuiet);
    ASSERT_NE(c, nullptr);
    SendMessageToStageCntl(k.msg, nullptr);
    run_->Frame();
    EXPECT_NE(CheckStageCntlStatus(STAGE_CNTL_ENDING), 0u) << k.msg;
    EXPECT_EQ(c->GetMsg(), 0u) << k.msg;
    EXPECT_EQ(c->GetLastMsg(), k.msg);
    run_->Frame();
    ASSERT_EQ(c->GetPhase(), STAGE_PHASE_END_SOUND) << k.msg;
    EXPECT_EQ(c->GetCover().draw, k.draw) << k.msg;
    std::vector<PhaseRun> trace = {{k.trace[0].first, 1}, {STAGE_PHASE_END_SOUND, 1}};
    for (const PhaseRun& r : Trace(c, kGone)) {
      if (trace.back().first == r.first)
        trace.back().second += r.second;
      else
        trace.push_back(r);
    }
    EXPECT_EQ(trace, k.trace) << k.msg;
    EXPECT_EQ(GetStageCntlRoot(), nullptr);
  }
}

TEST_F(StageCntlTest, EffectTasksUnderTheControlEndWithItsEffects) {
  StageCntl* c = Playing(STAGE_MODE_DEBUG, kQuiet);
  ASSERT_NE(c, nullptr);
  // Effect 11: one small effect whose particle row makes a task under the effect root, the control.
  fixture::EffectSequence s;
  s.id = 11u;
  s.records = {{.local_id = 1, .info = {.birth_interval = 1}, .rows = {{.id = 502, .params = std::vector<u32>(30, 0)}}}};
  s.lists = {fixture::SequenceList::Effect({.tle_id = 7, .sse_no = 1})};
  fixture::GraphicSource g;
  g.id = 7;
  g.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitTriangleModel())};
  const fixture::EeImage data(fixture::BuildEffectData({fixture::BuildEffectSequence(s)},
                                                       std::vector<fixture::ByteVec>{fixture::BuildGraphicSource(g)}));
  ASSERT_EQ(LoadEffectData(reinterpret_cast<KdChunk*>(data.Data()), 0xFFFFFFFFu, 0), 1);
  ASSERT_NE(RequestEffect(11, 0, nullptr, nullptr), 0u);
  run_->Frame();
  run_->Frame();
  int particles = 0;
  for (TlTask* t = c->GetChild(); t; t = t->GetNext()) particles += dynamic_cast<Tl_Particle*>(t) != nullptr;
  ASSERT_GE(particles, 1);
  // The control ends with the effect still playing: its tasks go once, with their effects.
  SendMessageToStageCntl(STAGE_MSG_END_COVER, nullptr);
  const std::vector<PhaseRun> trace = Trace(c, kGone);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().first, kGone);
  EXPECT_EQ(GetStageCntlRoot(), nullptr);
}

TEST_F(StageCntlTest, EventModeShowsTheStageAtOnceAndDropsTheStreamsWithoutWaiting) {
  StageCntl* c = run_->Create(1, 2, 0, STAGE_MODE_EVENT, 0);
  c->SendMsg(STAGE_MSG_START, nullptr);
  const std::vector<PhaseRun> start = Trace(c, STAGE_PHASE_PLAY);
  ASSERT_GE(start.size(), 4u);
  EXPECT_EQ(start[start.size() - 3], PhaseRun(STAGE_PHASE_START_COUNT, 5));
  EXPECT_EQ(start[start.size() - 2], PhaseRun(STAGE_PHASE_FADE_IN, 1));
  EXPECT_EQ(start.back().first, STAGE_PHASE_PLAY);
  EXPECT_EQ(c->GetCover().alpha, 0);

  ASSERT_EQ(AdxRequest("bgm.adx", 1, 1, 0), 0);
  run_->Frame();
  ASSERT_NE(GetAdxTrackStatus(0), -1);
  SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
  const std::vector<PhaseRun> end = Trace(c, STAGE_PHASE_END);
  EXPECT_EQ(end, (std::vector<PhaseRun>{{150, 1}, {151, 26}, {999, 1}}));
  // Deleted as soon as the cover is black: no wait for the fade, no sound stop.
  EXPECT_EQ(GetAdxTrackStatus(0), -1);
}

TEST_F(StageCntlTest, SeqModeWaitsForTheSoundFadeBeforeItEnds) {
  ASSERT_TRUE(run_->StartSound());
  StageCntl* c = Playing(STAGE_MODE_SEQ, kBgmOff);
  SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
  const std::vector<PhaseRun> trace = Trace(c, kGone, 400);
  ASSERT_GE(trace.size(), 5u);
  EXPECT_EQ(trace[0], PhaseRun(150, 1));
  EXPECT_EQ(trace[1].first, 151);
  EXPECT_GE(trace[1].second, 26);
  EXPECT_EQ(trace[2], PhaseRun(152, 1));
  EXPECT_EQ(trace[3].first, 153);
  EXPECT_EQ(trace[4].first, 999);
  EXPECT_EQ(trace.back().first, kGone);
}

TEST_F(StageCntlTest, SleepingModeSleepsAndWakesToMessagesUntilKillModeEndsIt) {
  StageCntl* c = Playing(STAGE_MODE_SEQ_SLEEP, kQuiet);
  ASSERT_NE(GetStageCharaBase(), nullptr);
  SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
  const std::vector<PhaseRun> end = Trace(c, STAGE_PHASE_SLEEP);
  EXPECT_EQ(end, (std::vector<PhaseRun>{{150, 1}, {151, 26}, {999, 1}, {500, 1}}));
  EXPECT_NE(CheckStageCntlStatus(STAGE_CNTL_SLEEPING), 0u);
  EXPECT_EQ(GetStageCharaBase(), nullptr);
  EXPECT_EQ(c->GetStageChara(), nullptr);
  // The loaded stage stays: area, collision and environment.
  EXPECT_NE(c->GetStageArea(), nullptr);
  run_->Frame();
  EXPECT_EQ(c->GetPhase(), STAGE_PHASE_WAIT);
  EXPECT_NE(CheckStageCntlStatus(STAGE_CNTL_NOT_READY), 0u);

  // Woken by its stage task; after a restart or quit it ends killed.
  ResetStageCntlStatus(STAGE_CNTL_SLEEPING);
  c->ChangeToKillMode();
  ASSERT_TRUE(run_->RunUntilPlay(c));
  SendMessageToStageCntl(STAGE_MSG_END_FADE, nullptr);
  const std::vector<PhaseRun> last = Trace(c, kGone);
  EXPECT_EQ(last, (std::vector<PhaseRun>{{150, 1}, {151, 26}, {999, 1}, {kGone, 1}}));
}

TEST_F(StageCntlTest, PausedChildrenStopWhileTheFlushFreesAReleasedNodeOnTime) {
  StageCntl* c = Playing(STAGE_MODE_DEBUG, kQuiet);
  auto* counter = new PassCounter(c);
  run_->Frame();
  EXPECT_EQ(counter->pre, 1);
  EXPECT_EQ(counter->main, 1);

  c->PauseChild();
  EXPECT_EQ(c->IsEffectPaused(), 1u);
  const fixture::ByteVec bytes = fixture::ColBlockBytes({"KBOD", {fixture::ColSphere({0, 0, 0}, 1.0f)}}, false);
  fixture::EeImage image(bytes);
  void* d = colDataCreate(image.As<ColDataFormat>(), image.Data() + bytes.size());
  ASSERT_NE(d, nullptr);
  ColLinkData* n = colLinkCreateData(COL_KIND_BODY, 0, static_cast<ColData*>(d));
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(colLinkEntryReleaseData(n), 1);
  run_->Frame();
  EXPECT_EQ(CheckLiveHeapBlock(n), 1);
  run_->Frame();
  EXPECT_EQ(CheckLiveHeapBlock(n), 0);
  EXPECT_EQ(counter->pre, 1);
  EXPECT_EQ(counter->main, 1);
  FreeHeap(&d);

  c->ResumeChild();
  run_->Frame();
  EXPECT_EQ(counter->pre, 2);
  EXPECT_EQ(counter->main, 2);
  EXPECT_EQ(c->IsEffectPaused(), 0u);
}

TEST_F(StageCntlTest, TheAreasStartAndExitActionsReachTheControl) {
  StageCntl* c = Playing(STAGE_MODE_SEQ, kQuiet);
  // The start position and rotation of the element.
  const KdPoint* pos = GetStageCntlOwnPos();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->x, 3.0f);
  EXPECT_EQ(pos->y, 4.0f);
  EXPECT_EQ(pos->z, 5.0f);
  EXPECT_EQ(pos->w, 1.0f);
  EXPECT_EQ(GetStageCntlOwnRot()->y, 0x4000);
  EXPECT_EQ(GetStageCntlOwnRot()->z, 0x100);
  // The texture names of the current area's package.
  ASSERT_NE(c->GetStageArea()->GetPackage(), nullptr);
  EXPECT_NE(GetStageTexFatRoot(), nullptr);
  EXPECT_EQ(GetStageTexFatRoot(), c->GetStageArea()->GetPackage()->GetTexFatLink());
  // One exit under the area, marking the stage as having one every frame.
  std::vector<ExitStage*> exits;
  for (TlTask* t = c->GetStageArea()->GetChild(); t; t = t->GetNext())
    if (auto* e = dynamic_cast<ExitStage*>(t)) exits.push_back(e);
  ASSERT_EQ(exits.size(), 1u);
  ResetStageCntlStatus(STAGE_CNTL_EXIT_PRESENT);
  SetStageCntlAttr(0x02000000u);  // another ground kind
  run_->Frame();
  EXPECT_NE(CheckStageCntlStatus(STAGE_CNTL_EXIT_PRESENT), 0u);
  EXPECT_EQ(exits[0]->IsDone(), 0u);
  EXPECT_EQ(CheckGameStatus(GAME_STATUS_STAGE_CLEAR), 0u);
  // The player on an exit floor: the stage is cleared and ends with a fade.
  SetStageCntlAttr(0x03000001u);
  run_->Frame();
  EXPECT_EQ(exits[0]->IsDone(), 1u);
  EXPECT_NE(CheckGameStatus(GAME_STATUS_STAGE_CLEAR), 0u);
  EXPECT_EQ(c->GetLastMsg(), STAGE_MSG_END_FADE);
  ResetGameStatus(GAME_STATUS_STAGE_CLEAR);
  ResetStageCntlStatus(STAGE_CNTL_EXIT_PRESENT);
  run_->Frame();
  EXPECT_EQ(CheckStageCntlStatus(STAGE_CNTL_EXIT_PRESENT), 0u);  // done: marks no more
  EXPECT_EQ(c->GetPhase(), STAGE_PHASE_END_FADE);
}

TEST_F(StageCntlTest, StageLinksReachTheRunningControl) {
  StageCntl* c = run_->Create(3, 1, 2, STAGE_MODE_DEBUG, kQuiet | 0x00800000u);
  s16 stage = 0, area = 0, local = 0;
  GetCrntStage(&stage, &area, &local);
  EXPECT_EQ(stage, 3);
  EXPECT_EQ(area, 1);
  EXPECT_EQ(local, 2);
  EXPECT_EQ(CheckStageInfoDebugStatus(0x00800001u), 0x00800000u);
  EXPECT_EQ(GetStageCntlStatus(), STAGE_CNTL_NOT_READY);
  SetStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED);
  EXPECT_EQ(CheckStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED | STAGE_CNTL_SLEEPING), STAGE_CNTL_BLOCK_FINISHED);
  ResetStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED);
  EXPECT_EQ(GetStageCntlStatus(), STAGE_CNTL_NOT_READY);
  const KdPoint p{1.0f, 2.0f, 3.0f, 1.0f};
  SetStageCntlPos(&p);
  EXPECT_EQ(GetStageCntlPos()->z, 3.0f);
  EXPECT_EQ(GetStageCntlCamera(), c->GetVdCamera());
  EXPECT_EQ(GetStageCntlScreen(), c->GetVdScreen());
  EXPECT_EQ(GetStageCntlAmbientLight(), c->GetAmbientLight());
  EXPECT_EQ(GetStageCntlParalleLight(), c->GetParallelLight());
  EXPECT_EQ(GetStageCharaBase(), c->GetStageChara());
  // Only the pointer is kept.
  alignas(16) static u8 player[16];
  EXPECT_EQ(SetPlayerToStage(reinterpret_cast<CPlayer*>(player)), 1);
  EXPECT_EQ(GetStagePlayer(), reinterpret_cast<CPlayer*>(player));
  SetPlayerToStage(nullptr);
  const u32 data[STAGE_MSG_DATA_NUM] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(SendMessageToStageCntl(77, data), 1);
  EXPECT_EQ(c->GetMsg(), 77u);
  EXPECT_EQ(c->GetMsgData()[7], 8u);

  // The camera information of the frame: looking along +x gives a y angle of a quarter turn.
  c->GetVdCamera()->SetPosition(0.0f, 0.0f, 0.0f);
  c->GetVdCamera()->SetTarget(10.0f, 0.0f, 0.0f);
  run_->Frame();
  KdPoint *pos = nullptr, *target = nullptr;
  KdRotation* rot = nullptr;
  f32 *cos_y = nullptr, *sin_y = nullptr;
  ASSERT_EQ(GetStageCntlCameraInfo(&pos, &target, &rot, &cos_y, &sin_y), 1);
  EXPECT_EQ(target->x, 10.0f);
  EXPECT_EQ(pos->x, 0.0f);
  EXPECT_NEAR(*cos_y, KdCos(rot->y), 1e-6f);
  EXPECT_NEAR(*sin_y * *sin_y + *cos_y * *cos_y, 1.0f, 1e-5f);
  EXPECT_NEAR(KdAbs(*sin_y), 1.0f, 1e-3f);

  // Unregistered by its end; another control's reset leaves the registration alone.
  EXPECT_EQ(ResetStageCntrlToGameSys(reinterpret_cast<StageCntl*>(player)), 1);
  EXPECT_EQ(GetStageCntlRoot(), c);
  c->Kill();
  run_->Frame();
  EXPECT_EQ(GetStageCntlRoot(), nullptr);
  EXPECT_EQ(GetStageCharaBase(), nullptr);
}

}  // namespace
