// Events: the controller task that loads an event script and owns its events' files, the task of
// one event (start, run, end, its screen layers), the executer that issues the event's command
// records by frame and runs their handlers, the command table, and the free functions through
// which the game sequence and the commands reach them.
#pragma once
#include "game/frontend/draw2d.h"
#include "game/sequence/event_script.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"
#include "veldra/vd_attribute.h"

class EventAction;
class EventActionExecuter;
class EventObjectManager;
struct MapArrange;
struct MapElement;
class TlMultiModelData;
class VdCameraMotion;
class VdMotion;
class VdTexture;

inline constexpr char EACT_FOLDER[] = "/data/event";

// Controller status bits.
enum : u16 {
  ECTL_HAS_EVENTS = 1,
  ECTL_EXECUTE = 2,
  ECTL_LOAD_PENDING = 4,
  ECTL_CREATED = 0x8000,
};
// Controller phases.
enum : u32 {
  ECTL_PHASE_LOADING = 0x1000,
  ECTL_PHASE_READY = 0x1001,
  ECTL_PHASE_SERVING = 0x2000,
};

// State bits of a load record.
enum : u32 {
  EACT_LOAD_LOADING = 1,
  EACT_LOAD_LOADED = 2,
  EACT_LOAD_LINKED = 4,  // arrangement checked and linked
  EACT_LOAD_KEPT = 8,    // the image is a kept file of the file service, not ours to free
};

// One requested file of an event.
struct EactLoadRecord {
  u32 request;
  u32 state;
  char name[EACT_NAME_SIZE];
  void* file;
  TlMultiModelData* data;  // model packages only
  EactLoadRecord* next;
};

class EventActionCtrl : public TlTask {
 public:
  EventActionCtrl(TlTask* parent, void* image, s16 stage, s16 area, s16 event);
  ~EventActionCtrl() override;
  void Main() override;
  int QueryDestroy() override;

  void RequestDataLoad(u32 i);
  void* GetEstBinaryId(u32 i) const;
  TlMultiModelData* GetMultiModelDataId(u32 i) const;
  // The checked and linked arrangement of entry i (checked and linked on first use), or null.
  MapArrange* FixArrangement(u32 i);
  void DataParge(u32 i);
  void SetAllEffectId(u32 i);
  MapElement* SearchElementId(u32 id) const;
  EactEventData* GetEventActionId(u32 id) const;

  u32 CheckExecuteFlag() const { return CheckUserStatus(ECTL_EXECUTE); }
  void ChangeExecuteFlag(int on);
  u16 GetCurrentGlobalId() const { return _globalId; }
  u16 GetEventGlobalId() const { return _globalId; }
  u32 GetArrangeDataNum() const { return _requests; }
  void SetMovieTask(u32 id) { _movieTask = id; }
  u32 GetMovieTaskId() const { return _movieTask; }
  void DeleteMovieTask();
  // Tells the movie task an event started, while it exists, to stop: its picture and sound fade
  // out and it ends itself. The task's id, or 0 when there is none.
  u32 StopMovieTask();
  // 1 while the movie task an event started still exists.
  int CheckMovieTask() const;

  u32 GetPhase() const { return _phase; }
  s32 GetEventCount() const { return _eventCount; }
  EactEventData* GetEvent(s32 i) const { return i >= 0 && i < _eventCount ? _events[i] : nullptr; }
  u32 GetCaptionBlockCount() const { return _captionCount; }
  EactMessagedHeader* GetCaptionBlock(u32 i) const { return i < _captionCount ? _captions[i] : nullptr; }
  u32 GetModuleCount() const { return _moduleCount; }
  u32 GetEntryCount() const;
  const EactAddObjectEntry* GetEntry(u32 i) const;

 private:
  void BuildTables();
  void CompleteLoads();
  void FreeRecords(EactLoadRecord** list);
  EactLoadRecord* FindRecord(EactLoadRecord* list, const char* name) const;
  void Unlink(EactLoadRecord** list, EactLoadRecord* record);
  void Push(EactLoadRecord** list, const char* name);

  s32 _destroyState = 0;
  s32 _destroyCount = 0;
  u32 _phase = ECTL_PHASE_LOADING;
  void* _image = nullptr;
  u32 _imageSize = 0;
  u16 _globalId = 0;
  u8 _requested = 0;   // the script was requested: a null image after the load is a missing file
  u8 _imageKept = 0;   // the image is a kept file of the file service, not ours to free
  s32 _eventCount = 0;
  EactEventData** _events = nullptr;
  EactCommandTable* _modules = nullptr;
  u32 _moduleCount = 0;
  u8* _evac = nullptr;
  u8* _ecmd = nullptr;
  u8* _enam = nullptr;
  EactMessagedHeader** _captions = nullptr;
  u32 _captionCount = 0;
  u32 _movieTask = 0;
  EactLoadRecord* _packages = nullptr;
  EactLoadRecord* _arranges = nullptr;
  u32 _requests = 0;
  char _scriptName[32] = {};
};

