// The program's spine: start-up inside the launcher, the frame loop in its fixed order,
// shut-down, the v-blank handler, and the root and main tasks with the top-level mode machine.
#include "game/game_main.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "cri/adxt.h"
#include "ee/kernel.h"
#include "game/frontend/memory_card.h"
#include "game/frontend/top_screens.h"
#include "game/game_access.h"
#include "game/logo_disp.h"
#include "game/zd_fs.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_pad.h"
#include "kaldo/kd_sound.h"
#include "kaldo/kd_system.h"
#include "kaldo/kd_timer.h"
#include "launcher/launcher.h"
#include "quova/qvCnkRenderer.h"
#include "veldra/vd_dprint.h"
#include "veldra/vd_env.h"
#include "veldra/vd_system.h"
#include "veldra/vd_system_buffer.h"
#include "kaldo/kd_refusal.h"

// Runs the program from launcher to shut-down. main hands these globals to the launcher to receive
// its results, builds the game system, starts the libraries, and repeats GameRunFrame until both
// exit flags are set. Each frame passes through RootMain, which drives the task phases. RootTask
// creates one main task, and MainTask moves from mode to mode by creating a child task and waiting
// for it to disappear. Shut-down runs library clean-up first and the game system last, because the
// display-list block belongs to the game heap.
u32 language, aspect, playmode, to_inactive, to_total, mediaType, masterVolumeScale, dataDirectorySectorNumber;

namespace {

// The launcher's end code, passed after every run.
constexpr int kLauncherEndCode = 5;
// Display-list buffers of the rendering layer: opaque and translucent vertices and strips, draw work.
constexpr VdSystemBufferParam _init_buf = {8000, 2000, 8500, 2500, 0x20000};
// CPU-meter marks round the Draw pass.
constexpr unsigned kMeterDraw = 0xFF000080;
constexpr unsigned kMeterPost = 0xFF008000;
// The disc path of a file of the program's folder.
constexpr const char* kLocalFileFormat = "cdrom0:\\CORVANE%s;1";
constexpr std::size_t kLocalFileSize = 128;

// Taken from the game heap in RootInit and given back in RootExit; null while there is none.
void* g_display_list_block = nullptr;
GameFrameHook g_frame_hook = nullptr;
// When set, RootTask keeps the task this hook returns instead of creating a MainTask.
RootStartHook g_start_hook = nullptr;

// The disc volume's start-up; its result is the mount's.
int RootInitialFileLib() { return InitZdfs(); }

}  // namespace

// The order matters: the tasks run in RootMain before the file service, so a load they request is
// seen in the same frame, and the decoder follows it. Render comes last. The sound driver id is
// read again after RootMain because the tasks have run in between.
void GameRunFrame() {
  if (GetGameSoundDriverID() >= 0) InitSESpoolReqCmd();
  gameSystem->StartDraw();
  RootMain();
  if (GetGameSoundDriverID() >= 0) {
    KdSoundSysServer();
    gameSystem->SoundControlService();
  }
  gameSystem->AdxTrackServer();
  gameSystem->FileService();
  gameSystem->DecodeServer();
  gameSystem->USBServer();
  gameSystem->Render();
}

void SetGameFrameHook(GameFrameHook hook) { g_frame_hook = hook; }
void SetRootStartHook(RootStartHook hook) { g_start_hook = hook; }
void* GetDisplayListBlock() { return g_display_list_block; }

int game::main(int argc, char** argv) {
  u32* const results[kLauncherResults] = {&language, &aspect,    &playmode,          &to_inactive,
                                          &to_total, &mediaType, &masterVolumeScale, &dataDirectorySectorNumber};
  LauncherStart(argc, argv, results);
  if (!GameInit(argc, argv)) {
    // RootInit has not run yet, so only the game system is taken down.
    GameExit();
    launcher::ReportStartUpFailed();
    LauncherEnd(kLauncherEndCode);
    return 0;
  }
  if (RootInit() == 0) {
    u32 frames = 0;
    // Both flags are needed to leave; with only one set the loop goes on.
    while (!gameSystem->GetExitFlag1() || !gameSystem->GetExitFlag2()) {
      GameRunFrame();
      ++frames;
      // The hook runs after the frame is finished and gets 1 for the first frame.
      if (g_frame_hook) g_frame_hook(frames);
    }
  } else {
    launcher::ReportStartUpFailed();
  }
  // Also reached when RootInit failed, so RootExit has to cope with a start-up that stopped part
  // way.
  RootExit();
  GameExit();
  LauncherEnd(kLauncherEndCode);
  return 0;
}

