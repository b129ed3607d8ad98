// Residency of the renderer's VU1 programs and their program blocks: per store buffer, the
// program block last called in that buffer's chain, so a draw uploads a program only when a
// different one is resident.
#pragma once
#include "gravenor/gv_types.h"

struct GvStorePointer;

// Indexed by buffer: [0] opaque, [1] translucent. The address of the program block, or 0.
extern u32 _current_vu1_code[2];

// Program constants every program block uploads to VU1 quadwords 0..31.
inline constexpr u32 GV_VU_CONSTANT_QWORDS = 32;
// Rows of the constant block after the dispatch table: the GIF tag templates (NREG 3, ST RGBAQ
// XYZF2) of the three primitive kinds, and the numeric constants.
enum : u32 {
  GV_VU_ROW_GIFTAG_TRIANGLE = 19,
  GV_VU_ROW_GIFTAG_STRIP = 20,
  GV_VU_ROW_GIFTAG_FAN = 21,
  GV_VU_ROW_NUMBERS = 22,  // 255, 128, 1/2^23, 1/4096
};
// VU1 data memory of the model programs (quadword addresses): the parameter block, their drawing
// state, the light block, the strip history, the lighting cache and the matrix slots. The GIF
// output is built between the light block and the strip history.
enum : u32 {
  GV_VU1_PARAMETER = 32,
  GV_VU1_STATE = 56,
  GV_VU1_STATE_END = 80,
  GV_VU1_LIGHT = 80,
  GV_VU1_STRIP = 416,
  GV_VU1_STRIP_END = 420,
  GV_VU1_CACHE = 475,
  GV_VU1_CACHE_END = 640,
  GV_VU1_INPUT = 640,
  GV_VU1_MATRIX = 960,
};
// Upload of a program's code: the bytes its MPG command carries (the key its native function is
// registered under), two quadwords naming the program.
inline constexpr u32 GV_VU_IMAGE_QWORDS = 2;

// A program block: BASE/OFFSET, the constants, the code upload, RET with MSCAL 0.
struct alignas(16) GvVuProgramBlock {
  GvVuMem base;
  GvVuMem constants_tag;
  GvVuMem constants[GV_VU_CONSTANT_QWORDS];
  GvVuMem code_tag;
  GvVuMem code[GV_VU_IMAGE_QWORDS];
  GvVuMem ret;
};

// A re-init block (RET with MSCAL 0) and a terminate block (a register block PRMODECONT = 1,
// then the empty last block; RET with continue and FLUSHE).
struct alignas(16) GvVuReInitBlock {
  GvVuMem ret;
};
struct alignas(16) GvVuTerminateBlock {
  GvVuMem cnt;
  GvVuMem packet[3];
  GvVuMem ret;
};

extern const GvVuReInitBlock _gvVuPacketReInit;
extern const GvVuTerminateBlock _gvVuPacketTerminate;
extern const GvVuReInitBlock _gvmDrawReInit;
extern const GvVuTerminateBlock _gvmDrawTerminate;

// The model programs: four vertex formats without (_N_) and with (_C_) clipping, and the game's
// plug-ins 10 and 11.
extern const GvVuProgramBlock _gvmDraw_VNPCT_N_Enter, _gvmDraw_VNPT_N_Enter, _gvmDraw_VPCT_N_Enter,
    _gvmDraw_VPT_N_Enter;
extern const GvVuProgramBlock _gvmDraw_VNPCT_C_Enter, _gvmDraw_VNPT_C_Enter, _gvmDraw_VPCT_C_Enter,
    _gvmDraw_VPT_C_Enter;
extern const GvVuProgramBlock _gvmDrawEnter_VPCT_N_10, _gvmDrawEnter_VPCT_C_10, _gvmDrawEnter_VPCT_N_11,
    _gvmDrawEnter_VPCT_C_11;

// The collision program (packets unpacked to an absolute address, ITOP there) and its terminate,
// and the shadow-volume programs without and with clipping.
inline constexpr u32 GV_VU1_DIRECT_INPUT = 128;
struct alignas(16) GvVuDirectTerminateBlock {
  GvVuMem cnt;
  GvVuMem packet[3];
  GvVuMem itop;
  GvVuMem ret;
};
extern const GvVuProgramBlock _gvcDrawEnter;
extern const GvVuDirectTerminateBlock _gvcDrawTerminate;
extern const GvVuProgramBlock _gvvVolumeVP_N_Enter, _gvvVolumeVP_C_Enter;

// Registers the native model programs with the VU1 runtime under their blocks' code uploads
// (again after the runtime's table was cleared); GvInitVuCode calls it.
void _gvmRegisterVuPrograms();

void GvInitVuCode();
void GvFinishVuCode();
// Bit 0 forgets the opaque buffer's program, bit 1 the translucent buffer's.
void GvInvalidateVuCode(GvBufferMode bits);
// Calls the program block from the store pointer's chain, or only restarts the program when the
// block is already resident there. p must be of mode OPAQUE or TRANS.
void GvSendVuCode(GvStorePointer* p, const void* block);
