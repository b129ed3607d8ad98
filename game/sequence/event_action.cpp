// The task of one event: waits for its start request, loads its files and caption strings, takes
// over the camera, fog and lights, runs the executer until the event ends, restores what it took
// and draws the event's screen layers (letterbox bars, fade, captions, textured quads).
#include <cstdio>
#include <cstring>
#include <new>

#include "game/etc_util.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/sequence/event_action.h"
#include "game/sequence/event_actor.h"
#include "game/stage/cam_manage.h"
#include "game/stage/map_arrange.h"
#include "game/stage/stage_action.h"
#include "game/stage/stage_area.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_light.h"
#include "veldra/vd_texture.h"

namespace {

// Drives an event through its phases: Main waits for files, idles until the record's start bit is
// set, calls Start until the captions are in, then watches the run and calls End. The record's
// state bits are the shared channel: requests arrive there, and Main clears them once served. The
// executer and the object manager are held by task id and looked up on each use. Captions and
// quads are queued by the setters and consumed by the next Draw. End serves both a finished run
// and a failed start, so it tests each thing it gives back.
constexpr u8 kSort = 250;
constexpr f32 kBarZ = -1.02f;
constexpr f32 kFadeZ = -1.0f;
constexpr u32 kBarColour = 0xFF000000u;
constexpr u32 kCaptionGrey = 192;
constexpr s16 kMasterVolume = 16383;
constexpr int kCancelStreamFade = 30;
constexpr s8 kStreamTracks = 3;
// The parge countdown's last count: the purge comes on the frame after it.
constexpr s32 kPargeCount = 3;

template <class T>
void FreeList(T** head) {
  // The head moves on before the block is freed, so the link is never read from freed memory and
  // the list ends up empty and reusable.
  while (T* e = *head) {
    *head = e->next;
    void* block = e;
    FreeHeap(&block);
  }
}

// Entries are built in place in game heap memory, so they must go back through FreeHeap, not
// delete. The lists are freed without running destructors, so an entry type must not own anything.
// Returns null when the heap is full.
template <class T>
T* NewEntry() {
  void* block = nullptr;
  if (!GetHeap(&block, sizeof(T), 0) || !block) return nullptr;
  return new (block) T{};
}

// Adding at the tail keeps the request order, so later entries are drawn later.
template <class T>
void AppendEntry(T** head, T* entry) {
  T** tail = head;
  while (*tail) tail = &(*tail)->next;
  *tail = entry;
}

}  // namespace

EventAction::EventAction(TlTask* parent, EactEventData* record, EactCommandTable* table,
                         EactMessagedHeader* captions)
    : TlTask(parent), _record(record), _table(table), _captionBlock(captions) {
  SetTag('EACT');
  // A null record leaves the task idle for good, since the idle phase tests the record before its
  // start bit.
  if (record) {
    _eventId = record->id;
    record->state |= EACT_STATE_TASK;
  }
}

EventAction::~EventAction() {
  ReleaseQueues();
  if (EventActionExecuter* e = GetExecuter()) e->Kill();
  if (EventObjectManager* m = GetObjectManager()) m->RequestSuicide(1);
  if (_sot) DeleteSot(_sot);
  // The captions still loading would be written into this task after it is gone.
  if (AbortFileLoadRequest(&_sotFile)) _sotFile = nullptr;
  // Start clears this pointer when it hands the image to the string list, so a pointer still set
  // here belongs to this task.
  if (_sotFile) FreeHeap(&_sotFile);
}

void EventAction::ReleaseQueues() {
  FreeList(&_captions);
  FreeList(&_textures);
}

// Elements named in the stage action table (other than "EventPlayer") run their handler under the
// manager, unregistered; "EventPlayer" elements and elements not in the table become actors
// registered under their element id.
void EventAction::BuildActors(EventObjectManager* manager) {
  MapElement* elements = _arrange->Elements();
  for (u32 i = 0; i < _arrange->count; ++i) {
    MapElement* e = &elements[i];
    const StageActionRow* row = actTblSearchAction(e->nameLength, e->name);
    // The player needs its own branch because its table handler returns nothing, and Entry needs
    // the actor pointer.
    const bool player = row && std::strcmp(row->name, "EventPlayer") == 0;
    if (row && !player) {
      if (row->handler) row->handler(manager, _arrange, e);
      continue;
    }
    EventAddObject* actor = player ? EventPlayerPtr(manager, _arrange, e) : EventObjectPtr(manager, _arrange, e);
    if (actor) manager->Entry(e->id, actor);
  }
}