// The event clock shared with the actors: the event time per frame and the wait state.
f32 GetEventFrameRatio();
void SetEventFrameRatio(f32 rate);
void SetEventPrepareWaitStatus(s32 wait);
s32 GetEventPrepareWaitStatus();

// Working state of one running command.
struct EactCommandWork {
  enum : u32 { DELETE_REQUEST = 1, WAIT_REQUEST = 2 };
  u32 flags;
  u32 id;
  u32 step;
  u32 counter;
  f32 fraction;
  f32 start[8];  // start and end values of a timed change
  f32 end[8];
  u32 word[4];
  VdCameraMotion* cameraMotion;  // owned, deleted with the command
  VdMotion* motion;

  void SetBlockRequest() { flags |= WAIT_REQUEST; }
  void ClearBlockRequest() { flags &= ~WAIT_REQUEST; }
  u32 CheckBlockRequest() const { return flags & WAIT_REQUEST; }
  u32 CheckDeleteRequest() const { return flags & DELETE_REQUEST; }
};

// Command handler: 0 finished, any other value called again next frame.
using EactCommandFunc = int (*)(EventAction* event, u8* params, EactCommandWork* work);

struct EactCommandQueue {
  EactCommandQueue* next;
  EventAction* event;
  EactCommandWork work;
  u8 params[4 * EACT_PARAM_WORDS];
  EactCommandFunc func;
};

struct EactCaptionQueue {
  EactCaptionQueue* next;
  u32 string;
  f32 x, y;
  f32 alpha;
  s32 subtitleOnly;
};

struct EactDrawTexQueue {
  EactDrawTexQueue* next;
  VdPolygonVertex vertex;
  VdTexture* texture;
  u16 surface;
  TexUV uv[4];
  s32 mode;
};

struct EactCommandEntry {
  u32 id;
  const char* name;
  EactCommandFunc func;
};
inline constexpr u32 EACT_COMMAND_ROWS = 47;
extern const EactCommandEntry cmd[EACT_COMMAND_ROWS];
// The row of a non-zero id, else null.
const EactCommandEntry* EactSearchCommandEntry(u32 id);

// Command ids the program issues itself.
inline constexpr u32 EACT_CMD_FADE_OUT = 0x05020003;
inline constexpr u32 EACT_CMD_MESSAGE = 0x05060007;

// Event task status bits.
enum : u16 {
  EACT_RUN = 1,
  EACT_MADE_CAMERA = 16,
  EACT_PARGE = 32,
};
enum : u32 {
  EACT_PHASE_FILES = 0x1000,
  EACT_PHASE_IDLE = 0x2000,
  EACT_PHASE_START = 0x3000,
  EACT_PHASE_RUN = 0x4000,
};

class EventAction : public TlTask {
 public:
  EventAction(TlTask* parent, EactEventData* record, EactCommandTable* table, EactMessagedHeader* captions);
  ~EventAction() override;
  void Main() override;
  void Draw() override;

  EactEventData* GetEventData() const { return _record; }
  void ExitEventExecute();
  void SetFadeRate(f32 a) { _fade.a = a; }
  f32 GetFadeRate() const { return _fade.a; }
  void SetFadeColor(f32 r, f32 g, f32 b);
  const VdColorReal& GetFadeColor() const { return _fade; }
  void SetDrawCaption(u32 string, f32 x, f32 y, f32 alpha, s32 subtitleOnly);
  void SetDrawTex(const VdPolygonVertex* vertex, VdTexture* texture, u16 surface, const TexUV* uv, s32 mode);
  VdTexture* GetExtTexture() const;

  u32 GetPhase() const { return _phase; }
  u32 GetEventId() const { return _eventId; }
  EventActionExecuter* GetExecuter() const;
  MapArrange* GetArrange() const { return _arrange; }
  EactMessagedHeader* GetCaptionBlock() const { return _captionBlock; }
  EactCommandTable* GetCommandTable() const { return _table; }
  // The event's object manager while it lives (found by its id), else null.
  EventObjectManager* GetObjectManager() const;

 private:
  void Start();
  void BuildActors(EventObjectManager* manager);
  void End();
  // Reports why the event cannot start; it ends at once.
  void Fail(const char* why);
  void ReleaseQueues();
  void DrawCaptions();
  void DrawTextures();

