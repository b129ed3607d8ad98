// GameSystem start-up and shut-down (platform, IOP modules, GS, graphics library, heaps, sound
// and movie players, v-blank handler; then the rendering scene, task system and local services)
// and its per-frame services (frame start, frame end with the v-sync, the cost overlay).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cri/adxt.h"
#include "cri/sofdec.h"
#include "dma/dma.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "ee/print.h"
#include "game/adx_control.h"
#include "game/etc_util.h"
#include "game/frontend/vd_player.h"
#include "game/game_access.h"
#include "game/game_main.h"
#include "game/game_pad.h"
#include "game/game_system.h"
#include "game/comp_file.h"
#include "game/iop_module.h"
#include "game/sound_cont.h"
#include "game/stage/stage_info.h"
#include "gravenor/gv_model.h"
#include "gs/gs_regs.h"
#include "iop/loadfile.h"
#include "iop/sif.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_memcard.h"
#include "kaldo/kd_pad.h"
#include "kaldo/kd_sound.h"
#include "quova/qvChunk.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvTexMem.h"
#include "quova/qv_graphics_ex.h"
#include "quova/qv_texture.h"
#include "quova/sy.h"
#include "tl/tl_task.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_dprint.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"
#include "veldra/vd_system.h"
#include "veldra/vd_texture.h"

namespace {

// Argument copies: 63 and 255 characters and the terminator.
constexpr u32 kArgVSize = 64;
constexpr u32 kArgVSubSize = 256;

// Graphics library work buffers.
constexpr u32 kMatrixBufferSize = 0x800;
// The 0x800 bytes above give each of the 32 levels 64 bytes, one 4x4 float matrix, so a deeper
// stack needs a larger buffer too.
constexpr u32 kMatrixStackDepth = 32;
constexpr u32 kWork3DSize = 0x100000;
constexpr u32 kTexManageBytes = 0xC000;
constexpr u32 kTexSystemBytes = 0x2C000;
constexpr s32 kTexEntries = 0x800;
constexpr u32 kVertexTextureMemory = 0xE0000;
constexpr s32 kVertexMaxPass = 1;
constexpr s32 kVertexTextures = 1024;
constexpr s32 kVertexSmallVQ = 1024;

// Sound client start: packet buffer, BGM in and out, SE in and out, BGM and SE polyphony.
constexpr int kSoundPacketBuffer = 128;
constexpr int kSoundBgmIn = 1, kSoundBgmOut = 1, kSoundSeIn = 8, kSoundSeOut = 8;
constexpr int kSoundBgmPoly = 1, kSoundSePoly = 48;
constexpr const char* kAdxDiscRoot = "\\";
// The development host folder of the stream player: recorded, never opened.
constexpr const char* kAdxHostRoot = "";

// The GS: interlaced NTSC frame mode, 32-bit colour, 24-bit depth tested greater.
constexpr short kGsDepthTest = SCE_GS_ZGREATER;
constexpr int kGsDepthFormat = SCE_GS_PSMZ24;  // 49
// Clear sprite of the draw environments, in 12.4 fixed point: the 224 lines round 2040.
constexpr u64 kClearTopY = 30848;
constexpr u64 kClearBottomY = 34432;
// Draw offsets of the half-pixel offset: x centre 2048, y centre 2040.
constexpr short kHalfOffsetX = 2048;
constexpr short kHalfOffsetY = 2040;
// The whole-memory clear sprite.
constexpr u32 kClearGsRight = 720;
constexpr u32 kClearGsBottom = 2400;

// The scene.
constexpr u32 kEnvHeapSize = 0x40000;
constexpr u32 kHeapAlign = 32;
constexpr u32 kTextureHeapSize = 0x27FF00;
constexpr int kRootEnvEntries = 0x200;
constexpr f32 kCameraZ = 50.0f;
constexpr f32 kAmbient = 0.6f;
constexpr u32 kPlayerConfigSize = 20;
// Debug print and CPU meter.
constexpr int kDPrintConsole = 32;
constexpr int kDPrintSize = 12;

// Frame timer of the background decoder.
constexpr const char* kFrameTimer = "EE ";
constexpr f32 kFrameTimerLimit = 15.0f;
// CPU-meter marks of the frame.
constexpr unsigned kMeterFrameStart = 0xFFFFFFFF;
constexpr unsigned kMeterFrameEnd = 0xFFFF0000;
// Play time: one extra tick every sixth frame while the 50 Hz sync is on.
constexpr u32 kTimeExtraEvery = 6;

// Cost overlay switches (game status) and its figures.
constexpr u32 kStatusHeapSize = 0x1000;
constexpr u32 kStatusCpuDma = 0x8000;
constexpr u32 kStatusBuffers = 0x10;
constexpr u32 kStatusBuffersAll = 0x80;
constexpr u32 kStatusTexture = 0x40;
constexpr u32 kStatusTextureAll = 0x20;
constexpr f32 kCostCap = 99.0f;
constexpr f32 kCostPad = 10.0f;
constexpr f32 kCostThreshold = 0.85f;
constexpr u32 kGsTextureArea = 2203648;
constexpr unsigned kCostColor = 0xFFFFFFFF;
constexpr unsigned kCostWarnColor = 0xFFFF4040;
constexpr int kCostColumn = 7;
constexpr int kCostRow = 34;

// Null text is copied as an empty string. strncpy writes no terminator when the text fills the
// count, so the last byte is set by hand: a 70-character argument keeps its first 63 characters in
// the 64-byte buffer.
void CopyArg(char* dst, u32 size, const char* text) {
  if (!text) text = "";
  std::strncpy(dst, text, size - 1);
  dst[size - 1] = '\0';
}

// The last one of a run of alloc calls: each result must be 1.
bool Take(void** out, u32 size) { return GetHeap(out, size, 0) == HEAP_RESULT_DONE; }

// Clearing the pointer lets a shut-down path run over members that hold no block or were released
// before.
void Release(void** p) {
  if (*p) FreeHeap(p);
  *p = nullptr;
}

}  // namespace

