// The task trace (`--trace-tasks FILE`): after each frame the task tree is walked and every task
// made since the last walk that is one of the run's landmarks (the top-level screens, the game
// sequence, an event controller and its movie, a stage task, the rating screen) is written to the
// file as "FRAME NAME", so that a test can follow a whole run from outside. Play in a stage is
// written the same way, each name beginning with a word no landmark begins with: "enemy CLASS appears" and "enemy CLASS dies" (the class of each enemy task, once
// each), "shot CLASS appears" and "shot CLASS ends" (enemy bullets), "player life N" when the
// player's life changes (but for the awakened sword's drain of one a frame), "kills N" when the kill window's count rises past 1, "boss gauge N" when
// a boss gauge is made and "boss gauge empty" when its life reaches 0, and "stage clear" when the
// game's stage-clear status is set.
#pragma once
#include <string>

#include "ee/types.h"

class TlTask;

namespace host {

// Opens (truncates) the trace file; false with `error` when it cannot be written.
bool OpenTaskTrace(const std::string& path, std::string* error);
// Writes the trace to an open descriptor (taken over, closed by CloseTaskTrace); `path` names it
// in messages.
void UseTaskTrace(int fd, const std::string& path);
// Walks the tree after frame `frame` and writes the landmarks made since the last walk, the
// frame's lines at once. False, with "cannot write the task trace PATH: reason" in `error`, when
// the file takes no more: a line written in part is cut off again, the trace is closed and
// nothing more is written to it.
bool TraceTasks(u32 frame, std::string* error = nullptr);
// Closes the file; false (with the reason, as above) when its last lines could not be written.
bool CloseTaskTrace(std::string* error = nullptr);

// The trace name of a landmark task ("" for any other task): "SetUp", "DemoEnd boot",
// "DemoEnd end", "LogoDisp", "MainTitle", "GameSequence", "EventActionCtrl S-A-E",
// "movieTask FILE", "StageMain S-A", "Estimate".
std::string TraceName(const TlTask* task);

}  // namespace host
