// The built-in demo scene: sets the GS up for the game's display (interlaced NTSC, two 640x224
// frame buffers, 24-bit Z), then runs the frame loop: read the pads, draw a turning ribbon and
// outline with the graphics library's 2D builders, swap the buffers on the v-blank and dump the
// displayed frame. Holding CROSS on pad 0 reverses the turn; the left stick moves the scene.
#include "demo.h"

#include <cstdio>

#include "ee/kernel.h"
#include "frame_dump.h"
#include "gs/libgraph.h"
#include "iop/libpad.h"
#include "kaldo/kd_pad.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMath.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qv_graphics_ex.h"
#include "quova/xpsContext.h"
#include "quova/zgPS2.h"

namespace host {
namespace {

constexpr int kRibbonVertices = 48;
constexpr f32 kCentreX = 320.0f;
constexpr f32 kCentreY = 224.0f;

sceGsDBuff g_dbuff;

void SetUpDisplay() {
  sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  sceGsSetDefDBuff(&g_dbuff, SCE_GS_PSMCT32, 640, 224, SCE_GS_ZGREATER, SCE_GS_PSMZ24, SCE_GS_CLEAR);
  qvInitDevice();
  qvSetSceGsDBuff(&g_dbuff, 1, 2, 1, 640, 224, 0, 49);
  static QVS_STOREBUFFER records[1];
  qvInitStoreBuffer(records, 1);  // no buffer open: display lists go straight to the GS
  xpsInitCtxMain();
  qvSetCurrentContext(0);
  qvFogDisable();
  qvSetBackColor(0xFF102030, 0, 0);
}

// A closed ribbon of quads around the centre, coloured round the wheel.
void DrawRibbon(int angle, f32 ox, f32 oy) {
  static QVS_POLYGON_VTX v[kRibbonVertices + 2];
  for (int i = 0; i <= kRibbonVertices / 2; ++i) {
    const int a = angle + i * 65536 / (kRibbonVertices / 2);
    const f32 c = qvCos(a), s = qvSin(a);
    const u32 r = static_cast<u32>(127.0f + 127.0f * c), g = static_cast<u32>(127.0f + 127.0f * s);
    const u32 col = 0x80000000u | r << 16 | g << 8 | 0xC0u;
    v[2 * i] = {kCentreX + ox + 200.0f * c, kCentreY + oy + 150.0f * s, 100.0f, col};
    v[2 * i + 1] = {kCentreX + ox + 120.0f * c, kCentreY + oy + 90.0f * s, 100.0f, col};
  }
  qvDrawPolygon2DExStart(0);
  qvDrawPolygon2DExSetData(v, kRibbonVertices + 2);
  qvDrawPolygon2DExEnd();
}

void DrawOutline(int angle, f32 ox, f32 oy) {
  static QVS_POINT2 p[5];
  for (int i = 0; i < 5; ++i) {
    const int a = -angle * 2 + i * 16384;
    p[i] = {kCentreX + ox + 60.0f * qvCos(a), kCentreY + oy + 60.0f * qvSin(a)};
  }
  qvDrawLineExStart(3.0f, 0x80FFFFFFu, 0);
  qvDrawLine2DExSetStrip(p, 1.0f / 100.0f, 5);
  qvDrawLineExEnd();
}

}  // namespace

bool RunDemo(long frames, std::string* error) {
  SetUpDisplay();
  KdPadServerInit();
  KdPad pad(0);
  int angle = 0;
  f32 ox = 0, oy = 0;
  for (long frame = 0; frame < frames; ++frame) {
    KdPadServerExecute();
    if (pad.GetActive()) {
      angle += pad.On(KD_PAD_CROSS) ? -256 : 256;
      if (pad.On(KD_PAD_LS_LEFT)) ox -= 4;
      if (pad.On(KD_PAD_LS_RIGHT)) ox += 4;
      if (pad.On(KD_PAD_LS_UP)) oy -= 4;
      if (pad.On(KD_PAD_LS_DOWN)) oy += 4;
    } else {
      angle += 256;
    }
    // Swapping shows the buffer drawn last frame and clears the one drawn now.
    sceGsSwapDBuff(&ZPS.db, static_cast<int>(frame & 1));
    DrawRibbon(angle, ox, oy);
    DrawOutline(angle, ox, oy);
    sceGsSyncV(0);
    iop::PadVSync();
    if (!DumpFrame(static_cast<u32>(frame), error)) {
      KdPadServerFinish();
      return false;
    }
  }
  KdPadServerFinish();
  return true;
}

}  // namespace host