void GameSystem::SetArgV(const char* text) { CopyArg(_argv_main, kArgVSize, text); }
void GameSystem::SetArgVSub(const char* text) { CopyArg(_argv_sub, kArgVSubSize, text); }

// --- start-up ---

int GameSystem::Init() {
  // The mode words come first because later steps read them: _GetHardWareLanguage takes the title
  // mode and _DBInit the video mode. With the English title set here the language query returns 1
  // without asking the console.
  _video_mode = GAME_VIDEO_NTSC;
  _title_mode = GAME_TITLE_ENGLISH;
  _frame_counter = 0;
  // Null marks a buffer as not held. A failed step returns 0 without freeing anything, and Exit
  // then releases just the buffers that were reached.
  _matrix_buffer = _work3d_buffer = _tex_manage_table = _tex_system_table = _further_buffer = nullptr;
  _vertex_buffer = nullptr;
  _hard_language = _GetHardWareLanguage();
  if (!_LoadInitModule()) return 0;
  // _GSInit fills _db with the library defaults and _DBInit then lays it out again for the
  // graphics library, so the two stay in this order.
  _GSInit();
  cwInitSystem();
  _DBInit();
  _InitHeap();
  if (!_SetQvSystemInfo()) return 0;
  if (!Take(&_matrix_buffer, kMatrixBufferSize)) return 0;
  if (!Take(&_work3d_buffer, kWork3DSize)) return 0;
  // The tables hold 0x800 entries each; the sizes cover the entries as this build lays them out.
  const u32 manage_bytes = std::max<u32>(kTexManageBytes, kTexEntries * sizeof(QVS_TEXMANAGE));
  // At 0x800 entries the fixed sizes allow 24 and 88 bytes an entry; std::max raises them if the
  // structures are larger, so the texture manager stays inside its tables.
  const u32 system_bytes = std::max<u32>(kTexSystemBytes, kTexEntries * sizeof(QVS_TEXSYSTEM));
  if (!Take(&_tex_manage_table, manage_bytes)) return 0;
  if (!Take(&_tex_system_table, system_bytes)) return 0;
  qvInitMatrix(_matrix_buffer, kMatrixStackDepth);
  qvInit3D(_work3d_buffer);
  qvSetLineVertexBufSize(kWork3DSize);
  qvInitTextureEx(static_cast<QVS_TEXMANAGE*>(_tex_manage_table), kTexEntries,
                  static_cast<QVS_TEXSYSTEM*>(_tex_system_table), kTexEntries);
  if (!_InitSoundAndMovie()) return 0;
  // The handler can run from the next v-blank on, so it is installed after the steps that can
  // fail; Exit removes it before anything else.
  sceGsSyncVCallback(GameVblankIn);
  qvSetBackColor(0, 0, 0);
  _work_word = 0;
  _exit_flag1 = 0;
  _exit_flag2 = 1;
  qvSetContextSendModePS2(1);
  return 1;
}

