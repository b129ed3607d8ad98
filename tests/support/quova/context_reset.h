// Fresh console and GS context image for tests of packets that carry context registers: kernel,
// DMA and GS reset, the library contexts initialised, context 0 current, dirty-only sending and
// the start-up packet sent (so no register is dirty afterwards).
#pragma once
#include "dma/dma.h"
#include "ee/kernel.h"
#include "gs/gs.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/xpsContext.h"

namespace quovatest {

inline void ResetContextImage() {
  ee::ResetKernel();
  dma::Reset();
  gs::Reset();
  for (QVS_CONTEXT& c : _qv_context_) qvInitContext(&c);
  qvSetCurrentContext(0);
  qvSetContextSendModePS2(0);
  _qv_punchthrough_mode_ = 0;
  xpsInitCtxMain();
}

}  // namespace quovatest
