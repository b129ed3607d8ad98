// Stage objects: the base of every placed object with a model or collision (placement and model
// from its element, drawing with the element's sight state and the area's fog, seven collision
// slots naming it as owner), and the one task that draws and manages an area's nameless elements.
#pragma once
#include <initializer_list>

#include "game/collision/scol.h"
#include "game/stage/stage_action.h"

class VdObject3D;
struct SCollisionData;

// Draw flags.
enum : u32 {
  STGOBJ_FOG_ON = 0x00000001u,
  STGOBJ_FOG_SCALE = 0x00000002u,
  STGOBJ_DRAW_DECIDED = 0x40000000u,  // the object decides its drawing (bit 31)
  STGOBJ_DRAWN = 0x80000000u,
};
// Sort groups: the default, and the one an element flagged "B" draws in.
inline constexpr u16 STGOBJ_SORT_DEFAULT = 128;
inline constexpr u16 STGOBJ_SORT_BACK = 117;

// One collision slot: the link node and its data, as scolCreate fills them.
struct StageColSlot {
  ColLinkData* link = nullptr;
  ColData* data = nullptr;
};

// One kind to try when creating a shape: its level, whether the mesh is copied with matrices (a
// moving mesh) and whether the node is marked moving.
struct StageColTry {
  u32 kind;
  u32 level;
  int matrices;
  bool moving;
};
// The first kind found in the image fills the slot (released first): 1, else 0.
int stgObjCreateSlot(StageColSlot* slot, const void* image, std::initializer_list<StageColTry> kinds);

// What an element's flag word (parameter 1) and fog depth (parameter 2) ask of its model.
struct StageModelLook {
  u32 flags = 0;        // STGOBJ_FOG_ON, STGOBJ_FOG_SCALE
  f32 fogScale = 0.0f;  // valid with STGOBJ_FOG_SCALE
  u16 sortGroup = STGOBJ_SORT_DEFAULT;
  bool direct = false;  // "D": a chunk model draws on the direct path
};
StageModelLook stgObjReadLook(const MapElement* element);

class CStageObject : public CStageAction {
 public:
  enum Slot { SLOT_BODY, SLOT_ATTACK, SLOT_WEAK, SLOT_AREA, SLOT_FLOOR, SLOT_WALL, SLOT_CEILING, SLOT_NUM };

