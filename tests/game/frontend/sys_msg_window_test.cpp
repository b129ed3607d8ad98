// The system message window with scripted pad input: questions answered yes and no after the
// close, progress notes that cannot be confirmed, closing at once, text lookup by language, the
// window going on without its pictures, and the deferred destruction.
#include "game/frontend/sys_msg_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_fixture.h"
#include "game/comp_file.h"
#include "game/game_access.h"
#include "kaldo/kd_refusal.h"
#include "support/error_lines.h"

namespace {

using gametest::CardScreen;

class MessageWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen.run.started());
    window = new SysMsgWindow(screen.run.root());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ready = screen.run.RunUntil([this] { return window->CheckReady() != 0; }, 200);
    output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ready);
    // The controller is found and set up over the first frames of the game.
    for (int i = 0; i < 60; ++i) screen.run.Frame();
  }
  void Open(u32 word) {
    window->SetMessageRequest(word);
    screen.run.Frame();
    ASSERT_EQ(window->GetPhase(), SYSMSG_PHASE_WAIT);
    screen.run.Frame();  // the press must come after a frame without it
  }
  // Frames until the global result is set; their count, or -1.
  int FramesToResult(int limit = 40) {
    for (int i = 1; i <= limit; ++i) {
      screen.run.Frame();
      if (GetSysMsgResult() != SYSMSG_NO_ANSWER) return i;
    }
    return -1;
  }
  // Holds OK for one frame (the window sees it in that frame).
  void PressOk() {
    screen.pad.buttons = iop::kPadCircle;
    screen.run.Frame();
    screen.pad.buttons = 0;
  }

  CardScreen screen;
  SysMsgWindow* window = nullptr;
  std::string output;  // printed while the window prepared
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Damaged pictures are refusals named by their file, once: a damaged archive by the archive's name
// (the window goes on without pictures), a damaged texture of its package by the package's name.
TEST(MessageWindowPictures, DamagedPicturesAreNamedByTheirFile) {
  const fixture::ByteVec no_texture = texfix::VtexContainer({});
  fixture::ByteVec damaged_archive = gametest::WindowPictures();
  damaged_archive[COMP_TAG_OFFSET] ^= 0xFF;  // the "B Data" tag
  const fixture::ByteVec damaged_texture = gametest::WindowPictures(&no_texture);
  struct Case {
    const char* what;
    const fixture::ByteVec* archive;
    const char* said;
    bool sprites;
  };
  const Case cases[] = {
      {"damaged archive", &damaged_archive, "sysmes.bda was refused (damaged data).", false},
      {"damaged texture", &damaged_texture, "sysmes.tlx: no texture chunk.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardScreen screen(true, true, true, c.archive);
    ASSERT_TRUE(screen.run.started());
    KdRefusalReset();
    testsupport::ErrorLines lines;
    auto* window = new SysMsgWindow(screen.run.root());
    ASSERT_TRUE(screen.run.RunUntil([window] { return window->CheckReady() != 0; }, 200));
    std::vector<std::string> refused;
    for (const std::string& l : lines.Get()) {
      if (l.find("sysmes.") != std::string::npos && l.find("system message window") == std::string::npos) refused.push_back(l);
    }
    EXPECT_EQ(refused, std::vector<std::string>{c.said});
    EXPECT_EQ(window->GetWindowSprite() != nullptr, c.sprites);
  }
}

TEST(MessageWindowPictures, GoesOnWithoutItsPictures) {
  // The volume has no "sysmes.bda": the failed load ends the wait, and the window has no sprites.
  CardScreen screen(true, true, false);
  ASSERT_TRUE(screen.run.started());
  auto* window = new SysMsgWindow(screen.run.root());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool ready = screen.run.RunUntil([window] { return window->CheckReady() != 0; }, 200);
  const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ready);
  EXPECT_EQ(window->GetWindowSprite(), nullptr);
  EXPECT_EQ(window->GetButtonSprite(), nullptr);
  EXPECT_EQ(window->GetPhase(), SYSMSG_PHASE_IDLE);
  EXPECT_EQ(Count(output, "file load failed: SYSMES.BDA."), 1u);
  EXPECT_EQ(Count(output, "system message window: no picture archive sysmes.bda."), 1u);
}

