// The boot logos over a folder volume: the resident archive brought in with its SE map, the logo
// package decoded from its entry 1, the four screens in order with their rectangles, fades and
// holds, the notice skipped by OK during its hold only, the second pass with the archive held,
// and the ends without logos when the archive or its logo package cannot be read.
#include "game/logo_disp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/file_access.h"
#include "game/frontend/title_plate.h"
#include "game/game_access.h"
#include "iop/input_source.h"
#include "support/error_lines.h"
#include "support/formats/archive_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/sound_builder.h"
#include "support/formats/stage_volume_builder.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/game/stage_run.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_camera.h"

namespace {

using fixture::ByteVec;

// A package with one small texture: the plates need only its texture 0.
ByteVec LogoPackage() {
  const texfix::PvrFile f = texfix::Native8(16, 16, {{0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0x80}}, std::vector<u8>(256, 1));
  fixture::ModelPackage p;
  p.textures = std::vector<ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(f)})};
  return fixture::BuildModelPackage(p);
}

// SE 105 is answered by bank 6 once the map is installed; the built-in tables answer bank 0.
fixture::SeMap SeMapSpec() {
  fixture::SeMap m;
  m.files = {{"common_se.tlt", 0, {11}}};
  m.requests = {{"bank_b.tlt", 4, 100, 110, 6}};
  m.status = {{105, -1, 0x80000000u}};
  return m;
}

bootfix::BootDisc Disc(std::vector<std::pair<std::string, ByteVec>> files) {
  bootfix::BootDisc disc;
  disc.volume_files = std::move(files);
  return disc;
}

ByteVec Archive() {
  fixture::SystemArchiveSpec spec;
  spec.logo = LogoPackage();
  spec.se_map = fixture::BuildSeMap(SeMapSpec());
  return fixture::SystemArchive(spec);
}

class LogoDispTest : public testing::Test {
 protected:
  void Start(const bootfix::BootDisc& disc) {
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    iop::SetInputSource(&pad_);
  }
  void TearDown() override {
    pad_.buttons = 0;
    run_.reset();
  }
  LogoDisp* Alive(u32 id) const { return static_cast<LogoDisp*>(run_->root()->Search(id, nullptr)); }

  gametest::HeldPad pad_;
  std::unique_ptr<gametest::StageRun> run_;
};

// What one logo screen did, in frames counted from the task's creation.
struct Shown {
  u32 logo;
  TexBoard board;
  f32 z;
  u8 sort;
  u8 disp_mode;
  u32 created = 0, hold = 0, fade_out = 0, killed = 0;
  u32 phase_after_fade_out = 0;
};

