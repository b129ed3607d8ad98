// The event controller: loads and checks an event script, builds its event, module and caption
// tables, creates one event task per event, loads and purges the files an event names and owns the
// movie task an event starts. Also the free functions the game sequence and the commands call.
#include <cstdio>
#include <cstring>
#include <new>

#include "game/etc_util.h"
#include "game/frontend/vd_player.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/sequence/event_action.h"
#include "game/stage/map_arrange.h"
#include "game/stage/stage_area.h"
#include "game/file_access.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_error.h"
#include "tl/tl_model_data.h"
#include "kaldo/kd_refusal.h"

namespace {

constexpr u32 kTagPECK = KdTag("PECK");
constexpr u32 kTagKDCA = KdTag("KDCA");
constexpr u16 kEffectGroup = 1;
// Each destroy query after the first counts; the one whose count reaches this answers 1.
constexpr s32 kDestroyCount = 4;

void Free(void* p) {
  if (p) FreeHeap(&p);
}

}  // namespace

EventActionCtrl::EventActionCtrl(TlTask* parent, void* image, s16 stage, s16 area, s16 event) : TlTask(parent) {
  SetTag('ECTL');
  _image = image;
  _globalId = static_cast<u16>((stage & 31) << 11 | (area & 31) << 6 | (event & 63));
  if (image) {
    std::snprintf(_scriptName, sizeof _scriptName, "event script");
  } else if (stage >= 0 && area >= 0 && event >= 0) {
    std::snprintf(_scriptName, sizeof _scriptName, "ev%02d_%02d_%02d.evd", stage, area, event);
    _requested = 1;
    // The file lands in the image field; a kept file is there already.
    if (FileLoadRequest(EACT_FOLDER, _scriptName, &_image) == -2) _imageKept = 1;
  }
  SetUserStatus(ECTL_CREATED);
  EtcLogPrint("\n+----------------------------------+");
  EtcLogPrint("| Event action controler Started.  |");
  EtcLogPrint("+----------------------------------+");
  ResetReady();
}

EventActionCtrl::~EventActionCtrl() {
  // The events and the executer point into the image and the tables: they go first.
  while (TlTask* child = GetChild()) delete child;
  DeleteAllEffect(kEffectGroup);
  DeleteMovieTask();
  AdxTrackAllDelete();
  FreeRecords(&_packages);
  FreeRecords(&_arranges);
  _requests = 0;
  if (AbortFileLoadRequest(&_image)) _image = nullptr;
  Free(_captions);
  Free(_events);
  Free(_modules);
  if (!_imageKept) Free(_image);
  EtcLogPrint("+----------------------------------+");
  EtcLogPrint("| Event action controler finished. |");
  EtcLogPrint("+----------------------------------+\n");
}

void EventActionCtrl::Main() {
  switch (_phase) {
    case ECTL_PHASE_LOADING:
      if (RemainFileLoadCheck() != 0) return;
      // Without a file asked for, the controller waits for an image that does not come.
      if (!_image && !_requested) return;
      BuildTables();
      _phase = ECTL_PHASE_READY;
      break;
    case ECTL_PHASE_READY:
      SetReady();
      _phase = ECTL_PHASE_SERVING;
      break;
    case ECTL_PHASE_SERVING:
      CompleteLoads();
      break;
    default:
      break;
  }
}

