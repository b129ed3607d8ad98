// Stage objects drawn through the software GS: a test GameSystem with the collision world, the
// area list cleared, and a task tree whose root parents the areas, over the rendering layer's
// primitive scene. Screen as in the rendering layer's object tests: a point at z = -100 lands at
// pixel x = 320 + 5 x, GS line 112 - 2.5 y.
#pragma once
#include "game/collision/col_link.h"
#include "game/game_system.h"
#include "game/stage/stage_area.h"
#include "tl/tl_task.h"
#include "veldra/primitive_fixture.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"

inline constexpr u32 kStageDrawBackground = 0x204060;
// The unlit test quad's colour.
inline constexpr u32 kStageDrawQuadColour = 255 | 127 << 8 | 63 << 16;

class StageDrawTest : public veldratest::PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    VdScreen* debug = _vdSystemGetDebugEnv()->GetScreen();
    debug->SetRect(0, 0, 640, 448);
    debug->_vd_distance = 500;
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(0x200000, 0x20000);
    colLinkInit();
    ASSERT_NE(colLinkCreateKind(COL_KIND_NUM), nullptr);
    _StageMapRoot.Init();
    _CurrentArea = nullptr;
    root_ = new TlTask(&tasks_);
  }
  void TearDown() override {
    env().SetCamera(nullptr);
    delete root_;
    colLinkDeleteKindAll();
    colLinkInit();
    _StageMapRoot.Init();
    _CurrentArea = nullptr;
    gameSystem->_ExitHeap();
    delete gameSystem;
    gameSystem = nullptr;
    PrimitiveScene::TearDown();
  }

  // The objects' Main and Draw, then the frame drawn over the background.
  void RunFrame() {
    tasks_.ExecMain();
    tasks_.ExecDraw();
    DrawFrame(kStageDrawBackground, 1);
  }
  // Colours within 2 per channel (fog blending rounds).
  static bool Near(u32 a, u32 b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > 2 || d < -2) return false;
    }
    return true;
  }

  TlTaskSystem tasks_;
  TlTask* root_ = nullptr;
};
