// The software Graphics Synthesizer: register interface, local memory, transfers, display
// read-out and interrupts. Models the console GS as the game drives it through the GIF.
#pragma once
#include <string>
#include <vector>

#include "ee/types.h"
#include "gs/gs_regs.h"

namespace gs {

constexpr u32 kLocalMemorySize = 4u << 20;

// Power-on state: registers cleared, IMR all masked, local memory zeroed, GIF paths idle.
// Also installs the GS as the consumer of the GIF stream.
void Reset();

// General registers, as written through A+D or REGLIST (a write has its full effect:
// vertex kicks, CLUT loads, transfers, FINISH/SIGNAL events). A SIGNAL written while CSR.SIGNAL
// is still set stalls the GIF: it and all GIF data after it wait until CSR.SIGNAL is cleared.
void WriteRegister(u32 addr, u64 value);
u64 ReadRegister(u32 addr);

// Privileged registers (0x12000000 block).
void SetPmode(u64 v);
u64 GetPmode();
void SetSmode2(u64 v);
u64 GetSmode2();
void SetDispfb(u32 circuit, u64 v);  // circuit 1 or 2
u64 GetDispfb(u32 circuit);
void SetDisplay(u32 circuit, u64 v);
u64 GetDisplay(u32 circuit);
void SetBgcolor(u64 v);
u64 GetBgcolor();
u64 ReadCsr();
// Event bits written as 1 are cleared; other bits are read-only here (RESET bit resets the GS).
// Clearing SIGNAL lets a stalled GIF go on.
void WriteCsr(u64 v);
u64 ReadImr();
// The GS interrupt is level-driven: clearing a mask bit while its event is pending raises it.
void WriteImr(u64 v);
// SIGNAL/LABEL ids: SIGID in the low word, LBLID in the high word.
u64 ReadSiglblid();

// V-blank: toggles CSR.FIELD, sets CSR.VSINT, raises INTC_VBLANK_S then INTC_VBLANK_E.
void VSync();

// Local memory, addressed per pixel storage mode. bp is in 256-byte blocks, bw in 64 pixels.
// Each LocalMemory() call counts as a write to all of local memory (decoded textures are
// dropped): a caller that keeps the pointer calls it again after writing through it.
u8* LocalMemory();
void WritePixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y, u32 value);
u32 ReadPixel(u32 psm, u32 bp, u32 bw, u32 x, u32 y);
// Byte offset (nibble offset for 4-bit modes) of a pixel in local memory.
u32 PixelAddress(u32 psm, u32 bp, u32 bw, u32 x, u32 y);

// Local-to-host: after TRXDIR XDIR=1, reads the next `count` 64-bit words of the source
// rectangle (BITBLTBUF SBP/SBW/SPSM, TRXPOS SSAX/SSAY, TRXREG). Returns the words produced.
u32 ReadTransfer(u64* dst, u32 count);

// Host RGBA image (8 bits per channel, rows top to bottom).
struct Image {
  u32 width = 0;
  u32 height = 0;
  std::vector<u8> rgba;
};
// The displayed picture as PMODE, SMODE2, DISPFB1/2, DISPLAY1/2 and BGCOLOR produce it.
// Returns false (with an empty image) when no read circuit is enabled.
bool ReadDisplay(Image* out);
// Writes an image as 8-bit RGBA PNG; false with a message in `error` on failure.
bool WritePng(const std::string& path, const Image& image, std::string* error);

// Test control for a GS that is still drawing: while held, a FINISH register write is latched
// but its CSR event (and the GS interrupt) waits; ending the hold raises a waiting event. The
// synchronous stand-in otherwise finishes every kicked list inside the kick. Reset ends a hold.
void HoldFinish(bool hold);
bool FinishHeld();

}  // namespace gs

// The GS library's interrupt-mask calls, as the game names them. PutIMR returns the old mask.
u64 sceGsGetIMR();
u64 sceGsPutIMR(u64 imr);
