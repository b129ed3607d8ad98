// Pad server and clients over the libpad stand-in: detection phases, analog and pressure mode,
// edges and auto-repeat, dead zone and hysteresis, direction and virtual keys, unplug and replug.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iop/libpad.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_pad.h"

namespace {

std::string g_messages;
void Capture(const char* text) { g_messages += text; }

// A controller the test holds in its hands.
class HandSource : public iop::InputSource {
 public:
  void Sample(int port, u64, iop::PadSample* out) override { *out = pad[port]; }
  iop::PadSample pad[iop::kPadPorts];
};

class KdPadTest : public testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput(Capture);
    hand.pad[0].type = iop::PadType::kDualShock2;
    iop::SetInputSource(&hand);
    iop::PadReset();
    _kdPadServerInitLibrary();
  }
  void TearDown() override {
    if (_kdPadServerGetCurrent()) KdPadServerFinish();
    iop::SetInputSource(nullptr);
    iop::PadReset();
    _kdErrorSetUserOutput(nullptr);
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_CONSOLE);
  }
  // One frame: the v-blank of the pad driver, then the game's pad step.
  int Frame() {
    iop::PadVSync();
    return KdPadServerExecute();
  }
  _kdPadPort& Port(int p) { return _kdPadServerGetCurrent()->_kd_port[p]; }
  // Runs frames until the port is steady and ready; returns the frames it took.
  int RunUntilReady(KdPad& pad, int limit = 200) {
    for (int i = 1; i <= limit; ++i) {
      Frame();
      if (pad.GetActive() && Port(pad._kd_port_id)._kd_mode == 1001 && Port(pad._kd_port_id)._kd_padmode_req == 0 &&
          pad._kd_mode_req == 0)
        return i;
    }
    return -1;
  }
  HandSource hand;
};

TEST_F(KdPadTest, ScriptedDualShock2ReachesReadyInAnalogPressureModeThroughEveryPhase) {
  iop::ScriptInputSource script;
  std::string error;
  ASSERT_TRUE(script.Parse("0 type=dualshock2\n", &error)) << error;
  iop::SetInputSource(&script);
  iop::PadReset();
  ASSERT_EQ(KdPadServerInit(), 1);
  KdPad pad(0);
  EXPECT_FALSE(pad.GetActive());
  pad.SetMode(3);
  std::vector<int> states;
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(Frame(), 1);
    int m = Port(0)._kd_mode;
    if (states.empty() || states.back() != m) states.push_back(m);
  }
  // Digital at power-on: ready at once; the mode request then switches it, and the port detects
  // the analog controller again, waiting on the busy requests.
  const std::vector<int> expected = {1001, 1002, 100, 103, 106, 1001};
  EXPECT_EQ(states, expected);
  EXPECT_TRUE(pad.GetActive());
  EXPECT_TRUE(iop::PadIsAnalog(0));
  EXPECT_TRUE(iop::PadIsLocked(0));
  EXPECT_TRUE(iop::PadInPressMode(0));
  for (int ch = 0; ch < KD_PAD_ANALOG_CHANNELS; ++ch) EXPECT_EQ(Port(0)._kd_support_akey[ch], 1) << ch;
  EXPECT_EQ(Port(0)._kd_pad_id, kPadExIdDualShock2);
  // Port 1 is empty: it keeps waiting for a controller.
  EXPECT_EQ(Port(1)._kd_mode, 100);
  EXPECT_EQ(g_messages, "");
}

TEST_F(KdPadTest, ControllersWithoutPressureOrSticksKeepThoseChannelsAtTheirCentres) {
  struct Case {
    iop::PadType type;
    int valid_channels;  // channels 0.. that become valid
  };
  const Case cases[] = {{iop::PadType::kDigital, 0}, {iop::PadType::kDualShock, 4}};
  for (const Case& c : cases) {
    hand.pad[0] = iop::PadSample{};
    hand.pad[0].type = c.type;
    hand.pad[0].ly = 0;  // stick up, where the controller has one
    hand.pad[0].pressure[iop::kPressCross] = 255;
    iop::PadReset();
    ASSERT_EQ(KdPadServerInit(), 1);
    {
      KdPad pad(0);
      pad.SetMode(3);  // a digital controller refuses it: the port simply detects it again
      ASSERT_GT(RunUntilReady(pad), 0);
      for (int i = 0; i < 10; ++i) Frame();
      EXPECT_TRUE(pad.GetActive());
      EXPECT_EQ(iop::PadIsAnalog(0), c.valid_channels > 0);
      for (int ch = 0; ch < KD_PAD_ANALOG_CHANNELS; ++ch)
        EXPECT_EQ(Port(0)._kd_support_akey[ch], ch < c.valid_channels ? 1 : 0) << ch;
      EXPECT_EQ(pad.GetAnalogModified(12), 0);
      EXPECT_EQ(pad.GetAnalogModified(0), c.valid_channels ? 127 : 0);
      EXPECT_EQ(pad.GetOn(), c.valid_channels ? KD_PAD_LS_UP | KD_PAD_VK4 : 0u);
    }
    KdPadServerFinish();
  }
}