// Returns null before the manager is made and after End has cleared the id, so callers must test
// the result.
EventObjectManager* EventAction::GetObjectManager() const {
  return _managerId ? static_cast<EventObjectManager*>(Search(_managerId, nullptr)) : nullptr;
}

EventActionExecuter* EventAction::GetExecuter() const {
  return _executerId ? static_cast<EventActionExecuter*>(Search(_executerId, nullptr)) : nullptr;
}

// Only raises the end bit; Main does the real work by calling End on its next pass through the run
// phase. Start clears the bit first, so a request made before the run begins is lost.
void EventAction::ExitEventExecute() {
  if (_record) _record->state |= EACT_STATE_END;
}

void EventAction::SetFadeColor(f32 r, f32 g, f32 b) {
  _fade.r = r;
  _fade.g = g;
  _fade.b = b;
}

// Lasts for one Draw, so a caption that should stay visible must be requested again each frame.
// When the heap is full the request is dropped silently. For subtitleOnly, 0 shows the text
// regardless, 1 needs subtitles switched on, and other values show nothing.
void EventAction::SetDrawCaption(u32 string, f32 x, f32 y, f32 alpha, s32 subtitleOnly) {
  if (auto* e = NewEntry<EactCaptionQueue>()) {
    *e = {nullptr, string, x, y, alpha, subtitleOnly};
    AppendEntry(&_captions, e);
  }
}

// The vertex and the four UVs are copied, but the texture is kept as a pointer and must stay alive
// until Draw has emptied the queue.
void EventAction::SetDrawTex(const VdPolygonVertex* vertex, VdTexture* texture, u16 surface, const TexUV* uv,
                             s32 mode) {
  if (auto* e = NewEntry<EactDrawTexQueue>()) {
    e->vertex = *vertex;
    e->texture = texture;
    e->surface = surface;
    for (int i = 0; i < 4; ++i) e->uv[i] = uv[i];
    e->mode = mode;
    AppendEntry(&_textures, e);
  }
}

VdTexture* EventAction::GetExtTexture() const {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  TlMultiModelData* data = ctrl ? ctrl->GetMultiModelDataId(0) : nullptr;
  return data ? data->GetExtraTexture() : nullptr;
}

void EventAction::Main() {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  // Runs beside the phases, not as one of them: after End zeroes the count, three calls raise it
  // to 3 and the fourth releases the data.
  if (CheckUserStatus(EACT_PARGE)) {
    if (_pargeCount >= kPargeCount) {
      if (ctrl) {
        ctrl->DataParge(0);
        ctrl->ChangeExecuteFlag(0);
      }
      ResetUserStatus(EACT_PARGE);
      _pargeCount = 0;
    } else {
      ++_pargeCount;
    }
  }
  switch (_phase) {
    case EACT_PHASE_FILES:
      if (RemainFileLoadCheck() == 0) _phase = EACT_PHASE_IDLE;
      break;
    case EACT_PHASE_IDLE:
      if (_record && (_record->state & EACT_STATE_START)) {
        // The caption file name is built from the controller's current global id, so captions
        // cannot be loaded without a controller.
        if (_captionBlock && !ctrl) {
          Fail("no controller");
          break;
        }
        if (ctrl) ctrl->RequestDataLoad(0);
        if (_captionBlock) {
          u16 stage, area, local;
          SeparateStageAreaNo(ctrl->GetCurrentGlobalId(), &stage, &area, &local);
          char name[32];
          // Stage 3, area 1, local 12 and letter e give ev03_01_12e.sot.
          std::snprintf(name, sizeof name, "ev%02d_%02d_%02d%c.sot", stage, area, local,
                        EactLanguageLetter(GetLanguage()));
          std::memcpy(_sotName, name, sizeof _sotName);
          _sotRequest = FileLoadRequest(EACT_FOLDER, name, &_sotFile);
          // A kept table belongs to the file service; the captions then find no strings.
          if (_sotRequest == -2) _sotFile = nullptr;
        }
        SetUserStatus(EACT_RUN);
        _phase = EACT_PHASE_START;
      }
      break;
    case EACT_PHASE_START:
      // Start must not run before the requested data is in, because it reads the arrangement and
      // model data from the controller.
      if (ctrl && ctrl->CheckUserStatus(ECTL_LOAD_PENDING)) break;
      Start();
      break;
    case EACT_PHASE_RUN: {
      EventActionExecuter* executer = GetExecuter();
      // A cancel does not end the run by itself: it tells the executer and silences vibration,
      // movie and streams. The run still ends through the test below.
      if ((_record->state & EACT_STATE_CANCEL) && executer) {
        executer->SetUserStatus(ECEX_CANCEL);
        PadVibStopAll();
        if (ctrl) ctrl->StopMovieTask();
        for (s8 t = 0; t < kStreamTracks; ++t) {
          if (!AdxIsFreeTrack(t)) AdxSetFadeOut(t, kCancelStreamFade);
        }
        // Cleared so that one request is served once and the fade-outs are not restarted every
        // frame.
        _record->state &= ~EACT_STATE_CANCEL;
      }
      // The run also ends when the executer task can no longer be found, even if the end bit was
      // never set.
      if (executer && !(_record->state & EACT_STATE_END)) {
        // A start request during the run is dropped.
        _record->state &= ~EACT_STATE_START;
        break;
      }
      End();
      break;
    }
    default:
      break;
  }
}

