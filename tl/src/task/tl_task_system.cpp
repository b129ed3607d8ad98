// The task system: the one tree's root list, the id counter and the five passes of a frame.
#include "tl/tl_task.h"

TlTaskSystem::TlTaskSystem() = default;

TlTaskSystem::~TlTaskSystem() {
  for (TlTask* t = _mt_root; t;) {
    // Read before the delete, which frees the task; its destructor also moves _mt_root on to this
    // sibling.
    TlTask* next = t->GetNext();
    delete t;
    t = next;
  }
}

void TlTaskSystem::_execPass(_systemStatus status, void (*walk)(TlTask* root)) {
  // With no tasks, the status and the counter keep their values from the last pass that walked.
  if (!_mt_root) return;
  _mt_system_status = status;
  _mt_task_counter = 0;
  walk(_mt_root);
  _mt_system_status = STATUS_Over;
}

void TlTaskSystem::ExecPre() { _execPass(STATUS_Pre, [](TlTask* root) { root->PreEntry(); }); }
void TlTaskSystem::ExecMain() { _execPass(STATUS_Main, [](TlTask* root) { root->MainEntry(); }); }
// The argument is the stop mask: a task with one of these bits set skips Draw and DrawOut, but its
// children are still walked.
void TlTaskSystem::ExecDraw() { _execPass(STATUS_Draw, [](TlTask* root) { root->DrawEntry(TL_TASK_DRAW_MODE); }); }
void TlTaskSystem::ExecPost() { _execPass(STATUS_Post, [](TlTask* root) { root->PostEntry(); }); }
void TlTaskSystem::ExecCleanUp() { _execPass(STATUS_CleanUp, [](TlTask* root) { root->CleanUpEntry(); }); }