TEST_F(KdPadTest, FirstUpdateOfAConnectionHasNoEdges) {
  hand.pad[0].buttons = iop::kPadCross;
  iop::PadReset();
  ASSERT_EQ(KdPadServerInit(), 1);
  KdPad pad(0);
  ASSERT_EQ(RunUntilReady(pad), 1);
  EXPECT_TRUE(pad.On(KD_PAD_CROSS));
  EXPECT_EQ(pad.GetPress(), 0u);
  EXPECT_EQ(pad.GetRelease(), 0u);
  hand.pad[0].buttons = 0;
  Frame();
  EXPECT_EQ(pad.GetRelease(), KD_PAD_CROSS | KD_PAD_VK1);
}

TEST_F(KdPadTest, HeldButtonPressesThenRepeatsAtTheDefaultIntervals) {
  ASSERT_EQ(KdPadServerInit(), 1);
  KdPad pad(0);
  ASSERT_GT(RunUntilReady(pad), 0);
  Frame();
  hand.pad[0].buttons = iop::kPadCircle;
  std::vector<int> repeats;
  for (int update = 0; update <= 42; ++update) {
    Frame();
    if (update == 0) {
      EXPECT_TRUE(pad.Press(KD_PAD_CIRCLE));
      EXPECT_TRUE(pad.Press(KD_PAD_VK0));  // circle sets virtual key 0 (bit 24)
    } else {
      EXPECT_FALSE(pad.Press(KD_PAD_CIRCLE)) << update;
    }
    if (pad.Repeat(KD_PAD_CIRCLE)) repeats.push_back(update);
  }
  EXPECT_EQ(repeats, (std::vector<int>{0, 27, 30, 34, 38, 42}));
  hand.pad[0].buttons = 0;
  Frame();
  EXPECT_EQ(pad.GetRelease(), KD_PAD_CIRCLE | KD_PAD_VK0);
  EXPECT_EQ(pad._kd_press_count, 0.0f);
  EXPECT_EQ(pad._kd_cycle_count, -1.0f);
}

TEST_F(KdPadTest, SticksHaveADeadZoneHysteresisAndDirectionKeys) {
  ASSERT_EQ(KdPadServerInit(), 1);
  KdPad pad(0);
  pad.SetMode(3);
  ASSERT_GT(RunUntilReady(pad), 0);
  ASSERT_TRUE(iop::PadIsAnalog(0));
  struct Case {
    u8 ly;
    s16 modified;  // channel 0, up positive
    u64 keys;      // stick and virtual keys expected on
  };
  const Case cases[] = {
      {128 + 16, -17, 0},                            // 127 - 144 = -17: just outside, below threshold
      {128 + 10, 0, 0},                              // inside the dead zone: centre
      {128 - 14, 0, 0},                              // 13: inside
      {68, 59, 0},                                   // 59: moves, no key yet
      {67, 59, 0},                                   // 60: a step of 1 is held back
      {65, 62, 0},                                   // 62: a step of 3 is taken
      {63, 62, 0},                                   // 64: a step of 2 is held back too
      {62, 65, KD_PAD_LS_UP | KD_PAD_VK4},           // 65: past the threshold
      {0, 127, KD_PAD_LS_UP | KD_PAD_VK4},
      {255, -128, KD_PAD_LS_DOWN | KD_PAD_VK5},
  };
  for (const Case& c : cases) {
    hand.pad[0].ly = c.ly;
    Frame();
    EXPECT_EQ(pad.GetAnalogModified(0), c.modified) << int(c.ly);
    EXPECT_EQ(pad.GetOn() & (KD_PAD_LS_UP | KD_PAD_LS_DOWN | KD_PAD_VK4 | KD_PAD_VK5), c.keys) << int(c.ly);
  }
  hand.pad[0].ly = 128;
  hand.pad[0].lx = 255;
  hand.pad[0].rx = 0;
  Frame();
  EXPECT_EQ(pad.GetOn(), KD_PAD_LS_RIGHT | KD_PAD_RS_LEFT | KD_PAD_VK6 | KD_PAD_VK7);
  // Pressures ride on channels 4-15; a full press does not reach the 128 threshold of +127.
  hand.pad[0].lx = hand.pad[0].rx = 128;
  hand.pad[0].buttons = iop::kPadCross;
  hand.pad[0].pressure[iop::kPressCross] = 200;
  Frame();
  EXPECT_EQ(pad.GetAnalogModified(12), 200);
  EXPECT_EQ(pad.GetOn(), KD_PAD_CROSS | KD_PAD_VK1);
}