TEST_F(LogoDispTest, FourLogosFadeInHoldAndFadeOutInOrderAndTheNoticeAloneCanBeSkipped) {
  Start(Disc({{"system.bda", Archive()}}));
  // Before the archive is in the SE map is the built-in one.
  EXPECT_EQ(SEGetTltID(105), 0);
  auto* logos = new LogoDisp(run_->root());
  const u32 id = logos->GetId();
  std::vector<Shown> shown;
  u32 last_plate = 0, last_phase = 0, ended = 0;
  u32 hold_when_skipped = 0;
  bool camera_checked = false;
  for (u32 n = 1; n <= 3000 && !ended; ++n) {
    // OK is pressed 100 frames into the maker's hold and 50 frames into the notice's.
    if (!shown.empty()) {
      const Shown& s = shown.back();
      const bool press = s.hold && !s.fade_out && ((s.logo == LOGO_MAKER && n - s.hold >= 100 && n - s.hold < 103) ||
                                                   (s.logo == LOGO_NOTICE && n - s.hold >= 50 && n - s.hold < 53));
      pad_.buttons = press ? static_cast<u32>(iop::kPadCircle) : 0u;
    }
    run_->Frame();
    LogoDisp* l = Alive(id);
    if (!l) {
      ended = n;
      break;
    }
    if (l->GetMode() == LOGO_MODE_SHOW && !camera_checked) {
      KdPoint eye, target;
      GetGameCamera()->GetPosition(&eye);
      GetGameCamera()->GetTarget(&target);
      EXPECT_EQ(eye.z, 50.0f);
      EXPECT_EQ(eye.x, 0.0f);
      EXPECT_EQ(target.z, 0.0f);
      camera_checked = true;
    }
    if (TitlePlate* p = l->GetPlate(); p && p->GetId() != last_plate) {
      last_plate = p->GetId();
      shown.push_back({l->GetLogo(), p->GetBoard(), p->GetZ(), p->GetSort(), p->GetDispMode()});
      shown.back().created = n;
      EXPECT_EQ(p->GetTexture(), l->GetPackage()->GetTexture(0));
    }
    if (!shown.empty() && l->GetPhase() != last_phase) {
      Shown& s = shown.back();
      if (l->GetPhase() == LOGO_PHASE_HOLD) s.hold = n;
      if (l->GetPhase() == LOGO_PHASE_FADE_OUT || l->GetPhase() == LOGO_PHASE_SKIPPED) {
        s.fade_out = n;
        s.phase_after_fade_out = l->GetPhase();
        if (l->GetPhase() == LOGO_PHASE_SKIPPED) hold_when_skipped = l->GetHold();
      }
    }
    if (!shown.empty() && !l->GetPlate() && !shown.back().killed) shown.back().killed = n;
    last_phase = l->GetPhase();
  }
  EXPECT_TRUE(camera_checked);
  // The archive is kept by the game system with its SE map installed.
  EXPECT_NE(GetStationedData(), nullptr);
  EXPECT_EQ(SEGetTltID(105), 6);
  ASSERT_EQ(shown.size(), 4u);
  // Shown maker, studio, ADX, notice from rows 0, 2, 1, 3 of the stored maker, ADX, studio, notice.
  const struct {
    u32 logo;
    u16 x, y, u, v, w, h;
  } want[] = {{LOGO_MAKER, 177, 140, 0, 0, 288, 160},
              {LOGO_STUDIO, 188, 96, 0, 168, 264, 264},
              {LOGO_ADX, 82, 40, 320, 0, 480, 368},
              {LOGO_NOTICE, 0, 152, 384, 368, 640, 144}};
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Shown& s = shown[i];
    EXPECT_EQ(s.logo, want[i].logo);
    EXPECT_EQ(s.board.x, want[i].x);
    EXPECT_EQ(s.board.y, want[i].y);
    EXPECT_EQ(s.board.u, want[i].u);
    EXPECT_EQ(s.board.v, want[i].v);
    EXPECT_EQ(s.board.width, want[i].w);
    EXPECT_EQ(s.board.height, want[i].h);
    EXPECT_EQ(s.board.tex_width, 1024);
    EXPECT_EQ(s.board.tex_height, 512);
    EXPECT_EQ(s.board.plate_texture, 0);
    EXPECT_EQ(s.z, -4.0f);
    EXPECT_EQ(s.sort, 129);
    EXPECT_EQ(s.disp_mode, TitlePlate::SHOWN);
    // A fade of 30 frames runs in the frame it is made and reports out with fewer than 3 of its
    // frames left: the task sees it out 28 frames after making it.
    EXPECT_EQ(s.hold - s.created, 28u);
    if (i < 3) {
      // The hold counts 300 frames down, the last of them making the fade out.
      EXPECT_EQ(s.fade_out - s.hold, 300u);
      EXPECT_EQ(s.phase_after_fade_out, LOGO_PHASE_FADE_OUT);
      EXPECT_EQ(s.killed - s.fade_out, 28u);
      // The next logo's plate in the frame after.
      EXPECT_EQ(shown[i + 1].created - s.killed, 1u);
    }
  }
  // OK in the notice's hold (pressed 50 frames in, its edge read within the press) fades it out
  // at once, with the hold not run out.
  const Shown& notice = shown[3];
  EXPECT_EQ(notice.phase_after_fade_out, LOGO_PHASE_SKIPPED);
  EXPECT_GE(notice.fade_out - notice.hold, 50u);
  EXPECT_LE(notice.fade_out - notice.hold, 53u);
  EXPECT_GT(hold_when_skipped, 0u);
  EXPECT_EQ(notice.killed - notice.fade_out, 28u);
  // Modes 150 and 9999 follow; the task kills itself in the second frame after the plate.
  EXPECT_EQ(ended - notice.killed, 2u);
}

