// libpad stand-in: data layout, mode and pressure requests with their busy fields, the mode
// lock, actuators, and the scripted input source's text format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ee/host_allocator.h"

#include "iop/libpad.h"

namespace {

class Hands : public iop::InputSource {
 public:
  void Sample(int port, u64, iop::PadSample* out) override { *out = pad[port]; }
  void Actuate(int port, bool small_on, u8 large) override {
    last_port = port;
    last_small = small_on;
    last_large = large;
    ++actuate_calls;
  }
  iop::PadSample pad[iop::kPadPorts];
  int last_port = -1;
  bool last_small = false;
  u8 last_large = 0;
  int actuate_calls = 0;
};

class PadLibTest : public testing::Test {
 protected:
  void SetUp() override {
    hands.pad[0].type = iop::PadType::kDualShock2;
    iop::SetInputSource(&hands);
    iop::PadReset();
    ASSERT_EQ(scePadInit(0), 1);
    ASSERT_EQ(scePadPortOpen(0, 0, dma), 1);
    iop::PadVSync();  // found one field after it is plugged in
  }
  void TearDown() override {
    scePadEnd();
    iop::SetInputSource(nullptr);
    iop::PadReset();
  }
  // Completes the running request, counting the fields it stayed busy.
  int FieldsUntilComplete() {
    int n = 0;
    while (scePadGetReqState(0, 0) == scePadReqStateBusy && n < 100) {
      EXPECT_EQ(scePadGetState(0, 0), scePadStateExecCmd);
      iop::PadVSync();
      ++n;
    }
    return n;
  }
  alignas(64) u8 dma[256] = {};
  Hands hands;
};

TEST_F(PadLibTest, DataBytesFollowTheControllerMode) {
  hands.pad[0].buttons = iop::kPadLeft | iop::kPadStart | iop::kPadCross | iop::kPadL2;
  hands.pad[0].lx = 10;
  hands.pad[0].ly = 20;
  hands.pad[0].rx = 30;
  hands.pad[0].ry = 40;
  hands.pad[0].pressure[iop::kPressCross] = 77;
  iop::PadVSync();
  u8 d[32];
  ASSERT_EQ(scePadGetState(0, 0), scePadStateStable);
  ASSERT_EQ(scePadRead(0, 0, d), 1);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 0x41);  // digital at power-on
  EXPECT_EQ(d[2], static_cast<u8>(~(0x80 | 0x08)));  // left, start: active low
  EXPECT_EQ(d[3], static_cast<u8>(~(0x40 | 0x01)));  // cross, L2
  EXPECT_EQ(d[6], 128);                               // sticks at rest in digital mode
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), kPadIdDigital);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurExID, 0), kPadExIdDualShock2);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeIdTable, -1), 2);
  EXPECT_EQ(scePadInfoPressMode(0, 0), 0);

  ASSERT_EQ(scePadSetMainMode(0, 0, 1, 3), 1);
  EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), 0);  // one request at a time
  EXPECT_EQ(FieldsUntilComplete(), 3);
  EXPECT_EQ(scePadGetReqState(0, 0), scePadReqStateComplete);
  ASSERT_EQ(scePadRead(0, 0, d), 1);
  EXPECT_EQ(d[1], 0x73);
  EXPECT_EQ(d[4], 30);
  EXPECT_EQ(d[5], 40);
  EXPECT_EQ(d[6], 10);
  EXPECT_EQ(d[7], 20);
  EXPECT_EQ(d[14], 0);  // no pressures yet
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), kPadIdAnalog);

  ASSERT_EQ(scePadInfoPressMode(0, 0), 1);
  ASSERT_EQ(scePadEnterPressMode(0, 0), 1);
  EXPECT_EQ(FieldsUntilComplete(), 2);
  ASSERT_EQ(scePadRead(0, 0, d), 1);
  EXPECT_EQ(d[1], 0x79);
  EXPECT_EQ(d[14], 77);  // cross pressure
  // The data also sits in the port's DMA buffer.
  EXPECT_EQ(std::memcmp(d, dma, 32), 0);
}