TEST_F(KdPadTest, UnplugAndReplugReappliesAnalogModeAndLock) {
  ASSERT_EQ(KdPadServerInit(), 1);
  KdPad pad(0);
  pad.SetMode(3);
  ASSERT_GT(RunUntilReady(pad), 0);
  ASSERT_TRUE(iop::PadIsLocked(0));
  hand.pad[0].type = iop::PadType::kNone;
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FALSE(pad.GetActive());
  EXPECT_EQ(pad.GetOn(), 0u);
  EXPECT_EQ(Port(0)._kd_mode, 100);
  // A fresh controller comes in digital and unlocked, with a button held.
  hand.pad[0].type = iop::PadType::kDualShock2;
  hand.pad[0].buttons = iop::kPadSquare;
  int states_seen_1002 = 0;
  int ready_press = -1;
  for (int i = 0; i < 40; ++i) {
    Frame();
    if (Port(0)._kd_mode == 1002) ++states_seen_1002;
    if (pad.GetActive() && iop::PadInPressMode(0) && ready_press < 0) ready_press = pad.Press(KD_PAD_SQUARE) ? 1 : 0;
  }
  EXPECT_EQ(states_seen_1002, 1);
  EXPECT_TRUE(iop::PadIsAnalog(0));
  EXPECT_TRUE(iop::PadIsLocked(0));
  EXPECT_TRUE(iop::PadInPressMode(0));
  EXPECT_EQ(ready_press, 0);  // held through the reconnection: no press edge
  EXPECT_TRUE(pad.On(KD_PAD_SQUARE));
  // Locked: the analog-mode button no longer switches the controller.
  hand.pad[0].buttons |= iop::kPadAnalog;
  Frame();
  EXPECT_TRUE(iop::PadIsAnalog(0));
}

// The controller is pulled out while the lock request is on its way: waiting for the mode change
// (100), for the switch to analog (103) or for pressure mode (106). The controller plugged in
// next gets analog mode, the lock and pressure mode again, and its sticks read.
TEST_F(KdPadTest, UnplugDuringAModeRequestReappliesItOnReplug) {
  for (int waiting_in : {100, 103, 106}) {
    SCOPED_TRACE(waiting_in);
    if (_kdPadServerGetCurrent()) KdPadServerFinish();
    hand.pad[0] = iop::PadSample{};
    hand.pad[0].type = iop::PadType::kDualShock2;
    iop::PadReset();
    _kdPadServerInitLibrary();
    ASSERT_EQ(KdPadServerInit(), 1);
    {
      KdPad pad(0);
      ASSERT_GT(RunUntilReady(pad), 0);
      ASSERT_FALSE(iop::PadIsLocked(0));
      pad.SetMode(3);
      bool reached = false;
      for (int i = 0; i < 40 && !reached; ++i) {
        Frame();
        reached = Port(0)._kd_mode == waiting_in;
      }
      ASSERT_TRUE(reached);
      hand.pad[0].type = iop::PadType::kNone;
      for (int i = 0; i < 3; ++i) Frame();
      EXPECT_FALSE(pad.GetActive());
      hand.pad[0].type = iop::PadType::kDualShock2;  // comes in digital and unlocked
      hand.pad[0].lx = 255;
      ASSERT_GT(RunUntilReady(pad), 0);
      EXPECT_TRUE(iop::PadIsAnalog(0));
      EXPECT_TRUE(iop::PadIsLocked(0));
      EXPECT_TRUE(iop::PadInPressMode(0));
      Frame();
      EXPECT_EQ(pad.GetOn() & KD_PAD_LS_RIGHT, KD_PAD_LS_RIGHT);  // the sticks read
    }
  }
}

