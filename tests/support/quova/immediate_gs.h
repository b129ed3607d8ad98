// Test set-up shared by the immediate-mode builder tests: a 64x32 frame and Z buffer on the
// software GS, the screen mapping of the library, packets sent straight to the GS, and helpers
// to read the recorded GIF stream back as primitive tags and register quadwords.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ee/types.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvView.h"
#include "quova/xpsContext.h"
#include "support/gif_recorder.h"
#include "support/hardware.h"

namespace immtest {

inline constexpr u32 kW = 64, kH = 32;

// Frame at page 0, Z buffer (32-bit) at page 1, origin of the frame at GS (2016, 2032): with the
// centre offsets at 2048, 2D screen pixel (x, y) lands on frame pixel (x, y) and the 3D screen
// centre on frame pixel (32, 16).
inline void SetUpGs() {
  testsupport::ResetHardware();
  static QVS_STOREBUFFER rec[1];
  qvInitStoreBuffer(rec, 1);  // no buffer open: display lists go straight to the GS
  xpsInitCtxMain();
  qvSetCurrentContext(0);
  qvFogDisable();
  gs::WriteRegister(gs::FRAME_1, u64{kW / 64} << 16);
  gs::WriteRegister(gs::ZBUF_1, 1);
  gs::WriteRegister(gs::XYOFFSET_1, u64{(2048 - kW / 2) * 16} | u64{(2048 - kH / 2) * 16} << 32);
  gs::WriteRegister(gs::SCISSOR_1, u64{kW - 1} << 16 | u64{kH - 1} << 48);
  gs::WriteRegister(gs::PRMODECONT, 1);

  QVS_SCREEN s{};
  s.w = kW;
  s.h = kH;
  s.cx = 0;  // the GS centre offsets carry the screen centre
  s.cy = 0;
  s.dist = 32;
  s.ax = s.ay = 1;
  s.aspect = 1;
  s.xad = 32;
  s.yad = -32;
  s.ooxad = 1.0f / 32;
  s.ooyad = -1.0f / 32;
  _qv_screen_ps2_ = s;
  _qv_screen_ = s;
  _qv_aspect_2d_ = {1, 1, 1};
  _qv_ps2_adjx2_ = 2048;
  _qv_ps2_adjy2_ = 2048;
  _qv_zbias_2d_ = 0;
  _qv_zmult_2d_ = 1;
  _qv_zbias_3d_ = 0;
  _qv_zmult_3d_ = 1000;
  _qv_clip_.n_clip = 1;
  _qv_clip_.f_clip = 1000;
}

inline u32 Pixel(u32 x, u32 y) { return gs::ReadPixel(gs::PSMCT32, 0, 1, x, y); }

inline u32 Word(const u128& q, int i) {
  const u64 d = i < 2 ? q.lo : q.hi;
  return static_cast<u32>(d >> (32 * (i & 1)));
}
inline f32 FloatOf(const u128& q, int i) {
  const u32 w = Word(q, i);
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

// One recorded packet: its primitive tags, each with the register quadwords that follow it.
struct Prim {
  gs::GifTag tag;
  std::vector<u128> data;
};
struct Packet {
  std::vector<u128> setup;  // A+D quadwords before the first primitive tag
  std::vector<Prim> prims;
};

// Splits a recorded GIF stream into packets (each ends at a tag with EOP) and primitives.
inline std::vector<Packet> Packets(const testsupport::GifRecorder& rec) {
  std::vector<Packet> out;
  const std::vector<u128> s = rec.Stream();
  size_t i = 0;
  Packet cur;
  while (i < s.size()) {
    const gs::GifTag t{s[i].lo, s[i].hi};
    ++i;
    const u32 n = t.NLOOP() * t.NREG();
    std::vector<u128> data(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + n));
    i += n;
    if (t.NREG() == 1 && t.REG(0) == gs::kDescAD) {
      cur.setup.insert(cur.setup.end(), data.begin(), data.end());
    } else {
      cur.prims.push_back({t, data});
    }
    if (t.EOP()) {
      out.push_back(cur);
      cur = Packet{};
    }
  }
  return out;
}

}  // namespace immtest