TEST_F(PadLibTest, LockDecidesWhetherTheAnalogButtonSwitchesModes) {
  hands.pad[0].buttons = iop::kPadAnalog;
  iop::PadVSync();
  EXPECT_TRUE(iop::PadIsAnalog(0));  // unlocked: the button switches
  iop::PadVSync();
  EXPECT_TRUE(iop::PadIsAnalog(0));  // held: no second switch
  hands.pad[0].buttons = 0;
  iop::PadVSync();
  ASSERT_EQ(scePadSetMainMode(0, 0, 0, 3), 1);
  FieldsUntilComplete();
  EXPECT_FALSE(iop::PadIsAnalog(0));
  EXPECT_TRUE(iop::PadIsLocked(0));
  hands.pad[0].buttons = iop::kPadAnalog;
  iop::PadVSync();
  EXPECT_FALSE(iop::PadIsAnalog(0));
  ASSERT_EQ(scePadSetMainMode(0, 0, 0, 2), 1);  // unlock
  FieldsUntilComplete();
  EXPECT_FALSE(iop::PadIsLocked(0));
}

TEST_F(PadLibTest, ActuatorsAreRecordedAndReportedToTheSource) {
  EXPECT_EQ(scePadInfoAct(0, 0, -1, 0), 2);
  EXPECT_EQ(scePadInfoAct(0, 0, 1, InfoActSize), 1);
  const u8 align[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(scePadSetActAlign(0, 0, align), 1);
  FieldsUntilComplete();
  const u8 on[6] = {1, 200, 0, 0, 0, 0};
  ASSERT_EQ(scePadSetActDirect(0, 0, on), 1);
  EXPECT_TRUE(iop::PadActuators(0).small_on);
  EXPECT_EQ(iop::PadActuators(0).large, 200);
  EXPECT_EQ(hands.last_port, 0);
  EXPECT_TRUE(hands.last_small);
  EXPECT_EQ(hands.last_large, 200);
  // Pulling the controller stops the motors.
  hands.pad[0].type = iop::PadType::kNone;
  iop::PadVSync();
  EXPECT_FALSE(iop::PadActuators(0).small_on);
  EXPECT_EQ(iop::PadActuators(0).large, 0);
  EXPECT_EQ(hands.last_large, 0);
  EXPECT_EQ(scePadGetState(0, 0), scePadStateDiscon);
  EXPECT_EQ(scePadSetActDirect(0, 0, on), 0);
}

TEST_F(PadLibTest, RefusedCalls) {
  alignas(64) static u8 other[256 + 64];
  u8 d[32];
  EXPECT_EQ(scePadPortOpen(0, 0, dma), 0);          // already open
  EXPECT_EQ(scePadPortOpen(1, 0, other + 8), 0);    // not 64-byte aligned
  EXPECT_EQ(scePadPortOpen(1, 1, other), 0);        // no multitap: slot 0 only
  EXPECT_EQ(scePadPortOpen(2, 0, other), 0);
  EXPECT_EQ(scePadRead(1, 0, d), 0);                // not open
  ASSERT_EQ(scePadPortOpen(1, 0, other), 1);
  EXPECT_EQ(scePadGetState(1, 0), scePadStateDiscon);  // nothing plugged in
  EXPECT_EQ(scePadRead(1, 0, d), 0);
  scePadEnd();
  EXPECT_EQ(scePadPortOpen(1, 0, other), 0);        // library ended
}

TEST(PadScript, StatesHoldFromTheirFrameOn) {
  iop::ScriptInputSource s;
  std::string error;
  const char* text =
      "# boot with nothing held\n"
      "0\n"
      "10 cross START lx=0 ly=255   # held from frame 10\n"
      "12 circle=100\n"
      "20 unplug\n"
      "30 type=digital up\n"
      "5 port=1 type=dualshock r3\n";
  ASSERT_TRUE(s.Parse(text, &error)) << error;
  iop::PadSample p;
  s.Sample(0, 9, &p);
  EXPECT_EQ(p.type, iop::PadType::kDualShock2);
  EXPECT_EQ(p.buttons, 0u);
  s.Sample(0, 11, &p);
  EXPECT_EQ(p.buttons, static_cast<u32>(iop::kPadCross | iop::kPadStart));
  EXPECT_EQ(p.pressure[iop::kPressCross], 255);
  EXPECT_EQ(p.lx, 0);
  EXPECT_EQ(p.ly, 255);
  EXPECT_EQ(p.rx, 128);
  s.Sample(0, 12, &p);
  EXPECT_EQ(p.buttons, static_cast<u32>(iop::kPadCircle));
  EXPECT_EQ(p.pressure[iop::kPressCircle], 100);
  EXPECT_EQ(p.lx, 128);
  s.Sample(0, 25, &p);
  EXPECT_EQ(p.type, iop::PadType::kNone);
  s.Sample(0, 1000, &p);
  EXPECT_EQ(p.type, iop::PadType::kDigital);
  EXPECT_EQ(p.buttons, static_cast<u32>(iop::kPadUp));
  s.Sample(1, 4, &p);
  EXPECT_EQ(p.type, iop::PadType::kNone);  // port 1 starts empty
  s.Sample(1, 5, &p);
  EXPECT_EQ(p.type, iop::PadType::kDualShock);
  EXPECT_EQ(p.buttons, static_cast<u32>(iop::kPadR3));
}

// Of the lines a port has for one frame the last gives the state, and a type set by an earlier one
// holds for it, whether the lines follow each other or another port's line or an earlier frame's
// comes between; a line that changes nothing leaves the state as it was.
TEST(PadScript, TheLastLineOfAFrameWinsAndKeepsTheTypeSetBeforeIt) {
  struct Case {
    const char* text;
    iop::PadType type;
    u32 buttons;
  };
  const Case cases[] = {
      {"0 type=digital\n0 cross\n", iop::PadType::kDigital, iop::kPadCross},
      {"0 type=digital\n0 port=1 start\n0 cross\n", iop::PadType::kDigital, iop::kPadCross},
      {"0 cross\n0 type=dualshock\n", iop::PadType::kDualShock, 0},
      {"0 type=digital\n0 unplug\n", iop::PadType::kNone, 0},
      {"0 circle\n5 square\n0 cross\n", iop::PadType::kDualShock2, iop::kPadCross},
      {"0 cross\n1 cross\n2 cross\n", iop::PadType::kDualShock2, iop::kPadCross},
      // A UTF-8 byte-order mark before the first line, as some editors save text.
      {"\xEF\xBB\xBF" "0 type=digital\n0 cross\n", iop::PadType::kDigital, iop::kPadCross},
  };
  for (const Case& c : cases) {
    iop::ScriptInputSource s;
    std::string error;
    ASSERT_TRUE(s.Parse(c.text, &error)) << error;
    iop::PadSample p;
    s.Sample(0, 0, &p);
    EXPECT_EQ(p.type, c.type) << c.text;
    EXPECT_EQ(p.buttons, c.buttons) << c.text;
    // The same state on later frames, and the type held on.
    s.Sample(0, 3, &p);
    EXPECT_EQ(p.type, c.type) << c.text;
  }
  iop::ScriptInputSource s;
  ASSERT_TRUE(s.Parse("0 type=digital\n0 port=1 start\n0 cross\n10 up\n", nullptr));
  iop::PadSample p;
  s.Sample(0, 10, &p);
  EXPECT_EQ(p.type, iop::PadType::kDigital);
  EXPECT_EQ(p.buttons, static_cast<u32>(iop::kPadUp));
  s.Sample(1, 10, &p);
  EXPECT_EQ(p.buttons, static_cast<u32>(iop::kPadStart));
}

TEST(PadScript, MalformedLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"0 cross\nx cross\n", "line 2: expected a frame number"},
      {"0 jump\n", "line 1: unknown word 'jump'"},
      {"0 lx=256\n", "line 1: lx must be 0-255"},
      {"0 port=2\n", "line 1: port must be 0 or 1"},
      {"0 start=5\n", "line 1: start takes no pressure"},
      {"0 type=gamepad\n", "line 1: unknown controller type"},
      {"0 unplug cross\n", "line 1: unplug takes no buttons"},
      {"99999999999 cross\n", "line 1: expected a frame number"},
      {"0 cross\x01\n", "line 1: control character"},
      // The mark is skipped at the start of the text only.
      {"0 cross\n\xEF\xBB\xBF" "1 cross\n", "line 2: expected a frame number"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "0 cross\n", "line 1: expected a frame number"},
  };
  for (const Case& c : cases) {
    iop::ScriptInputSource s;
    ASSERT_TRUE(s.Parse("0 square\n", nullptr));
    std::string error;
    EXPECT_FALSE(s.Parse(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(s.EventCount(), 1u);  // the previous script stays
  }
}

// A script text in host memory, as the host reads it: megabytes of it would crowd the arena.
using HostText = std::vector<char, ee::HostAllocator<char>>;

HostText Text(const std::string& head, const std::string& repeated, std::size_t times, const std::string& tail) {
  HostText text(head.begin(), head.end());
  text.reserve(head.size() + repeated.size() * times + tail.size());
  for (std::size_t n = 0; n < times; ++n) text.insert(text.end(), repeated.begin(), repeated.end());
  text.insert(text.end(), tail.begin(), tail.end());
  return text;
}

std::string Repeat(const std::string& s, int times) {
  std::string r;
  for (int n = 0; n < times; ++n) r += s;
  return r;
}

// One line may hold millions of words, as long as the script stays under its 16 MB: 4,194,305
// words (12.6 MB) of one state load; a line of 2.8 million unknown words is refused at its first.
TEST(PadScript, ALineOfMillionsOfWordsIsTakenWordByWord) {
  iop::ScriptInputSource s;
  std::string error;
  const HostText held = Text("0", " up", 4194304, "\n");
  ASSERT_EQ(held.size(), 12582914u);
  ASSERT_TRUE(s.Parse(std::string_view(held.data(), held.size()), &error)) << error;
  EXPECT_EQ(s.EventCount(), 1u);
  iop::PadSample p;
  s.Sample(0, 0, &p);
  EXPECT_EQ(p.buttons, static_cast<u32>(iop::kPadUp));
  EXPECT_EQ(p.pressure[iop::kPressUp], 255);

  const HostText unknown = Text("0", " zz", 2800000, "\n");
  EXPECT_FALSE(s.Parse(std::string_view(unknown.data(), unknown.size()), &error));
  EXPECT_EQ(error, "input script line 1: unknown word 'zz'");
  EXPECT_EQ(s.EventCount(), 1u);
}

// A bad word is quoted by its first 40 characters and "...", however long it is (a 15 MB word
// is not echoed whole), and never cut in the middle of a UTF-8 character.
TEST(PadScript, ALongBadWordIsQuotedShort) {
  const std::string x40(40, 'x');
  struct Case {
    std::string head;
    std::string repeated;
    std::size_t times;
    std::string message;
  };
  const Case cases[] = {
      {"0 ", "x", 15u << 20, "input script line 1: unknown word '" + x40 + "...'"},
      {"0 cross\n1 ", "Up", 1000, "input script line 2: unknown word '" + Repeat("Up", 20) + "...'"},
      {"", "7", 15u << 20, "input script line 1: expected a frame number, found '" + std::string(40, '7') + "...'"},
      {"0 type=", "q", 100, "input script line 1: unknown controller type '" + std::string(40, 'q') + "...'"},
      {"0 type=", "q", 40, "input script line 1: unknown controller type '" + std::string(40, 'q') + "'"},
      // 39 bytes, then a two-byte character across the 40th: the quote stops before it.
      {"0 " + std::string(39, 'a'), "\xc3\xa9", 10,
       "input script line 1: unknown word '" + std::string(39, 'a') + "...'"},
  };
  for (const Case& c : cases) {
    iop::ScriptInputSource s;
    const HostText text = Text(c.head, c.repeated, c.times, "\n");
    std::string error;
    EXPECT_FALSE(s.Parse(std::string_view(text.data(), text.size()), &error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(PadScript, DrivesTheDriverFieldByField) {
  iop::ScriptInputSource s;
  ASSERT_TRUE(s.Parse("0 unplug\n3 triangle\n", nullptr));
  iop::SetInputSource(&s);
  iop::PadReset();
  alignas(64) static u8 buf[256];
  ASSERT_EQ(scePadInit(0), 1);
  ASSERT_EQ(scePadPortOpen(0, 0, buf), 1);
  int states[6];
  for (int& st : states) {
    st = scePadGetState(0, 0);
    iop::PadVSync();
  }
  EXPECT_EQ(states[0], scePadStateDiscon);
  EXPECT_EQ(states[2], scePadStateDiscon);
  EXPECT_EQ(states[3], scePadStateFindPad);
  EXPECT_EQ(states[4], scePadStateStable);
  u8 d[32];
  ASSERT_EQ(scePadRead(0, 0, d), 1);
  EXPECT_EQ(d[3], static_cast<u8>(~0x10));
  scePadEnd();
  iop::SetInputSource(nullptr);
  iop::PadReset();
}

}  // namespace
