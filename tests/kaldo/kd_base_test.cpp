// Base object and the levelled printers: pieces, level filter, user callback, code texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ee/kernel.h"
#include "ee/timer.h"
#include "kaldo/kd_base.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_system.h"
#include "kaldo/kd_timer.h"
#include "launcher/launcher.h"

namespace {

// The printers take a plain function pointer with no context argument, so the callback reaches the
// current test's list through this global. Collect does not check it, so it must be non-null for
// as long as Collect is installed.
std::vector<std::string>* g_pieces = nullptr;
void Collect(const char* text) { g_pieces->push_back(text); }

// Routes the printers to the test's piece list, at the given level.
class PrintCapture {
 public:
  // The list is set before Collect is installed, so the callback never sees a null pointer. Only
  // one capture may live at a time: a second would take over the global, and its destructor would
  // leave the first with none.
  explicit PrintCapture(KdErrorOutputLevel level) {
    g_pieces = &pieces;
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput(Collect);
    _kdErrorSetOutputLevel(level);
  }
  // Putting the default outputs back comes first: it drops Collect, and only then can the list
  // pointer be cleared.
  ~PrintCapture() {
    _kdErrorSystemInit();
    g_pieces = nullptr;
  }
  std::string Joined() const {
    std::string s;
    for (const auto& p : pieces) s += p;
    return s;
  }
  std::vector<std::string> pieces;
};

// Kept out of line so that the call to the printer has a return address inside this function,
// which the address test compares with the function's own start.
__attribute__((noinline)) void PrintFromHere() {
  KdErrorPrint("value %d", 42);
  asm volatile("");  // a real call, not a tail jump
}

TEST(KdError, LevelFilter) {
  struct Case {
    KdErrorOutputLevel level;
    bool log, error, fatal, object;
  };
  // Each level lets through its own kind and the graver ones. The object printer is not filtered:
  // its line arrives even at KD_ERROR_LEVEL_NONE.
  const Case cases[] = {
      {KD_ERROR_LEVEL_NONE, false, false, false, true},  {KD_ERROR_LEVEL_FATAL, false, false, true, true},
      {KD_ERROR_LEVEL_ERROR, false, true, true, true},   {KD_ERROR_LEVEL_INFO, true, true, true, true},
      {KD_ERROR_LEVEL_ALL, true, true, true, true},
  };
  for (const Case& c : cases) {
    PrintCapture cap(c.level);
    KdBase obj;
    KdLogPrint("log");
    EXPECT_EQ(!cap.pieces.empty(), c.log) << int(c.level);
    // Emptied between printers, so that each check sees only the line of the call just before it.
    cap.pieces.clear();
    KdErrorPrint("error");
    EXPECT_EQ(!cap.pieces.empty(), c.error) << int(c.level);
    cap.pieces.clear();
    KdErrorPrintFatal("fatal");
    EXPECT_EQ(!cap.pieces.empty(), c.fatal) << int(c.level);
    cap.pieces.clear();
    obj.ErrorPrint("object");
    EXPECT_EQ(!cap.pieces.empty(), c.object) << int(c.level);
  }
}

// Stands in for the process exit, so that LauncherEnd comes back and the test can read the status.
void NoExit(int) {}

// A run whose game met an error ends with exit status 1, whether the error level let the line out
// or not; log lines leave it at 0.
TEST(KdError, AnErrorMarksTheRunFailedWhateverTheLevel) {
  const struct {
    KdErrorOutputLevel level;
  } levels[] = {{KD_ERROR_LEVEL_NONE}, {KD_ERROR_LEVEL_FATAL}, {KD_ERROR_LEVEL_ERROR}, {KD_ERROR_LEVEL_ALL}};
  launcher::SetExitHook(NoExit);
  for (const auto& l : levels) {
    PrintCapture cap(l.level);
    for (int printer = 0; printer < 3; ++printer) {
      SCOPED_TRACE(testing::Message() << "level " << int(l.level) << ", printer " << printer);
      // Each round starts from a clean run; otherwise the failure left by printer 2 would still
      // count for printer 0 at the next level.
      launcher::Reset();
      if (printer == 0) KdLogPrint("a note");
      if (printer == 1) KdErrorPrint("an error");
      if (printer == 2) KdErrorPrintFatal("a fatal error");
      // The 5 passed here must not show up as the exit status: the expected value is 0 or 1, by
      // the printer alone.
      LauncherEnd(5);
      EXPECT_EQ(launcher::LastExitStatus(), printer == 0 ? 0 : 1);
    }
  }
  launcher::Reset();
  launcher::SetExitHook(nullptr);
}

TEST(KdError, ErrorLineIsSentAsPiecesWithTheCallerAddress) {
  PrintCapture cap(KD_ERROR_LEVEL_ERROR);
  PrintFromHere();
  ASSERT_EQ(cap.pieces.size(), 3u);
  EXPECT_EQ(cap.pieces[1], "value 42");
  EXPECT_EQ(cap.pieces[2], "\n");
  // The first piece is eight hex digits and a slash, hence nine characters.
  ASSERT_EQ(cap.pieces[0].size(), 9u);
  EXPECT_EQ(cap.pieces[0].back(), '/');
  u32 addr = static_cast<u32>(std::stoul(cap.pieces[0].substr(0, 8), nullptr, 16));
  // Cut to 32 bits to match the eight printed digits. The 64-byte window below relies on
  // PrintFromHere staying tiny.
  u32 fn = static_cast<u32>(reinterpret_cast<std::uintptr_t>(&PrintFromHere));
  EXPECT_GE(addr, fn);  // the call instruction inside PrintFromHere
  EXPECT_LT(addr, fn + 64);
}

TEST(KdError, LogLineHasNoAddressAndDefaultLevelHidesIt) {
  {
    PrintCapture cap(KD_ERROR_LEVEL_INFO);
    // Compared as a whole line, so an address in front of the text would fail the test.
    KdLogPrint("heap alloc fail @ %x", 0x1234u);
    EXPECT_EQ(cap.Joined(), "heap alloc fail @ 1234\n");
  }
  _kdErrorSystemInit();
  g_pieces = nullptr;
  testing::internal::CaptureStdout();
  KdLogPrint("hidden");
  KdErrorPrint("shown");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("hidden"), std::string::npos);
  // The slash is the end of the address prefix, which shows that the error line went out in full
  // on stdout.
  EXPECT_NE(out.find("/shown\n"), std::string::npos);
}

