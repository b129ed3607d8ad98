// The event's object manager: actors by element id in 101 buckets, camera motions in a list, and
// the event's fog laid over the current area every frame.
#include <cstring>
#include <new>

#include "game/game_system.h"
#include "game/sequence/event_actor.h"
#include "game/stage/map_arrange.h"
#include "game/stage/stage_area.h"

// Keeps what an event has created so that it can be found by id and released together. Actors and
// camera motions use the same linked node, placed right behind the list head, and lookups walk
// from the head. Fog values are only stored when set and reach the stage area in Draw. The
// destructor kills the actors but only unlinks the camera motions unless a node owns its data.
void EactGenList::AddListNext(EactGenList* node) {
  node->prev = this;
  node->next = next;
  if (next) next->prev = node;
  next = node;
}

EventObjectManager::EventObjectManager(TlTask* parent, MapArrange*) : TlTask(parent) {}

EventObjectManager::~EventObjectManager() {
  for (EactGenList*& head : _buckets) {
    FreeList(head, true);
    head = nullptr;
  }
  FreeList(_cameras, false);
  _cameras = nullptr;
}

EactGenList* EventObjectManager::NewNode(u32 id, void* data) {
  auto* node = new (std::nothrow) EactGenList{id, 0, data, nullptr, nullptr};
  return node;
}

// Pass kill only for lists whose data are tasks, because the pointer is cast to TlTask unchecked;
// the camera list holds motions.
void EventObjectManager::FreeList(EactGenList* head, bool kill) {
  while (head) {
    EactGenList* next = head->next;
    if (kill && head->data) static_cast<TlTask*>(head->data)->Kill();
    if (head->owned && head->data) FreeHeap(&head->data);
    delete head;
    head = next;
  }
}

int EventObjectManager::_addTable(u32 id, TlTask* task) {
  EactGenList* node = NewNode(id, task);
  if (!node) return 0;
  EactGenList*& head = _buckets[id % EOM_BUCKETS];
  if (!head) {
    head = node;
  } else {
    // The first node stays the head: adding A, B, C gives A, C, B. If ids repeat, GetTaskObject
    // returns the head when it matches, otherwise the newest match.
    head->AddListNext(node);
  }
  return 1;
}

int EventObjectManager::Entry(u32 id, TlTask* task) {
  if (!_addTable(id, task)) return 0;
  ++_count;
  return 1;
}

TlTask* EventObjectManager::GetTaskObject(u32 id) const {
  for (const EactGenList* n = _buckets[id % EOM_BUCKETS]; n; n = n->next) {
    if (n->id == id) return static_cast<TlTask*>(n->data);
  }
  return nullptr;
}

int EventObjectManager::addCameraMotion(u32 id, VdMotion* motion) {
  EactGenList* node = NewNode(id, motion);
  if (!node) return 0;
  if (!_cameras) {
    _cameras = node;
  } else {
    _cameras->AddListNext(node);
  }
  return 1;
}

VdMotion* EventObjectManager::GetCameraMotion(u32 id) const {
  for (const EactGenList* n = _cameras; n; n = n->next) {
    if (n->id == id) return static_cast<VdMotion*>(n->data);
  }
  return nullptr;
}

void EventObjectManager::SetEventFogParameter(const VdColor* colour, f32 p1, f32 p2, f32 p3, f32 p4) {
  _fogColor = *colour;
  _fogParam[0] = p1;
  _fogParam[1] = p2;
  _fogParam[2] = p3;
  _fogParam[3] = p4;
}

void EventObjectManager::GetEventFogParameter(VdColor* colour, f32 p[4]) const {
  *colour = _fogColor;
  // The size comes from the member because p is really a pointer here; the caller must provide
  // room for all four values.
  std::memcpy(p, _fogParam, sizeof _fogParam);
}

void EventObjectManager::RequestSuicide(s32 n) {
  SetUserStatus(EOM_SUICIDE);
  _suicide = n;
}

void EventObjectManager::Main() {
  if (!CheckUserStatus(EOM_SUICIDE)) return;
  // Tested before the decrement: a request of 2 lets two updates pass and kills on the third,
  // while 0 or less kills on the first.
  if (_suicide < 1) Kill();
  --_suicide;
}

void EventObjectManager::Draw() {
  stgAreaSetFogColor(&_fogColor, 0);
  stgAreaSetFogParam(_fogParam[0], _fogParam[1], _fogParam[2], _fogParam[3], 0);
}

namespace {
bool Named(const MapElement* e, const char* name) {
  // Compares by stored length, so the element's name needs no terminator and a longer name with
  // the same beginning does not match.
  const size_t n = std::strlen(name);
  return e->nameLength == n && std::memcmp(e->name, name, n) == 0;
}
}  // namespace

int _CheckEventTask(const MapElement* element, u32 id) {
  if (!element || (id & 0xFFFF) < EACT_ACTOR_ID_MIN) return 0;
  // An element without a name passes here, but _CheckEventPlayer insists on the player name.
  return element->nameLength == 0 || Named(element, "EventObject") || Named(element, "EventPlayer") ? 1 : 0;
}

int _CheckEventPlayer(const MapElement* element, u32 id) {
  return element && (id & 0xFFFF) >= EACT_ACTOR_ID_MIN && Named(element, "EventPlayer") ? 1 : 0;
}
