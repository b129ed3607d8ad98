// Controller input of the game: the two game pads of the GameSystem read by the menu input
// functions, and the play input's own pad clients whose state is copied once a frame.
#pragma once
#include "ee/types.h"

class KdPad;
struct KdChunk;

// Key masks the game tests.
inline constexpr u64 kPadMaskAnyButton = 0x33F0;
inline constexpr u64 kPadMaskStart = 0x1000;
inline constexpr u64 kPadMaskSelect = 0x2000;
inline constexpr u64 kPadMaskOkGame = 0x30;
inline constexpr u64 kPadMaskCancelGame = 0x180;
inline constexpr u64 kPadMaskOk = 0x10A0;
inline constexpr u64 kPadMaskCancel = 0x10;
inline constexpr u64 kPadMaskMenuUp = 0x10000000;
inline constexpr u64 kPadMaskMenuDown = 0x20000000;
inline constexpr u64 kPadMaskMenuLeft = 0x40000000;
inline constexpr u64 kPadMaskMenuRight = 0x80000000;
inline constexpr u64 kPadMaskR1 = 0x800;
inline constexpr u64 kPadMaskL1 = 0x400;
// Pad client mode: analog, locked.
inline constexpr u32 kGamePadMode = 3;
// Dead zone and key threshold of the play input's analog channels.
inline constexpr s16 kPlayPadAnalogLimit = 64;
// PadGetPush / PadGetPress port number meaning either port.
inline constexpr int kPadEitherPort = 255;

// One port's pad client, in analog locked mode when a controller is there at construction.
class GamePad {
 public:
  explicit GamePad(int port);
  ~GamePad();
  GamePad(const GamePad&) = delete;
  GamePad& operator=(const GamePad&) = delete;
  KdPad* GetPad() const { return _pad; }

 private:
  KdPad* _pad;
};

// The play input of one port, copied by PadSystemProc.
struct PerPad {
  u64 on;
  u64 press;
  u64 release;
  s16 analog[4];  // channels 1, 3, 0 and 2
};
extern PerPad perPad[2];
extern KdPad* pPerPad[2];

KdPad* GetMainPad();
KdPad* GetSubPad();

// Menu input; port non-zero selects the sub pad. 0 when that pad does not exist.
int CheckPadAnyButton(u8 port);
int CheckPadAnyButtonAndStick();
int CheckPadSTART(u8 port);
int CheckPadOK_Game(u8 port);
int CheckPadCancel_Game(u8 port);
int CheckPadOK(u8 port);
int CheckPadCancel(u8 port);
int CheckPadUp(u8 port);
int CheckPadDown(u8 port);
int CheckPadLeft(u8 port);
int CheckPadRight(u8 port);
int CheckPadR1(u8 port, u8 mode);
int CheckPadL1(u8 port, u8 mode);
// Start and select both held on port 0.
int CheckPadDemoReset();
// mode 0: pressed this frame; 1: pressed or repeated; 2: held; any other: 0.
int CheckPadPortMode(u64 mask, u8 port, u8 mode);

// Play input.
void PadSystemInit();
void PadSystemTerm();
void PadSystemProc();
int PadGetPush(int port, u64 mask);
int PadGetPress(int port, u64 mask);
s16 PadGetAnalogX1(int port);
s16 PadGetAnalogY1(int port);
s16 PadGetAnalogX2(int port);
s16 PadGetAnalogY2(int port);

// Body size plus header size of a chunk.
u32 GetCnkSize(const KdChunk* chunk);
