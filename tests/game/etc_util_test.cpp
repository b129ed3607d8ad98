// Utilities of the game core: file-name strings, heap copies and filled allocations, the aiming
// angles, and the debug columns on the console, the debug server and the debug screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ee/print.h"
#include "game/etc_util.h"
#include "game/game_access.h"
#include "game_fixture.h"

namespace {

TEST(EtcFileNames, DelFileExtCutsAtTheLastDotAfterTheFirstCharacter) {
  struct Case {
    const char* in;
    const char* out;
    int length;
  } cases[] = {
      {"semap.bin", "semap", 9},
      {"a.b.tld", "a.b", 7},
      {".bin", ".bin", 4},
      {"nodot", "nodot", 5},
      {"x.", "x", 2},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    char buf[32];
    std::memset(buf, 'Z', sizeof buf);
    std::strcpy(buf, c.in);
    EXPECT_EQ(EtcDelFileExt(buf), c.length) << c.in;
    EXPECT_STREQ(buf, c.out);
    // Everything from the dot to the old end becomes NUL.
    for (int i = static_cast<int>(std::strlen(c.out)); i < c.length; ++i) EXPECT_EQ(buf[i], '\0') << c.in;
  }
}

TEST(EtcFileNames, SeparateFileNameSplitsAtTheLastSeparator) {
  struct Case {
    const char* path;
    int split;
    const char* dir;
    const char* file;
  } cases[] = {
      {"\\semap.bin", 1, "\\", "semap.bin"},
      {"semap.bin", 0, "untouched", "untouched"},
      {"/data/enemy/ec214.tld", 1, "/data/enemy/", "ec214.tld"},
      {"\\data/mixed\\x.tld", 1, "\\data/mixed\\", "x.tld"},
      {"/data/", 1, "/data/", ""},
  };
  for (const Case& c : cases) {
    char dir[32] = "untouched";
    char file[32] = "untouched";
    EXPECT_EQ(EtcSeparateFileName(c.path, dir, sizeof dir, file, sizeof file), c.split) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(file, c.file) << c.path;
  }
  // Destinations shorter than the parts get what fits, terminated, and nothing past them.
  char dir[6] = {};
  char file[5] = {};
  char guard[4] = "ok";
  EXPECT_EQ(EtcSeparateFileName("/data/enemy/ec214.tld", dir, sizeof dir, file, sizeof file), 1);
  EXPECT_STREQ(dir, "/data");
  EXPECT_STREQ(file, "ec21");
  EXPECT_STREQ(guard, "ok");
}

TEST(EtcFileNames, ConvertFileNameToCDVDTurnsSlashesIntoBackslashes) {
  char name[] = "/data/enemy/ec214.tld";
  EXPECT_EQ(EtcConvertFileNameToCDVD(name), 21);
  EXPECT_STREQ(name, "\\data\\enemy\\ec214.tld");
}

using EtcHeapTest = GameHeapTest;

TEST_F(EtcHeapTest, CopiesAndFilledBlocksComeFromTheGameHeap) {
  char* copy = EtcCopyStr("EE ");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "EE ");
  EXPECT_EQ(CheckValidHeap(copy), 1);
  EXPECT_EQ(EtcCopyStr(""), nullptr);
  EXPECT_EQ(EtcCopyStr(nullptr), nullptr);

  void* p = nullptr;
  EXPECT_EQ(EtcHeapAlloc(&p, 40, 0xA5), 1);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(static_cast<u8*>(p)[i], 0xA5);
  // A failing allocation fills nothing and says so.
  void* q = &p;
  EXPECT_EQ(EtcHeapAlloc(&q, kTestLargeHeap, 0), -1);
  EXPECT_EQ(q, nullptr);
  void* c = copy;
  EXPECT_EQ(FreeHeap(&c), 1);
  EXPECT_EQ(FreeHeap(&p), 1);
}

