// VU1 program residency words of the two store buffers, the program blocks of the model
// programs and their re-init and terminate blocks.
#include "gravenor/gv_vucode.h"

#include "dma/dma.h"
#include "ee/memory.h"
#include "gravenor/gv_packet.h"
#include "gravenor/gv_prim.h"
#include "gravenor/gv_system.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"
#include "vif/vif.h"

u32 _current_vu1_code[2] = {0, 0};

namespace {

constexpr u32 Vif(u32 cmd, u32 num = 0, u32 imm = 0) { return (cmd << 24) | ((num & 0xFF) << 16) | (imm & 0xFFFF); }
constexpr u32 kStcycl11 = Vif(vif::kStcycl, 0, 0x0101);
constexpr u32 UnpackV4_32(u32 num, u32 addr, bool flg) { return Vif(0x6C, num, (addr & 0x3FF) | (flg ? 0x8000 : 0)); }
constexpr u32 DmaTag(u32 id, u32 qwc) { return (id << 28) | (qwc & 0xFFFF); }

// The program's input buffers: BASE 0x280, OFFSET 0xA0 (quadwords 640 and 800).
constexpr u32 kInputBase = 0x280;
constexpr u32 kInputOffset = 0xA0;

constexpr u32 kGifRegsStRgbaqXyzf2 = gs::ST | gs::RGBAQ << 4 | gs::XYZF2 << 8;

// GIF tag template: NREG 3, PACKED, PRE with the primitive kind (the program sets NLOOP, EOP and
// the PRMODE bits); REGS ST, RGBAQ, XYZF2.
constexpr GvVuMem GifTemplate(u64 prim) {
  return GvVuMem::Pair(u64{1} << 46 | prim << 47 | u64{3} << 60, kGifRegsStRgbaqXyzf2);
}

constexpr u32 F32Bits(f32 f) { return __builtin_bit_cast(u32, f); }

// `double_buffer`: the program reads its packets from the input buffers (BASE/OFFSET set); the
// collision program reads them where ITOP points instead.
template <u32 N>
constexpr GvVuProgramBlock ProgramBlock(const char (&name)[N], bool double_buffer = true) {
  static_assert(N <= GV_VU_IMAGE_QWORDS * 16);
  GvVuProgramBlock b{};
  b.base = double_buffer ? GvVuMem::Words(DmaTag(dma::kCnt, 0), 0, Vif(vif::kBase, 0, kInputBase),
                                          Vif(vif::kOffset, 0, kInputOffset))
                         : GvVuMem::Words(DmaTag(dma::kCnt, 0), 0, Vif(vif::kNop), Vif(vif::kNop));
  b.constants_tag = GvVuMem::Words(DmaTag(dma::kCnt, GV_VU_CONSTANT_QWORDS), 0, kStcycl11,
                                   UnpackV4_32(GV_VU_CONSTANT_QWORDS, 0, false));
  // Dispatch table: row n names the handler of context id n (x) and of block type n (y); rows 16
  // to 18 the handlers of the functional-light flags 0, 1, 2 (w). The native programs dispatch by
  // the same numbers.
  for (u32 n = 0; n < 19; ++n) {
    const bool block = n <= 4 || n == 8 || n == 9;
    b.constants[n] = GvVuMem::Words(n, block ? n : 0, 0, n >= 16 ? n - 16 : 0);
  }
  b.constants[GV_VU_ROW_GIFTAG_TRIANGLE] = GifTemplate(3);
  b.constants[GV_VU_ROW_GIFTAG_STRIP] = GifTemplate(4);
  b.constants[GV_VU_ROW_GIFTAG_FAN] = GifTemplate(5);
  b.constants[GV_VU_ROW_NUMBERS] =
      GvVuMem::Words(F32Bits(255.0f), F32Bits(128.0f), F32Bits(1.0f / 8388608.0f), F32Bits(1.0f / 4096.0f));
  b.code_tag = GvVuMem::Words(DmaTag(dma::kCnt, GV_VU_IMAGE_QWORDS), 0, Vif(vif::kNop),
                              Vif(vif::kMpg, GV_VU_IMAGE_QWORDS * 2, 0));
  for (u32 q = 0; q < GV_VU_IMAGE_QWORDS; ++q) {
    u32 w[4] = {};
    for (u32 i = 0; i < 16; ++i) w[i / 4] |= u32{q * 16 + i < N ? static_cast<u8>(name[q * 16 + i]) : u8{0}} << (8 * (i % 4));
    b.code[q] = GvVuMem::Words(w[0], w[1], w[2], w[3]);
  }
  b.ret = GvVuMem::Words(DmaTag(dma::kRet, 0), 0, Vif(vif::kNop), Vif(vif::kMscal, 0, 0));
  return b;
}

constexpr GvVuReInitBlock ReInitBlock() {
  return {GvVuMem::Words(DmaTag(dma::kRet, 0), 0, Vif(vif::kNop), Vif(vif::kMscal, 0, 0))};
}

constexpr GvVuTerminateBlock TerminateBlock() {
  return {GvVuMem::Words(DmaTag(dma::kCnt, 3), 0, kStcycl11, UnpackV4_32(3, 0, true)),
          {GvVuMem::Words(1, 0, 0, GV_BLOCK_REGISTER | GV_EVENT_NEXT_BLOCK), GvVuMem::Pair(1, gs::PRMODECONT),
           GvVuMem::Words(0, 0, 0, GV_BLOCK_END | GV_EVENT_LAST_BLOCK)},
          GvVuMem::Words(DmaTag(dma::kRet, 0), 0, Vif(vif::kMscnt), Vif(vif::kFlushe))};
}

// The collision program's terminate: the same blocks unpacked to the absolute address, ITOP there.
constexpr GvVuDirectTerminateBlock DirectTerminateBlock() {
  return {GvVuMem::Words(DmaTag(dma::kCnt, 3), 0, Vif(vif::kFlushe), UnpackV4_32(3, GV_VU1_DIRECT_INPUT, false)),
          {GvVuMem::Words(1, 0, 0, GV_BLOCK_REGISTER | GV_EVENT_NEXT_BLOCK), GvVuMem::Pair(1, gs::PRMODECONT),
           GvVuMem::Words(0, 0, 0, GV_BLOCK_END | GV_EVENT_LAST_BLOCK)},
          GvVuMem::Words(DmaTag(dma::kCnt, 0), 0, Vif(vif::kItop, 0, GV_VU1_DIRECT_INPUT), Vif(vif::kNop)),
          GvVuMem::Words(DmaTag(dma::kRet, 0), 0, Vif(vif::kMscnt), Vif(vif::kFlushe))};
}

}  // namespace