TEST_F(KdPadTest, ServerAndClientMessages) {
  {
    KdPad orphan(0);
    EXPECT_EQ(g_messages.find("Pad server does not exist."), 9u) << g_messages;
    EXPECT_TRUE(orphan.CheckError());
    EXPECT_FALSE(orphan.GetActive());
  }
  g_messages.clear();
  EXPECT_EQ(KdPadServerExecute(), 0);
  EXPECT_NE(g_messages.find("pad server does not exist."), std::string::npos);
  EXPECT_EQ(KdPadServerFinish(), 0);
  ASSERT_EQ(KdPadServerInit(), 1);
  g_messages.clear();
  EXPECT_EQ(KdPadServerInit(), 0);
  EXPECT_NE(g_messages.find("pad server already exists."), std::string::npos);
  g_messages.clear();
  KdPad bad(2);
  EXPECT_NE(g_messages.find("Illegal port number."), std::string::npos);
  EXPECT_FALSE(bad.GetActive());
  EXPECT_EQ(bad.GetTag(), KdTag("PADC"));
  EXPECT_EQ(_kdPadServerGetCurrent()->GetTag(), KdTag("PADS"));
}

TEST_F(KdPadTest, ClientListKeepsItsLinksAcrossDestruction) {
  ASSERT_EQ(KdPadServerInit(), 1);
  auto* a = new KdPad(0);
  auto* b = new KdPad(1);
  auto* c = new KdPad(0);
  _kdPadServer* s = _kdPadServerGetCurrent();
  EXPECT_EQ(s->_kd_pad_client, c);
  delete c;  // the head
  EXPECT_EQ(s->_kd_pad_client, b);
  EXPECT_EQ(b->_kd_prev, nullptr);
  delete a;  // the tail
  EXPECT_EQ(b->_kd_next, nullptr);
  EXPECT_EQ(Frame(), 1);
  delete b;
  EXPECT_EQ(s->_kd_pad_client, nullptr);
}

TEST_F(KdPadTest, LibraryFailuresGiveUpAfterSixteenRetries) {
  struct Case {
    iop::PadFault fault;
    const char* message;
    int first_failing_frame;  // each failing call uses up one of the 16 retries
  };
  const Case cases[] = {{iop::PadFault::kInit, "sce pad library init error.", 17},
                        {iop::PadFault::kPortOpen, "pad open error.", 9}};  // both ports fail each frame
  for (const Case& c : cases) {
    g_messages.clear();
    iop::PadReset();
    iop::PadInjectFault(c.fault, 1000);
    ASSERT_EQ(KdPadServerInit(), 1);
    int first_failure = -1;
    for (int i = 1; i <= 20 && first_failure < 0; ++i)
      if (Frame() == 0) first_failure = i;
    EXPECT_EQ(first_failure, c.first_failing_frame) << c.message;
    EXPECT_NE(g_messages.find(c.message), std::string::npos) << g_messages;
    EXPECT_EQ(_kdPadServerGetCurrent()->_kd_mode, -1);
    EXPECT_EQ(Frame(), 0);  // stays idle
    KdPadServerFinish();
  }
  // A port whose read fails reports it for that frame.
  g_messages.clear();
  iop::PadReset();
  ASSERT_EQ(KdPadServerInit(), 1);
  KdPad pad(0);
  ASSERT_GT(RunUntilReady(pad), 0);
  iop::PadInjectFault(iop::PadFault::kRead, 1);
  EXPECT_EQ(Frame(), 0);
  EXPECT_NE(g_messages.find("pad port processing error."), std::string::npos);
  EXPECT_EQ(Frame(), 1);
}

TEST_F(KdPadTest, FinishClosesThePortsAndEndsTheLibrary) {
  ASSERT_EQ(KdPadServerInit(), 1);
  KdPad pad(0);
  ASSERT_GT(RunUntilReady(pad), 0);
  EXPECT_EQ(KdPadServerFinish(), 1);
  EXPECT_EQ(_kdPadServerGetCurrent(), nullptr);
  EXPECT_EQ(scePadGetState(0, 0), scePadStateDiscon);  // closed
  alignas(64) static u8 buf[256];
  EXPECT_EQ(scePadPortOpen(0, 0, buf), 0);  // library ended
  // A client left behind is detached, not dangling.
  EXPECT_FALSE(pad.GetActive());
}

}  // namespace