u8 GameSystem::_GetHardWareLanguage() {
  if (_title_mode == GAME_TITLE_JAPANESE) return 0;
  if (_title_mode != GAME_TITLE_CONSOLE) return 1;
  // Console language to the game's: Japanese, English, French, Spanish, German, Italian.
  static constexpr u8 kConsoleToGame[] = {0, 1, 2, 5, 4, 3};
  // The console numbers Spanish 3, German 4 and Italian 5, while the game has Italian 3 and
  // Spanish 5, so a console value of 3 returns 5. A value outside the table, such as 6, falls back
  // to 1, English.
  const int lang = sceScfGetLanguage();
  return lang >= 0 && lang < static_cast<int>(sizeof kConsoleToGame) ? kConsoleToGame[lang] : 1;
}

int GameSystem::_LoadInitModule() {
  sceSifInitRpc(0);
  sceCdInit(0);
  if (!ReloadDefaultModule()) return 0;
  // The IOP reboot inside ReloadDefaultModule ended the disc library's connection, so it has to be
  // initialised a second time before the modules are loaded.
  sceCdInit(0);
  sceCdMmode(2);
  if (!LimitIOPMemory()) return 0;
  if (sceSifInitIopHeap() < 0) {
    scePrintf("sceSifInitIopHeap Missed.\n");
    return 0;
  }
  // The pad row goes before the memory card row because it loads sio2man, which the memory card
  // modules work through.
  if (!LoadPadModule()) return 0;
  if (!LoadMemoryCardModule()) return 0;
  if (!LoadSoundModule()) return 0;
  return LoadMerithDriver(&_sound_driver_id) ? 1 : 0;
}

