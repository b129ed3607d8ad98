// Frame runner of the rendering layer for tests.
#include "support/veldra/frame_runner.h"

#include <gtest/gtest.h>

#include "ee/memory.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_vucode.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_timer.h"
#include "quova/qvMatrix.h"
#include "quova/zgPS2.h"
#include "veldra/vd_env.h"
#include "support/hardware.h"

namespace veldratest {

FrameRunner::FrameRunner(const FrameSetup& setup) {
  testsupport::ResetHardware();
  _kdErrorSystemInit();
  const bool frame = setup.mode == VD_FRAME_BUFFER_MODE_FRAME;
  const short w = static_cast<short>(setup.width);
  const short h = static_cast<short>(frame ? setup.height / 2 : setup.height);
  sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_INTERLACE, SCE_GS_NTSC, frame ? SCE_GS_FRAME : SCE_GS_FIELD);
  sceGsSetDefDBuff(&dbuff_, SCE_GS_PSMCT32, w, h, SCE_GS_ZGEQUAL, SCE_GS_PSMZ24, SCE_GS_CLEAR);
  sceGsSetHalfOffset(&dbuff_.draw0, 2048, 2048, 0);
  sceGsSetHalfOffset(&dbuff_.draw1, 2048, 2048, 1);  // the other field, half a line down
  ZPS.db = dbuff_;  // the graphics library's copy, read by its store-buffer start
  KdTimerSystemInitialize(nullptr);
  qvInitMatrix(matrix_stack_, kMatrixStackSize);

  const VdSystemInitParam param = {60.0f, 1, setup.width, setup.height, 0.0f, 0.0f, setup.mode};
  EXPECT_EQ(VdSystemInit(&param), 1);
  const int size = VdSystemBufferCalculateSize(&setup.budget);
  block_ = static_cast<u8*>(ee::Memalign(64, static_cast<std::size_t>(size)));
  EXPECT_EQ(VdSystemBufferInit(&setup.budget, block_), 1);
}

FrameRunner::~FrameRunner() {
  VdSystemBufferFinish();
  VdSystemFinish();
  ee::Free(block_);
  KdTimerSystemFinish();
  _kdErrorSystemInit();
}

int FrameRunner::Begin() { return VdSystemBeginFrame(&dbuff_, ++frame_); }
int FrameRunner::End() { return VdSystemEndFrame(); }

namespace {
const std::function<void()>* g_body = nullptr;

int DrawBody(_vdEnvEntry*, VdEnv*) {
  (*g_body)();
  return 1;
}
}  // namespace

void FrameRunner::Render(const std::function<void()>& body) {
  // An environment renders once a frame: each call draws through a fresh one.
  VdEnv env(nullptr, 1);
  VdEnv* const before = VdEnvGet();
  VdEnvSet(&env);
  g_body = &body;
  if (body) {
    _vdEnvEntry* e = env._getEntryEx(VD_ENTRY_TYPE_DRAW);
    e->_vd_entry_work->_vd_func = DrawBody;
  }
  EXPECT_EQ(env.Render(0), 1);
  g_body = nullptr;
  VdEnvSet(before);
}

void FrameRunner::Frame(int renders) {
  Begin();
  for (int i = 0; i < renders; ++i) Render();
  End();
}

namespace {
std::vector<std::string>* g_lines = nullptr;
}  // namespace

PrintCapture::PrintCapture() {
  g_lines = &lines_;
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
  _kdErrorSetUserOutput([](const char* text) {
    if (g_lines) g_lines->push_back(text);
  });
}

PrintCapture::~PrintCapture() {
  _kdErrorSystemInit();
  g_lines = nullptr;
}

std::string PrintCapture::Text() const {
  std::string s;
  for (const std::string& l : lines_) s += l;
  return s;
}

std::vector<std::pair<u32, u64>> RegisterWrites(const std::vector<u128>& stream) {
  std::vector<std::pair<u32, u64>> out;
  std::size_t i = 0;
  while (i < stream.size()) {
    const u128 tag = stream[i++];
    const u32 nloop = static_cast<u32>(tag.lo & 0x7FFF);
    const u32 flg = static_cast<u32>((tag.lo >> 58) & 3);
    u32 nreg = static_cast<u32>(tag.lo >> 60);
    if (nreg == 0) nreg = 16;
    if (flg == 0) {  // PACKED
      for (u32 l = 0; l < nloop; ++l) {
        for (u32 r = 0; r < nreg && i < stream.size(); ++r, ++i) {
          const u32 desc = static_cast<u32>((tag.hi >> (4 * r)) & 0xF);
          if (desc == 0xE) out.emplace_back(static_cast<u32>(stream[i].hi & 0xFF), stream[i].lo);
          if (desc == 0x0) out.emplace_back(gs::PRIM, stream[i].lo & 0x7FF);
        }
      }
    } else if (flg == 1) {  // REGLIST: two registers per quadword
      i += (static_cast<std::size_t>(nloop) * nreg + 1) / 2;
    } else {  // IMAGE
      i += nloop;
    }
  }
  return out;
}

}  // namespace veldratest