TEST(EtcAngles, AnglesAimAlongTheDirection) {
  struct Case {
    f32 x, y, z;
    s32 rx, ry;
  } cases[] = {
      {0, 0, 1, 0, 32768},     // straight ahead along +z: half a turn of yaw
      {0, 0, -1, 0, 0},
      {0, 1, 0, 16384, 0},     // straight up: a quarter turn of pitch
      {0, -1, 0, -16384, 0},
      {1, 0, 0, 0, -16384},
      {-1, 0, 0, 0, 16384},
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    KdVector v;
    v.Set(c.x, c.y, c.z, 0.0f);
    KdRotation r{7, 7, 7};
    EtcGetAngXYbyVector(&r, &v);
    EXPECT_EQ(r.x, c.rx) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(r.y, c.ry) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(r.z, 0);
  }
  // A yaw of a whole half turn comes back into range.
  KdVector v;
  v.Set(-1e-9f, 0, 1, 0);  // the arc tangent is a whole half turn, the yaw +32768
  KdRotation r;
  EtcGetAngXYbyVector(&r, &v);
  EXPECT_EQ(r.y, -32768);
  // From one point to another: the direction between them.
  KdPoint from, to;
  from.Set(5, 5, 5, 1);
  to.Set(5, 9, 5, 1);
  EtcGetAngXYbyPosToMPos(&r, &from, &to);
  EXPECT_EQ(r.x, 16384);
  EXPECT_EQ(r.y, 0);
}

// The console capture.
std::string& Console() {
  static std::string text;
  return text;
}
std::string& Screen() { return ScreenRecorder::Text(); }

class DebugColumnTest : public testing::Test {
 public:
  void SetUp() override {
    Console().clear();
    ee::SetConsoleCapture([](const char* text) { Console() += text; });
    ScreenRecorder::Install();
  }
  void TearDown() override {
    ee::SetConsoleCapture(nullptr);
    ScreenRecorder::Remove();
  }
};

TEST_F(DebugColumnTest, EachModeReachesItsOutput) {
  struct Case {
    int mode;
    const char* console;
    const char* screen;
  } cases[] = {
      {0, "", "32,48:v=7;"},  // column 2, row 3 in 16-pixel cells
      {1, "v=7\n", ""},
      {2, "", ""},            // no debug server: nothing
      {3, "", "32,48:v=7;"},  // the screen only, while no server runs
      {4, "", ""},
      {5, "", ""},
      {-1, "", ""},
  };
  for (const Case& c : cases) {
    Console().clear();
    Screen().clear();
    DebugPrintColumnEx(c.mode, 2, 3, "v=%d", 7);
    EXPECT_EQ(Console(), c.console) << c.mode;
    EXPECT_EQ(Screen(), c.screen) << c.mode;
  }
}

TEST_F(DebugColumnTest, LongTextIsCutAndStillGetsItsNewline) {
  const std::string t127(127, 'x');
  DebugPrintColumnEx(1, 0, 0, "%s", t127.c_str());
  EXPECT_EQ(Console(), t127 + "\n");
  Console().clear();
  const std::string t200(200, 'y');
  DebugPrintColumnEx(1, 0, 0, "%s", t200.c_str());
  EXPECT_EQ(Console(), std::string(127, 'y') + "\n");
  DebugPrintColumn(1, 1, "%s", t200.c_str());
  EXPECT_EQ(Screen(), "16,16:" + std::string(127, 'y') + ";");
}

TEST_F(DebugColumnTest, ScreenTextIsNeverAFormat) {
  DebugPrintColumn_Sub(0, 1, "100%s %d");
  EXPECT_EQ(Screen(), "0,16:100%s %d;");
}

TEST_F(DebugColumnTest, TheDebugPrintSwitchGatesTheScreenOnly) {
  // Without a GameSystem the switch reads on.
  DebugPrintColumn(1, 0, "a");
  EXPECT_EQ(Screen(), "16,0:a;");
  gameSystem = new GameSystem;
  SetDebugPrintOFF(0);
  Screen().clear();
  DebugPrintColumn(1, 0, "a");
  DebugPrintColumnEx(0, 1, 0, "b");
  DebugPrintColumnEx(1, 1, 0, "c");
  EXPECT_EQ(Screen(), "");
  EXPECT_EQ(Console(), "c\n");
  SetDebugPrintOFF(1);
  DebugPrintColumn(1, 0, "d");
  EXPECT_EQ(Screen(), "16,0:d;");
  delete gameSystem;
  gameSystem = nullptr;
  // Without a screen printer the screen forms print nothing.
  SetDebugScreenPrint(nullptr);
  Screen().clear();
  DebugPrintColumn(1, 0, "e");
  EXPECT_EQ(Screen(), "");
}

TEST_F(DebugColumnTest, LogHookPrintsNothing) {
  EtcLogPrint("log %d", 1);
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(Screen(), "");
}

}  // namespace
