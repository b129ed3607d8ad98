// The window mode's live controllers through their interfaces (no window is opened): the
// mapping from held keys, buttons and axes to controller samples, rumble strengths, the default
// keyboard layout, host events into the ports, the picture's placement and the field pacing;
// and on the booted game, a key press reaching the menu input and a window close ending the run.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game_access.h"
#include "game/game_pad.h"
#include "iop/input_source.h"
#include "kaldo/kd_pad.h"
#include "live_input.h"
#include "sdl_window.h"
#include "support/game/boot_run.h"

namespace {

using host::InputSnapshot;
using iop::PadSample;
using iop::PadType;

// One snapshot and the complete sample it must map to. The loop compares every field, so a row has
// to spell out the resting value 128 even for sticks it does not touch.
struct MapCase {
  const char* what;
  InputSnapshot in;
  PadType type;
  u32 buttons;
  u8 lx, ly, rx, ry;
  std::vector<std::pair<int, u8>> pressures;  // the non-zero pressure bytes
};

// Marks the keyboard as present even when no key is held. Keys(0) is therefore an idle controller,
// while a default InputSnapshot has nothing attached and must map to kNone.
InputSnapshot Keys(u32 keys) {
  InputSnapshot s;
  s.keyboard = true;
  s.keys = keys;
  return s;
}
// Axes that are not listed keep the snapshot's defaults, which the button rows expect to read as
// centred sticks and released triggers. The axis number indexes the array unchecked, so pass only
// the kAxis constants.
InputSnapshot Pad(u32 buttons, std::initializer_list<std::pair<int, s16>> axes = {}) {
  InputSnapshot s;
  s.controller = true;
  s.buttons = buttons;
  for (auto [axis, v] : axes) s.axes[axis] = v;
  return s;
}
// The kHost button constants are bit positions and need this shift, whereas the kKey and kPad
// constants are used as masks directly.
constexpr u32 B(int button) { return 1u << button; }

TEST(LiveInputMapping, SnapshotsBecomeControllerSamples) {
  using namespace host;
  using namespace iop;
  // The trigger rows pin the threshold: 16383 gives neither button nor pressure, and 16384 presses
  // the button. Its pressure 127 agrees with 16384 * 255 / 32767 = 127.5 cut to a whole number.
  // Keys and digital buttons have no travel, so they report 255, while start, select and the stick
  // clicks set a button bit without any pressure byte.
  const MapCase cases[] = {
      {"nothing attached", InputSnapshot{}, PadType::kNone, 0, 128, 128, 128, 128, {}},
      {"keyboard at rest", Keys(0), PadType::kDualShock2, 0, 128, 128, 128, 128, {}},
      {"keyboard d-pad and cross", Keys(kKeyUp | kKeyCross), PadType::kDualShock2, kPadUp | kPadCross, 128, 128, 128, 128,
       {{kPressUp, 255}, {kPressCross, 255}}},
      {"keyboard shoulders, start and select", Keys(kKeyL1 | kKeyR2 | kKeyStart | kKeySelect), PadType::kDualShock2,
       kPadL1 | kPadR2 | kPadStart | kPadSelect, 128, 128, 128, 128, {{kPressL1, 255}, {kPressR2, 255}}},
      {"keyboard stick up-left", Keys(kKeyStickUp | kKeyStickLeft), PadType::kDualShock2, 0, 0, 0, 128, 128, {}},
      {"keyboard stick down-right", Keys(kKeyStickDown | kKeyStickRight), PadType::kDualShock2, 0, 255, 255, 128, 128, {}},
      {"opposite stick keys cancel", Keys(kKeyStickLeft | kKeyStickRight), PadType::kDualShock2, 0, 128, 128, 128, 128, {}},
      {"face buttons", Pad(B(kHostA) | B(kHostB) | B(kHostX) | B(kHostY)), PadType::kDualShock2,
       kPadCross | kPadCircle | kPadSquare | kPadTriangle, 128, 128, 128, 128,
       {{kPressCross, 255}, {kPressCircle, 255}, {kPressSquare, 255}, {kPressTriangle, 255}}},
      {"stick clicks, start, back, d-pad", Pad(B(kHostLeftStick) | B(kHostRightStick) | B(kHostStart) | B(kHostBack) |
                                              B(kHostDpadLeft) | B(kHostDpadDown)),
       PadType::kDualShock2, kPadL3 | kPadR3 | kPadStart | kPadSelect | kPadLeft | kPadDown, 128, 128, 128, 128,
       {{kPressLeft, 255}, {kPressDown, 255}}},
      {"shoulders", Pad(B(kHostLeftShoulder) | B(kHostRightShoulder)), PadType::kDualShock2, kPadL1 | kPadR1, 128, 128,
       128, 128, {{kPressL1, 255}, {kPressR1, 255}}},
      {"sticks at the ends", Pad(0, {{kAxisLeftX, -32768}, {kAxisLeftY, -32768}, {kAxisRightX, 32767}, {kAxisRightY, 32767}}),
       PadType::kDualShock2, 0, 0, 0, 255, 255, {}},
      {"sticks centred", Pad(0, {{kAxisLeftX, 0}, {kAxisRightY, 0}}), PadType::kDualShock2, 0, 128, 128, 128, 128, {}},
      {"triggers below half-way", Pad(0, {{kAxisTriggerLeft, 16383}, {kAxisTriggerRight, 100}}), PadType::kDualShock2, 0,
       128, 128, 128, 128, {}},
      {"triggers half and full", Pad(0, {{kAxisTriggerLeft, 16384}, {kAxisTriggerRight, 32767}}), PadType::kDualShock2,
       kPadL2 | kPadR2, 128, 128, 128, 128, {{kPressL2, 127}, {kPressR2, 255}}},
  };
  for (const MapCase& c : cases) {
    const PadSample s = MapPadSample(c.in);
    EXPECT_EQ(s.type, c.type) << c.what;
    EXPECT_EQ(s.buttons, c.buttons) << c.what;
    EXPECT_EQ(s.lx, c.lx) << c.what;
    EXPECT_EQ(s.ly, c.ly) << c.what;
    EXPECT_EQ(s.rx, c.rx) << c.what;
    EXPECT_EQ(s.ry, c.ry) << c.what;
    // Starting from all zeros makes each pressure a row leaves out an expectation of zero, so a
    // stray pressure fails as well as a missing one.
    u8 expected[kPressCount] = {};
    for (auto [i, v] : c.pressures) expected[i] = v;
    for (int i = 0; i < kPressCount; ++i) EXPECT_EQ(s.pressure[i], expected[i]) << c.what << " pressure " << i;
  }
}

TEST(LiveInputMapping, KeyboardAndControllerShareTheFirstPort) {
  using namespace host;
  // The controller pushes left Y to 32767, which alone would give 255, while the keyboard holds
  // stick-up, which gives 0. The opposite ends show that the key replaces the axis instead of
  // being added to it. Buttons are merged: cross comes from the controller and circle from the
  // keyboard.
  InputSnapshot s = Pad(B(kHostA), {{kAxisLeftY, 32767}, {kAxisLeftX, -32768}});
  s.keyboard = true;
  s.keys = kKeyCircle | kKeyStickUp;
  const PadSample p = MapPadSample(s);
  EXPECT_EQ(p.buttons, iop::kPadCross | iop::kPadCircle);
  EXPECT_EQ(p.ly, 0);   // the keys win on their axis
  EXPECT_EQ(p.lx, 0);   // the controller keeps the other
}

TEST(LiveInputMapping, StickBytesAreCentredAt128) {
  struct Row {
    s16 axis;
    u8 byte;
  };
  // Each byte covers 256 axis values, as in (axis + 32768) / 256 rounded down: -256 gives 32512 /
  // 256 = 127, 255 gives 33023 / 256 = 128 and 256 gives 129. The pairs on both sides of a step
  // catch a change of rounding.
  for (const Row r : {Row{-32768, 0}, Row{-256, 127}, Row{0, 128}, Row{255, 128}, Row{256, 129}, Row{32767, 255}})
    EXPECT_EQ(host::StickByte(r.axis), r.byte) << r.axis;
}

TEST(LiveInputMapping, MotorOutputsBecomeRumbleStrengths) {
  struct Row {
    iop::PadActuatorState motors;
    u16 low, high;
  };
  // The large motor's byte is stretched to 16 bits by 257, since 255 * 257 = 65535: 1 becomes 257
  // and 128 becomes 32896. The small motor is only on or off, so it gives 0 or 0xFFFF. Large
  // drives the low-frequency side and small the high one.
  const Row rows[] = {
      {{false, 0}, 0, 0}, {{true, 0}, 0, 0xFFFF}, {{false, 255}, 0xFFFF, 0}, {{true, 1}, 257, 0xFFFF}, {{false, 128}, 32896, 0},
  };
  for (const Row& r : rows) {
    const host::Rumble out = host::MapRumble(r.motors);
    EXPECT_EQ(out.low, r.low) << int(r.motors.large);
    EXPECT_EQ(out.high, r.high) << r.motors.small_on;
  }
}

TEST(LiveInputMapping, DefaultKeyboardLayout) {
  using namespace host;
  struct Row {
    SDL_Scancode code;
    u32 key;
  };
  // Scancodes stand for key positions, not letters, so the layout stays in the same place on
  // keyboards with other letter arrangements. The last two rows are unbound keys, which must give
  // no key bit at all.
  const Row rows[] = {
      {SDL_SCANCODE_UP, kKeyUp},         {SDL_SCANCODE_RIGHT, kKeyRight},   {SDL_SCANCODE_K, kKeyCross},
      {SDL_SCANCODE_L, kKeyCircle},      {SDL_SCANCODE_J, kKeySquare},      {SDL_SCANCODE_I, kKeyTriangle},
      {SDL_SCANCODE_Q, kKeyL1},          {SDL_SCANCODE_E, kKeyR1},          {SDL_SCANCODE_Z, kKeyL2},
      {SDL_SCANCODE_C, kKeyR2},          {SDL_SCANCODE_RETURN, kKeyStart},  {SDL_SCANCODE_BACKSPACE, kKeySelect},
      {SDL_SCANCODE_W, kKeyStickUp},     {SDL_SCANCODE_A, kKeyStickLeft},   {SDL_SCANCODE_S, kKeyStickDown},
      {SDL_SCANCODE_D, kKeyStickRight},  {SDL_SCANCODE_F1, 0},              {SDL_SCANCODE_SPACE, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(KeyForScancode(r.code), r.key) << SDL_GetScancodeName(r.code);
}

// SDL_Event is a union, so it is cleared as a whole before the type and the fields of that type
// are set; otherwise the handler could read leftover stack bytes.
SDL_Event KeyEvent(u32 type, SDL_Scancode code) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.key.keysym.scancode = code;
  return e;
}
// `which` is the joystick instance id that was given to Attach, not a port number. The tests use
// ids from 40 up so that the two cannot be mixed up unnoticed.
SDL_Event ButtonEvent(u32 type, SDL_JoystickID which, u8 button) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.cbutton.which = which;
  e.cbutton.button = button;
  return e;
}
SDL_Event WindowClose() {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  return e;
}

TEST(LiveInputEvents, KeysAndControllersFeedTheirPorts) {
  // The two objects work as a pair: what `events` handles shows up in the next sample taken from
  // `source`. The source is declared first because the events object is given its address.
  host::LiveInputSource source;
  host::LiveInputEvents events(&source);
  PadSample s;
  // The keyboard keeps port 0 plugged; port 1 is empty.
  source.Sample(0, 0, &s);
  EXPECT_EQ(s.type, PadType::kDualShock2);
  source.Sample(1, 0, &s);
  EXPECT_EQ(s.type, PadType::kNone);

  // A false result means the run goes on; only a request to end gives true.
  EXPECT_FALSE(events.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_K)));
  source.Sample(0, 1, &s);
  EXPECT_EQ(s.buttons, iop::kPadCross);
  events.Handle(KeyEvent(SDL_KEYUP, SDL_SCANCODE_K));
  source.Sample(0, 2, &s);
  EXPECT_EQ(s.buttons, 0u);

  // First controller to port 0, second to port 1, a third finds no port.
  EXPECT_EQ(events.Attach(40, nullptr), 0);
  EXPECT_EQ(events.Attach(41, nullptr), 1);
  EXPECT_EQ(events.Attach(42, nullptr), -1);
  events.Handle(ButtonEvent(SDL_CONTROLLERBUTTONDOWN, 41, SDL_CONTROLLER_BUTTON_START));
  // Controller 42 got no port, so its A button must go nowhere. The sample of port 0 below checks
  // this: cross would show there if unknown ids fell back to the first port.
  events.Handle(ButtonEvent(SDL_CONTROLLERBUTTONDOWN, 42, SDL_CONTROLLER_BUTTON_A));
  source.Sample(1, 3, &s);
  EXPECT_EQ(s.type, PadType::kDualShock2);
  EXPECT_EQ(s.buttons, iop::kPadStart);
  source.Sample(0, 3, &s);
  EXPECT_EQ(s.buttons, 0u);
  SDL_Event axis;
  std::memset(&axis, 0, sizeof axis);
  axis.type = SDL_CONTROLLERAXISMOTION;
  axis.caxis.which = 40;
  axis.caxis.axis = SDL_CONTROLLER_AXIS_RIGHTX;
  axis.caxis.value = -32768;
  events.Handle(axis);
  source.Sample(0, 4, &s);
  EXPECT_EQ(s.rx, 0);

  // Removing a controller unplugs its port; the keyboard's port stays.
  SDL_Event removed;
  std::memset(&removed, 0, sizeof removed);
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  removed.cdevice.which = 41;
  events.Handle(removed);
  source.Sample(1, 5, &s);
  EXPECT_EQ(s.type, PadType::kNone);
  removed.cdevice.which = 40;
  events.Handle(removed);
  source.Sample(0, 5, &s);
  EXPECT_EQ(s.type, PadType::kDualShock2);
  // The stick was still held at its left end when controller 40 was removed. The axis must return
  // to centre with the removal, or the port, still plugged through the keyboard, would keep
  // steering left.
  EXPECT_EQ(s.rx, 128);
  // The freed port takes the next controller.
  EXPECT_EQ(events.Attach(43, nullptr), 0);

  // Motors reported by libpad are kept per port.
  source.Actuate(1, true, 9);
  // No controller is on port 1 at this point, since 41 was removed and 43 went to port 0. The
  // motor state is kept all the same, and it must not leak into port 0.
  EXPECT_TRUE(source.Motors(1).small_on);
  EXPECT_EQ(source.Motors(1).large, 9);
  EXPECT_FALSE(source.Motors(0).small_on);
}