  CStageObject(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~CStageObject() override;
  void Draw() override;

  virtual int CallDamage(SCollisionData*) { return 1; }
  virtual int CallHit(SCollisionData*) { return 1; }
  virtual int CallApproach(SCollisionData*) { return 1; }
  virtual int CallBodyTouch(SColMvParam*) { return 1; }
  virtual int CallUnderTouch(SColMvParam*) { return 1; }

  int CreateCollision(const void* image, int moving);
  int CreateAttackCol(const void* image);
  int CreateWeakCol(const void* image);
  int CreateAreaCol(const void* image, u32 level);
  int CreateFloorCol(const void* image, int moving);
  int CreateWallCol(const void* image, int moving);
  int CreateCeilingCol(const void* image);
  void DeleteCollision() { DeleteSlot(SLOT_BODY); }
  void DeleteAttackCol() { DeleteSlot(SLOT_ATTACK); }
  void DeleteWeakCol() { DeleteSlot(SLOT_WEAK); }
  void DeleteAreaCol() { DeleteSlot(SLOT_AREA); }
  void DeleteFloorCol() { DeleteSlot(SLOT_FLOOR); }
  void DeleteWallCol() { DeleteSlot(SLOT_WALL); }
  void DeleteCeilingCol() { DeleteSlot(SLOT_CEILING); }

  int InitColPosition();
  int InitFloorPosition();
  int InitWallPosition();
  int SyncColPosition(int force);
  int SyncAttackPosition(int force);
  int SyncWeakPosition(int force);
  int SyncAreaPosition(int force);
  int SyncFloorPosition(int force);
  int SyncWallPosition(int force);
  int SyncCeilingPosition(int force);

  // Non-zero when the object is drawn this frame; the caller then calls AfterDraw with it.
  int BeforeDraw();
  void AfterDraw(int drawn);
  int CheckDraw() const;
  int CheckFog() const { return (_so_drawFlags & STGOBJ_FOG_ON) ? 1 : 0; }
  void DrawOn() { _so_drawFlags |= STGOBJ_DRAW_DECIDED | STGOBJ_DRAWN; }
  void DrawOff() { _so_drawFlags = (_so_drawFlags & ~STGOBJ_DRAWN) | STGOBJ_DRAW_DECIDED; }
  void FogOn() { _so_drawFlags |= STGOBJ_FOG_ON; }
  int SetFogDepthScale(f32 scale);
  int SetTextureModel(int i);
  int CheckAreaObjectDraw(const KdPoint* point);
  int CheckAreaObjectDraw(u32 key);

  const StageColSlot& GetSlot(Slot s) const { return _so_slot[s]; }
  VdObject3D* GetObject3D() const { return _so_object; }
  u32 GetDrawFlags() const { return _so_drawFlags; }
  u16 GetSortGroup() const { return _so_sortGroup; }
  f32 GetFogDepthScale() const { return _so_fogScale; }
  u32 GetAreaDrawKey() const { return _so_areaKey; }

 protected:
  void DeleteSlot(Slot s);
  // Tries the kinds in order; the first found fills the slot and names this object as owner.
  int CreateSlot(Slot s, const void* image, std::initializer_list<StageColTry> kinds);
  int PlaceSlot(Slot s, int force, int ground, int init);

  StageColSlot _so_slot[SLOT_NUM];
  u32 _so_areaKey = 0;
  u32 _so_drawFlags = 0;
  VdObject3D* _so_object = nullptr;
  u32 _so_work[2] = {};
  f32 _so_fogScale = 0.0f;
  u16 _so_sortGroup = 0;
  KdPoint _so_position{};
  KdRotation _so_rotation{};
  KdScale _so_scale{};
};

// One nameless element inside a multi-object.
struct StageObjectInfo {
  enum Slot { SLOT_BODY, SLOT_AREA, SLOT_FLOOR, SLOT_WALL, SLOT_CEILING, SLOT_NUM };

  u32 key;
  MapArrange* arrange;
  MapElement* element;
  u32 hasCollision;
  u32 passable;
  StageColSlot slot[SLOT_NUM];
  StageObjectInfo* nextCollision;
  u32 drawFlags;
  VdObject3D* object;
  StageObjectInfo* nextDraw;
  f32 fogScale;
  u16 sortGroup;
  alignas(16) f32 matrix[16];

  // Answers whether the record is valid (a model instance or any shape).
  int _Init(MapArrange* arrange, MapElement* element);
  void _Release();
};

class CStageMultiObject : public TlTask {
 public:
  CStageMultiObject(TlTask* parent, MapArrange* arrange, u32 capacity);
  ~CStageMultiObject() override;
  void Main() override;
  void Draw() override;

  // 1 kept; 0 refused (full) or not kept (nothing to draw or collide).
  int Entry(MapElement* element);

  u32 GetCount() const { return _count; }
  u32 GetCapacity() const { return _capacity; }
  StageObjectInfo* GetInfo(u32 i) const { return i < _count ? &_info[i] : nullptr; }
  StageObjectInfo* GetDrawTop() const { return _drawTop; }
  StageObjectInfo* GetCollisionTop() const { return _colTop; }

 private:
  MapArrange* _arrange = nullptr;
  u32 _lastFloorKey = 0;
  u32 _capacity = 0;
  u32 _count = 0;
  StageObjectInfo* _info = nullptr;
  StageObjectInfo* _drawTop = nullptr;
  StageObjectInfo* _colTop = nullptr;
  StageObjectInfo* _colTail = nullptr;
};
