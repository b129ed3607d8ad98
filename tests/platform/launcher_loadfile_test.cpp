// The launcher's parameters and end, and IOP module loading from the disc root.
#include <gtest/gtest.h>

#include <string>

#include "cri/volume.h"
#include "ee/print.h"
#include "iop/loadfile.h"
#include "iop/sif.h"
#include "launcher/launcher.h"
#include "support/disc_fixture.h"

namespace {

// Each row's words go through LauncherStart as a command line, and the eight results are compared
// in the order of the out pointers, which is also the order of kLauncherResultNames. A parameter
// that gets no usable value must come back as 0.
TEST(Launcher, ParametersComeFromNameValueWords) {
  u32 v[kLauncherResults];
  u32* const out[kLauncherResults] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]};
  const struct {
    std::vector<std::string> args;
    u32 want[kLauncherResults];
  } cases[] = {
      {{}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {{"language=2", "aspect=1", "playmode=0x10", "to_inactive=60", "to_total=600", "mediaType=2",
        "masterVolumeScale=100", "dataDirectorySectorNumber=4096"},
       {2, 1, 16, 60, 600, 2, 100, 4096}},
      // Unknown words, a missing value, a negative or non-numeric one, a prefix of a name.
      {{"foo=1", "language=", "aspect=-3", "playmode=x", "to=5", "mediaType=7"}, {0, 0, 0, 0, 0, 7, 0, 0}},
      // Decimal with leading zeros (not octal), either case of hexadecimal, the largest value, the
      // last word of a name; a sign, a blank, a bare "0x" or a value past 32 bits is no number.
      {{"language=010", "aspect=0XfF", "playmode=4294967295", "to_inactive=1", "to_inactive=2", "to_total=+1",
        "mediaType= 1", "masterVolumeScale=0x", "dataDirectorySectorNumber=4294967296"},
       {10, 255, 4294967295u, 2, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The first word stands for the program name, so even the row without parameters passes an
    // argc of 1.
    std::vector<std::string> words{"game"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    // The pointers lead into the strings of words, so that vector must be complete before they are
    // taken: growing it later could move the strings and leave argv dangling.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // A non-zero fill makes an expected 0 prove that LauncherStart wrote the result rather than
    // left it alone.
    for (u32& x : v) x = 0xDEADBEEF;
    LauncherStart(static_cast<int>(argv.size()), argv.data(), out);
    for (int i = 0; i < kLauncherResults; ++i) EXPECT_EQ(v[i], c.want[i]) << kLauncherResultNames[i];
  }
}

// The exit status follows the reported start-up failure, not the game's code: code 5 gives 0 at
// first and 1 once the failure is reported.
TEST(Launcher, EndExitsWithTheStatusOfTheRun) {
  static int status;
  launcher::SetExitHook([](int s) { status = s; });
  launcher::Reset();
  // Neither expected status is -1, so a hook that never ran would show.
  status = -1;
  LauncherEnd(5);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(launcher::LastEndCode(), 5);
  launcher::ReportStartUpFailed();
  LauncherEnd(5);
  EXPECT_EQ(status, 1);
  launcher::Reset();
  launcher::SetExitHook(nullptr);
}

TEST(Launcher, EndNotesItsCodeOnlyInVerboseOutput) {
  static std::string console;
  // The empty hook takes the place of a real exit, so LauncherEnd returns and the output can be
  // checked.
  launcher::SetExitHook([](int) {});
  ee::SetConsoleCapture([](const char* text) { console += text; });
  // The string is static and would keep its text if the test ran twice in one process.
  console.clear();
  launcher::Reset();
  LauncherEnd(5);
  EXPECT_EQ(console, "");
  ee::SetVerbose(true);
  LauncherEnd(5);
  ee::SetVerbose(false);
  EXPECT_EQ(console, "launcher: the game ended with code 5\n");
  ee::SetConsoleCapture(nullptr);
  launcher::Reset();
  launcher::SetExitHook(nullptr);
}

class ModuleLoad : public testing::Test {
 protected:
  void SetUp() override {
    iop::SifReset();
    iop::ResetModuleLoader();
    std::string error;
    // A failed assertion here leaves SetUp and skips the test body, though TearDown still runs.
    ASSERT_TRUE(disc_.Make(testsupport::DiscBackend::kFolder, "Corvane/Module",
                           {{"padman.irx", {1}}, {"unknown.irx", {1}}, {"IOPRP254.IMG", {1}}}, &error))
        << error;
    cri::SetDiscRoot(disc_.root());
  }
  void TearDown() override {
    cri::SetDiscRoot("");
    iop::SifReset();
    iop::ResetModuleLoader();
  }
  testsupport::TempDisc disc_;
};

TEST_F(ModuleLoad, DiscPathsResolveInAnyCaseWithTheVersionDropped) {
  const int id = sceSifLoadModule("cdrom0:\\CORVANE\\MODULE\\PADMAN.IRX;1", 0, nullptr);
  EXPECT_GT(id, 0);
  EXPECT_TRUE(iop::ModuleRunning(id));
  ASSERT_EQ(iop::ModuleLoadLog().size(), 1u);
  EXPECT_EQ(iop::ModuleLoadLog()[0], "cdrom0:\\CORVANE\\MODULE\\PADMAN.IRX;1");
}

// Five loads fail and one succeeds, so the log of loads holds one entry while the list of tries
// holds all six.
TEST_F(ModuleLoad, MissingUnknownOrInjectedLoadsFail) {
  EXPECT_LT(sceSifLoadModule("cdrom0:\\CORVANE\\MODULE\\SIO2MAN.IRX;1", 0, nullptr), 0);  // no file
  EXPECT_LT(sceSifLoadModule("cdrom0:\\CORVANE\\MODULE\\UNKNOWN.IRX;1", 0, nullptr), 0);  // not served
  EXPECT_LT(sceSifLoadModule("host0:\\CORVANE\\MODULE\\PADMAN.IRX;1", 0, nullptr), 0);    // not the disc
  EXPECT_LT(sceSifLoadModule("cdrom0:\\CORVANE\\..\\MODULE\\PADMAN.IRX;1", 0, nullptr), 0);
  // The injected name is in lower case yet stops the upper-case request that follows, and that one
  // failure uses it up.
  iop::InjectModuleLoadFailure("padman.irx");
  EXPECT_LT(sceSifLoadModule("cdrom0:\\CORVANE\\MODULE\\PADMAN.IRX;1", 0, nullptr), 0);
  EXPECT_GT(sceSifLoadModule("cdrom0:\\CORVANE\\MODULE\\PADMAN.IRX;1", 0, nullptr), 0);  // once only
  EXPECT_EQ(iop::ModuleLoadLog().size(), 1u);
  EXPECT_EQ(iop::ModuleLoadTries().size(), 6u);
}

// Of three requests, the first names an absent image and the second is refused, so only the third
// is counted as a reboot.
TEST_F(ModuleLoad, RebootNeedsTheImageAndEndsAfterAPoll) {
  EXPECT_EQ(sceSifRebootIop("cdrom0:\\CORVANE\\MODULE\\MISSING.IMG;1"), 0);
  iop::RefuseIopReboot(1);
  EXPECT_EQ(sceSifRebootIop("cdrom0:\\CORVANE\\MODULE\\IOPRP254.IMG;1"), 0);
  EXPECT_EQ(sceSifRebootIop("cdrom0:\\CORVANE\\MODULE\\IOPRP254.IMG;1"), 1);
  // The first poll still reports the reboot as pending, so a caller has to repeat the call until
  // it returns 1.
  EXPECT_EQ(sceSifSyncIop(), 0);
  EXPECT_EQ(sceSifSyncIop(), 1);
  EXPECT_EQ(iop::IopRebootCount(), 1u);
}

TEST_F(ModuleLoad, IopHeapLanguageAndMediaMode) {
  EXPECT_EQ(sceSifInitIopHeap(), 0);
  // The failure lasts for one call, and the next initialisation succeeds again.
  iop::FailIopHeap();
  EXPECT_LT(sceSifInitIopHeap(), 0);
  EXPECT_EQ(sceSifInitIopHeap(), 0);
  EXPECT_EQ(sceScfGetLanguage(), 1);
  iop::SetConsoleLanguage(4);
  EXPECT_EQ(sceScfGetLanguage(), 4);
  sceCdMmode(2);
  EXPECT_EQ(iop::CdMediaMode(), 2);
}

}  // namespace