TEST(LiveInputEvents, QuitAndWindowCloseAskForTheEnd) {
  host::LiveInputSource source;
  host::LiveInputEvents events(&source);
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  EXPECT_TRUE(events.Handle(quit));
  EXPECT_TRUE(events.Handle(WindowClose()));
  // Only the window sub-event differs from a close, so this shows that the event type alone does
  // not end the run.
  SDL_Event moved = WindowClose();
  moved.window.event = SDL_WINDOWEVENT_MOVED;
  EXPECT_FALSE(events.Handle(moved));
}

TEST(WindowPresentation, PictureKeepsItsAspectCentred) {
  struct Row {
    u32 pw, ph;
    int ww, wh;
    SDL_Rect r;
  };
  // The smaller of the two scales applies to both sides, and the space left over is halved. For
  // 320x448 the scales are 0.5 and 1, giving 320x224 and y = (448 - 224) / 2 = 112. A window or
  // picture without area gives an empty rectangle rather than a division by zero.
  const Row rows[] = {
      {640, 448, 640, 448, {0, 0, 640, 448}},
      {640, 448, 640, 480, {0, 16, 640, 448}},
      {640, 448, 1280, 448, {320, 0, 640, 448}},
      {640, 448, 320, 448, {0, 112, 320, 224}},
      {640, 448, 0, 480, {0, 0, 0, 0}},
      {0, 0, 640, 480, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    const SDL_Rect out = host::FitPicture(r.pw, r.ph, r.ww, r.wh);
    EXPECT_EQ(out.x, r.r.x) << r.ww << "x" << r.wh;
    EXPECT_EQ(out.y, r.r.y) << r.ww << "x" << r.wh;
    EXPECT_EQ(out.w, r.r.w) << r.ww << "x" << r.wh;
    EXPECT_EQ(out.h, r.r.h) << r.ww << "x" << r.wh;
  }
}

// The picture drawn into a software renderer over a surface of win_w x win_h, read back as RGB.
std::vector<u8> PresentToSurface(const gs::Image& picture, int win_w, int win_h) {
  // RGBA32 fixes the byte order in memory on any host, so the first three bytes of each pixel are
  // red, green and blue.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, win_w, win_h, 32, SDL_PIXELFORMAT_RGBA32);
  EXPECT_NE(surface, nullptr) << SDL_GetError();
  std::vector<u8> rgb;
  // ASSERT macros cannot be used in a function that returns a value, and EXPECT does not stop it,
  // so the null case is left by hand. The empty result then also fails the caller's comparison.
  if (!surface) return rgb;
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  EXPECT_NE(renderer, nullptr) << SDL_GetError();
  if (renderer) {
    host::PictureStage stage;
    host::PresentPicture(renderer, &stage, &picture);
    for (int y = 0; y < win_h; ++y) {
      // Rows are stepped by the surface's pitch, which may be larger than win_w * 4.
      const u8* row = static_cast<const u8*>(surface->pixels) + y * surface->pitch;
      for (int x = 0; x < win_w; ++x) rgb.insert(rgb.end(), row + x * 4, row + x * 4 + 3);
    }
    // The order matters: the texture belongs to the renderer, and the renderer draws into the
    // surface, so each goes before what it depends on.
    if (stage.texture) SDL_DestroyTexture(stage.texture);
    SDL_DestroyRenderer(renderer);
  }
  SDL_FreeSurface(surface);
  return rgb;
}

// The alpha runs from 0 to 224 in steps of 32. With blending left on, the first pixel would vanish
// completely and the others would be dimmed.
gs::Image Pattern() {
  gs::Image img;
  img.width = 4;
  img.height = 2;
  // Distinct colours; the alpha of the display read-out varies and must not darken them.
  for (u32 i = 0; i < 8; ++i) img.rgba.insert(img.rgba.end(), {u8(10 + i), u8(100 + i), u8(200 + i), u8(i * 32)});
  return img;
}

TEST(WindowPresentation, PresentedPictureEqualsTheDisplayReadOut) {
  const gs::Image img = Pattern();
  std::vector<u8> want;
  for (u32 i = 0; i < 8; ++i) want.insert(want.end(), img.rgba.begin() + i * 4, img.rgba.begin() + i * 4 + 3);
  EXPECT_EQ(PresentToSurface(img, 4, 2), want);
  // In a wider window the picture keeps its size, centred between black bars.
  std::vector<u8> wide;
  // The bars are (8 - 4) / 2 = 2 pixels wide, which is 6 bytes of RGB on each side of a 12-byte
  // picture row.
  for (int y = 0; y < 2; ++y) {
    wide.insert(wide.end(), 6, 0);
    wide.insert(wide.end(), want.begin() + y * 12, want.begin() + y * 12 + 12);
    wide.insert(wide.end(), 6, 0);
  }
  EXPECT_EQ(PresentToSurface(img, 8, 2), wide);
  // No picture: black.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  // The surface starts out white, so a black pixel afterwards proves that presenting without a
  // picture still clears the target.
  SDL_FillRect(surface, nullptr, 0xFFFFFFFFu);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr);
  host::PictureStage stage;
  host::PresentPicture(renderer, &stage, nullptr);
  EXPECT_EQ(static_cast<const u8*>(surface->pixels)[0], 0);
  EXPECT_EQ(stage.texture, nullptr);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

TEST(WindowPresentation, FieldsLastOneFieldOfTheVideoMode) {
  // This is 1000000000 / 59.94 cut to whole nanoseconds. The exact ratio 60000 / 1001 would give
  // 16683333, so the rate constant must not be swapped without changing this value.
  EXPECT_EQ(host::FieldNanos(ee::VideoMode::kNtsc), 16683350u);  // 1 / 59.94 Hz
  EXPECT_EQ(host::FieldNanos(ee::VideoMode::kPal), 20000000u);   // 1 / 50 Hz
}

// --- on the booted game ---

struct LiveRun {
  // Members are built in the order they are declared, so the source has to stay above the events
  // object that takes its address.
  host::LiveInputSource source;
  host::LiveInputEvents events{&source};
  std::vector<int> ok;
};

TEST(LiveInputGame, KeyPressReachesTheMenuInput) {
  LiveRun live;
  gametest::BootRun run;
  // The input source is set globally and points into this test's local variable. It must be in
  // place before the run and be reset afterwards, or later tests would sample a destroyed object.
  iop::SetInputSource(&live.source);
  run.frame_limit = 60;
  run.after_frame = [&live](u32 n) {
    // The result is recorded before any key event of the same callback is handled, so a press at n
    // == 40 can show in entry 41 at the earliest. Frames count from 1, so ok[i] belongs to frame i
    // + 1.
    live.ok.push_back(CheckPadOK(0));
    if (n == 40) live.events.Handle(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_L));  // circle
    if (n == 50) live.events.Handle(KeyEvent(SDL_KEYUP, SDL_SCANCODE_L));
  };
  run.Run();
  iop::SetInputSource(nullptr);
  // This has to be an ASSERT, because the loops below index the vector up to entry 49.
  ASSERT_EQ(live.ok.size(), 60u);
  for (u32 i = 0; i < 40; ++i) EXPECT_EQ(live.ok[i], 0) << "frame " << i + 1;
  // Pressed after frame 40: libpad samples it at the v-blank that ends frame 41, and the pad
  // server reads it in frame 42, the one press edge.
  int presses = 0, first = -1;
  // The key is held for ten frames, but the menu must see a single press. Summing the results
  // catches a repeat, and `first` catches a press that arrives early or late: index 41 is frame
  // 42.
  for (u32 i = 40; i < 50; ++i) {
    presses += live.ok[i];
    if (live.ok[i] && first < 0) first = static_cast<int>(i) + 1;
  }
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(first, 42);
}

TEST(LiveInputGame, WindowCloseEndsTheRunThroughTheLauncher) {
  LiveRun live;
  gametest::BootRun run;
  run.after_frame = [&live](u32 n) {
    // The event goes through the host's own handler instead of live.events.Handle, so that the
    // close reaches the run and is remembered for WindowClosed().
    if (n == 20) host::HandleHostEvent(live.events, WindowClose());
  };
  const gametest::BootResult r = run.Run();
  // The frame during which the window was closed is the last one; no further frame runs before the
  // program ends with status 0.
  EXPECT_EQ(r.frames, 20u);
  EXPECT_EQ(r.end_code, 5);
  EXPECT_EQ(r.exit_status, 0);
  // The host's closing line then says that the window was closed.
  EXPECT_TRUE(host::WindowClosed());
}

}  // namespace
