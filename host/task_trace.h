// The task trace (`--trace-tasks FILE`): after each frame the task tree is walked and every task
// made since the last walk that is one of the run's landmarks (the top-level screens, the game
// sequence, an event controller and its movie, a stage task, the rating screen) is written to the
// file as "FRAME NAME", so that a test can follow a whole run from outside.
#pragma once
#include <string>

#include "ee/types.h"

class TlTask;

namespace host {

// Opens (truncates) the trace file; false with `error` when it cannot be written.
bool OpenTaskTrace(const std::string& path, std::string* error);
// Walks the tree after frame `frame` and writes the landmarks made since the last walk.
void TraceTasks(u32 frame);
void CloseTaskTrace();

// The trace name of a landmark task ("" for any other task): "SetUp", "DemoEnd boot",
// "DemoEnd end", "LogoDisp", "MainTitle", "GameSequence", "EventActionCtrl S-A-E",
// "movieTask FILE", "StageMain S-A", "Estimate".
std::string TraceName(const TlTask* task);

}  // namespace host