const GvVuProgramBlock _gvcDrawEnter = ProgramBlock("gravenor collision", false);
const GvVuDirectTerminateBlock _gvcDrawTerminate = DirectTerminateBlock();
const GvVuProgramBlock _gvvVolumeVP_N_Enter = ProgramBlock("gravenor volume N");
const GvVuProgramBlock _gvvVolumeVP_C_Enter = ProgramBlock("gravenor volume C");

const GvVuReInitBlock _gvVuPacketReInit = ReInitBlock();
const GvVuTerminateBlock _gvVuPacketTerminate = TerminateBlock();
const GvVuReInitBlock _gvmDrawReInit = ReInitBlock();
const GvVuTerminateBlock _gvmDrawTerminate = TerminateBlock();

const GvVuProgramBlock _gvmDraw_VNPCT_N_Enter = ProgramBlock("gravenor model VNPCT N");
const GvVuProgramBlock _gvmDraw_VNPT_N_Enter = ProgramBlock("gravenor model VNPT N");
const GvVuProgramBlock _gvmDraw_VPCT_N_Enter = ProgramBlock("gravenor model VPCT N");
const GvVuProgramBlock _gvmDraw_VPT_N_Enter = ProgramBlock("gravenor model VPT N");
const GvVuProgramBlock _gvmDraw_VNPCT_C_Enter = ProgramBlock("gravenor model VNPCT C");
const GvVuProgramBlock _gvmDraw_VNPT_C_Enter = ProgramBlock("gravenor model VNPT C");
const GvVuProgramBlock _gvmDraw_VPCT_C_Enter = ProgramBlock("gravenor model VPCT C");
const GvVuProgramBlock _gvmDraw_VPT_C_Enter = ProgramBlock("gravenor model VPT C");
const GvVuProgramBlock _gvmDrawEnter_VPCT_N_10 = ProgramBlock("gravenor model VPCT N 10");
const GvVuProgramBlock _gvmDrawEnter_VPCT_C_10 = ProgramBlock("gravenor model VPCT C 10");
const GvVuProgramBlock _gvmDrawEnter_VPCT_N_11 = ProgramBlock("gravenor model VPCT N 11");
const GvVuProgramBlock _gvmDrawEnter_VPCT_C_11 = ProgramBlock("gravenor model VPCT C 11");
const GvVuProgramBlock _gvpDrawPrimitiveEnter = ProgramBlock("gravenor primitive");
const GvVuProgramBlock _gvptDrawParticleEnter = ProgramBlock("gravenor particle");

void GvInitVuCode() {
  _gvmRegisterVuPrograms();
  _current_vu1_code[0] = 0;
  _current_vu1_code[1] = 0;
}

void GvFinishVuCode() {}

void GvInvalidateVuCode(GvBufferMode bits) {
  if (bits & GV_BUFFER_OPAQUE) _current_vu1_code[0] = 0;
  if (bits & GV_BUFFER_TRANS) _current_vu1_code[1] = 0;
}

void GvSendVuCode(GvStorePointer* p, const void* block) {
  // Residency is per store buffer: a pointer into both (or neither) has no one program.
  if (p->mode != GV_BUFFER_OPAQUE && p->mode != GV_BUFFER_TRANS) _kdErrorFatalStop(KD_TRAP_ASSERT, ee::Addr(p));
  u32& slot = _current_vu1_code[p->mode == GV_BUFFER_TRANS ? 1 : 0];
  u32 target = ee::Addr(block);
  if (slot == target) {
    target = ee::Addr(&_gvVuPacketReInit);
  } else {
    slot = target;
  }
  *p->tag = GvVuMem::Words(DmaTag(dma::kCall, 0), target, Vif(vif::kNop),
                           Vif(vif::kNop));
  ++p->tag;
  ++p->num_tag;
}