TEST_F(LogoDispTest, TheNoticeHeldWithoutOkFadesOutAfter180Frames) {
  Start(Disc({{"system.bda", Archive()}}));
  auto* logos = new LogoDisp(run_->root());
  const u32 id = logos->GetId();
  ASSERT_TRUE(run_->RunUntil([&] { return Alive(id)->GetLogo() == LOGO_NOTICE && Alive(id)->GetPhase() == LOGO_PHASE_HOLD; }, 2000));
  u32 frames = 0;
  while (Alive(id)->GetPhase() == LOGO_PHASE_HOLD && frames < 400) {
    run_->Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 180u);
  EXPECT_EQ(Alive(id)->GetPhase(), LOGO_PHASE_FADE_OUT);
}

// Kills the logos in the Main pass in which they queue their decode.
struct KillWhenDecoding : TlTask {
  KillWhenDecoding(TlTask* parent, LogoDisp* logos) : TlTask(parent), logos(logos) {}
  void Main() override {
    if (!killed && logos->GetMode() == LOGO_MODE_DECODE && !CheckBackGroundDecodeComplete(logos->GetDecodeId())) {
      logos->Kill();
      killed = true;
    }
  }
  LogoDisp* logos;
  bool killed = false;
};

TEST_F(LogoDispTest, WithTheArchiveHeldLaterPassesRequestNoFileAndDecodeInTheirFirstFrame) {
  Start(Disc({{"system.bda", Archive()}}));
  auto* first = new LogoDisp(run_->root());
  const u32 first_id = first->GetId();
  ASSERT_TRUE(run_->RunUntil([&] { return Alive(first_id)->GetMode() == LOGO_MODE_SHOW; }, 300));
  ASSERT_TRUE(run_->RunUntil([&] { return Alive(first_id)->GetPlate() != nullptr; }, 10));
  void* archive = GetStationedData();
  ASSERT_NE(archive, nullptr);
  // Deleted in the middle of its maker logo: plate, package and buffer go with it.
  const u32 plate_id = Alive(first_id)->GetPlate()->GetId();
  Alive(first_id)->Kill();
  run_->Frame();
  EXPECT_EQ(run_->root()->CheckExist(first_id, nullptr), nullptr);
  EXPECT_EQ(run_->root()->CheckExist(plate_id, nullptr), nullptr);

  auto* second = new LogoDisp(run_->root());
  const u32 id = second->GetId();
  run_->Frame();
  EXPECT_EQ(Alive(id)->GetMode(), LOGO_MODE_DECODE);
  EXPECT_EQ(RemainFileLoadCheck(), 0);
  EXPECT_EQ(GetStationedData(), archive);
  // Deleted with its decode queued (killed in the pass that queued it, so deleted before the
  // decoder's turn in the frame): the decoder finishes into a block of its own, and a third pass
  // runs as the second would have.
  Alive(id)->Kill();
  run_->Frame();
  auto* queued = new LogoDisp(run_->root());
  const u32 queued_id = queued->GetId();
  auto* killer = new KillWhenDecoding(run_->root(), queued);
  run_->Frame();
  EXPECT_TRUE(killer->killed);
  for (int i = 0; i < 20; ++i) run_->Frame();
  EXPECT_EQ(run_->root()->CheckExist(queued_id, nullptr), nullptr);
  auto* third = new LogoDisp(run_->root());
  const u32 third_id = third->GetId();
  ASSERT_TRUE(run_->RunUntil([&] { return Alive(third_id)->GetPlate() != nullptr; }, 300));
  EXPECT_EQ(Alive(third_id)->GetLogo(), LOGO_MAKER);
  EXPECT_NE(Alive(third_id)->GetPackage()->GetTexture(0), nullptr);
}

