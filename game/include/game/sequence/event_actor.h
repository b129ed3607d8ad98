// The event's object manager: the task that maps 16-bit element ids to the event's actor tasks
// and camera motions and imposes the event's fog on the current area every frame, and the element
// checks through which the commands reach actors.
#pragma once
#include "kaldo/kd_base.h"
#include "tl/tl_task.h"
#include "veldra/vd_attribute.h"

struct MapArrange;
struct MapElement;
class VdMotion;

// One node of a manager list. An owning node frees its data with FreeHeap when deleted; the event
// code makes every node non-owning.
struct EactGenList {
  u32 id;
  u32 owned;
  void* data;
  EactGenList* prev;
  EactGenList* next;

  // Inserts `node` right after this one.
  void AddListNext(EactGenList* node);
};

inline constexpr u32 EOM_BUCKETS = 101;
// Manager status bits.
enum : u16 { EOM_SUICIDE = 2 };

class EventObjectManager : public TlTask {
 public:
  EventObjectManager(TlTask* parent, MapArrange* arrange);
  // Kills every registered actor and frees every node; the camera motions belong to the package.
  ~EventObjectManager() override;
  void Main() override;
  void Draw() override;

  // Counts and registers an actor under the element id; 0 when no node could be made.
  int Entry(u32 id, TlTask* task);
  TlTask* GetTaskObject(u32 id) const;
  int addCameraMotion(u32 id, VdMotion* motion);
  VdMotion* GetCameraMotion(u32 id) const;
  void SetEventFogParameter(const VdColor* colour, f32 p1, f32 p2, f32 p3, f32 p4);
  void GetEventFogParameter(VdColor* colour, f32 p[4]) const;
  // Removes itself once the countdown has gone below 1 (1: on the second frame).
  void RequestSuicide(s32 n);

  u32 GetEntryCount() const { return _count; }

 private:
  int _addTable(u32 id, TlTask* task);
  static EactGenList* NewNode(u32 id, void* data);
  static void FreeList(EactGenList* head, bool kill);

  u32 _count = 0;
  EactGenList* _buckets[EOM_BUCKETS] = {};
  EactGenList* _cameras = nullptr;
  s32 _suicide = 0;
  VdColor _fogColor{255, 255, 255, 255};
  f32 _fogParam[4] = {};
};

// Element ids from this one on are event actors.
inline constexpr u32 EACT_ACTOR_ID_MIN = 4000;
// An element the commands treat as an event actor: id (low 16 bits) 4000 or above, named
// "EventObject", "EventPlayer" or nameless.
int _CheckEventTask(const MapElement* element, u32 id);
// As _CheckEventTask, named "EventPlayer" only.
int _CheckEventPlayer(const MapElement* element, u32 id);