void EventAction::Fail(const char* why) {
  KdErrorPrint("event %u cannot start: %s.\n", _eventId, why);
  // Without this the idle phase would see the start bit again and retry the failed start every
  // frame.
  _record->state &= ~EACT_STATE_START;
  End();
}

// May be called over several frames: while the caption file is loading it returns early and the
// phase stays at start. Everything below the caption block therefore runs once per event, and must
// stay below it.
void EventAction::Start() {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  _record->state &= ~EACT_STATE_END;
  // A negative value means there is no load to wait for.
  if (_sotRequest >= 0) {
    if (!CheckFileLoadEnd(static_cast<u32>(_sotRequest))) return;
    _sotRequest = -1;
    if (_sotFile) {
      const KdRefusalFile file(_sotName);
      _sot = AddSot(_sotFile);  // the string list takes the image
      _sotFile = nullptr;
    }
  }
  _sotRequest = -1;
  if (!ctrl) {
    Fail("no controller");
    return;
  }
  // A camera is made only when none is active. The flag remembers this, so that the executer is
  // told to remove just a camera made here.
  if (!camMngGetStatus() && GetStageCntlRoot()) {
    cameraManageSet(ctrl->GetParent());
    camMngSetSw(1);
    SetUserStatus(EACT_MADE_CAMERA);
  }
  stgAreaGetFogColor(&_fogColor, 0);
  stgAreaGetFogParam(&_fogParam[0], &_fogParam[1], &_fogParam[2], &_fogParam[3], 0);
  VdLight* parallel = GetStageCntlParalleLight();
  VdLight* ambient = GetStageCntlAmbientLight();
  // Saved only when both lights exist, so End never writes back values that were not read.
  _lightsSaved = parallel && ambient ? 1 : 0;
  if (_lightsSaved) {
    ambient->GetColor(&_ambientColor);
    _ambientIntensity = ambient->GetIntensity();
    parallel->GetColor(&_parallelColor);
    parallel->GetVector(&_parallelVector);
  }
  if (ctrl->GetArrangeDataNum() > 0) {
    ctrl->SetAllEffectId(0);
    _arrange = ctrl->FixArrangement(0);
    if (_arrange) {
      mapArrResetGlobalId(_arrange);
      _arrange->package = ctrl->GetMultiModelDataId(0);
    }
    EventObjectManager* manager = GetObjectManager();
    if (!manager) {
      // The manager may hang under the area instead of this task, so End and the destructor must
      // ask it to go explicitly.
      TlTask* area = stgAreaGetCurrent();
      manager = new (std::nothrow) EventObjectManager(area ? area : static_cast<TlTask*>(this), _arrange);
      _managerId = manager ? manager->GetId() : 0;
    }
    if (manager) {
      manager->SetEventFogParameter(&_fogColor, _fogParam[0], _fogParam[1], _fogParam[2], _fogParam[3]);
      if (_arrange) BuildActors(manager);
    }
  }
  auto* executer = new (std::nothrow) EventActionExecuter(ctrl, this, _eventId, _table, _captionBlock);
  if (!executer) {
    Fail("no executer");
    return;
  }
  SetSoundMasterVolume(kMasterVolume);
  _executerId = executer->GetId();
  if (_record->camera) executer->SetUserStatus(ECEX_CAMERA);
  if (CheckUserStatus(EACT_MADE_CAMERA)) executer->SetUserStatus(ECEX_KILL_CAMERA);
  // The start bit is swapped for the running bit only after the executer exists; the earlier
  // failures leave through Fail.
  _record->state = (_record->state | EACT_STATE_RUNNING) & ~EACT_STATE_START;
  EtcLogPrint("  [ECS] Event ID = %d awake.", _eventId);
  _phase = EACT_PHASE_RUN;
}