  MapArrange* _arrange = nullptr;
  u32 _managerId = 0;  // the object manager is reached by its id, so a removed one is never used
  u32 _eventId = 0;
  s32 _pargeCount = 0;
  u32 _phase = EACT_PHASE_FILES;
  EactEventData* _record;
  EactCommandTable* _table;
  EactMessagedHeader* _captionBlock;
  u32 _executerId = 0;  // the executer is found by its id, so a killed one is never used
  EactCaptionQueue* _captions = nullptr;
  EactDrawTexQueue* _textures = nullptr;
  u32 _sot = 0;
  void* _sotFile = nullptr;
  s32 _sotRequest = -1;
  char _sotName[32] = {};  // the captions' file, which names what its table refuses
  VdColorReal _fade{1.0f, 0.0f, 0.0f, 0.0f};
  VdColor _fogColor{255, 255, 255, 255};
  f32 _fogParam[4] = {};
  VdColorReal _parallelColor{1.0f, 1.0f, 1.0f, 1.0f};
  KdVector _parallelVector{0.0f, 1.0f, 0.0f, 0.0f};
  VdColorReal _ambientColor{1.0f, 1.0f, 1.0f, 1.0f};
  f32 _ambientIntensity = 0.0f;
  u8 _lightsSaved = 0;
};

// Executer status bits.
enum : u16 {
  ECEX_EXECUTING = 1,
  ECEX_CAMERA = 2,
  ECEX_WAITING = 8,
  ECEX_CANCEL = 16,
  ECEX_KILL_CAMERA = 32,
};
enum : u32 {
  ECEX_PHASE_START = 0x1000,
  ECEX_PHASE_EXECUTE = 0x2000,
  ECEX_PHASE_END = 0x3000,
};

class EventActionExecuter : public TlTask {
 public:
  EventActionExecuter(TlTask* parent, EventAction* event, u32 id, EactCommandTable* table,
                      EactMessagedHeader* captions);
  ~EventActionExecuter() override;
  void Main() override;

  u32 GetEventId() const { return _eventId; }
  u32 GetFrame() const { return _frame; }
  u32 GetLastFrame() const { return _lastFrame; }
  u32 GetWaitFrames() const { return _waitFrames; }
  u32 GetCancelFrame() const { return _cancelFrame; }
  u32 GetPhase() const { return _phase; }
  u32 GetStep() const { return _step; }
  const EactCommandQueue* GetRunning() const { return _running; }
  u32 CheckIssued(u32 i) const { return _table && i < _table->count ? _issued[i] : 0; }

 private:
  void _ExecPhase_Execute();
  void Issue(const EactCommandData* record);
  void Append(u32 id, const EactCommandEntry* entry, const u32* params);
  void RemoveClashing(u32 id, const u32* params);
  void Remove(EactCommandQueue* entry);
  void IssueCaptions();
  void RunCommands();

  EventAction* _event;
  u32 _eventId;
  u32 _frame = 0;
  f32 _fraction = 0.0f;
  u32 _lastFrame = 0;
  u32 _waitFrames = 0;
  u32 _cancelFrame = 0;
  u32 _phase = ECEX_PHASE_START;
  u32 _step = 0;
  EactCommandTable* _table;
  u32* _issued = nullptr;
  EactMessagedHeader* _captionBlock;
  EactMessageData* _captionRecords = nullptr;
  u32* _captionIssued = nullptr;
  EactCommandQueue* _running = nullptr;
  u32 _nextCommand = 0;
  u32 _nextCaption = 0;
};

// Adds the event frame rate to the work's counter fraction; whole frames go to its counter.
void _IncrementWorkCounter(EactCommandWork* work);

// Free functions of the game sequence and the commands. Without a registered controller each
// answers 0 (or does nothing).
// Creates the controller under `parent` (taking the image, a heap block, when one is given) and
// registers it: 1 when registered.
int Set_EactBooter(TlTask* parent, void* image, s16 stage, s16 area, s16 event);
int SetEventActionCtrlToSystem(EventActionCtrl* ctrl);
EventActionCtrl* GetEventActionCtrlToSystem();
void PargeEventActionCtrlToSystem();
EactEventData* SearchEventActionId(u32 id);
int ExecuteEventActionId(u32 id);
int AbortEventActionId(u32 id);
int CancelEventActionId(u32 id);
u32 CheckExistCurrentEvent();
u16 GetEventGrobalId();
MapElement* SearchElementId(u32 id);
MapElement* EactSearchElement(u32 id);

// The command log and the commands' error log: they take their text and print nothing.
void _SetCommandLog(u32 frame, const char* format, ...);
void ERRLOG_POST(EventAction* event, const char* format, ...);