TEST(KdError, PercentInsideAFinishedPieceIsPrintedVerbatim) {
  PrintCapture cap(KD_ERROR_LEVEL_ERROR);
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER | KD_ERROR_OUTPUT_DEBUG | KD_ERROR_OUTPUT_CONSOLE);
  testing::internal::CaptureStdout();
  // The percent signs come in as an argument. If an output used the finished piece as a format
  // again, %s and %n would read arguments that do not exist.
  KdErrorPrint("%s", "100%s %n %d");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("100%s %n %d\n"), std::string::npos);
  EXPECT_EQ(cap.pieces[1], "100%s %n %d");
}

TEST(KdError, OutputMaskPicksTheOutputs) {
  struct Case {
    u32 mask;
    bool console, user;
  };
  // The debug output alone reaches neither stdout nor the callback, just like an empty mask.
  const Case cases[] = {{KD_ERROR_OUTPUT_CONSOLE, true, false},
                        {KD_ERROR_OUTPUT_USER, false, true},
                        {KD_ERROR_OUTPUT_CONSOLE | KD_ERROR_OUTPUT_USER, true, true},
                        {KD_ERROR_OUTPUT_DEBUG, false, false},
                        {0, false, false}};
  for (const Case& c : cases) {
    PrintCapture cap(KD_ERROR_LEVEL_ERROR);
    _kdErrorSetOutputMask(c.mask);
    testing::internal::CaptureStdout();
    KdErrorPrint("masked");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("/masked\n") != std::string::npos, c.console) << c.mask;
    EXPECT_EQ(cap.Joined().find("/masked\n") != std::string::npos, c.user) << c.mask;
  }
  // The user bit without a callback sends nothing anywhere.
  _kdErrorSystemInit();
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
  testing::internal::CaptureStdout();
  KdErrorPrint("nowhere");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  _kdErrorSystemInit();
}

TEST(KdBase, ObjectLinesCarryTagAndCodeText) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes 1, 3 and 4 have texts of their own; the others here, zero and negative included, fall
  // back to "Code N: ".
  const Case cases[] = {{1, "Memory Allocation: "}, {3, "File Read: "}, {4, "File Write: "},
                        {5, "Code 5: "},            {0, "Code 0: "},    {-7, "Code -7: "}};
  for (const Case& c : cases) {
    PrintCapture cap(KD_ERROR_LEVEL_NONE);
    KdBase obj;
    obj.SetTag('PADC');
    obj.ErrorPrint(c.code, "lost %s", "it");
    // Tag and code text are pieces of their own, so code 3 reads "(PADC)/File Read: lost it" after
    // the prefix.
    ASSERT_EQ(cap.pieces.size(), 5u);
    EXPECT_EQ(cap.pieces[0].back(), '(');
    EXPECT_EQ(cap.pieces[1], "PADC)/");
    EXPECT_EQ(cap.pieces[2], c.text);
    EXPECT_EQ(cap.pieces[3], "lost it");
    EXPECT_EQ(cap.pieces[4], "\n");
  }
}