void EventAction::End() {
  if (EventActionExecuter* e = GetExecuter()) e->Kill();
  _executerId = 0;
  // The screen stays covered until the next event or screen fades it in.
  _fade = {1.0f, 0.0f, 0.0f, 0.0f};
  _record->state &= ~(EACT_STATE_RUNNING | EACT_STATE_END);
  ResetUserStatus(EACT_RUN | EACT_MADE_CAMERA);
  SetUserStatus(EACT_PARGE);
  _pargeCount = 0;
  if (_sot) {
    DeleteSot(_sot);
    _sot = 0;
  }
  if (EventObjectManager* m = GetObjectManager()) {
    // The saved fog has to reach the manager before it is asked to go and its id is forgotten.
    m->SetEventFogParameter(&_fogColor, _fogParam[0], _fogParam[1], _fogParam[2], _fogParam[3]);
    m->RequestSuicide(1);
  }
  _managerId = 0;
  PadVibStopAll();
  if (_lightsSaved) {
    if (VdLight* ambient = GetStageCntlAmbientLight()) {
      ambient->SetColor(&_ambientColor);
      ambient->SetIntensity(_ambientIntensity);
    }
    if (VdLight* parallel = GetStageCntlParalleLight()) {
      parallel->SetColor(&_parallelColor);
      parallel->SetVector(&_parallelVector);
    }
  }
  EtcLogPrint("  [ECS] Event ID = %d end.", _eventId);
  _phase = EACT_PHASE_IDLE;
}

// The order of calls sets the layers: bars, fade, captions, textures.
void EventAction::Draw() {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  if (ctrl && !ctrl->CheckMovieTask()) {
    VdPolygonVertex top = {0.0f, 0.0f, kBarZ, {}};
    top.col.SetARGB(kBarColour);
    VdPolygonVertex bottom = top;
    bottom.y = 368.0f;
    EasyDrawPol2DZ(&top, 640.0f, 48.0f, kSort, 0);
    EasyDrawPol2DZ(&bottom, 640.0f, 80.0f, kSort, 0);
  }
  if (_fade.a > 0.0f) {
    VdPolygonVertex cover = {0.0f, 0.0f, kFadeZ, {}};
    cover.col.SetColorReal(&_fade);
    EasyDrawPol2DZ(&cover, 640.0f, 448.0f, kSort, 1);
  }
  DrawCaptions();
  DrawTextures();
}

// Empties the queue whether or not an entry is shown, so hidden captions do not pile up.
void EventAction::DrawCaptions() {
  const char letter = EactLanguageLetter(GetLanguage());
  while (EactCaptionQueue* e = _captions) {
    if (e->subtitleOnly == 0 || (e->subtitleOnly == 1 && IsSubtitle())) {
      if (const char* text = GetSotString(e->string, static_cast<u8>(letter))) {
        VdColor c;
        // Captions fade with the screen: alpha 1 under a half fade gives 255 * 1 * 0.5, cut to
        // 127, and a full fade gives 0.
        c.SetARGB(static_cast<u8>(255.0f * e->alpha * (1.0f - _fade.a)), kCaptionGrey, kCaptionGrey, kCaptionGrey);
        PrintSimpleTextLine(text, e->x, e->y, static_cast<int>(c.GetARGB()));
      }
    }
    _captions = e->next;
    void* block = e;
    FreeHeap(&block);
  }
}

void EventAction::DrawTextures() {
  while (EactDrawTexQueue* e = _textures) {
    const s32 n = e->texture ? e->texture->_vd_num_surface : 0;
    // A null texture makes n zero, so the first test fails before the pointer is used.
    if (e->surface < n && e->texture->_vd_tu[e->surface]) {
      // The quad takes the whole surface's size, whatever part of it the UVs select.
      const auto* unit = e->texture->_vd_tu[e->surface];
      EasyDrawTexPol2DZ(&e->vertex, static_cast<f32>(unit->_vd_texture_width),
                        static_cast<f32>(unit->_vd_texture_height), e->texture, e->surface, e->uv, 1, e->mode, 129);
    }
    _textures = e->next;
    void* block = e;
    FreeHeap(&block);
  }
}
