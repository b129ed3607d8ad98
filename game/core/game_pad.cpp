// Game pads, the menu input functions and the play input.
#include "game/game_pad.h"

#include "game/game_system.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_pad.h"

// Answers button and stick questions along two separate paths. The menu functions ask the game
// system's main or sub pad directly at the time of the call. The play functions read perPad, a
// snapshot that PadSystemProc copies from the pads made by PadSystemInit, so they see new input
// only after it has run. A missing pad reads as no input on both paths.
PerPad perPad[2] = {};
// Owned from PadSystemInit to PadSystemTerm; a null entry makes PadSystemProc clear that port's
// record.
KdPad* pPerPad[2] = {};

namespace {
// Channels copied into PerPad::analog, in order.
constexpr int kPerPadChannels[4] = {1, 3, 0, 2};

// Any port other than 0 means the sub pad.
KdPad* MenuPad(u8 port) { return port ? GetSubPad() : GetMainPad(); }

int PressedMask(u8 port, u64 mask) { return CheckPadPortMode(mask, port, 0); }
int RepeatedMask(u8 port, u64 mask) { return CheckPadPortMode(mask, port, 1); }

// The cached records a port number selects: one, or both for kPadEitherPort.
template <typename F>
int AnyPort(int port, F test) {
  if (port == kPadEitherPort) return test(perPad[0]) || test(perPad[1]) ? 1 : 0;
  if (port < 0 || port > 1) return 0;
  return test(perPad[port]) ? 1 : 0;
}

// Sticks have no combined form for two ports; a port other than 0 or 1 reads as 0.
s16 Analog(int port, int slot) { return port >= 0 && port <= 1 ? perPad[port].analog[slot] : 0; }
}  // namespace

GamePad::GamePad(int port) : _pad(new KdPad(port)) {
  if (_pad->GetActive()) _pad->SetMode(kGamePadMode);
}

GamePad::~GamePad() { delete _pad; }

KdPad* GetMainPad() { return gameSystem ? gameSystem->GetMainPad() : nullptr; }
KdPad* GetSubPad() { return gameSystem ? gameSystem->GetSubPad() : nullptr; }

int CheckPadPortMode(u64 mask, u8 port, u8 mode) {
  const KdPad* pad = MenuPad(port);
  if (!pad) return 0;
  switch (mode) {
    case 0: return pad->Press(mask) ? 1 : 0;
    // The first press counts as well as the repeats, so a menu moves at once and then keeps moving
    // while the button is held.
    case 1: return pad->Press(mask) || pad->Repeat(mask) ? 1 : 0;
    case 2: return pad->On(mask) ? 1 : 0;
    default: return 0;
  }
}

int CheckPadAnyButton(u8 port) { return PressedMask(port, kPadMaskAnyButton); }
// Of the directions, only up and down are added, and only port 0 is read.
int CheckPadAnyButtonAndStick() { return CheckPadAnyButton(0) || CheckPadUp(0) || CheckPadDown(0) ? 1 : 0; }
int CheckPadSTART(u8 port) { return PressedMask(port, kPadMaskStart); }
int CheckPadOK_Game(u8 port) { return PressedMask(port, kPadMaskOkGame); }
int CheckPadCancel_Game(u8 port) { return PressedMask(port, kPadMaskCancelGame); }
int CheckPadOK(u8 port) { return PressedMask(port, kPadMaskOk); }
int CheckPadCancel(u8 port) { return PressedMask(port, kPadMaskCancel); }
int CheckPadUp(u8 port) { return RepeatedMask(port, kPadMaskMenuUp); }
int CheckPadDown(u8 port) { return RepeatedMask(port, kPadMaskMenuDown); }
int CheckPadLeft(u8 port) { return RepeatedMask(port, kPadMaskMenuLeft); }
int CheckPadRight(u8 port) { return RepeatedMask(port, kPadMaskMenuRight); }
int CheckPadR1(u8 port, u8 mode) { return CheckPadPortMode(kPadMaskR1, port, mode); }
int CheckPadL1(u8 port, u8 mode) { return CheckPadPortMode(kPadMaskL1, port, mode); }

int CheckPadDemoReset() {
  const KdPad* pad = GetMainPad();
  if (!pad) return 0;
  // Compares against the whole mask because both buttons must be held; START alone leaves a
  // nonzero but incomplete value and gives 0.
  return (pad->GetOn() & (kPadMaskStart | kPadMaskSelect)) == (kPadMaskStart | kPadMaskSelect) ? 1 : 0;
}

// Makes new pads on each call, so PadSystemTerm has to run before it is called again.
void PadSystemInit() {
  for (int port = 0; port < 2; ++port) {
    KdPad* pad = new KdPad(port);
    pPerPad[port] = pad;
    for (int ch = 0; ch < KD_PAD_ANALOG_CHANNELS; ++ch) {
      KdPadAnalogConfig cfg;
      // The current settings are read first so that only the minimum and threshold change.
      pad->GetAnalogConfig(ch, &cfg);
      cfg.minimum = kPlayPadAnalogLimit;
      cfg.threshold = kPlayPadAnalogLimit;
      pad->SetAnalogConfig(ch, &cfg);
    }
    pad->SetMode(kGamePadMode);
  }
}

void PadSystemTerm() {
  // Iterates by reference so that the stored pointers themselves become null. The snapshots are
  // cleared below, so buttons held at shut-down do not linger.
  for (KdPad*& pad : pPerPad) {
    delete pad;
    pad = nullptr;
  }
  for (PerPad& p : perPad) p = PerPad{};
}

// Must run once per frame before the play input is read; otherwise the queries repeat the previous
// state.
void PadSystemProc() {
  for (int port = 0; port < 2; ++port) {
    const KdPad* pad = pPerPad[port];
    PerPad& p = perPad[port];
    if (!pad) {
      p = PerPad{};
      continue;
    }
    p.on = pad->GetOn();
    p.press = pad->GetPress();
    p.release = pad->GetRelease();
    for (int i = 0; i < 4; ++i) p.analog[i] = pad->GetAnalogModified(kPerPadChannels[i]);
  }
}

int PadGetPush(int port, u64 mask) {
  // True when at least one button of the mask is held, not necessarily all of them.
  return AnyPort(port, [mask](const PerPad& p) { return (p.on & mask) != 0; });
}
int PadGetPress(int port, u64 mask) {
  return AnyPort(port, [mask](const PerPad& p) { return (p.press & mask) != 0; });
}
// Slots of PerPad::analog: 0 channel 1, 1 channel 3, 2 channel 0, 3 channel 2.
s16 PadGetAnalogX1(int port) { return Analog(port, 0); }
// The slots do not follow the X1, Y1, X2, Y2 order: Y1 is slot 2 and X2 is slot 1.
s16 PadGetAnalogY1(int port) { return Analog(port, 2); }
s16 PadGetAnalogX2(int port) { return Analog(port, 1); }
s16 PadGetAnalogY2(int port) { return Analog(port, 3); }

// Full length of a chunk with its header: a size of 256 and a headsize of 32 give 288. Null gives
// 0.
u32 GetCnkSize(const KdChunk* chunk) { return chunk ? chunk->size + chunk->headsize : 0; }