void GameSystem::_GSInit() {
  const int width = static_cast<int>(_vd_param.screen_width);
  const int height = static_cast<int>(_vd_param.screen_height);
  sceGsResetPath();
  sceDmaReset(1);
  sceGsResetGraph(SCE_GS_INIT_RESET, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
  _ClearGSMem(0, 0, 0, width, height);
  sceGsSetDefDBuff(&_db, SCE_GS_PSMCT32, static_cast<short>(width), static_cast<short>(height / 2), kGsDepthTest,
                   kGsDepthFormat, SCE_GS_CLEAR);
  // sceGsSetDefDBuff builds the clear packets with its own colour, so the object's colour is
  // written into both of them afterwards.
  SetScreenColor(_clear_r, _clear_g, _clear_b, _clear_a);
  // SystemStartDisplay: the display starts on the even field (at most a field later).
  for (int i = 0; i < 2 && sceGsSyncV(0) == 1; ++i) {
  }
  // The flag is the opposite of the field that just began, 1 after field 0, and so describes the
  // coming field. _VSyncCode passes it on to sceGsSetHalfOffset.
  _odd_even = sceGsSyncV(0) == 0 ? 1 : 0;
  _frame_index = 0;
  _pre_frame_index = 0;
}

void GameSystem::_ClearGSMem(int r, int g, int b, int width, int height) {
  // Both heights are rounded up to units of 32 lines, then scaled: for 448 lines that is (7 + 14)
  // * 64 = 1344 lines, room for two full-height and two half-height areas.
  const int lines = ((height / 2 + 31) / 32 + (height + 31) / 32) * 64;
  // Six quadwords of 16 bytes: the GIF tag and five register writes. DMA needs the 16-byte
  // alignment.
  void* block = ee::Memalign(16, 96);
  u128* q = static_cast<u128*>(block);
  sceGsFrame frame;
  frame.set_FBW(static_cast<u64>(width / 64));
  frame.set_PSM(SCE_GS_PSMCT32);
  sceGsScissor scissor;
  scissor.set_SCAX1(static_cast<u64>(width - 1));
  scissor.set_SCAY1(static_cast<u64>(lines - 1));
  sceGsRgbaq colour;
  colour.set_R(static_cast<u64>(r & 0xFF));
  colour.set_G(static_cast<u64>(g & 0xFF));
  colour.set_B(static_cast<u64>(b & 0xFF));
  colour.set_Q(0x3F800000);
  sceGsXyz top_left, bottom_right;
  bottom_right.set_X(kClearGsRight << 4);
  bottom_right.set_Y(kClearGsBottom << 4);
  constexpr u64 kSprite = 6;
  // The count of 5 must match the address-and-data pairs q[1] to q[5], and the DMA length of 6
  // adds the tag itself. The second XYZ2 write draws the sprite, so frame, scissor and colour have
  // to stand before the vertices.
  q[0] = gs::MakeGifTag(5, true, true, kSprite, gs::kPacked, 1, gs::kDescAD);
  q[1] = u128{frame.v, gs::FRAME_1};
  q[2] = u128{scissor.v, gs::SCISSOR_1};
  q[3] = u128{colour.v, gs::RGBAQ};
  q[4] = u128{top_left.v, gs::XYZ2};
  q[5] = u128{bottom_right.v, gs::XYZ2};
  sceGsSyncPath(0, 0);
  dma::StartNormal(dma::Channel::kGif, ee::Addr(block), 6);
  // Waits until the transfer and the drawing are done, since the DMA reads the block until then
  // and it is freed on the next line.
  sceGsSyncPath(0, 0);
  ee::Free(block);
}

void GameSystem::_DBInit() {
  const int width = static_cast<int>(_vd_param.screen_width);
  const int height = static_cast<int>(_vd_param.screen_height);
  qvInitDevice();
  qvSetSceGsDBuff(&_db, 1, 2, 1, width, height / 2, 0, kGsDepthFormat);
  // Both clear sprites get the vertical range 1928 to 2152, which matches the 2040 centre used by
  // _VSyncCode; with another range a clear could leave out part of the 224 lines.
  for (sceGsClear* clear : {&_db.clear0, &_db.clear1}) {
    clear->xyz2a.set_Y(kClearTopY);
    clear->xyz2b.set_Y(kClearBottomY);
  }
  qvSetTexAddr(qvCalcTexAddr(1, width, height / 2, 0, kGsDepthFormat));
  qvSetPaletteAddr(qvCalcPaletteAddr(1, width, height / 2, 0, kGsDepthFormat));
  if (_video_mode == GAME_VIDEO_512) {
    _vd_param.screen_height = 512.0f;
  } else if (_video_mode == GAME_VIDEO_50HZ) {
    _vd_param.frame_per_second = 50.0f;
    _vd_param.screen_height = 512.0f;
  }
  // Remembers the display position before an offset setting is applied. ApplyScreenOffsetPos
  // starts from this base on each call, so settings replace one another instead of adding up:
  // screen_h 2 gives base + 16, then 3 gives base + 24.
  _screen_base_x = static_cast<s16>(_db.disp[0].display.DX());
  _screen_base_y = static_cast<s16>(_db.disp[0].display.DY());
}

int GameSystem::_SetQvSystemInfo() {
  QVS_VERTEXBUF_INFO info{};
  info.nTextureMemorySize = kVertexTextureMemory;
  info.bNoWaitVsync = 0;
  info.nNumOfMaxPass = kVertexMaxPass;
  info.nNumOfTextures = kVertexTextures;
  info.nNumOfSmallVQ = kVertexSmallVQ;
  info.nVertexBufferSize = qvCalcVertexBufferSize(&info);
  if (!Take(&_vertex_buffer, info.nVertexBufferSize)) return 0;
  info.pVertexBuffer = _vertex_buffer;
  _vertex_buffer_size = info.nVertexBufferSize;
  _texture_memory_size = info.nTextureMemorySize;
  _no_wait_vsync = static_cast<u32>(info.bNoWaitVsync);
  _max_pass = static_cast<u32>(info.nNumOfMaxPass);
  _texture_num = static_cast<u32>(info.nNumOfTextures);
  _small_vq_num = static_cast<u32>(info.nNumOfSmallVQ);
  qvInitVertexBufferEx(&info);
  return 1;
}

int GameSystem::_InitSoundAndMovie() {
  const bool sound = KdSoundInitialize(kSoundPacketBuffer, kSoundBgmIn, kSoundBgmOut, kSoundSeIn, kSoundSeOut,
                                       kSoundBgmPoly, kSoundSePoly) == 0;
  // The effect controller works over the started sound client; it may be used at once.
  if (sound) {
    _sound_cont = new SoundCont;
    _sound_cont->SetActive(1);
  }
  KdSetMediaTypeSPDIF(1);
  // The ADX driver is loaded even when the sound client failed; the test after it needs both, and
  // the players start only when both are there.
  const bool adx = LoadADXDriver() != 0;
  if (!sound || !adx) return 0;
  VdAdxPlayerInitSystem(kAdxDiscRoot, kAdxHostRoot);
  VdSfdPlayerInitSystem(1);
  // Set after both players have started, so that _ExitSoundAndMovie shuts them down then and skips
  // them after a failed start.
  _players_started = 1;
  return 1;
}

// --- shut-down ---

void GameSystem::_ExitSoundAndMovie() {
  if (_players_started) {
    VdSfdPlayerExitSystem();
    VdAdxPlayerExitSystem();
    _players_started = 0;
  }
  delete _sound_cont;
  _sound_cont = nullptr;
  KdSoundUnloadDriver();
}

void GameSystem::Exit() {
  // The v-blank handler reads this object: it goes first.
  sceGsSyncVCallback(nullptr);
  _ExitSoundAndMovie();
  // The texture manager walks and clears its tables when it shuts down: it does so before the
  // tables go back to the heap, and is then left holding none.
  qvExitTexture();
  Release(&_further_buffer);
  Release(&_tex_manage_table);
  Release(&_tex_system_table);
  qvInitTextureEx(nullptr, 0, nullptr, 0);
  Release(&_work3d_buffer);
  Release(&_matrix_buffer);
  Release(&_vertex_buffer);
  _ExitHeap();
  qvExitSystem();
  cwExitSystem();
}

// --- the rendering scene, task system and local services ---

int GameSystem::InitTalsenLib() {
  void* block = nullptr;
  if (!Take(&block, kEnvHeapSize)) {
    KdErrorPrint("environment heap alloc fail.\n");
    return 0;
  }
  // Kept in the member before the next step can fail, so that ExitTalsenLib can give the block
  // back. _env_heap manages memory inside this block.
  _env_heap_block = block;
  _env_heap = new KdHeap(block, kEnvHeapSize, kHeapAlign);
  if (!_InitTalsenRootEnv()) return 0;
  // The two extra model draw plug-ins; a full plug-in table leaves models of those types drawn by
  // the default plug-in, as before.
  GvmAddPlugin(&GvmPlugin_10);
  GvmAddPlugin(&GvmPlugin_11);
  _task_system = new TlTaskSystem;
  if (!_task_system) return 0;
  KdMemcInit();
  VdDPrintSystemInitialize(kDPrintConsole, kDPrintConsole);
  VdDCpuMeterSystemInitialize();
  const DebugScreenPrint screen{VdDPrint, VdDPrintGetSize};
  SetDebugScreenPrint(&screen);
  VdDPrintSetSize(kDPrintSize);
  VdDCpuMeterDisable();
  return _InitLocalLib();
}

int GameSystem::_InitTalsenRootEnv() {
  _root_env = new VdEnv(_env_heap, kRootEnvEntries);
  VdEnvSet(_root_env);
  // The texture heap: one block set aside once for the game's run.
  _texture_block = ee::Memalign(64, kTextureHeapSize);
  // This block comes from the system allocator rather than the game heap, so _ExitTalsenRootEnv
  // returns it with ee::Free and not with Release.
  if (!_texture_block) return 0;
  _texture_heap = new KdHeap(_texture_block, kTextureHeapSize, kHeapAlign);
  VdTextureSystemInit(_texture_heap);
  _camera = new VdCamera;
  _camera->SetPosition(0.0f, 0.0f, kCameraZ);
  _screen = new VdScreen;
  AdjustDisplayGameAspect(_screen);
  _ambient_light = new VdLight;
  const VdColorReal ambient{kAmbient, kAmbient, kAmbient, kAmbient};
  _ambient_light->SetLightAmbient(&ambient, kAmbient);
  _parallel_light = new VdLight;
  const KdVector down{0.0f, -1.0f, 0.0f, 0.0f};
  const VdColorReal white{1.0f, 1.0f, 1.0f, 1.0f};
  _parallel_light->SetLightParallel(&down, &white);
  _root_env->SetLightAmbient(_ambient_light);
  _root_env->SetLight(_parallel_light, 0);
  return 1;
}

int GameSystem::_InitLocalLib() {
  _root_task = new RootTask(_task_system);
  _InitialGamePad();
  _InitFileService();
  InitialCasheFileList();
  if (!_InitFontSys()) return 0;
  _InitMultiStrings();
  _decode_server = new CompDecodeServer;
  _adx_control = new AdxControll;
  void* config = nullptr;
  // A failed allocation is accepted here: _player_config is then not set and the start-up still
  // returns 1.
  if (Take(&config, kPlayerConfigSize)) {
    std::memset(config, 0, kPlayerConfigSize);
    _player_config = config;
  }
  return 1;
}

void GameSystem::_InitialGamePad() {
  KdPadServerInit();
  _game_pad[0] = new GamePad(0);
  _game_pad[1] = new GamePad(1);
  _main_pad = _game_pad[0]->GetPad();
  _sub_pad = _game_pad[1]->GetPad();
  _main_pad->SetMode(kGamePadMode);
  _main_pad->SetAfterScan(0);
}

void GameSystem::_ExitGamePad() {
  for (GamePad*& pad : _game_pad) {
    delete pad;
    pad = nullptr;
  }
  _main_pad = _sub_pad = nullptr;
  KdPadServerFinish();
}

void GameSystem::ExitTalsenLib() {
  _ExitLocalLib();
  // The services inside were started after the task system was created, so a null pointer means
  // that none of them needs stopping.
  if (_task_system) {
    VdDCpuMeterSystemTerminate();
    VdDPrintSystemTerminate();
    SetDebugScreenPrint(nullptr);
    KdMemcEnd();
    delete _task_system;  // the whole tree with it
    _task_system = nullptr;
    // Both tasks belong to the tree deleted above, so the pointers are cleared without a second
    // delete.
    _root_task = nullptr;
    _main_task = nullptr;
  }
  _ExitTalsenRootEnv();
  delete _env_heap;
  _env_heap = nullptr;
  Release(&_env_heap_block);
}

void GameSystem::_ExitLocalLib() {
  Release(&_player_config);
  delete _adx_control;
  _adx_control = nullptr;
  _ExitFileService();
  // InitTalsenLib can fail before the pads exist; the pad server was not started then and must not
  // be finished.
  if (_game_pad[0] || _game_pad[1]) _ExitGamePad();
}

void GameSystem::_ExitTalsenRootEnv() {
  for (VdLight*& light : _further_light) {
    delete light;
    light = nullptr;
  }
  delete _parallel_light;
  _parallel_light = nullptr;
  delete _ambient_light;
  _ambient_light = nullptr;
  delete _screen;
  _screen = nullptr;
  delete _camera;
  _camera = nullptr;
  // The texture system works over this heap, so it finishes first, then the heap object goes, then
  // the memory below it.
  if (_texture_heap) {
    VdTextureSystemFinish();
    delete _texture_heap;
    _texture_heap = nullptr;
  }
  if (_texture_block) {
    ee::Free(_texture_block);
    _texture_block = nullptr;
  }
  if (_root_env) {
    // Another environment may be current by now; the setting is cleared only if it still points at
    // the one about to be deleted.
    if (VdEnvGet() == _root_env) VdEnvSet(nullptr);
    delete _root_env;
    _root_env = nullptr;
  }
}

// --- per frame ---

void GameSystem::StartDraw() {
  // The first call creates the timer; later ones find it by name and restart it, so CheckTimer
  // measures from the start of this frame. From 15 ms on, CheckTimer adds GAME_TIMER_OVER to its
  // result.
  if (_decode_server) SetTimer(kFrameTimer, kFrameTimerLimit);
  FlushCache(WRITEBACK_DCACHE);
  VdSystemBeginFrame(&_db, _frame_index);
  VdDCpuMeterSystemBeginFrame();
  VdDPrintSystemBeginFrame();
  VdDCpuMeterCheck(kMeterFrameStart);
}

void GameSystem::SoundControlService() {
  if (!_sound_cont) return;
  _sound_cont->DecWaitMode();
  _sound_cont->VolumeFade();
  _sound_cont->FlushSeReqSpool();
}
void GameSystem::AdxTrackServer() {
  if (_adx_control) _adx_control->Exec();
}

void GameSystem::USBServer() {
  if (_usb_server) KdDebugServer();
}

void GameSystem::Render() {
  _frame_counter++;
  _RenewTotalTime();
  VdDCpuMeterCheck(kMeterFrameEnd);
  _PrintCost();
  VdDPrintSystemEndFrame();
  VdDCpuMeterSystemEndFrame();
  VdSystemEndFrame();
  // Waits for the drawing of this frame to finish before _VSyncCode changes the draw environment.
  sceGsSyncPath(0, 0);
  _VSyncCode();
}

void GameSystem::_RenewTotalTime() {
  if (_time_count_on != 1) return;
  _global_time++;
  _sys.total_time++;
  // In the 50 Hz sync, frames 6, 12, 18 and so on count twice, so six frames add seven ticks. Both
  // counters move together.
  if (IsSync50Hz() && _frame_counter % kTimeExtraEvery == 0) {
    _global_time++;
    _sys.total_time++;
  }
}

void GameSystem::_VSyncCode() {
  // The index is still that of the frame just drawn: even picks draw0, odd picks draw1. It is
  // raised only afterwards.
  sceGsSetHalfOffset((_frame_index & 1) ? &_db.draw1 : &_db.draw0, kHalfOffsetX, kHalfOffsetY,
                     static_cast<short>(_odd_even));
  _frame_index++;
  // While the movie sync is on or ADX is active, the middleware's idle switch takes the place of
  // sceGsSyncV, and this path leaves _odd_even as it was.
  if (_movie_sync == 1 || _adx_active) {
    mwPlySwitchToIdle();
  } else {
    _odd_even = sceGsSyncV(0) == 0 ? 1 : 0;
  }
  ADXM_ExecMain();
}

void GameSystem::_PrintCost() {
  if (CheckGameStatus(kStatusHeapSize)) PrintHeapSize(10, 32, 2, 3);
  DisplayCosts();
}

namespace {
// "NAME:%.3f" with a blank before values below 10 (the field keeps its width), capped.
void CostField(char* out, std::size_t size, const char* name, f32 ms) {
  // The cap comes first, so the number keeps at most two digits before the point: 7.5 prints as
  // "CPU: 7.500", 12.25 as "CPU:12.250" and 120 as "CPU:99.000".
  if (ms > kCostCap) ms = kCostCap;
  std::snprintf(out, size, ms < kCostPad ? "%s: %.3f" : "%s:%.3f", name, static_cast<double>(ms));
}

// One buffer-use line when the peak use passes the threshold; above 1.0 in the warning colour.
void BufferLine(int* row, const char* name, f32 ratio, f32 threshold) {
  // A ratio equal to the threshold prints nothing, so even with threshold 0 an unused buffer gives
  // no line. The row advances only for printed lines, which leaves no gaps.
  if (ratio <= threshold) return;
  VdDPrintSetColor(ratio > 1.0f ? kCostWarnColor : kCostColor);
  DebugPrintColumn(kCostColumn, (*row)++, "%s:%.3f", name, static_cast<double>(ratio));
  VdDPrintSetColor(kCostColor);
}
}  // namespace

void GameSystem::DisplayCosts() {
  const VdSystemStatus* st = VdSystemGetStatus();
  if (!st) return;
  int row = kCostRow;
  if (CheckGameStatus(kStatusCpuDma)) {
    char cpu[32], dma[32];
    CostField(cpu, sizeof cpu, "CPU", static_cast<f32>(st->cpu_count) / 1000.0f);
    CostField(dma, sizeof dma, "DMA", static_cast<f32>(st->dma_count) / 1000.0f);
    DebugPrintColumn(kCostColumn, row++, "%s %s", cpu, dma);
  }
  if (CheckGameStatus(kStatusBuffers)) {
    const f32 threshold = CheckGameStatus(kStatusBuffersAll) ? 0.0f : kCostThreshold;
    // The vertex peaks are divided by 48 before they are compared with the limit: a peak of 345600
    // is 7200 units, 7200 / 8000 = 0.9, and that passes 0.85 and prints "PVO:0.900".
    BufferLine(&row, "PVO", static_cast<f32>(st->peak_vertex_opaque) / 48.0f / 8000.0f, threshold);
    BufferLine(&row, "PSO", static_cast<f32>(st->peak_strip_opaque) / 2000.0f, threshold);
    BufferLine(&row, "PVT", static_cast<f32>(st->peak_vertex_trans) / 48.0f / 8500.0f, threshold);
    BufferLine(&row, "PST", static_cast<f32>(st->peak_strip_trans) / 2500.0f, threshold);
    BufferLine(&row, "PDW", static_cast<f32>(st->peak_draw_work) / 131072.0f, threshold);
  }
  if (CheckGameStatus(kStatusTexture)) {
    const f32 threshold = CheckGameStatus(kStatusTextureAll) ? 0.0f : kCostThreshold;
    // Takes the memory outside the texture area off the free total, in signed arithmetic because
    // the result can drop below zero. With a total of 4194304 and 3000000 free, f is 3000000 -
    // 1990656 = 1009344, so about 54.20 percent is used; that line appears only with the
    // kStatusTextureAll switch.
    const s64 f = static_cast<s64>(st->gs_local_free_total) - (static_cast<s64>(st->gs_local_total) - kGsTextureArea);
    if (f <= 0) {
      DebugPrintColumn(kCostColumn, row++, "TEX:Error!!");
    } else {
      const f32 used = 1.0f - static_cast<f32>(f) / static_cast<f32>(kGsTextureArea);
      if (used > threshold) DebugPrintColumn(kCostColumn, row++, "TEX:%.2f", static_cast<double>(100.0f * used));
    }
  }
}
