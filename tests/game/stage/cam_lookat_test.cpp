// The camera manager on a running stage: once the stage control plays, the manager's points
// reach the stage camera as its look-at each frame and become the configured look-at; while the
// switch is off the stage camera keeps what it had.
#include <gtest/gtest.h>

#include <memory>

#include "game/game_access.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_cntl.h"
#include "support/game/stage_run.h"
#include "veldra/vd_camera.h"

namespace {

fixture::StageAreaSpec Area() {
  fixture::StageAreaSpec area;
  area.stage = 1;
  area.area = 2;
  area.local = 0;
  return area;
}

TEST(CameraLookAt, AStageCameraTakesTheManagersPointsOnceTheStagePlays) {
  gametest::StageRun run(gametest::StageDisc({Area()}));
  ASSERT_TRUE(run.started());
  StageCntl* cntl = run.Create(1, 2, 0, 0, 0xC0000000u);
  ASSERT_TRUE(run.RunUntilPlay(cntl));
  ASSERT_NE(cameraManageSet(cntl), nullptr);
  KdPoint watch{1, 2, 3, 1}, view{4, 5, -30, 1};
  ASSERT_EQ(camMngSetModeFix(&watch, &view), 1);
  ASSERT_EQ(camMngSetFirstDelay(0), 1);  // straight onto the record's points
  VdCamera* camera = GetStageCntlCamera();
  ASSERT_NE(camera, nullptr);
  KdPoint before;
  camera->GetPosition(&before);
  // Switched off: nothing is handed over.
  run.Frame();
  KdPoint p;
  camera->GetPosition(&p);
  EXPECT_FLOAT_EQ(p.z, before.z);

  EXPECT_EQ(camMngSetSw(1), 0);
  run.Frame();
  KdPoint t;
  camera->GetPosition(&p);
  camera->GetTarget(&t);
  EXPECT_FLOAT_EQ(p.x, 4.0f);
  EXPECT_FLOAT_EQ(p.y, 5.0f);
  EXPECT_FLOAT_EQ(p.z, -30.0f);
  EXPECT_FLOAT_EQ(t.x, 1.0f);
  EXPECT_FLOAT_EQ(t.y, 2.0f);
  EXPECT_FLOAT_EQ(t.z, 3.0f);
  KdPoint cv, cw;
  int roll = -1;
  EXPECT_EQ(camMngGetConfigLookAt(&cv, &cw, &roll), 1);
  EXPECT_EQ(roll, 0);
  EXPECT_FLOAT_EQ(cv.z, -30.0f);
  EXPECT_FLOAT_EQ(cw.z, 3.0f);
  // The perspective was read from the stage screen.
  int persp = 0;
  EXPECT_EQ(camMngGetConfigPersp(&persp), 1);
  EXPECT_EQ(persp, GetStageCntlScreen()->GetPerspective());
  cameraManageKill();
  run.Frame();
  EXPECT_EQ(camMngGetStatus(), 0);
}

}  // namespace
