// The base of the host's runner tasks (`--stage`, `--sequence`): a task that takes the main
// task's place at the top of the tree, reads the pads before every game task as the main task
// does, and is the game system's main task while it lives.
#pragma once
#include "game/game_access.h"
#include "game/game_main.h"
#include "game/game_system.h"
#include "kaldo/kd_pad.h"
#include "tl/tl_task.h"

class HostRunnerTask : public TlTask {
 public:
  explicit HostRunnerTask(TlTask* parent) : TlTask(parent) {}
  // The game system keeps the runner as its main task: it must not outlive the task.
  ~HostRunnerTask() override {
    if (gameSystem && gameSystem->GetMainTask() == this) KeepMainTask(nullptr);
  }
  void Pre() override { KdPadServerExecute(); }
  void Draw() override {}
};
