// Debug overlays recorded into the debug environment and drawn over the frame at its end: the
// debug print (text in an 8 x 8 font of 128 characters, scaled to a square character size) and
// the CPU meter (bars of how far into the frame each checkpoint was reached, one display period
// per column, with a grey bar for the GS time of the previous frame).
#pragma once
#include "ee/memory.h"
#include "ee/types.h"
#include "veldra/vd_attribute.h"

class VdEnv;
class VdTextureSurface;
struct _vdEnvEntry;
using _vdEnvEntryFunc = int (*)(_vdEnvEntry* entry, VdEnv* env);

// Attribute stack of the debug print: declared and checked, filled by no operation.
struct _vdAttributeDPrint {
  ee::Ptr32<_vdAttributeDPrint> _vd_prev;
  VdColor _vd_color;
  s32 _vd_size;
};

// Draw work of one printed string.
struct _vdEnvEntryDPrint {
  ee::Ptr32<char> _vd_string;
  s16 _vd_size;
  s16 _vd_sx;  // line start x
  s16 _vd_x, _vd_y;
  VdColor _vd_color;
};
static_assert(sizeof(_vdEnvEntryDPrint) == 16);

// Draw work of one meter bar.
struct _vdEnvEntryDCpuMeter {
  u32 _vd_col;
  f32 _vd_sx, _vd_sy, _vd_ex, _vd_ey;
};
static_assert(sizeof(_vdEnvEntryDCpuMeter) == 20);

// The debug font: a "VTSF" chunk of a 1024 x 8 4-bit image, character c in columns 8c..8c+7.
extern const u8 _vd_dprint_data[];

// Longest printed text.
inline constexpr int VD_DPRINT_MAX_CHARS = 126;
// Depth of every overlay vertex.
inline constexpr f32 VD_DEBUG_OVERLAY_DEPTH = -16777214.0f;

// A type-2 entry of the debug environment drawn by `func` with `work`; null when none is left.
_vdEnvEntry* _vdDebugEnvEntry(_vdEnvEntryFunc func, void* work);
// Draw work of the debug environment, freed at the frame end; null when none is left.
void* _vdDebugEnvWork(unsigned size);

int VdDPrintSystemInitialize(int ConsoleX, int ConsoleY);
int VdDPrintSystemTerminate();
int VdDPrintSystemBeginFrame();
int VdDPrintSystemEndFrame();
void VdDPrintSetColor(unsigned color);
void VdDPrintSetSize(int size);
int VdDPrintGetSize();
int VdDPrint(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));

int _vdDPrintDrawEntry(int x, int y, int sx, const char* text);
int _vdDPrintRealDraw(_vdEnvEntry* entry, VdEnv* env);
void _vdDPrintResetPosition();
int _vdDPrintCheckAttributeStack();
int _vdDPrintCheckEffective();
VdTextureSurface* _vdDPrintGetTexture();
void _vdDPrintReleaseFont();

int VdDCpuMeterSystemInitialize();
int VdDCpuMeterSystemTerminate();
void VdDCpuMeterDisable();
int VdDCpuMeterSystemBeginFrame();
int VdDCpuMeterSystemEndFrame();
unsigned VdDCpuMeterCheck(unsigned color);

unsigned _vdDCpuMeterCheck(unsigned color, int bSystem);
void _vdDCpuMeterReset();
unsigned _vdDCputMeterGetCount(int bSystem);
void _vdDCputMeterCalculateTemporary();
int _vdDCpuMeterEntry(f32 sx, f32 sy, f32 ex, f32 ey, unsigned color);
int _vdDCpuMeterRealDraw(_vdEnvEntry* entry, VdEnv* env);
int _vdDCpuMeterEntryFrame();
int _vdDCpuMeterRealDrawFrame(_vdEnvEntry* entry, VdEnv* env);
void _vdDCpuMeterRealDrawFrame_Frame();
void _vdDCpuMeterRealDrawFrame_Dma();
// The reset count: the end-of-frame checkpoint of the last closed frame.
unsigned _vdDCpuMeterGetResetCount();