int GameInit(int argc, char** argv) {
  KdRefusalReset();
  // The global is set before Init because the free functions, such as GetHeap, reach the heaps
  // through it.
  gameSystem = new GameSystem;
  gameSystem->SetArgC(argc);
  if (argc >= 2) gameSystem->SetArgV(argv[1]);
  if (argc >= 3) gameSystem->SetArgVSub(argv[2]);
  return gameSystem->Init();
}

void GameExit() {
  // The refusals met more than once are counted in one line each as the run ends.
  KdRefusalFlush();
  if (!gameSystem) return;
  // Exit runs while the global is still set, since freeing blocks goes through it.
  gameSystem->Exit();
  delete gameSystem;
  gameSystem = nullptr;
}

// Returns 0 on success and -1 on failure. The display-list buffer comes from the game heap, so
// GameInit must have succeeded first.
int RootInit() {
  KdSystemInit();
  const GameRenderDefaults* d = GetVdSystemInitP();
  const VdSystemInitParam param = {d->frame_per_second, d->frame_change_count, d->screen_width,  d->screen_height,
                                   d->screen_offset_x,  d->screen_offset_y,    static_cast<VdSystemFrameBufferMode>(d->frame_buffer_mode)};
  VdSystemInit(&param);
  const int size = VdSystemBufferCalculateSize(&_init_buf);
  // The size is checked while still signed; a negative value cast to u32 would become a huge
  // request.
  if (size <= 0 || GetHeap(&g_display_list_block, static_cast<u32>(size), 0) != HEAP_RESULT_DONE) {
    g_display_list_block = nullptr;
    KdErrorPrint("display list buffer alloc fail.\n");
    return -1;
  }
  VdSystemBufferInit(&_init_buf, g_display_list_block);
  KdTimerInitialize(nullptr);
  if (RootInitialFileLib() != 0) {
    KdErrorPrint("disc volume mount fail.\n");
    return -1;
  }
  // This call reports success as nonzero, unlike the mount above, so the result is turned round.
  return InitialTalsenLib() ? 0 : -1;
}

// Takes things down in the reverse order of RootInit. The buffer layer is finished before its
// block is freed, and GameExit must come later because FreeHeap needs the game system.
int RootExit() {
  ExitTalsenLib();
  zdFsFinish();
  KdTimerFinish(0);
  VdSystemBufferFinish();
  if (g_display_list_block) FreeHeap(&g_display_list_block);
  g_display_list_block = nullptr;
  VdSystemFinish();
  KdSystemFinish();
  return 0;
}

int RootMain() {
  if (TlTaskSystem* ts = GetGameTaskSys()) {
    ts->ExecPre();
    ts->ExecMain();
    // When drawing is to be skipped, the logic phases run a second time before the single draw, so
    // a task's Pre and Main can run twice in one frame.
    if (CheckSkipDraw() == 1) {
      ts->ExecPre();
      ts->ExecMain();
    }
    VdDCpuMeterCheck(kMeterDraw);
    ts->ExecDraw();
    VdDCpuMeterCheck(kMeterPost);
    ts->ExecPost();
    ts->ExecCleanUp();
  }
  RefreshGameFont();
  if (VdEnv* env = VdEnvGet()) {
    env->SetScreen(GetGameScreen());
    env->SetCamera(GetGameCamera());
    env->Render(1);
  }
  return 0;
}

// Builds a disc path in upper case with backslashes: "data/font.bda" becomes
// "cdrom0:\CORVANE\DATA\FONT.BDA;1". The result sits in a static buffer that the next call
// overwrites, so copy it if it must last.
char* GetLocalFileName(const char* path) {
  static char buffer[kLocalFileSize];
  char local[kLocalFileSize];
  std::size_t n = 0;
  if (!path) path = "";
  if (path[0] != '/' && path[0] != '\\') local[n++] = '\\';
  // Stops one short of the array to leave room for the terminator. The cast to unsigned char is
  // needed because toupper is undefined for negative values other than EOF.
  for (const char* p = path; *p && n < kLocalFileSize - 1; ++p)
    local[n++] = *p == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  local[n] = '\0';
  std::snprintf(buffer, sizeof buffer, kLocalFileFormat, local);
  return buffer;
}

