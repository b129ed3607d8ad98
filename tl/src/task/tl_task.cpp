// Tasks: linking at construction, the recursive pass walkers, deferred deletion and the id
// searches. The walkers allocate nothing; siblings are walked in a loop, children by recursion.
#include "tl/tl_task.h"

#include "kaldo/kd_heap.h"

// One pass of the walker: its children-stop bit and its two handlers.
struct _tlTaskPass {
  u32 child_stop;
  void (TlTask::*run)();
  void (TlTask::*out)();
  bool draw;  // the draw mode bit is saved and restored around each own call
};

namespace {
constexpr _tlTaskPass kPrePass{TL_TASK_STOP_PRE_CHILD, &TlTask::Pre, &TlTask::PreOut, false};
constexpr _tlTaskPass kMainPass{TL_TASK_STOP_MAIN_CHILD, &TlTask::Main, &TlTask::MainOut, false};
constexpr _tlTaskPass kDrawPass{TL_TASK_STOP_DRAW_CHILD, &TlTask::Draw, &TlTask::DrawOut, true};
constexpr _tlTaskPass kPostPass{TL_TASK_STOP_POST_CHILD, &TlTask::Post, &TlTask::PostOut, false};
}  // namespace

TlTask::TlTask(TlTaskSystem* system) {
  _kd_tag_name = KdMemUnifyValue32('TASK');
  if (!system) {
    KdErrorPrint("task system must not be 0.\n");
    _mt_condition = TL_TASK_FAILED;
    return;
  }
  _link(system, nullptr, &system->_mt_root, &system->_mt_last_root);
}

TlTask::TlTask(TlTask* parent) {
  _kd_tag_name = KdMemUnifyValue32('TASK');
  if (!parent) {
    KdErrorPrint("task parent must not be 0.\n");
    _mt_condition = TL_TASK_FAILED;
  } else if (!parent->_mt_system) {  // the parent itself is linked nowhere
    KdErrorPrint("task system must not be 0.\n");
    _mt_condition = TL_TASK_FAILED;
  } else {
    _link(parent->_mt_system, parent, &parent->_mt_child, &parent->_mt_last_child);
  }
}

void TlTask::_link(TlTaskSystem* system, TlTask* parent, TlTask** head, TlTask** tail) {
  _mt_system = system;
  _mt_parent = parent;
  _mt_id = ++system->_mt_task_id;
  if (!*head) {
    *head = this;
    _mt_prev = parent;  // 0 for the first root-level task
  } else {
    _mt_prev = *tail;
    _mt_prev->_mt_next = this;
  }
  *tail = this;
}

TlTask::~TlTask() {
  // Each child unlinks itself, so the list is read ahead of each deletion.
  for (TlTask* c = _mt_child; c;) {
    TlTask* next = c->_mt_next;
    delete c;
    c = next;
  }
  if (!_mt_system) return;  // linked nowhere: nothing to unlink
  const bool first = !_mt_prev || _mt_prev->_mt_child == this;  // a first child's previous task is its parent
  if (!_mt_prev) {
    _mt_system->_mt_root = _mt_next;
  } else if (first) {
    _mt_prev->_mt_child = _mt_next;
  } else {
    _mt_prev->_mt_next = _mt_next;
  }
  if (_mt_next) {
    _mt_next->_mt_prev = _mt_prev;
  } else {
    // The last of its list: the tail moves back to the previous sibling, or the list is empty.
    (_mt_parent ? _mt_parent->_mt_last_child : _mt_system->_mt_last_root) = first ? nullptr : _mt_prev;
  }
}

void TlTask::_passCall(const _tlTaskPass& pass, void (TlTask::*handler)(), u32 own_stop) {
  if (!pass.draw) {
    (this->*handler)();
    return;
  }
  // The handler reads its draw-stop bit as set, and a StopDraw of its own is undone afterwards.
  u32 saved = _mt_condition & TL_TASK_STOP_DRAW;
  _mt_condition = (_mt_condition & ~TL_TASK_STOP_DRAW) | own_stop;
  (this->*handler)();
  _mt_condition = (_mt_condition & ~TL_TASK_STOP_DRAW) | saved;
}

void TlTask::_passEntry(const _tlTaskPass& pass, u32 own_stop) {
  // The next sibling is read after the task's own calls: a sibling made meanwhile is visited.
  for (TlTask* t = this; t; t = t->_mt_next) {
    t->_mt_system->_mt_task_counter++;
    if (t->_mt_condition & TL_TASK_KILLED) continue;
    bool own = (t->_mt_condition & own_stop) == 0;
    if (own) t->_passCall(pass, pass.run, own_stop);
    if (t->_mt_child && !(t->_mt_condition & (TL_TASK_KILLED | pass.child_stop))) {
      t->_mt_child->_passEntry(pass, own_stop);
    }
    if (own && !(t->_mt_condition & TL_TASK_KILLED)) t->_passCall(pass, pass.out, own_stop);
  }
}

void TlTask::PreEntry() { _passEntry(kPrePass, TL_TASK_STOP_PRE); }
void TlTask::MainEntry() { _passEntry(kMainPass, TL_TASK_STOP_MAIN); }
void TlTask::DrawEntry(u32 rmode) { _passEntry(kDrawPass, rmode); }
void TlTask::PostEntry() { _passEntry(kPostPass, TL_TASK_STOP_POST); }

void TlTask::CleanUpEntry() {
  // This task may be deleted below: nothing of it is read after the loop starts.
  TlTaskSystem* system = _mt_system;
  for (TlTask* t = this; t;) {
    system->_mt_task_counter++;
    if (t->_mt_condition & TL_TASK_KILLED) {
      TlTask* next = t->_mt_next;
      if (t->_queryDestroyChild()) delete t;  // a refused task stays, asked again next time
      t = next;
      continue;
    }
    if (t->_mt_child) t->_mt_child->CleanUpEntry();
    t = t->_mt_next;
  }
}

int TlTask::_queryDestroyChild() {
  if (!QueryDestroy()) return 0;
  for (TlTask* c = _mt_child; c; c = c->_mt_next) {
    if (!c->_queryDestroyChild()) return 0;
  }
  return 1;
}

TlTask* TlTask::_findSub(u32 id, u32 skip) {
  if (_mt_id == id) return (_mt_condition & skip) ? nullptr : this;
  for (TlTask* c = _mt_child; c; c = c->_mt_next) {
    if (TlTask* hit = c->_findSub(id, skip)) return hit;
  }
  return nullptr;
}

TlTask* TlTask::_searchSub(u32 id) { return _findSub(id, TL_TASK_KILLED); }
TlTask* TlTask::_checkExistSub(u32 id) { return _findSub(id, 0); }

TlTask* TlTask::_find(u32 id, TlTask* start, u32 skip) const {
  if (start) return start->_findSub(id, skip);
  if (!_mt_system) return nullptr;
  for (TlTask* t = _mt_system->_mt_root; t; t = t->_mt_next) {
    if (TlTask* hit = t->_findSub(id, skip)) return hit;
  }
  return nullptr;
}

TlTask* TlTask::Search(u32 id, TlTask* start) const { return _find(id, start, TL_TASK_KILLED); }
TlTask* TlTask::CheckExist(u32 id, TlTask* start) const { return _find(id, start, 0); }