TEST_F(MessageWindow, QuestionsAnswerAfterTheFifteenFrameClose) {
  struct Case {
    const char* what;
    u32 word;
    std::vector<u32> taps;  // before OK
    u32 result;
  };
  const Case cases[] = {
      {"cursor on yes, OK at once", 0x60050, {}, SYSMSG_YES},
      {"cursor on yes, Left then OK", 0x60050, {iop::kPadLeft}, SYSMSG_NO},
      {"cursor on no, OK at once", 0x20050, {}, SYSMSG_NO},
      {"cursor on no, Right then OK", 0x20050, {iop::kPadRight}, SYSMSG_YES},
      {"cursor on yes, Left twice then OK", 0x60050, {iop::kPadLeft, iop::kPadLeft}, SYSMSG_YES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.word);
    for (u32 b : c.taps) screen.Tap(b);
    EXPECT_EQ(window->CheckUserStatus(SYSMSG_ON_YES) != 0, c.result == SYSMSG_YES);
    PressOk();
    // The close runs at least 15 frames after the press is seen.
    const int frames = FramesToResult();
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, 21);
    EXPECT_EQ(GetSysMsgResult(), c.result);
    EXPECT_FALSE(window->CheckFadeBusy());
    EXPECT_EQ(window->GetCover().a, 0.0f);
  }
}

TEST_F(MessageWindow, ProgressNotesAndNoticesClose) {
  // A progress note cannot be confirmed, and closing it leaves the result at 0.
  Open(0x4D);
  PressOk();
  for (int i = 0; i < 20; ++i) screen.run.Frame();
  EXPECT_EQ(window->GetPhase(), SYSMSG_PHASE_WAIT);
  window->HideMessageRequest(1);
  EXPECT_TRUE(window->CheckFadeBusy());
  EXPECT_TRUE(screen.run.RunUntil([this] { return window->CheckFadeBusy() == 0; }, 30));
  EXPECT_EQ(GetSysMsgResult(), SYSMSG_NO_ANSWER);
  EXPECT_FALSE(window->CheckUserStatus(SYSMSG_VISIBLE));
  // A notice closed at once answers 1 on the next Main.
  Open(0x10052);
  window->HideMessageRequest(0);
  screen.run.Frame();
  EXPECT_EQ(GetSysMsgResult(), SYSMSG_CONFIRMED);
  EXPECT_FALSE(window->CheckFadeBusy());
  // A notice confirmed with OK answers 1 after the window's ten-frame fade.
  Open(0x10052);
  PressOk();
  const int frames = FramesToResult();
  EXPECT_GE(frames, 10);
  EXPECT_LE(frames, 15);
  EXPECT_EQ(GetSysMsgResult(), SYSMSG_CONFIRMED);
}

TEST_F(MessageWindow, TextsComeFromTheTablesInTheWindowsLanguage) {
  Open(0x10051);  // no text: the window still opens
  EXPECT_EQ(window->GetText(), nullptr);
  EXPECT_TRUE(window->CheckUserStatus(SYSMSG_VISIBLE));
  Open(0x10050);
  ASSERT_NE(window->GetText(), nullptr);
  EXPECT_STREQ(window->GetText(), "text E");
  SetLanguage(4);  // 'X' follows the text language
  EXPECT_STREQ(window->GetText(), "text G");
  window->SetUseHardLanguage();  // the console language of this machine: English
  EXPECT_STREQ(window->GetText(), "text E");
  const struct {
    u8 code;
    u8 letter;
  } letters[] = {{0, 'J'}, {1, 'E'}, {2, 'F'}, {3, 'I'}, {4, 'G'}, {5, 'S'}, {6, 'E'}, {255, 'E'}};
  for (const auto& l : letters) EXPECT_EQ(SysMsgLanguageLetter(l.code), l.letter) << int(l.code);
}

TEST_F(MessageWindow, DestructionWaitsForTheFourthQuery) {
  EXPECT_EQ(window->QueryDestroy(), 0);
  EXPECT_NE(window->GetCondition() & TL_TASK_STOP_DRAW, 0u);
  EXPECT_EQ(window->QueryDestroy(), 0);
  EXPECT_EQ(window->QueryDestroy(), 0);
  EXPECT_EQ(window->QueryDestroy(), 1);
}

}  // namespace