int GameVblankIn(int) {
  if (!gameSystem) return 1;
  SetGameOddEvenValue((gs::ReadCsr() & gs::CSR_FIELD) ? 0 : 1);
  const u32 fr = GetGameFR();
  const u32 pre = GetGamePreFR();
  // Swaps only when a new frame number has appeared: 4 after 3 swaps and stores 4, and the next
  // blank with 4 unchanged leaves the display alone. While both are 0, it swaps on each blank.
  if (fr != pre || (fr == 0 && pre == 0)) {
    sceGsSwapDBuff(GetGameDB(), static_cast<int>(fr));
    SetGamePreFR(fr);
  }
  // The i-prefixed kernel call is the form meant for interrupt handlers, which is where this
  // function runs.
  iFlushCache(WRITEBACK_DCACHE);
  if (IsActiveADX()) ADXPS2_ExecVint(0);
  return 1;
}

// --- the root task ---

RootTask::RootTask(TlTaskSystem* system) : TlTask(system) {}

// Called again each frame, but the flag lets it create the main task only once.
void RootTask::Main() {
  if (_made) return;
  _made = 1;
  if (g_start_hook) {
    KeepMainTask(g_start_hook(this));
    return;
  }
  _main_task = new MainTask(this);
  KeepMainTask(_main_task);
}

// --- the main task ---

MainTask::MainTask(TlTask* parent) : TlTask(parent) {}

// The game system keeps the main task's address: it must not outlive the task.
MainTask::~MainTask() {
  // The comparison keeps this from clearing the address of another task that has since been
  // registered.
  if (gameSystem && gameSystem->GetMainTask() == this) KeepMainTask(nullptr);
}

void MainTask::Pre() { KdPadServerExecute(); }

// The child is remembered by id, not by pointer, so that _WaitMode can look for it after it has
// been deleted. _return_mode records which mode started it and so decides what follows.
void MainTask::_SubModeEntry(TlTask* sub) {
  _sub_active = 1;
  _sub_id = sub->GetId();
  _return_mode = _mode;
  _mode = MAIN_MODE_WAIT;
}

void MainTask::Main() {
  if (_mode == MAIN_MODE_WAIT) {
    _WaitMode();
  } else if (!_sub_active) {
    _CreateMode();
  }
}

// Reached only when no child is active. The exit mode creates no child: it raises the exit flag
// and ends this task.
void MainTask::_CreateMode() {
  switch (_mode) {
    case MAIN_MODE_AUTOLOAD: _SubModeEntry(new Autoload(this)); break;
    case MAIN_MODE_LOGO:
      _SubModeEntry(new LogoDisp(this));
      StartPadVibControl();
      break;
    case MAIN_MODE_TITLE: _SubModeEntry(new MainTitle(this)); break;
    case MAIN_MODE_TITLE_MOVIE: _SubModeEntry(new TitleMovie(this)); break;
    case MAIN_MODE_SETUP_5:
    case MAIN_MODE_SETUP:
      _SubModeEntry(new SetUp(this));
      StartPadVibControl();
      break;
    case MAIN_MODE_DEMO_END: _SubModeEntry(new DemoEnd(this, 0)); break;
    case MAIN_MODE_EXIT:
      ExitMainLoopFlag();
      Kill();
      break;
    case MAIN_MODE_DEMO_NOTICE: _SubModeEntry(new DemoEnd(this, 1)); break;
    default: break;
  }
}

void MainTask::_WaitMode() {
  // While the child can still be found, the mode stays as it is.
  if (Search(_sub_id, this)) return;
  s32 next;
  // From autoload the chain is logo, title, demo end, exit. Set-up goes through the demo notice
  // back to the logo. Loaded data is applied only after the autoload or set-up child has gone.
  switch (_return_mode) {
    case MAIN_MODE_AUTOLOAD: ApplyAutoLoadedData(); next = MAIN_MODE_LOGO; break;
    case MAIN_MODE_LOGO: next = MAIN_MODE_TITLE; break;
    case MAIN_MODE_TITLE: next = MAIN_MODE_DEMO_END; break;
    case MAIN_MODE_TITLE_MOVIE: next = MAIN_MODE_TITLE; break;
    case MAIN_MODE_SETUP_5:
    case MAIN_MODE_SETUP: ApplyAutoLoadedData(); next = MAIN_MODE_DEMO_NOTICE; break;
    case MAIN_MODE_DEMO_END: next = MAIN_MODE_EXIT; break;
    case MAIN_MODE_DEMO_NOTICE: next = MAIN_MODE_LOGO; break;
    default: return;  // the task stays waiting
  }
  // The next child is created on the following call of Main, not here.
  _sub_active = 0;
  _mode = next;
}

