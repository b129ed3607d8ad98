// CAnimationBase: the message-driven animation state machine of every character. States are
// virtual handlers, one per animation id; each frame the motion row advances, the current state
// sees a frame message, the subclass posts requests and the best request may replace the state.
#pragma once
#include "kaldo/kd_types.h"

class CObjectBase;

// One row of a motion table (24 bytes, little-endian, read in place from a model package).
struct SMotionData {
  s16 id;        // motion id, also the motion number of the model package; -1 ends a table
  u8 model;      // model number shown while the row plays
  u8 texture;    // texture-set number shown while the row plays
  f32 rate;      // playback rate
  u8 loop;       // nonzero: the motion wraps
  u8 guard;      // blocking sides: bit n for AngleCross n
  u8 attack;     // attack collision slot checked by the row's attack
  u8 power;      // power row used by the row's attack and bullets
  u16 mark[6];   // frame marks at which the states act

  static constexpr int kMarks = 6;

  void Init();
  // Mark i as a float; 0 for an index outside the six marks.
  f32 GetFrame(int i) const;
};
static_assert(sizeof(SMotionData) == 24);

// One row of an animation request table (6 bytes); -1 ends a table.
struct SAnimationData {
  s16 id;
  s16 priority;
  s16 level;
};
static_assert(sizeof(SAnimationData) == 6);

// Messages a state handler receives (first argument).
enum : int {
  ANIM_MSG_ENTER = 0,       // param: the previous animation id
  ANIM_MSG_LEAVE = 1,       // param: the id to follow, or the state's own id when it is ended
  ANIM_MSG_FRAME = 2,       // param: 0
  ANIM_MSG_MOTION_END = 3,  // param: the current motion id
};

// Answers of a state handler.
enum : int {
  ANIM_RET_CONTINUE = 4,  // carry on
  ANIM_RET_END = 5,       // end this state
  ANIM_RET_KEEP = 6,      // refuse to leave, or hold the last frame of the motion
  ANIM_RET_REFUSE = 7,    // refuse to enter
};

// Animation ids that other classes name. The id selects the handler in slot order except for the
// wall-running block 57 to 69 (see CAnimationBase::_postMessage).
enum : int {
  ANIM_ID_NONE = -100,
  ANIM_ID_IDLE = 0,
  ANIM_ID_RUN = 4,
  ANIM_ID_FALL_DOWN = 11,
  ANIM_ID_LANDING = 12,
  ANIM_ID_APPEAR = 13,
  ANIM_ID_DEFEND = 14,
  ANIM_ID_AVOID = 15,
  ANIM_ID_DAMAGE = 16,
  ANIM_ID_KNOCK_BACK = 17,
  ANIM_ID_KNOCK_FLY = 18,
  ANIM_ID_DEAD_START = 19,
  ANIM_ID_DEAD = 20,
  ANIM_ID_DEAD_WAIT = 21,
  ANIM_ID_ESCAPE = 22,
  ANIM_ID_LOST = 23,
  ANIM_ID_ATTACK00 = 27,
  ANIM_ID_BEKILLED = 86,
  ANIM_ID_STANDING = 87,
  ANIM_ID_PARALYZE = 98,
  ANIM_ID_RUNR = 103,
  ANIM_ID_RUNL = 104,
  ANIM_ID_STARTWAIT = 105,
  ANIM_ID_MAKE_CHILD = 108,
  ANIM_ID_COUNT = 109,
};

// The 109 state handlers in slot order.
#define CANIM_HANDLER_LIST(X)                                                                                 \
  X(IDLE) X(IDLE2) X(WALK) X(WALK2) X(RUN) X(RUN2) X(DASH) X(JUMP) X(JUMP2) X(DOUBLE_JUMP) X(DASH_JUMP)        \
  X(FALL_DOWN) X(LANDING) X(APPEAR) X(DEFEND) X(AVOID) X(DAMAGE) X(KNOCK_BACK) X(KNOCK_FLY) X(DEAD_START)      \
  X(DEAD) X(DEAD_WAIT) X(ESCAPE) X(LOST) X(FLICK00) X(FLICK01) X(FLICK02) X(ATTACK00) X(ATTACK01) X(ATTACK02) \
  X(ATTACK03) X(ATTACK04) X(ATTACK05) X(JUMP_ATTACK00) X(JUMP_ATTACK01) X(JUMP_ATTACK02) X(SLASH00)           \
  X(SLASH01) X(SLASH02) X(SLASH_JUMP00) X(SLASH_JUMP01) X(SLASH_JUMP02) X(SLASH_FLICK00) X(SHOT00) X(SHOT01)  \
  X(SHOT02) X(SHOT_JUMP00) X(SHOT_JUMP01) X(SHOT_JUMP02) X(SHOT_FLICK00) X(WALL_R_IDLE) X(WALL_R_RUN)         \
  X(WALL_R_OUT) X(WALL_R_JUMP) X(WALL_R_LANDING) X(WALL_R_SLASH) X(WALL_R_SHOT) X(WALL_R_DASH) X(WALL_L_IDLE) \
  X(WALL_L_RUN) X(WALL_L_OUT) X(WALL_L_JUMP) X(WALL_L_LANDING) X(WALL_L_SLASH) X(WALL_L_SHOT) X(WALL_L_DASH)  \
  X(WALL_R_SLASH_JUMP00) X(WALL_R_SHOT_JUMP00) X(WALL_L_SLASH_JUMP00) X(WALL_L_SHOT_JUMP00)                   \
  X(WALL_LOCKED_IDLE) X(WALL_LOCKED_OUT) X(WALL_LOCKED_JUMP) X(WALL_LOCKED_DASH) X(WALL_LOCKED_SLASH00)       \
  X(WALL_LOCKED_SHOT00) X(LOCKED_IDLE) X(LOCKED_WALK) X(LOCKED_RUN) X(LOCKED_DASH) X(LOCKED_JUMP)             \
  X(LOCKED_DASH_JUMP) X(LOCKED_SLASH00) X(LOCKED_SHOT00) X(STAB_START) X(STAB) X(BEKILLED) X(STANDING)        \
  X(DRAIN) X(GUARDBREAK) X(SPELL) X(SPELL_WALL_L) X(SPELL_WALL_R) X(SPELL_WALL_LOCKED) X(SPELL_JUMP)          \
  X(SPELL00) X(SPELL01) X(SPELL02) X(PARALYZE) X(FREEZE) X(ROOTED) X(WALKR) X(WALKL) X(RUNR) X(RUNL)          \
  X(STARTWAIT) X(TAUNT) X(WINPOSE) X(MAKE_CHILD)