void EventActionCtrl::BuildTables() {
  // A script that cannot be used is reported; the controller then holds no events.
  if (!_image) {
    KdErrorPrint("event script %s could not be loaded.\n", _scriptName);
    return;
  }
  _imageSize = GetHeapImageSize(_image);
  EactScriptBlocks blocks;
  const char* why = ee::Addr(_image) % 4 != 0 ? "image not on a word boundary"
                                               : EactCheckScript(static_cast<u8*>(_image), _imageSize, &blocks);
  if (why) {
    KdErrorPrint("event script %s refused: %s.\n", _scriptName, why);
    return;
  }
  EtcLogPrint("  [ECS] Completed loading EVD file.");
  _evac = blocks.evac;
  _ecmd = blocks.ecmd;
  _enam = blocks.enam;
  if (blocks.captions > 0) {
    void* block = nullptr;
    if (GetHeap(&block, blocks.captions * sizeof(EactMessagedHeader*), 0) && block) {
      _captions = static_cast<EactMessagedHeader**>(block);
      EactListCaptionBlocks(static_cast<u8*>(_image), _imageSize, _captions);
      _captionCount = blocks.captions;
    }
  }
  _events = MakeEventActionTable(&_eventCount, _evac);
  if (_events) _modules = MakeCommandModuleTable(_ecmd, &_moduleCount);
  // The state words are the program's: bits stored in the file would start, end or cancel events.
  for (s32 i = 0; i < _eventCount; ++i) _events[i]->state = 0;
  if (_eventCount > 0) SetUserStatus(ECTL_HAS_EVENTS);
  const u32 language = EactLanguageWord(GetLanguage());
  for (s32 i = 0; i < _eventCount; ++i) {
    EactEventData* record = _events[i];
    EactMessagedHeader* captions = nullptr;
    for (u32 c = 0; c < _captionCount && !captions; ++c) {
      if (_captions[c]->language == language) captions = _captions[c];
    }
    // A module index past the table leaves the event without commands.
    EactCommandTable* table = _modules && record->module < _moduleCount ? &_modules[record->module] : nullptr;
    new EventAction(this, record, table, captions);
  }
}

u32 EventActionCtrl::GetEntryCount() const {
  if (!_enam) return 0;
  u32 n;
  std::memcpy(&n, _enam, 4);
  return n;
}

const EactAddObjectEntry* EventActionCtrl::GetEntry(u32 i) const {
  if (i >= GetEntryCount()) return nullptr;
  u32 off;
  std::memcpy(&off, _enam + 4 + 4 * i, 4);
  return reinterpret_cast<const EactAddObjectEntry*>(_enam + off);
}

void EventActionCtrl::Push(EactLoadRecord** list, const char* name) {
  void* block = nullptr;
  if (!GetHeap(&block, sizeof(EactLoadRecord), 0) || !block) return;
  auto* record = static_cast<EactLoadRecord*>(block);
  std::memset(record, 0, sizeof *record);
  const s32 id = FileLoadRequest(EACT_FOLDER, name, &record->file);
  // Only an accepted request is linked: a refused one (-1) would never load. A kept file (-2)
  // is in place already.
  if (id < 0 && id != -2) {
    KdErrorPrint("event file %s could not be requested.\n", name);
    FreeHeap(&block);
    return;
  }
  record->request = static_cast<u32>(id);
  record->state = EACT_LOAD_LOADING | (id == -2 ? u32{EACT_LOAD_KEPT} : 0u);
  std::memcpy(record->name, name, EACT_NAME_SIZE);
  record->name[EACT_NAME_SIZE - 1] = '\0';
  record->next = *list;
  *list = record;
}

void EventActionCtrl::RequestDataLoad(u32 i) {
  if (const EactAddObjectEntry* e = GetEntry(i)) {
    ++_requests;
    Push(&_packages, e->package);
    Push(&_arranges, e->arrange);
  }
  SetUserStatus(ECTL_LOAD_PENDING);
}

void EventActionCtrl::CompleteLoads() {
  if (!CheckUserStatus(ECTL_LOAD_PENDING) || RemainFileLoadCheck() != 0) return;
  if (EactLoadRecord* r = _arranges) {
    if (!r->file) KdErrorPrint("event file %s could not be loaded.\n", r->name);
    r->state = (r->state & ~EACT_LOAD_LOADING) | EACT_LOAD_LOADED;
  }
  if (EactLoadRecord* r = _packages) {
    // A package is loaded only when its container lies whole in the file.
    if (r->file && CheckContainerHeapImage(r->file)) {
      r->data = new TlMultiModelData;
      const KdRefusalFile file(r->name);
      if (!r->data->Load(r->file)) {
        delete r->data;
        r->data = nullptr;
      }
    }
    if (!r->data) KdErrorPrint("event file %s could not be loaded.\n", r->name);
    r->state = (r->state & ~EACT_LOAD_LOADING) | EACT_LOAD_LOADED;
  }
  EtcLogPrint("  [ECS] Load event TLX & EST completed.");
  ResetUserStatus(ECTL_LOAD_PENDING);
}