TEST(KdBase, TagsStatusAndDeath) {
  // Raw storage lets the test run the destructor by hand and still look at the bytes. The tag sits
  // at offset 0, so the first four bytes read "BASE" and later "DEAD".
  alignas(KdBase) unsigned char storage[sizeof(KdBase)];
  auto* obj = new (storage) KdBase;
  EXPECT_EQ(obj->GetTag(), KdTag("BASE"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage), 4), "BASE");
  EXPECT_NE(obj->GetCreatePtr(), 0u);
  // Sets bits 0 and 2. The check returns the masked bits, 4, not a bool. Resetting bit 2 leaves
  // bit 0, which is the 1 in the full status below, beside the ready and busy bits.
  obj->SetUserStatus(0x0005);
  EXPECT_EQ(obj->CheckUserStatus(0x0004), 4u);
  obj->ResetUserStatus(0x0004);
  EXPECT_EQ(obj->CheckUserStatus(0x0004), 0u);
  obj->SetReady();
  EXPECT_TRUE(obj->CheckReady());
  obj->SetBusy();
  EXPECT_EQ(obj->GetStatus(), KdBase::KD_STATUS_BUSY | KdBase::KD_STATUS_READY | 1u);
  obj->~KdBase();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage), 4), "DEAD");
  // Reverses the byte order: 44 43 42 41 becomes 41 42 43 44.
  EXPECT_EQ(KdMemUnifyValue32(0x44434241u), 0x41424344u);
}

TEST(KdErrorDeathTest, FatalStopCallsTheTrapThenStops) {
  // The statement runs in a child process, so the trap callback does not stay installed for other
  // tests. In "trap 2 1", 2 is the reason and 1 says that the address was not zero.
  EXPECT_DEATH(
      {
        _kdErrorSetTrapCallback([](s32 reason, u32 addr) { std::fprintf(stderr, "trap %d %x\n", reason, addr != 0); });
        _kdErrorFatalStop(KD_TRAP_HEAP, 0x1000);
      },
      "trap 2 1");
}

std::string g_system_out;
void SystemOut(const char* text) { g_system_out += text; }

// Start-up puts error output back on the console and starts the system timer (timer 1 at the
// bus clock / 256 with its compare interrupt at 0xFFFF); finishing stops the timer again.
TEST(KdSystem, InitAndFinish) {
  ee::ResetKernel();
  ee::ResetTimers();
  g_system_out.clear();
  _kdErrorSetUserOutput(SystemOut);
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
  // Shows that the callback works before start-up, so that its silence afterwards can be put down
  // to KdSystemInit.
  KdErrorPrint("before");
  EXPECT_NE(g_system_out.find("before"), std::string::npos);

  ASSERT_EQ(KdSystemInit(), 1);
  // 0x1C2 is 0x100 (CMPE) + 0x80 (CUE) + 0x40 (ZRET) + 2 (CLKS). The mask leaves out the interrupt
  // flags above bit 9.
  EXPECT_EQ(ee::Read32(ee::T1_MODE) & 0x3FFu, 0x1C2u);  // CLKS 2, ZRET, CUE, CMPE
  EXPECT_EQ(ee::Read32(ee::T1_COMP), 0xFFFFu);
  EXPECT_TRUE(ee::IntcMask() & (1u << INTC_TIM1));
  // Integer division: 585937 ticks a second.
  EXPECT_EQ(KdTimerSystemGetFrequency(), 150000000u / 256);  // the library counts a nominal 150 MHz
  g_system_out.clear();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  KdErrorPrint("after");
  // Both streams are joined, so the test does not depend on which one the console output uses.
  const std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_system_out, "");  // the user output is gone
  EXPECT_NE(console.find("after"), std::string::npos);

  ASSERT_EQ(KdSystemFinish(), 1);
  EXPECT_EQ(ee::Read32(ee::T1_MODE) & ee::T_MODE_CUE, 0u);
  EXPECT_FALSE(ee::IntcMask() & (1u << INTC_TIM1));
  // Timer registers and interrupt mask are shared by the whole process, so they are reset again
  // for the tests that follow.
  ee::ResetKernel();
  ee::ResetTimers();
}

}  // namespace
