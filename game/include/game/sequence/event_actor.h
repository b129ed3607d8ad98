// The event's object manager: the task that maps 16-bit element ids to the event's actor tasks
// and camera motions and imposes the event's fog on the current area every frame, and the element
// checks through which the commands reach actors.
#pragma once
#include "game/stage/stage_object.h"
#include "kaldo/kd_base.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"
#include "veldra/vd_attribute.h"

struct MapArrange;
struct MapElement;
class CPlayerMuffler;
class VdMotion;
class VdTexture;

// Actor status bits (user status).
enum : u16 {
  EACTOR_LOOP = 4,         // the motion loops
  EACTOR_LINK = 8,         // a newly set motion blends from the old pose
  EACTOR_MOTION_END = 16,  // the motion has ended
  EACTOR_SHADOW = 32,      // the ground shadow is drawn
};

// An event object: a model of the event's arrangement that the commands show, hide, move,
// animate and light. Created hidden, with motion 0 running at speed 1.
class EventAddObject : public CStageObject {
 public:
  EventAddObject(TlTask* parent, MapArrange* arrange, MapElement* element);
  // Stops the effects attached to the actor's model, which follow its placement matrix.
  ~EventAddObject() override;
  void Main() override;
  void MainOut() override;
  void Draw() override;

  // 1 when set; 0 when motion n does not exist (n < 0: the model runs no motion).
  int SetMotion(s32 n);
  void StopMotion();
  void SetMotionSpeed(f32 s) { _speed = s; }
  void SetMotionLinkSpeed(f32 s) { _linkSpeed = s; }
  void SetMotionLinkRate(f32 r) { _linkRate = r; }
  // Values outside 0..1 store 1.0.
  void SetAlpha(f32 a);
  void SetPosition(f32 x, f32 y, f32 z);
  void SetAngle(f32 x, f32 y, f32 z);
  void SetBlendMode(s32 m) { _blend = m; }
  void SetShadowSwitch(int on);
  f32* GetMatrix() { return _matrix; }

  f32 GetMotionSpeed() const { return _speed; }
  f32 GetMotionFrame() const { return _frame; }
  f32 GetAlpha() const { return _alpha; }
  s32 GetBlendMode() const { return _blend; }
  f32 GetShadowOffset() const { return _shadowOffset; }
  s32 GetMotionNumber() const { return _motion; }
  f32 GetMotionLinkRate() const { return _linkRate; }
  const KdPoint& GetPosition() const { return _so_position; }
  const KdRotation& GetRotation() const { return _so_rotation; }

 protected:
  void BuildMatrix();
  // The model drawn with the actor's material; a cEventPlayer adds its scarf.
  virtual void DrawModel();

  f32 _speed = 1.0f;
  f32 _frame = 0.0f;
  f32 _alpha = 1.0f;
  VdColorReal _material{1.0f, 1.0f, 1.0f, 1.0f};
  s32 _blend = 3;
  f32 _shadowOffset = 0.0f;
  s32 _motion = 0;
  f32 _linkSpeed = 1.0f;
  f32 _linkRate = 1.0f;
  alignas(16) f32 _matrix[16];
};

// The player's model in an event, with its scarf when the package has an extra texture.
class cEventPlayer : public EventAddObject {
 public:
  cEventPlayer(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~cEventPlayer() override;
  void MainOut() override;

  // One scarf step, the scarf back to its rest position, then n more steps.
  void ResetMuffler(s32 n);
  void SetWind(const KdPoint* p);
  void GetWind(KdPoint* p) const;
  CPlayerMuffler* GetMuffler() const { return _muffler; }

 protected:
  void DrawModel() override;

 private:
  KdVector _wind{0.0f, 0.0f, 0.0f, 0.0f};
  VdTexture* _texture = nullptr;
  CPlayerMuffler* _muffler = nullptr;
};

// Stage action table handlers of the actors.
void EventObject(TlTask* parent, MapArrange* arrange, MapElement* element);
void EventPlayer(TlTask* parent, MapArrange* arrange, MapElement* element);
void EventCamMotion(TlTask* manager, MapArrange* arrange, MapElement* element);
EventAddObject* EventObjectPtr(TlTask* parent, MapArrange* arrange, MapElement* element);
cEventPlayer* EventPlayerPtr(TlTask* parent, MapArrange* arrange, MapElement* element);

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