EactLoadRecord* EventActionCtrl::FindRecord(EactLoadRecord* list, const char* name) const {
  for (EactLoadRecord* r = list; r; r = r->next) {
    if (std::strncmp(r->name, name, EACT_NAME_SIZE) == 0) return r;
  }
  return nullptr;
}

void EventActionCtrl::Unlink(EactLoadRecord** list, EactLoadRecord* record) {
  for (EactLoadRecord** p = list; *p; p = &(*p)->next) {
    if (*p == record) {
      *p = record->next;
      break;
    }
  }
  delete record->data;
  // A file still loading would be written into the record after it is gone.
  if (AbortFileLoadRequest(&record->file)) record->file = nullptr;
  if (!(record->state & EACT_LOAD_KEPT)) Free(record->file);
  Free(record);
}

void EventActionCtrl::FreeRecords(EactLoadRecord** list) {
  while (*list) Unlink(list, *list);
}

void* EventActionCtrl::GetEstBinaryId(u32 i) const {
  const EactAddObjectEntry* e = GetEntry(i);
  const EactLoadRecord* r = e ? FindRecord(_arranges, e->arrange) : nullptr;
  return r ? r->file : nullptr;
}

TlMultiModelData* EventActionCtrl::GetMultiModelDataId(u32 i) const {
  const EactAddObjectEntry* e = GetEntry(i);
  const EactLoadRecord* r = e ? FindRecord(_packages, e->package) : nullptr;
  return r ? r->data : nullptr;
}

MapArrange* EventActionCtrl::FixArrangement(u32 i) {
  const EactAddObjectEntry* e = GetEntry(i);
  EactLoadRecord* r = e ? FindRecord(_arranges, e->arrange) : nullptr;
  if (!r || !r->file) return nullptr;
  if (!(r->state & EACT_LOAD_LINKED)) {
    // Checked as the stage's areas check theirs: a refused file counts as missing.
    if (!mapArrCheckImage(r->file, GetHeapImageSize(r->file)) || !mapArrFixAddress(r->file)) {
      KdErrorPrint("event file %s refused.\n", r->name);
      return nullptr;
    }
    r->state |= EACT_LOAD_LINKED;
  }
  return mapArrCnkToMapArrange(r->file);
}

void EventActionCtrl::DataParge(u32 i) {
  const EactAddObjectEntry* e = GetEntry(i);
  if (!e) return;
  DeleteAllEffect(kEffectGroup);
  if (EactLoadRecord* r = FindRecord(_packages, e->package)) {
    if (_requests > 0) --_requests;
    EtcLogPrint("  [ECS] Parge '%s', '%s'.", e->package, e->arrange);
    Unlink(&_packages, r);
  }
  if (EactLoadRecord* r = FindRecord(_arranges, e->arrange)) Unlink(&_arranges, r);
}

void EventActionCtrl::SetAllEffectId(u32 i) {
  TlMultiModelData* data = GetMultiModelDataId(i);
  if (!data) return;
  const u16 n = data->GetExtDataNum();
  bool printed = false;
  for (u32 k = 0; k < n; ++k) {
    auto* chunk = static_cast<KdChunk*>(data->GetExtData(static_cast<s16>(k)));
    if (!chunk) continue;
    if (!printed) {
      EtcLogPrint("  [ECS] Load Event Effect.");
      printed = true;
    }
    // A pack holds a run of effect archives; an archive of its own is a run of one, bounded by
    // its own extent since nothing says what follows it in the package.
    if (chunk->tag == kTagPECK) {
      LoadPackEffectData(chunk, kEffectGroup);
    } else if (chunk->tag == kTagKDCA && chunk->headsize >= KD_CHUNK_HEADER_SIZE) {
      LoadEffectDataRun(reinterpret_cast<u8*>(chunk), chunk->Extent(), kEffectGroup);
    }
  }
}

