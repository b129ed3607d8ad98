// Harness: an area's arrangement and model package (its textures with it) through the area task
// as stage_area_fuzz takes them, then drawn for three frames as the game's frame loop draws: the
// frame opened on the double-buffered GS, the task tree's passes (Pre, Main, Draw, Post, CleanUp)
// with the camera on one element after another, the root environment rendered and the frame
// ended, and one empty frame sends the last one's lists. A small drawing area keeps each frame's
// fill cheap. The area is then deleted: it must leave the map list and the collision world empty,
// and the environment must hold no texture unit of its package.
#include "dma/dma.h"
#include "ee/memory.h"
#include "game_fuzz.h"
#include "gs/libgraph.h"
#include "kaldo/kd_timer.h"
#include "quova/qvMatrix.h"
#include "quova/qvTexMem.h"
#include "quova/zgPS2.h"
#include "stage_area_run.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"
#include "veldra/vd_system.h"
#include "veldra/vd_system_buffer.h"
#include "veldra/vd_texture.h"

namespace {
constexpr u32 kLargeHeap = 0x400000;
constexpr u32 kSmallHeap = 0x40000;
constexpr int kFrames = 3;
constexpr f32 kWidth = 128.0f;
constexpr f32 kHeight = 64.0f;
// The game's draw budget: opaque and translucent vertices and strips, draw work bytes.
constexpr VdSystemBufferParam kBudget = {8000, 2000, 8500, 2500, 131072};
constexpr u32 kTextureEntries = 64;
constexpr u32 kMatrixStack = 32;
constexpr int kEnvEntries = 0x200;

TlTaskSystem* g_tasks = nullptr;
TlTask* g_root = nullptr;
VdEnv* g_env = nullptr;
VdCamera* g_camera = nullptr;
sceGsDBuff g_db{};
unsigned g_frame = 0;

// The game's start-up of the graphics side, on a small frame: GS double buffer, timer, matrix
// stack, rendering system and its buffer, texture manager and system, the root environment with
// its screen, camera and lights.
void GraphicsSetUp() {
  const short w = static_cast<short>(kWidth), h = static_cast<short>(kHeight / 2);
  sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  sceGsSetDefDBuff(&g_db, SCE_GS_PSMCT32, w, h, SCE_GS_ZGEQUAL, SCE_GS_PSMZ24, SCE_GS_CLEAR);
  sceGsSetHalfOffset(&g_db.draw0, 2048, 2048, 0);
  sceGsSetHalfOffset(&g_db.draw1, 2048, 2048, 1);
  ZPS.db = g_db;
  KdTimerSystemInitialize(nullptr);
  qvInitMatrix(ee::Memalign(64, 64 * kMatrixStack + 64), kMatrixStack);
  const VdSystemInitParam param = {60.0f, 1, kWidth, kHeight, 0.0f, 0.0f, VD_FRAME_BUFFER_MODE_FRAME};
  if (VdSystemInit(&param) != 1) fuzz::Fail("rendering system");
  const int size = VdSystemBufferCalculateSize(&kBudget);
  if (VdSystemBufferInit(&kBudget, ee::Memalign(64, static_cast<std::size_t>(size))) != 1) fuzz::Fail("draw buffer");
  qvSetPaletteAddr(0x2F0000);
  qvSetTexAddr(0x300000);
  qvInitTextureEx(new QVS_TEXMANAGE[kTextureEntries](), kTextureEntries, new QVS_TEXSYSTEM[kTextureEntries](),
                  kTextureEntries);
  if (VdTextureSystemInit(nullptr) != 1) fuzz::Fail("texture system");
  g_env = new VdEnv(nullptr, kEnvEntries);
  VdEnvSet(g_env);
  auto* screen = new VdScreen;
  screen->SetRect(0.0f, 0.0f, kWidth, kHeight);
  screen->SetCenter(kWidth / 2, kHeight / 2);
  g_camera = new VdCamera;
  g_env->SetScreen(screen);
  g_env->SetCamera(g_camera);
  auto* ambient = new VdLight;
  const VdColorReal grey{0.6f, 0.6f, 0.6f, 0.6f};
  ambient->SetLightAmbient(&grey, 0.6f);
  auto* parallel = new VdLight;
  const KdVector down{0.0f, -1.0f, 0.0f, 0.0f};
  const VdColorReal white{1.0f, 1.0f, 1.0f, 1.0f};
  parallel->SetLightParallel(&down, &white);
  g_env->SetLightAmbient(ambient);
  g_env->SetLight(parallel, 0);
}

// One frame of the game's loop: open it, the task passes, the environment's render, close it and
// move the drawing buffer on.
void Frame() {
  VdSystemBeginFrame(&g_db, g_frame);
  g_tasks->ExecPre();
  g_tasks->ExecMain();
  g_tasks->ExecDraw();
  g_tasks->ExecPost();
  g_tasks->ExecCleanUp();
  g_env->Render(1);
  VdSystemEndFrame();
  sceGsSyncPath(0, 0);
  sceGsSetHalfOffset((g_frame & 1) ? &g_db.draw1 : &g_db.draw0, 2048, 2048, 0);
  ++g_frame;
}

// The camera at one element a frame (its sight and pass lists), 30 units before it and a little
// above, looking at it.
void DrawFrames(const MapArrange& map) {
  for (int f = 0; f < kFrames; ++f) {
    if (map.count > 0) {
      const MapElement& e = map.Elements()[static_cast<u32>(f) % map.count];
      const KdPoint at{e.position[0], e.position[1], e.position[2], 1.0f};
      const KdPoint from{at.x, at.y + 5.0f, at.z + 30.0f, 1.0f};
      g_camera->SetLookAt(&from, &at);
      fuzz::StandAt(e);
    }
    Frame();
  }
  // The last frame's lists, sent as the next frame opens, point into the package's models and
  // textures: a frame that draws nothing sends them while the area still lives.
  VdSystemBeginFrame(&g_db, g_frame++);
  VdSystemEndFrame();
  sceGsSyncPath(0, 0);
}
}  // namespace

void FuzzSetUp() {
  fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap);
  GraphicsSetUp();
  g_tasks = new TlTaskSystem;
  g_root = new TlTask(g_tasks);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunStageArea(data, size, g_tasks, g_root, DrawFrames);
  // The package's textures are gone: the environment keeps none of their units.
  FUZZ_CHECK(g_env->GetTextureUnit() == nullptr);
  return 0;
}