class CAnimationBase {
 public:
  // `table` holds the motion rows and `tableSize` is the byte size of the chunk they were read
  // from: the row search never reads past it, even when the table lacks its -1 row.
  CAnimationBase(CObjectBase* owner, SMotionData* table, u32 tableSize);
  virtual ~CAnimationBase() = default;
  CAnimationBase(const CAnimationBase&) = delete;
  CAnimationBase& operator=(const CAnimationBase&) = delete;

  // Virtual operations in slot order.
  // The row of motion `id`, or the built-in row carrying `id` when the table has none.
  virtual SMotionData* _searchMotion(int id);
  // The per-frame step, called by the owner once a frame.
  virtual void Prosess();
  // The common enter step of a state: message 0 starts `motion`; answers 4.
  virtual int DEFAULT(int message, int motion);
  // The subclass's request step; the base asks for IDLE at priority 0, level 0.
  virtual void CreateRequestAnimation();
#define CANIM_DECLARE_HANDLER(name) virtual int name(int message, int param);
  CANIM_HANDLER_LIST(CANIM_DECLARE_HANDLER)
#undef CANIM_DECLARE_HANDLER

  // The owner takes the current row's model, texture set, motion and frame; root motion restarts
  // when the motion looped or changed this frame, is worked out, and the blend grows by the link
  // speed.
  void ApplyToOwner();

  // Requests, applied at the end of the frame when their priority beats the current level.
  void RequestAnimation(int id, int priority, int level);
  void RequestAnimation(const SAnimationData* row);
  // Posts the row of `id` from a request table ending with id -1; nothing when it is absent.
  void RequestAnimation(const SAnimationData* table, int id);
  void RequestAnimationKill(int id);
  void RequestAnimationKill();
  void RequestAnimationKillNextFrame() { _an_killNextFrame = 1; }
  void RequestAnimationRestart() { _an_restart = 1; }
  void RequestMotion(int id);
  int RequestMotionDifference(int id);

  // Accessors.
  SMotionData* GetMotion() const { return _an_motion; }
  SMotionData* GetMotionTable() const { return _an_table; }
  int GetAnimationId() const { return _an_id; }
  int GetAnimationIdPrevious() const { return _an_previousId; }
  int GetAnimationLevel() const { return _an_level; }
  int GetAnimationCount() const { return _an_count; }
  int GetMotionId() const { return _an_motion->id; }
  int GetModelId() const { return _an_motion->model; }
  int GetTextureId() const { return _an_motion->texture; }
  f32 GetFrameMotion() const { return _an_frame; }
  int GetMotionLooped() const { return _an_motionEnded; }
  int CheckMotionLooped() const { return _an_looped; }
  int CheckChangeMotion() const { return _an_motionSet; }
  int CheckChangeAnimation() const { return _an_changed; }
  f32 GetMotionDataFrame(int i) const;
  f32 CalculateMotionFrame(f32 f) const;
  CObjectBase* GetOwner() const { return _an_owner; }

 protected:
  // Sends `message` to the current state; a state answering 5 (except to leave) is ended at once.
  int _postMessage(int message, int param);
  // Makes `id` the current state at `level`; answers 1 when it runs.
  int _setAnimation(int id, int level, int force);
  // Advances the motion frame by the owner's speeds; wraps or ends the row.
  void ControlFrame();

 private:
  SMotionData _an_default;
  CObjectBase* _an_owner;
  s32 _an_id;
  s32 _an_previousId;
  s32 _an_level;
  s32 _an_count;
  s32 _an_requestId;
  s32 _an_requestPriority;
  s32 _an_requestLevel;
  s32 _an_restart;
  SMotionData* _an_table;
  u32 _an_tableRows;
  SMotionData* _an_motion;
  s32 _an_motionId;
  f32 _an_frame;
  s32 _an_motionEnded;
  s32 _an_killNextFrame;
  s32 _an_looped;
  s32 _an_motionSet;
  s32 _an_changed;

  void _clearRequest();
};
