// The stage action table (element action names and the handlers that create their objects) and
// CStageAction, the task base of every object an arrangement element creates.
#pragma once
#include "game/stage/map_arrange.h"
#include "tl/tl_task.h"

class VdModel;
class VdMotion;
class VdTexture;

using StageActionHandler = void (*)(TlTask* parent, MapArrange* arrange, MapElement* element);

struct StageActionRow {
  u32 length;
  const char* name;
  StageActionHandler handler;  // null until the action's object is built
};

inline constexpr int STAGE_ACTION_NUM = 50;
// The rows followed by a zero row.
extern const StageActionRow _StageActionTbl[STAGE_ACTION_NUM + 1];

// The first row whose name is exactly the `length` bytes given; null for a length below 1.
const StageActionRow* actTblSearchAction(int length, const char* name);

// The element key of an action created without an arrangement.
inline constexpr u32 STAGE_ACTION_NO_KEY = 65535;

class CStageAction : public TlTask {
 public:
  CStageAction(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~CStageAction() override;

  void* GetEtc(u32 i) const;
  VdTexture* GetTextureModel(const VdModel** model, u32 i) const;
  VdMotion* GetMotion(u32 i) const;
  u32 GetParameter(u32 i) const;
  u32* GetParamPtr(u32 i) const;
  f32* GetSourceScale() const;
  s32* GetSourceRotation() const;
  void SetSourcePosition(KdPoint* out) const;
  u32 GetElementStatus() const;
  int IsCollisionPass() const;
  int IsPermitDraw() const;
  void SetPermitDrawOff();
  void ClrPermitDrawOff();

  u32 GetKey() const { return _sa_key; }
  MapArrange* GetArrange() const { return _sa_arrange; }
  MapElement* GetElement() const { return _sa_element; }

 protected:
  u32 _sa_key;
  MapArrange* _sa_arrange;
  MapElement* _sa_element;
};

// Row 45: the stage control's own position and rotation become the element's (the stage's start
// position); creates no task.
void STGACT_SetStartPR(TlTask* parent, MapArrange* arrange, MapElement* element);
// Row 46: an ExitStage under the parent.
void TaskGen_ExitStage(TlTask* parent, MapArrange* arrange, MapElement* element);

// Ground attribute (bits 24-27 of the stage control's attribute word) of an exit floor.
inline constexpr u32 STAGE_ATTR_KIND_SHIFT = 24;
inline constexpr u32 STAGE_ATTR_KIND_MASK = 0xF;
inline constexpr u32 STAGE_ATTR_KIND_EXIT = 3;
// Game status bit: the stage was cleared.
inline constexpr u32 GAME_STATUS_STAGE_CLEAR = 0x10000000u;

// The stage's exit: ends the stage once the player stands on an exit floor, and until then marks
// the stage control as having an exit.
class ExitStage : public TlTask {
 public:
  ExitStage(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~ExitStage() override;
  void Main() override;
  void Draw() override {}
  u32 IsDone() const { return _done; }

 private:
  [[maybe_unused]] MapArrange* _arrange;
  [[maybe_unused]] MapElement* _element;
  u32 _done = 0;
};