// The archive as "system.bda" with its entry 1 given.
ByteVec ArchiveWithLogo(const std::function<void(bdafix::Archive&)>& logo) {
  bdafix::Archive a;
  a.Packed("hub.cmp", fixture::EmptyModelPackage(), ".tld");
  logo(a);
  a.Packed("semap.cmp", fixture::BuildSeMap(SeMapSpec()), ".bin");
  return a.Build();
}

// The logo package is data of the resident archive: what its load refuses is named by that file.
TEST_F(LogoDispTest, WhatTheLogoPackageRefusesIsNamedByTheResidentArchive) {
  fixture::ModelPackage damaged;
  damaged.textures = std::vector<ByteVec>{texfix::VtexContainer({})};
  fixture::SystemArchiveSpec spec;
  spec.logo = fixture::BuildModelPackage(damaged);
  spec.se_map = fixture::BuildSeMap(SeMapSpec());
  Start(Disc({{"system.bda", fixture::SystemArchive(spec)}}));
  testsupport::ErrorLines lines;
  new LogoDisp(run_->root());
  const std::string said = "SYSTEM.BDA: no texture chunk.";
  EXPECT_TRUE(run_->RunUntil([&] { return lines.Count(said) > 0; }, 300));
  for (int i = 0; i < 30; ++i) run_->Frame();
  EXPECT_EQ(lines.Count(said), 1);
  EXPECT_EQ(lines.Count("no texture chunk."), 0);
}

TEST_F(LogoDispTest, WithoutTheArchiveOrItsLogoPackageTheTaskEndsWithoutLogos) {
  // A package whose container declares 64 bytes more than the entry holds.
  ByteVec longer = LogoPackage();
  const u32 size = static_cast<u32>(longer[4] | longer[5] << 8 | longer[6] << 16 | longer[7] << 24) + 64;
  for (int i = 0; i < 4; ++i) longer[4 + i] = static_cast<u8>(size >> (8 * i));
  const struct Case {
    const char* name;
    std::vector<std::pair<std::string, ByteVec>> files;
    const char* message;
    bool archive_kept;
  } cases[] = {
      // The request fails after its open has failed in 30 frames.
      {"no system.bda", {}, "logos not shown: system.bda unreadable.", false},
      // A stored entry cannot be decoded.
      {"entry 1 stored",
       {{"system.bda", ArchiveWithLogo([](bdafix::Archive& a) { a.Stored("logo.tld", LogoPackage()); })}},
       "logos not shown: logo package unreadable.",
       true},
      {"not an archive", {{"system.bda", ByteVec(4096, 0x5A)}}, "logos not shown: logo package unreadable.", true},
      {"entry 1 past its end",
       {{"system.bda", ArchiveWithLogo([&](bdafix::Archive& a) { a.Packed("logo.cmp", longer, ".tld"); })}},
       "logos not shown: logo package unreadable.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Disc(c.files));
    auto* logos = new LogoDisp(run_->root());
    const u32 id = logos->GetId();
    bool plate = false;
    u32 frames = 0;
    testing::internal::CaptureStdout();
    while (Alive(id) && frames < 60) {
      run_->Frame();
      ++frames;
      if (Alive(id) && Alive(id)->GetPlate()) plate = true;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Alive(id), nullptr);
    // The bounded failure: within the failed request's 30 frames and a few more.
    EXPECT_LE(frames, 40u);
    EXPECT_FALSE(plate);
    const auto at = out.find(c.message);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(c.message, at + 1), std::string::npos) << out;
    EXPECT_EQ(GetStationedData() != nullptr, c.archive_kept);
    run_.reset();
  }
}

}  // namespace