MapElement* EventActionCtrl::SearchElementId(u32 id) const {
  const u32 n = GetEntryCount();
  for (u32 i = 0; i < n; ++i) {
    const EactLoadRecord* r = FindRecord(_arranges, GetEntry(i)->arrange);
    if (!r || !r->file || !(r->state & EACT_LOAD_LINKED)) continue;
    if (MapElement* e = mapArrSearchElement(mapArrCnkToMapArrange(r->file), static_cast<u16>(id & 0xFFFF))) return e;
  }
  return nullptr;
}

EactEventData* EventActionCtrl::GetEventActionId(u32 id) const {
  if (id == 0xFFFFFFFFu) return GetEvent(0);
  for (s32 i = 0; i < _eventCount; ++i) {
    if (_events[i]->id == id) return _events[i];
  }
  return nullptr;
}

void EventActionCtrl::ChangeExecuteFlag(int on) {
  if (on) {
    SetUserStatus(ECTL_EXECUTE);
  } else {
    ResetUserStatus(ECTL_EXECUTE);
  }
}

int EventActionCtrl::CheckMovieTask() const { return _movieTask && Search(_movieTask, nullptr) ? 1 : 0; }

u32 EventActionCtrl::StopMovieTask() {
  auto* movie = _movieTask ? static_cast<movieTask*>(Search(_movieTask, nullptr)) : nullptr;
  if (!movie) return 0;
  movie->SetCmd(0);
  return _movieTask;
}

void EventActionCtrl::DeleteMovieTask() {
  if (!_movieTask) return;
  if (TlTask* movie = Search(_movieTask, nullptr)) {
    movie->Kill();
    _movieTask = 0;
  }
}

int EventActionCtrl::QueryDestroy() {
  if (_destroyState == 0) {
    _destroyState = 1;
    StopDraw();
    StopDrawChild();
    // The registration is gone by now: the controller ends its own current event.
    if (EactEventData* e = GetEventActionId(0xFFFFFFFFu)) e->state |= EACT_STATE_END;
    return 0;
  }
  return ++_destroyCount >= kDestroyCount ? 1 : 0;
}

// Free functions.

int SetEventActionCtrlToSystem(EventActionCtrl* ctrl) { return SetEventActionCtrlToSys(ctrl); }
EventActionCtrl* GetEventActionCtrlToSystem() { return GetEventActionCtrl(); }

int Set_EactBooter(TlTask* parent, void* image, s16 stage, s16 area, s16 event) {
  return SetEventActionCtrlToSystem(new EventActionCtrl(parent, image, stage, area, event));
}

void PargeEventActionCtrlToSystem() {
  if (EventActionCtrl* ctrl = GetEventActionCtrlToSystem()) ctrl->Kill();
  SetEventActionCtrlToSystem(nullptr);
}

EactEventData* SearchEventActionId(u32 id) {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  return ctrl ? ctrl->GetEventActionId(id) : nullptr;
}

int ExecuteEventActionId(u32 id) {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  EactEventData* e = ctrl ? ctrl->GetEventActionId(id) : nullptr;
  if (!e) return 0;
  ctrl->ChangeExecuteFlag(1);
  e->state |= EACT_STATE_START;
  return 1;
}

int AbortEventActionId(u32 id) {
  EactEventData* e = SearchEventActionId(id);
  if (!e) return 0;
  e->state |= EACT_STATE_END;
  return 1;
}

int CancelEventActionId(u32 id) {
  EactEventData* e = SearchEventActionId(id);
  if (!e) return 0;
  e->state |= EACT_STATE_CANCEL;
  return 1;
}

u32 CheckExistCurrentEvent() {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  return ctrl ? ctrl->CheckExecuteFlag() : 0;
}

u16 GetEventGrobalId() {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  return ctrl ? ctrl->GetCurrentGlobalId() : 0;
}

MapElement* SearchElementId(u32 id) {
  EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
  return ctrl ? ctrl->SearchElementId(id) : nullptr;
}

MapElement* EactSearchElement(u32 id) {
  if (MapElement* e = stageMapSearchElement(GetEventGrobalId(), static_cast<u16>(id & 0xFFFF))) return e;
  return SearchElementId(id);
}
