// Task tree: every screen, controller and object is a TlTask in the one tree of a TlTaskSystem,
// driven once a frame through the passes Pre, Main, Draw, Post and CleanUp.
#pragma once
#include "kaldo/kd_base.h"

class TlTaskSystem;

// Bits of a task's condition word.
enum : u32 {
  TL_TASK_KILLED = 0x80000000u,
  TL_TASK_STOP_PRE = 0x08000000u,   // own Pre and PreOut
  TL_TASK_STOP_MAIN = 0x04000000u,  // own Main and MainOut
  TL_TASK_STOP_POST = 0x02000000u,  // own Post and PostOut
  TL_TASK_STOP_PRE_CHILD = 0x00800000u,
  TL_TASK_STOP_MAIN_CHILD = 0x00400000u,
  TL_TASK_STOP_DRAW_CHILD = 0x00200000u,
  TL_TASK_STOP_POST_CHILD = 0x00100000u,
  TL_TASK_SLEEP_CHILD = 0x00F00000u,
  TL_TASK_STOP_DRAW = 0x00008000u,  // own Draw and DrawOut: the draw mode bit
  // A task that could not be linked runs no handler at all.
  TL_TASK_FAILED = 0x0EF08000u,
};

// The mode mask the Draw pass is run with.
inline constexpr u32 TL_TASK_DRAW_MODE = TL_TASK_STOP_DRAW;

struct _tlTaskPass;

class TlTask : public KdBase {
 public:
  explicit TlTask(TlTaskSystem* system);
  explicit TlTask(TlTask* parent);

  virtual void Pre() {}
  virtual void PreOut() {}
  virtual void Main() {}
  virtual void MainOut() {}
  virtual void Draw() {}
  virtual void DrawOut() {}
  virtual void Post() {}
  virtual void PostOut() {}
  // Non-zero: the task may be deleted now.
  virtual int QueryDestroy() { return 1; }
  virtual int Signal(int) { return 0; }
  // Derived parts first, then the children in order, then the unlink.
  virtual ~TlTask();

  void Kill() { _mt_condition |= TL_TASK_KILLED; }
  u32 GetId() const { return _mt_id; }
  TlTask* GetParent() const { return _mt_parent; }
  TlTask* GetChild() const { return _mt_child; }
  // The last of the children, where the next child is appended.
  TlTask* GetLastChild() const { return _mt_last_child; }
  TlTask* GetNext() const { return _mt_next; }
  TlTask* GetPrev() const { return _mt_prev; }
  TlTaskSystem* GetSystem() const { return _mt_system; }
  u32 GetCondition() const { return _mt_condition; }
  s32 GetSignalCode() const { return _mt_signalcode; }
  void SetSignalCode(s32 code) { _mt_signalcode = code; }

  void StopDraw() { _mt_condition |= TL_TASK_STOP_DRAW; }
  void StopDrawChild() { _mt_condition |= TL_TASK_STOP_DRAW_CHILD; }
  void StopPreChild() { _mt_condition |= TL_TASK_STOP_PRE_CHILD; }
  void StopMainChild() { _mt_condition |= TL_TASK_STOP_MAIN_CHILD; }
  void ResumePreChild() { _mt_condition &= ~TL_TASK_STOP_PRE_CHILD; }
  void ResumeMainChild() { _mt_condition &= ~TL_TASK_STOP_MAIN_CHILD; }
  void SleepChild() { _mt_condition |= TL_TASK_SLEEP_CHILD; }
  void AwakeChild() { _mt_condition &= ~TL_TASK_SLEEP_CHILD; }

  // The live task with the id in start's subtree (every root subtree when start is 0), else 0.
  TlTask* Search(u32 id, TlTask* start) const;
  // As Search, killed tasks included.
  TlTask* CheckExist(u32 id, TlTask* start) const;

  // Walkers of the passes, each over the sibling list that begins with this task.
  void PreEntry();
  void MainEntry();
  void DrawEntry(u32 rmode);
  void PostEntry();
  void CleanUpEntry();
  int _queryDestroyChild();
  TlTask* _searchSub(u32 id);
  TlTask* _checkExistSub(u32 id);

 private:
  void _passEntry(const _tlTaskPass& pass, u32 own_stop);
  void _passCall(const _tlTaskPass& pass, void (TlTask::*handler)(), u32 own_stop);

  // Appends the task at the tail of the list that starts at *head and ends at *tail.
  void _link(TlTaskSystem* system, TlTask* parent, TlTask** head, TlTask** tail);
  TlTask* _findSub(u32 id, u32 skip);
  TlTask* _find(u32 id, TlTask* start, u32 skip) const;

  u32 _mt_id = 0;
  u32 _mt_condition = 0;
  s32 _mt_signalcode = 0;
  TlTask* _mt_child = nullptr;
  TlTask* _mt_last_child = nullptr;  // kept by every link and unlink, so appending takes one step
  TlTask* _mt_next = nullptr;
  TlTask* _mt_prev = nullptr;  // the parent for a first child; 0 for the first root-level task
  TlTask* _mt_parent = nullptr;
  TlTaskSystem* _mt_system = nullptr;  // 0 for a task linked nowhere
};

class TlTaskSystem : public KdBase {
 public:
  enum _systemStatus : u8 {
    STATUS_Over = 0,
    STATUS_Pre = 1,
    STATUS_Main = 2,
    STATUS_Draw = 3,
    STATUS_Post = 4,
    STATUS_CleanUp = 5,
  };

  TlTaskSystem();
  // Deletes every root-level task with its subtree; nothing is asked.
  ~TlTaskSystem();
  TlTaskSystem(const TlTaskSystem&) = delete;
  TlTaskSystem& operator=(const TlTaskSystem&) = delete;

  void ExecPre();
  void ExecMain();
  void ExecDraw();
  void ExecPost();
  void ExecCleanUp();

  TlTask* GetRoot() const { return _mt_root; }
  TlTask* GetLastRoot() const { return _mt_last_root; }
  u32 GetLastId() const { return _mt_task_id; }
  s32 GetTaskCounter() const { return _mt_task_counter; }
  _systemStatus GetSystemStatus() const { return _mt_system_status; }

 private:
  friend class TlTask;
  // Runs one pass over the tree; an empty tree is left as it is.
  void _execPass(_systemStatus status, void (*walk)(TlTask* root));

  u32 _mt_task_id = 0;
  TlTask* _mt_root = nullptr;
  TlTask* _mt_last_root = nullptr;
  s32 _mt_task_counter = 0;
  _systemStatus _mt_system_status = STATUS_Over;
};
